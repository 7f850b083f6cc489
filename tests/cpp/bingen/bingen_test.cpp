// Generator tests: exact bytes of small shows, the strict readers, decoding errors
// and the conversions of out-of-range numbers.
#include "bingen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bingen_detail.h"

using namespace bingen;
using namespace bingen::detail;

namespace {

// Bytes are read least significant first, and each is widened to uint32_t before shifting, because
// a byte of 0x80 or more shifted left by 24 as a plain int would run into the sign bit. There is
// no bounds check: off + 3 must lie inside the vector.
uint32_t u32At(const std::vector<uint8_t>& b, size_t off) {
  return uint32_t(b[off]) | uint32_t(b[off + 1]) << 8 | uint32_t(b[off + 2]) << 16 |
         uint32_t(b[off + 3]) << 24;
}
// Needs off + 1 inside the vector. The shift happens in int, where 0xFF00 fits easily, and the
// cast brings the result back to 16 bits.
uint16_t u16At(const std::vector<uint8_t>& b, size_t off) {
  return uint16_t(b[off] | b[off + 1] << 8);
}

// One 48-byte event record, decoded. On disk start is at byte 0, duration at 4, code, speed and
// width at 8, 9 and 10, a zero byte at 11, c1 at 12, c2 at 16 and the seven mask words from 20 to
// 47. Times are in milliseconds.
struct Rec {
  uint32_t start, duration;
  uint8_t code, speed, width;
  uint32_t c1, c2;
  Mask mask;
};

// Decodes record k by plain offset arithmetic: with the events starting at 1808, record 2 starts
// at 1808 + 2 * 48 = 1904. Nothing compares k with the event count, so a caller has to know that
// the record exists.
Rec recordAt(const std::vector<uint8_t>& b, size_t k) {
  size_t o = kEventsOffset + kEventSize * k;
  // The initialiser is positional, so its order must follow the field order of Rec. The closing
  // empty braces zero the mask until the loop fills it.
  Rec r{u32At(b, o), u32At(b, o + 4),  b[o + 8],         b[o + 9],
        b[o + 10],   u32At(b, o + 12), u32At(b, o + 16), {}};
  for (int w = 0; w < 7; ++w) r.mask[w] = u32At(b, o + 20 + 4 * w);
  EXPECT_EQ(b[o + 11], 0) << "reserved byte of record " << k;
  return r;
}

// The first prop that two records cover at one moment ([start, start + duration)),
// or 0 when every prop has at most one record at any time.
size_t propCoveredTwice(const std::vector<uint8_t>& b, uint64_t count) {
  // Decodes the records once, then looks at one prop at a time: it gathers the time spans of the
  // records whose mask includes the prop, sorts them, and compares neighbours. Only the lowest
  // offending prop is returned; 0 is free to mean none because prop IDs start at 1.
  std::vector<Rec> recs;
  for (size_t k = 0; k < count; ++k) recs.push_back(recordAt(b, k));
  for (size_t id = 1; id <= kPropCount; ++id) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    for (const Rec& r : recs) {
      // Prop IDs are 1-based while mask bits are 0-based, so prop 33 is bit 0 of word 1.
      // Zero-length records are left out because they occupy no time, yet one lying inside a
      // longer span would otherwise count as an overlap.
      if (r.duration > 0 && (r.mask[(id - 1) / 32] >> ((id - 1) % 32) & 1u)) {
        // The end is computed in 64 bits. A saturated record with start and duration both
        // 0xFFFFFFFF would wrap in 32 bits and end before it starts.
        spans.emplace_back(r.start, uint64_t{r.start} + r.duration);
      }
    }
    // After sorting by start, checking neighbours is enough: if two spans overlap, the one right
    // after the earlier of them starts no later than the other and so overlaps it too. The
    // comparison is strict, so spans 0-1000 and 1000-2000 may touch.
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k) {
      if (spans[k].first < spans[k - 1].second) return id;
    }
  }
  return 0;
}

// Runs the generator and checks what must hold for any successful output, so tests built on it get
// these checks for free. It uses EXPECT because gtest's ASSERT macros need a function returning
// void. After a failure it still returns the result, so callers should assert the size or count
// before reading records.
Result generateOk(const std::string& json) {
  Outcome out = GenerateFromJSON(json);
  EXPECT_TRUE(out.ok()) << out.error << "\nfor: " << json;
  // The header's count always agrees with the records that follow.
  if (out.ok()) {
    const auto& b = out.result.Bytes;
    EXPECT_EQ(u16At(b, 6), out.result.EventCount);
    // What remains after the table and the records must be nothing or exactly one cue block. The
    // subtraction is unsigned, so a file that is too short gives a huge number and fails the check
    // below instead of passing as negative.
    size_t body = b.size() - kEventsOffset - kEventSize * out.result.EventCount;
    EXPECT_TRUE(body == 0 || body == kCueBlockSize) << "size " << b.size();
    EXPECT_EQ(propCoveredTwice(b, out.result.EventCount), 0u) << "for: " << json;
  }
  return out.result;
}

// A document with one LED track on group "g" (ids given) holding the clips given.
std::string oneTrack(const std::string& ids, const std::string& clips,
                     const std::string& extraSettings = "") {
  // The arguments are pasted in as raw JSON without escaping: ids goes between quotes, clips
  // between array brackets and extraSettings between the settings braces. With extraSettings
  // empty, the show length falls back to 60000 ms.
  return R"({"settings":{)" + extraSettings + R"(},"propGroups":[{"id":"g","name":"G","ids":")" +
         ids + R"("}],"tracks":[{"id":"t","type":"led","groupId":"g","clips":[)" + clips + "]}]}";
}

std::string clip(double start, double duration, const std::string& type,
                 const std::string& props = "") {
  // 17 significant digits let a double survive the trip through text unchanged. The fixed text
  // takes 34 characters and each number at most 24, so 128 bytes suffice for finite values; type
  // and props are appended outside the buffer and may be any length. Infinity or NaN would not
  // print as valid JSON.
  char buf[128];
  snprintf(buf, sizeof buf, R"({"startTime":%.17g,"duration":%.17g,"type":")", start, duration);
  return std::string(buf) + type + R"(","props":{)" + props + "}}";
}

// The document a new project starts with.
const char* const kDefaultProject = R"({
  "version": "1.0.0", "name": "My Show", "duration": 60000,
  "settings": {
    "profiles": [{"id": "p_default", "name": "Standard Prop", "assignedIds": "1-224",
                  "ledCount": 164, "ledType": 0, "colorOrder": 1, "brightnessCap": 255,
                  "voltage": 5, "physicalLength": null, "pixelsPerMeter": 60, "notes": ""}],
    "patch": {}, "fieldLayout": {},
    "palettes": [{"id": "pal_warm", "name": "Warm", "builtin": true, "colors": ["#FF0000"]}]
  },
  "propGroups": [{"id": "g_all", "name": "All Props", "ids": "1-18"},
                 {"id": "g_1", "name": "Prop 1", "ids": "1"},
                 {"id": "g_odd", "name": "Odd Props", "ids": "1,3,5,7,9,11,13,15,17"}],
  "tracks": [{"id": "t1", "type": "audio", "label": "Audio Track", "clips": [], "groupId": null},
             {"id": "t2", "type": "led", "label": "Main Track", "clips": [], "groupId": "g_all"}],
  "cues": [{"id": "A", "timeMs": null, "enabled": false}, {"id": "B", "timeMs": null, "enabled": false},
           {"id": "C", "timeMs": null, "enabled": false}, {"id": "D", "timeMs": null, "enabled": false}]
})";

std::vector<uint8_t> hex(std::initializer_list<int> v) {
  return std::vector<uint8_t>(v.begin(), v.end());
}

// Needs off + n to be within the vector, since the iterators are not checked. Tests assert the
// total size before slicing.
std::vector<uint8_t> slice(const std::vector<uint8_t>& b, size_t off, size_t n) {
  return std::vector<uint8_t>(b.begin() + off, b.begin() + off + n);
}

}  // namespace

TEST(GenerateExamples, DefaultProjectIs1856Bytes) {
  Result r = generateOk(kDefaultProject);
  const auto& b = r.Bytes;
  // 1808 bytes of header and prop table plus one 48-byte record. The table part is 16 + 224 * 8 =
  // 1808. No cue is enabled, so no cue block follows.
  ASSERT_EQ(b.size(), 1856u);
  EXPECT_EQ(r.EventCount, 1u);
  // Bytes 6 and 7 hold the event count, here 1.
  EXPECT_EQ(slice(b, 0, 16), hex({0x4F, 0x43, 0x49, 0x50, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (size_t i = 0; i < kPropCount; ++i) {
    // An entry is the LED count in two bytes, then LED type, colour order, brightness cap and
    // three zero bytes. The profile's 164 LEDs give 0xA4, 0, and its cap of 255 gives 0xFF.
    ASSERT_EQ(slice(b, 16 + 8 * i, 8), hex({0xA4, 0, 0, 1, 0xFF, 0, 0, 0})) << "prop " << i + 1;
  }
  // A track without clips still writes one OFF record spanning the show, with code, speed, width
  // and colours all 0. 60000 is 0xEA60, stored low byte first, and 18 props set the low 18 bits,
  // 0x3FFFF.
  std::vector<uint8_t> rec(48, 0);
  rec[4] = 0x60;
  rec[5] = 0xEA;  // duration 60000
  rec[20] = 0xFF;
  rec[21] = 0xFF;
  rec[22] = 0x03;
  rec[23] = 0;  // props 1..18
  EXPECT_EQ(slice(b, 1808, 48), rec);
}

TEST(GenerateExamples, ChaseClipAndCueBIs1984Bytes) {
  std::string doc = kDefaultProject;
  // The count 31 is the exact length of the text searched for, spacing included, so editing the
  // default project means updating both. If the text is not found, find returns npos and replace
  // throws. The group ID is part of the search because the audio track also has an empty clip
  // list.
  doc.replace(doc.find(R"("clips": [], "groupId": "g_all")"), 31,
              R"("clips": [{"id":"c1","type":"chase","startTime":1000,"duration":2500.7,)"
              R"("props":{"color":"#00ff00","speed":1.5,"width":0.1}}], "groupId": "g_all")");
  doc.replace(doc.find(R"({"id": "B", "timeMs": null, "enabled": false})"), 45,
              R"({"id": "B", "timeMs": 12000, "enabled": true})");
  Result r = generateOk(doc);
  const auto& b = r.Bytes;
  ASSERT_EQ(b.size(), 1984u);
  EXPECT_EQ(r.EventCount, 3u);
  EXPECT_EQ(u16At(b, 6), 3);

  Rec off1 = recordAt(b, 0), chase = recordAt(b, 1), off2 = recordAt(b, 2);
  EXPECT_EQ(std::make_tuple(off1.start, off1.duration, off1.code),
            std::make_tuple(0u, 1000u, uint8_t(0)));
  // Speed is scaled by 50 and width by 255, both truncated: 1.5 * 50 = 75 and 0.1 * 255 = 25.5,
  // stored as 25. The duration 2500.7 loses its fraction too.
  EXPECT_EQ(std::make_tuple(chase.start, chase.duration, chase.code, chase.speed, chase.width),
            std::make_tuple(1000u, 2500u, uint8_t(6), uint8_t(75), uint8_t(25)));
  EXPECT_EQ(slice(b, 1808 + 48 + 12, 8), hex({0, 0xFF, 0, 0, 0, 0, 0, 0}));
  // The tail is worked out from the untruncated end of the chase, 1000 + 2500.7 = 3500.7. Its
  // start becomes 3500 and its length 60000 - 3500.7 = 56499.3 becomes 56499, so start plus
  // duration is 59999 rather than 60000.
  EXPECT_EQ(std::make_tuple(off2.start, off2.duration, off2.code),
            std::make_tuple(3500u, 56499u, uint8_t(0)));
  for (const Rec& r2 : {off1, chase, off2}) EXPECT_EQ(r2.mask[0], 0x3FFFFu);
  // The cue block follows the three records, at 1808 + 3 * 48 = 1952. After its magic, the 16-bit
  // values 1 and 4 precede four cue times: A, C and D are unset as 0xFFFFFFFF, and B is 12000,
  // which is 0x2EE0. Eight zero bytes close it.
  EXPECT_EQ(slice(b, 1952, 32), hex({0x43, 0x55, 0x45, 0x31, 1, 0,    4,    0,    0xFF, 0xFF, 0xFF,
                                     0xFF, 0xE0, 0x2E, 0,    0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                     0xFF, 0xFF, 0,    0,    0, 0,    0,    0,    0,    0}));
}

TEST(GenerateExamples, EmptyDocumentsGiveTableOnly) {
  for (const char* doc : {"{}", "null", R"({"settings":null,"tracks":null,"cues":null})"}) {
    Result r = generateOk(doc);
    ASSERT_EQ(r.Bytes.size(), 1808u) << doc;
    EXPECT_EQ(r.EventCount, 0u);
    // Without profiles, a prop gets the defaults: 164 LEDs, type 0, colour order 0 and brightness
    // 255. An explicit null for settings, tracks or cues acts like a missing key.
    EXPECT_EQ(slice(r.Bytes, 16, 8), hex({0xA4, 0, 0, 0, 0xFF, 0, 0, 0}));
  }
}

TEST(PropTable, LaterProfilesWinAndPatchOverrides) {
  const std::string profiles =
      R"("profiles":[{"id":"a","assignedIds":"1-10","ledCount":100,"ledType":1,"colorOrder":2,"brightnessCap":50},)"
      R"({"id":"b","assignedIds":"5","ledCount":70000,"ledType":258,"colorOrder":3,"brightnessCap":-1},)"
      R"({"id":"nocount","assignedIds":"20"}])";
  // Both a and b list prop 5, and b comes later, so b wins until the patch names another profile.
  // Oversized profile numbers keep their low bits: type 258 becomes 2 and cap -1 becomes 0xFF. A
  // patch key may carry a plus sign, but a leading space, a non-number or an ID outside 1-224 is
  // ignored, as is an unknown profile.
  struct Case {
    const char* patch;
    std::vector<uint8_t> prop5;
  } cases[] = {
      {"", hex({0x70, 0x11, 2, 3, 0xFF, 0, 0, 0})},                 // b's low bits: 70000 = 0x11170
      {R"(,"patch":{"5":"a"})", hex({100, 0, 1, 2, 50, 0, 0, 0})},  // patch gives 5 back to a
      {R"(,"patch":{"+5":"a"})", hex({100, 0, 1, 2, 50, 0, 0, 0})},
      {R"(,"patch":{"0":"a","225":"a","abc":"a"," 5":"a","5":"zz"})",
       hex({0x70, 0x11, 2, 3, 0xFF, 0, 0, 0})},
  };
  for (const auto& c : cases) {
    Result r = generateOk(std::string(R"({"settings":{)") + profiles + c.patch + "}}");
    EXPECT_EQ(slice(r.Bytes, 16 + 8 * 4, 8), c.prop5) << c.patch;
    EXPECT_EQ(slice(r.Bytes, 16 + 8 * 0, 8), hex({100, 0, 1, 2, 50, 0, 0, 0})) << c.patch;
    // Prop 20 has a profile that omits its numbers, which is different from having no profile: its
    // entry is all zeros, while unassigned prop 11 gets the 164-LED default.
    EXPECT_EQ(slice(r.Bytes, 16 + 8 * 19, 8), hex({0, 0, 0, 0, 0, 0, 0, 0}))
        << "missing fields write 0";
    EXPECT_EQ(slice(r.Bytes, 16 + 8 * 10, 8), hex({0xA4, 0, 0, 0, 0xFF, 0, 0, 0})) << "unassigned";
  }
}

TEST(Tracks, TracksThatWriteNothing) {
  // A led track needs a group that exists and names at least one prop; otherwise not even its OFF
  // record is written. The third list shows which items are dropped: a reversed range, text, IDs
  // outside 1-224, a double range and ranges lacking an end. The type must match "led" in exact
  // case.
  const char* docs[] = {
      R"({"propGroups":[{"id":"g","ids":"1-5"}],"tracks":[{"type":"led","groupId":"missing"}]})",
      R"({"propGroups":[{"id":"g","ids":""}],"tracks":[{"type":"led","groupId":"g"}]})",
      R"({"propGroups":[{"id":"g","ids":"10-5, abc, 0, 225, 1-5-7, -5, 5-"}],"tracks":[{"type":"led","groupId":"g"}]})",
      R"({"propGroups":[{"id":"g","ids":"1-5"}],"tracks":[{"type":"audio","groupId":"g","clips":[{"startTime":0,"duration":5}]}]})",
      R"({"propGroups":[{"id":"g","ids":"1-5"}],"tracks":[{"type":"LED","groupId":"g"}]})",
  };
  for (const char* doc : docs) {
    Result r = generateOk(doc);
    EXPECT_EQ(r.EventCount, 0u) << doc;
    EXPECT_EQ(r.Bytes.size(), 1808u) << doc;
  }
}

TEST(Tracks, FirstMatchingGroupAndEmptyTrack) {
  Result r = generateOk(
      R"({"propGroups":[{"id":"g","ids":"33"},{"id":"g","ids":"1"}],"tracks":[{"type":"led","groupId":"g"}]})");
  ASSERT_EQ(r.EventCount, 1u);
  Rec off = recordAt(r.Bytes, 0);
  // When two groups share an ID the first one counts, so the mask holds prop 33, the lowest bit of
  // the second word, and not prop 1.
  EXPECT_EQ(off.mask, (Mask{0, 1, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::make_tuple(off.start, off.duration, off.code),
            std::make_tuple(0u, 60000u, uint8_t(0)));
}

TEST(Tracks, ClipsInStableStartOrderWithGaps) {
  // Two clips at 1000 ms, the first of no length, keep their document order.
  std::string doc = oneTrack("1-224", clip(5000, 4000, "solid", R"("color":"#000005")") + "," +
                                          clip(1000, 0, "solid", R"("color":"#00000a")") + "," +
                                          clip(1000, 4000, "solid", R"("color":"#00000b")"));
  Result r = generateOk(doc);
  ASSERT_EQ(r.EventCount, 5u);
  // The gap before the first clip becomes an OFF record. The clip ending at 1000 + 4000 = 5000
  // meets the next one, so no gap is written there, and the tail fills 60000 - 9000 = 51000 ms.
  std::vector<std::tuple<uint32_t, uint32_t, uint8_t, uint32_t>> want = {{0, 1000, 0, 0},
                                                                         {1000, 0, 1, 0xA},
                                                                         {1000, 4000, 1, 0xB},
                                                                         {5000, 4000, 1, 5},
                                                                         {9000, 51000, 0, 0}};
  for (size_t k = 0; k < want.size(); ++k) {
    Rec rec = recordAt(r.Bytes, k);
    EXPECT_EQ(std::make_tuple(rec.start, rec.duration, rec.code, rec.c1), want[k])
        << "record " << k;
    EXPECT_EQ(rec.mask, (Mask{~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}));
  }
}

TEST(Tracks, LateClipsGetNoTail) {
  Result late = generateOk(oneTrack("1", clip(65000, 5000, "solid")));
  ASSERT_EQ(late.EventCount, 2u) << "gap and clip, no tail past the show length";
  EXPECT_EQ(recordAt(late.Bytes, 1).start, 65000u);
}

namespace {

// A document with one LED track per entry (its group's ID list, its clips), in order.
std::string tracksDoc(const std::vector<std::pair<std::string, std::string>>& tracks,
                      const std::string& settings = R"("showDuration":10000)") {
  // Track i gets its own group, "g" followed by i, so two tracks can be made to share props simply
  // by repeating IDs in their lists. Order matters: where tracks share a prop, the earlier one
  // lies on top.
  std::string groups, list;
  for (size_t i = 0; i < tracks.size(); ++i) {
    std::string g = "g" + std::to_string(i);
    if (i) {
      groups += ",";
      list += ",";
    }
    groups += R"({"id":")" + g + R"(","ids":")" + tracks[i].first + R"("})";
    list += R"({"type":"led","groupId":")" + g + R"(","clips":[)" + tracks[i].second + "]}";
  }
  return "{\"settings\":{" + settings + "},\"propGroups\":[" + groups + "],\"tracks\":[" + list +
         "]}";
}

std::string solid(double start, double duration, const char* colour) {
  return clip(start, duration, "solid", std::string(R"("color":")") + colour + "\"");
}

// One expected record. Props is an ID list such as "1,3", turned into a mask by calculateMask when
// compared; speed, width and the second colour are not compared here.
struct Want {
  uint32_t start, duration;
  uint8_t code;
  uint32_t c1;
  const char* props;
};

struct RecordsCase {
  const char* what;
  std::string doc;
  std::vector<Want> want;
};

// A failed ASSERT leaves only this helper, so the caller's loop goes on to the next case, and the
// trace names the case that failed.
void expectRecords(const RecordsCase& c) {
  SCOPED_TRACE(c.what);
  Result r = generateOk(c.doc);
  ASSERT_EQ(r.EventCount, c.want.size());
  for (size_t k = 0; k < c.want.size(); ++k) {
    const Want& w = c.want[k];
    Rec rec = recordAt(r.Bytes, k);
    EXPECT_EQ(std::make_tuple(rec.start, rec.duration, rec.code, rec.c1),
              std::make_tuple(w.start, w.duration, w.code, w.c1))
        << "record " << k;
    EXPECT_EQ(rec.mask, calculateMask(w.props)) << "record " << k;
  }
}

}  // namespace

TEST(SharedProps, EachPropPlaysWhatThePreviewShows) {
  // White, the first colour of a clip that sets none.
  const uint32_t W = 0xFFFFFF;
  // Shared props are resolved per prop, and props with equal timelines share records. In the first
  // case props 1 and 3 play the upper track at 0-2000 and 4000-6000 and fall through to the chase
  // in its gaps, while props 2 and 4 see only the chase. Times are cut at the boundaries: a clip
  // from 0.5 to 1000.7 becomes 0 to 1000, the sliver before 0.5 disappears, and the lower clip
  // resumes at exactly 1000.
  const RecordsCase cases[] = {
      {"a gap in the track on the odd props shows the chase of the track on all props",
       tracksDoc({{"1,3", solid(0, 2000, "#00000a") + "," + solid(4000, 2000, "#00000b")},
                  {"1-4", clip(0, 8000, "chase", R"("color":"#00000c")")}}),
       {{0, 2000, 1, 0xA, "1,3"},
        {2000, 2000, 6, 0xC, "1,3"},
        {4000, 2000, 1, 0xB, "1,3"},
        {6000, 2000, 6, 0xC, "1,3"},
        {8000, 2000, 0, 0, "1,3"},
        {0, 8000, 6, 0xC, "2,4"},
        {8000, 2000, 0, 0, "2,4"}}},
      {"an upper track without clips lets the lower one show; equal timelines share a mask",
       tracksDoc({{"1-2", ""}, {"1-4", solid(0, 1000, "#00000a")}}),
       {{0, 1000, 1, 0xA, "1-4"}, {1000, 9000, 0, 0, "1-4"}}},
      {"overlapping clips on one track: the later start wins, equal starts the later in the list",
       tracksDoc({{"1-2", solid(0, 4000, "#00000a") + "," + solid(1000, 1000, "#00000b") + "," +
                              solid(1000, 2000, "#00000c")}}),
       {{0, 1000, 1, 0xA, "1-2"},
        {1000, 2000, 1, 0xC, "1-2"},
        {3000, 1000, 1, 0xA, "1-2"},
        {4000, 6000, 0, 0, "1-2"}}},
      {"clips given at 5000, 1000 and 1000 ms",
       tracksDoc({{"1-224", solid(5000, 4000, "#000005") + "," + solid(1000, 4000, "#00000a") +
                                "," + solid(1000, 4000, "#00000b")}}),
       {{0, 1000, 0, 0, "1-224"},
        {1000, 4000, 1, 0xB, "1-224"},
        {5000, 4000, 1, 5, "1-224"},
        {9000, 1000, 0, 0, "1-224"}}},
      {"a short clip inside a long one, a gap and a clip past the show length",
       tracksDoc({{"1", clip(0, 10000, "solid") + "," + clip(2000, 1000, "flash") + "," +
                            clip(12000, 1000, "strobe")}}),
       {{0, 2000, 1, W, "1"},
        {2000, 1000, 2, W, "1"},
        {3000, 7000, 1, W, "1"},
        {10000, 2000, 0, 0, "1"},
        {12000, 1000, 3, W, "1"}}},
      {"pieces shorter than a millisecond vanish and records meet exactly",
       tracksDoc({{"1", solid(0.5, 1000.2, "#00000a")}, {"1", solid(0, 2000, "#00000b")}}),
       {{0, 1000, 1, 0xA, "1"}, {1000, 1000, 1, 0xB, "1"}, {2000, 8000, 0, 0, "1"}}},
      {"a clip that starts before 0 plays from 0",
       tracksDoc({{"1", solid(-500, 1000, "#00000a")}}),
       {{0, 500, 1, 0xA, "1"}, {500, 9500, 0, 0, "1"}}},
      {"each prop runs to the end of the last clip it plays",
       tracksDoc({{"1", solid(9000, 3000, "#00000a")}, {"1-2", solid(0, 11000, "#00000b")}}),
       {{0, 9000, 1, 0xB, "1"}, {9000, 3000, 1, 0xA, "1"}, {0, 11000, 1, 0xB, "2"}}},
  };
  for (const auto& c : cases) expectRecords(c);
}

TEST(SharedProps, ShowsWithoutSharedPropsKeepTheirBytes) {
  // Each track's own records, times truncated one by one: zero-length OFF records
  // before clips that start inside the first millisecond, and gaps below one.
  const RecordsCase cases[] = {
      {"disjoint groups with gaps and fractional times",
       tracksDoc({{"1-2", clip(1000, 2500.7, "chase", R"("color":"#00000c")")},
                  {"3", solid(0.5, 100, "#00000a") + "," + solid(100.6, 50, "#00000b")}}),
       {{0, 1000, 0, 0, "1-2"},
        {1000, 2500, 6, 0xC, "1-2"},
        {3500, 6499, 0, 0, "1-2"},
        {0, 0, 0, 0, "3"},
        {0, 100, 1, 0xA, "3"},
        {100, 0, 0, 0, "3"},
        {100, 50, 1, 0xB, "3"},
        {150, 9849, 0, 0, "3"}}},
      {"tracks with equal records stay apart",
       tracksDoc({{"1", ""}, {"2", ""}}),
       {{0, 10000, 0, 0, "1"}, {0, 10000, 0, 0, "2"}}},
      {"a clip of no length inside another covers nothing",
       tracksDoc({{"1", solid(0, 2000, "#00000a") + "," + solid(500, 0, "#00000b")}}),
       {{0, 2000, 1, 0xA, "1"}, {500, 0, 1, 0xB, "1"}, {2000, 8000, 0, 0, "1"}}},
  };
  for (const auto& c : cases) expectRecords(c);
}

TEST(Records, ColoursSpeedWidthAndCodes) {
  // For alternate, colorA and colorB supply the two colours, but once color2 is present colorA no
  // longer counts and the first colour falls back to white. Other types ignore both. A missing or
  // empty color falls back to colorStart and then to white, whereas text that is not a colour
  // gives 0. Speed 0 or below means the default 50. Speed 2.3 * 50 lands just under 115 in binary
  // and truncates to 114. Width is not clamped: 1.5 * 255 = 382 keeps its low byte, 126.
  struct Case {
    std::string clip;
    uint8_t code, speed, width;
    uint32_t c1, c2;
  } cases[] = {
      {clip(0, 1, "alternate", R"("colorA":"#ff0000","colorB":"#0000ff")"), 18, 50, 0, 0xFF0000,
       0xFF},
      {clip(0, 1, "alternate", R"("colorA":"#ff0000","colorB":"#0000ff","color2":"#00ff00")"), 18,
       50, 0, 0xFFFFFF, 0xFF00},
      {clip(0, 1, "alternate", R"("colorB":"#0000ff","color":"#123456")"), 18, 50, 0, 0x123456,
       0xFF},
      {clip(0, 1, "solid", R"("colorA":"#ff0000","colorB":"#0000ff")"), 1, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "fire"), 12, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "solid", R"("colorStart":"#abcdef")"), 1, 50, 0, 0xABCDEF, 0},
      {clip(0, 1, "solid", R"("color":"","colorStart":"#abcdef")"), 1, 50, 0, 0xABCDEF, 0},
      {clip(0, 1, "solid", R"("color":"red")"), 1, 50, 0, 0, 0},
      {clip(0, 1, "nonsense"), 1, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "Solid"), 1, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":0)"), 6, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":-1)"), 6, 50, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":5.2)"), 6, 255, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":5.1)"), 6, 254, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":2.3)"), 6, 114, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":0.1)"), 6, 5, 0, 0xFFFFFF, 0},
      {clip(0, 1, "chase", R"("speed":1e300)"), 6, 255, 0, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":0.5)"), 10, 50, 127, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":0.01)"), 10, 50, 2, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":1)"), 10, 50, 255, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":1.5)"), 10, 50, 126, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":-0.1)"), 10, 50, 0xE7, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":1e300)"), 10, 50, 0xFF, 0xFFFFFF, 0},
      {clip(0, 1, "scanner", R"("width":-1e300)"), 10, 50, 0x00, 0xFFFFFF, 0},
  };
  for (const auto& c : cases) {
    Result r = generateOk(oneTrack("1", c.clip));
    // The clip starts at 0, so no gap record comes first and record 0 is the clip itself.
    Rec rec = recordAt(r.Bytes, 0);
    EXPECT_EQ(std::make_tuple(rec.code, rec.speed, rec.width, rec.c1, rec.c2),
              std::make_tuple(c.code, c.speed, c.width, c.c1, c.c2))
        << c.clip;
  }
  // Every type key maps to its own code.
  const std::pair<const char*, int> codes[] = {
      {"solid", 1},      {"flash", 2},   {"strobe", 3},   {"rainbow", 4},  {"rainbowHold", 5},
      {"chase", 6},      {"wipe", 9},    {"scanner", 10}, {"meteor", 11},  {"fire", 12},
      {"heartbeat", 13}, {"glitch", 14}, {"energy", 15},  {"sparkle", 16}, {"breathe", 17},
      {"alternate", 18}, {"", 1},        {"audio", 1}};
  // Unknown keys, the empty string among them, fall back to code 1, the code of solid.
  for (const auto& [type, code] : codes) EXPECT_EQ(getEffectCode(type), code) << type;
}

TEST(Records, ShowLength) {
  // Only a positive length is taken, with its fraction dropped. Zero, negative, null and missing
  // values all mean 60000.
  struct Case {
    std::string settings;
    uint32_t tail;
  } cases[] = {{R"("showDuration":90000)", 90000}, {R"("showDuration":0)", 60000},
               {R"("showDuration":-5)", 60000},    {"", 60000},
               {R"("showDuration":null)", 60000},  {R"("showDuration":1234.9)", 1234}};
  for (const auto& c : cases) {
    Result r = generateOk(oneTrack("1", "", c.settings));
    ASSERT_EQ(r.EventCount, 1u);
    EXPECT_EQ(recordAt(r.Bytes, 0).duration, c.tail) << c.settings;
  }
}

TEST(Records, OutOfRangeTimesAreSaturated) {
  // Negative and huge times have defined results instead of wrapping.
  Result r = generateOk(oneTrack("1", clip(1e300, 1e300, "solid")));
  ASSERT_EQ(r.EventCount, 2u);
  Rec gap = recordAt(r.Bytes, 0);
  // The gap before the clip would last 1e300 ms and is capped at 0xFFFFFFFF, which is also where
  // the clip starts, so the two records still meet without overlapping.
  EXPECT_EQ(std::make_tuple(gap.start, gap.duration, gap.code),
            std::make_tuple(0u, 0xFFFFFFFFu, uint8_t(0)));
  Rec huge = recordAt(r.Bytes, 1);
  EXPECT_EQ(std::make_tuple(huge.start, huge.duration), std::make_tuple(0xFFFFFFFFu, 0xFFFFFFFFu));

  // Casting a double that is out of range or NaN to an integer is undefined in C++, so the limits
  // have to be applied before the cast. Values below 0 and NaN become 0; 4294967295 and above
  // become 0xFFFFFFFF.
  const std::pair<double, uint32_t> times[] = {
      {0, 0},
      {2500.7, 2500},
      {-0.5, 0},
      {-1e300, 0},
      {4294967294.9, 4294967294u},
      {4294967295.0, 0xFFFFFFFFu},
      {1e20, 0xFFFFFFFFu},
      {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::nan(""), 0}};
  for (const auto& [in, want] : times) EXPECT_EQ(timeToU32(in), want) << in;
  // NaN takes the same speed as a missing one, 50, while a NaN width becomes 0.
  EXPECT_EQ(speedByte(std::nan("")), 50);
  EXPECT_EQ(widthByte(std::nan("")), 0);
  EXPECT_EQ(widthByte(std::numeric_limits<double>::infinity()), 0xFF);
}

TEST(Cues, Block) {
  const std::string base = R"({"propGroups":[],"tracks":[],"cues":)";
  // The block appears once any cue is enabled and has a time, even if its ID is not A to D; then
  // all four slots stay unset. For a repeated ID the first usable cue wins, and a disabled one is
  // passed over. Unlike clip times, cue times wrap: 4294967297 is 2^32 + 1 and is stored as 1.
  struct Case {
    const char* cues;
    bool block;
    std::array<uint32_t, 4> times;
  } cases[] = {
      {R"([{"id":"A","timeMs":100,"enabled":false}])", false, {}},
      {R"([{"id":"A","enabled":true},{"id":"B","timeMs":null,"enabled":true}])", false, {}},
      {R"([{"id":"C","timeMs":7,"enabled":true}])", true, {kCueUnset, kCueUnset, 7, kCueUnset}},
      {R"([{"id":"D","timeMs":1,"enabled":true},{"id":"D","timeMs":2,"enabled":true},{"id":"A","timeMs":0,"enabled":true}])",
       true,
       {0, kCueUnset, kCueUnset, 1}},
      {R"([{"id":"D","timeMs":1,"enabled":false},{"id":"D","timeMs":2,"enabled":true}])",
       true,
       {kCueUnset, kCueUnset, kCueUnset, 2}},
      {R"([{"id":"E","timeMs":5,"enabled":true},{"id":"a","timeMs":5,"enabled":true}])",
       true,
       {kCueUnset, kCueUnset, kCueUnset, kCueUnset}},
      {R"([{"id":"B","timeMs":4294967297,"enabled":true}])",
       true,
       {kCueUnset, 1, kCueUnset, kCueUnset}},
  };
  for (const auto& c : cases) {
    Result r = generateOk(base + c.cues + "}");
    ASSERT_EQ(r.Bytes.size(), c.block ? 1840u : 1808u) << c.cues;
    if (!c.block) continue;
    EXPECT_EQ(u32At(r.Bytes, 1808), kCueMagic);
    EXPECT_EQ(u16At(r.Bytes, 1812), 1);
    EXPECT_EQ(u16At(r.Bytes, 1814), 4);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(u32At(r.Bytes, 1816 + 4 * i), c.times[i]) << c.cues << " cue " << i;
    EXPECT_EQ(slice(r.Bytes, 1832, 8), std::vector<uint8_t>(8, 0));
  }
}

// The list cases themselves are shared with the page's reader: prop_id_lists_test.cpp.
TEST(Readers, CalculateMask) {
  // Props 1 and 32 are the lowest and highest bits of the first word, 33 opens the second word and
  // 224 is the top bit of the seventh.
  EXPECT_EQ(calculateMask("1,32,33,224"), (Mask{0x80000001u, 1, 0, 0, 0, 0, 0x80000000u}));
  EXPECT_TRUE(isMaskEmpty(calculateMask("10-5")));
  EXPECT_EQ(calculateMask("1-224"), (Mask{~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u}));
}

TEST(Readers, ParseColor) {
  // One leading # is optional, and the rest must be hex digits whose value fits in 32 bits;
  // anything else yields 0. Leading zeros do not count towards the limit, so #00000000ff is 0xFF.
  // Short forms are not expanded: #FFF is 0xFFF, not white.
  const std::pair<const char*, uint32_t> cases[] = {
      {"#ff8800", 0xFF8800},
      {"FF8800", 0xFF8800},
      {"#FFF", 0xFFF},
      {"red", 0},
      {"", 0},
      {"#", 0},
      {"#FFFFFFFF", 0xFFFFFFFF},
      {"#123456789", 0},
      {"#00000000ff", 0xFF},
      {"##ff", 0},
      {"#12345G", 0},
      {"#-1", 0},
      {"#0x12", 0},
      {"# 12", 0},
      {"#aBcDeF", 0xABCDEF},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseColor(text), want) << text;
}

TEST(Decoding, RejectsValuesThatDoNotFit) {
  // Integer fields accept only integer notation, so 1e3 and 2.0 fail although their values are
  // whole, and 9223372036854775808 is one past the signed 64-bit maximum. The ledCount and
  // brightness directly under settings are checked against 16 and 8 bits, whereas the profile
  // fields accept larger numbers and truncate them.
  const char* docs[] = {
      "",
      "{",
      "[]",
      "\"text\"",
      "{} {}",
      R"({"cues":[{"id":"A","timeMs":1234.5,"enabled":true}]})",
      R"({"cues":[{"id":"A","timeMs":1e3,"enabled":true}]})",
      R"({"cues":[{"id":"A","timeMs":"5","enabled":true}]})",
      R"({"cues":[{"id":"A","timeMs":5,"enabled":"yes"}]})",
      R"({"cues":[{"id":"A","timeMs":9223372036854775808}]})",
      R"({"settings":{"profiles":[{"id":"p","ledCount":1.5}]}})",
      R"({"settings":{"profiles":[{"id":"p","ledType":"1"}]}})",
      R"({"settings":{"profiles":[{"id":"p","colorOrder":true}]}})",
      R"({"settings":{"profiles":[{"id":"p","brightnessCap":2.0}]}})",
      R"({"settings":{"profiles":[{"id":5}]}})",
      R"({"settings":{"ledCount":65536}})",
      R"({"settings":{"ledCount":-1}})",
      R"({"settings":{"brightness":256}})",
      R"({"settings":{"showDuration":"60000"}})",
      R"({"settings":{"patch":{"5":7}}})",
      R"({"settings":{"patch":[]}})",
      R"({"settings":[]})",
      R"({"tracks":{}})",
      R"({"tracks":[5]})",
      R"({"tracks":[{"clips":[{"startTime":"0"}]}]})",
      R"({"tracks":[{"clips":[{"startTime":1e999}]}]})",
      R"({"tracks":[{"clips":[{"props":{"speed":"fast"}}]}]})",
      R"({"tracks":[{"clips":[{"props":{"color":255}}]}]})",
      R"({"tracks":[{"groupId":1}]})",
      R"({"propGroups":[{"ids":[1,2]}]})",
  };
  // The lengths are passed explicitly because a string built from the bare literal would end at
  // the first NUL.
  for (std::string doc : {std::string("{}\0", 3), std::string("{\"a\":\"x\0y\"}", 11)}) {
    Outcome out = GenerateFromJSON(doc);
    EXPECT_NE(out.error.find("NUL"), std::string::npos) << out.error;
  }
  for (const char* doc : docs) {
    Outcome out = GenerateFromJSON(doc);
    EXPECT_FALSE(out.ok()) << doc;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The prefix is 30 characters long.
    EXPECT_EQ(out.error.rfind("failed to parse project JSON: ", 0), 0u) << out.error;
    EXPECT_GT(out.error.size(), 31u) << "the reader's message follows the prefix";
    EXPECT_TRUE(out.result.Bytes.empty()) << doc;
  }
  // The path in the message counts from 0, so it points at the second clip of the second track.
  Outcome out = GenerateFromJSON(R"({"tracks":[{},{"clips":[{},{"startTime":"x"}]}]})");
  EXPECT_NE(out.error.find("tracks[1].clips[1].startTime"), std::string::npos) << out.error;
}

TEST(Decoding, AcceptsWhatTheRecordsHold) {
  // Null stands for an absent value even inside arrays, -0 is a valid integer, unknown keys may
  // hold anything, and a UTF-8 byte order mark before the document is skipped. "Tracks" is an
  // unknown key because matching is case-sensitive.
  const char* docs[] = {
      R"({"settings":{"ledCount":65535,"brightness":255,"profiles":[{"ledCount":-9223372036854775808}]}})",
      R"({"cues":[{"id":"A","timeMs":-0,"enabled":true}],"unknown":{"deep":[1,2.5,"x"]}})",
      R"({"tracks":[null,{"type":null,"clips":[null]}],"propGroups":[null],"settings":{"patch":{"1":null}}})",
      R"({"Tracks":"ignored, keys match exactly","tracks":[{"startTime":"ignored on a track"}]})",
      "\xEF\xBB\xBF{}",
  };
  for (const char* doc : docs) generateOk(doc);
}

TEST(Decoding, RepeatedKeysKeepTheLastValue) {
  Result r = generateOk(
      R"({"settings":{"showDuration":1000,"showDuration":2000},)"
      R"("propGroups":[{"id":"g","ids":"1"}],"tracks":[{"type":"audio","groupId":"g","type":"led"}]})");
  // Had the first type won, the track would be audio and there would be no record at all.
  ASSERT_EQ(r.EventCount, 1u);
  EXPECT_EQ(recordAt(r.Bytes, 0).duration, 2000u);
}

TEST(Limits, EventCountFitsTheHeader) {
  // n contiguous one-millisecond clips from 0 write n records plus the tail.
  auto doc = [](int clips) {
    std::string c;
    c.reserve(static_cast<size_t>(clips) * 40);
    for (int i = 0; i < clips; ++i) {
      if (i) c += ',';
      c += R"({"startTime":)" + std::to_string(i) + R"(,"duration":1})";
    }
    // The show length must lie beyond the last clip, otherwise there would be no tail and the
    // count would be one lower. With it, 65534 clips give 65535 records, the most a 16-bit count
    // can hold, and one more clip must fail.
    return oneTrack("1", c, R"("showDuration":100000000)");
  };
  Result ok = generateOk(doc(65534));
  EXPECT_EQ(ok.EventCount, 65535u);
  EXPECT_EQ(ok.Bytes.size(), 1808u + 48u * 65535u);

  Outcome over = GenerateFromJSON(doc(65535));
  EXPECT_FALSE(over.ok());
  EXPECT_NE(over.error.find("65535"), std::string::npos) << over.error;
  EXPECT_TRUE(over.result.Bytes.empty());
}

TEST(Helpers, SortClipsIsStableAndWriteEventIs48Bytes) {
  std::vector<Clip> clips(4);
  clips[0].startTime = 5;
  clips[0].type = "a";
  clips[1].startTime = 1;
  clips[1].type = "b";
  clips[2].startTime = 1;
  clips[2].type = "c";
  clips[3].startTime = 0;
  clips[3].type = "d";
  std::vector<Clip> sorted = sortClips(clips);
  std::string order;
  for (const auto& c : sorted) order += c.type;
  EXPECT_EQ(order, "dbca");
  EXPECT_EQ(clips[0].type, "a") << "input left as it was";

  std::vector<uint8_t> buf;
  // The distinct argument values make swapped fields visible: start comes out as 4, 3, 2, 1,
  // duration as 5, then code, speed and width as 6, 7 and 8, the reserved zero, and the first
  // colour low byte first.
  writeEvent(buf, 0x01020304, 5, 6, 7, 8, 0x00AABBCC, 9, Mask{1, 2, 3, 4, 5, 6, 0x80000000u});
  ASSERT_EQ(buf.size(), 48u);
  EXPECT_EQ(slice(buf, 0, 16), hex({4, 3, 2, 1, 5, 0, 0, 0, 6, 7, 8, 0, 0xCC, 0xBB, 0xAA, 0}));
  EXPECT_EQ(slice(buf, 44, 4), hex({0, 0, 0, 0x80}));
  EXPECT_EQ(bingen::detail::min(3, -2), -2);
}

TEST(Robustness, DeepNestingIsAnErrorOrACompileNotACrash) {
  // Deep enough that a reader using one stack frame per level could exhaust the stack and take the
  // whole test run down. The first two documents also fail because the root must be an object.
  const size_t depth = 100000;
  const struct {
    std::string doc;
    bool ok;
  } cases[] = {
      {std::string(depth, '[') + std::string(depth, ']'), false},
      {std::string(depth, '['), false},
      // An unknown key is passed over however deep it nests.
      {"{\"extra\":" + std::string(depth, '[') + std::string(depth, ']') + "}", true},
  };
  for (const auto& c : cases) {
    Outcome out = GenerateFromJSON(c.doc);
    EXPECT_EQ(out.ok(), c.ok) << out.error;
    if (!c.ok) EXPECT_EQ(out.error.rfind("failed to parse project JSON: ", 0), 0u) << out.error;
  }
}

TEST(Robustness, MutatedDocumentsNeverMisbehave) {
  // Byte-level mutations of a document with every kind of field; each run either
  // fails with the parse prefix or produces a consistent file (checked by generateOk).
  std::string base = kDefaultProject;
  // The added clips reach paths the plain project does not: the second starts before 0, lasts
  // longer than 32 bits can hold and overlaps the chase, so the merging of clips runs as well.
  base.replace(
      base.find(R"("clips": [], "groupId": "g_all")"), 31,
      R"("clips": [{"type":"chase","startTime":1000,"duration":2500.7,"props":{"color":"#00ff00",)"
      R"("speed":1.5,"width":0.1}},{"type":"alternate","startTime":-3,"duration":1e10,)"
      R"("props":{"colorA":"#f00","colorB":"#00f"}}], "groupId": "g_all")");
  // A fixed seed makes the 3000 documents the same on each run, so a failure can be reproduced.
  // The arithmetic relies on unsigned wraparound, and the low 8 bits are dropped because in a
  // generator modulo 2^32 they repeat after short cycles.
  uint32_t state = 12345;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const char alphabet[] = "0123456789-+.eE,:{}[]\" nul#";
  int parsed = 0;
  for (int i = 0; i < 3000; ++i) {
    std::string doc = base;
    for (int m = 1 + next() % 4; m > 0; --m) {
      size_t at = next() % doc.size();
      switch (next() % 3) {
        case 0:
          // The - 1 leaves out the literal's terminating NUL, so no NUL byte is put into a
          // document.
          doc[at] = alphabet[next() % (sizeof alphabet - 1)];
          break;
        case 1:
          doc.erase(at, 1 + next() % 3);
          break;
        default:
          doc.insert(at, 1, alphabet[next() % (sizeof alphabet - 1)]);
          break;
      }
      // An empty document would make the next modulo by doc.size() a division by zero.
      if (doc.empty()) doc = "{";
    }
    Outcome out = GenerateFromJSON(doc);
    if (out.ok()) {
      ++parsed;
      const auto& b = out.result.Bytes;
      // The size is asserted first because u16At reads without a bounds check.
      ASSERT_GE(b.size(), kEventsOffset);
      ASSERT_EQ(u16At(b, 6), out.result.EventCount);
    } else {
      ASSERT_EQ(out.error.rfind("failed to parse project JSON: ", 0), 0u) << out.error;
    }
  }
  // Guards against a run in which nearly every mutation fails to parse and the checks on
  // successful output are hardly exercised.
  EXPECT_GT(parsed, 100) << "some mutations still decode";
}
