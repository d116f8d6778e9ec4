/*
 * Runs the application object: start-up commands, the message path, idle work, document templates,
 * the recent file list and the stored profile. A message reaches AfxDeliverMessage, which passes
 * it to the registered application's DeliverMessage; there it is translated, dispatched if nobody
 * took it, and followed by idle updates. The free Afx functions read one global pointer, set by
 * the first ordinary CWinApp constructed and cleared by that object's destructor.
 */
#include "ui/framework/win_app.h"

#include "ui/framework/printing.h"

#include <stdexcept>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_line_info.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/message_loop.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/recent_file_list.h"
#include "ui/framework/messages.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {
CWinApp* g_app = nullptr;
}  // namespace

MIROVA_IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)
MIROVA_IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

bool CWinThread::InitInstance() { return false; }

int CWinThread::ExitInstance() { return exitCode_; }

int CWinThread::Run() {
  IWindowBackend* backend = AfxGetWindowBackend();
  // Without a window backend there is no loop to run; the exit code is 0 and ExitInstance is still
  // called, so its clean-up happens either way.
  exitCode_ = backend != nullptr ? backend->RunMessageLoop() : 0;
  return ExitInstance();
}

bool CWinThread::PreTranslateMessage(MSG* msg) {
  if (msg == nullptr) return false;
  CWnd* mainWnd = GetMainWnd();
  if (CWnd::WalkPreTranslateTree(mainWnd != nullptr ? mainWnd->m_hWnd : nullptr, msg)) return true;
  // A window outside the main window's tree still gets the main window's translation.
  if (mainWnd != nullptr && mainWnd->m_hWnd != nullptr) {
    CWnd* window = CWnd::FromHandle(msg->hwnd);
    // Windows under the main window are left out because the walk above, which ends at the main
    // window, has covered them.
    if (window != nullptr && window->GetTopLevelParent() != mainWnd) return mainWnd->PreTranslateMessage(msg);
  }
  return false;
}

bool CWinThread::OnIdle(long count) {
  if (count <= 0 && m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) {
    // Toolbars, status bars and frames bring their command states up to date.
    m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
    // Handlers of the first message can close the main window and clear the pointer, so it is
    // tested again.
    if (m_pMainWnd != nullptr) m_pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, true);
  }
  // True asks for another round. With this base version RunIdle calls it with 0, which does the
  // updates, then with 1, which does nothing and ends the loop; an override can ask for more, up
  // to kMaxIdleCount.
  return count <= 0;
}

bool CWinThread::DeliverMessage(const MSG& message) {
  // Translation gets a pointer it may write through, so it works on a copy, and the dispatch below
  // sees any change it made.
  MSG msg = message;
  const bool dispatch = !PreTranslateMessage(&msg);
  if (dispatch) DispatchMessage(msg);
  // Idle work follows each message, also one that translation consumed, as that may have changed
  // command states too.
  RunIdle();
  return dispatch;
}

void CWinThread::RunIdle() {
  for (long count = 0; count < kMaxIdleCount && OnIdle(count); ++count) {
  }
}

CWinApp::CWinApp(const utils::mirova_ustring& appName) : m_pszAppName(appName), m_pszProfileName(appName) {
  // The first application wins; one built later does not replace it. The LibraryApp constructor
  // leaves the pointer alone altogether.
  if (g_app == nullptr) g_app = this;
}

CWinApp::CWinApp(const utils::mirova_ustring& appName, LibraryApp)
    : m_pszAppName(appName), m_pszProfileName(appName) {}

CWinApp::~CWinApp() {
  // Documents and their frames go before the templates that made them.
  CloseAllDocuments(true);
  if (m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr) m_pMainWnd->DestroyWindow();
  templates_.clear();
  // Cleared last, so that AfxGetApp still answers while documents and windows are torn down. The
  // test keeps a library application from unregistering the real one.
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::OnIdle(long count) { return CWinThread::OnIdle(count); }

int CWinApp::ExitInstance() {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->WriteList(*this);
  return CWinThread::ExitInstance();
}

void CWinApp::AddDocTemplate(CDocTemplate* docTemplate) {
  // The list takes ownership and deletes the template with the application, so it must come from
  // new and be added only once.
  if (docTemplate != nullptr) templates_.emplace_back(docTemplate);
}

CDocTemplate* CWinApp::GetFirstDocTemplate() const { return templates_.empty() ? nullptr : templates_.front().get(); }

CDocument* CWinApp::OpenDocumentFile(const utils::mirova_ustring& path) {
  // Only the first template added is asked, for opening as well as for new documents, so the order
  // of AddDocTemplate calls matters.
  CDocTemplate* docTemplate = GetFirstDocTemplate();
  return docTemplate != nullptr ? docTemplate->OpenDocumentFile(&path, true) : nullptr;
}

void CWinApp::CloseAllDocuments(bool endSession) {
  for (const auto& docTemplate : templates_) docTemplate->CloseAllDocuments(endSession);
}

void CWinApp::OnFileNew() {
  if (CDocTemplate* docTemplate = GetFirstDocTemplate()) docTemplate->OpenDocumentFile(nullptr, true);
}

bool CWinApp::OnOpenRecentFile(uint32_t id) {
  if (m_pRecentFileList == nullptr) throw std::invalid_argument("no recent file list");
  // Menu ids run on from ID_FILE_MRU_FILE1, so that id plus 2 means index 2, the third entry.
  const int index = static_cast<int>(id) - static_cast<int>(ID_FILE_MRU_FILE1);
  const utils::mirova_ustring path = (*m_pRecentFileList)[index];  // throws outside the list
  // A file that no longer opens is dropped from the list; the command still counts as handled.
  if (OpenDocumentFile(path) == nullptr) m_pRecentFileList->Remove(index);
  return true;
}

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* cmdUI) {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->UpdateMenu(cmdUI);
  else if (cmdUI != nullptr) cmdUI->Enable(false);
}

void CWinApp::OnAppExit() {
  // Goes through the main window's own close handling, which can still refuse, instead of stopping
  // the loop directly.
  if (m_pMainWnd != nullptr) m_pMainWnd->SendMessage(WM_CLOSE);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, int argc, const char* const* argv) {
  std::vector<utils::mirova_ustring> args;
  // Starts at 1 to leave out the program name; a null argument becomes an empty one, which keeps
  // the positions and the last-argument mark right.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  ParseCommandLine(info, args);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, const std::vector<utils::mirova_ustring>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const utils::mirova_ustring& arg = args[i];
    const bool flag = IsCommandLineFlag(arg);
    // A flag is passed on without its first character, so -x arrives as x. The last argument is
    // marked, letting the parser finish its work there.
    info.ParseParam(flag ? utils::mirova_ustring(arg.substr(1)) : arg, flag, i + 1 == args.size());
  }
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      // OnFileNew reports nothing, so success is judged by whether a main window exists.
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
      return true;
    default:
      return false;
  }
}

void CWinApp::LoadStdProfileSettings(int maxMRU) {
  if (maxMRU <= 0) return;
  recentFiles_ = std::make_unique<CRecentFileList>(0, u"Recent File List", u"File%d", maxMRU);
  // A plain pointer to the list that recentFiles_ owns; it stays null until this runs with a
  // positive size, and the methods using it test for that.
  m_pRecentFileList = recentFiles_.get();
  m_pRecentFileList->ReadList(*this);
}

void CWinApp::AddToRecentFileList(const utils::mirova_ustring& path) {
  if (m_pRecentFileList != nullptr) m_pRecentFileList->Add(path);
}

ProfileStore& CWinApp::Profile() {
  // Made on first use with the key and name held at that moment. Changing those members later does
  // not move the store; SetRegistryKey does that.
  if (profile_ == nullptr) {
    profile_ = std::make_unique<ProfileStore>();
    profile_->SetLocation(m_pszRegistryKey, m_pszProfileName);
  }
  return *profile_;
}

bool CWinApp::SetRegistryKey(const utils::mirova_ustring& key) {
  m_pszRegistryKey = key;
  // Any profile name set earlier is replaced by the application name.
  m_pszProfileName = m_pszAppName;
  return Profile().SetLocation(m_pszRegistryKey, m_pszProfileName);
}

int CWinApp::GetProfileInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                           int defaultValue) {
  return Profile().GetInt(section, entry, defaultValue);
}

utils::mirova_ustring CWinApp::GetProfileString(const utils::mirova_ustring& section,
                                                const utils::mirova_ustring& entry,
                                                const utils::mirova_ustring& defaultValue) {
  return Profile().GetString(section, entry, defaultValue);
}

bool CWinApp::WriteProfileInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int value) {
  return Profile().WriteInt(section, entry, value);
}

bool CWinApp::WriteProfileString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                                 const utils::mirova_ustring& value) {
  return Profile().WriteString(section, entry, value);
}

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->GetMainWnd() : nullptr; }

LRESULT DispatchMessage(const MSG& msg) {
  // A timer with a procedure calls it directly and its window never sees the message. Whoever
  // builds a WM_TIMER must therefore put either 0 or a TIMERPROC in lParam, as RunDue does.
  if (msg.message == WM_TIMER && msg.lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
    proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
    return 0;
  }
  CWnd* window = CWnd::FromHandle(msg.hwnd);
  // A message for a window that is already gone is dropped with result 0.
  return window != nullptr ? window->WindowProc(msg.message, msg.wParam, msg.lParam) : 0;
}

bool AfxDeliverMessage(const MSG& message) {
  if (CWinThread* thread = AfxGetThread(); thread != nullptr) return thread->DeliverMessage(message);
  MSG msg = message;
  // With no application object there is no main window to stop the walk at, and no idle work
  // follows.
  if (CWnd::WalkPreTranslateTree(nullptr, &msg)) return false;
  DispatchMessage(msg);
  return true;
}

bool CWinApp::CreatePrinterDC(CDC& dc) {
  IPrintService* service = AfxGetPrintService();
  if (service == nullptr) return false;
  const PrinterInfo printer = service->DefaultPrinter();
  // An empty name means there is no default printer. Both failures return before dc is touched, so
  // the caller's object stays as it was.
  if (printer.name.empty()) return false;
  dc = CDC(nullptr, CRect(0, 0, printer.Caps().width, printer.Caps().height));
  dc.SetCaps(printer.Caps());
  dc.SetPrinting(true);
  return true;
}

}  // namespace mirova::mfc
