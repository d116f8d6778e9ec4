/*
 * Checks a camera history and a detail flag, both kept by a CDesignViewDelegate, against a fake
 * view, a real model and a clock that the tests move by hand. A change runs from BeginChange to
 * EndChange; what gets recorded is the state before it, camera and background image together, and
 * Previous and Next then trade the view's present state with the records. The final test follows
 * another path, in which notices posted to the shared notification center raise a flag that stays
 * up until it is cleared.
 */
#include "viewer/view/design_view_delegate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/components/background_image.h"
#include "model/core/active_model.h"
#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "viewer/view/tests/support/FakeDesignView.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::testing::FakeDesignView;

// Two changes of the same nonzero kind may merge into one record; kind 0, written as a literal
// below, does not merge even with itself.
constexpr int32_t kOrbitKind = 1;
constexpr int32_t kPanKind = 2;

class DesignViewDelegateTest : public ::testing::Test {
 protected:
  // The clock callback reads now afresh at each call, so moving now moves the delegate's time as
  // well. The model and the camera are in place before Attach.
  DesignViewDelegateTest() : active(&model) {
    view.model = &model;
    Look(0);
    delegate.SetWallClock([this] { return now; });
    delegate.Attach(&model);
  }
  // The body runs while the members still exist, so the model can be detached here. One test has
  // already detached by then, so a second Detach must do no harm.
  ~DesignViewDelegateTest() override { delegate.Detach(&model); }

  // The view looks from x along -y.
  void Look(double x) { view.definition.SetCamera(CCamera(CPoint3d(x, 10, 0), CPoint3d(x, 0, 0), CUnitVector3d(0, 0, 1))); }
  double EyeX() const { return view.definition.GetCamera().Eye.x; }
  // A change that moves the eye to x over the seconds, starting `after`
  // seconds from now.
  void Change(int32_t kind, double x, double after = 0.5, double seconds = 0.5) {
    // The pause counts from the end of the previous change, because now was left there. With a
    // pause of 2.0 two orbits still merge, though their ends lie 2.5 seconds apart.
    now += after;
    delegate.BeginChange();
    now += seconds;
    // The move has to fall between the two calls: a change whose camera ends where it began is not
    // recorded.
    Look(x);
    delegate.EndChange(kind);
  }
  // Each record holds the eye from before its change, so unmerged changes to 1, 2 and 3 starting
  // at 0 give 0, 1, 2.
  std::vector<double> RecordedEyes() const {
    std::vector<double> eyes;
    for (const auto& record : delegate.GetHistory()) eyes.push_back(record.camera.Eye.x);
    return eyes;
  }

  CVellomarModel model{true};
  ActiveModelScope active;
  FakeDesignView view;
  CDesignViewDelegate delegate{&view};
  double now = 1000.0;
};

TEST_F(DesignViewDelegateTest, DragsMergeOnlyWhenOfOneKindAndWithinTwoSeconds) {
  struct Case {
    const char* label;
    std::vector<std::pair<int32_t, double>> changes;  // kind, pause before the change
    std::vector<double> eyes;
  };
  // Three merged orbits keep just the eye before the first, 0. Six unmerged changes start from the
  // eyes 0 to 5; five records fit, so 0 drops out and 1 to 5 remain.
  const Case cases[] = {
      {"three orbits close together", {{kOrbitKind, 0.5}, {kOrbitKind, 2.0}, {kOrbitKind, 1.0}}, {0}},
      {"orbit, then pan", {{kOrbitKind, 0.5}, {kPanKind, 0.5}}, {0, 1}},
      {"kind 0 never merges", {{0, 0.5}, {0, 0.5}}, {0, 1}},
      {"a pause over two seconds", {{kOrbitKind, 0.5}, {kOrbitKind, 2.5}}, {0, 1}},
      {"six changes keep five", {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Time runs on from case to case. Without this, the first orbit of the second case would come
    // 0.5 seconds after the last orbit of the first and could merge with it.
    delegate.Clear();
    Look(0);
    double x = 0;
    for (const auto& [kind, pause] : c.changes) Change(kind, ++x, pause);
    EXPECT_EQ(RecordedEyes(), c.eyes);
    // The cursor stands on the newest record: 0 after one record, 4 after five.
    EXPECT_EQ(delegate.GetCursor(), static_cast<int32_t>(c.eyes.size()) - 1);
  }
}

TEST_F(DesignViewDelegateTest, EditsAndSelectionsBetweenDragsPreventMerging) {
  struct Case {
    const char* label;
    std::function<void()> between;
  };
  CEntity* something = nullptr;
  const Case cases[] = {
      {"selection change", [&] { delegate.OnSelectionChanged(model.GetSelectionSet(), 2, something); }},
      {"transaction", [&] {
         // The operation is empty; committing it is enough to count as an edit.
         model.GetUndoManager()->StartOperation(1, u"Edit");
         model.GetUndoManager()->CommitOperation();
       }},
      {"rendering options", [&] { model.GetRenderingOptions()->SetDisplayFog(!model.GetRenderingOptions()->GetDisplayFog()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    delegate.Clear();
    Look(0);
    Change(kOrbitKind, 1);
    c.between();
    Change(kOrbitKind, 2);
    // The two orbits are 0.5 seconds apart and would merge into {0} if nothing had come between
    // them.
    EXPECT_EQ(RecordedEyes(), (std::vector<double>{0, 1}));
  }
}

TEST_F(DesignViewDelegateTest, UnchangedCamerasAndChangesWithoutBeginRecordNothing) {
  now += 1;
  delegate.BeginChange();
  delegate.EndChange(kOrbitKind);
  Look(3);
  // The eye has moved to 3, but the EndChange above already closed the pending change, so there is
  // no starting state to record.
  delegate.EndChange(kOrbitKind);
  EXPECT_TRUE(delegate.GetHistory().empty());
  EXPECT_FALSE(delegate.IsPending());
  delegate.Previous();
  delegate.Next();
  EXPECT_EQ(EyeX(), 3);
}

TEST_F(DesignViewDelegateTest, PreviousAndNextTravelTheRing) {
  Change(0, 1);
  // The record with eye 0 goes to the view and the view's eye 1 takes its place, which is why a
  // second Previous returns to 1.
  delegate.Previous();
  EXPECT_EQ(EyeX(), 0);
  delegate.Previous();
  EXPECT_EQ(EyeX(), 1) << "a ring of two cameras";

  Change(0, 2);
  // Two records and the view: Previous visits all three, Next goes back.
  std::vector<double> seen;
  for (int step = 0; step < 3; ++step) {
    delegate.Previous();
    seen.push_back(EyeX());
  }
  std::vector<double> back;
  for (int step = 0; step < 3; ++step) {
    delegate.Next();
    back.push_back(EyeX());
  }
  EXPECT_EQ(seen.back(), 2);
  // The walk starts at 2, the last eye seen, so Next meets the other two in reverse and ends at 2
  // again. Which of those two Previous reaches first is left open.
  EXPECT_EQ(back, (std::vector<double>{seen[1], seen[0], 2}));
  // Restores set the camera at once.
  EXPECT_EQ(view.cameraDurations.back(), 0.0);
}

TEST_F(DesignViewDelegateTest, CancelBringsTheCameraBackAndRecordsNothing) {
  delegate.BeginChange();
  Look(5);
  delegate.CancelChange();
  EXPECT_EQ(EyeX(), 0);
  EXPECT_TRUE(delegate.GetHistory().empty());
  EXPECT_FALSE(delegate.IsPending());
}

TEST_F(DesignViewDelegateTest, ImagesAreRestoredUnlessForgotten) {
  // The test holds a use of its own, so that the photo outlives the model's.
  auto* photo = new CBackgroundImage;
  photo->AddReference();
  model.SetBackgroundImage(photo);
  delegate.BeginChange();
  model.SetBackgroundImage(nullptr);
  now += 1;
  delegate.EndChange(0);
  ASSERT_EQ(delegate.GetHistory().size(), 1u) << "an image change alone is a change";
  delegate.Previous();
  EXPECT_EQ(model.GetBackgroundImage(), photo);
  delegate.Previous();
  EXPECT_EQ(model.GetBackgroundImage(), nullptr);
  // At this point the photo sits in the ring and not in the model. Once it is forgotten, going
  // back to that record leaves the model without an image.
  delegate.ForgetImage(photo);
  delegate.Previous();
  EXPECT_EQ(model.GetBackgroundImage(), nullptr);
  photo->DropReference();
}

TEST_F(DesignViewDelegateTest, ImageOnlyRestoreKeepsTheCameraButTakesThePanAndZoom) {
  CCamera zoomed = view.definition.GetCamera();
  zoomed.SetImagePanZoom(true, 2.0, 0.25, -0.5);
  view.definition.SetCamera(zoomed);
  delegate.BeginChange();
  // Look builds a new camera without the pan and zoom, so the values checked below can come only
  // from the record.
  Look(4);
  delegate.EndChange(0);
  delegate.SetImageOnlyRestore(true);
  delegate.Previous();
  EXPECT_EQ(EyeX(), 4);
  EXPECT_TRUE(view.definition.GetCamera().Is2D);
  EXPECT_EQ(view.definition.GetCamera().Scale2D, 2.0);
  EXPECT_EQ(view.definition.GetCamera().YCenter2D, -0.5);
}

TEST_F(DesignViewDelegateTest, TheViewIsToldToStartItsDetailAfresh) {
  struct Case {
    const char* label;
    std::function<void()> event;
    bool wanted;
  };
  ShadowNotificationPayload shadow{ShadowChange::kDisplayOnGroundPlane, model.GetShadowInfo()};
  ShadowNotificationPayload time{ShadowChange::kTime, model.GetShadowInfo()};
  RenderingOptionsChange all{RenderingChange::kAll, model.GetRenderingOptions()};
  const Case cases[] = {
      {"undo notice", [] { CNotificationCenter::GetInstance().Post(kUndoNotification, nullptr); }, true},
      {"option change", [&] { model.GetRenderingOptions()->SetDisplayFog(!model.GetRenderingOptions()->GetDisplayFog()); }, true},
      {"all options (code 0)", [&] { CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &all); }, false},
      {"shadows on the ground", [&] { CNotificationCenter::GetInstance().Post(kShadowNotification, &shadow); }, true},
      {"shadow time", [&] { CNotificationCenter::GetInstance().Post(kShadowNotification, &time); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The flag stays up once raised, so an earlier case would otherwise hide a later one that
    // raises nothing.
    delegate.ClearDetailResetWanted();
    c.event();
    EXPECT_EQ(delegate.IsDetailResetWanted(), c.wanted);
  }
  // Detached, it hears nothing more.
  delegate.Detach(&model);
  delegate.ClearDetailResetWanted();
  CNotificationCenter::GetInstance().Post(kUndoNotification, nullptr);
  EXPECT_FALSE(delegate.IsDetailResetWanted());
}

}  // namespace
