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

// Bytes a text handed over for in-place decoding must have room for after its
// end: the terminating NUL and the 16 bytes the string scanner may read past it.
constexpr size_t kJsonPadding = 17;

// The same as DecodeProject and GenerateFromJSON for a text the caller gives up:
// `text` holds `len` bytes followed by kJsonPadding writable bytes, and is parsed
// where it lies (its strings are rewritten in place), saving the private copy.
bool DecodeProjectInPlace(char* text, size_t len, Project& out, std::string& error);
Outcome GenerateFromJSONInPlace(char* text, size_t len);

}  // namespace bingen
