#include "ui/gtk/gl_view_host.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "common/gl/glx/glx_base_context.h"
#include "ui/framework/messages.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;
using testing::PumpUntil;

using Rgb = std::array<int, 3>;

// A pixel of an X window as ImageMagick's import reads it from the server.
Rgb ImportPixel(unsigned long window, int x, int y) {
  const std::string id = std::to_string(window);
  const std::string crop = "1x1+" + std::to_string(x) + "+" + std::to_string(y);
  const char* argv[] = {"import", "-window", id.c_str(), "-crop", crop.c_str(), "-depth", "8", "rgb:-", nullptr};
  gchar* out = nullptr;
  gsize length = 0;
  gint status = -1;
  GError* error = nullptr;
  Rgb rgb{-1, -1, -1};
  // Binary output: read through a pipe, not as text.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                    &status, &error)) {
    ADD_FAILURE() << (error != nullptr ? error->message : "import failed");
    g_clear_error(&error);
    return rgb;
  }
  length = out != nullptr ? 3 : 0;
  if (status == 0 && length == 3) {
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<unsigned char>(out[i]);
  }
  g_free(out);
  return rgb;
}

Rgb FrontPixel(int x, int y) {
  unsigned char pixel[4] = {};
  glReadBuffer(GL_FRONT);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return {pixel[0], pixel[1], pixel[2]};
}

void ExpectNear(const Rgb& actual, const Rgb& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1) << what << " channel " << i;
}

class PaintCounter : public CWnd {
 public:
  int paints = 0;
  int invalidateWhilePainting = 0;  // paints that ask for one more as they paint
  void OnPaint() override {
    ++paints;
    if (invalidateWhilePainting > 0) {
      --invalidateWhilePainting;
      Invalidate(false);
    }
    CWnd::OnPaint();
  }
};

// An Expose of a corner of the window, as the X server sends when it loses that part of its picture.
void SendExpose(unsigned long window) {
  XEvent expose{};
  expose.xexpose.type = Expose;
  expose.xexpose.window = window;
  expose.xexpose.width = 10;
  expose.xexpose.height = 10;
  XSendEvent(testing::XDisplay(), window, False, ExposureMask, &expose);
  XSync(testing::XDisplay(), False);
}

gboolean CountDraw(GtkWidget*, cairo_t*, gpointer count) {
  ++*static_cast<int*>(count);
  return FALSE;
}

class GLViewHostTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(gl::WGLUtils::Initialize());
  }
  void TearDown() override {
    if (!IsSkipped()) gl::WGLUtils::Terminate();
  }
};

TEST_F(GLViewHostTest, ClearedColourReachesTheScreenBeforeAndAfterAResize) {
  PaintCounter view;
  ASSERT_TRUE(view.CreateEx(0, u"GL", WS_OVERLAPPEDWINDOW, {50, 50, 250, 200}, nullptr, 0));
  view.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Backend()->GetClientWidget(view.m_hWnd)); }));
  auto host = std::make_unique<GLViewHost>(view.m_hWnd);
  platform::glx::GlxDeviceContext* dc = host->GetDeviceContext();
  ASSERT_NE(dc, nullptr);
  std::unique_ptr<gl::IGLContext> context = gl::WGLViewHelper(dc, gl::PixelFormatConfig{}, gl::WGLUtils::ContextConfig{});
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(host->ShowChild());
  // The area gets its size with the next layout; until then the child is clipped to it.
  auto areaIs = [&](int width, int height) {
    GtkAllocation a;
    gtk_widget_get_allocation(host->GetDrawingArea(), &a);
    return gtk_widget_get_mapped(host->GetDrawingArea()) && a.width == width && a.height == height;
  };
  ASSERT_TRUE(PumpUntil([&] { return areaIs(200, 150); }));
  testing::Settle();

  auto draw = [&](int width, int height) {
    glViewport(0, 0, width, height);
    glClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    context->SwapBuffers();
    glFinish();
    XSync(testing::XDisplay(), False);
  };
  const Rgb expected{51, 102, 153};
  draw(200, 150);
  ExpectNear(ImportPixel(host->GetChildXWindow(), 0, 0), expected, "screen");

  // The child follows the client area to its new size.
  view.MoveWindow(CRect(50, 50, 350, 250));
  auto childSize = [&] {
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(testing::XDisplay(), host->GetChildXWindow(), &root, &x, &y, &width, &height, &border, &depth);
    return std::array<unsigned, 2>{width, height};
  };
  const bool resized = PumpUntil([&] { return areaIs(300, 200) && childSize() == std::array<unsigned, 2>{300, 200}; });
  ASSERT_TRUE(resized);
  draw(300, 200);
  ExpectNear(ImportPixel(host->GetChildXWindow(), 299, 0), expected, "screen corner");

  // Drawn into the front buffer, read back from it and from the screen.
  // (Mesa's software rasteriser does not refresh its copy of the front
  // buffer on a swap, so the front is read where it was drawn.)
  const Rgb other{204, 153, 102};
  glDrawBuffer(GL_FRONT);
  glClearColor(other[0] / 255.0f, other[1] / 255.0f, other[2] / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  glDrawBuffer(GL_BACK);
  XSync(testing::XDisplay(), False);
  ExpectNear(FrontPixel(299, 199), other, "front buffer corner");
  ExpectNear(ImportPixel(host->GetChildXWindow(), 299, 0), other, "screen corner after front drawing");

  // An Expose of the child asks the view to paint.
  const int paints = view.paints;
  SendExpose(host->GetChildXWindow());
  EXPECT_TRUE(PumpUntil([&] { return view.paints > paints; }));

  context.reset();
  host.reset();
  view.DestroyWindow();
}

// The X server keeps the child's picture: GTK's redraws of the area as the
// window around it settles must not each draw a whole frame, while every
// real cause of a repaint still brings one.
TEST_F(GLViewHostTest, AKeptPictureIsPaintedAgainOnlyWhenSomethingAsks) {
  PaintCounter view;
  ASSERT_TRUE(view.CreateEx(0, u"GL", WS_OVERLAPPEDWINDOW, {50, 50, 250, 200}, nullptr, 0));
  view.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Backend()->GetClientWidget(view.m_hWnd)); }));
  auto host = std::make_unique<GLViewHost>(view.m_hWnd);
  std::unique_ptr<gl::IGLContext> context =
      gl::WGLViewHelper(host->GetDeviceContext(), gl::PixelFormatConfig{}, gl::WGLUtils::ContextConfig{});
  ASSERT_NE(context, nullptr);
  ASSERT_TRUE(host->ShowChild());
  GtkWidget* area = host->GetDrawingArea();
  int gtkDraws = 0;
  g_signal_connect(area, "draw", G_CALLBACK(CountDraw), &gtkDraws);
  // Shown, given the area's size and exposed: painted, and nothing more to come.
  ASSERT_TRUE(PumpUntil([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    return a.width == 200 && a.height == 150 && view.paints > 0;
  }));
  // The last Expose's draw comes with a later frame of GTK's clock.
  auto quiet = [] { PumpUntil([] { return false; }, 30); };
  quiet();

  auto exposeChild = [&] { SendExpose(host->GetChildXWindow()); };
  struct Case {
    const char* what;
    std::function<void()> act;
    int paints;  // none, or at least so many
  };
  int width = 200;
  const Case cases[] = {
      {"GTK redraws the whole window", [&] { gtk_widget_queue_draw(gtk_widget_get_toplevel(area)); }, 0},
      {"GTK redraws the area", [&] { gtk_widget_queue_draw(area); }, 0},
      {"the program invalidates", [&] { view.Invalidate(false); }, 1},
      {"the child's picture is lost", exposeChild, 1},
      {"the window is resized", [&] { view.MoveWindow(CRect(50, 50, 50 + (width += 40), 200)); }, 1},
      {"an invalidation comes while it paints",
       [&] {
         view.invalidateWhilePainting = 1;
         view.Invalidate(false);
       },
       2},
  };
  for (const Case& c : cases) {
    const int paintsBefore = view.paints;
    const int drawsBefore = gtkDraws;
    c.act();
    // GTK's draw of the area comes in every case; the paints, if any, with it.
    EXPECT_TRUE(PumpUntil([&] { return gtkDraws > drawsBefore && view.paints >= paintsBefore + c.paints; })) << c.what;
    quiet();
    const int painted = view.paints - paintsBefore;
    if (c.paints == 0) EXPECT_EQ(painted, 0) << c.what;
    else EXPECT_GE(painted, c.paints) << c.what;
  }

  context.reset();
  host.reset();
  view.DestroyWindow();
}

// Laying the window out again (a status-bar prompt as the pointer moves, in
// the middle of an orbit) leaves the view at its size: squeezed for an
// instant and grown again, its GL window would be resized twice and drawn
// again each time.
TEST_F(GLViewHostTest, LayingTheWindowOutAgainLeavesTheViewAtItsSize) {
  PaintCounter view;
  ASSERT_TRUE(view.CreateEx(0, u"GL", WS_OVERLAPPEDWINDOW, {50, 50, 250, 200}, nullptr, 0));
  view.ShowWindow(SW_SHOW);
  GtkWidget* client = Backend()->GetClientWidget(view.m_hWnd);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(client); }));
  auto host = std::make_unique<GLViewHost>(view.m_hWnd);
  GtkWidget* area = host->GetDrawingArea();
  ASSERT_TRUE(PumpUntil([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(area, &a);
    return gtk_widget_get_mapped(area) && a.width == 200 && a.height == 150;
  }));
  testing::Settle();
  int resized = 0;
  g_signal_connect(area, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle* now, gpointer count) {
                     if (now->width != 200 || now->height != 150) ++*static_cast<int*>(count);
                   }), &resized);
  for (int pass = 0; pass < 5; ++pass) {
    view.MoveWindow(CRect(50, 50, 250, 200));
    gtk_widget_queue_resize(client);
    testing::PumpUntil([] { return false; }, 20);
  }
  EXPECT_EQ(resized, 0) << "the view resized while its window was laid out again";
  g_signal_handlers_disconnect_by_data(area, &resized);
  host.reset();
  view.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk
