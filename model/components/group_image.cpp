// What groups and images add to instances: exploding a group, and the flat
// placement, picking flags, material and explode of an image.
#include <cmath>
#include <exception>
#include <memory>
#include <numbers>

#include "common/geometry/line3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/dib.h"
#include "common/utils/feature_switches.h"
#include "common/utils/file_utils.h"
#include "common/serialization/archive.h"
#include "common/utils/path_utils.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/component_controller.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/loop.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::mirova_ustring;

namespace group_image_detail {

// The checks of both classes: their own class first, then the instance's.
template <class Check>
int CheckAs(CEntity* entity, const mirova::mfc::CRuntimeClass* expected, ValidityContext* context, Check&& check) {
  // When IsSettled returns true the answer is already in result, and the check that was passed in
  // is not run at all.
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(entity, expected, context, result)) return result;
    // The check runs inside the try, so an exception from the instance's code ends in the handler
    // below and is reported as kFatal instead of leaving CheckValidity.
    return ValidityNumbering::Report(entity, check(), context);
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", entity->GetDisplayName());
    return ValidityNumbering::Report(entity, ValidityResult::kFatal, context);
  }
}

CVector3d AsVector(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

double Length(const CVector3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The frame at the origin with the three axes as its columns.
CTransform Frame(const CVector3d& x, const CVector3d& y, const CVector3d& z, const CPoint3d& origin) {
  return CTransform(x, y, z, origin);
}

}  // namespace group_image_detail

// --- groups --------------------------------------------------------------------

int CGroup::CheckValidity(int mode, ValidityContext* context) {
  // The call must stay qualified: a plain CheckValidity here would name this method again and
  // recurse.
  return group_image_detail::CheckAs(this, &classCGroup, context,
                                     [&] { return CComponentInstance::CheckValidity(mode, context); });
}

// Whether the definition belongs to this group alone is worked out from its instance count and
// passed on to Explode. With one instance the flag is true; with two, or with no definition at
// all, it is false. applyTagAndMaterial fills both of the last two arguments, so a caller cannot
// choose them separately.
void CGroup::ExplodeGroup(IDesignView* view, CEntitySet* outSet, bool applyTagAndMaterial) {
  CComponentDefinition* definition = GetDefinition();
  const bool only = definition != nullptr && definition->GetInstanceCount() == 1;
  Explode(view, outSet, only, applyTagAndMaterial, applyTagAndMaterial);
}

// --- images: construction, loading, checks ----------------------------------------

CImage::CImage() { SetFlagBit1(false); }

// Copies the instance part only; a field that CImage itself declares is not taken from other.
CImage::CImage(const CImage& other) : CComponentInstance(other) {}

int CImage::CheckValidity(int mode, ValidityContext* context) {
  return group_image_detail::CheckAs(this, &classCImage, context,
                                     [&] { return CComponentInstance::CheckValidity(mode, context); });
}

void CImage::Serialize(mirova::mfc::CArchive& archive) {
  CComponentInstance::Serialize(archive);
  // The fix-ups read the transform and the material, so they can run only after the base class has
  // loaded both. Storing changes nothing.
  if (archive.IsLoading()) ApplyLoadFixUps();
}

void CImage::ApplyLoadFixUps() {
  // With this switch on, the transform and the material stay just as they were read.
  if (FeatureSwitches::IsEnabled("VFFRoundTripTest")) return;
  NormalizeTransform();
  if (GetMaterial() != nullptr) SetMaterial(nullptr);
}

// Rebuilds the transform from its unit x and y axes, its origin and the two measured scales. The z
// axis becomes the unit cross product of the other two, so any scale in depth is dropped: scales
// of 2, 3 and 5 come out as 2, 3 and 1. The angle between x and y is not corrected here.
void CImage::NormalizeTransform() {
  using group_image_detail::AsVector;
  const CTransform& t = GetTransform();
  const double sx = GetXScale();
  const double sy = GetYScale();
  const CVector3d x = AsVector(t.GetXAxis());
  const CVector3d y = AsVector(t.GetYAxis());
  // A mirrored placement keeps its handedness: z goes the other way round.
  CUnitVector3d z(t.IsMirrored() ? y.Cross(x) : x.Cross(y));
  const CTransform normalized =
      group_image_detail::Frame(x, y, AsVector(z), t.TransformPoint(CPoint3d())) * CTransform::Scaling(sx, sy, 1);
  SetTransformField(normalized);
  // The instance's own pass comes last, so that it works on the rebuilt transform and not on the
  // one that was replaced.
  CComponentInstance::NormalizeTransform();
}

// A flat image has a single depth, so both results get the same distance from the line's origin to
// its hit on the plane. The outline of the face is not consulted: a hit beside the picture still
// returns true. Without a face or a hit the two results are left unchanged.
bool CImage::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  CFace* face = GetImageFace();
  if (face == nullptr) return false;
  // The face's plane is moved by the instance's transform first, because the eye line is not given
  // in the definition's own coordinates.
  const CPlane3d plane = GetTransform().TransformPlane(face->GetPlane());
  CPoint3d hit;
  if (!plane.IntersectLine(eyeLine, hit)) return false;
  nearest = farthest = eyeLine.origin.Distance(hit);
  return true;
}

// --- the placement ------------------------------------------------------------

double CImage::GetXScale() const { return group_image_detail::Length(GetTransform().TransformVector(CVector3d(1, 0, 0))); }

// Like GetXScale, this measures how long a unit axis becomes, so the result is never negative and
// does not show mirroring: an axis that lands on (0, -3, 0) gives 3.
double CImage::GetYScale() const { return group_image_detail::Length(GetTransform().TransformVector(CVector3d(0, 1, 0))); }

// Measures the x axis against the two reference axes that GetArbitraryAxes derives from the
// normal. SetPlacement starts from the same axes, and that is what lets an angle read here be
// passed back to it; change the reference in one and the other must follow.
double CImage::GetRotation() const {
  const CTransform& t = GetTransform();
  const CUnitVector3d z = t.GetZAxis();
  CUnitVector3d referenceX;
  CUnitVector3d referenceY;
  CUnitVector3d::GetArbitraryAxes(z, referenceX, referenceY);
  const CUnitVector3d x = t.GetXAxis();
  const double cosine = x.x * referenceX.x + x.y * referenceX.y + x.z * referenceX.z;
  const double sine = x.x * referenceY.x + x.y * referenceY.y + x.z * referenceY.z;
  double angle = std::atan2(sine, cosine);
  // atan2 gives -pi to pi, and negative results are moved up by a full turn: sine -1 with cosine 0
  // gives -pi/2, which becomes 3pi/2.
  if (angle < 0) angle += 2 * std::numbers::pi;
  return angle;
}

CPoint3d CImage::GetOrigin() const { return GetTransform().TransformPoint(CPoint3d()); }

CUnitVector3d CImage::GetNormal() const { return GetTransform().GetZAxis(); }

// The scale is the model length of one pixel: 200 pixels at a scale of 0.5 are 100 wide.
double CImage::GetWidth() const { return GetPixelWidth() * GetXScale(); }

double CImage::GetHeight() const { return GetPixelHeight() * GetYScale(); }

// Replaces the whole transform, with a z scale of 1. Nothing of the old placement survives unless
// it is passed in, which is why the setters below read back every value they do not change.
void CImage::SetPlacement(const CPoint3d& origin, const CUnitVector3d& normal, double angle, double xScale,
                          double yScale) {
  using group_image_detail::AsVector;
  CUnitVector3d x;
  CUnitVector3d y;
  CUnitVector3d::GetArbitraryAxes(normal, x, y);
  const CTransform frame = group_image_detail::Frame(AsVector(x), AsVector(y), AsVector(normal), origin);
  const CTransform turn = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), angle);
  // The order matters: the picture is scaled along its own axes, then turned about its own z, and
  // only then placed by the frame. Scaling after the turn would skew a picture whose two scales
  // differ.
  SetTransform(frame * turn * CTransform::Scaling(xScale, yScale, 1));
}

void CImage::SetSize(double width, double height) {
  const int pixelWidth = GetPixelWidth();
  const int pixelHeight = GetPixelHeight();
  // Compares the resulting lengths, not the scales, so a request for the size the image already
  // has leaves the transform untouched.
  if (std::fabs(pixelWidth * GetXScale() - width) < mirova::geometry::kTolerance &&
      std::fabs(pixelHeight * GetYScale() - height) < mirova::geometry::kTolerance) {
    return;
  }
  // Without a picture there is no scale to derive.
  if (pixelWidth == 0 || pixelHeight == 0) return;
  // Each side gets its own scale, so the proportions may change: 200 by 100 pixels set to 50 by 50
  // gives 0.25 and 0.5.
  SetPlacement(GetOrigin(), GetNormal(), GetRotation(), width / pixelWidth, height / pixelHeight);
}

void CImage::SetOrigin(const CPoint3d& origin) {
  // The getters are evaluated before SetPlacement runs, so they all still read the old transform.
  SetPlacement(origin, GetNormal(), GetRotation(), GetXScale(), GetYScale());
}

void CImage::SetNormal(const CUnitVector3d& normal) {
  // The angle is kept, not the direction of the x axis: it now counts from the reference axes of
  // the new normal.
  SetPlacement(GetOrigin(), normal, GetRotation(), GetXScale(), GetYScale());
}

void CImage::SetEdgesHidden(bool hidden) { SetEdgesHidden(GetImageFace(), hidden); }

bool CImage::AreEdgesHidden() const { return AreEdgesHidden(GetImageFace()); }

// Works on the outer loop alone; edges of inner loops keep their state. Without a face or an outer
// loop nothing happens.
void CImage::SetEdgesHidden(CFace* face, bool hidden) {
  CLoop* outer = face != nullptr ? face->GetOuterLoop() : nullptr;
  if (outer == nullptr) return;
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    if (use->GetEdge() != nullptr) use->GetEdge()->SetHidden(hidden);
    return true;
  });
}

// Asks only the first edge use, which can stand for the rest because SetEdgesHidden gives the
// whole outer loop one value. A missing face, loop or edge counts as not hidden.
bool CImage::AreEdgesHidden(const CFace* face) {
  CLoop* outer = face != nullptr ? face->GetOuterLoop() : nullptr;
  CEdgeUse* first = outer != nullptr ? outer->GetFirstEdgeUse() : nullptr;
  return first != nullptr && first->GetEdge() != nullptr && first->GetEdge()->IsHiddenFlagSet();
}

bool CImage::PassesSideTest() const {
  if (alwaysPickable_) return true;
  // Passes when the glued state equals viewSide_: an unglued image passes with viewSide_ false and
  // fails with it true. treatAsGlued_ makes an unglued image count as glued.
  return (treatAsGlued_ || IsGlued()) == viewSide_;
}

// --- the picture's material ----------------------------------------------------------

CMaterial* CImage::FindImageMaterial() const {
  // Walks from the image's material to its manager and its bitmap, with a null test at each step,
  // so a break in the chain returns null.
  CMaterial* material = GetImageMaterial();
  CTexture* texture = material != nullptr ? material->GetTexture() : nullptr;
  auto* manager = material != nullptr ? dynamic_cast<CMaterialManager*>(material->GetParent()) : nullptr;
  CDib* dib = texture != nullptr ? texture->GetDib() : nullptr;
  if (manager == nullptr || dib == nullptr) return nullptr;
  std::unique_ptr<IEntityIterator> it(manager->NewIterator());
  CEntity* entity = nullptr;
  while (it && it->Next(entity)) {
    auto* candidate = dynamic_cast<CMaterial*>(entity);
    // Materials are matched by the bitmap they use, not by name, and the first match wins.
    if (candidate != nullptr && candidate->UsesDib(dib)) return candidate;
  }
  return nullptr;
}

CMaterial* CImage::CreateImageMaterial() {
  CMaterial* source = GetImageMaterial();
  CTexture* picture = source != nullptr ? source->GetTexture() : nullptr;
  auto* manager = source != nullptr ? dynamic_cast<CMaterialManager*>(source->GetParent()) : nullptr;
  CDib* dib = picture != nullptr ? picture->GetDib() : nullptr;
  // Nothing has been allocated yet, so this return leaves nothing to free.
  if (manager == nullptr || dib == nullptr) return nullptr;

  auto* material = new CMaterial;
  auto* texture = new CTexture;
  material->SetType(source->GetMaterialType());
  material->SetLoadedFrom(source->GetLoadedFrom());
  material->SetColorizeType(source->GetColorizeType());
  material->SetColor(source->GetColor());
  material->SetTransparency(source->GetTransparency());
  material->SetUseTransparency(source->GetUseTransparency());
  material->SetTexture(texture);

  mirova_ustring fileName = picture->GetFileName();
  fileName.Trim();
  mirova_ustring name = mirova::utils::GetFileName(fileName, false);
  if (name.empty()) name = u"Image";
  // The name must be free in the manager before the material is added; a name already taken is
  // replaced by a unique one.
  if (manager->FindByName(name) != nullptr) name = manager->MakeUniqueName(name);
  material->SetName(name);

  // The image's scale is multiplied into the picture's own: an image scale of 0.5 and a picture
  // scale of 2 give 1.
  texture->SetXScale(GetXScale() * picture->GetXScale());
  texture->SetYScale(GetYScale() * picture->GetYScale());
  texture->SetAverageColor(picture->GetColor());
  texture->SetFileName(picture->GetFileName());
  texture->SetDib(dib);
  // Added last, when the name, texture and bitmap are all in place.
  manager->AddMaterial(material);
  return material;
}

ImageFileRecord CImage::ImageFileInfo(const mirova_ustring& path) {
  ImageFileRecord record;
  record.path = path;
  record.exists = mirova::utils::FileExists(path);
  // For a file that does not exist, modifiedTime keeps the record's initial value.
  if (record.exists) record.modifiedTime = mirova::utils::GetFileModifiedTime(path);
  return record;
}

// --- exploding -------------------------------------------------------------------------

void CImage::Explode(IDesignView* view, CEntitySet* created) {
  // Must come first: the steps below write materials and texture coordinates to the face, and an
  // image sharing its definition would pass them on to the others.
  CComponentController::MakeImageUnique(GetModel(), this);
  CMaterial* material = FindImageMaterial();
  // A material is created only when the manager has none that uses this bitmap.
  if (material == nullptr) material = CreateImageMaterial();
  if (material == nullptr) return;
  CFace* face = GetImageFace();
  if (face == nullptr) return;
  face->SetMaterial(material);
  face->SetBackMaterial(material);
  if (CTexture* texture = material->GetTexture()) {
    const int width = texture->GetWidth();
    const int height = texture->GetHeight();
    // Both sizes are divisors below; with a zero size the face gets its material but no
    // coordinates.
    if (width > 0 && height > 0) {
      // Model lengths on the face to the picture's 0..1.
      const CTransform mapping =
          CTransform::Scaling(texture->GetXScale() / width, texture->GetYScale() / height, 1).Inverse();
      mirova::geometry::CMatrix3x3 matrix;
      for (int i = 0; i < 9; ++i) matrix.m[i] = mapping.m[i];
      auto* coords = new CFaceTextureCoords;
      coords->SetFrontMatrix(matrix);
      coords->SetBackMatrix(matrix);
      coords->SetFrontProjection(CVector3d(0, 0, 1), true);
      coords->SetBackProjection(CVector3d(0, 0, 1), true);
      // The face receives the new object here, and nothing in this method deletes it.
      face->AddAttribute(coords);
    }
  }
  // Runs last, so the face is fully prepared when the instance is taken apart. The first true is
  // the flag ExplodeGroup derives from the instance count; after MakeImageUnique it can be
  // constant.
  CComponentInstance::Explode(view, created, true, true, true);
}
