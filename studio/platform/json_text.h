// JSON string literals for texts built by hand (results and events of the
// bound methods). The same escapes as RapidJSON's writer: \" \\ \b \f \n \r \t
// and \u00XX for the other control characters; everything else, UTF-8
// included, is copied as it is.
#pragma once

#include <string>
#include <string_view>

namespace glowbard::platform {

// Appends `text` to `out` as a quoted JSON string.
void AppendJsonString(std::string& out, std::string_view text);

// `text` as a quoted JSON string.
std::string JsonString(std::string_view text);

}  // namespace glowbard::platform
