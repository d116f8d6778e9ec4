/*
 * Prepares what a section plane node is drawn with. It takes the bounds of the component that
 * holds the plane, projects them onto the plane, widens the rectangle and hands the result to a
 * new display data object that the node then owns.
 */
#include "graphics/scene_graph/section_plane_builder.h"

#include <memory>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {

void SectionPlaneBuilder::BuildDisplayData(SectionPlaneNode* node) {
  if (node == nullptr || node->GetPlane() == nullptr) return;
  const CSectionPlane& plane = *node->GetPlane();
  const bool active = plane.IsActive();
  const mirova::geometry::CTransform frame = plane.GetFrame();

  // A component outside any model stands for the whole active model.
  auto* component = dynamic_cast<CComponent*>(plane.GetParent());
  if (component != nullptr && component->GetModel() == nullptr)
    component = g_activeModel != nullptr ? g_activeModel->GetRootComponent() : nullptr;
  mirova::geometry::CBoundingBox3d box;
  if (component != nullptr) box = component->GetBounds();
  // Replaces an inverted box with a point at the origin, so that ProjectBox is not handed a
  // reversed x range.
  if (box.xmin > box.xmax) box = mirova::geometry::CBoundingBox3d(0, 0, 0, 0, 0, 0);

  mirova::geometry::CBoundingBox2d rectangle = plane.ProjectBox(box);
  const double width = rectangle.xmax - rectangle.xmin;
  const double height = rectangle.ymax - rectangle.ymin;
  // A tenth of the mean side, added on all four sides: 30 by 10 gives a margin of 2 and a
  // rectangle of 34 by 14.
  const double margin = ((height > 0 ? height : 0) + (width > 0 ? width : 0)) * 0.5 * 0.1;
  rectangle.xmin -= margin;
  rectangle.xmax += margin;
  rectangle.ymin -= margin;
  rectangle.ymax += margin;

  auto data = std::make_unique<SectionPlaneDisplayData>();
  // The symbol cut to its first three characters.
  data->Build(box, rectangle, frame, plane.GetDisplaySymbol(), active);
  // Handed over only once filled, so a throw in Build leaves the node with the data it had.
  node->SetDisplayData(std::move(data));
}

}  // namespace vellomar::graphics
