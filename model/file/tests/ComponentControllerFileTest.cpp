// Making an instance unique through the tagged copier, which copies a
// definition with its contents.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "common/utils/feature_switches.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material_manager.h"
#include "model/core/component_controller.h"
#include "model/core/entity_iterator.h"
#include "model/core/font_manager.h"
#include "model/core/pid_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/file/copier_impl_vff.h"
#include "model/operations/anchor_point.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

// While an object of this class lives, copying goes through the tagged copier. The constructor
// resets the switches before enabling its own, so a test starts from the same state whatever ran
// before it. The destructor takes the factory away again and then resets the switches. Tests
// declare it ahead of the model, so by the language's reverse order of destruction the model goes
// first, while the copier is still registered.
class TaggedCopies {
 public:
  TaggedCopies() {
    FeatureSwitches::Reset();
    FeatureSwitches::Enable({"CCopierUsesVFF"}, {"CCopierUsesVFF"});
    RegisterTaggedCopier();
  }
  ~TaggedCopies() {
    RegisterTaggedCopierFactory(nullptr);
    FeatureSwitches::Reset();
  }
};

// Every entity a copy may name gets an id of its own, as in a loaded model.
void NumberAll(testentities::TestModel& m) {
  CPIDManager* ids = m.model.GetPIDManager();
  for (IEntityIterator* raw : {m.root->GetMaterialManager()->NewIterator(), m.root->GetDefinitionList()->NewIterator(),
                               m.Layers().NewIterator(), m.model.GetFontManager()->NewIterator()}) {
    // NewIterator hands over a raw pointer, and the unique_ptr frees it after its walk. All four
    // iterators are made before the first one is walked, because they are the elements of the
    // loop's list.
    std::unique_ptr<IEntityIterator> it(raw);
    CEntity* entity = nullptr;
    while (it->Next(entity)) ids->ForceAssignPersistentId(entity);
  }
}

TEST(ComponentControllerFileTest, TextOnTheInstanceFollowsTheCopiedFace) {
  TaggedCopies tagged;
  testentities::TestModel m;
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Box", 0);
  m.root->GetDefinitionList()->Add(definition);
  CVertex* v[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)), new CVertex(CPoint3d(1, 1, 0)),
                   new CVertex(CPoint3d(0, 1, 0))};
  CEdge* edges[4];
  for (int i = 0; i < 4; ++i) {
    // The modulo closes the outline: edges run 0 to 1, 1 to 2, 2 to 3, and for i = 3 back from
    // vertex 3 to vertex 0.
    edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
    definition->AddEntity(edges[i]);
  }
  auto* face = new CFace(4, edges, CPlane3d(0, 0, 1, 0));
  definition->AddEntity(face);
  auto* instance = new CComponentInstance;
  m.root->AddEntity(instance);
  definition->AddInstance(instance);
  auto* other = new CComponentInstance;
  m.root->AddEntity(other);
  definition->AddInstance(other);

  // The path runs from the outside in, the instance and then the face. Both instances show the
  // same face, so the instance in the path tells which of the two the text points at.
  CInstancePath path;
  path.Push(instance);
  path.Push(face);
  AnchorPoint anchor;
  anchor.Set(AnchorPoint::kOnFace, CPoint3d(0.5, 0.5, 0), path, CInstancePath());
  auto* text = new CText(u"here", CText::kModelLeader, anchor, CVector3d(1, 1, 1), false);
  m.root->AddEntity(text);
  NumberAll(m);
  // Ids are given only now, after the text and both instances have been added, so that nothing the
  // copy may have to name is added later without one.
  std::set<CComponentDefinition*> visited;
  AssignComponentEntityIds(m.root, m.model.GetPIDManager(), 0, visited);

  CComponentController controller(&m.model, instance);
  ASSERT_TRUE(controller.MakeUnique(false));
  CComponentDefinition* copy = instance->GetDefinition();
  ASSERT_NE(copy, definition);
  EXPECT_EQ(copy->GetName(), u"Box#1");
  EXPECT_EQ(other->GetDefinition(), definition);
  // FindCopy leads from an entity of the old definition to its twin in the new one, so it is asked
  // after MakeUnique and on the same controller.
  auto* copiedFace = static_cast<CFace*>(controller.FindCopy(face));
  ASSERT_NE(copiedFace, nullptr);
  EXPECT_NE(copiedFace, face);
  EXPECT_EQ(copiedFace->GetParent(), copy);
  EXPECT_NE(copiedFace->GetPersistentId(), face->GetPersistentId());
  // The anchor must move to the copied face but keep its instance: making the instance unique
  // swaps the definition under it, not the instance itself.
  EXPECT_TRUE(text->ReferencesEntity(copiedFace));
  EXPECT_FALSE(text->ReferencesEntity(face));
  EXPECT_TRUE(text->ReferencesEntity(instance));
}

TEST(ComponentControllerFileTest, UndoAndRedoOfMakeUnique) {
  TaggedCopies tagged;
  testentities::TestModel m(true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  CComponentDefinition* definition = CComponentDefinition::CreateNamed(u"Crate", 0);
  m.root->GetDefinitionList()->Add(definition);
  CEdge* edge = new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)));
  definition->AddEntity(edge);
  auto* instance = new CComponentInstance;
  m.root->AddEntity(instance);
  definition->AddInstance(instance);
  NumberAll(m);
  std::set<CComponentDefinition*> visited;
  AssignComponentEntityIds(m.root, m.model.GetPIDManager(), 0, visited);

  // The setup above stays outside the operation, so the single Undo below takes back the new
  // definition and leaves the crate, its edge and its instance in place.
  undo.StartOperation(1, u"Make Unique");
  ASSERT_TRUE(CComponentController::MakeInstanceUnique(&m.model, instance));
  undo.CommitOperation();
  CComponentDefinition* copy = instance->GetDefinition();
  ASSERT_NE(copy, definition);
  EXPECT_EQ(m.root->GetDefinitionList()->Count(), 2);

  undo.Undo();
  EXPECT_EQ(instance->GetDefinition(), definition);
  EXPECT_EQ(definition->GetInstanceCount(), 1);
  EXPECT_EQ(m.root->GetDefinitionList()->Count(), 1);
  undo.Redo();
  EXPECT_NE(instance->GetDefinition(), definition);
  // After the redo the old definition has no instance left, yet it stays in the list, which is why
  // the count is 2 and not 1.
  EXPECT_EQ(definition->GetInstanceCount(), 0);
  EXPECT_EQ(m.root->GetDefinitionList()->Count(), 2);
  undo.ClearHistory();
}

}  // namespace
