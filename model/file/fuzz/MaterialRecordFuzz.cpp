// Feeds arbitrary bytes as a material's "material.xml" part or a style's
// "style.xml" part, and as Dib
// fields, image references and background images of a body: every input
// ends with a read or an archive exception.
#include <cstdint>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/serialization/dib.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "model/components/background_image.h"
#include "model/components/image_reference.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/file/dib_record.h"
#include "model/file/image_reference_record.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/core/vellomar_model.h"
#include "model/file/style_part.h"
#include "model/file/tests/memory_parts.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"
#include "testsupport/FuzzDriver.h"

namespace {

// Gives back a new 3 by 2 picture with no reference taken on it: a caller hands it to an owner, as
// the texture and the watermarks are, or brackets its own use with Retain and Release.
CDib* Picture(int32_t kind) {
  mirova::imageutils::ImageRep image;
  image.Create(3, 2, mirova::imageutils::ImageRep::kRGB);
  auto* dib = new CDib;
  dib->SetImage(&image, kind, 80);
  return dib;
}

// A textured material and a picture written once: the parts they left.
MemoryParts& Written() {
  // Built at the first call and kept for the whole run. The names chosen here (M, S, pics, a.png)
  // are relied on further down: the seeds look parts up by them, and the seeds' Dib records are
  // written under the same ones.
  static MemoryParts parts = [] {
    MemoryParts made;
    QdxTaggedArchiveWriter writer(&made);
    auto* material = new CMaterial;
    material->SetName(u"M");
    material->SetTexture(new CTexture(u"t.jpg", Picture(mirova::imageutils::kFormatJpeg), 1.0, 1.0));
    material->SetType(CMaterial::kTextured);
    material->WriteTagged(writer);
    material->Erase();
    CDib* png = Picture(mirova::imageutils::kFormatPng);
    // The reference held across the write keeps the picture alive until the Release after it.
    png->Retain();
    WriteTaggedDib(writer, png, QdxTag::ThumbnailDib, u"pics", u"a.png");
    png->Release();
    // A style whose document lists a watermark behind and one over the model.
    CVellomarModel model(true);
    for (const bool background : {true, false}) {
      auto* watermark = new CWatermark(background ? u"Behind" : u"Over");
      watermark->SetImage(Picture(mirova::imageutils::kFormatPng));
      watermark->SetForBackground(background);
      model.GetWatermarkManager()->AddWatermark(watermark);
    }
    // The style takes its watermarks from the model's manager, so both must be added before this
    // call.
    CQdxStyle* style =
        CQdxStyleManager::CreateStyleFromRenderingOptions(*model.GetRenderingOptions(), model.GetWatermarkManager());
    WriteStyleXmlPart(style->GetStyle(), writer, u"S");
    style->Erase();
    return made;
  }();
  return parts;
}

// Builds the smallest body that sends the material reader to a part: the record holds just the
// folder and a JPEG quality. With folder F the document is looked for at materials/F/material.xml,
// where the fuzzed bytes are put.
std::vector<uint8_t> MaterialRecordNaming(const mirova::utils::mirova_ustring& folder) {
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(QdxTag::Material);
  writer.WriteTaggedUString(QdxTag::MaterialXMLPath, folder);
  writer.WriteTaggedInt32(QdxTag::MaterialTextureJpgQuality, 50);
  writer.WriteTagEnd(QdxTag::Material);
  return writer.TakeOutput();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks what the rest is: a material or style document, or
  // a body of Dib fields read with or without the written parts.
  if (size == 0) return 0;
  // Bit 0 clear means a document: a style if bit 4 is set, else a material. Bit 0 set means a
  // body: bit 1 lends it the written parts, bit 2 picks background images, bit 3 image references,
  // and neither of these Dib fields. So 16 is a style, 0 a material, 3 Dib fields with parts, and
  // 11 image references with parts.
  const uint8_t mode = data[0];
  ++data;
  --size;
  // A copy, so that the part added for this input is gone before the next one.
  MemoryParts parts = Written();
  try {
    if ((mode & 17) == 16) {
      parts.parts[u"styles/F/style.xml"].assign(data, data + size);
      QdxTaggedArchiveReader reader(std::vector<uint8_t>(), &parts);
      mirova::Style style;
      ReadStyleXmlPart(style, reader, u"F");
    } else if ((mode & 1) == 0) {
      parts.parts[u"materials/F/material.xml"].assign(data, data + size);
      QdxTaggedArchiveReader reader(MaterialRecordNaming(u"F"), &parts);
      auto* material = new CMaterial;
      try {
        material->ReadTagged(reader);
      } catch (...) {
        // The material is erased on both ways out. The rethrow leaves the outer handler to decide:
        // it absorbs archive exceptions alone, and any other kind escapes and fails the run.
        material->Erase();
        throw;
      }
      material->Erase();
    } else {
      QdxTaggedArchiveReader reader(std::vector<uint8_t>(data, data + size), (mode & 2) != 0 ? &parts : nullptr);
      // Reads up to four records in a row, stopping early at the end of the input, so one input
      // can test a read that starts where another ended.
      for (int k = 0; k < 4 && reader.GetPosition() < reader.GetSize(); ++k) {
        if ((mode & 4) != 0) {
          auto* image = new CBackgroundImage;
          // Held by a reference from before the read, which is dropped on success and on failure
          // alike.
          image->AddReference();
          try {
            image->ReadTagged(reader);
          } catch (...) {
            image->DropReference();
            throw;
          }
          image->DropReference();
        } else if ((mode & 8) != 0) {
          ImageReference reference;
          ReadImageReference(reader, reference);
        } else {
          CDib* dib = ReadTaggedDib(reader, QdxTag::ThumbnailDib);
          if (dib != nullptr) {
            // A picture that was read is let go by taking a reference and giving it back; a null
            // result has nothing to free.
            dib->Retain();
            dib->Release();
          }
        }
      }
    }
  } catch (const mirova::tagged_archive::TaggedArchiveException&) {
  }
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  const auto& document = Written().parts.at(u"materials/M/material.xml");
  // Each seed starts with the mode byte that leads back to its own reader; 0 here is the material
  // document.
  seeds.push_back(std::string(1, '\0') + std::string(document.begin(), document.end()));
  const auto& styleDocument = Written().parts.at(u"styles/S/style.xml");
  // The escape is octal: 20 is 16, the style document.
  seeds.push_back(std::string(1, '\20') + std::string(styleDocument.begin(), styleDocument.end()));
  CDib* png = Picture(mirova::imageutils::kFormatPng);
  png->Retain();
  // Two fields per seed take the reading loop round more than once. The parts written here are
  // dropped; mode 3 reads against those of Written(), and mode 1 against none.
  for (bool withParts : {true, false}) {
    MemoryParts made;
    QdxTaggedArchiveWriter writer(withParts ? &made : nullptr);
    WriteTaggedDib(writer, png, QdxTag::ThumbnailDib, u"pics", u"a.png");
    WriteTaggedDib(writer, png, QdxTag::ThumbnailDib, u"pics", u"a.png");
    const std::vector<uint8_t> bytes = writer.TakeOutput();
    seeds.push_back(std::string(1, withParts ? '\3' : '\1') + std::string(bytes.begin(), bytes.end()));
  }
  // Octal again: 5 picks a background image, and 13 is 11, an image reference.
  for (const char picked : {'\5', '\13'}) {
    MemoryParts made;
    QdxTaggedArchiveWriter writer(&made);
    CBackgroundImage image;
    image.SetImage(u"/photos/a.png", png, ImageReference::kEmbedded);
    image.AppendGripPoint(mirova::geometry::CPoint3d(1, 2, 3));
    if (picked == '\5')
      image.WriteTagged(writer);
    else
      WriteImageReference(writer, image.GetImageReference());
    const std::vector<uint8_t> bytes = writer.TakeOutput();
    seeds.push_back(std::string(1, picked) + std::string(bytes.begin(), bytes.end()));
  }
  png->Release();
  return seeds;
}
