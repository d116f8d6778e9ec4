// The user-interface thread and the application object: start-up, the message loop, idle work.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/cmd_target.h"
#include "ui/framework/win_types.h"

namespace mirova::mfc {

class CWnd;

class CWinThread : public CCmdTarget {
  MIROVA_DECLARE_DYNAMIC(CWinThread)
 public:
  CWinThread() = default;
  ~CWinThread() override = default;

  virtual bool InitInstance();
  // Answers the process's exit code (by default the loop's).
  virtual int ExitInstance();
  // The backend's loop until WM_QUIT, then ExitInstance.
  virtual int Run();
  // The message's window and its parents up to the main window translate it
  // first; true consumes it.
  virtual bool PreTranslateMessage(MSG* msg);
  // Idle work after a message, with 0, 1, 2 … until it answers false. The
  // base updates the main window's command states at 0 and answers true
  // only for 0.
  virtual bool OnIdle(long count);

  // One message as the loop handles it: PreTranslateMessage, dispatch when
  // not consumed, then the idle loop. Answers whether it was dispatched.
  bool DeliverMessage(const MSG& msg);
  // The idle loop alone: OnIdle with 0, 1, 2 … until false. A headless loop
  // never gets a new message meanwhile, so it stops after kMaxIdleCount
  // counts as a real loop would at the next message.
  void RunIdle();
  static constexpr long kMaxIdleCount = 10000;

  CWnd* GetMainWnd() const { return m_pMainWnd; }

  CWnd* m_pMainWnd = nullptr;

 protected:
  int exitCode_ = 0;  // the loop's, which ExitInstance answers by default
};

class CWinApp : public CWinThread {
  MIROVA_DECLARE_DYNAMIC(CWinApp)
 public:
  // The one application of the process: AfxGetApp answers it while it lives.
  explicit CWinApp(const utils::mirova_ustring& appName = {});
  ~CWinApp() override;
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  bool OnIdle(long count) override;

  utils::mirova_ustring m_pszAppName;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();

}  // namespace mirova::mfc
