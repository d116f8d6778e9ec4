/*
 * Checks how a component keeps its entity list, annotation list, section planes, bounds, ids and
 * parents in step while entities are added, removed, shared, taken, swapped, undone and erased.
 * The tests mostly act on the root of a TestModel and compare the listed members or the posts
 * recorded by Notices, which is created after the setup so that only the step under test is
 * counted. Tests that add fixture edges to the root end with Detach(true), because the fixture is
 * declared after the model and so is destroyed before it. Entities taken out of a component are
 * erased by the test itself.
 */
#include "model/components/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/utils/typed_value.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material_manager.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/active_model.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/operations/smooth_normal_table.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/section_plane.h"
#include "model/topology/tests/TopologyFixtures.h"

namespace {

using mirova::geometry::CPoint3d;
using testentities::TestModel;
using topologytest::Notices;
using topologytest::Topology;

// Lists the entities in the order the iterator gives them, so a comparison with an expected vector
// checks order and duplicates too. The iterator belongs to the caller, hence the unique_ptr.
std::vector<CEntity*> Members(CComponent& component) {
  std::vector<CEntity*> members;
  std::unique_ptr<IEntityIterator> walk(component.NewIterator());
  for (CEntity* entity = nullptr; walk->Next(entity);) members.push_back(entity);
  return members;
}

// An edge from (x, 0, 0) to (x, 1, 0) between two new vertices.
struct Stick : Topology {
  // The x value sets where the edge lies, so sticks at different places can be told apart by the
  // bounds they add.
  explicit Stick(double x) { edge = Edge(Vertex(x, 0), Vertex(x, 1)); }
  CEdge* edge;
};

TEST(ComponentTest, TheRootFormOwnsFourPartsAndTheDefaultTag) {
  TestModel m;
  // Created with new because the test ends it through Erase and not by leaving the scope.
  auto* owned = new CComponent;
  CComponent& component = *owned;
  ASSERT_NE(component.GetRelationshipMap(), nullptr);
  ASSERT_NE(component.GetDefinitionList(), nullptr);
  ASSERT_NE(component.GetMaterialManager(), nullptr);
  ASSERT_NE(component.GetLayerManager(), nullptr);
  EXPECT_EQ(component.GetDefinitionList()->GetParent(), &component);
  EXPECT_EQ(component.GetMaterialManager()->GetParent(), &component);
  EXPECT_EQ(component.GetLayerManager()->GetParent(), &component);
  ASSERT_NE(component.GetLayerManager()->GetDefaultLayer(), nullptr);
  EXPECT_EQ(component.GetEntityList().RecordCount(), 0u);
  EXPECT_EQ(component.GetType(), EntityType::kComponent);
  EXPECT_FALSE(component.TakesPersistentId());
  EXPECT_TRUE(component.CanContainInstanceOf(nullptr));
  // A component standing alone has no model, whereas the root of a model finds it.
  EXPECT_EQ(component.GetModel(), nullptr);
  EXPECT_EQ(m.root->GetModel(), &m.model);
  // An index beyond the end gives null, here already 0 because the list is empty.
  EXPECT_EQ(component.GetAt(0), nullptr);
  component.Erase();
}

// A second Add of the same entity keeps one record but repeats the parent,
// the bounds, the ids and the notice.
TEST(ComponentTest, ASecondAddRepeatsEverySideEffect) {
  TestModel m;
  Stick first(0), second(5);
  m.root->Add(first.edge);
  Notices notices;
  CEntity::SetParent(second.edge, nullptr);
  m.root->Add(second.edge);
  const uint64_t id = second.edge->GetPersistentId();
  EXPECT_NE(id, 0u);
  // Parent and id are cleared by hand, so that finding them set again proves that the second Add
  // wrote them.
  CEntity::SetParent(second.edge, nullptr);
  second.edge->SetPersistentId(0);
  m.root->Add(second.edge);
  EXPECT_EQ(m.root->Count(), 2);
  EXPECT_EQ(m.root->GetEntityList().RecordCount(), 2u);
  EXPECT_EQ(second.edge->GetParent(), m.root);
  // The cleared id is not restored: the entity gets a new and higher one.
  EXPECT_GT(second.edge->GetPersistentId(), id);
  // One post for each of the two calls, although the second leaves the count at 2.
  EXPECT_EQ(notices.ChangesOf(second.edge), 2);
  EXPECT_TRUE(m.root->GetCachedBounds().Contains(CPoint3d(5, 1, 0)));
  m.root->Detach(true);
}

TEST(ComponentTest, NullAndNonDrawingEntitiesAreIgnoredSilently) {
  TestModel m;
  CEntity plain;
  Notices notices;
  m.root->Add(nullptr);
  // A bare CEntity is no drawing element, so the component must neither list it nor make itself
  // its parent.
  m.root->Add(&plain);
  EXPECT_EQ(m.root->AddEntity(nullptr), nullptr);
  EXPECT_FALSE(m.root->Contains(&plain));
  EXPECT_FALSE(m.root->Remove(&plain));
  EXPECT_FALSE(m.root->Remove(nullptr));
  EXPECT_FALSE(m.root->EraseEntity(nullptr));
  EXPECT_TRUE(m.root->IsEmpty());
  EXPECT_EQ(plain.GetParent(), nullptr);
  EXPECT_TRUE(notices.changed.empty());
}

// Being absent is not the same as being ignored: a drawing element that is not listed still causes
// a post, and only the return value tells that nothing was removed.
TEST(ComponentTest, RemovingAnAbsentEntityPostsAndSaysFalse) {
  TestModel m;
  CDrawingElement loose;
  Notices notices;
  EXPECT_FALSE(m.root->Remove(&loose));
  EXPECT_EQ(notices.ChangesOf(&loose), 1);
  // A present one loses its parent and leaves the annotation list too.
  auto* instance = new CComponentInstance;
  m.root->AddEntity(instance);
  EXPECT_TRUE(m.root->GetAnnotationList().Contains(instance));
  EXPECT_TRUE(m.root->RemoveEntity(instance));
  EXPECT_EQ(instance->GetParent(), nullptr);
  EXPECT_FALSE(m.root->GetAnnotationList().Contains(instance));
  // Removal leaves the instance alive and without a parent, so it is up to the test to erase it.
  instance->Erase();
}

// Only section planes listed: the first other entity invalidates the bounds
// (which then come from a full computation) instead of growing the cache.
TEST(ComponentTest, TheFirstEntityBesideSectionPlanesInvalidates) {
  TestModel m;
  Stick first(2), second(7);
  auto* plane = new CSectionPlane;
  m.root->Add(plane);
  m.root->Add(first.edge);
  // The edge at x 2 is listed by now, but the cache was not grown by it; it shows up only once
  // GetBounds has computed the bounds afresh and made them valid.
  EXPECT_FALSE(m.root->GetCachedBounds().Contains(CPoint3d(2, 0, 0)));
  EXPECT_FALSE(m.root->AreBoundsValid());
  EXPECT_TRUE(m.root->GetBounds().Contains(CPoint3d(2, 1, 0)));
  EXPECT_TRUE(m.root->AreBoundsValid());
  // With valid bounds and an edge already listed, the next Add grows the cache directly, with no
  // call to GetBounds in between.
  m.root->Add(second.edge);
  EXPECT_TRUE(m.root->GetCachedBounds().Contains(CPoint3d(7, 1, 0)));
  m.root->Detach(true);
  // The root has let go of the plane, so it has to be erased separately.
  plane->Erase();
}

TEST(ComponentTest, TheSectionPlaneListFollowsAddAndRemove) {
  TestModel m;
  auto* plane = new CSectionPlane;
  auto* other = new CSectionPlane;
  m.root->Add(plane);
  // The plane is added a second time to show that the list of section planes takes it only once.
  m.root->Add(plane);
  m.root->Add(other);
  EXPECT_EQ(m.root->GetSectionPlanes(), (std::vector<CSectionPlane*>{plane, other}));
  m.root->Remove(plane);
  EXPECT_EQ(m.root->GetSectionPlanes(), std::vector<CSectionPlane*>{other});
  // Taken off the list even when the entity list no longer holds it.
  m.root->GetEntityList().Remove(other);
  EXPECT_FALSE(m.root->Remove(other));
  EXPECT_TRUE(m.root->GetSectionPlanes().empty());
  plane->Erase();
  other->Erase();
}

TEST(ComponentTest, AddingAnEdgeGivesIdsToTheEdgeAndItsVertices) {
  TestModel m;
  Stick stick(0);
  // Only the edge is handed over; its two vertices get their ids along with it, and each gets its
  // own.
  m.root->AddEntity(stick.edge);
  EXPECT_NE(stick.edge->GetPersistentId(), 0u);
  EXPECT_NE(stick.edge->GetStartVertex()->GetPersistentId(), 0u);
  EXPECT_NE(stick.edge->GetEndVertex()->GetPersistentId(), 0u);
  EXPECT_NE(stick.edge->GetStartVertex()->GetPersistentId(), stick.edge->GetEndVertex()->GetPersistentId());
  m.root->Detach(true);
}

// Covers each call that would otherwise post: adding, removing, adding again and emptying the
// component.
TEST(ComponentTest, NoEntityChangedWhileTheModelHoldsNoticesBack) {
  TestModel m;
  m.model.entityNoticesSuppressed = true;
  Notices notices;
  auto* element = new CDrawingElement;
  m.root->AddEntity(element);
  m.root->RemoveEntity(element);
  m.root->AddEntity(element);
  m.root->EraseAll();
  EXPECT_TRUE(notices.changed.empty());
  // The element was dropped by EraseAll but not erased, so the test erases it, with notices
  // switched on again.
  m.model.entityNoticesSuppressed = false;
  element->Erase();
}

// Despite its name EraseAll only empties the lists. The entities stay alive and still name the
// root as their parent, so the caller must keep pointers to them or they are lost.
TEST(ComponentTest, EraseAllEmptiesTheListsButKeepsTheEntitiesAndTheirParents) {
  TestModel m;
  auto* element = new CDrawingElement;
  auto* instance = new CComponentInstance;
  auto* plane = new CSectionPlane;
  // The casts give the list one common element type, without which the loop's braces would not
  // compile.
  for (CDrawingElement* entity : {element, static_cast<CDrawingElement*>(instance), static_cast<CDrawingElement*>(plane)})
    m.root->AddEntity(entity);
  Notices notices;
  m.root->EraseAll();
  EXPECT_TRUE(m.root->IsEmpty());
  EXPECT_TRUE(m.root->GetAnnotationList().IsEmpty());
  EXPECT_TRUE(m.root->GetSectionPlanes().empty());
  // The component posts once for itself, not once for each entity it drops.
  EXPECT_EQ(notices.ChangesOf(m.root), 1);
  for (CDrawingElement* entity : {element, static_cast<CDrawingElement*>(instance), static_cast<CDrawingElement*>(plane)}) {
    EXPECT_EQ(entity->GetParent(), m.root);
    EXPECT_FALSE(entity->IsErased());
    entity->Erase();
  }
}

// The erased entities leave every list, the active plane included.
TEST(ComponentTest, EraseContentsLeavesNoListPointingAtErasedEntities) {
  TestModel m;
  auto* plane = new CSectionPlane;
  m.root->AddEntity(new CComponentInstance);
  m.root->AddEntity(plane);
  // Making the plane active adds a further pointer to it, which EraseContents must clear together
  // with the lists.
  m.root->SetActiveSectionPlane(plane);
  m.root->EraseContents();
  EXPECT_TRUE(m.root->IsEmpty());
  EXPECT_TRUE(m.root->GetAnnotationList().IsEmpty());
  EXPECT_TRUE(m.root->GetSectionPlanes().empty());
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
}

TEST(ComponentTest, SharingThenDetachingLeavesTheNewComponentTheOnlyHolder) {
  TestModel m;
  auto* source = new CComponent;
  auto* element = new CDrawingElement;
  auto* instance = new CComponentInstance;
  source->AddEntity(element);
  source->AddEntity(instance);
  // Adding the element again must not make it appear twice in either component after the sharing.
  source->AddEntity(element);
  SmoothNormalTable* table = source->GetExtraRecord();
  CMaterialManager* materials = source->GetMaterialManager();
  CRelationshipMap* relationships = source->GetRelationshipMap();

  // With false the new component lists the same entities and holds the same parts while the source
  // still lists them too. This is a passing state: the source has to be detached before it is
  // erased, or both would hold the same objects.
  auto* shared = new CComponent(*source, false);
  EXPECT_EQ(Members(*shared), (std::vector<CEntity*>{element, instance}));
  EXPECT_TRUE(shared->GetAnnotationList().Contains(instance));
  EXPECT_EQ(Members(*source), (std::vector<CEntity*>{element, instance}));
  EXPECT_EQ(element->GetParent(), source);  // sharing leaves the parents
  EXPECT_EQ(shared->GetMaterialManager(), materials);
  EXPECT_EQ(shared->GetRelationshipMap(), relationships);
  EXPECT_EQ(shared->GetExtraRecord(), table);
  // The parts already name the new component as their parent, unlike the entities, which still
  // name the source.
  EXPECT_EQ(materials->GetParent(), shared);

  // Makes the source drop its entities and its four parts without erasing them; the normal table
  // is replaced by a fresh one, so the source has one of its own.
  source->Detach(false);
  EXPECT_TRUE(source->IsEmpty());
  EXPECT_EQ(source->GetRelationshipMap(), nullptr);
  EXPECT_EQ(source->GetDefinitionList(), nullptr);
  EXPECT_EQ(source->GetMaterialManager(), nullptr);
  EXPECT_EQ(source->GetLayerManager(), nullptr);
  EXPECT_NE(source->GetExtraRecord(), table);  // a fresh one
  EXPECT_EQ(shared->GetExtraRecord(), table);
  EXPECT_EQ(shared->GetDefinitionList()->GetParent(), shared);
  // Possible without harm to the shared content only because the source holds none of it any more.
  source->Erase();
  // Sharing left the parent pointers at the source, which has just been erased, so they must be
  // set before the entities are used further.
  shared->SetParentOfAll();
  EXPECT_EQ(element->GetParent(), shared);
  shared->Erase();
}

// With true everything moves in one step: the entities get their new parent at once, the active
// plane stays active in the new component, and the source ends up empty without a separate Detach.
TEST(ComponentTest, TakingMovesEntitiesPartsAndTheNormalTable) {
  TestModel m;
  auto* source = new CComponent;
  auto* element = new CDrawingElement;
  auto* plane = new CSectionPlane;
  source->AddEntity(element);
  source->AddEntity(plane);
  source->SetActiveSectionPlane(plane);
  SmoothNormalTable* table = source->GetExtraRecord();
  // Marks the table with three normals, so that the moved table and the fresh, empty one of the
  // source can be told apart.
  table->normals.resize(3);
  CLayerManager* layers = source->GetLayerManager();
  Notices notices;

  auto* taken = new CComponent(*source, true);
  EXPECT_EQ(Members(*taken), (std::vector<CEntity*>{element, plane}));
  EXPECT_EQ(element->GetParent(), taken);
  EXPECT_EQ(taken->GetActiveSectionPlane(), plane);
  EXPECT_EQ(plane->GetActiveIn(), taken);
  EXPECT_EQ(taken->GetSectionPlanes(), std::vector<CSectionPlane*>{plane});
  EXPECT_TRUE(source->GetSectionPlanes().empty());
  EXPECT_TRUE(source->IsEmpty());
  EXPECT_EQ(source->GetEntityList().RecordCount(), 0u);
  EXPECT_EQ(source->GetLayerManager(), nullptr);
  EXPECT_EQ(source->GetRelationshipMap(), nullptr);
  EXPECT_EQ(taken->GetLayerManager(), layers);
  EXPECT_EQ(layers->GetParent(), taken);
  EXPECT_EQ(taken->GetRelationshipMap()->GetParent(), taken);
  EXPECT_EQ(taken->GetExtraRecord(), table);
  // The source posts once for the whole move, however many entities leave it.
  EXPECT_EQ(notices.ChangesOf(source), 1);
  EXPECT_TRUE(source->GetExtraRecord()->normals.empty());
  source->Erase();
  taken->Erase();
}

// A copy keeps the reference only as a record: it lists no plane, so it has
// no active plane of its own, and the plane stays active in the original.
TEST(ComponentTest, CopiesKeepTheActivePlaneOnlyAsARecord) {
  TestModel m;
  auto* plane = new CSectionPlane;
  m.root->AddEntity(plane);
  // Taken before the plane is made active, so it serves below as the undo snapshot of a component
  // without an active plane.
  std::unique_ptr<CComponent> before(new CComponent(*m.root));
  m.root->SetActiveSectionPlane(plane);
  ASSERT_EQ(m.root->GetActiveSectionPlane(), plane);
  std::unique_ptr<CComponent> copy(new CComponent(*m.root));
  std::unique_ptr<CEntity> clone(m.root->Clone());
  EXPECT_EQ(copy->GetActiveSectionPlane(), nullptr);
  EXPECT_TRUE(copy->IsEmpty());
  EXPECT_EQ(copy->GetRelationshipMap(), nullptr);
  EXPECT_EQ(static_cast<CComponent*>(clone.get())->GetActiveSectionPlane(), nullptr);
  // Destroying or making copies must not disturb the original, so the plane still names the root
  // as the component it is active in.
  EXPECT_EQ(plane->GetActiveIn(), m.root);
  // Undo swaps a component with its snapshot: the active planes go along.
  m.root->Swap(before.get());
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
  EXPECT_EQ(plane->GetActiveIn(), nullptr);
  // Swapping with the same snapshot again brings the first state back, as a redo would. Both ends
  // of the link are checked each time: the component's active plane and the plane's GetActiveIn.
  m.root->Swap(before.get());
  EXPECT_EQ(m.root->GetActiveSectionPlane(), plane);
  EXPECT_EQ(plane->GetActiveIn(), m.root);
  // A record of a plane that has gone since is never followed.
  m.root->SetActiveSectionPlane(nullptr);
  m.root->RemoveEntity(plane);
  plane->Erase();
  // The copy was made while the plane was active and still has a record of it, but the plane has
  // been erased by now, so the swap must not look it up through that record.
  m.root->Swap(copy.get());
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
}

TEST(ComponentTest, AddAndRemoveAreUndoneAndRedoneWithTheirParents) {
  TestModel m(true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  auto* kept = new CDrawingElement;
  auto* added = new CDrawingElement;
  // Added before the operation starts, so the undo below does not take it out again.
  m.root->AddEntity(kept);

  undo.StartOperation(1, u"Edit");
  // One operation holds an addition and a removal, so a single Undo has to reverse both, and the
  // parents along with the list.
  m.root->AddEntity(added);
  EXPECT_TRUE(m.root->RemoveEntity(kept));
  undo.CommitOperation();
  EXPECT_EQ(Members(*m.root), std::vector<CEntity*>{added});

  undo.Undo();
  EXPECT_EQ(Members(*m.root), std::vector<CEntity*>{kept});
  EXPECT_EQ(kept->GetParent(), m.root);
  EXPECT_EQ(added->GetParent(), nullptr);
  undo.Redo();
  EXPECT_EQ(Members(*m.root), std::vector<CEntity*>{added});
  EXPECT_EQ(added->GetParent(), m.root);
  EXPECT_EQ(kept->GetParent(), nullptr);
  // After the redo the kept element is outside the component. The history is cleared before it is
  // erased, so that no undo record is left referring to it.
  undo.ClearHistory();
  kept->Erase();
}

TEST(ComponentTest, EraseEntityUnlinksRelationshipsFirst) {
  TestModel m;
  auto* host = new CDrawingElement;
  auto* glued = new CDrawingElement;
  m.root->AddEntity(host);
  m.root->AddEntity(glued);
  // A relationship passed among the entities goes to the relationship map and not to the entity
  // list, as the later list with host alone confirms.
  m.root->AddEntities({new CRelationship(host, glued)});
  ASSERT_EQ(m.root->GetRelationshipMap()->Count(), 1);
  Notices notices;
  // The relationship goes together with the element it ties to the host, so none is left in the
  // map with an erased end.
  EXPECT_TRUE(m.root->EraseEntity(glued));
  EXPECT_EQ(m.root->GetRelationshipMap()->Count(), 0);
  EXPECT_EQ(Members(*m.root), std::vector<CEntity*>{host});
  EXPECT_EQ(notices.deleted.size(), 2u);  // the relationship and the element
  // An element of another component is not erased from here.
  auto* elsewhere = new CComponent;
  auto* foreign = new CDrawingElement;
  elsewhere->AddEntity(foreign);
  // The parent decides: the call answers false and leaves the element alive and listed where it
  // belongs.
  EXPECT_FALSE(m.root->EraseEntity(foreign));
  EXPECT_FALSE(foreign->IsErased());
  EXPECT_TRUE(elsewhere->Contains(foreign));
  elsewhere->Erase();

  auto* relationship = new CRelationship(host, host);
  m.root->GetRelationshipMap()->Add(relationship);
  // Removes a relationship directly, without erasing an element; here both of its ends are the
  // host.
  m.root->RemoveRelationship(relationship);
  EXPECT_EQ(m.root->GetRelationshipMap()->Count(), 0);
}

// The six faces of the unit cube bring each of the twelve edges once.
TEST(ComponentTest, AddEntitiesBringsEachEdgeOfACubesFacesOnce) {
  TestModel m;
  Topology cube;
  CVertex* v[8];
  // The bits of i give the coordinates: i = 5 is binary 101, so x is 1, y is 0 and z is 1.
  for (int i = 0; i < 8; ++i) v[i] = cube.Vertex(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  // Each row goes round one face of the cube through neighbouring corners, so each edge of the
  // cube occurs in exactly two rows.
  const int corners[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  std::vector<CEntity*> entities;
  for (const auto& c : corners) entities.push_back(cube.Face({v[c[0]], v[c[1]], v[c[2]], v[c[3]]}));
  ASSERT_EQ(cube.edges.size(), 12u);
  CEntity plain;
  entities.push_back(cube.edges[0]);  // handled already
  entities.push_back(nullptr);
  entities.push_back(&plain);
  entities.push_back(entities[0]);
  m.root->AddEntities(entities);
  // Six faces and twelve edges make 18. The edge and the face given twice add nothing, and neither
  // do the null and the plain entity.
  EXPECT_EQ(m.root->Count(), 18);
  EXPECT_EQ(m.root->GetEntityList().RecordCount(), 18u);
  EXPECT_EQ(plain.GetParent(), nullptr);
  int edges = 0;
  for (CEntity* entity : Members(*m.root)) edges += entity->GetType() == EntityType::kEdge;
  EXPECT_EQ(edges, 12);
  // The first face, then its four edges, then the next face.
  EXPECT_EQ(m.root->GetAt(0), entities[0]);
  EXPECT_EQ(m.root->GetAt(1)->GetType(), EntityType::kEdge);
  // Index 0 is the first face and 1 to 4 are its edges, so the second face follows at 5.
  EXPECT_EQ(m.root->GetAt(5), entities[1]);
  m.root->Detach(true);
}

TEST(ComponentTest, DictionaryQueries) {
  TestModel m;
  CComponent& root = *m.root;
  EXPECT_FALSE(root.HasBehaviors());
  EXPECT_FALSE(root.HasAppliedSchemaTypes());
  EXPECT_EQ(root.GetConfigurableComponentDictionary(), nullptr);
  EXPECT_TRUE(root.GetModelId().empty());

  auto* parametric = new CAttributeNamed(u"parametric_attributes");
  root.AddAttribute(parametric);
  struct Case {
    mirova::utils::CTypedValue value;
    bool behaves;
  };
  // The value may be a number or a text: 1 and the text 2 count as having behaviors, while 0 and a
  // text that is no number do not.
  const Case cases[] = {{int32_t{1}, true}, {int32_t{0}, false}, {u"2", true}, {u"none", false}};
  for (const Case& c : cases) {
    parametric->SetValue(u"_hasbehaviors", c.value);
    EXPECT_EQ(root.HasBehaviors(), c.behaves);
  }
  root.AddAttribute(new CAttributeNamed(u"AppliedSchemaTypes"));
  EXPECT_TRUE(root.HasAppliedSchemaTypes());
  // Before this call the dictionary was null, so the call is what creates it.
  root.SetConfigurableComponent(true);
  EXPECT_NE(root.GetConfigurableComponentDictionary(), nullptr);

  CComponent::SetModelId(&root, u"abc");
  EXPECT_EQ(root.GetModelId(), u"abc");
  // Setting the id again replaces the former one.
  CComponent::SetModelId(&root, u"def");
  EXPECT_EQ(root.GetModelId(), u"def");
  root.RemoveModelId();
  EXPECT_TRUE(root.GetModelId().empty());
  // Removing the id empties the value but leaves the named dictionary attached to the component.
  EXPECT_NE(root.FindAttribute(EntityType::kAttributeNamed, u"3DKastrelly"), nullptr);
}

}  // namespace

namespace {

// An element that erases another one of the list while the component erases
// its contents (a dimension left with nothing to measure) is erased once.
TEST(ComponentTest, AnElementErasedByAnotherWhileTheContentsGoIsErasedOnce) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  topologytest::Topology parts;
  CEdge* edge = parts.Edge(parts.Vertex(0, 0), parts.Vertex(1, 0));
  auto* component = new CComponent;
  component->Add(edge);
  // Both ends on the edge: once it goes, both become the same point.
  auto* dimension = new CDimensionLinear(AnchorPoint(edge), AnchorPoint(edge));
  component->Add(dimension);
  // Created after both entities are added, so the list holds only what the erase below deletes.
  topologytest::Notices notices;
  component->Erase();
  int dimensionDeleted = 0;
  // Compares addresses only and never reads through the pointers, which matters because the
  // dimension has been erased by this time.
  for (CEntity* entity : notices.deleted) dimensionDeleted += entity == static_cast<CEntity*>(dimension);
  EXPECT_EQ(dimensionDeleted, 1);
}

}  // namespace
