// What the view and its interactive tools draw straight into the window,
// outside the scene graph: the zoom tool's rubber-band rectangle, XORed into
// the front buffer so that drawing it twice erases it, a line from an origin
// to the horizon, and a segment trimmed by the view's section planes.
#pragma once

#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"

class IModelView;

namespace mirova::geometry {
class CLine3d;
class CPoint3d;
}  // namespace mirova::geometry

namespace vellomar::graphics {

// Lives for one drag of the zoom-window tool. Creating it runs the drawing
// bracket with nothing visible yet (both corners at the cursor); deleting it
// draws nothing, the last outline stays until the view is redrawn.
class XorRectangle {
 public:
  // Window pixels: x to the right, y downward.
  struct Corner {
    int x = 0;
    int y = 0;
    bool operator==(const Corner&) const = default;
  };

  // The view must outlive the rectangle; its viewport size is taken now.
  XorRectangle(IModelView& view, Corner firstCorner, Corner secondCorner,
               const mirova::gl::LineStipplePattern& stipple);
  XorRectangle(const XorRectangle&) = delete;
  XorRectangle& operator=(const XorRectangle&) = delete;

  // Erases the outline on screen and draws the new one, in one bracket.
  void SetSecondCorner(Corner corner);

  // Lighting off, the front buffer, white, XOR, no depth test or writes,
  // width 1 and window-pixel matrices.
  void BeginXorDrawing();
  // The matrices popped, depth test and writes on, XOR off, the back buffer,
  // and a flush so that the outline shows at once.
  void EndXorDrawing();
  // The four sides once; nothing while the corners coincide. A stipple other
  // than solid is used only while the drag goes to the left.
  void DrawOutline();

  Corner GetFirstCorner() const { return firstCorner_; }
  Corner GetSecondCorner() const { return secondCorner_; }

 private:
  IModelView* view_;
  Corner firstCorner_;
  Corner secondCorner_;
  mirova::gl::LineStipplePattern stipple_;
  int viewportWidth_ = 0;
  int viewportHeight_ = 0;
};

// The ray from the line's origin along its direction, and with bothWays the
// other half too, clipped to the view. Lighting goes off and the stipple,
// width and colour (0: the view's own) are set; the stipple is solid again
// afterwards.
void DrawLineOnView(IModelView& view, const mirova::geometry::CLine3d& line,
                    const mirova::gl::LineStipplePattern& stipple, bool bothWays, mirova::utils::CColor color,
                    double width);
// The part of the segment the view's section planes keep, in the caller's
// state; nothing for ends within the model tolerance of each other.
void DrawSegmentClipped(IModelView& view, const mirova::geometry::CPoint3d& start,
                        const mirova::geometry::CPoint3d& end);

}  // namespace vellomar::graphics
