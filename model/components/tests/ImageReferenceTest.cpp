/*
 * Exercises how an image reference holds its bitmaps, writes them and finds the image file again.
 * Bitmaps are counted: a reference adds a count when it takes one and gives it back when it goes,
 * so the tests read the counts to find leaks. The state decides whether a full bitmap or a small
 * preview is stored, and older record forms, built by hand, must load into the same states. File
 * names inside the model's folder are stored relative to it, which needs a model path in scope
 * while storing and loading.
 */
#include "model/components/image_reference.h"

#include <gtest/gtest.h>

#include "common/serialization/dib.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/dib_fixtures.h"
#include "model/core/model_file_path.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;

// Each test gets its own temporary folder with freshly made images. The assertion in SetUp is
// fatal, so if they can't be made the test body does not run.
class ImageReferenceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(mirova::serialization::testing::MakeImageFixtures(dir_.path())); }
  // A new bitmap nobody holds yet.
  CDib* NewDib(const char* name) {
    // The bitmap starts with no holder. The caller must either hand it to a reference, which then
    // keeps it alive, or delete it.
    auto* dib = new CDib;
    EXPECT_TRUE(dib->LoadFromFile(mirova_ustring((dir_ / name).string())));
    return dib;
  }
  static std::string Stored(const ImageReference& reference) {
    return Store([&](CArchive& archive) { reference.Store(archive); });
  }
  TempDir dir_;
};

TEST_F(ImageReferenceTest, StatesAndPreviews) {
  ImageReference reference;
  reference.SetState(-1);
  EXPECT_EQ(reference.GetState(), 0);
  EXPECT_EQ(reference.GetPreviewDib(), nullptr);

  CDib* full = NewDib("wide.png");
  reference.Set(u"/pictures/wide.png", full, 2);
  EXPECT_EQ(full->GetRefCount(), 1);
  EXPECT_EQ(reference.GetCachedImageWidth(), 300);
  EXPECT_EQ(reference.GetCachedImageHeight(), 200);
  CDib* preview = reference.GetPreviewDib();
  ASSERT_NE(preview, nullptr);
  // The source is 300 x 200, so the width sets the scale: 128 wide and about 85 high.
  EXPECT_EQ(preview->GetWidth(), 128);  // fitted into 128 x 128
  EXPECT_LE(preview->GetHeight(), 128);
  // State 2 has a preview, yet the full bitmap is the one displayed as long as the reference holds
  // it.
  EXPECT_EQ(reference.GetDisplayedDib(), full);

  {
    // Copies hold their own references.
    ImageReference copy(reference);
    EXPECT_EQ(full->GetRefCount(), 2);
    EXPECT_EQ(preview->GetRefCount(), 2);
    ImageReference assigned;
    assigned = copy;
    EXPECT_EQ(full->GetRefCount(), 3);
  }
  // Leaving the block destroys both the copy and the assigned reference, which takes the count
  // from 3 back to 1.
  EXPECT_EQ(full->GetRefCount(), 1);

  reference.SetState(1);
  EXPECT_EQ(reference.GetPreviewDib(), nullptr);
  EXPECT_EQ(reference.GetState(), 1);

  EXPECT_TRUE(reference.MatchesCachedSize(full));
  CDib* other = NewDib("rgba.png");
  EXPECT_FALSE(reference.MatchesCachedSize(other));
  EXPECT_FALSE(reference.MatchesCachedSize(nullptr));
  // A reference with no cached size has nothing to compare against and accepts any bitmap, while a
  // null bitmap was refused above.
  EXPECT_TRUE(ImageReference().MatchesCachedSize(other));
  // Comparing sizes takes no hold on the bitmap, so it is still the test's to delete.
  delete other;

  // A bitmap without bytes is let go.
  reference.SetDib(new CDib);
  reference.DropUnreadableDib();
  EXPECT_EQ(reference.GetDib(), nullptr);
}

TEST_F(ImageReferenceTest, PreviewOnlyRecordsKeepOnlyThePreview) {
  ImageReference reference;
  reference.Set(u"/pictures/wide.png", NewDib("wide.png"), 2);
  // The time is stored in 32 bits. 2^32 + 5 loses its high part and loads as 5, as checked below.
  reference.SetModifiedTime((int64_t{1} << 32) + 5);
  reference.SetCachedImageChecksum(-77);
  const std::string bytes = Stored(reference);

  ImageReference read;
  Load(bytes, [&](CArchive& archive) { read.Load(archive, 3); });
  EXPECT_EQ(read.GetState(), 2);
  EXPECT_EQ(read.GetDib(), nullptr);
  ASSERT_NE(read.GetPreviewDib(), nullptr);
  EXPECT_EQ(read.GetDisplayedDib(), read.GetPreviewDib());
  EXPECT_EQ(read.GetPreviewDib()->GetWidth(), 128);
  // The cached size describes the full image, so it stays 300 although the preview that was loaded
  // is 128 wide.
  EXPECT_EQ(read.GetCachedImageWidth(), 300);
  EXPECT_EQ(read.GetCachedImageChecksum(), -77);
  EXPECT_EQ(read.GetModifiedTime(), 5);  // the low 32 bits
  EXPECT_EQ(read.GetFileName(), u"/pictures/wide.png");
}

TEST_F(ImageReferenceTest, OlderForms) {
  ImageReference reference;
  reference.Set(u"a.png", NewDib("rgba.png"), 1);
  reference.SetModifiedTime(1234);
  // Forms before 3 carry a flag byte in place of the state; 0 and 1 stop
  // after the bitmap and the sizes.
  std::string withFlag = Store([&](CArchive& archive) {
    archive << mirova_ustring(u"a.png") << uint8_t{1};
    archive.WriteObject(reference.GetDib());
  });
  struct Case {
    int32_t form;
    std::string trailer;
    int32_t width;
    int64_t time;
  };
  std::string sizes;
  for (int32_t v : {4, 2, 9}) sizes.append(reinterpret_cast<const char*>(&v), 4);
  // The length is given because the text contains zero bytes; without it the string would end
  // after the first byte. Read as a little-endian int32, it is 16.
  const std::string time("\x10\0\0\0", 4);
  // Each form adds to the one before it: form 0 ends at the bitmap, form 1 adds three int32 values
  // starting with the width 4, and form 2 adds the time. Fields a form lacks must load as 0.
  const Case cases[] = {{0, "", 0, 0}, {1, sizes, 4, 0}, {2, sizes + time, 4, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    ImageReference read;
    Load(withFlag + c.trailer, [&](CArchive& archive) { read.Load(archive, c.form); });
    EXPECT_EQ(read.GetState(), 1);
    ASSERT_NE(read.GetDib(), nullptr);
    // A count of 1 means the reference is the sole holder; a higher one would keep the bitmap
    // alive after the reference is gone.
    EXPECT_EQ(read.GetDib()->GetRefCount(), 1);
    EXPECT_EQ(read.GetCachedImageWidth(), c.width);
    EXPECT_EQ(read.GetModifiedTime(), c.time);
  }
  // A flag of 0 means the bitmap is the preview.
  std::string previewFlag = Store([&](CArchive& archive) {
    archive << mirova_ustring(u"a.png") << uint8_t{0};
    archive.WriteObject(reference.GetDib());
  });
  ImageReference read;
  Load(previewFlag, [&](CArchive& archive) { read.Load(archive, 0); });
  EXPECT_EQ(read.GetState(), 2);
  EXPECT_EQ(read.GetDib(), nullptr);
  EXPECT_NE(read.GetPreviewDib(), nullptr);
}

TEST(ImageReferencePathTest, FilesInTheModelsFolderAreStoredRelative) {
  struct Case {
    const char* model;
    const char* path;
    const char* stored;
  };
  // The modelsX case guards against a bare prefix match: the folder has to end at a separator.
  // With no model path there is no folder to be relative to, and the name stays as it is.
  const Case cases[] = {
      {"/home/u/models/house.vmr", "/home/u/models/tex/a.png", ".\\tex\\a.png"},
      {"/home/u/models/house.vmr", "/home/u/models/a.png", ".\\a.png"},
      {"/home/u/models/house.vmr", "/elsewhere/b.png", "/elsewhere/b.png"},
      // File names are case-sensitive here.
      {"/home/u/models/house.vmr", "/Home/u/models/a.png", "/Home/u/models/a.png"},
      {"/home/u/models/house.vmr", "/home/u/modelsX/a.png", "/home/u/modelsX/a.png"},
      {"", "/home/u/models/a.png", "/home/u/models/a.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ImageReference::MakeRelativePath(mirova_ustring(c.model), mirova_ustring(c.path)).ToUtf8(), c.stored);
  }
  EXPECT_EQ(ImageReference::NormalizeFolder(u"/home/u/models/house.vmr"), u"\\home\\u\\models\\");
  EXPECT_EQ(ImageReference::NormalizeFolder(u"/house.vmr"), u"\\");
  EXPECT_TRUE(ImageReference::IsRelativePath(u".\\a.png"));
  // Only the stored form with a backslash counts as relative, so a name starting with a forward
  // slash after the dot is left alone.
  EXPECT_FALSE(ImageReference::IsRelativePath(u"./a.png"));
  EXPECT_EQ(ImageReference::ResolveRelativePath(u"/other/place/m.vmr", u".\\tex\\a.png"), u"/other/place/tex/a.png");
  // Without a model path the relative name can't be resolved and comes back unchanged, backslashes
  // included.
  EXPECT_EQ(ImageReference::ResolveRelativePath(u"", u".\\tex\\a.png"), u".\\tex\\a.png");
  EXPECT_EQ(ImageReference::ResolveRelativePath(u"/other/m.vmr", u"/abs/a.png"), u"/abs/a.png");

  // Through the archive: written beside one model, read beside another.
  ImageReference reference;
  reference.SetFileName(u"/home/u/models/tex/a.png");
  std::string bytes;
  {
    ModelFilePathScope scope(u"/home/u/models/house.vmr");
    bytes = Store([&](CArchive& archive) { reference.Store(archive); });
  }
  mirova_ustring stored;
  // The file name is the first item of the record, so it can be read alone to see what was stored,
  // before any resolving.
  Load(bytes, [&](CArchive& archive) { archive >> stored; });
  EXPECT_EQ(stored, u".\\tex\\a.png");
  ImageReference read;
  {
    ModelFilePathScope scope(u"/other/place/m.vmr");
    Load(bytes, [&](CArchive& archive) { read.Load(archive, 3); });
  }
  EXPECT_EQ(read.GetFileName(), u"/other/place/tex/a.png");
  // Both scopes have ended, so the path must be empty again; one left behind would change the
  // names in later reads and writes.
  EXPECT_TRUE(GetSerializingModelPath().empty());
}

}  // namespace
