#include "viewer/program/run_viewer.h"

#include <glib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/utils/block_pool.h"
#include "common/utils/string_table.h"
#include "common/utils/ustring.h"
#include "common/webengine/engine_host_entry.h"
#include "frontkit/analytics.h"
#include "frontkit/application.h"
#include "frontkit/custom_message_box.h"
#include "frontkit/eula_prompt.h"
#include "model/file/vff_zip_reader.h"
#include "platform/driver_disk_cache.h"
#include "ui/controls/gtk/control_widgets.h"
#include "ui/gtk/gtk_backend.h"
#include "viewer/command_line_check.h"
#include "ui/gtk/layout_report.h"
#include "viewer/startup_services.h"
#include "viewer/view/first_picture.h"
#include "viewer/viewer_app.h"

namespace {

using mirova::utils::mirova_ustring;

// With VELLOMAR_STARTUP_TIMES set, each start-up step and the display's
// opening go to the error stream with the seconds since the process began,
// so that a slow start can be taken apart on the user's own machine.
bool StartupTimesWanted() {
  static const bool wanted = std::getenv("VELLOMAR_STARTUP_TIMES") != nullptr;
  return wanted;
}

void NoteStartupTime(std::string_view step) {
  if (!StartupTimesWanted()) return;
  std::fprintf(stderr, "startup %.3f %.*s\n", firstpicture::SecondsSinceProcessStart(), static_cast<int>(step.size()),
               step.data());
}

// frontkit's boxes and prompt read the answer through these.
void FillFrontkitServices(mirova::viewer::StartupServices& services) {
  services.makeAnalyticsSender = [] { return std::shared_ptr<mirova::utils::IAnalytics>(std::make_shared<Analytics>()); };
  services.cleanUpAnalytics = [](mirova::utils::IAnalytics& sender) {
    if (auto* analytics = dynamic_cast<Analytics*>(&sender)) analytics->CleanUp();
  };
  services.configureDpiScaleFactor = [](float factor) { common::application::ConfigureDpiScaleFactor(factor); };
  services.customMessageBox = [](const mirova_ustring& caption, const mirova_ustring& text, const mirova_ustring& button) {
    return mirova::ui::CustomMessageBox(caption, text, button);
  };
  services.promptToAcceptEula = [](const mirova_ustring& pagePath) {
    return mirova::application::PromptToAcceptEulaOnFirstLaunch(pagePath.ToUtf8().c_str());
  };
}

// The requirement report, the preferences and the main window take a tenth
// of a second or so on one core. Meanwhile another makes part of the pages
// that the model named on the command line will be built in: as many as its
// body unpacks to, which its objects take more than (a million-face grid's
// 276 MB body becomes 417 MB of objects), and no more than a bound, so that a
// file that only claims a large body costs little. Null when there is
// nothing worth making.
std::unique_ptr<mirova::utils::ChunksMadeAhead> MakePagesForModel(const mirova_ustring& path) {
  constexpr uint64_t kLeastWorthMaking = uint64_t{8} << 20;
  constexpr uint64_t kMostMadeFirst = uint64_t{256} << 20;
  if (path.empty()) return nullptr;
  const uint64_t bytes = std::min(VffZipReader::DeclaredBodySize(path), kMostMadeFirst);
  if (bytes < kLeastWorthMaking) return nullptr;
  return std::make_unique<mirova::utils::ChunksMadeAhead>(static_cast<size_t>(bytes));
}

}  // namespace

// frontkit's web views live on the program's web context; frontkit finds it
// by this name in the process.
extern "C" __attribute__((visibility("default"))) const VellomarWebEngineHost* vellomar_webengine_host() {
  return mirova::webengine::GetProgramWebEngineHost();
}

// frontkit's texts come from the program's string table.
extern "C" __attribute__((visibility("default"))) bool ZRMainStringTableLookUp(const mirova_ustring& key,
                                                                               mirova_ustring& text) {
  return mirova::utils::StringTable::Instance().Lookup(key, text);
}
static_assert(std::is_same_v<decltype(&ZRMainStringTableLookUp), mirova::utils::HostStringLookup>);

namespace mirova::viewer {

int RunViewer(int argc, char** argv, const std::function<void(StartupServices&)>& adjust) {
  std::vector<mirova_ustring> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Help goes before anything that needs the display or the licence; what
  // the command line ignores is told, and the window opens as it would.
  const CommandLineCheck check = CheckCommandLine(arguments);
  if (check.helpAsked) {
    std::fputs(CommandLineUsage(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  for (const std::string& note : check.notes) std::fprintf(stderr, "vellomar-viewer: %s\n", note.c_str());
  std::unique_ptr<utils::ChunksMadeAhead> pagesAhead;

  // The GL view, the XTest input of the tests and the window ids the
  // platform layer hands out are X11's, under Wayland too.
  setenv("GDK_BACKEND", "x11", 1);
  // Before the display and any GL context: on a full disk the driver's
  // shader cache would end the process before its first window.
  platform::TurnDriverCacheOffWhenDiskIsFull();
  NoteStartupTime("program");
  // One backend for the process's life: a test may run the viewer twice,
  // and a library of the process may have opened the display first.
  static bool started = false;
  if (!started) {
    if (gtk::GtkBackend::Instance() == nullptr) {
      auto backend = std::make_unique<gtk::GtkBackend>();
      if (!backend->Initialize()) {
        std::fprintf(stderr, "vellomar-viewer: cannot open the X display\n");
        return 1;
      }
      backend.release();
    }
    // The controls draw with the desktop theme's colours and cursors.
    controls::gtk::FollowThemeColors();
    controls::gtk::UseThemeCursors();
    // Tests that drive the program from outside ask for its layout.
    if (const char* report = std::getenv("VELLOMAR_LAYOUT_REPORT"); report != nullptr && *report != '\0')
      gtk::WriteLayoutReportOnRequest(report);
    started = true;
    NoteStartupTime("display");
  }
  // Until the open is over: the read takes the pages made by then. Made
  // only once the display is open: beside its opening, which loads and
  // relocates over a hundred megabytes of the GL driver's libraries, they
  // made the opening slower by more than they gained.
  pagesAhead = MakePagesForModel(check.modelPath);

  StartupServices services;
  FillShellStartupServices(services);
  FillFrontkitServices(services);
  if (StartupTimesWanted()) {
    services.traceStep = NoteStartupTime;
    // "ready": the loop has nothing left to do after the first picture (its
    // idle comes after all other work, the web engine's deferred start among
    // it), so that the user's first drag is answered at once.
    firstpicture::WhenFirstPictureShown([] {
      NoteStartupTime("first picture");
      g_idle_add_full(
          G_PRIORITY_LOW + 100,
          [](gpointer) -> gboolean {
            NoteStartupTime("ready");
            return G_SOURCE_REMOVE;
          },
          nullptr, nullptr);
    });
  }
  if (adjust) adjust(services);

  CViewerApp app(std::move(services));
  app.SetCommandLineArguments(std::move(arguments));
  // As the framework's own entry: a start-up that gives up still shuts down.
  const bool initialized = app.InitInstance();
  pagesAhead.reset();
  const int status = initialized ? app.Run() : app.ExitInstance();
  // The program's end writes what the run changed (the trays' layout among
  // it): the program's own preferences, then frontkit's shut-down.
  mirova::prefs::Destroy();
  common::application::CleanUp();
  return status;
}

}  // namespace mirova::viewer
