// Strict standard base64 decoding.
#include "base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using glowbard::platform::DecodeBase64;

namespace {

TEST(DecodeBase64, AcceptsPaddedStandardText) {
  struct {
    const char* text;
    // Built from a plain literal, so an expected value holding a zero byte would be cut short
    // there.
    std::string bytes;
  } cases[] = {
      {"", ""},        {"Zg==", "f"},          {"Zm8=", "fo"},
      {"Zm9v", "foo"}, {"Zm9vYmFy", "foobar"}, {"+/+/", "\xfb\xff\xbf"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(DecodeBase64(c.text, out, error)) << c.text << ": " << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
}

// Offsets count from zero. Text that stops mid-group reports its own length ("Zg" gives 2), while
// misplaced padding in "Zg==Zg==" reports the first '=' at 2, not the data after it at 4.
TEST(DecodeBase64, RejectsAnythingElseNamingTheOffendingByte) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"Zg", "illegal base64 data at input byte 2"},          // unpadded
      {"Zm9vY", "illegal base64 data at input byte 5"},       // truncated quantum
      {"Zm9v\nYmFy", "illegal base64 data at input byte 4"},  // white space
      {"Zm9v YmFy", "illegal base64 data at input byte 4"},
      {"Zm-v", "illegal base64 data at input byte 2"},  // URL alphabet
      {"Zm_v", "illegal base64 data at input byte 2"},
      {"Z===", "illegal base64 data at input byte 1"},      // too much padding
      {"Zg==Zg==", "illegal base64 data at input byte 2"},  // padding in the middle
      {"Zg=a", "illegal base64 data at input byte 3"},      // data after padding
      {"====", "illegal base64 data at input byte 0"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(DecodeBase64(c.text, out, error)) << c.text;
    // The whole message is compared, so its wording is fixed along with the offset.
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// One leftover byte gives two digits and "==", two give three digits and "=". The bytes ff fe fd
// split into 63, 63, 59, 61, which are "//79".
TEST(EncodeBase64, PadsEveryLengthModThree) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe\xfd", "//79"}};
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(glowbard::platform::EncodeBase64(std::vector<uint8_t>(in.begin(), in.end())), want);
  }
}

TEST(DecodeBase64, RoundTripsTheEncoding) {
  std::vector<uint8_t> bytes(1000);
  // 37 is odd, so the low byte takes all 256 values before repeating.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
  // 999 is 333 whole groups without padding; 1000 leaves one byte over.
  for (size_t len : {0, 1, 2, 3, 4, 999, 1000}) {
    std::vector<uint8_t> in(bytes.begin(), bytes.begin() + len), out;
    std::string error;
    ASSERT_TRUE(DecodeBase64(glowbard::platform::EncodeBase64(in), out, error)) << error;
    EXPECT_EQ(out, in) << "length " << len;
  }
}

}  // namespace
