// The solid operations on component instances: intersection, union and
// difference of solids, the outer shell of solids or of loose faces. Each
// builds a new group from private copies of its operands, which it
// consumes. Between two operations the object holds only freed state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "model/operations/boolean.h"

namespace mirova::geometry {
class CTransform;
}  // namespace mirova::geometry
class BoolShellGroup;
class CComponent;
class CComponentInstance;
class CEntitySet;
class CVellomarModel;
class IDesignView;

class CBoolSolid : public CBoolean {
 public:
  CBoolSolid() = default;
  CBoolSolid(const CBoolSolid&) = delete;
  CBoolSolid& operator=(const CBoolSolid&) = delete;
  ~CBoolSolid() override;

  // --- the operations (bool_solid_operations.cpp) ---------------------------
  // The view only goes on to the explode of the operands. Every operation
  // returns the result instance, or null: operands that are no solids (a
  // locked one counts as none, except the second of kIntersectInPlace) and
  // an operand given twice change nothing; a later failure leaves the result group, and what the
  // earlier steps put in it, in the model. Callers that want a failure
  // undone run the operation inside an undo operation.
  //
  // The operands pair by pair in vector order, by the code of
  // BooleanOperation: the result of a pair is the first operand of the
  // next. Results of kIntersect and kUnion are moved so that their bounds
  // start at the definition's origin, those of kDifference and
  // kIntersectInPlace into the first operand's frame; the moving keeps the
  // result where it was (the instance takes the opposite placement).
  CComponentInstance* Combine(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                              const std::vector<CComponentInstance*>& operands, int32_t operation, IDesignView* view);
  // One step into result: imprint, orient by the code, pour both in (the
  // first only on the first step), keep what the code keeps.
  CComponentInstance* CombinePair(CComponentInstance* result, CComponentInstance* a, CComponentInstance* b,
                                  int32_t operation, IDesignView* view);
  // The surface of the operands that can be reached from outside, moved to
  // start at the definition's origin.
  CComponentInstance* OuterShell(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                                 const std::vector<CComponentInstance*>& operands, IDesignView* view);
  CComponentInstance* OuterShellPair(CComponentInstance* result, CComponentInstance* a, CComponentInstance* b,
                                     bool moveFirst, IDesignView* view);
  // The result's faces cut where they pass through each other, then its
  // outer surface kept.
  CComponentInstance* OuterShellSelf(CComponentInstance* result);
  // The set's faces (with their edges) and instances, exploded, moved into a
  // new group and cut down to their outer surface; the group is placed by
  // the active edit transform. Null for an empty set.
  CComponentInstance* OuterShellOfEntities(CVellomarModel* model, const mirova::utils::mirova_ustring& name,
                                           CEntitySet& set, IDesignView* view);
  // A private definition holding the instance's geometry in the frame of
  // the edit transform, the annotations on it detached, its separate
  // shells united into one solid. Null when no copy could be made.
  CComponentInstance* PrepareOperand(IDesignView* view, CVellomarModel* model,
                                     const mirova::geometry::CTransform& edit, CComponentInstance* instance);
  // A new group definition of a unique name; its instance, of the name as
  // given, in parent.
  CComponentInstance* CreateResultGroup(CVellomarModel* model, CComponent* parent,
                                        const mirova::utils::mirova_ustring& name);
  // Texts and dimensions outside the definition that hang on its entities
  // become fixed points where they are.
  void DetachAnnotations(CVellomarModel* model, CComponent* definition);
  // Removes the operands' private definitions from the list and erases
  // them; one an instance still places (an operand that never reached the
  // result) stays.
  void EraseTemporaryDefinitions(CVellomarModel* model);
  void MergeResultFaces();

  // --- shell groups (bool_solid.cpp) -----------------------------------------
  // Clears the groups and the component's face marks, then grows a group
  // from each face not yet marked, in entity-list order: its first shell
  // from that face, the rest through the junction edges. Answers the number
  // of groups.
  std::size_t BuildShellGroups(CComponent* component);
  // Frees every group and its shells.
  void ClearShellGroups();

  const std::vector<BoolShellGroup*>& GetShellGroups() const { return groups_; }

 private:
  // Removes the operand from its parent, adds it to the result, explodes it
  // there and erases the emptied instance.
  void MoveIntoResult(CComponentInstance* operand, IDesignView* view);

  // The result group's definition during an operation; not owned.
  CComponent* result_ = nullptr;
  // Owned.
  std::vector<BoolShellGroup*> groups_;
  // Never erased by the destructor.
  std::set<CComponent*> temporaries_;
};
