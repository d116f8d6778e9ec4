// The outline of a text as a path of moves, lines and cubic curves, and the
// drawers that turn it into line strips or filled triangles.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/bezier_segment3d.h"
#include "common/geometry/bounding_box2d.h"
#include "common/geometry/point2d.h"
#include "model/operations/tesselator.h"
#include "model/styles/gl_text_cache.h"

namespace mirova::gl {
class IDrawingHelper;
}

class CQdFontOutline {
 public:
  enum Command : int32_t { kMoveTo = 0, kLineTo = 1, kCurveTo = 2, kClose = 3 };

  // Receives a path: contours opened by MoveTo and ended by Close.
  class IDrawer {
   public:
    virtual ~IDrawer() = default;
    virtual void MoveTo(const mirova::geometry::CPoint2d& point) = 0;
    // The answer is the drawer's own; drawing goes on either way.
    virtual bool LineTo(const mirova::geometry::CPoint2d& point) = 0;
    virtual void Close(const mirova::geometry::CPoint2d& contourStart) = 0;
  };

  CQdFontOutline() = default;
  CQdFontOutline(const CQdFontOutline&) = default;
  CQdFontOutline& operator=(const CQdFontOutline&) = default;

  // The outline built at a large design size and scaled so that the font's
  // ascent becomes `height`.
  virtual bool BuildAtHeight(const mirova::utils::mirova_ustring& text, int32_t alignment,
                             const FontDescription& description, double height) = 0;
  // The outline at the description's size in points, in screen pixels.
  virtual bool BuildAtFontSize(const mirova::utils::mirova_ustring& text, int32_t alignment,
                               const FontDescription& description) = 0;
  virtual ~CQdFontOutline() = default;

  void Clear();
  void MoveTo(const mirova::geometry::CPoint2d& point);
  void LineTo(const mirova::geometry::CPoint2d& point);
  void CurveTo(const mirova::geometry::CPoint2d& control1, const mirova::geometry::CPoint2d& control2,
               const mirova::geometry::CPoint2d& end);
  // Closes the current contour; nothing before the first MoveTo.
  void ClosePath();

  mirova::geometry::CBoundingBox2d GetBounds() const;
  void Scale(double factor);
  // The command at `index` with its point (three for a curve); kClose and a
  // zero point when the index or its point is out of range.
  int32_t GetCommand(int32_t index, mirova::geometry::CPoint2d points[3]) const;
  bool IsEqual(const CQdFontOutline& other, double tolerance) const;
  // Curves are flattened to within `tolerance`.
  void Draw(IDrawer& drawer, double tolerance) const;

  int32_t GetCommandCount() const { return static_cast<int32_t>(commands_.size()); }
  const std::vector<mirova::geometry::CPoint2d>& GetPoints() const { return points_; }

 protected:
  std::vector<mirova::geometry::CPoint2d> points_;
  std::vector<int32_t> indices_;
  std::vector<int32_t> commands_;
  int32_t contourStart_ = -1;
};

// Hands the points of a flattened curve to an outline drawer as lines,
// skipping those that would repeat the contour's start or the last point.
class CBezier3dDraw : public mirova::geometry::IBezier3dDraw {
 public:
  CBezier3dDraw(CQdFontOutline::IDrawer& drawer, const mirova::geometry::CPoint2d& contourStart,
                const mirova::geometry::CPoint2d& last)
      : drawer_(drawer), start_(contourStart), last_(last) {}
  bool AddPoint(const mirova::geometry::CPoint3d& point) override;

 private:
  CQdFontOutline::IDrawer& drawer_;
  mirova::geometry::CPoint2d start_;
  mirova::geometry::CPoint2d last_;
};

// Each contour as a closed line strip.
class CQdFontOutlineDrawerGLLines : public CQdFontOutline::IDrawer {
 public:
  explicit CQdFontOutlineDrawerGLLines(mirova::gl::IDrawingHelper& helper) : helper_(helper) {}
  // Ends a strip a path left open.
  ~CQdFontOutlineDrawerGLLines() override;
  void MoveTo(const mirova::geometry::CPoint2d& point) override;
  bool LineTo(const mirova::geometry::CPoint2d& point) override;
  void Close(const mirova::geometry::CPoint2d& contourStart) override;

 private:
  mirova::gl::IDrawingHelper& helper_;
  bool open_ = false;
};

// Feeds the contours to the tessellator and draws what it returns as
// independent triangles.
class CQdFontOutlineDrawerTesselate : public CQdFontOutline::IDrawer, public mirova::Tesselator::Callback {
 public:
  CQdFontOutlineDrawerTesselate(mirova::Tesselator& tesselator, mirova::gl::IDrawingHelper& helper)
      : tesselator_(tesselator), helper_(helper) {}
  void MoveTo(const mirova::geometry::CPoint2d& point) override;
  bool LineTo(const mirova::geometry::CPoint2d& point) override;
  void Close(const mirova::geometry::CPoint2d& contourStart) override;

  void Begin() override;
  void Vertex(const mirova::geometry::CPoint3d& position) override;
  void Normal(const mirova::geometry::CVector3d&) override {}
  void EdgeFlag(bool) override {}
  void End() override;

 private:
  mirova::Tesselator& tesselator_;
  mirova::gl::IDrawingHelper& helper_;
};
