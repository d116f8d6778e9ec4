// The section planes of a model's components: the active ones, restoring
// them, numbering them and handing them to a pick.
#include <gtest/gtest.h>

#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/design_view.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"

namespace {

using mirova::utils::mirova_ustring;
using testentities::TestModel;

// A model with a plane in the root, a definition placed in the root with a
// plane, a definition placed only inside that one with a plane, and a
// definition placed nowhere with a plane.
struct PlaneModel {
  // The order matters: the definitions join the list, the instances tie them together, the planes
  // go into their components, and only then does each component get its own plane as the active
  // one.
  PlaneModel() {
    CDefinitionList* definitions = m.root->GetDefinitionList();
    // The reference wrappers let the loop assign the three members themselves. A plain braced list
    // would hold copies of the null pointers, and the members would stay null.
    for (CComponentDefinition*& definition : {std::ref(placed), std::ref(nested), std::ref(unplaced)}) {
      definition = new CComponentDefinition;
      definitions->Add(definition);
    }
    placedInstance = Place(placed, m.root);
    nestedInstance = Place(nested, placed);
    rootPlane = AddPlane(m.root);
    placedPlane = AddPlane(placed);
    nestedPlane = AddPlane(nested);
    unplacedPlane = AddPlane(unplaced);
    // The pair type is spelled out so that the root and the definitions share one element type,
    // CComponent*.
    for (auto [component, plane] : {std::pair<CComponent*, CSectionPlane*>{m.root, rootPlane},
                                    {placed, placedPlane}, {nested, nestedPlane}, {unplaced, unplacedPlane}})
      component->SetActiveSectionPlane(plane);
  }
  // Registers the instance with its definition before it goes into the parent. The parent may be
  // the root or another definition, which is how the nesting is built.
  static CComponentInstance* Place(CComponentDefinition* definition, CComponent* parent) {
    auto* instance = new CComponentInstance;
    definition->AddInstance(instance);
    parent->AddEntity(instance);
    return instance;
  }
  // The pending mark is what makes NumberSectionPlanes give a plane its symbol and name; a plane
  // without it is passed over.
  static CSectionPlane* AddPlane(CComponent* component) {
    auto* plane = new CSectionPlane;
    plane->SetDefaultNamesPending(true);
    component->AddEntity(plane);
    return plane;
  }

  TestModel m;
  CComponentDefinition* placed = nullptr;
  CComponentDefinition* nested = nullptr;
  CComponentDefinition* unplaced = nullptr;
  CComponentInstance* placedInstance = nullptr;
  CComponentInstance* nestedInstance = nullptr;
  CSectionPlane* rootPlane = nullptr;
  CSectionPlane* placedPlane = nullptr;
  CSectionPlane* nestedPlane = nullptr;
  CSectionPlane* unplacedPlane = nullptr;
};

TEST(ModelSectionPlanesTest, TheActivePlaneIsThatOfTheEditedComponent) {
  PlaneModel p;
  EXPECT_EQ(p.m.model.GetActiveSectionPlane(), p.rootPlane);
  p.m.model.PushEditPath(p.placedInstance);
  EXPECT_EQ(p.m.model.GetActiveSectionPlane(), p.placedPlane);
  // Activating clears the old and the new plane's slices.
  auto* other = PlaneModel::AddPlane(p.placed);
  // Both planes get a slice first, so that the two HasSlice checks after the activation show it
  // being cleared and not merely absent.
  p.placedPlane->EnsureSlice();
  other->EnsureSlice();
  p.m.model.ActivateSectionPlane(other);
  EXPECT_EQ(p.placed->GetActiveSectionPlane(), other);
  EXPECT_FALSE(p.placedPlane->HasSlice());
  EXPECT_FALSE(other->HasSlice());
  // The edit path still ends in the placed definition, so null takes the active plane from that
  // component and the root keeps its own.
  p.m.model.ActivateSectionPlane(nullptr);
  EXPECT_EQ(p.m.model.GetActiveSectionPlane(), nullptr);
  // A plane moved to another component is no longer the active one here.
  p.m.model.PopEditPathToRoot();
  // The root's plane is still its active one here. RemoveEntity takes it out without deleting it,
  // so it can go into another component on the next line.
  p.m.root->RemoveEntity(p.rootPlane);
  p.placed->AddEntity(p.rootPlane);
  EXPECT_EQ(p.m.model.GetActiveSectionPlane(), nullptr);
}

TEST(ModelSectionPlanesTest, ADeletedPlaneLeavesNoActivePlaneBehind) {
  PlaneModel p;
  p.m.root->EraseEntity(p.rootPlane);  // no undo: deleted at once
  EXPECT_EQ(p.m.model.GetActiveSectionPlane(), nullptr);
  // Moving the active role to another component leaves the first one without it.
  p.nested->SetActiveSectionPlane(p.placedPlane);
  // A plane is active in one component at a time, even where that component does not contain it:
  // the nested definition takes the role while the plane still lies in the placed one.
  EXPECT_EQ(p.placed->GetActiveSectionPlane(), nullptr);
  // The plane is erased from the component that contains it, yet the nested definition, which has
  // it as active, must lose it too.
  p.placed->EraseEntity(p.placedPlane);
  EXPECT_EQ(p.nested->GetActiveSectionPlane(), nullptr);
}

TEST(ModelSectionPlanesTest, OnlyDefinitionsPlacedUnderTheRootAreCollected) {
  PlaneModel p;
  // The vector comparison also fixes the order: the root first, then the outer definition, then
  // the inner. The unplaced definition has an active plane but does not appear.
  EXPECT_EQ(p.m.model.CollectActiveSectionPlanes(),
            (std::vector<CSectionPlane*>{p.rootPlane, p.placedPlane, p.nestedPlane}));
  // Without its outer instance the nested definition is placed nowhere either.
  p.m.root->EraseEntity(p.placedInstance);
  // The nested definition still has its instance, but that lies in a definition the root no longer
  // reaches. Being placed means an unbroken chain of instances up to the root.
  EXPECT_EQ(p.m.model.CollectActiveSectionPlanes(), (std::vector<CSectionPlane*>{p.rootPlane}));
}

TEST(ModelSectionPlanesTest, RestoringMakesExactlyTheGivenPlanesActive) {
  PlaneModel p;
  // Only the nested plane is given, so the root and the placed definition lose theirs as well;
  // planes that are not named are switched off, not left as they were.
  p.m.model.RestoreActiveSectionPlanes({p.nestedPlane});
  EXPECT_EQ(p.m.root->GetActiveSectionPlane(), nullptr);
  EXPECT_EQ(p.placed->GetActiveSectionPlane(), nullptr);
  EXPECT_EQ(p.nested->GetActiveSectionPlane(), p.nestedPlane);
  p.m.model.RestoreActiveSectionPlanes({});
  EXPECT_TRUE(p.m.model.CollectActiveSectionPlanes().empty());
  // Definitions placed nowhere are not the model's business.
  EXPECT_EQ(p.unplaced->GetActiveSectionPlane(), p.unplacedPlane);
}

TEST(ModelSectionPlanesTest, NumberingGoesInListOrderAndSkipsNumberedPlanes) {
  PlaneModel p;
  p.placedPlane->SetDefaultNamesPending(false);
  auto* second = PlaneModel::AddPlane(p.m.root);
  // Four planes are pending: the two in the root take 4 and 5, the nested one 6 and the unplaced
  // one 7. The result is the next free number, 8. The placed plane is skipped and uses up no
  // number.
  EXPECT_EQ(p.m.model.NumberSectionPlanes(p.m.root, 4), 8);
  EXPECT_EQ(p.rootPlane->GetSymbol(), mirova_ustring(u"4"));
  EXPECT_EQ(p.rootPlane->GetName(), mirova_ustring(u"Section 4"));
  EXPECT_EQ(second->GetSymbol(), mirova_ustring(u"5"));
  EXPECT_TRUE(p.placedPlane->GetSymbol().empty());
  EXPECT_EQ(p.nestedPlane->GetSymbol(), mirova_ustring(u"6"));
  // Unlike the collecting of active planes, the numbering covers definitions that are placed
  // nowhere.
  EXPECT_EQ(p.unplacedPlane->GetSymbol(), mirova_ustring(u"7"));
  // Nothing is pending after the first run, so the start number comes back unchanged.
  EXPECT_EQ(p.m.model.NumberSectionPlanes(p.m.root, 8), 8);

  // The second form starts from the definitions.
  PlaneModel q;
  // The three definition planes take 1, 2 and 3, so 4 is next. The root's plane is not visited and
  // stays pending.
  EXPECT_EQ(q.m.model.NumberSectionPlanes(1), 4);
  EXPECT_TRUE(q.rootPlane->HasDefaultNamesPending());
}

// Records both halves of a pick, the count and the planes handed over, so a test can check that
// they agree. The remaining overrides only satisfy the interface.
class CountingPickHelper : public IPickHelper {
 public:
  const mirova::geometry::CTransform& GetTransform() const override { return transform; }
  IDesignView* GetView() override { return nullptr; }
  int PickQuad(CEntity*, const mirova::geometry::CPoint3d[4]) override { return 0; }
  void CountSectionPlane() override { ++counted; }
  void AddSectionPlane(CSectionPlane* plane) override { added.push_back(plane); }

  mirova::geometry::CTransform transform;
  int counted = 0;
  std::vector<CSectionPlane*> added;
};

TEST(ModelSectionPlanesTest, PicksGetThePlanesAlongTheEditPathWhenPlanesAreShown) {
  PlaneModel p;
  p.m.model.PushEditPath(p.placedInstance);
  p.m.model.PushEditPath(p.nestedInstance);
  struct Case {
    bool shown, includeActive;
    std::vector<CSectionPlane*> planes;
  };
  // The path runs from the root through the placed to the nested definition. Without the active
  // component its last plane drops out, and with the planes' display off nothing is given,
  // whatever includeActive says.
  const Case cases[] = {
      {true, false, {p.rootPlane, p.placedPlane}},
      {true, true, {p.rootPlane, p.placedPlane, p.nestedPlane}},
      {false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shown << c.includeActive);
    p.m.model.GetRenderingOptions()->SetSectionDisplayBits(kSectionDisplayPlanes, c.shown);
    // A new helper for each row, because its count and list would otherwise carry over from the
    // row before.
    CountingPickHelper helper;
    p.m.model.CountEditPathSectionPlanes(helper, c.includeActive);
    p.m.model.AddEditPathSectionPlanes(helper, c.includeActive);
    // The count and the add are separate calls that must cover the same planes, so both are held
    // against the same list.
    EXPECT_EQ(helper.counted, static_cast<int>(c.planes.size()));
    EXPECT_EQ(helper.added, c.planes);
  }
}

}  // namespace
