/*
 * Checks how the parts of a model archive are named, written into a zip and read back. The part
 * writer works on a ZipWriter and a CRC list that the test owns: a successful write adds a CRC to
 * the list and the path to a set of used paths, and later requests for a free path are answered
 * from that set. One test has Python's zipfile read the finished archive, so the writer is
 * measured against another implementation. The same archive then goes through the part reader, up
 * to an image that is found by its stored path.
 */
#include "model/file/qdx_external_binary_zip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::testing::RunPython;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;
using mirova::zip::ZipReader;
using mirova::zip::ZipWriter;

mirova_ustring QdxExternalBinaryZipU(const std::string& utf8) { return mirova_ustring(utf8); }
// The unit is UTF-8, so a four-byte emoji counts as one unit here but as two UTF-16 units in the
// result. Forty of them make 160 bytes and 80 UTF-16 units.
mirova_ustring Repeat(const std::string& unit, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += unit;
  return QdxExternalBinaryZipU(out);
}

// A long run of one byte shrinks under any compressing level, so packed and stored entries can be
// told apart by their sizes.
const std::string kPayload(2000, 'x');

bool QdxExternalBinaryZipWrite(QdxExternalBinaryWriterZip& parts, const mirova_ustring& path, int mode = ZipWriter::kStore) {
  return parts.WriteBinary(path, kPayload.data(), kPayload.size(), mode);
}

TEST(QdxExternalBinaryZipTest, UniquePathsAreBoundedAndSafe) {
  TempDir dir;
  ZipWriter zip(mirova_ustring((dir / "parts.zip").string()), {});
  ASSERT_TRUE(zip.IsOpen());
  std::vector<uint32_t> crcs;
  QdxExternalBinaryWriterZip parts(&zip, &crcs);

  // Each step writes `write` when it is set, then asks for a path.
  struct Step {
    mirova_ustring write;
    mirova_ustring folder;
    mirova_ustring name;
    mirova_ustring expected;
  };
  // The rows share one writer, so their order matters: a path written in one row is taken for the
  // rows after it, compared without regard to case. A name that is too long is cut to two thirds
  // repeatedly until it fits in 80 bytes: 150 f's give 100, then 66, while 120 g's give 80 at
  // once. The emoji name has 81 units; 54 would split a pair, so 53 stay, still 105 bytes, and the
  // next cut leaves 35 units, the a and 17 emoji, in 69 bytes.
  const Step steps[] = {
      {u"materials/Brick/material.xml", u"materials", u"brick", u"materials/brick_1"},
      {{}, u"materials", u"brick", u"materials/brick_1"},  // asking reserves nothing
      {u"materials/brick_1/material.xml", u"materials", u"brick", u"materials/brick_2"},
      {{}, u"materials", u"Brick", u"materials/Brick_2"},
      {u"thumbnails/Wall.png", u"thumbnails", u"wall.png", u"thumbnails/wall_1.png"},
      {{}, u"thumbnails", u"Wall", u"thumbnails/Wall"},
      {{}, u"materials", u"a/b", u"materials/a_b"},
      {{}, u"materials", u"a\\b", u"materials/a_b"},
      // 96 characters before ".png": two thirds of them, 64, fit in 76 bytes.
      {{}, u"matched_photos", Repeat("n", 96) + u".png", u"matched_photos/" + Repeat("n", 64) + u".png"},
      // The cut base loses its trailing blanks.
      {{}, u"matched_photos", Repeat("n", 10) + Repeat(" ", 86) + u".png", u"matched_photos/nnnnnnnnnn.png"},
      // An extension of 40 characters or more is cut with the rest of the name.
      {{}, u"m", Repeat("a", 50) + u"." + Repeat("e", 49), u"m/" + Repeat("a", 50) + u"." + Repeat("e", 15)},
      // Cut at two thirds of the UTF-16 units, never between the halves of a pair.
      {{}, u"m", u"a" + Repeat("\xF0\x9F\x98\x80", 40), u"m/a" + Repeat("\xF0\x9F\x98\x80", 17)},
      {{}, Repeat("f", 150), u"x", Repeat("f", 66) + u"/x"},
      {{}, Repeat("g", 120), u"x", Repeat("g", 80) + u"/x"},
      {{}, u"materials", u"..", u"materials/_"},
      {{}, u"materials", u".", u"materials/_"},
      {{}, u"materials", u"", u"materials/_"},
      {{}, u"../materials/./x", u"m", u"_/materials/_/x/m"},
      {{}, u"/abs//folder/", u"m", u"abs/folder/m"},
      {{}, u"", u"..", u"_"},
      // A NUL or half of a surrogate pair, which a zip entry name as UTF-8
      // cannot hold, becomes "_"; a whole pair stays.
      {{}, u"materials", mirova_ustring(std::u16string_view(u"a\0b", 3)), u"materials/a_b"},
      {{}, u"classifications", mirova_ustring(std::u16string_view(u"\xDF76x.qdc", 6)), u"classifications/_x.qdc"},
      {{}, mirova_ustring(std::u16string_view(u"m\xD800", 2)), mirova_ustring(std::u16string_view(u"\xD83D\xDE00\xD83D", 3)),
       u"m_/" + Repeat("\xF0\x9F\x98\x80", 1) + u"_"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.folder.ToUtf8() + " | " + step.name.ToUtf8());
    if (!step.write.empty()) {
      // Stops the test on failure, since a part that was not written leaves its name free and
      // would upset the expected paths of later rows.
      ASSERT_TRUE(QdxExternalBinaryZipWrite(parts, step.write));
    }
    const mirova_ustring path = parts.MakeUniquePath(step.folder, step.name);
    EXPECT_EQ(path.ToUtf8(), step.expected.ToUtf8());
    EXPECT_NE(path[0], u'/');
  }
  // Three rows write a part; the path requests add no CRC.
  EXPECT_EQ(crcs.size(), 3u);
  // The set holds lower-cased paths together with their parent folders: writing
  // materials/Brick/material.xml enters three paths. Names that were merely handed out, such as
  // materials/Brick_2, are absent.
  EXPECT_EQ(parts.GetUsedPaths(),
            (std::set<mirova_ustring>{u"materials", u"materials/brick", u"materials/brick/material.xml",
                                      u"materials/brick_1", u"materials/brick_1/material.xml", u"thumbnails",
                                      u"thumbnails/wall.png"}));
}

TEST(QdxExternalBinaryZipTest, AFailedWriteRegistersNothing) {
  ZipWriter closed;
  // The value already in the list shows both kinds of damage: a failed write may neither append to
  // the list nor clear it.
  std::vector<uint32_t> crcs{7};
  QdxExternalBinaryWriterZip parts(&closed, &crcs);
  EXPECT_FALSE(QdxExternalBinaryZipWrite(parts, u"materials/brick/material.xml"));
  EXPECT_EQ(crcs, std::vector<uint32_t>{7});
  EXPECT_TRUE(parts.GetUsedPaths().empty());
  // The name comes back without a number because the failed write did not take it.
  EXPECT_EQ(parts.MakeUniquePath(u"materials", u"brick"), u"materials/brick");
}

// The parts and the CRC list as an independent reader sees them: names,
// deflate method, the level each mode asked for, and CRCs.
TEST(QdxExternalBinaryZipTest, PartsAsPythonsZipfileReadsThem) {
  TempDir dir;
  const fs::path archive = dir / "parts.zip";
  std::vector<uint32_t> crcs;
  mirova::imageutils::ImageRep picture;
  picture.Create(4, 4, mirova::imageutils::ImageRep::kRGB);
  // One coloured pixel off the diagonal, so swapped coordinates would not go unnoticed when the
  // image is read back.
  picture.SetPixelColor(1, 2, mirova::utils::CColor(200, 10, 10, 255));
  {
    // The writer lives in its own block and is closed before Python opens the file, because a
    // zip's directory is written at its end.
    ZipWriter zip(mirova_ustring(archive.string()), {});
    QdxExternalBinaryWriterZip parts(&zip, &crcs);
    ASSERT_TRUE(QdxExternalBinaryZipWrite(parts, u"meta/meta.dat", ZipWriter::kFastest));
    ASSERT_TRUE(QdxExternalBinaryZipWrite(parts, u"classifications/schema.skc", ZipWriter::kStore));
    ASSERT_TRUE(QdxExternalBinaryZipWrite(parts, u"styles/a/style.xml", ZipWriter::kSmallest));
    ASSERT_TRUE(QdxExternalBinaryZipWrite(parts, u"styles/b/style.xml", ZipWriter::kDefault));
    // The archive writer sends its image through the same part writer, which makes the PNG the
    // fifth entry and its CRC the fifth in the list.
    QdxTaggedArchiveWriter body(&parts);
    body.WriteTaggedImageRep(QdxTag::ViewPageSceneThumbnail, &picture, u"scene_thumbnails", u"Scene 1");
    ASSERT_TRUE(zip.Close());
  }
  ASSERT_EQ(crcs.size(), 5u);
  EXPECT_EQ(crcs[0], mirova::zip::ComputeCrc32(kPayload.data(), kPayload.size()));

  // Flag bits 1 and 2 hold the deflate level hint, hence the shift by one and the mask 3. Stored
  // blocks add a few bytes of framing, so such an entry is not smaller than its data and prints as
  // stored although its method is 8. testzip gives None when each entry's CRC matches.
  const std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.stdin.readline().strip())\n"
      "for i in z.infolist():\n"
      "    packed = 'packed' if i.compress_size < i.file_size else 'stored'\n"
      "    print(i.filename, i.compress_type, (i.flag_bits >> 1) & 3, packed, '%08x' % i.CRC)\n"
      "print('bad', z.testzip())\n";
  const auto out = RunPython(script, archive.string() + "\n");
  ASSERT_TRUE(out);
  // Deflate throughout; level 0 for mode 0 leaves the bytes in stored
  // blocks, and the flag bits tell level 1 (3) and 9 (1) from the default (0).
  const char* expected[] = {
      "meta/meta.dat 8 3 packed", "classifications/schema.skc 8 0 stored", "styles/a/style.xml 8 1 packed",
      "styles/b/style.xml 8 0 packed", "scene_thumbnails/Scene 1.png 8 0 stored"};
  std::string want;
  for (size_t i = 0; i < 5; ++i) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", crcs[i]);
    // Taking the CRC from the writer's list ties its order to the order of the zip entries.
    want += std::string(expected[i]) + " " + crc + "\n";
  }
  EXPECT_EQ(*out, want + "bad None\n");

  // Read back through the zip reader: the image part, and a missing part.
  ZipReader zip(mirova_ustring(archive.string()));
  QdxExternalBinaryReaderZip parts(&zip);
  // Starts non-empty to show that a failed read clears the buffer instead of leaving old bytes in
  // it.
  std::vector<uint8_t> bytes{1};
  EXPECT_FALSE(parts.ReadBinary(u"meta/absent.dat", bytes, QdxPartKind::kMetadata));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(parts.ReadBinary(u"meta/meta.dat", bytes, QdxPartKind::kMetadata));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), kPayload);

  // The container is built by hand with nothing but the path in it, so the pixels checked below
  // can only come from the zip part.
  QdxTaggedArchiveWriter body;
  body.WriteTagBegin(QdxTag::ViewPageSceneThumbnail);
  body.WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, u"scene_thumbnails/Scene 1.png");
  body.WriteTagEnd(QdxTag::ViewPageSceneThumbnail);
  QdxTaggedArchiveReader reader(body.TakeOutput(), &parts);
  const auto image = reader.ReadTaggedImageRep(QdxTag::ViewPageSceneThumbnail);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 4);
  EXPECT_EQ(image->GetPixelColor(1, 2), mirova::utils::CColor(200, 10, 10, 255));
}

}  // namespace
