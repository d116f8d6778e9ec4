// The main window's status bar: the prompt pane, the measurement label and
// the value box, and the shell's status-bar service that writes into them.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/controls/status_bar_ex.h"
#include "viewer/view/status_bar.h"

namespace mirova::controls::gtk {
class PaintArea;
}

class CViewerStatusBar : public mirova::controls::CStatusBarEx {
 public:
  static constexpr uint32_t kBarId = 59393;
  static constexpr uint32_t kLabelPaneId = 1301;
  static constexpr uint32_t kValuePaneId = 1302;
  static constexpr int kLabelWidth = 125;  // at 96 DPI
  static constexpr int kValueWidth = 200;
  static constexpr int kMinHeight = 26;
  static constexpr int kFontHeight = 13;
  static constexpr mirova::controls::COLORREF kEnabledColor = 0xFFFFFF;
  static constexpr int kIndicatorCount = 3;
  static constexpr uint32_t kIndicators[kIndicatorCount] = {0, kLabelPaneId, kValuePaneId};

  // Registers the shell's status-bar service.
  CViewerStatusBar();
  ~CViewerStatusBar() override;

  // The bar along the frame's bottom with its three panes; false when its
  // window or its panes cannot be made.
  bool Create(mirova::mfc::CWnd* frame);
  // At least the scaled minimum, and a line of the bar's font.
  int GetBarHeight() const;

  // Pane colour white (enabled) or button face; the label and value panes
  // keep theirs while the value box is hidden.
  void SetPaneHighlight(int index, bool enabled);
  // The pane of the command (pane 0 for 0 or an unknown id); nothing for
  // the label and value panes while the value box is hidden.
  void SetPaneTextById(uint32_t id, const mirova::utils::mirova_ustring& text, bool update = true);
  void ShowValueBox(bool show);
  bool IsValueBoxHidden() const;
  // The point (the bar's client coordinates) lies on the label or the value pane.
  bool HitTestValuePanes(mirova::mfc::CPoint point) const;

  bool IsValueEnabled() const { return valueEnabled_; }
  void SetValueEnabled(bool enabled) { valueEnabled_ = enabled; }
  mirova::controls::COLORREF GetEnabledColor() const { return enabledColor_; }
  mirova::controls::COLORREF GetDisabledColor() const { return disabledColor_; }

 protected:
  void OnDestroy() override;

 private:
  mirova::controls::LogFontW font_;
  mirova::controls::COLORREF enabledColor_ = kEnabledColor;
  mirova::controls::COLORREF disabledColor_;
  bool valueEnabled_ = false;
  std::unique_ptr<mirova::controls::gtk::PaintArea> widget_;
};

// The status-bar service of the desktop shell: every call reaches the main
// frame's bar, and does nothing while the main window is not the frame.
class AppStatusBarUI : public StatusBar::UI {
 public:
  // The program's one object.
  static AppStatusBarUI& Instance();

  void Clear() override;
  void SetPrompt(const mirova::utils::mirova_ustring& text) override;
  bool IsValueEnabled() override;
  void EnableValue(bool enable) override;
  void SetValueLabel(const mirova::utils::mirova_ustring& text) override;
  void SetValue(const mirova::utils::mirova_ustring& text, bool flag) override;
};
