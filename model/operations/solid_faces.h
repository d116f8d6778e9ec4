// The per-face working state of the solid operations (operand class, visit
// mark, orientation flag) and the solid checks and operand orders they share.
// The component-level steps are CComponent members (declared there, defined
// in solid_faces.cpp); what works on sets of instances lives here.
#pragma once

#include <cstdint>
#include <vector>

namespace mirova::geometry {
class CTransform;
}  // namespace mirova::geometry
class CComponent;
class CComponentInstance;
class CEntitySet;
class CFace;
class CSelectionSet;
class IEntityIterator;

// Operand classes kept in the face's display-flag bits 7 to 9; the merge
// leaves 3 or 6 on what remains of two coincident coplanar faces
// (MergedFaceClass, merge_controller.h).
namespace SolidFaceClass {
inline constexpr unsigned kNone = 0;
inline constexpr unsigned kFirstOperand = 4;
inline constexpr unsigned kSecondOperand = 5;
}  // namespace SolidFaceClass

// Working state only: none of these records a change or posts a notice.
unsigned GetSolidFaceClass(const CFace* face);
void SetSolidFaceClass(CFace* face, unsigned faceClass);
// The face's outward normal is its plane normal when set, the negated one
// when clear.
bool GetSolidOrientationFlag(const CFace* face);
void SetSolidOrientationFlag(CFace* face, bool on);

// A third of the sum of area times the plane's constant (negated for a set
// orientation flag) over the faces: the enclosed volume when the flagged
// normals point outward, its negative when inward.
double SolidSignedVolume(const std::vector<CFace*>& faces);
// Erases the face from the component, then the edges it left with no use
// (gathered first, so that an edge another face still uses stays), their
// curves dissolved first; healEdges lets coplanar faces around an edge
// merge as it goes.
void EraseSolidFace(CComponent* component, CFace* face, bool healEdges);

// The solid instances of a selection. Any member that is no instance, group
// or image makes it 0. With singleContainer the selection must be one
// instance whose definition holds only solid instances (their number).
// honourCurrent lets the selection's designated instance count although it
// is locked.
unsigned CountSolidInstances(CSelectionSet& set, bool singleContainer, bool honourCurrent);
// The looser count: members that are no instances are skipped; with
// singleContainer the first instance decides, its definition counting only
// when every entity in it is a solid instance.
unsigned CountSolids(CEntitySet& set, bool singleContainer);
// The instances of the iterator nearest first, by their bounds' minimum
// corner from the minimum corner of all their bounds (the first met wins a
// tie). False, with nothing written, when anything else comes up.
bool GatherOperandsByDistance(IEntityIterator* iterator, std::vector<CComponentInstance*>& out);
// Moves the set's entities by the inverse of the transform; nothing for the
// identity.
void TransformSetToLocal(const mirova::geometry::CTransform& transform, CEntitySet& set);
