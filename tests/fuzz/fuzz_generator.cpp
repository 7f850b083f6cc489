// libFuzzer target: arbitrary bytes as a project document. Whatever the input,
// the generator answers the same twice, a show's size matches its header's
// event count, and every failure has one of the generator's prefixes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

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
  return 0;
}
