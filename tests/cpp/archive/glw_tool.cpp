// glw_tool: calls an App method by name, as the desktop bridge does, for tests
// that run outside the C++ test binary (the page's tests in tests/js).
//
//   glw_tool METHOD [DIALOG_ANSWER] < ARGUMENTS_JSON
//
// Prints the method's JSON result. Every dialog the method opens answers
// DIALOG_ANSWER ("" when absent: cancelled). Exit status 2 when the call
// itself is refused (unknown method, bad arguments). LoadProject's audio,
// which the App answers by address (held for the page to fetch, and gone with
// this process), is printed as the data URLs of the bytes those addresses name.
#include <iostream>
#include <iterator>
#include <string>

#include "app.h"
#include "bindings.h"
#include "glw_archive.h"

namespace {

class ScriptedHost : public glowbard::HostContext {
 public:
  explicit ScriptedHost(std::string answer) : answer_(std::move(answer)) {}
  glowbard::DialogAnswer SaveFileDialog(const glowbard::SaveDialogOptions&) override {
    return {answer_, ""};
  }
  glowbard::DialogAnswer OpenFileDialog(const glowbard::OpenDialogOptions&) override {
    return {answer_, ""};
  }
  glowbard::DialogAnswer OpenDirectoryDialog(const std::string&) override { return {answer_, ""}; }
  void Emit(const std::string&, const std::string&) override {}

 private:
  std::string answer_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: glw_tool METHOD [DIALOG_ANSWER] < ARGUMENTS_JSON\n";
    return 2;
  }
  std::string args(std::istreambuf_iterator<char>(std::cin), {});
  ScriptedHost host(argc == 3 ? argv[2] : "");
  auto app = glowbard::NewApp();
  app->startup(&host);
  if (std::string(argv[1]) == "LoadProject") {
    glowbard::LoadResponse loaded = app->LoadProject();
    if (loaded.AudioFiles) {
      for (auto& [id, value] : *loaded.AudioFiles) {
        const auto held = app->audio().Find(value);
        if (held && held->bytes) value = glowbard::archive::DataUrlOf(*held);
      }
    }
    std::cout << glowbard::ToJSON(loaded);
    return 0;
  }
  glowbard::CallResult r = glowbard::CallBoundMethod(*app, argv[1], args.empty() ? "[]" : args);
  if (!r.ok) {
    std::cerr << r.error << "\n";
    return 2;
  }
  std::cout << r.json;
  return 0;
}
