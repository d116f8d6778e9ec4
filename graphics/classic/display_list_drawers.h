// The drawers of the display-list build: each decides whether its group is
// drawn, works out colour, stipple, width and face-side state, wraps the
// group's prepared vertex caches in packets and submits them to the queues
// of the traversal's sink.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/utils/color.h"
#include "graphics/classic/drawer_rules.h"
#include "graphics/scene_graph/structural_drawers.h"

class CComponent;
class CRenderingOptions;

namespace mirova::gl {
class VertexCache;
}
namespace mirova::geometry {
class CMatrix4x4;
}

namespace vellomar::graphics {

class ComponentDefinitionNode;
class ConstructionLineGroup;
class ConstructionPointGroup;
class EdgeGroup;
class FaceGroup;
class ImageEdgeGroup;
class ImageFaceGroup;
class InstancePathState;
class PolylineGroup;
struct MaterialAttr;

// The per-side drawing state of a face group.
struct FaceSideState {
  uint32_t frontFace = 2305;
  mirova::utils::CColor color{0xFFFFFFFFu};
  bool textured = false;
  int texture = 0;
  double textureWidth = 1.0;
  double textureHeight = 1.0;
  const uint8_t* polygonStipple = nullptr;
  uint32_t alphaFunc = 519;
  float alphaRef = 1.0f;
  bool depthMask = true;
  bool transparent = false;
  bool alsoShadowedPass = false;
};

// side 0 front, 1 back; a null stipple is the no-stipple pattern.
FaceSideState BuildFaceSideState(int32_t detailMask, const InstancePathState& path, const CRenderingOptions& options,
                                 const FaceGroup& group, int side, const MaterialAttr& material,
                                 const uint8_t* polygonStipple, bool shadowFlag);

class ComponentDefinitionFullDrawer : public ComponentDefinitionBasicDrawer {
 public:
  void Draw(ComponentNode* node) override;
  bool ShouldDraw(const CComponent* definition) const;
  // Smaller on screen than the frame's least component size.
  bool DrawAsBox(const ComponentDefinitionNode& node) const;
  void EmitBoxPacket(ComponentDefinitionNode& node, mirova::utils::CColor color, double width, uint16_t stipple);
};

// The three axes at the origin, in the accent colours, length long.
void BuildInstanceAxes(mirova::gl::VertexCache& cache, double length, const InstancePathState& path);

class EdgeDrawerSimple : public EdgeDrawerBase {
 public:
  void Draw(EdgeGroup& group);
  // Fine dashes for the hidden look, dashes for soft edges, else the style's.
  mirova::gl::LineStipplePattern GetGroupStipple(const EdgeGroup& group) const;
};

// Edges through the edge effects: one owned lines packet per drawing style,
// and faint back-edge copies of the profile runs of soft groups.
class EdgeDrawerFancy : public EdgeDrawerBase {
 public:
  void Draw(EdgeGroup& group);

 private:
  struct Work;
  // The groups whose edge effects are being worked out beside the frame,
  // each with its work while a pending packet holds it.
  std::vector<std::pair<const EdgeGroup*, std::weak_ptr<Work>>> pending_;
};

class EdgeDrawerBackEdges : public EdgeDrawerBase {
 public:
  void Draw(EdgeGroup& group);
};

class FaceDrawer : public FaceDrawerBase {
 public:
  void Draw(FaceGroup& group);
  void DrawSide(FaceGroup& group, int side, const uint8_t* polygonStipple);
  // Faces take part in the shadowed pass this frame.
  void SetShadowFlag(bool on) { shadowFlag_ = on; }
  bool GetShadowFlag() const { return shadowFlag_; }

 private:
  bool shadowFlag_ = false;
};

class FaceDrawerStencil : public FaceDrawerBase {
 public:
  void Draw(FaceGroup& group);
};

// Guide lines as one infinite-line packet per group.
class ConstructionLineDrawer : public BaseDrawer {
 public:
  void Draw(ConstructionLineGroup& group);
};

// Guide points as crosses of a few pixels, with their measuring lines.
class ConstructionPointDrawer : public BaseDrawer {
 public:
  void Draw(ConstructionPointGroup& group);
};

// The colour of a guide group; 0 when the group is not drawn.
mirova::utils::CColor GetGuideGroupColor(const BaseProperty& property, const InstancePathState& path,
                                         const CRenderingOptions& options);

class PolylineDrawer : public BaseDrawer {
 public:
  void Draw(PolylineGroup& group);
};

// The picture faces of image entities: the side the camera sees, lifted off
// coplanar faces by its own polygon offset.
class ImageFaceDrawer : public BaseDrawer {
 public:
  void Draw(ImageFaceGroup& group);
  // The side the camera sees under this model-view-projection: 1 for the back.
  static int VisibleSide(const mirova::geometry::CMatrix4x4& modelViewProjection);
  void SetShadowFlag(bool on) { shadowFlag_ = on; }

 private:
  bool shadowFlag_ = false;
};

class ImageEdgeDrawer : public BaseDrawer {
 public:
  void Draw(ImageEdgeGroup& group);
};

}  // namespace vellomar::graphics
