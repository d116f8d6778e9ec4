/*
 * Gives the framework's tests a document, view, frame and application whose message maps overlap
 * on the same command ids. A command handler only appends its own name to the shared log, so the
 * log shows which level of the route took a command. InitInstance ties the document, frame and
 * view classes together in one template and opens nothing itself. The log outlives a single test,
 * so a test that compares it must clear it first.
 */
#include "TestSdiApp.h"

#include "ui/framework/command_ids.h"
#include "ui/framework/cmd_ui.h"

namespace mirova::mfc::testapp {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

MIROVA_IMPLEMENT_DYNCREATE(TestDoc, CDocument)
MIROVA_BEGIN_MESSAGE_MAP(TestDoc, CDocument)
  MIROVA_ON_COMMAND(kAllLevels, OnCommand1)
  MIROVA_ON_COMMAND(kFromDocument, OnCommand2)
MIROVA_END_MESSAGE_MAP()

bool TestDoc::OnOpenDocument(const utils::mirova_ustring& path) {
  if (!CDocument::OnOpenDocument(path)) return false;
  // Stores the path itself, not the file's text, and only once the base has accepted it.
  contents = path;
  return true;
}

void TestDoc::DeleteContents() {
  Log().push_back("doc:delete");
  contents.clear();
}

MIROVA_IMPLEMENT_DYNCREATE(TestView, CView)
MIROVA_BEGIN_MESSAGE_MAP(TestView, CView)
  MIROVA_ON_COMMAND(kAllLevels, OnCommand1)
  MIROVA_ON_UPDATE_COMMAND_UI(kAllLevels, OnUpdate1)
MIROVA_END_MESSAGE_MAP()

void TestView::OnUpdate(CView* sender, intptr_t hint, CObject* hintObject) {
  // Both fields are set before the base runs, so they are current during anything it does.
  ++updates;
  lastHint = hint;
  CView::OnUpdate(sender, hint, hintObject);
}

void TestView::OnInitialUpdate() {
  ++initialUpdates;
  CView::OnInitialUpdate();
}

void TestView::OnUpdate1(CCmdUI* ui) {
  ui->Enable(enable);
  ui->SetCheck(check);
}

MIROVA_BEGIN_MESSAGE_MAP(ExtraTarget, CCmdTarget)
  MIROVA_ON_COMMAND(kAllLevels, OnCommand1)
MIROVA_END_MESSAGE_MAP()

MIROVA_IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)
MIROVA_BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
  MIROVA_ON_COMMAND(kAllLevels, OnCommand1)
  MIROVA_ON_COMMAND(kFromDocument, OnCommand2)
  MIROVA_ON_COMMAND(kFromFrame, OnCommand3)
MIROVA_END_MESSAGE_MAP()

MIROVA_BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  MIROVA_ON_COMMAND(kAllLevels, OnCommand1)
  MIROVA_ON_COMMAND(kFromDocument, OnCommand2)
  MIROVA_ON_COMMAND(kFromFrame, OnCommand3)
  MIROVA_ON_COMMAND(kAppOnly, OnCommand4)
  MIROVA_ON_COMMAND(ID_FILE_NEW, OnFileNew)
  MIROVA_ON_COMMAND_EX_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnOpenRecentFile)
  MIROVA_ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
  MIROVA_ON_COMMAND(ID_APP_EXIT, OnAppExit)
MIROVA_END_MESSAGE_MAP()

TestApp::TestApp() : CWinApp(u"Test App") {}

bool TestApp::InitInstance() {
  AddDocTemplate(new CSingleDocTemplate(128, MIROVA_RUNTIME_CLASS(TestDoc), MIROVA_RUNTIME_CLASS(TestFrame),
                                        MIROVA_RUNTIME_CLASS(TestView)));
  return true;
}

bool TestApp::OnIdle(long count) {
  idleCounts.push_back(count);
  // The base's answer is dropped: idleStop alone decides. With 2, counts 0 and 1 answer true and
  // count 2 answers false.
  CWinApp::OnIdle(count);
  return count < idleStop;
}

}  // namespace mirova::mfc::testapp
