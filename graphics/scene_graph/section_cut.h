// The outline and fill where a component's active section plane cuts its
// geometry, in the component's coordinates.
#pragma once

#include <vector>

#include "common/geometry/point3d.h"
#include "common/gl/vertex_cache.h"
#include "graphics/scene_graph/base_node.h"

class CSectionPlane;

namespace vellomar::graphics {

class SectionCut : public BaseNode {
 public:
  SectionCut(NodeRegistry* owner, const CSectionPlane* plane);
  ~SectionCut() override;
  SectionCut(const SectionCut&) = delete;
  SectionCut& operator=(const SectionCut&) = delete;
  VELLOMAR_NODE_KIND(BaseNode, NodeKind::kSectionCutNode, "kSectionCutNode")

  const CSectionPlane* GetPlane() const { return plane_; }
  // True while the caches hold the plane's current slice.
  bool IsBuilt() const { return built_; }
  void SetBuilt(bool built) { built_ = built; }
  // True unless the caches hold the slice the plane still keeps.
  bool NeedsRebuild() const;

  mirova::gl::VertexCache& GetLines() { return lines_; }
  mirova::gl::VertexCache& GetFill() { return fill_; }
  std::vector<mirova::geometry::CPoint3d>& GetTroubleshootPoints() { return troubleshootPoints_; }

 private:
  const CSectionPlane* plane_;
  bool built_ = false;
  mirova::gl::VertexCache lines_;
  mirova::gl::VertexCache fill_;
  std::vector<mirova::geometry::CPoint3d> troubleshootPoints_;
};

}  // namespace vellomar::graphics
