// The active section planes of the current descent (at most six), each
// limited to the component that holds it, and whether the subtree being
// walked must still be tested against them.
#pragma once

#include <vector>

#include "common/geometry/plane3d.h"

namespace mirova::geometry {
class CBoundingBox3d;
}
namespace mirova::gl {
class IDrawingHelper;
class TransformClipFogShader;
}  // namespace mirova::gl
class CSectionPlane;

namespace vellomar::graphics {

class MatrixState;

class SectionClipState {
 public:
  static constexpr int kMaxPlanes = 6;

  struct Entry {
    // Through the transform stack's top when pushed.
    mirova::geometry::CPlane3d modelPlane;
    mirova::geometry::CPlane3d localPlane;
  };

  void SetMatrixState(MatrixState* matrixState) { matrixState_ = matrixState; }
  bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // False when disabled or full; else the plane's local equation and its index.
  bool PushSectionPlane(const CSectionPlane* plane, mirova::geometry::CPlane3d& local, int& index);
  // False when disabled or empty; else the index the plane had.
  bool PopSectionPlane(int& index);
  // 1 inside every plane (also when disabled or without planes), -1 outside
  // one, 0 across one; the first plane not wholly inside decides.
  int ClassifyBounds(const mirova::geometry::CBoundingBox3d& localBox) const;
  bool NeedsSectionTest() const { return !needsTest_.empty() && needsTest_.back(); }
  void PushNeedsTest(bool needsTest);
  void PopNeedsTest();
  // -1 with no plane or when disabled.
  int GetLastIndex() const { return enabled_ ? count_ - 1 : -1; }
  std::vector<mirova::geometry::CPlane3d> GetActivePlanes() const;
  bool IsEmpty() const { return count_ == 0 && needsTest_.empty(); }
  int GetCount() const { return count_; }

 private:
  int count_ = 0;
  bool enabled_ = true;
  std::vector<Entry> planes_;
  MatrixState* matrixState_ = nullptr;
  std::vector<bool> needsTest_;
};

// Switches one clip plane off for its lifetime (index -1: none), through a
// drawing helper or a program.
class ClipPlaneDisabler {
 public:
  ClipPlaneDisabler(mirova::gl::IDrawingHelper* helper, int index);
  ClipPlaneDisabler(mirova::gl::TransformClipFogShader* program, int index);
  ~ClipPlaneDisabler();
  ClipPlaneDisabler(const ClipPlaneDisabler&) = delete;
  ClipPlaneDisabler& operator=(const ClipPlaneDisabler&) = delete;

 private:
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  mirova::gl::TransformClipFogShader* program_ = nullptr;
  int index_;
};

}  // namespace vellomar::graphics
