/*
 * Checks a thumbnail's camera, its hold on a reference-counted bitmap and its archive forms. The
 * expected counts follow one rule: a fresh bitmap starts at zero, and a texture or thumbnail that
 * takes it adds one. An observer collects the notices posted when a bitmap is dropped, and scoped
 * settings repeat one round trip for several file generations. The last test stores two owners in
 * one archive.
 */
#include "model/components/thumbnail.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/components/texture.h"
#include "model/core/validity_check.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

// Registered from construction to destruction, so the notification center keeps no pointer to it
// once the test ends. Payloads are compared as addresses only.
class ClearedNotices : public mirova::IObserver {
 public:
  ClearedNotices() { CNotificationCenter::GetInstance().AddObserver(kThumbnailClearedNotification, this); }
  ~ClearedNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override { payloads.push_back(data); }
  std::vector<void*> payloads;
};

// The twelve bytes are two rows of two pixels at three bytes each. The bitmap comes back with a
// count of zero, so whoever stores it first takes the first reference; after Retain and SetDib the
// count is 2.
CDib* ThumbnailNewDib() {
  const uint8_t pixels[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3};
  auto* dib = new CDib;
  dib->CreateFromPixels(2, 2, 24, 0, pixels);
  return dib;
}

TEST(ThumbnailTest, DefaultCameraAndBitmapOwnership) {
  CThumbnail thumbnail;
  const CCamera& camera = thumbnail.GetCamera();
  EXPECT_EQ(camera.Eye, CPoint3d(0, 0, 1));
  EXPECT_EQ(camera.Target, CPoint3d(0, 0, 2)) << "one unit along the direction";
  EXPECT_EQ(camera.Up.z, 0.0);
  EXPECT_EQ(camera.Up.y, 1.0);
  EXPECT_EQ(camera.Near, 0.0);
  EXPECT_EQ(camera.Far, 0.0);
  EXPECT_TRUE(camera.Perspective);
  EXPECT_EQ(camera.FOV, 30.0);
  EXPECT_EQ(camera.Height, 1.0);

  CCamera moved;
  moved.Eye = CPoint3d(5, 5, 5);
  thumbnail.SetCamera(moved);
  thumbnail.ResetCamera();
  EXPECT_EQ(thumbnail.GetCamera().Eye, CPoint3d(0, 0, 1));

  ClearedNotices notices;
  CDib* dib = ThumbnailNewDib();
  dib->Retain();  // the test's own hold
  thumbnail.SetDib(dib);
  // Putting a bitmap into an empty thumbnail posts nothing; clearing it below posts one notice
  // that carries the thumbnail's address.
  EXPECT_TRUE(notices.payloads.empty());
  EXPECT_EQ(dib->GetRefCount(), 2);
  CThumbnail copy(thumbnail);
  EXPECT_EQ(copy.GetDib(), nullptr) << "copies take the camera only";
  thumbnail.SetDib(nullptr);
  EXPECT_EQ(notices.payloads, std::vector<void*>({&thumbnail}));
  EXPECT_EQ(dib->GetRefCount(), 1);

  // TakeDib hands over the thumbnail's reference.
  thumbnail.SetDib(dib);
  CDib* taken = thumbnail.TakeDib();
  EXPECT_EQ(taken, dib);
  EXPECT_EQ(thumbnail.GetDib(), nullptr);
  // The count stays at 2 across TakeDib: one reference for the test and one that now belongs to
  // the caller, who must release it.
  EXPECT_EQ(dib->GetRefCount(), 2);
  taken->Release();

  // Swap exchanges cameras, drops this side's bitmap and says so.
  thumbnail.SetDib(dib);
  CThumbnail other;
  other.SetCamera(moved);
  notices.payloads.clear();
  thumbnail.Swap(&other);
  EXPECT_EQ(thumbnail.GetCamera().Eye, CPoint3d(5, 5, 5));
  EXPECT_EQ(other.GetCamera().Eye, CPoint3d(0, 0, 1));
  EXPECT_EQ(thumbnail.GetDib(), nullptr);
  EXPECT_EQ(notices.payloads, std::vector<void*>({&thumbnail}));
  EXPECT_EQ(dib->GetRefCount(), 1);
  dib->Release();
}

TEST(ThumbnailTest, ArchiveForms) {
  for (int32_t generation : {3000, 4000, 21000}) {
    SCOPED_TRACE(generation);
    CCamera camera;
    camera.SetLookAt(CPoint3d(1, 2, 3), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    CThumbnail thumbnail(camera, ThumbnailNewDib());
    std::string bytes;
    {
      // Storing picks its layout from the generation, loading from the class versions, so each
      // side has its own scope and the store's ends before the load begins.
      ScopedGeneration scope(generation);
      bytes = Store([&](CArchive& archive) { thumbnail.Serialize(archive); });
    }
    ScopedFormatVersions versions(generation);
    CThumbnail read;
    Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
    EXPECT_EQ(read.GetCamera().Eye, CPoint3d(1, 2, 3));
    ASSERT_NE(read.GetDib(), nullptr);
    // A count of 1 means that loading left the thumbnail as the sole holder; an extra reference
    // would leak the bitmap.
    EXPECT_EQ(read.GetDib()->GetRefCount(), 1);
    EXPECT_EQ(read.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
  }

  // A bitmap without encoded bytes is written as a null object, and one read
  // without them is dropped.
  CDib* bare = new CDib;
  CThumbnail empty(CCamera(), bare);
  const std::string withNull = Store([&](CArchive& archive) { empty.Serialize(archive); });
  const std::string nullObject = Store([](CArchive& archive) { archive.WriteObject(nullptr); });
  EXPECT_EQ(withNull.substr(withNull.size() - nullObject.size()), nullObject);
  std::string rawDib;
  {
    ScopedGeneration scope(3000);
    rawDib = Store([&](CArchive& archive) { empty.Serialize(archive); });
  }
  ScopedFormatVersions versions(3000);
  CThumbnail read;
  // The reader starts with a bitmap, so a null result shows that loading dropped it and not that
  // it was never set.
  read.SetDib(ThumbnailNewDib());
  Load(rawDib, [&](CArchive& archive) { read.Serialize(archive); });
  EXPECT_EQ(read.GetDib(), nullptr);
}

// A crafted stream in which a texture and a thumbnail share one bitmap by
// back reference: both hold it, and it is freed once (run under ASan).
TEST(ThumbnailTest, BitmapSharedByBackReferenceIsCounted) {
  CDib* dib = ThumbnailNewDib();
  CTexture texture(u"t.jpg", dib, 1, 1);
  CThumbnail thumbnail(CCamera(), dib);
  // Both objects go through one archive, where the second write of the same pointer becomes a back
  // reference; separate archives would give two bitmaps.
  const std::string bytes = Store([&](CArchive& archive) {
    texture.Serialize(archive);
    thumbnail.Serialize(archive);
  });
  auto* readTexture = new CTexture;
  auto* readThumbnail = new CThumbnail;
  Load(bytes, [&](CArchive& archive) {
    readTexture->Serialize(archive);
    readThumbnail->Serialize(archive);
  });
  ASSERT_NE(readThumbnail->GetDib(), nullptr);
  EXPECT_EQ(readThumbnail->GetDib(), readTexture->GetDib());
  EXPECT_EQ(readThumbnail->GetDib()->GetRefCount(), 2);
  delete readThumbnail;
  EXPECT_EQ(readTexture->GetDib()->GetRefCount(), 1);
  delete readTexture;
}

}  // namespace
