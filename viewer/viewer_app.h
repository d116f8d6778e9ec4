// The viewer's application object: start-up from the image library to the
// first usage event, shut-down in the reverse spirit, the idle turn of the
// command objects, the command line and the registry and preference paths,
// and the application's own commands (file, Model Info, preferences, About).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/low_address_reserve.h"
#include "common/utils/ustring.h"
#include "ui/controls/command_line_info_ex.h"
#include "ui/controls/resource_loader.h"
#include "ui/framework/win_app.h"
#include "viewer/startup_services.h"

class CDesignView;
class CViewerView;
class IDesignView;

namespace mirova::mfc {
class CCmdUI;
}
namespace mirova::utils {
class IAnalytics;
}
namespace mirova::controls::gtk {
class ToolDialogWidget;
}
namespace mirova::viewer {
class CModelInfoDlg;
class CResizerOverlay;
}

class CViewerApp : public mirova::mfc::CWinApp {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  using mirova_ustring = mirova::utils::mirova_ustring;

  static constexpr uint32_t kTemplateId = 303;
  static constexpr int kRecentFileCount = 4;
  // Commands.
  static constexpr uint32_t kAboutCommand = 57664;
  static constexpr uint32_t kFirstRunTimeCommand = 50000, kLastRunTimeCommand = 53000;
  static constexpr uint32_t kModelInfoDisplayCommand = 10538;
  static constexpr uint32_t kPreferencesCommand = 10521;
  static constexpr uint32_t kModelInfoCommand = 10579;
  static constexpr uint32_t kPrintSetupCommand = 57606;
  static constexpr uint32_t kPlayCommand = 10552;
  static constexpr uint32_t kModelInfoTemplateId = 519;

  explicit CViewerApp(mirova::viewer::StartupServices services = {});
  ~CViewerApp() override;

  // The arguments after the program name, which InitInstance parses.
  void SetCommandLineArguments(std::vector<mirova_ustring> arguments) { arguments_ = std::move(arguments); }
  const mirova::controls::CCommandLineInfoEx& GetCommandLineInfo() const { return commandLine_; }

  bool InitInstance() override;
  int ExitInstance() override;
  // The command releases deferred during the last message come first.
  bool OnIdle(long count) override;
  // Every way of opening a model comes here (File > Open, a recent file, a
  // drop, the command line): a file that could not be opened is told once,
  // with the reason, and the open model stays.
  mirova::mfc::CDocument* OpenDocumentFile(const mirova_ustring& path) override;

  // 0: the viewer's own settings ("Viewer"); 21: those of the 2021
  // generation of the modelling product. Sets the framework's registry key
  // and profile, the preferences' registry path and, for these two versions,
  // the preference files.
  void SetRegistryAndPreferencePaths(int version, bool keepErrorLog);

  // --- commands ----------------------------------------------------------------
  void OnAppAbout();
  // Each file command tells the shell to resynchronise, then what it did.
  void OnFileNew();
  void OnFileOpen();
  // Where File > Open starts: the open model's folder, else the folder of
  // the latest recent file that still exists, else the home folder.
  mirova_ustring GetOpenDialogFolder() const;
  // An index beyond the list throws the framework's invalid-argument
  // exception; an entry that no longer opens leaves the list.
  bool OnOpenRecentFile(uint32_t id);
  void OnModelInfo();
  void OnUpdateModelInfo(mirova::mfc::CCmdUI* cmdUI);
  // Makes the modeless Model Info window on first use and keeps it until
  // exit; an empty page name leaves the page shown last.
  void ShowModelInfo(const mirova_ustring& pageName);
  void OnModelInfoDisplay();
  void OnPreferences();
  void OnFilePrintSetup();
  void OnRunTimeCommand(uint32_t id);
  void OnUpdateRunTimeCommand(mirova::mfc::CCmdUI* cmdUI);

  mirova::viewer::CModelInfoDlg* GetModelInfoDlg() const { return modelInfoDlg_.get(); }
  const mirova::viewer::StartupServices& GetServices() const { return services_; }
  mirova::utils::IAnalytics* GetAnalyticsSender() const { return analytics_.get(); }

 protected:
  // The single-document template's classes; tests bring their own frame and view.
  virtual const mirova::mfc::CRuntimeClass* GetFrameClass() const;
  virtual const mirova::mfc::CRuntimeClass* GetViewClass() const;
  // The toolbars' layout stored in the profile section; a damaged one may throw.
  virtual void LoadBarState(const mirova_ustring& section);
  // Where "eula.html" and the language folders are looked for.
  virtual mirova_ustring GetProgramFolder() const;

 private:
  void Trace(const char* step) const;
  bool CheckLicenceAgreement();
  // After the shell command failed: true when it was a command-line model
  // that could not be opened and an empty document now stands in its place.
  bool StartEmptyAfterFailedOpen();
  void TellUnopenedFile(const mirova_ustring& path);
  // Tells the user, once a session, that a settings file could not be written.
  void TellUnsavedSettings();
  void PostFileNotices(const char* what);

  mirova::controls::ResourceLoader resourceLoader_;
  LowAddressReserve lowAddressReserve_;
  std::unique_ptr<mirova::viewer::CModelInfoDlg> modelInfoDlg_;
  // Its caption strip with the close box; goes before the dialog's window.
  std::unique_ptr<mirova::controls::gtk::ToolDialogWidget> modelInfoCaption_;
  // The panel grips' feedback line, for as long as the program runs.
  std::unique_ptr<mirova::viewer::CResizerOverlay> resizerOverlay_;
  mirova::viewer::StartupServices services_;
  std::shared_ptr<mirova::utils::IAnalytics> analytics_;
  mirova::controls::CCommandLineInfoEx commandLine_;
  std::vector<mirova_ustring> arguments_;
};

namespace mirova::viewer {

// The language that "lang" may name: a tag "ll" or "ll-RR" (letters only)
// whose "Resources/<tag>" folder is installed in the program folder; any
// other value, "TRUE" of a bare flag included, gives "en-US".
utils::mirova_ustring AcceptedLanguageTag(const utils::mirova_ustring& value,
                                          const utils::mirova_ustring& programFolder);

// The main frame's active view as the model view, or null.
IDesignView* GetActiveDesignView();
CDesignView* GetActiveCDesignView();
// The active document updates all its views; nothing without frame or document.
void RefreshAllViews();
// A main view for the graphics settings page, which replaces the old one.
CViewerView* CreateViewerView();
// What user-interface actions call after changing the model; nothing here.
void NotifyModelModified(bool modified);

}  // namespace mirova::viewer
