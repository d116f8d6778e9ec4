/*
 * Builds the shadow debug menu against a recording menu and UI, then compares its text, runs its
 * commands and checks the switches they change. The fixture installs the UI, Menu and Run each
 * build a new menu from the current switches, and the commands report back through the UI's
 * refresh counter, view and model. The switches are globals, so every test must leave them at
 * their start-up values for the next one. The last test also follows the eye and sun ray command
 * into the model and its undo queue.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "graphics/shadows/shadow_debug_menu.h"
#include "model/components/construction_line.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Keeps what the menu was given; sub-menus fail when asked to.
class ShadowDebugMenuRecord : public ShadowDebugMenu {
 public:
  explicit ShadowDebugMenuRecord(bool subMenusFail) : subMenusFail_(subMenusFail) {}
  struct Item {
    std::string text;
    ShadowMenuCommand command = nullptr;
    uint32_t flags = 0;
    // Set only for sub-menus, which the item owns; command stays null there.
    std::unique_ptr<ShadowDebugMenuRecord> sub;
  };
  void AppendItem(const mirova::utils::mirova_ustring& text, ShadowMenuCommand command, uint32_t flags) override {
    // Characters are narrowed one by one, which is enough for the plain ASCII texts compared here.
    items.push_back({std::string(text.begin(), text.end()), command, flags, nullptr});
  }
  // A refused sub-menu returns null and leaves no heading behind. The pointer returned otherwise
  // stays valid while items grows, because the item holds the sub-menu through a unique_ptr.
  // Sub-menus are made with false, so only the top level ever refuses.
  ShadowDebugMenu* AppendSubMenu(const mirova::utils::mirova_ustring& text) override {
    if (subMenusFail_) return nullptr;
    items.push_back({std::string(text.begin(), text.end()), nullptr, 0,
                     std::make_unique<ShadowDebugMenuRecord>(false)});
    return items.back().sub.get();
  }
  void Track(int, int) override {}
  // One line per item, sub-items indented, flags after a bar when set.
  std::string Text(const std::string& indent = "") const {
    std::string out;
    for (const Item& item : items) {
      out += indent + item.text + (item.flags != 0 ? "|" + std::to_string(item.flags) : "") + "\n";
      if (item.sub != nullptr) out += item.sub->Text(indent + "  ");
    }
    return out;
  }
  // Searches depth first for the exact text and returns the first match. A sub-menu's heading
  // gives null, just as a missing item does, so Run accepts only items that carry a command.
  ShadowMenuCommand Find(const std::string& text) const {
    for (const Item& item : items) {
      if (item.text == text) return item.command;
      if (item.sub != nullptr)
        if (ShadowMenuCommand c = item.sub->Find(text)) return c;
    }
    return nullptr;
  }

  std::vector<Item> items;

 private:
  bool subMenusFail_;
};

class ShadowDebugMenuUI : public ShadowDebugUI {
 public:
  std::unique_ptr<ShadowDebugMenu> CreateMenu() override {
    // Read when a menu is made, so a test can change these settings between two calls.
    if (noMenu) return nullptr;
    return std::make_unique<ShadowDebugMenuRecord>(subMenusFail);
  }
  void RefreshAllViews() override { ++refreshes; }
  CViewDefinition* GetCommandTargetViewDefinition() override { return view; }
  CVellomarModel* GetCommandTargetModel() override { return model; }

  bool noMenu = false;
  bool subMenusFail = false;
  int refreshes = 0;
  CViewDefinition* view = nullptr;
  CVellomarModel* model = nullptr;
};

// Installs the UI and puts the switches back to their start-up values.
class ShadowDebugMenuTest : public ::testing::Test {
 protected:
  // The UI is registered as a plain pointer to a member of the fixture, so TearDown has to clear
  // it before the fixture goes away.
  void SetUp() override { SetShadowDebugUI(&ui_); }
  void TearDown() override {
    SetShadowDebugUI(nullptr);
    zppMode = 2;
    zppTweak = true;
    usePolygonOffset = true;
    stencilSnapshot = false;
    debugVolumeFlags = 0;
  }
  std::string Menu() {
    std::unique_ptr<ShadowDebugMenu> menu = BuildShadowDebugMenu();
    // The cast holds because ShadowDebugMenuUI creates no other kind of menu. "null" stands for no
    // menu at all, as against an empty text for a menu without items.
    return menu != nullptr ? static_cast<ShadowDebugMenuRecord&>(*menu).Text() : "null";
  }
  // The command is found by its text, not its position, and runs while the menu still exists. A
  // failed ASSERT ends only Run, not the calling test.
  void Run(const std::string& item) {
    std::unique_ptr<ShadowDebugMenu> menu = BuildShadowDebugMenu();
    ASSERT_NE(menu, nullptr);
    ShadowMenuCommand command = static_cast<ShadowDebugMenuRecord&>(*menu).Find(item);
    ASSERT_NE(command, nullptr) << item;
    command();
  }

  ShadowDebugMenuUI ui_;
};

TEST_F(ShadowDebugMenuTest, ItemsShowTheSwitchesInOrderWithTheirMarks) {
  // The number after the bar is the item's flags: 8 marks a switch that is on or a mode that is
  // chosen. Mode 2 is "When Inside".
  EXPECT_EQ(Menu(),
            "Use Zpass+\n  Always\n  When Inside|8\n  Never\nUse Zpass+ tweak|8\nUse Polygon Offset|8\n"
            "Do Stencil Snapshot\nAdd Eye/Sun Ray\nDraw Debug Volumes\n  All\n  Front Sides\n  Back Sides\n"
            "  ZPP Caps\n");
  // In mode 0 the tweak item keeps its 8 and gains 1, giving 9. Volume flags of 7 have all three
  // bits set, so "All" is marked along with each side.
  zppMode = 0;
  usePolygonOffset = false;
  stencilSnapshot = true;
  debugVolumeFlags = 7;
  EXPECT_EQ(Menu(),
            "Use Zpass+\n  Always\n  When Inside\n  Never|8\nUse Zpass+ tweak|9\nUse Polygon Offset\n"
            "Do Stencil Snapshot\nAdd Eye/Sun Ray\nDraw Debug Volumes\n  All|8\n  Front Sides|8\n  Back Sides|8\n"
            "  ZPP Caps|8\n");
}

TEST_F(ShadowDebugMenuTest, EveryCommandChangesItsSwitchAndRefreshesOnce) {
  struct Step {
    const char* item;
    int zpp, flags;
    bool tweak, offset, snapshot;
  };
  // Each step starts from the state the one before it left, so the order matters. The three volume
  // items toggle bits 1, 2 and 4: from 7, "Back Sides" leaves 5 and "ZPP Caps" then leaves 1.
  // "All" clears the flags when any bit is set, as from 1 to 0, and sets all of them only from 0.
  const Step steps[] = {
      {"Always", 1, 0, true, true, false},        {"Never", 0, 0, true, true, false},
      {"When Inside", 2, 0, true, true, false},   {"Use Zpass+ tweak", 2, 0, false, true, false},
      {"Use Polygon Offset", 2, 0, false, false, false}, {"Do Stencil Snapshot", 2, 0, false, false, true},
      {"Front Sides", 2, 1, false, false, true},  {"All", 2, 0, false, false, true},
      {"All", 2, 7, false, false, true},          {"Back Sides", 2, 5, false, false, true},
      {"ZPP Caps", 2, 1, false, false, true},     {"All", 2, 0, false, false, true},
  };
  int refreshes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.item);
    Run(step.item);
    // Exactly one more refresh per command, including those that only pick a mode.
    EXPECT_EQ(ui_.refreshes, ++refreshes);
    EXPECT_EQ(zppMode, step.zpp);
    EXPECT_EQ(debugVolumeFlags, step.flags);
    EXPECT_EQ(zppTweak, step.tweak);
    EXPECT_EQ(usePolygonOffset, step.offset);
    EXPECT_EQ(stencilSnapshot, step.snapshot);
  }
}

TEST_F(ShadowDebugMenuTest, WithoutMenusThereIsNothingOrLess) {
  ui_.subMenusFail = true;
  // Both sub-menus drop out with their headings, and the four plain items stay in order.
  EXPECT_EQ(Menu(), "Use Zpass+ tweak|8\nUse Polygon Offset|8\nDo Stencil Snapshot\nAdd Eye/Sun Ray\n");
  ui_.noMenu = true;
  EXPECT_EQ(Menu(), "null");
  // Having no UI gives the same answer as a UI without menus.
  SetShadowDebugUI(nullptr);
  EXPECT_EQ(Menu(), "null");
}

TEST_F(ShadowDebugMenuTest, EyeSunRayAddsAGuideAndANearPlaneFrustumUndoneAsOne) {
  testentities::TestModel scene(true);
  CViewDefinition view(CPoint3d(3, -8, 5), CPoint3d(1, 2, 0), CUnitVector3d(0, 0, 1));
  view.SetViewportSize(300, 200);
  scene.model.GetShadowInfo()->SetSunDirectionQuiet(CUnitVector3d(0.3, -0.4, 0.85));
  ui_.view = &view;
  ui_.model = &scene.model;

  struct Counts {
    int guides = 0, edges = 0, castingEdges = 0;
    std::vector<CEdge*> list;
  };
  // Counts afresh on each call, looking only at the root's own entities. The edges are listed in
  // walking order, which the rim check below depends on.
  auto count = [&] {
    Counts c;
    OrderedSetIterator<CDrawingElement*> walk(&scene.root->GetEntityList());
    CEntity* entity = nullptr;
    while (walk.Next(entity)) {
      c.guides += dynamic_cast<CConstructionLine*>(entity) != nullptr;
      if (auto* edge = dynamic_cast<CEdge*>(entity)) {
        ++c.edges;
        // Counts edges with display flag 0x2 set; the frustum's edges must all have it clear.
        c.castingEdges += (edge->GetDisplayFlags() & 0x2) != 0;
        c.list.push_back(edge);
      }
    }
    return c;
  };

  // A view less than a pixel high adds nothing.
  view.SetViewportSize(300, 0);
  // Called directly, not through the menu, so it adds nothing to the refresh count checked after
  // the next command.
  AddEyeSunRay();
  EXPECT_EQ(count().edges + count().guides, 0);
  view.SetViewportSize(300, 200);

  Run("Add Eye/Sun Ray");
  EXPECT_EQ(ui_.refreshes, 1);
  Counts once = count();
  EXPECT_EQ(once.guides, 1);
  EXPECT_EQ(once.edges, 8);
  EXPECT_EQ(once.castingEdges, 0);
  CUndoManager* undo = scene.model.GetUndoManager();
  ASSERT_NE(undo->GetUndoTop(), nullptr);
  EXPECT_EQ(undo->GetUndoTop()->GetName(), u"Test");
  // One entry also shows that the call with zero height left no operation behind.
  EXPECT_EQ(undo->GetUndoQueue().size(), 1u);

  // The rim against numpy: the near rectangle of the camera's field.
  std::ostringstream rim;
  rim.precision(17);
  for (int i = 0; i < 4; ++i) {
    // The first four edges form the rim, each giving one corner by its start vertex; the other
    // four are only counted.
    const CPoint3d p = once.list[i]->GetStartVertex()->GetPosition();
    rim << p.x << " " << p.y << " " << p.z << "\n";
  }
  const CCamera& camera = view.GetCamera();
  std::ostringstream script;
  script.precision(17);
  // Eye and target are typed in again and must match the view above, while up, near plane and
  // field of view come from the camera itself. The field of view is vertical: half the height is t
  // * n, and half the width is that times 300 / 200. The corners go round from lower left, in the
  // order the edges were added.
  script << "import numpy as np\n"
         << "eye = np.array([3., -8., 5.]); d = np.array([1., 2., 0.]) - eye; d /= np.linalg.norm(d)\n"
         << "up = np.array([" << camera.Up.x << "," << camera.Up.y << "," << camera.Up.z << "])\n"
         << "n = " << view.GetNearPlane() << "; t = np.tan(np.radians(" << camera.FOV << ") / 2)\n"
         << "right = np.cross(d, up); c = eye + d * n; hu = up * t * n; hr = right * 300 * t * n / 200\n"
         << "for k in [c - hu - hr, c - hu + hr, c + hu + hr, c + hu - hr]: print(*k)\n";
  const auto expected = mirova::testing::RunPython(script.str());
  ASSERT_TRUE(expected.has_value()) << "python3 with numpy is needed";
  std::istringstream got(rim.str()), want(*expected);
  // Four corners with three coordinates each.
  for (int i = 0; i < 12; ++i) {
    double a = 0, b = 0;
    got >> a;
    want >> b;
    EXPECT_NEAR(a, b, 1e-9) << i;
  }

  // Twice: two sets; one undo takes one away.
  AddEyeSunRay();
  EXPECT_EQ(count().edges, 16);
  EXPECT_EQ(count().guides, 2);
  undo->Undo();
  EXPECT_EQ(count().edges, 8);
  EXPECT_EQ(count().guides, 1);
}

}  // namespace
}  // namespace vellomar::graphics
