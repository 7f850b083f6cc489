#include "base64.h"

namespace glowbard::platform {
namespace {

int value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool illegal(size_t at, std::string& error) {
  error = "illegal base64 data at input byte " + std::to_string(at);
  return false;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  const size_t n = text.size();
  for (size_t q = 0; q < n; q += 4) {
    int v[4];
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const size_t at = q + k;
      if (at >= n) return illegal(n, error);  // truncated quantum
      const char c = text[at];
      if (c == '=') {
        // Padding only in the last two places of the last quantum, and once it
        // starts, only padding follows.
        if (k < 2 || q + 4 != n) return illegal(at, error);
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return illegal(at, error);
      v[k] = value(c);
      if (v[k] < 0) return illegal(at, error);
    }
    const uint32_t bits =
        (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    out.push_back(uint8_t(bits >> 16));
    if (pad < 2) out.push_back(uint8_t(bits >> 8));
    if (pad < 1) out.push_back(uint8_t(bits));
  }
  return true;
}

}  // namespace glowbard::platform
