// Exploding an instance: its definition's content, copied or moved, placed
// into the parent component and merged with what is there.
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/core/back_reference_map.h"
#include "model/core/design_view.h"
#include "model/core/entity_copier.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_projection2d.h"
#include "model/operations/merge_controller.h"
#include "model/scenes/geo_location.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/entity_set_transformer.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/perimeter_finder.h"
#include "model/topology/topology_enumerators.h"

namespace instance_explode_detail {

// Step 6 of Explode casts to CDimension on the strength of this test, so a type added here must
// belong to a class derived from CDimension.
bool IsDimensionType(int type) {
  return type == EntityType::kDimension || type == EntityType::kDimensionLinear ||
         type == EntityType::kDimensionRadial;
}

// The face the instance is glued to: the first relationship naming the
// instance second decides, and only when it names a face first.
CFace* FindGluedFace(const CComponentInstance* instance) {
  std::vector<CRelationship*> relationships;
  instance->CollectRelationshipsTo(relationships);
  for (CRelationship* relationship : relationships) {
    if (relationship == nullptr || relationship->GetSecond() != instance) continue;
    CEntity* first = relationship->GetFirst();
    if (first != nullptr && first->GetType() == EntityType::kFace) return static_cast<CFace*>(first);
    return nullptr;
  }
  return nullptr;
}

// The faces every edge of the list bounds.
std::vector<CFace*> CommonFaces(const std::vector<CEdge*>& edges) {
  // The list starts as the faces of the first edge, and each later edge strikes out those it does
  // not touch. Edges with faces {F, G} and {F, H} leave {F}. No edges give no faces.
  std::vector<CFace*> common;
  bool first = true;
  for (CEdge* edge : edges) {
    std::vector<CFace*> faces;
    std::unique_ptr<CEnumFace> it(edge->NewFaceEnumerator());
    CFace* face = nullptr;
    while (it && it->Next(face)) {
      if (face != nullptr) faces.push_back(face);
    }
    if (first) {
      common = faces;
      first = false;
    } else {
      std::erase_if(common, [&](CFace* f) { return std::find(faces.begin(), faces.end(), f) == faces.end(); });
    }
    // Later edges can only remove faces, so an empty list is final.
    if (common.empty()) break;
  }
  return common;
}

}  // namespace instance_explode_detail

// The short form copies the content and hands on both the instance's tag and its material.
void CComponentInstance::Explode(IDesignView* view, CEntitySet* created) { Explode(view, created, false, true, true); }

// Runs as numbered steps whose order matters: content is gathered before it is copied or moved,
// transformed before it is added to the parent, and added before it is merged. Without a
// definition, or with a parent that is no component, nothing happens. The method does not erase
// the instance itself.
void CComponentInstance::Explode(IDesignView* view, CEntitySet* outSet, bool moveOriginals, bool applyTag,
                                 bool applyMaterial) {
  CComponentDefinition* definition = definition_;
  CEntity* parentEntity = GetParent();
  if (definition == nullptr || parentEntity == nullptr || !EntityType::IsComponent(parentEntity->GetType())) return;
  auto* parent = static_cast<CComponent*>(parentEntity);
  CVellomarModel* model = GetModel();

  // 1. The change is on record before anything moves.
  NotifyChanged(true);
  CMaterial* material = GetMaterial();
  CLayer* layer = GetLayer();

  // 2. The content in container order, copied unless it moves.
  std::vector<CEntity*> list;
  {
    // The walk ends before anything is copied or removed, so the definition is not changed under
    // its own iterator.
    std::unique_ptr<IEntityIterator> it(definition->NewIterator());
    CEntity* entity = nullptr;
    while (it && it->Next(entity)) {
      if (entity != nullptr && !entity->IsErased()) list.push_back(entity);
    }
  }
  // Relationships come from a map of their own. They are remembered apart from the list because
  // step 5 has to take them out of that map.
  std::vector<CRelationship*> movedRelationships;
  if (moveOriginals) {
    if (CRelationshipMap* map = definition->GetRelationshipMap()) {
      std::unique_ptr<IEntityIterator> it(map->NewIterator());
      CEntity* entity = nullptr;
      while (it && it->Next(entity)) {
        if (entity != nullptr && entity->GetType() == EntityType::kRelationship) {
          movedRelationships.push_back(static_cast<CRelationship*>(entity));
          list.push_back(entity);
        }
      }
    }
  }
  CopierHolder copier = CreateCopier(model, 0);
  // An empty definition needs neither a copy nor a move; the look-ups below then use the empty
  // map.
  const bool copying = !moveOriginals && !list.empty();
  if (copying) {
    bool copied = false;
    // An exception and a zero result count alike as failure. Nothing has yet been added to the
    // parent or taken from the definition, so it is enough to report the failure and drop the
    // copier. After success the rest of the method treats the list as the copies.
    try {
      copied = CopyEntitiesInPlace(copier, list) != 0;
    } catch (...) {
      copied = false;
    }
    if (!copied) {
      mirova::geoutils::PostInternalFailureNotification(model, 1);
      DeleteCopier(copier);
      return;
    }
  }
  const std::map<CEntity*, CEntity*> noMap;
  const std::map<CEntity*, CEntity*>& copyMap = copying ? GetCopyMap(copier) : noMap;

  // 3. Everything that moves with the content: vertices, curves.
  EntitySetTransformer transformer(list);
  transformer.Collect(false);
  // The set answers membership questions, while the list keeps the container order. What only the
  // transformer found is appended: a list [E, F] whose edge brings vertices V and W becomes E and
  // F followed by V and W.
  CEntitySet exploded;
  exploded.InsertAll(transformer);
  exploded.InsertAll(transformer.GetAffected());
  {
    CEntitySet listed;
    listed.InsertVector(list);
    for (CEntity* entity : exploded) {
      if (!listed.Contains(entity)) list.push_back(entity);
    }
  }

  // 4. A glued cutting instance leaves its opening in the face.
  const mirova::geometry::CTransform transform = transform_;
  // Tells step 9 whether the content is already in place, because the transform must be applied
  // exactly once. A shift of 10 applied in both steps would move the content by 20.
  bool transformed = false;
  std::vector<CFace*> openingFaces;
  CComponentBehavior* behavior = definition->GetBehavior();
  CFace* gluedFace = behavior != nullptr && behavior->GetCutsOpening() ? instance_explode_detail::FindGluedFace(this) : nullptr;
  if (gluedFace != nullptr) {
    FaceProjection2d projection(gluedFace);
    CPerimeterFinder* finder = definition->GetPerimeterFinder();
    // Brought forward from step 9: the loops built below from these edges are classified against
    // the glued face, so the edges must already be where they will stay.
    transformer.ApplyWithView(transform, view);
    transformed = true;
    const int faceCount = finder != nullptr ? finder->GetFaceCount() : 0;
    for (int index = 0; index < faceCount; ++index) {
      CFace* perimeterFace = finder->GetFace(index);
      CLoop* outer = perimeterFace != nullptr ? perimeterFace->GetOuterLoop() : nullptr;
      if (outer == nullptr) continue;
      std::vector<CEdge*> edges;
      bool mapped = true;
      // The perimeter has edges of its own. Each is traced back to the definition's edge, and from
      // there to its copy, or to the edge itself when the content moved. One edge without a
      // counterpart gives up the whole perimeter face, since a loop with a gap cannot bound an
      // opening.
      outer->ForEachEdgeUse([&](CEdgeUse* use) {
        CEdge* origin = finder->GetEdgeOrigin(use->GetEdge());
        CEntity* target = nullptr;
        if (origin != nullptr) {
          if (copying) {
            const auto found = copyMap.find(origin);
            if (found != copyMap.end()) target = found->second;
          } else if (exploded.Contains(origin)) {
            target = origin;
          }
        }
        if (target == nullptr || target->GetType() != EntityType::kEdge) {
          mapped = false;
          return false;
        }
        edges.push_back(static_cast<CEdge*>(target));
        return true;
      });
      if (!mapped || edges.empty()) continue;
      auto* loop = new CLoop(edges.data(), static_cast<int>(edges.size()), mirova::geometry::CVector3d(gluedFace->GetNormal().x, gluedFace->GetNormal().y, gluedFace->GetNormal().z));
      // From here the loop is handed on or erased on each path: it becomes an inner loop of the
      // glued face, it is erased, or it becomes the outer loop of a new face.
      if (projection.ClassifyLoop(loop) == LoopPlacement::kInside) {
        gluedFace->AddInnerLoop(loop);
        continue;
      }
      const std::vector<CFace*> common = instance_explode_detail::CommonFaces(edges);
      // A face other than the glued one that has all these edges already spans the outline, so a
      // second one is not made.
      if (std::any_of(common.begin(), common.end(), [&](CFace* face) { return face != gluedFace; })) {
        loop->Erase();
        continue;
      }
      auto* face = new CFace(gluedFace->GetPlane(), loop);
      const mirova::geometry::CUnitVector3d a = face->GetNormal();
      const mirova::geometry::CUnitVector3d b = gluedFace->GetNormal();
      // A negative dot product means the normals point opposite ways. With (0, 0, -1) against (0,
      // 0, 1) it is -1, and the new face is turned to look the same way as the glued one.
      if (a.x * b.x + a.y * b.y + a.z * b.z < 0) face->Reverse();
      // The face is remembered for step 13, put in the set for the merge and in the list for the
      // tag, material and id steps. It joins the parent at once, so step 12 passes over it.
      openingFaces.push_back(face);
      exploded.Insert(face);
      list.push_back(face);
      parent->AddEntity(face);
    }
  }

  // 5. Moved content leaves the definition.
  if (moveOriginals) {
    // Only direct children of the definition are taken out; an entity with another parent, or one
    // that is no drawing element, is left alone here.
    for (CEntity* entity : list) {
      if (entity->IsDrawingElement() && entity->GetParent() == definition) {
        definition->RemoveEntity(static_cast<CDrawingElement*>(entity));
      }
    }
    if (CRelationshipMap* map = definition->GetRelationshipMap()) {
      for (CRelationship* relationship : movedRelationships) map->Remove(relationship);
    }
  }

  // 6. Texts and dimensions that pointed into the instance follow the content.
  if (model != nullptr) {
    // Gathered in full before the first is remapped, so that remapping cannot disturb the
    // iterator. Each referrer is listed once, and the content itself is left out.
    std::vector<CEntity*> referrers;
    if (CBackReferenceMap* references = model->GetBackReferenceMap()) {
      std::unique_ptr<CBackReferenceIterator> it(references->NewIterator(this));
      CEntity* entity = nullptr;
      while (it && it->Next(entity)) {
        if (entity != nullptr && !exploded.Contains(entity) &&
            std::find(referrers.begin(), referrers.end(), entity) == referrers.end()) {
          referrers.push_back(entity);
        }
      }
    }
    for (CEntity* referrer : referrers) {
      const int type = referrer->GetType();
      if (instance_explode_detail::IsDimensionType(type)) {
        // When the content moved, the map is empty, because the entities kept their identity.
        static_cast<CDimension*>(referrer)->RemapReferences(this, copyMap);
      } else if (type == EntityType::kText) {
        static_cast<CText*>(referrer)->RemapReferences(this, copyMap);
      }
    }
  }

  // 7. and 8. The instance's material and tag where the content has none.
  for (CEntity* entity : list) {
    if (!entity->IsDrawingElement()) continue;
    auto* element = static_cast<CDrawingElement*>(entity);
    if (applyMaterial && material != nullptr) {
      if (element->GetMaterial() == nullptr && element->CanHaveMaterial()) element->SetMaterial(material);
      if (element->GetType() == EntityType::kFace) {
        auto* face = static_cast<CFace*>(element);
        // The back is tested apart from the front. A face with a red front and no back material in
        // a blue instance ends up red in front and blue behind.
        if (face->GetBackMaterial() == nullptr) face->SetBackMaterial(material);
      }
    }
    if (applyTag && layer != nullptr) {
      CLayer* own = element->GetLayer();
      // The default tag counts as having none, so it gives way to the instance's tag; any other
      // tag of the element stays.
      if (own == nullptr || own->IsDefaultLayer()) element->SetLayer(layer);
    }
  }

  // 9.
  if (!transformed) transformer.ApplyWithView(transform, view);

  // 10. Texts marked to become screen texts take their place in the view.
  int pixelWidth = 0;
  // Both sizes stay 0 without a model view, and the test below then keeps the divisions from
  // running.
  int pixelHeight = 0;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr) modelView->GetViewportSize(pixelWidth, pixelHeight);
  if (parent->GetType() != EntityType::kComponentDefinition && modelView != nullptr && pixelWidth > 0 &&
      pixelHeight > 0) {
    // This must follow the transform, since the anchor is projected from its final position. A
    // text landing in a component definition never gets here and keeps its mark.
    for (CEntity* entity : list) {
      if (entity->GetType() != EntityType::kText) continue;
      auto* text = static_cast<CText*>(entity);
      if (!text->GetConvertToScreenOnExplode()) continue;
      const mirova::geometry::CPoint3d screen = modelView->ProjectToScreen(text->GetAnchorPosition());
      // Offsets are fractions of the viewport: an anchor at pixel 400 in a view 1600 wide gives
      // 0.25.
      text->SetOffsets(screen.x / pixelWidth, screen.y / pixelHeight);
      text->SetLeaderTypeValue(0);
      text->SetConvertToScreenOnExplode(false);
    }
  }

  // 11. New persistent ids, handed out in the order of the old ones.
  const bool movedGroup = GetType() == EntityType::kGroup && definition->GetInstanceCount() == 1;
  CPIDManager* pids = model != nullptr ? model->GetPIDManager() : nullptr;
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  // The content keeps its ids when a group is the sole instance of its definition, or when the
  // root component is still empty.
  if (!movedGroup && pids != nullptr && root != nullptr && root->Count() > 0) {
    std::vector<CEntity*> renumbered;
    for (CEntity* entity : list) {
      if (entity->TakesPersistentId()) renumbered.push_back(entity);
    }
    // Old ids 7, 3 and 5 are renumbered in the order 3, 5, 7. The sort is stable, so entities with
    // equal ids keep their list order.
    std::stable_sort(renumbered.begin(), renumbered.end(),
                     [](CEntity* a, CEntity* b) { return a->GetPersistentId() < b->GetPersistentId(); });
    for (CEntity* entity : renumbered) pids->ReassignPersistentId(entity);
  }

  // 12.
  std::vector<CEntity*> toAdd;
  for (CEntity* entity : list) {
    if (entity->IsDrawingElement() && entity->GetParent() == parent && parent->Contains(entity)) continue;
    toAdd.push_back(entity);
  }
  parent->AddEntities(toAdd);

  // 13. Joined to the parent's geometry.
  {
    // The merger gets the set by address, so membership is asked again after the merge. Its scope
    // ends before the opening faces are looked at.
    CMergeController merger(parent, &exploded);
    merger.Merge(behavior != nullptr && behavior->GetIs2d(), false, GetIntersectEdgesPreference(), this);
  }
  for (CFace* face : openingFaces) {
    // An opening face no longer in the set after the merge is passed over. One still there is
    // taken out, so the caller's set does not report it, and it is put back into the parent if it
    // is no longer there.
    if (!exploded.Contains(face)) continue;
    exploded.Remove(face);
    if (!parent->Contains(face)) parent->AddEntity(face);
  }

  // 14.
  if (outSet != nullptr) outSet->InsertAll(exploded);
  // Deleted last, since the copy map read in steps 4 and 6 belongs to the copier.
  DeleteCopier(copier);
}
