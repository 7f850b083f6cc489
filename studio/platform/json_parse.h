// Reading JSON that comes from outside the program (page messages, call
// arguments): parsed iteratively, so no input nests deep enough to exhaust the
// stack, and refused beyond kMaxJsonDepth levels, so that code walking the
// document afterwards (writers, copies) cannot either.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <string>
#include <string_view>

namespace glowbard::platform {

constexpr unsigned kMaxJsonDepth = 256;

namespace detail {

// Forwards to the document's own handler, counting open arrays and objects.
template <typename Handler>
struct DepthLimited {
  Handler& h;
  unsigned depth = 0;
  bool tooDeep = false;

  bool open() {
    if (++depth <= kMaxJsonDepth) return true;
    tooDeep = true;
    return false;
  }
  bool Null() { return h.Null(); }
  bool Bool(bool b) { return h.Bool(b); }
  bool Int(int i) { return h.Int(i); }
  bool Uint(unsigned u) { return h.Uint(u); }
  bool Int64(int64_t i) { return h.Int64(i); }
  bool Uint64(uint64_t u) { return h.Uint64(u); }
  bool Double(double d) { return h.Double(d); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) {
    return h.RawNumber(s, n, copy);
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return h.String(s, n, copy); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return h.Key(s, n, copy); }
  bool StartObject() { return open() && h.StartObject(); }
  bool EndObject(rapidjson::SizeType n) {
    --depth;
    return h.EndObject(n);
  }
  bool StartArray() { return open() && h.StartArray(); }
  bool EndArray(rapidjson::SizeType n) {
    --depth;
    return h.EndArray(n);
  }
};

}  // namespace detail

// Parses `text` into `doc`. On failure returns false with a message such as
// "Missing a comma or ']' after an array element. (at offset 7)" or
// "nesting deeper than 256 levels (at offset 256)".
inline bool ParseJson(std::string_view text, rapidjson::Document& doc, std::string& error) {
  rapidjson::ParseResult result;
  bool tooDeep = false;
  auto parse = [&](rapidjson::Document& handler) {
    detail::DepthLimited<rapidjson::Document> limited{handler};
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::Reader reader;
    result = reader.Parse<rapidjson::kParseIterativeFlag>(bytes, limited);
    tooDeep = limited.tooDeep;
    return !result.IsError();
  };
  doc.SetNull();
  doc.Populate(parse);
  if (!result.IsError()) return true;
  doc.SetNull();
  const std::string at = " (at offset " + std::to_string(result.Offset()) + ")";
  error = tooDeep ? "nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels" + at
                  : rapidjson::GetParseError_En(result.Code()) + at;
  return false;
}

}  // namespace glowbard::platform
