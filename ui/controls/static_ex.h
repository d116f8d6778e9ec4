// A static text whose background and text colours come back through the reflected colour message, with a tip.
#pragma once

#include <memory>

#include "ui/controls/draw/draw_context.h"
#include "ui/controls/static_styles.h"
#include "ui/framework/controls.h"
#include "ui/framework/tool_tips.h"

namespace mirova::controls {

class StaticEx : public mfc::CStatic {
 public:
  StaticEx();

  // 0 stands for the button face (so black is no background).
  void SetBackColor(COLORREF color);
  void SetForeColor(COLORREF color);
  COLORREF GetBackColor() const { return background_; }
  COLORREF GetForeColor() const { return foreground_; }

  // Makes the tip when there is none, then sets the control's tool text and
  // shows the tip for a text, hides it for an empty one.
  void SetTipText(const utils::mirova_ustring& text);
  // The tip with one tool over the control, its id the control's, its text
  // "Tooltip"; the control gets SS_NOTIFY to receive the mouse.
  void CreateTip();
  mfc::CToolTipCtrl* GetTip() { return tip_.get(); }
  uint32_t GetStaticStyle() const { return GetStyle(); }

  // The reflected colour message: the colours into the context; answers the
  // background brush's colour.
  COLORREF CtlColor(DrawContext& dc) const;

  bool PreTranslateMessage(mfc::MSG* msg) override;

 private:
  void RedrawNow();

  COLORREF background_;
  COLORREF foreground_;
  std::unique_ptr<mfc::CToolTipCtrl> tip_;
};

}  // namespace mirova::controls
