/*
 * Turns rendered frames and sound into an encoded file by describing a GStreamer pipeline as text,
 * parsing it and feeding its two app sources. Open builds and starts the pipeline; the stream it
 * returns takes frames through Push in index order, then one Finish that ends both sources and
 * waits for the muxer's last bytes. Encoding runs on GStreamer's own threads, so failures surface
 * later as bus messages, which Start, Push and Finish read. Push also holds the caller back while
 * the sources' queues are too full, which bounds memory.
 */
#include "gst_video.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <mutex>
#include <string>
#include <vector>

namespace glowbard::video {
namespace {

// How far the video source may run ahead of the encoder, in frames: enough
// to keep both cores busy, small enough that a 4K export holds little.
constexpr guint64 kQueuedFrames = 3;
// 4 MiB of float samples: at 48 kHz stereo, 384000 bytes a second, this is about 10.9 seconds of
// sound.
constexpr guint64 kQueuedAudioBytes = 4 * 1024 * 1024;
// Finishing waits for the encoders to drain what is queued (a few frames).
constexpr GstClockTime kFinishTimeout = 300 * GST_SECOND;

// The lookup reads the plugin registry and creates no element. A found factory comes with a
// reference that has to be given back.
bool haveElement(const char* name) {
  GstElementFactory* f = gst_element_factory_find(name);
  if (f == nullptr) return false;
  gst_object_unref(f);
  return true;
}

bool haveAll(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (!haveElement(n)) return false;
  }
  return true;
}

// The order is the preference: the first installed encoder wins. A null result keeps "mp4" out of
// Formats.
const char* aacEncoder() {
  for (const char* name : {"fdkaacenc", "avenc_aac", "voaacenc"}) {
    if (haveElement(name)) return name;
  }
  return nullptr;
}

// Bits per second at 0.12 bits per pixel: 1920x1080 at 30 fps gives 7464960. Casting the width
// first makes the whole product floating point, so large frames do not overflow an int.
long videoBitrate(const VideoSettings& s) {
  return static_cast<long>(static_cast<double>(s.width) * s.height * s.fps * 0.12);
}

// The pipeline's description; every value in it is a number checked by the
// caller or a name from this file.
std::string describe(const VideoSettings& s, int fd) {
  const std::string w = std::to_string(s.width);
  const std::string h = std::to_string(s.height);
  const std::string f = std::to_string(s.fps);
  // Longest distance between key frames, two seconds' worth (60 frames at 30 fps), so that seeking
  // stays quick.
  const std::string key = std::to_string(s.fps * 2);
  std::string video = "appsrc name=v format=time caps=video/x-raw,format=RGBA,width=" + w +
                      ",height=" + h + ",framerate=" + f +
                      "/1 ! videoconvert ! video/x-raw,format=I420 ! ";
  std::string audio =
      "appsrc name=a format=time caps=audio/x-raw,format=F32LE,layout=interleaved,rate=" +
      std::to_string(s.sampleRate) + ",channels=" + std::to_string(s.channels) +
      " ! audioconvert ! audioresample ! ";
  std::string mux;
  if (s.format == "mp4") {
    // x264enc takes kilobits per second, hence the division (7464960 becomes 7464); vp9enc below
    // takes plain bits.
    video += "x264enc speed-preset=veryfast bitrate=" + std::to_string(videoBitrate(s) / 1000) +
             " key-int-max=" + key + " ! video/x-h264,profile=high ! queue ! mux. ";
    // Zero lifts the queue's time and buffer limits and leaves its byte limit, so sound can run
    // well ahead while the muxer waits for the slower video branch.
    audio += std::string(aacEncoder()) +
             " bitrate=160000 ! queue max-size-time=0 max-size-buffers=0 ! mux. ";
    mux = "mp4mux name=mux ! ";
  } else {
    // Settings for speed: realtime deadline, fastest preset and no look-ahead, so frames are not
    // held back for later ones.
    video +=
        "vp9enc deadline=1 cpu-used=8 threads=2 row-mt=true lag-in-frames=0 end-usage=vbr "
        "target-bitrate=" +
        std::to_string(videoBitrate(s)) + " keyframe-max-dist=" + key + " ! queue ! mux. ";
    audio += "opusenc bitrate=160000 ! queue max-size-time=0 max-size-buffers=0 ! mux. ";
    mux = "webmmux name=mux ! ";
  }
  // With sync=false the sink writes data as it comes instead of pacing it by the timestamps.
  return mux + "fdsink fd=" + std::to_string(fd) + " sync=false " + video + audio;
}

// Owns the pipeline and a reference to each source and to the bus; the destructor releases them
// all.
class GstStream : public VideoStream {
 public:
  GstStream(GstElement* pipeline, const VideoSettings& s) : pipeline_(pipeline), settings_(s) {
    video_ = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline_), "v"));
    audio_ = GST_APP_SRC(gst_bin_get_by_name(GST_BIN(pipeline_), "a"));
    bus_ = gst_element_get_bus(pipeline_);
  }
  ~GstStream() override {
    // Stops the streaming threads first: elements must be in the NULL state before their last
    // reference goes. Repeating this after Finish does nothing.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (video_ != nullptr) gst_object_unref(video_);
    if (audio_ != nullptr) gst_object_unref(audio_);
    gst_object_unref(bus_);
    gst_object_unref(pipeline_);
  }

  bool Start(std::string& error) {
    if (video_ == nullptr || audio_ == nullptr) {
      error = "the encoder pipeline has no sources";
      return false;
    }
    // The change usually completes later, once data reaches the sink, so only an outright failure
    // counts here; errors already posted are picked up below.
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
      if (!busError(error)) error = "the encoder did not start";
      return false;
    }
    return !busError(error);
  }

  bool Push(uint64_t index, const uint8_t* rgba, size_t rgbaSize, const float* samples,
            size_t sampleCount, std::string& error) override {
    if (busError(error)) return false;
    // Both ends come from the frame index, so rounding never adds up: at 30 fps frames 1, 2 and 3
    // start at 33333333, 66666666 and 100000000 ns.
    const GstClockTime at = gst_util_uint64_scale(index, GST_SECOND, settings_.fps);
    const GstClockTime next = gst_util_uint64_scale(index + 1, GST_SECOND, settings_.fps);
    // The pixels are copied, so the caller may reuse its memory once Push returns.
    GstBuffer* frame = gst_buffer_new_allocate(nullptr, rgbaSize, nullptr);
    gst_buffer_fill(frame, 0, rgba, rgbaSize);
    GST_BUFFER_PTS(frame) = at;
    GST_BUFFER_DURATION(frame) = next - at;
    // The push takes ownership of the buffer even when it fails, so there is nothing to release
    // here.
    if (gst_app_src_push_buffer(video_, frame) != GST_FLOW_OK) return failed(error);
    if (sampleCount > 0) {
      // sampleCount is per channel: 1600 stereo samples are 1600 * 2 * 4 = 12800 bytes.
      const size_t bytes = sampleCount * settings_.channels * sizeof(float);
      GstBuffer* sound = gst_buffer_new_allocate(nullptr, bytes, nullptr);
      gst_buffer_fill(sound, 0, samples, bytes);
      GST_BUFFER_PTS(sound) = gst_util_uint64_scale(samplesSent_, GST_SECOND, settings_.sampleRate);
      samplesSent_ += sampleCount;
      GST_BUFFER_DURATION(sound) =
          gst_util_uint64_scale(samplesSent_, GST_SECOND, settings_.sampleRate) -
          GST_BUFFER_PTS(sound);
      if (gst_app_src_push_buffer(audio_, sound) != GST_FLOW_OK) return failed(error);
    }
    // Waits while the encoder is behind; a failure downstream ends the wait.
    const guint64 limit = kQueuedFrames * rgbaSize;
    while (gst_app_src_get_current_level_bytes(video_) > limit ||
           gst_app_src_get_current_level_bytes(audio_) > kQueuedAudioBytes) {
      if (busError(error)) return false;
      g_usleep(2000);
    }
    return true;
  }

  bool Finish(std::string& error) override {
    // Both sources have to end, since the muxer closes the file only when each of its inputs has.
    gst_app_src_end_of_stream(video_);
    gst_app_src_end_of_stream(audio_);
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus_, kFinishTimeout, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (m == nullptr) {
      error = "the encoder did not finish";
      return false;
    }
    const bool ok = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
    if (!ok) error = messageText(m);
    gst_message_unref(m);
    // Once stopped, the pipeline no longer writes to the descriptor.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return ok;
  }

 private:
  static std::string messageText(GstMessage* m) {
    GError* err = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(m, &err, &debug);
    std::string text = err != nullptr ? err->message : "encoder failure";
    if (err != nullptr) g_error_free(err);
    g_free(debug);
    return text;
  }
  // Does not wait. The message is taken off the bus, so an error is reported once, and other
  // messages ahead of it are dropped.
  bool busError(std::string& error) {
    GstMessage* m = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
    if (m == nullptr) return false;
    error = messageText(m);
    gst_message_unref(m);
    return true;
  }
  bool failed(std::string& error) {
    if (!busError(error)) error = "the encoder stopped";
    return false;
  }

  GstElement* pipeline_;
  GstAppSrc* video_ = nullptr;
  GstAppSrc* audio_ = nullptr;
  GstBus* bus_ = nullptr;
  VideoSettings settings_;
  uint64_t samplesSent_ = 0;
};

class GstEncoders : public VideoEncoders {
 public:
  std::vector<std::string> Formats() override {
    std::vector<std::string> out;
    if (!ready()) return out;
    const bool base =
        haveAll({"appsrc", "fdsink", "queue", "videoconvert", "audioconvert", "audioresample"});
    if (base && haveAll({"vp9enc", "opusenc", "webmmux"})) out.emplace_back("webm");
    if (base && haveAll({"x264enc", "mp4mux"}) && aacEncoder() != nullptr) out.emplace_back("mp4");
    return out;
  }

  std::unique_ptr<VideoStream> Open(const VideoSettings& settings, int fd,
                                    std::string& error) override {
    if (!ready()) {
      error = "GStreamer is not available";
      return nullptr;
    }
    GError* err = nullptr;
    const std::string description = describe(settings, fd);
    GstElement* pipeline = gst_parse_launch(description.c_str(), &err);
    // A parse can return a partial pipeline together with an error, so the error decides and both
    // are released.
    if (err != nullptr) {
      error = err->message;
      g_error_free(err);
      if (pipeline != nullptr) gst_object_unref(pipeline);
      return nullptr;
    }
    auto stream = std::make_unique<GstStream>(pipeline, settings);
    // On failure the unique_ptr destroys the stream, which tears the pipeline down.
    if (!stream->Start(error)) return nullptr;
    return stream;
  }

 private:
  bool ready() {
    // Runs once per object, and a failure is remembered too: later calls return the stored answer
    // without trying again.
    std::call_once(once_, [this] { ok_ = gst_init_check(nullptr, nullptr, nullptr) == TRUE; });
    return ok_;
  }
  std::once_flag once_;
  bool ok_ = false;
};

}  // namespace

std::shared_ptr<VideoEncoders> GstVideoEncoders() { return std::make_shared<GstEncoders>(); }

}  // namespace glowbard::video
