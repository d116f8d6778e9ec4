// The main view in a GTK window on the test display: its GL context through
// the GL host, the error box when no context can be made, a frame on the
// screen against an off-screen frame of the same model, the viewport after a
// resize, and a real middle drag through the temporary orbit tool.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/glx/glx_base_context.h"
#include "common/gl/glx/glx_offscreen_context.h"
#include "common/gl/glx/glx_utils.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "graphics/classic/renderer.h"
#include "model/scenes/view_definition.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/gtk/gl_view_host.h"
#include "ui/gtk/test_hooks.h"
#include "viewer/app/viewer_view.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/base_doc.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

class GuiDoc : public mfc::CDocument, public CBaseDoc {
 public:
  // The fixture holds the document as a plain member, so the framework must not delete it when its
  // last view goes.
  GuiDoc() { m_bAutoDelete = false; }
};

// The frame and document are members, while the view is made with new and deletes itself once its
// window is destroyed. The pointer must therefore be nulled by a test that destroys the window
// itself.
class ViewerViewGuiTest : public gtktest::GtkTest {
 protected:
  static constexpr int kWidth = 200;
  static constexpr int kHeight = 150;

  void SetUp() override {
    GtkTest::SetUp();
    // A skip in the base SetUp leaves only that function, so it is checked again here before
    // anything touches the display.
    if (IsSkipped()) return;
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    ASSERT_TRUE(frame.CreateEx(0, u"Viewer", mfc::WS_OVERLAPPEDWINDOW, {60, 60, 60 + kWidth, 60 + kHeight}, nullptr, 0));
    ASSERT_TRUE(gtktest::ShowAndFocus(frame));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // Children go first: the view gives up its GL context and host window while the frame around
    // them still exists.
    if (view != nullptr) view->DestroyWindow();
    frame.DestroyWindow();
    // This switch and the hooks below are static state, so they are cleared for the next test in
    // the same process.
    mirova::gl::WGLUtils::SetFailCreateContext(false);
    mirova::gtk::GtkTestHooks::Clear();
    mirova::gl::WGLUtils::Terminate();
  }
  void MakeView() {
    view = new CViewerView();
    mfc::CCreateContext context;
    context.m_pCurrentDoc = &doc;
    ASSERT_TRUE(view->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, kWidth, kHeight}, &frame, 59648, &context));
    // Create returns before GTK has necessarily mapped the widget; events are pumped until it is,
    // since the tests draw and click on it.
    ASSERT_TRUE(gtktest::PumpUntil([&] {
      return gtk_widget_get_mapped(gtktest::Backend()->GetClientWidget(view->m_hWnd)) != FALSE;
    }));
  }
  // Nothing but the faces, their edges and the clear colour.
  void Plain(CVellomarModel& model) {
    CRenderingOptions* options = model.GetRenderingOptions();
    // With axes, horizon and ground off, a pixel the model does not cover shows the clear colour,
    // which is what the ink count below relies on.
    options->SetDisplayDesignAxes(false);
    options->SetDrawHorizon(false);
    options->SetDrawGround(false);
    options->SetBackgroundColor(clear);
  }

  GuiDoc doc;
  mfc::CWnd frame;
  CViewerView* view = nullptr;
  const CColor clear{30, 60, 90, 255};
};

TEST_F(ViewerViewGuiTest, AFrameOnTheScreenMatchesTheSameFrameOffScreen) {
  MakeView();
  view->OnInitialUpdate();
  ASSERT_EQ(view->GetOpenGLError(), 0);
  ASSERT_TRUE(view->GetRenderer()->HasGLContext());
  ASSERT_NE(view->GetGLViewHost(), nullptr);

  vellomar::graphics::firstpicture::FirstPictureModel scene;
  Plain(scene.model);
  const CPoint3d eye(4, -9, 13);
  const CPoint3d target(5, 5, 0);
  view->SetModel(&scene.model);
  view->GetViewDefinition()->SetCameraLookAt(eye, target, CUnitVector3d(0, 0, 1));
  // The drawing area gets its size from GTK's layout, in the event loop. XGetImage fails if the
  // requested rectangle reaches outside the window, so the full size must be there first.
  ASSERT_TRUE(gtktest::PumpUntil([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(view->GetGLViewHost()->GetDrawingArea(), &a);
    return a.width == kWidth && a.height == kHeight;
  }));
  gtktest::Settle();
  // Makes the coming paint set the viewport from the client area before it draws.
  view->SetViewportReset(true);
  mfc::CDC dc(view, {0, 0, kWidth, kHeight});
  view->OnDraw(&dc);
  // glFinish waits for the GL commands and XSync for the X server, so the image is read after the
  // frame is complete.
  glFinish();
  XSync(gtktest::XDisplay(), False);
  XImage* screen = XGetImage(gtktest::XDisplay(), view->GetGLViewHost()->GetChildXWindow(), 0, 0, kWidth, kHeight,
                             AllPlanes, ZPixmap);
  ASSERT_NE(screen, nullptr);

  // The same model and camera through a renderer of its own, off screen.
  std::unique_ptr<mirova::gl::OffScreenGLContext> offContext =
      mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
  ASSERT_NE(offContext, nullptr);
  auto reference = std::make_unique<CDesignView>();
  // The reference view takes over the context, hence the release.
  reference->SetDrawingContext(offContext.release());
  // There is no window to take a size from here, so the viewport is given by hand, equal to the
  // one on the screen.
  reference->GetViewDefinition()->SetViewportSize(kWidth, kHeight);
  reference->SetModel(&scene.model);
  reference->GetViewDefinition()->SetCameraLookAt(eye, target, CUnitVector3d(0, 0, 1));
  reference->Draw(false);
  std::unique_ptr<mirova::imageutils::ImageRep> image = reference->GetRenderer()->GetRenderedImage();
  ASSERT_NE(image, nullptr);

  int differing = 0;
  int inked = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // The shifts expect red in the third byte, green in the second and blue in the lowest: the
      // clear colour 30, 60, 90 arrives as 0x1E3C5A, and shifting by 16 gives 0x1E, which is 30.
      const unsigned long pixel = XGetPixel(screen, x, y);
      const int r = static_cast<int>((pixel >> 16) & 0xFF);
      const int g = static_cast<int>((pixel >> 8) & 0xFF);
      const int b = static_cast<int>(pixel & 0xFF);
      // Both have their first row at the top.
      const CColor expected = image->GetPixelColor(x, y);
      // Rounding may differ between the two contexts: a channel that is off by 2 still matches,
      // one off by 3 counts the pixel.
      if (std::abs(r - expected.GetRed()) > 2 || std::abs(g - expected.GetGreen()) > 2 ||
          std::abs(b - expected.GetBlue()) > 2)
        ++differing;
      // Ink is anything clearly off the background: red 33 against 30 is still background, red 34
      // is ink.
      if (std::abs(r - clear.GetRed()) > 3 || std::abs(g - clear.GetGreen()) > 3) ++inked;
    }
  XDestroyImage(screen);
  // Guards the comparison below, since two empty frames would also match.
  EXPECT_GT(inked, 100) << "the model is on the screen";
  EXPECT_EQ(differing, 0);

  // The scene is local to this test, but the view lives until TearDown. Both views let go of the
  // model first, and the main view returns to the document's own.
  reference->SetModel(nullptr);
  reference.reset();
  view->SetModel(&doc.GetModel());
}

TEST_F(ViewerViewGuiTest, AContextThatCannotBeMadeIsReportedInABox) {
  MakeView();
  // Set only now because the context is made in OnInitialUpdate, not when the window is created.
  // The answer is queued first too, as the box opens inside that same call.
  mirova::gl::WGLUtils::SetFailCreateContext(true);
  mirova::gtk::GtkTestHooks::QueueMessageBoxAnswer(mfc::IDOK);
  view->OnInitialUpdate();
  // InitializeOpenGL fails without storing a code, so CheckOpenGL finds 0, outside 1 to 9, and
  // stores 9, the error without a text.
  EXPECT_EQ(view->GetOpenGLError(), 9);
  EXPECT_FALSE(view->GetRenderer()->HasGLContext());
  EXPECT_EQ(mirova::gtk::GtkTestHooks::LastMessageBoxKind().empty(), false);
}

TEST_F(ViewerViewGuiTest, AResizeSetsTheViewportAndAMiddleDragOrbitsForItsLength) {
  MakeView();
  view->OnInitialUpdate();
  ASSERT_TRUE(view->GetRenderer()->HasGLContext());

  view->MoveWindow(mfc::CRect(0, 0, 120, 90));
  // glGetIntegerv reads whichever context is current, so the view's own is chosen first. The
  // values at 2 and 3 are width and height.
  view->GetRenderer()->MakeCurrent();
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 120);
  EXPECT_EQ(viewport[3], 90);

  // A real middle drag over the view: the orbit tool is stacked, turns the
  // camera with the drag, and goes on the release.
  const CPoint3d eye = view->GetViewDefinitionConst()->GetCamera().Eye;
  // The drag runs from (10, 10) to (40, 30) in client coordinates and so stays inside the 120 by
  // 90 view. The pointer is moved in screen coordinates, hence the conversion.
  mfc::CPoint origin(10, 10);
  view->mfc::CWnd::ClientToScreen(&origin);
  gtktest::MovePointer(origin.x, origin.y);
  gtktest::Settle();
  gtktest::Button(2, true);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return doc.GetToolManager().GetToolCount() == 1; }));
  EXPECT_NE(dynamic_cast<CCameraOrbitTool*>(doc.GetToolManager().GetActiveTool()), nullptr);
  // The drag goes in two steps with events settled after each, so the tool sees movement while the
  // button is down.
  gtktest::MovePointer(origin.x + 15, origin.y + 10);
  gtktest::Settle();
  gtktest::MovePointer(origin.x + 30, origin.y + 20);
  gtktest::Settle();
  gtktest::Button(2, false);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return doc.GetToolManager().GetToolCount() == 0; }));
  EXPECT_FALSE(view->GetViewDefinitionConst()->GetCamera().Eye.IsEqual(eye, 1e-9)) << "the drag orbited";
}

TEST_F(ViewerViewGuiTest, DestroyingTheWindowReleasesTheContext) {
  MakeView();
  view->OnInitialUpdate();
  ASSERT_TRUE(view->GetRenderer()->HasGLContext());
  // The renderer belongs to the view, so this pointer may be used only until DestroyWindow below.
  vellomar::graphics::IRenderer* renderer = view->GetRenderer();
  // The view deletes itself after WM_NCDESTROY; watch the release before that.
  view->SendMessage(mfc::WM_DESTROY);
  EXPECT_FALSE(renderer->HasGLContext());
  EXPECT_EQ(view->GetGLViewHost(), nullptr);
  view->DestroyWindow();
  // Keeps TearDown from destroying the window a second time through a dead pointer.
  view = nullptr;
}

}  // namespace
