// Recovery journals kept by the back end: appended and read back whole, put in
// place, listed, removed with their audio; names and hashes that could reach
// outside the folder are refused; the bound methods answer the same; a project
// file is kept as NAME.glw.bak before auto-save first overwrites it.
#include "recovery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "bindings.h"
#include "test_util.h"

using glowbard::RecoveryStore;
using testutil::TempDir;

namespace {

// Checks journals kept in a folder both through what the store answers and through the bytes on
// disk, which this helper reads in binary mode. Text is appended or replaced under an id, read
// back as JSON, listed with its size and removed together with its audio. Calls that change
// something answer OK or a text starting with Error, while reads return an object with text and
// error. The last tests go through an App on such a folder, for the bound method names and for the
// backup made beside a project file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The accepted shape of a hash: 64 characters, lower case. The refused ones below each break one
// part of it.
const std::string kHash(64, 'a');

TEST(RecoveryStore, AppendsReplacesReadsListsAndRemoves) {
  TempDir dir;
  RecoveryStore store(dir / "recovery");
  EXPECT_EQ(store.List(), "[]");
  EXPECT_EQ(store.Read("j1"), R"({"text":"","error":"no such journal"})");
  ASSERT_EQ(store.Append("j1", "one\n"), "OK");
  ASSERT_EQ(store.Append("j1", "two \xC3\xA9\n"), "OK");
  // The line feeds come back escaped, while the two UTF-8 bytes of the accented letter pass
  // through unchanged.
  EXPECT_EQ(store.Read("j1"), "{\"text\":\"one\\ntwo \xC3\xA9\\n\",\"error\":\"\"}");
  EXPECT_EQ(slurp(dir / "recovery/j1.journal"), "one\ntwo \xC3\xA9\n");
  ASSERT_EQ(store.Replace("j1", "snapshot\n"), "OK");
  EXPECT_EQ(slurp(dir / "recovery/j1.journal"), "snapshot\n");
  ASSERT_EQ(store.PutAudio("j1", kHash, "data:audio/wav;base64,AAAA"), "OK");
  EXPECT_EQ(store.GetAudio("j1", kHash), R"({"text":"data:audio/wav;base64,AAAA","error":""})");
  const std::string list = store.List();
  // Size counts bytes: snapshot has 8 and the line feed makes 9. The comparison stops before the
  // time, which differs from run to run.
  EXPECT_NE(list.find(R"("id":"j1","size":9,"modified":)"), std::string::npos) << list;
  EXPECT_EQ(store.Remove("j1"), "OK");
  EXPECT_EQ(store.List(), "[]");
  // Audio is stored per journal, so removing j1 took this recording with it.
  EXPECT_EQ(store.GetAudio("j1", kHash), R"({"text":"","error":"no such audio"})");
  EXPECT_EQ(store.Remove("j1"), "OK") << "a missing journal is no error";
}

TEST(RecoveryStore, RefusesNamesAndHashesThatLeaveTheFolder) {
  TempDir dir;
  RecoveryStore store(dir / "recovery");
  for (const std::string& id : std::vector<std::string>{"", "../x", "a/b", "a\\b", ".", "..", "x y",
                                                        std::string(65, 'a')}) {
    EXPECT_EQ(store.Append(id, "x"), "Error: invalid journal name") << id;
    EXPECT_EQ(store.Remove(id), "Error: invalid journal name") << id;
  }
  // The second entry is 3 + 61 = 64 characters long, so its length is right and only its
  // characters can get it refused.
  for (const std::string& hash :
       std::vector<std::string>{"", "../" + kHash.substr(3), std::string(64, 'A'), kHash + "0"}) {
    EXPECT_EQ(store.PutAudio("j", hash, "x"), "Error: invalid audio hash") << hash;
  }
  // The refused calls left no journal behind.
  EXPECT_EQ(store.List(), "[]");
}

TEST(RecoveryStore, ReportsAFolderThatCannotBeMade) {
  TempDir dir;
  // A plain file stands where the parent folder should be, so the store's folder cannot be
  // created.
  std::ofstream(dir / "file") << "x";
  RecoveryStore store(dir / "file/recovery");
  // Constructing the store reports nothing; the failure shows at the first write. Only the start
  // of the message is compared.
  EXPECT_EQ(store.Append("j", "x").rfind("Error: create ", 0), 0u);
}

TEST(RecoveryStore, BoundMethodsAnswerAsTheStoreDoes) {
  TempDir dir;
  auto app = glowbard::NewApp({}, dir / "recovery");
  auto call = [&](const char* method, const std::string& args) {
    return glowbard::CallBoundMethod(*app, method, args).json;
  };
  // In the raw string the backslash and n reach the parser as a JSON escape, so the journal
  // receives a real line feed.
  EXPECT_EQ(call("JournalAppend", R"(["j2","rec\n"])"), R"("OK")");
  EXPECT_EQ(call("JournalRead", R"(["j2"])"), R"({"text":"rec\n","error":""})");
  EXPECT_EQ(call("JournalRemove", R"(["j2"])"), R"("OK")");
  EXPECT_EQ(call("JournalList", "[]"), "[]");
}

TEST(KeepBackup, CopiesTheFileBesideItOnceAskedAndChecksThePath) {
  TempDir dir;
  auto app = glowbard::NewApp({}, dir / "recovery");
  const std::string path = dir / "show.glw";
  EXPECT_EQ(app->KeepBackup(path), "OK") << "no file yet: nothing to keep";
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // KeepBackup copies it.
  std::ofstream(path, std::ios::binary) << "saved on purpose";
  EXPECT_EQ(app->KeepBackup(path), "OK");
  EXPECT_EQ(slurp(path + ".bak"), "saved on purpose");
  EXPECT_EQ(app->KeepBackup(dir / "show.txt"), "Error: Invalid path - invalid file extension");
  EXPECT_EQ(app->KeepBackup("relative.glw"), "Error: Invalid path - path must be absolute");
}

}  // namespace
