// Feeds random and damaged model bodies straight to the body reader and the
// metadata reader, past the checksum that shields them in a container: every
// input ends with a read or an archive exception, with the active model, the
// notice switches and nothing else left behind.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/version_map.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "model/components/component.h"
#include "common/utils/typed_value.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/scenes/options_manager.h"
#include "model/topology/face_texture_coords.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/model_metadata.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/fuzz/attributed_seed.h"
#include "model/file/fuzz/styled_seed.h"
#include "model/file/tests/full_model.h"
#include "model/file/fuzz/annotated_seed.h"
#include "model/file/tests/memory_parts.h"
#include "model/scenes/page_list.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/FuzzDriver.h"

namespace {

using mirova::utils::CTypedValue;

CDib* Picture(int32_t kind) {
  mirova::imageutils::ImageRep image;
  image.Create(3, 2, mirova::imageutils::ImageRep::kRGB);
  auto* dib = new CDib;
  dib->SetImage(&image, kind, 80);
  return dib;
}

// The parts a written body names, made once: its metadata and thumbnails.
MemoryParts& Parts() {
  static MemoryParts parts = [] {
    MemoryParts made;
    CVellomarModel model(true);
    model.SetThumbnail(Picture(mirova::imageutils::kFormatPng));
    model.SetSecondThumbnail(Picture(mirova::imageutils::kFormatJpeg));
    model.SetName(u"Fuzzed");
    QdxTaggedArchiveWriter writer(&made);
    WriteModelMetadata(writer, model);
    return made;
  }();
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the reader, the parts and whether the model loads
  // quietly; the body follows.
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data;
  --size;
  CVellomarModel* const active = g_activeModel;
  const bool pagesQuiet = SuppressPageNotifications(false);
  SuppressPageNotifications(pagesQuiet);
  QdxTaggedArchiveReader reader(std::vector<uint8_t>(data, data + size), (mode & 2) != 0 ? &Parts() : nullptr);
  if ((mode & 1) != 0) {
    ModelMetadataRecord record;
    try {
      ReadMetadataFromBody(reader, record);
    } catch (const mirova::tagged_archive::TaggedArchiveException&) {
    }
  } else {
    CVellomarModel model((mode & 4) == 0);
    try {
      ReadModelBody(model, reader);
    } catch (const mirova::tagged_archive::TaggedArchiveException&) {
    }
    if (model.entityNoticesSuppressed) std::abort();
  }
  if (g_activeModel != active || SuppressPageNotifications(pagesQuiet) != pagesQuiet ||
      GetCurrentVersionMap() != nullptr)
    std::abort();
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  std::vector<std::string> seeds;
  topologytest::SquareWithHole parts;
  topologytest::Curves arcs;
  CVellomarModel model(true);
  fuzzseed::AddAttributedSquare(model, parts, 1000);
  model.SetThumbnail(Picture(mirova::imageutils::kFormatPng));
  model.AddSaveHistoryEntry(u"Vellomar");
  // Watermarks, styles, a guide, a polyline and a schema package.
  fuzzseed::AddStyledParts(model, 5000);
  // Texts and dimensions on an arc.
  fuzzseed::AddAnnotations(model, arcs, 7000);
  // Metadata by path with the parts, and inline without them, each to both
  // readers and to the body reader of a quiet model.
  for (QdxExternalBinaryWriter* external :
       {static_cast<QdxExternalBinaryWriter*>(&Parts()), static_cast<QdxExternalBinaryWriter*>(nullptr)}) {
    // Tag colours are material documents, which need parts: the body
    // without them is written without tags.
    if (external == nullptr) model.GetRootComponent()->GetLayerManager()->EraseAll();
    QdxTaggedArchiveWriter writer(external);
    WriteModelBody(model, writer);
    const std::vector<uint8_t> bytes = writer.TakeOutput();
    const char parts = external != nullptr ? 2 : 0;
    for (const char mode : {0, 1, 4})
      seeds.push_back(std::string(1, static_cast<char>(mode | parts)) + std::string(bytes.begin(), bytes.end()));
  }
  // A whole model with definitions, materials, tags, scenes, styles,
  // watermarks and annotations, its parts beside the metadata's.
  {
    topologytest::Curves fullArcs;
    filetest::FullModel full;
    fuzzseed::AddStyledParts(full.model, 8000);
    fuzzseed::AddAnnotations(full.model, fullArcs, 9000);
    QdxTaggedArchiveWriter writer(&Parts());
    WriteModelBody(full.model, writer);
    const std::vector<uint8_t> bytes = writer.TakeOutput();
    for (const char mode : {2, 6}) seeds.push_back(std::string(1, mode) + std::string(bytes.begin(), bytes.end()));
  }
  return seeds;
}
