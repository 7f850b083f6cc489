// The App's video export: sessions keyed by id, each a file being replaced
// (nothing at the target until Finish succeeds) and an encoder stream over
// its descriptor; and the command-line batch handed to the page.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app.h"
#include "base64.h"
#include "files.h"
#include "json_parse.h"
#include "json_text.h"

namespace glowbard {

// State of one running export. `file` must stay declared before `stream`: members are destroyed in
// reverse order, so the stream, which writes to the file's descriptor, goes first. `mutex` covers
// the work on the picture, the stream and the frame count.
struct App::VideoSession {
  std::mutex mutex;
  VideoSettings settings;
  platform::FileReplacement file;
  std::unique_ptr<VideoStream> stream;
  uint64_t frames = 0;
  std::vector<uint8_t> picture;  // the frame as it stands after the last change
};

namespace {

// Bounds the picture each session holds in memory: at 7680 by 7680 it takes 235,929,600 bytes.
constexpr int kMaxSide = 7680;
const SaveDialogOptions kVideoSaveDialogWebm{
    "Export Video", "show.webm", {"WebM Video (*.webm)", "*.webm"}};
const SaveDialogOptions kVideoSaveDialogMp4{
    "Export Video", "show.mp4", {"MP4 Video (*.mp4)", "*.mp4"}};

// An empty key or path is left out of the answer, so a cancelled dialog gives just
// {"status":"cancelled"}, and a good start {"status":"ok","id":"1","path":"show.webm"}.
std::string beginAnswer(const char* status, const std::string& key = "",
                        const std::string& value = "", const std::string& path = "") {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  w.StartObject();
  w.Key("status");
  w.String(status);
  if (!key.empty()) {
    w.Key(key.c_str());
    w.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
  }
  if (!path.empty()) {
    w.Key("path");
    w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
  }
  w.EndObject();
  return out.GetString();
}

std::string errorAnswer(const std::string& message) {
  return beginAnswer("error", "message", message);
}

// `v` must be a JSON object, which callers check first. A missing member and one of another type
// both read as "".
std::string stringMember(const rapidjson::Value& v, const char* name) {
  auto it = v.FindMember(name);
  return it != v.MemberEnd() && it->value.IsString()
             ? std::string(it->value.GetString(), it->value.GetStringLength())
             : "";
}

// Missing, fractional and non-numeric members read as 0, which the lower limits in
// VideoExportBegin then refuse.
int intMember(const rapidjson::Value& v, const char* name) {
  auto it = v.FindMember(name);
  return it != v.MemberEnd() && it->value.IsInt() ? it->value.GetInt() : 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// A delta is a row of runs: a count of pixels to skip, a count to copy, then that many 4-byte
// pixels. The words 2, 1, A, 3, 2, B, C write A to pixel 2 and B, C to pixels 6 and 7. An empty
// delta repeats the previous picture. On false, earlier runs are already in the picture, so it
// cannot serve as the base for another delta.
bool ApplyFrameDelta(const uint8_t* delta, size_t size, std::vector<uint8_t>& picture) {
  if (size % 4 != 0) return false;
  const size_t words = size / 4;
  const size_t pixels = picture.size() / 4;
  auto word = [delta](size_t k) {
    uint32_t v;
    // Copied with memcpy because the bytes need not be aligned for a uint32_t.
    std::memcpy(&v, delta + 4 * k, 4);
    return v;
  };
  size_t pos = 0;
  for (size_t k = 0; k < words;) {
    if (k + 2 > words) return false;
    const size_t skip = word(k);
    const size_t count = word(k + 1);
    k += 2;
    // `pos` never exceeds `pixels` and `k` never exceeds `words`, so these subtractions cannot
    // wrap. Adding skip and count first could overflow where size_t has 32 bits, and let a huge
    // run pass.
    if (skip > pixels - pos || count > pixels - pos - skip || count > words - k) return false;
    pos += skip;
    std::memcpy(picture.data() + 4 * pos, delta + 4 * k, 4 * count);
    pos += count;
    k += count;
  }
  return true;
}

std::string App::VideoExportFormats() const {
  std::string out = "[";
  if (encoders_) {
    for (const std::string& f : encoders_->Formats()) {
      if (out.size() > 1) out += ",";
      out += platform::JsonString(f);
    }
  }
  return out + "]";
}

// Checks the settings, settles the path, opens the file and then the encoder on its descriptor.
// The session gets its id only once both are open; on an earlier return it is destroyed with its
// last pointer and the target stays untouched.
std::string App::VideoExportBegin(const std::string& settingsJson) const {
  rapidjson::Document doc;
  std::string error;
  if (!platform::ParseJson(settingsJson, doc, error) || !doc.IsObject()) {
    return errorAnswer("Unreadable export settings");
  }
  VideoSettings settings;
  settings.width = intMember(doc, "width");
  settings.height = intMember(doc, "height");
  settings.fps = intMember(doc, "fps");
  settings.format = stringMember(doc, "format");
  if (settings.width < 16 || settings.height < 16 || settings.width > kMaxSide ||
      settings.height > kMaxSide || settings.width % 2 != 0 || settings.height % 2 != 0 ||
      settings.fps < 1 || settings.fps > 120) {
    return errorAnswer("Unsupported video size or frame rate");
  }
  if (!encoders_) return errorAnswer("Video export is not available in this program");
  std::vector<std::string> formats = encoders_->Formats();
  if (std::find(formats.begin(), formats.end(), settings.format) == formats.end()) {
    return errorAnswer("No encoder for " + settings.format + " is installed");
  }

  std::string path = stringMember(doc, "path");
  // A path in the settings is used as it stands, with no dialog and no ending added.
  if (path.empty()) {
    SaveDialogOptions dialog =
        settings.format == "mp4" ? kVideoSaveDialogMp4 : kVideoSaveDialogWebm;
    const std::string name = stringMember(doc, "name");
    // A suggested name with a slash is ignored, so the dialog keeps its default name.
    if (!name.empty() && name.find('/') == std::string::npos) dialog.defaultFilename = name;
    DialogAnswer answer = saveDialog(dialog);
    if (!answer.error.empty()) return errorAnswer(answer.error);
    if (answer.path.empty()) return beginAnswer("cancelled");
    path = answer.path;
    const std::string ext = settings.format == "mp4" ? ".mp4" : ".webm";
    if (!endsWith(path, ext)) path += ext;
  }

  auto session = std::make_shared<VideoSession>();
  session->settings = settings;
  // Starts as all zeros, so the first delta must carry every pixel that differs from zero.
  session->picture.assign(static_cast<size_t>(settings.width) * settings.height * 4, 0);
  if (!session->file.Open(path, 0644, error))
    return errorAnswer("Cannot write the video: " + error);
  session->stream = encoders_->Open(settings, session->file.fd(), error);
  if (!session->stream) return errorAnswer("Cannot start the encoder: " + error);

  // Taken only now, so that neither the open dialog nor the encoder's start holds up calls for
  // other exports.
  std::lock_guard<std::mutex> lock(videoMutex_);
  const uint64_t id = ++lastVideoId_;
  videoSessions_[id] = session;
  return beginAnswer("ok", "id", std::to_string(id), path);
}

// Returns a shared pointer, so the session outlives its removal from the map while a caller still
// works with it. videoMutex_ is released on return, before the caller takes the session's own
// mutex.
std::shared_ptr<App::VideoSession> App::videoSession(const std::string& id) const {
  std::lock_guard<std::mutex> lock(videoMutex_);
  char* end = nullptr;
  const uint64_t n = std::strtoull(id.c_str(), &end, 10);
  if (id.empty() || end == nullptr || *end != '\0') return nullptr;
  auto it = videoSessions_.find(n);
  return it == videoSessions_.end() ? nullptr : it->second;
}

void App::endVideoSession(const std::string& id) const {
  // Declared outside the locked block so that, if this is the last pointer, stopping the pipeline
  // happens after videoMutex_ is released. An id that is already gone is passed over quietly.
  std::shared_ptr<VideoSession> gone;
  {
    std::lock_guard<std::mutex> lock(videoMutex_);
    auto it = videoSessions_.find(std::strtoull(id.c_str(), nullptr, 10));
    if (it == videoSessions_.end()) return;
    gone = std::move(it->second);
    videoSessions_.erase(it);
  }
  // The last holder stops the pipeline and abandons the temporary file.
}

// Applies the changes to the kept picture and pushes the whole picture with its sound. Each
// failure after the lookup ends the export, because later deltas build on this frame.
std::string App::VideoExportFrame(const std::string& id, const std::string& deltaBase64,
                                  const std::string& pcmBase64) const {
  std::shared_ptr<VideoSession> s = videoSession(id);
  if (!s) return "Error: no such video export";
  std::vector<uint8_t> delta;
  std::vector<uint8_t> pcm;
  std::string error;
  if (!platform::DecodeBase64(deltaBase64, delta, error) ||
      !platform::DecodeBase64(pcmBase64, pcm, error)) {
    endVideoSession(id);
    return "Error: unreadable frame: " + error;
  }
  // One float for each channel: 4 × 2 = 8 bytes with the default stereo. At 30 fps a frame of
  // sound is 1600 such groups, or 12800 bytes.
  const size_t sampleBytes = sizeof(float) * s->settings.channels;
  // endVideoSession may run below while this lock is held. `s` was declared earlier, so it keeps
  // the session, and the mutex in it, alive until the lock is released.
  std::lock_guard<std::mutex> lock(s->mutex);
  if (!ApplyFrameDelta(delta.data(), delta.size(), s->picture) || pcm.size() % sampleBytes != 0) {
    endVideoSession(id);
    return "Error: a frame of the wrong size";
  }
  std::vector<float> samples(pcm.size() / sizeof(float));
  // An empty vector may return a null data(), which memcpy must not be given even for zero bytes.
  if (!pcm.empty()) std::memcpy(samples.data(), pcm.data(), pcm.size());
  if (!s->stream->Push(s->frames, s->picture.data(), s->picture.size(), samples.data(),
                       samples.size() / s->settings.channels, error)) {
    endVideoSession(id);
    return "Error writing the video: " + error;
  }
  ++s->frames;
  return "OK";
}

std::string App::VideoExportFinish(const std::string& id) const {
  std::shared_ptr<VideoSession> s = videoSession(id);
  if (!s) return "Error: no such video export";
  std::string error;
  bool ok;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    ok = s->stream->Finish(error);
    // The encoder must be gone before the file is put in place, as it holds the file's descriptor.
    // If Finish failed, Commit is skipped and nothing appears at the target.
    s->stream.reset();
    if (ok) ok = s->file.Commit(error);
  }
  endVideoSession(id);
  return ok ? "OK" : "Error writing the video: " + error;
}

// Answers "OK" for an unknown id too, so cancelling an export that has already ended is no error.
std::string App::VideoExportCancel(const std::string& id) const {
  endVideoSession(id);
  return "OK";
}

// ---- command-line batch ----

void App::setVideoBatch(VideoBatch batch, std::function<void(const std::string&)> print,
                        std::function<void(int)> done) {
  // These are stored without a lock, and ReadProjectFile and the report methods read them without
  // one, so this must run before the page can call them.
  batch_ = std::move(batch);
  batchPrint_ = std::move(print);
  batchDone_ = std::move(done);
}

std::string App::TakeVideoBatch() const {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> w(out);
  std::lock_guard<std::mutex> lock(videoMutex_);
  // The files are handed out once; a second call gets an empty list with the same options, so a
  // page that asks again does not start the batch anew. batch_ itself is kept because
  // ReadProjectFile still checks against it.
  const bool give = !batchTaken_;
  batchTaken_ = true;
  w.StartObject();
  w.Key("files");
  w.StartArray();
  if (give) {
    for (const VideoBatch::File& f : batch_.files) {
      w.StartObject();
      w.Key("input");
      w.String(f.input.c_str());
      w.Key("output");
      w.String(f.output.c_str());
      w.EndObject();
    }
  }
  w.EndArray();
  w.Key("options");
  w.StartObject();
  w.Key("size");
  w.String(batch_.size.c_str());
  w.Key("fps");
  w.Int(batch_.fps);
  w.Key("view");
  w.String(batch_.view.c_str());
  if (!batch_.format.empty()) {
    w.Key("format");
    w.String(batch_.format.c_str());
  }
  w.EndObject();
  w.EndObject();
  return out.GetString();
}

LoadResponse App::ReadProjectFile(const std::string& path) const {
  // Only the files the command line named are read this way.
  for (const VideoBatch::File& f : batch_.files) {
    // The text must match exactly: "./a.glw" is refused when the command line said "a.glw".
    if (f.input == path) return readProject(path);
  }
  LoadResponse refused;
  refused.Error = "Not a file of this batch";
  return refused;
}

std::string App::VideoBatchReport(const std::string& outcomeJson) const {
  rapidjson::Document doc;
  std::string error;
  if (!platform::ParseJson(outcomeJson, doc, error) || !doc.IsObject()) return "Error: unreadable";
  const std::string status = stringMember(doc, "status");
  std::string line;
  if (status == "ok") {
    // Accepts whole numbers as well, since a JSON 12 and 12.5 are both numbers; a missing figure
    // prints as 0.0.
    auto num = [&](const char* k) {
      auto it = doc.FindMember(k);
      return it != doc.MemberEnd() && it->value.IsNumber() ? it->value.GetDouble() : 0.0;
    };
    char figures[160];
    // snprintf cuts the text to the buffer, so absurdly large figures shorten the line instead of
    // running past its end.
    std::snprintf(
        figures, sizeof figures, ": %d frames in %.1f s (drawing %.1f s, encoding %.1f s)",
        intMember(doc, "frames"), num("seconds"), num("drawSeconds"), num("encodeSeconds"));
    line = stringMember(doc, "input") + " -> " + stringMember(doc, "output") + figures;
  } else {
    line = "Error: " + stringMember(doc, "input") + ": " + stringMember(doc, "message");
  }
  // Calling an empty std::function would throw, so without a printer the line is dropped.
  if (batchPrint_) batchPrint_(line);
  return "OK";
}

std::string App::VideoBatchDone(const std::string& status) const {
  // Only the exact text "0" reports success; anything else, also "" or "00", becomes 1.
  if (batchDone_) batchDone_(status == "0" ? 0 : 1);
  return "OK";
}

}  // namespace glowbard
