// libFuzzer target: arbitrary bytes as a project document. Whatever the input,
// the generator answers the same twice, a show's size matches its header's
// event count, no prop has two event records at one moment, and every failure
// has one of the generator's prefixes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "bingen.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

uint32_t u32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// Records in start order; each prop remembers where its last record ends, and a
// record that starts before that on one of its props covers the prop twice.
bool eachPropCoveredOnce(const std::vector<uint8_t>& b, size_t count) {
  std::vector<size_t> order(count);
  for (size_t k = 0; k < count; ++k) order[k] = bingen::kEventsOffset + k * bingen::kEventSize;
  std::sort(order.begin(), order.end(),
            [&b](size_t x, size_t y) { return u32At(b, x) < u32At(b, y); });
  std::array<uint64_t, bingen::kPropCount> busyUntil{};
  for (size_t at : order) {
    const uint64_t start = u32At(b, at), end = start + u32At(b, at + 4);
    if (end == start) continue;
    for (size_t w = 0; w < 7; ++w) {
      for (uint32_t bits = u32At(b, at + 20 + 4 * w); bits != 0; bits &= bits - 1) {
        uint64_t& until = busyUntil[32 * w + static_cast<size_t>(__builtin_ctz(bits))];
        if (start < until) return false;
        until = std::max(until, end);
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  const bingen::Outcome first = bingen::GenerateFromJSON(json);
  const bingen::Outcome second = bingen::GenerateFromJSON(json);
  require(first.error == second.error, "two runs fail alike");
  require(first.result.Bytes == second.result.Bytes, "two runs give the same bytes");
  if (!first.ok()) {
    require(startsWith(first.error, "failed to parse project JSON: ") ||
                startsWith(first.error, "show needs more than 65535 event records"),
            "errors carry their prefix");
    return 0;
  }
  const std::vector<uint8_t>& b = first.result.Bytes;
  require(b.size() >= bingen::kEventsOffset, "a show holds its header and prop table");
  const size_t count = size_t(b[6]) | size_t(b[7]) << 8;
  require(count == first.result.EventCount, "the header counts the events");
  const size_t events = bingen::kEventsOffset + count * bingen::kEventSize;
  require(b.size() == events || b.size() == events + bingen::kCueBlockSize,
          "the size is the header, the events and at most one cue block");
  require(eachPropCoveredOnce(b, count), "no prop has two records at one moment");
  return 0;
}
