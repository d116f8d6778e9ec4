// How the axes of a component are shown; the model keeps one, the scene graph fills temporary ones.
#pragma once

#include <cstdint>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/transform.h"

class CComponentCS {
 public:
  static constexpr double kDefaultValue = 1.0 / 15.0;

  CComponentCS() = default;
  CComponentCS(int32_t axisLength, bool glued, bool second, bool third, double value)
      : axisLength(axisLength), glued(glued), second(second), third(third), value(value) {}
  virtual ~CComponentCS() = default;

  void Reset() {
    axisLength = 0;
    glued = false;
    second = true;
    third = false;
    value = kDefaultValue;
    last = false;
  }

  // Pixels at the origin; 0 draws no axes.
  int32_t axisLength = 0;
  // The z axis drawn as a cross in the xy plane.
  bool glued = false;
  // Depth tested.
  bool second = true;
  // Axes as screen-facing ribbons...
  bool third = false;
  // ...this fraction of the axis length wide.
  double value = kDefaultValue;
  // With glued: the box drawn as a translucent plane rectangle.
  bool last = false;
  mirova::geometry::CBoundingBox3d box;
  mirova::geometry::CTransform transform;
};
