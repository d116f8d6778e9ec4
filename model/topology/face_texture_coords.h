// The attribute a face carries once its texture was positioned explicitly: how
// texture space lies on its front and on its back side.
#pragma once

#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/core/attribute.h"
#include "model/topology/face_texture_mapping.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova::geometry {
class CMatrix3x3;
class CPlane3d;
}  // namespace mirova::geometry
class CFace;
class CMaterial;
class IEntityContainer;

// A direction to project a texture along instead of the face normal; ignored
// unless `set`.
struct TextureProjectionDirection {
  mirova::geometry::CVector3d direction;
  bool set = false;
};

// At most one per face. Each mutator records the change on the attribute
// before it stores anything; the face drops the attribute once both sides
// are empty again.
class CFaceTextureCoords : public CAttribute {
  MIROVA_DECLARE_DYNCREATE(CFaceTextureCoords)

 public:
  CFaceTextureCoords() = default;
  // Both sides with their pins; the use count and the persistence flag too.
  CFaceTextureCoords(const CFaceTextureCoords& source);

  // Generations before 4 keep only the attribute part; older class versions
  // lack later fields, and their flags follow from what they hold.
  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  // Outside the reduced mode, a side that fails FaceTextureMapping::IsValid
  // is reported, and reset when repairing.
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // The copy another entity receives: pins stay behind, as they belong to
  // where this face's vertices are.
  CAttribute* CloneDeep() override;

  // The entity's attribute of this type, or null (also for null).
  static CFaceTextureCoords* FromEntity(const CEntity* entity);
  // The face whose attribute container holds this; null elsewhere.
  CFace* GetFace() const;

  const FaceTextureMapping& GetFrontMapping() const { return front_; }
  const FaceTextureMapping& GetBackMapping() const { return back_; }
  const FaceTextureMapping& GetSide(bool front) const { return front ? front_ : back_; }
  bool IsEmpty() const { return front_.IsEmpty() && back_.IsEmpty(); }
  bool IsSideEmpty(bool front) const { return GetSide(front).IsEmpty(); }

  void SetFrontMapping(const FaceTextureMapping& mapping) { SetSideMapping(true, mapping); }
  void SetBackMapping(const FaceTextureMapping& mapping) { SetSideMapping(false, mapping); }
  // The matrix with its inverse and bit 0.
  void SetFrontMatrix(const mirova::geometry::CMatrix3x3& matrix) { SetSideMatrix(true, matrix); }
  void SetBackMatrix(const mirova::geometry::CMatrix3x3& matrix) { SetSideMatrix(false, matrix); }
  // Nothing when the direction is already stored (within the model
  // tolerance) and bit 1 already says `set`.
  void SetFrontProjection(const mirova::geometry::CVector3d& direction, bool set) {
    SetSideProjection(true, direction, set);
  }
  void SetBackProjection(const mirova::geometry::CVector3d& direction, bool set) {
    SetSideProjection(false, direction, set);
  }
  void SetFrontPins(const std::vector<mirova::TexturePin>& pins) { SetSidePins(true, pins); }
  void SetBackPins(const std::vector<mirova::TexturePin>& pins) { SetSidePins(false, pins); }
  void ResetFront() { ResetSide(true); }
  void ResetBack() { ResetSide(false); }
  void ClearFrontPins() { ClearSidePins(true); }
  void ClearBackPins() { ClearSidePins(false); }
  void SwapSides();
  // side = side x matrix, for a side that holds something and a matrix other
  // than the identity; bit 0 is set.
  void ComposeFrontMatrix(const mirova::geometry::CMatrix3x3& matrix) { ComposeSideMatrix(true, matrix); }
  void ComposeBackMatrix(const mirova::geometry::CMatrix3x3& matrix) { ComposeSideMatrix(false, matrix); }

  void SetSideMapping(bool front, const FaceTextureMapping& mapping);
  void SetSideMatrix(bool front, const mirova::geometry::CMatrix3x3& matrix);
  void SetSideProjection(bool front, const mirova::geometry::CVector3d& direction, bool set);
  void SetSidePins(bool front, const std::vector<mirova::TexturePin>& pins);
  void ResetSide(bool front);
  void ClearSidePins(bool front);
  void ComposeSideMatrix(bool front, const mirova::geometry::CMatrix3x3& matrix);

  // Copies the mapping into one side of the entity's attribute, which is
  // made and added first when missing. Answers the attribute (null for a
  // null entity or a full attribute list).
  static CFaceTextureCoords* SetSideMapping(CEntity* entity, bool front, const FaceTextureMapping& mapping);
  // Resets one side of the face's attribute; the attribute goes once both
  // sides are empty.
  static void RemoveSideMapping(CFace* face, bool front);

  // Places the material's texture on one side of the face so that each of
  // the `count` (1 to 4) model points shows its texture coordinate. False,
  // with nothing changed, for a null face or material, a material without
  // texture, a count outside 1..4, or points the solver rejects.
  static bool PositionMaterial(CFace* face, CMaterial* material, bool front, int count,
                               const mirova::geometry::CPoint3d* points, const mirova::geometry::CPoint2d* uvs,
                               const TextureProjectionDirection* projection);
  // One projective mapping, projected along +z, from four corners (their x
  // and y) and their texture coordinates, given with the material to the
  // front of every face among the container's entities.
  static bool ApplyMaterialToFaces(IEntityContainer* container, CMaterial* material,
                                   const mirova::geometry::CPoint3d corners[4],
                                   const mirova::geometry::CPoint2d uvs[4]);

  // Keeps every point of the face on its texture coordinate while the face
  // moves by `transform`; `plane` is the face's plane before the move.
  void TransformMappings(const mirova::geometry::CTransform& transform, const mirova::geometry::CPlane3d& plane);

 private:
  FaceTextureMapping& Side(bool front) { return front ? front_ : back_; }
  void ReadMappings(mirova::mfc::CArchive& archive);

  FaceTextureMapping front_;
  FaceTextureMapping back_;
};

// An object reference of class CFaceTextureCoords; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CFaceTextureCoords*& coords);
