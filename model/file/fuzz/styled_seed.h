// The parts of a fuzz seed model that live beside the geometry: two
// watermarks listed by the selected style, a guide line, a polyline, the
// active section plane and one classification schema package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "common/geometry/point3d.h"
#include "common/serialization/dib.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "model/classification/schema.h"
#include "model/classification/schema_manager.h"
#include "model/components/component.h"
#include "model/components/construction_line.h"
#include "model/components/polyline3d.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_manager.h"

namespace fuzzseed {

// Ids count up from `firstId`, clear of the ids a seed sets by hand.
inline void AddStyledParts(CVellomarModel& model, uint64_t firstId) {
  uint64_t id = firstId;
  for (const bool background : {true, false}) {
    mirova::imageutils::ImageRep image;
    image.Create(3, 2, mirova::imageutils::ImageRep::kRGB);
    auto* dib = new CDib;
    dib->SetImage(&image, mirova::imageutils::kFormatPng, 80);
    auto* watermark = new CWatermark(background ? u"Behind" : u"Over");
    watermark->SetImage(dib);
    watermark->SetForBackground(background);
    watermark->SetPersistentId(id++);
    model.GetWatermarkManager()->AddWatermark(watermark);
  }
  CQdxStyleManager* styles = model.GetStyleManager();
  // The style is made from the watermark manager, so the watermarks have to be added before this
  // point for the style to list them.
  CQdxStyle* style =
      CQdxStyleManager::CreateStyleFromRenderingOptions(*model.GetRenderingOptions(), model.GetWatermarkManager());
  style->SetName(u"Seed");
  style->SetPersistentId(id++);
  styles->AddStyle(style);
  styles->SetActiveStyle(style, false);

  auto* line = new CConstructionLine(mirova::geometry::CPoint3d(0, 0, 0), mirova::geometry::CPoint3d(1, 1, 0));
  line->SetPersistentId(id++);
  model.GetRootComponent()->Add(line);
  auto* polyline = new CPolyline3d;
  // Gives the points (0, 0, 0), (1, 0, 1) and (2, 0, 2).
  for (int i = 0; i < 3; ++i) polyline->AddPoint(mirova::geometry::CPoint3d(i, 0, i));
  polyline->SetPersistentId(id++);
  model.GetRootComponent()->Add(polyline);
  auto* plane = new CSectionPlane;
  plane->SetPlane(mirova::geometry::CPlane3d(0, 0, 1, -1));
  plane->SetName(u"Cut");
  plane->SetPersistentId(id++);
  model.GetRootComponent()->Add(plane);
  // The plane joins the root component first and is made active after that, so the active plane is
  // one the component holds.
  model.GetRootComponent()->SetActiveSectionPlane(plane);

  // With an error code the file system calls report failure without throwing. The process id in
  // the name keeps fuzz processes running side by side from overwriting or removing each other's
  // file.
  std::error_code error;
  const std::filesystem::path xsd =
      std::filesystem::temp_directory_path(error) / ("vellomar-seed-" + std::to_string(getpid()) + ".xsd");
  {
    // The inner scope closes the stream, which flushes the text to disk before CreateFromFile
    // opens it.
    std::ofstream out(xsd);
    out << R"(<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="Nseed">)"
        << R"(<xs:element name="Wall"/></xs:schema>)";
  }
  if (CSchema* schema = CSchema::CreateFromFile(mirova::utils::mirova_ustring(xsd.string()), nullptr, nullptr, nullptr))
    model.GetSchemaManager()->AddSchema(schema);
  // Runs whether or not a schema came back, so no temporary file stays behind; a failed removal is
  // ignored.
  std::filesystem::remove(xsd, error);
}

}  // namespace fuzzseed
