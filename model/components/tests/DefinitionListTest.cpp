/*
 * Exercises a model's list of definitions: unique names, purging, write order, merging of pasted
 * content, matching of entities and erasing. Every test builds its own model through the fixture,
 * where Define puts a named definition into the root's list and Place ties an instance both to its
 * holder and to its definition. The tests then compare names in list order, instance counts and
 * notice codes with what the operation should leave. Taking the notices empties the collector, so
 * it is created after the setup and can be read again between steps.
 */
#include "model/components/definition_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentNotices.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/validity_check.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using componenttest::ComponentNotices;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

struct DefinitionListDefinitions : TestModel {
  CDefinitionList& List() const { return *root->GetDefinitionList(); }
  // The name goes in as given, even when the list already has it. The tests of duplicate names
  // depend on this to set up their clashes.
  CComponentDefinition* Define(const char16_t* name, int32_t kind = DefinitionKind::kComponent) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    List().Add(definition);
    return definition;
  }
  // An instance needs both links: the holder keeps it as an entity, and the definition counts it
  // among its instances. Purging and sorting depend on the second link as much as on the first.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder) {
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    return instance;
  }
  std::vector<mirova_ustring> Names() const {
    std::vector<mirova_ustring> names;
    for (int index = 0; index < List().Count(); ++index) names.push_back(List().GetDefinition(index)->GetName());
    return names;
  }
};

}  // namespace

// A numeric suffix is dropped before a new one is sought, and the lowest free number from 1 is
// taken. With Box#1 taken, Box#7 is cut to Box and becomes Box#2. A # at the very start, as in #5,
// or one followed by letters, as in Box#a, is part of the name and stays.
TEST(DefinitionListTest, MakeUniqueName) {
  struct Case {
    std::vector<const char16_t*> taken;
    const char16_t* name;
    // Asks for a number even if the name is free: in an empty list Box#3 becomes Box#1, whereas
    // Crate without force stays Crate.
    bool force;
    const char16_t* expected;
  };
  const Case cases[] = {
      {{u"box"}, u"Box", false, u"Box#1"},
      {{u"Box"}, u"Crate", false, u"Crate"},
      {{u"Box#1"}, u"Box#7", true, u"Box#2"},
      {{}, u"Box#3", true, u"Box#1"},
      {{u"#5"}, u"#5", false, u"#5#1"},
      {{u"Box#"}, u"Box#", false, u"Box#1"},
      {{u"Box#a"}, u"Box#a", false, u"Box#a#1"},
      {{u"Box", u"Box#1", u"BOX#2"}, u"Box", false, u"Box#3"},
  };
  for (const Case& c : cases) {
    DefinitionListDefinitions m;
    for (const char16_t* name : c.taken) m.Define(name);
    EXPECT_EQ(m.List().MakeUniqueName(c.name, c.force, nullptr), mirova_ustring(c.expected))
        << mirova_ustring(c.name).ToUtf8();
  }
  // The excluded definition does not take its own name.
  DefinitionListDefinitions m;
  CComponentDefinition* box = m.Define(u"Box");
  // The name comes back in the spelling that was asked for, BOX and not Box, because the only
  // holder of it is the definition left out of the search.
  EXPECT_EQ(m.List().MakeUniqueName(u"BOX", false, box), mirova_ustring(u"BOX"));
}

// The first holder of a name keeps it and its spelling. Later ones get the upper-cased name with
// the next free number, so door becomes DOOR#2 after DOOR has become DOOR#1.
TEST(DefinitionListTest, DuplicateNamesAreFoundAndRenamedUpperCased) {
  DefinitionListDefinitions m;
  m.Define(u"Door");
  CComponentDefinition* second = m.Define(u"DOOR");
  CComponentDefinition* third = m.Define(u"door");
  m.Define(u"Window");
  ValidityLog::Clear();
  EXPECT_EQ(m.List().CheckDuplicateNames(ValidityMode::kReport), ValidityResult::kFixable);
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("Duplicate component definition names found in the model"),
            std::string::npos);
  // Created after the report run, so the two rename notices below come from the repair.
  ComponentNotices notices;
  EXPECT_EQ(m.List().CheckDuplicateNames(ValidityMode::kRepair), ValidityResult::kValid);
  EXPECT_EQ(second->GetName(), mirova_ustring(u"DOOR#1"));
  EXPECT_EQ(third->GetName(), mirova_ustring(u"DOOR#2"));
  // The parentheses make a vector of two equal codes; braces would make one that holds the number
  // 2 and the code.
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>(2, ComponentNotice::kDefinitionRenamed)));
  ValidityLog::Clear();
  EXPECT_EQ(m.List().CheckDuplicateNames(ValidityMode::kReport), ValidityResult::kValid);
  EXPECT_FALSE(ValidityLog::HasText());
  // The name set is only in use while the check runs.
  EXPECT_FALSE(m.List().IsNameAvailable(u"window", nullptr));
  EXPECT_EQ(m.List().CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
}

TEST(DefinitionListTest, PurgeUnusedRepeatsUntilNothingIsLeftToErase) {
  DefinitionListDefinitions m;
  CComponentDefinition* spare = m.Define(u"Spare");
  m.Define(u"Loose group", DefinitionKind::kGroup);
  CComponentDefinition* used = m.Define(u"Used");
  // The wheel's only instance sits in a group nothing places: it goes in
  // the pass after the group's.
  CComponentDefinition* wheel = m.Define(u"Wheel");
  CComponentDefinition* cart = m.Define(u"Cart", DefinitionKind::kGroup);
  m.Place(wheel, cart);
  m.Place(used, m.root);
  ComponentNotices notices;
  // With true, just the groups go: Loose group and Cart, hence 2. Erasing Cart also erases the
  // wheel's instance, which leaves Wheel unused but still listed, as it is no group.
  EXPECT_EQ(m.List().PurgeUnused(true), 2);
  EXPECT_EQ(m.Names(), (std::vector<mirova_ustring>{u"Spare", u"Used", u"Wheel"}));
  EXPECT_EQ(wheel->GetInstanceCount(), 0);
  // With false the other kinds go as well: Spare, and Wheel now that nothing places it. Used stays
  // because the root holds an instance of it.
  EXPECT_EQ(m.List().PurgeUnused(false), 2);
  EXPECT_EQ(m.Names(), std::vector<mirova_ustring>{u"Used"});
  EXPECT_EQ(m.List().GetDefinition(0), used);
  (void)spare;
}

// A definition has to come after those placed inside it, so that a reader already knows B when it
// meets an instance of B in A. That puts B before A, while C, which depends on nothing, follows in
// the order of the root.
TEST(DefinitionListTest, SortForWritePutsWhatIsPlacedFirst) {
  DefinitionListDefinitions m;
  CComponentDefinition* a = m.Define(u"A");
  CComponentDefinition* b = m.Define(u"B");
  CComponentDefinition* c = m.Define(u"C");
  m.Place(a, m.root);
  m.Place(b, a);
  m.Place(c, m.root);
  EXPECT_EQ(CDefinitionList::SortForWrite(m.root, m.List().GetDefinitions()),
            (std::vector<CComponentDefinition*>{b, a, c}));
  m.List().SortInPlace();
  EXPECT_EQ(m.List().GetDefinitions(), (std::vector<CComponentDefinition*>{b, a, c}));
}

TEST(DefinitionListTest, ADefinitionPlacedFromOutsideTheListIsStillWritten) {
  DefinitionListDefinitions m;
  CComponentDefinition* a = m.Define(u"A");
  CComponentDefinition* b = m.Define(u"B");
  CComponentDefinition* c = m.Define(u"C");
  // A is placed from a definition that is in no list; A holds B.
  auto* stray = new CComponentDefinition;
  m.Place(a, stray);
  m.Place(b, a);
  m.Place(c, m.root);
  const std::vector<CComponentDefinition*> order = CDefinitionList::SortForWrite(m.root, m.List().GetDefinitions());
  ASSERT_EQ(order.size(), 3u);
  auto at = [&](CComponentDefinition* d) { return std::find(order.begin(), order.end(), d) - order.begin(); };
  EXPECT_LT(at(b), at(a));
  EXPECT_NE(std::find(order.begin(), order.end(), c), order.end());
  // Two definitions that place each other are both written.
  CComponentDefinition* x = m.Define(u"X");
  CComponentDefinition* y = m.Define(u"Y");
  m.Place(x, y);
  m.Place(y, x);
  // Five are A, B, C, X and Y. No order can satisfy both X and Y, so just the number is tested:
  // the sort has to end and lose neither.
  EXPECT_EQ(CDefinitionList::SortForWrite(m.root, m.List().GetDefinitions()).size(), 5u);
  // No list holds the stray definition, so the test has to erase it itself. Clearing the instances
  // of X and Y then undoes their circular placement before the model goes.
  stray->Erase();
  x->ClearInstances();
  y->ClearInstances();
}

TEST(DefinitionListTest, MergeFromPairsByGuidAndBringsTheRest) {
  DefinitionListDefinitions m;
  CComponentDefinition* chair = m.Define(u"Chair");
  m.Define(u"Box");
  m.Place(chair, m.root);
  // Pasted content with its own list: the same chair, and a new box.
  auto* pasted = new CComponent;
  CDefinitionList* incoming = pasted->GetDefinitionList();
  CComponentDefinition* sameChair = CComponentDefinition::CreateNamed(u"Chair copy", DefinitionKind::kComponent);
  // The shared GUID is what pairs the two chairs; their names differ on purpose. The boxes are the
  // opposite case, with one name but separate GUIDs, so both are kept and the new one is renamed.
  sameChair->SetGuid(chair->GetGuid());
  incoming->Add(sameChair);
  CComponentDefinition* newBox = CComponentDefinition::CreateNamed(u"Box", DefinitionKind::kComponent);
  incoming->Add(newBox);
  CComponentInstance* pastedChair = m.Place(sameChair, pasted);
  CComponentInstance* pastedBox = m.Place(newBox, pasted);

  ComponentNotices notices;
  // The pasted chair definition is removed by this call, so sameChair must not be used after it.
  // The new box is moved, not copied: newBox stays valid and has the model's list as its parent.
  m.List().MergeFrom(pasted, true);
  EXPECT_EQ(incoming->Count(), 0);
  EXPECT_EQ(m.Names(), (std::vector<mirova_ustring>{u"Chair", u"Box", u"Box#1"}));
  EXPECT_EQ(newBox->GetParent(), &m.List());
  EXPECT_EQ(pastedChair->GetDefinition(), chair);
  // One instance is in the root and the other still in the pasted component, now tied to the
  // model's own chair.
  EXPECT_EQ(chair->GetInstanceCount(), 2);
  EXPECT_EQ(pastedBox->GetDefinition(), newBox);
  std::vector<int32_t> codes = notices.Take();
  // The pasted chair goes (1), its instance joins the chair (5 and 4 around
  // the move), the box is renamed (2) and added (0).
  EXPECT_NE(std::find(codes.begin(), codes.end(), ComponentNotice::kDefinitionRemoved), codes.end());
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ComponentNotice::kDefinitionRenamed), 1);
  EXPECT_EQ(codes.back(), ComponentNotice::kDefinitionAdded);
  // Erasing the pasted component takes its two instances with it, so the chair falls back from 2
  // to 1 and the box from 1 to 0.
  pasted->Erase();
  EXPECT_EQ(chair->GetInstanceCount(), 1);
  EXPECT_EQ(newBox->GetInstanceCount(), 0);
}

TEST(DefinitionListTest, EntitiesMatchByKindAndPlace) {
  DefinitionListDefinitions m;
  topologytest::Topology t;
  CVertex* origin = t.Vertex(0, 0);
  // Lies 0.0001 from the origin, close enough to count as the same place.
  CVertex* originAgain = t.Vertex(0, 0.0001);
  CVertex* apart = t.Vertex(1, 0);
  CVertex* up = t.Vertex(0, 1);
  CVertex* upAgain = t.Vertex(0, 1);
  CEdge* edge = t.Edge(origin, up);
  CEdge* sameEdge = t.Edge(originAgain, upAgain);
  // Has the same two ends as the first edge but in the other order, which is enough for the edges
  // not to match.
  CEdge* turned = t.Edge(t.Vertex(0, 1), t.Vertex(0, 0));
  CFace* face = t.Face({origin, apart, t.Vertex(1, 1), up});
  // Runs the other way round and is twice as wide as the first face, yet it matches: both lie in
  // the plane z = 0, and neither direction nor outline is compared. The raised face lies at z = 1
  // and does not match.
  CFace* reversed = t.Face({t.Vertex(0, 0, 0), t.Vertex(0, 2), t.Vertex(2, 2), t.Vertex(2, 0)});
  CFace* raised = t.Face({t.Vertex(0, 0, 1), t.Vertex(1, 0, 1), t.Vertex(1, 1, 1)});
  CComponentInstance first;
  CComponentInstance second;
  CComponentInstance moved;
  moved.SetTransform(CTransform::Translation(CVector3d(0, 0, 5)));
  CGroup group;
  struct Case {
    CEntity* a;
    CEntity* b;
    bool match;
  };
  const Case cases[] = {
      {origin, originAgain, true},
      {origin, apart, false},
      {edge, sameEdge, true},
      {edge, turned, false},
      {face, reversed, true},
      {face, raised, false},
      {&first, &second, true},
      {&first, &moved, false},
      {&first, &group, false},
      {origin, face, false},
      {origin, nullptr, false},
      {m.root, m.root, false},
  };
  // The index is printed on failure because the pairs are bare pointers, which would not tell the
  // cases apart.
  for (size_t index = 0; index < std::size(cases); ++index)
    EXPECT_EQ(CDefinitionList::EntitiesMatch(cases[index].a, cases[index].b), cases[index].match) << index;
}

TEST(DefinitionListTest, TheContainerAndItsIterator) {
  DefinitionListDefinitions m;
  CComponentDefinition* first = m.Define(u"First");
  CComponentDefinition* second = m.Define(u"Second");
  auto* front = CComponentDefinition::CreateNamed(u"Front", DefinitionKind::kImage);
  m.List().InsertBefore(front, first);
  std::unique_ptr<IEntityIterator> walk(m.List().NewIterator());
  std::vector<CEntity*> seen;
  // Next answers false once the list is used up, which ends the loop before anything is added for
  // that call.
  for (CEntity* entity = nullptr; walk->Next(entity);) seen.push_back(entity);
  EXPECT_EQ(seen, (std::vector<CEntity*>{front, first, second}));
  walk->Reset();
  CEntity* entity = nullptr;
  EXPECT_TRUE(walk->Next(entity));
  EXPECT_EQ(entity, front);
  // Three definitions take the indexes 0 to 2, so 3 is the first one past the end and gives null.
  EXPECT_EQ(m.List().GetAt(3), nullptr);
  EXPECT_EQ(m.List().FindByName(u"SECOND"), second);
  EXPECT_EQ(m.List().FindByGuid(first->GetGuid()), first);
  EXPECT_EQ(m.List().CountImages(), 1);
  EXPECT_EQ(m.List().CountGroups(), 0);
  EXPECT_TRUE(m.List().HasUnused());
  ComponentNotices notices;
  // Removing takes the definition out of the list without deleting it. The test can therefore read
  // its parent afterwards and add it again below.
  EXPECT_TRUE(m.List().Remove(second));
  EXPECT_EQ(second->GetParent(), nullptr);
  EXPECT_FALSE(m.List().Remove(second));
  EXPECT_EQ(notices.Take(), std::vector<int32_t>{ComponentNotice::kDefinitionRemoved});
  m.List().Add(second);
  // Adding a definition that is already in the list changes nothing: the count stays at 3 and no
  // second notice is sent.
  m.List().Add(second);
  EXPECT_EQ(m.List().Count(), 3);
  EXPECT_EQ(notices.Take(), std::vector<int32_t>{ComponentNotice::kDefinitionAdded});
}

TEST(DefinitionListTest, EraseContentsLeavesTheDefaultTagAndEmptyParts) {
  DefinitionListDefinitions m;
  CComponentDefinition* outer = m.Define(u"Outer");
  CComponentDefinition* inner = m.Define(u"Inner");
  m.Place(outer, m.root);
  m.Place(inner, outer);
  m.Layers().CreateNamedLayer(u"Walls");
  m.root->GetMaterialManager()->GetOrCreateColorMaterial(mirova::utils::CColor(1, 2, 3, 255));
  ComponentNotices notices;
  // Goes further than EraseEntities: the definitions, the materials and the tag Walls go too. The
  // default tag is the one thing left in its manager.
  m.root->EraseContents();
  EXPECT_EQ(m.root->Count(), 0);
  EXPECT_EQ(m.List().Count(), 0);
  EXPECT_EQ(m.root->GetMaterialManager()->Count(), 0);
  ASSERT_EQ(m.Layers().Count(), 1);
  EXPECT_EQ(static_cast<CEntity*>(m.Layers().GetDefaultLayer()), m.Layers().GetAt(0));
  std::vector<int32_t> codes = notices.Take();
  // Two definitions with two notices each make 4.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ComponentNotice::kDefinitionRemoved), 4);  // announced, then erased
}

TEST(DefinitionListTest, EraseEntitiesKeepsTheParts) {
  DefinitionListDefinitions m;
  CComponentDefinition* box = m.Define(u"Box");
  m.Place(box, m.root);
  m.Place(box, m.root);
  // Erasing the entities also unties the two instances from their definition, so its count drops
  // to 0 while the definition itself stays in the list.
  m.root->EraseEntities();
  EXPECT_EQ(m.root->Count(), 0);
  EXPECT_EQ(box->GetInstanceCount(), 0);
  EXPECT_EQ(m.List().Count(), 1);
}

TEST(DefinitionListTest, EmptyDefinitionsGoUnlessTheEditPathOpensThem) {
  DefinitionListDefinitions m;
  CComponentDefinition* open = m.Define(u"Open");
  CComponentDefinition* empty = m.Define(u"Empty");
  CComponentDefinition* full = m.Define(u"Full");
  // Open is as empty as Empty is. What saves it is that the path below goes through this instance
  // of it.
  CComponentInstance* opened = m.Place(open, m.root);
  m.Place(empty, m.root);
  m.Place(full, m.root);
  full->AddEntity(new CDrawingElement);
  CInstancePath path;
  path.PushInstance(opened);
  m.List().EraseEmptyDefinitions(path);
  // Full stays because of the element added to it, Open because of the path.
  EXPECT_EQ(m.Names(), (std::vector<mirova_ustring>{u"Open", u"Full"}));
  // The erased definition's instance left the root with it.
  EXPECT_EQ(m.root->Count(), 2);
}

TEST(DefinitionListTest, EntitiesWithVerticesListEachVertexOnceAfterTheEntities) {
  DefinitionListDefinitions m;
  CComponentDefinition* definition = m.Define(u"Frame");
  topologytest::Topology t;
  CVertex* a = t.Vertex(0, 0);
  CVertex* b = t.Vertex(1, 0);
  CVertex* c = t.Vertex(1, 1);
  CEdge* ab = t.Edge(a, b);
  CEdge* bc = t.Edge(b, c);
  definition->AddEntity(ab);
  definition->AddEntity(bc);
  // The edges now belong to the definition, so the fixture's own list of them is emptied.
  t.edges.clear();
  // Starts with an entity already in it, to show that the call appends and does not clear. The
  // answer counts just what was added: two edges and three vertices make 5, while the vector holds
  // 6.
  std::vector<CEntity*> out{m.root};
  EXPECT_EQ(CDefinitionList::CollectEntitiesWithVertices(definition, out), 5);
  // Vertex b ends one edge and starts the other but is listed once. The vertices follow in the
  // order in which the edges lead to them.
  EXPECT_EQ(out, (std::vector<CEntity*>{m.root, ab, bc, a, b, c}));
}
