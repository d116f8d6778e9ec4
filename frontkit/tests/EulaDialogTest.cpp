/*
 * Drives the licence dialog on a recording window backend, with a fake page view in place of a
 * browser. The fixture installs a factory for that view, and the dialog attaches and navigates it
 * while being created, leaving entries in the fixture's log. The tests follow the agreement box to
 * the Continue button, walk the Tab order, run the first launch prompt with scripted presses, and
 * ask the dialog directly which addresses it lets through.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "frontkit/eula_dlg.h"
#include "frontkit/eula_prompt.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/win_app.h"
#include "testsupport/RecordingLauncher.h"

namespace {

using mirova::mfc::RecordingBackend;
using mirova::ui::CEulaDlg;
using mirova::utils::mirova_ustring;
using Action = RecordingBackend::ControlAction;

// A page view that loads at once and remembers what it was asked.
class FakeBrowser : public frontkit::IEulaBrowser {
 public:
  // The view is handed over to whoever asked the factory, so it writes to a log that the fixture
  // owns and can read later.
  explicit FakeBrowser(std::vector<std::string>& log) : log_(log) {}
  bool Attach(mirova::mfc::CWnd& placeholder) override {
    log_.push_back("attach " + std::to_string(placeholder.GetDlgCtrlID()));
    return true;
  }
  void Navigate(const mirova_ustring& url) override {
    log_.push_back("navigate " + url.ToUtf8());
    // True from beforeNavigate cancels the load, and loadStarted must then stay silent. The
    // question comes first because it has to be settled before any load begins; either callback
    // may be unset.
    if (beforeNavigate && beforeNavigate(url)) return;
    if (loadStarted) loadStarted();
  }

 private:
  std::vector<std::string>& log_;
};

class EulaDialogTest : public ::testing::Test {
 protected:
  EulaDialogTest() {
    // The factory captures the fixture, so the destructor has to take it out again before the
    // fixture goes.
    frontkit::SetEulaBrowserFactory([this] { return std::make_unique<FakeBrowser>(log); });
  }
  ~EulaDialogTest() override { frontkit::SetEulaBrowserFactory(nullptr); }

  RecordingBackend backend;
  mirova::mfc::CWinApp app{u"Host"};
  std::vector<std::string> log;
};

bool ContinueEnabled(RecordingBackend& backend, CEulaDlg& dialog) {
  return backend.Find(dialog.GetDlgItem(mirova::mfc::IDOK)->m_hWnd)->enabled;
}

TEST_F(EulaDialogTest, ContinueFollowsTheAgreementBox) {
  CEulaDlg dialog("/opt/vellomar/eula.html");
  ASSERT_TRUE(dialog.Create(CEulaDlg::IDD));
  // Both entries come from Create: the view is attached to control 1001 before it navigates, and
  // the plain path has become a file address.
  EXPECT_EQ(log, (std::vector<std::string>{"attach 1001", "navigate file:///opt/vellomar/eula.html"}));
  EXPECT_FALSE(dialog.initialNavigation);
  EXPECT_EQ(dialog.GetWindowText(), u"Vellomar License Agreement");
  EXPECT_FALSE(ContinueEnabled(backend, dialog));
  mirova::mfc::CWnd* agree = dialog.GetDlgItem(CEulaDlg::kAgreeId);
  // Ticked, cleared and ticked again, so Continue has to follow in both directions and not just
  // switch on once.
  for (int check : {1, 0, 1}) {
    // BM_SETCHECK changes the box without notifying its parent, so the WM_COMMAND that a real
    // click brings is sent by hand afterwards.
    agree->SendMessage(mirova::mfc::BM_SETCHECK, static_cast<mirova::mfc::WPARAM>(check));
    dialog.SendMessage(mirova::mfc::WM_COMMAND, mirova::mfc::MAKEWPARAM(CEulaDlg::kAgreeId, mirova::mfc::BN_CLICKED),
                       reinterpret_cast<mirova::mfc::LPARAM>(agree->m_hWnd));
    EXPECT_EQ(ContinueEnabled(backend, dialog), check == 1);
  }
  dialog.DestroyWindow();
}

// The keys start at the box, the step the user must take; Tab goes on to
// Exit past the Continue that is off, on to the page, and round to the box;
// once the box is ticked Continue is in the round.
TEST_F(EulaDialogTest, TheKeysStartAtTheBoxAndTabGoesRoundThePageAndButtons) {
  CEulaDlg dialog("/opt/vellomar/eula.html");
  ASSERT_TRUE(dialog.Create(CEulaDlg::IDD));
  mirova::mfc::CWnd* agree = dialog.GetDlgItem(CEulaDlg::kAgreeId);
  mirova::mfc::CWnd* page = dialog.GetDlgItem(CEulaDlg::kBrowserId);
  mirova::mfc::CWnd* proceed = dialog.GetDlgItem(mirova::mfc::IDOK);
  mirova::mfc::CWnd* exit = dialog.GetDlgItem(mirova::mfc::IDCANCEL);
  EXPECT_EQ(mirova::mfc::CWnd::GetFocus(), agree);
  // Presses Tab four times, each time on the window that has the focus by then, and lists where it
  // lands. With Continue off there are three stops, so the fourth press repeats the first; with it
  // on there are four, and the last press returns to the box.
  const auto round = [&] {
    std::vector<mirova::mfc::CWnd*> visited;
    for (int i = 0; i < 4; ++i) {
      backend.InjectKeyDown(mirova::mfc::CWnd::GetFocus()->m_hWnd, mirova::mfc::VK_TAB);
      visited.push_back(mirova::mfc::CWnd::GetFocus());
    }
    return visited;
  };
  EXPECT_EQ(round(), (std::vector<mirova::mfc::CWnd*>{exit, page, agree, exit}));
  // The first round ended on Exit, so the focus is put back on the box to give the second the same
  // start.
  agree->SetFocus();
  agree->SendMessage(mirova::mfc::BM_SETCHECK, mirova::mfc::BST_CHECKED);
  dialog.SendMessage(mirova::mfc::WM_COMMAND, mirova::mfc::MAKEWPARAM(CEulaDlg::kAgreeId, mirova::mfc::BN_CLICKED),
                     reinterpret_cast<mirova::mfc::LPARAM>(agree->m_hWnd));
  EXPECT_EQ(round(), (std::vector<mirova::mfc::CWnd*>{proceed, exit, page, agree}));
  dialog.DestroyWindow();
}

TEST_F(EulaDialogTest, AnswersTrueOnlyForContinue) {
  struct Case {
    std::vector<Action> actions;
    uint32_t press;  // 0: no script, the box is closed
    bool agreed;
  };
  // Ticking the box is not agreement in itself: leaving by Exit or closing the dialog afterwards
  // still answers false.
  const Case cases[] = {
      {{Action::Check(CEulaDlg::kAgreeId)}, mirova::mfc::IDOK, true},
      {{Action::Check(CEulaDlg::kAgreeId)}, mirova::mfc::IDCANCEL, false},
      {{}, mirova::mfc::IDCANCEL, false},
      {{Action::Check(CEulaDlg::kAgreeId)}, 0, false},
  };
  for (const Case& c : cases) {
    if (c.press != 0) backend.ScriptDialog(CEulaDlg::IDD, c.actions, c.press);
    EXPECT_EQ(mirova::application::PromptToAcceptEulaOnFirstLaunch("eula.html"), c.agreed) << c.press;
  }
}

TEST_F(EulaDialogTest, LinksGoToTheDesktopOnceThePageIsLoading) {
  mirova::testing::RecordingLauncher launcher;
  CEulaDlg dialog("/opt/vellomar/eula.html");
  EXPECT_FALSE(dialog.OnBeforeNavigate(dialog.pageUrl)) << "the agreement itself loads";
  // No window is created here, so no load clears this flag and the test does it. From now on true
  // means that the page view must not follow the address, whether or not the desktop gets it.
  dialog.initialNavigation = false;
  EXPECT_TRUE(dialog.OnBeforeNavigate(u"file:///etc/passwd")) << "cancelled, and not opened either";
  EXPECT_TRUE(dialog.OnBeforeNavigate(u"javascript:alert(1)"));
  EXPECT_TRUE(dialog.OnBeforeNavigate(u"https://example.com/terms"));
  EXPECT_EQ(launcher.Runs(1), (std::multiset<std::string>{"https://example.com/terms\n"}));
  // A launch started by mistake could be recorded late, so the count is taken again after a pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(launcher.Runs(1).size(), 1u) << "the refused addresses started nothing";
}

}  // namespace
