/*
 * Stores the outline of a text as a flat pool of points plus two lists that run in step: entry i
 * of `indices_` names the first point of entry i of `commands_`. The path calls append to all
 * three, so a contour must be opened with MoveTo before ClosePath has any effect. Draw replays the
 * commands in order into an IDrawer, turning each curve into short lines through CBezier3dDraw.
 * One drawer writes line strips straight to the GL helper. The other feeds a tessellator, whose
 * callbacks then send triangles to the helper.
 */
#include "model/styles/qd_font_outline.h"

#include <cmath>

#include "common/geometry/tolerance.h"
#include "common/utils/gl/drawing_helper.h"

using mirova::geometry::CBezierSegment3d;
using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;

void CQdFontOutline::Clear() {
  points_.clear();
  indices_.clear();
  commands_.clear();
  contourStart_ = -1;
}

void CQdFontOutline::MoveTo(const CPoint2d& point) {
  // Taken before the push, so it names the point about to be added: with 4 points stored the
  // contour starts at index 4.
  contourStart_ = static_cast<int32_t>(points_.size());
  points_.push_back(point);
  indices_.push_back(contourStart_);
  commands_.push_back(kMoveTo);
}

void CQdFontOutline::LineTo(const CPoint2d& point) {
  indices_.push_back(static_cast<int32_t>(points_.size()));
  points_.push_back(point);
  commands_.push_back(kLineTo);
}

void CQdFontOutline::CurveTo(const CPoint2d& control1, const CPoint2d& control2, const CPoint2d& end) {
  // Only the first control point gets an index; the readers take the next two entries of `points_`
  // for granted, so the three must stay adjacent and in this order.
  indices_.push_back(static_cast<int32_t>(points_.size()));
  points_.push_back(control1);
  points_.push_back(control2);
  points_.push_back(end);
  commands_.push_back(kCurveTo);
}

void CQdFontOutline::ClosePath() {
  if (contourStart_ == -1) return;
  // Closing refers back to the contour's first point instead of storing it again, so the bounds
  // and point count do not change.
  indices_.push_back(contourStart_);
  commands_.push_back(kClose);
}

CBoundingBox2d CQdFontOutline::GetBounds() const {
  CBoundingBox2d bounds;
  for (const CPoint2d& p : points_) bounds.Add(p);
  return bounds;
}

void CQdFontOutline::Scale(double factor) {
  for (CPoint2d& p : points_) {
    p.x *= factor;
    p.y *= factor;
  }
}

int32_t CQdFontOutline::GetCommand(int32_t index, CPoint2d points[3]) const {
  // Only the first slot is reset; after a kClose for a bad index the other two hold whatever the
  // caller left there.
  points[0] = CPoint2d();
  if (index < 0 || index >= GetCommandCount()) return kClose;
  const int32_t command = commands_[index];
  const int64_t first = indices_[index];
  const int64_t needed = command == kCurveTo ? 3 : 1;
  // A curve at index 5 of 7 points needs 5 + 3 = 8 and is answered as kClose. The sum is 64-bit so
  // it cannot overflow.
  if (first < 0 || first + needed > static_cast<int64_t>(points_.size())) return kClose;
  for (int64_t i = 0; i < needed; ++i) points[i] = points_[first + i];
  return command;
}

bool CQdFontOutline::IsEqual(const CQdFontOutline& other, double tolerance) const {
  // Equal sizes are settled first because the loop below indexes both point lists with one
  // counter.
  if (commands_ != other.commands_ || indices_ != other.indices_ || points_.size() != other.points_.size()) {
    return false;
  }
  for (size_t i = 0; i < points_.size(); ++i) {
    if (std::fabs(points_[i].x - other.points_[i].x) > tolerance ||
        std::fabs(points_[i].y - other.points_[i].y) > tolerance) {
      return false;
    }
  }
  return true;
}

void CQdFontOutline::Draw(IDrawer& drawer, double tolerance) const {
  CPoint2d current;
  CPoint2d start;
  const int64_t pointCount = static_cast<int64_t>(points_.size());
  for (size_t i = 0; i < commands_.size(); ++i) {
    const int64_t index = indices_[i];
    const int32_t command = commands_[i];
    // A curve needs its three points, the rest one.
    const int64_t needed = command == kCurveTo ? 3 : 1;
    // A command whose points are out of range ends the contour at its start, and the replay goes
    // on with the next command.
    if (index < 0 || index + needed > pointCount) {
      drawer.Close(start);
      continue;
    }
    const CPoint2d& p = points_[index];
    switch (command) {
      case kMoveTo:
        drawer.MoveTo(p);
        current = start = p;
        break;
      case kLineTo:
        drawer.LineTo(p);
        current = p;
        break;
      case kCurveTo: {
        const CPoint2d& end = points_[index + 2];
        const CBezierSegment3d curve(CPoint3d(current.x, current.y, 0.0), CPoint3d(p.x, p.y, 0.0),
                                     CPoint3d(points_[index + 1].x, points_[index + 1].y, 0.0),
                                     CPoint3d(end.x, end.y, 0.0));
        // The receiver knows the contour's start and the current point, so a flattened curve
        // beginning at `current` does not send that point twice.
        CBezier3dDraw receiver(drawer, start, current);
        curve.Flatten(&receiver, tolerance);
        current = end;
        break;
      }
      case kClose:
        drawer.Close(start);
        break;
      default:
        break;
    }
  }
}

bool CBezier3dDraw::AddPoint(const CPoint3d& point) {
  const CPoint2d p(point.x, point.y);
  // A curve that returns to the contour's start drops that last point, since Close supplies it.
  // Answering true lets the flattening go on.
  if (p.IsWithin(start_, mirova::geometry::kTolerance) || p.IsWithin(last_, mirova::geometry::kTolerance)) {
    return true;
  }
  last_ = p;
  return drawer_.LineTo(p);
}

CQdFontOutlineDrawerGLLines::~CQdFontOutlineDrawerGLLines() {
  if (open_) helper_.End();
}

void CQdFontOutlineDrawerGLLines::MoveTo(const CPoint2d& point) {
  // A contour left open (its glyph could not be read whole) ends here, so
  // strips never nest.
  if (open_) helper_.End();
  helper_.Begin(mirova::gl::kLineStrip);
  open_ = true;
  LineTo(point);
}

bool CQdFontOutlineDrawerGLLines::LineTo(const CPoint2d& point) {
  helper_.Vertex(point.x, point.y, 0.0);
  return true;
}

void CQdFontOutlineDrawerGLLines::Close(const CPoint2d& contourStart) {
  // Draw may call Close twice for one contour, for instance after an out-of-range command; the
  // second call must not end a strip that is no longer begun.
  if (!open_) return;
  // A line strip does not close itself, so the start is sent again as its last vertex.
  LineTo(contourStart);
  helper_.End();
  open_ = false;
}

void CQdFontOutlineDrawerTesselate::MoveTo(const CPoint2d& point) {
  // A contour left open ends here rather than running on into the next.
  tesselator_.EndContour();
  tesselator_.BeginContour();
  LineTo(point);
}

bool CQdFontOutlineDrawerTesselate::LineTo(const CPoint2d& point) {
  tesselator_.AddVertex(CPoint3d(point.x, point.y, 0.0));
  return true;
}

// The start point is ignored because MoveTo already sent it as the contour's first vertex.
void CQdFontOutlineDrawerTesselate::Close(const CPoint2d&) { tesselator_.EndContour(); }

void CQdFontOutlineDrawerTesselate::Begin() { helper_.Begin(mirova::gl::kTriangles); }

void CQdFontOutlineDrawerTesselate::Vertex(const CPoint3d& position) { helper_.Vertex(position); }

void CQdFontOutlineDrawerTesselate::End() { helper_.End(); }
