#include "viewer/startup_services.h"

#include "common/analytics/usage_events.h"
#include "common/analytics/usage_ping.h"
#include "common/gl/glx/glx_utils.h"
#include "common/login/login_manager.h"
#include "common/webengine/web_engine.h"
#include "viewer/app/graphics_settings.h"
#include "viewer/ui/gl_init_information_dlg.h"
#include "viewer/ui/viewer_system_prefs.h"
#include "viewer/view/first_picture.h"

namespace mirova::viewer {

void FillShellStartupServices(StartupServices& services) {
  services.initializeGraphics = [] { gl::WGLUtils::Initialize(); };
  // No page shows before the model's first picture: the engine and its
  // library wait until after it, or until something asks for them.
  services.startWebEngine = [] {
    webengine::InitializeWebEngineWhenNeeded(utils::mirova_ustring(), false);
    firstpicture::WhenFirstPictureShown(webengine::StartDeferredWebEngineWhenIdle);
  };
  services.runRequirementReport = [] {
    GlInitInformationDlg report;
    // Nothing due: the report would close itself unseen, answering 0.
    if (!report.Check()) return 0;
    return static_cast<int>(report.DoModal());
  };
  services.checkGraphicsSettings = [] { CheckGraphicsSettingsAtStartup(); };
  services.sendUsagePing = [] {
    analytics::CActivationPing* ping = analytics::CActivationPing::GetInstance();
    ping->ClearParameters();
    ping->Send(false);
  };
  services.logLaunchedApplication = [] { analytics::LogLaunchedApplication(); };
  services.runPreferencesDialog = [] {
    CViewerSystemPrefs preferences(nullptr);
    preferences.DoModal();
  };
  services.logClosedApplication = [] { analytics::LogClosedApplication(); };
  services.destroyLoginManager = [] {
    // Closed before the first picture: the session is saved without starting
    // the web engine for it.
    webengine::CallOffDeferredWebEngineStart();
    login::ShutdownLoginManager();
  };
  services.destroyUsagePing = [] { analytics::CActivationPing::ReleaseInstance(); };
  services.shutdownWebEngine = [] { webengine::ShutdownWebEngine(); };
  // No code path opens the application log the graphics log writes to, so
  // closing it comes down to ending the OpenGL library that start-up began.
  services.closeGraphicsLog = [] { gl::WGLUtils::Terminate(); };
}

}  // namespace mirova::viewer
