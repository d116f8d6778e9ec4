// Every dialog and page of the program's template table, made in the running
// program from its own command or start-up path and closed with OK, Cancel,
// Escape on the keyboard and its window's close request: the process lives on, GTK warns of nothing, the main window keeps
// its size, and no template is left out of the walk unnoticed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/utils/string_table.h"
#include "frontkit/eula_dlg.h"
#include "frontkit/message_box_3_dlg.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/about_dlg.h"
#include "viewer/app/viewer_view.h"
#include "viewer/main_frame.h"
#include "viewer/program/run_viewer.h"
#include "viewer/startup_services.h"
#include "viewer/ui/area_dlg.h"
#include "viewer/ui/credits_prop_page.h"
#include "viewer/ui/display_settings_dlg.h"
#include "viewer/ui/docking_tray_dialog.h"
#include "viewer/ui/file_pp.h"
#include "viewer/ui/file_stats.h"
#include "viewer/ui/gl_init_information_dlg.h"
#include "viewer/ui/graphics_card_dlg.h"
#include "viewer/ui/graphics_card_pp.h"
#include "viewer/ui/model_info_dlg.h"
#include "viewer/ui/panel_content.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/ui/play_animation.h"
#include "viewer/ui/print_dlg.h"
#include "viewer/ui/rename_tray_dialog.h"
#include "viewer/ui/requirement_checker.h"
#include "viewer/ui/shadow_ps.h"
#include "viewer/ui/viewer_system_prefs.h"
#include "viewer/view/design_view.h"
#include "viewer/viewer_app.h"
// Last: it brings the X headers, whose names (None, Status) the headers above use.
#include "viewer/tests/ProgramTestSupport.h"

namespace {
namespace dialog_walk {

namespace fs = std::filesystem;
namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

const fs::path kBuild(MIROVA_VIEWER_BUILD_DIR);

using mirova::viewer::programtest::kUnrangedProbes;
using mirova::viewer::programtest::LoopScript;
using mirova::viewer::programtest::ReadUnrangedProbes;

// Stands between the dialogs and the real backend: notes every template a
// dialog, page or panel is made from, the modal dialogs open now and the
// result each modal run ended with.
class DialogRecorder : public mfc::IDialogBackend {
 public:
  void Install() {
    if (mfc::AfxGetDialogBackend() != this) real_ = mfc::AfxSetDialogBackend(this);
  }
  void Remove() {
    if (mfc::AfxGetDialogBackend() == this) mfc::AfxSetDialogBackend(real_);
  }
  intptr_t RunModal(mfc::CDialog& dialog, const mfc::DialogTemplate& layout) override {
    made.insert(layout.id);
    open_.push_back({&dialog, layout.id});
    const intptr_t result = real_->RunModal(dialog, layout);
    for (auto at = open_.begin(); at != open_.end(); ++at)
      if (at->dialog == &dialog) {
        open_.erase(at);
        break;
      }
    results[layout.id].push_back(result);
    return result;
  }
  void EndModal(mfc::CDialog& dialog, intptr_t result) override { real_->EndModal(dialog, result); }
  mfc::CSize DialogBaseUnits(const mfc::DialogTemplate& layout) override {
    made.insert(layout.id);
    return real_->DialogBaseUnits(layout);
  }

  // The modal dialog of the template once it is on the screen; null until then.
  mfc::CDialog* Shown(uint32_t id) const {
    for (const Open& entry : open_) {
      if (entry.id != id || entry.dialog->m_hWnd == nullptr) continue;
      GtkWidget* top = mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(entry.dialog->m_hWnd);
      if (top != nullptr && gtk_widget_get_mapped(top)) return entry.dialog;
    }
    return nullptr;
  }
  bool IsOpen(uint32_t id) const {
    for (const Open& entry : open_)
      if (entry.id == id) return true;
    return false;
  }

  std::set<uint32_t> made;
  std::map<uint32_t, std::vector<intptr_t>> results;

 private:
  struct Open {
    mfc::CDialog* dialog;
    uint32_t id;
  };
  mfc::IDialogBackend* real_ = nullptr;
  std::vector<Open> open_;
};

// Runs `what` from the loop by itself, so that a modal loop it starts leaves
// the script turning; `returned` is set once it is back.
void RunSoon(std::function<void()> what, bool& returned) {
  returned = false;
  struct Call {
    std::function<void()> what;
    bool* returned;
  };
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        call->what();
        *call->returned = true;
        return G_SOURCE_REMOVE;
      },
      new Call{std::move(what), &returned});
}

CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(mfc::AfxGetMainWnd()); }
CViewerApp* App() { return static_cast<CViewerApp*>(mfc::AfxGetApp()); }

// The control of that id in the window or in a page inside it.
mfc::CWnd* FindControl(const mfc::CWnd& root, uint32_t id) {
  for (mfc::CWnd* child : root.GetChildren()) {
    if (child->GetDlgCtrlID() == id) return child;
    if (mfc::CWnd* found = FindControl(*child, id)) return found;
  }
  return nullptr;
}

// A click on the dialog's button of that id; without such a button, the key
// that means it (Enter for OK, Escape for Cancel) as the loop hands it on.
void Press(mfc::CDialog& dialog, uint32_t id) {
  mfc::CWnd* button = FindControl(dialog, id);
  GtkWidget* widget = button != nullptr ? mirova::gtk::GtkBackend::Instance()->GetControlWidget(button->m_hWnd) : nullptr;
  if (widget != nullptr && GTK_IS_BUTTON(widget)) {
    gtk_button_clicked(GTK_BUTTON(widget));
    return;
  }
  // A button the program draws itself: the click's notice.
  if (button != nullptr) {
    dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, mfc::BN_CLICKED), reinterpret_cast<mfc::LPARAM>(button->m_hWnd));
    return;
  }
  mfc::MSG key;
  key.hwnd = dialog.m_hWnd;
  key.message = mfc::WM_KEYDOWN;
  key.wParam = id == mfc::IDOK ? mfc::VK_RETURN : mfc::VK_ESCAPE;
  dialog.PreTranslateMessage(&key);
}

void Type(mfc::CDialog& dialog, uint32_t id, const char* text) {
  mfc::CWnd* edit = FindControl(dialog, id);
  GtkWidget* widget = edit != nullptr ? mirova::gtk::GtkBackend::Instance()->GetControlWidget(edit->m_hWnd) : nullptr;
  if (widget != nullptr && GTK_IS_ENTRY(widget)) gtk_entry_set_text(GTK_ENTRY(widget), text);
}

// The top-level's size as the X server has it.
mfc::CSize ServerSize() {
  CMainFrame* frame = Frame();
  GtkWidget* top = frame != nullptr ? mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(frame->m_hWnd) : nullptr;
  if (top == nullptr || gtk_widget_get_window(top) == nullptr) return {};
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  XGetGeometry(gtktest::XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(top)), &root, &x, &y, &width, &height,
               &border, &depth);
  return mfc::CSize(static_cast<int>(width), static_cast<int>(height));
}

// The mapped top-level window of that title, or null.
GtkWidget* ShownWindow(const char* title) {
  GtkWidget* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next)
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), title) == 0 &&
        gtk_widget_get_mapped(GTK_WIDGET(item->data)))
      found = GTK_WIDGET(item->data);
  g_list_free(windows);
  return found;
}

GtkWidget* FindButton(GtkWidget* widget, const char* label) {
  if (GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), label) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindButton(static_cast<GtkWidget*>(child->data), label);
  g_list_free(children);
  return found;
}

// Counts what GTK warns of while it lives, and prints it.
class GtkWarnings {
 public:
  GtkWarnings() {
    for (const char* domain : {"Gtk", "Gdk", "GLib-GObject", "GLib"})
      handlers_.push_back({domain, g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                                                     &GtkWarnings::Note, &count)});
  }
  ~GtkWarnings() {
    for (const auto& [domain, handler] : handlers_) g_log_remove_handler(domain, handler);
  }
  unsigned count = 0;

 private:
  static void Note(const gchar* domain, GLogLevelFlags, const gchar* message, gpointer count) {
    ++*static_cast<unsigned*>(count);
    std::fprintf(stderr, "%s says: %s\n", domain, message);
  }
  std::vector<std::pair<const char*, guint>> handlers_;
};

// A machine that falls short in one way the user may continue past (less
// system RAM than recommended), so that the requirement report shows.
struct ShortOfMemory : mirova::viewer::IRequirementChecker {
  void Run(const mirova::systemcheck::ResultCallback& sink) override {
    sink(mirova::systemcheck::SystemResult(mirova::systemcheck::SystemResult::kWarning, u"memory", u"little RAM", 9));
  }
  std::string GetCardName() const override { return "Walk"; }
  int32_t GetGLMajorVersion() const override { return 3; }
  int32_t GetGLMinorVersion() const override { return 3; }
  int32_t GetSystemRamKB() const override { return 2048 * 1024; }
  int32_t GetGraphicsMemoryKB() const override { return 1024 * 1024; }
};

// One modal dialog of the walk: how the program opens it, what is typed
// into it first, and the buttons that mean OK and Cancel.
struct ModalCase {
  const char* name;
  uint32_t templateId;
  std::function<void()> open;
  uint32_t ok;
  uint32_t cancel;
  uint32_t edit = 0;  // typed into before OK
  const char* text = "";
};

class ViewerDialogWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(fs::exists(kBuild / "sample.qdx"));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", (dir_ / "config").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_DATA_HOME", (dir_ / "data").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CACHE_HOME", (dir_ / "cache").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("WEBKIT_DISABLE_DMABUF_RENDERER", "1"));
    // Nothing but the switch that asks for the feature-switch box at the start.
    const fs::path generation = dir_ / "config" / "Vellomar" / "Vellomar 2021" / "Vellomar";
    fs::create_directories(generation);
    ASSERT_TRUE(mirova::testing::WriteFile(generation / "SharedPreferences.json", "{\"FSM\": {\"Display\": true}}"));
    previousChecker_ = mirova::viewer::SetRequirementCheckerFactory([] { return std::make_unique<ShortOfMemory>(); });
  }
  void TearDown() override {
    mirova::gtk::GtkTestHooks::Clear();
    mirova::viewer::SetRequirementCheckerFactory(previousChecker_);
  }

  // The program on the sample, the recorder standing in before the start's
  // first dialog.
  int Run(LoopScript& script) {
    std::vector<std::string> arguments = {(kBuild / "vellomar-viewer").string(), (kBuild / "sample.qdx").string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    script.Start();
    const int status = mirova::viewer::RunViewer(
        static_cast<int>(argv.size()), argv.data(), [&](mirova::viewer::StartupServices&) { recorder_.Install(); });
    recorder_.Remove();
    return status;
  }

  // How a dialog of the walk is left: its OK or Cancel button, Escape
  // pressed on the keyboard (XTest) while it is the active window, or its
  // window's close request (what the caption's close box and Alt+F4 send).
  enum class Way { kOk, kCancel, kEscape, kCloseBox };
  static const char* WayName(Way way) {
    switch (way) {
      case Way::kOk: return " OK";
      case Way::kCancel: return " Cancel";
      case Way::kEscape: return " Escape";
      case Way::kCloseBox: return " close box";
    }
    return "";
  }

  // Steps that open the dialog by the program's own path and leave it that
  // way, the main window's size and the dialog's one result checked.
  void AddModal(LoopScript& script, const ModalCase& c, Way way) {
    const std::string name = c.name + std::string(WayName(way));
    script.Add(name + ": open", [this, &c] {
      RunSoon(c.open, returned_);
      return true;
    });
    script.Add(name + ": shown", [this, &c, way, name] {
      mfc::CDialog* dialog = recorder_.Shown(c.templateId);
      if (dialog == nullptr) return false;
      runs_ = recorder_.results[c.templateId].size();
      GtkWidget* top = mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(dialog->m_hWnd);
      switch (way) {
        case Way::kOk:
          if (c.edit != 0) Type(*dialog, c.edit, c.text);
          Press(*dialog, c.ok);
          break;
        case Way::kCancel:
          Press(*dialog, c.cancel);
          break;
        case Way::kEscape:
          if (!gtk_window_is_active(GTK_WINDOW(top))) {
            gtk_window_present(GTK_WINDOW(top));
            return false;
          }
          gtktest::Key(XK_Escape, true);
          gtktest::Key(XK_Escape, false);
          break;
        case Way::kCloseBox:
          gtk_window_close(GTK_WINDOW(top));
          break;
      }
      return true;
    });
    script.Add(name + ": closed", [this, &c, way, name] {
      if (!returned_ || recorder_.IsOpen(c.templateId)) return false;
      const std::vector<intptr_t>& results = recorder_.results[c.templateId];
      EXPECT_EQ(results.size(), runs_ + 1) << name << ": one run, ended once";
      EXPECT_EQ(results.empty() ? -2 : results.back(), way == Way::kOk ? mfc::IDOK : mfc::IDCANCEL) << name;
      EXPECT_EQ(ServerSize(), start_) << name;
      return true;
    });
  }

  DialogRecorder recorder_;
  mirova::viewer::RequirementCheckerFactory previousChecker_;
  mfc::CSize start_;
  bool returned_ = false;
  size_t runs_ = 0;
  mirova::testing::TempDir dir_;
  std::vector<std::unique_ptr<mirova::testing::ScopedEnvironment>> environment_;
};

// frontkit's templates the walk cannot make, by caption, each with the reason.
const std::map<std::u16string, std::string> kNotWalked = {
    {u"Sign In", "offered only when Vellomar.dat names a sign-in server; the shipped one names none"},
    {u"Create Test Action Message", "frontkit's aid for trying alerts by hand; no command of the viewer opens it"},
};

TEST_F(ViewerDialogWalkTest, EveryDialogOpensAndEndsOnceEachWayOut) {
  GtkWarnings warnings;
  LoopScript script;
  bool licenceTicked = false;

  // The start: the feature-switch box, the requirement report and the
  // licence, answered as a user answers them.
  script.Add("feature-switch box OK", [&] {
    mfc::CDialog* box = recorder_.Shown(mirova::ui::MessageBox3Dlg::IDD);
    if (box == nullptr) return false;
    Press(*box, mirova::ui::MessageBox3Dlg::kButton1Id);
    return true;
  });
  script.Add("past the start", [&] {
    if (mfc::CDialog* report = recorder_.Shown(mirova::viewer::GlInitInformationDlg::kTemplateId)) {
      Press(*report, mirova::viewer::GlInitInformationDlg::kContinue);
      return false;
    }
    if (GtkWidget* licence = ShownWindow("Vellomar License Agreement")) {
      GtkWidget* agree = FindButton(licence, "I agree to the Vellomar License Agreement");
      GtkWidget* proceed = FindButton(licence, "Continue");
      if (!licenceTicked && agree != nullptr) {
        gtk_button_clicked(GTK_BUTTON(agree));
        licenceTicked = true;
      } else if (proceed != nullptr && gtk_widget_is_sensitive(proceed)) {
        gtk_button_clicked(GTK_BUTTON(proceed));
      }
      return false;
    }
    CDesignView* view = mirova::viewer::GetActiveCDesignView();
    return Frame() != nullptr && Frame()->IsWindowVisible() && view != nullptr && view->GetFrameCount() > 0;
  });
  script.Add("size at the start", [&] {
    start_ = ServerSize();
    return start_.cx > 0;
  });

  auto command = [](uint32_t id) { return [id] { Frame()->SendMessage(mfc::WM_COMMAND, id, 0); }; };
  const ModalCase modals[] = {
      {"About", CAboutDlg::kTemplateId, command(CViewerApp::kAboutCommand), mfc::IDOK, mfc::IDCANCEL},
      {"Preferences", mirova::viewer::CViewerSystemPrefs::kTemplateId, command(CViewerApp::kPreferencesCommand),
       mfc::IDOK, mfc::IDCANCEL},
      {"New Tray", mirova::viewer::CNewTrayDialog::kTemplateId, command(10634), mirova::viewer::CNewTrayDialog::kAdd,
       mfc::IDCANCEL, mirova::viewer::CNewTrayDialog::kName, "Walked"},
      {"Rename Tray", mirova::viewer::CRenameTrayDialog::kTemplateId, command(CMainFrame::kRenameTrayFirst + 1),
       mirova::viewer::CRenameTrayDialog::kRename, mfc::IDCANCEL, mirova::viewer::CRenameTrayDialog::kNameEdit,
       "Renamed"},
      {"Play", CPlayAnimation::kTemplateId, command(CViewerApp::kPlayCommand),
       CPlayAnimation::kStopId, mfc::IDCANCEL},
      // No command of the viewer shows the area; its own code path, run here.
      {"Area", mirova::viewer::CAreaDlg::kTemplateId,
       [] {
         mirova::viewer::CAreaDlg area(Frame());
         area.SetText(u"12.5 m²");
         area.DoModal();
       },
       mfc::IDOK, mfc::IDCANCEL},
  };
  for (const ModalCase& c : modals)
    for (Way way : {Way::kOk, Way::kCancel, Way::kEscape, Way::kCloseBox}) AddModal(script, c, way);

  // The OpenGL details, from the Details button of the preferences' page.
  const ModalCase details = {"OpenGL Details", mirova::viewer::CGraphicsCardDlg::kTemplateId,
                             [this] {
                               if (mfc::CDialog* preferences =
                                       recorder_.Shown(mirova::viewer::CViewerSystemPrefs::kTemplateId))
                                 Press(*preferences, mirova::viewer::CGraphicsCardPP::kDetails);
                             },
                             mfc::IDOK, mfc::IDCANCEL};
  bool preferencesBack = false;
  script.Add("Preferences for the details", [&] {
    RunSoon(command(CViewerApp::kPreferencesCommand), preferencesBack);
    return true;
  });
  script.Add("Preferences shown", [&] { return recorder_.Shown(mirova::viewer::CViewerSystemPrefs::kTemplateId) != nullptr; });
  for (Way way : {Way::kOk, Way::kCancel, Way::kEscape, Way::kCloseBox}) AddModal(script, details, way);
  script.Add("Preferences closed", [&] {
    if (mfc::CDialog* preferences = recorder_.Shown(mirova::viewer::CViewerSystemPrefs::kTemplateId))
      Press(*preferences, mfc::IDCANCEL);
    return preferencesBack;
  });

  // The print dialog with its tab (Print to a file is OK), and print set-up,
  // the page set-up (A4 turned is OK).
  struct PrintCase {
    const char* name;
    uint32_t id;
    std::string answer;  // empty: Cancel
  };
  const PrintCase prints[] = {
      {"Print OK", 57607, (dir_ / "walk.pdf").string()},
      {"Print Cancel", 57607, ""},
      {"Print Setup OK", CViewerApp::kPrintSetupCommand, "iso_a4"},
      {"Print Setup Cancel", CViewerApp::kPrintSetupCommand, ""},
  };
  for (const PrintCase& p : prints) {
    script.Add(std::string(p.name) + ": open", [&] {
      if (p.id == CViewerApp::kPrintSetupCommand)
        mirova::gtk::GtkTestHooks::QueuePageSetupAnswer({p.answer, true});
      else
        mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer(p.answer);
      RunSoon(command(p.id), returned_);
      return true;
    });
    script.Add(std::string(p.name) + ": closed", [&] {
      if (!returned_) return false;
      EXPECT_EQ(ServerSize(), start_) << p.name;
      return true;
    });
  }

  // Model Info, a window beside the main one: each page, then closed by
  // Escape, by its close box and by its command again; Enter leaves it open.
  auto modelInfo = [] { return App()->GetModelInfoDlg(); };
  auto modelInfoShown = [&] { return modelInfo() != nullptr && modelInfo()->IsWindowVisible(); };
  script.Add("Model Info", [&] {
    Frame()->PostMessage(mfc::WM_COMMAND, CViewerApp::kModelInfoCommand, 0);
    return true;
  });
  for (const char* page : {"Statistics", "Credits", "File"})
    script.Add(std::string("Model Info page ") + page, [&, page] {
      if (!modelInfoShown()) return false;
      App()->ShowModelInfo(mirova::utils::GetString(page));
      return modelInfoShown();
    });
  bool enterKept = false;
  script.Add("Model Info Enter", [&] {
    Press(*modelInfo(), mfc::IDOK);
    enterKept = modelInfoShown();
    return true;
  });
  script.Add("Model Info Escape", [&] {
    Press(*modelInfo(), mfc::IDCANCEL);
    return !modelInfoShown();
  });
  script.Add("Model Info again", [&] {
    Frame()->PostMessage(mfc::WM_COMMAND, CViewerApp::kModelInfoCommand, 0);
    return true;
  });
  script.Add("Model Info close box", [&] {
    if (!modelInfoShown()) return false;
    modelInfo()->SendMessage(mfc::WM_CLOSE, 0, 0);
    return !modelInfoShown();
  });
  // Sent, not posted: the next step may run before posted commands arrive,
  // and would then see the window hidden between the two toggles.
  script.Add("Model Info by its command", [&] {
    Frame()->SendMessage(mfc::WM_COMMAND, CViewerApp::kModelInfoCommand, 0);
    Frame()->SendMessage(mfc::WM_COMMAND, CViewerApp::kModelInfoCommand, 0);
    return true;
  });
  script.Add("Model Info hidden", [&] {
    EXPECT_EQ(ServerSize(), start_) << "Model Info";
    return !modelInfoShown();
  });
  // Its menu item is checked while it shows; the toolbar's button shows it.
  std::vector<int> checks;
  auto check = [] {
    mfc::CCmdUI state(CViewerApp::kModelInfoCommand);
    state.DoUpdate(App(), false);
    return state.GetCheck();
  };
  script.Add("Model Info by the toolbar's button", [&] {
    checks.push_back(check());
    Frame()->PostMessage(mfc::WM_COMMAND, CViewerApp::kModelInfoDisplayCommand, 0);
    return true;
  });
  script.Add("Model Info shown again", [&] {
    if (!modelInfoShown()) return false;
    checks.push_back(check());
    Press(*modelInfo(), mfc::IDCANCEL);
    checks.push_back(check());
    return true;
  });

  // The trays' panels (display settings and shadows): Enter and Escape in a
  // panel leave it in its tray.
  std::vector<std::string> panelsLost;
  std::vector<std::string> trayNames;
  script.Add("panels shown", [&] {
    mirova::viewer::CDockingTrayManager& trays = Frame()->GetTrayManager();
    for (int panel : {0, 1})
      if (trays.GetPanelContent(panel) == nullptr) trays.ShowPanel(panel, nullptr);
    for (int panel : {0, 1}) {
      mirova::viewer::CPanelContent* content = trays.GetPanelContent(panel);
      if (content == nullptr || content->m_hWnd == nullptr || !content->IsWindowVisible()) return false;
    }
    return true;
  });
  script.Add("panels take Enter and Escape", [&] {
    ReadUnrangedProbes();
    mirova::viewer::CDockingTrayManager& trays = Frame()->GetTrayManager();
    for (int panel : {0, 1}) {
      mfc::CDialog* content = trays.GetPanelContent(panel);
      for (uint32_t key : {mfc::IDOK, mfc::IDCANCEL}) {
        Press(*content, key);
        if (content->m_hWnd == nullptr || !content->IsWindowVisible())
          panelsLost.push_back(std::to_string(panel) + " gone after " + std::to_string(key));
      }
    }
    EXPECT_EQ(ServerSize(), start_) << "panels";
    for (int i = 0; i < trays.GetTrayCount(); ++i) trayNames.push_back(trays.GetTrayName(i).ToUtf8());
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  mirova::prefs::ForgetUnrangedNumericReads();
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(warnings.count, 0u);
  EXPECT_EQ(mirova::prefs::UnrangedNumericReads(), kUnrangedProbes)
      << "numeric settings read by every dialog without a range";
  EXPECT_TRUE(enterKept) << "Enter in Model Info leaves it open";
  EXPECT_EQ(checks, (std::vector<int>{0, 1, 0})) << "Model Info's check: hidden, shown, hidden by Escape";
  EXPECT_EQ(panelsLost, std::vector<std::string>{});
  // New Tray's Add made one tray, Cancel none; Rename named it, Cancel did not.
  EXPECT_EQ(trayNames, (std::vector<std::string>{"Default Tray", "Renamed"}));
  EXPECT_TRUE(fs::exists(dir_ / "walk.pdf"));
  EXPECT_EQ(recorder_.results[mirova::ui::MessageBox3Dlg::IDD], std::vector<intptr_t>{mfc::IDOK});
  EXPECT_EQ(recorder_.results[mirova::ui::CEulaDlg::IDD], std::vector<intptr_t>{mfc::IDOK});
  EXPECT_EQ(recorder_.results[mirova::viewer::GlInitInformationDlg::kTemplateId], std::vector<intptr_t>{mfc::IDOK});

  // Every template of the table was made, or is listed with its reason.
  std::vector<uint32_t> missed;
  for (uint32_t id : mfc::DialogTemplates::Ids())
    if (recorder_.made.count(id) == 0 && kNotWalked.count(mfc::DialogTemplates::Find(id)->caption) == 0)
      missed.push_back(id);
  EXPECT_EQ(missed, std::vector<uint32_t>{}) << "templates the walk never made";
}

// Cancel where the start asks: the feature-switch box by Escape, then the
// requirement report's Exit, which ends the start.
TEST_F(ViewerDialogWalkTest, CancelAtTheStartEndsItQuietly) {
  GtkWarnings warnings;
  LoopScript script;
  script.Add("feature-switch box Cancel", [&] {
    mfc::CDialog* box = recorder_.Shown(mirova::ui::MessageBox3Dlg::IDD);
    if (box == nullptr) return false;
    Press(*box, mfc::IDCANCEL);
    return true;
  });
  script.Add("requirement report Exit", [&] {
    mfc::CDialog* report = recorder_.Shown(mirova::viewer::GlInitInformationDlg::kTemplateId);
    if (report == nullptr) return false;
    Press(*report, mirova::viewer::GlInitInformationDlg::kExit);
    return true;
  });
  EXPECT_EQ(Run(script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(mfc::AfxGetMainWnd(), nullptr);
  EXPECT_EQ(warnings.count, 0u);
  EXPECT_EQ(recorder_.results[mirova::ui::MessageBox3Dlg::IDD], std::vector<intptr_t>{mfc::IDCANCEL});
  EXPECT_EQ(recorder_.results[mirova::viewer::GlInitInformationDlg::kTemplateId], std::vector<intptr_t>{mfc::IDCANCEL});
  EXPECT_EQ(recorder_.made.count(mirova::ui::CEulaDlg::IDD), 0u) << "no licence after Exit";
}

}  // namespace dialog_walk
}  // namespace
