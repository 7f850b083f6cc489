// JSON string literals written by hand match RapidJSON's writer byte for byte,
// so results built either way read the same in the page.
#include "json_text.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

std::string rapidjsonString(const std::string& text) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return std::string(buf.GetString(), buf.GetSize());
}

TEST(JsonString, MatchesRapidJsonForEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string cases[] = {"", "plain", "say \"hi\"\\", "tab\tline\n", all, "ä €", "a\0b"};
  for (const std::string& text : cases) {
    EXPECT_EQ(glowbard::platform::JsonString(text), rapidjsonString(text)) << text;
  }
  std::string out = "[";
  glowbard::platform::AppendJsonString(out, "x\x01");
  EXPECT_EQ(out, "[\"x\\u0001\"");
}

}  // namespace
