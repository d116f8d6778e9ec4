// What a section plane is drawn with, in the coordinates of its plane frame.
#pragma once

#include <cstdint>
#include <memory>

#include "common/geometry/transform.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/ustring.h"

namespace mirova::geometry {
class CBoundingBox2d;
class CBoundingBox3d;
}  // namespace mirova::geometry

namespace mirova::imageutils {
class ImageRep;
}

namespace vellomar::graphics {

// The label as the renderers take it.
struct SectionPlaneLabelInfo {
  uint32_t reserved = 0;
  double scaleX = 1.0;
  double scaleY = 1.0;
  // Not owned: the display data's label image.
  mirova::imageutils::ImageRep* image = nullptr;
  uint8_t flags = 0;
};

struct SectionPlaneDisplayData {
  SectionPlaneDisplayData();
  // Deletes the label texture when one was made, on the current context.
  ~SectionPlaneDisplayData();
  SectionPlaneDisplayData(const SectionPlaneDisplayData&) = delete;
  SectionPlaneDisplayData& operator=(const SectionPlaneDisplayData&) = delete;

  // Fills every cache from the component's box, the rectangle in plane
  // coordinates and the frame; the symbol's fill only for the active plane,
  // the label only for a text.
  void Build(const mirova::geometry::CBoundingBox3d& box, const mirova::geometry::CBoundingBox2d& rectangle,
             const mirova::geometry::CTransform& frame, const mirova::utils::mirova_ustring& text, bool active);

  // Ten vertices along the side: a long dash, three short ones about the
  // middle, a long one.
  static void AddDashedSide(mirova::gl::VertexCache& cache, double x0, double y0, double x1, double y1);
  // The arrowhead's upper sides and base lines and the circle of radius
  // h / sqrt(2) into lines; its horizontal diameter into diameter.
  static void AddSymbolOutline(double h, mirova::gl::VertexCache& lines, mirova::gl::VertexCache& diameter);
  // The arrowhead outside the circle's upper half, as fans from its corners.
  static void AddSymbolFill(double h, mirova::gl::VertexCache& fill);

  // Plane coordinates to the coordinates of the plane's component.
  mirova::geometry::CTransform planeFrame;
  mirova::gl::VertexCache face;
  mirova::gl::VertexCache outline;
  mirova::gl::VertexCache symbolLines;
  mirova::gl::VertexCache symbolDiameter;
  mirova::gl::VertexCache symbolFill;
  // Always there; empty when the label text is.
  std::unique_ptr<mirova::imageutils::ImageRep> labelImage;
  double symbolRadius = 0;
  // Made by the label packet on first use; 0 for none.
  uint32_t labelTexture = 0;
  // Null when the label text is empty.
  std::unique_ptr<SectionPlaneLabelInfo> labelTextureInfo;
  bool labelReady = false;
};

}  // namespace vellomar::graphics
