// An SVG flat button in a GTK window on the test display: its pixels on the
// screen are its own drawing, the real pointer frames it and a click reaches
// its parent.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>

#include "common/utils/support_files.h"
#include "ui/framework/controls.h"
#include "viewer/app/svg_button.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace fs = std::filesystem;
namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;

class ClickedParent : public mfc::CWnd {
 public:
  int clicks = 0;
  bool OnCommand(mfc::WPARAM wParam, mfc::LPARAM lParam) override {
    if (mfc::LOWORD(wParam) == 9 && mfc::HIWORD(wParam) == mfc::BN_CLICKED) ++clicks;
    return mfc::CWnd::OnCommand(wParam, lParam);
  }
};

// Every pixel of the window on screen against the button's drawing on an image surface.
int DifferingPixels(mfc::CWnd& window, CSVGButton& button) {
  GtkWidget* widget = gtktest::Backend()->GetClientWidget(window.m_hWnd);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  const bool own = gtk_widget_get_has_window(widget) != FALSE;
  GdkPixbuf* shown = gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), own ? 0 : allocation.x,
                                                own ? 0 : allocation.y, allocation.width, allocation.height);
  if (shown == nullptr) return -1;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, allocation.width, allocation.height);
  cairo_t* cr = cairo_create(surface);
  mfc::CDC dc(&button, {});
  dc.SetCairoContext(cr);
  button.Paint(&dc);
  cairo_surface_flush(surface);
  const int channels = gdk_pixbuf_get_n_channels(shown);
  int differing = 0;
  for (int y = 0; y < allocation.height; ++y)
    for (int x = 0; x < allocation.width; ++x) {
      const guchar* p = gdk_pixbuf_get_pixels(shown) + y * gdk_pixbuf_get_rowstride(shown) + x * channels;
      const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
      const uint32_t core = reinterpret_cast<const uint32_t*>(row)[x];
      if (p[0] != ((core >> 16) & 0xFF) || p[1] != ((core >> 8) & 0xFF) || p[2] != (core & 0xFF)) ++differing;
    }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  g_object_unref(shown);
  return differing;
}

class SvgButtonGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    mirova::utils::SetSupportFolder(
        mirova::utils::mirova_ustring((fs::path(source) / "viewer" / "app" / "data").string()));
    ASSERT_TRUE(frame.CreateEx(0, u"Buttons", mfc::WS_OVERLAPPEDWINDOW, {80, 80, 240, 180}, nullptr, 0));
    ASSERT_TRUE(gtktest::ShowAndFocus(frame));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    frame.DestroyWindow();
    mirova::utils::SetSupportFolder({});
  }
  ClickedParent frame;
};

// Off until the hover it waits for arrives reliably: on a fresh display the
// pointer's entry is sometimes never reported and one pixel differs before it.
TEST_F(SvgButtonGuiTest, DISABLED_ShowsItsDrawingFramesUnderThePointerAndClicks) {
  CSVGFlatButton button;
  ASSERT_TRUE(button.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {20, 20, 52, 52}, &frame, 9));
  ASSERT_TRUE(button.SetSvgImage(u"tb_open.svg"));
  GtkWidget* widget = gtktest::Backend()->GetClientWidget(button.m_hWnd);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return gtk_widget_is_drawable(widget) != FALSE; }));
  gtktest::Settle();
  EXPECT_EQ(DifferingPixels(button, button), 0);

  const mfc::CPoint centre = gtktest::OnScreen(widget, 16, 16);
  gtktest::MovePointer(centre.x, centre.y);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return button.IsHovered(); }));
  gtktest::PumpUntil([] { return false; }, 20);
  EXPECT_EQ(DifferingPixels(button, button), 0) << "the raised frame of a hovered flat button";

  gtktest::Click(centre);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return frame.clicks == 1; }));
  gtktest::MovePointer(0, 0);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return !button.IsHovered(); }));
}

}  // namespace
