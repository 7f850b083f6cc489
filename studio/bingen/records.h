// Event records as the generator lays them out before writing: a look, the
// spans it is written for and the runs of spans that share one mask; and the
// resolution of shows in which tracks share props (resolve.cpp). Internal to
// the generator: bingen.h is the interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "bingen.h"

namespace bingen::detail {

// The fields of an event record apart from its times and mask. All zero is OFF.
struct Look {
  uint8_t code = 0, speed = 0, width = 0;
  uint32_t color1 = 0, color2 = 0;
};

// One record without its mask, with the whole milliseconds it is written with.
struct Span {
  uint32_t start = 0, duration = 0;
  Look look;
  auto key() const {
    return std::tie(start, duration, look.code, look.speed, look.width, look.color1, look.color2);
  }
  bool operator<(const Span& o) const { return key() < o.key(); }
};

struct SpansLess {
  bool operator()(const std::vector<Span>* a, const std::vector<Span>* b) const {
    return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end());
  }
};

// Records that share one mask, in file order.
struct RecordRun {
  Mask mask{};
  std::vector<Span> spans;
};

// An LED track that addresses at least one prop, with its mask.
struct LedTrack {
  const Track* track;
  Mask mask;
};

inline bool hasProp(const Mask& mask, size_t id) {
  return (mask[(id - 1) / 32] >> ((id - 1) % 32)) & 1u;
}

// The look a clip is written with.
Look clipLook(const Clip& clip);

// Whether two records of these runs would cover one prop at one moment.
bool anyPropCoveredTwice(const std::vector<RecordRun>& runs);

// The records for a show in which tracks share props or clips of one track
// overlap, resolved per prop as the preview shows them (resolve.cpp).
std::vector<RecordRun> resolveSharedProps(const std::vector<LedTrack>& tracks, double showLength);

}  // namespace bingen::detail
