/*
 * Builds the application under test and records what it does. SetUp prepares the program folder, a
 * test passes NotingServices to MakeApp, and the services then append to `calls`, which Steps
 * filters. The view's failure code is static, so it is cleared both before and after each test.
 */
#include "viewer/tests/AppTestSupport.h"

#include <filesystem>
#include <memory>

#include "common/utils/feature_switches.h"
#include "common/utils/language_settings.h"
#include "model/scenes/options_manager.h"
#include "viewer/view/print_options.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace mirova::viewer::testing {

// The application creates its view from the runtime class, hence the constructor without arguments
// and the static failWith.
MIROVA_IMPLEMENT_DYNCREATE(ShellTestView, CViewerView)

int ShellTestView::failWith = 0;

ShellTestView::ShellTestView() : CViewerView(std::make_unique<mirova::testing::RecordingRenderer>()) {}

void ShellTestView::OnInitialUpdate() {
  CViewerView::OnInitialUpdate();
  // Set after the base class's own initialisation.
  if (failWith != 0) SetOpenGLError(failWith);
}

void AppFixture::SetUp() {
  ShellFixture::SetUp();
  ShellTestView::failWith = 0;
  fs::create_directories(ProgramFolder());
  mirova::testing::WriteFile(ProgramFolder() / "eula.html", "<p>terms</p>\n");
}

void AppFixture::TearDown() {
  // The application goes first, while the settings, switches and folder it may use still exist.
  app.reset();
  ShellTestView::failWith = 0;
  utils::LanguageSettings::DestroyInstance();
  FeatureSwitches::Reset();
  ShellFixture::TearDown();
}

// The lambdas hold `this`, so the services must not outlive the fixture. Entries not set here stay
// empty and inert.
StartupServices AppFixture::NotingServices() {
  StartupServices services;
  const auto note = [this](const char* name) { return [this, name] { calls.push_back(std::string("+") + name); }; };
  services.initializeGraphics = note("initializeGraphics");
  services.startWebEngine = note("startWebEngine");
  services.configureDpiScaleFactor = [this](float) { calls.push_back("+configureDpiScaleFactor"); };
  services.runRequirementReport = [this] {
    calls.push_back("+runRequirementReport");
    // 1 is IDOK, which lets start-up go on; IDCANCEL would end it.
    return 1;
  };
  services.checkGraphicsSettings = note("checkGraphicsSettings");
  services.promptToAcceptEula = [this](const mirova_ustring&) {
    calls.push_back("+promptToAcceptEula");
    return true;
  };
  services.sendUsagePing = note("sendUsagePing");
  services.logLaunchedApplication = note("logLaunchedApplication");
  services.logClosedApplication = note("logClosedApplication");
  services.destroyLoginManager = note("destroyLoginManager");
  services.destroyUsagePing = note("destroyUsagePing");
  services.shutdownWebEngine = note("shutdownWebEngine");
  services.closeGraphicsLog = note("closeGraphicsLog");
  services.traceStep = [this](std::string_view step) { calls.emplace_back(step); };
  return services;
}

std::vector<std::string> AppFixture::Steps() const {
  std::vector<std::string> steps;
  // Service calls carry a leading "+", steps don't; the empty check protects the index.
  for (const std::string& call : calls)
    if (call.empty() || call[0] != '+') steps.push_back(call);
  return steps;
}

TestViewerApp& AppFixture::MakeApp(std::vector<mirova_ustring> arguments, StartupServices services) {
  app = std::make_unique<TestViewerApp>(std::move(services), U(ProgramFolder()));
  app->SetCommandLineArguments(std::move(arguments));
  return *app;
}

}  // namespace mirova::viewer::testing
