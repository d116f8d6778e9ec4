#include "common/utils/mfc/mirror_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"

namespace mirova::mfc {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ReadFile;
using mirova::testing::TempDir;
using mirova::testing::WriteFile;

mirova_ustring MirrorFileP(const fs::path& p) { return mirova_ustring(p.string()); }

size_t EntryCount(const fs::path& dir) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

constexpr uint32_t kSave = CFile::modeCreate | CFile::shareExclusive | CFile::modeReadWrite;

TEST(MirrorFileTest, ReplacesTheTargetOnClose) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "old model"));
  fs::permissions(dir / "m.qdx", fs::perms(0640));
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "m.qdx"), kSave));
  EXPECT_FALSE(file.GetMirrorPath().empty());
  EXPECT_EQ(file.GetFilePath(), MirrorFileP(dir / "m.qdx"));
  EXPECT_TRUE(CMirrorFile::IsMirrorNameOf(mirova_ustring(fs::path(file.GetMirrorPath().ToUtf8()).filename().string()),
                                          u"m.qdx"));
  file.Write("new model", 9);
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "old model");  // untouched until Close
  file.Close();
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "new model");
  struct stat st {};
  ASSERT_EQ(stat((dir / "m.qdx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

// A new file takes its name only when complete, as a replacement does: a
// save killed on the way leaves no half file under the name.
TEST(MirrorFileTest, WritesANewFileThroughATemporaryOneToo) {
  TempDir dir;
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "new.qdx"), kSave));
  EXPECT_FALSE(file.GetMirrorPath().empty());
  file.Write("abc", 3);
  EXPECT_FALSE(fs::exists(dir / "new.qdx"));
  file.Close();
  EXPECT_EQ(ReadFile(dir / "new.qdx"), "abc");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

// What a killed save left is removed by the next save of the same target;
// a save still going on (its lock held), another target's leftovers and the
// user's own files of like names stay.
TEST(MirrorFileTest, LeftoversOfKilledSavesGoWithTheNextSave) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "old"));
  const char* const stale[] = {".m.qdx.saving-0000ABCD", ".m.qdx.saving-DEADBEEF"};
  for (const char* name : stale) ASSERT_TRUE(WriteFile(dir / name, "half"));
  const char* const kept[] = {".m.qdx.saving-0000abcd", ".m.qdx.saving-123", "m.qdx.saving-0000ABCD",
                              ".n.qdx.saving-0000ABCD", ".m.qdx.saving-0000ABCD.txt", "qdx12AB.tmp"};
  for (const char* name : kept) ASSERT_TRUE(WriteFile(dir / name, "user"));
  CMirrorFile live;
  ASSERT_TRUE(live.Open(MirrorFileP(dir / "m.qdx"), kSave));
  live.Write("live", 4);
  const fs::path livePath = live.GetMirrorPath().ToUtf8();

  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "m.qdx"), kSave));
  for (const char* name : stale) EXPECT_FALSE(fs::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(dir / name)) << name;
  EXPECT_TRUE(fs::exists(livePath)) << "another save is still writing it";
  file.Write("new", 3);
  file.Close();
  EXPECT_TRUE(live.Abort());
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "new");
  EXPECT_EQ(EntryCount(dir.path()), 1u + std::size(kept));

  // A long name is cut to leave room for the mark, on a character's edge.
  const std::string longName = std::string(199, 'a') + "\xC3\xA9" + std::string(40, 'b');
  CMirrorFile longFile;
  ASSERT_TRUE(longFile.Open(MirrorFileP(dir / longName), kSave));
  const std::string mirror = fs::path(longFile.GetMirrorPath().ToUtf8()).filename().string();
  EXPECT_EQ(mirror.substr(0, 201), "." + std::string(199, 'a') + ".");
  EXPECT_TRUE(CMirrorFile::IsMirrorNameOf(mirova_ustring(mirror), mirova_ustring(longName)));
  longFile.Close();
  EXPECT_EQ(ReadFile(dir / longName), "");
}

// A file the user marked read-only is not replaced, even by the superuser.
TEST(MirrorFileTest, AReadOnlyTargetIsRefused) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "kept"));
  fs::permissions(dir / "m.qdx", fs::perms(0444));
  EXPECT_TRUE(CMirrorFile::IsMarkedReadOnly(MirrorFileP(dir / "m.qdx")));
  EXPECT_FALSE(CMirrorFile::IsMarkedReadOnly(MirrorFileP(dir / "absent.qdx")));
  CMirrorFile file;
  CFileException refused;
  EXPECT_FALSE(file.Open(MirrorFileP(dir / "m.qdx"), kSave, &refused));
  EXPECT_EQ(refused.m_cause, CFileException::accessDenied);
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "kept");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
  fs::permissions(dir / "m.qdx", fs::perms(0644));
}

TEST(MirrorFileTest, FailedWriteKeepsTheOriginal) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "original bytes"));
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "m.qdx"), kSave));
  const std::string big(8192, 'n');
  {
    testing::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    ASSERT_TRUE(testing::CatchThrown<CFileException>([&] { file.Write(big.data(), static_cast<uint32_t>(big.size())); }));
  }
  EXPECT_TRUE(file.Abort());
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "original bytes");
  EXPECT_EQ(EntryCount(dir.path()), 1u);  // the temporary file is gone
}

TEST(MirrorFileTest, FailedSwapIsRaisedAndCleansUp) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "x"));
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "m.qdx"), kSave));
  file.Write("new", 3);
  // The target became a non-empty folder meanwhile: the rename must fail.
  fs::remove(dir / "m.qdx");
  fs::create_directories(dir / "m.qdx" / "inside");
  const auto thrown = testing::CatchThrown<CFileException>([&] { file.Close(); });
  ASSERT_TRUE(thrown);
  EXPECT_EQ(thrown->m_strFileName, MirrorFileP(dir / "m.qdx"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(fs::is_directory(dir / "m.qdx" / "inside"));
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(MirrorFileTest, AbortLeavesTheTarget) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "m.qdx", "keep"));
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "m.qdx"), kSave));
  file.Write("drop", 4);
  EXPECT_TRUE(file.Abort());
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "keep");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
  EXPECT_TRUE(file.Abort());  // nothing left to drop
}

}  // namespace
}  // namespace mirova::mfc
