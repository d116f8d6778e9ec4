// Exploding instances and groups into their parent: copies or moves, tags and
// materials handed down, openings cut into the face a window is glued to,
// failed copies, and the undo of it all.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/vector3d.h"
#include "common/utils/feature_switches.h"
#include "common/utils/notification_center.h"
#include "model/components/component_behavior.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/tests/ComponentFixtures.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/operations/anchor_point.h"
#include "model/scenes/geo_location.h"
#include "model/styles/dimension_linear.h"
#include "model/topology/loop.h"

namespace {

using componenttest::CPlane3d;
using componenttest::CPoint3d;
using componenttest::CTransform;
using componenttest::Definitions;
using mirova::geometry::CVector3d;

// A snapshot in iterator order, so callers may change the component while they walk the list.
// Erased entities are left out, and a null iterator gives an empty list.
std::vector<CEntity*> Contents(CComponent* component) {
  std::vector<CEntity*> out;
  std::unique_ptr<IEntityIterator> it(component->NewIterator());
  CEntity* entity = nullptr;
  while (it && it->Next(entity)) {
    if (entity != nullptr && !entity->IsErased()) out.push_back(entity);
  }
  return out;
}

// The cast is unchecked: the caller must pass the type number that belongs to T.
template <class T>
std::vector<T*> OfType(CComponent* component, int type) {
  std::vector<T*> out;
  for (CEntity* entity : Contents(component)) {
    if (entity->GetType() == type) out.push_back(static_cast<T*>(entity));
  }
  return out;
}

// What undo must bring back: every element of the holder in order, with its
// geometry, tag, materials and loops, and the definition's content.
std::string Describe(CComponent* holder, CComponentDefinition* definition) {
  std::ostringstream out;
  auto one = [&](CEntity* entity) {
    // Addresses go into the text on purpose of the comparison: undo has to bring back the very
    // same objects, and equal copies would not match.
    out << entity << ':' << entity->GetType();
    if (entity->IsDrawingElement()) {
      auto* element = static_cast<CDrawingElement*>(entity);
      out << " tag " << element->GetLayer() << " mat " << element->GetMaterial();
    }
    if (entity->GetType() == EntityType::kEdge) {
      auto* edge = static_cast<CEdge*>(entity);
      const CPoint3d a = edge->GetStartVertex()->GetPosition();
      const CPoint3d b = edge->GetEndVertex()->GetPosition();
      // The stream writes six significant digits by default, so rounding noise far below that does
      // not make two descriptions differ.
      out << " (" << a.x << ',' << a.y << ',' << a.z << ")-(" << b.x << ',' << b.y << ',' << b.z << ')';
    } else if (entity->GetType() == EntityType::kFace) {
      auto* face = static_cast<CFace*>(entity);
      out << " loops " << face->GetLoopCount() << " edges " << face->GetEdgeCount() << " back "
          << face->GetBackMaterial();
    } else if (entity->GetType() == EntityType::kComponentInstance || entity->GetType() == EntityType::kGroup) {
      out << " def " << static_cast<CComponentInstance*>(entity)->GetDefinition();
    }
    out << '\n';
  };
  for (CEntity* entity : Contents(holder)) one(entity);
  // Keeps the two lists apart, so an entity that moved from the definition to the holder cannot
  // give the same text.
  out << "--\n";
  for (CEntity* entity : Contents(definition)) one(entity);
  return out.str();
}

// Registered exactly as long as it lives, so a test declares it before the call it wants to watch.
// The observer list knows it by address.
struct FailureNotices : mirova::IObserver {
  FailureNotices() { CNotificationCenter::GetInstance().AddObserver(mirova::geoutils::kInternalFailureNotification, this); }
  ~FailureNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    // The cast relies on the constructor asking for the internal failure notification alone, whose
    // data is this payload.
    codes.push_back(static_cast<mirova::geoutils::InternalFailurePayload*>(data)->code);
  }
  std::vector<int32_t> codes;
};

struct ExplodeCase {
  const char* name;
  // Builds the content and the instance; answers the instance.
  std::function<CComponentInstance*(Definitions&, CComponentDefinition*)> build;
  // Chooses both the kind of definition and the call under test, ExplodeGroup or Explode.
  bool asGroup;
  // Checked right after the explode.
  std::function<void(Definitions&, CComponentDefinition*, CComponentInstance*, const CEntitySet&,
                     const std::vector<CEntity*>&)>
      check;
};

// A group for group definitions.
CComponentInstance* Place(Definitions& m, CComponentDefinition* definition, const CTransform& placement) {
  // Group definitions need a real CGroup here, because the test loop later casts the instance to
  // CGroup without a check.
  if (definition->GetKind() != DefinitionKind::kGroup) return m.Place(definition, m.root, placement);
  auto* group = new CGroup;
  m.root->AddEntity(group);
  definition->AddInstance(group);
  group->SetTransform(placement);
  return group;
}

// Finds the tag or makes it, so a check can ask for the same name after the explode and compare
// pointers with what the build step set.
CLayer* Tag(Definitions& m, const char16_t* name) {
  CLayer* tag = m.Layers().FindLayerByName(name);
  return tag != nullptr ? tag : m.Layers().CreateNamedLayer(name);
}

// Each row builds its content in one undo operation and explodes it in a second. The row's own
// check sees the exploded state, then a single undo has to restore the description taken in
// between.
TEST(InstanceExplodeTest, ContentLandsInTheParentAndOneUndoTakesItBack) {
  const std::vector<ExplodeCase> cases = {
      {"group whose definition has this one instance moves its content",
       [](Definitions& m, CComponentDefinition* d) {
         m.Square(d, 0);
         return Place(m, d, CTransform::Translation(CVector3d(5, 0, 0)));
       },
       true,
       [](Definitions& m, CComponentDefinition* d, CComponentInstance*, const CEntitySet& out,
          const std::vector<CEntity*>& before) {
         // With no other instance left to show it, the content itself goes over: the definition
         // ends up empty, and the originals, not copies, are in the result.
         EXPECT_TRUE(Contents(d).empty());
         for (CEntity* original : before) EXPECT_TRUE(out.Contains(original));
         auto faces = OfType<CFace>(m.root, EntityType::kFace);
         ASSERT_EQ(faces.size(), 1u);
         // The face is the last entity the definition held, and it must be the same object in the
         // root.
         EXPECT_EQ(faces[0], before.back());
         // The corner at x = 0 moved by the instance's shift of 5; moved content has to take on
         // the placement too.
         EXPECT_NEAR(faces[0]->GetFirstVertexPoint().x, 5, 1e-9);
       }},
      {"shared definition is copied",
       [](Definitions& m, CComponentDefinition* d) {
         m.Square(d, 0);
         // This second instance makes the definition shared. It stays in place, so the originals
         // may not be taken away from it.
         Place(m, d, CTransform::Translation(CVector3d(0, 5, 0)));
         return Place(m, d, CTransform::Translation(CVector3d(5, 0, 0)));
       },
       true,
       [](Definitions& m, CComponentDefinition* d, CComponentInstance*, const CEntitySet& out,
          const std::vector<CEntity*>& before) {
         // Same pointers in the same order: copying must leave the definition untouched.
         EXPECT_EQ(Contents(d), before);
         for (CEntity* original : before) EXPECT_FALSE(out.Contains(original));
         auto faces = OfType<CFace>(m.root, EntityType::kFace);
         // The other instance stays whole, so the root gains a single face.
         ASSERT_EQ(faces.size(), 1u);
         EXPECT_TRUE(out.Contains(faces[0]));
         EXPECT_NEAR(faces[0]->GetFirstVertexPoint().x, 5, 1e-9);
       }},
      {"default-tag edges take the instance's tag, others keep theirs",
       [](Definitions& m, CComponentDefinition* d) {
         m.Edge(d, CPoint3d(0, 0, 0), CPoint3d(1, 0, 0));
         // The edges differ in y, 0 against 2, because the copies in the root are new objects and
         // can be told apart only by position.
         m.Edge(d, CPoint3d(0, 2, 0), CPoint3d(1, 2, 0))->SetLayer(Tag(m, u"Kept"));
         CComponentInstance* instance = m.Place(d, m.root);
         instance->SetLayer(Tag(m, u"Handed"));
         return instance;
       },
       false,
       [](Definitions& m, CComponentDefinition*, CComponentInstance*, const CEntitySet&, const std::vector<CEntity*>&) {
         auto edges = OfType<CEdge>(m.root, EntityType::kEdge);
         ASSERT_EQ(edges.size(), 2u);
         for (CEdge* edge : edges) {
           // Halfway between the two edges, so y = 2 is the one with its own tag and y = 0 the one
           // that inherits.
           const bool kept = edge->GetStartVertex()->GetPosition().y > 1;
           EXPECT_EQ(edge->GetLayer(), Tag(m, kept ? u"Kept" : u"Handed"));
         }
       }},
      {"a face without back material takes the instance's on both sides",
       [](Definitions& m, CComponentDefinition* d) {
         CFace* plain = m.Square(d, 0);
         // Shifted along x, so the check can recognise this face by a first vertex beyond x = 2.
         CFace* backed = m.Square(d, 0, 3);
         auto* own = new CMaterial;
         own->SetName(u"Own");
         m.root->GetMaterialManager()->AddMaterial(own);
         // Only the back is painted. The front stays bare, which lets the check see the two sides
         // being filled independently.
         backed->SetBackMaterial(own);
         (void)plain;
         auto* paint = new CMaterial;
         paint->SetName(u"Paint");
         m.root->GetMaterialManager()->AddMaterial(paint);
         CComponentInstance* instance = m.Place(d, m.root);
         instance->SetMaterial(paint);
         return instance;
       },
       false,
       [](Definitions& m, CComponentDefinition*, CComponentInstance* instance, const CEntitySet&,
          const std::vector<CEntity*>&) {
         auto faces = OfType<CFace>(m.root, EntityType::kFace);
         ASSERT_EQ(faces.size(), 2u);
         for (CFace* face : faces) {
           const bool backed = face->GetFirstVertexPoint().x > 2;
           // Neither face had a front material, so both inherit it, whatever their back looks
           // like.
           EXPECT_EQ(face->GetMaterial(), instance->GetMaterial());
           if (backed) {
             EXPECT_EQ(face->GetBackMaterial()->GetName(), u"Own");
           } else {
             EXPECT_EQ(face->GetBackMaterial(), instance->GetMaterial());
           }
         }
       }},
  };

  for (const ExplodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Definitions m(true);
    UndoRecordingEnabler recording;
    CUndoManager& undo = *m.model.GetUndoManager();
    // Building is an operation of its own, so the one undo below takes back the explode and leaves
    // the built scene standing.
    undo.StartOperation(1, u"Build");
    CComponentDefinition* definition =
        CComponentDefinition::CreateNamed(u"Content", c.asGroup ? DefinitionKind::kGroup : DefinitionKind::kComponent);
    m.root->GetDefinitionList()->Add(definition);
    CComponentInstance* instance = c.build(m, definition);
    undo.CommitOperation();
    // Taken before the explode, so the checks can tell moved originals from copies by their
    // addresses.
    const std::vector<CEntity*> before = Contents(definition);
    const std::string placed = Describe(m.root, definition);

    undo.StartOperation(2, u"Explode");
    CEntitySet out;
    if (c.asGroup) {
      static_cast<CGroup*>(instance)->ExplodeGroup(nullptr, &out, true);
    } else {
      instance->Explode(nullptr, &out, false, true, true);
    }
    // The erase belongs to the same operation as the explode; one undo must therefore bring back
    // the instance along with the content.
    m.root->EraseEntity(instance);
    undo.CommitOperation();

    // Runs before the undo and before the history is cleared. The instance is already erased from
    // the root here, yet one row still reads its material.
    c.check(m, definition, instance, out, before);
    EXPECT_EQ(m.root->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);

    undo.Undo();
    // Covers the root and the definition together, so content left behind in either one shows as a
    // difference.
    EXPECT_EQ(Describe(m.root, definition), placed);
    undo.ClearHistory();
  }
}

// Explodes the same unit window at two places on a wall. Inside the wall the opening becomes a
// second loop; where it touches the border it becomes a face of its own and the wall keeps one
// loop.
TEST(InstanceExplodeTest, AGluedWindowCutsItsOpening) {
  for (bool onTheEdge : {false, true}) {
    SCOPED_TRACE(onTheEdge ? "opening on the wall's edge" : "opening inside the wall");
    Definitions m;
    // A 10 x 10 wall in the plane z = 0.
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(10, 0, 0)), new CVertex(CPoint3d(10, 10, 0)),
                     new CVertex(CPoint3d(0, 10, 0))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) {
      edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
      m.root->AddEntity(edges[i]);
    }
    auto* wall = new CFace(4, edges, CPlane3d(0, 0, 1, 0));
    m.root->AddEntity(wall);

    CComponentDefinition* window = m.Define(u"Window");
    window->GetBehavior()->SetCutsOpening(true);
    CVertex* corners[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 0, 0)),
                           new CVertex(CPoint3d(1, 1, 0)), new CVertex(CPoint3d(0, 1, 0))};
    // The window has edges but no face, so a face found in the root later is either the wall or
    // the result of the cut.
    for (int i = 0; i < 4; ++i) window->AddEntity(new CEdge(corners[i], corners[(i + 1) % 4]));
    // At (0, 4, 0) the window's left side lies on the wall's edge x = 0, from y = 4 to y = 5. At
    // (4, 4, 0) it spans 4 to 5 both ways and touches no edge.
    const CVector3d at = onTheEdge ? CVector3d(0, 4, 0) : CVector3d(4, 4, 0);
    CComponentInstance* instance = m.Place(window, m.root, CTransform::Translation(at));
    // The gluing has to stand before the explode, which learns from it which face to cut.
    m.root->GetRelationshipMap()->AddRelationship(new CRelationship(wall, instance));

    instance->Explode(nullptr, nullptr, false, true, true);
    m.root->EraseEntity(instance);

    auto faces = OfType<CFace>(m.root, EntityType::kFace);
    if (!onTheEdge) {
      ASSERT_EQ(faces.size(), 1u);
      EXPECT_EQ(faces[0], wall);
      ASSERT_EQ(wall->GetLoopCount(), 2);
      // Loop 0 is the outline; loop 1 is the hole, bounded by the window's four edges.
      EXPECT_EQ(wall->GetLoopAt(1)->GetEdgeUseCount(), 4);
    } else {
      ASSERT_EQ(faces.size(), 2u);
      EXPECT_EQ(wall->GetLoopCount(), 1);
      // The wall keeps its identity and the list order is not relied on, so the opening is
      // whichever face is not the wall.
      CFace* opening = faces[0] == wall ? faces[1] : faces[0];
      EXPECT_EQ(opening->GetEdgeCount(), 4);
      // The new face must look the same way as the wall, whose normal is +z.
      EXPECT_GT(opening->GetNormal().z, 0);
    }
  }
}

TEST(InstanceExplodeTest, ADimensionOnAVertexInsideEndsOnItsCopy) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"Post");
  // The upper end is (0, 0, 1) inside the definition and (2, 0, 1) in the root, once the
  // instance's shift of 2 is added.
  CEdge* edge = m.Edge(definition, CPoint3d(0, 0, 0), CPoint3d(0, 0, 1));
  CVertex* top = edge->GetEndVertex();
  CComponentInstance* instance = m.Place(definition, m.root, CTransform::Translation(CVector3d(2, 0, 0)));
  CInstancePath path;
  path.PushInstance(instance);
  // The vertex goes in after its instance, so the path reads from the root inward and ends on the
  // vertex as its leaf.
  path.Push(top);
  auto* dimension = new CDimensionLinear;
  m.root->AddEntity(dimension);
  dimension->SetStartRef(AnchorPoint(path, CPoint3d(2, 0, 1)));
  // This end is a bare point without a path, so only the start depends on the instance.
  dimension->SetEndRef(AnchorPoint(CPoint3d(5, 0, 1)));

  CEntitySet out;
  instance->Explode(nullptr, &out, false, true, true);
  m.root->EraseEntity(instance);

  const AnchorPoint& start = dimension->GetStartRef();
  // The copy lies directly in the root, so no instance may remain in the path.
  EXPECT_EQ(start.GetFirstPath().GetInstanceCount(), 0);
  CEntity* leaf = start.GetLeaf();
  ASSERT_NE(leaf, nullptr);
  ASSERT_EQ(leaf->GetType(), EntityType::kVertex);
  // The original still belongs to the definition; the dimension has to follow the copy that the
  // explode reported.
  EXPECT_NE(leaf, top);
  EXPECT_TRUE(out.Contains(leaf));
  EXPECT_NEAR(static_cast<CVertex*>(leaf)->GetPosition().Distance(CPoint3d(2, 0, 1)), 0, 1e-12);
}

TEST(InstanceExplodeTest, AFailedCopyPostsOnceAndChangesNothing) {
  Definitions m;
  CComponentDefinition* definition = m.Define(u"Chair");
  m.Square(definition, 0);
  CComponentInstance* instance = m.Place(definition, m.root);
  const std::string before = Describe(m.root, definition);
  FeatureSwitches::Reset();
  // With this switch on, the copy yields nothing to place, which is the failure the test needs.
  FeatureSwitches::Enable({"CCopierUsesNoop"}, {"CCopierUsesNoop"});
  FailureNotices notices;
  CEntitySet out;
  instance->Explode(nullptr, &out, false, true, true);
  // Switched back before the checks, so the setting does not carry over into other tests.
  FeatureSwitches::Reset();
  // Exactly one notice, with code 1; a second post would make the list longer and fail the
  // comparison.
  EXPECT_EQ(notices.codes, std::vector<int32_t>{1});
  EXPECT_TRUE(out.IsEmpty());
  // The instance is not erased in this test, so the comparison also proves that the explode left
  // it in the root.
  EXPECT_EQ(Describe(m.root, definition), before);
}

}  // namespace
