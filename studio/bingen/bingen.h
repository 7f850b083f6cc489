// bingen: compiles a Glowbard project document (JSON text) into show.bin bytes.
//
// A pure function of its input: no files, no clock, no randomness, no state kept
// between calls, no platform dependency beyond the C++ standard library and
// RapidJSON. The same source is built into the desktop back end, the
// glowbard-compile command and the WebAssembly module used by the page.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bingen {

// ---- show.bin layout -------------------------------------------------------
constexpr uint32_t kMagic = 0x5049434F;  // "PICO", stored little-endian
constexpr uint16_t kVersion = 3;
constexpr size_t kHeaderSize = 16;
constexpr size_t kPropCount = 224;
constexpr size_t kPropEntrySize = 8;
constexpr size_t kTableSize = kPropCount * kPropEntrySize;  // 1792
constexpr size_t kEventsOffset = kHeaderSize + kTableSize;  // 1808
constexpr size_t kEventSize = 48;
constexpr size_t kCueBlockSize = 32;
constexpr uint32_t kCueMagic = 0x31455543;  // "CUE1"
constexpr uint32_t kCueUnset = 0xFFFFFFFF;
constexpr size_t kMaxEvents = 65535;  // the header's count is 16 bits wide
constexpr double kDefaultShowDurationMs = 60000.0;

using Mask = std::array<uint32_t, 7>;

// ---- input records ---------------------------------------------------------
// Missing keys and JSON null leave a field at its zero value.
struct ClipProps {
  std::string color, color2, colorA, colorB, colorStart;
  double speed = 0;
  double width = 0;
};

struct Clip {
  double startTime = 0;
  double duration = 0;
  std::string type;
  ClipProps props;
};

struct Track {
  std::string type;
  std::string groupId;
  std::vector<Clip> clips;
};

struct PropGroup {
  std::string id, name, ids;
};

struct HardwareProfile {
  std::string id, name, assignedIds;
  int64_t ledCount = 0, ledType = 0, colorOrder = 0, brightnessCap = 0;
};

struct Settings {
  uint16_t ledCount = 0;   // decoded, not used
  uint8_t brightness = 0;  // decoded, not used
  double showDuration = 0;
  std::vector<HardwareProfile> profiles;
  // Entries in document order; a repeated key keeps its last value in place.
  std::vector<std::pair<std::string, std::string>> patch;
};

struct Cue {
  std::string id;
  std::optional<int64_t> timeMs;
  bool enabled = false;
};

struct Project {
  Settings settings;
  std::vector<PropGroup> propGroups;
  std::vector<Track> tracks;
  std::vector<Cue> cues;
};

struct Result {
  std::vector<uint8_t> Bytes;
  uint64_t EventCount = 0;
};

// Result or error text. `error` is empty on success.
struct Outcome {
  Result result;
  std::string error;
  bool ok() const { return error.empty(); }
};

// ---- entry points ----------------------------------------------------------
// Decodes the text into a Project and generates. A text that is not JSON or whose
// values do not fit the records fails with "failed to parse project JSON: " and
// the reader's message. A show needing more than kMaxEvents records fails too.
Outcome GenerateFromJSON(std::string_view json);

// Generates show.bin for a decoded project. Fails only when the show would need
// more than kMaxEvents event records (the header could not count them).
Outcome Generate(const Project& project);

// Decodes project JSON text. Returns false and sets `error` (without prefix) on failure.
bool DecodeProject(std::string_view json, Project& out, std::string& error);

// ---- helpers ----------------------------------------------------------------
// Strict prop ID list reader: selected IDs (1..224) in the order met, repeats kept.
std::vector<int> parseIDRange(std::string_view text);
Mask calculateMask(std::string_view text);
bool isMaskEmpty(const Mask& mask);
// "#rrggbb" (any number of hex digits whose value fits 32 bits) -> value; 0 on failure.
uint32_t parseColor(std::string_view text);
uint8_t getEffectCode(std::string_view type);
std::vector<Clip> sortClips(const std::vector<Clip>& clips);
inline int64_t min(int64_t a, int64_t b) { return a < b ? a : b; }
void writeEvent(std::vector<uint8_t>& buf, uint32_t start, uint32_t duration, uint8_t code,
                uint8_t speed, uint8_t width, uint32_t color1, uint32_t color2, const Mask& mask);

// Reads a whole decimal number: optional sign then digits only (no blanks), within
// the 64-bit signed range. Used for single prop IDs, range bounds and patch keys.
bool parseWholeNumber(std::string_view text, int64_t& out);

// Number conversions with defined results for every input (see bingen.cpp).
uint32_t timeToU32(double ms);    // truncate; NaN and negatives 0; saturates at 2^32-1
uint8_t speedByte(double speed);  // speed <= 0 (or NaN) counts as 1.0; min(trunc(s*50), 255)
uint8_t widthByte(double width);  // low 8 bits of trunc(width*255), saturating to int64 first

// Standard base64 with padding.
std::string EncodeBase64(const std::vector<uint8_t>& bytes);

}  // namespace bingen
