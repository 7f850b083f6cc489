// Calling App methods by name with JSON arguments, as the page does.
#include "bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "fake_host.h"

using glowbard::BoundMethodNames;
using glowbard::CallBoundMethod;

namespace {

TEST(Bindings, PageCallableMethods) {
  const auto names = BoundMethodNames();
  // Checks that these names are present, not that the list is complete, so adding a bound method
  // does not break the test.
  for (const char* name : {"RequestSavePath", "SaveBinary", "SaveBinaryData", "SaveTextFile"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
  // Back-end helpers are not reachable from the page.
  for (const char* name : {"generateBinaryBytes", "startup", "emitUploadStatus"}) {
    EXPECT_EQ(std::find(names.begin(), names.end(), name), names.end()) << name;
  }
}

TEST(Bindings, ResultsComeBackAsJSON) {
  testutil::FakeHost host;
  auto app = glowbard::NewApp();
  app->startup(&host);
  host.answer("/home/u/\"quoted\" show.glw");

  auto path = CallBoundMethod(*app, "RequestSavePath", "[]");
  ASSERT_TRUE(path.ok) << path.error;
  // The path is encoded again as a JSON string, so the quotes inside it come back escaped.
  EXPECT_EQ(path.json, R"("/home/u/\"quoted\" show.glw")");

  auto data = CallBoundMethod(*app, "SaveBinaryData", R"(["%%%%"])");
  // ok says that the call was carried out, not that the export worked: the method's own error text
  // is an ordinary result.
  ASSERT_TRUE(data.ok) << data.error;
  EXPECT_EQ(data.json, R"("Error decoding binary data: illegal base64 data at input byte 0")");
}

TEST(Bindings, MalformedCallsAreRefusedWithoutRunningTheMethod) {
  testutil::FakeHost host;
  auto app = glowbard::NewApp();
  app->startup(&host);
  struct {
    const char* method;
    const char* args;
    const char* error;
  } cases[] = {
      {"DeleteEverything", "[]", "unknown method App.DeleteEverything"},
      {"generateBinaryBytes", R"(["{}"])", "unknown method App.generateBinaryBytes"},
      {"SaveBinary", R"("{}")", "App.SaveBinary: arguments must be a JSON array"},
      {"SaveBinary", "[", "App.SaveBinary: arguments must be a JSON array"},
      {"SaveBinary", "[]", "App.SaveBinary takes 1 argument(s), got 0"},
      {"SaveBinary", R"(["{}", "x"])", "App.SaveBinary takes 1 argument(s), got 2"},
      {"SaveBinary", "[{}]", "App.SaveBinary: argument 1 must be a string"},
      {"SaveBinaryData", "[null]", "App.SaveBinaryData: argument 1 must be a string"},
      {"RequestSavePath", "[1]", "App.RequestSavePath takes 0 argument(s), got 1"},
  };
  // The cases follow the checks a call has to pass: a known name, a JSON array, the right number
  // of arguments, then a string in each place. Numbering in the messages starts at 1.
  for (const auto& c : cases) {
    auto r = CallBoundMethod(*app, c.method, c.args);
    EXPECT_FALSE(r.ok) << c.method << " " << c.args;
    EXPECT_EQ(r.error, c.error);
  }
  // Nesting past the parser's depth limit is refused, never a stack overflow.
  for (const std::string& deep :
       {std::string(1000000, '['), "[" + std::string(300, '[') + std::string(301, ']')}) {
    // The first text is never closed and would fail anyway. The second is balanced, 301 opening
    // and 301 closing brackets, so only the depth limit can refuse it.
    auto r = CallBoundMethod(*app, "SaveBinary", deep);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "App.SaveBinary: arguments must be a JSON array");
  }
  // SaveBinary, SaveBinaryData and RequestSavePath can all open a dialog; none did, so no refused
  // call got that far.
  EXPECT_TRUE(host.dialogs().empty());
}

}  // namespace
