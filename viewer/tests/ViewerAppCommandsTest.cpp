// The application's commands: the file commands with their notices, the
// recent files, Model Info, the run-time command range and the About box.
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <stdexcept>

#include "graphics/shadows/shadow_master.h"
#include "model/core/active_model.h"
#include "model/scenes/geo_location.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "ui/framework/recent_file_list.h"
#include "testsupport/RecordingLauncher.h"
#include "viewer/about_dlg.h"
#include "viewer/app/viewer_view.h"
#include "viewer/app/page_tabs.h"
#include "viewer/main_frame.h"
#include "viewer/tests/AppTestSupport.h"
#include "viewer/ui/file_stats.h"
#include "viewer/ui/panel_resizer.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/ui/tests/DataFileOpener.h"
#include "viewer/view/command.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/viewer_app.h"
#include "viewer/viewer_doc.h"

namespace mirova::viewer {
namespace {

using mirova::testing::NoticeLog;
using testing::U;
using utils::mirova_ustring;
namespace fs = std::filesystem;

// Starts a whole application for each test, without command-line arguments and with the noting
// services. The tests then act as a user would: they send command ids to the main window through
// the recording backend and read back the dialogs, message boxes and notices it caused.
class ViewerAppCommandsTest : public testing::AppFixture {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before MakeApp. The assertion on InitInstance keeps a
    // test's body from running against an application that did not start.
    AppFixture::SetUp();
    MakeApp({}, NotingServices());
    ASSERT_TRUE(app->InitInstance());
  }
  mfc::HWND Main() const { return app->GetMainWnd()->m_hWnd; }
  bool Command(uint32_t id) { return backend.InjectCommand(Main(), id); }
  // Asks for the command's state with a CCmdUI routed through the application, as the framework
  // does for a menu item. The result is 1 when checked and 0 when not.
  int CheckOf(uint32_t id) {
    mfc::CCmdUI ui(id);
    ui.DoUpdate(app.get(), false);
    return ui.GetCheck();
  }
  // The application's notices; the document's own resynchronisation, which
  // carries no model, is left out.
  std::vector<std::string> FileNotices(const NoticeLog& log) const {
    std::vector<std::string> names;
    for (const auto& notice : log.notices) {
      // Both conditions must hold: a resynchronisation that carries a payload is the application's
      // own and stays in the list.
      if (notice.payload == nullptr && notice.name == geoutils::kResynchUINotification) continue;
      names.push_back(notice.name);
      // The payload is compared with the model that is active when this helper runs, not when the
      // notice was sent. Call it before another file is opened or a new model replaces the active
      // one.
      EXPECT_EQ(notice.payload, g_activeModel) << notice.name;
    }
    return names;
  }
};

TEST_F(ViewerAppCommandsTest, FileCommandsTellOnlyOfOpensThatHappened) {
  // The log is made after SetUp, so the notices of start-up are not in it.
  NoticeLog log({geoutils::kResynchUINotification, vellomar::graphics::kOnFileOpenNotification, vellomar::graphics::kOnFileNewNotification});
  // Cancelled: nothing happens.
  ASSERT_TRUE(Command(mfc::ID_FILE_OPEN));
  EXPECT_TRUE(log.notices.empty());
  ASSERT_EQ(backend.FileDialogs().size(), 1u);
  const auto& filters = backend.FileDialogs()[0].filters;
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, mirova_ustring(u"Vellomar Models (*.qdx)"));
  EXPECT_EQ(filters[1].patterns, std::vector<mirova_ustring>{u"*.*"});

  // The chosen file exists but holds plain text, so it is refused. The resynchronisation is still
  // sent with the model that stays active, and no open notice follows.
  backend.QueueFileDialogAnswer(U(WriteBytes("notes.qdx", "notes")));
  Command(57601);
  EXPECT_EQ(FileNotices(log), std::vector<std::string>{geoutils::kResynchUINotification});

  // The log keeps growing, so it is cleared before each step whose notices are compared as a whole
  // list.
  log.notices.clear();
  backend.QueueFileDialogAnswer(U(WriteModel("good.qdx", u"good")));
  Command(57601);
  EXPECT_EQ(FileNotices(log),
            (std::vector<std::string>{geoutils::kResynchUINotification, vellomar::graphics::kOnFileOpenNotification}));

  log.notices.clear();
  // 57600 is the framework's File > New. It sends the same resynchronisation as an open, followed
  // by the new-file notice instead of the open one.
  Command(57600);
  EXPECT_EQ(FileNotices(log),
            (std::vector<std::string>{geoutils::kResynchUINotification, vellomar::graphics::kOnFileNewNotification}));
}

// The chooser starts where the user's models are: the open model's folder,
// else that of the latest recent file whose folder is still there, else home.
TEST_F(ViewerAppCommandsTest, FileOpenStartsInTheModelsFolder) {
  const fs::path home = dir / "home";
  fs::create_directories(home);
  // HOME is replaced for the length of this test, so the last fallback is a folder the test knows.
  mirova::testing::ScopedEnvironment homeVariable("HOME", home.c_str());
  for (const char* folder : {"one", "two"}) fs::create_directories(dir / folder);
  // Compares the number of dialogs before and after the command, so an earlier dialog's folder
  // cannot be taken for this one's. The answer "no dialog" matches none of the expected paths. As
  // nothing is queued, each dialog is cancelled and the open model stays as it was.
  auto startedIn = [&] {
    const size_t before = backend.FileDialogs().size();
    EXPECT_TRUE(Command(mfc::ID_FILE_OPEN));  // cancelled
    return backend.FileDialogs().size() == before + 1 ? backend.FileDialogs().back().initialDir.ToUtf8()
                                                      : std::string("no dialog");
  };
  EXPECT_EQ(startedIn(), home.string()) << "no model yet";
  ASSERT_NE(app->OpenDocumentFile(U(WriteModel("one/a.qdx", u"a"))), nullptr);
  EXPECT_EQ(startedIn(), (dir / "one").string());
  ASSERT_NE(app->OpenDocumentFile(U(WriteModel("two/b.qdx", u"b"))), nullptr);
  EXPECT_EQ(startedIn(), (dir / "two").string());
  // The new model has no path and gives no folder, so the recent files decide. They list two/b.qdx
  // before one/a.qdx, which leads to "two".
  ASSERT_TRUE(Command(57600));  // a new, unnamed model
  EXPECT_EQ(startedIn(), (dir / "two").string()) << "the last folder a model came from";
  // The entry for b.qdx is now passed over because its folder is missing, and a.qdx gives "one".
  // Once that folder is gone too, no recent file helps and the chooser falls back to HOME.
  fs::remove_all(dir / "two");
  EXPECT_EQ(startedIn(), (dir / "one").string()) << "a folder that is gone is passed over";
  fs::remove_all(dir / "one");
  EXPECT_EQ(startedIn(), home.string());
}

// Print Setup is the page set-up, not a second way to the print dialog.
TEST_F(ViewerAppCommandsTest, PrintSetupShowsThePageSetUp) {
  // Cleared so that the counts below cover this command alone and nothing from start-up.
  backend.ClearLog();
  backend.QueuePageSetupAnswer(297, 210, true);
  ASSERT_TRUE(Command(CViewerApp::kPrintSetupCommand));
  const std::vector<std::string>& log = backend.Log();
  EXPECT_EQ(std::count(log.begin(), log.end(), "pagesetup"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "printdialog"), 0);
  // The queued answer asked for landscape, so this shows that the page set-up's result reaches the
  // default printer and is not dropped when the dialog closes.
  EXPECT_TRUE(backend.DefaultPrinter().landscape);
}

TEST_F(ViewerAppCommandsTest, SceneTabsFollowTheOpenedModel) {
  auto* frame = dynamic_cast<CMainFrame*>(app->GetMainWnd());
  ASSERT_NE(frame, nullptr);
  CPageTabs& tabs = frame->GetPageTabs();
  EXPECT_FALSE(tabs.IsWindowVisible()) << "hidden at start-up";
  // The third argument names the model's scenes. Two names give two tabs, and the strip becomes
  // visible.
  ASSERT_NE(app->OpenDocumentFile(U(WriteModel("scenes.qdx", u"s", {u"Front", u"Back"}))), nullptr);
  EXPECT_TRUE(tabs.IsWindowVisible());
  EXPECT_EQ(tabs.GetItemCount(), 2);
  // Cleared, then the model's selected scene was announced to the tabs.
  EXPECT_EQ(tabs.GetCurSel(), 1);
  // A model without scenes hides the strip again, so its visibility follows each opened model and
  // not just the first.
  ASSERT_NE(app->OpenDocumentFile(U(WriteModel("plain.qdx", u"p"))), nullptr);
  EXPECT_FALSE(tabs.IsWindowVisible());
}

TEST_F(ViewerAppCommandsTest, RecentFilesDropWhatNoLongerOpensAndRefuseIndexesBeyondTheList) {
  // Each opened file goes to the top of the recent list, so opening a, b, c and d leaves the order
  // d, c, b, a. That puts files[3] at index 0 and files[1] at index 2.
  std::vector<fs::path> files;
  for (const char* name : {"a.qdx", "b.qdx", "c.qdx", "d.qdx"}) {
    files.push_back(WriteModel(name, u"x"));
    ASSERT_NE(app->OpenDocumentFile(U(files.back())), nullptr);
  }
  ASSERT_EQ(app->m_pRecentFileList->GetCount(), 4);
  EXPECT_EQ((*app->m_pRecentFileList)[0], U(files[3]));
  // Four entries take indexes 0 to 3, so index 5 is beyond the list and must throw. The handler is
  // called directly here so that the exception reaches the test.
  EXPECT_THROW(app->OnOpenRecentFile(mfc::ID_FILE_MRU_FILE1 + 5), std::invalid_argument);

  fs::remove(files[1]);  // listed third
  NoticeLog log({geoutils::kResynchUINotification, vellomar::graphics::kOnFileOpenNotification});
  // ID_FILE_MRU_FILE1 + 2 means index 2, which is the removed b.qdx. The open fails, the entry is
  // dropped, and the list becomes d, c, a without an open notice.
  ASSERT_TRUE(Command(mfc::ID_FILE_MRU_FILE1 + 2));
  EXPECT_EQ(app->m_pRecentFileList->GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_NE((*app->m_pRecentFileList)[i], U(files[1]));
  EXPECT_EQ(FileNotices(log), std::vector<std::string>{geoutils::kResynchUINotification});

  log.notices.clear();
  // The same command id now reaches another file, because a.qdx moved up into the freed place. It
  // opens and goes to the top.
  ASSERT_TRUE(Command(mfc::ID_FILE_MRU_FILE1 + 2));  // now a.qdx
  EXPECT_EQ(FileNotices(log),
            (std::vector<std::string>{geoutils::kResynchUINotification, vellomar::graphics::kOnFileOpenNotification}));
  EXPECT_EQ((*app->m_pRecentFileList)[0], U(files[0]));
}

// File > Open, a recent file and a drop tell a file that cannot be opened
// as the command line does: one message with the reason; the open model
// stays, the settings learn nothing of the file, and a recent entry that
// fails leaves the list.
TEST_F(ViewerAppCommandsTest, AFileThatCannotBeOpenedIsToldOnceWithTheReasonWhicheverWayItIsOpened) {
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(app->GetMainWnd());
  ASSERT_NE(frame, nullptr);
  const fs::path kept = WriteModel("kept.qdx", u"kept");
  ASSERT_NE(app->OpenDocumentFile(U(kept)), nullptr);
  // Checks both the description and the path, since a failed open could replace the content while
  // leaving the name, or the other way round.
  auto keptModel = [&] {
    auto* document = dynamic_cast<CViewerDoc*>(frame->GetActiveDocument());
    return document != nullptr && document->GetModel().GetDescription() == mirova_ustring(u"kept") &&
           document->GetPathName() == U(kept);
  };
  const std::vector<std::string> ways = {"File > Open", "recent file", "drop"};
  for (const Unreadable& c : UnreadableModels()) {
    for (const std::string& way : ways) {
      SCOPED_TRACE(c.path.string() + " by " + way);
      if (way == "recent file") {
        // The unreadable file is put at the top of the list by hand, so that ID_FILE_MRU_FILE1
        // stands for it.
        app->AddToRecentFileList(U(c.path));
        ASSERT_EQ((*app->m_pRecentFileList)[0], U(c.path));
      }
      // Read after the entry was added, which is why the recent-file way expects one entry fewer
      // while the other two expect no change.
      const int recentBefore = app->m_pRecentFileList->GetCount();
      const size_t before = backend.MessageBoxes().size();
      if (way == "File > Open") {
        backend.QueueFileDialogAnswer(U(c.path));
        ASSERT_TRUE(Command(mfc::ID_FILE_OPEN));
      } else if (way == "recent file") {
        ASSERT_TRUE(Command(mfc::ID_FILE_MRU_FILE1));
      } else {
        ASSERT_TRUE(backend.InjectFileDrop(Main(), {10, 10}, {U(c.path)}));
      }
      ASSERT_EQ(backend.MessageBoxes().size(), before + 1);
      EXPECT_EQ(backend.MessageBoxes().back().text.ToUtf8(),
                "Vellomar could not open " + c.path.string() + ".\n\n" + c.reason);
      EXPECT_TRUE(keptModel());
      EXPECT_EQ(app->m_pRecentFileList->GetCount(), recentBefore - (way == "recent file" ? 1 : 0));
      // Holds for every way: a failed File > Open or drop is not added to the list, and the failed
      // recent entry that stood above the kept model has been removed.
      EXPECT_EQ((*app->m_pRecentFileList)[0], U(kept)) << "the open model is still the latest";
    }
  }
  // A file that was read and refused is told by what was found in it, once.
  const size_t before = backend.MessageBoxes().size();
  backend.QueueFileDialogAnswer(U(WriteBytes("notes.qdx", "notes")));
  ASSERT_TRUE(Command(mfc::ID_FILE_OPEN));
  ASSERT_EQ(backend.MessageBoxes().size(), before + 1);
  EXPECT_EQ(backend.MessageBoxes().back().text, mirova_ustring(u"This does not appear to be a Vellomar model!"));
  EXPECT_TRUE(keptModel());
}

TEST_F(ViewerAppCommandsTest, ModelInfoTogglesAndKeepsItsPage) {
  // The dialog is made on first use, so there is none after start-up.
  EXPECT_EQ(app->GetModelInfoDlg(), nullptr);
  ASSERT_TRUE(Command(CViewerApp::kModelInfoCommand));
  CModelInfoDlg* dialog = app->GetModelInfoDlg();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(CheckOf(CViewerApp::kModelInfoCommand), 1);
  // The second run of the command hides the window without destroying it. The pointer stays
  // usable, and the check mark follows the visibility.
  Command(CViewerApp::kModelInfoCommand);
  EXPECT_FALSE(dialog->IsWindowVisible());
  EXPECT_EQ(CheckOf(CViewerApp::kModelInfoCommand), 0);

  // Shown on another page, closed with its own button, and asked for again.
  Command(CViewerApp::kModelInfoCommand);
  // Leaves the dialog on a page chosen by the test before closing it. If the command built a new
  // dialog or reset the page, the pointer or the active page compared below would differ.
  dialog->OpenAtPage(dialog->GetPageName(u"Statistics"));
  dialog->OnCloseDialog();
  ASSERT_FALSE(dialog->IsWindowVisible());
  Command(CViewerApp::kModelInfoCommand);
  EXPECT_EQ(app->GetModelInfoDlg(), dialog) << "one dialog for the whole run";
  EXPECT_TRUE(dialog->IsWindowVisible());
  EXPECT_EQ(dialog->GetActivePage(), static_cast<controls::CStackedPage*>(dialog->GetStatisticsPage()));

  // The toolbar's button always shows it.
  Command(CViewerApp::kModelInfoDisplayCommand);
  Command(CViewerApp::kModelInfoDisplayCommand);
  EXPECT_TRUE(dialog->IsWindowVisible());
}

// Counts its runs. Constructing it with an id is enough for the registry to find it, as the test
// below reaches it by number without any further call.
class NotedCommand : public CCommand {
 public:
  explicit NotedCommand(int32_t id) : CCommand(id) {}
  void Execute() override { ++runs; }
  int runs = 0;
};

TEST_F(ViewerAppCommandsTest, RunTimeCommandsRunThroughTheRegistry) {
  // Allocated with new and not deleted here: its lifetime ends through the command's own release
  // and the registry. The pointer must therefore not be followed after the idle turn below.
  auto* command = new NotedCommand(50007);
  ASSERT_TRUE(Command(50007));
  EXPECT_EQ(command->runs, 1);
  // The flags show up in the command's update: kGrayed makes it disabled and kChecked gives a
  // check of 1.
  command->SetFlags(CCommand::kGrayed | CCommand::kChecked);
  mfc::CCmdUI ui(50007);
  ui.DoUpdate(app.get(), false);
  EXPECT_FALSE(ui.IsEnabled());
  EXPECT_EQ(ui.GetCheck(), 1);

  // A release deferred during a message is settled at the next idle turn.
  CommandQueue::Post(50007, true);
  CCommand* held = CommandQueue::Lookup(50007);
  EXPECT_EQ(held, command) << "registered until the idle turn";
  if (held != nullptr) held->Release();
  // The idle turn carries out the postponed release. Before it Lookup still finds the command, and
  // afterwards it gives null.
  app->OnIdle(0);
  EXPECT_EQ(CommandQueue::Lookup(50007), nullptr);
  // The registry is shared by the whole program, so it is emptied for the tests that follow.
  CommandQueue::DeleteAll();
}

TEST_F(ViewerAppCommandsTest, AboutBoxShowsTheVersion) {
  ASSERT_TRUE(Command(CViewerApp::kAboutCommand));
  ASSERT_FALSE(backend.Dialogs().empty());
  // The dialog has already ended when Command returns, so its caption and texts are read from what
  // the backend recorded while it was shown.
  const auto& shown = backend.Dialogs().back();
  EXPECT_EQ(shown.dialogId, CAboutDlg::kTemplateId);
  EXPECT_EQ(shown.caption, mirova_ustring(u"About Vellomar Viewer"));
  EXPECT_EQ(shown.shownTexts.at(CAboutDlg::kVersionLine), mirova_ustring(u"Version: 21.1.332 64-bit"));
}

TEST_F(ViewerAppCommandsTest, AboutLinksOpenAWebAddressOrTheInstalledFiles) {
  testing::ScopedDataFileOpener data;
  mfc::CWnd* main = app->GetMainWnd();
  const fs::path eula = ProgramFolder() / "eula.html";  // written by the fixture
  const fs::path credits = ProgramFolder() / "opensourcecredits.html";
  // One row gives the data file's line, which installed pages exist, and the targets expected from
  // them. An empty licence text means that the link has no target.
  struct Case {
    const char* name;
    const char* dataLine;  // null: no data file
    bool eulaInstalled;
    bool creditsInstalled;
    const char* licence;  // null: the installed agreement
    bool credits;
  };
  // The script and file addresses are refused and fall back to the installed agreement. The https
  // address is taken whether or not that agreement is installed. With neither an address nor an
  // installed page the link stays empty.
  const Case cases[] = {
      {"no data files", nullptr, true, false, nullptr, false},
      {"script address", "EULA_VIEWER=javascript:alert(1)", true, false, nullptr, false},
      {"file address", "EULA_VIEWER=file:///etc/passwd", true, false, nullptr, false},
      {"both", "EULA_VIEWER=https://legal.test/eula", true, true, "https://legal.test/eula", true},
      {"no address, nothing installed", "EULA_VIEWER=", false, false, "", false},
      {"address, nothing installed", "EULA_VIEWER=https://legal.test/eula", false, false, "https://legal.test/eula",
       false},
  };
  mirova::testing::RecordingLauncher launcher;
  // A multiset, because rows share targets: the installed agreement is expected three times and
  // the web address twice. With the credits page that makes six runs, compared without regard to
  // their order.
  std::multiset<std::string> opened;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file written for one row is still there for the next, so the row without a data file has
    // to come first.
    if (c.dataLine != nullptr) {
      ASSERT_TRUE(data.WriteDataFile(c.dataLine));
    }
    // Both pages are written or removed in every row, since the files left by the row before would
    // otherwise decide the result.
    if (c.eulaInstalled) {
      ASSERT_TRUE(mirova::testing::WriteFile(eula, "<p>terms</p>"));
    } else {
      fs::remove(eula);
    }
    if (c.creditsInstalled) {
      ASSERT_TRUE(mirova::testing::WriteFile(credits, "<p>thanks</p>"));
    } else {
      fs::remove(credits);
    }
    const std::string licence = c.licence != nullptr ? c.licence : eula.string();
    // Made after the row's files are in place, as its links get their targets from them.
    CAboutDlg about(U(ProgramFolder()));
    ASSERT_TRUE(about.Create(CAboutDlg::kTemplateId, main));
    EXPECT_EQ(about.GetDlgItem(CAboutDlg::kLicenceLink), &about.GetLicenceLink());
    EXPECT_EQ(about.GetLicenceLink().GetUrl(), mirova_ustring(licence));
    EXPECT_EQ(about.GetCreditsLink().GetUrl(), c.credits ? U(credits) : mirova_ustring());
    // A click on each link's text opens its target through the desktop's
    // opener; a refused (empty) target opens nothing.
    for (mirova::controls::CHyperlinkStatic* link : {&about.GetLicenceLink(), &about.GetCreditsLink()})
      backend.InjectMouse(link->m_hWnd, mfc::WM_LBUTTONDOWN, mfc::CPoint(2, 2), 1);
    if (!licence.empty()) opened.insert(licence + "\n");
    if (c.credits) opened.insert(credits.string() + "\n");
    about.DestroyWindow();
  }
  EXPECT_EQ(launcher.Runs(opened.size()), opened);
  // Asks for a seventh run and must still get six, so the empty targets started nothing.
  EXPECT_EQ(launcher.Runs(opened.size() + 1).size(), opened.size()) << "a refused target was opened";
}

// What start-up joins across the layers: the main view hands the focus
// window to the frame's trays (a slid-out auto-hidden tray slides back in
// and the frame takes the focus), and the panel grips draw their line.
TEST_F(ViewerAppCommandsTest, StartUpJoinsTheViewToTheTraysAndTheGripsToTheirLine) {
  EXPECT_NE(CPanelResizer::GetFeedback(), nullptr);
  auto* frame = dynamic_cast<CMainFrame*>(app->GetMainWnd());
  ASSERT_NE(frame, nullptr);
  auto* view = dynamic_cast<CViewerView*>(frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  CDockingTray* tray = frame->GetTrayManager().GetTray(0);
  ASSERT_NE(tray, nullptr);
  // Auto-hide has to be on before the tray is slid out, and the state is asserted so that the
  // slide back in below is a real change.
  tray->SetAutoHideMode(true);
  tray->Slide(true, false);
  ASSERT_EQ(tray->GetSlide(), mfc::PaneSlide::kOut);
  // The focus is placed inside the tray first. Closing the tray then has to move it, which the
  // last check relies on.
  tray->GetDialog().SetFocus();
  view->CloseSlidingTrays();
  EXPECT_EQ(tray->GetSlide(), mfc::PaneSlide::kIn);
  EXPECT_FALSE(tray->IsWindowVisible());
  EXPECT_EQ(mfc::CWnd::GetFocus(), view) << "the frame passes the focus on to its view";
}

}  // namespace
}  // namespace mirova::viewer
