/*
 * Turns a camera, a viewport and a near and far distance into camera axes, a pixel size and a
 * projection matrix, and uses them to convert between screen pixels, model points and depths. The
 * camera, frustum and viewport setters store their values and run Update, which recomputes the
 * derived state and marks the combined view-projection matrix and its inverse stale. Those two are
 * rebuilt when a query next needs them, so const queries write to the caches. FitDepthRange
 * measures a box along the view direction, and ApplyDepthRange turns that range into near and far
 * distances unless they are fixed.
 */
#include "model/scenes/view_definition.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/geometry/homogeneous.h"
#include "common/geometry/xyz_math.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CHomogeneous4d;
using mirova::geometry::CLine3d;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::detail::Dot;

namespace {

// A homogeneous w no larger than this counts as zero, and the division by it is skipped.
constexpr double kHomogeneousZero = 1e-10;

CVector3d ViewDefinitionAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

// The visible height per unit of distance. A vertical field of 90 degrees gives 2 * tan(45) = 2,
// so at distance 10 the view is 20 high.
double FovFactorFor(const CCamera& camera, double aspect) {
  return 2.0 * std::tan(camera.GetFovForAspect(aspect) * CCamera::kDegreesToRadians / 2.0);
}

// Row i of a column-major matrix.
CHomogeneous4d Row(const CMatrix4x4& m, int i) { return {m.a[i], m.a[4 + i], m.a[8 + i], m.a[12 + i]}; }

// The plane -(a + s * b), normalised.
CPlane3d PlaneFromRows(const CHomogeneous4d& a, double s, const CHomogeneous4d& b) {
  // The clip rule a + s * b >= 0 holds inside the view. Negating it puts the inside on the plane's
  // negative side, so the normals point out of the view.
  CPlane3d plane;
  plane.Set(-(a.x + s * b.x), -(a.y + s * b.y), -(a.z + s * b.z), -(a.w + s * b.w));
  return plane;
}

// The order of the two edges decides where the normal points: swapping them turns the plane inside
// out.
CPlane3d PlaneThroughEye(const CPoint3d& eye, const CVector3d& first, const CVector3d& second) {
  return CPlane3d(eye, CUnitVector3d(first.Cross(second)));
}

}  // namespace

// No viewport is known yet, so the factor is taken for a square one. The initialiser reads
// camera_, which must therefore be declared before fovFactor_.
CViewDefinition::CViewDefinition() : fovFactor_(FovFactorFor(camera_, 1.0)) {}

CViewDefinition::CViewDefinition(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up)
    : camera_(eye, target, up), fovFactor_(FovFactorFor(camera_, 1.0)) {}

// --- setters ---------------------------------------------------------------------

void CViewDefinition::SetCamera(const CCamera& camera) {
  camera_ = camera;
  Update();
}

void CViewDefinition::CopyCameraFrom(const CViewDefinition& other) { SetCamera(other.camera_); }

void CViewDefinition::SetCameraLookAt(const CPoint3d& eye, const CPoint3d& target, const CUnitVector3d& up) {
  camera_.SetLookAt(eye, target, up);
  Update();
}

void CViewDefinition::SetCameraEyeDirection(const CPoint3d& eye, const CUnitVector3d& direction,
                                            const CUnitVector3d& up) {
  camera_.SetEyeDirection(eye, direction, up);
  Update();
}

// Leaves FOVIsHeight as it was, so the angle applies to whichever direction was chosen before.
void CViewDefinition::SetFOV(double fov) {
  camera_.FOV = fov;
  Update();
}

void CViewDefinition::SetFOV(double fov, bool isHeight) {
  camera_.FOV = fov;
  camera_.FOVIsHeight = isHeight;
  Update();
}

void CViewDefinition::SetHeight(double height) {
  camera_.Height = height;
  Update();
}

void CViewDefinition::SetPerspective(bool perspective) {
  camera_.SetPerspective(perspective);
  Update();
}

void CViewDefinition::SetImagePanZoom(bool is2D, double scale, double x, double y) {
  camera_.SetImagePanZoom(is2D, scale, x, y);
  Update();
}

void CViewDefinition::SetIs2D(bool is2D) {
  camera_.Is2D = is2D;
  Update();
}

void CViewDefinition::Set2DScale(double scale) {
  camera_.Scale2D = scale;
  Update();
}

void CViewDefinition::Set2DXCenter(double x) {
  camera_.XCenter2D = x;
  Update();
}

void CViewDefinition::Set2DYCenter(double y) {
  camera_.YCenter2D = y;
  Update();
}

void CViewDefinition::Set2DCenter(double x, double y) {
  camera_.Set2DCenter(x, y);
  Update();
}

// The bounds are measured on the near plane and are stored even when switched off. In perspective,
// moving the near plane later changes the opening angle that the same four numbers describe.
void CViewDefinition::SetExplicitFrustum(bool on, double left, double right, double bottom, double top) {
  hasExplicitFrustum_ = on;
  explicitLeft_ = left;
  explicitRight_ = right;
  explicitBottom_ = bottom;
  explicitTop_ = top;
  Update();
}

// A fixed pair is left alone by FitDepthRange and AdjustNearFar; only another call here replaces
// it.
void CViewDefinition::SetNearFar(double nearPlane, double farPlane, bool fixed) {
  nearPlane_ = nearPlane;
  farPlane_ = farPlane;
  nearFarFixed_ = fixed;
  Update();
}

void CViewDefinition::SetViewportSize(int width, int height) { SetViewport(0, 0, width, height); }

void CViewDefinition::SetViewportSize(double width, double height) {
  viewportX_ = 0.0;
  viewportY_ = 0.0;
  viewportWidth_ = width;
  viewportHeight_ = height;
  Update();
}

void CViewDefinition::SetViewport(int x, int y, int width, int height) {
  viewportX_ = x;
  viewportY_ = y;
  viewportWidth_ = width;
  viewportHeight_ = height;
  Update();
}

void CViewDefinition::SetViewportAndField(double value, int width, int height) {
  // This already runs Update with the old field, so the second Update below is needed to bring the
  // new value into the derived state.
  SetViewportSize(width, height);
  if (camera_.Perspective) {
    camera_.FOV = value;
  } else {
    camera_.Height = value;
  }
  Update();
}

// Enlarges the field where the new viewport's shape would otherwise cut off what was visible. It
// never shrinks the field, so returning to the old size does not undo the change. The answer is
// the field or height from before, which SetViewportAndField can put back.
double CViewDefinition::SetViewportSizeKeepWidth(int width, int height) {
  const double former = camera_.Perspective ? camera_.FOV : camera_.Height;
  const double oldWidth = viewportWidth_;
  const double oldHeight = viewportHeight_;
  // An empty old or new viewport has no usable ratio. The field then stays as it is, and only the
  // size is taken over below.
  if (oldWidth > 0 && oldHeight > 0 && width > 0 && height > 0) {
    const double oldRatio = oldHeight / oldWidth;
    const double newRatio = static_cast<double>(height) / width;
    if (camera_.Perspective) {
      const double half = camera_.FOV * CCamera::kDegreesToRadians / 2.0;
      if (camera_.FOVIsHeight && oldRatio < newRatio) {
        // Widths scale with the tangent of the half angle, not with the angle. Going from 200x100
        // to 200x200 doubles the tangent, so a field of 60 degrees becomes about 98.2, not 120.
        camera_.FOV = 2.0 * std::atan(std::tan(half) * (oldWidth * newRatio / oldHeight)) * CCamera::kRadiansToDegrees;
        Update();
      } else if (!camera_.FOVIsHeight && oldRatio > newRatio) {
        // A horizontal field keeps the width by itself; it is the relatively
        // wider viewport that needs it widened to keep the height.
        camera_.FOV = 2.0 * std::atan(std::tan(half) * (oldRatio / newRatio)) * CCamera::kRadiansToDegrees;
        Update();
      }
    } else if (oldRatio < newRatio) {
      // From 200x100 to 200x200 the ratio goes from 0.5 to 1. A height of 100 becomes 200, and the
      // visible width stays 200.
      camera_.Height *= newRatio / oldRatio;
      Update();
    }
  }
  SetViewportSize(width, height);
  return former;
}

double CViewDefinition::SetViewportSizeKeepImageWidth(int width, int height) {
  const double aspect = camera_.AspectRatio;
  // Without a fixed image aspect there is no image box to preserve, so the whole viewport's width
  // is kept instead.
  if (aspect <= 0.0) {
    return SetViewportSizeKeepWidth(width, height);
  }
  const double former = camera_.Perspective ? camera_.FOV : camera_.Height;
  // In perspective the vertical field for a fixed aspect already keeps the
  // image's width (CCamera::GetFovForAspect). A parallel view shows Height
  // in any viewport: the image is the box of its aspect fitted into the
  // viewport, so its width is Height * min(viewport aspect, image aspect).
  if (!camera_.Perspective && viewportWidth_ > 0 && viewportHeight_ > 0 && width > 0 && height > 0) {
    const double oldAspect = viewportWidth_ / viewportHeight_;
    const double newAspect = static_cast<double>(width) / height;
    // With an image aspect of 1.5, going from 200x100 to 100x100 multiplies Height by 1.5 / 1. The
    // image was 1.5 * Height wide and is now 1 * (1.5 * Height), the same.
    camera_.Height *= std::min(oldAspect, aspect) / std::min(newAspect, aspect);
  }
  SetViewportSize(width, height);
  return former;
}

void CViewDefinition::TransformCamera(const CTransform& transform) {
  camera_.Transform(transform);
  Update();
}

void CViewDefinition::ScaleCamera(double factor) {
  camera_.Scale(factor);
  Update();
}

void CViewDefinition::ScaleCamera(double factor, const CPoint3d& centre) {
  camera_.Scale(factor, centre);
  Update();
}

void CViewDefinition::PanCamera(const CVector3d& v) {
  // The camera moves against v, so the model appears to move along v. Shifting eye and target
  // together keeps the direction and distance.
  camera_.SetLookAt(camera_.Eye - v, camera_.Target - v, camera_.Up);
  Update();
}

void CViewDefinition::OrbitAbout(const CPoint3d& pivot, const CVector3d& axis, double radians) {
  const CTransform rotation = CTransform::Rotation(pivot, axis, radians);
  const CPoint3d eye = rotation.TransformPoint(camera_.Eye);
  const CUnitVector3d up(rotation.TransformVector(ViewDefinitionAsVector(camera_.Up)));
  // The pivot becomes the new target, so the view looks straight at it even if it was off centre
  // before.
  camera_.SetLookAt(eye, pivot, up);
  Update();
}

void CViewDefinition::RotateAboutCameraAxis(int axis, double degrees) {
  // 1 is the camera's x axis, 2 its y axis, and any other number its z axis, all as the last
  // Update left them.
  const CUnitVector3d& about = axis == 1 ? xAxis_ : axis == 2 ? yAxis_ : zAxis_;
  const CTransform rotation =
      CTransform::Rotation(camera_.Target, ViewDefinitionAsVector(about), degrees * CCamera::kDegreesToRadians);
  const CPoint3d eye = rotation.TransformPoint(camera_.Eye);
  const CUnitVector3d up(rotation.TransformVector(ViewDefinitionAsVector(camera_.Up)));
  camera_.SetLookAt(eye, camera_.Target, up);
  Update();
}

// A positive k zooms out. With distance 50 and k = 0.1 a perspective camera backs off by 5 units,
// and a parallel height of 100 becomes 110. The 2D case is tested first because it scales the
// image and leaves the camera where it is.
void CViewDefinition::Zoom(double distance, double k) {
  if (camera_.Is2D) {
    camera_.Scale2D *= k + 1.0;
  } else if (camera_.Perspective) {
    CVector3d step = camera_.Target - camera_.Eye;
    step.SetLength(distance * k);
    camera_.SetLookAt(camera_.Eye - step, camera_.Target - step, camera_.Up);
  } else {
    camera_.Height = (k + 1.0) * ParallelHeight();
  }
  Update();
}

void CViewDefinition::ZoomAbout(int x, int y, double distance, double k) {
  CPoint3d eye = camera_.Eye;
  CPoint3d target = camera_.Target;
  if (camera_.Perspective) {
    if (camera_.Is2D) {
      camera_.ZoomImageAbout(NormalisedX(x), NormalisedY(y), k);
    } else {
      // Moving the eye along the cursor's own ray without turning the camera keeps the points on
      // that ray under the cursor.
      const CVector3d step = GetPickRay(x, y).direction * (distance * k);
      eye -= step;
      target -= step;
    }
  } else {
    // The point under the cursor in the plane of the eye stays put.
    const CPlane3d eyePlane(camera_.Eye, camera_.GetDirection());
    CPoint3d underCursor;
    CVector3d step;
    if (eyePlane.IntersectLine(GetPickRay(x, y), underCursor)) {
      // A point 10 to the right of the eye with k = 0.5 sends the eye 5 to the left. The point is
      // then 15 away in a view 1.5 times as high, so it stays on the same pixel.
      step = (camera_.Eye - underCursor) * k;
    }
    // At -1 or below the new height would be zero or negative, so the old one is kept.
    if (k > -1.0) {
      camera_.Height = (k + 1.0) * ParallelHeight();
    }
    eye += step;
    target += step;
  }
  camera_.SetLookAt(eye, target, camera_.Up);
  Update();
}

void CViewDefinition::ZoomImageAbout(double x, double y, double k) {
  camera_.ZoomImageAbout(NormalisedX(x), NormalisedY(y), k);
  Update();
}

void CViewDefinition::ZoomImageToPoint(double x, double y, double k) {
  camera_.ZoomImageToPoint(NormalisedX(x), NormalisedY(y), k);
  Update();
}

void CViewDefinition::PanImageByPixels(double dx, double dy) {
  // The image runs from -1 to 1 across the viewport, a span of 2. A move of 50 pixels in a width
  // of 200 is therefore 0.5.
  camera_.PanImage(2.0 * dx / viewportWidth_, 2.0 * dy / viewportHeight_);
  Update();
}

// Replaces the projection matrix alone; the stored near and far distances do not follow. The next
// Update overwrites it with one built from the camera.
void CViewDefinition::SetPerspectiveMatrix(double left, double right, double bottom, double top, double nearPlane,
                                           double farPlane) {
  projection_ = CMatrix4x4::Frustum(left, right, bottom, top, nearPlane, farPlane);
  projectionChanged_ = viewProjectionDirty_ = inverseDirty_ = true;
}

void CViewDefinition::SetOrthoMatrix(double left, double right, double bottom, double top, double nearPlane,
                                     double farPlane) {
  projection_ = CMatrix4x4::Ortho(left, right, bottom, top, nearPlane, farPlane);
  projectionChanged_ = viewProjectionDirty_ = inverseDirty_ = true;
}

bool CViewDefinition::FitDepthRange(const CBoundingBox3d& box) {
  double nearest = 0.0;
  double farthest = 0.0;
  // An empty box skips the measuring and leaves both depths at 0, so the stored range becomes -0.5
  // to 0.5.
  if (box.xmin <= box.xmax) {
    nearest = 1e30;
    farthest = -1e30;
    const CUnitVector3d direction = camera_.GetDirection();
    for (int corner = 0; corner < 8; ++corner) {
      // The depth is signed: corners behind the eye come out negative and can pull the nearest
      // value below zero.
      const double depth = Dot(box.GetCorner(corner) - camera_.Eye, direction);
      nearest = std::min(nearest, depth);
      farthest = std::max(farthest, depth);
    }
  }
  // The margin gives a flat box seen face on some depth, so its near and far distances differ.
  depthMin_ = nearest - 0.5;
  depthMax_ = farthest + 0.5;
  // The measured range is stored even when the planes are fixed, so AdjustNearFar can apply it
  // once they no longer are.
  const bool limited = !nearFarFixed_ && ApplyDepthRange();
  Update();
  return limited;
}

// Applies the range of the last FitDepthRange. It changes the two distances only; the projection
// matrix follows at the next Update.
bool CViewDefinition::AdjustNearFar() { return !nearFarFixed_ && ApplyDepthRange(); }

bool CViewDefinition::ApplyDepthRange() {
  // A range that ends at or behind the eye gives no usable far distance, so the current one is the
  // starting point. A near end at or behind the eye is replaced by a thousandth of the far one.
  const double farthest = depthMax_ > 0.01 ? depthMax_ : farPlane_;
  const double nearest = depthMin_ > 0.01 ? depthMin_ : farthest / 1000.0;
  nearPlane_ = 0.9 * nearest;
  farPlane_ = 1.1 * farthest;
  // Depth precision: the far distance stays within a thousand times the near one.
  if (farPlane_ / nearPlane_ > 1000.0) {
    nearPlane_ = farPlane_ / 1000.0;
    return true;
  }
  return false;
}

// The order matters: the field factor needs the new aspect, the axes need the normalised camera,
// and the projection needs both the factor and the aspect. Skipping this call after a change
// leaves the queries answering for the old view.
void CViewDefinition::Update() {
  double pixelRows = viewportHeight_;
  if (viewportHeight_ > 0.0) {
    aspect_ = viewportWidth_ / viewportHeight_;
  } else {
    // A viewport without height is treated as square and one row high, which avoids dividing by
    // zero here and in the pixel size.
    aspect_ = 1.0;
    pixelRows = 1.0;
  }
  fovFactor_ = FovFactorFor(camera_, aspect_);

  camera_.Normalize();
  // z points from the target back to the eye, so forward is -z. y is rebuilt from z and x because
  // Up need not be perpendicular to the view. Looking along +y with Up (0, 0, 1) gives z = (0, -1,
  // 0), x = (1, 0, 0) and y = (0, 0, 1).
  zAxis_ = CUnitVector3d(camera_.Target, camera_.Eye);
  xAxis_ = CUnitVector3d(camera_.Up.Cross(zAxis_));
  yAxis_ = CUnitVector3d(zAxis_.Cross(xAxis_));
  const double distance = camera_.GetDistance();

  double visibleHeight = 0.0;
  if (camera_.Perspective) {
    // In perspective the height, and so the pixel size below, holds at the target's distance only.
    // A height of 100 over 500 rows is 0.2 units a pixel.
    visibleHeight = distance * fovFactor_;
  } else {
    visibleHeight = ParallelHeight();
    orthoWidth_ = visibleHeight * aspect_;
  }
  pixelSize_ = visibleHeight / pixelRows;

  viewportCenterX_ = viewportX_ + viewportWidth_ / 2.0;
  viewportCenterY_ = viewportY_ + viewportHeight_ / 2.0;

  double left = 0, right = 0, bottom = 0, top = 0;
  // This reads nearPlane_, fovFactor_ and aspect_, so it must come after they are settled. An
  // explicit frustum reaches the matrix through it.
  GetFrustumBoundsAtDistance(nearPlane_, left, right, bottom, top);
  projection_ = camera_.Perspective ? CMatrix4x4::Frustum(left, right, bottom, top, nearPlane_, farPlane_)
                                    : CMatrix4x4::Ortho(left, right, bottom, top, nearPlane_, farPlane_);
  projectionChanged_ = viewProjectionDirty_ = inverseDirty_ = true;
}

// --- queries ---------------------------------------------------------------------

void CViewDefinition::GetViewportRect(int& x, int& y, int& width, int& height) const {
  x = static_cast<int>(viewportX_);
  y = static_cast<int>(viewportY_);
  width = static_cast<int>(viewportWidth_);
  height = static_cast<int>(viewportHeight_);
}

void CViewDefinition::GetViewportCenter(int& x, int& y) const {
  x = static_cast<int>(viewportX_ + viewportWidth_ / 2.0);
  y = static_cast<int>(viewportY_ + viewportHeight_ / 2.0);
}

double CViewDefinition::GetCameraTransform(CTransform& out) const { return camera_.GetViewTransform(out, true); }

void CViewDefinition::GetViewMatrix(CMatrix4x4& out) const {
  CTransform transform;
  // A negative answer is taken as failure, and the caller then gets a default-constructed matrix.
  if (camera_.GetViewTransform(transform, true) < 0.0) {
    out = CMatrix4x4();
    return;
  }
  transform.GetColumnMajor(out.a);
}

const CMatrix4x4& CViewDefinition::GetViewProjectionMatrix() const {
  if (viewProjectionDirty_) {
    CMatrix4x4 view;
    GetViewMatrix(view);
    // The projection stands on the left, so a point passes through the view matrix first. A new
    // product makes the inverse stale as well.
    projection_.Multiply(viewProjection_, view);
    viewProjectionDirty_ = false;
    inverseDirty_ = true;
  }
  return viewProjection_;
}

bool CViewDefinition::EnsureInverse() const {
  // Fetched before the flag is tested, because rebuilding the product sets inverseDirty_.
  const CMatrix4x4& viewProjection = GetViewProjectionMatrix();
  if (!inverseDirty_) {
    return true;
  }
  CMatrix4x4 inverse;
  // The inverse goes into a local first. If the matrix cannot be inverted the cached one is
  // untouched and stays marked stale, so the next call tries again.
  if (!viewProjection.Invert(inverse)) {
    return false;
  }
  inverseViewProjection_ = inverse;
  inverseDirty_ = false;
  return true;
}

void CViewDefinition::BoundsFromHalfHeight(double halfHeight, bool apply2D, double& left, double& right,
                                           double& bottom, double& top) const {
  const double halfWidth = halfHeight * aspect_;
  if (apply2D && camera_.Is2D) {
    const double s = camera_.Scale2D;
    const double cx = camera_.XCenter2D;
    const double cy = camera_.YCenter2D;
    // The 2D view is a window of half size s centred on cx, in units of the half width. A half
    // width of 10 with s = 0.5 and cx = 0.2 gives -3 to 7.
    left = -halfWidth * (s - cx);
    right = halfWidth * (cx + s);
    bottom = -halfHeight * (s - cy);
    top = halfHeight * (cy + s);
    return;
  }
  left = -halfWidth;
  right = halfWidth;
  bottom = -halfHeight;
  top = halfHeight;
}

bool CViewDefinition::GetFrustumBounds(double& left, double& right, double& bottom, double& top) const {
  if (hasExplicitFrustum_) {
    left = explicitLeft_;
    right = explicitRight_;
    bottom = explicitBottom_;
    top = explicitTop_;
    return true;
  }
  GetFrustumBoundsAtDistance(nearPlane_, left, right, bottom, top);
  return false;
}

void CViewDefinition::GetFrustum(double& left, double& right, double& bottom, double& top, double& nearPlane,
                                 double& farPlane) const {
  nearPlane = nearPlane_;
  farPlane = farPlane_;
  GetFrustumBoundsAtDistance(nearPlane_, left, right, bottom, top);
}

void CViewDefinition::GetFrustumBoundsAtDistance(double distance, double& left, double& right, double& bottom,
                                                 double& top) const {
  if (hasExplicitFrustum_) {
    // Explicit bounds belong to the near plane and spread in proportion to distance in
    // perspective. A left of -2 at near 1 is -20 at distance 10. A parallel view is equally wide
    // at every distance.
    const double k = camera_.Perspective ? distance / nearPlane_ : 1.0;
    left = explicitLeft_ * k;
    right = explicitRight_ * k;
    bottom = explicitBottom_ * k;
    top = explicitTop_ * k;
    return;
  }
  const double height = camera_.Perspective ? distance * fovFactor_ : camera_.Height;
  BoundsFromHalfHeight(height / 2.0, true, left, right, bottom, top);
}

void CViewDefinition::GetFrustumExtents(double& left, double& right, double& bottom, double& top,
                                        bool apply2D) const {
  GetFrustumExtentsAtDistance(nearPlane_, left, right, bottom, top, apply2D);
}

// Unlike GetFrustumBoundsAtDistance this does not answer the explicit left, right, bottom and top:
// the result is centred on the view axis unless the 2D pan is applied.
void CViewDefinition::GetFrustumExtentsAtDistance(double distance, double& left, double& right, double& bottom,
                                                  double& top, bool apply2D) const {
  const double height = camera_.Perspective ? distance * fovFactor_ : ParallelHeight();
  BoundsFromHalfHeight(height / 2.0, apply2D, left, right, bottom, top);
}

double CViewDefinition::GetViewHeightAtDistance(double distance) const {
  if (hasExplicitFrustum_) {
    return ExplicitHeight() * distance / nearPlane_;
  }
  return distance * fovFactor_;
}

double CViewDefinition::GetOrthoHeight() const { return ParallelHeight(); }

double CViewDefinition::NormalisedX(double x) const { return 2.0 * x / viewportWidth_ - 1.0; }

double CViewDefinition::NormalisedY(double y) const {
  // Rows count downward while the image's y runs upward, so row 0 gives 1 and the last edge gives
  // -1.
  return 2.0 * (viewportHeight_ - y) / viewportHeight_ - 1.0;
}

bool CViewDefinition::WorldToScreen(const CPoint3d& model, CPoint3d& screen) const {
  CHomogeneous4d v = mirova::geometry::MakeHomogeneousPoint(model);
  GetViewProjectionMatrix().TransformInPlace(v);
  // In perspective w vanishes for points level with the eye, which have no place on the screen.
  // The result is then written undivided and the answer is false. True does not mean visible:
  // points behind the eye divide too.
  const bool divided = std::fabs(v.w) > kHomogeneousZero;
  if (divided) {
    v.x /= v.w;
    v.y /= v.w;
    v.z /= v.w;
  }
  screen.x = (v.x + 1.0) * viewportWidth_ / 2.0 + viewportX_;
  screen.y = viewportHeight_ - ((v.y + 1.0) * viewportHeight_ / 2.0 + viewportY_);
  screen.z = (v.z + 1.0) / 2.0;
  return divided;
}

bool CViewDefinition::ScreenToModel(const CPoint3d& screen, CPoint3d& model) const {
  if (!EnsureInverse()) {
    return false;
  }
  // Undoes WorldToScreen step by step. A screen z of 0 lies on the near plane and 1 on the far
  // plane.
  CHomogeneous4d v{2.0 * (screen.x - viewportX_) / viewportWidth_ - 1.0,
                   2.0 * (viewportHeight_ - screen.y - viewportY_) / viewportHeight_ - 1.0, 2.0 * screen.z - 1.0,
                   1.0};
  inverseViewProjection_.TransformInPlace(v);
  const bool divided = std::fabs(v.w) > kHomogeneousZero;
  if (divided) {
    v.x /= v.w;
    v.y /= v.w;
    v.z /= v.w;
  }
  model = CPoint3d(v.x, v.y, v.z);
  return divided;
}

CLine3d CViewDefinition::GetPickRay(int x, int y) const {
  CPoint3d onNearPlane;
  ScreenToModel(CPoint3d(x, y, 0.0), onNearPlane);
  if (camera_.Perspective) {
    const CVector3d toPoint = onNearPlane - camera_.Eye;
    // A zero vector has no direction, so the model's z axis is answered instead.
    if (std::fabs(toPoint.x) <= DBL_MIN && std::fabs(toPoint.y) <= DBL_MIN && std::fabs(toPoint.z) <= DBL_MIN) {
      return CLine3d(camera_.Eye, CUnitVector3d::FromRaw(0, 0, 1));
    }
    return CLine3d(camera_.Eye, CUnitVector3d(toPoint));
  }
  const CUnitVector3d direction = camera_.GetDirection();
  // Parallel rays have no common origin. The near-plane point is moved back by the near distance,
  // so each ray starts in the plane through the eye.
  return CLine3d(onNearPlane - direction * nearPlane_, direction);
}

CPoint3d CViewDefinition::ScreenToNearPlane(int x, int y) const {
  return ScreenToNearPlane(static_cast<double>(x), static_cast<double>(y));
}

CPoint3d CViewDefinition::ScreenToNearPlane(double x, double y) const {
  double left = 0, right = 0, bottom = 0, top = 0;
  GetFrustumBoundsAtDistance(nearPlane_, left, right, bottom, top);
  const double columns = static_cast<int>(viewportWidth_);
  const double rows = static_cast<int>(viewportHeight_);
  const double u = (right - left) * x / columns + left;
  const double v = (top - bottom) * (rows - y) / rows + bottom;
  // Built from the eye and the axes, so no inverse matrix is needed. z points towards the viewer,
  // hence the minus sign to go forward to the near plane.
  return camera_.Eye + xAxis_ * u + yAxis_ * v - zAxis_ * nearPlane_;
}

bool CViewDefinition::ProjectScreenPointToViewPlane(int x, int y, const CPoint3d& q, CPoint3d& point) const {
  const CPlane3d viewPlane(q, camera_.GetDirection());
  return viewPlane.IntersectLine(GetPickRay(x, y), point);
}

CVector3d CViewDefinition::PixelToViewPlaneOffset(double x, double y) const {
  // The offset is in camera axes and holds at the distance pixelSize_ was computed for.
  // CameraToModelVector turns it into a model vector.
  return {(x - viewportCenterX_) * pixelSize_, (viewportCenterY_ - y) * pixelSize_, 0.0};
}

double CViewDefinition::PixelsToModelLength(double count, const CPoint3d& q) const {
  if (count <= 0.0) {
    return 0.0;
  }
  double height = 0.0;
  if (camera_.Perspective) {
    const double depth = Dot(q - camera_.Eye, camera_.GetDirection());
    // A point behind the eye has no size on the screen, so its length is 0.
    if (depth < 0.0) {
      return 0.0;
    }
    height = hasExplicitFrustum_ ? ExplicitHeight() * depth / nearPlane_ : depth * fovFactor_;
  } else {
    height = ParallelHeight();
  }
  const double rows = static_cast<int>(viewportHeight_);
  // At depth 100 with a field factor of 1 and 500 rows, 10 pixels are 100 / 500 * 10 = 2 units. A
  // 2D scale of 0.5 shows half as much, so the same pixels cover 1 unit.
  return height / rows * count * (camera_.Is2D ? camera_.Scale2D : 1.0);
}

double CViewDefinition::DepthToWindow(double eyeDistance) const {
  const double n = nearPlane_;
  const double f = farPlane_;
  if (camera_.Perspective) {
    // Perspective depth is not linear. With near 1 and far 100, distance 1 gives 0, distance 100
    // gives 1, and distance 2 already gives about 0.505.
    return ((n + f - 2.0 * f * n / eyeDistance) / (f - n) + 1.0) / 2.0;
  }
  return (eyeDistance - n) / (f - n);
}

double CViewDefinition::WindowToDepth(double windowDepth) const {
  const double n = nearPlane_;
  const double f = farPlane_;
  if (camera_.Perspective) {
    // DepthToWindow solved for the distance; the two formulas must change together.
    return 2.0 * f * n / (n + f - (2.0 * windowDepth - 1.0) * (f - n));
  }
  return (f - n) * windowDepth + n;
}

CVector3d CViewDefinition::ModelToCameraVector(const CVector3d& v) const {
  // The axes are perpendicular unit vectors, so dot products are enough here, and
  // CameraToModelVector reverses them by summing the scaled axes.
  return {Dot(v, xAxis_), Dot(v, yAxis_), Dot(v, zAxis_)};
}

CVector3d CViewDefinition::CameraToModelVector(const CVector3d& v) const {
  return xAxis_ * v.x + yAxis_ * v.y + zAxis_ * v.z;
}

bool CViewDefinition::IsSameCamera(const CViewDefinition& other) const { return camera_.IsEqual(other.camera_); }

void CViewDefinition::GetFrustumPlanes(CPlane3d& left, CPlane3d& right, CPlane3d& top, CPlane3d& bottom,
                                       CPlane3d& nearPlane, CPlane3d& farPlane) const {
  // Taken from the combined matrix, so the planes honour an explicit frustum, the 2D pan and a
  // projection set directly. Adding a row to r3 gives the side at -1, subtracting it the side at
  // 1.
  const CMatrix4x4& m = GetViewProjectionMatrix();
  const CHomogeneous4d r0 = Row(m, 0);
  const CHomogeneous4d r1 = Row(m, 1);
  const CHomogeneous4d r2 = Row(m, 2);
  const CHomogeneous4d r3 = Row(m, 3);
  left = PlaneFromRows(r3, 1.0, r0);
  right = PlaneFromRows(r3, -1.0, r0);
  bottom = PlaneFromRows(r3, 1.0, r1);
  top = PlaneFromRows(r3, -1.0, r1);
  nearPlane = PlaneFromRows(r3, 1.0, r2);
  farPlane = PlaneFromRows(r3, -1.0, r2);
}

// Expects x0 <= x1 and y0 <= y1, with y0 the upper edge on the screen. The side normals then point
// outward, leaving the picked space on the negative side of every plane.
void CViewDefinition::GetPickPlanes(double x0, double x1, double y0, double y1, CPlane3d& left, CPlane3d& right,
                                    CPlane3d& bottom, CPlane3d& top, CPlane3d& nearPlane, CPlane3d& farPlane) const {
  const CPoint3d& eye = camera_.Eye;
  const CPoint3d topLeft = ScreenToNearPlane(x0, y0);
  const CPoint3d bottomLeft = ScreenToNearPlane(x0, y1);
  const CPoint3d bottomRight = ScreenToNearPlane(x1, y1);
  const CPoint3d topRight = ScreenToNearPlane(x1, y0);
  if (camera_.Perspective) {
    left = PlaneThroughEye(eye, topLeft - eye, bottomLeft - eye);
    right = PlaneThroughEye(eye, bottomRight - eye, topRight - eye);
    bottom = PlaneThroughEye(eye, bottomLeft - eye, bottomRight - eye);
    top = PlaneThroughEye(eye, topRight - eye, topLeft - eye);
  } else {
    left = CPlane3d(bottomLeft, -xAxis_);
    bottom = CPlane3d(bottomLeft, -yAxis_);
    right = CPlane3d(topRight, xAxis_);
    top = CPlane3d(topRight, yAxis_);
  }
  // The near plane passes through the eye rather than at the near distance, so picking also
  // reaches objects the near plane cuts off.
  nearPlane = CPlane3d(eye, zAxis_);
  // With no normal and an offset of minus infinity, every finite point evaluates as inside:
  // picking has no far limit.
  farPlane = CPlane3d(0.0, 0.0, 0.0, -std::numeric_limits<double>::infinity());
}

void CViewDefinition::GetPickPlanesForCorners(int xa, int ya, int xb, int yb, CPlane3d planes[6]) const {
  // The corners may come from a drag in either direction, so they are sorted into the order
  // GetPickPlanes expects.
  GetPickPlanes(std::min(xa, xb), std::max(xa, xb), std::min(ya, yb), std::max(ya, yb), planes[0], planes[1],
                planes[2], planes[3], planes[4], planes[5]);
}

void CViewDefinition::GetPickPlanesForAperture(int x, int y, int aperture, CPlane3d planes[6]) const {
  // Whole-number division: an aperture of 5 reaches 2 pixels to each side.
  const int half = aperture / 2;
  GetPickPlanes(x - half, x + half, y - half, y + half, planes[0], planes[1], planes[2], planes[3], planes[4],
                planes[5]);
}

void CViewDefinition::GetBoxPlanes(const CBoundingBox3d& box, const CTransform& transform, CPlane3d planes[6]) {
  // Normals point out of the box: a point at x = xmin + 1 gives -x + xmin = -1, which is inside.
  // The planes are made in the box's own space and carried over by the transform afterwards, so a
  // rotated box keeps its tight sides.
  planes[0] = CPlane3d(-1, 0, 0, box.xmin);
  planes[1] = CPlane3d(1, 0, 0, -box.xmax);
  planes[2] = CPlane3d(0, -1, 0, box.ymin);
  planes[3] = CPlane3d(0, 1, 0, -box.ymax);
  planes[4] = CPlane3d(0, 0, -1, box.zmin);
  planes[5] = CPlane3d(0, 0, 1, -box.zmax);
  for (int i = 0; i < 6; ++i) {
    planes[i] = transform.TransformPlane(planes[i]);
  }
}
