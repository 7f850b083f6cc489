// The folder the file dialogs open in: the folder of the project file last
// chosen, while it exists.
#include "dialog_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

using glowbard::shell::ProjectFolder;

namespace {

TEST(DialogFolder, NothingChosenYetLeavesTheFolderToGtk) {
  ProjectFolder folder;
  EXPECT_EQ(folder.StartFolder(), "");
}

TEST(DialogFolder, OnlyAProjectFileChosenWithAnAbsolutePathMovesTheFolder) {
  testutil::TempDir shows;
  testutil::TempDir music;
  ProjectFolder folder;
  folder.Note(shows / "concert.glw", "*.glw");
  EXPECT_EQ(folder.StartFolder(), shows.path());
  // An exported binary, a cancelled dialog and a relative name change nothing.
  folder.Note(music / "show.bin", "*.bin");
  folder.Note("", "*.glw");
  folder.Note("concert.glw", "*.glw");
  EXPECT_EQ(folder.StartFolder(), shows.path());
  folder.Note(music / "other.glw", "*.glw");
  EXPECT_EQ(folder.StartFolder(), music.path());
  folder.Note("/top.glw", "*.glw");
  EXPECT_EQ(folder.StartFolder(), "/");
}

TEST(DialogFolder, AFolderThatHasGoneIsNotOffered) {
  ProjectFolder folder;
  {
    testutil::TempDir shows;
    folder.Note(shows / "concert.glw", "*.glw");
    ASSERT_EQ(folder.StartFolder(), shows.path());
  }
  EXPECT_EQ(folder.StartFolder(), "");
}

}  // namespace
