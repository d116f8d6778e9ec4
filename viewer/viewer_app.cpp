/*
 * Brings the viewer up, keeps its idle turn and takes it down again. InitInstance installs the
 * shell hooks, parses the command line, reads the product's preferences, checks the licence,
 * switches to the viewer's own settings and only then opens a document and shows the window; a
 * false return at one of its checks ends start-up. ExitInstance releases what was set up, users
 * before the things they use. Outside services come in as optional callbacks, each tested before
 * its call. The free functions find the active view through the main frame at each call, so they
 * hold no pointer to it.
 */
#include "viewer/viewer_app.h"

#include <clocale>
#include <string>

#include "common/internet/i18n_dat_file.h"
#include "common/prefs/preferences.h"
#include "common/utils/analytics.h"
#include "common/utils/app_folders.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/feature_switches.h"
#include "common/utils/file_utils.h"
#include "common/utils/image/image_format.h"
#include "common/utils/language_settings.h"
#include "common/utils/length_formatter.h"
#include "common/utils/notification_center.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "common/utils/text_renderer.h"
#include "common/utils/xml/namespace_conversion_map.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/shadow_info.h"
#include "ui/controls/gtk/tool_dialog_widget.h"
#include "ui/controls/window_placement_record.h"
#include "ui/framework/doc_template.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/ole_drag.h"
#include "viewer/app/base_cursors.h"
#include "viewer/app/message_box_ui.h"
#include "viewer/app/preferences.h"
#include "viewer/app/shadow_debug_shell.h"
#include "viewer/app/sliding_trays.h"
#include "viewer/app/svg_icons.h"
#include "viewer/app/usage_properties.h"
#include "viewer/app/viewer_cursors.h"
#include "viewer/app/viewer_menu.h"
#include "viewer/app/viewer_view.h"
#include "viewer/main_frame.h"
#include "viewer/play_dialog.h"
#include "viewer/toolbars.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/ui/docking_tray.h"
#include "viewer/ui/graphics_card_pp.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/ui/print_dlg.h"
#include "viewer/view/print_options.h"
#include "viewer/ui/resizer_overlay.h"
#include "viewer/view/tool.h"
#include "viewer/view/viewer_hooks.h"
#include "viewer/viewer_doc.h"

namespace mfc = mirova::mfc;
using mirova::utils::mirova_ustring;

namespace {

constexpr uint32_t kAllPreferenceBits = 127;

// Failed shadow builds are told to the user in a plain box.
class ShadowMessageUI : public vellomar::graphics::ShadowMasterUtils::UI {
 public:
  void Report(const mirova_ustring& text) override { mfc::AfxMessageBox(text, mfc::MB_OK); }
};

// SetUI receives only the address, so the object is a function-local static that stays valid after
// InstallShellHooks returns.
ShadowMessageUI& ShadowUI() {
  static ShadowMessageUI ui;
  return ui;
}

ViewerMenuHelperUI& MenuHelperUI() {
  static ViewerMenuHelperUI ui;
  return ui;
}

// Null when there is no main window yet or it is not a frame; the callers test for it.
mfc::CFrameWnd* MainFrameWindow() { return dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd()); }

CViewerView* ActiveViewerView() {
  mfc::CFrameWnd* frame = MainFrameWindow();
  return frame != nullptr ? dynamic_cast<CViewerView*>(frame->GetActiveView()) : nullptr;
}

// Compares plain ranges instead of using a locale-dependent character test, so an accented letter
// is refused whatever the locale.
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// Everything the platform-neutral layers ask of the shell, installed once.
void InstallShellHooks() {
  SetMessageBoxUI();
  MenuHelper::SetUI(&MenuHelperUI());
  SetMenuHelperUI(&MenuHelperUI());
  InitViewerCursors();
  vellomar::graphics::ShadowMasterUtils::SetUI(&ShadowUI());

  ViewerHooks::Functions hooks;
  hooks.getCursor = [](int32_t id) { return GetViewerCursor(id); };
  hooks.setCursor = [](mfc::HCURSOR cursor) { return SetViewerCursor(cursor); };
  hooks.getActiveView = [] { return mirova::viewer::GetActiveDesignView(); };
  hooks.refreshAllViews = [] { mirova::viewer::RefreshAllViews(); };
  ViewerHooks::Install(std::move(hooks));

  // The present tray hooks are read, one entry is changed and the set is written back, which keeps
  // the other entries.
  mirova::viewer::TrayShellHooks trayHooks = mirova::viewer::GetTrayShellHooks();
  trayHooks.setViewDrawingSuspended = [](bool suspended) {
    // The view is looked up at each call, because the main view can be replaced while the program
    // runs.
    if (CViewerView* view = ActiveViewerView()) view->SetDrawingSuspended(suspended);
  };
  mirova::viewer::SetTrayShellHooks(std::move(trayHooks));
  mirova::viewer::SetSlidingTraysCloser([](mfc::CWnd* focus) {
    if (auto* frame = dynamic_cast<CMainFrame*>(mfc::AfxGetMainWnd())) frame->GetTrayManager().RestoreViewFocus(focus);
  });
  mirova::viewer::SetViewerViewFactory([] { return mirova::viewer::CreateViewerView(); });
  mirova::viewer::InstallPlayDialog();
  RegisterCameraTools();
  // Every model the program makes carries print options of its own, cloned
  // from this prototype after the model kernel's own four. A run after an
  // earlier one in the same process finds those four released by its
  // shut-down, and makes them again first.
  if (COptionsManager::GetPrototypes() == nullptr) COptionsManager::RegisterStartupPrototypes();
  RegisterPrintOptionsPrototype();
  RegisterViewerPrintDialog();
  // Static because only its address is handed over and it must outlive this function.
  static mirova::viewer::ViewerAnalyticsProperties analyticsProperties;
  mirova::analytics::SetCommonAnalyticsProperties(&analyticsProperties);
}

// Called late in ExitInstance, after the model statics and the resource library have been
// released.
void ReleaseProcessResources() {
  mirova::utils::LanguageSettings::DestroyInstance();
  TextRenderer::ReleaseCache();
  mirova::utils::ReleaseNamespaceConversionMap();
}

}  // namespace

namespace mirova::viewer {

utils::mirova_ustring AcceptedLanguageTag(const utils::mirova_ustring& value,
                                          const utils::mirova_ustring& programFolder) {
  static const utils::mirova_ustring kDefault(u"en-US");
  const std::u16string& tag = value;
  const bool shortTag = tag.size() == 2;
  // The size is tested before the characters are indexed, so a shorter tag is never read past its
  // end. "en-GB" passes; "en_GB" and "en-G1" do not.
  const bool regionTag = tag.size() == 5 && tag[2] == u'-' && IsAsciiLetter(tag[3]) && IsAsciiLetter(tag[4]);
  // The shape test comes first and stops the evaluation, so an empty value never reaches tag[0].
  if (!(shortTag || regionTag) || !IsAsciiLetter(tag[0]) || !IsAsciiLetter(tag[1])) return kDefault;
  // Only letters and one hyphen get this far, so the value cannot hold a separator or dots and
  // names a direct child of "Resources".
  const utils::mirova_ustring folder = utils::JoinPath(utils::JoinPath(programFolder, u"Resources"), value);
  // The default is returned without looking for its own folder.
  return utils::IsDirectoryNoThrow(folder) ? value : kDefault;
}

IDesignView* GetActiveDesignView() {
  mfc::CFrameWnd* frame = MainFrameWindow();
  return frame != nullptr ? dynamic_cast<IDesignView*>(frame->GetActiveView()) : nullptr;
}

CDesignView* GetActiveCDesignView() {
  mfc::CFrameWnd* frame = MainFrameWindow();
  return frame != nullptr ? dynamic_cast<CDesignView*>(frame->GetActiveView()) : nullptr;
}

void RefreshAllViews() {
  mfc::CFrameWnd* frame = MainFrameWindow();
  mfc::CDocument* document = frame != nullptr ? frame->GetActiveDocument() : nullptr;
  // The null sender means that no view is left out of the update.
  if (document != nullptr) document->UpdateAllViews(nullptr, 0, nullptr);
}

CViewerView* CreateViewerView() { return new CViewerView(); }

void NotifyModelModified(bool /*modified*/) {}

}  // namespace mirova::viewer

CViewerApp::CViewerApp(mirova::viewer::StartupServices services)
    : mfc::CWinApp(u"Viewer"), services_(std::move(services)) {
  // Reads the member, not the parameter, which has been moved from by now. The sender is made here
  // but published only in InitInstance.
  if (services_.makeAnalyticsSender) analytics_ = services_.makeAnalyticsSender();
}

CViewerApp::~CViewerApp() {
  // After ExitInstance the overlay is already null. Otherwise the resizer's pointer is cleared
  // here, before the members are destroyed and the overlay with them.
  if (resizerOverlay_ != nullptr) mirova::viewer::CPanelResizer::SetFeedback(nullptr);
  analytics_.reset();
  ReleaseLowAddressSpace(lowAddressReserve_);
  resourceLoader_.FreeResourceDll();
}

// Each step is announced before it runs, so the last name received is the step in which a start-up
// or shut-down stopped.
void CViewerApp::Trace(const char* step) const {
  if (services_.traceStep) services_.traceStep(step);
}

mirova_ustring CViewerApp::GetProgramFolder() const { return mirova::utils::GetModuleFolder(); }

const mfc::CRuntimeClass* CViewerApp::GetFrameClass() const { return MIROVA_RUNTIME_CLASS(CMainFrame); }

void CViewerApp::LoadBarState(const mirova_ustring& section) {
  // GetFrameClass can be overridden, so the main window need not be a CMainFrame; another frame
  // has no toolbars to restore here.
  auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
  if (frame == nullptr) return;
  for (const mirova::viewer::ToolbarSpec& spec : mirova::viewer::kToolbars) {
    mirova::controls::CToolBarWrapper& bar = frame->GetToolbar(spec.id);
    // A bar without a window is skipped. LoadState may throw; InitInstance catches it and goes on.
    if (bar.m_hWnd != nullptr) bar.LoadState(section);
  }
  // Bars shown or hidden by their stored state take or give back their room.
  frame->RecalcLayout();
}

const mfc::CRuntimeClass* CViewerApp::GetViewClass() const { return MIROVA_RUNTIME_CLASS(CViewerView); }

// InitInstance calls this twice: with 21 for the product's preferences and the licence, then with
// 0 for the viewer's own settings. The second call moves the profile as well, so what is read or
// written through Profile() depends on which call came last.
void CViewerApp::SetRegistryAndPreferencePaths(int version, bool keepErrorLog) {
  mirova_ustring profile(u"Viewer");
  // Version 21 gives "Vellomar 2021"; a version from 1 to 12 gives plain "Vellomar"; 0 keeps
  // "Viewer".
  if (version != 0) profile = version > 12 ? mirova_ustring(("Vellomar " + std::to_string(2000 + version)).c_str())
                                           : mirova_ustring(u"Vellomar");
  m_pszRegistryKey = u"Vellomar";
  m_pszProfileName = profile;
  Profile().SetLocation(m_pszRegistryKey, m_pszProfileName);

  mirova_ustring registryPath;
  // For version 21 this gives "Software\Vellomar\Vellomar 2021\", with the closing backslash
  // included.
  registryPath.Format(u"Software\\%s\\%s\\", m_pszRegistryKey, m_pszProfileName);
  mirova::prefs::SetPath(registryPath);
  // For other versions the function stops here, with the registry path set but no preference file
  // named.
  if (version != 21 && version != 0) return;
  const auto folder = static_cast<uint32_t>(version);
  const mirova_ustring privateFolder = mirova::utils::GetAppDataFolder(u"Vellomar", folder, false);
  const mirova_ustring sharedFolder = mirova::utils::GetAppDataFolder(u"Vellomar", folder, true);
  // An empty third path stands for no error log.
  mirova::prefs::SetPaths(mirova::utils::JoinPath(privateFolder, u"PrivatePreferences.json"),
                          mirova::utils::JoinPath(sharedFolder, u"SharedPreferences.json"),
                          keepErrorLog ? mirova::utils::JoinPath(privateFolder, u"PreferencesErrors.txt")
                                       : mirova_ustring());
}

// Must run while the version 21 settings are in force, since the answer is read from and stored in
// them. A stored acceptance returns at once, without looking for the page.
bool CViewerApp::CheckLicenceAgreement() {
  if (mirova::prefs::Get().GetBool(u"Common", u"AcceptedEULA", false)) return true;
  const mirova_ustring page = mirova::utils::JoinPath(GetProgramFolder(), u"eula.html");
  // A folder that happens to be called "eula.html" counts as a missing page.
  if (!mirova::utils::FileExists(page) || mirova::utils::IsDirectoryNoThrow(page)) {
    mfc::AfxMessageBox(mirova::utils::GetString("Vellomar cannot start due to a error locating the EULA."),
                       mfc::MB_OK);
    return false;
  }
  bool accepted = false;
  if (services_.promptToAcceptEula) {
    accepted = services_.promptToAcceptEula(page);
  } else {
    // Without a prompt service the question only names the page's path; the user has to open it
    // separately.
    mirova_ustring question;
    question.Format(mirova::utils::GetString("Do you accept the Vellomar License Agreement in %s?"), page);
    accepted = mfc::AfxMessageBox(question, mfc::MB_YESNO | mfc::MB_ICONQUESTION) == mfc::IDYES;
  }
  if (!accepted) {
    // Refused: nothing of this run may reach the private settings.
    mirova::prefs::SetSavePrefsFlag(false, true);
    return false;
  }
  mirova::prefs::Get().SetBool(u"Common", u"AcceptedEULA", true);
  // Saved at once, because InitInstance destroys the preferences and changes their paths right
  // after this check.
  mirova::prefs::Get().Save();
  return true;
}

mfc::CDocument* CViewerApp::OpenDocumentFile(const mirova_ustring& path) {
  // Opening is left to the framework; this override only adds the report, and the caller still
  // gets the null.
  mfc::CDocument* document = mfc::CWinApp::OpenDocumentFile(path);
  if (document == nullptr) TellUnopenedFile(path);
  return document;
}

void CViewerApp::TellUnopenedFile(const mirova_ustring& path) {
  // One message for one failure: the document has told what it found in the
  // file, so only a file it never read is reported here.
  if (CViewerDoc::LastToldFailure() == path) return;
  mirova_ustring text;
  text.Format(mirova::utils::GetString("Vellomar could not open %s."), path);
  // With an error of 0 the message names the file and gives no reason.
  if (const int error = CViewerDoc::LastUnreadableError(); error != 0) {
    text += u"\n\n";
    text += mirova::utils::DescribeFileError(error);
  }
  mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
}

bool CViewerApp::StartEmptyAfterFailedOpen() {
  // A model named on the command line that cannot be opened has been told
  // (OpenDocumentFile) and the program starts on an empty document; any
  // other failure of the shell command still ends start-up.
  if (commandLine_.m_nShellCommand != mfc::CCommandLineInfo::FileOpen) return false;
  // The base class version is called on purpose: CViewerApp::OnFileNew would also post the file
  // notices, which belong to the user's command.
  mfc::CWinApp::OnFileNew();
  // OnFileNew returns nothing, so the main window's existence tells whether an empty document came
  // up.
  return m_pMainWnd != nullptr;
}

// The order matters: options are parsed before they are looked up, preferences are read only after
// their paths are set, and the document template exists before the shell command needs it.
bool CViewerApp::InitInstance() {
  Trace("framework");
  mfc::CWinApp::InitInstance();
  // The image library loads with the first image read or written: a model
  // without textures is drawn before it is needed.
  Trace("image library");
  Trace("interface hooks");
  InstallShellHooks();
  resizerOverlay_ = std::make_unique<mirova::viewer::CResizerOverlay>();
  // The resizer gets a bare pointer while this object keeps ownership, so the pointer has to be
  // cleared before the overlay goes.
  mirova::viewer::CPanelResizer::SetFeedback(resizerOverlay_.get());
  Trace("time locale");
  // Only the time category changes, so the C functions keep the decimal separator they had for
  // numbers.
  std::setlocale(LC_TIME, "");
  Trace("unit abbreviations");
  mirova::utils::LoadLocalizedUnitTexts();
  // Lives until InitInstance returns, by whichever path, so it covers the opening of the first
  // document too.
  UndoRecordingSuspender suspender;
  // Control containers, OLE, the taskbar and tooltips have no counterpart here.
  Trace("controls");

  Trace("command line");
  ParseCommandLine(commandLine_, arguments_);
  mirova_ustring value;
  if (commandLine_.LookupOption(u"ShiftMemory", value)) ToggleLowAddressReserve();
  // An option without a value leaves the requested language untouched.
  if (commandLine_.LookupOption(u"lang", value) && !value.empty()) {
    mirova::utils::LanguageSettings::GetInstance().SetRequestedLanguage(
        mirova::viewer::AcceptedLanguageTag(value, GetProgramFolder()));
  }
  // The variable is shared by several look-ups. Without clearing it, a language such as "de" could
  // be left in it and passed on as the feature switch setting when that option is absent.
  value.clear();
  commandLine_.LookupOption(u"featureswitch", value);
  FeatureSwitches::Initialize(value);
  // The switch is tested first, so the image path is looked up only when the switch is on;
  // Initialize above has to come before this test.
  if (FeatureSwitches::IsEnabled("UseAlternateImageFolder") && commandLine_.LookupOption(u"imagepath", value)) {
    mirova_ustring folder = value;
    folder += u"/";
    SetAlternateImageFolder(folder);
  }
  ReserveLowAddressSpace(lowAddressReserve_);

  Trace("resource library");
  resourceLoader_.LoadResourceDll(mirova::utils::GetResourceLibraryPath(u"Viewer"));
  Trace("graphics library");
  if (services_.initializeGraphics) services_.initializeGraphics();
  Trace("web engine");
  if (services_.startWebEngine) services_.startWebEngine();
  Trace("analytics");
  // Publishes a bare pointer to the sender this object owns; ExitInstance withdraws it.
  mirova::utils::SetAnalytics(analytics_.get());
  // Rich edit controls need no set-up here.
  Trace("rich edit");

  Trace("product preferences");
  // The settings read from here to the licence check are the product's, not the viewer's.
  SetRegistryAndPreferencePaths(21, true);
  Trace("display scale");
  // Without a stored factor 0.0 goes to both receivers, so they have to accept it.
  const auto scale = static_cast<float>(mirova::prefs::Get().GetDouble(u"HighDpiDebug", u"DpiScaleFactor", 0.0));
  mirova::utils::SetDpiScaleFactor(scale);
  if (services_.configureDpiScaleFactor) services_.configureDpiScaleFactor(scale);
  Trace("feature switch report");
  if (mirova::prefs::Get().GetBool(u"FSM", u"Display", false)) {
    const FeatureSwitchRegistry* registry = GetFeatureSwitchRegistry();
    // No registry gives an empty report, and the box is still shown.
    const std::string report = registry != nullptr ? FeatureSwitches::Report(*registry) : std::string();
    const mirova_ustring text(report.c_str());
    const mirova_ustring ok = mirova::utils::GetString("OK");
    if (services_.customMessageBox) {
      services_.customMessageBox(u"FSM", text, ok);
    } else {
      ShowAppMessageBox(text, mfc::MB_OK, 0, mirova_ustring(u"FSM"));
    }
  }
  Trace("requirement report");
  // A missing service counts as OK. Only a cancel ends start-up; other results let it continue.
  const int report = services_.runRequirementReport ? services_.runRequirementReport() : mfc::IDOK;
  if (report == mfc::IDCANCEL) return false;
  Trace("program preferences");
  mirova::prefs::PreferencesExist(kAllPreferenceBits);
  Preferences::Load();
  if (services_.checkGraphicsSettings) services_.checkGraphicsSettings();
  Trace("licence");
  if (!CheckLicenceAgreement()) return false;
  Trace("viewer preferences");
  // The product's preferences are dropped before the paths change. The recent files, window
  // placement and toolbar layout below are then read under "Viewer".
  mirova::prefs::Destroy();
  SetRegistryAndPreferencePaths(0, true);
  // A full disk or a file marked read-only is told once the window is up
  // (TellUnsavedSettings), before the user changes what cannot be kept.
  if (mirova::prefs::CheckFilesWritable()) mirova::prefs::CheckWritable(mirova_ustring(Profile().Path()));
  Trace("recent files");
  LoadStdProfileSettings(kRecentFileCount);
  Trace("document template");
  // The document, frame and view classes are tied together here; the shell command below creates
  // all three through this template.
  AddDocTemplate(new mfc::CSingleDocTemplate(kTemplateId, MIROVA_RUNTIME_CLASS(CViewerDoc), GetFrameClass(),
                                             GetViewClass()));
  Trace("shell command");
  // The fallback runs only when the shell command has failed, and start-up ends only when both
  // have.
  if (!ProcessShellCommand(commandLine_) && !StartEmptyAfterFailedOpen()) return false;
  Trace("graphics check");
  CViewerView* view = ActiveViewerView();
  // The view exists only once the shell command has made a document, which is why graphics are
  // checked this late. The window has not been shown by this function yet.
  if (view == nullptr || view->GetOpenGLError() != 0) return false;

  Trace("placement");
  mirova::controls::WindowPlacementRecord placement(&Profile());
  // Without a usable stored placement, as on a first run, the window is shown at its normal size.
  if (!placement.RestoreWindow(u"MainFrame", *m_pMainWnd)) m_pMainWnd->ShowWindow(mfc::SW_SHOWNORMAL);
  try {
    LoadBarState(u"Toolbars");
  } catch (...) {
    // A damaged layout leaves the default toolbar arrangement.
  }
  Trace("scene tabs");
  if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) {
    frame->ShowPageTabs(false);
    if (auto* document = dynamic_cast<CViewerDoc*>(frame->GetActiveDocument())) {
      document->UpdatePageTabs();
    }
    // The payload is a local variable, so an observer must not keep its address beyond this block.
    ShadowNotificationPayload payload{ShadowChange::kTakenFromScene, nullptr};
    CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
  }
  Trace("focus");
  m_pMainWnd->SetFocus();
  if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) frame->UpdateAndRefreshTrays();
  Trace("drag and drop");
  mfc::DragAcceptFiles(m_pMainWnd, true);
  Trace("slideshow");
  // Posted rather than sent: the command waits in the queue until the message loop runs, after
  // InitInstance has returned. Only the option's presence counts, not its value.
  if (commandLine_.LookupOption(u"slideshow", value)) m_pMainWnd->PostMessage(mfc::WM_COMMAND, kPlayCommand, 0);
  Trace("usage ping");
  if (services_.sendUsagePing) services_.sendUsagePing();
  if (services_.logLaunchedApplication) services_.logLaunchedApplication();
  Trace("started");
  return true;
}

int CViewerApp::ExitInstance() {
  Trace("closed event");
  // Logged first, while the analytics sender is still published.
  if (services_.logClosedApplication) services_.logClosedApplication();
  Trace("analytics");
  // The shared pointer to the sender is withdrawn before the sender is cleaned up, so later code
  // cannot reach it that way. The object itself goes with this application object.
  mirova::utils::SetAnalytics(nullptr);
  if (analytics_ != nullptr && services_.cleanUpAnalytics) services_.cleanUpAnalytics(*analytics_);
  Trace("undo suspended");
  // Stays in force to the end of the function, through the notification and all the releases
  // below.
  UndoRecordingSuspender suspender;
  Trace("exit notification");
  // Observers are told while the dialog, the overlay and the model statics still exist, so they
  // can still use them to clean up.
  CNotificationCenter::GetInstance().Post(kExitNotification, nullptr);
  Trace("model info");
  // The caption was built on a reference to the dialog, so it has to go first.
  modelInfoCaption_.reset();
  if (modelInfoDlg_ != nullptr) {
    // The window is destroyed while its object is whole; only then is the object released.
    if (modelInfoDlg_->m_hWnd != nullptr) modelInfoDlg_->DestroyWindow();
    modelInfoDlg_.reset();
  }
  // Cleared before the reset below, which would otherwise leave the resizer with a dangling
  // pointer.
  mirova::viewer::CPanelResizer::SetFeedback(nullptr);
  resizerOverlay_.reset();
  Trace("online services");
  if (services_.destroyLoginManager) services_.destroyLoginManager();
  if (services_.destroyUsagePing) services_.destroyUsagePing();
  if (services_.shutdownWebEngine) services_.shutdownWebEngine();
  Trace("graphics log");
  if (services_.closeGraphicsLog) services_.closeGraphicsLog();
  Trace("model statics");
  CVellomarModel::ReleaseModelStatics();
  COptionsManager::DestroyPrototypes();
  Trace("localisation data");
  mirova::internet::DestroyI18nDatFile();
  Trace("resource library");
  resourceLoader_.FreeResourceDll();
  Trace("process resources");
  ReleaseProcessResources();
  Trace("image library");
  mirova::imageutils::ShutdownImageLibrary();
  Trace("framework");
  // The framework shuts down last, and its result is the exit code.
  return mfc::CWinApp::ExitInstance();
}

// Runs when the message queue is empty. The base class's answer is passed on, so it decides
// whether more idle turns follow.
bool CViewerApp::OnIdle(long count) {
  CommandQueue::RunPending();
  TellUnsavedSettings();
  return mfc::CWinApp::OnIdle(count);
}

void CViewerApp::TellUnsavedSettings() {
  // Once a session, when the main window is up: the log has the details of
  // every file, the user needs only to know that changes will not be kept.
  mirova_ustring file;
  // The window test comes first, so a failure found during start-up is not taken before there is a
  // window to report it on.
  if (m_pMainWnd == nullptr || m_pMainWnd->m_hWnd == nullptr || !mirova::prefs::TakeWriteFailure(file)) return;
  mirova_ustring text;
  text.Format(mirova::utils::GetString("Vellomar could not save its settings in %s. Settings changed in this "
                                       "session will not be kept. The reason is recorded in PreferencesErrors.txt."),
              file);
  mfc::AfxMessageBox(text, mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
}
