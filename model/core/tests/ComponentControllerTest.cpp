/*
 * Checks how an instance is split off onto a copy of its definition: when the copy is made, what
 * it carries over, what it gets afresh, and that geometry is duplicated rather than shared. The
 * tests build a small model through Placed, defining first and placing second, because the kind of
 * the definition decides which instance class is created. They then compare the instance's
 * definition pointer before and after the call, along with the root's definition list and the
 * instance lists of both definitions.
 */
#include "model/core/component_controller.h"

#include <gtest/gtest.h>

#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/pid_manager.h"
#include "model/core/tests/TestModel.h"
#include "model/components/construction_point.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

namespace {

using testentities::TestModel;

struct Placed : TestModel {
  CDefinitionList& List() const { return *root->GetDefinitionList(); }
  // The definition enters the root's list at once, so a count taken after one call is 1 and a
  // further entry must be a copy made by the controller.
  CComponentDefinition* Define(const char16_t* name, int32_t kind = 0) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    List().Add(definition);
    return definition;
  }
  // Kind 2 yields a CImage and other kinds a plain CComponentInstance. The instance is linked
  // twice, as an entity of the root and as an instance of the definition.
  CComponentInstance* Place(CComponentDefinition* definition) {
    CComponentInstance* instance = definition->GetKind() == 2 ? new CImage : new CComponentInstance;
    root->AddEntity(instance);
    definition->AddInstance(instance);
    return instance;
  }
};

TEST(ComponentControllerTest, SoleImageKeepsItsDefinitionUnlessForced) {
  Placed m;
  CComponentDefinition* definition = m.Define(u"Photo", 2);
  CComponentInstance* image = m.Place(definition);
  // The image is its definition's sole instance, so there is nothing to separate it from: the
  // answer is false and no definition is added.
  EXPECT_FALSE(CComponentController::MakeImageUnique(&m.model, image));
  EXPECT_EQ(image->GetDefinition(), definition);
  EXPECT_EQ(m.List().Count(), 1);

  // This entry point copies even for a sole instance, and the list grows from 1 to 2.
  EXPECT_TRUE(CComponentController::MakeInstanceUnique(&m.model, image));
  EXPECT_NE(image->GetDefinition(), definition);
  EXPECT_EQ(m.List().Count(), 2);
}

TEST(ComponentControllerTest, CopyIsNamedIdentifiedAndTakesOnlyTheInstance) {
  Placed m;
  CComponentDefinition* definition = m.Define(u"Chair");
  // Model id, load path and persistent id are filled in first, so the checks below can tell a
  // value that was cleared or renewed from one that was empty all along.
  CComponentDefinition::SetModelId(definition, u"abc");
  definition->SetLoadedFrom(u"/library/chair.vmr");
  m.model.GetPIDManager()->ForceAssignPersistentId(definition);
  CComponentInstance* first = m.Place(definition);
  CComponentInstance* second = m.Place(definition);

  CComponentController controller(&m.model, first);
  ASSERT_TRUE(controller.MakeUnique(false));
  CComponentDefinition* copy = first->GetDefinition();
  ASSERT_NE(copy, definition);
  // The controller remembers copies by their original. The second instance was not copied, so it
  // has no entry.
  EXPECT_EQ(controller.FindCopy(definition), copy);
  EXPECT_EQ(controller.FindCopy(second), nullptr);
  EXPECT_EQ(copy->GetName(), u"Chair#1");
  EXPECT_NE(copy->GetGuid(), definition->GetGuid());
  EXPECT_NE(copy->GetPersistentId(), 0u);
  EXPECT_NE(copy->GetPersistentId(), definition->GetPersistentId());
  EXPECT_TRUE(copy->GetModelId().empty());
  EXPECT_EQ(definition->GetModelId(), u"abc");
  EXPECT_TRUE(copy->GetLoadedFrom().empty());
  EXPECT_TRUE(m.List().Contains(copy));
  // Two instances become one on either side: the first moved to the copy and the second stayed
  // behind.
  ASSERT_EQ(definition->GetInstanceCount(), 1);
  EXPECT_EQ(definition->GetInstance(0), second);
  ASSERT_EQ(copy->GetInstanceCount(), 1);
  EXPECT_EQ(copy->GetInstance(0), first);
}

TEST(ComponentControllerTest, TheCopyTakesTheGeometryThroughTheDefaultCopier) {
  Placed m;
  CComponentDefinition* definition = m.Define(u"Table");
  CVertex* corners[4] = {new CVertex({0, 0, 0}), new CVertex({1, 0, 0}), new CVertex({1, 1, 0}), new CVertex({0, 1, 0})};
  CEdge* edges[4];
  // Edge i runs from corner i to corner (i + 1) % 4, so edge 3 closes the loop from corner 3 to
  // corner 0. The edges take positions 0 to 3, the face 4 and the construction point 5, which is
  // why the face is later fetched at 4.
  for (int i = 0; i < 4; ++i) definition->AddEntity(edges[i] = new CEdge(corners[i], corners[(i + 1) % 4]));
  definition->AddEntity(new CFace(4, edges, mirova::geometry::CPlane3d(0, 0, 1, 0)));
  definition->AddEntity(new CConstructionPoint({2, 2, 2}));
  CComponentInstance* first = m.Place(definition);
  m.Place(definition);

  ASSERT_TRUE(CComponentController::MakeInstanceUnique(&m.model, first));
  CComponentDefinition* copy = first->GetDefinition();
  ASSERT_NE(copy, definition);
  ASSERT_EQ(copy->Count(), definition->Count());
  // Comparing by position works because the copier keeps the entity order.
  for (int index = 0; index < copy->Count(); ++index) {
    CEntity* original = definition->GetAt(static_cast<unsigned>(index));
    CEntity* copied = copy->GetAt(static_cast<unsigned>(index));
    EXPECT_NE(copied, original);
    EXPECT_EQ(copied->GetType(), original->GetType());
    EXPECT_EQ(copied->GetParent(), copy);
  }
  // The copy's face stands on the copy's own edges.
  auto* face = dynamic_cast<CFace*>(copy->GetAt(4));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->GetEdgeCount(), 4);
  EXPECT_TRUE(face->AllVerticesOnPlane(nullptr));
}

TEST(ComponentControllerTest, WithoutModelNothingHappens) {
  Placed m;
  CComponentDefinition* definition = m.Define(u"Lamp");
  CComponentInstance* instance = m.Place(definition);
  // The refusal comes without touching the instance, which keeps its definition.
  EXPECT_FALSE(CComponentController::MakeInstanceUnique(nullptr, instance));
  EXPECT_EQ(instance->GetDefinition(), definition);
}

}  // namespace
