// The user-interface thread and the application object: start-up, the message loop, idle work.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/cmd_target.h"
#include "ui/framework/window_types.h"

namespace mirova::mfc {

class CCmdUI;
class CDC;
class CCommandLineInfo;
class CDocTemplate;
class CDocument;
class CRecentFileList;
class ProfileStore;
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

 protected:
  // A shared library's own application: it lives beside the program's in
  // the one window layer of the process and is never what AfxGetApp answers.
  struct LibraryApp {};
  CWinApp(const utils::mirova_ustring& appName, LibraryApp);

 public:

  bool OnIdle(long count) override;
  // Saves the recent-file list, then the thread's exit.
  int ExitInstance() override;

  // --- documents ---------------------------------------------------------
  // Takes ownership; the first template serves new and opened documents.
  void AddDocTemplate(CDocTemplate* docTemplate);
  CDocTemplate* GetFirstDocTemplate() const;
  // The first template opens the file (null: none, or the open failed).
  virtual CDocument* OpenDocumentFile(const utils::mirova_ustring& path);
  // OnCloseDocument of every template's documents.
  void CloseAllDocuments(bool endSession);
  // Command handlers for a derived map: a new document (ID_FILE_NEW), an
  // entry of the recent-file list (ID_FILE_MRU_FILE1 …; an entry that no
  // longer opens is dropped), closing the main window (ID_APP_EXIT).
  void OnFileNew();
  bool OnOpenRecentFile(uint32_t id);
  void OnAppExit();
  // The update of ID_FILE_MRU_FILE1: the menu lists the recent files there.
  void OnUpdateRecentFileMenu(CCmdUI* cmdUI);

  // --- command line ------------------------------------------------------
  // Each argument after the program name to info.ParseParam; needs no
  // application, so that a program can read its command line before it makes one.
  static void ParseCommandLine(CCommandLineInfo& info, int argc, const char* const* argv);
  static void ParseCommandLine(CCommandLineInfo& info, const std::vector<utils::mirova_ustring>& args);
  // FileNew and FileOpen through the templates; false when that fails.
  bool ProcessShellCommand(CCommandLineInfo& info);

  // --- recent files ------------------------------------------------------
  // The list of `maxMRU` entries in "Recent File List", read from the profile.
  void LoadStdProfileSettings(int maxMRU = 4);
  virtual void AddToRecentFileList(const utils::mirova_ustring& path);
  CRecentFileList* m_pRecentFileList = nullptr;

  // --- printing ----------------------------------------------------------
  // A device context of the default printer (its paper, resolution and
  // raster capabilities); false without a print service or a printer.
  bool CreatePrinterDC(CDC& dc);

  // --- profile -----------------------------------------------------------
  // The profile becomes <config home>/<key as folders>/<application name>.ini.
  bool SetRegistryKey(const utils::mirova_ustring& key);
  int GetProfileInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int defaultValue);
  utils::mirova_ustring GetProfileString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                                         const utils::mirova_ustring& defaultValue = {});
  bool WriteProfileInt(const utils::mirova_ustring& section, const utils::mirova_ustring& entry, int value);
  bool WriteProfileString(const utils::mirova_ustring& section, const utils::mirova_ustring& entry,
                          const utils::mirova_ustring& value);
  ProfileStore& Profile();

  utils::mirova_ustring m_pszAppName;
  utils::mirova_ustring m_pszRegistryKey;
  utils::mirova_ustring m_pszProfileName;

 private:
  std::vector<std::unique_ptr<CDocTemplate>> templates_;
  std::unique_ptr<CRecentFileList> recentFiles_;
  std::unique_ptr<ProfileStore> profile_;
};

CWinApp* AfxGetApp();
CWinThread* AfxGetThread();
CWnd* AfxGetMainWnd();

}  // namespace mirova::mfc
