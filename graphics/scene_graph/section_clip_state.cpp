/*
 * Keeps a stack of clip planes for the current descent and tells whether a box lies inside,
 * outside or across them. Each push stores the plane's own equation beside one carried through the
 * top of the matrix stack; the box test and the list of active planes use the carried one. Pops
 * undo pushes in reverse order, and both must run under the same enabled setting, since a disabled
 * state ignores them. A small guard switches one plane off while it lives.
 */
#include "graphics/scene_graph/section_clip_state.h"

#include <algorithm>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/gl/transform_clip_fog_shader.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/scene_graph/matrix_state.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {

namespace {

using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;

// The plane as a row vector times m: the equation of the same plane in the
// coordinates that m maps into the plane's own.
CPlane3d SectionClipPlaneTimes(const CPlane3d& plane, const CMatrix4x4& m) {
  // The matrix is stored by columns, so out[c] is the plane dotted with column c. The plane (0, 0,
  // 1, -2) times a shift of z by 5 gives (0, 0, 1, 3).
  const double p[4] = {plane.a, plane.b, plane.c, plane.d};
  double out[4];
  for (int c = 0; c < 4; ++c) out[c] = p[0] * m.a[4 * c] + p[1] * m.a[4 * c + 1] + p[2] * m.a[4 * c + 2] + p[3] * m.a[4 * c + 3];
  return CPlane3d(out[0], out[1], out[2], out[3]);
}

double SectionClipValue(const CPlane3d& plane, const CPoint3d& p) { return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d; }

CPoint3d SectionClipTransformPoint(const CMatrix4x4& m, const CPoint3d& p) {
  return CPoint3d(m.a[0] * p.x + m.a[4] * p.y + m.a[8] * p.z + m.a[12], m.a[1] * p.x + m.a[5] * p.y + m.a[9] * p.z + m.a[13],
                  m.a[2] * p.x + m.a[6] * p.y + m.a[10] * p.z + m.a[14]);
}

}  // namespace

bool SectionClipState::PushSectionPlane(const CSectionPlane* plane, CPlane3d& local, int& index) {
  // A refused push changes neither stack, so the caller must not pop for it: that pop would take
  // an outer plane.
  if (!enabled_ || plane == nullptr || count_ >= kMaxPlanes) return false;
  Entry entry;
  entry.localPlane = plane->GetPlane();
  entry.modelPlane = entry.localPlane;
  if (matrixState_ != nullptr) {
    CMatrix4x4 inverse;
    // The transform takes local points to model space, so a plane needs its inverse to go the same
    // way. Without an inverse the local equation stands in.
    if (matrixState_->GetTransform().Invert(inverse)) entry.modelPlane = SectionClipPlaneTimes(entry.localPlane, inverse);
  }
  planes_.push_back(entry);
  // The plane's subtree starts out as needing the test. PushNeedsTest uses this same stack, so its
  // entries must be popped before the plane is.
  needsTest_.push_back(true);
  local = entry.localPlane;
  index = count_++;
  return true;
}

bool SectionClipState::PopSectionPlane(int& index) {
  if (!enabled_ || count_ == 0) return false;
  index = --count_;
  planes_.pop_back();
  if (!needsTest_.empty()) needsTest_.pop_back();
  return true;
}

int SectionClipState::ClassifyBounds(const mirova::geometry::CBoundingBox3d& localBox) const {
  if (!enabled_ || count_ == 0 || localBox.xmin > localBox.xmax) return 1;
  CPoint3d corners[8];
  for (int i = 0; i < 8; ++i) {
    corners[i] = localBox.GetCorner(i);
    if (matrixState_ != nullptr) corners[i] = SectionClipTransformPoint(matrixState_->GetTransform(), corners[i]);
  }
  // The corners of the box re-boxed in model space.
  mirova::geometry::CBoundingBox3d box;
  // Boxing a rotated box again can only enlarge it: the answer may be 0 for geometry that is
  // really clear of the plane.
  for (const CPoint3d& corner : corners) box.Add(corner);
  for (const Entry& entry : planes_) {
    bool anyIn = false;
    bool anyOut = false;
    for (int i = 0; i < 8; ++i) {
      // A corner on the plane counts as inside. Against (0, 0, 1, -2), a box from z 0 to 1 gives
      // -1 and one from z 1 to 3 gives 0.
      if (SectionClipValue(entry.modelPlane, box.GetCorner(i)) < 0)
        anyOut = true;
      else
        anyIn = true;
    }
    if (!anyIn) return -1;
    if (anyOut) return 0;
  }
  return 1;
}

void SectionClipState::PushNeedsTest(bool needsTest) {
  if (enabled_) needsTest_.push_back(needsTest);
}

void SectionClipState::PopNeedsTest() {
  if (enabled_ && !needsTest_.empty()) needsTest_.pop_back();
}

std::vector<CPlane3d> SectionClipState::GetActivePlanes() const {
  std::vector<CPlane3d> planes;
  planes.reserve(planes_.size());
  for (const Entry& entry : planes_) planes.push_back(entry.modelPlane);
  return planes;
}

ClipPlaneDisabler::ClipPlaneDisabler(mirova::gl::IDrawingHelper* helper, int index) : helper_(helper), index_(index) {
  if (helper_ != nullptr && index_ >= 0) helper_->SetClipPlaneEnabled(index_, false);
}

ClipPlaneDisabler::ClipPlaneDisabler(mirova::gl::TransformClipFogShader* program, int index)
    : program_(program), index_(index) {
  if (program_ != nullptr && index_ >= 0) program_->ClipPlaneEnabled().Set(index_, 0);
}

// Switches the plane on whatever its state was before, so the guard belongs around a plane that is
// already enabled.
ClipPlaneDisabler::~ClipPlaneDisabler() {
  if (index_ < 0) return;
  if (helper_ != nullptr) helper_->SetClipPlaneEnabled(index_, true);
  if (program_ != nullptr) program_->ClipPlaneEnabled().Set(index_, 1);
}

}  // namespace vellomar::graphics
