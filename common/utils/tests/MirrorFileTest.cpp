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
  EXPECT_EQ(fs::path(file.GetMirrorPath().ToUtf8()).filename().string().substr(0, 3), "qdx");
  file.Write("new model", 9);
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "old model");  // untouched until Close
  file.Close();
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "new model");
  struct stat st {};
  ASSERT_EQ(stat((dir / "m.qdx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(EntryCount(dir.path()), 1u);
}

TEST(MirrorFileTest, WritesANewFileDirectly) {
  TempDir dir;
  CMirrorFile file;
  ASSERT_TRUE(file.Open(MirrorFileP(dir / "new.qdx"), kSave));
  EXPECT_TRUE(file.GetMirrorPath().empty());
  file.Write("abc", 3);
  file.Close();
  EXPECT_EQ(ReadFile(dir / "new.qdx"), "abc");
  EXPECT_EQ(EntryCount(dir.path()), 1u);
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
