// The small modal dialog that renames a tray: the manager's name rules
// decide, and a refused name leaves the dialog open with the old one back.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/label.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"

namespace mirova::viewer {

class CDockingTrayManager;

class CRenameTrayDialog : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 587;
  static constexpr uint32_t kNameLabel = 1171, kNameEdit = 2349, kRename = 1176;

  // The manager is borrowed for validating names.
  CRenameTrayDialog(CDockingTrayManager* manager, const utils::mirova_ustring& oldName, mfc::CWnd* parent = nullptr);

  bool OnInitDialog() override;

  // After IDOK: the name to give the tray.
  const utils::mirova_ustring& GetNewName() const { return m_strNewName; }
  const utils::mirova_ustring& GetOldName() const { return m_strOldName; }

 private:
  void OnRename();
  // The edit shows the text whole and selected.
  void ShowSelected(const utils::mirova_ustring& text);

  utils::mirova_ustring m_strOldName;
  utils::mirova_ustring m_strNewName;
  mfc::CEdit m_editName;
  controls::CLabel m_labelName;
  CDockingTrayManager* m_pManager;
};

}  // namespace mirova::viewer
