// Decoding of project JSON text into the generator's input records.
//
// Rules: keys that are not listed are ignored; keys match exactly (case matters);
// a missing key or JSON null leaves a field at its zero value; a repeated key is
// decoded again over the same field (the last one wins for values and lists,
// objects and maps merge). Values of the wrong JSON type fail. Integer fields take
// only integer literals (no fraction, no exponent) within the field's range.
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <string>
#include <unordered_map>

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
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "boolean";
    case rapidjson::kObjectType: return "object";
    case rapidjson::kArrayType: return "array";
    case rapidjson::kStringType: return "string";
    case rapidjson::kNumberType: return "number";
  }
  return "value";
}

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
        return list(m, p, out.propGroups,
                    [&](const Value& e, const Path& ep, PropGroup& g) { return propGroup(e, ep, g); });
      }
      if (n == "tracks") {
        return list(m, p, out.tracks,
                    [&](const Value& e, const Path& ep, Track& t) { return track(e, ep, t); });
      }
      if (n == "cues") {
        return list(m, p, out.cues, [&](const Value& e, const Path& ep, Cue& c) { return cue(e, ep, c); });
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
  // A leading UTF-8 byte order mark (as some editors save files) is skipped.
  if (json.size() >= 3 && json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(json.data(), json.size());
  if (doc.HasParseError()) {
    error = std::string("json: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
            " (at offset " + std::to_string(doc.GetErrorOffset()) + ")";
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
