/*
 * Chooses the label for a view by testing the cases in a fixed order: background image first, then
 * two-point perspective, then the six axis directions. The first match wins, so a view with a
 * background image never shows a standard name.
 */
#include "viewer/view/view_name.h"

#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/utils/string_table.h"
#include "model/components/design_cs.h"
#include "model/core/vellomar_model.h"

namespace {

// Compares signed components, so opposite directions differ; the table below therefore lists both
// signs of each axis.
bool SameDirection(const mirova::geometry::CVector3d& a, const mirova::geometry::CVector3d& b) {
  const double tolerance = mirova::geometry::kTolerance;
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

}  // namespace

mirova::utils::mirova_ustring GetViewNameFor(CVellomarModel* model, const mirova::geometry::CVector3d& direction,
                                             bool twoPointPerspective) {
  using mirova::utils::GetString;
  if (model != nullptr && model->GetBackgroundImage() != nullptr) return GetString("Match Photo");
  if (twoPointPerspective) return GetString("Two Point\nPerspective");
  // World axes stand in until the model's own drawing axes replace them.
  mirova::geometry::CVector3d axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (const CDesignCS* drawingAxes = model != nullptr ? model->GetDesignAxes() : nullptr)
    for (int index = 0; index < 3; ++index) {
      const mirova::geometry::CUnitVector3d& axis = drawingAxes->GetAxis(index);
      axes[index] = mirova::geometry::CVector3d(axis.x, axis.y, axis.z);
    }
  struct Named {
    int axis;
    double sign;
    const char* name;
  };
  // Looking along +Z the camera sees the model from below.
  const Named names[] = {{2, 1, "Bottom"}, {2, -1, "Top"},   {0, 1, "Left"},
                         {0, -1, "Right"}, {1, 1, "Front"}, {1, -1, "Back"}};
  // With world axes, the direction (0, 0, -1) equals axis 2 times -1 and gives "Top". If the
  // drawing X axis is (0, 1, 0), looking along (0, 1, 0) gives "Left" instead of "Front".
  for (const Named& named : names) {
    const mirova::geometry::CVector3d& axis = axes[named.axis];
    if (SameDirection(direction, mirova::geometry::CVector3d(axis.x * named.sign, axis.y * named.sign,
                                                             axis.z * named.sign)))
      return GetString(named.name);
  }
  return {};
}
