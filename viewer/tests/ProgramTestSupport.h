// The viewer program run in the test's own process on the test display: a
// script of steps driven from the program's message loop, and the fixtures that
// start it from settings folders of the test's own, preset or empty as a new
// user's are.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/prefs/preferences.h"
#include "common/prefs/setting_ranges.h"
#include "common/utils/notification_center.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/units_formatters.h"
#include "model/scenes/view_definition.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/menu.h"
#include "ui/framework/message_box.h"
#include "ui/framework/wnd.h"
#include "ui/framework/printing.h"
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_pane_host.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/app/viewer_view.h"
#include "viewer/main_frame.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/program/run_viewer.h"
#include "viewer/startup_services.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/ui/gui/tests/LayoutCheck.h"
#include "viewer/ui/shadow_ps.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool_manager.h"
#include "viewer/viewer_app.h"
#include "viewer/view/print_options.h"
#include "viewer/viewer_doc.h"
// X headers define names (None, Status) that the headers above use: last.
// For that reason a test includes this header after all its others.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer::programtest {

namespace fs = std::filesystem;
namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

inline const fs::path kBuild(MIROVA_VIEWER_BUILD_DIR);

// Steps run one at a time from the loop, each turn of the loop giving the
// current step one try; a step that is not done within its budget of turns
// fails the test and closes the main window, so that the run ends. A step
// may add steps while the script runs (steps made from what the program
// shows); they come after the ones already added.
class LoopScript {
 public:
  using Step = std::function<bool()>;
  void Add(std::string name, Step step, int budget = 3000) { steps_.push_back({std::move(name), std::move(step), budget}); }
  void Start() { source_ = g_timeout_add(5, &LoopScript::Turn, this); }
  bool Finished() const { return next_ >= steps_.size(); }

 private:
  struct Entry {
    std::string name;
    Step step;
    int budget;
  };
  static gboolean Turn(gpointer data) {
    auto* self = static_cast<LoopScript*>(data);
    if (self->Finished()) return G_SOURCE_REMOVE;
    Entry& entry = self->steps_[self->next_];
    if (entry.step()) {
      ++self->next_;
      self->turns_ = 0;
    } else if (++self->turns_ > entry.budget) {
      ADD_FAILURE() << "step \"" << entry.name << "\" not done in " << entry.budget << " turns of the loop";
      self->next_ = self->steps_.size();
      if (mfc::CWnd* main = mfc::AfxGetMainWnd()) main->PostMessage(mfc::WM_CLOSE, 0, 0);
    }
    return self->Finished() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
  // A deque: a step that adds steps keeps the entry it runs from.
  std::deque<Entry> steps_;
  size_t next_ = 0;
  int turns_ = 0;
  guint source_ = 0;
};

// Keeps every warning and critical that any library logs through GLib while
// it lives, and still lets each reach stderr as it would have. Domains with
// a handler of their own are not seen.
class GLibWarnings {
 public:
  GLibWarnings() { previous_ = g_log_set_default_handler(&GLibWarnings::Log, this); }
  ~GLibWarnings() { g_log_set_default_handler(previous_, previousData_); }
  GLibWarnings(const GLibWarnings&) = delete;
  GLibWarnings& operator=(const GLibWarnings&) = delete;

  // "domain: message", in the order logged.
  const std::vector<std::string>& Messages() const { return messages_; }

 private:
  static void Log(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
    auto* self = static_cast<GLibWarnings*>(data);
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0)
      self->messages_.push_back(std::string(domain != nullptr ? domain : "") + ": " + (message != nullptr ? message : ""));
    if (self->previous_ != nullptr) self->previous_(domain, level, message, self->previousData_);
  }
  GLogFunc previous_ = nullptr;
  gpointer previousData_ = nullptr;
  std::vector<std::string> messages_;
};

// Counts a notification while it lives.
struct NoticeCount : mirova::IObserver {
  explicit NoticeCount(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  ~NoticeCount() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

// Answers every box with OK and keeps its text, in place of the real boxes.
struct RecordingBoxes : mfc::IMessageBoxService {
  int ShowMessageBox(mfc::CWnd*, const mirova_ustring& text, const mirova_ustring&, uint32_t) override {
    texts.push_back(text.ToUtf8());
    return mfc::IDOK;
  }
  std::vector<std::string> texts;
};

// Every numeric setting the program reads has a range, or a reason to have
// none (prefs::NoteNumericRead): a walk forgets the keys noted before it,
// reads these two keys of no range through the program's two stores (the
// preference files and Viewer.ini) while it runs, and at its end expects
// exactly these named, so that the check is seen to catch a key without a
// range and any other such key read by the walk is named beside them.
inline const std::vector<std::string> kUnrangedProbes = {"Walk probe / Preference", "Walk probe / Profile"};
inline void ReadUnrangedProbes() {
  mirova::prefs::Get().GetInt(u"Walk probe", u"Preference", 0);
  mfc::AfxGetApp()->GetProfileInt(u"Walk probe", u"Profile", 0);
}

// Beyond the walks, every run of the program in this test program counts: a
// key read only from settings a restart finds (a tray's tab, its width) is
// read by the tests that restart. Each test's unranged reads (the probes
// aside) are gathered when it ends, and the test program fails at its end
// naming each key with the test that first read it.
inline std::map<std::string, std::string>& UnrangedSettingsRead() {
  static std::map<std::string, std::string> read;
  return read;
}
class GatherUnrangedSettings : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    for (const std::string& name : mirova::prefs::UnrangedNumericReads())
      if (std::find(kUnrangedProbes.begin(), kUnrangedProbes.end(), name) == kUnrangedProbes.end())
        UnrangedSettingsRead().emplace(name, std::string(test.test_suite_name()) + "." + test.name());
    mirova::prefs::ForgetUnrangedNumericReads();
  }
};
class EveryNumericSettingReadHasARange : public ::testing::Environment {
  void TearDown() override {
    for (const auto& [name, test] : UnrangedSettingsRead())
      ADD_FAILURE() << "the numeric setting \"" << name << "\" was read without a range (first by " << test
                    << "): give it one in common/prefs/setting_ranges.cpp, or a reason to have none";
  }
};
inline const bool kUnrangedSettingsChecked = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new GatherUnrangedSettings);
  ::testing::AddGlobalTestEnvironment(new EveryNumericSettingReadHasARange);
  return true;
}();

// The program's main window while it has one, and its GTK window.
inline CMainFrame* MainFrame() { return dynamic_cast<CMainFrame*>(mfc::AfxGetMainWnd()); }
inline GtkWidget* MainToplevel() {
  CMainFrame* frame = MainFrame();
  return frame != nullptr ? mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(frame->m_hWnd) : nullptr;
}

// The item of a command on one of the window's toolbars, or null.
inline GtkWidget* FindToolItem(GtkWidget* root, uint32_t id) {
  if (GTK_IS_TOOL_ITEM(root) && GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(root), "mirova-command-id")) == id)
    return root;
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkWidget* found = nullptr;
  for (GList* at = children; at != nullptr && found == nullptr; at = at->next)
    found = FindToolItem(GTK_WIDGET(at->data), id);
  g_list_free(children);
  return found;
}

class ViewerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(fs::exists(kBuild / "sample.qdx"));
    UseFolders();
    PresetPreferences();
  }

  // Settings folders of this test's own, empty until something is written.
  void UseFolders() {
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", (dir_ / "config").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_DATA_HOME", (dir_ / "data").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CACHE_HOME", (dir_ / "cache").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("WEBKIT_DISABLE_DMABUF_RENDERER", "1"));
  }

  // The licence accepted, the requirement report not due for years, the
  // main window last at 1024 x 768.
  void PresetPreferences() {
    const fs::path config = dir_ / "config";
    const fs::path data = dir_ / "data";
    const int later = static_cast<int>(std::time(nullptr) / 86400) + 3650;
    const std::string shared = "{\"Common\": {\"AcceptedEULA\": true}, \"GlInitInformationDlg\": {\"RemindDay\": " +
                               std::to_string(later) + "}}";
    for (const char* product : {"Vellomar/Vellomar 2021/Vellomar", "Vellomar/Viewer"}) {
      fs::create_directories(config / product);
      fs::create_directories(data / product);
      ASSERT_TRUE(mirova::testing::WriteFile(config / product / "SharedPreferences.json", shared));
    }
    ASSERT_TRUE(mirova::testing::WriteFile(
        config / "Vellomar" / "Viewer.ini",
        "[MainFrame]\nwp.showCmd=1\nwp.flags=0\nwp.ptMinPosition.x=-1\nwp.ptMinPosition.y=-1\n"
        "wp.ptMaxPosition.x=-1\nwp.ptMaxPosition.y=-1\nwp.left=0\nwp.top=0\nwp.right=1024\nwp.bottom=768\n"));
  }

  int Run(const std::string& model, LoopScript& script) {
    std::vector<std::string> arguments = {(kBuild / "vellomar-viewer").string(), model};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    script.Start();
    return mirova::viewer::RunViewer(static_cast<int>(argv.size()), argv.data(),
                                     [&](mirova::viewer::StartupServices& services) {
                                       services.traceStep = [&](std::string_view step) { steps_.emplace_back(step); };
                                     });
  }

  // The program started on these arguments after its name (none: no model).
  int RunWith(const std::vector<std::string>& models, LoopScript& script) {
    std::vector<std::string> arguments = {(kBuild / "vellomar-viewer").string()};
    arguments.insert(arguments.end(), models.begin(), models.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    script.Start();
    return mirova::viewer::RunViewer(static_cast<int>(argv.size()), argv.data(),
                                     [](mirova::viewer::StartupServices&) {});
  }

  static CMainFrame* Frame() { return MainFrame(); }
  static GtkWidget* Toplevel() { return MainToplevel(); }
  // The main window on the screen, its document and a full-detail frame.
  static bool Shown(int& frames) {
    mfc::CWnd* main = mfc::AfxGetMainWnd();
    return main != nullptr && main->IsWindowVisible() && Document() != nullptr && FreshFullFrame(frames);
  }
  // The top-level's size as the X server has it.
  static mfc::CSize ServerSize() {
    GtkWidget* top = Toplevel();
    if (top == nullptr || gtk_widget_get_window(top) == nullptr) return {};
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(gtktest::XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(top)), &root, &x, &y, &width, &height,
                 &border, &depth);
    return mfc::CSize(static_cast<int>(width), static_cast<int>(height));
  }
  // The profile's section as written, its lines in order.
  std::string ProfileSection(const std::string& name) const {
    const std::optional<std::string> profile = mirova::testing::ReadFile(dir_ / "config" / "Vellomar" / "Viewer.ini");
    if (!profile) return {};
    const size_t start = profile->find("[" + name + "]");
    if (start == std::string::npos) return {};
    const size_t end = profile->find("\n[", start);
    return profile->substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
  // The File menu's recent-file entries as it opens now.
  static std::vector<std::string> RecentFileEntries() {
    std::vector<std::string> entries;
    CMainFrame* frame = Frame();
    mfc::CMenu* file = frame != nullptr ? frame->GetMainMenu().GetSubMenu(0) : nullptr;
    if (file == nullptr) return entries;
    frame->SendMessage(mfc::WM_INITMENUPOPUP, reinterpret_cast<mfc::WPARAM>(file), 0);
    for (int i = 0; i < file->GetMenuItemCount(); ++i) {
      const uint32_t id = file->GetMenuItemID(i);
      if (id < mfc::ID_FILE_MRU_FILE1 || id > mfc::ID_FILE_MRU_FILE16) continue;
      const bool enabled = (file->GetMenuState(i) & (mfc::MF_GRAYED | mfc::MF_DISABLED)) == 0;
      entries.push_back(std::to_string(id - mfc::ID_FILE_MRU_FILE1) + (enabled ? " " : " (greyed) ") +
                        file->GetMenuString(i).ToUtf8());
    }
    return entries;
  }

  static CDesignView* View() { return mirova::viewer::GetActiveCDesignView(); }
  static CViewerView* ViewerView() { return dynamic_cast<CViewerView*>(View()); }
  static mfc::CDocument* Document() {
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    return frame != nullptr ? frame->GetActiveDocument() : nullptr;
  }

  // A full-detail frame drawn after the one counted before, and no animation.
  static bool FreshFullFrame(int& seen) {
    CDesignView* view = View();
    if (view == nullptr || view->GetAnimation() != nullptr || !view->IsFullDetail()) return false;
    if (view->GetFrameCount() <= seen) return false;
    seen = view->GetFrameCount();
    return true;
  }

  // The view as a picture file of its own size.
  std::string Render(const std::string& name) {
    int width = 0, height = 0;
    View()->GetViewportSize(width, height);
    const fs::path path = dir_ / (name + ".png");
    EXPECT_TRUE(View()->RenderToImageFile(mirova_ustring(path.string()), width, height, false, 0, false, false));
    return path.string();
  }

  // "match: …" or "no match: …" from the independent check.
  static std::string Silhouette(const std::string& picture) {
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    if (source == nullptr) return "no source dir";
    const std::string script = "import sys\nsys.path.insert(0, '" + std::string(source) +
                               "/viewer/tests')\nimport silhouette\nsys.argv = ['silhouette', '" + picture + "', '" +
                               (kBuild / "sample-camera.json").string() +
                               "']\ntry:\n    silhouette.main(sys.argv)\nexcept SystemExit:\n    pass\n";
    std::optional<std::string> out = mirova::testing::RunPython(script);
    return out ? *out : "python failed";
  }

  static const CCamera& Camera() { return View()->GetViewDefinitionConst()->GetCamera(); }
  // The status bar's prompt, value label and value panes.
  static std::string Pane(int index) { return Frame()->GetStatusBar().GetPaneText(index).ToUtf8(); }
  static void Command(uint32_t id) { Frame()->SendMessage(mfc::WM_COMMAND, id, 0); }
  // Characters as the view receives them from the keyboard, Enter last.
  static void TypeIntoView(const std::string& text) {
    for (char c : text) ViewerView()->SendMessage(mfc::WM_CHAR, static_cast<unsigned char>(c), 1);
    ViewerView()->SendMessage(mfc::WM_CHAR, 13, 1);
  }
  static std::vector<int32_t> ToolStack() {
    std::vector<int32_t> ids;
    CToolManager* manager = View()->GetToolManager();
    for (int i = 0; i < manager->GetToolCount(); ++i) ids.push_back(manager->GetTool(i)->GetId());
    return ids;
  }
  // The check state the view's update handler gives a command.
  static int CheckOf(uint32_t id) {
    mfc::CCmdUI state(id);
    state.DoUpdate(ViewerView(), false);
    return state.GetCheck();
  }
  static GtkWidget* ToolItem(GtkWidget* root, uint32_t id) { return FindToolItem(root, id); }
  // 1 pressed, 2 mixed, 0 neither; -1 without the button.
  static int ButtonState(uint32_t id) {
    GtkWidget* item = ToolItem(gtk_widget_get_toplevel(ViewerView()->GetGLViewHost()->GetDrawingArea()), id);
    if (item == nullptr || !GTK_IS_TOGGLE_TOOL_BUTTON(item)) return -1;
    if (gtk_toggle_tool_button_get_active(GTK_TOGGLE_TOOL_BUTTON(item))) return 1;
    GtkWidget* button = gtk_bin_get_child(GTK_BIN(item));
    return gtk_toggle_button_get_inconsistent(GTK_TOGGLE_BUTTON(button)) ? 2 : 0;
  }
  // The Shadows panel's Light box once it is on the screen, the panel shown
  // and expanded first; null until then.
  static mfc::CWnd* ShownLightBox(bool& asked) {
    if (!asked) Frame()->GetTrayManager().ShowPanel(1, nullptr);
    asked = true;
    auto* shadows = dynamic_cast<mirova::viewer::CShadowPS*>(Frame()->GetTrayManager().GetPanelContent(1));
    if (shadows == nullptr) return nullptr;
    if (!shadows->IsExpanded()) shadows->SetExpanded(true);
    mfc::CWnd* light = shadows->GetDlgItem(mirova::viewer::CShadowPS::kLightEdit);
    GtkWidget* entry = light != nullptr ? mirova::gtk::GtkBackend::Instance()->GetControlWidget(light->m_hWnd) : nullptr;
    const bool shown = entry != nullptr && gtk_widget_is_drawable(entry) && gtk_widget_get_allocated_width(entry) > 4;
    return shown ? light : nullptr;
  }
  // A click near the left end of an edit control's entry (its right end
  // lies under the spin buttons).
  static void ClickInto(mfc::CWnd* edit) {
    gtk_window_present(GTK_WINDOW(gtk_widget_get_toplevel(ViewerView()->GetGLViewHost()->GetDrawingArea())));
    GtkWidget* entry = mirova::gtk::GtkBackend::Instance()->GetControlWidget(edit->m_hWnd);
    gtktest::Click(gtktest::OnScreen(entry, 8, gtk_widget_get_allocated_height(entry) / 2));
  }
  // The angle of view, in degrees, of a lens of the focal length on a 36 mm wide frame, from numpy.
  static double NumpyFieldOfView(double focalLength) {
    const std::optional<std::string> out = mirova::testing::RunPython(
        "import numpy\nprint(repr(float(numpy.degrees(2 * numpy.arctan(36.0 / 2 / " + std::to_string(focalLength) +
        ")))))\n");
    return out ? std::stod(*out) : std::nan("");
  }

  static bool SameFile(const std::string& a, const std::string& b) {
    return mirova::testing::ReadFile(a) == mirova::testing::ReadFile(b);
  }

  mirova::testing::TempDir dir_;
  std::vector<std::unique_ptr<mirova::testing::ScopedEnvironment>> environment_;
  std::vector<std::string> steps_;
};

// A new user's first start, from settings folders with nothing in them: the
// licence window comes first and is answered by a click on the box and one
// on Continue, then the model appears; the next start asks nothing.
class ViewerFirstStartTest : public ViewerProgramTest {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    UseFolders();
  }

  // The mapped top-level window of that title, or null.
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

  // A real click in the middle of the widget.
  static void ClickOn(GtkWidget* widget) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    gtktest::Click(gtktest::OnScreen(widget, a.width / 2, a.height / 2));
  }

  // The requirement report of a machine that falls short is answered with
  // Continue, as a user reading it would go on.
  static void GoPastTheRequirementReport() {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      auto* window = GTK_WIDGET(item->data);
      if (!gtk_widget_get_mapped(window) || FindButton(window, "Remind me in 30 days") == nullptr) continue;
      if (GtkWidget* proceed = FindButton(window, "Continue")) ClickOn(proceed);
    }
    g_list_free(windows);
  }

  std::optional<std::string> SharedPreferences2021() const {
    return mirova::testing::ReadFile(dir_ / "config" / "Vellomar" / "Vellomar 2021" / "Vellomar" / "SharedPreferences.json");
  }
};

}  // namespace mirova::viewer::programtest
