/*
 * Keeps the matrices that take a model point to the window and works out their products when they
 * are first asked for. The projection, the base and the top of the transform stack are the inputs:
 * base times top gives the model-view, the projection is then applied to it, and the viewport
 * matrix to that. The inverse model-view feeds the eye position and axes, on which the profile
 * test for edges rests. Setting the viewport, pushing and popping all drop the cached products, so
 * a reference returned by a getter holds its meaning until the next such call. Threads that share
 * one state need FillCaches after the last change, since most getters write to the caches.
 */
#include "graphics/scene_graph/matrix_state.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/geometry/homogeneous.h"
#include "common/geometry/transform.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/scene_graph/near_far_switch.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"

namespace vellomar::graphics {

using mirova::geometry::CHomogeneous4d;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

namespace {

constexpr uint32_t kModelViewMode = 5888;
constexpr uint32_t kProjectionMode = 5889;

// Works on a copy because TransformInPlace overwrites its argument.
CHomogeneous4d Apply(const CMatrix4x4& m, const CHomogeneous4d& in) {
  CHomogeneous4d v = in;
  m.TransformInPlace(v);
  return v;
}

// The w of 1 lets a matrix's translation act on a point; the 0 in Vector cancels it, so directions
// turn and scale but do not shift.
CHomogeneous4d Point(const CPoint3d& p) { return {p.x, p.y, p.z, 1.0}; }
CHomogeneous4d Vector(const CVector3d& v) { return {v.x, v.y, v.z, 0.0}; }
// Drops w without dividing by it, so a caller that needs the perspective division does it first.
CPoint3d Xyz(const CHomogeneous4d& v) { return {v.x, v.y, v.z}; }
CVector3d XyzVector(const CHomogeneous4d& v) { return {v.x, v.y, v.z}; }

// Element (row r, column c) of a column-major matrix.
double At(const CMatrix4x4& m, int r, int c) { return m.a[4 * c + r]; }

}  // namespace

MatrixState::MatrixState() {
  // Reserving keeps pushes from reallocating up to 128 entries; deeper nesting still works, but
  // then moves the matrices.
  transformStack_.reserve(128);
  transformStack_.emplace_back();
}

bool MatrixState::SetViewport(const CMatrix4x4& projection, const CMatrix4x4& base, int32_t width, int32_t height) {
  projection_ = projection;
  base_ = base;
  viewportWidth_ = width;
  viewportHeight_ = height;
  // Maps -1..1 to 0..width, 0..height and 0..1. With a width of 800 the scale and the offset are
  // both 400, so x = -1 lands on 0 and x = 1 on 800. Dividing by 2.0 keeps the half pixel of an
  // odd size.
  const double halfWidth = width / 2.0;
  const double halfHeight = height / 2.0;
  viewport_ = CMatrix4x4();
  viewport_.a[0] = halfWidth;
  viewport_.a[5] = halfHeight;
  viewport_.a[10] = 0.5;
  viewport_.a[12] = halfWidth;
  viewport_.a[13] = halfHeight;
  viewport_.a[14] = 0.5;
  InvalidateCaches();
  return width >= 1 && height >= 1;
}

bool MatrixState::InitFromViewDefinition(const CViewDefinition& view) {
  CMatrix4x4 viewMatrix;
  view.GetViewMatrix(viewMatrix);
  return SetViewport(view.GetProjection(), viewMatrix, static_cast<int32_t>(view.GetViewportWidth()),
                     static_cast<int32_t>(view.GetViewportHeight()));
}

bool MatrixState::InitFromDrawingHelper(const mirova::gl::IDrawingHelper& helper) {
  int x = 0, y = 0, width = 0, height = 0;
  helper.GetViewport(&x, &y, &width, &height);
  CMatrix4x4 projection;
  CMatrix4x4 modelView;
  helper.GetMatrix(kProjectionMode, projection.a);
  helper.GetMatrix(kModelViewMode, modelView.a);
  // The viewport's x and y are not passed on, so window coordinates count from the viewport's own
  // corner.
  return SetViewport(projection, modelView, width, height);
}

void MatrixState::InvalidateCaches() {
  modelView_.valid = false;
  inverseModelView_.valid = false;
  eyePosition_.valid = false;
  modelViewProjection_.valid = false;
  frustum_.valid = false;
  windowMatrix_.valid = false;
  pixelSizeRowValid_ = false;
  // The row goes back to its neutral value here because GetPixelSizeRow leaves it untouched when
  // the window matrix has no extent.
  pixelSizeRow_[0] = pixelSizeRow_[1] = pixelSizeRow_[2] = 0.0;
  pixelSizeRow_[3] = 1.0;
}

void MatrixState::FillCaches() {
  // These four calls reach the other products too: the inverse needs the model-view, the frustum
  // the model-view-projection, and the pixel size row the window matrix. A new cached product that
  // none of them uses must be added here.
  GetInverseModelView();
  GetEyePosition();
  GetFrustum();
  GetPixelSizeRow();
}

void MatrixState::PushTransform(const CTransform& transform) {
  CMatrix4x4 m;
  transform.GetColumnMajor(m.a);
  CMatrix4x4 top;
  transformStack_.back().Multiply(top, m);
  transformStack_.push_back(top);
  InvalidateCaches();
}

void MatrixState::PopTransform() {
  // The bottom identity stays: the stack is never empty while in use.
  if (transformStack_.size() > 1) transformStack_.pop_back();
  InvalidateCaches();
}

const CMatrix4x4& MatrixState::GetModelView() {
  if (!modelView_.valid) {
    // Read from right to left: the instance transforms apply first, then the camera.
    base_.Multiply(modelView_.value, transformStack_.back());
    modelView_.valid = true;
  }
  return modelView_.value;
}

const CMatrix4x4& MatrixState::GetInverseModelView() {
  if (!inverseModelView_.valid) {
    // The identity put in for a singular matrix is cached like a real inverse, so the inversion is
    // not tried again until something changes.
    if (!GetModelView().Invert(inverseModelView_.value)) inverseModelView_.value = CMatrix4x4();
    inverseModelView_.valid = true;
  }
  return inverseModelView_.value;
}

const CMatrix4x4& MatrixState::GetModelViewProjection() {
  if (!modelViewProjection_.valid) {
    projection_.Multiply(modelViewProjection_.value, GetModelView());
    modelViewProjection_.valid = true;
  }
  return modelViewProjection_.value;
}

const CMatrix4x4& MatrixState::GetWindowMatrix() {
  if (!windowMatrix_.valid) {
    // The product still yields homogeneous coordinates; pixels come out after dividing by w.
    viewport_.Multiply(windowMatrix_.value, GetModelViewProjection());
    windowMatrix_.valid = true;
  }
  return windowMatrix_.value;
}

const mirova::gl::Frustum& MatrixState::GetFrustum() {
  if (!frustum_.valid) {
    if (NearFarPlaneEstimator::UseAccurateNearFarPlanes())
      frustum_.value.SetFromMatrixInfiniteFar(GetModelViewProjection().a, GetModelView().a);
    else
      frustum_.value.SetFromMatrix(GetModelViewProjection().a);
    frustum_.valid = true;
  }
  return frustum_.value;
}

const double* MatrixState::GetPixelSizeRow() {
  if (!pixelSizeRowValid_) {
    // The first three elements of rows 0 and 1 tell how many pixels a model unit spans, before the
    // division by w. Dividing the w row by the larger length gives model units per pixel. In a
    // parallel view where 100 pixels span one unit, w is 1 and the row becomes (0, 0, 0, 0.01).
    const CMatrix4x4& w = GetWindowMatrix();
    double lengths[2];
    for (int r = 0; r < 2; ++r)
      lengths[r] = At(w, r, 0) * At(w, r, 0) + At(w, r, 1) * At(w, r, 1) + At(w, r, 2) * At(w, r, 2);
    const double length = std::sqrt(std::max(lengths[0], lengths[1]));
    // A matrix that maps nothing onto the window keeps the neutral row.
    if (length > 0.0)
      for (int c = 0; c < 4; ++c) pixelSizeRow_[c] = At(w, 3, c) / length;
    pixelSizeRowValid_ = true;
  }
  return pixelSizeRow_;
}

double MatrixState::PixelsToModelSize(int32_t pixels, const CPoint3d& p) {
  const double* row = GetPixelSizeRow();
  // With the row (0, 0, 0, 0.01), 5 pixels and a pixel scale of 2 give 0.1 model units.
  return (row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3]) * (pixels * pixelScale_);
}

float MatrixState::DepthFraction(float distance) const {
  const double* p = projection_.a;
  const double p22 = p[10];  // column 2, row 2
  const double p32 = p[14];  // column 3, row 2
  // Recovers the fraction from the projection's own elements. In perspective with near 1 and far
  // 11, p22 is -1.2 and p32 is -2.2, so c is -0.1 and d is 1.1; a distance of 6 gives 0.6 - 0.1 =
  // 0.5. Distances outside the two planes give results below 0 or above 1, as nothing is clamped.
  const double c = (p22 + 1.0) / 2.0;
  const double d = (1.0 - p22) / 2.0;
  if (IsPerspective()) return static_cast<float>(2.0 * distance * c * d / p32 + c);
  return static_cast<float>(-0.5 * distance * p22 + (p32 + 1.0) / 2.0);
}

// This element is 0 in a perspective projection, where w comes from depth, and 1 in a parallel
// one.
bool MatrixState::IsPerspective() const { return std::fabs(projection_.a[15]) < 0.001; }

CPoint3d MatrixState::ModelToEyePoint(const CPoint3d& p) { return Xyz(Apply(GetModelView(), Point(p))); }

CVector3d MatrixState::ModelToEyeVector(const CVector3d& v) { return XyzVector(Apply(GetModelView(), Vector(v))); }

CPoint3d MatrixState::ModelToClip(const CPoint3d& p) { return Xyz(Apply(GetModelViewProjection(), Point(p))); }

CPoint3d MatrixState::ModelToWindow(const CPoint3d& p) {
  CHomogeneous4d v = Apply(GetModelViewProjection(), Point(p));
  // The division comes before the viewport matrix, whose offsets are meant for a w of 1.
  mirova::geometry::DivideByWGuarded(v);
  return Xyz(Apply(viewport_, v));
}

CPoint3d MatrixState::EyeToModelPoint(const CPoint3d& p) { return Xyz(Apply(GetInverseModelView(), Point(p))); }

CVector3d MatrixState::EyeToModelVector(const CVector3d& v) {
  return XyzVector(Apply(GetInverseModelView(), Vector(v)));
}

CPoint3d MatrixState::GetEyePosition() {
  if (!eyePosition_.valid) {
    // The eye is the origin of eye space. As the model-view includes the stack's top, the result
    // is in the coordinates of the innermost pushed transform.
    CHomogeneous4d v = Apply(GetInverseModelView(), {0.0, 0.0, 0.0, 1.0});
    mirova::geometry::DivideByWGuarded(v);
    eyePosition_.value = Xyz(v);
    eyePosition_.valid = true;
  }
  return eyePosition_.value;
}

// The axes are not normalized, so a scale in the model-view shows in their length.
CVector3d MatrixState::GetEyeZAxis() { return -XyzVector(Apply(GetInverseModelView(), {0.0, 0.0, -1.0, 0.0})); }

CVector3d MatrixState::GetEyeUpAxis() { return XyzVector(Apply(GetInverseModelView(), {0.0, 1.0, 0.0, 0.0})); }

CPoint3d MatrixState::LocalToModelPoint(const CPoint3d& p) const { return Xyz(Apply(transformStack_.back(), Point(p))); }

CVector3d MatrixState::LocalToModelVector(const CVector3d& v) const {
  return XyzVector(Apply(transformStack_.back(), Vector(v)));
}

bool MatrixState::IsProfileEdge(CEdge* edge, double* steadiness) {
  // Set before the first return, so a null edge or one decided without the view reports 0.
  if (steadiness != nullptr) *steadiness = 0.0;
  if (edge == nullptr) return false;
  // The eye ray's root and division only for the edges whose faces it decides.
  if (const std::optional<bool> answer = edge->IsProfileWhateverTheView()) return *answer;
  if (IsPerspective()) {
    const CPoint3d mid = edge->GetMidpoint();
    const CPoint3d eye = GetEyePosition();
    const CVector3d ray = mid - eye;
    // The extra argument adds the distances of midpoint and eye from the origin: the size of the
    // numbers whose difference is the ray.
    const std::optional<bool> alongRay =
        steadiness == nullptr
            ? edge->IsProfileAlongRay(ray)
            : edge->IsProfileAlongRay(ray,
                                      std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z) +
                                          std::sqrt(eye.x * eye.x + eye.y * eye.y + eye.z * eye.z),
                                      *steadiness);
    if (alongRay) return *alongRay;
    const double length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // Reached when the ray test gives no answer. A zero ray, with the eye on the midpoint, is
    // passed as it is to avoid dividing by zero.
    return edge->IsProfile(length > 0 ? CVector3d(ray.x / length, ray.y / length, ray.z / length) : ray);
  }
  // A parallel view has one direction for all edges, so no ray is needed.
  const CVector3d view = GetEyeZAxis();
  if (steadiness != nullptr) *steadiness = edge->GetProfileSteadiness(view, 0.0);
  return edge->IsProfile(view);
}

CVector3d MatrixState::GetProfileViewpoint() {
  // The two results differ in kind, a direction here and a position below, so values from before
  // and after a change of projection kind are not comparable.
  if (!IsPerspective()) return GetEyeZAxis();
  const CPoint3d eye = GetEyePosition();
  return CVector3d(eye.x, eye.y, eye.z);
}

}  // namespace vellomar::graphics
