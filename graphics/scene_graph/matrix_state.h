// The matrices a walk of the scene graph is drawn with: projection, camera,
// the stack of instance transforms, the viewport, and their products cached
// until one of them changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/gl/frustum.h"

namespace mirova::geometry {
class CTransform;
}
namespace mirova::gl {
class IDrawingHelper;
}
class CViewDefinition;

class CEdge;

namespace vellomar::graphics {

// Matrices are column-major (column c, row r at 4c + r) and act on column vectors.
class MatrixState {
 public:
  MatrixState();

  // Stores the four and rebuilds the viewport matrix; the transform stack
  // stays. False for an empty viewport (the values are stored anyway).
  bool SetViewport(const mirova::geometry::CMatrix4x4& projection, const mirova::geometry::CMatrix4x4& base,
                   int32_t width, int32_t height);
  bool InitFromViewDefinition(const CViewDefinition& view);
  // The helper's viewport, projection and model-view (as the base).
  bool InitFromDrawingHelper(const mirova::gl::IDrawingHelper& helper);
  void InvalidateCaches();
  // Works out every product the getters cache, so that several threads may
  // then read the state at once without one of them filling a cache.
  void FillCaches();

  // The top becomes top x transform: the transform applies first.
  void PushTransform(const mirova::geometry::CTransform& transform);
  void PopTransform();

  const mirova::geometry::CMatrix4x4& GetModelView();
  // The identity when the model-view is singular.
  const mirova::geometry::CMatrix4x4& GetInverseModelView();
  const mirova::geometry::CMatrix4x4& GetModelViewProjection();
  // Model coordinates to window pixels (y up) and depth 0..1.
  const mirova::geometry::CMatrix4x4& GetWindowMatrix();
  const mirova::gl::Frustum& GetFrustum();
  // Evaluated at a model point, the model length one window pixel covers there.
  const double* GetPixelSizeRow();

  double PixelsToModelSize(int32_t pixels, const mirova::geometry::CPoint3d& p);
  // (distance - near) / (far - near) of the projection.
  float DepthFraction(float distance) const;
  bool IsPerspective() const;

  mirova::geometry::CPoint3d ModelToEyePoint(const mirova::geometry::CPoint3d& p);
  mirova::geometry::CVector3d ModelToEyeVector(const mirova::geometry::CVector3d& v);
  // Clip coordinates, not divided by w.
  mirova::geometry::CPoint3d ModelToClip(const mirova::geometry::CPoint3d& p);
  // Window pixels with y up, and depth 0..1.
  mirova::geometry::CPoint3d ModelToWindow(const mirova::geometry::CPoint3d& p);
  mirova::geometry::CPoint3d EyeToModelPoint(const mirova::geometry::CPoint3d& p);
  mirova::geometry::CVector3d EyeToModelVector(const mirova::geometry::CVector3d& v);
  mirova::geometry::CPoint3d GetEyePosition();
  // Whether the edge outlines what it bounds as seen from the eye: along the
  // ray to its midpoint in perspective, along the view axis in parallel.
  // With `steadiness`, also how far the viewpoint may move with the answer
  // the same (CEdge::GetProfileSteadiness; 0 where the view does not decide).
  bool IsProfileEdge(CEdge* edge, double* steadiness = nullptr);
  // What the profile test's answers hang on: the eye in perspective, else
  // the view axis.
  mirova::geometry::CVector3d GetProfileViewpoint();
  // From the scene toward the viewer.
  mirova::geometry::CVector3d GetEyeZAxis();
  mirova::geometry::CVector3d GetEyeUpAxis();
  // Through the instance transforms alone, without the camera.
  mirova::geometry::CPoint3d LocalToModelPoint(const mirova::geometry::CPoint3d& p) const;
  mirova::geometry::CVector3d LocalToModelVector(const mirova::geometry::CVector3d& v) const;

  const mirova::geometry::CMatrix4x4& GetProjection() const { return projection_; }
  const mirova::geometry::CMatrix4x4& GetBase() const { return base_; }
  const mirova::geometry::CMatrix4x4& GetViewport() const { return viewport_; }
  const mirova::geometry::CMatrix4x4& GetTransform() const { return transformStack_.back(); }
  size_t GetTransformDepth() const { return transformStack_.size(); }
  int32_t GetViewportWidth() const { return viewportWidth_; }
  int32_t GetViewportHeight() const { return viewportHeight_; }
  double GetPixelScale() const { return pixelScale_; }
  void SetPixelScale(double scale) { pixelScale_ = scale; }

 private:
  template <class T>
  struct Cached {
    T value{};
    bool valid = false;
  };

  mirova::geometry::CMatrix4x4 projection_;
  mirova::geometry::CMatrix4x4 base_;
  std::vector<mirova::geometry::CMatrix4x4> transformStack_;
  int32_t viewportWidth_ = 0;
  int32_t viewportHeight_ = 0;
  double pixelScale_ = 1.0;
  mirova::geometry::CMatrix4x4 viewport_;
  Cached<mirova::geometry::CMatrix4x4> modelView_;
  Cached<mirova::geometry::CMatrix4x4> inverseModelView_;
  // The profile test asks for it at every edge.
  Cached<mirova::geometry::CPoint3d> eyePosition_;
  Cached<mirova::geometry::CMatrix4x4> modelViewProjection_;
  Cached<mirova::gl::Frustum> frustum_;
  Cached<mirova::geometry::CMatrix4x4> windowMatrix_;
  bool pixelSizeRowValid_ = false;
  double pixelSizeRow_[4] = {0.0, 0.0, 0.0, 1.0};
};

}  // namespace vellomar::graphics
