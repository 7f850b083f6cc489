// Device detection and upload over fake device services, real temporary
// folders standing for the volumes, and the fake shell.
#include "pico.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app.h"
#include "bindings.h"
#include "bingen.h"
#include "fake_devices.h"
#include "fake_host.h"
#include "test_util.h"

using glowbard::App;
using glowbard::isKnownRP2040VID;
using glowbard::isPicoLikeUSBSerialPort;
using glowbard::isPortLockedError;
using glowbard::PicoConnectionStatus;
using glowbard::platform::SerialPortInfo;
using testutil::FakeDevices;
using testutil::FakeHost;
using testutil::listDir;
using testutil::readFile;
using testutil::TempDir;
using testutil::writeText;
using Lines = std::vector<std::string>;

namespace {

// Runs device detection and upload without hardware and compares four things: the returned text,
// the files left in the folders, the events sent to the host and the ordered trace of device
// calls. GetPicoConnectionStatus only looks, while UploadToPico generates show.bin, picks a drive,
// writes and checks the file, then asks the device to reload over a serial port. After an accepted
// reload request a watcher task stays queued until the test runs it on the fake clock. When no
// reload request gets through, the upload still succeeds but the user is told to eject by hand.
const char* const kProject = R"({
  "version": 1, "name": "Test", "duration": 10000,
  "settings": {"profiles": [], "patch": {}},
  "propGroups": [{"id": "g1", "name": "Front", "ids": "1-10"}, {"id": "g2", "name": "Back", "ids": "40"}],
  "tracks": [
    {"id": "t1", "type": "led", "groupId": "g1", "clips": [
      {"id": "c1", "type": "solid", "startTime": 0, "duration": 1000, "props": {"color": "#ff0000"}}]},
    {"id": "t2", "type": "led", "groupId": "g2", "clips": [
      {"id": "c2", "type": "rainbow", "startTime": 2000, "duration": 500, "props": {"speed": 1}}]}
  ],
  "cues": []
})";

// ---- recognition --------------------------------------------------------------

TEST(PicoRecognition, VendorIds) {
  // Letter case and surrounding text do not matter, while one different digit does: 2e8a with
  // blanks around it is known, 2E8B is not.
  struct {
    const char* vid;
    bool known;
  } cases[] = {
      {"2E8A", true}, {"  2e8a\t", true}, {"239a", true},  {"1B4F", true},
      {"1209", true}, {"0x2E8A", true},  // contains, not equals
      {"", false},    {"   ", false},     {"2E8B", false}, {"0403", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isKnownRP2040VID(c.vid), c.known) << '"' << c.vid << '"';
}

TEST(PicoRecognition, PicoLikePorts) {
  // The port fields are name, USB flag, vendor id and product text. Either the id or the product
  // text is enough, as the rows with 0403 and with no id show, but without the USB flag neither
  // counts.
  struct {
    SerialPortInfo port;
    bool picoLike;
  } cases[] = {
      {{"/dev/ttyACM0", true, "2E8A", ""}, true},
      {{"/dev/ttyACM1", true, "0403", "Raspberry pico W"}, true},
      {{"/dev/ttyACM2", true, "", "glowbard master"}, true},
      {{"/dev/ttyUSB0", true, "0403", "FT232R USB UART"}, false},
      {{"/dev/ttyS0", false, "2E8A", "Pico"}, false},  // not a USB device
  };
  for (const auto& c : cases)
    EXPECT_EQ(isPicoLikeUSBSerialPort(&c.port), c.picoLike) << c.port.name;
  // A null port is answered with false, not dereferenced.
  EXPECT_FALSE(isPicoLikeUSBSerialPort(nullptr));
}

TEST(PicoRecognition, LockedPortFailures) {
  // The judgement rests on the wording of the error alone, and capitals as in DENIED make no
  // difference.
  for (const char* locked : {"Serial port busy", "Access is denied.", "Permission DENIED",
                             "device in use", "Cannot access port"}) {
    EXPECT_TRUE(isPortLockedError(locked)) << locked;
  }
  // These must stay apart from a held port: the status tests expect an input/output error to leave
  // serialPortLocked false.
  for (const char* other : {"", "No such file or directory", "Input/output error"}) {
    EXPECT_FALSE(isPortLockedError(other)) << other;
  }
}

TEST(PicoRecognition, ShowSummaryCountsEventsPropsAndLength) {
  auto show = bingen::GenerateFromJSON(kProject);
  ASSERT_TRUE(show.ok()) << show.error;
  // The clips end at 1000 ms and at 2000 + 500 = 2500 ms, and the project gives 10000 as its
  // duration, so the expected 60000 comes from none of them.
  auto s = glowbard::SummariseShow(show.result.Bytes);
  EXPECT_EQ(s.events, show.result.EventCount);
  // The largest value that 16 bits can hold.
  EXPECT_EQ(s.maxEvents, 65535u);
  EXPECT_EQ(s.props, 11u);        // 1-10 and 40
  EXPECT_EQ(s.lengthMs, 60000u);  // the closing OFF records run to the default show length
  EXPECT_EQ(glowbard::ToJSON(s), R"({"events":)" + std::to_string(s.events) +
                                     R"(,"maxEvents":65535,"props":11,"lengthMs":60000})");
  // Bytes that are too few to be a show give a count of zero instead of a failure.
  EXPECT_EQ(glowbard::SummariseShow({1, 2, 3}).events, 0u);
}

// ---- fixture ------------------------------------------------------------------

struct PicoTest : ::testing::Test {
  // Members are built in the order of their declaration, so dev exists when services() is called
  // here. app must stay last: it also has to be destroyed before the host it points to.
  PicoTest() : app(glowbard::NewApp(dev.services())) { app->startup(&host); }

  // A folder standing for a mounted volume, with marker files at its root.
  std::string volume(const std::string& name, std::initializer_list<const char*> markers = {},
                     bool system = false) {
    // The closing slash belongs to the root, so a file name can be appended directly, as in g +
    // "show.bin".
    const std::string root = dir / name + "/";
    mkdir(root.c_str(), 0755);
    for (const char* m : markers) writeText(root + m, "marker");
    // Volumes are scanned in the order they are added, which is what first and last drive mean in
    // the tests below.
    dev.volumes->add(root, system);
    return root;
  }
  // The texts of the events `name`, decoded.
  Lines texts(const std::string& name) const {
    Lines out;
    for (const auto& e : host.events()) {
      if (e.name != name) continue;
      rapidjson::Document d;
      d.Parse(e.argumentJson.c_str());
      // Plain texts lose their JSON quotes, while objects such as the summary stay as raw JSON and
      // can be compared with ToJSON output.
      out.push_back(d.IsString() ? d.GetString() : e.argumentJson);
    }
    return out;
  }
  Lines statuses() const { return texts("upload:status"); }
  Lines ejects() const { return texts("upload:manual-eject"); }
  // Asks the generator for the count, so the expected messages follow it when the number of
  // records changes.
  std::string expectedCount() const {
    return std::to_string(app->generateBinaryBytes(kProject).EventCount);
  }

  TempDir dir;
  FakeDevices dev;
  FakeHost host;
  std::unique_ptr<App> app;
};

// Built with the program's own ToJSON, so key order and escaping agree with the event argument.
std::string eject(const std::string& drive, const std::string& reason) {
  return glowbard::ToJSON(glowbard::UploadManualEject{drive, reason});
}

// ---- status -------------------------------------------------------------------

TEST_F(PicoTest, StatusOfDrivesAndPorts) {
  // Even with no devices this query lists the ports once; it accounts for the first of the four
  // list entries in the trace at the end.
  EXPECT_EQ(
      glowbard::ToJSON(app->GetPicoConnectionStatus()),
      R"({"connected":false,"mode":"NONE","usbDrive":"","serialPort":"","serialPortLocked":false})");

  // The system root counts for the status (never for the upload).
  const std::string sys = volume("root", {"show.bin"}, true);
  const std::string e = volume("E", {"INDEX.HTM"});
  volume("G", {"INDEX.HTM"});
  PicoConnectionStatus s = app->GetPicoConnectionStatus();
  EXPECT_TRUE(s.Connected);
  EXPECT_EQ(s.Mode, "USB");
  EXPECT_EQ(s.USBDrive, sys);

  // With the system root gone, E and G both match and the earlier one is named.
  dev.volumes->unmount(sys);
  s = app->GetPicoConnectionStatus();
  EXPECT_EQ(s.USBDrive, e) << "two matching drives: the first one";

  dev.ports->add("/dev/ttyS0", false, "2E8A");  // not USB: never Pico-like
  dev.ports->add("/dev/ttyACM0", true, "2e8a", "Board");
  dev.ports->add("/dev/ttyACM1", true, "2E8A");
  s = app->GetPicoConnectionStatus();
  EXPECT_EQ(s.Mode, "USB+SERIAL");
  // Both ACM ports are Pico-like, the first in spite of its lower-case id; ttyS0 comes before them
  // in the list but is passed over.
  EXPECT_EQ(s.SerialPort, "/dev/ttyACM0");
  EXPECT_FALSE(s.SerialPortLocked);
  // Only the first Pico-like port is probed: opened and closed, nothing written.
  EXPECT_EQ(dev.trace->lines(),
            (Lines{"list", "list", "list", "list", "open /dev/ttyACM0", "close"}));
}

TEST_F(PicoTest, StatusModes) {
  // An empty openFailure lets the port open. The bootloader row has both markers on one drive as
  // well as a held port: the mode is BOOTLOADER and not USB+SERIAL, yet the lock is still
  // reported.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::vector<const char*>>> drives;  // folder, markers
    bool port;
    std::string openFailure;
    const char* mode;
    bool locked;
  } cases[] = {
      {"serial only", {}, true, "", "SERIAL", false},
      {"port held", {}, true, "Serial port busy", "SERIAL", true},
      {"other open failure", {}, true, "Input/output error", "SERIAL", false},
      {"show.bin alone", {{"E", {"show.bin"}}}, false, "", "USB", false},
      {"bootloader wins over the show",
       {{"E", {"INFO_UF2.TXT", "show.bin"}}},
       true,
       "Serial port busy",
       "BOOTLOADER",
       true},
      {"drive without markers",
       {{"E", {"README.TXT"}}, {"F", {"INDEX.HTM"}}},
       false,
       "",
       "USB",
       false},
  };
  // Devices, folders and App are new for each row, so no port or volume carries over into the
  // next.
  for (const Case& c : cases) {
    FakeDevices d;
    TempDir folders;
    std::string firstMatch;
    for (const auto& [folder, markers] : c.drives) {
      const std::string root = folders / folder + "/";
      mkdir(root.c_str(), 0755);
      for (const char* m : markers) writeText(root + m, "x");
      d.volumes->add(root);
      // Works out the expected drive from the first marker only, so each drive in the table needs
      // at least one. README.TXT is the one marker treated as foreign here; in the last row E is
      // skipped for it and F is expected.
      if (firstMatch.empty() && std::string(markers[0]) != "README.TXT") firstMatch = root;
    }
    // add returns the new port, so the failure can be set in place; the empty text means no
    // failure.
    if (c.port) d.ports->add("/dev/ttyACM0", true, "2E8A").alwaysFails = c.openFailure;
    // startup is not called: the status query works without a host.
    PicoConnectionStatus s = glowbard::NewApp(d.services())->GetPicoConnectionStatus();
    EXPECT_TRUE(s.Connected) << c.name;
    EXPECT_EQ(s.Mode, c.mode) << c.name;
    EXPECT_EQ(s.USBDrive, firstMatch) << c.name;
    EXPECT_EQ(s.SerialPort, c.port ? "/dev/ttyACM0" : "") << c.name;
    EXPECT_EQ(s.SerialPortLocked, c.locked) << c.name;
  }
}

TEST_F(PicoTest, StatusSurvivesFailingQueries) {
  const std::string e = volume("E", {"INDEX.HTM"});
  dev.ports->add("/dev/ttyACM0", true, "2E8A");
  dev.ports->failListing("cannot read /sys/class/tty");
  // The failed port listing is not passed on to the caller; the serial fields stay empty and the
  // mode rests on the drive alone.
  PicoConnectionStatus s = app->GetPicoConnectionStatus();
  EXPECT_EQ(s.Mode, "USB") << "the drive result stands";
  EXPECT_EQ(s.SerialPort, "");

  // A volume listed but whose root cannot be queried is passed over.
  const std::string f = volume("F", {"INDEX.HTM"});
  // E still comes first in the list, so F can be named only if E is skipped.
  dev.volumes->unreachable(e);
  EXPECT_EQ(app->GetPicoConnectionStatus().USBDrive, f);
}

// ---- upload -------------------------------------------------------------------

TEST_F(PicoTest, UploadWritesTheShowAndAsksTheDeviceToReload) {
  const std::string g = volume("G", {"INDEX.HTM"});
  dev.ports->add("/dev/ttyACM0", true, "2E8A", "Pico");
  // The same generator makes the expected bytes, so this test is about delivering them unchanged
  // and not about their content.
  const auto expected = app->generateBinaryBytes(kProject);

  EXPECT_EQ(app->UploadToPico(kProject),
            "Success! Uploaded " + expectedCount() + " events. Device is reloading.");
  EXPECT_EQ(readFile(g + "show.bin"), expected.Bytes);
  // The whole reload request is the letter r and a line feed; the trace below shows them as two
  // separate writes.
  EXPECT_EQ(dev.ports->received("/dev/ttyACM0"), "r\n");
  EXPECT_EQ(statuses(), (Lines{"Generating show.bin...", "Looking for Glowbard USB drive...",
                               "Uploading show.bin to " + g + "...",
                               "Scanning for Glowbard serial port (auto-reset)...",
                               "Resetting Glowbard device via serial...",
                               "Resetting via /dev/ttyACM0 (attempt 1/3)..."}));
  // The order matters as much as the calls: a pause before opening, both control lines raised and
  // given 250 ms before the first write, another 250 ms before closing, and the watcher started
  // only after the port is closed.
  EXPECT_EQ(dev.trace->lines(),
            (Lines{"list", "sleep 350", "open /dev/ttyACM0", "dtr on", "rts on", "sleep 250",
                   "write r", "write \\n", "sleep 250", "close", "start task"}));
  // The device took the request, so the user is not asked to eject anything at this point.
  EXPECT_TRUE(ejects().empty());
  ASSERT_EQ(texts("upload:summary").size(), 1u);
  EXPECT_EQ(texts("upload:summary")[0], glowbard::ToJSON(glowbard::SummariseShow(expected.Bytes)));
  EXPECT_TRUE(host.dialogs().empty());
}

// The status names the first matching drive, the upload writes to the last;
// a bootloader drive and the system root are never written to.
TEST_F(PicoTest, UploadTargetIsTheLastUploadDrive) {
  volume("root", {"INDEX.HTM", "show.bin"}, true);
  const std::string e = volume("E", {"INDEX.HTM"});
  const std::string g = volume("G", {"INDEX.HTM"});
  const std::string h = volume("H", {"INFO_UF2.TXT", "show.bin"});
  volume("I");

  EXPECT_EQ(app->GetPicoConnectionStatus().USBDrive, dir / "root/");
  dev.volumes->unmount(dir / "root/");
  EXPECT_EQ(app->GetPicoConnectionStatus().USBDrive, e);

  const std::string result = app->UploadToPico(kProject);
  // There are no serial ports in this test, so the write succeeds and only the reload is left to
  // the user.
  EXPECT_EQ(result, "Success! Uploaded " + expectedCount() + " events to " + g +
                        ". Manual eject required.");
  // Comparing the whole listing also proves that no temporary file stays behind on the drive.
  EXPECT_EQ(listDir(g), (std::set<std::string>{"INDEX.HTM", "show.bin"}));
  EXPECT_EQ(listDir(e), (std::set<std::string>{"INDEX.HTM"}));
  // The text volume() put there is still in place, so the bootloader drive's own show.bin was not
  // overwritten.
  EXPECT_EQ(readFile(h + "show.bin"), testutil::bytesOf("marker"));
  EXPECT_TRUE(listDir(dir / "I").empty());
}

TEST_F(PicoTest, SystemRootIsNeverATarget) {
  const std::string sys = volume("root", {"INDEX.HTM"}, true);
  EXPECT_EQ(app->UploadToPico(kProject), "No Pico found. (Hold CONFIG btn while plugging in?)");
  EXPECT_EQ(listDir(sys), (std::set<std::string>{"INDEX.HTM"}));
  // With no suitable drive found the upload falls back to asking for a folder. No answer was
  // queued, and the result is the same as for a cancelled dialog.
  ASSERT_EQ(host.dialogs().size(), 1u);
  EXPECT_EQ(host.dialogs()[0].kind, "folder");
  EXPECT_EQ(host.dialogs()[0].title, "Select Glowbard USB Drive (USB MODE)");
  EXPECT_EQ(statuses(), (Lines{"Generating show.bin...", "Looking for Glowbard USB drive...",
                               "Select the Glowbard USB drive..."}));
}

TEST_F(PicoTest, UserChosenFolder) {
  // The volume has no markers, so the scan passes it over and the dialog is reached.
  const std::string d = volume("D");
  const std::string shows = d + "SHOWS";
  mkdir(shows.c_str(), 0755);
  host.answer(shows);
  dev.ports->add("/dev/ttyACM0", true, "2E8A");

  EXPECT_EQ(app->UploadToPico(kProject),
            "Success! Uploaded " + expectedCount() + " events. Device is reloading.");
  // The chosen folder has no closing slash, so the upload has to add one between folder and file
  // name.
  EXPECT_EQ(readFile(shows + "/show.bin"), app->generateBinaryBytes(kProject).Bytes);
  // Index 3 follows the texts for generating, looking and selecting.
  EXPECT_EQ(statuses()[3], "Uploading show.bin to " + shows + "...");

  // The watcher watches the volume that holds the folder; it does not go.
  dev.clock->traceSleeps = false;
  // The upload has already returned; the watcher is only queued and does its polling inside runAll
  // below.
  ASSERT_EQ(dev.tasks->pending(), 1u);
  const auto before = dev.clock->elapsed();
  dev.tasks->runAll();
  // 80 polls with 250 ms after each make 80 x 250 = 20000 ms, the time after which the watcher
  // gives up.
  EXPECT_EQ(dev.clock->elapsed() - before, std::chrono::milliseconds(20000));
  EXPECT_EQ(dev.volumes->availabilityQueries(d), 1 + 80);  // the scan, then every 250 ms
  // The message names the root of the volume, D, and not the SHOWS folder below it.
  EXPECT_EQ(ejects(), (Lines{eject(d,
                                   "Device did not disconnect/reload automatically after the "
                                   "reset command.")}));
}

TEST_F(PicoTest, WatcherEndsSilentlyWhenTheDriveGoes) {
  const std::string g = volume("G", {"INDEX.HTM"});
  dev.ports->add("/dev/ttyACM0", true, "2E8A");
  // rfind with position 0 tests only the start of the text, so the event count need not be known.
  ASSERT_EQ(app->UploadToPico(kProject).rfind("Success! Uploaded ", 0), 0u);
  // Counted from the clock as it stands now, because the watcher has not begun and its first poll
  // happens at this same moment.
  dev.volumes->goneAt(g, dev.clock->elapsed() + std::chrono::milliseconds(1000));
  dev.tasks->runAll();
  EXPECT_TRUE(ejects().empty());
  // Polls at 0, 250, 500, 750 and 1000 ms make five; the fifth finds the drive gone and ends the
  // watch.
  EXPECT_EQ(dev.volumes->availabilityQueries(g), 1 + 5);  // the scan, then 0..1000 ms
}

TEST_F(PicoTest, SerialResetFailures) {
  const std::string locked = "Serial port busy";
  // Each row prepares the ports through a function and names the reason expected in the eject
  // event. The number of reset texts is ports times three attempts: 2 x 3 = 6 for two failing
  // ports, 1 x 3 = 3 for one, and 0 when there is no port to try.
  struct Case {
    const char* name;
    std::function<void(testutil::FakeSerialPorts&)> ports;
    std::string reason;
    int resetTexts;  // "Resetting via" texts
  } cases[] = {
      {"no port", [](auto&) {}, "no suitable USB serial ports found", 0},
      {"no Pico-like port", [](auto& p) { p.add("/dev/ttyUSB0", true, "0403", "FT232R"); },
       "no suitable USB serial ports found", 0},
      {"enumeration fails", [](auto& p) { p.failListing("udev is not running"); },
       "udev is not running", 0},
      {"every open locked",
       [&](auto& p) {
         // The held port comes first and the later one fails for another reason. The lock must
         // still be the reason reported, with the name of the held port, and not the last failure
         // seen.
         p.add("/dev/ttyACM0", true, "2E8A").alwaysFails = locked;
         p.add("/dev/ttyACM1", true, "2E8A").alwaysFails = "No such device";
       },
       "PORT_LOCKED:/dev/ttyACM0", 6},
      {"every write fails", [](auto& p) { p.add("/dev/ttyACM0", true, "2E8A").writesFail = true; },
       "RESET_FAILED", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevices d;
    FakeHost h;
    auto a = glowbard::NewApp(d.services());
    a->startup(&h);
    TempDir folders;
    const std::string g = folders / "G/";
    mkdir(g.c_str(), 0755);
    writeText(g + "INDEX.HTM", "x");
    d.volumes->add(g);
    c.ports(*d.ports);

    // The file is already written when the reset is tried, so the result still says Success and
    // only its ending changes.
    EXPECT_EQ(a->UploadToPico(kProject), "Success! Uploaded " + expectedCount() + " events to " +
                                             g + ". Manual eject required.");
    EXPECT_EQ(readFile(g + "show.bin"), a->generateBinaryBytes(kProject).Bytes);
    // Watching for a disconnect makes sense only after a request that could cause one.
    EXPECT_EQ(d.tasks->pending(), 0u) << "no watcher without a reset request";

    const auto events = h.events();
    ASSERT_GE(events.size(), 2u);
    // The eject event comes just before the closing status text, so a page that handles them in
    // order has the reason first.
    EXPECT_EQ(events[events.size() - 2].name, "upload:manual-eject");
    EXPECT_EQ(events[events.size() - 2].argumentJson, eject(g, c.reason));
    EXPECT_EQ(events.back().argumentJson,
              R"("Auto-reset failed; please safely eject the drive before unplugging.")");
    int resets = 0;
    // Searches the arguments of all events; each match adds 1, since true converts to 1.
    for (const auto& e : events)
      resets += e.argumentJson.find("Resetting via") != std::string::npos;
    EXPECT_EQ(resets, c.resetTexts);
  }
}

// Two Pico-like ports, the first held by another program: three attempts on
// it, a wait after each, then the second answers at once.
TEST_F(PicoTest, SecondPortAnswersWhenTheFirstIsHeld) {
  volume("G", {"INDEX.HTM"});
  dev.ports->add("/dev/ttyACM0", true, "2E8A").alwaysFails = "Serial port busy";
  // This port has no vendor id and is recognised by its product text alone.
  dev.ports->add("/dev/ttyACM1", true, "", "Glowbard");

  EXPECT_EQ(app->UploadToPico(kProject),
            "Success! Uploaded " + expectedCount() + " events. Device is reloading.");
  // Kept in a variable because statuses() builds a new vector on each call, and both iterators
  // below must come from the same one.
  const Lines s = statuses();
  EXPECT_EQ(Lines(s.end() - 4, s.end()), (Lines{"Resetting via /dev/ttyACM0 (attempt 1/3)...",
                                                "Resetting via /dev/ttyACM0 (attempt 2/3)...",
                                                "Resetting via /dev/ttyACM0 (attempt 3/3)...",
                                                "Resetting via /dev/ttyACM1 (attempt 1/3)..."}));
  // One 350 ms pause comes before the first attempt and one after each of the three failures, so 4
  // x 350 = 1400 ms pass before the second port is opened.
  EXPECT_EQ(dev.trace->lines(),
            (Lines{"list", "sleep 350", "open /dev/ttyACM0 failed", "sleep 350",
                   "open /dev/ttyACM0 failed", "sleep 350", "open /dev/ttyACM0 failed", "sleep 350",
                   "open /dev/ttyACM1", "dtr on", "rts on", "sleep 250", "write r", "write \\n",
                   "sleep 250", "close", "start task"}));
  EXPECT_EQ(dev.ports->received("/dev/ttyACM1"), "r\n");
}

TEST_F(PicoTest, FailedUploadsSendNoResetRequest) {
  // A working port is present throughout, so a reset request would go through if a failed upload
  // ever sent one.
  dev.ports->add("/dev/ttyACM0", true, "2E8A");
  const std::string g = volume("G", {"INDEX.HTM"});

  // The generator refuses: nothing else happens.
  EXPECT_EQ(
      app->UploadToPico("{\"tracks\": ["),
      std::string("Error generating binary: ") + app->generateBinaryBytes("{\"tracks\": [").error);
  EXPECT_EQ(statuses(), (Lines{"Generating show.bin..."}));
  // The drive was not even queried: the show is generated before the search for a drive begins.
  EXPECT_EQ(dev.volumes->availabilityQueries(g), 0);

  // show.bin cannot be created (a folder stands in its place).
  mkdir((g + "show.bin").c_str(), 0755);
  EXPECT_EQ(app->UploadToPico(kProject),
            "Failed to open " + g + ": open " + g + "show.bin: Is a directory");
  // Frees the name, because the link made next cannot be created while the folder exists.
  rmdir((g + "show.bin").c_str());

  // Writing fails part way (the file is the full device).
  ASSERT_EQ(symlink("/dev/full", (g + "show.bin").c_str()), 0);
  EXPECT_EQ(app->UploadToPico(kProject),
            "Failed to write to " + g + ": write " + g + "show.bin: No space left on device");

  // The bytes do not come back from the drive (they vanish into the null
  // device, whose flush fails too: a warning, then the check refuses).
  unlink((g + "show.bin").c_str());
  ASSERT_EQ(symlink("/dev/null", (g + "show.bin").c_str()), 0);
  // The failed flush is reported on standard output and not in the result, so it has to be
  // captured to be checked.
  testing::internal::CaptureStdout();
  const std::string verify = app->UploadToPico(kProject);
  const std::string out = testing::internal::GetCapturedStdout();
  // The failed flush alone does not end the upload; it is the size check, finding 0 bytes, that
  // turns it into a failure.
  EXPECT_EQ(verify, "Failed to verify show.bin on " + g + ": " + g +
                        "show.bin holds 0 bytes "
                        "instead of the " +
                        std::to_string(app->generateBinaryBytes(kProject).Bytes.size()) + " sent");
  EXPECT_EQ(out, "Warning: Sync failed sync " + g + "show.bin: Invalid argument\n");

  // The folder dialog cancelled, or failing: nothing written anywhere.
  dev.volumes->unmount(g);
  // The first answer is a cancelled dialog and the second a dialog that fails; the two uploads
  // below use them in this order and report the same text.
  host.answer("");
  host.answer("", "no display");
  EXPECT_EQ(app->UploadToPico(kProject), "No Pico found. (Hold CONFIG btn while plugging in?)");
  EXPECT_EQ(app->UploadToPico(kProject), "No Pico found. (Hold CONFIG btn while plugging in?)");

  // An open, a write or a sleep from any of the uploads above would appear here as a different
  // line.
  for (const std::string& line : dev.trace->lines()) EXPECT_EQ(line, "list") << "only status scans";
  EXPECT_TRUE(ejects().empty());
}

TEST(PicoWithoutDevices, FindsNothingAndSendsNothing) {
  // No device services are passed and startup is not called, yet both calls must give their
  // ordinary nothing-found answers.
  auto app = glowbard::NewApp();
  EXPECT_EQ(
      glowbard::ToJSON(app->GetPicoConnectionStatus()),
      R"({"connected":false,"mode":"NONE","usbDrive":"","serialPort":"","serialPortLocked":false})");
  EXPECT_EQ(app->UploadToPico(kProject), "No Pico found. (Hold CONFIG btn while plugging in?)");
}

TEST(PicoBindings, StatusAndUploadAreCallable) {
  FakeDevices dev;
  auto app = glowbard::NewApp(dev.services());
  dev.ports->add("/dev/ttyACM0", true, "2E8A").alwaysFails = "Serial port busy";
  auto r = glowbard::CallBoundMethod(*app, "GetPicoConnectionStatus", "[]");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(
      r.json,
      R"({"connected":true,"mode":"SERIAL","usbDrive":"","serialPort":"/dev/ttyACM0","serialPortLocked":true})");
  // The argument is a valid JSON string whose content is no project. The call therefore counts as
  // ok, and the trouble is told in the returned text.
  r = glowbard::CallBoundMethod(*app, "UploadToPico", R"(["{not json"])");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.json.rfind(R"("Error generating binary: failed to parse project JSON: )", 0), 0u);
  // A missing argument, unlike a bad project, fails the call itself.
  EXPECT_FALSE(glowbard::CallBoundMethod(*app, "UploadToPico", "[]").ok);
}

}  // namespace
