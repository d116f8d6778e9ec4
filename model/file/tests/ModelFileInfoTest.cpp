// Reading a model file's information, preview and GUID without loading it.
#include "model/file/model_file_info.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/guid.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/mfc/file.h"
#include "common/utils/mfc/mem_file.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/options_manager.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::utils::Guid;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

mirova_ustring ModelFileInfoU(const fs::path& path) { return mirova_ustring(path.string().c_str()); }

// Builds an image two rows high in which the width is the only thing that varies, so a test can
// tell by GetWidth() which image came back. Width 3 takes 3 * 2 * 4 = 24 bytes, four for each
// 32-bit pixel. Nothing here frees the image: callers wrap it in a unique_ptr or hand it to the
// model.
CDib* MakeDib(int width) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * 2 * 4, 0x80);
  auto* dib = new CDib;
  EXPECT_TRUE(dib->CreateFromPixels(width, 2, 32, 0, pixels.data()));
  return dib;
}

// Saves into memory and returns the whole stream, which the test then puts on disk. The save is
// checked with EXPECT because gtest's ASSERT macros return without a value and so do not compile
// in a function that returns a string.
std::string ModelFileInfoClassicBytes(CVellomarModel& model, int32_t code) {
  CMemFile file(1024);
  EXPECT_EQ(model.SaveClassicFormat(code, file), 0);
  std::string bytes(file.GetLength(), '\0');
  // Saving leaves the position behind the written bytes, so the read has to go back to the start
  // first.
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// A stream up to and with the description; no map below version 1022, and
// the GUID and path only above 1045.
std::string Crafted(const mirova_ustring& version, CVersionMap* map, const mirova_ustring& description) {
  return archive_testing::Store([&](CArchive& archive) {
    archive << mirova_ustring(u"Vellomar Model") << version;
    CVersionInfo info;
    // Parse gets the text without its braces: "{0.1.60}" has 8 characters, and substr(1, 6) gives
    // "0.1.60". The resulting number decides which of the fields below are written.
    info.Parse(version.substr(1, version.size() - 2));
    const uint32_t v = info.GetVersionNumber();
    if (v > 1045) {
      Guid guid;
      guid.Create();
      archive << guid << mirova_ustring(u"/crafted.qdx");
    }
    archive << int32_t{0};
    if (v >= 1022) archive.WriteObject(map);
    // The model's behaviour: none of the crafted maps lists its class, so
    // it has the form of class version 0, one byte.
    if (v > 1054) archive << uint8_t{0};
    // At or below 1058 the description argument is dropped, so passing one for an older version
    // changes nothing in the stream.
    if (v > 1058) archive << description;
  });
}

class ModelFileInfoTest : public ::testing::Test {
 protected:
  // Returns the path so that a call can be nested in the reading code. The loops below use one
  // file name for all their cases, so each case replaces the file of the case before it.
  fs::path Write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(mirova::testing::WriteFile(dir / name, bytes));
    return dir / name;
  }
  mirova::testing::TempDir dir;
};

// Saves one filled model in four generations and puts each file through the information, preview,
// GUID and newer-minor readers. The older two generations have to come back without name and
// second image, though the model had both when it was saved.
TEST_F(ModelFileInfoTest, StoredGenerationsTellWhatTheyCarry) {
  CVellomarModel model(true);
  model.SetThumbnail(MakeDib(3));
  // A width other than the thumbnail's 3 shows up a reader that mixes up the two images.
  model.SetSecondThumbnail(MakeDib(5));
  model.SetDescription(u"A small house");
  model.SetName(u"House");
  model.SetTags(u"small");
  model.filePath = u"/models/house.qdx";
  Guid guid;
  guid.Create();
  model.SetGuid(guid);
  // Taken from the model itself, so the test holds whatever length unit a new model starts with.
  const mirova_ustring unit = GetLengthUnitName(model.GetUnitsOptions());

  struct Case {
    int32_t code;
    // The model's class version in that generation is 21 or more.
    bool properties;
  };
  for (const Case c : {Case{3000, false}, Case{6000, false}, Case{18000, true}, Case{20000, true}}) {
    SCOPED_TRACE(c.code);
    const fs::path path = Write("house.qdx", ModelFileInfoClassicBytes(model, c.code));
    std::unique_ptr<ModelFileInfo> info = ReadModelFileInfo(ModelFileInfoU(path));
    // The current version map is reached without any object, so one left set by a reader would
    // outlive the call. It is checked after successful and failed reads alike.
    EXPECT_EQ(GetCurrentVersionMap(), nullptr);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->thumbnail, nullptr);
    EXPECT_EQ(info->thumbnail->GetWidth(), 3);
    EXPECT_EQ(info->description, mirova_ustring(u"A small house"));
    EXPECT_EQ(info->path, mirova_ustring(u"/models/house.qdx"));
    EXPECT_TRUE(info->saveHistory.empty());
    if (c.properties) {
      EXPECT_EQ(info->name, mirova_ustring(u"House"));
      EXPECT_EQ(info->tags, mirova_ustring(u"small"));
      EXPECT_EQ(info->lengthUnit, unit);
      ASSERT_NE(info->secondImage, nullptr);
      EXPECT_EQ(info->secondImage->GetWidth(), 5);
    } else {
      EXPECT_TRUE(info->name.empty());
      EXPECT_EQ(info->secondImage, nullptr);
    }

    // The reader is given an image of width 7, so finding width 3 afterwards proves that it was
    // replaced and not merely left in place.
    std::unique_ptr<CDib> image(MakeDib(7));
    mirova_ustring description;
    EXPECT_EQ(ReadModelFilePreview(ModelFileInfoU(path), image, description), ModelPreviewResult::kRead);
    EXPECT_EQ(GetCurrentVersionMap(), nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(description, mirova_ustring(u"A small house"));
    // The open-file form reads from the start wherever the file stands.
    CFile file;
    ASSERT_TRUE(file.Open(ModelFileInfoU(path), CFile::modeRead));
    file.Seek(10, CFile::begin);
    EXPECT_EQ(ReadModelFilePreview(file, image, description), ModelPreviewResult::kRead);
    // Closes the file before the next generation is written to the same path.
    file.Abort();

    Guid read;
    EXPECT_EQ(ReadModelFileGuid(ModelFileInfoU(path), read), 0);
    EXPECT_EQ(read, guid);
    EXPECT_FALSE(IsModelFileFromNewerMinor(ModelFileInfoU(path)));
  }
}

// Runs handmade streams through the same readers, each broken or dated in one respect, and checks
// both the result and what happens to the values the caller passed in.
TEST_F(ModelFileInfoTest, CraftedClassicFiles) {
  auto* classThree = new CVersionMap;
  classThree->AddEntry("CVellomarModel", 3);
  auto* future = new CVersionMap;
  future->AddEntry("CVellomarModel", 29);
  future->AddEntry("CFutureThing", 1);
  // The map entries are complete before this array takes ownership. The raw pointers stay usable
  // for Crafted() because the array lives to the end of the test.
  const std::unique_ptr<CVersionMap> maps[] = {std::unique_ptr<CVersionMap>(classThree),
                                               std::unique_ptr<CVersionMap>(future)};
  // This stream is just header, version and the four-byte zero, since 0.1.20 is too old for the
  // GUID, path, map and description. Dropping its last 2 bytes, as a case below does, therefore
  // cuts that final integer in half.
  const std::string old = Crafted(u"{0.1.20}", nullptr, u"");
  struct Case {
    const char* name;
    std::string bytes;
    bool info;
    int32_t preview;
    // The text expected after the preview call. Since the caller's string starts as "kept", that
    // value here means the reader must not touch it.
    const char16_t* description;
    int32_t guid;
  };
  const Case cases[] = {
      // Below 1022 the map is empty: class version 0, so no image.
      {"version 0.1.20", old, true, ModelPreviewResult::kNoImage, u"kept", 0},
      {"class version 3", Crafted(u"{0.1.60}", classThree, u"Old barn"), true, ModelPreviewResult::kNoImage,
       u"Old barn", 0},
      {"newer map", Crafted(u"{21.0.0}", future, u"Future"), false, ModelPreviewResult::kNoValidImage, u"kept", 0},
      {"another header", archive_testing::Store([](CArchive& a) { a << mirova_ustring(u"Something else"); }), false,
       ModelPreviewResult::kNoValidImage, u"kept", 2},
      // The GUID reader stops before the cut.
      {"cut short", old.substr(0, old.size() - 2), false, ModelPreviewResult::kReadFailed, u"kept", 0},
      {"cut in the description", Crafted(u"{0.1.60}", classThree, u"Old barn").substr(0, 80), false,
       ModelPreviewResult::kReadFailed, u"kept", 0},
  };
  for (const Case& c : cases) {
    const fs::path path = Write("crafted.qdx", c.bytes);
    std::unique_ptr<ModelFileInfo> info = ReadModelFileInfo(ModelFileInfoU(path));
    EXPECT_EQ(info != nullptr, c.info) << c.name;
    EXPECT_EQ(GetCurrentVersionMap(), nullptr) << c.name;
    std::unique_ptr<CDib> image(MakeDib(2));
    mirova_ustring description = u"kept";
    EXPECT_EQ(ReadModelFilePreview(ModelFileInfoU(path), image, description), c.preview) << c.name;
    // The image is cleared in every case, unlike the description, which keeps the caller's text
    // unless one was read.
    EXPECT_EQ(image, nullptr) << c.name;
    EXPECT_EQ(description, mirova_ustring(c.description)) << c.name;
    EXPECT_EQ(GetCurrentVersionMap(), nullptr) << c.name;
    Guid guid;
    // A fresh non-null GUID lets the check below tell an untouched value from a cleared one.
    guid.Create();
    const Guid before = guid;
    EXPECT_EQ(ReadModelFileGuid(ModelFileInfoU(path), guid), c.guid) << c.name;
    // Files below 1046 store none: the caller's stays.
    if (std::string(c.name) == "version 0.1.20") {
      EXPECT_EQ(guid, before);
    }
  }
  // A GUID cut short clears the caller's.
  const std::string withGuid = Crafted(u"{0.1.60}", classThree, u"x");
  const fs::path cut = Write("cut.qdx", withGuid.substr(0, 60));
  Guid guid;
  // Filled again so that the null GUID after the call can only come from the reader.
  guid.Create();
  EXPECT_EQ(ReadModelFileGuid(ModelFileInfoU(cut), guid), 3);
  EXPECT_TRUE(guid.IsNull());

  // A zip-based file whose container cannot be opened.
  std::string vff = archive_testing::Store(
      [](CArchive& a) { a << mirova_ustring(u"Vellomar Model") << mirova_ustring(u"{21.1.332}"); });
  // The explicit length 13 is needed because the record contains zero bytes, at the first of which
  // a plain C string would end. The 200 letters stand where the zip would be.
  vff += std::string("VFF\x08\x00\x01\x00\x0b\x00\x00\x00\x00\x00", 13) + std::string(200, 'z');
  const fs::path broken = Write("broken.qdx", vff);
  EXPECT_EQ(ReadModelFileInfo(ModelFileInfoU(broken)), nullptr);
  // An unopenable container gives 1, while a foreign header and an absent file both give 2.
  EXPECT_EQ(ReadModelFileGuid(ModelFileInfoU(broken), guid), 1);
  EXPECT_FALSE(IsModelFileFromNewerMinor(ModelFileInfoU(broken)));
  std::unique_ptr<CDib> image(MakeDib(2));
  mirova_ustring description;
  EXPECT_EQ(ReadModelFilePreview(ModelFileInfoU(broken), image, description), ModelPreviewResult::kNoValidImage);
  EXPECT_EQ(image, nullptr);

  // The preview reader has a result of its own for a file that cannot be opened. The information
  // reader returns null here just as it does for damaged contents.
  EXPECT_EQ(ReadModelFilePreview(ModelFileInfoU(dir / "absent.qdx"), image, description), ModelPreviewResult::kCannotOpen);
  EXPECT_EQ(ReadModelFileInfo(ModelFileInfoU(dir / "absent.qdx")), nullptr);
  EXPECT_EQ(ReadModelFileGuid(ModelFileInfoU(dir / "absent.qdx"), guid), 2);
}

}  // namespace
