// The walk that paints the hidden-line item buffer: every face drawn alone in
// the colour of its runtime id, so that the pixels read back name the faces
// that show.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "graphics/classic/drawer_rules.h"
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
  void Begin() override;
  void Visit(BaseNode* node) override;

  FaceDrawerHLRItemBuffer& GetFaceDrawer() { return faceDrawer_; }

 private:
  FaceDrawerHLRItemBuffer faceDrawer_;
};

}  // namespace vellomar::graphics
