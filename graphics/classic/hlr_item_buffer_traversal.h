// The walk that paints the hidden-line item buffer: every face drawn alone in
// the colour of its runtime id, so that the pixels read back name the faces
// that show.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "graphics/classic/drawer_rules.h"
#include "graphics/classic/render_stage.h"
#include "graphics/scene_graph/recursive_traversal.h"

namespace vellomar::graphics {

class FaceGroup;

// The low 24 bits of the id as red, green and blue, opaque; the top bits
// have no place in the picture.
mirova::utils::CColor FaceIdColor(int32_t id);

class FaceDrawerHLRItemBuffer : public FaceDrawerBase {
 public:
  // Face and picture-face groups: each face triangulated, culled by its own
  // box and drawn in its id colour with whatever state is current.
  void DrawFaceGroup(FaceGroup* group);
};

class HLRItemBufferTraversal : public RecursiveTraversalImmediate {
 public:
  // The structure, face groups and their containers, picture faces.
  static constexpr uint32_t kVisitMask = kStructureMask | 0x40 | 0x80 | 0x100000;

  void Begin() override;
  void Visit(BaseNode* node) override;
  bool ShouldVisit(BaseNode* node) override;

  FaceDrawerHLRItemBuffer& GetFaceDrawer() { return faceDrawer_; }

 private:
  FaceDrawerHLRItemBuffer faceDrawer_;
};

class HLRItemBufferRenderStage : public SceneRenderStage {
 public:
  bool ShouldRender(const RenderContext& /*context*/) override { return true; }
  // Clears to black (no face), then draws every face in its id colour, both
  // sides, depth tested, unlit and untextured; the helper's state is put back.
  void Render(const RenderContext& context) override;
  BaseTraversal* GetTraversal() override { return &traversal_; }

 private:
  HLRItemBufferTraversal traversal_;
};

}  // namespace vellomar::graphics
