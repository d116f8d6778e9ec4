// The grip at the bottom of a panel content that drags its bottom edge, with a line that shows where it will end.
#pragma once

#include <cstdint>

#include "ui/framework/controls.h"

namespace mirova::viewer {

// The content being resized: it bounds and then applies the grip's height change.
class IPanelResizee {
 public:
  virtual ~IPanelResizee() = default;
  virtual int LimitResize(int heightChange) { return heightChange; }
  virtual void ApplyResize(int heightChange) { (void)heightChange; }
};

// Where the feedback line is drawn: the screen-wide inverted line becomes a
// 3-pixel line in colour (21, 0, 0) on an overlay of the tray, shown at a
// screen y spanning the given screen x range, or hidden.
class IResizerFeedback {
 public:
  virtual ~IResizerFeedback() = default;
  virtual void ShowLine(int left, int right, int y) = 0;
  virtual void HideLine() = 0;
};

class CPanelResizer : public mfc::CStatic {
 public:
  bool Create(uint32_t style, const mfc::CRect& rect, mfc::CWnd* parent, uint32_t id);
  void SetResizee(IPanelResizee* resizee) { resizee_ = resizee; }
  // Process-wide: where every grip draws its line (none: no line is drawn).
  static void SetFeedback(IResizerFeedback* feedback);
  static IResizerFeedback* GetFeedback();

  // Moves the window vertically so that its middle lies at the point's y
  // (the parent's client coordinates); nothing without a parent.
  static void CenterOnPoint(mfc::CWnd* window, mfc::CPoint point);
  // Drawing the line a second time removes it.
  void DrawFeedbackLine();

  bool IsDragging() const { return dragging_ != 0; }
  bool IsHovering() const { return hovering_; }
  bool IsLineDrawn() const { return lineDrawn_; }
  int GetLineY() const { return lineY_; }
  // The fill of the grip: dark shadow while hovered, else face.
  uint32_t GetFillColor() const;
  // The grip on the device's cairo context: the fill inside a one-pixel
  // outline in button shadow.
  void Paint(mfc::CDC* dc);

 protected:
  void OnPaint() override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnMouseLeave() override;
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;
  void OnLButtonUp(uint32_t flags, mfc::CPoint point) override;
  bool OnSetCursor(mfc::CWnd* window, uint32_t hitTest, uint32_t message) override;

 private:
  int dragging_ = 0;
  int lineY_ = -1;
  bool hovering_ = false;
  bool lineDrawn_ = false;
  IPanelResizee* resizee_ = nullptr;
};

}  // namespace mirova::viewer
