// Feeds damaged bitmap, image reference, texture, background image and
// thumbnail records to their
// archive readers, then asks what the model asks of what they read: every
// call returns, nothing leaks, and no byte count from the data is trusted.
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/components/background_image.h"
#include "model/components/image_reference.h"
#include "model/components/texture.h"
#include "model/components/thumbnail.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CMemFile;
using mirova::mfc::ExceptionGuard;
using mirova::serialization::testing::Store;

namespace {

volatile int64_t g_sink;

void Use(CDib& dib) {
  g_sink = dib.GetWidth() + dib.GetHeight() + dib.GetBitsPerPixel() + dib.CheckFormat() + dib.IsFullyOpaque() +
           dib.HasPartlyTransparentPixels() + dib.GetEncodedKind() + dib.GetJpegQuality();
  g_sink = dib.GetAverageColor().GetPacked();
}

enum Record { kBitmap, kImageReference, kTexture, kBackgroundImage, kThumbnail, kRecordCount };

// The first byte picks the record, the second its class version or form.
std::string Seed(int record, int version, const std::string& body) {
  return std::string{static_cast<char>(record), static_cast<char>(version)} + body;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  const uint8_t pixels[] = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 255};
  CDib png;
  png.CreateFromPixels(2, 2, 32, 0, pixels);
  CDib jpeg;
  jpeg.CreateFromPixels(4, 1, 24, 0, pixels);
  std::vector<std::string> seeds;
  seeds.push_back(Seed(0, 3, Store([&](CArchive& archive) { jpeg.Serialize(archive); })));
  seeds.push_back(Seed(0, 2, Store([&](CArchive& archive) { png.Serialize(archive); })));

  ImageReference reference;
  png.Retain();
  reference.Set(u"/a/b.png", &png, 1);
  seeds.push_back(Seed(1, 3, Store([&](CArchive& archive) { reference.Store(archive); })));
  reference.SetState(2);
  seeds.push_back(Seed(1, 3, Store([&](CArchive& archive) { reference.Store(archive); })));
  reference.SetDib(nullptr);

  CTexture texture(u"t.png", &png, 1, 2);
  seeds.push_back(Seed(2, 6, Store([&](CArchive& archive) { texture.Serialize(archive); })));
  SetSaveFileVersion(5000);
  seeds.push_back(Seed(2, 4, Store([&](CArchive& archive) { texture.Serialize(archive); })));
  SetSaveFileVersion(kDefaultSaveFileVersion);
  texture.SetDib(nullptr);

  CBackgroundImage background;
  png.Retain();
  background.SetImage(u"p.png", &png, 1);
  background.AppendGripPoint(mirova::geometry::CPoint3d(1, 2, 3));
  background.SetPrincipalPointDelta(0.1, -0.2);
  for (const auto& [generation, version] : {std::pair{21000, 10}, std::pair{7000, 9}, std::pair{6000, 1}}) {
    SetSaveFileVersion(generation);
    seeds.push_back(Seed(3, version, Store([&](CArchive& archive) { background.Serialize(archive); })));
  }
  background.SetDib(nullptr);

  // The thumbnail after a texture holding the same bitmap: a back reference.
  CThumbnail thumbnail(CCamera(), &png);
  for (const auto& [generation, version] : {std::pair{21000, 1}, std::pair{3000, 0}}) {
    SetSaveFileVersion(generation);
    seeds.push_back(Seed(4, version, Store([&](CArchive& archive) {
                           texture.Serialize(archive);
                           thumbnail.Serialize(archive);
                         })));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  thumbnail.SetDib(nullptr);
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int record = data[0] % kRecordCount;
  const int version = data[1] % 16;
  auto* map = new CVersionMap;
  map->AddEntry("CDib", version & 3);
  // The base entity and texture versions follow the seeds' generations.
  const bool newest = record == kThumbnail ? (version & 1) != 0 : version >= 10;
  map->AddEntry("CTexture", record == kThumbnail ? (newest ? 6 : 4) : version & 7);
  map->AddEntry("CEntity", newest ? 5 : record == kThumbnail ? 2 : 3);
  map->AddEntry("CBackgroundImage", version);
  map->AddEntry("CThumbnail", version & 1);
  map->AddEntry("CCamera", 5);
  SetCurrentVersionMap(map);
  std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    if (record == 0) {
      CDib dib;
      dib.Serialize(archive);
      Use(dib);
    } else if (record == 1) {
      ImageReference reference;
      reference.Load(archive, version & 3);
      if (reference.GetDisplayedDib() != nullptr) Use(*reference.GetDisplayedDib());
      g_sink = reference.MatchesCachedSize(reference.GetDib());
      reference.SetState(2);
    } else if (record == kBackgroundImage) {
      // Erasing deletes the image: it is dropped, not destroyed here.
      auto* image = new CBackgroundImage;
      try {
        image->Serialize(archive);
      } catch (...) {
        image->DropReference();
        throw;
      }
      if (image->GetDisplayDib() != nullptr) Use(*image->GetDisplayDib());
      g_sink = image->CheckValidity(ValidityMode::kRepair, nullptr) + image->GetFramedAspect();
      image->SetState(2);
      image->DropReference();
    } else if (record == kThumbnail) {
      CTexture texture;
      CThumbnail thumbnail;
      texture.Serialize(archive);
      thumbnail.Serialize(archive);
      if (thumbnail.GetDib() != nullptr) Use(*thumbnail.GetDib());
      g_sink = thumbnail.CheckValidity(ValidityMode::kReport, nullptr);
    } else {
      CTexture texture;
      texture.Serialize(archive);
      bool owned = false;
      mirova::imageutils::ImageRep* image = texture.GetRenderImage(-1, true, true, owned);
      if (owned) delete image;
      g_sink = texture.GetWidth();
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  return 0;
}
