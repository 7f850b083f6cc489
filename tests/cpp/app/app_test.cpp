// App methods over a fake shell and real temporary folders.
#include "app.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base64.h"
#include "bingen.h"
#include "fake_host.h"
#include "test_util.h"

using glowbard::App;
using glowbard::NewApp;
using testutil::FakeHost;
using testutil::listDir;
using testutil::readFile;
using testutil::TempDir;

namespace {

// One LED track with two clips on props 1-10: a show with events and no cues.
const char* const kProject = R"({
  "version": 1, "name": "Test", "duration": 10000,
  "settings": {"profiles": [], "patch": {}},
  "propGroups": [{"id": "g1", "name": "All", "ids": "1-10"}],
  "tracks": [{"id": "t1", "type": "led", "groupId": "g1", "clips": [
    {"id": "c1", "type": "solid", "startTime": 0, "duration": 1000, "props": {"color": "#ff0000"}},
    {"id": "c2", "type": "rainbow", "startTime": 2000, "duration": 500, "props": {"speed": 1}}
  ]}],
  "cues": []
})";

// Gives each test a started App over its own fake shell and folder. The host is declared before
// the app, so it is built first and destroyed last, and the pointer passed to startup outlives the
// App.
struct AppTest : ::testing::Test {
  AppTest() : app(NewApp()) { app->startup(&host); }
  FakeHost host;
  std::unique_ptr<App> app;
  TempDir dir;
};

TEST_F(AppTest, GenerateBinaryBytesIsTheGeneratorsOutput) {
  // The generator called directly is the reference; the App must add or change nothing.
  bingen::Outcome direct = bingen::GenerateFromJSON(kProject);
  ASSERT_TRUE(direct.ok()) << direct.error;
  auto show = app->generateBinaryBytes(kProject);
  ASSERT_TRUE(show.ok()) << show.error;
  EXPECT_EQ(show.Bytes, direct.result.Bytes);
  EXPECT_EQ(show.EventCount, direct.result.EventCount);
  EXPECT_GT(show.EventCount, 0u);

  auto bad = app->generateBinaryBytes("{not json");
  EXPECT_FALSE(bad.ok());
  // rfind with position 0 tests for a prefix, so the parser's own detail after it may vary.
  EXPECT_EQ(bad.error.rfind("failed to parse project JSON: ", 0), 0u) << bad.error;
}

TEST_F(AppTest, SaveBinaryWritesTheCompiledShowWhereTheUserChooses) {
  const std::string target = dir / "show.bin";
  host.answer(target);
  // Compiled separately from the export below, so the byte comparison also relies on the same
  // project compiling to the same bytes each time.
  const auto expected = app->generateBinaryBytes(kProject);

  EXPECT_EQ(app->SaveBinary(kProject),
            "Success! Exported " + std::to_string(expected.EventCount) + " events to " + target);
  EXPECT_EQ(readFile(target), expected.Bytes);

  const auto dialogs = host.dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& d = dialogs[0];
  EXPECT_EQ(d.kind, "save");
  EXPECT_EQ(d.title, "Export Show Binary");
  EXPECT_EQ(d.defaultFilename, "show.bin");
  EXPECT_EQ(d.filter.displayName, "Binary Files (*.bin)");
  EXPECT_EQ(d.filter.pattern, "*.bin");
}

TEST_F(AppTest, SaveBinaryDataWritesTheDecodedBytes) {
  const std::string target = dir / "page.bin";
  host.answer(target);
  // The 0x00 and 0xFF bytes would expose a path that treats the data as text or stops at a NUL.
  const std::vector<uint8_t> bytes = {0x4F, 0x43, 0x49, 0x50, 0x00, 0xFF, 0x10};

  EXPECT_EQ(app->SaveBinaryData(glowbard::platform::EncodeBase64(bytes)), "OK");
  EXPECT_EQ(readFile(target), bytes);
  ASSERT_EQ(host.dialogs().size(), 1u);
  EXPECT_EQ(host.dialogs()[0].title, "Export Show Binary");
}

// What each export method answers when the user cancels, the dialog fails or
// the file cannot be written. Nothing is written in any of these cases.
TEST_F(AppTest, ExportFailuresAndCancellations) {
  // A second folder holds the plain file used as a parent, so the fixture's own folder can be
  // checked for emptiness at the end.
  TempDir outside;
  testutil::writeText(outside / "file", "x");
  const std::string valid64 = glowbard::platform::EncodeBase64({1, 2, 3});
  const std::string missingDir = dir / "no-such-folder/show.bin";
  const std::string underFile = outside / "file/show.bin";

  struct Case {
    const char* name;
    bool binary;  // SaveBinary (true) or SaveBinaryData
    std::string path, dialogError;
    std::string want;
  } cases[] = {
      {"cancel", true, "", "", "Export cancelled"},
      {"cancel", false, "", "", "Cancelled"},
      {"dialog fails", true, "", "no display", "Export cancelled"},
      {"dialog fails", false, "", "no display", "Cancelled"},
      {"missing folder", true, missingDir, "",
       "Error saving file: open " + missingDir + ": No such file or directory"},
      {"missing folder", false, missingDir, "",
       "Error saving file: open " + missingDir + ": No such file or directory"},
      {"folder is a file", true, underFile, "",
       "Error saving file: open " + underFile + ": Not a directory"},
  };
  for (const Case& c : cases) {
    // An empty path stands for a cancelled dialog. A dialog error gives the same answer as a
    // cancel, and its text "no display" does not reach the caller.
    host.answer(c.path, c.dialogError);
    const std::string got = c.binary ? app->SaveBinary(kProject) : app->SaveBinaryData(valid64);
    EXPECT_EQ(got, c.want) << c.name << (c.binary ? " (SaveBinary)" : " (SaveBinaryData)");
  }
  // No case may leave a file behind, not even a partial one, and each of the seven opens exactly
  // one dialog, the failing ones included.
  EXPECT_TRUE(listDir(dir.path()).empty());
  EXPECT_EQ(host.dialogs().size(), std::size(cases));
}

// Exports of the binary inspector: the suggested name keeps only its last
// element, the filter follows the extension, other kinds open no dialog.
TEST_F(AppTest, SaveTextFileWritesInspectorExports) {
  const std::string target = dir / "out.csv";
  host.answer(target);
  // The folders in the suggested name are dropped, leaving show.bin_export.csv. The quotes, comma
  // and newline of the content must arrive unchanged.
  EXPECT_EQ(app->SaveTextFile("../../etc/show.bin_export.csv", "Index,Start\n1,\"a,b\""), "OK");
  const std::string csv = "Index,Start\n1,\"a,b\"";
  EXPECT_EQ(readFile(target), std::vector<uint8_t>(csv.begin(), csv.end()));
  host.answer(dir / "out.json");
  // An upper-case extension is accepted and still selects the JSON filter.
  EXPECT_EQ(app->SaveTextFile("show.bin_export.JSON", "{}"), "OK");
  const auto dialogs = host.dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].title, "Export Inspector Data");
  EXPECT_EQ(dialogs[0].defaultFilename, "show.bin_export.csv");
  EXPECT_EQ(dialogs[0].filter.pattern, "*.csv");
  EXPECT_EQ(dialogs[1].filter.displayName, "JSON Files (*.json)");

  host.answer("");
  EXPECT_EQ(app->SaveTextFile("a.csv", "x"), "Cancelled");
  // The extension is checked before the dialog: of these last three calls only the cancelled a.csv
  // opens one, which brings the count from two to three.
  EXPECT_EQ(app->SaveTextFile("a.sh", "x"), "Error: exports are .json or .csv files");
  EXPECT_EQ(app->SaveTextFile("", "x"), "Error: exports are .json or .csv files");
  EXPECT_EQ(host.dialogs().size(), 3u);
}

TEST_F(AppTest, BadInputIsRefusedBeforeAnyDialogOpens) {
  const std::string gen = app->SaveBinary("{\"tracks\": [");
  EXPECT_EQ(gen.rfind("Error: failed to parse project JSON: ", 0), 0u) << gen;

  // The offset counts from zero and names the first bad byte: "not" is valid base64 text, so the
  // space at 3 is reported.
  EXPECT_EQ(app->SaveBinaryData("not base64!"),
            "Error decoding binary data: illegal base64 data at input byte 3");
  EXPECT_TRUE(host.dialogs().empty());
}

TEST_F(AppTest, RequestSavePathAsksForAProjectFile) {
  // The fake shell hands out queued answers in order, one per dialog: a chosen path, a cancel,
  // then a failure. The last two both come back as an empty path.
  host.answer("/home/u/shows/night.glw");
  host.answer("");
  host.answer("", "dialog failed");
  EXPECT_EQ(app->RequestSavePath(), "/home/u/shows/night.glw");
  EXPECT_EQ(app->RequestSavePath(), "");
  EXPECT_EQ(app->RequestSavePath(), "");

  const auto dialogs = host.dialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  const auto& d = dialogs[0];
  EXPECT_EQ(d.kind, "save");
  EXPECT_EQ(d.title, "Save Project");
  EXPECT_EQ(d.defaultFilename, "myshow.glw");
  EXPECT_EQ(d.filter.displayName, "Glowbard Project (*.glw)");
  EXPECT_EQ(d.filter.pattern, "*.glw");
}

TEST_F(AppTest, UploadEventsCarryOneJSONArgument) {
  app->emitUploadStatus("Compiling show...");
  app->emitUploadStatus("");  // an empty text is not sent
  app->emitUploadStatus("Quote \" and \\ and\nnew line");
  app->emitUploadManualEject({"/media/u/GLOWBARD/", "PORT_LOCKED:/dev/ttyACM0"});

  // Four calls leave three events, so events[1] is the quoted text of the third call. Its quotes,
  // backslash and newline have to be escaped to stay one valid JSON string.
  const auto events = host.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "upload:status");
  EXPECT_EQ(events[0].argumentJson, R"("Compiling show...")");
  EXPECT_EQ(events[1].argumentJson, R"("Quote \" and \\ and\nnew line")");
  EXPECT_EQ(events[2].name, "upload:manual-eject");
  EXPECT_EQ(events[2].argumentJson,
            R"({"drive":"/media/u/GLOWBARD/","reason":"PORT_LOCKED:/dev/ttyACM0"})");
}

TEST(AppBeforeStartup, SendsNothingAndOpensNoDialog) {
  auto app = NewApp();
  EXPECT_EQ(app->context(), nullptr);
  app->emitUploadStatus("Compiling show...");  // no context: must not crash
  app->emitUploadManualEject({"/media/u/GLOWBARD/", "RESET_FAILED"});
  // Without a context no dialog can be shown, and each method gives the answer it gives for a
  // cancel.
  EXPECT_EQ(app->RequestSavePath(), "");
  EXPECT_EQ(app->SaveBinary(kProject), "Export cancelled");
  EXPECT_EQ(app->SaveBinaryData("AQID"), "Cancelled");

  FakeHost host;
  // Starting later makes events flow from then on; the two sent earlier are not replayed, hence a
  // single event.
  app->startup(&host);
  app->emitUploadStatus("now");
  EXPECT_EQ(host.events().size(), 1u);
}

// The App takes no locks: a call waiting for the user in a dialog does not
// hold up another call on another thread.
TEST_F(AppTest, CallsOverlap) {
  // Two signals fix the order across threads: dialogOpen tells the test that the first call has
  // reached its dialog, and userAnswers keeps it there until the test lets go.
  std::promise<void> dialogOpen, userAnswers;
  std::shared_future<void> answered = userAnswers.get_future().share();
  host.onDialog([&] {
    // A promise can be set only once, so this hook must run for one dialog only. The second call
    // meets that, as its bad data is refused before a dialog opens.
    dialogOpen.set_value();
    answered.wait();
  });
  host.answer(dir / "slow.bin");

  // The async policy forces a separate thread. A deferred call would start only at get(), and the
  // wait for dialogOpen below would never end.
  std::future<std::string> slow =
      std::async(std::launch::async, [&] { return app->SaveBinary(kProject); });
  dialogOpen.get_future().wait();

  // While the first call waits in its dialog, another one runs to its end.
  std::string fast =
      std::async(std::launch::async, [&] { return app->SaveBinaryData("@@@@"); }).get();
  // Getting here is the real check: if the calls shared a lock, the second would wait for the
  // first, which is released only below.
  EXPECT_EQ(fast, "Error decoding binary data: illegal base64 data at input byte 0");

  userAnswers.set_value();
  EXPECT_EQ(slow.get().rfind("Success! Exported ", 0), 0u);
}

}  // namespace
