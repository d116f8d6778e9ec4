// The scene play dialog on the recording backend: it hands the animation to
// the view when shown, at its parent's corner; pause and resume (with one
// frame at once) switch the button's picture and tip; Stop, Escape and Enter.
#include "viewer/ui/play_animation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/image/image_rep.h"
#include "common/utils/support_files.h"
#include "model/core/tests/TestView.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"

namespace {

namespace mfc = mirova::mfc;
using Calls = std::vector<std::string>;
using mirova::utils::CColor;

// The view's four animation calls and the animation's own, in one log.
class AnimationLog {
 public:
  // Shared by the view and the animation, so the order of calls between the two can be checked.
  Calls calls;
};

// Deletes itself in Release, so it must be made with new and not touched after its release.
class RecordingAnimation : public IAnimation {
 public:
  explicit RecordingAnimation(AnimationLog& log) : log_(log) {}
  bool NextFrame(IDesignView*) override {
    log_.calls.push_back("NextFrame");
    return true;
  }
  // Logged as Finish, the word the expected lists use for a stop.
  void Stop() override { log_.calls.push_back("Finish"); }
  // Left out of the log, so a Pause entry can come only from the view.
  void Pause(bool) override {}
  void Release() override {
    log_.calls.push_back("Release");
    delete this;
  }

 private:
  AnimationLog& log_;
};

class AnimatedView : public testentities::TestView {
 public:
  explicit AnimatedView(AnimationLog& log) : log_(log) {}
  // Logs before acting on the old animation, which puts the SetAnimation entry ahead of the Finish
  // and Release it causes. Setting the same animation again releases nothing.
  void SetAnimation(IAnimation* animation) override {
    log_.calls.push_back(animation != nullptr ? "SetAnimation" : "SetAnimation(null)");
    // As the design view does: the one it replaces is stopped and released.
    if (animation_ != nullptr && animation_ != animation) {
      animation_->Stop();
      animation_->Release();
    }
    animation_ = animation;
    // A newly set animation starts unpaused, whatever state the previous one was left in.
    paused_ = false;
  }
  IAnimation* GetAnimation() override { return animation_; }
  void PauseAnimation(bool pause) override {
    log_.calls.push_back(pause ? "Pause" : "Resume");
    paused_ = pause;
  }
  bool IsAnimationPaused() override { return paused_; }

 private:
  AnimationLog& log_;
  // Owned while set: replacing it or setting null releases it, but the view's destruction does
  // not. Tests that show a dialog therefore end by stopping it.
  IAnimation* animation_ = nullptr;
  bool paused_ = false;
};

// Each icon one solid colour, so a button's picture tells which it shows.
constexpr CColor kPauseColor(255, 0, 0, 255), kPlayColor(0, 255, 0, 255), kStopColor(0, 0, 255, 255);

class PlayAnimationTest : public ::testing::Test {
 protected:
  // The pictures must be on disk and the support folder set before a test builds its dialog, which
  // takes its button images from there.
  void SetUp() override {
    const std::filesystem::path images = dir_.path() / "Images";
    std::filesystem::create_directories(images);
    for (const auto& [name, color] : {std::pair{"dlg_slideshow_pause.svg", "#ff0000"},
                                      std::pair{"dlg_slideshow_play.svg", "#00ff00"},
                                      std::pair{"dlg_slideshow_stop.svg", "#0000ff"}}) {
      ASSERT_TRUE(mirova::testing::WriteFile(
          images / name, std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">)") +
                             R"(<rect width="8" height="8" fill=")" + color + R"("/></svg>)"));
    }
    mirova::utils::SetSupportFolder(mirova::utils::mirova_ustring(dir_.path().string()));
    // The corner lies away from the origin, so a dialog left at 0,0 would fail the placement
    // check.
    parent_.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, mfc::CRect(70, 40, 500, 400), nullptr, 0);
  }
  void TearDown() override {
    parent_.DestroyWindow();
    mirova::utils::SetSupportFolder({});
  }
  // Samples the middle pixel, away from any blended edge. A button without a picture gives a
  // default colour.
  static CColor Picture(CPlayAnimation& dialog, uint32_t id) {
    const mirova::imageutils::ImageRep* picture = dialog.GetButton(id).GetImage();
    if (picture == nullptr) return {};
    return picture->GetPixelColor(picture->GetWidth() / 2, picture->GetHeight() / 2);
  }
  // Made and shown as its modal loop would.
  void Show(CPlayAnimation& dialog) {
    ASSERT_TRUE(dialog.Create(CPlayAnimation::kTemplateId, &parent_));
    // Drops whatever creation logged, so the log then holds only what showing the window caused.
    log_.calls.clear();
    dialog.ShowWindow(mfc::SW_SHOW);
  }
  // Sends the command message a click would produce, with the id in the low word and the
  // notification in the high word.
  void Press(CPlayAnimation& dialog, uint32_t id) {
    dialog.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(id, mfc::BN_CLICKED), 0);
  }

  mirova::testing::TempDir dir_;
  mfc::RecordingBackend backend_;
  mfc::CWnd parent_;
  AnimationLog log_;
  // Declared after the log it refers to, since members are built in order and destroyed in
  // reverse.
  AnimatedView view_{log_};
};

TEST_F(PlayAnimationTest, ShowingHandsTheAnimationOverAtTheParentsCorner) {
  CPlayAnimation dialog(&view_, new RecordingAnimation(log_), &parent_);
  Show(dialog);
  // The first frame is asked for at once, after the view has the animation.
  EXPECT_EQ(log_.calls, (Calls{"SetAnimation", "NextFrame"}));
  mfc::CRect placed;
  dialog.GetWindowRect(&placed);
  EXPECT_EQ(placed.left, 70);
  EXPECT_EQ(placed.top, 40);
  // The template's buttons gave way to the SVG buttons, pictured square.
  for (const uint32_t id : {CPlayAnimation::kPauseId, CPlayAnimation::kStopId}) {
    // The same address proves that the id now leads to the dialog's own button object.
    EXPECT_EQ(dialog.GetDlgItem(id), &dialog.GetButton(id)) << id;
    const mirova::imageutils::ImageRep* picture = dialog.GetButton(id).GetImage();
    ASSERT_NE(picture, nullptr) << id;
    EXPECT_EQ(picture->GetWidth(), picture->GetHeight()) << id;
  }
  EXPECT_EQ(dialog.GetDefID(), CPlayAnimation::kPauseId);
  EXPECT_EQ(Picture(dialog, CPlayAnimation::kPauseId), kPauseColor);
  EXPECT_EQ(dialog.GetButton(CPlayAnimation::kPauseId).GetTooltip(), u"Pause");
  EXPECT_EQ(Picture(dialog, CPlayAnimation::kStopId), kStopColor);
  EXPECT_EQ(dialog.GetButton(CPlayAnimation::kStopId).GetTooltip(), u"Stop");
  log_.calls.clear();
  // Hiding and showing again must not hand the animation over twice, nor step it.
  dialog.ShowWindow(mfc::SW_HIDE);
  dialog.ShowWindow(mfc::SW_SHOW);
  EXPECT_EQ(log_.calls, Calls{}) << "handed over once";
  // Makes the view release the animation before the dialog and the fixture go away.
  Press(dialog, CPlayAnimation::kStopId);
}

TEST_F(PlayAnimationTest, PausingAndResumingSwitchTheButtonAndResumeStepsAtOnce) {
  CPlayAnimation dialog(&view_, new RecordingAnimation(log_), &parent_);
  Show(dialog);
  log_.calls.clear();
  Press(dialog, CPlayAnimation::kPauseId);
  // Pausing asks for no frame; only the resume below does.
  EXPECT_EQ(log_.calls, Calls{"Pause"});
  CSVGFlatButton& pause = dialog.GetButton(CPlayAnimation::kPauseId);
  EXPECT_EQ(Picture(dialog, CPlayAnimation::kPauseId), kPlayColor);
  EXPECT_EQ(pause.GetTooltip(), u"Play");
  // The window text carries the ampersand that marks the keyboard mnemonic, while the tip is
  // plain.
  EXPECT_EQ(pause.GetWindowText(), u"&Play");
  // The same button id serves both directions; the paused state decides which one a press means.
  Press(dialog, CPlayAnimation::kPauseId);
  EXPECT_EQ(log_.calls, (Calls{"Pause", "Resume", "NextFrame"}));
  EXPECT_EQ(Picture(dialog, CPlayAnimation::kPauseId), kPauseColor);
  EXPECT_EQ(pause.GetTooltip(), u"Pause");
  EXPECT_EQ(pause.GetWindowText(), u"&Pause");
  Press(dialog, CPlayAnimation::kStopId);
}

TEST_F(PlayAnimationTest, StopAndEscapeFinishAlikeAndEnterPauses) {
  struct Case {
    const char* name;
    uint32_t key;  // 0: the Stop button
    intptr_t result;
  };
  // Both ways out must log the same calls and differ only in the modal result. The view is shared
  // by the rounds, so each must leave it without an animation.
  for (const Case c : {Case{"stop", 0, mfc::IDOK}, Case{"escape", mfc::VK_ESCAPE, mfc::IDCANCEL}}) {
    SCOPED_TRACE(c.name);
    CPlayAnimation dialog(&view_, new RecordingAnimation(log_), &parent_);
    Show(dialog);
    log_.calls.clear();
    if (c.key == 0) {
      Press(dialog, CPlayAnimation::kStopId);
    } else {
      mfc::MSG key;
      key.hwnd = dialog.m_hWnd;
      key.message = mfc::WM_KEYDOWN;
      key.wParam = c.key;
      // Keys go in through PreTranslateMessage, where a dialog handles them before normal
      // dispatch; true means the key was consumed.
      EXPECT_TRUE(dialog.PreTranslateMessage(&key));
    }
    // Finish, then the view lets it go (and releases it).
    EXPECT_EQ(log_.calls, (Calls{"Finish", "SetAnimation(null)", "Finish", "Release"}));
    EXPECT_TRUE(dialog.IsModalEnded());
    EXPECT_EQ(dialog.GetModalResult(), c.result);
    // The dialog must forget the pointer, because Release has already deleted the object and a
    // second release on destruction would touch freed memory.
    EXPECT_EQ(dialog.GetHeldAnimation(), nullptr);
    EXPECT_EQ(view_.GetAnimation(), nullptr);
  }
  CPlayAnimation dialog(&view_, new RecordingAnimation(log_), &parent_);
  Show(dialog);
  log_.calls.clear();
  mfc::MSG enter;
  enter.hwnd = dialog.m_hWnd;
  enter.message = mfc::WM_KEYDOWN;
  enter.wParam = mfc::VK_RETURN;
  EXPECT_TRUE(dialog.PreTranslateMessage(&enter));
  // Enter acts as the default button, which is Pause, so it pauses and leaves the dialog open.
  EXPECT_EQ(log_.calls, Calls{"Pause"});
  EXPECT_FALSE(dialog.IsModalEnded());
  Press(dialog, CPlayAnimation::kStopId);
}

TEST_F(PlayAnimationTest, AnAnimationNeverShownIsReleasedByTheDialog) {
  {
    // The inner scope destroys the dialog before the log is read. Never handed over, the animation
    // is released directly, without a Finish or any call to the view.
    CPlayAnimation dialog(&view_, new RecordingAnimation(log_), &parent_);
  }
  EXPECT_EQ(log_.calls, Calls{"Release"});
}

}  // namespace
