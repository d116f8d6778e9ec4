/*
 * Puts up a modeless dialog whose fields become an alert message. The default button runs OnOK,
 * which reads the controls into the members, builds a plain or a choice message, and passes it to
 * the target at once or from a timer. One dialog object lives in a function-local slot:
 * ShowDebugDialog fills it and creates the window, and DestroyDebugDialog empties it, after which
 * the next show starts afresh.
 */
#include "frontkit/debug_action_dlg.h"

#include <cstdlib>
#include <memory>

#include "frontkit/alert_window.h"
#include "frontkit/module_state.h"
#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"

namespace {

namespace mfc = mirova::mfc;
using mfc::ControlKind;
using mirova::action_manager::CChoiceActionMD;
using mirova::action_manager::CMessageActionMD;
using mirova::action_manager::IActionMD;

constexpr uint32_t kField = mfc::WS_VISIBLE | mfc::WS_TABSTOP;

// Rectangles are left, top, right and bottom edges rather than sizes: the bold edit's {7, 19, 316,
// 33} is 309 wide and 14 high. The button carries IDOK so that pressing it arrives at OnOK.
const mfc::DialogTemplateRegistration kDebugActionTemplate(mfc::DialogTemplate{
    CDebugActionDlg::IDD,
    u"Create Test Action Message",
    u"MS Shell Dlg",
    8,
    {323, 243},
    {
        {0, ControlKind::kStatic, u"Bold Message", mfc::WS_VISIBLE, {7, 7, 120, 17}},
        {CDebugActionDlg::kBoldId, ControlKind::kEdit, u"", kField, {7, 19, 316, 33}},
        {0, ControlKind::kStatic, u"Main Message", mfc::WS_VISIBLE, {7, 39, 120, 49}},
        {CDebugActionDlg::kMainId, ControlKind::kEdit, u"", kField | mfc::ES_MULTILINE, {7, 51, 316, 121}},
        {CDebugActionDlg::kStaysId, ControlKind::kCheckBox, u"Remain visible until dismissed by user", kField,
         {7, 127, 316, 139}},
        {0, ControlKind::kStatic, u"Accept Button Text", mfc::WS_VISIBLE, {7, 145, 150, 155}},
        {CDebugActionDlg::kAcceptId, ControlKind::kEdit, u"", kField, {7, 157, 155, 171}},
        {0, ControlKind::kStatic, u"Reject Button Text", mfc::WS_VISIBLE, {168, 145, 316, 155}},
        {CDebugActionDlg::kRejectId, ControlKind::kEdit, u"", kField, {168, 157, 316, 171}},
        {0, ControlKind::kStatic, u"Display Delay", mfc::WS_VISIBLE, {7, 177, 150, 187}},
        {CDebugActionDlg::kDelayId, ControlKind::kEdit, u"0", kField, {7, 189, 155, 203}},
        {mfc::IDOK, ControlKind::kDefPushButton, u"Show Action Message", kField, {211, 222, 316, 236}},
    }});

std::unique_ptr<CDebugActionDlg>& DebugDialogSlot() {
  static std::unique_ptr<CDebugActionDlg> dialog;
  return dialog;
}

}  // namespace

void CDebugActionDlg::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Text(dx, kBoldId, bold);
  mfc::DDX_Text(dx, kMainId, main);
  mfc::DDX_Check(dx, kStaysId, staysUntilDismissed);
  mfc::DDX_Text(dx, kAcceptId, acceptText);
  mfc::DDX_Text(dx, kRejectId, rejectText);
  mfc::DDX_Text(dx, kDelayId, delayText);
}

void CDebugActionDlg::OnOK() {
  UpdateData(true);
  const double delay = delayText.ToDouble();
  std::shared_ptr<IActionMD> message;
  if (acceptText.empty() && rejectText.empty()) {
    auto plain = std::make_shared<CMessageActionMD>();
    plain->useApplicationIcon = true;
    message = plain;
  } else {
    CChoiceActionMD choice;
    choice.acceptText = acceptText;
    choice.rejectText = rejectText;
    choice.onAccept = [] { mfc::AfxMessageBox(u"Accept Function Triggered", mfc::MB_OK); };
    choice.onReject = [] { mfc::AfxMessageBox(u"Dismiss Function Triggered", mfc::MB_OK); };
    // The field is the inverse of the box: unticked (0) gives true.
    choice.dismissesItself = staysUntilDismissed == 0;
    choice.useApplicationIcon = true;
    message = std::make_shared<CChoiceActionMD>(choice);  // the copy applies the one-button rule
  }
  message->boldMessage = bold;
  message->mainMessage = main;
  // Copied out of the dialog so that a delayed send uses the target chosen now; the timer's
  // callback captures no dialog pointer and does not depend on the dialog still being there.
  const std::function<void(IActionMD*)> target =
      post ? post : std::function<void(IActionMD*)>([](IActionMD* m) { mirova::action_manager::Post(m); });
  // Typed seconds become whole milliseconds, so 1.5 starts a 1500 ms timer; zero or a negative
  // number sends at once.
  if (delay > 0) {
    // The timer keeps itself (and the message) until it fires.
    auto pending = std::make_shared<std::shared_ptr<void>>();
    *pending = common::application::StartAlertTimer(static_cast<int32_t>(delay * 1000.0), [message, target, pending] {
      target(message.get());
      // The callback holds the slot and the slot holds the timer's handle, so the handle is let go
      // here once the message is sent.
      pending->reset();
    });
  } else {
    target(message.get());
  }
}

namespace mirova::action_manager {

void ShowDebugDialog() {
  frontkit::ModuleStateSwitch moduleState;
  std::unique_ptr<CDebugActionDlg>& dialog = DebugDialogSlot();
  if (!dialog) dialog = std::make_unique<CDebugActionDlg>(nullptr);
  // A failed Create leaves the flag false, so the next call tries again with the same object.
  if (!dialog->IsCreated()) dialog->SetCreated(dialog->Create(CDebugActionDlg::IDD, nullptr));
  if (dialog->IsCreated()) dialog->ShowWindow(mfc::SW_SHOW);
}

}  // namespace mirova::action_manager

namespace frontkit {

void DestroyDebugDialog() {
  std::unique_ptr<CDebugActionDlg>& dialog = DebugDialogSlot();
  // The object can exist without a window when Create failed, hence the handle test; the window
  // goes before the object that serves it.
  if (dialog && dialog->m_hWnd != nullptr) dialog->DestroyWindow();
  dialog.reset();
}

}  // namespace frontkit
