/*
 * Turns a plane's slice into the line and triangle caches of a cut node. Build empties the old
 * data, asks the plane for its slice, copies the points over and marks the node built last.
 */
#include "graphics/scene_graph/section_cut_builder.h"

#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/scene_graph/section_cut.h"
#include "model/styles/section_plane.h"
#include "model/topology/section_plane_slice.h"

namespace vellomar::graphics {

namespace sectioncutbuilderdetail {

// Coordinates narrow from double to float here; the points must already come in pairs for lines
// and in threes for triangles, since they are copied in order.
void FillPositions(mirova::gl::VertexCache& cache, const std::vector<mirova::geometry::CPoint3d>& points) {
  cache.Reserve(points.size());
  for (const auto& p : points)
    cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

}  // namespace sectioncutbuilderdetail

SectionCutBuilder::SectionCutBuilder(NodeRegistry* owner, const CRenderingOptions* options)
    : NodeBuilder(owner, nullptr), options_(options) {}

SectionCutBuilder::~SectionCutBuilder() = default;

void SectionCutBuilder::Build(SectionCut& cut) {
  cut.SetBuilt(false);
  mirova::gl::VertexCache& lines = cut.GetLines();
  mirova::gl::VertexCache& fill = cut.GetFill();
  lines.Clear();
  fill.Clear();
  cut.GetTroubleshootPoints().clear();
  // The cut node keeps the plane read-only; slicing is the plane's own cache.
  auto* plane = const_cast<CSectionPlane*>(cut.GetPlane());
  const CSectionPlaneSlice* slice = plane != nullptr ? plane->GetSlice(true) : nullptr;

  lines.Init(0, mirova::gl::kLines, false);
  fill.Init(0, mirova::gl::kTriangles, false);
  // Without a plane or slice the caches stay initialised but empty, and the cut is still marked
  // built.
  if (slice != nullptr) {
    sectioncutbuilderdetail::FillPositions(lines, slice->GetCutPoints());
    sectioncutbuilderdetail::FillPositions(fill, slice->GetFillTriangles());
    cut.GetTroubleshootPoints() = slice->GetFillPoints();
  }
  cut.SetBuilt(true);
}

}  // namespace vellomar::graphics
