// The program in this process on the test display, driven from its own
// message loop by a script of steps: the sample's first frame against an
// independent projection of its camera, a real middle-button drag, the next
// scene, File Open with a model and with a text file, and the close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/menu.h"
#include "ui/framework/message_box.h"
#include "ui/framework/wnd.h"
#include "ui/framework/printing.h"
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/app/viewer_view.h"
#include "viewer/main_frame.h"
#include "viewer/ui/new_tray_dialog.h"
#include "viewer/program/run_viewer.h"
#include "viewer/startup_services.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool_manager.h"
#include "viewer/viewer_app.h"
#include "viewer/viewer_doc.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::utils::mirova_ustring;

const fs::path kBuild(MIROVA_VIEWER_BUILD_DIR);

// Steps run one at a time from the loop, each turn of the loop giving the
// current step one try; a step that is not done within its budget of turns
// fails the test and closes the main window, so that the run ends.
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
  std::vector<Entry> steps_;
  size_t next_ = 0;
  int turns_ = 0;
  guint source_ = 0;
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

class ViewerProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(fs::exists(kBuild / "sample.qdx"));
    PresetPreferences();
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
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", config.c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_DATA_HOME", data.c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CACHE_HOME", (dir_ / "cache").c_str()));
    environment_.push_back(std::make_unique<mirova::testing::ScopedEnvironment>("WEBKIT_DISABLE_DMABUF_RENDERER", "1"));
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

  static CMainFrame* Frame() { return dynamic_cast<CMainFrame*>(mfc::AfxGetMainWnd()); }
  static GtkWidget* Toplevel() {
    CMainFrame* frame = Frame();
    return frame != nullptr ? mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(frame->m_hWnd) : nullptr;
  }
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

  static bool SameFile(const std::string& a, const std::string& b) {
    return mirova::testing::ReadFile(a) == mirova::testing::ReadFile(b);
  }

  mirova::testing::TempDir dir_;
  std::vector<std::unique_ptr<mirova::testing::ScopedEnvironment>> environment_;
  std::vector<std::string> steps_;
};

TEST_F(ViewerProgramTest, TheSampleAppearsTurnsChangesSceneOpensAnotherModelAndCloses) {
  LoopScript script;
  int frames = 0;
  std::string first;
  std::string firstCheck;
  std::string turnedCheck;
  std::string turned;
  std::string sceneTwo;
  bool orbitDuringDrag = true;
  bool orbitGoneAfter = false;
  mfc::CPoint centre;
  NoticeCount opened(vellomar::graphics::kOnFileOpenNotification);
  int openedBefore = 0;
  RecordingBoxes boxes;
  mfc::IMessageBoxService* realBoxes = nullptr;

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("first picture", [&] {
    first = Render("first");
    firstCheck = Silhouette(first);
    return true;
  });
  // The drag: press in the middle of the view, ten moves to the right, release.
  script.Add("press the middle button", [&] {
    GtkWidget* area = ViewerView()->GetGLViewHost()->GetDrawingArea();
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    centre = gtktest::OnScreen(area, a.width / 2, a.height / 2);
    gtktest::MovePointer(centre.x, centre.y);
    gtktest::Settle();
    gtktest::Button(2, true);
    return true;
  });
  for (int step = 1; step <= 10; ++step)
    script.Add("drag", [&, step] {
      gtktest::MovePointer(centre.x + 12 * step, centre.y + 3 * step);
      gtktest::Settle();
      orbitDuringDrag = orbitDuringDrag && View()->GetToolManager()->IsActiveTool(CViewerView::kOrbitToolId);
      return true;
    });
  script.Add("release the middle button", [&] {
    gtktest::Button(2, false);
    gtktest::Settle();
    orbitGoneAfter = !View()->GetToolManager()->IsActiveTool(CViewerView::kOrbitToolId);
    return true;
  });
  script.Add("frame after the drag", [&] { return FreshFullFrame(frames); });
  script.Add("turned picture", [&] {
    turned = Render("turned");
    turnedCheck = Silhouette(turned);
    return true;
  });
  script.Add("Page Down", [&] {
    GtkWidget* top = gtk_widget_get_toplevel(ViewerView()->GetGLViewHost()->GetDrawingArea());
    gtk_window_present(GTK_WINDOW(top));
    ViewerView()->SetFocus();
    gtktest::Settle();
    gtktest::Key(XK_Next, true);
    gtktest::Key(XK_Next, false);
    return true;
  });
  script.Add("scene 2 shown", [&] {
    CPageList* pages = View()->GetModel()->GetPageList();
    return pages->GetSelectedPage() == pages->GetPage(1) && FreshFullFrame(frames);
  });
  script.Add("scene 2 picture", [&] {
    sceneTwo = Render("scene2");
    return true;
  });
  script.Add("File Open with the second model", [&] {
    openedBefore = opened.count;
    mirova::gtk::GtkTestHooks::QueueFileDialogAnswer((kBuild / "second.qdx").string());
    static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
    return true;
  });
  script.Add("File Open with a text file", [&] {
    EXPECT_EQ(Document()->GetPathName().ToUtf8(), (kBuild / "second.qdx").string());
    EXPECT_EQ(opened.count, openedBefore + 1);
    EXPECT_EQ(View()->GetModel()->GetPageList()->Count(), 0);
    EXPECT_FALSE(static_cast<CMainFrame*>(mfc::AfxGetMainWnd())->GetPageTabs().IsWindowVisible());
    const fs::path text = dir_ / "notes.qdx";
    EXPECT_TRUE(mirova::testing::WriteFile(text, "just some words\n"));
    mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(text.string());
    realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
    mfc::AfxSetMessageBoxService(realBoxes);
    return true;
  });
  script.Add("close", [&] {
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());

  EXPECT_EQ(firstCheck.rfind("match: ", 0), 0u) << firstCheck;
  EXPECT_TRUE(orbitDuringDrag);
  EXPECT_TRUE(orbitGoneAfter);
  EXPECT_FALSE(SameFile(first, turned));
  EXPECT_EQ(turnedCheck.rfind("no match: ", 0), 0u) << turnedCheck;
  EXPECT_FALSE(SameFile(first, sceneTwo));
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"This does not appear to be a Vellomar model!"});
  EXPECT_EQ(opened.count, openedBefore + 1);

  // The placement and the trays' layout were written, and shut-down ran its
  // steps after start-up's last.
  const std::optional<std::string> profile = mirova::testing::ReadFile(dir_ / "config" / "Vellomar" / "Viewer.ini");
  ASSERT_TRUE(profile.has_value());
  EXPECT_NE(profile->find("wp.right="), std::string::npos) << *profile;
  const std::optional<std::string> trays =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");
  ASSERT_TRUE(trays.has_value());
  EXPECT_NE(trays->find("Workspace\\\\Trays"), std::string::npos) << *trays;
  const auto started = std::find(steps_.begin(), steps_.end(), "started");
  ASSERT_NE(started, steps_.end());
  EXPECT_EQ(steps_.end() - started - 1, 13);
}

TEST_F(ViewerProgramTest, AModelThatIsNotThereLeavesAnEmptyDocumentInAWindowThatCloses) {
  LoopScript script;
  int frames = 0;
  bool shown = false;
  std::string path = "?";
  script.Add("window shown", [&] {
    mfc::CWnd* main = mfc::AfxGetMainWnd();
    if (main == nullptr || !main->IsWindowVisible() || Document() == nullptr || !FreshFullFrame(frames)) return false;
    shown = true;
    path = Document()->GetPathName().ToUtf8();
    main->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  mirova::gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);
  EXPECT_EQ(Run((dir_ / "missing.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  EXPECT_TRUE(shown);
  EXPECT_EQ(path, "");
}

// A file the reader refuses, of each kind a user meets: the message is
// shown once, and the open model, its picture, its path and the window's
// title stay as they were.
TEST_F(ViewerProgramTest, ARefusedFileLeavesTheOpenModelItsPictureAndItsTitleAsTheyWere) {
  const std::optional<std::string> sample = mirova::testing::ReadFile(kBuild / "sample.qdx");
  ASSERT_TRUE(sample.has_value());
  ASSERT_GT(sample->size(), 4000u);
  // The sample's container without its model part, written again by Python's zipfile.
  const fs::path noBody = dir_ / "no-model-part.qdx";
  const std::string python = "import io, zipfile\ndata = open('" + (kBuild / "sample.qdx").string() +
                             "', 'rb').read()\nat = data.find(b'PK\\x03\\x04')\nassert at >= 0\n"
                             "source = zipfile.ZipFile(io.BytesIO(data[at:]))\nout = io.BytesIO()\n"
                             "with zipfile.ZipFile(out, 'w') as target:\n"
                             "    for info in source.infolist():\n"
                             "        if info.filename != 'model.dat':\n"
                             "            target.writestr(info, source.read(info))\n"
                             "open('" + noBody.string() + "', 'wb').write(data[:at] + out.getvalue())\nprint('written')\n";
  const std::optional<std::string> made = mirova::testing::RunPython(python);
  ASSERT_TRUE(made.has_value() && made->find("written") != std::string::npos) << made.value_or("python failed");
  struct Bad {
    const char* name;
    std::string bytes;
  };
  const Bad bads[] = {
      {"empty", ""},
      {"text", "just some words\n"},
      {"cut in the header", sample->substr(0, 40)},
      {"cut at 3000 bytes", sample->substr(0, 3000)},
      {"cut before its end", sample->substr(0, sample->size() - 30)},
  };
  std::vector<fs::path> files;
  for (const Bad& bad : bads) {
    files.push_back(dir_ / (std::string(bad.name) + ".qdx"));
    ASSERT_TRUE(mirova::testing::WriteFile(files.back(), bad.bytes));
  }
  files.push_back(noBody);
  const std::set<std::string> partMessages = {"This does not appear to be a Vellomar model!", "Unexpected file format.",
                                              "This model failed file integrity checks and cannot be opened."};

  LoopScript script;
  int frames = 0;
  std::string before;
  std::string title;
  std::string path;
  const CVellomarModel* model = nullptr;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("the model as it is", [&] {
    before = Render("before");
    title = mfc::AfxGetMainWnd()->GetWindowText().ToUtf8();
    path = Document()->GetPathName().ToUtf8();
    model = View()->GetModel();
    return true;
  });
  for (size_t i = 0; i < files.size(); ++i) {
    script.Add("open " + files[i].filename().string(), [&, i] {
      RecordingBoxes boxes;
      mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(files[i].string());
      mfc::IMessageBoxService* real = mfc::AfxSetMessageBoxService(&boxes);
      static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
      mfc::AfxSetMessageBoxService(real);
      SCOPED_TRACE(files[i].filename().string());
      EXPECT_EQ(boxes.texts.size(), 1u);
      for (const std::string& text : boxes.texts) EXPECT_EQ(partMessages.count(text), 1u) << text;
      EXPECT_EQ(Document()->GetPathName().ToUtf8(), path);
      EXPECT_EQ(mfc::AfxGetMainWnd()->GetWindowText().ToUtf8(), title);
      EXPECT_EQ(View()->GetModel(), model);
      EXPECT_EQ(&static_cast<CViewerDoc*>(Document())->GetModel(), model);
      EXPECT_EQ(model->GetPageList()->Count(), 2);
      EXPECT_EQ(Frame()->GetPageTabs().GetItemCount(), 2);
      EXPECT_TRUE(SameFile(before, Render("after-" + std::to_string(i)))) << "the view shows the model it showed";
      return true;
    });
  }
  script.Add("close", [&] {
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  EXPECT_TRUE(script.Finished());
}

// Three models opened, the program started again: the File menu lists them
// newest first; one that is gone is dropped when chosen; Exit from the menu
// ends the program as the close button does, writing what it keeps.
TEST_F(ViewerProgramTest, RecentFilesOutliveARestartAndExitWritesTheSettings) {
  const fs::path third = dir_ / "third.qdx";
  fs::copy_file(kBuild / "second.qdx", third);
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    for (const fs::path& model : {kBuild / "second.qdx", third})
      script.Add("open " + model.filename().string(), [&, model] {
        mirova::gtk::GtkTestHooks::QueueFileDialogAnswer(model.string());
        static_cast<CViewerApp*>(mfc::AfxGetApp())->OnFileOpen();
        return Document()->GetPathName().ToUtf8() == model.string();
      });
    script.Add("the menu lists them", [&] {
      const std::vector<std::string> entries = RecentFileEntries();
      EXPECT_EQ(entries.size(), 3u);
      return true;
    });
    script.Add("close", [&] {
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  const std::string traysBefore =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json").value_or("");
  fs::remove(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");

  LoopScript script;
  int frames = 0;
  std::vector<std::string> listed;
  std::vector<std::string> afterGone;
  std::string pathAfterGone = "?";
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("the File menu opens", [&] {
    listed = RecentFileEntries();
    return true;
  });
  script.Add("the newest, which is gone, is chosen", [&] {
    fs::remove(third);
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::ID_FILE_MRU_FILE1, 0);
    afterGone = RecentFileEntries();
    pathAfterGone = Document()->GetPathName().ToUtf8();
    return true;
  });
  script.Add("Exit", [&] {
    // As the menu item sends it.
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::ID_APP_EXIT, 0);
    return true;
  });
  EXPECT_EQ(RunWith({}, script), 0);
  ASSERT_TRUE(script.Finished());

  auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(listed[0].rfind("0 &1 ", 0) == 0 && endsWith(listed[0], "third.qdx")) << listed[0];
  EXPECT_TRUE(listed[1].rfind("1 &2 ", 0) == 0 && endsWith(listed[1], "second.qdx")) << listed[1];
  EXPECT_TRUE(listed[2].rfind("2 &3 ", 0) == 0 && endsWith(listed[2], "sample.qdx")) << listed[2];
  ASSERT_EQ(afterGone.size(), 2u);
  EXPECT_TRUE(endsWith(afterGone[0], "second.qdx")) << afterGone[0];
  EXPECT_TRUE(endsWith(afterGone[1], "sample.qdx")) << afterGone[1];
  EXPECT_EQ(pathAfterGone, "");

  // Exit wrote what a close writes: the list, the placement, the toolbars and the trays.
  const std::string recent = ProfileSection("Recent File List");
  EXPECT_NE(recent.find("File1=" + (kBuild / "second.qdx").string()), std::string::npos) << recent;
  EXPECT_NE(ProfileSection("MainFrame").find("wp.right="), std::string::npos);
  EXPECT_NE(ProfileSection("Toolbars-ToolBar-362").find("Visible=1"), std::string::npos);
  const std::optional<std::string> trays =
      mirova::testing::ReadFile(dir_ / "data" / "Vellomar" / "Viewer" / "PrivatePreferences.json");
  ASSERT_TRUE(trays.has_value());
  EXPECT_NE(trays->find("Workspace\\\\Trays"), std::string::npos) << *trays;
  EXPECT_NE(traysBefore.find("Workspace\\\\Trays"), std::string::npos);
}

// However often the program starts and closes, the window comes back where
// and as large as it was: the placement it writes is the one it read.
TEST_F(ViewerProgramTest, FiveStartsAndClosesKeepThePlacementToTheByte) {
  std::vector<std::string> placements;
  std::vector<mfc::CSize> sizes;
  for (int cycle = 0; cycle < 5; ++cycle) {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("close", [&] {
      sizes.push_back(ServerSize());
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
    placements.push_back(ProfileSection("MainFrame"));
  }
  for (int cycle = 0; cycle < 5; ++cycle) {
    SCOPED_TRACE(cycle);
    EXPECT_EQ(placements[static_cast<size_t>(cycle)], placements[0]);
    EXPECT_EQ(sizes[static_cast<size_t>(cycle)], mfc::CSize(1024, 768));
  }
  EXPECT_NE(placements[0].find("wp.right=1024\n"), std::string::npos) << placements[0];
  EXPECT_NE(placements[0].find("wp.bottom=768\n"), std::string::npos) << placements[0];
}

// A new tray and the print preview make room inside the window, never
// around it; the window can be made smaller than it is, and laid out again
// at its new size it keeps the scene tabs and the status bar in view.
TEST_F(ViewerProgramTest, TheWindowKeepsItsSizeForTraysAndThePreviewAndLaysItselfOutWhenSmaller) {
  LoopScript script;
  int frames = 0;
  mfc::CSize start;
  mfc::CSize afterTray;
  mfc::CSize inPreview;
  mfc::CSize afterPreview;
  XSizeHints hints{};
  long supplied = 0;
  bool previewShown = false;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("size at the start", [&] {
    gtktest::Settle();
    start = ServerSize();
    return true;
  });
  script.Add("Window > New Tray", [&] {
    mirova::gtk::GtkTestHooks::DialogAnswer answer;
    answer.dialogId = mirova::viewer::CNewTrayDialog::kTemplateId;
    answer.actions.push_back({mirova::gtk::GtkTestHooks::ControlAction::kCheck,
                              mirova::viewer::CNewTrayDialog::kDisplaySettings, {}, 1});
    answer.press = mirova::viewer::CNewTrayDialog::kAdd;
    mirova::gtk::GtkTestHooks::QueueDialogAnswer(answer);
    Frame()->SendMessage(mfc::WM_COMMAND, 10634, 0);
    return true;
  });
  script.Add("the tray is there", [&] {
    gtktest::Settle();
    if (Frame()->GetTrayManager().GetTrayCount() != 2 || !FreshFullFrame(frames)) return false;
    afterTray = ServerSize();
    return true;
  });
  script.Add("File > Print Preview", [&] {
    // The print dialog that comes first is answered with its Print button.
    g_timeout_add(20, [](gpointer) -> gboolean {
      GtkWidget* dialog = nullptr;
      GList* tops = gtk_window_list_toplevels();
      for (GList* at = tops; at != nullptr && dialog == nullptr; at = at->next)
        if (GTK_IS_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) dialog = GTK_WIDGET(at->data);
      g_list_free(tops);
      if (dialog == nullptr) return G_SOURCE_CONTINUE;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      return G_SOURCE_REMOVE;
    }, nullptr);
    Frame()->SendMessage(mfc::WM_COMMAND, 57609, 0);
    return true;
  });
  script.Add("in the preview", [&] {
    gtktest::Settle();
    previewShown = dynamic_cast<CViewerView*>(Frame()->GetActiveView()) == nullptr;
    inPreview = ServerSize();
    Frame()->SendMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_CLOSE, 0);
    return true;
  });
  script.Add("after the preview", [&] {
    gtktest::Settle();
    if (dynamic_cast<CViewerView*>(Frame()->GetActiveView()) == nullptr) return false;
    afterPreview = ServerSize();
    return true;
  });
  script.Add("size hints", [&] {
    GtkWidget* top = Toplevel();
    XGetWMNormalHints(gtktest::XDisplay(), GDK_WINDOW_XID(gtk_widget_get_window(top)), &hints, &supplied);
    gtk_window_resize(GTK_WINDOW(top), 800, 600);
    return true;
  });
  script.Add("laid out at 800 x 600", [&] {
    gtktest::Settle();
    if (ServerSize() != mfc::CSize(800, 600)) return false;
    mfc::CRect client;
    Frame()->GetClientRect(&client);
    if (client.Height() >= 600) return false;
    mfc::CRect status, tabs, view;
    Frame()->GetStatusBar().GetWindowRect(&status);
    Frame()->GetPageTabs().GetWindowRect(&tabs);
    ViewerView()->GetClientRect(&view);
    mfc::CPoint origin(0, 0);
    Frame()->ClientToScreen(&origin);
    const mfc::CRect area(origin.x, origin.y, origin.x + client.Width(), origin.y + client.Height());
    EXPECT_TRUE(Frame()->GetStatusBar().IsWindowVisible());
    EXPECT_TRUE(Frame()->GetPageTabs().IsWindowVisible());
    EXPECT_EQ(status.bottom, area.bottom);
    EXPECT_GE(status.top, area.top);
    EXPECT_EQ(tabs.bottom, status.top) << "the scene tabs lie below the view, over the status bar";
    EXPECT_GT(tabs.top, area.top);
    EXPECT_GT(view.Height(), 0);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(start, mfc::CSize(1024, 768));
  EXPECT_EQ(afterTray, start);
  EXPECT_TRUE(previewShown);
  EXPECT_EQ(inPreview, start);
  EXPECT_EQ(afterPreview, start);
  ASSERT_NE(supplied & PMinSize, 0);
  EXPECT_LT(hints.min_width, 800);
  EXPECT_LT(hints.min_height, 600);
}

// Toolbars hidden or shown stay so at the next start.
TEST_F(ViewerProgramTest, ToolbarsShownAndHiddenStaySoAfterARestart) {
  auto state = [] {
    std::string shown;
    for (uint32_t id : {303u, 360u, 355u, 362u, 103u})
      shown += Frame()->GetToolbar(id).IsWindowVisible() ? "1" : "0";
    return shown;
  };
  std::string first, changed, again;
  {
    LoopScript script;
    int frames = 0;
    script.Add("window shown", [&] { return Shown(frames); });
    script.Add("hide Views, show Shadows", [&] {
      first = state();
      Frame()->SendMessage(mfc::WM_COMMAND, 10537, 0);
      Frame()->SendMessage(mfc::WM_COMMAND, 10546, 0);
      changed = state();
      mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
      return true;
    });
    ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
    ASSERT_TRUE(script.Finished());
  }
  LoopScript script;
  int frames = 0;
  script.Add("window shown", [&] { return Shown(frames); });
  script.Add("as they were left", [&] {
    again = state();
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });
  ASSERT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  ASSERT_TRUE(script.Finished());
  EXPECT_EQ(first, "11110") << "Standard, Camera, Styles, Views shown; Shadows hidden";
  EXPECT_EQ(changed, "11101");
  EXPECT_EQ(again, changed);
}

}  // namespace
