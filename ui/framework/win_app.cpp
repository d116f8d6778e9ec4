#include "ui/framework/win_app.h"

#include "ui/framework/message_loop.h"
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
    if (window != nullptr && window->GetTopLevelParent() != mainWnd) return mainWnd->PreTranslateMessage(msg);
  }
  return false;
}

bool CWinThread::OnIdle(long count) {
  if (count <= 0 && m_pMainWnd != nullptr && m_pMainWnd->m_hWnd != nullptr)
    m_pMainWnd->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
  return count <= 0;
}

bool CWinThread::DeliverMessage(const MSG& message) {
  MSG msg = message;
  const bool dispatch = !PreTranslateMessage(&msg);
  if (dispatch) DispatchMessage(msg);
  RunIdle();
  return dispatch;
}

void CWinThread::RunIdle() {
  for (long count = 0; count < kMaxIdleCount && OnIdle(count); ++count) {
  }
}

CWinApp::CWinApp(const utils::mirova_ustring& appName) : m_pszAppName(appName) {
  if (g_app == nullptr) g_app = this;
}

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

bool CWinApp::OnIdle(long count) { return CWinThread::OnIdle(count); }

CWinApp* AfxGetApp() { return g_app; }
CWinThread* AfxGetThread() { return g_app; }
CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->GetMainWnd() : nullptr; }

LRESULT DispatchMessage(const MSG& msg) {
  if (msg.message == WM_TIMER && msg.lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg.lParam);
    proc(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
    return 0;
  }
  CWnd* window = CWnd::FromHandle(msg.hwnd);
  return window != nullptr ? window->WindowProc(msg.message, msg.wParam, msg.lParam) : 0;
}

bool AfxDeliverMessage(const MSG& message) {
  if (CWinThread* thread = AfxGetThread(); thread != nullptr) return thread->DeliverMessage(message);
  MSG msg = message;
  if (CWnd::WalkPreTranslateTree(nullptr, &msg)) return false;
  DispatchMessage(msg);
  return true;
}

}  // namespace mirova::mfc
