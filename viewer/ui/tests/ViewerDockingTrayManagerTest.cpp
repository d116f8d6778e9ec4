// The viewer's trays on the recording backend: the first start's default
// tray, the limit of three, the panel kinds, and renaming a tray through
// its dialog.
#include "viewer/ui/viewer_docking_tray_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/controls.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "viewer/ui/rename_tray_dialog.h"
#include "viewer/ui/shadow_ps.h"

namespace mirova::viewer {
namespace {

using mfc::CRect;
using utils::mirova_ustring;

// The expected texts are written out in full, so a change of wording in the message fails the
// tests.
const mirova_ustring kBlankOrCharacters =
    u"Tray name is invalid.  Tray names can not be blank or contain the characters \" ' &";
const mirova_ustring kNotUnique = u"Tray name is invalid.  Tray names must be unique.";

// Follows the tray's linked list from its first panel, so the ids come in list order. An empty
// tray gives an empty vector.
std::vector<int> PanelIds(CDockingTray* tray) {
  std::vector<int> ids;
  for (CDockingPanel* e = tray->GetDialog().GetFirstPanel(); e != nullptr; e = e->next) ids.push_back(e->GetPanelId());
  return ids;
}

class ViewerTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starting without stored trays is what makes LoadTrays build the default one, so old
    // preferences are dropped and the paths point into a fresh directory.
    prefs::Destroy();
    prefs::SetPaths(mirova_ustring((dir / "Private.json").string()), mirova_ustring((dir / "Shared.json").string()),
                    u"");
    backend.SetDialogBaseUnits({4, 8});
    ASSERT_TRUE(frame.Create(u"Frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
  }
  void TearDown() override {
    // The trays go while the frame and the backend still exist. Then the preferences are destroyed
    // with saving off, and the flags are put back for later tests.
    manager.DestroyAll();
    prefs::SetSavePrefsFlag(false, false);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
    prefs::SetPaths(u"", u"", u"");
  }

  mirova::testing::TempDir dir;
  // Declared before the frame and the manager, and so destroyed after both, because their windows
  // live on it.
  mfc::RecordingBackend backend;
  mfc::CWnd frame;
  CViewerDockingTrayManager manager;
};

TEST_F(ViewerTrayTest, AFirstStartShowsTheShadowsThenTheDisplaySettingsInTheDefaultTray) {
  manager.LoadTrays(&frame, false);
  ASSERT_EQ(manager.GetTrayCount(), 1);
  CDockingTray* tray = manager.GetTray(0);
  EXPECT_EQ(tray->GetWindowText(), u"Default Tray");
  EXPECT_EQ(tray->GetTrayId(), 104);
  EXPECT_EQ(PanelIds(tray).front(), CViewerDockingTrayManager::GetShadowPanelKind());
  // Finding the content by its kind and casting it proves that a real shadow panel was made and
  // not just an entry with its id.
  EXPECT_NE(dynamic_cast<CShadowPS*>(manager.GetPanelContent(1)), nullptr);
  mfc::CRect rect;
  tray->GetWindowRect(&rect);
  EXPECT_GE(rect.Width(), tray->GetMinSize().cx);
}

TEST_F(ViewerTrayTest, TraysStopAtThreeAndUnknownKindsAddNothing) {
  manager.LoadTrays(&frame, false);
  // CreateTray returns the new tray's index. The default tray already has 0, so the next two get 1
  // and 2.
  EXPECT_EQ(manager.CreateTray(u"Second", &frame), 1);
  EXPECT_EQ(manager.CreateTray(u"Third", &frame), 2);
  EXPECT_FALSE(manager.CanCreateTray());
  // With three trays the limit is reached: the call returns -1 and the count stays at three.
  EXPECT_EQ(manager.CreateTray(u"Fourth", &frame), -1);
  EXPECT_EQ(manager.GetTrayCount(), 3);

  EXPECT_EQ(manager.CreatePanelContent(2), nullptr);
  // Kind 2 has no content, so nothing is added to tray 1. That tray was created empty, which makes
  // the check below a clear one.
  EXPECT_EQ(manager.AddPanelToTrayAt(1, 2), nullptr);
  EXPECT_TRUE(PanelIds(manager.GetTray(1)).empty());
}

// Fills all three places: the default tray, MyTray and Spare. The tests rename Spare, and MyTray
// is there as the name already taken.
class RenameTrayTest : public ViewerTrayTest {
 protected:
  void SetUp() override {
    ViewerTrayTest::SetUp();
    manager.LoadTrays(&frame, false);
    ASSERT_EQ(manager.CreateTray(u"MyTray", &frame), 1);
    ASSERT_EQ(manager.CreateTray(u"Spare", &frame), 2);
  }
  // The dialog made modeless so that the test can look at it between presses.
  void Open(CRenameTrayDialog& dialog) { ASSERT_TRUE(dialog.Create(CRenameTrayDialog::kTemplateId, &frame)); }
  // Does what a user would do: puts the text into the edit and presses the rename button. The
  // dialog's answer is left for the caller to check.
  void Rename(CRenameTrayDialog& dialog, const mirova_ustring& text) {
    edit(dialog)->SetWindowText(text);
    dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(CRenameTrayDialog::kRename, mfc::BN_CLICKED), 0);
  }
  mfc::CWnd* edit(CRenameTrayDialog& dialog) { return dialog.GetDlgItem(CRenameTrayDialog::kNameEdit); }
  // The edit's text with its selection marked as [ ].
  std::string Shown(CRenameTrayDialog& dialog) {
    mfc::CWnd* box = edit(dialog);
    const std::string text = box->GetWindowText().ToUtf8();
    const mfc::ControlState* state = backend.Control(box->GetSafeHwnd());
    // A negative end stands for the end of the text, so a start of 0 with an end of -1 gives
    // "[Spare]". The offsets cut UTF-8 text, which fits the plain ASCII names used here.
    const size_t end = state->selEnd < 0 ? text.size() : static_cast<size_t>(state->selEnd);
    return text.substr(0, state->selStart) + "[" + text.substr(state->selStart, end - state->selStart) + "]" +
           text.substr(end);
  }
};

TEST_F(RenameTrayTest, OpensWithTheOldNameSelectedUnderABoldLabel) {
  CRenameTrayDialog dialog(&manager, u"Spare");
  Open(dialog);
  EXPECT_EQ(Shown(dialog), "[Spare]");
  EXPECT_EQ(mfc::CWnd::GetFocus(), edit(dialog));
  // The cast succeeds only if the dialog has put its own label class on the control, which is
  // where the bold font comes from.
  auto* label = dynamic_cast<controls::CLabel*>(dialog.GetDlgItem(CRenameTrayDialog::kNameLabel));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetLogFont().lfWeight, controls::FW_BOLD);
}

// An unchanged name would clash with the tray's own entry if it were checked for uniqueness. The
// dialog ends as cancelled instead, so the caller has nothing to rename.
TEST_F(RenameTrayTest, TheSameNameEndsAsCancelWithoutAMessage) {
  CRenameTrayDialog dialog(&manager, u"Spare");
  Open(dialog);
  Rename(dialog, u"Spare");
  EXPECT_TRUE(dialog.IsModalEnded());
  EXPECT_EQ(dialog.GetModalResult(), mfc::IDCANCEL);
  EXPECT_TRUE(backend.MessageBoxes().empty());
}

TEST_F(RenameTrayTest, ARefusedNameShowsTheManagersMessageAndBringsTheOldNameBack) {
  struct Case {
    mirova_ustring name;
    const mirova_ustring& message;
  };
  // Blanks alone, each of the three forbidden characters, a name in use and an empty text. The
  // message is held by reference, which is fine because both constants live as long as the
  // program.
  const Case cases[] = {{u"   ", kBlankOrCharacters}, {u"a'b", kBlankOrCharacters}, {u"a\"b", kBlankOrCharacters},
                        {u"a&b", kBlankOrCharacters}, {u"MyTray", kNotUnique},      {u"", kBlankOrCharacters}};
  for (const Case& c : cases) {
    CRenameTrayDialog dialog(&manager, u"Spare");
    Open(dialog);
    backend.ClearLog();
    // Counted after the log is cleared, so the check below measures this pass alone.
    const size_t boxes = backend.MessageBoxes().size();
    Rename(dialog, c.name);
    EXPECT_FALSE(dialog.IsModalEnded()) << c.name.ToUtf8();
    ASSERT_EQ(backend.MessageBoxes().size(), boxes + 1) << c.name.ToUtf8();
    EXPECT_EQ(backend.MessageBoxes().back().text, c.message) << c.name.ToUtf8();
    // The type also carries the button bits, so the mask leaves just the icon to compare.
    EXPECT_EQ(backend.MessageBoxes().back().type & mfc::MB_ICONMASK, mfc::MB_ICONERROR);
    // The refused text is gone and the old name is selected again with the focus in the edit,
    // ready to be typed over.
    EXPECT_EQ(Shown(dialog), "[Spare]") << c.name.ToUtf8();
    EXPECT_EQ(mfc::CWnd::GetFocus(), edit(dialog));
    dialog.DestroyWindow();
  }
}

TEST_F(RenameTrayTest, AcceptedNamesEndWithOkAndTheCallerRenames) {
  // Blanks count: "My Tray" is not "MyTray".
  backend.ScriptDialog(CRenameTrayDialog::kTemplateId,
                       {mfc::RecordingBackend::ControlAction::Text(CRenameTrayDialog::kNameEdit, u"My Tray")},
                       CRenameTrayDialog::kRename);
  // The script must be in place before DoModal, which returns only when the dialog has been ended.
  CRenameTrayDialog dialog(&manager, u"Spare", &frame);
  ASSERT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_EQ(dialog.GetNewName(), u"My Tray");
  EXPECT_TRUE(backend.MessageBoxes().empty());
  EXPECT_EQ(backend.Dialogs().back().shownTexts.at(CRenameTrayDialog::kNameLabel), u"Name:");

  // A refusal keeps the modal dialog open for the next try.
  backend.ScriptDialog(CRenameTrayDialog::kTemplateId,
                       {mfc::RecordingBackend::ControlAction::Text(CRenameTrayDialog::kNameEdit, u"MyTray")},
                       CRenameTrayDialog::kRename);
  // Two scripts serve one DoModal. The first name is taken and refused, the dialog stays open, and
  // the second script then supplies a free one.
  backend.ScriptDialog(CRenameTrayDialog::kTemplateId,
                       {mfc::RecordingBackend::ControlAction::Text(CRenameTrayDialog::kNameEdit, u"Third")},
                       CRenameTrayDialog::kRename);
  CRenameTrayDialog again(&manager, u"Spare", &frame);
  ASSERT_EQ(again.DoModal(), mfc::IDOK);
  EXPECT_EQ(again.GetNewName(), u"Third");
  // One message in all: the refusal of MyTray. The accepted Third adds none.
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text, kNotUnique);
}

}  // namespace
}  // namespace mirova::viewer
