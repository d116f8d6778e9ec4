// The Z-pass+ correction: when the near plane of the view lies inside
// shadow volumes, depth-pass counting misses the volumes entered before it.
// The casters are drawn once more, slid along the light onto the near-plane
// rectangle, adding one to the stencil for every caster between a pixel and
// the sun.
#pragma once

#include "common/geometry/vector3d.h"
#include "graphics/shadows/shadow_shaders.h"

namespace mirova::geometry {
class CBoundingBox3d;
class CMatrix4x4;
class CTransform;
}  // namespace mirova::geometry

namespace mirova::gl {
class IDrawingHelper;
}

namespace vellomar::graphics {

class ShadowVolumesBuilder;
class ShadowZpassPlusBuilder;
struct ShadowRenderParams;

// Left, right, bottom and top at the near distance.
struct ShadowFrustum {
  double nearPlane = 1.0;
  double farPlane = 2.0;
  double left = -1.0;
  double right = 1.0;
  double bottom = -1.0;
  double top = 1.0;
};

struct ZpassPlusResult {
  // Model space.
  mirova::geometry::CVector3d lightDirection{0.0, 0.0, 1.0};
  bool tweaked = false;
  // Column-major; the identity until built.
  double projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// True when the eye may lie in a shadow volume. The light direction is
// always set; the projection and the tweak only when the early tests pass.
// `view` carries model space into eye space (the eye at the origin looking
// down -z).
bool ComputeZpassPlusProjection(ZpassPlusResult& result, const mirova::geometry::CBoundingBox3d& bounds,
                                const mirova::geometry::CTransform& view, const ShadowFrustum& frustum,
                                const mirova::geometry::CMatrix4x4& cameraProjection,
                                const mirova::geometry::CVector3d& lightDirection, bool tweak);
// Whether the bounds' image under the camera overlaps their image under the
// Z-pass+ projection; true at once when the eye is inside the bounds.
bool BoundsMayShadowNearPlane(const mirova::geometry::CBoundingBox3d& bounds, const mirova::geometry::CTransform& view,
                              const ShadowFrustum& frustum, const mirova::geometry::CMatrix4x4& cameraProjection,
                              const double zppProjection[16]);

class ShadowZpassPlusDrawer {
 public:
  ShadowZpassPlusDrawer() = default;

  void SetBuilder(ShadowZpassPlusBuilder* builder) { zppBuilder_ = builder; }
  void SetVolumesBuilder(ShadowVolumesBuilder* builder) { volumesBuilder_ = builder; }
  void SetState(bool useZpp, const double projection[16], const mirova::geometry::CVector3d& lightDirection);
  bool GetUseZpp() const { return useZpp_; }
  const double* GetProjection() const { return projection_; }
  const mirova::geometry::CVector3d& GetLightDirection() const { return lightDirection_; }

  // The correction pass, into the stencil with the depth test off.
  void Draw(mirova::gl::IDrawingHelper& helper, const ShadowRenderParams& params);
  // The "ZPP Caps" view: flag 4 with 8 for the caps and 16 for the fin tops.
  void DrawDebug(mirova::gl::IDrawingHelper& helper, int flags);
  void ReleaseResources() { program_.Release(); }
  ShadowVolumesShader& GetProgram() { return program_; }

 private:
  bool DrawCaps(mirova::gl::IDrawingHelper& helper, bool caps, bool finCaps);

  ShadowZpassPlusBuilder* zppBuilder_ = nullptr;
  ShadowVolumesBuilder* volumesBuilder_ = nullptr;
  bool useZpp_ = false;
  double projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  mirova::geometry::CVector3d lightDirection_{0.0, 0.0, 1.0};
  ShadowVolumesShader program_;
};

}  // namespace vellomar::graphics
