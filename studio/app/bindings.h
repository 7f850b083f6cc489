// Calling App methods by name with JSON arguments, as the desktop bridge does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app.h"

namespace glowbard {

struct CallResult {
  bool ok = false;
  std::string json;   // the method's result as JSON text when ok
  std::string error;  // why the call could not be made (unknown method, bad arguments)
};

// Names of the App methods the page may call, in a stable order.
std::vector<std::string> BoundMethodNames();

// Calls `method` with the JSON array `argumentsJson`. Methods report their own
// failures inside their results; `ok` is false only when the call itself is
// wrong: an unknown method, arguments that are not a JSON array, or arguments
// of the wrong number or type.
CallResult CallBoundMethod(const App& app, std::string_view method, std::string_view argumentsJson);

}  // namespace glowbard
