/*
 * Writes archives through ZipWriter and ZipFolderWriter, then checks them with Python's zipfile,
 * so a fault shared with this library's own reader cannot hide. The memory and adapter tests write
 * SampleEntries and compare two texts of one format: Expected builds it from the entries,
 * DescribeWithPython from the finished archive. The folder test asks Python for names, a date and
 * content instead. Each archive is closed before Python opens it, because a zip's directory comes
 * after its entries.
 */
#include "common/serialization/zip/zip_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/mfc/file.h"
#include "testsupport/TestSupport.h"

namespace mirova::zip {
namespace {

namespace fs = std::filesystem;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::testing::WriteFile;

mirova_ustring ZipWriterP(const fs::path& p) { return mirova_ustring(p.string()); }

// Two lowercase digits a byte, high half first, to match Python's bytes.hex(). The loop variable
// is unsigned because a negative char would index outside the digits: 0xff gives "ff".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Python's zipfile lists each entry (name, size, method, content in hex),
// then checks every CRC (testzip answers None when all match). The archive
// may start `offset` bytes into the file.
std::string DescribeWithPython(const fs::path& archive, long offset = 0) {
  // The bytes before `offset` are cut off first, so zipfile sees an archive that starts at byte 0.
  const std::string script =
      "import sys, zipfile, io\n"
      "data = open(sys.stdin.readline().strip(), 'rb').read()[" + std::to_string(offset) + ":]\n"
      "z = zipfile.ZipFile(io.BytesIO(data))\n"
      "for i in z.infolist():\n"
      "    print(i.filename, i.file_size, i.compress_type, z.read(i.filename).hex())\n"
      "print('bad', z.testzip())\n";
  auto out = RunPython(script, archive.string() + "\n");
  // This text never equals an Expected result, so a failed Python run shows up as a mismatch.
  return out ? *out : std::string("python failed");
}

// The content is a std::string so that it can hold zero bytes; `mode` is handed to WriteEntry as
// it is.
struct Entry {
  const char16_t* name;
  std::string bytes;
  int mode;
};

// Method 8 (deflate) is expected for every entry, even one written with kStore: "abc" gives
// "stored.txt 3 8 616263".
std::string Expected(const std::vector<Entry>& entries) {
  std::string out;
  for (const auto& e : entries)
    out += mirova_ustring(e.name).ToUtf8() + " " + std::to_string(e.bytes.size()) + " 8 " + Hex(e.bytes) + "\n";
  return out + "bad None\n";
}

const std::vector<Entry>& SampleEntries() {
  // The last entry passes its length, 3, since its second byte is zero and would otherwise end the
  // string.
  static const std::vector<Entry> entries = {
      {u"stored.txt", "abc", ZipWriter::kStore},
      {u"fast/x.bin", std::string(1000, 'x'), ZipWriter::kFastest},
      {u"small.bin", "hello hello hello", ZipWriter::kSmallest},
      {u"empty", "", ZipWriter::kDefault},
      {u"caf\u00e9.txt", std::string("\xff\x00\x01", 3), ZipWriter::kDefault},
  };
  return entries;
}

TEST(ZipWriterTest, EntriesFromMemoryReadByPython) {
  TempDir dir;
  const fs::path archive = dir / "a.zip";
  ZipWriter writer(ZipWriterP(archive), {});
  ASSERT_TRUE(writer.IsOpen());
  for (const auto& e : SampleEntries()) EXPECT_TRUE(writer.WriteEntry(e.name, e.bytes.data(), e.bytes.size(), e.mode));
  EXPECT_TRUE(writer.Close());
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_TRUE(writer.Close());  // nothing open any more
  EXPECT_EQ(DescribeWithPython(archive), Expected(SampleEntries()));
}

TEST(ZipWriterTest, ArchiveBehindAHeaderThroughTheAdapter) {
  TempDir dir;
  const fs::path archive = dir / "model.bin";
  mfc::CFile file;
  ASSERT_TRUE(file.Open(ZipWriterP(archive), mfc::CFile::modeCreate | mfc::CFile::modeReadWrite));
  const std::string header(100, 'H');
  file.Write(header.data(), static_cast<uint32_t>(header.size()));
  file.Seek(0, mfc::CFile::begin);  // the adapter moves to its base itself
  std::unique_ptr<CFileZipAdapter> adapter(CFileZipAdapter::Create(&file, 100));
  {
    // The writer works through a borrowed adapter, so this scope ends it while adapter and file
    // are still alive.
    ZipWriter writer(adapter.get());
    for (const auto& e : SampleEntries())
      EXPECT_TRUE(writer.WriteEntry(e.name, e.bytes.data(), e.bytes.size(), e.mode));
    EXPECT_TRUE(writer.Close());
  }
  file.Close();
  EXPECT_EQ(DescribeWithPython(archive, 100), Expected(SampleEntries()));
  auto bytes = mirova::testing::ReadFile(archive);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->substr(0, 100), header);  // the header is untouched
}

TEST(ZipWriterTest, ClosedWriterRefusesEntries) {
  ZipWriter writer;
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_FALSE(writer.WriteEntry(u"a", "x", 1, ZipWriter::kDefault));
  EXPECT_FALSE(writer.AddFile(u"/nonexistent", true));
  EXPECT_TRUE(writer.Close());
  // The size is 2^32, one more than 32 bits hold. The buffer is a one-character literal, so the
  // refusal must come before any data is read.
  EXPECT_FALSE(writer.WriteEntry(u"a", "x", 0x100000000ull, ZipWriter::kDefault));
}

TEST(ZipWriterTest, FolderWithRelativeNamesExclusionsAndDates) {
  TempDir dir;
  const fs::path root = dir / "work";
  fs::create_directories(root / "ref" / "deep");
  ASSERT_TRUE(WriteFile(root / "document.xml", "<doc/>"));
  ASSERT_TRUE(WriteFile(root / "ref" / "a.png", "png"));
  ASSERT_TRUE(WriteFile(root / "ref" / "deep" / "b.txt", "b"));
  ASSERT_TRUE(WriteFile(root / "skip.tmp", "no"));
  // A known modification time survives into the entry's date.
  struct tm local {};
  // Years count from 1900 and months from 0, so this is 6 May 2021, 07:08:10. Zip dates keep
  // seconds in steps of two, so an odd second would not survive.
  local.tm_year = 2021 - 1900;
  local.tm_mon = 4;
  local.tm_mday = 6;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 10;
  // A negative value lets mktime work out whether daylight saving applies.
  local.tm_isdst = -1;
  const time_t when = mktime(&local);
  struct timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimes((root / "document.xml").c_str(), times), 0);

  const fs::path archive = dir / "p.zip";
  {
    // The exclusion's case differs from the file's on disk, so leaving skip.tmp out depends on a
    // match that ignores case.
    ZipFolderWriter writer(ZipWriterP(archive), ZipWriterP(root), {ZipWriterP(root / "SKIP.tmp")});
    EXPECT_TRUE(writer.IsExcluded(ZipWriterP(root / "skip.TMP")));
    EXPECT_TRUE(writer.AddPath(ZipWriterP(root), true));
    EXPECT_TRUE(writer.AddPath(ZipWriterP(dir / "missing"), true));  // neither file nor folder
    // The same picture is now in the archive twice, as ref/a.png from the folder and as a.png
    // here.
    EXPECT_TRUE(writer.AddFile(ZipWriterP(root / "ref" / "a.png"), false));  // flat name
    EXPECT_TRUE(writer.Close());
  }
  auto out = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
      "print(sorted(i.filename for i in z.infolist()))\n"
      "print(z.getinfo('document.xml').date_time, z.read('ref/deep/b.txt'), z.testzip())\n",
      archive.string() + "\n");
  ASSERT_TRUE(out);
  // Python sorts the names, so the order of the folder walk doesn't matter. The folders themselves
  // have no entries.
  EXPECT_EQ(*out,
            "['a.png', 'document.xml', 'ref/a.png', 'ref/deep/b.txt']\n"
            "(2021, 5, 6, 7, 8, 10) b'b' None\n");
}

}  // namespace
}  // namespace mirova::zip
