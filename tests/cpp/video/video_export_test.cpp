/*
 * Drives the video export through the application's own calls, with a scripted host for the
 * dialogs and the GStreamer encoders. An export begins with JSON settings and answers with an id;
 * frames and their sound are pushed under that id until the export is finished or cancelled. One
 * test has ffprobe and ffmpeg decode the result, and others check cancelling, failures and the
 * save dialog. The last two need no encoder: they check how pixel changes are applied to a picture
 * and how a batch command line is parsed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app.h"
#include "base64.h"
#include "fake_host.h"
#include "gst_video.h"
#include "test_util.h"

namespace {

using glowbard::App;

constexpr int kW = 320;
constexpr int kH = 240;
constexpr int kFps = 30;

// Runs the command through the shell and returns its standard output; error output is not
// collected. The output is read in blocks by length, so zero bytes survive, which the raw pixels
// from ffmpeg need. A command that cannot be started gives an empty string.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool fileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The shell's "command -v" prints something only when it finds the tool.
bool haveTool(const char* name) { return !run(std::string("command -v ") + name).empty(); }

// A whole frame of one colour, as a change that replaces every pixel.
std::string frameRgba(uint8_t r, uint8_t g, uint8_t b) {
  // The change is two 32-bit words, pixels to skip and pixels that follow, and then the pixels.
  // Here that is 0 and 76800, so the buffer takes 8 + 320 * 240 * 4 = 307208 bytes.
  std::vector<uint8_t> px(8 + static_cast<size_t>(kW) * kH * 4);
  const uint32_t head[2] = {0, static_cast<uint32_t>(kW * kH)};
  std::memcpy(px.data(), head, 8);
  for (size_t i = 8; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = 255;
  }
  return glowbard::platform::EncodeBase64(px);
}

// One frame's samples: a 440 Hz tone on both sides from sample `first`.
std::string tone(size_t first, size_t count) {
  std::vector<float> s(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // Left and right alternate in one array. Counting from `first` keeps the phase, so the tone
    // runs on without a jump from one frame to the next.
    s[2 * i] = s[2 * i + 1] = 0.5f * std::sin(2 * M_PI * 440 * (first + i) / 48000.0);
  }
  return glowbard::platform::EncodeBase64(reinterpret_cast<const uint8_t*>(s.data()),
                                          s.size() * sizeof(float));
}

class VideoExport : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = glowbard::NewApp();
    app_->startup(&host_);
    // The encoders have to be in place before a test begins an export.
    app_->setVideoEncoders(glowbard::video::GstVideoEncoders());
  }
  // The path goes into the JSON without escaping, so it must not contain quotes or backslashes.
  std::string begin(const std::string& path) {
    return app_->VideoExportBegin(R"({"width":320,"height":240,"fps":30,"format":"webm","path":")" +
                                  path + "\"}");
  }
  // Pushes `frames` frames, red for the first half and green after.
  std::string push(const std::string& id, int frames) {
    const std::string red = frameRgba(255, 0, 0);
    const std::string green = frameRgba(0, 255, 0);
    // Each frame brings 48000 / 30 = 1600 samples per side, so the sound of frame i starts at
    // sample i * 1600. The first answer other than "OK" ends the loop and is returned.
    for (int i = 0; i < frames; ++i) {
      std::string r =
          app_->VideoExportFrame(id, i < frames / 2 ? red : green, tone(i * 1600, 1600));
      if (r != "OK") return r;
    }
    return "OK";
  }
  // The text searched for is 6 characters long, so the id starts at at + 6 and runs to the next
  // quote. An answer without an id, such as an error, gives an empty string.
  static std::string idOf(const std::string& answer) {
    const size_t at = answer.find("\"id\":\"");
    return at == std::string::npos ? "" : answer.substr(at + 6, answer.find('"', at + 6) - at - 6);
  }
  // Declared before app_ and so destroyed after it, because the application was given a pointer to
  // this host.
  testutil::FakeHost host_;
  std::unique_ptr<App> app_;
  testutil::TempDir dir_;
};

TEST_F(VideoExport, WebmWithEveryFrameAndTheSoundDecodes) {
  if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe (ffmpeg) is not installed";
  // Position 1 means that "webm" comes directly after the first character of the answer, so it is
  // the first format offered.
  ASSERT_EQ(app_->VideoExportFormats().find("\"webm\""), 1u) << app_->VideoExportFormats();
  const std::string path = dir_ / "show.webm";
  const std::string answer = begin(path);
  ASSERT_NE(answer.find("\"status\":\"ok\""), std::string::npos) << answer;
  const std::string id = idOf(answer);
  ASSERT_EQ(push(id, 60), "OK");
  EXPECT_FALSE(fileExists(path)) << "nothing at the target before the end";
  ASSERT_EQ(app_->VideoExportFinish(id), "OK");

  const std::string probe =
      run("ffprobe -v error -count_frames -show_entries "
          "stream=codec_name,width,height,nb_read_frames,channels:format=format_name,duration "
          "-of default=nw=1 '" +
          path + "'");
  // The fields of both streams are in one text: the picture must be VP9 with all 60 frames, the
  // sound Opus with two channels.
  for (const char* want : {"codec_name=vp9", "codec_name=opus", "width=320", "height=240",
                           "nb_read_frames=60", "channels=2", "format_name=matroska,webm"}) {
    EXPECT_NE(probe.find(want), std::string::npos) << want << " in\n" << probe;
  }
  // Only the format section was asked for a duration, so the first match is that of the whole
  // file.
  const size_t d = probe.find("duration=");
  ASSERT_NE(d, std::string::npos);
  // 60 frames at 30 per second last 2 seconds; the tolerance of 0.06 is just under two frames. The
  // 9 skips "duration=".
  EXPECT_NEAR(std::stod(probe.substr(d + 9)), 2.0, 0.06);
  // Frame 10 is red, frame 50 green (centre pixel, within the codec's tolerance).
  for (auto [frame, r, g] : {std::tuple{10, 255, 0}, std::tuple{50, 0, 255}}) {
    // Picks one frame by number and crops it to the pixel at 160,120. The comma inside eq() is
    // escaped because a plain one would separate two filters.
    const std::string px =
        run("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(frame) +
            "),format=rgb24,crop=1:1:160:120' -vframes 1 -f rawvideo -pix_fmt rgb24 -");
    // One rgb24 pixel is 3 bytes. This has to hold before they are indexed, and a failed ffmpeg
    // run gives none.
    ASSERT_EQ(px.size(), 3u) << frame;
    // char may be signed, in which case 255 would read as -1 without the cast.
    EXPECT_NEAR(static_cast<uint8_t>(px[0]), r, 40) << frame;
    EXPECT_NEAR(static_cast<uint8_t>(px[1]), g, 40) << frame;
  }
}

TEST_F(VideoExport, CancelAndFailuresLeaveNoFileAndSayWhy) {
  const std::string path = dir_ / "cancelled.webm";
  const std::string id = idOf(begin(path));
  ASSERT_EQ(push(id, 5), "OK");
  EXPECT_EQ(app_->VideoExportCancel(id), "OK");
  EXPECT_TRUE(testutil::listDir(dir_.path()).empty()) << "no file and no temporary left";
  // After the cancel the id is no longer known, so a late frame is refused.
  EXPECT_EQ(app_->VideoExportFrame(id, frameRgba(0, 0, 0), ""), "Error: no such video export");

  // A folder that is not there; a device that is full.
  const std::string missing = begin(dir_ / "no/such/folder/x.webm");
  EXPECT_NE(missing.find("Cannot write the video: open"), std::string::npos) << missing;
  EXPECT_NE(missing.find("No such file or directory"), std::string::npos) << missing;
  if (fileExists("/dev/full")) {
    // On Linux every write to /dev/full fails for lack of space. Output may be buffered, so the
    // error can show up while frames are pushed or only at the finish; either is accepted.
    const std::string full = idOf(begin("/dev/full"));
    std::string r = push(full, 30);
    if (r == "OK") r = app_->VideoExportFinish(full);
    EXPECT_NE(r.find("Error writing the video"), std::string::npos) << r;
  }

  // A frame of the wrong size ends the export.
  const std::string bad = idOf(begin(dir_ / "bad.webm"));
  // Four bytes are not even a whole skip and count pair. The empty folder below shows that the
  // failed export also removed its temporary file.
  EXPECT_EQ(app_->VideoExportFrame(bad, glowbard::platform::EncodeBase64({1, 2, 3, 4}), ""),
            "Error: a frame of the wrong size");
  EXPECT_TRUE(testutil::listDir(dir_.path()).empty());

  // The first two differ from working settings in one field each, the width of 321 and the format
  // "avi"; the third is not JSON at all.
  for (const char* settings :
       {R"({"width":321,"height":240,"fps":30,"format":"webm","path":"/tmp/x.webm"})",
        R"({"width":320,"height":240,"fps":30,"format":"avi","path":"/tmp/x.webm"})", "not json"}) {
    EXPECT_NE(app_->VideoExportBegin(settings).find("\"status\":\"error\""), std::string::npos)
        << settings;
  }
}

TEST_F(VideoExport, TheSaveDialogChoosesTheFileAndMayBeClosed) {
  // An empty path is the host's answer when the user closes the dialog. The settings carry a name
  // instead of a path, which is what makes the export ask.
  host_.answer("");
  const std::string none = app_->VideoExportBegin(
      R"({"width":320,"height":240,"fps":30,"format":"webm","name":"Finale.webm"})");
  EXPECT_EQ(none, R"({"status":"cancelled"})");
  ASSERT_EQ(host_.dialogs().size(), 1u);
  EXPECT_EQ(host_.dialogs()[0].defaultFilename, "Finale.webm");
  EXPECT_EQ(host_.dialogs()[0].filter.pattern, "*.webm");

  host_.answer(dir_ / "chosen");  // the extension is added
  const std::string answer = app_->VideoExportBegin(
      R"({"width":320,"height":240,"fps":30,"format":"webm","name":"x.webm"})");
  EXPECT_NE(answer.find("\"path\":\"" + (dir_ / "chosen.webm") + "\""), std::string::npos)
      << answer;
  // Ends the export that was begun here, as no frames follow.
  app_->VideoExportCancel(idOf(answer));
}

// A change is a series of runs: pixels to skip, pixels to replace, then the new pixels. {0, 1, 9,
// 2, 1, 5} writes 9 to the first pixel, skips two and writes 5 to the fourth, so {1, 2, 3, 4}
// becomes {9, 2, 3, 5}.
TEST(FrameDelta, ChangesApplyOnlyWhereTheyFit) {
  auto words = [](std::vector<uint32_t> w) {
    std::vector<uint8_t> b(w.size() * 4);
    std::memcpy(b.data(), w.data(), b.size());
    return b;
  };
  struct Case {
    std::vector<uint32_t> delta;
    bool ok;
    std::vector<uint32_t> picture;  // after, from {1, 2, 3, 4}
  };
  // An empty change and one that only skips to the very end are valid and alter nothing. In the
  // last row skip plus count would wrap to 0 in 32 bits, so a bounds check on that sum alone would
  // let it through.
  const Case cases[] = {
      {{1, 2, 7, 8}, true, {1, 7, 8, 4}},
      {{0, 1, 9, 2, 1, 5}, true, {9, 2, 3, 5}},
      {{4, 0}, true, {1, 2, 3, 4}},
      {{}, true, {1, 2, 3, 4}},
      {{3, 2, 7, 8}, false, {}},  // runs past the end
      {{5, 0}, false, {}},        // skips past the end
      {{0, 3, 7}, false, {}},     // fewer pixels than it says
      {{0}, false, {}},           // half a pair
      {{0xffffffff, 1, 7}, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> picture = words({1, 2, 3, 4});
    std::vector<uint8_t> delta = words(c.delta);
    ASSERT_EQ(glowbard::ApplyFrameDelta(delta.data(), delta.size(), picture), c.ok)
        << c.delta.size();
    // What a refused change leaves in the picture is not checked.
    if (c.ok) EXPECT_EQ(picture, words(c.picture));
  }
  std::vector<uint8_t> picture(16);
  // Three bytes do not make up a whole 32-bit word, so the length alone is reason to refuse.
  const uint8_t odd[3] = {0, 0, 0};
  EXPECT_FALSE(glowbard::ApplyFrameDelta(odd, 3, picture));
}

TEST(VideoBatchArgs, CommandLines) {
  // Stands in for the file system: only "out" counts as an existing folder, so the parser is
  // tested without touching the disk.
  auto folder = [](const std::string& p) { return p == "out" || p == "out/"; };
  struct Case {
    std::vector<std::string> words;
    std::vector<std::pair<std::string, std::string>> files;  // empty: refused
    std::string errorPart;
  };
  // With a folder as target, each output takes its project's name: "s/a.glw" becomes "out/a.webm".
  // Without -o it is put beside the project, so --format mp4 gives "s/a.mp4". Two projects of the
  // same name from different folders would overwrite each other in "out" and are refused.
  const Case cases[] = {
      {{"a.glw", "-o", "a.webm"}, {{"a.glw", "a.webm"}}, ""},
      {{"s/a.glw", "s/b.glw", "-o", "out", "--size", "1280x720", "--fps", "60"},
       {{"s/a.glw", "out/a.webm"}, {"s/b.glw", "out/b.webm"}},
       ""},
      {{"s/a.glw", "--format", "mp4"}, {{"s/a.glw", "s/a.mp4"}}, ""},
      {{"a.glw", "b.glw", "-o", "x.webm"}, {}, "several projects go to a folder"},
      {{"a.glw", "-o", "x.avi"}, {}, "must end in .webm or .mp4"},
      {{"a.glw", "--size", "800x600"}, {}, "unknown size 800x600"},
      {{"a.glw", "--fps", "25"}, {}, "unknown frame rate"},
      {{"a.glw", "--view", "off"}, {}, "unknown view"},
      {{"a.glw", "--bogus"}, {}, "unknown option --bogus"},
      {{"-o", "x.webm"}, {}, "no project to export"},
      {{"a/x.glw", "b/x.glw", "-o", "out"}, {}, "both be written to out/x.webm"},
      {{"a.glw", "-o"}, {}, "-o needs a value"},
  };
  for (const Case& c : cases) {
    glowbard::VideoBatch batch;
    std::string error;
    const bool ok = glowbard::ParseVideoBatch(c.words, folder, batch, error);
    // Expecting no files means expecting a refusal; the message then only has to contain
    // errorPart.
    ASSERT_EQ(ok, !c.files.empty()) << c.words[0] << " " << error;
    if (!ok) {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
      continue;
    }
    // Must hold before the loop indexes batch.files by the expected count.
    ASSERT_EQ(batch.files.size(), c.files.size());
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(batch.files[i].input, c.files[i].first);
      EXPECT_EQ(batch.files[i].output, c.files[i].second);
    }
  }
}

}  // namespace
