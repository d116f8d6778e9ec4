// The drawers of the shadow vertex arrays, and the ground drawer that
// projects the ground builder's geometry onto the ground plane.
#pragma once

#include <cstdint>

#include "common/geometry/plane3d.h"
#include "common/geometry/vector3d.h"
#include "graphics/shadows/shadow_shaders.h"

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class ShadowGroundSharedBuilder;
class ShadowVertexArrayDrawableBase;
struct ShadowRenderParams;

// Short-lived: made where an array is drawn.
class ShadowVertexArrayBaseDrawer {
 public:
  explicit ShadowVertexArrayBaseDrawer(ShadowVertexArrayDrawableBase* array) : array_(array) {}
  virtual ~ShadowVertexArrayBaseDrawer() = default;
  // Draws every primitive with the state cache's current program; the draw
  // mode is put back also when drawing throws.
  virtual void Draw(mirova::gl::IDrawingHelper& helper);
  virtual uint32_t GetPrimitiveMode() const = 0;

 private:
  ShadowVertexArrayDrawableBase* array_;
};

class ShadowVertexArrayLinesDrawer : public ShadowVertexArrayBaseDrawer {
 public:
  using ShadowVertexArrayBaseDrawer::ShadowVertexArrayBaseDrawer;
  uint32_t GetPrimitiveMode() const override { return 1; }
};

class ShadowVertexArrayTrianglesDrawer : public ShadowVertexArrayBaseDrawer {
 public:
  using ShadowVertexArrayBaseDrawer::ShadowVertexArrayBaseDrawer;
  uint32_t GetPrimitiveMode() const override { return 4; }
};

class ShadowVertexArrayQuadsDrawer : public ShadowVertexArrayBaseDrawer {
 public:
  using ShadowVertexArrayBaseDrawer::ShadowVertexArrayBaseDrawer;
  uint32_t GetPrimitiveMode() const override { return 4; }
};

// k I - L P^T with k = P . L, column-major: projects from the light (a
// direction when w = 0) onto the plane.
void MakePlanarShadowMatrix(const mirova::geometry::CPlane3d& plane, const mirova::geometry::CVector3d& light, double w,
                            double out[16]);

class ShadowVertexArrayTriangles;

// The triangles whose normal faces against the light, one at a time in
// immediate mode.
void DrawTrianglesFacingLight(mirova::gl::IDrawingHelper& helper, const ShadowVertexArrayTriangles& triangles,
                              const mirova::geometry::CVector3d& light);

class ShadowGroundDrawer {
 public:
  void Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params);
  void DrawPass1(mirova::gl::IDrawingHelper& helper, bool lines, const mirova::geometry::CVector3d& light);
  void DrawPass2(mirova::gl::IDrawingHelper& helper, bool lines);
  void DrawPass3(mirova::gl::IDrawingHelper& helper, bool lines);
  // Only the triangles that face the light, in immediate mode.
  void DrawOrientedTriangles(mirova::gl::IDrawingHelper& helper, const mirova::geometry::CVector3d& light);
  void ReleaseResources() { program_.Release(); }
  void SetBuilder(ShadowGroundSharedBuilder* builder) { builder_ = builder; }
  ShadowGroundShader& GetProgram() { return program_; }

 private:
  // Makes the program current with the helper's uniforms; false when it
  // cannot be built.
  bool DrawPass(mirova::gl::IDrawingHelper& helper, int pass, bool lines, const mirova::geometry::CVector3d* light);

  ShadowGroundSharedBuilder* builder_ = nullptr;
  ShadowGroundShader program_;
};

}  // namespace vellomar::graphics
