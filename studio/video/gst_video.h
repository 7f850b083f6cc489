// The video encoders of the Linux desktop program: GStreamer pipelines from
// two app sources (RGBA frames, interleaved float samples) through
// videoconvert/audioconvert into VP9 + Opus in WebM, or H.264 + AAC in MP4
// where x264enc and an AAC encoder are installed, written to a descriptor.
#pragma once

#include <memory>

#include "video_export.h"

namespace glowbard::video {

// Initialises GStreamer on first use; without it Formats() is empty.
std::shared_ptr<VideoEncoders> GstVideoEncoders();

}  // namespace glowbard::video
