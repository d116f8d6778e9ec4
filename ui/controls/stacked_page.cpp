#include "ui/controls/stacked_page.h"

#include "ui/framework/messages.h"
#include "ui/controls/qd_dialog.h"
#include "ui/controls/tool_tip_request.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::controls {

CStackedPage::CStackedPage(uint32_t templateId, mfc::CWnd* parent)
    : mfc::CDialog(templateId, parent), templateId_(templateId) {}

void CStackedPage::GetTooltipText(utils::mirova_ustring& text, uint32_t) const { text.clear(); }

bool CStackedPage::Apply() {
  modified_ = 0;
  return true;
}

bool CStackedPage::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  EnableToolTips(true);
  ModifyStyleEx(0, mfc::WS_EX_CONTROLPARENT);
  return true;
}

bool CStackedPage::OnNotify(mfc::WPARAM wParam, mfc::LPARAM lParam, mfc::LRESULT* result) {
  const auto text = [this](uint32_t id) {
    utils::mirova_ustring tip;
    GetTooltipText(tip, id);
    return tip;
  };
  if (AnswerToolTipRequest(reinterpret_cast<mfc::NMHDR*>(lParam), result, text)) return true;
  return mfc::CDialog::OnNotify(wParam, lParam, result);
}

bool CStackedPage::PreTranslateMessage(mfc::MSG* msg) {
  if (msg != nullptr && msg->message == mfc::WM_KEYDOWN && msg->wParam == mfc::VK_ESCAPE) {
    const mfc::CWnd* focus = mfc::CWnd::GetFocus();
    if (!CQdDialog::IsEditableEdit(*this, focus != nullptr ? focus->GetDlgCtrlID() : 0))
      return mfc::CWnd::PreTranslateMessage(msg);
  }
  // Enter in a page without a default button of its own is the holding
  // dialog's (its OK), as it is on the dialog's own controls: the keys may
  // start in the page.
  if (msg != nullptr && msg->message == mfc::WM_KEYDOWN && msg->wParam == mfc::VK_RETURN &&
      GetDlgItem(GetDefID()) == nullptr)
    return mfc::CWnd::PreTranslateMessage(msg);
  return mfc::CDialog::PreTranslateMessage(msg);
}

}  // namespace mirova::controls
