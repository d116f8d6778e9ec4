// Whole model files of both forms for the fuzz targets of the model
// loader to start from: a small house in the classic codes, the same header
// before a zip signature, and zip-based files with geometry, thumbnails,
// styles, annotations and a whole model with definitions, materials, tags
// and scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/mfc/mem_file.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/core/attribute_named.h"
#include "model/core/vellomar_model.h"
#include "model/file/fuzz/annotated_seed.h"
#include "model/file/fuzz/attributed_seed.h"
#include "model/file/fuzz/styled_seed.h"
#include "model/file/tests/full_model.h"
#include "model/scenes/page_list.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace fuzzseed {

inline std::vector<std::string> ModelFileSeeds() {
  std::vector<std::string> seeds;
  CVellomarModel model(true);
  model.SetDescription(u"A small house");
  model.filePath = u"/models/house.qdx";
  auto* extra = new CAttributeNamed(u"Extra");
  extra->SetValue(u"Floors", mirova::utils::CTypedValue(int32_t{2}));
  model.AddAttributeDictionary(extra);
  model.SetBackgroundImage(new CBackgroundImage);
  model.GetPageList()->InsertPage(new CViewPage(u"Front"));
  for (const int32_t code : {3000, 8000, 18000, 20000}) {
    mirova::mfc::CMemFile file(1024);
    if (model.SaveClassicFormat(code, file) != 0) continue;
    std::string bytes(file.GetLength(), '\0');
    file.Seek(0, mirova::mfc::CFile::begin);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    seeds.push_back(bytes);
    // The same header with a header record and a zip signature behind it.
    std::string vff = bytes.substr(0, 56);
    vff += std::string("VFF\x08\x00\x01\x00\x0b\x00\x00\x00\x00\x00", 13) + "PK\x05\x06" + std::string(18, '\0');
    seeds.push_back(vff);
  }
  // Written containers, with geometry and thumbnails.
  topologytest::SquareWithHole parts;
  topologytest::Curves arcs;
  fuzzseed::PlaceSquare(model, parts, 1000);
  auto* thumbnail = new CDib;
  const std::vector<uint8_t> pixels(4 * 3 * 4, 0x7F);
  thumbnail->CreateFromPixels(4, 3, 32, 0, pixels.data());
  model.SetThumbnail(thumbnail);
  // Watermarks, styles, a guide, a polyline and a schema package.
  fuzzseed::AddStyledParts(model, 5000);
  // Texts and dimensions on an arc.
  fuzzseed::AddAnnotations(model, arcs, 7000);
  mirova::mfc::CMemFile file(1024);
  if (model.SaveVffFile(21000, file) == 0) {
    std::string bytes(file.GetLength(), '\0');
    file.Seek(0, mirova::mfc::CFile::begin);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    seeds.push_back(bytes);
  }
  // The model lets go of the elements before the fixture goes.
  model.GetRootComponent()->EraseContentsAndDefinitions();
  // A whole model with definitions, materials, tags, scenes, styles,
  // watermarks and annotations.
  topologytest::Curves fullArcs;
  filetest::FullModel full;
  fuzzseed::AddStyledParts(full.model, 8000);
  fuzzseed::AddAnnotations(full.model, fullArcs, 9000);
  mirova::mfc::CMemFile whole(1024);
  if (full.model.SaveVffFile(21000, whole) == 0) {
    std::string bytes(whole.GetLength(), '\0');
    whole.Seek(0, mirova::mfc::CFile::begin);
    whole.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    seeds.push_back(bytes);
  }
  return seeds;
}

}  // namespace fuzzseed
