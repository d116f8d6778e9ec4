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
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "graphics/shadows/shadow_master.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/page_list.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/app/viewer_view.h"
#include "viewer/main_frame.h"
#include "viewer/program/run_viewer.h"
#include "viewer/startup_services.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tool_manager.h"
#include "viewer/viewer_app.h"
#include "viewer/view/print_options.h"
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


// The toolbar buttons of the main window that take a click, once brought up
// to date with the commands as the loop's idle time does.
int SensitiveToolButtons() {
  int count = 0;
  mfc::CWnd* main = mfc::AfxGetMainWnd();
  GtkWidget* top = main != nullptr ? mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(main->m_hWnd) : nullptr;
  if (top == nullptr) return 0;
  mirova::gtk::GtkBackend::Instance()->RunIdleUpdaters();
  std::vector<GtkWidget*> stack{top};
  while (!stack.empty()) {
    GtkWidget* widget = stack.back();
    stack.pop_back();
    if (GTK_IS_TOOL_BUTTON(widget) && gtk_widget_is_sensitive(widget) && gtk_widget_get_mapped(widget)) ++count;
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* at = children; at != nullptr; at = at->next) stack.push_back(GTK_WIDGET(at->data));
      g_list_free(children);
    }
  }
  return count;
}

bool PdfPages(const fs::path& pdf, int& pages) {
  pages = -1;
  if (!fs::exists(pdf)) return false;
  std::string out;
  if (FILE* pipe = popen(("pdfinfo '" + pdf.string() + "' 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  const size_t at = out.find("Pages:");
  if (at != std::string::npos) pages = std::atoi(out.c_str() + at + 6);
  return pages > 0;
}

// Printing as CI's machines meet it, without a print server: the print
// dialog's file printer writes the PDF; a file that cannot be written and a
// cancel each end with the toolbars back; the preview shows the sheets with
// no printer and its Print button prints; the window then closes.
TEST_F(ViewerProgramTest, PrintsToAFileFailsOrCancelsPreviewsAndCloses) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs poppler-utils";
  LoopScript script;
  int frames = 0;
  int sensitive = 0;
  mfc::CRect frameRect;
  RecordingBoxes boxes;
  mfc::IMessageBoxService* realBoxes = nullptr;
  const fs::path printed = dir_ / "sample print.pdf";
  const fs::path fromPreview = dir_ / "from preview.pdf";
  auto command = [](uint32_t id) { mfc::AfxGetMainWnd()->PostMessage(mfc::WM_COMMAND, id, 0); };
  auto toolbarsBack = [&] { return ViewerView() != nullptr && SensitiveToolButtons() == sensitive; };
  bool ownOptions = false;
  std::vector<std::string> afterEach;

  script.Add("first full-detail frame", [&] { return mfc::AfxGetMainWnd() != nullptr && FreshFullFrame(frames); });
  script.Add("the toolbars at rest", [&] {
    realBoxes = mfc::AfxSetMessageBoxService(&boxes);
    sensitive = SensitiveToolButtons();
    CVellomarModel* model = View()->GetModel();
    ownOptions = CPrintOptions::GetCurrent() != nullptr && model != nullptr && model->GetOptionsManager() != nullptr &&
                 model->GetOptionsManager()->GetProvider(u"PrintOptions") == CPrintOptions::GetCurrent();
    return sensitive > 0;
  });
  script.Add("Print to a file", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer(printed.string());
    command(57607);
    return true;
  });
  script.Add("the PDF written", [&] {
    int pages = 0;
    return PdfPages(printed, pages);
  });
  script.Add("the toolbars back after the print", toolbarsBack);
  script.Add("Print to a folder that is not there", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer((dir_ / "missing" / "x.pdf").string());
    command(57607);
    return true;
  });
  script.Add("the failure told", [&] { return !boxes.texts.empty() && toolbarsBack(); });
  script.Add("Print cancelled", [&] {
    afterEach.push_back(boxes.texts.back());
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer("");
    command(57607);
    return true;
  });
  script.Add("back after the cancel", [&] { return toolbarsBack(); });
  script.Add("Print Preview", [&] {
    command(57609);
    return true;
  });
  script.Add("the first sheet previewed", [&] {
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    auto* preview = frame != nullptr ? dynamic_cast<mfc::CPreviewView*>(frame->GetActiveView()) : nullptr;
    return preview != nullptr && preview->DrawnPages() == std::vector<uint32_t>{1};
  });
  script.Add("Print from the preview", [&] {
    mirova::gtk::GtkTestHooks::QueuePrintDialogAnswer(fromPreview.string());
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    frame->GetActiveView()->PostMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_PRINT, 0);
    return true;
  });
  script.Add("the preview's PDF written", [&] {
    int pages = 0;
    return PdfPages(fromPreview, pages);
  });
  script.Add("the toolbars back after the preview's print", toolbarsBack);
  script.Add("Print Preview again", [&] {
    mfc::AfxGetMainWnd()->GetWindowRect(&frameRect);
    command(57609);
    return true;
  });
  script.Add("previewed again", [&] {
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd());
    auto* preview = frame != nullptr ? dynamic_cast<mfc::CPreviewView*>(frame->GetActiveView()) : nullptr;
    if (preview == nullptr || preview->DrawnPages().empty()) return false;
    preview->PostMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_CLOSE, 0);
    return true;
  });
  script.Add("the frame as it was", [&] {
    mfc::CRect now;
    mfc::AfxGetMainWnd()->GetWindowRect(&now);
    return now == frameRect && ViewerView() != nullptr && toolbarsBack();
  });
  script.Add("close", [&] {
    mfc::AfxSetMessageBoxService(realBoxes);
    mfc::AfxGetMainWnd()->PostMessage(mfc::WM_CLOSE, 0, 0);
    return true;
  });

  EXPECT_EQ(Run((kBuild / "sample.qdx").string(), script), 0);
  mirova::gtk::GtkTestHooks::Clear();
  ASSERT_TRUE(script.Finished());
  EXPECT_TRUE(ownOptions) << "the model carries its own print options";
  int pages = 0;
  EXPECT_TRUE(PdfPages(printed, pages));
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(PdfPages(fromPreview, pages));
  EXPECT_EQ(pages, 1);
  ASSERT_EQ(afterEach.size(), 1u);
  EXPECT_EQ(afterEach[0].rfind("Could not start print job.", 0), 0u) << afterEach[0];
  EXPECT_EQ(boxes.texts.size(), 1u) << "a cancel and a preview tell nothing";
}

}  // namespace
