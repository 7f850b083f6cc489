// libFuzzer target: arbitrary bytes as a project archive, read from memory
// and from a file. Both readers must give the same result.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "glw_archive.h"

namespace {

// Aborting makes libFuzzer report the input as a crash and keep it. Unlike assert, this check
// stays active when NDEBUG is defined.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

// The file is created on the first call and reused for all later inputs of the process; its unique
// name keeps parallel fuzzers apart.
const std::string& scratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/glowbard-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    require(fd >= 0, "a scratch file");
    close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using glowbard::archive::ProjectArchive;
  const ProjectArchive inMemory = glowbard::archive::ReadProjectArchiveBytes(data, size);

  const std::string& path = scratchFile();
  // Truncating matters because the file is reused: 10 bytes written over an earlier 100 would
  // otherwise leave 90 old ones behind, and the readers would see different input.
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  require(fd >= 0, "the scratch file opens");
  require(write(fd, data, size) == static_cast<ssize_t>(size), "the scratch file takes the input");
  close(fd);
  const ProjectArchive fromFile = glowbard::archive::ReadProjectArchive(path);

  require(inMemory.error == fromFile.error, "both readers fail alike");
  require(inMemory.hasProjectJson == fromFile.hasProjectJson, "both find project.json");
  require(inMemory.projectJson == fromFile.projectJson, "both read project.json alike");
  require(inMemory.audioFiles == fromFile.audioFiles, "both read the audio alike");
  // The audio was found equal above, so this also settles whether fromFile has audio.
  require(inMemory.ok() == inMemory.audioFiles.has_value(), "audio is there exactly on success");
  return 0;
}
