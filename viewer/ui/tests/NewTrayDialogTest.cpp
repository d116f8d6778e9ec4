/*
 * Runs the new-tray and area dialogs without a user: a test queues actions and a closing button
 * with ScriptDialog, calls DoModal, then reads the dialog's answers and the backend's records. A
 * script has to be queued before the DoModal that consumes it. The dialog only collects a name and
 * two choices, and the fixture's CreateChosenTray turns these into a tray on the manager. What was
 * visible while the dialog was open is captured by subclasses that override OnInitDialog.
 */
#include "viewer/ui/new_tray_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "ui/controls/label.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "viewer/ui/area_dlg.h"
#include "viewer/ui/docking_tray_manager.h"

namespace mirova::viewer {
namespace {

using Action = mfc::RecordingBackend::ControlAction;
using utils::mirova_ustring;

// Used by both the content class and the fixture's registration; the two have to agree for the
// content to find its template.
constexpr uint32_t kNewTrayContentTemplate = 9451;
// The table of refused names binds references to these two strings, so they are kept as named
// objects that outlive the table.
const mirova_ustring kBlankTrayNameError =
    u"Tray name is invalid.  Tray names can not be blank or contain the characters \" ' &";
const mirova_ustring kUniqueTrayNameError = u"Tray name is invalid.  Tray names must be unique.";

class NewTrayTestContent : public CPanelContent {
 public:
  NewTrayTestContent() : CPanelContent(kNewTrayContentTemplate) {}
};

class NewTrayTestManager : public CDockingTrayManager {
 public:
  int GetMaxTrayCount() const override { return 4; }
  // Ids 0 and 1 are the ones CreateChosenTray can ask for; another id gets a null pointer.
  std::unique_ptr<CPanelContent> CreatePanelContent(int panelId) override {
    return panelId == 0 || panelId == 1 ? std::make_unique<NewTrayTestContent>() : nullptr;
  }
};

// Notes what the dialog showed once it was open.
class ObservedNewTrayDialog : public CNewTrayDialog {
 public:
  using CNewTrayDialog::CNewTrayDialog;
  // The base class goes first, so the name, selection and fonts are read as it left them. They are
  // copied into members because DoModal returns only after the dialog has closed.
  bool OnInitDialog() override {
    const bool focusFirst = CNewTrayDialog::OnInitDialog();
    mfc::CWnd* edit = GetDlgItem(kName);
    shownName = edit->GetWindowText();
    selection = edit->SendMessage(mfc::EM_GETSEL);
    for (uint32_t id : {kNameLabel, kDialogsLabel}) {
      auto* label = dynamic_cast<controls::CLabel*>(GetDlgItem(id));
      // The flag starts true and is and-ed, so a single label that is absent, of another class or
      // not bold turns it false for good.
      bold = bold && label != nullptr && label->GetLogFont().lfWeight == controls::FW_BOLD;
    }
    editWindow = edit->m_hWnd;
    return focusFirst;
  }
  mirova_ustring shownName;
  mfc::LRESULT selection = 0;
  bool bold = true;
  mfc::HWND editWindow = nullptr;
};

class NewTrayDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    backend.SetDialogBaseUnits({4, 8});
    ASSERT_TRUE(frame.Create(u"Frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, {0, 0, 900, 700}, nullptr, 0));
  }
  void TearDown() override {
    // Trays are children of the frame, so they are destroyed here while the frame and the backend
    // still exist.
    manager.DestroyAll();
    prefs::Destroy();
  }
  // What the frame does with the answer.
  int CreateChosenTray(const CNewTrayDialog& dialog) {
    std::vector<int> panels;
    // Display goes in before shadow; with both chosen the tray lists its panels as {0, 1}.
    if (dialog.IsDisplaySettingsChosen()) panels.push_back(0);
    if (dialog.IsShadowSettingsChosen()) panels.push_back(1);
    return manager.CreateTray(dialog.GetName(), &frame, panels);
  }
  // Follows the tray's linked list of panels in order. The index has to name an existing tray, as
  // the result of GetTray is used unchecked.
  std::vector<int> PanelIds(int index) const {
    std::vector<int> ids;
    for (CDockingPanel* e = manager.GetTray(index)->GetDialog().GetFirstPanel(); e != nullptr; e = e->next)
      ids.push_back(e->GetPanelId());
    return ids;
  }

  // Declared first and therefore destroyed last, after the windows and the manager that use it.
  mfc::RecordingBackend backend;
  const mfc::DialogTemplateRegistration content{
      mfc::DialogTemplate{kNewTrayContentTemplate, u"", u"MS Shell Dlg", 8, {220, 80}, {}, mfc::WS_CHILD}};
  mfc::CWnd frame;
  NewTrayTestManager manager;
};

TEST_F(NewTrayDialogTest, ProposesTheNextFreeNameSelectedUnderBoldLabels) {
  ObservedNewTrayDialog first(&manager, &frame);
  backend.ScriptDialog(CNewTrayDialog::kTemplateId, {}, CNewTrayDialog::kAdd);
  ASSERT_EQ(first.DoModal(), mfc::IDOK);
  EXPECT_EQ(first.shownName, u"Tray 1");
  // EM_GETSEL packs the start in the low word and the end in the high word; "Tray 1" has six
  // characters, hence 0 and 6.
  EXPECT_EQ(first.selection, mfc::MAKELPARAM(0, 6)) << "the whole proposal is selected";
  EXPECT_TRUE(first.bold);
  EXPECT_EQ(backend.Dialogs().back().caption, u"New Tray");
  // Neither box chosen: an empty tray.
  EXPECT_FALSE(first.IsDisplaySettingsChosen());
  EXPECT_FALSE(first.IsShadowSettingsChosen());
  const int index = CreateChosenTray(first);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(manager.GetTrayName(0), u"Tray 1");
  EXPECT_TRUE(PanelIds(0).empty());

  // The tray made above now holds "Tray 1", which is why this dialog proposes the next number.
  ObservedNewTrayDialog second(&manager, &frame);
  backend.ScriptDialog(CNewTrayDialog::kTemplateId,
                       {Action::Check(CNewTrayDialog::kDisplaySettings), Action::Check(CNewTrayDialog::kShadowSettings)},
                       CNewTrayDialog::kAdd);
  ASSERT_EQ(second.DoModal(), mfc::IDOK);
  EXPECT_EQ(second.shownName, u"Tray 2");
  EXPECT_EQ(second.GetName(), u"Tray 2");
  EXPECT_TRUE(second.IsDisplaySettingsChosen());
  EXPECT_TRUE(second.IsShadowSettingsChosen());
  ASSERT_EQ(CreateChosenTray(second), 1);
  EXPECT_EQ(PanelIds(1), (std::vector<int>{0, 1}));
}

TEST_F(NewTrayDialogTest, ARefusedNameIsExplainedAndTheProposalComesBackFocused) {
  // Occupies a name for the duplicate case without using a numbered one, so the proposal stays
  // "Tray 1" in each round.
  ASSERT_EQ(manager.CreateTray(u"Kept", &frame), 0);
  struct Case {
    const char16_t* typed;
    const mirova_ustring& error;
  };
  const Case cases[] = {{u"", kBlankTrayNameError}, {u"   ", kBlankTrayNameError}, {u"Kept", kUniqueTrayNameError}, {u"a&b", kBlankTrayNameError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.typed).ToUtf8());
    // The cases share one backend, so the count is taken anew and exactly one further box is
    // expected.
    const size_t boxes = backend.MessageBoxes().size();
    ObservedNewTrayDialog dialog(&manager, &frame);
    // Two scripts serve one DoModal: the first name is refused and the dialog stays open, then the
    // second script closes it.
    backend.ScriptDialog(CNewTrayDialog::kTemplateId, {Action::Text(CNewTrayDialog::kName, c.typed)},
                         CNewTrayDialog::kAdd);
    // Adding again as it stands: the restored proposal is taken.
    backend.ScriptDialog(CNewTrayDialog::kTemplateId, {}, CNewTrayDialog::kAdd);
    // Cleared so that a focus entry found below belongs to this run of the dialog.
    backend.ClearLog();
    ASSERT_EQ(dialog.DoModal(), mfc::IDOK);
    ASSERT_EQ(backend.MessageBoxes().size(), boxes + 1);
    const auto& box = backend.MessageBoxes().back();
    EXPECT_EQ(box.text, c.error);
    EXPECT_EQ(box.type & mfc::MB_ICONMASK, mfc::MB_ICONERROR);
    EXPECT_EQ(dialog.GetName(), u"Tray 1");
    const std::string focus = "focus " + std::to_string(mfc::RecordingBackend::Number(dialog.editWindow));
    EXPECT_NE(std::find(backend.Log().begin(), backend.Log().end(), focus), backend.Log().end());
  }
  EXPECT_EQ(manager.GetTrayCount(), 1) << "the dialog itself creates nothing";
}

TEST_F(NewTrayDialogTest, CancelLeavesTheAnswersUnset) {
  CNewTrayDialog dialog(&manager, &frame);
  // The name is typed and the box checked before cancelling, which shows that answers are taken
  // over only when the dialog is accepted.
  backend.ScriptDialog(CNewTrayDialog::kTemplateId,
                       {Action::Text(CNewTrayDialog::kName, u"Mine"), Action::Check(CNewTrayDialog::kDisplaySettings)},
                       mfc::IDCANCEL);
  EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
  EXPECT_FALSE(dialog.IsDisplaySettingsChosen());
  EXPECT_NE(dialog.GetName(), u"Mine");
}

class ObservedAreaDlg : public CAreaDlg {
 public:
  using CAreaDlg::CAreaDlg;
  bool OnInitDialog() override {
    const bool result = CAreaDlg::OnInitDialog();
    // The style can be read only once the base class has run and the control exists.
    readOnly = (GetDlgItem(kValue)->GetStyle() & mfc::ES_READONLY) != 0;
    return result;
  }
  bool readOnly = false;
};

TEST_F(NewTrayDialogTest, TheAreaDialogShowsItsTextReadOnly) {
  ObservedAreaDlg dialog(&frame);
  dialog.SetText(u"12.5 m²");
  backend.ScriptDialog(CAreaDlg::kTemplateId, {}, mfc::IDOK);
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  const auto& record = backend.Dialogs().back();
  EXPECT_EQ(record.caption, u"Area");
  EXPECT_EQ(record.shownTexts.at(CAreaDlg::kValue), u"12.5 m²");
  EXPECT_TRUE(dialog.readOnly);
  EXPECT_EQ(dialog.GetText(), u"12.5 m²");
}

}  // namespace
}  // namespace mirova::viewer
