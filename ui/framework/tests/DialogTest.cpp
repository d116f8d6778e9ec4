/*
 * Checks dialogs built from registered templates: moving data between members and controls,
 * validation, modal runs, the Tab order and message boxes. The templates are registered at
 * namespace scope and looked up by id when a dialog is created. SettingsDialog binds its members
 * to controls in DoDataExchange, which serves both loading and saving, and the recording backend
 * plays the user by running scripted actions or injecting keys. It also keeps the dialogs and
 * message boxes that were shown, so a test can compare them afterwards.
 */
#include "ui/framework/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {
namespace {

using utils::mirova_ustring;
using Action = RecordingBackend::ControlAction;

constexpr uint32_t kDialogId = 9001;
constexpr uint32_t kCount = 1001, kScale = 1002, kName = 1003, kShadows = 1004, kLow = 1005, kMid = 1006,
                   kHigh = 1007, kQuality = 1008, kOther = 1009;

// The order of the controls matters: a radio group runs from a control with WS_GROUP to the next
// one that has it. Low, Medium and High therefore form one group, which the combo box ends, and
// Other stands in a group of its own.
const DialogTemplateRegistration registration(DialogTemplate{
    kDialogId,
    u"Settings",
    u"MS Shell Dlg",
    8,
    {200, 120},
    {
        {kCount, ControlKind::kEdit, u"", WS_TABSTOP, {10, 10, 60, 22}},
        {kScale, ControlKind::kEdit, u"", WS_TABSTOP, {10, 30, 60, 42}},
        {kName, ControlKind::kEdit, u"", WS_TABSTOP, {10, 50, 60, 62}},
        {kShadows, ControlKind::kCheckBox, u"Shadows", WS_TABSTOP, {70, 10, 150, 22}},
        {kLow, ControlKind::kRadioButton, u"Low", WS_GROUP | WS_TABSTOP, {70, 30, 150, 42}},
        {kMid, ControlKind::kRadioButton, u"Medium", 0, {70, 42, 150, 54}},
        {kHigh, ControlKind::kRadioButton, u"High", 0, {70, 54, 150, 66}},
        {kQuality, ControlKind::kComboBox, u"", WS_GROUP | WS_TABSTOP, {10, 70, 100, 120}},
        {kOther, ControlKind::kRadioButton, u"Other", WS_GROUP, {70, 70, 150, 82}},
        {IDOK, ControlKind::kDefPushButton, u"OK", WS_TABSTOP, {100, 100, 140, 114}},
        {IDCANCEL, ControlKind::kPushButton, u"Cancel", WS_TABSTOP, {150, 100, 190, 114}},
    }});

class SettingsDialog : public CDialog {
 public:
  SettingsDialog() : CDialog(kDialogId) {}
  int count = 10;
  double scale = 1.5;
  mirova_ustring name = u"ab";
  int shadows = 1;
  int level = 1;
  int quality = 0;

  bool OnInitDialog() override {
    // The strings go in before the base class is called, since that call loads the members into
    // the controls and an index can be selected only once the list has entries.
    for (const char16_t* item : {u"Fast", u"Nice"})
      GetDlgItem(kQuality)->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    return CDialog::OnInitDialog();
  }
  // Runs in both directions. Each DDV check directly follows the DDX call of the same field, so it
  // judges the value just read, and a failure is tied to the control exchanged last.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kCount, count);
    DDV_MinMaxInt(dx, count, 0, 100);
    DDX_Text(dx, kScale, scale);
    DDV_MinMaxDouble(dx, scale, 0.5, 2.5);
    DDX_Text(dx, kName, name);
    DDV_MaxChars(dx, name, 5);
    DDX_Check(dx, kShadows, shadows);
    // Names only the first button of the group; level is the zero-based place of the checked one,
    // so 1 stands for kMid.
    DDX_Radio(dx, kLow, level);
    DDX_CBIndex(dx, kQuality, quality);
  }
};

class DialogTest : public ::testing::Test {
 protected:
  // Declared before app, so the backend is there first and goes last. The application's name is
  // the caption expected on the message boxes.
  RecordingBackend backend;
  CWinApp app{u"Viewer"};
};

TEST_F(DialogTest, LoadingFillsEveryKindOfControl) {
  SettingsDialog dialog;
  // 0.1 has no exact binary form, so this shows that the text is the short form and not a long run
  // of digits.
  dialog.scale = 0.1;
  dialog.level = 2;
  ASSERT_TRUE(dialog.CreateFromTemplate(*DialogTemplates::Find(kDialogId)));
  EXPECT_EQ(dialog.GetWindowText(), u"Settings");
  EXPECT_EQ(dialog.GetDlgItem(kCount)->GetWindowText(), u"10");
  EXPECT_EQ(dialog.GetDlgItem(kScale)->GetWindowText(), u"0.1");
  EXPECT_EQ(dialog.GetDlgItem(kName)->GetWindowText(), u"ab");
  // The limit comes from DDV_MaxChars, which on loading hands its maximum to the edit.
  EXPECT_EQ(backend.Find(dialog.GetDlgItem(kName)->m_hWnd)->textLimit, 5);
  EXPECT_EQ(dialog.GetDlgItem(kShadows)->SendMessage(BM_GETCHECK), 1);
  std::vector<LRESULT> radios;
  for (uint32_t id : {kLow, kMid, kHigh, kOther}) radios.push_back(dialog.GetDlgItem(id)->SendMessage(BM_GETCHECK));
  EXPECT_EQ(radios, (std::vector<LRESULT>{0, 0, 1, 0}));  // the next group is left alone
  EXPECT_EQ(dialog.GetDlgItem(kQuality)->SendMessage(CB_GETCURSEL), 0);
  const CRect rect = backend.Find(dialog.GetDlgItem(kCount)->m_hWnd)->rect;
  // With base units of 6 by 13, the edges 10, 10, 60, 22 become 15, 16.25, 90 and 35.75, and the
  // vertical ones round to 16 and 36.
  EXPECT_EQ(rect, CRect(15, 16, 90, 36));  // dialog units in pixels
}

TEST_F(DialogTest, EachItemIsAnObjectOfItsKindsClass) {
  SettingsDialog dialog;
  ASSERT_TRUE(dialog.CreateFromTemplate(*DialogTemplates::Find(kDialogId)));
  EXPECT_NE(dynamic_cast<CEdit*>(dialog.GetDlgItem(kCount)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(dialog.GetDlgItem(kShadows)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(dialog.GetDlgItem(kLow)), nullptr);
  EXPECT_NE(dynamic_cast<CButton*>(dialog.GetDlgItem(IDOK)), nullptr);
  auto* quality = dynamic_cast<CComboBox*>(dialog.GetDlgItem(kQuality));
  ASSERT_NE(quality, nullptr);
  // The two strings added in OnInitDialog, counted through the typed object.
  EXPECT_EQ(quality->GetCount(), 2);
}

TEST_F(DialogTest, SavingParsesAndValidatesWithOneBoxPerFailure) {
  struct Case {
    const char16_t* count;
    const char16_t* scale;
    const char16_t* name;
    bool ok;
    const char16_t* box;  // null: none
  };
  // Blanks around a number, a sign and an exponent are accepted, and so are the bounds themselves.
  // 99999999999 does not fit an int and is reported as no integer rather than as out of range. A
  // decimal comma and "nan" are not taken as numbers.
  const Case cases[] = {
      {u"42", u"2.25", u"abcde", true, nullptr},
      {u" 7 ", u"1e0", u"", true, nullptr},
      {u"+0", u"0.5", u"x", true, nullptr},
      {u"101", u"1", u"x", false, u"Please enter an integer between 0 and 100."},
      {u"-1", u"1", u"x", false, u"Please enter an integer between 0 and 100."},
      {u"12a", u"1", u"x", false, u"Please enter an integer."},
      {u"", u"1", u"x", false, u"Please enter an integer."},
      {u"99999999999", u"1", u"x", false, u"Please enter an integer."},
      {u"5", u"2.6", u"x", false, u"Please enter a number between 0.5 and 2.5."},
      {u"5", u"1,5", u"x", false, u"Please enter a number."},
      {u"5", u"nan", u"x", false, u"Please enter a number."},
      {u"5", u"1", u"abcdef", false, u"Please enter no more than 5 characters."},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so no text or member value carries over from the one before.
    SettingsDialog dialog;
    ASSERT_TRUE(dialog.CreateFromTemplate(*DialogTemplates::Find(kDialogId)));
    dialog.GetDlgItem(kCount)->SetWindowText(c.count);
    dialog.GetDlgItem(kScale)->SetWindowText(c.scale);
    // The edit's limit of 5 does not cut text set by the program, so "abcdef" arrives whole and it
    // is left to the check on saving to refuse it.
    dialog.GetDlgItem(kName)->SetWindowText(c.name);
    // The backend keeps the boxes of all cases, so only the growth of the list belongs to this
    // one.
    const size_t boxesBefore = backend.MessageBoxes().size();
    EXPECT_EQ(dialog.UpdateData(true), c.ok) << mirova_ustring(c.count).ToUtf8();
    const size_t shown = backend.MessageBoxes().size() - boxesBefore;
    if (c.box == nullptr) {
      EXPECT_EQ(shown, 0u);
    } else {
      // An ASSERT and not an EXPECT, because the lines below call back(), which needs at least one
      // box.
      ASSERT_EQ(shown, 1u) << mirova_ustring(c.count).ToUtf8();
      EXPECT_EQ(backend.MessageBoxes().back().text, c.box);
      EXPECT_EQ(backend.MessageBoxes().back().caption, u"Viewer");
    }
  }
}

TEST_F(DialogTest, ScriptedModalRunAnswersOkWithValuesAndCancelLeavesThem) {
  SettingsDialog dialog;
  // 250 is outside 0 to 100, so this OK shows the range box and the dialog stays open instead of
  // returning.
  backend.ScriptDialog(kDialogId,
                       {Action::Text(kCount, u"250"), Action::Text(kScale, u"2"), Action::Check(kShadows, 2),
                        Action::Check(kMid), Action::Select(kQuality, 1), Action::Text(kName, u"Größe")},
                       IDOK);
  // Continues the same run. It corrects only the count; the other controls still hold what the
  // first script entered, which is why all of those values arrive below.
  backend.ScriptDialog(kDialogId, {Action::Text(kCount, u"25")}, IDOK);  // after the range box
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.count, 25);
  EXPECT_EQ(dialog.scale, 2.0);
  // Five characters but seven bytes in UTF-8: the limit of 5 counts characters.
  EXPECT_EQ(dialog.name, u"Größe");
  EXPECT_EQ(dialog.shadows, 2);
  EXPECT_EQ(dialog.level, 1);
  EXPECT_EQ(dialog.quality, 1);
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  // Two scripts but a single DoModal, so one dialog is recorded.
  ASSERT_EQ(backend.Dialogs().size(), 1u);
  // The record holds what the dialog showed when it opened: the member's initial 10, not the
  // scripted 250.
  EXPECT_EQ(backend.Dialogs()[0].shownTexts.at(kCount), u"10");
  EXPECT_EQ(backend.Dialogs()[0].shownChecks.at(kMid), 1);
  // The window is gone after a modal run, but the object remains and can be run again, as happens
  // next.
  EXPECT_EQ(dialog.m_hWnd, nullptr);

  // Cancel saves nothing back, so count stays 25 and level 1 despite the scripted changes.
  backend.ScriptDialog(kDialogId, {Action::Text(kCount, u"3"), Action::Check(kHigh)}, IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.count, 25);
  EXPECT_EQ(dialog.level, 1);

  EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // no script left: closed
  EXPECT_FALSE(backend.Dialogs().back().scripted);

  // No template is registered under this id, so the run fails with -1, which is neither IDOK nor
  // IDCANCEL.
  CDialog missing(4242);
  EXPECT_EQ(missing.DoModal(), -1);
}

constexpr uint32_t kRenamedDialogId = 9002;
const DialogTemplateRegistration renamedRegistration(DialogTemplate{
    kRenamedDialogId,
    u"Rename",
    u"MS Shell Dlg",
    8,
    {200, 60},
    {
        {kName, ControlKind::kEdit, u"", WS_VISIBLE | WS_TABSTOP, {10, 10, 190, 22}},
        {IDOK, ControlKind::kDefPushButton, u"OK", WS_VISIBLE | WS_TABSTOP, {100, 40, 140, 54}},
        {IDCANCEL, ControlKind::kPushButton, u"Cancel", WS_VISIBLE | WS_TABSTOP, {150, 40, 190, 54}},
    }});

// The name box made again as the dialog opens, an object of the dialog's
// own, as the program's dialogs do with their template's controls.
class RenameDialog : public CDialog {
 public:
  RenameDialog() : CDialog(kRenamedDialogId) {}
  CEdit name;
  bool OnInitDialog() override {
    CWnd* original = GetDlgItem(kName);
    // Place and style have to be read before the window is destroyed. The rectangle arrives in
    // screen coordinates and is turned into the dialog's client coordinates, which is what a child
    // is created with.
    CRect place;
    original->GetWindowRect(&place);
    ScreenToClient(&place);
    const uint32_t style = original->GetStyle();
    original->DestroyWindow();
    // The same id puts the new edit in the old one's role for GetDlgItem. It must exist before the
    // base class runs below.
    EXPECT_TRUE(name.CreateControl("EDIT", u"", style, place, this, kName));
    return CDialog::OnInitDialog();
  }
};

// The keys start in the template's first control, made again or not: a
// user types the name at once, where the focus on OK would take the typing
// nowhere and Return would accept the name unchanged.
TEST_F(DialogTest, TheFocusStartsAtTheFirstControlOfTheTemplateEvenMadeAgain) {
  RenameDialog dialog;
  ASSERT_TRUE(dialog.CreateFromTemplate(*DialogTemplates::Find(kRenamedDialogId)));
  // The new edit was created after OK and Cancel, so going by the order of creation would have put
  // the focus on a button.
  EXPECT_EQ(CWnd::GetFocus(), &dialog.name);
  dialog.DestroyWindow();
}

constexpr uint32_t kTabDialogId = 9003, kTabPageId = 9004;
constexpr uint32_t kFirst = 1101, kTabLabel = 1102, kHidden = 1103, kDisabled = 1104, kRadioA = 1105, kRadioB = 1106,
                   kRadioC = 1107, kPageEdit = 1108, kPageButton = 1109;
constexpr uint32_t kShownStop = WS_VISIBLE | WS_TABSTOP;
// Each reason to pass over a control occurs once: the label has no WS_TABSTOP, kHidden no
// WS_VISIBLE, and kDisabled carries WS_DISABLED. Among the radio buttons only kRadioA is a tab
// stop, and the WS_GROUP on OK ends their group.
const DialogTemplateRegistration tabRegistration(DialogTemplate{
    kTabDialogId,
    u"Tabs",
    u"MS Shell Dlg",
    8,
    {200, 120},
    {
        {kFirst, ControlKind::kEdit, u"", kShownStop, {10, 10, 60, 22}},
        {kTabLabel, ControlKind::kStatic, u"Label", WS_VISIBLE, {10, 30, 60, 40}},
        {kHidden, ControlKind::kPushButton, u"Hidden", WS_TABSTOP, {10, 50, 60, 62}},
        {kDisabled, ControlKind::kCheckBox, u"Off", kShownStop | WS_DISABLED, {10, 70, 60, 82}},
        {kRadioA, ControlKind::kRadioButton, u"A", kShownStop | WS_GROUP, {70, 10, 120, 22}},
        {kRadioB, ControlKind::kRadioButton, u"B", WS_VISIBLE, {70, 24, 120, 36}},
        {kRadioC, ControlKind::kRadioButton, u"C", WS_VISIBLE, {70, 38, 120, 50}},
        {IDOK, ControlKind::kDefPushButton, u"OK", kShownStop | WS_GROUP, {100, 100, 140, 114}},
        {IDCANCEL, ControlKind::kPushButton, u"Cancel", kShownStop, {150, 100, 190, 114}},
    }});
const DialogTemplateRegistration tabPageRegistration(DialogTemplate{
    kTabPageId,
    u"",
    u"MS Shell Dlg",
    8,
    {100, 40},
    {
        {kPageEdit, ControlKind::kEdit, u"", kShownStop, {5, 5, 60, 17}},
        {kPageButton, ControlKind::kPushButton, u"Go", kShownStop, {5, 20, 60, 34}},
    },
    WS_CHILD});

// A child dialog that takes part in its parent's Tab order, as a page does.
class TabPage : public CDialog {
 public:
  bool OnInitDialog() override {
    // WS_EX_CONTROLPARENT is what lets the parent's Tab order descend into a child window; without
    // it the page's controls would not be part of the walk.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return CDialog::OnInitDialog();
  }
};

class TabDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dialog.Create(kTabDialogId));
    ASSERT_TRUE(page.Create(kTabPageId, &dialog));
    // Checks the middle button, which has no WS_TABSTOP of its own, so that reaching it proves the
    // group's stop follows the check.
    dialog.GetDlgItem(kRadioB)->SendMessage(BM_SETCHECK, BST_CHECKED);
  }
  // Tab (Shift+Tab) pressed in `from`, as the keyboard delivers it.
  CWnd* Press(CWnd* from, bool shift, bool control = false) {
    from->SetFocus();
    // The key message does not say which modifiers are held, so their state is set before Tab is
    // injected and released afterwards, leaving nothing held for the next press.
    backend.SetKeyState(VK_SHIFT, shift);
    backend.SetKeyState(VK_CONTROL, control);
    backend.InjectKeyDown(from->m_hWnd, VK_TAB);
    backend.SetKeyState(VK_SHIFT, false);
    backend.SetKeyState(VK_CONTROL, false);
    return CWnd::GetFocus();
  }
  CDialog dialog{kTabDialogId};
  TabPage page;
};

// Tab stops in template order, past the label, the hidden and the disabled
// control, onto the checked button of a radio group, into the child dialog
// (made after the template's controls) and out of it, round both ends.
TEST_F(TabDialogTest, TabAndShiftTabWalkTheWholeDialogRound) {
  CWnd* first = dialog.GetDlgItem(kFirst);
  CWnd* checked = dialog.GetDlgItem(kRadioB);
  CWnd* ok = dialog.GetDlgItem(IDOK);
  CWnd* cancel = dialog.GetDlgItem(IDCANCEL);
  CWnd* pageEdit = page.GetDlgItem(kPageEdit);
  CWnd* pageButton = page.GetDlgItem(kPageButton);
  struct Case {
    CWnd* from;
    bool shift;
    CWnd* expected;
  };
  // From the first edit, Tab passes four controls (label, hidden, disabled, kRadioA) and lands on
  // kRadioB. From there it skips kRadioC and reaches OK. The last two rows start with the focus on
  // the dialog itself, where Tab gives the first stop and Shift+Tab the last.
  const Case cases[] = {
      {first, false, checked},  {checked, false, ok},   {ok, false, cancel},      {cancel, false, pageEdit},
      {pageEdit, false, pageButton}, {pageButton, false, first}, {first, true, pageButton}, {pageEdit, true, cancel},
      {ok, true, checked},     {checked, true, first}, {&dialog, false, first},  {&dialog, true, pageButton},
  };
  for (const Case& c : cases) EXPECT_EQ(Press(c.from, c.shift), c.expected) << c.from->GetDlgCtrlID() << (c.shift ? " back" : "");
  // Ctrl+Tab is not the dialog's.
  EXPECT_EQ(Press(first, false, true), first);
  // Without a checked button the group's stop is its own.
  checked->SendMessage(BM_SETCHECK, BST_UNCHECKED);
  // With no button checked, the stop is kRadioA, the one that has WS_TABSTOP in the template.
  EXPECT_EQ(Press(first, false), dialog.GetDlgItem(kRadioA));
  // A hidden child dialog is left out, and so are its controls.
  page.ShowWindow(SW_HIDE);
  // Cancel is now the last stop, so the walk wraps directly between it and the first edit in both
  // directions.
  EXPECT_EQ(Press(cancel, false), first);
  EXPECT_EQ(Press(first, true), cancel);
  // A control shown again takes its place.
  dialog.GetDlgItem(kHidden)->ShowWindow(SW_SHOW);
  // kHidden already had WS_TABSTOP and lacked only visibility; its template place is before the
  // radio buttons, so it is reached first.
  EXPECT_EQ(Press(first, false), dialog.GetDlgItem(kHidden));
}

TEST_F(TabDialogTest, TheFocusStartsAtTheFirstStopPastHiddenAndDisabledOnes) {
  CDialog other(kTabDialogId);
  // Puts the focus into the other dialog first, so the check below can pass only if creating the
  // new one really moved it.
  dialog.GetDlgItem(kFirst)->SetFocus();
  ASSERT_TRUE(other.Create(kTabDialogId));
  EXPECT_EQ(CWnd::GetFocus(), other.GetDlgItem(kFirst));
  other.GetDlgItem(kFirst)->ShowWindow(SW_HIDE);
  // Null as the starting point asks for the first stop, or for the last one when going back. The
  // check set in SetUp belongs to the fixture's dialog, so here the group answers with kRadioA;
  // and since this dialog has no page, its last stop is Cancel.
  EXPECT_EQ(other.GetNextDlgTabItem(nullptr), other.GetDlgItem(kRadioA));
  EXPECT_EQ(other.GetNextDlgTabItem(nullptr, true), other.GetDlgItem(IDCANCEL));
}

TEST_F(DialogTest, MessageBoxesTakeQueuedAnswersThenTheDefaultButton) {
  // One queued answer serves one box, so the second and third boxes fall back to their default
  // button: the third of Yes, No, Cancel, and the lone OK.
  backend.QueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(AfxMessageBox(u"Save?", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(AfxMessageBox(u"Save?", MB_YESNOCANCEL | MB_DEFBUTTON3), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, u"Text", u"Caption", MB_OK), IDOK);
  ASSERT_EQ(backend.MessageBoxes().size(), 3u);
  // AfxMessageBox takes its caption from the application's name, whereas MessageBox uses the one
  // it is given.
  EXPECT_EQ(backend.MessageBoxes()[0].caption, u"Viewer");
  EXPECT_EQ(backend.MessageBoxes()[0].type, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(backend.MessageBoxes()[2].caption, u"Caption");
}

TEST(MessageBoxTest, WithoutAServiceNothingIsShownAndTheAnswerIsZero) {
  // A plain TEST without the fixture, whose backend would answer message boxes. Zero is not the id
  // of a button, so a caller can tell it from a real answer.
  ASSERT_EQ(AfxGetMessageBoxService(), nullptr);
  EXPECT_EQ(AfxMessageBox(u"x"), 0);
}

}  // namespace
}  // namespace mirova::mfc
