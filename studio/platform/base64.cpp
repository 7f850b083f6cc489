/*
 * Turns bytes into padded base64 text and back, using two lookup tables that are each built on
 * first use and then only read. Encoding takes three bytes at a time through the pair table and
 * finishes a short tail with padding. Decoding works on whole groups of four characters, and its
 * piecewise form keeps no state between calls, so a caller can feed a long text in order and mark
 * the last piece as final. The whole-text decoder runs that form once and searches for the
 * offending offset only after a failure.
 */
#include "base64.h"

#include <array>
#include <cstring>

namespace glowbard::platform {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits: audio-sized data is most of
// what is encoded, and a table lookup per two characters halves the work.
using CharPair = std::array<char, 2>;
const std::array<CharPair, 4096>& pairTable() {
  static const std::array<CharPair, 4096> table = [] {
    std::array<CharPair, 4096> t{};
    // The index is 12 input bits, high six first: 77 is 1 and 13, giving "BN".
    for (unsigned i = 0; i < 4096; ++i) t[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return t;
  }();
  return table;
}

// Value of each character, or 0x80 for anything outside the alphabet.
const std::array<uint8_t, 256>& valueTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t;
    // Real values stop at 63, so bit 7 is free as a marker and survives OR-ing several lookups
    // together. '=' carries it too.
    t.fill(0x80);
    for (unsigned i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return t;
  }();
  return table;
}

// Offset of the first character that makes `text` invalid (the slow path,
// taken only to word the error).
size_t firstIllegal(std::string_view text) {
  const auto& value = valueTable();
  const size_t n = text.size();
  for (size_t q = 0; q < n; q += 4) {
    bool padding = false;
    for (size_t k = 0; k < 4; ++k) {
      const size_t at = q + k;
      // "QUI" runs out at offset 3 and reports 3, its length.
      if (at >= n) return n;  // truncated quantum
      const unsigned char c = static_cast<unsigned char>(text[at]);
      if (c == '=') {
        // Padding only in the last two places of the last quantum, and once
        // it starts, only padding follows.
        if (k < 2 || q + 4 != n) return at;
        padding = true;
        continue;
      }
      if (padding || (value[c] & 0x80)) return at;
    }
  }
  return n;
}

}  // namespace

// The caller provides four characters of room for every started group of three bytes; no
// terminating zero is written.
void EncodeBase64(const uint8_t* in, size_t size, char* out) {
  const auto& pairs = pairTable();
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // The bytes 4D 61 6E split into 4D6 and 16E, which give "TW" and "Fu".
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    std::memcpy(out, pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, pairs[v & 0xFFF].data(), 2);
    out += 4;
  }
  const size_t rest = size - i;
  if (rest == 1) {
    const uint32_t v = uint32_t(in[i]) << 16;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = '=';
    out[3] = '=';
  } else if (rest == 2) {
    const uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = kAlphabet[(v >> 6) & 63];
    out[3] = '=';
  }
}

std::string EncodeBase64(const uint8_t* in, size_t size) {
  std::string out(EncodedLength(size), '\0');
  EncodeBase64(in, size, out.data());
  return out;
}

bool DecodedLength(std::string_view text, size_t& bytes) {
  if (text.size() % 4 != 0) return false;
  size_t pad = 0;
  // A non-empty text has at least four characters here, so looking at the last two is in bounds.
  // "TQ==" gives 3 - 2 = 1 byte. The characters themselves are not checked.
  if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
  bytes = text.size() / 4 * 3 - pad;
  return true;
}

// On failure `written` stays 0, though `out` may already hold bytes of earlier groups. A piece
// that is not final may hold no padding.
bool DecodeBase64Piece(std::string_view text, bool final, uint8_t* out, size_t& written) {
  const auto& value = valueTable();
  const size_t n = text.size();
  written = 0;
  if (n % 4 != 0) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t full = final && n > 0 ? n - 4 : n;  // the last quantum may hold padding
  uint8_t* o = out;
  for (size_t q = 0; q < full; q += 4) {
    const uint8_t a = value[s[q]], b = value[s[q + 1]], c = value[s[q + 2]], d = value[s[q + 3]];
    if ((a | b | c | d) & 0x80) return false;
    const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
    o[0] = uint8_t(v >> 16);
    o[1] = uint8_t(v >> 8);
    o[2] = uint8_t(v);
    o += 3;
  }
  if (full < n) {
    const unsigned char* t = s + full;
    const uint8_t a = value[t[0]], b = value[t[1]];
    if ((a | b) & 0x80) return false;
    // "TQ==" has values 19 and 16, so its one byte is 76 | 1 = 77.
    if (t[2] == '=') {
      if (t[3] != '=') return false;
      *o++ = uint8_t((a << 2) | (b >> 4));
    } else {
      const uint8_t c = value[t[2]];
      if (c & 0x80) return false;
      if (t[3] == '=') {
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6);
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o += 2;
      } else {
        const uint8_t d = value[t[3]];
        if (d & 0x80) return false;
        const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | d;
        o[0] = uint8_t(v >> 16);
        o[1] = uint8_t(v >> 8);
        o[2] = uint8_t(v);
        o += 3;
      }
    }
  }
  written = static_cast<size_t>(o - out);
  return true;
}

bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  size_t written = 0;
  if (text.size() % 4 == 0) {
    // Room for the unpadded case; the resize after decoding trims what padding left unused.
    out.resize(text.size() / 4 * 3);
    if (DecodeBase64Piece(text, true, out.data(), written)) {
      out.resize(written);
      return true;
    }
  }
  out.clear();
  error = "illegal base64 data at input byte " + std::to_string(firstIllegal(text));
  return false;
}

}  // namespace glowbard::platform
