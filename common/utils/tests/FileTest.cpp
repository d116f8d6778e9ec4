/*
 * Checks a file class whose failures come out in two ways: Open returns false and fills an
 * optional exception object, while the other operations throw a pointer that the test helpers
 * catch and hand back. The tests go from opening and positioning through the creation flags to
 * failed writes and, last, to the sharing locks that open files hold against each other. Files
 * live in scratch folders, and their contents are read back separately to see what really reached
 * the disk.
 */
#include "common/utils/mfc/file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"

namespace mirova::mfc {
namespace {

namespace fs = std::filesystem;
using mirova::testing::CatchThrown;
using mirova::testing::ReadFile;
using mirova::testing::TempDir;
using mirova::testing::ThrownCause;
using mirova::testing::ThrownException;
using mirova::testing::WriteFile;

mirova_ustring FileP(const fs::path& p) { return mirova_ustring(p.string()); }

TEST(FileTest, OpenReportsThroughTheExceptionObject) {
  TempDir dir;
  CFile file;
  CFileException e;
  EXPECT_FALSE(file.Open(FileP(dir / "missing.qdx"), CFile::modeRead | CFile::shareDenyWrite, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(e.m_lOsError, ENOENT);
  EXPECT_EQ(e.m_strFileName, FileP(dir / "missing.qdx"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(fs::exists(dir / "missing.qdx"));
  EXPECT_FALSE(file.Open(FileP(dir.path()), CFile::modeRead, &e));  // a folder is not a file
  // Without an exception object the failure shows only in the return value.
  EXPECT_FALSE(file.Open(u"", CFile::modeRead, nullptr));
}

TEST(FileTest, ReadWriteSeek) {
  TempDir dir;
  const mirova_ustring path = FileP(dir / "model.qdx");
  CFile file;
  ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive));
  EXPECT_EQ(file.GetFilePath(), path);
  EXPECT_EQ(file.GetFileName(), mirova_ustring(u"model.qdx"));
  EXPECT_EQ(file.GetFileTitle(), mirova_ustring(u"model"));

  file.Write("0123456789", 10);
  file.Write("", 0);
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.GetLength(), 10u);
  // Seek returns the new position counted from the start: 10 - 4 = 6.
  EXPECT_EQ(file.Seek(-4, CFile::current), 6u);
  EXPECT_EQ(file.GetLength(), 10u);  // and the position is kept
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 4u);  // fewer at the end of the data
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.Read(buffer, 8), 0u);
  EXPECT_EQ(file.Read(buffer, 0), 0u);
  EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
  EXPECT_EQ(file.Seek(-1, CFile::end), 9u);
  // 64-bit positions.
  const int64_t far = int64_t{5} << 30;
  // 5 GiB does not fit in 32 bits. Seeking past the end is allowed and does not grow the file, as
  // the ten bytes read back at the end show.
  EXPECT_EQ(file.Seek(far, CFile::begin), static_cast<uint64_t>(far));

  // A position before the start cannot exist, so Seek throws where Open would return false.
  const auto bad = CatchThrown<CFileException>([&] { file.Seek(-1, CFile::begin); });
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->m_cause, CFileException::badSeek);
  EXPECT_EQ(bad->m_strFileName, path);

  file.Flush();
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  // Close forgets the path as well as the handle.
  EXPECT_TRUE(file.GetFilePath().empty());
  EXPECT_EQ(ReadFile(dir / "model.qdx"), "0123456789");
}

TEST(FileTest, CreationModes) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "f", "old"));
  struct Case {
    uint32_t flags;
    bool opens;
    std::string contents;
  };
  // Plain modeWrite keeps the old contents, and modeCreate empties the file unless modeNoTruncate
  // goes with it.
  const Case cases[] = {
      {CFile::modeWrite, true, "old"},
      {CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate, true, "old"},
      {CFile::modeWrite | CFile::modeCreate, true, ""},
  };
  for (const auto& c : cases) {
    // Written again for each row, so no row sees what the one before it left.
    ASSERT_TRUE(WriteFile(dir / "f", "old"));
    CFile file;
    EXPECT_EQ(file.Open(FileP(dir / "f"), c.flags), c.opens);
    file.Close();
    EXPECT_EQ(ReadFile(dir / "f"), c.contents) << c.flags;
  }
  CFile created;
  EXPECT_TRUE(created.Open(FileP(dir / "new"), CFile::modeWrite | CFile::modeCreate | CFile::modeNoTruncate));
  EXPECT_TRUE(fs::exists(dir / "new"));

  // No access rights: Flush has nothing to do.
  CFile none;
  ASSERT_TRUE(none.Open(FileP(dir / "f"), 3));
  none.Flush();
  EXPECT_TRUE(none.Abort());
  EXPECT_FALSE(none.IsOpen());
}

TEST(FileTest, WriteFailures) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "ro", "x"));
  CFile reader;
  ASSERT_TRUE(reader.Open(FileP(dir / "ro"), CFile::modeRead));
  EXPECT_EQ(ThrownCause<CFileException>([&] { reader.Write("y", 1); }), CFileException::invalidFile);

  // A short write (the file-size limit stands in for a full disk) is diskFull.
  CFile writer;
  ASSERT_TRUE(writer.Open(FileP(dir / "big"), CFile::modeCreate | CFile::modeWrite));
  const std::string bytes(4096, 'b');
  // Declared outside the limited scope so that the checks, and whatever the test framework prints,
  // run with the limit lifted.
  ThrownException<CFileException> full;
  {
    testing::ScopedFileSizeLimit limit(1024);
    ASSERT_TRUE(limit.applied());
    full = CatchThrown<CFileException>([&] { writer.Write(bytes.data(), 4096); });
  }
  ASSERT_TRUE(full);
  EXPECT_EQ(full->m_cause, CFileException::diskFull);
  // Only part of the 4096 bytes fits under the limit of 1024. A short write is not a system error,
  // so there is no code to report and the value stays -1.
  EXPECT_EQ(full->m_lOsError, -1);
  EXPECT_EQ(full->m_strFileName, FileP(dir / "big"));

  CFile::ThrowOsError(0);  // nothing
  CFile::ThrowErrno(0);
  EXPECT_EQ(ThrownCause<CFileException>([] { CFile::ThrowOsError(1234); }), CFileException::genericException);
  // ThrowOsError takes system codes, where 32 is a sharing violation, while ThrowErrno below takes
  // errno values. The two numberings must not be mixed.
  EXPECT_EQ(ThrownCause<CFileException>([] { CFile::ThrowOsError(32, u"f"); }), CFileException::sharingViolation);
  EXPECT_EQ(ThrownCause<CFileException>([] { CFile::ThrowErrno(ENOSPC); }), CFileException::diskFull);
}

TEST(FileTest, SharingAndLocks) {
  TempDir dir;
  const mirova_ustring path = FileP(dir / "m.qdx");
  EXPECT_FALSE(IsFileLocked(path));
  EXPECT_FALSE(fs::exists(dir / "m.qdx"));  // asking creates nothing

  ASSERT_TRUE(WriteFile(dir / "m.qdx", "x"));
  EXPECT_FALSE(IsFileLocked(path));

  struct Case {
    uint32_t holder;
    uint32_t second;
    bool secondOpens;
  };
  // The holder stays open while the second open is tried. Two shareDenyWrite readers get along,
  // and shareExclusive on either side clashes with a holder that denies something. A shareDenyNone
  // holder keeps nobody out, so even an exclusive open succeeds beside it.
  const Case cases[] = {
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeRead | CFile::shareDenyWrite, true},
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeReadWrite | CFile::shareExclusive, false},
      {CFile::modeReadWrite | CFile::shareExclusive, CFile::modeRead | CFile::shareDenyWrite, false},
      {CFile::modeRead | CFile::shareDenyNone, CFile::modeReadWrite | CFile::shareExclusive, true},
      // Creating over a file in use fails before anything is truncated.
      {CFile::modeRead | CFile::shareDenyWrite, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, false},
  };
  for (const auto& c : cases) {
    // Both files close at the end of the pass, which releases their locks before the next row.
    CFile holder;
    ASSERT_TRUE(holder.Open(path, c.holder));
    EXPECT_EQ(IsFileLocked(path), c.holder != (CFile::modeRead | CFile::shareDenyNone));
    CFile second;
    CFileException e;
    EXPECT_EQ(second.Open(path, c.second, &e), c.secondOpens) << c.holder << " " << c.second;
    // A successful open leaves the exception object at none.
    EXPECT_EQ(e.m_cause, c.secondOpens ? CFileException::none : CFileException::sharingViolation);
  }
  CFileException e;
  {
    CFile holder;
    ASSERT_TRUE(holder.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite |
                                      CFile::shareExclusive));
    EXPECT_TRUE(IsFileLocked(path, &e));
    EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
    EXPECT_EQ(e.m_strFileName, path);
  }
  EXPECT_FALSE(IsFileLocked(path));  // released when the holder went away
  // Still "x", so the refused modeCreate open in the table did not truncate the file.
  EXPECT_EQ(ReadFile(dir / "m.qdx"), "x");
}

}  // namespace
}  // namespace mirova::mfc
