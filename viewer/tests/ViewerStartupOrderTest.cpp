// The program's start-up and shut-down as they run in this process on the
// test display, from empty settings folders with the licence answered as a
// user answers it: every step in its place, every outside service the
// program fills reached at its step, and what each step leaves behind. Then
// what the README promises of the mouse, the keys and dropped files, with
// real input on the running program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/gl/glx/glx_utils_internal.h"
#include "common/login/login_manager.h"
#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/notification_center.h"
#include "common/webengine/web_engine.h"
#include "frontkit/analytics.h"
#include "frontkit/image_export.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/recent_file_list.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/window_backend.h"
#include "viewer/program/run_viewer.h"
#include "viewer/startup_services.h"
#include "viewer/app/viewer_view.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool.h"
#include "viewer/viewer_app.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

const fs::path kProgramFolder(MIROVA_VIEWER_BUILD_DIR);

// What a step leaves behind, checked as the next step begins (the last one's
// once the program has returned): empty when it holds, else what is wrong.
using After = std::function<std::string()>;

// One step: its trace name; one word when it is a platform stand-in or
// deliberately empty; what is heard while it runs, in order (the program's
// services as "+entry", notifications as "!name"); what it leaves behind.
struct Step {
  const char* name;
  const char* word;
  std::vector<std::string> heard;
  After after;
};

CViewerApp* App() { return static_cast<CViewerApp*>(mfc::AfxGetApp()); }
mfc::CFrameWnd* Frame() { return dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd()); }

std::string Unless(bool holds, const std::string& otherwise) { return holds ? std::string() : otherwise; }

std::string PrototypeNames() {
  const COptionsManager* prototypes = COptionsManager::GetPrototypes();
  if (prototypes == nullptr) return "none";
  std::string names;
  for (int i = 0; i < prototypes->GetProviderCount(); ++i)
    names += (i > 0 ? " " : "") + prototypes->GetProviderAt(i)->GetName().ToUtf8();
  return names;
}

bool GraphicsLibraryStarted() { return mirova::gl::WGLUtils::Impl::GetState() != nullptr; }

std::string ProfileIs(const char* profile) {
  const mirova_ustring name = App()->m_pszProfileName;
  return Unless(name == mirova_ustring(profile), "profile " + name.ToUtf8());
}

// The frontkit calls of the program are the analytics sender's making,
// clean-up and end, the DPI scale, the custom box and the licence prompt;
// frontkit's action manager is not started by the viewer, so no step here
// starts or stops it. frontkit's own CleanUp follows ExitInstance, at the
// end of the program's run.
const std::vector<Step>& StartSteps() {
  static const std::vector<Step> steps = {
      {"framework", "", {}, {}},
      {"image library", "", {}, {}},
      {"interface hooks", "", {},
       [] {
         const std::string names = PrototypeNames();
         return Unless(names == "UnitsOptions NamedOptions PageOptions SlideshowOptions PrintOptions",
                       "options prototypes " + names);
       }},
      {"time locale", "", {}, {}},
      {"unit abbreviations", "", {}, {}},
      {"controls", "empty", {}, {}},
      {"command line", "", {}, {}},
      {"resource library", "stand-in", {}, {}},
      {"graphics library", "stand-in", {"+initializeGraphics"},
       [] { return Unless(GraphicsLibraryStarted(), "the OpenGL library is not started"); }},
      {"web engine", "", {"+startWebEngine"},
       [] {
         // It starts after the first picture.
         const auto& engine = mirova::webengine::GetWebEngine();
         return Unless(engine.IsStartPending() && !engine.IsInitialized(),
                       "the web engine's start is not put off until after the first picture");
       }},
      {"analytics", "", {}, {}},
      {"rich edit", "empty", {}, {}},
      {"product preferences", "", {},
       [] {
         // The generation's folders are made when missing.
         for (const char* home : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
           if (!fs::is_directory(fs::path(std::getenv(home)) / "Vellomar" / "Vellomar 2021" / "Vellomar"))
             return std::string("no 2021 folder in ") + home;
         return ProfileIs("Vellomar 2021");
       }},
      {"display scale", "", {"+configureDpiScaleFactor"},
       [] {
         const double own = mirova::utils::GetDpiScaleFactor();
         const double frontkit = Vellomar::ImageExport::DefaultLineScale();
         return Unless(own > 0 && frontkit == own,
                       "scale " + std::to_string(own) + ", frontkit's " + std::to_string(frontkit));
       }},
      {"feature switch report", "", {}, {}},
      {"requirement report", "", {"+runRequirementReport"}, {}},
      {"program preferences", "", {"+checkGraphicsSettings"}, {}},
      {"licence", "", {"+promptToAcceptEula"},
       [] {
         return Unless(mirova::prefs::Get().GetBool(u"Common", u"AcceptedEULA", false), "the answer is not kept");
       }},
      {"viewer preferences", "", {}, [] { return ProfileIs("Viewer"); }},
      {"recent files", "", {},
       [] {
         const mfc::CRecentFileList* recent = App()->m_pRecentFileList;
         return Unless(recent != nullptr && recent->GetSize() == 4, "no list of four recent files");
       }},
      {"document template", "", {}, {}},
      {"shell command", "", {},
       [] {
         mfc::CDocument* document = Frame() != nullptr ? Frame()->GetActiveDocument() : nullptr;
         const std::string path = document != nullptr ? document->GetPathName().ToUtf8() : "(none)";
         return Unless(path == (kProgramFolder / "sample.qdx").string(), "document " + path);
       }},
      {"graphics check", "", {}, {}},
      {"placement", "", {}, [] { return Unless(Frame()->IsWindowVisible(), "the main window is hidden"); }},
      {"scene tabs", "", {"!ShadowNotification 6"}, {}},
      {"focus", "", {}, {}},
      {"drag and drop", "stand-in", {},
       [] { return Unless(mfc::AcceptsDroppedFiles(Frame()->m_hWnd), "dropped files are not taken"); }},
      {"slideshow", "", {}, {}},
      {"usage ping", "", {"+sendUsagePing", "+logLaunchedApplication"}, {}},
      {"started", "", {}, {}},
  };
  return steps;
}

const std::vector<Step>& ExitSteps() {
  static const std::vector<Step> steps = {
      {"closed event", "", {"+logClosedApplication"}, {}},
      {"analytics", "", {"+cleanUpAnalytics"}, {}},
      {"undo suspended", "", {}, {}},
      {"exit notification", "", {"!Exit Notification"}, {}},
      {"model info", "", {}, [] { return Unless(App()->GetModelInfoDlg() == nullptr, "the Model Info window stays"); }},
      {"online services", "", {"+destroyLoginManager", "+destroyUsagePing", "+shutdownWebEngine"},
       [] {
         const auto& engine = mirova::webengine::GetWebEngine();
         return Unless(!mirova::login::HasLoginManager() && !engine.IsInitialized() && !engine.IsStartPending(),
                       "sign-in or the web engine still up");
       }},
      {"graphics log", "", {"+closeGraphicsLog"},
       [] { return Unless(!GraphicsLibraryStarted(), "the OpenGL library is still started"); }},
      {"model statics", "", {}, [] { return Unless(COptionsManager::GetPrototypes() == nullptr, "prototypes kept"); }},
      {"localisation data", "", {}, {}},
      {"resource library", "stand-in", {}, {}},
      {"process resources", "", {}, {}},
      {"image library", "", {}, {}},
      {"framework", "", {}, {}},
  };
  return steps;
}

// The notifications a step is heard posting.
struct Notices : mirova::IObserver {
  explicit Notices(std::vector<std::string>& heard) : heard(heard) {
    CNotificationCenter::GetInstance().AddObserver(kShadowNotification, this);
    CNotificationCenter::GetInstance().AddObserver(kExitNotification, this);
  }
  ~Notices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* name, void* payload) override {
    if (std::string_view(name) == kExitNotification) heard.push_back(std::string("!") + name);
    const auto* shadow = static_cast<const ShadowNotificationPayload*>(payload);
    // The rebuild of every shadow is the notice without settings.
    if (std::string_view(name) == kShadowNotification && shadow != nullptr && shadow->settings == nullptr)
      heard.push_back("!" + std::string(name) + " " + std::to_string(shadow->code));
  }
  std::vector<std::string>& heard;
};

class ViewerStartupOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(fs::exists(kProgramFolder / "sample.qdx"));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      fs::create_directories(dir_ / name);
      environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>(name, (dir_ / name).c_str()));
    }
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("WEBKIT_DISABLE_DMABUF_RENDERER", "1"));
  }

  // Each of the program's filled services, heard as it is called; an entry
  // the program left empty is heard as missing at once.
  void Listen(mirova::viewer::StartupServices& services) {
    const auto tap = [this](const char* name, std::function<void()>& entry) {
      if (!entry) {
        heard_.push_back(std::string("(empty) ") + name);
        return;
      }
      entry = [this, name, real = entry] {
        heard_.push_back(std::string("+") + name);
        real();
      };
    };
    tap("initializeGraphics", services.initializeGraphics);
    tap("startWebEngine", services.startWebEngine);
    tap("checkGraphicsSettings", services.checkGraphicsSettings);
    tap("sendUsagePing", services.sendUsagePing);
    tap("logLaunchedApplication", services.logLaunchedApplication);
    tap("logClosedApplication", services.logClosedApplication);
    tap("destroyLoginManager", services.destroyLoginManager);
    tap("destroyUsagePing", services.destroyUsagePing);
    tap("shutdownWebEngine", services.shutdownWebEngine);
    tap("closeGraphicsLog", services.closeGraphicsLog);
    if (services.configureDpiScaleFactor) {
      services.configureDpiScaleFactor = [this, real = services.configureDpiScaleFactor](float factor) {
        heard_.push_back("+configureDpiScaleFactor");
        real(factor);
      };
    }
    if (services.runRequirementReport) {
      services.runRequirementReport = [this, real = services.runRequirementReport] {
        heard_.push_back("+runRequirementReport");
        return real();
      };
    }
    if (services.promptToAcceptEula) {
      services.promptToAcceptEula = [this, real = services.promptToAcceptEula](const mirova_ustring& page) {
        heard_.push_back("+promptToAcceptEula");
        return real(page);
      };
    }
    if (services.cleanUpAnalytics) {
      services.cleanUpAnalytics = [this, real = services.cleanUpAnalytics](mirova::utils::IAnalytics& sender) {
        heard_.push_back("+cleanUpAnalytics");
        if (dynamic_cast<Analytics*>(&sender) == nullptr) problems_.push_back("the sender is not frontkit's");
        real(sender);
      };
    }
    services.traceStep = [this](std::string_view step) {
      CheckLeftBehind();
      ++stepsHeard_;
      heard_.emplace_back(step);
    };
  }

  // What the step heard last left behind, its row found by its place in the tables.
  void CheckLeftBehind() {
    if (stepsHeard_ == 0 || stepsHeard_ > StartSteps().size() + ExitSteps().size()) return;
    const size_t start = StartSteps().size();
    const size_t last = stepsHeard_ - 1;
    const Step& step = last < start ? StartSteps()[last] : ExitSteps()[last - start];
    if (!step.after) return;
    const std::string problem = step.after();
    if (!problem.empty()) problems_.push_back(std::string("after \"") + step.name + "\": " + problem);
  }

  static std::vector<std::string> Expected() {
    std::vector<std::string> expected;
    for (const std::vector<Step>* table : {&StartSteps(), &ExitSteps()})
      for (const Step& step : *table) {
        expected.emplace_back(step.name);
        expected.insert(expected.end(), step.heard.begin(), step.heard.end());
      }
    return expected;
  }

  // The top-level window of that title on the screen, or null.
  static GtkWidget* Shown(const char* title) {
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0 &&
          gtk_widget_get_mapped(GTK_WIDGET(item->data)))
        found = GTK_WIDGET(item->data);
    g_list_free(windows);
    return found;
  }
  static GtkWidget* FindButton(GtkWidget* widget, const char* label) {
    if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkWidget* found = nullptr;
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
      found = FindButton(static_cast<GtkWidget*>(child->data), label);
    g_list_free(children);
    return found;
  }
  static void ClickOn(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gtktest::Click(gtktest::OnScreen(widget, a.width / 2, a.height / 2));
  }
  // The requirement report of a machine that falls short, answered with
  // Continue as a user reading it goes on.
  static void GoPastTheRequirementReport() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WIDGET(item->data);
      if (!gtk_widget_get_mapped(window) || FindButton(window, "Remind me in 30 days") == nullptr) continue;
      if (GtkWidget* proceed = FindButton(window, "Continue")) ClickOn(proceed);
    }
    g_list_free(windows);
  }

  mirova::testing::TempDir dir_;
  std::vector<std::unique_ptr<mirova::testing::ScopedEnvironment>> environment_;
  std::vector<std::string> heard_;
  std::vector<std::string> problems_;
  size_t stepsHeard_ = 0;
};

// The user's part, one try per turn of the loop: the licence's box ticked
// and Continue pressed, the report passed, the Model Info window opened on
// the drawn model once the web engine has started after it (so that
// shut-down has both to end), and the close.
struct UserTurns {
  enum Stage { kTick, kContinue, kModel, kClose, kDone } stage = kTick;
  int turns = 0;
  guint source = 0;
};

TEST_F(ViewerStartupOrderTest, EveryStepRunsInItsPlaceReachesItsServicesAndLeavesItsStateBehind) {
  ASSERT_EQ(StartSteps().size(), 30u);
  ASSERT_EQ(ExitSteps().size(), 13u);
  Notices notices(heard_);
  UserTurns user;
  user.source = g_timeout_add(
      5,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<UserTurns*>(data);
        GoPastTheRequirementReport();
        GtkWidget* licence = Shown("Vellomar License Agreement");
        switch (self->stage) {
          case UserTurns::kTick:
            if (GtkWidget* agree = licence != nullptr ? FindButton(licence, "I agree to the Vellomar License Agreement")
                                                      : nullptr) {
              ClickOn(agree);
              self->stage = UserTurns::kContinue;
            }
            break;
          case UserTurns::kContinue:
            if (GtkWidget* proceed = licence != nullptr ? FindButton(licence, "Continue") : nullptr;
                proceed != nullptr && gtk_widget_is_sensitive(proceed)) {
              ClickOn(proceed);
              self->stage = UserTurns::kModel;
            }
            break;
          case UserTurns::kModel: {
            CDesignView* view = mirova::viewer::GetActiveCDesignView();
            // The web engine starts once the first picture is shown.
            if (Frame() != nullptr && Frame()->IsWindowVisible() && view != nullptr && view->GetFrameCount() > 0 &&
                mirova::webengine::GetWebEngine().IsInitialized()) {
              App()->ShowModelInfo(mirova_ustring());
              self->stage = UserTurns::kClose;
            }
            break;
          }
          case UserTurns::kClose:
            Frame()->PostMessage(mfc::WM_CLOSE, 0, 0);
            self->stage = UserTurns::kDone;
            break;
          case UserTurns::kDone:
            break;
        }
        if (self->stage != UserTurns::kDone && ++self->turns > 6000) {
          ADD_FAILURE() << "the user's part stopped at stage " << self->stage;
          if (Frame() != nullptr) Frame()->PostMessage(mfc::WM_CLOSE, 0, 0);
          self->stage = UserTurns::kDone;
        }
        if (self->stage != UserTurns::kDone) return G_SOURCE_CONTINUE;
        self->source = 0;
        return G_SOURCE_REMOVE;
      },
      &user);

  std::string program = (kProgramFolder / "vellomar-viewer").string();
  std::string model = (kProgramFolder / "sample.qdx").string();
  char* argv[] = {program.data(), model.data()};
  const int status = mirova::viewer::RunViewer(2, argv, [this](mirova::viewer::StartupServices& services) {
    Listen(services);
  });
  if (user.source != 0) g_source_remove(user.source);
  CheckLeftBehind();

  EXPECT_EQ(status, 0);
  EXPECT_EQ(user.stage, UserTurns::kDone);
  EXPECT_EQ(heard_, Expected());
  EXPECT_EQ(problems_, std::vector<std::string>());
}

// Steps tried one per turn of the loop; a step not done within its budget of
// turns fails the test and closes the main window, so that the run ends.
class TurnScript {
 public:
  using Try = std::function<bool()>;
  void Add(std::string name, Try step, int budget = 3000) { steps_.push_back({std::move(name), std::move(step), budget}); }
  void Start() { source_ = g_timeout_add(5, &TurnScript::Turn, this); }
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  struct Entry {
    std::string name;
    Try step;
    int budget;
  };
  static gboolean Turn(gpointer data) {
    auto* self = static_cast<TurnScript*>(data);
    if (self->Finished()) return G_SOURCE_REMOVE;
    Entry& entry = self->steps_[self->next_];
    if (entry.step()) {
      ++self->next_;
      self->turns_ = 0;
    } else if (++self->turns_ > entry.budget) {
      ADD_FAILURE() << "step \"" << entry.name << "\" not done in " << entry.budget << " turns of the loop";
      self->next_ = self->steps_.size();
      if (Frame() != nullptr) Frame()->PostMessage(mfc::WM_CLOSE, 0, 0);
    }
    return self->Finished() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
  std::vector<Entry> steps_;
  size_t next_ = 0;
  int turns_ = 0;
  guint source_ = 0;
};

// A window of another program's files: a press and a move start a drag of
// its file, as a file manager offers one.
class FileSource : public mfc::CWnd {
 public:
  std::string uri;
  mfc::DROPEFFECT result = 0xFF;  // not dropped yet
  bool pressed = false;
  void OnLButtonDown(uint32_t, mfc::CPoint) override {
    pressed = true;
    SetCapture();
  }
  void OnMouseMove(uint32_t flags, mfc::CPoint) override {
    if (!pressed || (flags & mfc::MK_LBUTTON) == 0) return;
    pressed = false;
    mfc::COleDataSource source;
    const std::string list = uri + "\r\n";
    source.CacheData(mfc::RegisterClipboardFormat(u"text/uri-list"), std::vector<uint8_t>(list.begin(), list.end()));
    result = source.DoDragDrop(mfc::DROPEFFECT_COPY);
  }
  void OnLButtonUp(uint32_t, mfc::CPoint) override {
    pressed = false;
    if (GetCapture() == this) mfc::AfxGetWindowBackend()->ReleaseCapture();
  }
};

class ViewerReadmeTest : public ViewerStartupOrderTest {
 protected:
  // A returning user's settings: the licence accepted, the requirement
  // report not due for years, the main window last at 1024 x 768.
  void SetUp() override {
    ViewerStartupOrderTest::SetUp();
    if (IsSkipped()) return;
    const int later = static_cast<int>(std::time(nullptr) / 86400) + 3650;
    const std::string shared = "{\"Common\": {\"AcceptedEULA\": true}, \"GlInitInformationDlg\": {\"RemindDay\": " +
                               std::to_string(later) + "}}";
    const fs::path config = dir_ / "XDG_CONFIG_HOME";
    for (const char* product : {"Vellomar/Vellomar 2021/Vellomar", "Vellomar/Viewer"}) {
      fs::create_directories(config / product);
      fs::create_directories(dir_ / "XDG_DATA_HOME" / product);
      ASSERT_TRUE(mirova::testing::WriteFile(config / product / "SharedPreferences.json", shared));
    }
    ASSERT_TRUE(mirova::testing::WriteFile(
        config / "Vellomar" / "Viewer.ini",
        "[MainFrame]\nwp.showCmd=1\nwp.flags=0\nwp.ptMinPosition.x=-1\nwp.ptMinPosition.y=-1\n"
        "wp.ptMaxPosition.x=-1\nwp.ptMaxPosition.y=-1\nwp.left=0\nwp.top=0\nwp.right=1024\nwp.bottom=768\n"));
  }

  static CDesignView* View() { return mirova::viewer::GetActiveCDesignView(); }
  static CViewerView* ViewerView() { return dynamic_cast<CViewerView*>(View()); }
  static const CCamera& Camera() { return View()->GetViewDefinitionConst()->GetCamera(); }
  static GtkWidget* Area() { return ViewerView()->GetGLViewHost()->GetDrawingArea(); }
  // A point of the view on the screen, in fractions of its size.
  static mfc::CPoint InView(double x, double y) {
    GtkAllocation a;
    gtk_widget_get_allocation(Area(), &a);
    return gtktest::OnScreen(Area(), static_cast<int>(a.width * x), static_cast<int>(a.height * y));
  }
  // A full-detail frame drawn after the one counted before, and no animation.
  static bool FreshFrame(int& seen) {
    CDesignView* view = View();
    if (view == nullptr || view->GetAnimation() != nullptr || !view->IsFullDetail()) return false;
    if (view->GetFrameCount() <= seen) return false;
    seen = view->GetFrameCount();
    return true;
  }
  static int SceneIndex() {
    CPageList* pages = View()->GetModel()->GetPageList();
    return pages->IndexOf(pages->GetSelectedPage());
  }
  static void PressKey(KeySym key) {
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(Area())));
    ViewerView()->SetFocus();
    gtktest::Settle();
    gtktest::Key(key, true);
    gtktest::Key(key, false);
    gtktest::Settle();
  }
};

// What the camera did between two moments: moved its eye, kept its direction.
struct CameraChange {
  mirova::geometry::CVector3d moved;
  bool turned = false;
};
CameraChange Between(const CCamera& before, const CCamera& after) {
  const mirova::geometry::CUnitVector3d a = before.GetDirection(), b = after.GetDirection();
  return {after.Eye - before.Eye, std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z) > 1e-9};
}
double Length(const mirova::geometry::CVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// "Moving around" and "Opening a model" of the README, as a user does them:
// the wheel zooms in and out about the pointer, Shift with the middle button
// pans, a middle double-click centres, Page Down and Page Up step through
// the scenes, and a file dropped from another window is opened.
TEST_F(ViewerReadmeTest, TheWheelShiftMiddleDragDoubleClickPageKeysAndADroppedFileDoWhatTheReadmeSays) {
  TurnScript script;
  int frames = 0;
  CCamera before;
  std::vector<CameraChange> wheel;
  CameraChange pan, centre;
  int firstScene = -1, afterDown = -1, afterUp = -1;
  FileSource source;
  source.uri = "file://" + (kProgramFolder / "second.qdx").string();
  std::vector<std::function<void()>> dragMoves;
  size_t dragAt = 0;
  std::string opened;

  script.Add("the model drawn", [&] { return Frame() != nullptr && Frame()->IsWindowVisible() && FreshFrame(frames); });
  for (unsigned button : {4u, 5u}) {
    script.Add("wheel", [&, button] {
      before = Camera();
      const mfc::CPoint at = InView(0.7, 0.4);
      gtktest::MovePointer(at.x, at.y);
      gtktest::Settle();
      gtktest::Button(button, true);
      gtktest::Button(button, false);
      gtktest::Settle();
      return true;
    });
    script.Add("frame after the wheel", [&] {
      if (!FreshFrame(frames)) return false;
      wheel.push_back(Between(before, Camera()));
      return true;
    });
  }
  script.Add("Shift and the middle button dragged", [&] {
    before = Camera();
    const mfc::CPoint at = InView(0.5, 0.5);
    gtktest::MovePointer(at.x, at.y);
    gtktest::Settle();
    gtktest::Key(XK_Shift_L, true);
    gtktest::Button(2, true);
    for (int step = 1; step <= 8; ++step) {
      gtktest::MovePointer(at.x + 10 * step, at.y + 4 * step);
      gtktest::Settle();
    }
    gtktest::Button(2, false);
    gtktest::Key(XK_Shift_L, false);
    gtktest::Settle();
    return true;
  });
  script.Add("frame after the pan", [&] {
    if (!FreshFrame(frames)) return false;
    pan = Between(before, Camera());
    return true;
  });
  script.Add("middle double-click", [&] {
    before = Camera();
    const mfc::CPoint at = InView(0.55, 0.55);
    gtktest::MovePointer(at.x, at.y);
    gtktest::Settle();
    for (int click = 0; click < 2; ++click) {
      gtktest::Button(2, true);
      gtktest::Button(2, false);
    }
    gtktest::Settle();
    return true;
  });
  script.Add("frame after the double-click", [&] {
    if (!FreshFrame(frames)) return false;
    centre = Between(before, Camera());
    // On a loaded machine the first click's frame may come before the
    // double-click is handled: the step waits for the centring's frame.
    return Length(centre.moved) > 0.0;
  });
  script.Add("Page Down", [&] {
    firstScene = SceneIndex();
    PressKey(XK_Next);
    return true;
  });
  script.Add("next scene", [&] {
    if (SceneIndex() == firstScene || !FreshFrame(frames)) return false;
    afterDown = SceneIndex();
    PressKey(XK_Prior);
    return true;
  });
  script.Add("previous scene", [&] {
    if (SceneIndex() == afterDown || !FreshFrame(frames)) return false;
    afterUp = SceneIndex();
    return true;
  });
  script.Add("a file manager's window", [&] {
    if (source.m_hWnd == nullptr) {
      EXPECT_TRUE(source.Create(u"Files", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, {1060, 120, 1260, 320}, nullptr, 0));
    }
    GtkWidget* client = mirova::gtk::GtkBackend::Instance()->GetClientWidget(source.m_hWnd);
    if (client == nullptr || !gtk_widget_get_mapped(client)) return false;
    const mfc::CPoint from = gtktest::OnScreen(client, 60, 60);
    const mfc::CPoint to = InView(0.5, 0.5);
    dragMoves = {
        [=] { gtktest::MovePointer(from.x, from.y); },
        [] { gtktest::Button(1, true); },
        [=] { gtktest::MovePointer(from.x + 8, from.y); },
        [=] { gtktest::MovePointer(from.x + 30, from.y); },
        [=] { gtktest::MovePointer(to.x + 10, to.y + 10); },
        [=] { gtktest::MovePointer(to.x + 20, to.y + 15); },
        [=] { gtktest::MovePointer(to.x, to.y); },
        [=] { gtktest::MovePointer(to.x, to.y); },
        [] { gtktest::Button(1, false); },
    };
    return true;
  });
  // Played one move per turn, so that they go on inside the drag's own loop.
  script.Add("the file dragged onto the view", [&] {
    if (dragAt < dragMoves.size()) dragMoves[dragAt++]();
    return dragAt >= dragMoves.size() && source.result != 0xFF;
  });
  script.Add("the dropped model opened", [&] {
    mfc::CDocument* document = Frame()->GetActiveDocument();
    opened = document != nullptr ? document->GetPathName().ToUtf8() : "(no document)";
    return opened == (kProgramFolder / "second.qdx").string();
  });
  script.Add("close", [&] {
    if (source.m_hWnd != nullptr) source.DestroyWindow();
    Frame()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  std::string program = (kProgramFolder / "vellomar-viewer").string();
  std::string model = (kProgramFolder / "sample.qdx").string();
  char* argv[] = {program.data(), model.data()};
  script.Start();
  EXPECT_EQ(mirova::viewer::RunViewer(2, argv), 0);
  ASSERT_TRUE(script.Finished());

  ASSERT_EQ(wheel.size(), 2u);
  for (const CameraChange& change : wheel) {
    EXPECT_FALSE(change.turned) << "a zoom keeps the view's direction";
    EXPECT_GT(Length(change.moved), 0.0);
  }
  const auto& in = wheel[0].moved;
  const auto& out = wheel[1].moved;
  EXPECT_LT(in.x * out.x + in.y * out.y + in.z * out.z, 0.0) << "the two wheel turns zoom opposite ways";
  EXPECT_FALSE(pan.turned) << "Shift makes the middle drag pan, not orbit";
  EXPECT_GT(Length(pan.moved), 0.0);
  EXPECT_FALSE(centre.turned);
  EXPECT_GT(Length(centre.moved), 0.0) << "the double-clicked point comes to the centre";
  EXPECT_EQ(afterDown, firstScene + 1);
  EXPECT_EQ(afterUp, firstScene);
  EXPECT_EQ(source.result, mfc::DROPEFFECT_COPY) << "the view's window takes the dropped file";
  EXPECT_EQ(opened, (kProgramFolder / "second.qdx").string());
}

}  // namespace
