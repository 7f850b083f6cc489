// Decoding of project JSON text into the generator's input records.
//
// Rules: keys that are not listed are ignored; keys match exactly (case matters);
// a missing key or JSON null leaves a field at its zero value; a repeated key is
// decoded again over the same field (the last one wins for values and lists,
// objects and maps merge). Values of the wrong JSON type fail. Integer fields take
// only integer literals (no fraction, no exponent) within the field's range.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bingen.h"

namespace bingen {

namespace {

using rapidjson::Value;

// Where in the document a value sits, built only when an error is reported.
struct Path {
  const Path* parent;
  const char* key;  // member name, or nullptr for an array element
  size_t index;

  std::string str() const {
    std::string head = parent ? parent->str() : std::string();
    if (key) return head.empty() ? std::string(key) : head + "." + key;
    return head + "[" + std::to_string(index) + "]";
  }
};

const char* kindOf(const Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return "boolean";
    case rapidjson::kObjectType:
      return "object";
    case rapidjson::kArrayType:
      return "array";
    case rapidjson::kStringType:
      return "string";
    case rapidjson::kNumberType:
      return "number";
  }
  return "value";
}

// Forwards parse events to the document, converting number literals itself:
// integer literals that fit 64 bits stay integers, everything else becomes a
// correctly rounded double. Keeps fractional and exponent forms recognisable
// (they are always doubles), which the whole-number fields rely on.
class NumberConverter {
 public:
  explicit NumberConverter(rapidjson::Document& d) : d_(d) {}
  std::string error;

  bool Null() { return d_.Null(); }
  bool Bool(bool b) { return d_.Bool(b); }
  bool Int(int i) { return d_.Int(i); }
  bool Uint(unsigned u) { return d_.Uint(u); }
  bool Int64(int64_t i) { return d_.Int64(i); }
  bool Uint64(uint64_t u) { return d_.Uint64(u); }
  bool Double(double v) { return d_.Double(v); }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return d_.String(s, n, copy); }
  bool StartObject() { return d_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return d_.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) { return d_.EndObject(n); }
  bool StartArray() { return d_.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return d_.EndArray(n); }

  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    const char* end = s + n;
    bool integral = true;
    for (const char* p = s; p < end; ++p) {
      if (*p == '.' || *p == 'e' || *p == 'E') {
        integral = false;
        break;
      }
    }
    if (integral) {
      if (*s == '-') {
        int64_t v;
        auto r = std::from_chars(s, end, v);
        if (r.ec == std::errc() && r.ptr == end) return d_.Int64(v);
      } else {
        uint64_t v;
        auto r = std::from_chars(s, end, v);
        if (r.ec == std::errc() && r.ptr == end) return d_.Uint64(v);
      }
      // Too long for 64 bits: kept as a double, like any other large number.
    }
    double v;
    if (!parseDouble(s, n, v)) {
      error = "Number too big to be stored in double.";
      return false;
    }
    return d_.Double(v);
  }

 private:
  // Correctly rounded conversion of a JSON number literal. Overflow fails;
  // underflow gives zero (or the nearest subnormal). The fast path is
  // from_chars where the library has it for doubles; strtod, also correctly
  // rounded, handles the rest and the out-of-range cases.
  static bool parseDouble(const char* s, size_t n, double& out) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    auto r = std::from_chars(s, s + n, out);
    if (r.ec == std::errc() && r.ptr == s + n) return true;
#endif
    char small[64];
    std::string big;
    const char* z = s;
    if (n < sizeof small) {
      std::memcpy(small, s, n);
      small[n] = '\0';
      z = small;
    } else {
      big.assign(s, n);
      z = big.c_str();
    }
    out = std::strtod(z, nullptr);
    return !std::isinf(out);
  }

  rapidjson::Document& d_;
};

// Where the library converts decimal text to double quickly (from_chars), numbers
// reach the converter as text; elsewhere (the WebAssembly build's library)
// RapidJSON's own full-precision conversion is faster than strtod. Both round
// correctly, so both builds read every number alike. The parse is iterative: a
// document nested however deep needs no more stack than a flat one.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag |
                                 rapidjson::kParseNumbersAsStringsFlag |
                                 rapidjson::kParseIterativeFlag;
#else
constexpr unsigned kParseFlags = rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag |
                                 rapidjson::kParseIterativeFlag;
#endif

// RapidJSON's SSE2 scanning reads 16 aligned bytes at a time, past the
// terminating NUL; the buffer has room for that.
constexpr size_t kScanPadding = 16;

class Decoder {
 public:
  std::string error;

  bool fail(const Path& at, const std::string& what) {
    error = "json: cannot decode " + (at.parent || at.key ? at.str() : std::string("document")) +
            ": " + what;
    return false;
  }

  bool wrongType(const Path& at, const Value& v, const char* expected) {
    return fail(at, std::string("expected ") + expected + ", got " + kindOf(v));
  }

  bool text(const Value& v, const Path& at, std::string& out) {
    if (v.IsNull()) return true;
    if (!v.IsString()) return wrongType(at, v, "a string");
    out.assign(v.GetString(), v.GetStringLength());
    return true;
  }

  bool number(const Value& v, const Path& at, double& out) {
    if (v.IsNull()) return true;
    if (!v.IsNumber()) return wrongType(at, v, "a number");
    out = v.GetDouble();
    return true;
  }

  bool boolean(const Value& v, const Path& at, bool& out) {
    if (v.IsNull()) return true;
    if (!v.IsBool()) return wrongType(at, v, "a boolean");
    out = v.GetBool();
    return true;
  }

  // Whole number within [lo, hi]; fractional and exponent forms are refused.
  bool whole(const Value& v, const Path& at, int64_t lo, int64_t hi, int64_t& out) {
    if (!v.IsNumber()) return wrongType(at, v, "a whole number");
    if (v.IsDouble()) {
      return fail(at, "expected a whole number, got " + formatDouble(v.GetDouble()));
    }
    if (!v.IsInt64()) return fail(at, "number " + std::to_string(v.GetUint64()) + " out of range");
    int64_t n = v.GetInt64();
    if (n < lo || n > hi) return fail(at, "number " + std::to_string(n) + " out of range");
    out = n;
    return true;
  }

  bool i64(const Value& v, const Path& at, int64_t& out) {
    if (v.IsNull()) return true;
    return whole(v, at, INT64_MIN, INT64_MAX, out);
  }

  template <typename T>
  bool unsignedField(const Value& v, const Path& at, int64_t max, T& out) {
    if (v.IsNull()) return true;
    int64_t n;
    if (!whole(v, at, 0, max, n)) return false;
    out = static_cast<T>(n);
    return true;
  }

  // Calls fn(name, value, path) for each member of an object; null is an empty object.
  template <typename Fn>
  bool members(const Value& v, const Path& at, Fn&& fn) {
    if (v.IsNull()) return true;
    if (!v.IsObject()) return wrongType(at, v, "an object");
    for (auto it = v.MemberBegin(); it != v.MemberEnd(); ++it) {
      std::string_view name(it->name.GetString(), it->name.GetStringLength());
      if (!fn(name, it->value, at)) return false;
    }
    return true;
  }

  // Decodes a list, replacing what the field held; null is an empty list.
  template <typename T, typename Fn>
  bool list(const Value& v, const Path& at, std::vector<T>& out, Fn&& element) {
    out.clear();
    if (v.IsNull()) return true;
    if (!v.IsArray()) return wrongType(at, v, "an array");
    out.resize(v.Size());
    for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
      Path p{&at, nullptr, i};
      if (!element(v[i], p, out[i])) return false;
    }
    return true;
  }

  bool clipProps(const Value& v, const Path& at, ClipProps& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "color") return text(m, p, out.color);
      if (n == "color2") return text(m, p, out.color2);
      if (n == "colorA") return text(m, p, out.colorA);
      if (n == "colorB") return text(m, p, out.colorB);
      if (n == "colorStart") return text(m, p, out.colorStart);
      if (n == "speed") return number(m, p, out.speed);
      if (n == "width") return number(m, p, out.width);
      return true;
    });
  }

  bool clip(const Value& v, const Path& at, Clip& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "startTime") return number(m, p, out.startTime);
      if (n == "duration") return number(m, p, out.duration);
      if (n == "type") return text(m, p, out.type);
      if (n == "props") return clipProps(m, p, out.props);
      return true;
    });
  }

  bool track(const Value& v, const Path& at, Track& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "type") return text(m, p, out.type);
      if (n == "groupId") return text(m, p, out.groupId);
      if (n == "clips") {
        return list(m, p, out.clips,
                    [&](const Value& e, const Path& ep, Clip& c) { return clip(e, ep, c); });
      }
      return true;
    });
  }

  bool propGroup(const Value& v, const Path& at, PropGroup& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "id") return text(m, p, out.id);
      if (n == "name") return text(m, p, out.name);
      if (n == "ids") return text(m, p, out.ids);
      return true;
    });
  }

  bool profile(const Value& v, const Path& at, HardwareProfile& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "id") return text(m, p, out.id);
      if (n == "name") return text(m, p, out.name);
      if (n == "assignedIds") return text(m, p, out.assignedIds);
      if (n == "ledCount") return i64(m, p, out.ledCount);
      if (n == "ledType") return i64(m, p, out.ledType);
      if (n == "colorOrder") return i64(m, p, out.colorOrder);
      if (n == "brightnessCap") return i64(m, p, out.brightnessCap);
      return true;
    });
  }

  bool cue(const Value& v, const Path& at, Cue& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "id") return text(m, p, out.id);
      if (n == "enabled") return boolean(m, p, out.enabled);
      if (n == "timeMs") {
        if (m.IsNull()) {
          out.timeMs.reset();
          return true;
        }
        int64_t t = 0;
        if (!whole(m, p, INT64_MIN, INT64_MAX, t)) return false;
        out.timeMs = t;
      }
      return true;
    });
  }

  bool patch(const Value& v, const Path& at,
             std::vector<std::pair<std::string, std::string>>& out) {
    std::unordered_map<std::string, size_t> where;
    for (size_t i = 0; i < out.size(); ++i) where[out[i].first] = i;
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      std::string value;
      if (!text(m, p, value)) return false;
      std::string key(n);
      auto it = where.find(key);
      if (it != where.end()) {
        out[it->second].second = std::move(value);
      } else {
        where.emplace(key, out.size());
        out.emplace_back(std::move(key), std::move(value));
      }
      return true;
    });
  }

  bool settings(const Value& v, const Path& at, Settings& out) {
    return members(v, at, [&](std::string_view n, const Value& m, const Path& parent) {
      Path p{&parent, n.data(), 0};
      if (n == "ledCount") return unsignedField(m, p, 0xFFFF, out.ledCount);
      if (n == "brightness") return unsignedField(m, p, 0xFF, out.brightness);
      if (n == "showDuration") return number(m, p, out.showDuration);
      if (n == "profiles") {
        return list(m, p, out.profiles, [&](const Value& e, const Path& ep, HardwareProfile& h) {
          return profile(e, ep, h);
        });
      }
      if (n == "patch") return patch(m, p, out.patch);
      return true;
    });
  }

  bool project(const Value& v, Project& out) {
    Path root{nullptr, nullptr, 0};
    return members(v, root, [&](std::string_view n, const Value& m, const Path&) {
      Path p{nullptr, n.data(), 0};
      if (n == "settings") return settings(m, p, out.settings);
      if (n == "propGroups") {
        return list(m, p, out.propGroups, [&](const Value& e, const Path& ep, PropGroup& g) {
          return propGroup(e, ep, g);
        });
      }
      if (n == "tracks") {
        return list(m, p, out.tracks,
                    [&](const Value& e, const Path& ep, Track& t) { return track(e, ep, t); });
      }
      if (n == "cues") {
        return list(m, p, out.cues,
                    [&](const Value& e, const Path& ep, Cue& c) { return cue(e, ep, c); });
      }
      return true;
    });
  }

  static std::string formatDouble(double d) {
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }
};

}  // namespace

bool DecodeProject(std::string_view json, Project& out, std::string& error) {
  // In-place parsing of a private copy: several times faster than copying every
  // string into the document, and the copy is released when decoding ends.
  std::unique_ptr<char[]> buffer(new char[json.size() + kJsonPadding]);
  std::memcpy(buffer.get(), json.data(), json.size());
  return DecodeProjectInPlace(buffer.get(), json.size(), out, error);
}

bool DecodeProjectInPlace(char* text, size_t len, Project& out, std::string& error) {
  static_assert(kJsonPadding >= 1 + kScanPadding, "room for the NUL and the scanner");
  std::memset(text + len, 0, kJsonPadding);
  // A leading UTF-8 byte order mark (as some editors save files) is skipped.
  if (len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    len -= 3;
  }
  // A raw NUL byte is never valid JSON; refusing it here also keeps the
  // NUL-terminated in-place parse below from stopping early.
  if (const void* nul = std::memchr(text, 0, len)) {
    error = "json: invalid NUL byte (at offset " +
            std::to_string(static_cast<const char*>(nul) - text) + ")";
    return false;
  }
  rapidjson::Document doc;
  NumberConverter converter(doc);
  rapidjson::InsituStringStream stream(text);
  rapidjson::ParseResult result;
  auto parse = [&](rapidjson::Document& handlerDoc) {
    (void)handlerDoc;
    rapidjson::Reader reader;
    result = reader.Parse<kParseFlags>(stream, converter);
    return !result.IsError();
  };
  doc.Populate(parse);
  if (result.IsError()) {
    if (result.Code() == rapidjson::kParseErrorTermination && !converter.error.empty()) {
      error = "json: " + converter.error + " (at offset " + std::to_string(result.Offset()) + ")";
    } else {
      error = std::string("json: ") + rapidjson::GetParseError_En(result.Code()) + " (at offset " +
              std::to_string(result.Offset()) + ")";
    }
    return false;
  }
  Decoder d;
  out = Project{};
  if (!d.project(doc, out)) {
    error = d.error;
    return false;
  }
  return true;
}

}  // namespace bingen
