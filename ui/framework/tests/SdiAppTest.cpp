/*
 * Drives a small single-document application through a recording backend and checks how its frame,
 * view and document work together. The fixture starts the app, makes a first document and hands
 * the tests pointers to the three objects. Injected commands and input enter through the frame or
 * view window, and the handlers that run leave entries in a shared log, which the tests compare in
 * order. File tests work in a temporary folder that also serves as the configuration folder, so a
 * recent-file list can be stored and read back. The last test builds its own app and feeds
 * argument lists to the command-line parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSdiApp.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/command_line_info.h"
#include "ui/framework/menu.h"
#include "ui/framework/recent_file_list.h"
#include "ui/framework/recording_backend.h"

namespace mirova::mfc {
namespace {

using testapp::Log;
using testapp::TestApp;
using testapp::TestDoc;
using testapp::TestFrame;
using testapp::TestView;

class SdiAppTest : public ::testing::Test {
 protected:
  // The order matters: OnFileNew needs an initialised app, and the view and document can be found
  // only through the main window it leaves behind. The log is cleared first because it is shared
  // between tests, and again at the end so that a test sees only its own entries.
  void SetUp() override {
    Log().clear();
    ASSERT_TRUE(app.InitInstance());
    app.OnFileNew();
    // These pointers are looked up once and not refreshed. Tests that close the frame look only at
    // the app afterwards.
    frame = DynamicDowncast<TestFrame>(app.m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    view = DynamicDowncast<TestView>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    doc = DynamicDowncast<TestDoc>(view->GetDocument());
    ASSERT_NE(doc, nullptr);
    Log().clear();
  }
  // Runs the command through the frame as a menu item would.
  std::vector<std::string> Route(uint32_t id) {
    // Clearing first makes the returned list hold just the handlers this one command reached; an
    // empty list means that nothing ran.
    Log().clear();
    backend.InjectCommand(frame->m_hWnd, id);
    return Log();
  }

  testing::TempDir temp;
  // Must follow temp, whose path it reads, and precede app, so that the setting is in force for
  // the app's whole life. Members are destroyed in reverse, so the app goes before the variable is
  // restored and the folder is removed.
  testing::ScopedEnvironment config{"XDG_CONFIG_HOME", temp.path().c_str()};
  RecordingBackend backend;
  TestApp app;
  TestFrame* frame = nullptr;
  TestView* view = nullptr;
  TestDoc* doc = nullptr;
};

TEST_F(SdiAppTest, NewDocumentMakesFrameViewAndDocumentOnce) {
  EXPECT_EQ(view->initialUpdates, 1);
  EXPECT_EQ(doc->GetTitle(), u"Untitled");
  EXPECT_EQ(frame->GetWindowText(), u"Untitled - Test App");
  EXPECT_TRUE(frame->IsWindowVisible());
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  // SetUp cleared the log, so the single "doc:delete" below comes from this second call: the
  // document is emptied and shown anew, not replaced. That is also why the view counts a second
  // initial update.
  app.OnFileNew();  // the one document is reused
  EXPECT_EQ(app.m_pMainWnd, frame);
  EXPECT_EQ(frame->GetActiveView(), view);
  EXPECT_EQ(view->GetDocument(), doc);
  EXPECT_EQ(view->initialUpdates, 2);
  EXPECT_EQ(Log(), (std::vector<std::string>{"doc:delete"}));
}

TEST_F(SdiAppTest, CommandRouteGoesViewDocumentFrameApplication) {
  struct Case {
    uint32_t id;
    std::vector<std::string> ran;
  };
  // An entry names the handler's level and the number of the command. kAllLevels is answered by
  // the view alone because the first level with a handler ends the route, and kNobody leaves the
  // log empty.
  const Case cases[] = {
      {testapp::kAllLevels, {"view:1"}},     {testapp::kFromDocument, {"doc:2"}},
      {testapp::kFromFrame, {"frame:3"}},    {testapp::kAppOnly, {"app:4"}},
      {testapp::kNobody, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Route(c.id), c.ran) << c.id;

  testapp::ExtraTarget extra;
  // The extra target is asked before the view, so "extra:1" replaces the "view:1" seen above.
  frame->SetFirstCommandTarget(&extra);
  EXPECT_EQ(Route(testapp::kAllLevels), (std::vector<std::string>{"extra:1"}));
  // The frame outlives the local target, so its pointer has to be taken back before the test ends.
  frame->SetFirstCommandTarget(nullptr);

  // Without an active view neither the view nor its document is asked.
  frame->SetActiveView(nullptr);
  EXPECT_EQ(Route(testapp::kAllLevels), (std::vector<std::string>{"frame:1"}));
  // The frame has a handler for this command too, which the document hid while the view was
  // active.
  EXPECT_EQ(Route(testapp::kFromDocument), (std::vector<std::string>{"frame:2"}));
  frame->SetActiveView(view);
}

TEST_F(SdiAppTest, UpdateHandlersReachedThroughTheFrameGateTheCommand) {
  // The view's check value must come back through the whole route: 0 is unchecked, 1 checked and 2
  // indeterminate.
  for (int check : {0, 1, 2}) {
    view->check = check;
    CCmdUI ui(testapp::kAllLevels);
    EXPECT_TRUE(ui.DoUpdate(frame, true));
    EXPECT_EQ(ui.GetCheck(), check);
    EXPECT_TRUE(ui.IsEnabled());
  }
  CCmdUI appOnly(testapp::kAppOnly);  // no update handler, but a command handler at the end of the route
  // DoUpdate tells whether an update handler answered, which is a separate matter from the enabled
  // state. The item stays enabled here because a command handler exists, while kNobody below has
  // neither and is disabled.
  EXPECT_FALSE(appOnly.DoUpdate(frame, true));
  EXPECT_TRUE(appOnly.IsEnabled());
  CCmdUI nobody(testapp::kNobody);
  nobody.DoUpdate(frame, true);
  EXPECT_FALSE(nobody.IsEnabled());

  view->enable = false;  // a disabled menu command does not run
  // The same command gave "view:1" while enabled, so the empty log shows that the update handler
  // is consulted before the command is run.
  EXPECT_TRUE(Route(testapp::kAllLevels).empty());
}

// A bar of the frame that brings its one button up to date while idle.
class ToolBar : public CWnd {
 public:
  // Kept as a member so that the state set during idle work can still be read after the message
  // has been handled.
  CCmdUI button{testapp::kAllLevels};
  int updates = 0;
  LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM) {
    ++updates;
    // The update starts at the parent frame and so takes the command route to the active view,
    // whose check and enable values end up in the button.
    button.DoUpdate(GetParent(), true);
    return 0;
  }
  MIROVA_DECLARE_MESSAGE_MAP()
};

MIROVA_BEGIN_MESSAGE_MAP(ToolBar, CWnd)
  MIROVA_ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
MIROVA_END_MESSAGE_MAP()

TEST_F(SdiAppTest, IdleWorkUpdatesTheBarsOfTheMainWindow) {
  ToolBar bar;
  ASSERT_TRUE(bar.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 100, 20}, frame, 59392));
  view->check = 2;
  view->enable = false;
  // The mouse move itself is of no interest; handling it is what sets off the idle work that
  // reaches the bar.
  backend.InjectMouse(view->m_hWnd, WM_MOUSEMOVE, {1, 1}, 0);
  EXPECT_EQ(bar.updates, 1);  // at idle count 0 only
  EXPECT_EQ(bar.button.GetCheck(), 2);
  EXPECT_FALSE(bar.button.IsEnabled());
}

TEST_F(SdiAppTest, IdleCountsRestartAfterEachMessage) {
  backend.InjectMouse(view->m_hWnd, WM_MOUSEMOVE, {1, 1}, 0);
  // With the test app's default stop value one message is followed by three idle passes, yet the
  // bar in the test above was updated just once.
  EXPECT_EQ(app.idleCounts, (std::vector<long>{0, 1, 2}));
  app.idleCounts.clear();
  // Ends the idle work after its first pass. The key press must then record 0 and not 3, since the
  // count starts afresh with the message.
  app.idleStop = 0;
  backend.InjectKeyDown(view->m_hWnd, 'A');
  EXPECT_EQ(app.idleCounts, (std::vector<long>{0}));
}

TEST_F(SdiAppTest, OpeningReusesTheDocumentAndFailedOpenKeepsIt) {
  const std::string path = (temp / "model.qdx").string();
  ASSERT_TRUE(testing::WriteFile(path, "x"));
  // Sets up the recent-file list, with room for four names, before the first file is opened; the
  // counts below depend on it.
  app.LoadStdProfileSettings(4);
  CDocument* opened = app.OpenDocumentFile(utils::mirova_ustring(path));
  EXPECT_EQ(opened, doc);
  EXPECT_EQ(doc->GetPathName(), utils::mirova_ustring(path));
  EXPECT_EQ(doc->GetTitle(), u"model.qdx");
  EXPECT_EQ(doc->contents, utils::mirova_ustring(path));
  // One initial update came from the new document in SetUp and one from this open.
  EXPECT_EQ(view->initialUpdates, 2);
  ASSERT_EQ(app.m_pRecentFileList->GetCount(), 1);

  // A failed open returns null and must leave the path, the active document and the recent-file
  // list as they were.
  EXPECT_EQ(app.OpenDocumentFile(utils::mirova_ustring((temp / "missing.qdx").string())), nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  EXPECT_EQ(doc->GetPathName(), utils::mirova_ustring(path));  // untouched by the failed open
  EXPECT_EQ(app.m_pRecentFileList->GetCount(), 1);

  // Opening files may already have caused updates, so the count starts from zero for the two calls
  // below.
  view->updates = 0;
  doc->UpdateAllViews(nullptr, 7);
  EXPECT_EQ(view->updates, 1);
  EXPECT_EQ(view->lastHint, 7);
  doc->UpdateAllViews(view, 8);
  EXPECT_EQ(view->updates, 1);  // the sender is left out
}

TEST_F(SdiAppTest, RecentFileListKeepsFourNewestFirstAndDropsWhatNoLongerOpens) {
  app.SetRegistryKey(u"Mirova Test");
  app.LoadStdProfileSettings(4);
  std::vector<std::string> paths;
  // Five opens into four places push out m0, leaving m4, m3, m2, m1 from newest to oldest.
  for (int i = 0; i < 5; ++i) {
    paths.push_back((temp / ("m" + std::to_string(i) + ".qdx")).string());
    ASSERT_TRUE(testing::WriteFile(paths.back(), "x"));
    ASSERT_NE(app.OpenDocumentFile(utils::mirova_ustring(paths.back())), nullptr);
  }
  // Reopening m2 turns the order into m2, m4, m3, m1, which the indexes below check.
  app.OpenDocumentFile(utils::mirova_ustring(paths[2]));  // moves up, no duplicate
  CRecentFileList& list = *app.m_pRecentFileList;
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list[0], utils::mirova_ustring(paths[2]));
  EXPECT_EQ(list[1], utils::mirova_ustring(paths[4]));
  EXPECT_EQ(list[3], utils::mirova_ustring(paths[1]));
  EXPECT_THROW(list[4], std::invalid_argument);

  std::filesystem::remove(paths[4]);
  // Index 1 is m4, whose file has just been removed. The open fails and the entry is dropped, so
  // m3 moves up from index 2 to 1.
  Route(ID_FILE_MRU_FILE1 + 1);  // the entry for paths[4]
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list[1], utils::mirova_ustring(paths[3]));
  // Three entries are left with indexes 0 to 2, so offset 3 is past the end although its command
  // lies within the four reserved at the start.
  EXPECT_THROW(app.OnOpenRecentFile(ID_FILE_MRU_FILE1 + 3), std::invalid_argument);

  // The list must be in the profile by the time this returns. The second app uses the same key and
  // reads the three names back, with the newest stored as File1 because the stored names count
  // from one.
  app.ExitInstance();
  TestApp again;
  again.SetRegistryKey(u"Mirova Test");
  again.LoadStdProfileSettings(4);
  ASSERT_EQ(again.m_pRecentFileList->GetCount(), 3);
  EXPECT_EQ((*again.m_pRecentFileList)[0], utils::mirova_ustring(paths[2]));
  EXPECT_EQ(again.GetProfileString(u"Recent File List", u"File1"), utils::mirova_ustring(paths[2]));
}

TEST_F(SdiAppTest, TheFileMenuListsTheRecentFilesInPlaceOfItsEntry) {
  app.SetRegistryKey(u"Mirova Test");
  app.LoadStdProfileSettings(4);
  CMenu menu;
  menu.AppendMenu(MF_STRING, ID_FILE_NEW, u"&New");
  menu.AppendMenu(MF_STRING, ID_FILE_MRU_FILE1, u"Recent File");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, ID_APP_EXIT, u"E&xit");
  // Writes an item as its id and text, with a dash between them when it is greyed. A separator has
  // id 0 and no text and so becomes "0 ".
  auto items = [&menu] {
    std::vector<std::string> texts;
    for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
      const bool greyed = (menu.GetMenuState(i) & MF_GRAYED) != 0;
      texts.push_back(std::to_string(menu.GetMenuItemID(i)) + (greyed ? " - " : " ") + menu.GetMenuString(i).ToUtf8());
    }
    return texts;
  };
  // Stands for the opening of the menu: the entries are brought up to date by way of the frame.
  menu.UpdateItems(frame);
  EXPECT_EQ(items(), (std::vector<std::string>{"57600 &New", "57616 - Recent File", "0 ", "57665 E&xit"}))
      << "no file yet: the entry stays, greyed";

  // The ampersand in the folder name is deliberate, since a single one in menu text marks the
  // access key and must be doubled to be shown.
  const std::filesystem::path folder = temp / "R&D";
  std::filesystem::create_directories(folder);
  const std::string a = (folder / "a.qdx").string();
  const std::string b = (folder / "b.qdx").string();
  ASSERT_TRUE(testing::WriteFile(a, "x"));
  ASSERT_TRUE(testing::WriteFile(b, "x"));
  ASSERT_NE(app.OpenDocumentFile(utils::mirova_ustring(a)), nullptr);
  ASSERT_NE(app.OpenDocumentFile(utils::mirova_ustring(b)), nullptr);
  const std::string shownB = app.m_pRecentFileList->GetDisplayName(0).ToUtf8();
  // The display name may or may not carry folders, so only the part after the last slash is
  // compared.
  EXPECT_EQ(shownB.rfind('/') != std::string::npos ? shownB.substr(shownB.rfind('/') + 1) : shownB, "b.qdx");
  auto menuText = [](std::string name) {
    // Doubles the ampersands. In "R&D" one is found at 1, the text becomes "R&&D" and the search
    // goes on at 3, past both, so the inserted one is not doubled again.
    for (size_t at = name.find('&'); at != std::string::npos; at = name.find('&', at + 2)) name.insert(at, "&");
    return name;
  };
  menu.UpdateItems(frame);
  menu.UpdateItems(frame);  // a second opening shows the same entries, not twice as many
  EXPECT_EQ(items(), (std::vector<std::string>{
                         "57600 &New", "57616 &1 " + menuText(shownB),
                         "57617 &2 " + menuText(app.m_pRecentFileList->GetDisplayName(1).ToUtf8()), "0 ",
                         "57665 E&xit"}));

  std::filesystem::remove(b);
  // The first entry is b, which no longer exists, so choosing it removes it. The menu shrinks from
  // five items to four, and a takes over the first recent-file id.
  Route(ID_FILE_MRU_FILE1);
  menu.UpdateItems(frame);
  EXPECT_EQ(menu.GetMenuItemCount(), 4);
  EXPECT_EQ(menu.GetMenuItemID(1), ID_FILE_MRU_FILE1);
  EXPECT_NE(menu.GetMenuString(1).ToUtf8().find("a.qdx"), std::string::npos);

  // A path relative to the working folder is kept as the file it names.
  app.m_pRecentFileList->Add(u"relative.qdx");
  EXPECT_EQ((*app.m_pRecentFileList)[0].ToUtf8(), (std::filesystem::current_path() / "relative.qdx").string());
  EXPECT_EQ(app.m_pRecentFileList->GetDisplayName(0), utils::mirova_ustring(u"relative.qdx"));
}

TEST_F(SdiAppTest, ExitClosesTheMainWindowAsItsCloseButtonDoes) {
  Route(ID_APP_EXIT);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // The window was closed before the loop was entered, and Run must still return instead of
  // waiting for messages.
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.GetFirstDocTemplate()->GetOnlyDocument(), nullptr);
}

TEST_F(SdiAppTest, ClosingTheFrameClosesTheDocumentAndEndsTheLoop) {
  // Posted and not sent, so the window closes inside Run and the quit is met by the loop itself.
  frame->PostMessage(WM_CLOSE);
  frame->PostMessage(WM_USER);  // after the quit: never delivered
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(app.GetFirstDocTemplate()->GetOnlyDocument(), nullptr);
  EXPECT_EQ(Log(), (std::vector<std::string>{"doc:delete"}));
}

TEST(CommandLineTest, FlagsFileNamesAndEmptyArguments) {
  struct Case {
    std::vector<utils::mirova_ustring> args;
    CCommandLineInfo::ShellCommand command;
    utils::mirova_ustring file;
  };
  // A leading slash may begin a flag or an absolute path: "/lang" is a flag, while "/m.qdx" and
  // "/home/u/m.qdx" are files. The first file name wins, and empty arguments are passed over, so
  // alone they still mean a new document.
  const Case cases[] = {
      {{}, CCommandLineInfo::FileNew, u""},
      {{u"model.qdx"}, CCommandLineInfo::FileOpen, u"model.qdx"},
      {{u"/lang", u"de", u"model.qdx"}, CCommandLineInfo::FileOpen, u"de"},  // the framework alone sees no values
      {{u"-slideshow"}, CCommandLineInfo::FileNew, u""},
      {{u""}, CCommandLineInfo::FileNew, u""},
      {{u"", u"b.qdx"}, CCommandLineInfo::FileOpen, u"b.qdx"},
      {{u"a.qdx", u"b.qdx"}, CCommandLineInfo::FileOpen, u"a.qdx"},
      {{u"/home/u/m.qdx"}, CCommandLineInfo::FileOpen, u"/home/u/m.qdx"},
      {{u"/m.qdx"}, CCommandLineInfo::FileOpen, u"/m.qdx"},
      {{u"/lang", u"/tmp/x.qdx"}, CCommandLineInfo::FileOpen, u"/tmp/x.qdx"},
  };
  RecordingBackend backend;
  TestApp app;
  for (const Case& c : cases) {
    // A fresh object for each case, because a file name once taken is not replaced by a later one.
    CCommandLineInfo info;
    app.ParseCommandLine(info, c.args);
    EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.size();
    EXPECT_EQ(info.m_strFileName, c.file);
  }

  // What a derived parser receives: the text without "/" or "-", the flag, the last mark.
  struct Recorder : CCommandLineInfo {
    std::vector<std::string> seen;
    void ParseParam(const utils::mirova_ustring& p, bool flag, bool last) override {
      seen.push_back(p.ToUtf8() + (flag ? " flag" : "") + (last ? " last" : ""));
      // The base class still has to see the argument, or "x y" would not turn the command into
      // FileOpen as checked below.
      CCommandLineInfo::ParseParam(p, flag, last);
    }
  } recorder;
  // The program name is counted in the 5 but not passed on. A lone "-" arrives as an empty flag,
  // and "--z" loses only its first dash.
  const char* argv[] = {"viewer", "/lang", "-", "x y", "--z"};
  app.ParseCommandLine(recorder, 5, argv);
  EXPECT_EQ(recorder.seen, (std::vector<std::string>{"lang flag", " flag", "x y", "-z flag last"}));
  EXPECT_EQ(recorder.m_nShellCommand, CCommandLineInfo::FileOpen);
}

}  // namespace
}  // namespace mirova::mfc
