/*
 * Puts the graphics card page into a dialog with OK and Cancel. The template is registered at
 * program start, so it can be found by its id. OnInitDialog creates the page and shows it, and
 * OnOK lets the page decide whether the dialog may close.
 */
#include "viewer/ui/viewer_system_prefs.h"

#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "viewer/ui/graphics_card_pp.h"

namespace mirova::viewer {

namespace {

const mfc::DialogTemplateRegistration systemPrefsTemplate(mfc::DialogTemplate{
    CViewerSystemPrefs::kTemplateId,
    u"System Preferences",
    u"MS Shell Dlg",
    8,
    {237, 188},
    {
        {mfc::IDOK, mfc::ControlKind::kDefPushButton, u"OK", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {133, 167, 183, 181}},
        {mfc::IDCANCEL, mfc::ControlKind::kPushButton, u"Cancel", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {185, 167, 235, 181}},
        // Where the page goes; never shown itself.
        {CViewerSystemPrefs::kPlaceholder, mfc::ControlKind::kStatic, u"", mfc::WS_DISABLED, {5, 7, 235, 164}},
    }});

}  // namespace

CViewerSystemPrefs::CViewerSystemPrefs(mfc::CWnd* parent)
    : controls::CStackedDialog(kPlaceholder, kTemplateId, parent) {}

CViewerSystemPrefs::~CViewerSystemPrefs() {
  // The page's window goes with the dialog's, before the page object.
  if (m_hWnd != nullptr) DestroyWindow();
}

void CViewerSystemPrefs::GetSettingsName(utils::mirova_ustring& name) const { name = u"ViewerSystemPrefs"; }

bool CViewerSystemPrefs::OnInitDialog() {
  controls::CStackedDialog::OnInitDialog();
  page_ = std::make_unique<CGraphicsCardPP>(this);
  // The stack gets a plain pointer; page_ keeps the ownership.
  AddPage(page_.get());
  ShowPage(page_.get());
  return true;
}

void CViewerSystemPrefs::OnOK() {
  // A page that refuses leaves the dialog open with its values still in view.
  if (page_ == nullptr || page_->Apply()) mfc::CDialog::OnOK();
}

}  // namespace mirova::viewer
