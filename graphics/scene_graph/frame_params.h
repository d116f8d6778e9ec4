// What the view asks of one frame: detail, culling sizes, the drawing region,
// line and stipple scales and the output resolution. The defaults are what
// the scene graph uses when a frame is begun without a request.
#pragma once

#include <cstdint>

#include "common/geometry/bounding_box2d.h"

namespace vellomar::graphics {

struct FrameParams {
  // Drawing-detail bits; 511 is full detail. 0x80 asks for the edge item buffer.
  int32_t detailMask = -1;
  // Smallest component size in pixels still drawn; off at 0.001 or less.
  float minComponentPixels = 0.0f;
  // Smallest group or instance size in pixels still drawn; off at 0 or less.
  int32_t minGroupPixels = 0;
  int32_t faceMode = 2;
  // The caller gave the viewport size and region below (printing and
  // off-screen drawing).
  bool hasRegion = false;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  // xmin, xmax, ymin, ymax; empty unless hasRegion.
  mirova::geometry::CBoundingBox2d region;
  double regionOffset[2] = {0.0, 0.0};
  bool edgeStyleFlag = true;
  // Multiplier of the scene graph's pixel-to-model size.
  double pixelScale = 1.0;
  double lineWidth = 1.0;
  // Negative means relative to the line width: |value / lineWidth|.
  double lineStippleFactor = 1.0;
  double polygonStippleScale = 1.0;
  double viewScale = 1.0;
  float dpiX = 96.0f;
  float dpiY = 96.0f;
  float dpiScale = 1.0f;
};

}  // namespace vellomar::graphics
