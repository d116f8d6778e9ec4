// Scenes in the view: activation with its notices, stepping, and adding,
// deleting and moving scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/page_list.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "viewer/view/design_view.h"
#include "viewer/view/tests/support/RecordingRenderer.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::testing::RecordingDesignView;
using mirova::utils::mirova_ustring;

// The scene notices as text: "P7 A" for a page notice with its scene, "S2"
// for a style notice, "T1" for the page tabs, "F" for a frame notice.
class SceneNotices : public mirova::IObserver {
 public:
  SceneNotices() {
    for (const char* name : {kPageNotification, "Style Notification", "ShowPageTabs Notification",
                             "PageFrameNotification"})
      CNotificationCenter::GetInstance().AddObserver(name, this);
  }
  ~SceneNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // The payload's type depends on the name: a PageNotification for page notices, an int32_t for
  // style and tab notices, while a frame notice's payload is not read. Only text is kept, so the
  // log stays usable after a scene has been deleted.
  void OnNotification(const char* name, void* payload) override {
    const std::string notice = name;
    if (notice == kPageNotification) {
      const auto* page = static_cast<const PageNotification*>(payload);
      seen.push_back("P" + std::to_string(page->code) +
                     (page->page != nullptr ? " " + page->page->GetName().ToUtf8() : std::string()));
    } else if (notice == "Style Notification") {
      seen.push_back("S" + std::to_string(*static_cast<int32_t*>(payload)));
    } else if (notice == "ShowPageTabs Notification") {
      seen.push_back("T" + std::to_string(*static_cast<int32_t*>(payload)));
    } else {
      seen.push_back("F");
    }
  }
  std::vector<std::string> seen;
};

class DesignViewScenesTest : public ::testing::Test {
 protected:
  // Transitions are switched off so that activating a scene puts its camera into the view at once,
  // which the stepping test checks right after NextScene. The option is static and outlives the
  // test, so its old value is saved for the destructor. The eye at (0, -10, 0) is the one that
  // added and updated scenes are compared with.
  DesignViewScenesTest() {
    view.renderer.definition.SetViewportSize(400, 300);
    view.renderer.definition.SetCamera(CCamera(CPoint3d(0, -10, 0), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1)));
    view.SetModel(&model);
    savedShow = CPageOptions::GetShowTransition();
    CPageOptions::SetShowTransition(false);
  }
  ~DesignViewScenesTest() override {
    view.SetModel(nullptr);
    CPageOptions::SetShowTransition(savedShow);
  }
  // Goes straight to the page list instead of through the view, so the name stays exactly as
  // given. The eyes lie at x = 10, 20, 30 and so on, so that a camera tells which scene it came
  // from.
  CViewPage* Add(const char* name) {
    auto* scene = new CViewPage(mirova_ustring(name), {}, PAGE_USE_CAMERA);
    const double x = 10.0 * (List().Count() + 1);
    scene->GetCamera() = CCamera(CPoint3d(x, -5, 2), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    List().InsertPage(scene);
    return scene;
  }
  CPageList& List() { return *model.GetPageList(); }
  std::string Order() {
    std::string order;
    for (int index = 0; index < List().Count(); ++index) order += List().GetPage(index)->GetName().ToUtf8();
    return order;
  }

  CVellomarModel model{true};
  ActiveModelScope scope{&model};
  RecordingDesignView view;
  bool savedShow = true;
};

TEST_F(DesignViewScenesTest, NextAndPreviousActivateWithTheirNoticesAndWrap) {
  CViewPage* a = Add("A");
  Add("B");
  CViewPage* c = Add("C");
  // With the last scene selected, the next step has to wrap to A, and the step back from A has to
  // wrap to C.
  List().SetSelectedPage(c);
  SceneNotices notices;
  view.NextScene();
  EXPECT_EQ(notices.seen, (std::vector<std::string>{"P3 A", "P7 A", "F", "P6 A", "S2", "P3 A"}));
  EXPECT_TRUE(view.renderer.definition.GetCamera().Eye.IsEqual(a->GetCamera().Eye, 1e-9));
  notices.seen.clear();
  view.PreviousScene();
  EXPECT_EQ(notices.seen, (std::vector<std::string>{"P7 C", "F", "P6 C", "S2", "P3 C"}));

  struct Case {
    const char* selected;  // null: none
    bool next;
    const char* activated;
  };
  // With nothing selected, stepping forward starts at the first scene and stepping back at the
  // last.
  const Case cases[] = {{nullptr, true, "A"}, {nullptr, false, "C"}, {"B", true, "C"}, {"B", false, "A"}};
  for (const Case& k : cases) {
    List().SetSelectedPage(k.selected != nullptr ? List().FindPageByName(mirova_ustring(k.selected)) : nullptr);
    k.next ? view.NextScene() : view.PreviousScene();
    EXPECT_EQ(List().GetSelectedPage()->GetName(), mirova_ustring(k.activated)) << k.next;
  }
}

TEST_F(DesignViewScenesTest, OneSceneIsActivatedAgainAndAnEmptyListDoesNothing) {
  SceneNotices notices;
  view.NextScene();
  view.PreviousScene();
  EXPECT_TRUE(notices.seen.empty());
  EXPECT_FALSE(view.HasSeveralScenes());
  Add("A");
  List().SetSelectedPage(List().GetPage(0));
  view.NextScene();
  view.PreviousScene();
  EXPECT_EQ(List().GetSelectedPage(), List().GetPage(0));
  // This count is not the length of the list: one scene gives 1, and three scenes give 2 below.
  EXPECT_EQ(view.CountAnimatedScenes(), 1);
  Add("B");
  Add("C");
  EXPECT_TRUE(view.HasSeveralScenes());
  EXPECT_EQ(view.CountAnimatedScenes(), 2);
}

TEST_F(DesignViewScenesTest, AddedScenesGetUniqueNamesAndTheTabsFollowTheFirstAndLast) {
  SceneNotices notices;
  // The first argument is the index to insert after: -1 fills the empty list, 0 puts the next
  // scene at index 1, and 1 puts the third at index 2. A 1 as the next to last argument shows the
  // scene in the slideshow, a 0 leaves it out.
  CViewPage* first = view.AddScene(-1, PAGE_USE_ALL, u"Kitchen", u"", 1, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetName(), mirova_ustring("Kitchen"));
  EXPECT_EQ(List().GetSelectedPage(), first);
  EXPECT_TRUE(first->IsShownInSlideshow());
  EXPECT_EQ(notices.seen.back(), "T1");
  CViewPage* same = view.AddScene(0, PAGE_USE_ALL, u"Kitchen", u"", 0, 0);
  CViewPage* unnamed = view.AddSceneUnnamed(1, PAGE_USE_ALL, 1, 0);
  // The name is taken, so the scene gets another one, which must not be empty either.
  EXPECT_NE(same->GetName(), mirova_ustring("Kitchen"));
  EXPECT_FALSE(same->GetName().empty());
  EXPECT_NE(unnamed->GetName(), same->GetName());
  EXPECT_FALSE(same->IsShownInSlideshow());
  EXPECT_EQ(List().Count(), 3);
  EXPECT_EQ(List().IndexOf(same), 1);
  EXPECT_EQ(List().IndexOf(unnamed), 2);
  // The camera is the view's.
  EXPECT_TRUE(same->GetCamera().Eye.IsEqual(CPoint3d(0, -10, 0), 1e-9));

  notices.seen.clear();
  view.DeleteScene(same);
  view.DeleteScene(unnamed);
  // The tabs are to go away with the last scene, so deleting two of three must not announce it.
  EXPECT_EQ(std::count(notices.seen.begin(), notices.seen.end(), "T0"), 0);
  view.DeleteScene(first);
  EXPECT_EQ(notices.seen.back(), "T0");
  EXPECT_EQ(List().Count(), 0);
}

TEST_F(DesignViewScenesTest, MovesAtTheEndsDoNothing) {
  CViewPage* a = Add("A");
  Add("B");
  CViewPage* c = Add("C");
  // A is already first and C already last, so neither call may change the order or wrap around.
  view.MoveSceneLeft(a);
  view.MoveSceneRight(c);
  EXPECT_EQ(Order(), "ABC");
  // From ABC, A trades places with B to give BAC; C then trades with A to give BCA; moving A to
  // index 0 restores ABC.
  view.MoveSceneRight(a);
  EXPECT_EQ(Order(), "BAC");
  view.MoveSceneLeft(c);
  EXPECT_EQ(Order(), "BCA");
  view.MoveSceneTo(a, 0);
  EXPECT_EQ(Order(), "ABC");
}

TEST_F(DesignViewScenesTest, UpdatingASceneStoresTheViewsCameraAndPostsNineOnce) {
  CViewPage* a = Add("A");
  SceneNotices notices;
  view.UpdateScene(a, PAGE_USE_CAMERA, true);
  // Add gave the scene an eye at (10, -5, 2), so finding the view's eye here proves that the
  // camera was copied.
  EXPECT_TRUE(a->GetCamera().Eye.IsEqual(CPoint3d(0, -10, 0), 1e-9));
  EXPECT_EQ(notices.seen, (std::vector<std::string>{"P9 A"}));
}

}  // namespace
