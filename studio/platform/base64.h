// Standard base64 (RFC 4648 alphabet, padded), decoded strictly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glowbard::platform {

// Decodes padded standard base64. Any character outside the alphabet
// (including white space), a length that is not a multiple of four or padding
// anywhere but at the end fails with "illegal base64 data at input byte N",
// N being the offset of the first offending character.
bool DecodeBase64(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace glowbard::platform
