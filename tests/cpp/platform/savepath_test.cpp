// Save-path rules in both flavours.
#include "savepath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using glowbard::platform::CleanPath;
using glowbard::platform::PathFlavour;
using glowbard::platform::validateSavePath;

namespace {

// The allow-list is part of each row, so one path can be refused under one list and accepted under
// another, as show.bin is. Refused rows leave wantPath as "" because check does not compare it.
struct Case {
  const char* path;
  std::vector<std::string> allowed;
  const char* wantPath;   // when valid
  const char* wantError;  // "" when valid
};

// The flavour is an argument, so both tables run on either system. A failed EXPECT does not stop
// the loop, hence the path in each message.
void check(const std::vector<Case>& cases, PathFlavour flavour) {
  for (const Case& c : cases) {
    auto r = validateSavePath(c.path, c.allowed, flavour);
    EXPECT_EQ(r.error, c.wantError) << "path: " << c.path;
    if (*c.wantError == '\0') EXPECT_EQ(r.path, c.wantPath) << "path: " << c.path;
  }
}

// Rows that pass {} in its place show that an empty list accepts any extension, and also a name
// without one.
const std::vector<std::string> kGlw = {".glw"};

// C:show.glw lacks the separator after the drive and \shows\show.glw lacks the drive, so both are
// refused like a bare name. In C:\shows\..\..\show.glw the first .. removes shows and the second
// is dropped at the root, which leaves C:\show.glw.
TEST(ValidateSavePath, WindowsRules) {
  check(
      {
          // Traversal: ".." inside a name is refused although it stays in the folder.
          {R"(C:\shows\My..Show.glw)", kGlw, "", "path contains invalid traversal sequences"},
          {R"(C:\shows\a\..\b.glw)", kGlw, R"(C:\shows\b.glw)", ""},
          // Extension: case-insensitive, taken after the last separator only.
          {R"(C:\shows\show.GLW)", kGlw, R"(C:\shows\show.GLW)", ""},
          {R"(C:\shows.old\show)", kGlw, "", "invalid file extension"},
          {R"(C:\shows\show.bin)", kGlw, "", "invalid file extension"},
          {R"(C:\shows\show.bin)", {".bin", ".glw"}, R"(C:\shows\show.bin)", ""},
          {R"(C:\shows.old\show)", {}, R"(C:\shows.old\show)", ""},
          // Absolute or not.
          {"show.glw", kGlw, "", "path must be absolute"},
          {R"(C:show.glw)", kGlw, "", "path must be absolute"},
          {R"(\shows\show.glw)", kGlw, "", "path must be absolute"},
          {R"(\\server\share\show.glw)", kGlw, R"(\\server\share\show.glw)", ""},
          {"", kGlw, "", "path cannot be empty"},
          {"", {}, "", "path cannot be empty"},
          // Normalising: separators, repeats, "." elements, trailing separator,
          // ".." at the root.
          {"C:/shows//./show.glw", kGlw, R"(C:\shows\show.glw)", ""},
          {R"(C:\shows\sub\)", {}, R"(C:\shows\sub)", ""},
          {R"(C:\..\shows\show.glw)", kGlw, R"(C:\shows\show.glw)", ""},
          {R"(C:\shows\..\..\show.glw)", kGlw, R"(C:\show.glw)", ""},
          // Relative paths keep their leading ".." and fail as relative first.
          {R"(..\show.glw)", kGlw, "", "path must be absolute"},
      },
      PathFlavour::Windows);
}

// The extension is judged on the cleaned path: show.glw/ first loses its trailing slash and then
// passes. A name that is nothing but .glw counts as having that extension.
TEST(ValidateSavePath, PosixRules) {
  check(
      {
          {"/home/u/shows/My..Show.glw", kGlw, "", "path contains invalid traversal sequences"},
          {"/home/u/shows/a/../b.glw", kGlw, "/home/u/shows/b.glw", ""},
          {"/home/u/show.GLW", kGlw, "/home/u/show.GLW", ""},
          {"/home/u/shows.old/show", kGlw, "", "invalid file extension"},
          {"/home/u/.glw", kGlw, "/home/u/.glw", ""},
          {"show.glw", kGlw, "", "path must be absolute"},
          {"./show.glw", kGlw, "", "path must be absolute"},
          {"//home///u/./show.glw/", kGlw, "/home/u/show.glw", ""},
          {"/../../etc/show.glw", kGlw, "/etc/show.glw", ""},
          {"", kGlw, "", "path cannot be empty"},
          // A backslash is an ordinary character here, but still ends the
          // part searched for the extension.
          {R"(/home/u/a.glw\b)", kGlw, "", "invalid file extension"},
      },
      PathFlavour::Posix);
}

TEST(ValidateSavePath, NulByteIsRefusedBeforeItCanShortenThePath) {
  // The explicit length keeps the bytes behind the NUL: 16 for /home/u/show.glw, 1 for the NUL and
  // 4 for .txt make 21. Because .txt is on the allow-list, the extension cannot be the ground for
  // the refusal.
  const std::string path("/home/u/show.glw\0.txt", 21);
  EXPECT_EQ(validateSavePath(path, {".txt"}, PathFlavour::Posix).error,
            "path contains invalid characters");
}

// A relative path that cancels out becomes "." and not an empty string. In a/../../b the first ..
// cancels a and the second has nothing left to cancel, so it stays in front of b. C: without a
// separator gains a dot and stays relative to its drive, while C:/ keeps its root.
TEST(CleanPath, EdgeForms) {
  struct {
    const char* in;
    PathFlavour flavour;
    const char* want;
  } cases[] = {
      {"", PathFlavour::Posix, "."},
      {"/", PathFlavour::Posix, "/"},
      {"a/b/../..", PathFlavour::Posix, "."},
      {"a/../../b", PathFlavour::Posix, "../b"},
      {"/a/./b/", PathFlavour::Posix, "/a/b"},
      {"C:", PathFlavour::Windows, "C:."},
      {"C:/", PathFlavour::Windows, R"(C:\)"},
      {R"(C:\a\..)", PathFlavour::Windows, R"(C:\)"},
      {R"(\\srv\share\a\..\b)", PathFlavour::Windows, R"(\\srv\share\b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in, c.flavour), c.want) << c.in;
}

}  // namespace
