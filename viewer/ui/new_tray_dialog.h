// The modal dialog of the New Tray command: the new tray's name, checked
// against the tray manager's rules before it closes, and the panels to put in it.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/controls/label.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"

namespace mirova::viewer {

class CDockingTrayManager;

class CNewTrayDialog : public mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  static constexpr uint32_t kTemplateId = 588;
  static constexpr uint32_t kNameLabel = 1171;
  static constexpr uint32_t kName = 2349;
  static constexpr uint32_t kDialogsLabel = 1172;
  static constexpr uint32_t kDisplaySettings = 2346;
  static constexpr uint32_t kShadowSettings = 2347;
  static constexpr uint32_t kAdd = 2348;

  // The manager is not owned; it must outlive the dialog.
  CNewTrayDialog(CDockingTrayManager* manager, mfc::CWnd* parent);

  bool OnInitDialog() override;
  // The default button, so Enter too: closes with IDOK only for a name the
  // manager accepts; otherwise tells why and puts the last good name back.
  void OnAdd();

  // What the caller reads after IDOK.
  const utils::mirova_ustring& GetName() const { return name_; }
  bool IsDisplaySettingsChosen() const { return displaySettingsChosen_; }
  bool IsShadowSettingsChosen() const { return shadowSettingsChosen_; }

 private:
  void ShowStoredName();

  CDockingTrayManager* manager_;
  utils::mirova_ustring name_;
  mfc::CEdit nameEdit_;
  mfc::CButton displaySettingsCheck_;
  mfc::CButton shadowSettingsCheck_;
  controls::CLabel nameLabel_;
  controls::CLabel dialogsLabel_;
  bool displaySettingsChosen_ = false;
  bool shadowSettingsChosen_ = false;
};

}  // namespace mirova::viewer
