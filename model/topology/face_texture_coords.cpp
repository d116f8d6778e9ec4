/*
 * Keeps the texture mappings of a face's front and back sides as an attribute attached to the
 * face. Each side holds a matrix, an optional projection direction, pins and flags that tell which
 * of these are set; coordinates are measured in a reference plane, either the face's own or one
 * across the projection. The static functions solve a matrix from point pairs and find or create
 * the attribute to store it in, while the instance setters announce a change before making it.
 * When the face moves, TransformMappings must be given the plane from before the move. Reading and
 * writing have to keep the same field order.
 */
#include "model/topology/face_texture_coords.h"

#include <memory>
#include <utility>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/operations/texture_pin_set.h"
#include "model/topology/face.h"

using mirova::TexturePin;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;

// The 4 is the class version written with new records; ReadMappings branches on it, so a new
// stored field needs a higher number and a branch of its own.
MIROVA_IMPLEMENT_SERIAL(CFaceTextureCoords, CAttribute, mirova::mfc::CRuntimeClass::kVersionable | 4)

namespace {

// The solver's tolerance for collinear and degenerate pins.
constexpr double kPinTolerance = 1e-10;
// One stored pin: texture point and plane point, two doubles each.
constexpr uint64_t kPinBytes = 32;

// Compares exactly, without a tolerance: a very short vector still counts as a direction.
bool FaceTextureCoordsIsZero(const CVector3d& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

double FaceTextureCoordsDot(const CUnitVector3d& u, const CPoint3d& p) { return u.x * p.x + u.y * p.y + u.z * p.z; }

// The plane a side's coordinates live in: the face's, or one across the
// projection direction through the face plane's point nearest the origin.
CPlane3d ReferencePlane(const FaceTextureMapping& side, const CPlane3d& plane) {
  // Both tests are needed, since a zero vector has no direction to serve as a normal even when the
  // flag is set.
  if ((side.GetFlags() & FaceTextureMapping::kProjectionSet) == 0 || FaceTextureCoordsIsZero(side.GetProjection())) return plane;
  return CPlane3d(plane.GetPointOnPlane(), CUnitVector3d(side.GetProjection()));
}

// Rows (x axis, 0), (y axis, 0), (normal, d), (0, 0, 0, 1): a world point to
// the plane's coordinates, the third being its height above the plane.
CMatrix4x4 ToPlaneCoordinates(const CPlane3d& plane) {
  const CUnitVector3d n = plane.GetNormal();
  CUnitVector3d x, y;
  // FromPlaneCoordinates must get its axes by the same call, or the two matrices would no longer
  // undo each other.
  CUnitVector3d::GetArbitraryAxes(n, x, y);
  const double rows[3][4] = {{x.x, x.y, x.z, 0.0}, {y.x, y.y, y.z, 0.0}, {n.x, n.y, n.z, plane.d}};
  CMatrix4x4 m;
  // Entries are stored column by column, so row r, column c sits at 4c + r; the plane's d, in row
  // 2 and column 3, lands at index 14. For the plane z = 2, d is -2 and a point at z = 2 gets
  // height 0.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) m.a[4 * c + r] = rows[r][c];
  return m;
}

// The inverse of ToPlaneCoordinates: the axes are orthonormal, so the
// columns are the axes and the normal's foot -d n.
CMatrix4x4 FromPlaneCoordinates(const CPlane3d& plane) {
  const CUnitVector3d n = plane.GetNormal();
  CUnitVector3d x, y;
  CUnitVector3d::GetArbitraryAxes(n, x, y);
  // The last column is where the plane's own origin lies in the world. For the plane z = 2, with d
  // = -2 and normal (0, 0, 1), it is (0, 0, 2).
  const double columns[4][4] = {
      {x.x, x.y, x.z, 0.0}, {y.x, y.y, y.z, 0.0}, {n.x, n.y, n.z, 0.0}, {-plane.d * n.x, -plane.d * n.y, -plane.d * n.z, 1.0}};
  CMatrix4x4 m;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.a[4 * c + r] = columns[c][r];
  return m;
}

CMatrix4x4 AsMatrix4x4(const CTransform& transform) {
  CMatrix4x4 m;
  transform.GetColumnMajor(m.a);
  return m;
}

// Carries one side through the move; `plane` is the face's before it.
void TransformSide(FaceTextureMapping& side, const CTransform& transform, const CPlane3d& plane) {
  // Must be worked out before the projection is changed further down, because the matrix and pins
  // are still expressed in the plane of the old direction.
  const CPlane3d before = ReferencePlane(side, plane);
  if ((side.GetFlags() & FaceTextureMapping::kMatrixSet) != 0) {
    const CPlane3d after = transform.TransformPlane(before);
    // Old plane coordinates to new ones: the inverse of new-to-old, built
    // directly so that the move itself never needs inverting.
    CMatrix4x4 world, toNew;
    // Multiply puts the product in its first argument. Read from right to left, the steps are old
    // plane to world, the move, then world to new plane.
    AsMatrix4x4(transform).Multiply(world, FromPlaneCoordinates(before));
    ToPlaneCoordinates(after).Multiply(toNew, world);
    CMatrix4x4 carried;
    // The side's matrix yields plane coordinates, so the carry is applied on its left and the
    // texture end of the mapping stays as it was.
    toNew.Multiply(carried, CMatrix4x4::FromMatrix3x3(side.GetMatrix()));
    std::vector<TexturePin> pins = side.GetPins();
    for (TexturePin& pin : pins) {
      // Pins lie in the plane, hence the height of 0. Where the plane's axes run along x and y, a
      // move by (5, 0, 0) takes a pin from (1, 2) to (6, 2). A w of 0 has no finite point, so that
      // pin is left alone.
      mirova::geometry::CHomogeneous4d p{pin.modelPoint.x, pin.modelPoint.y, 0.0, 1.0};
      toNew.TransformInPlace(p);
      if (p.w != 0.0) pin.modelPoint = CPoint2d(p.x / p.w, p.y / p.w);
    }
    side.SetMatrix(CMatrix3x3::FromMatrix4x4(carried), true);
    side.SetPins(pins);
  }
  if ((side.GetFlags() & FaceTextureMapping::kProjectionSet) != 0) {
    CVector3d direction = transform.TransformVector(side.GetProjection());
    // A move that scales would change the direction's length: (0, 0, 1) scaled by 2 becomes (0, 0,
    // 2) and is brought back to (0, 0, 1).
    direction.Normalize();
    side.SetProjection(direction, true);
  }
}

// The count goes first, then four doubles for each pin in the order ReadPins expects.
void WritePins(CArchive& archive, const std::vector<TexturePin>& pins) {
  archive << static_cast<int32_t>(pins.size());
  for (const TexturePin& pin : pins)
    archive << pin.texturePoint.x << pin.texturePoint.y << pin.modelPoint.x << pin.modelPoint.y;
}

std::vector<TexturePin> ReadPins(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  // The count is checked before memory is set aside, so a damaged record fails cleanly instead of
  // asking for a huge vector. A count of 3 needs 96 bytes to be left in the archive.
  if (count < 0) archive.ThrowException(CArchiveException::genericException);
  archive.CheckAvailable(static_cast<uint64_t>(count), kPinBytes);
  std::vector<TexturePin> pins(static_cast<size_t>(count));
  for (TexturePin& pin : pins)
    archive >> pin.texturePoint.x >> pin.texturePoint.y >> pin.modelPoint.x >> pin.modelPoint.y;
  return pins;
}

// What the flags of records older than class version 4 mean.
uint32_t DerivedFlags(const FaceTextureMapping& side) {
  uint32_t flags = 0;
  if (!side.GetMatrix().IsIdentity()) flags |= FaceTextureMapping::kMatrixSet;
  if (!FaceTextureCoordsIsZero(side.GetProjection())) flags |= FaceTextureMapping::kProjectionSet;
  return flags;
}

}  // namespace

CFaceTextureCoords::CFaceTextureCoords(const CFaceTextureCoords& source)
    : CAttribute(source), front_(source.front_), back_(source.back_) {}

void CFaceTextureCoords::Serialize(CArchive& archive) {
  CAttribute::Serialize(archive);
  if (archive.IsStoring()) {
    // When the target file version fails this test, only the base class part is written.
    if (!IsVersionAtLeast4(GetSaveFileVersion())) return;
    archive << front_.GetMatrix() << front_.GetProjection() << back_.GetMatrix() << back_.GetProjection();
    WritePins(archive, front_.GetPins());
    WritePins(archive, back_.GetPins());
    archive << static_cast<int32_t>(front_.GetFlags()) << static_cast<int32_t>(back_.GetFlags());
    return;
  }
  try {
    ReadMappings(archive);
  } catch (...) {
    DiscardAttributesOfFailedRead();
    throw;
  }
}

void CFaceTextureCoords::ReadMappings(CArchive& archive) {
  // Each version added fields at the end: 0 has the front matrix, 1 adds the front projection, 2
  // the back matrix and projection, 3 the pins of both sides, 4 the flags. A version 2 record thus
  // supplies two matrices and two projections, and its flags are derived.
  const uint32_t version = GetClassVersion(&classCFaceTextureCoords);
  CMatrix3x3 frontMatrix, backMatrix;
  CVector3d frontProjection, backProjection;
  archive >> frontMatrix;
  if (version >= 1) archive >> frontProjection;
  if (version >= 2) archive >> backMatrix >> backProjection;
  // Starting from the present pins means that a record too old to hold pins leaves them unchanged.
  std::vector<TexturePin> frontPins = front_.GetPins(), backPins = back_.GetPins();
  if (version >= 3) {
    frontPins = ReadPins(archive);
    backPins = ReadPins(archive);
  }
  int32_t frontFlags = 0, backFlags = 0;
  if (version >= 4) archive >> frontFlags >> backFlags;
  // Everything is read before anything is stored.
  front_.SetMatrix(frontMatrix, false);
  back_.SetMatrix(backMatrix, false);
  front_.SetProjection(frontProjection, false);
  back_.SetProjection(backProjection, false);
  front_.SetPins(frontPins);
  back_.SetPins(backPins);
  // Flags come last: DerivedFlags looks at the matrix and projection just stored, and stored flags
  // must replace whatever the setters left.
  front_.SetFlags(version >= 4 ? static_cast<uint32_t>(frontFlags) : DerivedFlags(front_));
  back_.SetFlags(version >= 4 ? static_cast<uint32_t>(backFlags) : DerivedFlags(back_));
}

// Goes through the copy constructor, so the base state and the pins come along, unlike in
// CloneDeep.
CEntity* CFaceTextureCoords::Clone() { return new CFaceTextureCoords(*this); }

// The cast checks nothing, so the other entity must be of this same class.
void CFaceTextureCoords::Swap(CEntity* other) {
  CAttribute::Swap(other);
  auto* coords = static_cast<CFaceTextureCoords*>(other);
  std::swap(front_, coords->front_);
  std::swap(back_, coords->back_);
}

// Settled objects return at once with the result already found. Otherwise the base class is
// checked first and a failure there ends the check. An exception becomes a fatal result instead of
// reaching the caller.
int CFaceTextureCoords::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCFaceTextureCoords, context, result)) return result;
    result = CAttribute::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // The mappings themselves are not examined in the after-load mode; only the base class check
    // runs then.
    if (mode != ValidityMode::kAfterLoad) {
      const bool frontValid = front_.IsValid(), backValid = back_.IsValid();
      if (!frontValid || !backValid) {
        ValidityLog::AppendMessage("The front or back texture coordinates for %s is not valid", GetDisplayName());
        // The repair is passed as a callback, so whether it runs is decided by the mode. It resets
        // only the sides found invalid and leaves a good one as it is.
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          if (!frontValid) front_.Reset();
          if (!backValid) back_.Reset();
        });
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

int CFaceTextureCoords::GetType() const { return EntityType::kFaceTextureCoords; }

CAttribute* CFaceTextureCoords::CloneDeep() {
  // Not the copy constructor: that one shares this attribute's own container,
  // which a copy living on another entity must not.
  auto* copy = new CFaceTextureCoords;
  copy->front_ = front_;
  copy->back_ = back_;
  copy->SetUseCountQuietly(GetUseCount());
  copy->SetPersistent(GetPersistent());
  // The sides were copied whole, so the pins are dropped afterwards; matrix, projection and flags
  // stay.
  copy->ClearFrontPins();
  copy->ClearBackPins();
  return copy;
}

CFaceTextureCoords* CFaceTextureCoords::FromEntity(const CEntity* entity) {
  if (entity == nullptr) return nullptr;
  CAttribute* attribute = entity->FindAttributeOfType(EntityType::kFaceTextureCoords);
  if (attribute == nullptr || attribute->GetType() != EntityType::kFaceTextureCoords) return nullptr;
  return dynamic_cast<CFaceTextureCoords*>(attribute);
}

// The attribute's parent is a container and the container's parent is the face, so two steps up
// are needed. A detached attribute, or one on another kind of entity, gives null.
CFace* CFaceTextureCoords::GetFace() const {
  const CEntity* container = GetParent();
  CEntity* holder = container != nullptr ? container->GetParent() : nullptr;
  if (holder == nullptr || holder->GetType() != EntityType::kFace) return nullptr;
  return dynamic_cast<CFace*>(holder);
}

void CFaceTextureCoords::SetSideMapping(bool front, const FaceTextureMapping& mapping) {
  NotifyChanged(true);
  Side(front) = mapping;
}

void CFaceTextureCoords::SetSideMatrix(bool front, const CMatrix3x3& matrix) {
  NotifyChanged(true);
  Side(front).SetMatrix(matrix, true);
}

void CFaceTextureCoords::SetSideProjection(bool front, const CVector3d& direction, bool set) {
  const FaceTextureMapping& side = Side(front);
  const bool isSet = (side.GetFlags() & FaceTextureMapping::kProjectionSet) != 0;
  // Nothing is announced when both the direction and its flag stay the same, so repeated calls
  // don't mark the model as changed.
  if (side.GetProjection() == direction && isSet == set) return;
  NotifyChanged(true);
  Side(front).SetProjection(direction, set);
}

void CFaceTextureCoords::SetSidePins(bool front, const std::vector<TexturePin>& pins) {
  NotifyChanged(true);
  Side(front).SetPins(pins);
}

void CFaceTextureCoords::ResetSide(bool front) {
  NotifyChanged(true);
  Side(front).Reset();
}

void CFaceTextureCoords::ClearSidePins(bool front) {
  NotifyChanged(true);
  Side(front).ClearPins();
}

void CFaceTextureCoords::SwapSides() {
  NotifyChanged(true);
  std::swap(front_, back_);
}

void CFaceTextureCoords::ComposeSideMatrix(bool front, const CMatrix3x3& matrix) {
  FaceTextureMapping& side = Side(front);
  // An empty side has no mapping to compose with, and an identity would change nothing, so neither
  // is announced as a change.
  if (side.IsEmpty() || matrix.IsIdentity()) return;
  NotifyChanged(true);
  // side x matrix, normalised as affine.
  side.SetMatrix(matrix.Concatenate(side.GetMatrix()), true);
}

CFaceTextureCoords* CFaceTextureCoords::SetSideMapping(CEntity* entity, bool front, const FaceTextureMapping& mapping) {
  if (entity == nullptr) return nullptr;
  CFaceTextureCoords* coords = FromEntity(entity);
  if (coords == nullptr) {
    coords = new CFaceTextureCoords;
    // If the entity refuses the attribute it doesn't take it over, so the new object is erased
    // here and null tells the caller that nothing was stored.
    if (entity->AddAttribute(coords) < 0) {
      coords->Erase();
      return nullptr;
    }
  }
  coords->SetSideMapping(front, mapping);
  return coords;
}

void CFaceTextureCoords::RemoveSideMapping(CFace* face, bool front) {
  CFaceTextureCoords* coords = FromEntity(face);
  // FromEntity answers null for a null face, so this check covers that case too.
  if (coords == nullptr) return;
  coords->ResetSide(front);
  // The attribute goes only when neither side has anything left; clearing the front keeps a mapped
  // back in place.
  if (coords->IsEmpty()) face->RemoveAttribute(coords);
}

// Takes one to four pairs of a point and its texture position, solves the matrix that links them
// and stores it for one side. All checks and the solving come before the face is touched, so a
// false result leaves its material and mapping unchanged.
bool CFaceTextureCoords::PositionMaterial(CFace* face, CMaterial* material, bool front, int count,
                                          const CPoint3d* points, const CPoint2d* uvs,
                                          const TextureProjectionDirection* projection) {
  if (face == nullptr || material == nullptr || count < 1 || count > 4 || points == nullptr || uvs == nullptr) {
    return false;
  }
  const CTexture* texture = material->GetTexture();
  if (texture == nullptr) return false;
  const bool projected = projection != nullptr && projection->set;
  CVector3d direction;
  if (projected) {
    direction = projection->direction;
    // A direction of zero length can't be normalised and fails here, before it could serve as a
    // normal.
    if (!direction.Normalize()) return false;
  }
  // Plane coordinates: the dot products with the plane's axes, the same as
  // coordinates in the frame at the plane's point nearest the origin.
  const CUnitVector3d normal = projected ? CUnitVector3d(direction) : face->GetNormal();
  CUnitVector3d xAxis, yAxis;
  CUnitVector3d::GetArbitraryAxes(normal, xAxis, yAxis);
  mirova::TexturePinSet pins;
  for (int i = 0; i < count; ++i) {
    // Texture positions are scaled to the texture's size before solving: with an x scale of 2, a u
    // of 0.5 becomes 1.
    pins.pins.push_back({CPoint2d(texture->GetXScale() * uvs[i].x, texture->GetYScale() * uvs[i].y),
                         CPoint2d(FaceTextureCoordsDot(xAxis, points[i]), FaceTextureCoordsDot(yAxis, points[i]))});
  }
  CMatrix3x3 matrix;
  if (!pins.Solve(count, kPinTolerance, matrix)) return false;

  if (front) {
    face->SetMaterial(material);
  } else {
    face->SetBackMaterial(material);
  }
  // The pins served only to solve the matrix; they are not put in the stored mapping, which also
  // replaces the side's earlier pins.
  FaceTextureMapping mapping;
  mapping.SetMatrix(matrix, true);
  if (projected) mapping.SetProjection(direction, true);
  SetSideMapping(face, front, mapping);
  return true;
}

// Drapes one texture over all faces in the container by projecting it along z. The corners' x and
// y serve as plane coordinates and their z is ignored, so a single matrix, solved once, fits faces
// at different heights and slopes.
bool CFaceTextureCoords::ApplyMaterialToFaces(IEntityContainer* container, CMaterial* material,
                                              const CPoint3d corners[4], const CPoint2d uvs[4]) {
  if (container == nullptr || material == nullptr || material->GetTexture() == nullptr) return false;
  const CTexture* texture = material->GetTexture();
  mirova::TexturePinSet pins;
  for (int i = 0; i < 4; ++i) {
    pins.pins.push_back({CPoint2d(texture->GetXScale() * uvs[i].x, texture->GetYScale() * uvs[i].y),
                         CPoint2d(corners[i].x, corners[i].y)});
  }
  CMatrix3x3 matrix;
  if (!pins.Solve(4, kPinTolerance, matrix)) return false;
  FaceTextureMapping mapping;
  mapping.SetMatrix(matrix, true);
  mapping.SetProjection(CVector3d(0, 0, 1), true);
  std::unique_ptr<IEntityIterator> entities(container->NewIterator());
  CEntity* entity = nullptr;
  while (entities->Next(entity)) {
    // Only faces that the container's iterator yields are mapped, and only their front sides;
    // other entities are passed over.
    if (entity == nullptr || entity->GetType() != EntityType::kFace) continue;
    auto* face = static_cast<CFace*>(entity);
    face->SetMaterial(material);
    SetSideMapping(face, true, mapping);
  }
  return true;
}

// Expects the face's plane as it was before the move, since the stored coordinates belong to it.
// With no flags on either side there is nothing to carry, and no change is announced.
void CFaceTextureCoords::TransformMappings(const CTransform& transform, const CPlane3d& plane) {
  if (front_.GetFlags() == 0 && back_.GetFlags() == 0) return;
  NotifyChanged(true);
  if (front_.GetFlags() != 0) TransformSide(front_, transform, plane);
  if (back_.GetFlags() != 0) TransformSide(back_, transform, plane);
}

CArchive& operator>>(CArchive& archive, CFaceTextureCoords*& coords) {
  // The class handed to ReadObject states what is expected; the cast itself checks nothing.
  coords = static_cast<CFaceTextureCoords*>(archive.ReadObject(&CFaceTextureCoords::classCFaceTextureCoords));
  return archive;
}
