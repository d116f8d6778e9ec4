// The walk that draws the edge item buffer: visible faces and section-cut
// fills as black occluders, every edge (or curve run) as a line in the
// colour of its own identifier.
#pragma once

#include <cstdint>

#include "graphics/classic/item_buffer.h"
#include "graphics/classic/npr_edge_runs.h"
#include "graphics/scene_graph/recursive_traversal.h"

namespace mirova::geometry {
class CBoundingBox3d;
}
namespace mirova::gl {
class VertexCache;
}

namespace vellomar::graphics {

class EdgeGroup;
class FaceGroup;
class SectionCut;

// Frustum, least size and section clipping, then the immediate draw.
void DrawItemBufferCache(BaseDrawer& drawer, mirova::gl::VertexCache& cache);

class EdgeDrawerNPRItemBuffer : public EdgeDrawerNPRBase {
 public:
  void DrawEdgeGroup(EdgeGroup& group);
  void ResetIds() { nextId_ = kFirstItemBufferId; }
  int32_t GetNextId() const { return nextId_; }

 private:
  int32_t nextId_ = kFirstItemBufferId;
};

class FaceDrawerNPRItemBuffer : public FaceDrawerBase {
 public:
  // Face and picture-face groups.
  void DrawFaceGroup(FaceGroup& group);
  // Whether the side (0 front, 1 back) hides what lies behind it.
  bool ShouldDrawSide(const FaceGroup& group, int side) const;
};

class SectionCutDrawerNPRItemBuffer : public BaseDrawer {
 public:
  void DrawSectionCut(SectionCut* cut);
};

class NPRItemBufferTraversal : public RecursiveTraversalImmediate {
 public:
  static constexpr uint32_t kVisitMask = 0xD7C0F0;

  void Begin() override;
  void Visit(BaseNode* node) override;
  bool ShouldVisit(BaseNode* node) override;
  bool ShouldTestBounds() override { return false; }

  EdgeDrawerNPRItemBuffer& GetEdgeDrawer() { return edgeDrawer_; }

 private:
  EdgeDrawerNPRItemBuffer edgeDrawer_;
  FaceDrawerNPRItemBuffer faceDrawer_;
  SectionCutDrawerNPRItemBuffer sectionCutDrawer_;
};

}  // namespace vellomar::graphics
