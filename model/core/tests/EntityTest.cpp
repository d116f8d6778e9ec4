#include "model/core/entity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/tests/TestEntities.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"

namespace {

using mirova::mfc::CRuntimeClass;
using testentities::NotificationTrace;
using testentities::ValueEntity;

// An entity that takes persistent ids and can play a component.
class Part : public ValueEntity {
 public:
  explicit Part(int type = EntityType::kEntity) : type_(type) {}
  bool TakesPersistentId() const override { return true; }
  int GetType() const override { return type_; }

 private:
  int type_;
};

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override { ValueEntity::destroyed = 0; }

  CVellomarModel model{true};
  ActiveModelScope active{&model};
  CUndoManager& undo = *model.GetUndoManager();
  NotificationTrace notices{{kEntityChangedNotification, kEntityDeletedNotification}};
};

TEST_F(EntityTest, EraseDeletesKeepsOrDiscardsByRecordingState) {
  struct Case {
    const char* name;
    bool recording;
    bool open;            // an operation is open when the entity is erased
    bool createdInside;   // ... and it was created in that operation
    const char* notices;
    bool deleted;
  };
  const Case cases[] = {
      {"recording off", false, false, false, "EntityDeleted", true},
      {"recording on, nothing open: deleted and announced", true, false, false, "EntityDeleted", true},
      {"open operation, entity older than it: kept", true, true, false, "", false},
      {"open operation, entity created in it: discarded", true, true, true, "", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    UndoRecordingSuspender off(!test.recording);
    ValueEntity* entity = test.createdInside ? nullptr : new ValueEntity(1);
    CUndoOperation* operation = test.open ? undo.StartOperation(1, u"Erase") : nullptr;
    if (test.createdInside) entity = new ValueEntity(1);
    ValueEntity::destroyed = 0;
    notices.Take();
    entity->Erase();
    EXPECT_EQ(notices.Take(), test.notices);
    EXPECT_EQ(ValueEntity::destroyed, test.deleted ? 1 : 0);
    if (operation == nullptr) continue;
    EXPECT_EQ(operation->IsDiscarded(entity), test.createdInside);
    EXPECT_EQ(IsDiscardedInOpenOperation(entity), test.createdInside);
    EXPECT_EQ(operation->IsEmpty(), test.createdInside);
    if (!test.createdInside) {
      EXPECT_TRUE(entity->IsErased());
      EXPECT_TRUE(operation->GetErased().Contains(entity));
    }
    undo.CommitOperation();
  }
  ValueEntity::destroyed = 0;
  undo.ClearHistory();  // frees the entity kept by the committed erase
  EXPECT_EQ(ValueEntity::destroyed, 1);
}

TEST_F(EntityTest, ChangesKeepOneSnapshotPerOperationAndAreRecordedBeforeTheNotice) {
  ValueEntity entity(1);
  // An observer of the notice finds the change recorded already.
  struct Reader : mirova::IObserver {
    void OnNotification(const char*, void*) override {
      recorded += g_activeUndoManager->GetOpenOperation() && !g_activeUndoManager->GetOpenOperation()->IsEmpty();
    }
    int recorded = 0;
  } reader;
  CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, &reader);
  undo.StartOperation(1, u"Twice");
  entity.SetValue(2);
  entity.SetValue(3);
  undo.CommitOperation();
  CNotificationCenter::GetInstance().RemoveObserver(&reader);
  EXPECT_EQ(reader.recorded, 2);
  undo.Undo();
  EXPECT_EQ(entity.GetValue(), 1);
  undo.Redo();
  EXPECT_EQ(entity.GetValue(), 3);

  // Silent changes are still recorded; a model without undo still posts.
  model.entityNoticesSuppressed = true;
  notices.Take();
  CUndoOperation* operation = undo.StartOperation(1, u"Silent");
  entity.SetValue(4);
  EXPECT_FALSE(operation->IsEmpty());
  EXPECT_EQ(notices.Take(), "");
  undo.CommitOperation();
  model.entityNoticesSuppressed = false;
  CVellomarModel plain(false);
  ActiveModelScope other(&plain);
  notices.Take();  // the new model's own parts
  entity.SetValue(5);
  EXPECT_EQ(notices.Take(), "EntityChanged");
}

TEST_F(EntityTest, RuntimeIdsCountConstructionsSinceTheLastReset) {
  ResetEntityNumbering();
  ValueEntity first;
  ValueEntity second;
  EXPECT_EQ(first.GetRuntimeId(), 1);
  EXPECT_EQ(second.GetRuntimeId(), 2);
  {
    EntityNumberingGuard off(true);
    EXPECT_EQ(ValueEntity().GetRuntimeId(), 0);
    EntityNumberingGuard keep;
  }
  EXPECT_TRUE(IsEntityNumberingOn());
  first.MarkErased();
  first.Renumber();
  EXPECT_EQ(first.GetRuntimeId(), 3);
  EXPECT_FALSE(first.IsErased());
  EXPECT_EQ(first.GetDisplayName().ToUtf8(), "ValueEntity (3)");

  // A copy holds state only: no number, no parent, not recorded as created.
  Part original;
  EXPECT_TRUE(original.SetPersistentId(77));
  CEntity::SetParent(&original, &second);
  CUndoOperation* operation = undo.StartOperation(1, u"Copy");
  Part copy(original);
  EXPECT_TRUE(operation->IsEmpty());
  undo.CommitOperation();
  EXPECT_EQ(copy.GetRuntimeId(), 0);
  EXPECT_EQ(copy.GetParent(), nullptr);
  EXPECT_EQ(copy.GetPersistentId(), 77u);
}

TEST_F(EntityTest, NamesTypesAndPersistentIds) {
  CEntity entity;
  ValueEntity value;
  EXPECT_EQ(entity.GetClassName().ToUtf8(), "CEntity");
  EXPECT_EQ(entity.GetTypeName().ToUtf8(), "Entity");
  EXPECT_EQ(value.GetTypeName().ToUtf8(), "ValueEntity");  // no leading "C" to drop
  EXPECT_EQ(entity.GetType(), EntityType::kEntity);
  EXPECT_FALSE(entity.SetPersistentId(5));
  EXPECT_EQ(entity.GetPersistentId(), 0u);
  EXPECT_EQ(entity.Clone(), nullptr);
  EXPECT_FALSE(entity.IsDrawingElement());

  const CRuntimeClass* record = CRuntimeClass::FromName("CEntity");
  ASSERT_EQ(record, CEntity::GetThisClass());
  EXPECT_EQ(record->m_wSchema, 0x80000005u);
  std::unique_ptr<mirova::mfc::CObject> made(record->CreateObject());
  EXPECT_TRUE(made->IsKindOf(CEntity::GetThisClass()));

  Part a;
  Part b;
  a.SetPersistentId(1);
  b.SetPersistentId(2);
  notices.Take();
  a.Swap(&b);
  EXPECT_EQ(a.GetPersistentId(), 2u);
  EXPECT_EQ(b.GetPersistentId(), 1u);
  EXPECT_EQ(notices.Take(), "EntityChanged");
}

TEST_F(EntityTest, AncestorHelpersWalkTheParentChain) {
  // root (a component) > a > a1 > a2, and root > b; loose has no parent.
  Part root(EntityType::kComponent);
  Part a, b, a1, a2, loose;
  CEntity::SetParent(&a, &root);
  CEntity::SetParent(&b, &root);
  CEntity::SetParent(&a1, &a);
  CEntity::SetParent(&a2, &a1);

  EXPECT_TRUE(IsAncestorOf(&root, &a2));
  EXPECT_TRUE(IsAncestorOf(&a1, &a2));
  EXPECT_FALSE(IsAncestorOf(&a2, &a2));
  EXPECT_FALSE(IsAncestorOf(&a, &b));
  EXPECT_EQ(FindSiblingAncestor(&b, &a2), &a);
  EXPECT_EQ(FindSiblingAncestor(&b, &a), &a);
  EXPECT_EQ(FindSiblingAncestor(&a1, &b), nullptr);
  EXPECT_EQ(FindCommonAncestor(&a2, &b), &root);
  EXPECT_EQ(FindCommonAncestor(&a1, &a2), &a1);
  EXPECT_EQ(FindCommonAncestor(&b, &a2), &root);
  EXPECT_EQ(FindCommonAncestor(&a2, &root), nullptr);
  EXPECT_EQ(FindCommonAncestor(&loose, &a), nullptr);
  EXPECT_EQ(GetRoot(&a2), &root);
  EXPECT_EQ(GetRoot(&loose), &loose);
  EXPECT_EQ(a2.GetParentComponent(), &root);
  EXPECT_EQ(root.GetParentComponent(), nullptr);
  EXPECT_EQ(a2.GetModel(), nullptr);

  CEntitySet set;
  EXPECT_TRUE(a.CollectForErase(&set));
  EXPECT_FALSE(a.CollectForErase(&set));
  EXPECT_EQ(set.Size(), 1u);
}

TEST_F(EntityTest, AnEdgesCurveFollowsTheEdgesParent) {
  CEntity owner;
  CEdge edge;
  CCurve curve;
  edge.SetCurve(&curve);
  CEntity::SetParent(&edge, &owner);
  EXPECT_EQ(curve.GetParent(), &owner);
  // Clearing the edge's parent leaves the curve where it was.
  CEntity::SetParent(&edge, nullptr);
  EXPECT_EQ(edge.GetParent(), nullptr);
  EXPECT_EQ(curve.GetParent(), &owner);
  // The edge lets go without a release that would erase the curve.
  edge.SetCurve(nullptr);
  // Other entities carry nothing along.
  CEntity plain;
  CEntity::SetParent(&plain, &owner);
  EXPECT_EQ(plain.GetParent(), &owner);
}

// Entities other than elements and vertices hold their owner, their id and
// their attributes beside themselves: each comes and goes without the
// others, the copy for undo keeps the id and shares the attributes, and a
// swap exchanges them with an element that keeps its own in place.
TEST_F(EntityTest, FieldsHeldBesideTheEntityComeAndGoOneByOne) {
  Part owner(EntityType::kComponent);
  Part part;
  CEntity::SetParent(&part, &owner);
  part.SetPersistentId(41);
  auto* dictionary = new CAttributeNamed(u"D");
  part.AddAttribute(dictionary);
  CAttributeContainer* container = part.GetAttributeContainer();
  ASSERT_NE(container, nullptr);

  std::unique_ptr<CEntity> copy(part.Clone());
  EXPECT_EQ(copy->GetPersistentId(), 41u);
  EXPECT_EQ(copy->GetAttributeContainer(), container);
  EXPECT_EQ(copy->GetParent(), nullptr);

  CEntity::SetParent(&part, nullptr);
  EXPECT_EQ(part.GetParent(), nullptr);
  EXPECT_EQ(part.GetPersistentId(), 41u);
  part.SetPersistentId(0);
  EXPECT_EQ(part.GetPersistentId(), 0u);
  EXPECT_EQ(part.GetAttributeContainer(), container);
  CEntity::SetParent(&part, &owner);
  part.SetPersistentId(43);

  CDrawingElement element;
  CEntity::SetParent(&element, &owner);
  element.SetPersistentId(7);
  part.CEntity::Swap(&element);
  EXPECT_EQ(element.GetAttributeContainer(), container);
  EXPECT_EQ(element.GetPersistentId(), 43u);
  EXPECT_EQ(part.GetAttributeContainer(), nullptr);
  EXPECT_EQ(part.GetPersistentId(), 7u);
  // Owners stay.
  EXPECT_EQ(part.GetParent(), &owner);
  EXPECT_EQ(element.GetParent(), &owner);
  EXPECT_EQ(copy->GetAttributeContainer(), container);
  element.RemoveAttribute(dictionary);
  EXPECT_EQ(element.GetAttributeContainer(), nullptr);
}

// Elements and vertices keep an id of 32 bits in place; a larger one is held
// beside the entity, follows its copy and undo's exchange, and goes when the
// id is small again or with the entity.
TEST_F(EntityTest, IdsPastThirtyTwoBitsAreHeldBesideElementsAndVertices) {
  const uint64_t kLarge = (uint64_t{1} << 40) + 5;
  const size_t held = CEntity::GetHeldAsideCount();
  auto element = std::make_unique<CDrawingElement>();
  auto vertex = std::make_unique<CVertex>();
  for (CEntity* entity : {static_cast<CEntity*>(element.get()), static_cast<CEntity*>(vertex.get())}) {
    SCOPED_TRACE(entity->GetType());
    entity->SetPersistentId(UINT32_MAX);
    EXPECT_EQ(entity->GetPersistentId(), UINT32_MAX);
    EXPECT_EQ(CEntity::GetHeldAsideCount(), held);
    entity->SetPersistentId(kLarge);
    EXPECT_EQ(entity->GetPersistentId(), kLarge);
    EXPECT_EQ(CEntity::GetHeldAsideCount(), held + 1);
    {
      std::unique_ptr<CEntity> copy(entity->Clone());
      EXPECT_EQ(copy->GetPersistentId(), kLarge);
      copy->SetPersistentId(9);
      entity->Swap(copy.get());
      EXPECT_EQ(entity->GetPersistentId(), 9u);
      EXPECT_EQ(copy->GetPersistentId(), kLarge);
      EXPECT_EQ(CEntity::GetHeldAsideCount(), held + 1);
    }
    EXPECT_EQ(CEntity::GetHeldAsideCount(), held);
    entity->SetPersistentId(kLarge + 1);
    entity->SetPersistentId(3);
    EXPECT_EQ(entity->GetPersistentId(), 3u);
    EXPECT_EQ(CEntity::GetHeldAsideCount(), held);
  }
  element->SetPersistentId(kLarge);
  element.reset();
  EXPECT_EQ(CEntity::GetHeldAsideCount(), held);
}

// An element names its owner and an edge its curve by handle; the handle
// goes with the curve.
TEST_F(EntityTest, OwnersAndCurvesAreNamedByHandle) {
  Part owner(EntityType::kComponent);
  CDrawingElement element;
  CEntity::SetParent(&element, &owner);
  EXPECT_EQ(element.GetParent(), &owner);
  CEntity::SetParent(&element, nullptr);
  EXPECT_EQ(element.GetParent(), nullptr);
  CEdge edge;
  auto* curve = new CCurve;
  const size_t handles = GetObjectHandleCount();
  edge.SetCurve(curve);
  EXPECT_EQ(edge.GetCurve(), curve);
  EXPECT_EQ(GetObjectHandleCount(), handles + 1);
  edge.DetachCurve(curve);
  EXPECT_EQ(edge.GetCurve(), nullptr);
  curve->Erase();
  EXPECT_EQ(GetObjectHandleCount(), handles);
}

}  // namespace
