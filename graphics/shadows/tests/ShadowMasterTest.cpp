/*
 * Draws ground shadows through a master attached to a model and checks which passes stay built
 * after each kind of event, what the first build reports, and how a failed build is handled. Most
 * tests use ShadowMasterScene, which connects the model, view and master; events reach the master
 * through undo operations or the notification centre, and Passes shows what they left valid. The
 * centre and the report UI are shared by the whole program, so tests must remove their own
 * observers and switch delivery back on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "graphics/shadows/shadow_master.h"
#include "graphics/shadows/shadow_vertex_array.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/operations/tests/SolidFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

// A casting unit cube at z 1-2, and a second cube whose faces cast nothing
// with one soft edge between two of them, so that the sun pass is used.
struct ShadowMasterScene {
  // The cubes go straight into the root, so the scene has no instances. The master is attached
  // only after the model is filled, and the parameters are filled last, when sun and view are
  // final.
  ShadowMasterScene() : view(CPoint3d(10, -10, 10), CPoint3d(0, 0, 0), mirova::geometry::CUnitVector3d(0, 0, 1)) {
    faces = solidtest::AddBox(scene.root, 1, 1, 1, CTransform::Translation(CVector3d(0, 0, 1)));
    std::vector<CFace*> soft = solidtest::AddBox(scene.root, 1, 1, 1, CTransform::Translation(CVector3d(5, 0, 1)));
    for (CFace* face : soft) face->SetFlagBit1(false);
    // The edge shared by the top and the -y side of the second cube.
    CLoop* top = soft[1]->GetOuterLoop();
    CEdge* shared = nullptr;
    // Has no other end than finding the edge, so it relies on the box's face order: soft[1] and
    // soft[2] must be neighbours.
    for (CEdgeUse* use = top->GetFirstEdgeUse(); shared == nullptr; use = use->GetNext())
      if (use->GetPartner() != nullptr && use->GetPartner()->GetFace() == soft[2]) shared = use->GetEdge();
    shared->SetFlagBit3(true);
    text = new CText(u"note", 0.0, 0.0);
    scene.root->AddEntity(text);
    scene.model.GetShadowInfo()->SetSunDirectionQuiet(mirova::geometry::CUnitVector3d(0.3, -0.4, 0.8));
    master.SetModel(&scene.model);
    master.InvalidateAll();
    master.Attach();
    InitShadowRenderParams(params);
    FillGroundShadowParams(params, &scene.model, &view, false);
  }
  // Runs before any member is destroyed, so the master is detached while its model still exists.
  ~ShadowMasterScene() { master.Detach(); }

  // An edge of the casting cube, so changing it concerns the shadows.
  CEdge* AnEdge() const {
    return faces[1]->GetOuterLoop()->GetFirstEdgeUse()->GetEdge();
  }
  // Three digits for the ground builder, a slash, then three for the zpp builder; 1 means that
  // pass is built and valid. A full build here reads "110/110", as nothing in the scene faces the
  // camera and pass 3 stays unused.
  std::string Passes() {
    auto bits = [](ShadowBaseBuilder& b) {
      return std::string{b.IsPass1Valid() ? '1' : '0', b.IsPass2Valid() ? '1' : '0', b.IsPass3Valid() ? '1' : '0'};
    };
    return bits(master.GetGroundBuilder()) + "/" + bits(master.GetZppBuilder());
  }
  void Draw() { master.DrawGroundShadows(nullptr, params); }
  // Commits before it returns, so the caller sees the state after the operation has closed.
  void Operation(int32_t code, const std::function<void()>& change) {
    scene.model.GetUndoManager()->StartOperation(code, u"test");
    change();
    scene.model.GetUndoManager()->CommitOperation();
  }

  // Declared first and so destroyed last, after the view and the master that work with its model.
  testentities::TestModel scene{true};
  CViewDefinition view;
  std::vector<CFace*> faces;
  CText* text = nullptr;
  ShadowMaster master;
  ShadowRenderParams params;
};

void ShadowMasterPostShadow(int32_t code, CShadowInfo* settings) {
  // Lives only for this call, so observers have to read it during Post and not keep the pointer.
  ShadowNotificationPayload payload{code, settings};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
}

void ShadowMasterPostOptions(int32_t code, CRenderingOptions* options) {
  RenderingOptionsChange change{code, options};
  CNotificationCenter::GetInstance().Post(kRenderingOptionsChangeNotification, &change);
}

TEST(ShadowMaster, RebuildsOnlyWhatItsEventsInvalidate) {
  // Made first: the scene's model is the active one.
  testentities::TestModel other;
  ShadowMasterScene s;
  // The row that uses operation 95 relies on this list: an edge does change there, yet both
  // builders stay valid.
  s.master.SetIgnoredOperations({17, 90, 95});
  CViewPage page(u"Scene");
  page.SetModel(&s.scene.model);
  page.SetFlags(PAGE_USE_HIDDEN_GEOMETRY);
  // Checks that the flag set above really turns on the bit that makes a page count as using hidden
  // geometry; otherwise the scene row would test nothing.
  ASSERT_NE(page.GetFlags() & PAGE_USE_HIDDEN, 0);
  CShadowInfo* shadows = s.scene.model.GetShadowInfo();
  CRenderingOptions* options = s.scene.model.GetRenderingOptions();

  struct Row {
    const char* name;
    std::function<void()> event;
    const char* afterEvent;
    const char* afterDraw;
  };
  // The rows run in order on one master, and each draw restores "110/110" for the next row. Sun
  // events drop only pass 2, because pass 1 does not depend on the light: "100/100". Changes to
  // edges, option code 4, a scene with hidden geometry and an opened file drop everything. Text
  // changes, shadow code 1, option code 7, a null scene and events from another model drop
  // nothing. The north event carries null settings and still counts.
  const Row rows[] = {
      {"first draw", [] {}, "000/000", "110/110"},
      {"an edge changed in an operation", [&] { s.Operation(1, [&] { s.AnEdge()->SetHidden(true); }); },
       "000/000", "110/110"},
      {"an edge changed under the text operation", [&] { s.Operation(95, [&] { s.AnEdge()->SetHidden(false); }); },
       "110/110", "110/110"},
      {"a text changed under another operation", [&] { s.Operation(1, [&] { s.text->SetHidden(true); }); },
       "110/110", "110/110"},
      {"sun time", [&] { ShadowMasterPostShadow(0, shadows); }, "100/100", "110/110"},
      {"location", [&] { ShadowMasterPostShadow(3, shadows); }, "100/100", "110/110"},
      {"north", [&] { ShadowMasterPostShadow(4, nullptr); }, "100/100", "110/110"},
      {"view rebuilt", [&] { ShadowMasterPostShadow(6, shadows); }, "100/100", "110/110"},
      {"display switched", [&] { ShadowMasterPostShadow(1, shadows); }, "110/110", "110/110"},
      {"another model's sun", [&] { ShadowMasterPostShadow(0, other.model.GetShadowInfo()); }, "110/110", "110/110"},
      {"edge display mode", [&] { ShadowMasterPostOptions(4, options); }, "000/000", "110/110"},
      {"option code 7", [&] { ShadowMasterPostOptions(7, options); }, "110/110", "110/110"},
      {"another model's options", [&] { ShadowMasterPostOptions(4, other.model.GetRenderingOptions()); },
       "110/110", "110/110"},
      {"scene with hidden geometry", [&] { CNotificationCenter::GetInstance().Post(kActivatePageNotification, &page); },
       "000/000", "110/110"},
      {"null scene", [&] { CNotificationCenter::GetInstance().Post(kActivatePageNotification, nullptr); }, "110/110",
       "110/110"},
      {"file opened", [&] { CNotificationCenter::GetInstance().Post(kOnFileOpenNotification, &s.scene.model); },
       "000/000", "110/110"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    row.event();
    // Read before the draw, which would rebuild the dropped passes and hide what the event did.
    EXPECT_EQ(s.Passes(), row.afterEvent);
    s.Draw();
    EXPECT_EQ(s.Passes(), row.afterDraw);
  }

  // While an operation is open every draw builds afresh and keeps nothing.
  s.scene.model.GetUndoManager()->StartOperation(1, u"Move");
  s.AnEdge()->SetHidden(true);
  s.Draw();
  EXPECT_EQ(s.Passes(), "000/000");
  // The triangles are there for this draw although no pass is marked valid, so the next draw
  // cannot reuse them.
  EXPECT_GT(s.master.GetGroundBuilder().pass1Triangles.GetTriangleCount(), 0u);
  s.scene.model.GetUndoManager()->CommitOperation();
  s.Draw();
  EXPECT_EQ(s.Passes(), "110/110");
}

TEST(ShadowMaster, FirstBuildLineCountsSidesAndInstances) {
  ShadowMasterScene s;
  int sides = -1, instances = -1;
  ShadowMaster::CountSidesAndInstances(&s.scene.model, sides, instances);
  // 24 edges with two uses each (one side apiece), one of them soft.
  EXPECT_EQ(sides, 23);
  EXPECT_EQ(instances, 0);
  EXPECT_TRUE(s.master.IsFirstBuildDue());
  ::testing::internal::CaptureStderr();
  s.Draw();
  const std::string trace = ::testing::internal::GetCapturedStderr();
  // Only the start of the line is compared, as the time at its end differs from run to run.
  EXPECT_NE(trace.find("First time sides=23 inst=0 took "), std::string::npos) << trace;
  EXPECT_FALSE(s.master.IsFirstBuildDue());
  // A new file makes the next build count as a first one again.
  CNotificationCenter::GetInstance().Post(kOnFileNewNotification, &s.scene.model);
  EXPECT_TRUE(s.master.IsFirstBuildDue());
}

class ShadowMasterRecordingUI : public ShadowMasterUtils::UI {
 public:
  void Report(const mirova::utils::mirova_ustring& text) override { reports.push_back(text); }
  std::vector<mirova::utils::mirova_ustring> reports;
};

class ShadowMasterNoticeRecorder : public mirova::IObserver {
 public:
  void OnNotification(const char*, void* payload) override {
    // The cast is right only for kShadowNotification, so the recorder must not be added for other
    // notifications.
    codes.push_back(static_cast<ShadowNotificationPayload*>(payload)->code);
  }
  std::vector<int32_t> codes;
};

TEST(ShadowMaster, FailedBuildDrawsNothingAndIsReportedOnce) {
  ShadowMasterScene s;
  ShadowMasterRecordingUI ui;
  ShadowMasterUtils::SetUI(&ui);
  ShadowMasterNoticeRecorder recorder, muted;
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kShadowNotification, &recorder);
  center.AddObserver(kShadowNotification, &muted);
  // A second observer, muted before the failure, shows that reporting it neither reaches muted
  // observers nor wakes them.
  center.Mute(&muted);
  // Shadows have to be on for the report to switch them off, and the quiet setter keeps this step
  // out of the recorded codes.
  s.scene.model.GetShadowInfo()->SetDisplayShadowsQuiet(true);

  // Turned on for one draw and then back to 0; left on, it would upset the later builds as well.
  SetShadowArrayGrowthFailureForTesting(1);
  s.Draw();
  SetShadowArrayGrowthFailureForTesting(0);
  EXPECT_FALSE(s.master.IsHealthy());
  // Everything from the failed build is thrown away in both builders, the instance cache included,
  // so no half-built shadow can be drawn.
  EXPECT_EQ(s.master.GetGroundBuilder().pass1Triangles.GetPointCount(), 0u);
  EXPECT_EQ(s.master.GetZppBuilder().pass1Triangles.GetPointCount(), 0u);
  EXPECT_TRUE(s.master.GetInstanceCache().empty());
  // Growth works again by now, but an unhealthy master refuses to build until the failure has been
  // reported.
  EXPECT_FALSE(s.master.BuildGroundShadows(s.params));

  s.master.ReportFailure();
  // The first call makes the master healthy again, so this one finds nothing to report.
  s.master.ReportFailure();
  ASSERT_EQ(ui.reports.size(), 1u);
  EXPECT_EQ(ui.reports[0], mirova::utils::GetString("Shadow Drawing Failed"));
  // Code 1 is the display switch, the event that leaves built passes alone in the test above.
  EXPECT_EQ(recorder.codes, std::vector<int32_t>{1});
  EXPECT_TRUE(muted.codes.empty());
  EXPECT_FALSE(center.IsObserverActive(&muted));
  EXPECT_FALSE(s.scene.model.GetShadowInfo()->GetDisplayShadows());
  EXPECT_TRUE(s.master.IsHealthy());
  s.Draw();
  EXPECT_EQ(s.Passes(), "110/110");

  // With delivery off the switch still posts, and delivery stays off.
  s.scene.model.GetShadowInfo()->SetDisplayShadowsQuiet(true);
  SetShadowArrayGrowthFailureForTesting(1);
  // The draw above left every pass valid; without this the next one would have nothing to build
  // and could not fail.
  s.master.InvalidateAll();
  s.Draw();
  SetShadowArrayGrowthFailureForTesting(0);
  center.DisableAll();
  s.master.ReportFailure();
  // The notice gets through although delivery was off, and the report must then restore the state
  // it found rather than simply enable delivery.
  EXPECT_FALSE(center.IsEnabled());
  center.EnableAll();
  EXPECT_EQ(recorder.codes, (std::vector<int32_t>{1, 1}));

  // The observers and the UI are locals, while the places that point to them outlive this test.
  center.RemoveObserver(&recorder);
  center.RemoveObserver(&muted);
  ShadowMasterUtils::SetUI(nullptr);
}

TEST(ShadowMaster, DestroyedModelLetsGoOfBothHooks) {
  auto scene = std::make_unique<testentities::TestModel>(true);
  ShadowMaster master;
  master.SetModel(&scene->model);
  master.Attach();
  // Called by hand while the model still exists. It both detaches the master and clears its model
  // pointer.
  master.OnModelDeleted(&scene->model);
  EXPECT_FALSE(master.IsAttached());
  EXPECT_EQ(master.GetModel(), nullptr);
  scene.reset();
  // Detaching again after the model is gone must do nothing, and the notification that follows
  // must not reach the master.
  master.Detach();
  CNotificationCenter::GetInstance().Post(kOnFileOpenNotification, nullptr);
}

}  // namespace
}  // namespace vellomar::graphics
