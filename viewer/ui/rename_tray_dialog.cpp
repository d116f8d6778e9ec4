/*
 * Asks for a new tray name and checks it with the docking tray manager. It does not rename the
 * tray itself: on IDOK the accepted name is left in m_strNewName for the caller, and an unchanged
 * name ends the dialog as a cancel.
 */
#include "viewer/ui/rename_tray_dialog.h"

#include "common/utils/string_table.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/docking_tray_manager.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;

const mfc::DialogTemplateRegistration renameTrayTemplate(mfc::DialogTemplate{
    CRenameTrayDialog::kTemplateId,
    u"Rename Tray",
    u"MS Shell Dlg",
    8,
    {186, 52},
    {
        {CRenameTrayDialog::kNameLabel, ControlKind::kStatic, u"Name:", mfc::WS_VISIBLE, {7, 9, 40, 18}},
        {CRenameTrayDialog::kNameEdit, ControlKind::kEdit, u"", mfc::WS_VISIBLE | mfc::WS_BORDER | mfc::WS_TABSTOP,
         {42, 7, 179, 20}},
        {CRenameTrayDialog::kRename, ControlKind::kDefPushButton, u"Rename", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {75, 31, 125, 45}},
        {mfc::IDCANCEL, ControlKind::kPushButton, u"Cancel", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {129, 31, 179, 45}},
    }});

}  // namespace

// The default button has its own id instead of IDOK, so without this entry a click on it would not
// reach OnRename.
MIROVA_BEGIN_MESSAGE_MAP(CRenameTrayDialog, mfc::CDialog)
  MIROVA_ON_BN_CLICKED(CRenameTrayDialog::kRename, OnRename)
MIROVA_END_MESSAGE_MAP()

CRenameTrayDialog::CRenameTrayDialog(CDockingTrayManager* manager, const utils::mirova_ustring& oldName,
                                     mfc::CWnd* parent)
    : mfc::CDialog(kTemplateId, parent), m_strOldName(oldName), m_pManager(manager) {}

bool CRenameTrayDialog::OnInitDialog() {
  // Both members must stand in for the template's controls before the calls below use them.
  ReplaceDlgItem(*this, kNameEdit, m_editName);
  ReplaceDlgItem(*this, kNameLabel, m_labelName);
  mfc::CDialog::OnInitDialog();
  m_labelName.SetBold(true);
  ShowSelected(m_strOldName);
  m_editName.SetFocus();
  // The focus is set here.
  return false;
}

void CRenameTrayDialog::ShowSelected(const utils::mirova_ustring& text) {
  m_editName.SetWindowText(text);
  // Selects the whole text, so typing replaces it.
  m_editName.SetSel(0, -1);
  m_editName.SendMessage(mfc::EM_SCROLLCARET, 0, 0);
}

void CRenameTrayDialog::OnRename() {
  const utils::mirova_ustring name = m_editName.GetWindowText();
  // Compared before validation, so the tray's present name is never put to the manager.
  if (name == m_strOldName) {
    EndDialog(mfc::IDCANCEL);
    return;
  }
  utils::mirova_ustring error;
  // Without a manager the check is skipped.
  if (m_pManager != nullptr && !m_pManager->ValidateTrayName(name, error)) {
    mfc::AfxMessageBox(error, mfc::MB_OK | mfc::MB_ICONERROR);
    // The rejected text gives way to the old name and the dialog stays open for another try.
    ShowSelected(m_strOldName);
    m_editName.SetFocus();
    return;
  }
  // Stored before closing, so the name is ready when the caller sees IDOK.
  m_strNewName = name;
  EndDialog(mfc::IDOK);
}

}  // namespace mirova::viewer
