// An SVG flat button in a GTK window on the test display: its pixels on the
// screen are its own drawing, the real pointer frames it and a click reaches
// its parent.
#include <gtest/gtest.h>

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

TEST_F(SvgButtonGuiTest, ShowsItsDrawingFramesUnderThePointerAndClicks) {
  CSVGFlatButton button;
  ASSERT_TRUE(button.Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {20, 20, 52, 52}, &frame, 9));
  ASSERT_TRUE(button.SetSvgImage(u"tb_open.svg"));
  GtkWidget* widget = gtktest::Backend()->GetClientWidget(button.m_hWnd);
  ASSERT_TRUE(gtktest::ShownAtItsSize(button));
  gtktest::Settle();
  const auto paint = [&](mfc::CDC* dc) { button.Paint(dc); };
  EXPECT_EQ(gtktest::DifferingFromPaint(button, paint), 0);

  // One jump into the button, with no motion inside it, is enough to hover.
  const mfc::CPoint centre = gtktest::OnScreen(widget, 16, 16);
  gtktest::MovePointer(centre.x, centre.y);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return button.IsHovered(); }));
  gtktest::PumpUntil([] { return false; }, 20);
  EXPECT_EQ(gtktest::DifferingFromPaint(button, paint), 0) << "the raised frame of a hovered flat button";

  gtktest::Click(centre);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return frame.clicks == 1; }));
  // Leaving straight after the click: the capture of the press may still be
  // ending, and the button hears of the leave all the same.
  gtktest::MovePointer(0, 0);
  EXPECT_TRUE(gtktest::PumpUntil([&] { return !button.IsHovered(); }));
}

}  // namespace
