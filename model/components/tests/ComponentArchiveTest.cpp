// The classic archive form of components, definitions and the definition list.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/components/tests/MaterialNotices.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/topology/face.h"
#include "testsupport/ThrownException.h"

namespace {

using componenttest::Definitions;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;

// Written as an int32 right after a component; reading it back intact proves that the reader
// consumed exactly the component's bytes.
constexpr int32_t kSentinel = 0x5EED;

// Returns positions in list order, so comparing two results checks order as well as content.
// Custom control points fail the cast and are left out.
std::vector<CPoint3d> PointPositions(CComponent* component) {
  std::vector<CPoint3d> out;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (auto* point = dynamic_cast<CConstructionPoint*>(element)) out.push_back(point->GetPosition());
  });
  return out;
}

// Reads the bytes into the component under the generation's class versions,
// with CComponent read as `schema`, and answers whether exactly the sentinel
// followed.
bool ReadComponent(const std::string& bytes, CComponent& component, int32_t generation, int32_t schema) {
  // The overrides must stay in force for the whole Load, because the reader takes its class
  // versions from them.
  ScopedFormatVersions versions(generation, {{"CComponent", schema}});
  // Starts at 0, so a tail that was never read cannot pass for the sentinel.
  int32_t tail = 0;
  Load(bytes, [&](CArchive& archive) {
    component.Serialize(archive);
    archive >> tail;
  });
  return tail == kSentinel;
}

TEST(ComponentArchiveTest, ControlPointsAreStoredFromGeneration21000On) {
  Definitions m;
  UndoRecordingSuspender off;
  // Ten points lie at x = 0 to 9, with control points at 3 and 7 in the middle, so leaving those
  // out must not disturb the order of the others.
  for (int index = 0; index < 10; ++index) {
    if (index == 3 || index == 7) {
      m.root->AddEntity(new CCustomControlPoint(CPoint3d(index, 0, 0), CUnitVector3d(1, 0, 0), CUnitVector3d(0, 1, 0),
                                                CUnitVector3d(0, 0, 1), 1));
    } else {
      m.root->AddEntity(new CConstructionPoint(CPoint3d(index, 0, 0)));
    }
  }
  EXPECT_EQ(m.root->CountCustomControlPoints(), 2);
  for (int32_t generation : {20000, 21000}) {
    SCOPED_TRACE(generation);
    std::string bytes;
    {
      ScopedGeneration writing(generation);
      bytes = Store([&](CArchive& archive) {
        m.root->Serialize(archive);
        archive << kSentinel;
      });
    }
    Definitions target;
    // The schema has to match the writer: generation 21000 goes with CComponent version 12,
    // generation 20000 with 11.
    ASSERT_TRUE(ReadComponent(bytes, *target.root, generation, generation == 21000 ? 12 : 11));
    // At generation 20000 the two control points are dropped and 10 - 2 = 8 entities remain; the
    // guide points are the same in both cases.
    EXPECT_EQ(target.root->Count(), generation == 21000 ? 10 : 8);
    EXPECT_EQ(target.root->CountCustomControlPoints(), generation == 21000 ? 2 : 0);
    EXPECT_EQ(PointPositions(target.root), PointPositions(m.root));
    for (int index = 0; index < target.root->Count(); ++index)
      EXPECT_EQ(target.root->GetAt(static_cast<unsigned>(index))->GetParent(), target.root);
  }
}

// An empty part as a component without it writes one.
template <class Part>
void WriteEmpty(CArchive& archive) {
  // The part is made on the heap and given up through Erase once its bytes are written.
  auto* part = new Part;
  part->Serialize(archive);
  part->Erase();
}

// The old form (class versions below 9) by hand, row by row as its gates say:
// one guide point listed twice, and the pending transform a lift by 5.
std::string OldForm(int32_t schema) {
  // The generation must be set before Store runs, since each part consults it while being written.
  ScopedGeneration writing(3000);
  CConstructionPoint point(CPoint3d(1, 2, 3));
  return Store([&](CArchive& archive) {
    CDrawingElement().Serialize(archive);
    // The count covers both mentions. The archive writes the point in full the first time and a
    // reference to it the second time, yet the reader must still consume two entries.
    archive << int32_t{2};
    archive.WriteObject(&point);
    archive.WriteObject(&point);
    // The gates overlap. Schema 5 writes the transform, relationships, definitions, the zero,
    // materials and layers; schema 6 drops the zero, 7 drops the transform too, and 8 adds a null
    // object at the end.
    if (schema < 7) archive << CTransform::Translation(CVector3d(0, 0, 5));
    if (schema >= 1) WriteEmpty<CRelationshipMap>(archive);
    if (schema >= 2) WriteEmpty<CDefinitionList>(archive);
    if (schema >= 3 && schema <= 5) archive << int32_t{0};
    if (schema >= 4) WriteEmpty<CMaterialManager>(archive);
    if (schema >= 5) WriteEmpty<CLayerManager>(archive);
    if (schema >= 8) archive.WriteObject(nullptr);
    archive << kSentinel;
  });
}

TEST(ComponentArchiveTest, OldFormsReadEveryGatedRow) {
  // These schemas fall on both sides of the gates, from 0, which has only the transform after its
  // entities, to 8, which has the trailing object but no transform.
  for (int32_t schema : {0, 2, 4, 5, 6, 7, 8}) {
    SCOPED_TRACE(schema);
    Definitions target;
    // Created with new because the loop ends its life through Erase.
    auto* read = new CComponent;
    CComponent& component = *read;
    ASSERT_TRUE(ReadComponent(OldForm(schema), component, 3000, schema));
    // The second mention of the point is the same object: listed once.
    ASSERT_EQ(component.Count(), 1);
    const bool pending = schema < 7;
    // Reading only keeps the transform. The points move when TransformEntities applies it, after
    // which it is the identity again.
    EXPECT_EQ(component.GetPendingTransform().IsIdentity(), !pending);
    component.TransformEntities();
    EXPECT_TRUE(component.GetPendingTransform().IsIdentity());
    // Below schema 7 the lift takes z from 3 to 3 + 5 = 8; from 7 on there is no transform and z
    // stays 3.
    EXPECT_EQ(PointPositions(&component), std::vector<CPoint3d>{CPoint3d(1, 2, pending ? 8 : 3)});
    read->Erase();
  }
}

TEST(ComponentArchiveTest, OnlySchema10ReadsTheFontManagerAfterThePlane) {
  // The neighbours 9 and 11 show that the extra part belongs to schema 10 alone: reading it there
  // would swallow the sentinel.
  for (int32_t schema : {9, 10, 11}) {
    SCOPED_TRACE(schema);
    Definitions source;
    UndoRecordingSuspender off;
    // Under schema 10 every component, definitions too, is followed by the
    // font manager; the writer of today cannot make that, so the schema-10
    // stream holds no definition.
    if (schema != 10) source.Square(source.Define(u"Holder"), 0);
    CSectionPlane* plane = source.Plane(source.root, mirova::geometry::CPlane3d(0, 0, 1, -1));
    source.root->SetActiveSectionPlane(plane);
    std::string bytes;
    {
      ScopedGeneration writing(21000);
      bytes = Store([&](CArchive& archive) {
        source.root->Serialize(archive);
        // The manager is appended by hand between the component and the sentinel, where a schema
        // 10 reader expects it.
        if (schema == 10) source.model.GetFontManager()->Serialize(archive);
        archive << kSentinel;
      });
    }
    Definitions target;
    ASSERT_TRUE(ReadComponent(bytes, *target.root, 21000, schema));
    ASSERT_EQ(target.root->Count(), 1);
    // The active plane must resolve to the very object in the entity list, not to a second copy.
    EXPECT_EQ(target.root->GetActiveSectionPlane(), target.root->GetAt(0));
    ASSERT_EQ(target.root->GetDefinitionList()->Count(), schema == 10 ? 0 : 1);
    if (schema != 10) {
      EXPECT_EQ(target.root->GetDefinitionList()->GetDefinition(0)->Count(), 5);
    }
  }
}

// A damaged or odd record may list an entity that already belongs to a definition. The reader has
// to skip it, or two components would own the same point.
TEST(ComponentArchiveTest, AnEntityOwnedElsewhereIsNotTakenOver) {
  Definitions source;
  UndoRecordingSuspender off;
  CComponentDefinition* holder = source.Define(u"Holder");
  auto* shared = new CConstructionPoint(CPoint3d(4, 0, 0));
  holder->AddEntity(shared);
  std::string bytes;
  {
    ScopedGeneration writing(3000);
    bytes = Store([&](CArchive& archive) {
      // The record is written by hand in the newer order: base part, materials, layers,
      // definitions, entities, relationships and active plane. In the old form above the entities
      // come first.
      source.root->CDrawingElement::Serialize(archive);
      WriteEmpty<CMaterialManager>(archive);
      WriteEmpty<CLayerManager>(archive);
      // The definitions must precede the entities: the point is then stored in full inside its
      // holder, and the root's mention below is only a reference.
      source.root->GetDefinitionList()->Serialize(archive);
      archive << int32_t{1};
      archive.WriteObject(shared);  // a back reference to the definition's point
      WriteEmpty<CRelationshipMap>(archive);
      archive.WriteObject(nullptr);
      archive << kSentinel;
    });
  }
  Definitions target;
  ASSERT_TRUE(ReadComponent(bytes, *target.root, 3000, 11));
  // The listed entry was consumed, since the sentinel was found, but nothing was added to the
  // root.
  EXPECT_EQ(target.root->Count(), 0);
  CComponentDefinition* read = target.root->GetDefinitionList()->GetDefinition(0);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->Count(), 1);
  EXPECT_EQ(read->GetAt(0)->GetParent(), read);
}

TEST(ComponentArchiveTest, LoadingCountsMaterialUsesAndKeepsTheLastModelIdDictionary) {
  Definitions source;
  UndoRecordingSuspender off;
  auto* used = new CMaterial;
  used->SetName(u"Used");
  auto* unused = new CMaterial;
  unused->SetName(u"Unused");
  source.root->GetMaterialManager()->AddMaterial(used);
  source.root->GetMaterialManager()->AddMaterial(unused);
  // Giving the face the material takes one use; the second material stays at zero and serves as
  // the contrast.
  source.Square(source.root, 0)->SetMaterial(used);
  // Three dictionaries of the same name differ only in their value, so the surviving one can be
  // told by its id.
  for (const char16_t* id : {u"first", u"second", u"last"}) {
    auto* dictionary = new CAttributeNamed(u"3DKastrelly");
    dictionary->SetValue(u"ModelID", mirova::utils::CTypedValue(mirova::utils::mirova_ustring(id)));
    source.root->AddAttribute(dictionary);
  }
  // Confirms that adding does not merge them; otherwise the single dictionary found after loading
  // would prove nothing.
  ASSERT_EQ(source.root->GetAttributeContainer()->GetCount(), 3);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    bytes = Store([&](CArchive& archive) {
      source.root->Serialize(archive);
      archive << kSentinel;
    });
  }
  Definitions target;
  // Created after the models are set up, so it records only what the read announces.
  componenttest::MaterialNotices notices;
  ASSERT_TRUE(ReadComponent(bytes, *target.root, 21000, 12));
  CMaterialManager* materials = target.root->GetMaterialManager();
  ASSERT_EQ(materials->Count(), 2);
  for (int index = 0; index < 2; ++index) {
    CMaterial* material = materials->GetAt(index);
    const bool isUsed = material->GetName() == mirova::utils::mirova_ustring(u"Used");
    EXPECT_EQ(material->GetUseCount(), isUsed ? 1 : 0);
  }
  // The uses taken while reading already agree with the recount.
  EXPECT_EQ(std::count(notices.codes.begin(), notices.codes.end(), 6), 0);
  // Of the three dictionaries one is left, and the id shows that it is the last in stored order.
  ASSERT_EQ(target.root->GetAttributeContainer()->GetCount(), 1);
  EXPECT_EQ(target.root->GetModelId(), mirova::utils::mirova_ustring(u"last"));
}

// A stale count (uses nobody holds) is recounted with one code 6 for that
// material alone; counts the read itself made stay silent.
TEST(ComponentArchiveTest, OnlyAMaterialWhoseCountChangesIsAnnounced) {
  Definitions source;
  UndoRecordingSuspender off;
  auto* used = new CMaterial;
  used->SetName(u"Used");
  source.root->GetMaterialManager()->AddMaterial(used);
  source.Square(source.root, 0)->SetMaterial(used);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    bytes = Store([&](CArchive& archive) {
      source.root->Serialize(archive);
      archive << kSentinel;
    });
  }
  Definitions target;
  auto* stale = new CMaterial;
  stale->SetName(u"Stale");
  target.root->GetMaterialManager()->AddMaterial(stale);
  // Two uses are taken without any entity holding the material, so the count of 2 is wrong from
  // the start and the recount must bring it to 0.
  stale->AddUse(false);
  stale->AddUse(false);
  componenttest::MaterialNotices notices;
  ASSERT_TRUE(ReadComponent(bytes, *target.root, 21000, 12));
  EXPECT_EQ(stale->GetUseCount(), 0);
  CMaterial* read = target.root->GetMaterialManager()->FindByName(u"Used");
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetUseCount(), 1);
  std::vector<CEntity*> announced;
  // Codes and materials are parallel lists: the entry at one index tells which material a code was
  // about.
  for (size_t index = 0; index < notices.codes.size(); ++index)
    if (notices.codes[index] == 6) announced.push_back(notices.materials[index]);
  // Comparing the whole list rules out a duplicate notice and one for the material just read,
  // whose count of 1 was already right.
  EXPECT_EQ(announced, std::vector<CEntity*>{stale});
}

// Records the address of each entity announced as deleted while it exists, and counts the
// materials among them. Tests create it just before the step they watch, so earlier deletions do
// not appear.
class ComponentArchiveDeletions : public mirova::IObserver {
 public:
  ComponentArchiveDeletions() { CNotificationCenter::GetInstance().AddObserver(kEntityDeletedNotification, this); }
  ~ComponentArchiveDeletions() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  // The notification center holds the address of this object. A copy would never be registered,
  // yet its destructor would ask for removal.
  ComponentArchiveDeletions(const ComponentArchiveDeletions&) = delete;
  ComponentArchiveDeletions& operator=(const ComponentArchiveDeletions&) = delete;
  // The entity is still whole while the notice is posted.
  void OnNotification(const char*, void* data) override {
    // The address is kept for comparison only and must not be dereferenced later, because the
    // entity is about to go.
    deleted.insert(data);
    // The cast needs the entity's real type, which is still available during the notice; the
    // comparison adds 0 or 1.
    materials += dynamic_cast<CMaterial*>(static_cast<CEntity*>(data)) != nullptr;
  }
  bool Deleted(const void* entity) const { return deleted.count(entity) != 0; }

  std::set<const void*> deleted;
  int materials = 0;
};

// The visit goes through the whole list, so the null check is what keeps the first face. The
// result is null if there is none, and the face still belongs to the component.
CFace* ComponentArchiveFirstFace(CComponent* component) {
  CFace* found = nullptr;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (found == nullptr) found = dynamic_cast<CFace*>(element);
  });
  return found;
}

// The writer stores a material and a tag that no manager lists inline with
// the face that uses them: how old forms store every material, and what
// damaged data can put anywhere. `holder` is the component stored; the tag
// only when `tagged`.
std::string ComponentArchiveInlineRecord(const std::function<CComponent*(Definitions&)>& holder, bool tagged) {
  Definitions source;
  UndoRecordingSuspender off;
  // The caller picks what is stored: the root, which has managers, or a single definition, which
  // has none.
  CComponent* component = holder(source);
  CFace* face = source.Square(component, 0);
  auto* loose = new CMaterial;
  loose->SetName(u"Loose");
  CLayer* tag = CLayerManager::CreateLayer(u"Loose tag", 3);
  face->SetMaterial(loose);
  if (tagged) face->SetLayer(tag);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    bytes = Store([&](CArchive& archive) {
      component->Serialize(archive);
      archive << kSentinel;
    });
  }
  // The face lets go of both before they are erased, so it does not keep pointers to dead objects.
  // No manager lists them, so nobody else would free them.
  face->SetMaterial(nullptr);
  face->SetLayer(nullptr);
  loose->Erase();
  tag->Erase();
  return bytes;
}

TEST(ComponentArchiveTest, InlineMaterialsAndTagsOfTheModelJoinItsManagers) {
  const std::string bytes = ComponentArchiveInlineRecord([](Definitions& m) { return m.root; }, true);
  Definitions target;
  UndoRecordingSuspender off;
  ASSERT_TRUE(ReadComponent(bytes, *target.root, 21000, 12));
  CFace* face = ComponentArchiveFirstFace(target.root);
  ASSERT_NE(face, nullptr);
  CMaterial* material = face->GetMaterial();
  ASSERT_NE(material, nullptr);
  CMaterialManager* materials = target.root->GetMaterialManager();
  EXPECT_TRUE(materials->Contains(material));
  EXPECT_EQ(materials->FindByName(u"Loose"), material);
  // Joining the manager is not a use: the single count comes from the face.
  EXPECT_EQ(material->GetUseCount(), 1);
  ASSERT_FALSE(face->HasNoLayer());
  EXPECT_TRUE(target.Layers().Contains(face->GetLayer()));
  EXPECT_EQ(target.Layers().FindLayerByName(u"Loose tag"), face->GetLayer());
  // Listed, the material is the model's: erasing the face leaves it there.
  ComponentArchiveDeletions deletions;
  target.root->EraseEntity(face);
  EXPECT_FALSE(deletions.Deleted(material));
  EXPECT_TRUE(materials->Contains(material));
  EXPECT_EQ(material->GetUseCount(), 0);

  // A read that fails after the face lists them too; emptying the model then
  // frees them with the rest.
  Definitions failed;
  {
    // The same bytes are now cut short, so the read throws after the face and its material have
    // been read.
    ScopedFormatVersions versions(21000, {{"CComponent", 12}});
    // Short of the active plane's tag and the sentinel.
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, bytes.size() - 6),
                                                      [&](CArchive& archive) { failed.root->Serialize(archive); }),
              -1);
  }
  ASSERT_NE(ComponentArchiveFirstFace(failed.root), nullptr);
  // The managers must list both even after the exception; otherwise emptying the model would leave
  // them without an owner.
  EXPECT_NE(failed.root->GetMaterialManager()->FindByName(u"Loose"), nullptr);
  EXPECT_NE(failed.Layers().FindLayerByName(u"Loose tag"), nullptr);
}

// A definition read on its own (as the copier does) has no managers: the
// material read with its face goes with the face's last use for good.
TEST(ComponentArchiveTest, AnInlineMaterialNoManagerListsGoesWithItsLastUse) {
  const std::string bytes = ComponentArchiveInlineRecord([](Definitions& m) { return m.Define(u"Leg"); }, false);
  Definitions target(true);
  auto* read = new CComponentDefinition;
  {
    UndoRecordingSuspender off;
    ScopedFormatVersions versions(21000, {{"CComponent", 12}});
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    // The list takes over the definition, so the rest of the test can erase and undo inside a
    // model.
    target.root->GetDefinitionList()->Add(read);
  }
  CFace* face = ComponentArchiveFirstFace(read);
  ASSERT_NE(face, nullptr);
  CMaterial* material = face->GetMaterial();
  ASSERT_NE(material, nullptr);
  // The mark tells this material from one created in code: with no manager to own it, it is freed
  // when its last use ends.
  EXPECT_TRUE(material->IsReadUnlisted());
  EXPECT_EQ(material->GetParent(), nullptr);
  ComponentArchiveDeletions deletions;
  // Kept by an undo step, the face may come back with it.
  CUndoManager& undo = *target.model.GetUndoManager();
  {
    UndoRecordingEnabler recording;
    // Erasing inside an operation hands the face to the undo step. The step still holds the face
    // and through it the material, so no deletion may be announced.
    undo.StartOperation(1, u"Erase");
    read->EraseEntity(face);
    undo.CommitOperation();
  }
  EXPECT_FALSE(deletions.Deleted(material));
  undo.Undo();
  // Undo brings back the same face object, not a copy, and its material pointer is still valid.
  ASSERT_EQ(ComponentArchiveFirstFace(read), face);
  EXPECT_EQ(face->GetMaterial(), material);
  // Clears the history so that no undo or redo step keeps the face when it is erased again.
  undo.ClearHistory();
  {
    UndoRecordingSuspender off;
    // With recording off nothing can bring the face back, so its last use of the material ends
    // here.
    read->EraseEntity(face);
  }
  EXPECT_TRUE(deletions.Deleted(material));

  // A definition whose read fails after its face lets go of the face, and
  // the material goes with it.
  deletions.materials = 0;
  UndoRecordingSuspender off;
  auto* partial = new CComponentDefinition;
  {
    ScopedFormatVersions versions(21000, {{"CComponent", 12}});
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, bytes.size() - 6),
                                                      [&](CArchive& archive) { partial->Serialize(archive); }),
              -1);
  }
  // Even the half-read definition goes into the list, which gives it an owner that frees it with
  // the model.
  target.root->GetDefinitionList()->Add(partial);
  EXPECT_EQ(partial->Count(), 0);
  // One deletion exactly: the material was freed, and not announced twice.
  EXPECT_EQ(deletions.materials, 1);
}

TEST(ComponentArchiveTest, NestedModelsComeBackAtEveryGeneration) {
  Definitions source;
  UndoRecordingSuspender off;
  // Listed with the placing definition first: writing puts Leg before Table.
  CComponentDefinition* table = source.Define(u"Table");
  CComponentDefinition* leg = source.Define(u"Leg");
  // The group is created directly because it needs its own kind; unlike the results of Define, it
  // has to be added to the list by hand.
  CComponentDefinition* group = CComponentDefinition::CreateNamed(u"Group#1", DefinitionKind::kGroup);
  source.root->GetDefinitionList()->Add(group);
  source.Square(leg, 0);
  leg->SetInsertionPoint(CPoint3d(1, 1, 0), false);
  // Two legs in one table make the instance count of Leg 2, while the table and the group are
  // placed once each.
  for (double x : {0.0, 3.0}) source.Place(leg, table, CTransform::Translation(CVector3d(x, 0, 0)));
  CComponentInstance* placed = source.Place(table, source.root, CTransform::Translation(CVector3d(0, 5, 0)));
  placed->SetName(u"Dining");
  source.Edge(group, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
  source.Place(group, source.root);
  auto* paint = new CMaterial;
  paint->SetName(u"Paint");
  source.root->GetMaterialManager()->AddMaterial(paint);

  // The generations range from 3000 to 20000 and all are read as CComponent 11, so differences
  // come from the other classes in their maps.
  for (int32_t generation : {3000, 8000, 18000, 20000}) {
    SCOPED_TRACE(generation);
    std::string bytes;
    {
      ScopedGeneration writing(generation);
      bytes = Store([&](CArchive& archive) {
        source.root->Serialize(archive);
        archive << kSentinel;
      });
    }
    Definitions target;
    ASSERT_TRUE(ReadComponent(bytes, *target.root, generation, 11));
    CDefinitionList* list = target.root->GetDefinitionList();
    ASSERT_EQ(list->Count(), 3);
    // The writer sorts definitions so that one placed inside another comes first. The originals
    // are put in the same order before being compared by index.
    const std::vector<CComponentDefinition*> order =
        CDefinitionList::SortForWrite(source.root, source.root->GetDefinitionList()->GetDefinitions());
    for (int index = 0; index < 3; ++index) {
      CComponentDefinition* read = list->GetDefinition(index);
      CComponentDefinition* original = order[static_cast<size_t>(index)];
      EXPECT_EQ(read->GetName(), original->GetName());
      EXPECT_EQ(read->GetGuid(), original->GetGuid());
      EXPECT_EQ(read->GetKind(), original->GetKind());
      EXPECT_EQ(read->Count(), original->Count());
      EXPECT_EQ(read->GetInstanceCount(), original->GetInstanceCount());
      // The leg's point was set to (1, 1, 0), yet each definition reads back with its insertion
      // point at the origin.
      EXPECT_EQ(read->GetInsertionPoint(), CPoint3d(0, 0, 0));
      EXPECT_NE(read->GetThumbnail(), nullptr);
    }
    // States the order independently of SortForWrite, which supplied the expected order above.
    EXPECT_EQ(list->GetDefinition(0)->GetName(), mirova::utils::mirova_ustring(u"Leg"));
    ASSERT_EQ(target.root->Count(), 2);
    auto* dining = dynamic_cast<CComponentInstance*>(target.root->GetAt(0));
    ASSERT_NE(dining, nullptr);
    EXPECT_TRUE(dining->GetTransform().IsEqual(placed->GetTransform()));
    EXPECT_EQ(dining->GetDefinition(), list->FindByName(u"Table"));
    // Instance names are checked from generation 5000 on; at 3000 the instance is recognised by
    // its transform and definition alone.
    if (generation >= 5000) {
      EXPECT_EQ(dining->GetName(), mirova::utils::mirova_ustring(u"Dining"));
    }
    ASSERT_EQ(target.root->GetMaterialManager()->Count(), 1);
    EXPECT_EQ(target.root->GetMaterialManager()->GetAt(0)->GetName(), mirova::utils::mirova_ustring(u"Paint"));
  }
}

TEST(ComponentArchiveTest, ADamagedRecordEndsWithTheArchiveException) {
  Definitions source;
  UndoRecordingSuspender off;
  source.Square(source.root, 0);
  std::string bytes;
  {
    ScopedGeneration writing(21000);
    bytes = Store([&](CArchive& archive) { source.root->Serialize(archive); });
  }
  // The cuts fall at a quarter, at half and three bytes before the end, so the read breaks off in
  // different parts of the record.
  for (size_t cut : {bytes.size() / 4, bytes.size() / 2, bytes.size() - 3}) {
    SCOPED_TRACE(cut);
    // Each cut gets a fresh model, since a failed read may leave entities behind. The model is
    // also destroyed in that state, which has to work as well.
    Definitions target;
    ScopedFormatVersions versions(21000);
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, cut),
                                                      [&](CArchive& archive) { target.root->Serialize(archive); }),
              -1);
  }
}

}  // namespace
