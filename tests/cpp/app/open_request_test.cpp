// Project files handed to the program from outside: kept by the App, taken by
// the page once, read by id with the same checks as the Open dialog's file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app.h"
#include "bindings.h"
#include "fake_host.h"
#include "json_text.h"
#include "test_util.h"

using glowbard::App;
using testutil::FakeHost;
using testutil::TempDir;

namespace {

// Follows a project file from outside the program into the page. requestOpen records a path and
// announces it, TakeOpenRequest gives the page an id and a file name, and LoadRequestedProject
// turns that id into the project. The calls depend on that order: an id reads nothing before it is
// taken and nothing more once it has been read. The fixture supplies a started App, a FakeHost
// that collects events and dialogs, and a saved harbour.glw to open.
const std::string kJson = R"({"version":"1.0.0","name":"Harbour","tracks":[]})";

class OpenRequestTest : public ::testing::Test {
 protected:
  // The project is saved through the App itself, so the later loads read a real archive. An empty
  // temporary path stops the test before anything is written.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    app->startup(&host);
    ASSERT_EQ(app->SaveProjectToPath(dir / "harbour.glw", kJson, {}), "Saved");
  }
  TempDir dir;
  FakeHost host;
  // Declared last so that it is destroyed first, while the host whose address startup received
  // still exists.
  std::unique_ptr<App> app = glowbard::NewApp();
};

TEST_F(OpenRequestTest, ARequestIsAnnouncedTakenOnceAndReadById) {
  app->requestOpen(dir / "harbour.glw");
  ASSERT_EQ(host.events().size(), 1u);
  EXPECT_EQ(host.events()[0].name, "project:open-request");
  // The event carries no path or id, so the page has to call TakeOpenRequest to learn what was
  // requested.
  EXPECT_EQ(host.events()[0].argumentJson, "null");

  const glowbard::OpenRequest taken = app->TakeOpenRequest();
  EXPECT_NE(taken.Id, 0u);
  EXPECT_EQ(taken.Name, "harbour.glw");
  // Id 0 is the answer when no request is waiting, which is why a real id must differ from 0.
  EXPECT_EQ(app->TakeOpenRequest().Id, 0u) << "taken only once";

  const glowbard::LoadResponse r = app->LoadRequestedProject(std::to_string(taken.Id));
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(r.ProjectJson, kJson);
  EXPECT_EQ(r.FilePath, dir / "harbour.glw");
  ASSERT_TRUE(r.AudioFiles.has_value());
  EXPECT_TRUE(host.dialogs().empty()) << "no dialog is shown";
  EXPECT_EQ(app->LoadRequestedProject(std::to_string(taken.Id)).Error, "Cancelled")
      << "read only once";
}

TEST_F(OpenRequestTest, OnlyTheTakenIdReadsAFile) {
  app->requestOpen(dir / "harbour.glw");
  // A fresh App numbers its first request 1, so the number is right here and only the missing take
  // makes the read fail.
  EXPECT_EQ(app->LoadRequestedProject("1").Error, "Cancelled") << "pending, not yet taken";
  const uint64_t id = app->TakeOpenRequest().Id;
  // With id 1 these are the empty text, 0, 2, 1x, a 1 after a space, and -1: the text must match
  // the id exactly, not merely parse to it.
  for (const std::string& other :
       {std::string(""), std::string("0"), std::to_string(id + 1), std::to_string(id) + "x",
        " " + std::to_string(id), std::string("-1")}) {
    const glowbard::LoadResponse r = app->LoadRequestedProject(other);
    EXPECT_EQ(r.Error, "Cancelled") << other;
    EXPECT_EQ(r.ProjectJson, "") << other;
  }
  // The refused tries above did not use up the request; the right id still reads the file.
  EXPECT_EQ(app->LoadRequestedProject(std::to_string(id)).Error, "");
}

TEST_F(OpenRequestTest, ANewerRequestReplacesThePendingOneAndATakenOne) {
  ASSERT_EQ(app->SaveProjectToPath(dir / "second.glw", kJson, {}), "Saved");
  app->requestOpen(dir / "harbour.glw");
  app->requestOpen(dir / "second.glw");
  const glowbard::OpenRequest first = app->TakeOpenRequest();
  EXPECT_EQ(first.Name, "second.glw");
  EXPECT_EQ(app->TakeOpenRequest().Id, 0u);

  // Declined (never read), then another launch: the page is offered only the new one.
  app->requestOpen(dir / "harbour.glw");
  const glowbard::OpenRequest second = app->TakeOpenRequest();
  EXPECT_EQ(second.Name, "harbour.glw");
  EXPECT_EQ(app->LoadRequestedProject(std::to_string(first.Id)).Error, "Cancelled");
  EXPECT_EQ(app->LoadRequestedProject(std::to_string(second.Id)).FilePath, dir / "harbour.glw");
  // Each requestOpen is announced, even the one replaced before the page took it.
  EXPECT_EQ(host.events().size(), 3u);
}

TEST_F(OpenRequestTest, BadFilesGiveTheOpenErrorsAndNothingElse) {
  std::ofstream(dir / "notes.glw") << "plain text, not an archive";
  const std::string missing = dir / "missing.glw";
  // A path with no file, a file that is no archive, and a folder.
  for (const std::string& path : {missing, dir / "notes.glw", dir.path()}) {
    app->requestOpen(path);
    const uint64_t id = app->TakeOpenRequest().Id;
    const glowbard::LoadResponse r = app->LoadRequestedProject(std::to_string(id));
    EXPECT_NE(r.Error, "") << path;
    // Cancelled is the answer to an id that does not count; this id was taken properly, so the
    // error has to come from the file.
    EXPECT_NE(r.Error, "Cancelled") << path;
    EXPECT_EQ(r.ProjectJson, "") << path;
    EXPECT_FALSE(r.AudioFiles.has_value()) << path;
    EXPECT_EQ(r.FilePath, "") << path;
  }
}

TEST_F(OpenRequestTest, ThePageCallsBothMethodsByName) {
  auto none = glowbard::CallBoundMethod(*app, "TakeOpenRequest", "[]");
  ASSERT_TRUE(none.ok) << none.error;
  EXPECT_EQ(none.json, R"({"id":0,"name":""})");

  app->requestOpen(dir / "harbour.glw");
  auto taken = glowbard::CallBoundMethod(*app, "TakeOpenRequest", "[]");
  ASSERT_TRUE(taken.ok) << taken.error;
  EXPECT_EQ(taken.json, R"({"id":1,"name":"harbour.glw"})");
  auto loaded = glowbard::CallBoundMethod(*app, "LoadRequestedProject", R"(["1"])");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  std::string quoted;  // the path as JSON writes it (Windows paths have backslashes)
  glowbard::platform::AppendJsonString(quoted, dir / "harbour.glw");
  EXPECT_NE(loaded.json.find(R"("filePath":)" + quoted), std::string::npos);
  // The id travels as JSON text, so a bare number fails the call itself instead of returning a
  // Cancelled response.
  EXPECT_FALSE(glowbard::CallBoundMethod(*app, "LoadRequestedProject", "[1]").ok);
}

}  // namespace
