// The OpenGL page's rebuild of a real main view on the test display's driver,
// the details of its context, and the preferences dialog realised on screen.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "common/gl/glx/glx_utils.h"
#include "common/gl/pixel_format_config.h"
#include "common/prefs/preferences.h"
#include "common/utils/notification_center.h"
#include "common/utils/support_files.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "model/scenes/view_definition.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/app/graphics_settings.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/gl_init_information_dlg.h"
#include "viewer/ui/graphics_card_dlg.h"
#include "viewer/ui/graphics_card_pp.h"
#include "viewer/ui/requirement_checker.h"
#include "viewer/ui/viewer_system_prefs.h"
#include "viewer/view/base_doc.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;
namespace WGLUtils = gl::WGLUtils;

// The fixture holds this document by value, so the framework must not delete it when its last view
// goes; the constructor turns auto-delete off for that reason.
class RebuildDoc : public mfc::CDocument, public CBaseDoc {
 public:
  RebuildDoc() { m_bAutoDelete = false; }
};

// Records, in order of arrival, the codes posted as "ShadowNotification" while the object lives.
// The sender's data must point to an int32_t, since OnNotification casts it unchecked and copies
// the value out at once.
class ShadowNotices : public IObserver {
 public:
  ShadowNotices() { CNotificationCenter::GetInstance().AddObserver("ShadowNotification", this); }
  // The center is given a raw pointer to this object, so it has to be taken back before the memory
  // goes.
  ~ShadowNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char* /*name*/, void* data) override { codes.push_back(*static_cast<int32_t*>(data)); }
  std::vector<int32_t> codes;
};

// Puts a real frame on the display with a live OpenGL view in it, so that each test starts from a
// view that already has a working context. Tests reach the view through the frame, because a
// rebuild replaces the object.
class GraphicsCardGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked about here,
    // and again in TearDown, which runs for skipped tests too.
    if (IsSkipped()) return;
    prefs::Destroy();
    prefs::SetPaths(u"", u"", u"");
    ASSERT_TRUE(WGLUtils::Initialize());
    ResetGraphicsSettingsCaches();
    frame = new mfc::CFrameWnd();
    ASSERT_TRUE(frame->CreateEx(0, u"Viewer", mfc::WS_OVERLAPPEDWINDOW, {60, 60, 260, 210}, nullptr, 0));
    ASSERT_TRUE(gtktest::ShowAndFocus(*frame));
    // TearDown clears this before it destroys the frame, so the application doesn't keep a pointer
    // to a window that is gone.
    app.m_pMainWnd = frame;
    auto* view = new CViewerView();
    mfc::CCreateContext context;
    // The view gets its document through the creation context; no document template takes part
    // here.
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(view->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, 200, 150}, frame, mfc::AFX_IDW_PANE_FIRST,
                             &context));
    frame->SetActiveView(view);
    // Called by hand because the view is created directly, and before the error check, so that
    // check covers the first update as well.
    view->OnInitialUpdate();
    ASSERT_EQ(view->GetOpenGLError(), 0);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    app.m_pMainWnd = nullptr;
    // A fatal assertion in SetUp still leads to TearDown, so the frame may not have been made yet.
    // It goes before Terminate, while the OpenGL layer its view uses is still up.
    if (frame != nullptr) frame->DestroyWindow();
    // This switch, the test hooks and the preferred format outlive the fixture. Resetting them
    // here covers a test that returned early at a failed ASSERT.
    WGLUtils::SetFailCreateContext(false);
    gtk::GtkTestHooks::Clear();
    vellomar::graphics::SetPreferredPixelFormat(gl::PixelFormatConfig());
    ResetGraphicsSettingsCaches();
    WGLUtils::Terminate();
    prefs::Destroy();
  }
  // Ask again after each rebuild: a pointer taken earlier may name a view that has been replaced.
  // The result is null when the active view is of another class.
  CViewerView* Active() const { return dynamic_cast<CViewerView*>(frame->GetActiveView()); }
  // A listed configuration other than the one in use, one with a 16-bit depth buffer when there is one.
  static std::optional<gl::PixelFormatConfig> AnotherListedFormat(const gl::PixelFormatConfig& inUse) {
    std::unique_ptr<WGLUtils::WGLImpl> wgl = WGLUtils::CreateOffscreenWGL();
    if (wgl == nullptr) return std::nullopt;
    std::optional<gl::PixelFormatConfig> other;
    for (const auto& format : wgl->GetPixelFormats()) {
      if (format.config.depthBits == 16) return format.config;
      // The first differing format is kept as a fallback while the search for a 16-bit depth goes
      // on. With A in use and A, B, C listed, none of them 16-bit, B is returned; with A alone,
      // the result is empty.
      if (!other && !(format.config == inUse)) other = format.config;
    }
    return other;
  }

  mfc::CWinApp app;
  RebuildDoc doc;
  mfc::CFrameWnd* frame = nullptr;
};

TEST_F(GraphicsCardGuiTest, TheRebuiltViewHasTheNewFormatAndTheOldCamera) {
  CViewerView* old = Active();
  // An off-center eye and target, so that a camera carried over can be told from one newly set up.
  old->GetViewDefinition()->SetCameraLookAt(geometry::CPoint3d(3, -7, 2), geometry::CPoint3d(1, 1, 0),
                                            geometry::CUnitVector3d(0, 0, 1));
  const std::optional<gl::PixelFormatConfig> wanted = AnotherListedFormat(old->GetRenderer()->GetPixelFormatInfo());
  ASSERT_TRUE(wanted.has_value());
  vellomar::graphics::SetPreferredPixelFormat(*wanted);
  // Made just before the rebuild, so the codes it holds come from the rebuild alone.
  ShadowNotices notices;
  CGraphicsCardPP page;
  ASSERT_TRUE(page.DestroyAndRebuildView());
  CViewerView* rebuilt = Active();
  // From here on the old pointer serves only as an address to compare; it must not be followed.
  ASSERT_NE(rebuilt, old);
  EXPECT_EQ(rebuilt->GetOpenGLError(), 0);
  EXPECT_EQ(rebuilt->GetRenderer()->GetPixelFormatInfo(), *wanted);
  EXPECT_TRUE(rebuilt->GetViewDefinitionConst()->GetCamera().Eye.IsEqual(geometry::CPoint3d(3, -7, 2), 1e-9));
  // Comparing the whole vector demands exactly one notice: a second 6, or another code beside it,
  // fails too.
  EXPECT_EQ(notices.codes, std::vector<int32_t>{6});

  // The details tell what the new view's context says of itself.
  rebuilt->MakeCurrent();
  // glGetString answers for the current context and returns null without one, which std::string
  // can't take. The three texts are copied before the dialog is made, so they don't depend on what
  // it does with the context.
  const std::string vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
  const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  const std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  CGraphicsCardDlg details;
  EXPECT_EQ(details.GetVendor().ToUtf8(), vendor);
  EXPECT_EQ(details.GetRenderer().ToUtf8(), renderer);
  EXPECT_EQ(details.GetVersion().ToUtf8(), version);
  EXPECT_EQ(details.GetPixelFormat(), wanted->ToString());
}

TEST_F(GraphicsCardGuiTest, AContextThatCannotBeMadeLeavesTheOldViewDrawing) {
  CViewerView* old = Active();
  WGLUtils::SetFailCreateContext(true);
  // Queued before the call, because the box opens inside DestroyAndRebuildView and would otherwise
  // wait for a user.
  gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);  // the new view's own OpenGL box
  CGraphicsCardPP page;
  EXPECT_FALSE(page.DestroyAndRebuildView());
  WGLUtils::SetFailCreateContext(false);
  // Fatal on purpose: the lines below draw through the old pointer, which is sound only while it
  // is still the active view.
  ASSERT_EQ(Active(), old);
  EXPECT_TRUE(old->GetRenderer()->HasGLContext());

  old->GetRenderer()->MakeCurrent();
  mfc::CDC dc(old, {0, 0, 200, 150});
  old->OnDraw(&dc);
  // Waits until the driver has carried out the drawing, so the error read next covers the whole of
  // OnDraw.
  glFinish();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_GT(old->GetRenderer()->GetPixelFormatInfo().depthBits, 0);
}

TEST_F(GraphicsCardGuiTest, ThePreferencesPageLiesInsideItsPlaceholderWithItsBadge) {
  // The warnings and the support folder are set before Create and taken back right after it, so
  // the badge checked below must have been set up while the dialog was being created.
  SetStartupWarnings(u"The following warnings were found when launching Vellomar:\n\n- Odd\n\n");
  utils::SetSupportFolder(MIROVA_VIEWER_APP_DATA);
  CViewerSystemPrefs dialog;
  ASSERT_TRUE(dialog.Create(CViewerSystemPrefs::kTemplateId, nullptr));
  utils::SetSupportFolder({});
  SetStartupWarnings({});
  ASSERT_TRUE(gtktest::ShowAndFocus(dialog));
  gtktest::Settle();
  ASSERT_NE(dialog.GetPage(), nullptr);
  GtkWidget* page = gtktest::Backend()->GetClientWidget(dialog.GetPage()->m_hWnd);
  // Mapping happens in the GTK main loop, so the test pumps events until the page is on screen and
  // only then measures.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return page != nullptr && gtk_widget_get_mapped(page); }));
  mfc::CRect frameRect, pageRect;
  dialog.GetDlgItem(CViewerSystemPrefs::kPlaceholder)->GetWindowRect(&frameRect);
  dialog.GetPage()->GetWindowRect(&pageRect);
  EXPECT_EQ(pageRect.TopLeft(), frameRect.TopLeft());
  // The page's template is a little wider than the frame; what it shows lies inside.
  for (mfc::CWnd* control : dialog.GetPage()->GetChildren()) {
    mfc::CRect rect;
    control->GetWindowRect(&rect);
    SCOPED_TRACE(control->GetDlgCtrlID());
    EXPECT_GE(rect.left, frameRect.left);
    EXPECT_GE(rect.top, frameRect.top);
    EXPECT_LE(rect.right, frameRect.right);
    EXPECT_LE(rect.bottom, frameRect.bottom);
  }
  GtkWidget* badge =
      gtktest::Backend()->GetControlWidget(dialog.GetPage()->GetDlgItem(CGraphicsCardPP::kBadge)->m_hWnd);
  ASSERT_TRUE(badge != nullptr && GTK_IS_IMAGE(badge));
  // Surface storage means the image widget holds an actual picture; an empty one would report
  // GTK_IMAGE_EMPTY.
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(badge)), GTK_IMAGE_SURFACE);
  EXPECT_TRUE(gtk_widget_get_mapped(badge));
  dialog.DestroyWindow();
}

}  // namespace
}  // namespace mirova::viewer

namespace mirova::viewer {
namespace {

// The requirement report's own checker over the display's driver and this computer.
TEST_F(GraphicsCardGuiTest, TheSystemCheckerReportsTheDriverAndTheComputer) {
  std::unique_ptr<IRequirementChecker> checker = CreateRequirementChecker();
  std::vector<systemcheck::SystemResult> results;
  // The callback fills a local vector by reference and copies each result, so they can be examined
  // after Run returns.
  checker->Run([&results](const systemcheck::SystemResult& result) { results.push_back(result); });
  EXPECT_NE(checker->GetCardName(), "");
  // Folds the version into one number: 3.1 gives 31 and passes, 2.1 gives 21 and fails, 4.6 gives
  // 46.
  EXPECT_GE(checker->GetGLMajorVersion() * 10 + checker->GetGLMinorVersion(), 31);
  EXPECT_GT(checker->GetSystemRamKB(), 0);
  for (const systemcheck::SystemResult& result : results) {
    SCOPED_TRACE(result.message.ToUtf8());
    // Other statuses are let through, since they depend on the computer the test runs on.
    EXPECT_NE(result.status, systemcheck::SystemResult::kStatusNoHardwareAcceleration);
  }
}

}  // namespace
}  // namespace mirova::viewer
