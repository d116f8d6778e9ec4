/*
 * Exercises component definitions from creation to erasure: names, kinds, instance links, notices,
 * swapping, stale bounds, nesting queries, repair by the validity check, undo and construction
 * from a plain component. Most cases build a small model in which the root's list holds the
 * definitions and instances tie them to the components that hold them. The notice recorder
 * collects what is posted from its construction onwards, so it is created after the setup whose
 * notices should not count. Take returns the recorded codes and empties the recorder, so details
 * of a post have to be read before it.
 */
#include "model/components/component_definition.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/utils/notification_center.h"
#include "model/components/component_behavior.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentNotices.h"
#include "model/components/thumbnail.h"
#include "model/core/attribute_named.h"
#include "model/core/default_dictionaries.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"

namespace {

using componenttest::ComponentNotices;
using mirova::geometry::CPoint3d;
using testentities::TestModel;

// A model whose root's list holds definitions, placed with instances.
struct ComponentDefinitionDefinitions : TestModel {
  // The undo cases pass true here and also create an UndoRecordingEnabler of their own.
  explicit ComponentDefinitionDefinitions(bool withUndo = false) : TestModel(withUndo) {}
  CDefinitionList& List() const { return *root->GetDefinitionList(); }
  // The kind is passed on unchecked, which lets a case ask for a number outside DefinitionKind.
  // Creating with a name and adding to the list each post a notice, so recorders are started after
  // this call.
  CComponentDefinition* Define(const char16_t* name, int32_t kind = DefinitionKind::kComponent) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    List().Add(definition);
    return definition;
  }
  // An instance of the definition placed in the holder.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder) {
    // The holder receives the instance before the definition is linked to it. The two calls
    // together post a single kInstanceAdded.
    auto* instance = new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    return instance;
  }
};

// Records the thumbnail cleared notifications for as long as it lives. Registration goes by the
// object's address, hence no copying: a copy would unregister an address that was not added.
class ThumbnailClears : public mirova::IObserver {
 public:
  ThumbnailClears() { CNotificationCenter::GetInstance().AddObserver(kThumbnailClearedNotification, this); }
  ~ThumbnailClears() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  ThumbnailClears(const ThumbnailClears&) = delete;
  ThumbnailClears& operator=(const ThumbnailClears&) = delete;
  // The payload is kept as a bare address, to be compared with the expected thumbnail and not
  // dereferenced.
  void OnNotification(const char*, void* data) override { cleared.push_back(data); }
  std::vector<void*> cleared;
};

bool HasDictionary(const CEntity* entity, const char16_t* name) {
  return entity->FindAttribute(EntityType::kAttributeNamed, name) != nullptr;
}

}  // namespace

// An empty name is given without any notice, while a real one posts a rename. Both definitions
// still come out complete, with a GUID, a thumbnail and a behaviour that point back to them.
TEST(ComponentDefinitionTest, CreateNamedAnnouncesOnlyANameAndGivesIdentityAndThumbnail) {
  ComponentDefinitionDefinitions m;
  ComponentNotices notices;
  CComponentDefinition* unnamed = CComponentDefinition::CreateNamed(u"", DefinitionKind::kComponent);
  EXPECT_TRUE(notices.Take().empty());
  CComponentDefinition* named = CComponentDefinition::CreateNamed(u"Door", DefinitionKind::kGroup);
  // The posts are read before Take, which would discard their definition and instance pointers.
  ASSERT_EQ(notices.posts.size(), 1u);
  EXPECT_EQ(notices.posts[0].code, ComponentNotice::kDefinitionRenamed);
  EXPECT_EQ(notices.posts[0].definition, named);
  EXPECT_EQ(notices.posts[0].instance, nullptr);
  notices.Take();
  EXPECT_EQ(named->GetName(), mirova::utils::mirova_ustring(u"Door"));
  EXPECT_EQ(named->GetKind(), DefinitionKind::kGroup);
  for (CComponentDefinition* definition : {unnamed, named}) {
    EXPECT_FALSE(definition->GetGuid().IsNull());
    ASSERT_NE(definition->GetThumbnail(), nullptr);
    EXPECT_EQ(definition->GetThumbnail()->GetParent(), definition);
    // A new thumbnail starts with the camera of a default constructed one.
    EXPECT_TRUE(definition->GetThumbnail()->GetCamera().IsEqual(CThumbnail().GetCamera()));
    ASSERT_NE(definition->GetBehavior(), nullptr);
    EXPECT_EQ(definition->GetBehavior()->GetOwner(), definition);
    EXPECT_TRUE(definition->HasNoLayer());
  }
  EXPECT_NE(unnamed->GetGuid(), named->GetGuid());
  m.List().Add(unnamed);
  m.List().Add(named);
  // Joining the list posts one added notice per definition, and no further rename for the named
  // one.
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>{ComponentNotice::kDefinitionAdded, ComponentNotice::kDefinitionAdded}));
}

TEST(ComponentDefinitionTest, RefreshThumbnailClearsThePictureOnce) {
  ComponentDefinitionDefinitions m;
  CComponentDefinition* definition = m.Define(u"Box");
  // Created after the definition, so a clear during setup would not be counted.
  ThumbnailClears clears;
  definition->RefreshThumbnail();
  // Comparing with a vector of one element checks both that there was exactly one clear and that
  // its payload was this definition's thumbnail.
  EXPECT_EQ(clears.cleared, std::vector<void*>{definition->GetThumbnail()});
  // A new thumbnail replaces the old one, which goes.
  auto* replacement = new CThumbnail;
  // The definition becomes the parent of the thumbnail it is handed.
  definition->SetThumbnail(replacement);
  EXPECT_EQ(definition->GetThumbnail(), replacement);
  EXPECT_EQ(replacement->GetParent(), definition);
}

TEST(ComponentDefinitionTest, CreateInstanceMakesTheKindOfTheDefinition) {
  struct Case {
    int32_t kind;
    int type;
    bool dictionaries;
  };
  // The kind picks the entity type of the instance. Only the component kind gives dictionaries to
  // the instance and to its definition; groups and images get neither.
  const Case cases[] = {{DefinitionKind::kComponent, EntityType::kComponentInstance, true},
                        {DefinitionKind::kGroup, EntityType::kGroup, false},
                        {DefinitionKind::kImage, EntityType::kImage, false}};
  for (const Case& c : cases) {
    ComponentDefinitionDefinitions m;
    CComponentDefinition* definition = m.Define(u"Thing", c.kind);
    ComponentNotices notices;
    // The new instance is already linked to its definition and announced, but no component holds
    // it yet; the AddEntity at the end of the loop gives it a holder.
    CComponentInstance* instance = definition->CreateInstance();
    ASSERT_NE(instance, nullptr) << c.kind;
    EXPECT_EQ(instance->GetType(), c.type);
    EXPECT_EQ(instance->GetDefinition(), definition);
    ASSERT_EQ(notices.posts.size(), 1u);
    EXPECT_EQ(notices.posts[0].code, ComponentNotice::kInstanceAdded);
    EXPECT_EQ(notices.posts[0].instance, instance);
    EXPECT_EQ(HasDictionary(instance, kInstanceDictionaryName), c.dictionaries) << c.kind;
    EXPECT_EQ(HasDictionary(definition, kDefinitionDictionaryName), c.dictionaries) << c.kind;
    m.root->AddEntity(instance);
  }
  // A second instance finds the definition's dictionary and adds no other.
  ComponentDefinitionDefinitions m;
  CComponentDefinition* definition = m.Define(u"Thing");
  m.root->AddEntity(definition->CreateInstance());
  CAttribute* dictionary = definition->FindAttribute(EntityType::kAttributeNamed, kDefinitionDictionaryName);
  m.root->AddEntity(definition->CreateInstance());
  // The same address means that the second CreateInstance kept the dictionary the first one made.
  EXPECT_EQ(definition->FindAttribute(EntityType::kAttributeNamed, kDefinitionDictionaryName), dictionary);
}

TEST(ComponentDefinitionTest, AnUnknownKindPlacesNothing) {
  ComponentDefinitionDefinitions m;
  // 7 matches none of the known kinds, so CreateInstance has no type to make: it returns null,
  // links nothing and posts nothing.
  CComponentDefinition* definition = m.Define(u"Odd", 7);
  ComponentNotices notices;
  EXPECT_EQ(definition->CreateInstance(), nullptr);
  EXPECT_EQ(definition->GetInstanceCount(), 0);
  EXPECT_TRUE(notices.posts.empty());
  // The check sets the kind back to a component.
  ValidityLog::Clear();
  // Repair returns kValid once the problem is mended. The log is shared between tests, so it is
  // cleared before and after.
  EXPECT_EQ(definition->CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
  EXPECT_EQ(definition->GetKind(), DefinitionKind::kComponent);
  ValidityLog::Clear();
}

TEST(ComponentDefinitionTest, InstancesJoinLeaveAndMoveWithTheirNotices) {
  ComponentDefinitionDefinitions m;
  CComponentDefinition* first = m.Define(u"First");
  CComponentDefinition* second = m.Define(u"Second");
  ComponentNotices notices;
  CComponentInstance* a = m.Place(first, m.root);
  CComponentInstance* b = m.Place(first, m.root);
  CComponentInstance* c = m.Place(first, m.root);
  // The parentheses matter: they make three copies of the code, where braces would make the two
  // elements 3 and the code.
  EXPECT_EQ(notices.Take(), (std::vector<int32_t>(3, ComponentNotice::kInstanceAdded)));

  EXPECT_TRUE(first->RemoveInstance(b));
  EXPECT_EQ(b->GetDefinition(), nullptr);
  // Taking out the middle instance closes the gap and keeps the order, so c moves from index 2 to
  // index 1.
  EXPECT_EQ(first->GetInstance(0), a);
  EXPECT_EQ(first->GetInstance(1), c);
  ASSERT_EQ(notices.posts.size(), 1u);
  EXPECT_EQ(notices.posts[0].code, ComponentNotice::kInstanceRemoved);
  EXPECT_EQ(notices.posts[0].instance, b);
  notices.Take();
  // Removing an instance that is no longer linked returns false and posts nothing.
  EXPECT_FALSE(first->RemoveInstance(b));
  EXPECT_TRUE(notices.posts.empty());

  // A move posts one added notice per instance, naming the new definition, and no removed notice
  // for the old one. The order of the instances is kept.
  first->MoveInstancesTo(second);
  EXPECT_EQ(first->GetInstanceCount(), 0);
  ASSERT_EQ(second->GetInstanceCount(), 2);
  EXPECT_EQ(second->GetInstance(0), a);
  EXPECT_EQ(second->GetInstance(1), c);
  EXPECT_EQ(a->GetDefinition(), second);
  ASSERT_EQ(notices.posts.size(), 2u);
  for (const ComponentNotificationPayload& post : notices.posts) {
    EXPECT_EQ(post.code, ComponentNotice::kInstanceAdded);
    EXPECT_EQ(post.definition, second);
  }
  // The root still holds b as well, but b has no definition now and so does not count.
  EXPECT_EQ(second->CountInstancesIn(m.root), 2);
  EXPECT_TRUE(second->HasInstance(c));
  // Nothing links b to a definition any more, so it is erased from its holder directly. The Take
  // that follows drops whatever this and the move posted.
  m.root->EraseEntity(b);

  // Erasing an instance takes it out of its definition.
  notices.Take();
  m.root->EraseEntity(a);
  EXPECT_EQ(second->GetInstanceCount(), 1);
  EXPECT_EQ(notices.Take(), std::vector<int32_t>{ComponentNotice::kInstanceRemoved});
}

// The swap is judged by what the receiver ends up with. A different kind posts a kind change, with
// or without a GUID; an equal kind posts a rename if the incoming GUID is set, and nothing if it
// is null.
TEST(ComponentDefinitionTest, SwapAnnouncesARenameOrAKindChange) {
  ComponentDefinitionDefinitions m;
  struct Case {
    int32_t kinds[2];
    bool nullGuid;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {{0, 0}, false, {ComponentNotice::kDefinitionRenamed}},
      {{0, 0}, true, {}},
      {{0, 1}, true, {ComponentNotice::kKindChanged}},
      {{2, 1}, false, {ComponentNotice::kKindChanged}},
  };
  for (const Case& c : cases) {
    auto* mine = new CComponentDefinition;
    auto* other = new CComponentDefinition;
    mine->SetKind(c.kinds[0]);
    other->SetKind(c.kinds[1]);
    other->SetName(u"Other");
    // A default constructed definition has a null GUID until NewGuid is called.
    if (!c.nullGuid) other->NewGuid();
    // Started after the setters, so that only the swap is recorded.
    ComponentNotices notices;
    mine->Swap(other);
    EXPECT_EQ(notices.Take(), c.codes) << c.kinds[0] << c.kinds[1] << c.nullGuid;
    EXPECT_EQ(mine->GetName(), mirova::utils::mirova_ustring(u"Other"));
    EXPECT_EQ(mine->GetKind(), c.kinds[1]);
    // The behaviours stay with their definitions.
    EXPECT_EQ(mine->GetBehavior()->GetOwner(), mine);
    // Neither definition joined the list, so the test erases both itself.
    mine->Erase();
    other->Erase();
  }
}

// Invalidation climbs from a definition through its instances to the components that hold them,
// here from inner to outer to the root.
TEST(ComponentDefinitionTest, StaleBoundsClimbUntilAStaleContainer) {
  ComponentDefinitionDefinitions m;
  CComponentDefinition* outer = m.Define(u"Outer");
  CComponentDefinition* inner = m.Define(u"Inner");
  m.Place(outer, m.root);
  m.Place(inner, outer);
  // Each component has to start out valid, because the climb ends at the first stale one it meets.
  // The casts give the braced list one element type.
  for (CComponent* component : {static_cast<CComponent*>(m.root), static_cast<CComponent*>(outer),
                                static_cast<CComponent*>(inner)})
    component->MarkBoundsValid();
  inner->InvalidateBounds();
  EXPECT_FALSE(inner->AreBoundsValid());
  EXPECT_FALSE(outer->AreBoundsValid());
  EXPECT_FALSE(m.root->AreBoundsValid());

  // A stale definition stops the climb.
  inner->MarkBoundsValid();
  m.root->MarkBoundsValid();
  // Outer is still stale from the first climb. The climb marks inner, meets outer and ends there,
  // which leaves the root valid; in normal use a stale container means that those above it are
  // stale already.
  inner->InvalidateBounds();
  EXPECT_FALSE(inner->AreBoundsValid());
  EXPECT_TRUE(m.root->AreBoundsValid());
}

// The root holds two tops and one middle, each top holds three middles, and each middle holds one
// target.
TEST(ComponentDefinitionTest, NestingQueries) {
  ComponentDefinitionDefinitions m;
  CComponentDefinition* target = m.Define(u"Target");
  CComponentDefinition* middle = m.Define(u"Middle");
  CComponentDefinition* top = m.Define(u"Top");
  m.Place(top, m.root);
  m.Place(top, m.root);
  m.Place(middle, top);
  m.Place(middle, top);
  m.Place(middle, top);
  m.Place(middle, m.root);
  m.Place(target, middle);
  target->AddInstance(new CComponentInstance);  // outside any component
  EXPECT_FALSE(target->CanContainInstanceOf(target));
  // A null definition is refused, as is the definition itself.
  EXPECT_FALSE(target->CanContainInstanceOf(nullptr));
  // Top holds the target two levels down: the target cannot hold top.
  EXPECT_FALSE(target->CanContainInstanceOf(top));
  EXPECT_FALSE(top->CanBePlacedIn(target));
  EXPECT_TRUE(top->CanContainInstanceOf(target));
  EXPECT_TRUE(target->CanBePlacedIn(m.root));

  EXPECT_EQ(top->CountPlacements(), 2);
  // Placements multiply along each path: two tops times three middles, plus the one middle in the
  // root, gives 7. Each middle holds one target, so the target has 7 too, and its loose instance
  // adds none.
  EXPECT_EQ(middle->CountPlacements(), 7);
  EXPECT_EQ(target->CountPlacements(), 7);
  EXPECT_TRUE(target->IsContainedIn(m.root, true));
  // Without the nested flag only direct holders count, and the root holds no target directly.
  EXPECT_FALSE(target->IsContainedIn(m.root, false));
  CEntitySet holders;
  target->CollectParentComponents(holders, true);
  EXPECT_TRUE(holders.Contains(middle) && holders.Contains(top) && holders.Contains(m.root));
  CEntitySet used;
  m.root->CollectUsedDefinitions(used, true);
  // The root places only top and middle itself; the target is found by descending into middle.
  EXPECT_EQ(used.Size(), 3u);
  // Index 1 is the loose instance, added after the placed one. No component holds it, so it is
  // erased here.
  target->GetInstance(1)->Erase();
}

TEST(ComponentDefinitionTest, TheCheckNamesTheUnnamedAndMovesMaterialAndTagToTheInstances) {
  ComponentDefinitionDefinitions m;
  // Takes the first generated name, so the repair below has to go on to the next number.
  m.Define(u"Component#1");
  auto* definition = new CComponentDefinition;
  m.List().Add(definition);
  CComponentInstance* first = m.Place(definition, m.root);
  CComponentInstance* second = m.Place(definition, m.root);
  CMaterial* red = m.root->GetMaterialManager()->GetOrCreateColorMaterial(mirova::utils::CColor(255, 0, 0, 255));
  CLayer* walls = m.Layers().CreateNamedLayer(u"Walls");
  definition->SetMaterial(red);
  definition->SetLayer(walls);
  ASSERT_EQ(definition->GetMaterial(), red);

  ValidityLog::Clear();
  // Reporting finds the problems but changes nothing: the name stays empty and the instances stay
  // unpainted.
  EXPECT_EQ(definition->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
  EXPECT_TRUE(definition->GetName().empty());
  EXPECT_EQ(first->GetMaterial(), nullptr);

  EXPECT_EQ(definition->CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
  // Forced: the first candidate is "#1", which is taken.
  EXPECT_EQ(definition->GetName(), mirova::utils::mirova_ustring(u"Component#2"));
  EXPECT_EQ(definition->GetMaterial(), nullptr);
  EXPECT_TRUE(definition->HasNoLayer());
  // The repair hands the definition's material and layer to both instances, which had no material
  // of their own, and clears them on the definition.
  for (CComponentInstance* instance : {first, second}) {
    EXPECT_EQ(instance->GetMaterial(), red);
    EXPECT_EQ(instance->GetLayer(), walls);
  }
  ValidityLog::Clear();
}

TEST(ComponentDefinitionTest, AnInstanceOutsideEveryComponentIsDangling) {
  ComponentDefinitionDefinitions m;
  CComponentDefinition* definition = m.Define(u"Box");
  m.Place(definition, m.root);
  // Linked to the definition but held by no component, unlike the placed instance before it.
  definition->AddInstance(new CComponentInstance);
  ValidityLog::Clear();
  EXPECT_EQ(definition->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable);
  EXPECT_EQ(definition->CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid);
  // The repair drops the dangling instance and keeps the placed one, so the count goes from 2 to
  // 1.
  EXPECT_EQ(definition->GetInstanceCount(), 1);
  ValidityLog::Clear();
}

TEST(ComponentDefinitionTest, UndoingAnEraseRestoresTheDefinitionAndItsInstanceLinks) {
  ComponentDefinitionDefinitions m(true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  CComponentDefinition* definition = m.Define(u"Chair");
  CComponentInstance* first = m.Place(definition, m.root);
  CComponentInstance* second = m.Place(definition, m.root);
  CComponentBehavior* behavior = definition->GetBehavior();

  undo.StartOperation(1, u"Erase");
  // Erasing the definition also takes its instances out of the root, all within one operation, so
  // a single undo brings everything back.
  m.List().EraseDefinition(definition);
  undo.CommitOperation();
  EXPECT_EQ(m.List().Count(), 0);
  EXPECT_EQ(m.root->Count(), 0);

  undo.Undo();
  ASSERT_EQ(m.List().Count(), 1);
  // Undo revives the same objects rather than making copies, so the pointers taken before the
  // erase still compare equal, and the instances return in their old order.
  EXPECT_EQ(m.List().GetDefinition(0), definition);
  EXPECT_EQ(definition->GetParent(), &m.List());
  EXPECT_EQ(definition->GetBehavior(), behavior);
  EXPECT_FALSE(behavior->IsErased());
  EXPECT_EQ(m.root->Count(), 2);
  ASSERT_EQ(definition->GetInstanceCount(), 2);
  EXPECT_EQ(definition->GetInstance(0), first);
  EXPECT_EQ(definition->GetInstance(1), second);
  EXPECT_EQ(first->GetDefinition(), definition);
  EXPECT_EQ(second->GetDefinition(), definition);

  // A second round trip shows that links restored by an undo can be erased and restored again.
  undo.Redo();
  EXPECT_EQ(m.List().Count(), 0);
  undo.Undo();
  EXPECT_EQ(first->GetDefinition(), definition);
  EXPECT_EQ(definition->GetInstanceCount(), 2);
  // The history is dropped while the model it refers to still exists.
  undo.ClearHistory();
}

TEST(ComponentDefinitionTest, ADefinitionMadeFromAComponentTakesItsContentsAndDictionaries) {
  ComponentDefinitionDefinitions m;
  auto* source = new CComponent;
  auto* element = new CDrawingElement;
  source->AddEntity(element);
  source->AddAttribute(new CAttributeNamed(u"Notes"));
  // The constructor moves the contents and dictionaries over instead of copying them: the element
  // changes parent and the source is left empty.
  auto* definition = new CComponentDefinition(*source);
  m.List().Add(definition);
  EXPECT_EQ(definition->Count(), 1);
  EXPECT_EQ(element->GetParent(), definition);
  EXPECT_EQ(source->Count(), 0);
  EXPECT_TRUE(HasDictionary(definition, u"Notes"));
  EXPECT_FALSE(HasDictionary(source, u"Notes"));
  // No GUID is made here, in contrast to CreateNamed.
  EXPECT_TRUE(definition->GetGuid().IsNull());
  ASSERT_NE(definition->GetBehavior(), nullptr);
  EXPECT_EQ(definition->GetKind(), DefinitionKind::kComponent);
  // The emptied source belongs to no model, so the test erases it.
  source->Erase();
}

TEST(ComponentDefinitionTest, AnInstancePlacementIsRecordedAndADriftedRigidOneStraightened) {
  ComponentDefinitionDefinitions m(true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  CComponentDefinition* definition = m.Define(u"Box");
  CComponentInstance* instance = m.Place(definition, m.root);
  EXPECT_TRUE(instance->IsOnlyInstance());
  EXPECT_FALSE(instance->GetGuid().IsNull());
  // The x axis is 0.0005 too long and the y axis leans 0.0004 towards z. That is small enough for
  // SetTransform to square the axes up while keeping the origin.
  const mirova::geometry::CTransform drifted(mirova::geometry::CVector3d(1.0005, 0, 0),
                                             mirova::geometry::CVector3d(0, 1, 0.0004),
                                             mirova::geometry::CVector3d(0, 0, 1), CPoint3d(1, 2, 3));
  undo.StartOperation(1, u"Move");
  instance->SetTransform(drifted);
  undo.CommitOperation();
  EXPECT_TRUE(instance->GetTransform().IsOrthonormal());
  EXPECT_TRUE(instance->GetTransform().GetOrigin().IsEqual(CPoint3d(1, 2, 3), 1e-9));
  undo.Undo();
  // Undo returns to the placement from before the move, which was the identity.
  EXPECT_TRUE(instance->GetTransform().IsIdentity());
  undo.ClearHistory();
}
