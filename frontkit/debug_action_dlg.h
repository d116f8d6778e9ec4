// A dialog for trying alerts by hand: the texts, the buttons and a delay.
#pragma once

#include <cstdint>
#include <functional>

#include "frontkit/action_manager.h"
#include "frontkit/frontkit_export.h"
#include "ui/framework/dialog.h"

class FRONTKIT_API CDebugActionDlg : public mirova::mfc::CDialog {
 public:
  static constexpr uint32_t IDD = 1008;
  static constexpr uint32_t kBoldId = 1113;
  static constexpr uint32_t kMainId = 1105;
  static constexpr uint32_t kStaysId = 1112;
  static constexpr uint32_t kAcceptId = 1115;
  static constexpr uint32_t kRejectId = 1116;
  static constexpr uint32_t kDelayId = 1117;

  explicit CDebugActionDlg(mirova::mfc::CWnd* parent = nullptr) : CDialog(IDD, parent) {}
  bool IsCreated() const { return created; }
  void SetCreated(bool value) { created = value; }

  void DoDataExchange(mirova::mfc::CDataExchange* dx) override;
  // Builds the message and posts it, now or after the delay; the dialog stays open.
  void OnOK() override;

  // Where the message goes; the action manager's Post unless replaced.
  std::function<void(mirova::action_manager::IActionMD*)> post;

 private:
  bool created = false;
  mirova::utils::mirova_ustring bold, main, acceptText, rejectText, delayText;
  int staysUntilDismissed = 0;
};

namespace mirova::action_manager {
// Shows the test dialog, made on first use.
FRONTKIT_API void ShowDebugDialog();
}  // namespace mirova::action_manager

namespace frontkit {
// Destroys the test dialog when there is one.
void DestroyDebugDialog();
}  // namespace frontkit
