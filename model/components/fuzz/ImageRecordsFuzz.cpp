// Feeds damaged bitmap, image reference, texture, background image,
// thumbnail, material and material manager records to their archive readers
// (and material documents to the material's XML reader), then asks what the
// model asks of what they read: every call returns, nothing leaks, and no
// byte count from the data is trusted.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/tinyxml_input.h"
#include "common/serialization/xml/tinyxml_output.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/components/background_image.h"
#include "model/components/image_reference.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/components/thumbnail.h"
#include "model/core/tests/TestModel.h"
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
volatile double g_realSink;

void Use(CDib& dib) {
  // The first term is widened to 64 bits, which carries through the whole sum: a damaged width and
  // height of 2147483647 each add up without overflowing an int.
  g_sink = int64_t{dib.GetWidth()} + dib.GetHeight() + dib.GetBitsPerPixel() + dib.CheckFormat() + dib.IsFullyOpaque() +
           dib.HasPartlyTransparentPixels() + dib.GetEncodedKind() + dib.GetJpegQuality();
  g_sink = dib.GetAverageColor().GetPacked();
}

// The first byte modulo 8 picks from this list. The order must stay as it is: the seeds use the
// plain numbers 0 to 4, and the reader tests for 0 and 1.
enum Record {
  kBitmap,
  kImageReference,
  kTexture,
  kBackgroundImage,
  kThumbnail,
  kMaterial,
  kMaterialManager,
  kMaterialXml,
  kRecordCount
};

void Use(CMaterial& material) {
  g_sink = material.IsTransparent() + material.IsFullyTransparent() + material.IsOpaque() +
           material.HasPartialTransparency() + material.HasTextureImage() + material.IsPlainColor();
  g_sink = material.GetDisplayColor().GetPacked();
  double hue = 0, lightness = 0, saturation = 0;
  bool relative = false;
  g_sink = material.GetColorizeShift(hue, lightness, saturation, relative);
  g_sink = material.CheckValidity(ValidityMode::kRepair, nullptr);
}

// Writes under a doc element, the same name ReadMaterialXml opens. The output is committed before
// the text is taken from the stream.
std::string MaterialXml(CMaterial& material) {
  std::ostringstream stream;
  std::unique_ptr<mirova::tinyxml_output> output(mirova::CreateXmlOutputToStream(&stream, u"doc", u"", u""));
  output->WriteObject(&material);
  output->Commit();
  return stream.str();
}

// The first byte picks the record, the second its class version or form.
std::string Seed(int record, int version, const std::string& body) {
  return std::string{static_cast<char>(record), static_cast<char>(version)} + body;
}

}  // namespace

std::vector<std::string> MirovaFuzzSeeds() {
  // Sixteen bytes: all of them for 2 x 2 pixels of 32 bits, and the first twelve for 4 x 1 pixels
  // of 24 bits.
  const uint8_t pixels[] = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 2, 3, 255};
  CDib png;
  png.CreateFromPixels(2, 2, 32, 0, pixels);
  CDib jpeg;
  jpeg.CreateFromPixels(4, 1, 24, 0, pixels);
  std::vector<std::string> seeds;
  seeds.push_back(Seed(0, 3, Store([&](CArchive& archive) { jpeg.Serialize(archive); })));
  seeds.push_back(Seed(0, 2, Store([&](CArchive& archive) { png.Serialize(archive); })));

  ImageReference reference;
  // png is a local that several holders share. A count is added before it is handed to this one,
  // and SetDib(nullptr) takes the bitmap away again while png still exists.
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
  // The number beside each generation goes into the second byte, which the reader enters as the
  // class version of CBackgroundImage; 10 also makes it choose the newer CEntity version.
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

  // Materials and their manager live in a model: the manager renames and
  // erases through it.
  testentities::TestModel model;
  CMaterialManager* manager = model.root->GetMaterialManager();
  auto* material = new CMaterial;
  material->SetName(u"Tile");
  // This texture stays with the material and is not detached like the earlier holders, so the
  // local bitmap needs a count for it until the model is gone.
  png.Retain();
  material->SetTexture(new CTexture(u"t.png", &png, 1, 2));
  material->SetType(CMaterial::kColorizedTexture);
  material->SetUseTransparency(true);
  manager->AddMaterial(material);
  manager->GetOrCreateColorMaterial(mirova::utils::CColor(1, 2, 3, 255));
  manager->SetFrontMaterial(material, nullptr);
  for (const auto& [generation, recent] : {std::pair{21000, 1}, std::pair{3000, 0}}) {
    SetSaveFileVersion(generation);
    // The second byte is the class version doubled plus the generation bit: 12 * 2 + 1 = 25 for a
    // recent material, which reads back as 25 >> 1 = 12 and 25 & 1 = 1. The manager's 4 * 2 + 1 =
    // 9 gives version 4.
    seeds.push_back(Seed(kMaterial, 12 * 2 + recent, Store([&](CArchive& archive) { material->Serialize(archive); })));
    seeds.push_back(
        Seed(kMaterialManager, 4 * 2 + recent, Store([&](CArchive& archive) { manager->Serialize(archive); })));
  }
  SetSaveFileVersion(kDefaultSaveFileVersion);
  seeds.push_back(Seed(kMaterialXml, 0, MaterialXml(*material)));
  return seeds;
}

namespace {

// Reads one record inside a fresh model, under the version map the caller has set, and clears that
// map. Material and manager both exist whichever is read, so the other is used in its starting
// state. After a caught fault the partly read objects are used as well.
int ReadMaterials(int record, const uint8_t* data, size_t size) {
  testentities::TestModel model;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  auto* material = new CMaterial;
  CMaterialManager* manager = model.root->GetMaterialManager();
  try {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    if (record == kMaterial) {
      material->Serialize(archive);
    } else {
      manager->Serialize(archive);
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  Use(*material);
  // Count() is asked again on each pass, so the index stays in range even if repairing a material
  // changes the list.
  for (int index = 0; index < manager->Count(); ++index) Use(*manager->GetAt(index));
  g_sink = manager->CheckValidity(ValidityMode::kReport, nullptr);
  material->Erase();
  return 0;
}

int ReadMaterialXml(const uint8_t* data, size_t size) {
  // The text is passed on as a C string, so a zero byte in the data ends the document early.
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<mirova::tinyxml_input> input(mirova::CreateXmlInputFromText(text.c_str()));
  if (!input->BeginElement(u"doc")) return 0;
  auto* material = new CMaterial;
  g_sink = input->ReadObject(material);
  Use(*material);
  g_sink = MaterialXml(*material).size();
  material->Erase();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int record = data[0] % kRecordCount;
  const int version = data[1] % 16;
  auto* map = new CVersionMap;
  if (record == kMaterial || record == kMaterialManager) {
    // Bit 0 of the version byte picks the seeds' generation (21000 or
    // 3000), the rest the class version of the record's class.
    const int raw = data[1];
    // Taken from the raw byte because version keeps only four bits: 25 % 16 would be 9 and lose
    // class version 12.
    const bool recent = (raw & 1) != 0;
    map->AddEntry("CDib", recent ? 3 : 2);
    map->AddEntry("CTexture", recent ? 6 : 4);
    map->AddEntry("CEntity", recent ? 5 : 2);
    // A manager record has its materials read at version 12 and varies only its own version, 0 to
    // 4.
    map->AddEntry("CMaterial", record == kMaterial ? (raw >> 1) % 13 : 12);
    map->AddEntry("CMaterialManager", (raw >> 1) % 5);
    SetCurrentVersionMap(map);
    return ReadMaterials(record, data + 2, size - 2);
  }
  if (record == kMaterialXml) {
    // No archive is read here, so the map is not handed to SetCurrentVersionMap and has to be
    // freed.
    delete map;
    return ReadMaterialXml(data + 2, size - 2);
  }
  map->AddEntry("CDib", version & 3);
  // The base entity and texture versions follow the seeds' generations.
  const bool newest = record == kThumbnail ? (version & 1) != 0 : version >= 10;
  // A thumbnail's low bit picks 6 and 5 or 4 and 2 for texture and entity. Other records use the
  // low three bits for the texture, so version 6 gives texture 6 and entity 3.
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
    // The objects in these branches are asked only after a whole read: a fault leaves the branch,
    // and the locals are destroyed on the way to the handler.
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
        // A raw pointer is not released by unwinding, so the reference is dropped here and the
        // same exception goes on to the outer handler.
        image->DropReference();
        throw;
      }
      if (image->GetDisplayDib() != nullptr) Use(*image->GetDisplayDib());
      g_sink = image->CheckValidity(ValidityMode::kRepair, nullptr);
      // The aspect of damaged data may be infinite: no integer holds it.
      g_realSink = image->GetFramedAspect();
      image->SetState(2);
      image->DropReference();
    } else if (record == kThumbnail) {
      CTexture texture;
      CThumbnail thumbnail;
      // Same order and same archive as the seeds, so that a back reference in the thumbnail can
      // find the bitmap the texture brought.
      texture.Serialize(archive);
      thumbnail.Serialize(archive);
      if (thumbnail.GetDib() != nullptr) Use(*thumbnail.GetDib());
      g_sink = thumbnail.CheckValidity(ValidityMode::kReport, nullptr);
    } else {
      CTexture texture;
      texture.Serialize(archive);
      bool owned = false;
      mirova::imageutils::ImageRep* image = texture.GetRenderImage(-1, true, true, owned);
      // Deleted only when the call reports that the caller owns it; otherwise the image is not
      // this function's to free.
      if (owned) delete image;
      g_sink = texture.GetWidth();
    }
  } catch (CArchiveException* e) {
    ExceptionGuard guard(e);
  }
  SetCurrentVersionMap(nullptr);
  return 0;
}
