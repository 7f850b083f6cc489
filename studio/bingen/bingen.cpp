// show.bin generation. Layout (all integers little-endian, no padding):
//   header (16) | 224 prop entries (8 each) | N event records (48 each) | cue block (32, optional)
#include "bingen.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "bingen_detail.h"
#include "records.h"

namespace bingen {

using namespace detail;

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

void putU8(std::vector<uint8_t>& b, uint8_t v) { b.push_back(v); }
void putU16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void putU32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putZeros(std::vector<uint8_t>& b, size_t n) { b.insert(b.end(), n, 0); }

// Calls fn(id) for each ID of a prop ID list in the order met (repeats included).
template <typename Fn>
void forEachID(std::string_view text, Fn&& fn) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view part = trim(text.substr(pos, comma - pos));
    pos = comma + 1;
    if (part.empty()) continue;

    size_t hyphen = part.find('-');
    if (hyphen == std::string_view::npos) {
      int64_t id;
      if (parseWholeNumber(part, id) && id >= 1 && id <= static_cast<int64_t>(kPropCount)) {
        fn(static_cast<int>(id));
      }
      continue;
    }
    if (part.find('-', hyphen + 1) != std::string_view::npos) continue;  // more than two pieces
    int64_t lo, hi;
    if (!parseWholeNumber(trim(part.substr(0, hyphen)), lo)) continue;
    if (!parseWholeNumber(trim(part.substr(hyphen + 1)), hi)) continue;
    if (hi < lo) continue;
    // Visit only the IDs of the range inside 1..224.
    int64_t from = std::max<int64_t>(lo, 1);
    int64_t to = std::min<int64_t>(hi, static_cast<int64_t>(kPropCount));
    for (int64_t id = from; id <= to; ++id) fn(static_cast<int>(id));
  }
}

// Whole part of a double, toward zero, as int64 with saturation; NaN gives 0.
int64_t truncToI64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

const char* const kTooManyEvents =
    "show needs more than 65535 event records, the most show.bin can hold; "
    "remove clips or split the show";

}  // namespace

namespace detail {

bool parseWholeNumber(std::string_view text, int64_t& out) {
  if (text.empty()) return false;
  bool negative = false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  // Accumulate as a negative number so that INT64_MIN is representable.
  int64_t acc = 0;
  const int64_t minVal = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int d = c - '0';
    if (acc < (minVal + d) / 10) return false;  // acc * 10 - d would overflow
    acc = acc * 10 - d;
  }
  if (!negative) {
    if (acc == minVal) return false;
    acc = -acc;
  }
  out = acc;
  return true;
}

std::vector<int> parseIDRange(std::string_view text) {
  std::vector<int> ids;
  forEachID(text, [&](int id) { ids.push_back(id); });
  return ids;
}

Mask calculateMask(std::string_view text) {
  Mask mask{};
  forEachID(text, [&](int id) { mask[(id - 1) / 32] |= 1u << ((id - 1) % 32); });
  return mask;
}

bool isMaskEmpty(const Mask& mask) {
  for (uint32_t w : mask)
    if (w != 0) return false;
  return true;
}

uint32_t parseColor(std::string_view text) {
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return 0;
    value = value * 16 + static_cast<uint64_t>(d);
    if (value > 0xFFFFFFFFull) return 0;  // does not fit 32 bits
  }
  return static_cast<uint32_t>(value);
}

uint8_t getEffectCode(std::string_view type) {
  static const std::unordered_map<std::string_view, uint8_t> codes = {
      {"solid", 1},       {"flash", 2},    {"strobe", 3},     {"rainbow", 4},
      {"rainbowHold", 5}, {"chase", 6},    {"wipe", 9},       {"scanner", 10},
      {"meteor", 11},     {"fire", 12},    {"heartbeat", 13}, {"glitch", 14},
      {"energy", 15},     {"sparkle", 16}, {"breathe", 17},   {"alternate", 18},
  };
  auto it = codes.find(type);
  return it == codes.end() ? 1 : it->second;
}

std::vector<Clip> sortClips(const std::vector<Clip>& clips) {
  std::vector<Clip> sorted = clips;
  // NaN cannot come from JSON; compare with < only, which is a strict weak order on the rest.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Clip& a, const Clip& b) { return a.startTime < b.startTime; });
  return sorted;
}

void writeEvent(std::vector<uint8_t>& buf, uint32_t start, uint32_t duration, uint8_t code,
                uint8_t speed, uint8_t width, uint32_t color1, uint32_t color2, const Mask& mask) {
  uint8_t rec[kEventSize];
  auto put32 = [&rec](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put32(0, start);
  put32(4, duration);
  rec[8] = code;
  rec[9] = speed;
  rec[10] = width;
  rec[11] = 0;
  put32(12, color1);
  put32(16, color2);
  for (size_t w = 0; w < mask.size(); ++w) put32(20 + 4 * w, mask[w]);
  buf.insert(buf.end(), rec, rec + kEventSize);
}

// Times: whole part toward zero; NaN and anything below 0 write 0; anything at or
// above 2^32 writes 0xFFFFFFFF. Values in range are exactly the truncated number.
uint32_t timeToU32(double ms) {
  if (std::isnan(ms) || ms <= 0) return 0;
  if (ms >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms);
}

// Speed: a speed that is not above 0 counts as 1.0; the byte is trunc(speed * 50),
// at most 255.
uint8_t speedByte(double speed) {
  double s = speed > 0 ? speed : 1.0;  // NaN fails the comparison too
  double v = s * 50.0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(min(static_cast<int64_t>(v), 255));
}

// Width: the low 8 bits of trunc(width * 255). The whole part saturates at the
// 64-bit range first (so huge widths write 0xFF, huge negative ones 0x00) and NaN
// counts as 0; negative values wrap as two's complement (-0.1 writes 0xE7).
uint8_t widthByte(double width) {
  return static_cast<uint8_t>(static_cast<uint64_t>(truncToI64(width * 255.0)) & 0xFF);
}

Look clipLook(const Clip& clip) {
  const ClipProps& p = clip.props;
  std::string_view c1 = !p.color.empty()        ? std::string_view(p.color)
                        : !p.colorStart.empty() ? std::string_view(p.colorStart)
                                                : std::string_view("#FFFFFF");
  std::string_view c2;
  if (!p.color2.empty()) {
    c2 = p.color2;
  } else if (clip.type == "alternate") {
    c2 = p.colorB;
    if (!p.colorA.empty()) c1 = p.colorA;
  }
  if (c2.empty()) c2 = "#000000";
  return Look{getEffectCode(clip.type), speedByte(p.speed), widthByte(p.width), parseColor(c1),
              parseColor(c2)};
}

}  // namespace detail

namespace {

std::vector<LedTrack> ledTracks(const Project& project) {
  std::vector<LedTrack> out;
  for (const auto& track : project.tracks) {
    if (track.type != "led") continue;
    std::string_view ids;
    for (const auto& g : project.propGroups) {
      if (g.id == track.groupId) {
        ids = g.ids;
        break;
      }
    }
    Mask mask = calculateMask(ids);
    if (!isMaskEmpty(mask)) out.push_back({&track, mask});
  }
  return out;
}

// A track's own records: its clips in start order (stable, so equal
// starts keep their document order), an OFF record before each gap and one up to
// the show length, all over the track's whole mask. Each time is truncated by
// itself, so consecutive records may leave a gap below one millisecond.
RecordRun trackLayout(const LedTrack& t, double showLength) {
  std::vector<const Clip*> order;
  order.reserve(t.track->clips.size());
  for (const Clip& c : t.track->clips) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const Clip* a, const Clip* b) { return a->startTime < b->startTime; });

  RecordRun run{t.mask, {}};
  run.spans.reserve(2 * order.size() + 1);
  double covered = 0;
  for (const Clip* c : order) {
    if (c->startTime > covered) {
      run.spans.push_back({timeToU32(covered), timeToU32(c->startTime - covered), Look{}});
    }
    run.spans.push_back({timeToU32(c->startTime), timeToU32(c->duration), clipLook(*c)});
    covered = std::max(covered, c->startTime + c->duration);
  }
  if (showLength > covered) {
    run.spans.push_back({timeToU32(covered), timeToU32(showLength - covered), Look{}});
  }
  return run;
}

}  // namespace

Outcome Generate(const Project& project) {
  Outcome out;
  std::vector<uint8_t>& bytes = out.result.Bytes;

  // 1. Profiles by id (a later profile with the same id replaces an earlier one).
  std::unordered_map<std::string, const HardwareProfile*> byId;
  for (const auto& p : project.settings.profiles) byId[p.id] = &p;

  // 2. Assignment by list order: later profiles win.
  std::array<const HardwareProfile*, kPropCount + 1> assigned{};
  for (const auto& p : project.settings.profiles) {
    if (p.assignedIds.empty()) continue;
    forEachID(p.assignedIds, [&](int id) { assigned[id] = &p; });
  }

  // 3. Patch entries override, when the key is a prop ID and the value a known profile.
  for (const auto& [key, profileId] : project.settings.patch) {
    int64_t id;
    if (!parseWholeNumber(key, id) || id < 1 || id > static_cast<int64_t>(kPropCount)) continue;
    auto it = byId.find(profileId);
    if (it == byId.end()) continue;
    assigned[static_cast<size_t>(id)] = it->second;
  }

  // 5. Show length.
  const double showLength =
      project.settings.showDuration > 0 ? project.settings.showDuration : kDefaultShowDurationMs;

  // 6. Events: each track's own records when no prop gets two at one moment (the
  // layout files have always had, kept byte for byte); otherwise resolved per prop.
  std::vector<LedTrack> tracks = ledTracks(project);
  std::vector<RecordRun> runs;
  runs.reserve(tracks.size());
  for (const LedTrack& t : tracks) runs.push_back(trackLayout(t, showLength));
  if (anyPropCoveredTwice(runs)) runs = resolveSharedProps(tracks, showLength);

  uint64_t count = 0;
  for (const RecordRun& run : runs) count += run.spans.size();
  if (count > kMaxEvents) return Outcome{{}, kTooManyEvents};
  bytes.reserve(kEventsOffset + kEventSize * count + kCueBlockSize);
  bytes.resize(kEventsOffset);
  for (const RecordRun& run : runs) {
    for (const Span& s : run.spans) {
      const Look& l = s.look;
      writeEvent(bytes, s.start, s.duration, l.code, l.speed, l.width, l.color1, l.color2,
                 run.mask);
    }
  }

  // 8. Header.
  std::vector<uint8_t> head;
  head.reserve(kEventsOffset);
  putU32(head, kMagic);
  putU16(head, kVersion);
  putU16(head, static_cast<uint16_t>(count));
  putZeros(head, 8);
  // 4. Prop configuration table.
  for (size_t id = 1; id <= kPropCount; ++id) {
    const HardwareProfile* p = assigned[id];
    if (p) {
      putU16(head, static_cast<uint16_t>(static_cast<uint64_t>(p->ledCount)));
      putU8(head, static_cast<uint8_t>(static_cast<uint64_t>(p->ledType)));
      putU8(head, static_cast<uint8_t>(static_cast<uint64_t>(p->colorOrder)));
      putU8(head, static_cast<uint8_t>(static_cast<uint64_t>(p->brightnessCap)));
    } else {
      putU16(head, 164);
      putU8(head, 0);
      putU8(head, 0);
      putU8(head, 255);
    }
    putZeros(head, 3);
  }
  std::copy(head.begin(), head.end(), bytes.begin());

  // 10. Cue block: first enabled cue with a time for each of A..D.
  bool anySet = false;
  std::array<uint32_t, 4> times{kCueUnset, kCueUnset, kCueUnset, kCueUnset};
  std::array<bool, 4> found{};
  for (const Cue& cue : project.cues) {
    if (!cue.enabled || !cue.timeMs) continue;
    anySet = true;
    if (cue.id.size() != 1 || cue.id[0] < 'A' || cue.id[0] > 'D') continue;
    size_t slot = static_cast<size_t>(cue.id[0] - 'A');
    if (found[slot]) continue;
    found[slot] = true;
    times[slot] = static_cast<uint32_t>(static_cast<uint64_t>(*cue.timeMs));
  }
  if (anySet) {
    putU32(bytes, kCueMagic);
    putU16(bytes, 1);
    putU16(bytes, 4);
    for (uint32_t t : times) putU32(bytes, t);
    putZeros(bytes, 8);
  }

  out.result.EventCount = count;
  return out;
}

Outcome GenerateFromJSON(std::string_view json) {
  Project project;
  std::string error;
  if (!DecodeProject(json, project, error)) {
    return Outcome{{}, "failed to parse project JSON: " + error};
  }
  return Generate(project);
}

Outcome GenerateFromJSONInPlace(char* text, size_t len) {
  Project project;
  std::string error;
  if (!DecodeProjectInPlace(text, len, project, error)) {
    return Outcome{{}, "failed to parse project JSON: " + error};
  }
  return Generate(project);
}

}  // namespace bingen
