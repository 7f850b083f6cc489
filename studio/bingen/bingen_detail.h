// The generator's building blocks, apart from its entry points so that the
// tests can check each rule on its own. Not for other callers: bingen.h is
// the interface.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "bingen.h"

namespace bingen::detail {

// Strict prop ID list reader: selected IDs (1..224) in the order met, repeats kept.
std::vector<int> parseIDRange(std::string_view text);
Mask calculateMask(std::string_view text);
bool isMaskEmpty(const Mask& mask);
// "#rrggbb" (any number of hex digits whose value fits 32 bits) -> value; 0 on failure.
uint32_t parseColor(std::string_view text);
uint8_t getEffectCode(std::string_view type);
std::vector<Clip> sortClips(const std::vector<Clip>& clips);
inline int64_t min(int64_t a, int64_t b) { return a < b ? a : b; }
void writeEvent(std::vector<uint8_t>& buf, uint32_t start, uint32_t duration, uint8_t code,
                uint8_t speed, uint8_t width, uint32_t color1, uint32_t color2, const Mask& mask);

// Reads a whole decimal number: optional sign then digits only (no blanks), within
// the 64-bit signed range. Used for single prop IDs, range bounds and patch keys.
bool parseWholeNumber(std::string_view text, int64_t& out);

// Number conversions with defined results for every input (see bingen.cpp).
uint32_t timeToU32(double ms);    // truncate; NaN and negatives 0; saturates at 2^32-1
uint8_t speedByte(double speed);  // speed <= 0 (or NaN) counts as 1.0; min(trunc(s*50), 255)
uint8_t widthByte(double width);  // low 8 bits of trunc(width*255), saturating to int64 first

}  // namespace bingen::detail
