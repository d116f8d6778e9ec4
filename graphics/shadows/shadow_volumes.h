// Stencil shadow volumes: the builder that sweeps the silhouettes of the
// casting faces and edges along the light down to a plane below the model,
// and the drawer that counts them into the stencil buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "graphics/shadows/shadow_builders.h"
#include "graphics/shadows/shadow_shaders.h"
#include "graphics/shadows/shadow_vertex_array.h"

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

struct ShadowSegment {
  mirova::geometry::CPoint3d start;
  mirova::geometry::CPoint3d end;
};

// The model size of one pixel at the segment's midpoint: half the width of
// an edge fin. 0 without a view or with a viewport less than a pixel high.
double ComputeEdgeFinHalfWidth(const mirova::geometry::CPoint3d& a, const mirova::geometry::CPoint3d& b,
                               ShadowBuildContext& context, const ShadowRenderParams& params);

class ShadowVolumesBuilder : public ShadowBaseBuilder {
 public:
  ShadowVolumesBuilder();

  void Build(ShadowBuildContext& context, const ShadowRenderParams& params, int pass, bool cacheable) override;
  void ClearPass2() override;
  void ClearPass3() override;
  void FinishPass2() override;
  void FinishPass3() override;
  void ReleaseAll() override;

  // Walks a component: its own faces and edges when the pass wants them,
  // then the instances inside it.
  void CollectCasters(ShadowBuildContext& context, const ShadowRenderParams& params, CComponent* component,
                      bool shadowsFaceSun, bool cameraDependent);
  // Votes on the face's model edges, sides on its cut boundaries, and its
  // light cap when it needs one.
  void AddFaceSides(ShadowBuildContext& context, const ShadowRenderParams& params, CFace* face, bool capAlways);
  // Sides from the edge's votes, or a segment when the edge casts alone.
  void AddEdgeSides(ShadowBuildContext& context, const ShadowRenderParams& params, CEdge* edge);
  void BuildEdgeFins(ShadowBuildContext& context, const ShadowRenderParams& params,
                     const std::vector<ShadowSegment>& segments);
  // The pass-2 sides again along another light, for one frame's tweak and
  // back.
  void ReextrudePass2(const mirova::geometry::CVector3d& lightDirection);

  bool hasCameraFacingCasters = false;
  double extrusionHeight = 0.0;
  int32_t pass2VertexCount = 0;
  ShadowVertexArrayQuadsAsTris pass2Sides;
  ShadowVertexArrayTriangles pass2Caps;
  std::vector<ShadowSegment> pass2Segments;
  ShadowVertexArrayQuadsAsTris pass3Sides;
  ShadowVertexArrayTriangles pass3Caps;
  std::vector<ShadowSegment> pass3Segments;
  ShadowVertexArrayQuadsAsTris finQuads;
  ShadowVertexArrayQuadsAsTris finCaps;

 private:
  ShadowVertexArrayQuadsAsTris& PassSides() { return currentPass_ == 2 ? pass2Sides : pass3Sides; }
  ShadowVertexArrayTriangles& PassCaps() { return currentPass_ == 2 ? pass2Caps : pass3Caps; }
  std::vector<ShadowSegment>& PassSegments() { return currentPass_ == 2 ? pass2Segments : pass3Segments; }
};

// Draws the volumes into the stencil buffer: 1 both faces in one pass, 2
// front then back faces with culling, 3 facing decided here, in immediate
// mode (without the camera-facing casters).
class ShadowVolumesDrawer {
 public:
  explicit ShadowVolumesDrawer(ShadowVolumesBuilder* builder) : builder_(builder) {}

  void Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params, int method);
  // Flags: 1 front sides, 2 back sides, 8 sides and caps, 16 fins.
  void DrawDebug(mirova::gl::IDrawingHelper& helper, int flags);
  void ReleaseResources() { program_.Release(); }
  ShadowVolumesShader& GetProgram() { return program_; }

  // Sides and caps of both passes, then the fins when edges cast; all
  // through the volumes program. False when the program is not usable.
  bool DrawGeometry(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params);
  // Increments the stencil under quads facing the camera, decrements under
  // the others, without wrapping.
  void DrawQuadsByFacing(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params,
                         const ShadowVertexArrayQuadsAsTris& quads);
  void DrawTrianglesByFacing(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params,
                             const ShadowVertexArrayTriangles& triangles);

 private:
  bool DrawArrays(mirova::gl::IDrawingHelper& helper, bool sidesAndCaps, bool fins, bool toggleOffset);

  ShadowVolumesBuilder* builder_;
  ShadowVolumesShader program_;
};

}  // namespace vellomar::graphics
