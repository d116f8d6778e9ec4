#include "common/serialization/zip/zip_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/mfc/file.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/TestSupport.h"

namespace mirova::zip {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ReadFile;
using mirova::testing::RunPython;
using mirova::testing::TempDir;

mirova_ustring P(const fs::path& p) { return mirova_ustring(p.string()); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Python's zipfile writes the archive named on the first input line; the
// script's `entries` is a list of (name, bytes) written in order, with
// warnings about duplicate names silenced.
void MakeZipWithPython(const fs::path& archive, const std::string& entries) {
  const std::string script =
      "import sys, zipfile, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip(), 'w', zipfile.ZIP_DEFLATED)\n"
      "for name, data in " + entries + ":\n"
      "    z.writestr(name, data)\n"
      "z.close()\n"
      "print('ok')\n";
  auto out = RunPython(script, archive.string() + "\n");
  ASSERT_TRUE(out && *out == "ok\n") << (out ? *out : "python failed");
}

std::string PythonCrcs(const fs::path& archive) {
  auto out = RunPython(
      "import sys, zipfile\n"
      "print(' '.join('%08x' % i.CRC for i in zipfile.ZipFile(sys.stdin.readline().strip()).infolist()))\n",
      archive.string() + "\n");
  return out ? *out : "python failed";
}

std::string Crcs(const std::vector<uint32_t>& list) {
  std::string out;
  char buffer[16];
  for (size_t i = 0; i < list.size(); ++i) {
    snprintf(buffer, sizeof buffer, "%s%08x", i ? " " : "", list[i]);
    out += buffer;
  }
  return out + "\n";
}

// What Python's zipfile reads under each name, one "name-length:content" a line.
std::string PythonReads(const fs::path& archive, const std::string& names) {
  auto out = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
      "for n in " + names + ":\n"
      "    print('%d:%s' % (len(n), z.read(n).decode()))\n",
      archive.string() + "\n");
  return out ? *out : "python failed";
}

TEST(ZipReaderTest, IndexFindsExactFullNamesOnly) {
  TempDir dir;
  const fs::path archive = dir / "a.zip";
  // Two names alike in their first 255 bytes, which a cut at 255 made one.
  MakeZipWithPython(archive,
                    "[('Readme.TXT', b'upper'), ('readme.txt', b'lower'), ('x/y.bin', b''), ('p' * 255, b'short'),"
                    " ('p' * 255 + 'q' * 300, b'long'), ('\\u00e9t\\u00e9.txt', b'summer')]");
  ZipReader reader(P(archive));
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_FALSE(reader.WasRefused());

  const mirova_ustring shortName(std::u16string(255, u'p'));
  const mirova_ustring longName(std::u16string(255, u'p') + std::u16string(300, u'q'));
  struct Case {
    mirova_ustring name;
    bool found;
    const char* content;
  };
  const Case cases[] = {
      {u"Readme.TXT", true, "upper"},
      {u"readme.txt", true, "lower"},
      {u"README.txt", false, ""},  // no case-blind search: other readers have none
      {u"x/y.bin", true, ""},
      {shortName, true, "short"},
      {longName, true, "long"},
      {u"\u00e9t\u00e9.txt", true, "summer"},
      {u"missing", false, ""},
  };
  std::string readHere;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_EQ(reader.ReadEntry(c.name, bytes), c.found) << c.name.ToUtf8();
    EXPECT_EQ(Text(bytes), c.content) << c.name.ToUtf8();
  }
  // The independent reader finds the same content under the same names.
  EXPECT_EQ(PythonReads(archive, "['p' * 255, 'p' * 255 + 'q' * 300, 'readme.txt']"), "255:short\n555:long\n10:lower\n");

  std::vector<size_t> lengths;
  for (const auto& n : reader.ListEntries()) lengths.push_back(n.ToUtf8().size());
  EXPECT_EQ(lengths, (std::vector<size_t>{10, 10, 7, 255, 555, 9}));
  EXPECT_EQ(Crcs(reader.GetEntryCrcs()), PythonCrcs(archive));
}

// Packages that different readers would read differently, and directories
// too large for any package of ours, are refused whole.
TEST(ZipReaderTest, AmbiguousOrOverlongDirectoriesAreRefused) {
  TempDir dir;
  // Python's ZipInfo cuts a name at a NUL, so each name is set after it;
  // "cafX" is patched to the byte 0xE9 after writing (Latin-1 or code-page
  // text, not UTF-8).
  struct Case {
    const char* name;
    std::string entries;
    bool refused;
  };
  const Case cases[] = {
      // The real part first, then one whose name a NUL cut to the same.
      {"nul", "[('model.dat', b'real'), ('model.dat\\0' + 'A' * 65525, b'other')]", true},
      {"nul-alone", "[('a\\0b', b'x')]", true},
      {"same-name", "[('model.dat', b'real'), ('model.dat', b'other')]", true},
      // A name of the format's full length is fine.
      {"longest", "[('model.dat', b'real'), ('A' * 65535, b'other')]", false},
      {"not-utf8", "[('cafX', b'x')]", true},
      {"bounded", "[('%d' % i, b'x') for i in range(kBound)]", false},
      {"too-many", "[('%d' % i, b'x') for i in range(kBound + 1)]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = dir / (std::string(c.name) + ".zip");
    auto out = RunPython(
        "import io, sys, zipfile, warnings\n"
        "warnings.simplefilter('ignore')\n"
        "kBound = 1000\n"
        "out = io.BytesIO()\n"
        "z = zipfile.ZipFile(out, 'w')\n"
        "for name, data in " + c.entries + ":\n"
        "    info = zipfile.ZipInfo('x', (1980, 1, 1, 0, 0, 0))\n"
        "    info.filename = name\n"
        "    z.writestr(info, data)\n"
        "z.close()\n"
        "open(sys.stdin.readline().strip(), 'wb').write(out.getvalue().replace(b'cafX', b'caf\\xe9'))\n"
        "print('ok')\n",
        archive.string() + "\n");
    ASSERT_TRUE(out && *out == "ok\n") << (out ? *out : "python failed");
    ZipReader reader(P(archive), {}, 1000);
    EXPECT_EQ(reader.IsOpen(), !c.refused);
    EXPECT_EQ(reader.WasRefused(), c.refused);
    std::vector<uint8_t> bytes;
    if (c.refused) {
      EXPECT_FALSE(reader.ReadEntry(u"model.dat", bytes));
      EXPECT_TRUE(reader.ListEntries().empty());
      EXPECT_TRUE(reader.GetEntryCrcs().empty());
    } else if (std::string(c.name) == "longest") {
      ASSERT_TRUE(reader.ReadEntry(mirova_ustring(std::u16string(65535, u'A')), bytes));
      EXPECT_EQ(Text(bytes), "other");
    }
  }
}

TEST(ZipReaderTest, ExtractsEverythingWithFoldersAndRecordsPaths) {
  TempDir dir;
  const fs::path archive = dir / "a.zip";
  MakeZipWithPython(archive, "[('a.txt', b'A'), ('sub/', b''), ('sub/deep/b.txt', b'B' * 20000)]");
  const fs::path target = dir / "out" / "nested";
  ZipReader reader(P(archive), P(target));
  reader.SetRecordExtractedPaths(true);
  EXPECT_EQ(reader.ExtractAll(), 3);
  EXPECT_EQ(ReadFile(target / "a.txt"), "A");
  EXPECT_EQ(ReadFile(target / "sub" / "deep" / "b.txt"), std::string(20000, 'B'));
  EXPECT_TRUE(fs::is_directory(target / "sub"));
  EXPECT_EQ(reader.GetExtractedPaths(),
            (std::vector<mirova_ustring>{P(target / "a.txt"), P(target / "sub" / "deep" / "b.txt")}));

  std::ostringstream stream;
  EXPECT_TRUE(reader.ExtractEntryToStream(u"sub/deep/b.txt", stream));
  EXPECT_EQ(stream.str(), std::string(20000, 'B'));
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_FALSE(reader.ExtractEntryToStream(u"a.txt", broken));

  EXPECT_EQ(UnzipToFolder(P(archive), P(dir / "again")), 3);
  EXPECT_EQ(ReadFile(dir / "again" / "a.txt"), "A");
}

// Package contents come from outside: an entry may try to climb out of the
// folder it is extracted into, or name an absolute place.
TEST(ZipReaderTest, EntriesLeadingOutOfTheFolderAreRefused) {
  struct Case {
    const char* entries;
    const char* outside;  // relative to the test folder
  };
  const Case cases[] = {
      {"[('ok.txt', b'1'), ('../evil', b'x')]", "evil"},
      {"[('ok.txt', b'1'), ('sub/../../evil', b'x')]", "evil"},
      {"[('ok.txt', b'1'), ('..\\\\evil', b'x')]", "evil"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const fs::path archive = dir / "a.zip";
    MakeZipWithPython(archive, c.entries);
    EXPECT_EQ(UnzipToFolder(P(archive), P(dir / "out")), 0) << c.entries;
    EXPECT_FALSE(fs::exists(dir / c.outside)) << c.entries;
  }

  // An absolute name: Python keeps it only when written through ZipInfo.
  TempDir dir;
  const fs::path archive = dir / "abs.zip";
  const fs::path victim = dir / "victim.txt";
  const std::string absolute = "('" + victim.string() + "', b'x')";
  auto out = RunPython(
      "import sys, zipfile\n"
      "path, name = sys.stdin.read().split('\\n')[:2]\n"
      "z = zipfile.ZipFile(path, 'w')\n"
      "z.writestr('ok.txt', b'1')\n"
      "z.writestr(zipfile.ZipInfo(name), b'x')\n"
      "z.close()\n"
      "print(zipfile.ZipFile(path).namelist()[1] == name)\n",
      archive.string() + "\n" + victim.string() + "\n");
  ASSERT_TRUE(out);
  ASSERT_EQ(*out, "True\n");
  EXPECT_EQ(UnzipToFolder(P(archive), P(dir / "out")), 0);
  EXPECT_FALSE(fs::exists(victim));

  struct NameCase {
    const char16_t* name;
    bool safe;
  };
  const NameCase names[] = {{u"a/b.txt", true},  {u"a..b", true},     {u"..", false}, {u"a/../b", false},
                            {u"/etc/x", false},  {u"\\x", false},     {u"C:x", false}, {u"", false},
                            {u"a\\..\\b", false}, {u"dir/", true}};
  for (const auto& n : names) EXPECT_EQ(IsSafeEntryName(n.name), n.safe) << mirova_ustring(n.name).ToUtf8();
}

TEST(ZipReaderTest, DamagedOrMissingArchives) {
  TempDir dir;
  ZipReader missing(P(dir / "none.zip"), P(dir / "out"));
  EXPECT_FALSE(missing.IsOpen());
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(missing.ReadEntry(u"a", bytes));
  EXPECT_EQ(missing.ExtractAll(), 0);
  EXPECT_EQ(UnzipToFolder(P(dir / "none.zip"), P(dir / "out")), 0);

  ASSERT_TRUE(mirova::testing::WriteFile(dir / "junk.zip", "this is not a zip archive at all"));
  EXPECT_FALSE(ZipReader(P(dir / "junk.zip")).IsOpen());

  // An empty archive extracts nothing.
  MakeZipWithPython(dir / "empty.zip", "[]");
  EXPECT_EQ(UnzipToFolder(P(dir / "empty.zip"), P(dir / "out")), 0);

  // A flipped byte inside the compressed data of the only entry: the data
  // then ends early or fails its CRC.
  MakeZipWithPython(dir / "bad.zip", "[('a.txt', b'hello world, hello world, hello world')]");
  auto data = ReadFile(dir / "bad.zip");
  ASSERT_TRUE(data);
  (*data)[40] = static_cast<char>((*data)[40] ^ 0x55);
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "bad.zip", *data));
  EXPECT_EQ(UnzipToFolder(P(dir / "bad.zip"), P(dir / "bad")), 0);
}

// The central directory's record of the first entry.
size_t CentralRecord(const std::string& archive) {
  const size_t at = archive.find("PK\x01\x02");
  EXPECT_NE(at, std::string::npos);
  return at;
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(ZipReaderTest, EntriesAreSizedOnceAndForgedSizesAllocateLittle) {
  TempDir dir;
  // Several slices' worth, compressible but not trivially.
  MakeZipWithPython(dir / "big.zip", "[('big.bin', bytes((i * 7 + i // 1000) % 251 for i in range(300000)))]");
  ZipReader reader(P(dir / "big.zip"));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(reader.ReadEntry(u"big.bin", bytes));
  ASSERT_EQ(bytes.size(), 300000u);
  EXPECT_EQ(bytes.capacity(), bytes.size() + 1) << "room for a terminating zero, and no more";
  bool same = true;
  for (size_t i = 0; i < bytes.size(); ++i) same = same && bytes[i] == (i * 7 + i / 1000) % 251;
  EXPECT_TRUE(same);

  // A directory that records about 4 GB for a few dozen compressed bytes:
  // the read fails, having set aside no more than those bytes can inflate to.
  MakeZipWithPython(dir / "forged.zip", "[('a.txt', b'hello world, hello world, hello world')]");
  auto data = ReadFile(dir / "forged.zip");
  ASSERT_TRUE(data);
  const size_t record = CentralRecord(*data);
  uint32_t compressed = 0;
  for (int i = 3; i >= 0; --i) compressed = compressed << 8 | static_cast<uint8_t>((*data)[record + 20 + i]);
  ASSERT_LT(compressed, 100u);
  PutU32(*data, record + 24, 0xFFFFFFF0u);
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "forged.zip", *data));
  ZipReader forged(P(dir / "forged.zip"));
  ASSERT_TRUE(forged.IsOpen());
  EXPECT_EQ(forged.GetDeclaredEntrySize(u"a.txt"), 0xFFFFFFF0u) << "the directory's claim, as it stands";
  std::vector<uint8_t> out;
  EXPECT_FALSE(forged.ReadEntry(u"a.txt", out));
  EXPECT_TRUE(out.empty());
  EXPECT_LE(out.capacity(), size_t{compressed} * 1032);

  // The compressed size forged as well: the archive's own length bounds it.
  PutU32(*data, record + 20, 0xFFFFFFF0u);
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "forged.zip", *data));
  ZipReader both(P(dir / "forged.zip"));
  ASSERT_TRUE(both.IsOpen());
  EXPECT_FALSE(both.ReadEntry(u"a.txt", out));
  EXPECT_TRUE(out.empty());
  EXPECT_LE(out.capacity(), data->size() * 1032);
}

TEST(ZipReaderTest, LimitsScaleWithTheArchiveBetweenFloorAndCeiling) {
  constexpr UnpackLimit limit{100, 10, 1000};
  EXPECT_EQ(limit.For(0), 100u);
  EXPECT_EQ(limit.For(50), 500u);
  EXPECT_EQ(limit.For(200), 1000u);
  EXPECT_EQ(limit.For(UINT64_MAX / 3), 1000u) << "no overflow";
  EXPECT_EQ(kDefaultEntryLimit.For(1 << 20), uint64_t{64} << 20);
}

// What one read may unpack, and what all of them together may, is decided by
// the sizes the directory records, before anything is inflated.
TEST(ZipReaderTest, EntriesAndArchivesOverTheirLimitsAreRefusedBeforeUnpacking) {
  TempDir dir;
  MakeZipWithPython(dir / "zeros.zip",
                    "[('a', bytes(3 << 20)), ('b', bytes(3 << 20)), ('c', bytes(3 << 20)), ('d', b'small')]");
  ZipReader reader(P(dir / "zeros.zip"));
  ASSERT_TRUE(reader.IsOpen());
  EXPECT_LT(reader.GetArchiveLength(), 100000u);
  std::vector<uint8_t> bytes{1, 2};
  EXPECT_FALSE(reader.ReadEntry(u"a", bytes, (3 << 20) - 1));
  EXPECT_TRUE(reader.LastReadOverLimit());
  EXPECT_EQ(bytes.capacity(), 0u) << "nothing set aside";
  EXPECT_EQ(reader.GetUnpackedTotal(), 0u);
  ASSERT_TRUE(reader.ReadEntry(u"a", bytes, 3 << 20));
  EXPECT_FALSE(reader.LastReadOverLimit());
  EXPECT_EQ(bytes.size(), size_t{3} << 20);

  reader.SetTotalLimit(7 << 20);
  EXPECT_TRUE(reader.ReadEntry(u"b", bytes));
  EXPECT_EQ(reader.GetUnpackedTotal(), uint64_t{6} << 20);
  EXPECT_FALSE(reader.ReadEntry(u"c", bytes)) << "the archive's total would pass its limit";
  EXPECT_TRUE(reader.LastReadOverLimit());
  EXPECT_TRUE(reader.ReadEntry(u"d", bytes)) << "what still fits is read";
  EXPECT_EQ(Text(bytes), "small");
  EXPECT_FALSE(reader.ReadEntry(u"missing", bytes));
  EXPECT_FALSE(reader.LastReadOverLimit()) << "a missing entry is no hostile one";
  // The sizes claimed are told whatever the limits, and unpack nothing.
  EXPECT_EQ(reader.GetDeclaredEntrySize(u"c"), uint64_t{3} << 20);
  EXPECT_EQ(reader.GetDeclaredEntrySize(u"d"), 5u);
  EXPECT_EQ(reader.GetDeclaredEntrySize(u"missing"), 0u);
  EXPECT_EQ(reader.GetUnpackedTotal(), (uint64_t{6} << 20) + 5);
}

TEST(ZipReaderTest, AdapterOverAFileAtABaseOffset) {
  TempDir dir;
  const fs::path archive = dir / "a.zip";
  MakeZipWithPython(archive, "[('model.dat', b'body')]");
  auto zip = ReadFile(archive);
  ASSERT_TRUE(zip);
  const std::string header(100, 'H');
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "model.bin", header + *zip));

  mfc::CFile file;
  ASSERT_TRUE(file.Open(P(dir / "model.bin"), mfc::CFile::modeRead));
  std::unique_ptr<CFileZipAdapter> adapter(CFileZipAdapter::Create(&file, 100));
  EXPECT_EQ(adapter->Tell(), 0);  // the first tell moves the file to its base
  EXPECT_EQ(file.GetPosition(), 100u);
  EXPECT_EQ(adapter->Seek(-22, 2), 0);
  EXPECT_EQ(file.GetPosition(), file.GetLength() - 22);
  EXPECT_EQ(adapter->Tell(), static_cast<int64_t>(zip->size()) - 22);
  EXPECT_EQ(adapter->Seek(4, 0), 0);
  EXPECT_EQ(file.GetPosition(), 104u);
  EXPECT_EQ(adapter->Seek(0, 7), -1);
  EXPECT_EQ(file.GetPosition(), 104u);

  ZipReader reader(adapter.get());
  ASSERT_TRUE(reader.IsOpen());
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(reader.ReadEntry(u"model.dat", bytes));
  EXPECT_EQ(Text(bytes), "body");
}

}  // namespace
}  // namespace mirova::zip

namespace mirova::zip {
namespace {

TEST(ZipReaderTest, DataThatFailsItsCrcIsNotRead) {
  TempDir dir;
  // Stored, so that a flipped byte still reads to the recorded size.
  auto out = RunPython(
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip(), 'w', zipfile.ZIP_STORED)\n"
      "z.writestr('a.txt', b'hello world')\n"
      "z.writestr('b.txt', b'kept as it is')\n"
      "z.close()\n"
      "print('ok')\n",
      (dir / "crc.zip").string() + "\n");
  ASSERT_TRUE(out && *out == "ok\n");
  auto data = ReadFile(dir / "crc.zip");
  ASSERT_TRUE(data);
  const size_t at = data->find("hello world");
  ASSERT_NE(at, std::string::npos);
  (*data)[at] = 'J';
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "crc.zip", *data));

  ZipReader reader(P(dir / "crc.zip"));
  ASSERT_TRUE(reader.IsOpen());
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(reader.ReadEntry(u"a.txt", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(reader.LastReadFailedCrc());
  EXPECT_TRUE(reader.ReadEntry(u"b.txt", bytes));
  EXPECT_FALSE(reader.LastReadFailedCrc());
  EXPECT_FALSE(reader.ReadEntry(u"missing", bytes));
  EXPECT_FALSE(reader.LastReadFailedCrc());
}

}  // namespace
}  // namespace mirova::zip
