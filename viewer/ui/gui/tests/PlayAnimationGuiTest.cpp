// The scene play dialog on the test display: the template's two buttons are
// the SVG flat buttons, their pixels on the screen are their own drawing, and
// a real click on the first pauses the slideshow and shows the play picture.
#include <gtest/gtest.h>

#include "common/utils/support_files.h"
#include "model/core/tests/TestView.h"
#include "ui/framework/messages.h"
#include "viewer/ui/play_animation.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::viewer {
namespace {

namespace gtktest = gtk::testing;

// Counts the frames asked of it in an integer that belongs to the caller, so the count can still
// be read after the animation has deleted itself.
class CountingAnimation : public IAnimation {
 public:
  explicit CountingAnimation(int& frames) : frames_(frames) {}
  bool NextFrame(IDesignView*) override {
    ++frames_;
    return true;
  }
  void Stop() override {}
  void Pause(bool) override {}
  // Deletes the object, so it must come from new and must not be touched after this call.
  void Release() override { delete this; }

 private:
  int& frames_;
};

// Stands in for the view the dialog drives: it holds the current animation and remembers the pause
// flag, which the test reads back to see that a click arrived.
class PausingView : public testentities::TestView {
 public:
  // Releases the animation it held before taking another. Setting the same pointer again releases
  // nothing, and setting null releases the old one and leaves the view without any.
  void SetAnimation(IAnimation* animation) override {
    if (animation_ != nullptr && animation_ != animation) animation_->Release();
    animation_ = animation;
  }
  IAnimation* GetAnimation() override { return animation_; }
  void PauseAnimation(bool pause) override { paused_ = pause; }
  bool IsAnimationPaused() override { return paused_; }

 private:
  IAnimation* animation_ = nullptr;
  bool paused_ = false;
};

class PlayAnimationGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    utils::SetSupportFolder(MIROVA_VIEWER_UI_DATA);
    ASSERT_TRUE(frame.CreateEx(0, u"Viewer", mfc::WS_OVERLAPPEDWINDOW, {90, 90, 600, 400}, nullptr, 0));
    ASSERT_TRUE(gtktest::ShowAndFocus(frame));
  }
  void TearDown() override {
    if (IsSkipped()) return;
    frame.DestroyWindow();
    utils::SetSupportFolder(u"");
  }
  // Counts the pixels in which the button on the screen differs from what its own Paint draws, so
  // 0 means an exact match.
  static int Differing(CSVGFlatButton& button) {
    return gtktest::DifferingFromPaint(button, [&](mfc::CDC* dc) { button.Paint(dc); });
  }

  mfc::CWnd frame;
  PausingView view;
  int frames = 0;
};

TEST_F(PlayAnimationGuiTest, TheButtonsShowTheirPicturesAndAClickPauses) {
  CPlayAnimation dialog(&view, new CountingAnimation(frames), &frame);
  ASSERT_TRUE(dialog.Create(CPlayAnimation::kTemplateId, &frame));
  ASSERT_TRUE(gtktest::ShowAndFocus(dialog));
  EXPECT_EQ(frames, 1);
  CSVGFlatButton& pause = dialog.GetButton(CPlayAnimation::kPauseId);
  CSVGFlatButton& stop = dialog.GetButton(CPlayAnimation::kStopId);
  GtkWidget* pauseWidget = gtktest::Backend()->GetClientWidget(pause.m_hWnd);
  ASSERT_NE(pauseWidget, nullptr);
  ASSERT_TRUE(gtktest::ShownAtItsSize(pause));
  ASSERT_TRUE(gtktest::ShownAtItsSize(stop));
  // The condition is never true, so this just runs the event loop until the limit is used up and
  // pending drawing reaches the screen.
  gtktest::PumpUntil([] { return false; }, 30);
  ASSERT_NE(pause.GetImage(), nullptr);
  EXPECT_EQ(Differing(pause), 0);
  EXPECT_EQ(Differing(stop), 0);

  const mfc::CPoint centre = gtktest::OnScreen(pauseWidget, gtk_widget_get_allocated_width(pauseWidget) / 2,
                                               gtk_widget_get_allocated_height(pauseWidget) / 2);
  gtktest::Click(centre);
  ASSERT_TRUE(gtktest::PumpUntil([&] { return view.IsAnimationPaused(); }));
  EXPECT_EQ(pause.GetTooltip(), u"Play");
  // The pointer still rests on the button after the click. It is moved away and the hover state
  // awaited, so that the comparison is made on the resting picture.
  gtktest::MovePointer(0, 0);
  gtktest::PumpUntil([&] { return !pause.IsHovered(); });
  gtktest::PumpUntil([] { return false; }, 30);
  EXPECT_EQ(Differing(pause), 0) << "the play picture on the screen";

  // Stop is sent as the command a click would raise: control id and notification code packed into
  // one parameter. It should end the dialog and clear the view's animation.
  dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(CPlayAnimation::kStopId, mfc::BN_CLICKED), 0);
  EXPECT_TRUE(dialog.IsModalEnded());
  EXPECT_EQ(view.GetAnimation(), nullptr);
}

}  // namespace
}  // namespace mirova::viewer
