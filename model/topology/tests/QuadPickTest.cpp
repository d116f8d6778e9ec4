/*
 * Checks PickQuadAsFace through a FakePicker that records what it is asked and handed. In
 * select-all mode the test looks at which points reach the picker once the section clipper has
 * dealt with the quad. In the other mode a ray decides the answer, and the hit has to be recorded
 * for the element passed in. That second test also watches the notification center, the open undo
 * operation and the view's render mode, to show that the temporary face leaves no trace.
 */
#include "model/topology/quad_pick.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/geometry/line3d.h"
#include "common/utils/notification_center.h"
#include "model/core/entity.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_clipper.h"
#include "model/styles/section_plane.h"
#include "model/topology/face.h"
#include "model/topology/tests/QueryFakes.h"

namespace {

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using testentities::TestModel;
using topologytest::FakePicker;
using topologytest::QueryView;

const CPoint3d kQuad[4] = {CPoint3d(0, 0, 0), CPoint3d(4, 0, 0), CPoint3d(4, 4, 0), CPoint3d(0, 4, 0)};

// Counts every notice of the names it listens to.
class QuadPickNotices : public mirova::IObserver {
 public:
  // Registration is by address under both names, and the destructor removes that address again.
  // This is why copying is deleted: a copy would never have been registered.
  QuadPickNotices() {
    for (const char* name : {kEntityChangedNotification, kEntityDeletedNotification})
      CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~QuadPickNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  QuadPickNotices(const QuadPickNotices&) = delete;
  QuadPickNotices& operator=(const QuadPickNotices&) = delete;
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

TEST(QuadPickTest, SelectAllTestsTheCornersAsTheSectionPlanesLeaveThem) {
  CSectionPlane onQuad, cutting;
  onQuad.SetPlane(CPlane3d(0, 0, -1, 0));  // the quad's own plane, turned over
  cutting.SetPlane(CPlane3d(-1, 0, 0, 2));  // keeps x < 2
  // Uncut quads are tested by their four corners. A cut one is tested edge by edge, starting with
  // the closing edge from corner 3 to corner 0: that edge stays whole, the next is cut to
  // (0,0)-(2,0), the one at x = 4 drops out, and the last becomes (2,4)-(0,4). A disabled plane
  // still leads to the edge form, but with all eight end points unchanged.
  const struct {
    const char* what;
    CSectionPlane* plane;
    bool disabled;
    std::vector<CPoint3d> tested;
  } cases[] = {
      {"no planes", nullptr, false, {kQuad[0], kQuad[1], kQuad[2], kQuad[3]}},
      {"in a plane", &onQuad, false, {kQuad[0], kQuad[1], kQuad[2], kQuad[3]}},
      {"cut",
       &cutting,
       false,
       {CPoint3d(0, 4, 0), CPoint3d(0, 0, 0), CPoint3d(0, 0, 0), CPoint3d(2, 0, 0), CPoint3d(2, 4, 0),
        CPoint3d(0, 4, 0)}},
      {"cut but disabled",
       &cutting,
       true,
       {kQuad[3], kQuad[0], kQuad[0], kQuad[1], kQuad[1], kQuad[2], kQuad[2], kQuad[3]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CSectionClipper clipper;
    if (c.plane != nullptr) clipper.PushSectionPlane(c.plane);
    clipper.SetDisabled(c.disabled);
    FakePicker picker;
    picker.mode = PickMode::kSelectAll;
    picker.clipper = &clipper;
    EXPECT_EQ(PickQuadAsFace(&picker, nullptr, kQuad), PickResult::kHit);
    EXPECT_EQ(picker.points, c.tested);
    EXPECT_TRUE(picker.hits.empty());
  }
}

TEST(QuadPickTest, OtherModesPickATemporaryFaceQuietlyAndRecordTheElement) {
  TestModel m(true);
  auto* element = new CFace;  // stands for the text label
  // The element is added before the operation starts and before the observer exists, so neither
  // the empty-operation check nor the notice count sees it.
  m.root->AddEntity(element);
  QueryView view;
  view.options.SetRenderMode(1);
  FakePicker picker;
  picker.view = &view;
  int renderModeSeen = -1;
  // Answers a hit within 0.1 of the ray and notes the render mode in force at that moment, which
  // is how the test sees a mode that is put back before the pick returns.
  picker.pointAnswer = [&](const CPoint3d& p) {
    renderModeSeen = view.options.GetRenderMode();
    return picker.ray && p.DistanceToLine(*picker.ray) < 0.1 ? 1 : 0;
  };

  CUndoManager& undo = *m.model.GetUndoManager();
  undo.StartOperation(1, u"Pick");
  QuadPickNotices notices;
  const struct {
    CPoint3d offset;
    double x, y;
    int result;
  } cases[] = {
      {CPoint3d(0, 0, 0), 2, 2, PickResult::kHit},
      {CPoint3d(0, 0, 0), 6, 2, PickResult::kMissed},
      // The shared ring moved elsewhere: it is found there, not where it was.
      {CPoint3d(10, 0, 3), 12, 2, PickResult::kHit},
      {CPoint3d(10, 0, 3), 2, 2, PickResult::kMissed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << " " << c.offset.x);
    CPoint3d corners[4];
    for (int index = 0; index < 4; ++index) corners[index] = kQuad[index] + (c.offset - CPoint3d());
    // The ray drops straight down from z = 10. At x = 6 it passes 2 units outside the edge at x =
    // 4, well beyond the 0.1 allowed.
    picker.ray = CLine3d(CPoint3d(c.x, c.y, 10), CUnitVector3d(0, 0, -1));
    picker.hits.clear();
    // Resetting to -1 proves that the callback ran again for this case, instead of leaving the 2
    // from the case before.
    renderModeSeen = -1;
    EXPECT_EQ(PickQuadAsFace(&picker, element, corners), c.result);
    EXPECT_EQ(renderModeSeen, 2);
    EXPECT_EQ(view.options.GetRenderMode(), 1);
    if (c.result == PickResult::kHit) {
      EXPECT_EQ(picker.hits, std::vector<CEntity*>{element});
    } else {
      EXPECT_TRUE(picker.hits.empty());
    }
    // The filter is last asked about the element, not the temporary face, on a miss as well as on
    // a hit.
    EXPECT_EQ(picker.accepted.back(), element);
  }
  EXPECT_EQ(notices.count, 0);
  ASSERT_NE(undo.GetOpenOperation(), nullptr);
  EXPECT_TRUE(undo.GetOpenOperation()->IsEmpty());
  undo.CommitOperation();

  // A quad with no area picks nothing.
  const CPoint3d flat[4] = {CPoint3d(0, 0, 0), CPoint3d(1, 0, 0), CPoint3d(2, 0, 0), CPoint3d(3, 0, 0)};
  picker.mode = PickMode::kPoint;
  EXPECT_EQ(PickQuadAsFace(&picker, element, flat), PickResult::kMissed);
}

}  // namespace
