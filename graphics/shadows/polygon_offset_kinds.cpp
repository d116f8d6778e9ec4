/*
 * Sets a depth offset's factor and units from one value chosen by kind, so the two can't differ;
 * kind 3 takes the default 1.0.
 */
#include "graphics/shadows/polygon_offset_kinds.h"

namespace vellomar::graphics {

void GetPolygonOffsetForKind(int kind, float& factor, float& units) {
  float value = 1.0f;
  switch (kind) {
    case 0:
      value = 4.0f;
      break;
    case 1:
      value = 3.0f;
      break;
    case 2:
      value = 2.0f;
      break;
    case 4:
      value = -1.5f;
      break;
    case 5:
      value = -2.5f;
      break;
    default:
      break;
  }
  factor = value;
  units = value;
}

}  // namespace vellomar::graphics
