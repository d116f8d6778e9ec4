/*
 * Runs the dialog that asks for a new tray's name and the panels to put in it. Opening takes a
 * proposed name from the tray manager into name_ and shows it; Add hands the typed text back to
 * the manager and closes the dialog only if it is accepted. name_ thus holds the proposal or the
 * accepted name, and the caller reads it with the two choices after IDOK.
 */
#include "viewer/ui/new_tray_dialog.h"

#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/docking_tray_manager.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using NewTray = CNewTrayDialog;

constexpr uint32_t kNewTrayShown = mfc::WS_VISIBLE;
// Scrolls sideways, keeps the selection shown without the focus, takes Return.
constexpr uint32_t kNameEditStyle = 0x1180;

// The rectangles hold left, top, right and bottom edges: Add runs from 96 to 146 and Cancel from
// 150 to 200, so both are 50 units wide with 4 between them.
const mfc::DialogTemplateRegistration newTrayTemplate(mfc::DialogTemplate{
    NewTray::kTemplateId,
    u"New Tray",
    u"MS Shell Dlg",
    8,
    {207, 110},
    {
        {NewTray::kNameLabel, ControlKind::kStatic, u"Name:", kNewTrayShown, {7, 7, 200, 16}},
        {NewTray::kName, ControlKind::kEdit, u"", kNewTrayShown | mfc::WS_BORDER | mfc::WS_TABSTOP | kNameEditStyle,
         {7, 18, 200, 31}},
        {NewTray::kDialogsLabel, ControlKind::kStatic, u"Dialogs:", kNewTrayShown, {7, 38, 200, 47}},
        {NewTray::kDisplaySettings, ControlKind::kCheckBox, u"Display Settings", kNewTrayShown | mfc::WS_TABSTOP,
         {14, 50, 200, 60}},
        {NewTray::kShadowSettings, ControlKind::kCheckBox, u"Shadow Settings", kNewTrayShown | mfc::WS_TABSTOP,
         {14, 63, 200, 73}},
        {NewTray::kAdd, ControlKind::kDefPushButton, u"Add", kNewTrayShown | mfc::WS_TABSTOP, {96, 89, 146, 103}},
        {mfc::IDCANCEL, ControlKind::kPushButton, u"Cancel", kNewTrayShown | mfc::WS_TABSTOP, {150, 89, 200, 103}},
    },
    mfc::WS_POPUP | mfc::WS_CAPTION});

}  // namespace

MIROVA_BEGIN_MESSAGE_MAP(CNewTrayDialog, mfc::CDialog)
  MIROVA_ON_BN_CLICKED(CNewTrayDialog::kAdd, OnAdd)
MIROVA_END_MESSAGE_MAP()

CNewTrayDialog::CNewTrayDialog(CDockingTrayManager* manager, mfc::CWnd* parent)
    : mfc::CDialog(kTemplateId, parent), manager_(manager) {}

bool CNewTrayDialog::OnInitDialog() {
  ReplaceDlgItem(*this, kNameLabel, nameLabel_);
  ReplaceDlgItem(*this, kName, nameEdit_);
  ReplaceDlgItem(*this, kDialogsLabel, dialogsLabel_);
  ReplaceDlgItem(*this, kDisplaySettings, displaySettingsCheck_);
  ReplaceDlgItem(*this, kShadowSettings, shadowSettingsCheck_);
  mfc::CDialog::OnInitDialog();
  // Without a manager the name stays as it was, which is empty for a new dialog.
  if (manager_ != nullptr) name_ = manager_->MakeNewTrayName();
  ShowStoredName();
  nameLabel_.SetBold(true);
  dialogsLabel_.SetBold(true);
  return true;
}

void CNewTrayDialog::ShowStoredName() {
  if (nameEdit_.GetSafeHwnd() == nullptr) return;
  nameEdit_.SetWindowText(name_);
  // Selects the whole text, so that typing replaces the name.
  nameEdit_.SetSel(0, -1);
}

void CNewTrayDialog::OnAdd() {
  const utils::mirova_ustring text = nameEdit_.GetSafeHwnd() != nullptr ? nameEdit_.GetWindowText() : name_;
  // Without a manager no name can be checked, so the dialog stays open and nothing is stored.
  if (manager_ == nullptr) return;
  utils::mirova_ustring error;
  if (manager_->ValidateTrayName(text, error)) {
    // The name and both choices are stored together and only after acceptance, so a refused name
    // leaves the earlier values alone. A check box without a window counts as not chosen.
    name_ = text;
    displaySettingsChosen_ = displaySettingsCheck_.GetSafeHwnd() != nullptr && displaySettingsCheck_.GetCheck() != 0;
    shadowSettingsChosen_ = shadowSettingsCheck_.GetSafeHwnd() != nullptr && shadowSettingsCheck_.GetCheck() != 0;
    EndDialog(mfc::IDOK);
    return;
  }
  mfc::AfxMessageBox(error, mfc::MB_OK | mfc::MB_ICONERROR);
  // name_ still holds the earlier name here: with "A" stored and "B" refused, the field shows "A"
  // again, selected and ready for typing once the focus is back.
  ShowStoredName();
  nameEdit_.SetFocus();
}

}  // namespace mirova::viewer
