// Standard base64 (RFC 4648 alphabet, padded), the one codec of the back end
// and the generator's WebAssembly module. Decoding is strict: only the
// alphabet, no white space, padding only at the very end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glowbard::platform {

constexpr size_t EncodedLength(size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes EncodedLength(size) characters to `out`. Whole groups of three bytes
// encode on their own, so a caller may encode a buffer in pieces whose sizes
// are multiples of three.
void EncodeBase64(const uint8_t* in, size_t size, char* out);
std::string EncodeBase64(const uint8_t* in, size_t size);
inline std::string EncodeBase64(const std::vector<uint8_t>& bytes) {
  return EncodeBase64(bytes.data(), bytes.size());
}

// Length that valid padded base64 `text` decodes to; false when its length is
// not a multiple of four.
bool DecodedLength(std::string_view text, size_t& bytes);

// Decodes one piece of a longer text: `text` is a multiple of four characters,
// "=" may stand only in the last two places of the last quantum, and only when
// `final` (the piece ends the text). Writes to `out` (room for text.size() / 4
// * 3 bytes) and sets `written`; false on anything else.
bool DecodeBase64Piece(std::string_view text, bool final, uint8_t* out, size_t& written);

// Decodes a whole text. Any character outside the alphabet (including white
// space), a length that is not a multiple of four or padding anywhere but at
// the end fails with "illegal base64 data at input byte N", N being the offset
// of the first offending character.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace glowbard::platform
