// glowbard-compile: compiles a project document into show.bin.
//
//   glowbard-compile INPUT -o OUTPUT
//
// INPUT is a project JSON file, a project archive (.glw, whose project.json is
// compiled; its audio is never read), or - for standard input (either kind).
// Input is refused at once past its size limit: 16 MiB of project JSON (more
// than project.json may hold inside an archive), or an
// archive's own limits (500 MiB, project.json at most 10 MiB). On success the
// file OUTPUT holds exactly the generator's bytes, the event count is printed
// and the exit status is 0. On any failure OUTPUT is left untouched (the bytes
// go to a temporary file beside it that replaces it only when complete; a
// device is written in place), the error is printed on standard error and the
// exit status is 1 (2 for bad usage).

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "bingen.h"
#include "file_io.h"
#include "files.h"
#include "glw_archive.h"

namespace {

constexpr uint64_t kMaxJsonInputBytes = 16ull << 20;

const char* const kUsage =
    "usage: glowbard-compile INPUT -o OUTPUT\n"
    "  INPUT   project JSON file or .glw project archive, or - to read standard input\n"
    "  OUTPUT  show.bin file to write\n"
    "Limits: project JSON at most 16 MiB; a .glw archive at most 500 MiB, its\n"
    "project.json at most 10 MiB (its audio is not read).\n";

std::string mib(uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Reads `fd` to its end, refusing more than `limit` bytes; `out` may already
// hold the first bytes.
bool readLimited(int fd, const std::string& name, uint64_t limit, std::string& out,
                 std::string& error) {
  char buf[1 << 16];
  for (;;) {
    const int64_t n = glowbard::platform::ReadSome(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (out.size() + static_cast<size_t>(n) > limit) {
      error = name + " is larger than " + mib(limit) + ", the most this input may be";
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
}

// Reads the first bytes, up to 4, without going past the end.
bool readHead(int fd, const std::string& name, std::string& out, std::string& error) {
  char buf[4];
  size_t got = 0;
  while (got < sizeof buf) {
    const int64_t n = glowbard::platform::ReadSome(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out.assign(buf, got);
  return true;
}

// A project archive: named *.glw, or content that starts as a ZIP file does
// (a local header or, when empty, the end record); JSON never starts with "PK".
bool isArchive(const std::string& path, const std::string& head) {
  std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : "";
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".glw" || head.rfind("PK\x03\x04", 0) == 0 || head.rfind("PK\x05\x06", 0) == 0;
}

bool projectOf(const glowbard::archive::ProjectArchive& a, std::string& json, std::string& error) {
  if (!a.ok()) {
    error = a.error;
    return false;
  }
  if (!a.hasProjectJson) {
    error = "the archive holds no readable project.json";
    return false;
  }
  json = a.projectJson;
  return true;
}

// The project JSON named by `path` ("-": standard input).
bool readProject(const std::string& path, std::string& json, std::string& error) {
  const bool stdinInput = path == "-";
  const std::string name = stdinInput ? "standard input" : path;
  int fd = stdinInput ? 0 : glowbard::platform::OpenForReading(path);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) glowbard::platform::CloseFile(fd);
    }
  } closer{fd, !stdinInput};

  glowbard::platform::FileStatus st;
  if (!glowbard::platform::StatusOf(fd, st)) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  if (st.directory) {
    error = "cannot read " + name + ": " + std::strerror(EISDIR);
    return false;
  }
  std::string head;
  if (!readHead(fd, name, head, error)) return false;
  const bool archive = isArchive(stdinInput ? "" : path, head);
  const uint64_t limit = archive ? glowbard::archive::kMaxZipBytes : kMaxJsonInputBytes;
  if (st.regular && st.size > limit) {
    error = name + " is larger than " + mib(limit) + ", the most this input may be";
    return false;
  }
  glowbard::archive::ReadOptions projectOnly;
  projectOnly.audio = false;
  if (archive && st.regular && !stdinInput) {
    // A file is read in place: only its directory and project.json.
    const bool ok =
        projectOf(glowbard::archive::ReadProjectArchive(path, projectOnly), json, error);
    if (!ok) error = path + ": " + error;
    return ok;
  }
  std::string bytes = std::move(head);
  if (!readLimited(fd, name, limit, bytes, error)) return false;
  if (!archive) {
    json = std::move(bytes);
    return true;
  }
  const bool ok =
      projectOf(glowbard::archive::ReadProjectArchiveBytes(
                    reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), projectOnly),
                json, error);
  if (!ok) error = name + ": " + error;
  return ok;
}

int run(const std::vector<std::string>& argv) {
  std::string input, output;
  bool haveInput = false;
  const size_t argc = argv.size();
  for (size_t i = 1; i < argc; ++i) {
    const std::string& a = argv[i];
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
  if (!readProject(input, json, error)) {
    std::cerr << "glowbard-compile: " << error << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  // The last resort: whatever escapes is an error message and exit status 1,
  // never an abort.
  try {
    glowbard::platform::ReadStandardInputAsBytes();
    return run(glowbard::platform::CommandLineArguments(argc, argv));
  } catch (const std::exception& ex) {
    std::cerr << "Error: " << ex.what() << "\n";
  } catch (...) {
    std::cerr << "Error: unexpected failure\n";
  }
  return 1;
}
