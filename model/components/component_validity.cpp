// The component's part of a validity run, the relationship repair, the
// persistent-id checks and the splitting of faces that left their plane.
#include <utility>
#include <vector>

#include "common/utils/large_blocks.h"
#include "common/utils/parallel_parts.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/validity_check.h"
#include "model/styles/section_plane.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

namespace component_validity_detail {

// The entities of one pass, gathered before any is checked: a repair may
// erase entities while the pass runs.
enum class Pass { kEdges, kFaces, kOthers };

// Null entities count as type -1 and so land in the kOthers pass, where CheckValidity turns them
// into a fatal result. The iterator belongs to this function, which deletes it once the list is
// complete.
std::vector<CEntity*> CollectPass(CComponent* component, Pass pass) {
  std::vector<CEntity*> out;
  IEntityIterator* iterator = component->NewIterator();
  CEntity* entity = nullptr;
  while (iterator->Next(entity)) {
    const int type = entity != nullptr ? entity->GetType() : -1;
    const bool wanted = pass == Pass::kEdges   ? type == EntityType::kEdge
                        : pass == Pass::kFaces ? type == EntityType::kFace
                                               : type != EntityType::kEdge && type != EntityType::kFace;
    if (wanted) out.push_back(entity);
  }
  delete iterator;
  return out;
}

// The edges and faces, checked on several threads before the passes when
// there are enough of them; true when that found them all sound, so that
// the passes over them would find nothing either and change nothing, and
// the other entities are then those of the last pass.
bool SettleEdgesAndFaces(CComponent* component, ValidityContext* context, std::vector<CEntity*>& others) {
  const OrderedSet<CDrawingElement*>& elements = component->GetEntityList();
  const size_t parts = mirova::utils::ParallelPartsFor(elements.Count());
  // A false return sends the caller through its three ordinary passes, which gather their entities
  // afresh.
  if (context == nullptr || parts <= 1) return false;
  // Each thread sorts a stretch of the elements into lists of its own, each
  // mapped for itself, so that its pages go back when the pass ends.
  using Mapped = std::vector<CEntity*, mirova::utils::LargeBlockAllocator<CEntity*>>;
  // One per part, written by that part's thread alone, so the gathering needs no lock.
  struct Gathered {
    Mapped edges;
    Mapped faces;
    std::vector<CEntity*> others;
    std::vector<const CEdge*> curved;
    bool edgesAreEdges = true;
  };
  std::vector<Gathered> gathered(parts);
  // Records include those of removed elements, so the stretches are cut by this number and not by
  // Count(), which only decides how many parts are worthwhile.
  const size_t records = elements.RecordCount();
  mirova::utils::RunParallelParts(parts, [&](size_t part) {
    Gathered& into = gathered[part];
    // The end of one stretch is computed as the beginning of the next, so none overlap and none
    // are missed: ten records in three parts give 0 to 3, 3 to 6 and 6 to 10.
    const size_t begin = records * part / parts;
    const size_t end = records * (part + 1) / parts;
    // Room for every element of the stretch in each list at once: only the
    // pages a list fills are made, where growing by doubling copies millions
    // of entries; in huge pages, a few faults where small ones would be
    // thousands.
    into.edges.reserve(end - begin);
    into.faces.reserve(end - begin);
    for (size_t index = begin; index < end; ++index) {
      const auto record = elements.RecordAt(index);
      if (record.removed) continue;
      CEntity* entity = record.key;
      const int type = entity != nullptr ? entity->GetType() : -1;
      if (type == EntityType::kEdge) {
        // The casts to CEdge below rely on this. An entity that has the edge type but not the
        // class stops its part, and the whole attempt is given up after the threads have joined.
        if (!entity->IsKindOf(&CEdge::classCEdge)) {
          into.edgesAreEdges = false;
          return;
        }
        into.edges.push_back(entity);
        // Only noted here; the directions are asked for later, on the calling thread.
        if (static_cast<CEdge*>(entity)->GetCurve() != nullptr) into.curved.push_back(static_cast<CEdge*>(entity));
      } else if (type == EntityType::kFace) {
        into.faces.push_back(entity);
      } else {
        into.others.push_back(entity);
      }
    }
  });
  EntityPieces edges;
  EntityPieces faces;
  for (const Gathered& part : gathered) {
    // An edge learns its direction along its curve when first asked; asked
    // here, no two threads learn it at once.
    for (const CEdge* edge : part.curved) {
      const CCurve* curve = edge->GetCurve();
      for (const CEdge* end : {curve->GetFirstEdge(), curve->GetLastEdge()})
        if (end != nullptr) end->GetCurveDirection();
    }
    // By now others may hold the entities of earlier parts. The caller reads that list only when
    // the answer is true, so the leftovers do no harm to its passes.
    if (!part.edgesAreEdges) return false;
    edges.emplace_back(part.edges);
    faces.emplace_back(part.faces);
    // Parts are joined in order, so the others keep the sequence they had in the element list.
    others.insert(others.end(), part.others.begin(), part.others.end());
  }
  return ValidityNumbering::SettleInParallel(context, {edges, faces});
}

// A missing end counts as not belonging, which makes a relationship with a null end invalid.
bool BelongsTo(const CEntity* entity, const CComponent* component) {
  return entity != nullptr && entity->GetParent() == component;
}

// The preconditions both id checks share.
bool TakesIdCheck(const CPIDManager* manager, const CEntity* entity) {
  // An entity that fails any of these tests is answered as valid by both checks and keeps the id
  // it has.
  return manager != nullptr && entity != nullptr && entity->GetRuntimeId() > 0 && !entity->IsErased() &&
         entity->TakesPersistentId();
}

}  // namespace component_validity_detail

// Runs from the component's own state to its contents: base check, relationships, section plane,
// entities, then the class of the definition list. Fixable findings are combined and the run goes
// on, while a fatal one returns at once and makes this component fatal too.
int CComponent::CheckValidity(int mode, ValidityContext* context) {
  namespace detail = component_validity_detail;
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCComponent, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);

    // Outside kReport mode the bad relationships are already gone when this returns false, so what
    // is left is to record the fix or count the finding as fixable.
    if (!CheckRelationships(mode)) {
      ValidityLog::AppendMessage("Some invalid component relationships were found");
      if (!ValidityCheck::ReportFixed(mode)) result = CombineValidityResults(result, ValidityResult::kFixable);
    }

    if (activeSectionPlane_ != nullptr && !entities_.Contains(activeSectionPlane_)) {
      ValidityLog::AppendMessage("The active section plane for %s is not valid\n", GetDisplayName());
      // The plane may be a live entity of another component: only the
      // reference goes.
      if (ValidityCheck::ReportFixed(mode)) {
        SetActiveSectionPlane(nullptr);
      } else {
        result = CombineValidityResults(result, ValidityResult::kFixable);
      }
    }

    std::vector<CEntity*> others;
    const bool settled = detail::SettleEdgesAndFaces(this, context, others);
    for (detail::Pass pass : {detail::Pass::kEdges, detail::Pass::kFaces, detail::Pass::kOthers}) {
      if (settled && pass != detail::Pass::kOthers) continue;
      // Moving from others is sound because a settled run skips the first two passes and gets here
      // once.
      const std::vector<CEntity*> entities = settled ? std::move(others) : detail::CollectPass(this, pass);
      for (CEntity* entity : entities) {
        // Tested before anything else, because EraseEntity below is given the entity through an
        // unchecked cast to CDrawingElement.
        if (entity == nullptr || !entity->IsKindOf(&CDrawingElement::classCDrawingElement)) {
          ValidityLog::AppendMessage("Entity %s should be a %s but it is not\n",
                                     entity != nullptr ? entity->GetDisplayName() : mirova::utils::mirova_ustring(),
                                     mirova::utils::mirova_ustring(u"CDrawingElement"));
          if (entity != nullptr) ValidityNumbering::Report(entity, ValidityResult::kFatal, context);
          return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
        }
        // Without a context only the class test above is made; the entities' own checks do not
        // run.
        if (context == nullptr) continue;
        const int answer = entity->CheckValidity(mode, context);
        if (answer == ValidityResult::kFatal) return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
        // An unusable entity is erased in kRepair mode and then leaves the result as it was. In
        // other modes it stays and the component is reported as fixable.
        if (answer == ValidityResult::kUnusable) {
          ValidityLog::AppendMessage("Entity %s should be erased", entity->GetDisplayName());
          if (mode == ValidityMode::kRepair) {
            ValidityLog::AppendMessage(" - done\n");
            EraseEntity(static_cast<CDrawingElement*>(entity));
          } else {
            result = CombineValidityResults(result, ValidityResult::kFixable);
          }
        } else if (answer == ValidityResult::kFixable) {
          result = CombineValidityResults(result, ValidityResult::kFixable);
        }
      }
    }

    if (definitions_ != nullptr && !definitions_->IsKindOf(&CDefinitionList::classCDefinitionList)) {
      ValidityLog::AppendMessage("The definition list for %s is not a CDefinitionList\n", GetDisplayName());
      ValidityNumbering::Report(definitions_, ValidityResult::kFatal, context);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
  } catch (...) {
    // Anything thrown by a nested check ends here as a fatal result for this component, so the
    // exception does not reach the caller.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
  }
  // A definition's own check goes on and reports for it.
  if (result == ValidityResult::kValid && GetType() != EntityType::kComponent) return result;
  return ValidityNumbering::Report(this, result, context);
}

// False means that bad relationships were found here or in a listed definition, even if they have
// since been removed. Each mode except kReport removes them.
bool CComponent::CheckRelationships(int mode) {
  namespace detail = component_validity_detail;
  bool valid = true;
  if (relationships_ != nullptr && relationships_->Count() != 0) {
    // Gathered first and removed after the loop, since removing during it would shift the indexes
    // still to be visited.
    std::vector<CRelationship*> invalid;
    for (int index = 0; index < relationships_->Count(); ++index) {
      auto* relationship = static_cast<CRelationship*>(relationships_->GetAt(static_cast<unsigned>(index)));
      if (relationship == nullptr) continue;
      if (!detail::BelongsTo(relationship->GetFirst(), this) || !detail::BelongsTo(relationship->GetSecond(), this))
        invalid.push_back(relationship);
    }
    valid = invalid.empty();
    if (mode != ValidityMode::kReport)
      for (CRelationship* relationship : invalid) RemoveRelationship(relationship);
  }
  // Loops over a copy, so a change to the definition list during the nested checks cannot
  // invalidate the iteration. A failure does not end the loop; later definitions are still
  // checked.
  if (definitions_ != nullptr)
    for (CComponentDefinition* definition : std::vector<CComponentDefinition*>(definitions_->GetDefinitions()))
      if (definition != nullptr && !definition->CheckRelationships(mode)) valid = false;
  return valid;
}

// The result tells whether all was in order beforehand: false after a run that removed something,
// true only if there was nothing to remove.
bool CComponent::FixRelationships() { return CheckRelationships(ValidityMode::kRepair); }

// Faces are listed before any is split, because splitting changes the entity set being walked.
// Returns true if at least one face had to be split.
bool CComponent::RepairNonPlanarFacesHere() {
  std::vector<CFace*> lifted;
  entities_.ForEach([&](CDrawingElement* entity) {
    if (entity->GetType() != EntityType::kFace) return;
    auto* face = static_cast<CFace*>(entity);
    // Three corners always share a plane, so triangles are passed over; a face with four edges and
    // one raised corner is listed.
    if (face->GetEdgeCount() > 3 && !face->AllVerticesOnPlane(nullptr)) lifted.push_back(face);
  });
  for (CFace* face : lifted) {
    // The name is taken before the split, and the face is not touched again after it.
    const mirova::utils::mirova_ustring name = face->GetDisplayName();
    std::vector<CFace*> newFaces;
    std::vector<CEdge*> newEdges;
    face->Triangulate(this, nullptr, newFaces, &newEdges, false);
    ValidityLog::AppendMessage("Non planar %s split into %d faces and %d edges\n", name,
                               static_cast<int>(newFaces.size()), static_cast<int>(newEdges.size()));
    for (CFace* piece : newFaces) piece->RecomputePlane(nullptr, true);
  }
  return !lifted.empty();
}

// The call stands before the assignment to found, so each definition is repaired even when an
// earlier one has already made the answer true.
bool CComponent::RepairNonPlanarFaces() {
  bool found = RepairNonPlanarFacesHere();
  if (definitions_ != nullptr)
    for (CComponentDefinition* definition : std::vector<CComponentDefinition*>(definitions_->GetDefinitions()))
      if (definition != nullptr && definition->RepairNonPlanarFaces()) found = true;
  return found;
}

// The map must be the same one throughout a run, as it remembers who first held each id. If A and
// B both carry 7, A keeps it and B is reported; in kRepair mode B gets another id, say 12, which
// is then entered for B.
int CheckPersistentIdUnique(int mode, ValidityContext* context, CPIDManager* manager,
                            std::map<uint64_t, CEntity*>& seen, CEntity* entity) {
  if (!component_validity_detail::TakesIdCheck(manager, entity)) return ValidityResult::kValid;
  const auto [holder, inserted] = seen.emplace(entity->GetPersistentId(), entity);
  // Meeting the same entity twice is not a duplicate.
  if (inserted || holder->second == entity) return ValidityResult::kValid;
  ValidityLog::AppendMessage("Entity %s has a duplicated persistent id", entity->GetDisplayName());
  if (mode != ValidityMode::kRepair) return ValidityNumbering::Report(entity, ValidityResult::kFixable, context);
  entity->NotifyChanged(true);
  // A reassigned id may itself be in the map already, so it is tried again, up to a bound that
  // keeps the loop finite.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    manager->ReassignPersistentId(entity);
    // One step both tests the new id and claims it, so a later entity with that id is seen as the
    // duplicate.
    if (seen.emplace(entity->GetPersistentId(), entity).second) {
      // Told only once an unused id was found.
      ValidityCheck::ReportFixed(mode);
      return ValidityNumbering::Report(entity, ValidityResult::kValid, context);
    }
  }
  // No free id: the line ends without the claim of a fix.
  ValidityLog::AppendText(u"\n");
  return ValidityNumbering::Report(entity, ValidityResult::kFixable, context);
}

// Accepts ids from 1 up to one below the manager's next id. With a next id of 50, 49 passes, while
// 50 and 0 are reported.
int CheckPersistentIdRange(int mode, ValidityContext* context, CPIDManager* manager, CEntity* entity) {
  if (!component_validity_detail::TakesIdCheck(manager, entity)) return ValidityResult::kValid;
  const uint64_t id = entity->GetPersistentId();
  if (id == 0) {
    ValidityLog::AppendMessage("Entity %s is missing a persistent id", entity->GetDisplayName());
  } else if (id >= manager->GetNextId()) {
    ValidityLog::AppendMessage("Entity %s has an out of range persistent id", entity->GetDisplayName());
  } else {
    return ValidityResult::kValid;
  }
  // When the mode does not allow a fix, the id stays as it is and the entity is reported as
  // fixable.
  if (!ValidityCheck::ReportFixed(mode)) return ValidityNumbering::Report(entity, ValidityResult::kFixable, context);
  entity->NotifyChanged(true);
  // No map of seen ids is consulted here; finding clashes is the work of CheckPersistentIdUnique.
  manager->ReassignPersistentId(entity);
  return ValidityNumbering::Report(entity, ValidityResult::kValid, context);
}
