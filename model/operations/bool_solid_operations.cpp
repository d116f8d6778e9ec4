// Union, intersection, difference and outer shells of solid instances: each
// operand gets a private definition, the operands are imprinted on each
// other, poured into one result group and cut down to what the operation
// keeps.
#include "model/operations/bool_solid.h"

#include <memory>
#include <set>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/back_reference_map.h"
#include "model/core/component_controller.h"
#include "model/core/drawing_element.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_shell.h"
#include "model/operations/shell_group.h"
#include "model/operations/solid_faces.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/entity_set_transformer.h"
#include "model/topology/face.h"
#include "model/topology/topology_enumerators.h"

namespace {

using mirova::geometry::CTransform;

// Images and groups pass as well as plain instances. BoolSolidOperationsInstancesOf casts whatever
// passes to CComponentInstance, so a type added here must derive from that class.
bool BoolSolidOperationsIsInstance(const CEntity* entity) {
  if (entity == nullptr) return false;
  const int type = entity->GetType();
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// Each operand once: an instance given twice would be consumed twice.
bool BoolSolidOperationsDistinct(const std::vector<CComponentInstance*>& operands) {
  // The set collapses repeats: operands a, b, a give 2 distinct against 3 given, so the answer is
  // false. A single null passes here and is caught by the callers' own null test.
  const std::set<CComponentInstance*> distinct(operands.begin(), operands.end());
  return distinct.size() == operands.size();
}

// Null for a null entity, for one without a parent and for a parent that is no component; the type
// is tested before the cast because GetParentComponent returns a plain CEntity.
CComponent* BoolSolidOperationsParentOf(const CEntity* entity) {
  CEntity* parent = entity != nullptr ? entity->GetParentComponent() : nullptr;
  return parent != nullptr && EntityType::IsComponent(parent->GetType()) ? static_cast<CComponent*>(parent) : nullptr;
}

// A copy, with a default transform standing in when there is no model or no active edit, so
// callers can invert and multiply without a null test.
CTransform BoolSolidOperationsEditTransform(CVellomarModel* model) {
  const CTransform* edit = model != nullptr ? model->GetActiveEditTransform() : nullptr;
  return edit != nullptr ? *edit : CTransform();
}

// Moves the definition's content so that the minimum corner of the placed
// instance's bounds lies at the definition's origin.
CTransform BoolSolidOperationsToOrigin(CComponentInstance* instance) {
  // Bounds starting at (2, 3, -1) give a translation by (-2, -3, 1). Invalid bounds, as for an
  // instance with nothing to measure, give a default transform instead of a shift by meaningless
  // numbers.
  const mirova::geometry::CBoundingBox3d bounds = instance->GetBounds();
  if (!bounds.IsValid()) return CTransform();
  return CTransform::Translation(mirova::geometry::CVector3d(-bounds.xmin, -bounds.ymin, -bounds.zmin));
}

// A snapshot of the faces directly in the component; those inside nested instances are not
// included.
std::vector<CFace*> BoolSolidOperationsFacesOf(CComponent* component) {
  std::vector<CFace*> faces;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element != nullptr && element->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(element));
  });
  return faces;
}

// A snapshot, because the caller explodes and erases these instances, which changes the entity
// list they were found in. It covers one level of nesting only.
std::vector<CComponentInstance*> BoolSolidOperationsInstancesOf(CComponent* component) {
  std::vector<CComponentInstance*> instances;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (BoolSolidOperationsIsInstance(element)) instances.push_back(static_cast<CComponentInstance*>(element));
  });
  return instances;
}

}  // namespace

// Folds the operands from left to right. With A, B and C the first pair is (A, B) under the plain
// code and the second is (result, C) under the code with kChained added. All operands are checked
// before the result group is created, so a refused call leaves the model as it was.
CComponentInstance* CBoolSolid::Combine(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                                        const std::vector<CComponentInstance*>& operands, int32_t operation,
                                        IDesignView* view) {
  // Only forgets the pointers of an earlier run; nothing is erased here.
  temporaries_.clear();
  if (model == nullptr || operands.empty() || !BoolSolidOperationsDistinct(operands)) return nullptr;
  for (size_t index = 0; index < operands.size(); ++index) {
    const bool ignoreLock = index == 1 && operation == BooleanOperation::kIntersectInPlace;
    if (operands[index] == nullptr || !operands[index]->IsSolid(ignoreLock)) return nullptr;
  }

  // The group goes beside the first operand because CombinePair refuses two operands with
  // different parents. From the second pair on the result stands in for the first operand and has
  // to pass the same test.
  CComponentInstance* result = CreateResultGroup(model, BoolSolidOperationsParentOf(operands[0]), name);
  if (result == nullptr) return nullptr;
  const CTransform edit = BoolSolidOperationsEditTransform(model);
  CTransform placement;
  // Taken before PrepareOperand, which changes the first operand's placement to the edit
  // transform; afterwards its own transform could no longer be read from it.
  if (operation == BooleanOperation::kDifference || operation == BooleanOperation::kIntersectInPlace)
    placement = operands[0]->GetTransform().Inverse();

  CComponentInstance* a = PrepareOperand(view, model, edit, operands[0]);
  if (a == nullptr) return nullptr;
  // For an intersection both sides are stripped; for a difference or an in-place intersection the
  // first operand keeps its other content and only the later ones are stripped. A union strips
  // neither.
  if (operation == BooleanOperation::kIntersect) a->StripToGeometry();
  for (size_t index = 1; index < operands.size(); ++index) {
    CComponentInstance* b = PrepareOperand(view, model, edit, operands[index]);
    if (b == nullptr) return nullptr;
    // Masked because operation carries kChained from the second pair on, and a plain comparison
    // would then no longer match.
    const int32_t low = operation & BooleanOperation::kMask;
    if (low == BooleanOperation::kIntersect || low == BooleanOperation::kDifference ||
        low == BooleanOperation::kIntersectInPlace)
      b->StripToGeometry();
    a = CombinePair(result, a, b, operation, view);
    if (a == nullptr) {
      EraseTemporaryDefinitions(model);
      return nullptr;
    }
    // A flag rather than a sum, so that every later pair of a chain sees the
    // first operand as the result so far.
    operation |= BooleanOperation::kChained;
  }
  // Measured only now, when the final faces are known. With a single operand the loop never ran
  // and kChained is not set, so a union or intersection keeps the default placement, and a is the
  // prepared operand itself.
  if (operation == (BooleanOperation::kIntersect | BooleanOperation::kChained) ||
      operation == (BooleanOperation::kUnion | BooleanOperation::kChained))
    placement = BoolSolidOperationsToOrigin(a);
  if (CComponentDefinition* definition = a->GetDefinition()) definition->Transform(placement);
  // Has to follow the pairs: a private definition is erased only when no instance places it, and
  // MoveIntoResult is what erases the operand instances.
  EraseTemporaryDefinitions(model);
  return a;
}

// result_ must be set beforehand, as both pair methods do. The operand is hung under result_
// before the explode so that its geometry lands there and not in the old parent.
void CBoolSolid::MoveIntoResult(CComponentInstance* operand, IDesignView* view) {
  if (CComponent* parent = BoolSolidOperationsParentOf(operand)) parent->RemoveEntity(operand);
  result_->AddEntity(operand);
  operand->Explode(view, nullptr, true, false, true);
  result_->EraseEntity(operand);
}

// On the first pair a is an operand with a definition of its own; on a chained pair a is the
// result, so ca and result_ are the same component. That is why orienting and moving the first
// operand happen only once.
CComponentInstance* CBoolSolid::CombinePair(CComponentInstance* result, CComponentInstance* a, CComponentInstance* b,
                                            int32_t operation, IDesignView* view) {
  if (result == nullptr || a == nullptr || b == nullptr) return nullptr;
  if (BoolSolidOperationsParentOf(a) != BoolSolidOperationsParentOf(b)) return nullptr;
  CComponent* ca = a->GetDefinition();
  CComponent* cb = b->GetDefinition();
  result_ = result->GetDefinition();
  if (ca == nullptr || cb == nullptr || result_ == nullptr) return nullptr;
  const bool first = (operation & BooleanOperation::kChained) == 0;
  const int32_t low = operation & BooleanOperation::kMask;

  if (operation == BooleanOperation::kDifference) cb->ReverseAllFaces();
  CEntitySet edgesA, edgesB;
  // Comes before the orientation, the face classes and the volumes, so that these apply to the
  // faces as they are after the cutting.
  ca->ImprintIntersections(cb, &edgesA, &edgesB);
  ca->MergeNewEdges(&edgesA);
  cb->MergeNewEdges(&edgesB);

  if (first) ca->OrientFaces();
  cb->OrientFaces();
  // Set before the pour, since afterwards the faces of both operands share one list. On a chained
  // pair this also turns faces that came from earlier second operands into first-operand faces.
  ca->SetFaceClass(SolidFaceClass::kFirstOperand);
  cb->SetFaceClass(SolidFaceClass::kSecondOperand);
  // The sign of the volume tells which way the faces point, and the operation decides which sign
  // is wanted. With volumes 8 and 1, an intersection flips neither, a union flips both and a
  // difference flips only the second; a negative volume reverses the choice for its operand. Zero
  // counts as not negative.
  bool flipA = ca->SignedVolume() < 0.0;
  bool flipB = cb->SignedVolume() < 0.0;
  if (low == BooleanOperation::kUnion) {
    flipA = !flipA;
    flipB = !flipB;
  } else if (low == BooleanOperation::kDifference) {
    flipB = !flipB;
  }
  if (flipA) ca->FlipFaceOrientationFlags();
  if (flipB) cb->FlipFaceOrientationFlags();

  if (first) MoveIntoResult(a, view);
  MoveIntoResult(b, view);

  // Rebuilt for each pair, as the pour has just added faces to result_. The groups learn only
  // whether this is a difference; the other choices reach them through the face classes and
  // orientation flags set above. The first group that fails ends the pair before any merging.
  BuildShellGroups(result_);
  for (BoolShellGroup* group : GetShellGroups())
    if (!group->ClassifyAndErase(low == BooleanOperation::kDifference, result_)) return nullptr;
  MergeResultFaces();
  return result;
}

// Turns the instance into an operand the pair methods can consume. Separate shells are copied out
// as pieces, united by a nested Combine and exploded back into the definition. The nested call
// prepares its pieces through this same method, and the recursion ends because a piece holds one
// shell.
CComponentInstance* CBoolSolid::PrepareOperand(IDesignView* view, CVellomarModel* model, const CTransform& edit,
                                               CComponentInstance* instance) {
  if (model == nullptr || instance == nullptr) return nullptr;
  // First of all steps, because everything below rewrites the definition and other instances might
  // share it.
  if (!CComponentController::MakeInstanceUnique(model, instance)) return nullptr;
  CComponentDefinition* definition = instance->GetDefinition();
  if (definition == nullptr) return nullptr;
  // The definition's own transform keeps the instance where it was: the
  // content moves into the parent's frame and the placement becomes edit.
  definition->Transform(edit.Inverse() * instance->GetTransform());
  // Done while the original entities still exist; with several shells they are erased further
  // down.
  DetachAnnotations(model, definition);

  // Old marks would make faces look visited. The loop relies on the flood fill marking the faces
  // it reaches, so an unmarked face starts a new shell: two separate boxes, twelve faces in all,
  // give two shells.
  definition->ClearFaceMarks();
  std::vector<std::unique_ptr<FaceShell>> shells;
  for (CFace* face : BoolSolidOperationsFacesOf(definition)) {
    if (face->GetVisitMark() != 0) continue;
    shells.push_back(std::make_unique<FaceShell>());
    FloodFillFaces(shells.back()->faces, face);
  }

  if (shells.size() >= 2) {
    CComponent* root = model->GetRootComponent();
    std::vector<CComponentInstance*> pieces;
    for (size_t index = 0; index < shells.size(); ++index) {
      mirova::utils::mirova_ustring name;
      name.Format(u"TempInstance#%d", static_cast<int>(index));
      CComponentInstance* piece = shells[index]->CopyToDefinition(name, root, definition);
      if (piece != nullptr) pieces.push_back(piece);
    }
    // The pieces are copies, so the original geometry has to go or it would lie double beside the
    // united solid. Instances stay. The elements are gathered first because RemoveEntity changes
    // the list being walked.
    std::vector<CDrawingElement*> loose;
    definition->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element != nullptr && !BoolSolidOperationsIsInstance(element)) loose.push_back(element);
    });
    for (CDrawingElement* element : loose) {
      definition->RemoveEntity(element);
      element->Erase();
    }

    // A second object, because Combine clears temporaries_ and replaces result_ and the shell
    // groups; run on this one it would lose the definitions of operands already prepared.
    CBoolSolid united;
    CComponentInstance* joined = united.Combine(model, u"TempGroup", pieces, BooleanOperation::kUnion, view);
    if (joined == nullptr) return nullptr;
    // The united solid returns to the definition as plain geometry before its group is dropped, so
    // the operand is still one instance over one definition.
    joined->Explode(view, nullptr, false, true, true);
    definition->RemoveEntity(joined);
    joined->Erase();
  }
  shells.clear();
  // Recorded only once the preparation has succeeded. The set does not own the definition;
  // EraseTemporaryDefinitions decides later whether it can go.
  temporaries_.insert(definition);
  return instance;
}

CComponentInstance* CBoolSolid::CreateResultGroup(CVellomarModel* model, CComponent* parent,
                                                  const mirova::utils::mirova_ustring& name) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  CDefinitionList* list = root != nullptr ? root->GetDefinitionList() : nullptr;
  // Tested before anything is created, so a missing list or an operand without a parent component
  // leaves no stray definition.
  if (list == nullptr || parent == nullptr) return nullptr;
  CComponentDefinition* definition =
      CComponentDefinition::CreateNamed(list->MakeUniqueName(name, false, nullptr), DefinitionKind::kGroup);
  list->Add(definition);
  CComponentInstance* instance = definition->CreateInstance();
  instance->SetName(name);
  parent->AddEntity(instance);
  return instance;
}

void CBoolSolid::DetachAnnotations(CVellomarModel* model, CComponent* definition) {
  CBackReferenceMap* map = model != nullptr ? model->GetBackReferenceMap() : nullptr;
  if (map == nullptr || definition == nullptr) return;
  // Collected before any detaching, which changes the map the iterator walks. Only entities
  // directly in the definition count as targets.
  std::vector<CEntity*> targets;
  {
    std::unique_ptr<CBackReferenceMatchIterator> it(map->NewMatchIterator(nullptr));
    for (CEntity* entity = nullptr; it != nullptr && it->Next(entity);)
      if (entity != nullptr && entity->GetParentComponent() == definition) targets.push_back(entity);
  }
  for (CEntity* target : targets) {
    // Detaching unregisters the annotation: the referrers are taken first.
    std::vector<CEntity*> referrers;
    {
      // Read anew for each target: an annotation on two targets may already have been unregistered
      // by the first. Referrers inside the definition are left alone, as they travel with it.
      std::unique_ptr<CBackReferenceIterator> it(map->NewIterator(target));
      for (CEntity* referrer = nullptr; it != nullptr && it->Next(referrer);)
        if (referrer != nullptr && referrer->GetParentComponent() != definition) referrers.push_back(referrer);
    }
    for (CEntity* referrer : referrers) {
      CEntitySet none;
      const int type = referrer->GetType();
      // The dimension types form one run of codes, so a type added between these two ends is cast
      // to CDimension too. Referrers that are neither dimension nor text keep their registration.
      if (type >= EntityType::kDimension && type <= EntityType::kDimensionRadial)
        static_cast<CDimension*>(referrer)->DetachFromSet(&none, false);
      else if (type == EntityType::kText)
        static_cast<CText*>(referrer)->DetachFromSet(&none, false);
    }
  }
}

void CBoolSolid::EraseTemporaryDefinitions(CVellomarModel* model) {
  CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  CDefinitionList* list = root != nullptr ? root->GetDefinitionList() : nullptr;
  if (list == nullptr) return;
  for (CComponent* component : temporaries_) {
    // The cast holds because only instance definitions are put into temporaries_. The list is
    // asked first, so the instance count is read only from a definition the list still contains.
    auto* definition = static_cast<CComponentDefinition*>(component);
    // An operand that never reached the result (a single operand, a failed
    // pair) still places its private definition.
    if (!list->Contains(definition) || definition->GetInstanceCount() > 0) continue;
    list->RemoveRecorded(definition);
    definition->Erase();
  }
}

// Joins coplanar neighbours that the operation leaves side by side: two unit boxes sharing a wall
// leave two unit tops that can become one face of 2 by 1. Does nothing before a result is set.
void CBoolSolid::MergeResultFaces() {
  if (result_ != nullptr) result_->MergeCoplanarFaces(false, false);
}

// The same fold as Combine, but without an operation code: the index tells the first pair from the
// later ones. A single operand is returned itself, after being moved to the origin.
CComponentInstance* CBoolSolid::OuterShell(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                                           const std::vector<CComponentInstance*>& operands, IDesignView* view) {
  temporaries_.clear();
  if (model == nullptr || operands.empty() || !BoolSolidOperationsDistinct(operands)) return nullptr;
  for (CComponentInstance* operand : operands)
    if (operand == nullptr || !operand->IsSolid(false)) return nullptr;
  CComponentInstance* result = CreateResultGroup(model, BoolSolidOperationsParentOf(operands[0]), name);
  if (result == nullptr) return nullptr;
  const CTransform edit = BoolSolidOperationsEditTransform(model);
  CComponentInstance* a = PrepareOperand(view, model, edit, operands[0]);
  if (a == nullptr) return nullptr;
  for (size_t index = 1; index < operands.size(); ++index) {
    CComponentInstance* b = PrepareOperand(view, model, edit, operands[index]);
    if (b == nullptr) return nullptr;
    a = OuterShellPair(result, a, b, index == 1, view);
    if (a == nullptr) {
      EraseTemporaryDefinitions(model);
      return nullptr;
    }
    // Faces were added and dropped, so bounds kept from before would put the next measurement, and
    // the final move to the origin, in the wrong place.
    a->GetDefinition()->InvalidateBounds();
  }
  if (CComponentDefinition* definition = a->GetDefinition()) definition->Transform(BoolSolidOperationsToOrigin(a));
  EraseTemporaryDefinitions(model);
  return a;
}

// Needs no orientation, face classes or volumes, since the walk selects by what is reachable. Null
// comes only from the tests at the top, before anything is cut or moved.
CComponentInstance* CBoolSolid::OuterShellPair(CComponentInstance* result, CComponentInstance* a,
                                               CComponentInstance* b, bool moveFirst, IDesignView* view) {
  if (result == nullptr || a == nullptr || b == nullptr) return nullptr;
  if (BoolSolidOperationsParentOf(a) != BoolSolidOperationsParentOf(b)) return nullptr;
  CComponent* ca = a->GetDefinition();
  CComponent* cb = b->GetDefinition();
  result_ = result->GetDefinition();
  if (ca == nullptr || cb == nullptr || result_ == nullptr) return nullptr;
  CEntitySet edgesA, edgesB;
  ca->ImprintIntersections(cb, &edgesA, &edgesB);
  ca->MergeNewEdges(&edgesA);
  cb->MergeNewEdges(&edgesB);
  if (moveFirst) MoveIntoResult(a, view);
  MoveIntoResult(b, view);
  BuildShellGroups(result_);
  for (BoolShellGroup* group : GetShellGroups()) group->WalkOuterShell(result_);
  MergeResultFaces();
  return result;
}

// An instance without a definition is returned unchanged, and null gives null.
CComponentInstance* CBoolSolid::OuterShellSelf(CComponentInstance* result) {
  result_ = result != nullptr ? result->GetDefinition() : nullptr;
  if (result_ == nullptr) return result;
  CEntitySet edges;
  // The component is imprinted on itself, so one set receives the new edges and there is no second
  // side to fill.
  result_->ImprintIntersections(result_, &edges, nullptr);
  result_->MergeNewEdges(&edges);
  result_->GetEntityList().ForEach([](CDrawingElement* element) {
    if (element == nullptr || element->GetType() != EntityType::kEdge) return;
    auto* edge = static_cast<CEdge*>(element);
    // An edge with three uses loses both bits if bit 3 is set; one with two uses keeps them. This
    // stands after the imprint, which can raise the use count, and before the shells are grown.
    if (edge->GetUseCount() > 2 && edge->GetFlagBit3()) edge->SetFlagBits3And4(false, false);
  });
  BuildShellGroups(result_);
  for (BoolShellGroup* group : GetShellGroups()) group->WalkOuterShell(result_);
  MergeResultFaces();
  return result;
}

CComponentInstance* CBoolSolid::OuterShellOfEntities(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                                                     CEntitySet& set, IDesignView* view) {
  temporaries_.clear();
  if (model == nullptr || set.IsEmpty()) return nullptr;
  const CTransform edit = BoolSolidOperationsEditTransform(model);
  CComponentInstance* result = CreateResultGroup(model, BoolSolidOperationsParentOf(set.GetFirst()), name);
  if (result == nullptr) return nullptr;
  CComponentDefinition* target = result->GetDefinition();

  // Gathered first because the next loop inserts edges into the set, which must not happen while
  // it is being iterated.
  std::vector<CFace*> faces;
  for (CEntity* entity : set)
    if (entity != nullptr && entity->GetType() == EntityType::kFace) faces.push_back(static_cast<CFace*>(entity));
  for (CFace* face : faces) {
    std::unique_ptr<CEnumEdge> edges(face->NewEdgeEnumerator());
    for (CEdge* edge = nullptr; edges->Next(edge);)
      if (edge != nullptr) set.Insert(edge);
  }
  // The content takes the inverse here and the instance takes edit at the end, so nothing moves in
  // space: with an edit of 2 along x, a point at 5 is stored at 3 and placed at 5 again.
  if (!edit.IsIdentity()) {
    EntitySetTransformer transformer(set);
    transformer.Apply(edit.Inverse());
  }
  std::vector<CEntity*> moving;
  set.ToVector(moving);
  for (CEntity* entity : moving) {
    // The new group is skipped in case the set contains it, since it cannot be moved into its own
    // definition.
    if (entity == nullptr || !entity->IsDrawingElement() || entity == result) continue;
    auto* element = static_cast<CDrawingElement*>(entity);
    if (CComponent* parent = BoolSolidOperationsParentOf(element)) parent->RemoveEntity(element);
    target->AddEntity(element);
  }

  // Exploding an instance can bring up the instances inside it, so the search is repeated until
  // none are left: groups nested three deep take three rounds.
  for (std::vector<CComponentInstance*> nested = BoolSolidOperationsInstancesOf(target); !nested.empty();
       nested = BoolSolidOperationsInstancesOf(target)) {
    for (CComponentInstance* instance : nested) {
      // Without a private copy the shared definition is copied out, not
      // emptied.
      const bool unique = CComponentController::MakeInstanceUnique(model, instance);
      // Its only instance is about to be exploded and erased, which leaves the private definition
      // unused and ready for EraseTemporaryDefinitions.
      if (unique) temporaries_.insert(instance->GetDefinition());
      instance->Explode(view, nullptr, unique, false, true);
    }
    // Erased before the next search; otherwise the same instances would be found again and the
    // loop would not end.
    for (CComponentInstance* instance : nested) target->EraseEntity(instance);
  }

  OuterShellSelf(result);
  target->InvalidateBounds();
  // Set after the shell work, which runs in the definition's own coordinates, and completes the
  // inverse applied to the content earlier.
  result->SetTransform(edit);
  EraseTemporaryDefinitions(model);
  return result;
}
