// The strip above every tray panel: arrow, title and hide button; a click
// collapses or expands the panel, a drag moves it to another place or tray.
#pragma once

#include <array>
#include <cstdint>

#include "common/utils/image/image_rep.h"
#include "common/utils/ustring.h"
#include "ui/controls/label.h"
#include "ui/framework/controls.h"
#include "ui/framework/wnd.h"
#include "viewer/app/svg_button.h"

namespace mirova::viewer {

class IDockingPanelObserver;

// The sizes of a header for a menu font of height h (its absolute value).
struct PanelHeaderMetrics {
  int headerHeight = 0;  // H = floor(1.5h + 0.5); the arrows are H × H
  int buttonSize = 0;    // B = trunc(1.25h)
  int buttonTop = 0;     // (H − B) / 2
};
PanelHeaderMetrics ComputePanelHeaderMetrics(int menuFontHeight);
// h: the absolute height in pixels of the window system's menu font.
int GetMenuFontMetrics();
int GetPanelHeaderHeight();

// Window classes are GTK's business; there is nothing to register.
bool RegisterPanelHeaderClass();

// An SVG icon at w × h, recoloured to the button text when that is not
// black, and blended into the button face. False, with an empty image, when
// the file cannot be rendered.
bool RenderPanelIcon(const utils::mirova_ustring& fileName, int width, int height, imageutils::ImageRep& image);

class CPanelHeader : public mfc::CWnd {
 public:
  static constexpr uint32_t kTitleId = 2073;
  static constexpr uint32_t kHideButtonId = 2074;

  CPanelHeader(const utils::mirova_ustring& title, int headerId);

  bool CreateHeaderWindow(mfc::CWnd* dialog, IDockingPanelObserver* observer);
  void SetExpandedArrow(bool expanded) { expanded_ = expanded; }
  bool IsExpandedArrow() const { return expanded_; }
  void SetObserver(IDockingPanelObserver* observer) { observer_ = observer; }
  void SetToolTip(const utils::mirova_ustring& text) { toolTip_ = text; }
  void Enable();
  void Disable();
  bool ContainsWindow(mfc::HWND window) const;
  // False when an arrow could not be rendered; the arrows before it stay.
  bool LoadArrowImages();
  bool SetHideButtonImage();
  // A finished drop: the press is over.
  void ClearDragState() { buttonDown_ = false; }

  int GetHeaderId() const { return headerId_; }
  const utils::mirova_ustring& GetTitle() const { return title_; }
  const PanelHeaderMetrics& GetMetrics() const { return metrics_; }
  bool IsButtonDown() const { return buttonDown_; }
  bool IsDragging() const { return dragging_; }
  controls::CLabel& GetTitleLabel() { return label_; }
  CSVGButton& GetHideButton() { return hideButton_; }
  // The hide button's picture; null until one was rendered.
  const imageutils::ImageRep* GetHideImage() const { return hideButton_.GetImage(); }
  // The arrows loaded so far (0 right, 1 down).
  int GetArrowImageCount() const { return arrowCount_; }
  // The text of the tool with that control id; empty for other ids.
  utils::mirova_ustring GetToolText(uint32_t toolId) const;
  // Frame, gradient and arrow, on the device's cairo context.
  void Paint(mfc::CDC* dc);
  // On screen: Paint on the backend's context of the paint under way.
  void OnPaint() override;

  intptr_t OnToolHitTest(mfc::CPoint point, mfc::TOOLINFO* info) const override;

 protected:
  void OnSize(uint32_t type, int cx, int cy) override;
  void OnLButtonDown(uint32_t flags, mfc::CPoint point) override;
  void OnMouseMove(uint32_t flags, mfc::CPoint point) override;
  void OnLButtonUp(uint32_t flags, mfc::CPoint point) override;
  bool OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override;
  bool OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) override;

 private:
  controls::CLabel label_;
  CSVGButton hideButton_;
  IDockingPanelObserver* observer_ = nullptr;
  int headerId_;
  utils::mirova_ustring title_;
  utils::mirova_ustring toolTip_;
  PanelHeaderMetrics metrics_;
  bool expanded_ = false;
  std::array<imageutils::ImageRep, 2> arrows_;
  int arrowCount_ = 0;
  bool buttonDown_ = false;
  bool dragging_ = false;
  mfc::CPoint pressPoint_;
};

}  // namespace mirova::viewer
