// glowbard-compile: compiles a project document into show.bin.
//
//   glowbard-compile INPUT -o OUTPUT
//
// INPUT is a project JSON file, a project archive (.glw, whose project.json is
// compiled), or - for standard input (either kind). On success the file
// OUTPUT holds exactly the generator's bytes, the event count is printed and the
// exit status is 0. On any failure OUTPUT is left untouched (the bytes go to a
// temporary file beside it that replaces it only when complete), the error is
// printed on standard error and the exit status is 1 (2 for bad usage).

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "bingen.h"
#include "files.h"
#include "glw_archive.h"

namespace {

const char* const kUsage =
    "usage: glowbard-compile INPUT -o OUTPUT\n"
    "  INPUT   project JSON file or .glw project archive, or - to read standard input\n"
    "  OUTPUT  show.bin file to write\n";

bool readAll(const std::string& path, std::string& out, std::string& error) {
  if (path == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    if (std::cin.bad()) {
      error = "cannot read standard input";
      return false;
    }
    out = ss.str();
    return true;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = "cannot read " + path;
    return false;
  }
  return true;
}

// A project archive: named *.glw, or content that starts as a ZIP file does
// (a local header or, when empty, the end record); JSON never starts with "PK".
bool isArchive(const std::string& path, const std::string& bytes) {
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".glw" || bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("PK\x05\x06", 0) == 0;
}

// Replaces the archive bytes in `text` with its project.json.
bool extractProject(std::string& text, std::string& error) {
  glowbard::archive::ProjectArchive a = glowbard::archive::ReadProjectArchiveBytes(
      reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (!a.ok()) {
    error = a.error;
    return false;
  }
  if (!a.hasProjectJson) {
    error = "the archive holds no readable project.json";
    return false;
  }
  text = std::move(a.projectJson);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string input, output;
  bool haveInput = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "-o" || a == "--output") {
      if (i + 1 >= argc) {
        std::cerr << "glowbard-compile: -o needs a file name\n" << kUsage;
        return 2;
      }
      output = argv[++i];
    } else if (!haveInput && (a == "-" || a.empty() || a[0] != '-')) {
      input = a;
      haveInput = true;
    } else {
      std::cerr << "glowbard-compile: unexpected argument " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!haveInput || output.empty()) {
    std::cerr << kUsage;
    return 2;
  }

  std::string json, error;
  if (!readAll(input, json, error)) {
    std::cerr << "glowbard-compile: " << error << "\n";
    return 1;
  }
  if (isArchive(input, json) && !extractProject(json, error)) {
    std::cerr << "glowbard-compile: " << input << ": " << error << "\n";
    return 1;
  }
  bingen::Outcome out = bingen::GenerateFromJSON(json);
  if (!out.ok()) {
    std::cerr << "glowbard-compile: " << out.error << "\n";
    return 1;
  }
  if (!glowbard::platform::WriteFileAtomic(output, out.result.Bytes, error)) {
    std::cerr << "glowbard-compile: " << error << "\n";
    return 1;
  }
  std::cout << out.result.EventCount << " events, " << out.result.Bytes.size()
            << " bytes written to " << output << "\n";
  return 0;
}
