// The archive reader against randomly damaged archives: every outcome is a
// result (an error text or a loaded project), never a crash, a hang or a leak
// of file descriptors.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#endif
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "glw_archive.h"
#include "zip_builder.h"

using glowbard::archive::ReadProjectArchiveBytes;
using testutil::ZipBuilder;
using testutil::ZipEntry;

namespace {

int openDescriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return static_cast<int>(handles);
#else
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
#endif
}

// A small archive of every kind of entry the reader meets.
std::string seedArchive() {
  ZipEntry streamed{"audio/s.ogg", std::string(300, 'o'), 8};
  streamed.dataDescriptor = true;
  return ZipBuilder()
      .add("project.json", R"({"version":"1.0.0","name":"fuzz","tracks":[]})", 8)
      .add("audio/a.mp3", std::string(200, '\x55') + "tail", 8)
      .add("audio/b.wav", "RIFF0000WAVEfmt ", 0)
      .add(streamed)
      .add("audio/", "")
      .add("notes.txt", "hello", 0)
      .build();
}

TEST(ArchiveFuzz, RandomlyMutatedArchivesNeverCrashTheReader) {
  const std::string seed = seedArchive();
  ASSERT_TRUE(
      ReadProjectArchiveBytes(reinterpret_cast<const uint8_t*>(seed.data()), seed.size()).ok());

  std::mt19937 rng(20240611);
  const int fdsBefore = openDescriptors();
  int loaded = 0, refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string z = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      const size_t at = rng() % z.size();
      switch (rng() % 6) {
        case 0:
          z[at] = static_cast<char>(rng());
          break;  // random byte
        case 1:
          z[at] = static_cast<char>(z[at] ^ (1 << (rng() % 8)));
          break;  // bit flip
        case 2:
          z.resize(at + 1);
          break;  // truncate
        case 3:
          z.erase(at, 1 + rng() % 16);
          break;  // cut out
        case 4:
          z.insert(at, std::string(1 + rng() % 16, static_cast<char>(rng())));
          break;
        case 5: {  // a 32-bit field set to an extreme value
          const uint32_t v = (rng() % 2) ? 0xFFFFFFFFu : static_cast<uint32_t>(rng());
          for (int b = 0; b < 4 && at + b < z.size(); ++b)
            z[at + b] = static_cast<char>(v >> (8 * b));
          break;
        }
      }
      if (z.empty()) z = "P";
    }
    auto r = ReadProjectArchiveBytes(reinterpret_cast<const uint8_t*>(z.data()), z.size());
    if (r.ok()) {
      ++loaded;
      ASSERT_TRUE(r.audioFiles.has_value());
      for (const auto& [id, url] : *r.audioFiles) ASSERT_EQ(url.rfind("data:audio/", 0), 0u);
    } else {
      ++refused;
      ASSERT_FALSE(r.audioFiles.has_value());
    }
  }
  EXPECT_EQ(openDescriptors(), fdsBefore);
  // Both outcomes occur, so the mutations reach past the first check.
  EXPECT_GT(loaded, 100);
  EXPECT_GT(refused, 100);
}

}  // namespace
