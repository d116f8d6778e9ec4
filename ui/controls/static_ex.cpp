/*
 * Holds a label's two colours and its optional tip. The colour setters store a value and repaint
 * at once, and CtlColor hands the stored colours to the drawing context when asked.
 */
#include "ui/controls/static_ex.h"

namespace mirova::controls {

StaticEx::StaticEx() : background_(GetSysColor(COLOR_BTNFACE)), foreground_(GetSysColor(COLOR_BTNTEXT)) {}

void StaticEx::RedrawNow() {
  // Colours may be set before the window exists; they are kept for its first painting.
  if (m_hWnd == nullptr) return;
  Invalidate();
  UpdateWindow();
}

void StaticEx::SetBackColor(COLORREF color) {
  background_ = color == 0 ? GetSysColor(COLOR_BTNFACE) : color;
  RedrawNow();
}

void StaticEx::SetForeColor(COLORREF color) {
  foreground_ = color;
  RedrawNow();
}

COLORREF StaticEx::CtlColor(DrawContext& dc) const {
  if (background_ != 0) dc.SetBkColor(background_);
  // A text colour of 0 is stored as it is, and the context then keeps its own.
  if (foreground_ != 0) dc.SetTextColor(foreground_);
  return background_;
}

void StaticEx::CreateTip() {
  if (tip_ != nullptr) return;
  tip_ = std::make_unique<mfc::CToolTipCtrl>();
  if (!tip_->Create(this)) {
    // Dropped so that a later call can try again.
    tip_.reset();
    return;
  }
  mfc::CRect client;
  GetClientRect(&client);
  tip_->AddTool(this, u"Tooltip", &client, GetDlgCtrlID());
  ModifyStyle(0, SS_NOTIFY);
}

void StaticEx::SetTipText(const utils::mirova_ustring& text) {
  CreateTip();
  if (tip_ == nullptr || tip_->GetSafeHwnd() == nullptr) return;
  tip_->UpdateTipText(text, this, GetDlgCtrlID());
  tip_->Activate(!text.empty());
}

bool StaticEx::PreTranslateMessage(mfc::MSG* msg) {
  if (msg != nullptr && tip_ != nullptr) tip_->RelayEvent(msg);
  return mfc::CStatic::PreTranslateMessage(msg);
}

}  // namespace mirova::controls
