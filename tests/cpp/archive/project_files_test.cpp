// Saving and opening project archives through the App methods, over a fake
// shell and real temporary folders; hostile archives made by the tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app.h"
#include "base64.h"
#include "bindings.h"
#include "fake_host.h"
#include "glw_archive.h"
#include "test_util.h"
#include "zip_builder.h"

using glowbard::App;
using glowbard::LoadResponse;
using glowbard::platform::EncodeBase64;
using testutil::FakeHost;
using testutil::listDir;
using testutil::TempDir;
using testutil::ZipBuilder;
using testutil::ZipEntry;

namespace {

const std::string kJson =
    R"({"version":"1.0.0","name":"Caf\u00e9 \"night\"","duration":60000,"tracks":[]})";

// The type goes in exactly as given, so tests can pass odd ones such as audio/WAV. Inputs and
// expected values both use this encoder, so they check bytes and types; the base64 itself is
// checked where tests spell it out, as in "QQ==" for "A".
std::string dataUrl(const std::string& mime, const std::string& bytes) {
  return "data:" + mime + ";base64," +
         EncodeBase64(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Bytes that are different for every seed and do not compress well.
std::string noise(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    // A linear congruential step, wrapping modulo 2^32. Only the top byte is used, because the low
    // bits of such a generator repeat after short periods. Seed 0 becomes 1013904223, whose top
    // byte is 0x3C, so the first byte is '<'.
    seed = seed * 1664525u + 1013904223u;
    s[i] = static_cast<char>(seed >> 24);
  }
  return s;
}

// Built from the iterators, not from a C string, so zero bytes in an archive do not cut it short.
std::string slurp(const std::string& path) {
  auto v = testutil::readFile(path);
  return std::string(v.begin(), v.end());
}

// One file header of the central directory. centralDirectory fills it by position, so the order of
// the fields matters.
struct CentralEntry {
  std::string name;
  uint16_t flags, method, extraLength;
};

// The central directory as written, read without libzip.
std::vector<CentralEntry> centralDirectory(const std::string& zip) {
  // Zip numbers are little-endian: the bytes 50 4B read as 0x4B50. The uint8_t casts stop a char
  // above 0x7F from being sign-extended into the upper bits. Offsets are not range-checked, so the
  // input has to be a complete archive.
  auto u16 = [&](size_t at) { return uint16_t(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  // Searched from the back, since the end record follows the entries, whose data may hold the same
  // four bytes by chance.
  const size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  std::vector<CentralEntry> out;
  if (eocd == std::string::npos) return out;
  // The end record holds the offset of the first central header at byte 16 and the total number of
  // entries at byte 10.
  size_t at = u32(eocd + 16);
  for (uint16_t i = 0; i < u16(eocd + 10); ++i) {
    // A central header has 46 fixed bytes followed by the name. Flags are at byte 8, the method at
    // 10, the name length at 28 and the extra field's length at 30.
    CentralEntry e{zip.substr(at + 46, u16(at + 28)), u16(at + 8), u16(at + 10), u16(at + 30)};
    out.push_back(e);
    // The next header follows the name, the extra field and the comment, whose length is at byte
    // 32. For "project.json" with neither of the last two, the step is 46 + 12 = 58.
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return out;
}

// Gives each test its own App, started on a scripted shell, and an empty folder. The App is handed
// a pointer to host, which is declared before it so that it is built first and destroyed last.
struct ProjectFilesTest : ::testing::Test {
  ProjectFilesTest() : app(glowbard::NewApp()) { app->startup(&host); }

  std::string save(const std::string& path, const std::string& json,
                   const std::map<std::string, std::string>& audio) {
    return app->SaveProjectToPath(path, json, audio);
  }
  // Opens `path` as the page does, with the audio it answers by address
  // turned back into data URLs from the bytes the App holds.
  LoadResponse load(const std::string& path) {
    // LoadProject takes no path but asks the shell's open dialog, so the answer has to be set
    // before the call.
    host.answer(path);
    LoadResponse r = app->LoadProject();
    // AudioFiles is absent when a load is refused or cancelled; the response then goes back as it
    // is, for the test to inspect.
    if (r.AudioFiles) {
      for (auto& [id, value] : *r.AudioFiles) {
        // EXPECT and not ASSERT, because ASSERT returns from the function without a value and so
        // compiles only in void functions.
        EXPECT_TRUE(glowbard::IsAudioUri(value)) << id << ": " << value;
        const auto held = app->audio().Find(value);
        // The type comes from what the App holds, so a wrong one shows up in the comparison. An
        // address that finds nothing stays in place and will not match an expected data URL.
        if (held && held->bytes) value = dataUrl(held->mime, *held->bytes);
      }
    }
    return r;
  }
  // Every call writes the same in.glw, so a test can load several archives in turn and still
  // expect a single file in the folder.
  LoadResponse loadBytes(const std::string& zip) {
    const std::string path = dir / "in.glw";
    testutil::writeText(path, zip);
    return load(path);
  }

  FakeHost host;
  std::unique_ptr<App> app;
  TempDir dir;
};

// ---------------------------------------------------------------------------
// Saving

TEST_F(ProjectFilesTest, SavedProjectsOpenWithTheSameTextIdsAndBytes) {
  struct Audio {
    std::string id, mime, expectedEntry, expectedMime;
  };
  // The archive keeps no MIME type, only an extension chosen when saving, from which loading
  // derives a type again. So audio/mp3 is stored as .mp3 and returns as audio/mpeg, and a type
  // that is not recognised is stored as .bin and also returns as audio/mpeg.
  const std::vector<Audio> audio = {
      {"audio_1", "audio/mpeg", "audio/audio_1.mp3", "audio/mpeg"},
      {"audio_2", "audio/mp3", "audio/audio_2.mp3", "audio/mpeg"},
      {"audio_3", "audio/wav", "audio/audio_3.wav", "audio/wav"},
      {"audio_4", "audio/x-wav", "audio/audio_4.wav", "audio/wav"},
      {"audio_5", "audio/ogg", "audio/audio_5.ogg", "audio/ogg"},
      {"audio_6", "application/octet-stream", "audio/audio_6.bin", "audio/mpeg"},
      {"audio_7", "audio/WAV", "audio/audio_7.bin", "audio/mpeg"},  // the test is case-sensitive
      {"audio_8", "audio/wav", "audio/audio_8.wav", "audio/wav"},   // empty file
  };
  std::map<std::string, std::string> urls, bytes;
  for (size_t i = 0; i < audio.size(); ++i) {
    // The sizes 1000, 1997, 2994 and so on leave remainders 1, 2 and 0 when divided by 3, so each
    // form of base64 padding occurs.
    bytes[audio[i].id] = audio[i].id == "audio_8" ? "" : noise(1000 + 997 * i, uint32_t(i));
    urls[audio[i].id] = dataUrl(audio[i].mime, bytes[audio[i].id]);
  }
  const std::string path = dir / "show.glw";
  ASSERT_EQ(save(path, kJson, urls), "Saved");

  LoadResponse r = load(path);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.FilePath, path);
  EXPECT_EQ(r.ProjectJson, kJson);
  ASSERT_TRUE(r.AudioFiles.has_value());
  ASSERT_EQ(r.AudioFiles->size(), audio.size());
  for (const Audio& a : audio) {
    EXPECT_EQ(r.AudioFiles->at(a.id), dataUrl(a.expectedMime, bytes[a.id])) << a.id;
  }

  // Entry layout: project.json first, every entry deflated, no directories,
  // no extra fields, the UTF-8 flag only where a name needs it.
  auto cd = centralDirectory(slurp(path));
  ASSERT_EQ(cd.size(), audio.size() + 1);
  EXPECT_EQ(cd[0].name, "project.json");
  std::set<std::string> names;
  for (const auto& e : cd) {
    names.insert(e.name);
    EXPECT_EQ(e.method, 8) << e.name;
    EXPECT_EQ(e.extraLength, 0) << e.name;
    // Bit 11 of the flags marks a name as UTF-8. The names here are all ASCII;
    // NonAsciiNamesAreMarkedUtf8 checks the opposite case.
    EXPECT_EQ(e.flags & 0x0800, 0) << e.name;
  }
  for (const Audio& a : audio) EXPECT_TRUE(names.count(a.expectedEntry)) << a.expectedEntry;
  // A temporary file left behind by the save would appear in this listing.
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.glw"});
}

TEST_F(ProjectFilesTest, LargeAudioComesBackByteForByte) {
  // Sizes around the 3 MiB steps in which audio is deflated and re-encoded,
  // with data that compresses (matches reach across the steps) and data that does not.
  std::string pattern;
  for (int i = 0; pattern.size() < (7u << 20) + 2; ++i)
    pattern += "beat " + std::to_string(i / 5) + ";";
  // One byte short of a step, exactly one step, two steps and a part, and two steps plus one byte.
  // 3 MiB is divisible by 3, so a full step encodes without padding; the four lengths leave
  // remainders 2, 0, 0 and 1, so the final padding varies too.
  const std::map<std::string, std::string> bytes = {
      {"audio_a", pattern.substr(0, (3u << 20) - 1)},
      {"audio_b", pattern.substr(0, 3u << 20)},
      {"audio_c", pattern.substr(0, (7u << 20) + 2)},
      {"audio_d", noise((6u << 20) + 1, 11)},
  };
  std::map<std::string, std::string> urls, expected;
  for (const auto& [id, b] : bytes) {
    urls[id] = dataUrl("audio/wav", b);
    expected[id] = dataUrl("audio/wav", b);
  }
  const std::string path = dir / "large.glw";
  ASSERT_EQ(save(path, kJson, urls), "Saved");
  LoadResponse r = load(path);
  ASSERT_EQ(r.Error, "");
  ASSERT_TRUE(r.AudioFiles.has_value());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both maps on a mismatch, some 50 MB
  // of base64.
  EXPECT_TRUE(*r.AudioFiles == expected);
  // The reader's own data URLs, encoded while the entries inflate.
  const auto direct = glowbard::archive::ReadProjectArchive(path);
  ASSERT_TRUE(direct.ok()) << direct.error;
  EXPECT_TRUE(*direct.audioFiles == expected);
}

TEST_F(ProjectFilesTest, OpenedAudioIsHeldByAddressAndSavedBackFromItsBytes) {
  const std::string song = noise(300000, 7), jingle = noise(5000, 8);
  const std::string first = dir / "first.glw";
  ASSERT_EQ(save(first, kJson,
                 {{"song", dataUrl("audio/mpeg", song)}, {"jingle", dataUrl("audio/wav", jingle)}}),
            "Saved");
  // Calls LoadProject directly, since load() would replace the addresses this test is about with
  // data URLs.
  host.answer(first);
  const LoadResponse opened = app->LoadProject();
  ASSERT_EQ(opened.Error, "");
  const std::string songAt = opened.AudioFiles->at("song"),
                    jingleAt = opened.AudioFiles->at("jingle");
  EXPECT_TRUE(glowbard::IsAudioUri(songAt) && glowbard::IsAudioUri(jingleAt));
  EXPECT_NE(songAt, jingleAt);
  EXPECT_EQ(app->audio().count(), 2u);
  // Counts the raw bytes, 300000 + 5000 = 305000, not the longer base64 text.
  EXPECT_EQ(app->audio().bytes(), song.size() + jingle.size());
  EXPECT_LT(opened.ProjectJson.size() + songAt.size(), 1000u) << "no audio in the answer";

  // Saved elsewhere with the addresses handed back, beside a song new to the page.
  const std::string fresh = noise(7000, 9);
  const std::string second = dir / "second.glw";
  // A single save may mix addresses, resolved to the bytes the App holds, with data URLs that
  // carry their own.
  ASSERT_EQ(save(second, kJson,
                 {{"song", songAt}, {"jingle", jingleAt}, {"fresh", dataUrl("audio/ogg", fresh)}}),
            "Saved");
  // Read with the archive reader and not through the App, so the two files the App holds stay as
  // they are for the count below.
  const auto back = glowbard::archive::ReadProjectArchive(second);
  ASSERT_TRUE(back.ok()) << back.error;
  EXPECT_EQ(*back.audioFiles,
            (std::map<std::string, std::string>{{"song", dataUrl("audio/mpeg", song)},
                                                {"jingle", dataUrl("audio/wav", jingle)},
                                                {"fresh", dataUrl("audio/ogg", fresh)}}));

  // Once the page has let go of a file, a save naming it fails and writes nothing.
  app->ReleaseAudio(jingleAt);
  EXPECT_EQ(app->audio().count(), 1u);
  const std::string third = dir / "third.glw";
  // The message names the file by its id, the key in the map, not by its address. One missing file
  // refuses the whole save, although song is still held.
  EXPECT_EQ(save(third, kJson, {{"song", songAt}, {"jingle", jingleAt}}),
            "Error saving file: the audio jingle is no longer open");
  // An address the App did not hand out gets the same answer as a released one. The prefix is
  // joined as a C string, so its data has to end in a zero byte.
  EXPECT_EQ(save(third, kJson, {{"song", glowbard::kAudioUriPrefix.data() + std::string(32, 'f')}}),
            "Error saving file: the audio song is no longer open");
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"first.glw", "second.glw"}));
}

TEST_F(ProjectFilesTest, TheJournalKeepsOpenedAudioAsItsDataUrl) {
  TempDir journals;
  // The second argument is the folder for the journals. It is declared before this App, so it is
  // removed only after the App is gone.
  auto withJournals = glowbard::NewApp({}, journals.path());
  withJournals->startup(&host);
  const std::string song = noise(4001, 3);
  const std::string path = dir / "j.glw";
  ASSERT_EQ(save(path, kJson, {{"song", dataUrl("audio/ogg", song)}}), "Saved");
  host.answer(path);
  // The file was saved through the fixture's App but is opened through this one, because the
  // address must be found among the audio of the App that journals it.
  const std::string at = withJournals->LoadProject().AudioFiles->at("song");
  // A made-up key, not the hash of the song. Each of the three calls uses a different one, so the
  // last cannot succeed on audio stored by an earlier call.
  const std::string hash(64, 'a');
  EXPECT_EQ(withJournals->JournalPutAudio("j1", hash, at), "OK");
  // The answer is JSON text. The data URL can be pasted in unescaped, as it holds no quotes,
  // backslashes or control characters.
  EXPECT_EQ(withJournals->recovery().GetAudio("j1", hash),
            "{\"text\":\"" + dataUrl("audio/ogg", song) + "\",\"error\":\"\"}");
  EXPECT_EQ(withJournals->JournalPutAudio("j1", std::string(64, 'b'), "data:audio/wav;base64,AAEC"),
            "OK");
  // Releasing the address ends its use for new journal entries: the same value that was accepted
  // above is now refused.
  withJournals->ReleaseAudio(at);
  EXPECT_EQ(withJournals->JournalPutAudio("j1", std::string(64, 'c'), at),
            "Error: the audio is no longer open");
}

TEST_F(ProjectFilesTest, NonAsciiNamesAreMarkedUtf8) {
  const std::string path = dir / "u.glw";
  ASSERT_EQ(save(path, "{}", {{"audio_\xC3\xA9", dataUrl("audio/ogg", "x")}}), "Saved");
  auto cd = centralDirectory(slurp(path));
  ASSERT_EQ(cd.size(), 2u);
  EXPECT_EQ(cd[1].name, "audio/audio_\xC3\xA9.ogg");
  EXPECT_EQ(cd[1].flags & 0x0800, 0x0800);
  LoadResponse r = load(path);
  EXPECT_EQ(r.AudioFiles->at("audio_\xC3\xA9"), dataUrl("audio/ogg", "x"));
}

TEST_F(ProjectFilesTest, PathsAreCheckedBeforeAnythingIsWritten) {
  // The ".." in "My..Show.glw" is refused even though it is part of a file name and not a folder
  // step. The accepted path further down shows that a real "a/.." step is resolved before this
  // check.
  const struct {
    std::string path, result;
  } cases[] = {
      {"", "Error: Invalid path - path cannot be empty"},
      {"show.glw", "Error: Invalid path - path must be absolute"},
      {dir / "show.zip", "Error: Invalid path - invalid file extension"},
      {dir / "show", "Error: Invalid path - invalid file extension"},
      {dir / "My..Show.glw", "Error: Invalid path - path contains invalid traversal sequences"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save(c.path, kJson, {}), c.result) << c.path;
  }
  EXPECT_TRUE(listDir(dir.path()).empty());

  // The normalised path is the one written.
  EXPECT_EQ(save(dir.path() + "//a/../b.GLW", kJson, {}), "Saved");
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"b.GLW"});
}

TEST_F(ProjectFilesTest, MalformedAudioValuesArePassedOver) {
  const std::string good = dataUrl("audio/wav", "RIFF....WAVE");
  // Entries are dropped for the form of the value or for an id containing a slash or backslash,
  // even when the audio itself is good. None of them makes the save fail.
  const std::map<std::string, std::string> audio = {
      {"keep", good},
      {"no_comma", "data:audio/wav;base64"},
      {"two_commas", "data:audio/wav;base64,AAAA,AAAA"},
      {"no_colon", "audio/wav;base64,AAAA"},
      {"bad_base64", "data:audio/wav;base64,AA!A"},
      {"unpadded", "data:audio/wav;base64,AAA"},
      {"a/../../escape", dataUrl("audio/wav", "x")},
      {"back\\slash", dataUrl("audio/wav", "x")},
      // Not marked ";base64" but valid base64 all the same: kept.
      {"plain", "data:audio/ogg,AAEC"},
  };
  const std::string path = dir / "m.glw";
  ASSERT_EQ(save(path, kJson, audio), "Saved");
  LoadResponse r = load(path);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(*r.AudioFiles, (std::map<std::string, std::string>{
                               {"keep", good}, {"plain", "data:audio/ogg;base64,AAEC"}}));
}

TEST_F(ProjectFilesTest, ReplacingKeepsTheModeAndLinksAndLeavesNoTemporaryFile) {
  const std::string path = dir / "show.glw";
  ASSERT_EQ(save(path, R"({"v":1})", {}), "Saved");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022, a new file is expected to have 0666 & ~022 = 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // A mode that differs from the 0644 a new file gets under the usual mask, so the check below
  // shows that it was carried over from the replaced file.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(save(path, R"({"v":2})", {}), "Saved");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(load(path).ProjectJson, R"({"v":2})");

  // A symbolic link stays a link; the file it points to is replaced.
  ASSERT_EQ(symlink("show.glw", (dir / "link.glw").c_str()), 0);
  ASSERT_EQ(save(dir / "link.glw", R"({"v":3})", {}), "Saved");
  struct stat lst;
  // lstat looks at the link itself; stat would follow it and report a regular file in either case.
  ASSERT_EQ(lstat((dir / "link.glw").c_str(), &lst), 0);
  EXPECT_TRUE(S_ISLNK(lst.st_mode));
  EXPECT_EQ(load(path).ProjectJson, R"({"v":3})");
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"show.glw", "link.glw"}));
}

TEST_F(ProjectFilesTest, AFailedSaveLeavesThePreviousFileAsItWas) {
  const std::string path = dir / "show.glw";
  ASSERT_EQ(save(path, R"({"v":"old"})", {}), "Saved");
  const std::string before = slurp(path);

  // The disk "fills up" while the archive is written: the file size limit of
  // the process makes every write past 64 KiB fail.
  const std::map<std::string, std::string> big = {
      {"audio_1", dataUrl("audio/mpeg", noise(1 << 20, 7))}};
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
  // limit, which the restore below needs.
  small.rlim_cur = 64 * 1024;
  // Going past the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
  // the write returns an error that the save can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string result = save(path, R"({"v":"new"})", big);
  // The limit and the handler belong to the whole process, so both are restored before the result
  // is checked: a failing ASSERT would return early and leave later tests unable to write larger
  // files.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(result.rfind("Error saving file: ", 0), 0u) << result;
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.glw"});

  // A folder that does not exist, and a folder where the file should be.
  EXPECT_EQ(save(dir / "missing/show.glw", kJson, {}).rfind("Error creating file: open ", 0), 0u);
  ASSERT_EQ(mkdir((dir / "folder.glw").c_str(), 0755), 0);
  // A target that cannot be opened is reported as "Error creating file", while a failure during
  // writing, as above, is "Error saving file".
  EXPECT_EQ(save(dir / "folder.glw", kJson, {}),
            "Error creating file: open " + (dir / "folder.glw") + ": Is a directory");
  EXPECT_EQ(listDir(dir.path()), (std::set<std::string>{"show.glw", "folder.glw"}));
}

// A device given as the target is written in place, never replaced by a file.
TEST_F(ProjectFilesTest, ADeviceTargetIsWrittenInPlace) {
  struct stat before;
  // /dev/full accepts being opened but fails each write as if the disk were full. access returns 0
  // when writing is allowed, so any other value skips the test.
  if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode) || access("/dev/full", W_OK)) {
    GTEST_SKIP() << "no writable /dev/full";
  }
  // Calls the writer directly, because SaveProjectToPath refuses a path without the .glw
  // extension.
  const std::string result = glowbard::archive::WriteProjectArchive("/dev/full", kJson, {});
  EXPECT_EQ(result.rfind("Error saving file: ", 0), 0u) << result;
  struct stat after;
  ASSERT_EQ(stat("/dev/full", &after), 0);
  // Had a finished temporary file been renamed over the target, a regular file would stand here.
  EXPECT_TRUE(S_ISCHR(after.st_mode));
  // The writer reports success as an empty text; "Saved" is the App's wording.
  EXPECT_EQ(glowbard::archive::WriteProjectArchive("/dev/null", kJson, {}), "");
}

TEST_F(ProjectFilesTest, SavesToOnePathTakeTurnsAndTheLastToStartStays) {
  const std::string path = dir / "show.glw";
  // A slow save (an auto-save with much audio) is under way ...
  const std::map<std::string, std::string> slowAudio = {
      {"audio_1", dataUrl("audio/wav", noise(8 << 20, 1))}};
  // Written by the thread and read only after join, so it needs no lock.
  std::string slowResult;
  std::thread slow([&] { slowResult = save(path, R"({"save":"auto"})", slowAudio); });
  // ... as its temporary file shows ...
  for (int i = 0; i < 2000; ++i) {
    // Waits for at most 2000 pauses of 5 ms, about ten seconds, and then goes on regardless. The 8
    // MiB of noise gives the slow save enough work to be caught in progress.
    bool writing = false;
    for (const auto& n : listDir(dir.path())) writing |= n.find(".tmp-") != std::string::npos;
    if (writing) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // ... when a quick manual save of the newer state starts.
  const std::string quickResult = save(path, R"({"save":"manual"})", {});
  slow.join();

  EXPECT_EQ(slowResult, "Saved");
  EXPECT_EQ(quickResult, "Saved");
  LoadResponse r = load(path);
  EXPECT_EQ(r.ProjectJson, R"({"save":"manual"})");
  EXPECT_TRUE(r.AudioFiles->empty());
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.glw"});
}

TEST_F(ProjectFilesTest, ManySimultaneousSavesLeaveOneCompleteArchive) {
  const std::string path = dir / "show.glw";
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one writes its own element and the vector is not
  // reallocated under them.
  std::vector<std::string> results(8);
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop changes it while the threads run; everything else is
    // shared by reference.
    threads.emplace_back([&, i] {
      results[i] = save(path, "{\"n\":" + std::to_string(i) + "}",
                        {{"audio_" + std::to_string(i), dataUrl("audio/ogg", noise(200000, i))}});
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_EQ(r, "Saved");
  LoadResponse r = load(path);
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.AudioFiles->size(), 1u);
  // The text before the number, {"n":, has five characters, so index 5 is the digit; with eight
  // saves it is a single one. Which save wins is open, but text and audio must come from the same
  // one.
  const std::string n = r.ProjectJson.substr(5, 1);
  EXPECT_EQ(r.ProjectJson, "{\"n\":" + n + "}");
  EXPECT_EQ(r.AudioFiles->count("audio_" + n), 1u);
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"show.glw"});
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(ProjectFilesTest, TheOpenDialogAsksForAProjectAndCancellingSaysSo) {
  host.answer("");
  LoadResponse r = app->LoadProject();
  EXPECT_EQ(r.Error, "Cancelled");
  // An error from the dialog is answered in the same way as an empty path, so its text does not
  // reach the caller.
  host.answer("", "the dialog broke");
  EXPECT_EQ(app->LoadProject().Error, "Cancelled");

  const auto dialogs = host.dialogs();
  ASSERT_EQ(dialogs.size(), 2u);
  EXPECT_EQ(dialogs[0].kind, "open");
  EXPECT_EQ(dialogs[0].title, "Open Project");
  EXPECT_EQ(dialogs[0].filter.displayName, "Glowbard Project (*.glw)");
  EXPECT_EQ(dialogs[0].filter.pattern, "*.glw");

  // This App was not given a host through startup, so it has no dialog to open.
  auto noWindow = glowbard::NewApp();
  EXPECT_EQ(noWindow->LoadProject().Error, "Cancelled");
}

TEST_F(ProjectFilesTest, RefusedArchivesGiveTheirTextAndNothingElse) {
  const std::string ok = ZipBuilder().add("project.json", kJson).build();
  ZipBuilder many;
  for (int i = 0; i < 101; ++i) many.add("f" + std::to_string(i), "");
  // The end record is the last 22 bytes. Cutting out the 8 bytes before it shortens the directory,
  // while the end record still states the old size.
  std::string truncatedDirectory = ok.substr(0, ok.size() - 30) + ok.substr(ok.size() - 22);
  std::string badDirectory = ok;
  // Changes the third byte of the first central header's signature from 1 to 9, so the directory
  // is found where expected but does not begin with a header.
  badDirectory[badDirectory.find(std::string("PK\x01\x02", 4)) + 2] = 9;

  // 10 MiB of zeros stored as the declared size of project.json, 20 MiB inflated.
  ZipEntry projectBomb{"project.json", std::string(20 << 20, '\0'), 8};
  // Exactly the limit, 10 * 1048576, so the check on the declared size lets it through and only
  // the count kept while inflating can stop it.
  projectBomb.declaredSize = 10485760;
  ZipEntry hugeNotes{"notes.txt", "tiny", 8};
  hugeNotes.declaredSize = 0x80000000u;  // 2 GB declared, never read
  ZipEntry hugeProject{"project.json", "{}", 8};
  hugeProject.declaredSize = 10485761;
  ZipEntry hugeAudio{"audio/a.mp3", "x", 8};
  hugeAudio.declaredSize = 209715201;
  // 1 MiB read, then an entry whose declared size just passes the 1 GiB total.
  ZipEntry rest{"other.bin", "x", 8};
  // 2^30 - 2^20 + 1 bytes. Together with the 2^20 bytes of the entry before it, that is one byte
  // over 1 GiB.
  rest.declaredSize = (1u << 30) - (1u << 20) + 1;
  // Entries passed over (their data cannot be what they claim) count as well.
  ZipBuilder lies;
  // Five entries of 200 MiB make 1000 MiB and still fit; the sixth brings the total to 1200 and
  // past 1024.
  for (int i = 0; i < 6; ++i) {
    ZipEntry e{"audio/a" + std::to_string(i) + ".mp3", "x", 8};
    e.declaredSize = 200 << 20;
    e.declaredCompressedSize = 0x7fff0000;
    lies.add(e);
  }
  // `stored` puts these raw bytes in the archive under a method number the reader does not
  // support. Such an entry refuses the whole archive, whereas damaged data in a supported method
  // only loses that entry.
  ZipEntry lzma{"audio/lzma.mp3", "abc", 14};
  lzma.stored = "abc";
  ZipEntry bzip2{"project.json", "{}", 12};
  bzip2.stored = "BZh9";

  // `error` is compared as a prefix, so the damaged directories can leave open the reason that
  // follows "Failed to open zip: ".
  const struct {
    const char* what;
    std::string zip;
    std::string error;
  } cases[] = {
      {"not a zip", "{\"version\":1}", "Failed to open zip: Not a zip archive"},
      {"empty file", "", "Failed to open zip: Not a zip archive"},
      {"truncated central directory", truncatedDirectory, "Failed to open zip: "},
      {"corrupted central directory", badDirectory, "Failed to open zip: "},
      {"101 entries", many.build(), "Too many files in archive (max 100)"},
      {"project.json over 10 MiB", ZipBuilder().add(hugeProject).build(),
       "project.json too large (max 10MB)"},
      {"audio over 200 MiB", ZipBuilder().add(hugeAudio).build(),
       "Audio file too large (max 200MB)"},
      {"an unread 2 GB entry", ZipBuilder().add("project.json", "{}").add(hugeNotes).build(),
       "Total extracted size exceeds limit (max 1024MB)"},
      {"read bytes plus a declared size",
       ZipBuilder().add("audio/a.wav", std::string(1 << 20, 'a'), 8).add(rest).build(),
       "Total extracted size exceeds limit (max 1024MB)"},
      {"project.json inflating past its limit", ZipBuilder().add(projectBomb).build(),
       "File exceeded size limit during extraction"},
      {"passed-over entries past 1 GiB", lies.build(),
       "Total extracted size exceeds limit (max 1024MB)"},
      {"audio of another method", ZipBuilder().add("project.json", "{}").add(lzma).build(),
       "Unsupported zip compression method: 14"},
      {"project.json of another method", ZipBuilder().add(bzip2).build(),
       "Unsupported zip compression method: 12"},
  };
  for (const auto& c : cases) {
    LoadResponse r = loadBytes(c.zip);
    EXPECT_EQ(r.Error.rfind(c.error, 0), 0u) << c.what << ": " << r.Error;
    EXPECT_EQ(r.ProjectJson, "") << c.what;
    EXPECT_FALSE(r.AudioFiles.has_value()) << c.what;
    EXPECT_EQ(r.FilePath, "") << c.what;
  }

  EXPECT_EQ(load(dir / "nowhere.glw").Error,
            "Failed to stat file: stat " + (dir / "nowhere.glw") + ": No such file or directory");
  // Larger than 500 MiB (a sparse file: nothing is really written).
  const std::string huge = dir / "huge.glw";
  // 524288001 is 500 * 1048576 + 1, one byte over the limit. ftruncate sets the length without
  // writing data, so the file takes up almost no disk space.
  int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 524288001), 0);
  close(fd);
  EXPECT_EQ(load(huge).Error, "Project file too large (max 500MB)");
}

// The process's peak resident memory in bytes, or 0 when it cannot be read.
uint64_t peakResidentBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The line reads like "VmHWM:   5120 kB". stoull skips the blanks after the six-character
    // label and stops at the unit, so this example gives 5120 * 1024 = 5242880.
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return 0;
}

// Entries that declare far more than their data inflates to cost memory only
// for what they hold, not for what they declare.
TEST_F(ProjectFilesTest, DeclaredSizesCostNoMemoryUntilTheDataIsThere) {
  ZipBuilder zip;
  zip.add("project.json", kJson, 8);
  // Five claims of 200 MiB add up to 1000 MiB, within both the limit per file and the 1 GiB total,
  // so the archive is read and not refused outright.
  for (int i = 0; i < 5; ++i) {
    ZipEntry e{"audio/a" + std::to_string(i) + ".mp3", noise(256 << 10, uint32_t(i)), 8};
    e.declaredSize = 200 << 20;  // possible for 256 KiB of deflate data, but a lie
    zip.add(e);
  }
  const std::string path = dir / "declares.glw";
  testutil::writeText(path, zip.build());
  {
    // Writing 5 to clear_refs resets the peak on Linux. The block closes the stream, which flushes
    // it, before the peak is read; the archive is already on disk, so building it is not counted.
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak starts again from here
  }
  const uint64_t before = peakResidentBytes();
  if (before == 0) GTEST_SKIP() << "no /proc/self/status";
  LoadResponse r = load(path);
  ASSERT_EQ(r.Error, "");
  EXPECT_TRUE(r.AudioFiles->empty());
  // The peak can only grow after the reset, so the unsigned subtraction does not wrap. 100 MiB is
  // half of what a single entry declares, so reserving even one declared size and filling it would
  // show.
  EXPECT_LT(peakResidentBytes() - before, uint64_t(100) << 20);
}

TEST_F(ProjectFilesTest, UnreadableEntriesArePassedOverAndTheRestLoads) {
  const std::string good = noise(300, 3);
  ZipEntry badCrc{"audio/crc.mp3", noise(3000, 4), 8};
  badCrc.crc = 0x12345678;
  ZipEntry storedBadCrc{"audio/crc2.wav", "RIFF", 0};
  storedBadCrc.crc = 1;
  ZipEntry bomb{"audio/bomb.mp3", std::string(30 << 20, '\0'), 8};
  bomb.declaredSize = 1000;  // lies: inflates to 30 MB
  ZipEntry shorter{"audio/short.ogg", noise(100, 5), 8};
  shorter.declaredSize = 400;  // lies: inflates to 100 bytes
  ZipEntry damaged{"audio/damaged.mp3", "", 8};
  // The length 13 takes in the literal's closing zero byte: four 0xFF, eight characters of text
  // and the zero.
  damaged.stored = std::string("\xff\xff\xff\xff garbage", 13);
  damaged.declaredSize = 20;
  ZipEntry storedLie{"audio/lie.wav", "abc", 0};
  // Exactly 200 MiB, so it passes the limit per file. With the 150 MiB claimed below, the total
  // also stays under 1 GiB, and these entries are passed over without refusing the archive.
  storedLie.declaredSize = 209715200;  // 3 bytes stored, 200 MiB claimed
  // Claims more compressed bytes than the archive holds, and 150 MiB.
  ZipEntry compressedLie{"audio/lie.mp3", "abc", 8};
  compressedLie.declaredSize = 150 << 20;
  compressedLie.declaredCompressedSize = 0x7fff0000;

  // The unreadable entries come first and project.json last, so the test fails if reading stops at
  // any of them.
  const std::string zip = ZipBuilder()
                              .add(badCrc)
                              .add(storedBadCrc)
                              .add(bomb)
                              .add(shorter)
                              .add(damaged)
                              .add(compressedLie)
                              .add(storedLie)
                              .add("audio/", "")
                              .add("audio/good.mp3", good, 8)
                              .add("project.json", kJson, 8)
                              .build();
  LoadResponse r = loadBytes(zip);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.ProjectJson, kJson);
  std::set<std::string> ids;
  for (const auto& [id, url] : *r.AudioFiles) ids.insert(id);
  EXPECT_EQ(ids, std::set<std::string>{"good"});
  EXPECT_EQ(r.AudioFiles->at("good"), dataUrl("audio/mpeg", good));
}

TEST_F(ProjectFilesTest, NamesMapToIdsAndTypes) {
  // The id is the last part of the path up to its first dot: "clip.take.mp3" gives "clip" and
  // "audio/../../escape.wav" gives "escape". Names that do not start with "audio/" are ignored, as
  // is "noext", which has no extension. Extensions are case-sensitive, so "x.WAV" is not taken for
  // WAV and gets audio/mpeg.
  const std::string zip = ZipBuilder()
                              .add("project.json", "{\"first\":1}")
                              .add("audio/clip.take.mp3", "A")
                              .add("audio/x.WAV", "B")
                              .add("audio/y.wav", "C", 8)
                              .add("audio/z.ogg", "D")
                              .add("audio/w.mpeg", "E")
                              .add("audio/noext", "F")
                              .add("audio/deeper/nested.ogg", "G")
                              .add("audio/../../escape.wav", "H")
                              .add("/etc/passwd", "I")
                              .add("C:\\boot.ini", "J")
                              .add("audio\\back.mp3", "K")
                              .add("other/thing.mp3", "L")
                              .add("audio/z.wav", "M")  // same id as z.ogg: replaces it
                              .add("project.json", "{\"second\":2}")  // replaces the first
                              .build();
  LoadResponse r = loadBytes(zip);
  ASSERT_EQ(r.Error, "");
  EXPECT_EQ(r.ProjectJson, "{\"second\":2}");
  EXPECT_EQ(*r.AudioFiles, (std::map<std::string, std::string>{
                               {"clip", "data:audio/mpeg;base64,QQ=="},
                               {"x", "data:audio/mpeg;base64,Qg=="},
                               {"y", "data:audio/wav;base64,Qw=="},
                               {"z", "data:audio/wav;base64,TQ=="},
                               {"w", "data:audio/mpeg;base64,RQ=="},
                               {"nested", "data:audio/ogg;base64,Rw=="},
                               {"escape", "data:audio/wav;base64,SA=="},
                           }));
  // Nothing of the archive is ever written to disk.
  EXPECT_EQ(listDir(dir.path()), std::set<std::string>{"in.glw"});
}

TEST_F(ProjectFilesTest, LimitsAndLayoutsThatLoad) {
  ZipBuilder hundred;
  hundred.add("project.json", "{}");
  // 99 files and project.json make exactly 100 entries, the most allowed;
  // RefusedArchivesGiveTheirTextAndNothingElse covers 101.
  for (int i = 1; i < 100; ++i) hundred.add("audio/a" + std::to_string(i) + ".ogg", "o");
  LoadResponse r = loadBytes(hundred.build());
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.AudioFiles->size(), 99u);

  // Streamed entries (sizes in a data descriptor after the data), as written
  // by tools that cannot seek back.
  ZipEntry streamed{"audio/s.wav", noise(10000, 9), 8};
  streamed.dataDescriptor = true;
  ZipEntry streamedProject{"project.json", kJson, 8};
  streamedProject.dataDescriptor = true;
  r = loadBytes(ZipBuilder().add(streamedProject).add(streamed).build());
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.ProjectJson, kJson);
  EXPECT_EQ(r.AudioFiles->at("s"), dataUrl("audio/wav", streamed.data));

  // No project.json: an empty text and no error; the page's parse then fails.
  r = loadBytes(ZipBuilder().add("audio/a.mp3", "x").build());
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.ProjectJson, "");
  EXPECT_EQ(r.AudioFiles->size(), 1u);
  EXPECT_EQ(r.FilePath, dir / "in.glw");
}

// ---------------------------------------------------------------------------
// Through the page's call table

TEST_F(ProjectFilesTest, ThePageCallsBothMethodsByName) {
  const auto names = glowbard::BoundMethodNames();
  for (const char* name : {"SaveProjectToPath", "LoadProject"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  const std::string path = dir / "b.glw";
  auto saved = glowbard::CallBoundMethod(
      *app, "SaveProjectToPath",
      "[\"" + path + R"(", "{\"a\":\"\u00e9\"}", {"audio_1": "data:audio/ogg;base64,AAEC"}])");
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.json, R"("Saved")");

  host.answer(path);
  auto loaded = glowbard::CallBoundMethod(*app, "LoadProject", "[]");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // The address cannot be known beforehand, so the answer is compared up to it and after it, and
  // what lies between is taken as the address.
  const std::string head =
      "{\"projectJson\":\"{\\\"a\\\":\\\"\xC3\xA9\\\"}\",\"audioFiles\":{\"audio_1\":\"";
  const std::string tail = "\"},\"filePath\":\"" + path + "\",\"error\":\"\"}";
  ASSERT_EQ(loaded.json.substr(0, head.size()), head) << loaded.json;
  // Must hold before the address is cut out: with a shorter answer the unsigned subtraction below
  // would wrap round.
  ASSERT_GT(loaded.json.size(), head.size() + tail.size());
  EXPECT_EQ(loaded.json.substr(loaded.json.size() - tail.size()), tail);
  const std::string address =
      loaded.json.substr(head.size(), loaded.json.size() - head.size() - tail.size());
  ASSERT_TRUE(glowbard::IsAudioUri(address)) << address;
  // "AAEC" decodes to the bytes 0, 1 and 2. The length is given because the first byte is zero and
  // would otherwise end the literal.
  EXPECT_EQ(*app->audio().Find(address)->bytes, std::string("\x00\x01\x02", 3));
  EXPECT_EQ(glowbard::CallBoundMethod(*app, "ReleaseAudio", "[\"" + address + "\"]").json,
            R"("OK")");
  EXPECT_FALSE(app->audio().Find(address).has_value());

  host.answer("");
  loaded = glowbard::CallBoundMethod(*app, "LoadProject", "[]");
  // With no load, audioFiles is null and not an empty object, which is what a project without
  // audio has.
  EXPECT_EQ(loaded.json,
            R"({"projectJson":"","audioFiles":null,"filePath":"","error":"Cancelled"})");

  // The number of arguments is checked as well as their types. null does not stand for "no audio";
  // the page has to send an empty object.
  const struct {
    const char* args;
    const char* error;
  } bad[] = {
      {R"(["/x.glw", "{}"])", "App.SaveProjectToPath takes 3 argument(s), got 2"},
      {R"(["/x.glw", "{}", {"a": 1}])",
       "App.SaveProjectToPath: argument 3 must be an object of strings"},
      {R"(["/x.glw", "{}", null])",
       "App.SaveProjectToPath: argument 3 must be an object of strings"},
  };
  for (const auto& c : bad) {
    auto r = glowbard::CallBoundMethod(*app, "SaveProjectToPath", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
