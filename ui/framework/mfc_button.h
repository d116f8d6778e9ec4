// The framework's owner-drawn push button: a face colour, a picture, a
// border by style and a tooltip, drawn on the window's cairo context.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/framework/controls.h"
#include "ui/framework/tool_tips.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::mfc {

// The colours the framework's buttons draw with (0x00BBGGRR). Until the
// theme sets them they are the classic scheme's, so pixel tests can name them.
struct ButtonColors {
  COLORREF face = RGB(212, 208, 200);
  COLORREF hover = RGB(232, 230, 226);  // the face of a button under the pointer, where one asks
  COLORREF highlight = RGB(255, 255, 255);
  COLORREF light = RGB(212, 208, 200);
  COLORREF shadow = RGB(128, 128, 128);
  COLORREF darkShadow = RGB(64, 64, 64);
  COLORREF text = RGB(0, 0, 0);
};
const ButtonColors& GetButtonColors();
void SetButtonColors(const ButtonColors& colors);

// The frames a button edge can show: none, raised (light top-left, shadow
// bottom-right), sunken (the reverse) or one line in the shadow colour.
enum class ButtonFrame { kNone, kRaised, kSunken, kSingleColor };
// Draws the frame on the device's cairo context; nothing without one.
void DrawButtonFrame(CDC* dc, const CRect& rect, ButtonFrame frame);

// State bits handed to the drawing hooks.
inline constexpr uint32_t kButtonPushed = 0x1;
inline constexpr uint32_t kButtonHighlighted = 0x2;
inline constexpr uint32_t kButtonFocused = 0x4;
inline constexpr uint32_t kButtonDisabled = 0x8;

// Made without a window class, it draws itself: a press over it pushes it,
// a release over it tells the parent BN_CLICKED. Paint runs the hooks
// (background, picture, border, focus) in that order; OnPaint calls Paint
// on the backend's paint context.
class CMFCButton : public CButton {
 public:
  enum FlatStyle { BUTTONSTYLE_3D, BUTTONSTYLE_FLAT, BUTTONSTYLE_SEMIFLAT, BUTTONSTYLE_NOBORDERS };

  CMFCButton();
  ~CMFCButton() override;

  // The picture shown centred on the face. Our pictures carry their own
  // alpha, so there are no 3-D colours to map; the button always owns it.
  void SetImage(std::unique_ptr<imageutils::ImageRep> image, bool autoDestroy = true, bool map3dColors = true);
  const imageutils::ImageRep* GetImage() const { return image_.get(); }
  void SetFaceColor(COLORREF color, bool redraw = true);
  COLORREF GetFaceColor() const { return face_; }
  // The text the button's tooltip shows (none: no tip).
  void SetTooltip(const utils::mirova_ustring& text);
  const utils::mirova_ustring& GetTooltip() const { return tooltipText_; }
  void EnableFullTextTooltip(bool enable = true) { fullTextTooltip_ = enable; }
  bool IsFullTextTooltipEnabled() const { return fullTextTooltip_; }
  bool IsPressed() const { return pushed_; }
  bool IsHighlighted() const { return highlighted_; }

  void Paint(CDC* dc);
  // kButtonPushed, kButtonHighlighted, kButtonFocused, kButtonDisabled.
  uint32_t GetDrawState() const;

  FlatStyle m_nFlatStyle = BUTTONSTYLE_3D;
  bool m_bDrawFocus = true;

 protected:
  virtual void OnFillBackground(CDC* dc, const CRect& client);
  virtual void OnDraw(CDC* dc, const CRect& client, uint32_t state);
  // By the flat style: 3-D raised (sunken while pushed); flat and semi-flat
  // framed only while highlighted or pushed; none without borders.
  virtual void OnDrawBorder(CDC* dc, CRect& client, uint32_t state);
  virtual void OnDrawFocusRect(CDC* dc, const CRect& client);

  void OnPaint() override;
  bool OnEraseBkgnd(CDC* dc) override;
  void OnLButtonDown(uint32_t flags, CPoint point) override;
  void OnLButtonUp(uint32_t flags, CPoint point) override;
  void OnMouseMove(uint32_t flags, CPoint point) override;
  void OnMouseLeave() override;
  void OnCaptureChanged(CWnd* window) override;

  // One leave notice per stay of the pointer, however many ask for it.
  void RequestLeaveNotice();

 private:
  std::unique_ptr<imageutils::ImageRep> image_;
  COLORREF face_;
  CToolTipCtrl tooltip_;
  utils::mirova_ustring tooltipText_;
  bool fullTextTooltip_ = false;
  bool pushed_ = false;
  bool tracking_ = false;
  bool highlighted_ = false;
  bool leaveRequested_ = false;
};

}  // namespace mirova::mfc
