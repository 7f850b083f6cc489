// Video encoding as the App sees it: a platform service (GStreamer on Linux,
// studio/video) that turns RGBA frames and interleaved stereo float samples
// into a video file written to a descriptor the App opened. The App owns the
// file (a FileReplacement: a temporary put in place only when the stream
// finished), the encoder owns the pipeline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glowbard {

struct VideoSettings {
  int width = 0;
  int height = 0;
  int fps = 0;
  std::string format;  // "webm" (VP9 + Opus) or "mp4" (H.264 + AAC)
  int sampleRate = 48000;
  int channels = 2;
};

// One file being encoded. Calls come one at a time, in frame order.
class VideoStream {
 public:
  virtual ~VideoStream() = default;  // stops the pipeline; what was written is abandoned
  // Frame `index` (width × height × 4 bytes of RGBA, top row first) and the
  // `sampleCount` interleaved stereo samples that follow the previous ones.
  // Blocks while the encoder is behind, so frames are never piled up.
  virtual bool Push(uint64_t index, const uint8_t* rgba, size_t rgbaSize, const float* samples,
                    size_t sampleCount, std::string& error) = 0;
  // Ends both streams and waits until the file is complete on the descriptor.
  virtual bool Finish(std::string& error) = 0;
};

class VideoEncoders {
 public:
  virtual ~VideoEncoders() = default;
  // The formats whose encoders are installed ("webm", "mp4"), best first.
  virtual std::vector<std::string> Formats() = 0;
  // Starts encoding into `fd` (open for reading and writing, seekable).
  virtual std::unique_ptr<VideoStream> Open(const VideoSettings& settings, int fd,
                                            std::string& error) = 0;
};

}  // namespace glowbard
