/*
 * Places a definition in a holder through a transform, and keeps that placement, its name and its
 * guid consistent through edits, undo, archiving and validity checks. Placement edits compute a
 * new transform and pass it to StoreTransform, which announces the change, stores it and drops the
 * caches that depend on it. Instance and definition refer to each other: the instance holds the
 * pointer, the definition lists the instance, and erasing, restoring and reading must keep the two
 * in step. Bounds and filtering start from the definition's box, which is enlarged when the
 * component turns to face the camera. Groups and images reuse all this and report their own type,
 * and images also find their picture through the first face of the definition.
 */
#include "model/components/component_instance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/instance_path.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/active_model.h"
#include "model/core/default_dictionaries.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/relationship.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/styles/geom_filter.h"
#include "model/topology/face.h"

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

namespace {

// Takes two types so that unit vectors, plain vectors and points can be mixed, as when
// GetGluePlane multiplies an axis with an origin.
template <class A, class B>
double ComponentInstanceDot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

CVector3d AsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

// The frame of three axes at a point, carrying the scale factors along its
// own axes.
CTransform ScaledFrame(const CVector3d& x, const CVector3d& y, const CVector3d& z, const CPoint3d& origin,
                       const CVector3d& factors) {
  // The scaling stands on the right, so it acts first and along the frame's own axes. With factors
  // (2, 1, 1) the local point (1, 0, 0) lands at the origin plus twice x.
  return CTransform(x, y, z, origin) * CTransform::Scaling(factors.x, factors.y, factors.z);
}

// The edit path a view shows: its own, else that of the instance's model.
const CInstancePath* EditPathOf(IDesignView* view, const CComponentInstance* instance) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (modelView != nullptr && modelView->GetActiveEditPath() != nullptr) return modelView->GetActiveEditPath();
  CVellomarModel* model = instance->GetModel();
  // An instance that belongs to no model falls back on the active one. The result is null when
  // there is no active model either, so callers test it.
  if (model == nullptr) model = g_activeModel;
  return model != nullptr ? &model->GetEditPath() : nullptr;
}

}  // namespace

// Serialize branches on the stored class version when reading, so a change to what is stored needs
// a higher number here and a branch there for older archives.
MIROVA_IMPLEMENT_SERIAL(CComponentInstance, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 6)
MIROVA_IMPLEMENT_SERIAL(CGroup, CComponentInstance, mirova::mfc::CRuntimeClass::kVersionable | 1)
MIROVA_IMPLEMENT_SERIAL(CImage, CComponentInstance, mirova::mfc::CRuntimeClass::kVersionable | 1)

CComponentInstance::CComponentInstance() { guid_.Create(); }

// The copy takes over the guid and the definition pointer, but it is not entered in the
// definition's instance list here. Whoever puts the copy to use has to see to that.
CComponentInstance::CComponentInstance(const CComponentInstance& other)
    : CDrawingElement(other),
      definition_(other.definition_),
      transform_(other.transform_),
      name_(other.name_),
      guid_(other.guid_) {}

CEntity* CComponentInstance::Clone() { return new CComponentInstance(*this); }

int CComponentInstance::GetType() const { return EntityType::kComponentInstance; }

// When the other entity is not an instance, just the base part is exchanged. The instance lists of
// the two definitions are not touched by the swap.
void CComponentInstance::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* that = dynamic_cast<CComponentInstance*>(other);
  if (that == nullptr) return;
  std::swap(definition_, that->definition_);
  std::swap(transform_, that->transform_);
  std::swap(name_, that->name_);
  std::swap(guid_, that->guid_);
}

void CComponentInstance::Erase() {
  // The definition is told first, while the instance is still whole, and the base class erases it
  // after that.
  if (definition_ != nullptr) definition_->RemoveInstance(this);
  CDrawingElement::Erase();
}

void CComponentInstance::OnErase() {
  // The pointer stays: a redo or undo that brings the instance back rejoins.
  if (definition_ != nullptr) definition_->ForgetInstance(this);
}

// The counterpart of OnErase. It works because the definition pointer was kept while the instance
// was erased.
void CComponentInstance::OnRestore() {
  if (definition_ != nullptr) definition_->RejoinInstance(this);
}

namespace {

// The holder's cached bounds no longer hold what the instance shows.
void InvalidateHolderBounds(CComponentInstance* instance) {
  // The parent may be absent or something other than a component. The cast then gives null and
  // there are no bounds to drop.
  if (auto* holder = dynamic_cast<CComponent*>(instance->GetParent())) holder->InvalidateBounds();
}

}  // namespace

// Changes the pointer alone. The instance lists of the old and the new definition stay as they
// are, so a caller that needs them to agree must update them too.
void CComponentInstance::SetDefinition(CComponentDefinition* definition) {
  NotifyChanged(true);
  definition_ = definition;
  InvalidateHolderBounds(this);
}

void CComponentInstance::SetTransform(const CTransform& transform) { StoreTransform(transform); }

// The other methods that change the placement go through here. The order matters: the change is
// announced before the old value is lost, and the holder's bounds and the related caches are
// released once the final transform is in place.
void CComponentInstance::StoreTransform(const CTransform& transform) {
  NotifyChanged(true);
  transform_ = transform;
  NormalizeTransform();
  InvalidateHolderBounds(this);
  ReleaseRelatedDrawingCaches();
}

// The new transform stands on the left, so it acts in the holder's coordinates. An instance at x =
// 5 moved by 3 ends at x = 8, and a rotation about the holder's origin also carries the instance
// around it.
void CComponentInstance::Transform(const CTransform& transform) { StoreTransform(transform * transform_); }

void CComponentInstance::SetName(const mirova_ustring& name) {
  const mirova_ustring trimmed = name.Trimmed();
  // The comparison uses the trimmed text, so setting " Door " on an instance named "Door" changes
  // nothing and announces nothing.
  if (trimmed == name_) return;
  NotifyChanged(true);
  name_ = trimmed;
}

bool CComponentInstance::CanExplode() const {
  // Configurable components are kept in one piece. An instance without a definition counts as
  // explodable, so a caller must still cope with having nothing to explode.
  return definition_ == nullptr || !definition_->IsConfigurableComponent();
}

bool CComponentInstance::CanHaveMaterial() const {
  if (definition_ != nullptr && definition_->IsConfigurableComponent()) return false;
  return CDrawingElement::CanHaveMaterial();
}

bool CComponentInstance::IsSolid(bool ignoreFlag) const {
  // A locked instance does not count as solid unless the caller asks to ignore the lock. Solidity
  // itself is a property of the definition, not of its placement.
  if (!ignoreFlag && IsLocked()) return false;
  return definition_ != nullptr && definition_->IsSolid();
}

bool CComponentInstance::ComputeVolume(double& out) const { return ComputeVolume(CTransform(), out); }

bool CComponentInstance::ComputeVolume(const CTransform& outer, double& out) const {
  // The result is set to zero before the first test, so a caller that ignores a false return reads
  // 0 and not an old value.
  out = 0.0;
  if (definition_ == nullptr || !definition_->IsSolid()) return false;
  // Areas and planes are both taken through this transform, so scaling enters the volume in all
  // three directions.
  const CTransform placed = outer * transform_;
  // The orientation flags make the faces agree even where some were turned
  // over, so that no face's cone counts against the others.
  definition_->OrientFaces();
  // Each face adds the cone from the origin over it: area times the
  // distance of its plane along its normal, a third of that.
  double sum = 0.0;
  definition_->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr || element->GetType() != EntityType::kFace) return;
    auto* face = static_cast<CFace*>(element);
    const mirova::geometry::CPlane3d plane = placed.TransformPlane(face->GetPlane());
    const bool flagged = (face->GetAuxFlags() & 1u) != 0;
    // A plane holds d as minus its distance along the normal. For a unit cube with one corner at
    // the origin and normals outward, the three far faces give 1 * -1 each and the three near ones
    // 0. The sum is -3 and the volume 3 / 3 = 1. A flagged face counts with its sign reversed.
    sum += face->ComputeArea(&placed) * (flagged ? -plane.d : plane.d);
  });
  // A shell whose faces all look inward encloses the same volume.
  out = std::abs(sum) / 3.0;
  return true;
}

bool CComponentInstance::IsGlued() const {
  std::vector<CRelationship*> relationships;
  return CollectRelationshipsTo(relationships) > 0;
}

// The plane is the instance's own xy plane, not that of the face it is glued to. CheckValidity
// compares the two to find instances that have left their face.
bool CComponentInstance::GetGluePlane(CPlane3d& plane, CEntity*& gluedTo) const {
  std::vector<CRelationship*> relationships;
  CollectRelationshipsTo(relationships);
  // Without a usable first relationship the outputs still get defined values, the ground plane and
  // null, along with the false result.
  if (relationships.empty() || relationships.front() == nullptr) {
    plane = CPlane3d(0, 0, 1, 0);
    gluedTo = nullptr;
    return false;
  }
  gluedTo = relationships.front()->GetFirst();
  const CUnitVector3d z = transform_.GetZAxis();
  // With z = (0, 0, 1) and an origin at height 4 the last term is -4, so the plane holds the
  // points whose height is 4.
  plane = CPlane3d(z.x, z.y, z.z, -ComponentInstanceDot(z, transform_.GetOrigin()));
  return true;
}

// --- placement edits --------------------------------------------------------

void CComponentInstance::SetScaleFactors(double sx, double sy, double sz) {
  const CVector3d current = transform_.GetScaleFactors();
  // A flattened axis cannot be scaled back: its direction is gone.
  if (current.x == 0.0 || current.y == 0.0 || current.z == 0.0) return;
  // Multiplies by the ratio of wanted to current factor: going from 2 to 3 applies 1.5. As the
  // scaling stands on the right, the origin and the directions of the axes stay.
  const CTransform result = transform_ * CTransform::Scaling(sx / current.x, sy / current.y, sz / current.z);
  // A result that is not a valid transform is dropped without notice and the old placement stays.
  if (!result.IsValid()) return;
  StoreTransform(result);
}

void CComponentInstance::ResetScale() {
  CUnitVector3d x = transform_.GetXAxis();
  // Turning one axis of a left-handed frame makes it right-handed, so a mirrored placement loses
  // its mirroring together with its scale.
  if (transform_.IsMirrored()) x = -x;
  StoreTransform(CTransform(AsVector(x), AsVector(transform_.GetYAxis()), AsVector(transform_.GetZAxis()),
                            transform_.GetOrigin()));
}

void CComponentInstance::MakeOrthogonal() {
  const bool mirrored = transform_.IsMirrored();
  const CUnitVector3d x = transform_.GetXAxis();
  const CUnitVector3d y = transform_.GetYAxis();
  // The x axis is kept, z is taken perpendicular to x and y, and y is rebuilt from those two. With
  // x = (1, 0, 0) and y = (0.6, 0.8, 0), z becomes (0, 0, 1) and y becomes (0, 1, 0). The swapped
  // operands in the mirrored case keep the frame left-handed.
  const CUnitVector3d z(mirrored ? y.Cross(x) : x.Cross(y));
  const CUnitVector3d square(mirrored ? x.Cross(z) : z.Cross(x));
  StoreTransform(ScaledFrame(AsVector(x), AsVector(square), AsVector(z), transform_.GetOrigin(),
                             transform_.GetScaleFactors()));
}

bool CComponentInstance::ProjectOntoPlane(const CVector3d& direction, const CPlane3d& referencePlane,
                                          const CPlane3d& plane) {
  const CUnitVector3d along(direction);
  // A direction that lies in the reference plane leaves the instance where it is, and the call
  // still counts as a success.
  if (std::fabs(ComponentInstanceDot(along, referencePlane.GetNormal())) < kTolerance) return true;
  const CPoint3d origin = transform_.GetOrigin();
  CPoint3d movedOrigin, movedX, movedY;
  // The origin and the tips of the x and y axes are carried along the direction onto the plane. If
  // one of them does not meet it, the method fails before anything is stored.
  if (!plane.IntersectPoints(origin, along, movedOrigin)) return false;
  if (!plane.IntersectPoints(origin + AsVector(transform_.GetXAxis()), along, movedX)) return false;
  if (!plane.IntersectPoints(origin + AsVector(transform_.GetYAxis()), along, movedY)) return false;
  CUnitVector3d z = plane.GetNormal();
  // A plane normal can point either way. It is turned so that the instance keeps facing the side
  // of the reference plane it faced before.
  if (ComponentInstanceDot(transform_.GetZAxis(), referencePlane.GetNormal()) < 0.0) z = -z;
  const CVector3d projectedX = movedX - movedOrigin;
  const CVector3d projectedY = movedY - movedOrigin;
  CUnitVector3d x, y;
  // An axis that runs nearly along the direction shrinks to almost nothing when projected, and its
  // direction becomes unreliable. The longer projection is therefore kept and the other axis is
  // derived from it and z.
  if (ComponentInstanceDot(projectedX, projectedX) >= ComponentInstanceDot(projectedY, projectedY)) {
    x = CUnitVector3d(projectedX);
    y = CUnitVector3d(z.Cross(x));
  } else {
    y = CUnitVector3d(projectedY);
    x = CUnitVector3d(y.Cross(z));
  }
  const CTransform result =
      ScaledFrame(AsVector(x), AsVector(y), AsVector(z), movedOrigin, transform_.GetScaleFactors());
  if (!result.IsValid()) return false;
  StoreTransform(result);
  return true;
}

void CComponentInstance::AxesFromNormal(const CUnitVector3d& z, const CUnitVector3d& fallback,
                                        const CUnitVector3d& preferred, CUnitVector3d& outX, CUnitVector3d& outY) {
  // A reference parallel to z has no usable cross product with it. The fallback steps in then, so
  // it must not be parallel to z itself.
  const CUnitVector3d& reference = preferred.IsParallelTo(z) ? fallback : preferred;
  // With z = (0, 0, 1) and preferred = (0, 1, 0), outX is (1, 0, 0) and outY is (0, 1, 0). The y
  // axis thus follows the reference as far as it lies in the plane.
  outX = CUnitVector3d(reference.Cross(z));
  outY = CUnitVector3d(z.Cross(outX));
}

// --- bounds --------------------------------------------------------------

mirova::geometry::CBoundingBox3d CComponentInstance::GetDefinitionBox(bool growForSectionPlanes) const {
  mirova::geometry::CBoundingBox3d box;
  if (definition_ == nullptr) return box;
  if (definition_->IsEmpty()) {
    // An empty definition still gets a box of one point at the origin of its axes, so its instance
    // has a place in the bounds.
    box.Add(definition_->GetAxesTransform().GetOrigin());
  } else {
    box = definition_->GetFreshBounds();
  }
  // A box with its limits reversed holds nothing. It is returned before the growing steps below,
  // which would turn it into real extents.
  if (box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax) return box;
  // The margin is a tenth of the diagonal: a box with a diagonal of 50 grows by 5.
  if (growForSectionPlanes && definition_->HasSectionPlanes()) box.Grow(box.GetDiagonal() / 10);
  const CComponentBehavior* behavior = definition_->GetBehavior();
  if (behavior != nullptr && behavior->GetAlwaysFaceCamera()) {
    // The absolute value of the low limit also covers boxes on one side of the axis: x from -5 to
    // -2 gives 5, the farthest distance from the z axis.
    const double rx = std::max(std::fabs(box.xmin), box.xmax);
    const double ry = std::max(std::fabs(box.ymin), box.ymax);
    // The component may be turned about its z axis, so the box must hold every such turn. With x
    // from -1 to 3 and y from -2 to 2 the radius is the root of 9 + 4, about 3.61.
    const double r = std::sqrt(rx * rx + ry * ry);
    box.Add(CPoint3d(-r, -r, box.zmin));
    box.Add(CPoint3d(r, r, box.zmax));
  }
  return box;
}

void CComponentInstance::ExtendBounds(mirova::geometry::CBoundingBox3d& box) {
  const mirova::geometry::CBoundingBox3d own = GetDefinitionBox(false);
  // An empty box is not transformed or added, so an instance that shows nothing leaves the
  // caller's box as it was.
  if (own.xmin > own.xmax) return;
  box.Add(transform_.TransformBox(own));
}

void CComponentInstance::ExtendBounds(const CTransform& transform, mirova::geometry::CBoundingBox3d& box) {
  // Passes the combined placement on to the definition, with the outer transform on the left,
  // instead of transforming the definition's finished box as the other overload does.
  if (definition_ != nullptr) definition_->ExtendBounds(transform * transform_, box);
}

bool CComponentInstance::PassesGeomFilter(mirova::geometry::IGeomFilter* filter) {
  if (filter == nullptr) return true;
  if (definition_ == nullptr) return false;
  // Content without bounds cannot be judged by a box, so such an instance passes before the box
  // test.
  if (definition_->HasUnboundedContent()) return true;
  bool inside = false;
  // Uses the box grown for section planes, moved into the holder's coordinates. The filter also
  // reports whether the box lies inside, which is not needed here.
  return filter->TestBox(transform_.TransformBox(GetDefinitionBox(true)), inside);
}

// --- the placement a view sees ---------------------------------------------

CTransform CComponentInstance::GetEffectiveTransform(IDesignView* view) const {
  if (view == nullptr || definition_ == nullptr) return transform_;
  const CComponentBehavior* behavior = definition_->GetBehavior();
  if (behavior == nullptr || !behavior->GetAlwaysFaceCamera()) return transform_;
  // Editing inside the component shows it as it is stored.
  if (const CInstancePath* editPath = EditPathOf(view, this)) {
    // The test compares definitions and not instances, so opening one instance for editing also
    // stops the others with the same definition from turning.
    for (int index = 0; index < editPath->GetInstanceCount(); ++index) {
      const CComponentInstance* open = editPath->GetInstance(index);
      if (open != nullptr && open->GetDefinition() == definition_) return transform_;
    }
  }
  const CCamera* camera = view->GetCamera();
  if (camera == nullptr) return transform_;
  IModelView* modelView = view->GetModelView();
  IDrawingBase* base = modelView;
  // A view without a model view passes the identity, so the stored axes are used unturned in the
  // comparison.
  return GetFacingTransform(camera->GetDirection(), base != nullptr ? base->GetTransform() : CTransform());
}

CTransform CComponentInstance::GetFacingTransform(const CUnitVector3d& direction,
                                                  const CTransform& viewTransform) const {
  const CVector3d d = AsVector(direction);
  const CUnitVector3d z(viewTransform.TransformVector(AsVector(transform_.GetZAxis())));
  // Looking nearly along the z axis, less than one degree off, a turn about that axis cannot bring
  // the component to face the view, and the angle would be unsteady.
  if (std::fabs(ComponentInstanceDot(z, d)) > 0.9999) return transform_;
  const CVector3d y = viewTransform.TransformVector(AsVector(transform_.GetYAxis()));
  // The angle about z that brings the y axis towards the viewing direction. It is measured in the
  // view's space, but the rotation below is applied to the stored placement, about its own origin
  // and z axis.
  double angle = AsVector(z).AngleAround(y, d);
  if (angle < kTolerance) return transform_;
  // A mirrored view reverses the sense of rotation, so the angle measured there changes sign
  // before it is used on the stored axes.
  if (viewTransform.IsMirrored()) angle = -angle;
  return CTransform::Rotation(transform_.GetOrigin(), AsVector(transform_.GetZAxis()), angle) * transform_;
}

bool CComponentInstance::IsVisible(IDesignView* view) {
  if (CDrawingElement::IsVisible(view)) return true;
  const CInstancePath* editPath = EditPathOf(view, this);
  // An instance open for editing, or one that holds the open one, counts as visible even when its
  // own state hides it. Otherwise its contents would vanish during the edit.
  return editPath != nullptr && editPath->Contains(this);
}

void CComponentInstance::NormalizeTransform() {
  transform_.OrthonormalizeIfRigid();
}

bool CComponentInstance::IsOnlyInstance() const {
  return definition_ != nullptr && definition_->GetInstanceCount() == 1;
}

void CComponentInstance::ReleaseRelatedDrawingCaches() {
  std::vector<CRelationship*> glued;
  CollectRelationshipsTo(glued);
  for (CRelationship* relationship : glued) {
    // The first side of a glue relationship is what the instance is glued to, the same one
    // GetGluePlane returns. Its cached drawing may depend on the placement, so it is released
    // after each change.
    CEntity* host = relationship != nullptr ? relationship->GetFirst() : nullptr;
    if (host != nullptr && host->IsDrawingElement()) static_cast<CDrawingElement*>(host)->ReleaseDrawingCache(nullptr);
  }
}

CEntity* CGroup::Clone() { return new CGroup(*this); }

// Code that tests for kComponentInstance does not match groups or images, though a cast to the
// instance class works for them.
int CGroup::GetType() const { return EntityType::kGroup; }

CEntity* CImage::Clone() { return new CImage(*this); }

int CImage::GetType() const { return EntityType::kImage; }

// --- archive ----------------------------------------------------------------

void CComponentInstance::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    // Older generations know nothing of the instance dictionary.
    const std::vector<CAttributeNamed*> hidden = HideDictionaryForOldFormat(this, kInstanceDictionaryName);
    CDrawingElement::Serialize(archive);
    // Restored directly after the base class has written the attributes. Otherwise the dictionary
    // would stay out of later saves in newer formats too.
    SetDictionariesPersistent(this, hidden);
    archive.WriteObject(definition_);
    archive << transform_;
    const int32_t generation = GetSaveFileVersion();
    // The name and guid are written for newer generations alone. The read side follows the class
    // version instead, so the two conditions have to agree for each format.
    if (IsVersionAtLeast5(generation)) archive << name_;
    if (IsVersionAtLeast14(generation)) archive << guid_;
    return;
  }
  CDrawingElement::Serialize(archive);
  const uint32_t version = GetClassVersion(&classCComponentInstance);
  try {
    // Cleared first so that the handler below acts on a definition joined during this read and not
    // on an earlier one.
    definition_ = nullptr;
    auto* definition =
        static_cast<CComponentDefinition*>(archive.ReadObject(&CComponentDefinition::classCComponentDefinition));
    // AddInstance does more than list the instance: nothing else in this method sets definition_,
    // so the pointer comes from this call as well.
    if (definition != nullptr) definition->AddInstance(this);
    archive >> transform_;
    // The oldest layout holds an extra integer here. It is read and dropped to keep the position
    // in the archive right for what follows.
    if (version < 2) {
      int32_t skipped = 0;
      archive >> skipped;
    }
    // These two versions stored the material with the instance, behind a flag. A zero flag means
    // no material object follows, so none is read.
    if (version == 1 || version == 2) {
      int32_t hasMaterial = 0;
      archive >> hasMaterial;
      if (hasMaterial != 0) {
        CMaterial* material = nullptr;
        archive >> material;
        // The second argument tells a material read here for the first time from one that merely
        // refers back to an object read earlier.
        TakeReadMaterial(material, material != nullptr && !archive.LastReadWasReference());
      }
    }
    if (version > 3) archive >> name_;
    // Older archives have no guid, so the instance keeps the one its constructor created.
    if (version > 4) archive >> guid_;
  } catch (...) {
    // The archive deletes an object it fails to read: its definition must
    // not list it any longer. The pointer stays for whoever reads the rest.
    if (definition_ != nullptr) definition_->ForgetInstance(this);
    DiscardElementOfFailedRead();
    throw;
  }
  ApplyDefaultInstanceAttributes();
}

void CComponentInstance::ApplyDefaultInstanceAttributes() {
  // Groups and images have definitions of another kind and get no default dictionaries, nor does
  // an instance without a definition.
  if (definition_ == nullptr || definition_->GetKind() != DefinitionKind::kComponent) return;
  // A dictionary that came with the archive wins. Without this test a read would add a second one
  // under the same name.
  if (FindAttribute(EntityType::kAttributeNamed, kInstanceDictionaryName) != nullptr) return;
  std::unique_ptr<std::vector<CAttributeNamed*>> dictionaries =
      CreateDefaultDictionaries(GetDefaultDictionaryRegistry(), EntityType::kComponentInstance, mirova_ustring());
  if (dictionaries == nullptr) return;
  // The smart pointer owns the vector alone. The dictionaries in it are passed on to the instance
  // one by one.
  for (CAttributeNamed* dictionary : *dictionaries) AddAttribute(dictionary);
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CComponentInstance*& instance) {
  instance = static_cast<CComponentInstance*>(archive.ReadObject(&CComponentInstance::classCComponentInstance));
  return archive;
}

// --- validity ---------------------------------------------------------------

namespace {

bool IsFace(const CEntity* entity) { return entity != nullptr && entity->GetType() == EntityType::kFace; }

}  // namespace

bool CComponentInstance::RebuildOnGluePlane(const CPlane3d& plane, CTransform& result) const {
  // The origin drops straight onto the plane, so the instance moves by its distance from the plane
  // and no further.
  const CPoint3d origin = plane.ProjectPoint(transform_.GetOrigin());
  CUnitVector3d z = plane.GetNormal();
  if (ComponentInstanceDot(z, transform_.GetZAxis()) < 0.0) z = -z;
  // Starts from the old y axis, so the instance keeps its heading in the plane as closely as it
  // can. With y = (0, 1, 0) and z = (0, 0, 1), x becomes (1, 0, 0).
  CUnitVector3d x(transform_.GetYAxis().Cross(z));
  CUnitVector3d y;
  if (x.IsValid()) {
    y = CUnitVector3d(z.Cross(x));
  } else {
    // The old y axis stands along the face normal: keep the old x axis as
    // far as it lies in the plane, or any axes of the plane.
    y = CUnitVector3d(z.Cross(transform_.GetXAxis()));
    if (y.IsValid())
      x = CUnitVector3d(y.Cross(z));
    else
      CUnitVector3d::GetArbitraryAxes(z, x, y);
  }
  // The axes above form a right-handed frame. Turning x restores the mirroring of the old
  // placement.
  if (transform_.IsMirrored()) x = -x;
  result = ScaledFrame(AsVector(x), AsVector(y), AsVector(z), origin, transform_.GetScaleFactors());
  return result.IsValid() && x.IsValid() && y.IsValid();
}

int CComponentInstance::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // An element whose result is already settled returns it at once, before the checks run or log
    // anything.
    if (ValidityCheck::IsSettled(this, &classCComponentInstance, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // The checks below use the definition without testing it again, so a missing one or one of the
    // wrong class ends the check here.
    if (definition_ == nullptr || !definition_->IsKindOf(&CComponentDefinition::classCComponentDefinition)) {
      ValidityLog::AppendMessage("The definition for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    if (GetParent() == nullptr) {
      ValidityLog::AppendMessage("Parent for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    // After a load the costlier checks are skipped, which leaves the base check and the tests for
    // a definition and a parent.
    const bool quick = mode == ValidityMode::kAfterLoad;
    if (!quick && !definition_->HasInstance(this)) {
      ValidityLog::AppendMessage("The entity %s was not found in %s", GetDisplayName(), definition_->GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [this] {
        NotifyChanged(true);
        // The pointer is emptied before the instance is added again, so AddInstance starts from an
        // instance without a definition, as it does during a read.
        CComponentDefinition* definition = std::exchange(definition_, nullptr);
        definition->AddInstance(this);
      });
    }
    CVellomarModel* model = GetModel();
    CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
    CDefinitionList* list = root != nullptr ? root->GetDefinitionList() : nullptr;
    if (!quick && list != nullptr && !list->Contains(definition_)) {
      ValidityLog::AppendMessage("The definition for %s is not in the definition list\n", GetDisplayName());
      if (ValidityCheck::ReportFixed(mode)) {
        const mirova_ustring& name = definition_->GetName();
        // An empty or taken name is replaced before the definition enters the list, since names in
        // the list have to be unique.
        if (name.empty() || !list->IsNameAvailable(name, definition_))
          definition_->SetName(list->MakeUniqueName(name, false, definition_));
        list->Add(definition_, false);
        // A definition outside the list is checked here as soon as it has been added, and its
        // result counts towards that of the instance.
        result = CombineValidityResults(result, definition_->CheckValidity(mode, context));
      } else {
        result = CombineValidityResults(result, ValidityResult::kFixable);
      }
    }
    if (!quick && !transform_.IsValid()) {
      ValidityLog::AppendMessage("The transformation for %s is not valid\n", GetDisplayName());
      result = CombineValidityResults(result, ValidityResult::kUnusable);
    }
    const bool editing = model != nullptr && !model->GetEditPath().IsEmpty();
    CPlane3d ownPlane;
    CEntity* gluedTo = nullptr;
    if (!quick && !editing && transform_.IsValid() && GetGluePlane(ownPlane, gluedTo) && IsFace(gluedTo)) {
      const CPlane3d& facePlane = static_cast<const CFace*>(gluedTo)->GetPlane();
      const bool parallel = facePlane.GetNormal().IsParallelTo(transform_.GetZAxis());
      // Both tests are needed: an instance can lie parallel to the face but above it, or have its
      // origin on the face and be tilted.
      if (!parallel || facePlane.DistanceTo(transform_.GetOrigin()) >= kTolerance) {
        ValidityLog::AppendMessage("Glued %s not on or parallel to glue plane.", GetDisplayName());
        CTransform repaired;
        if (!RebuildOnGluePlane(facePlane, repaired)) {
          // No finite frame can be built: reported, never stored.
          ValidityLog::AppendText(u"\n");
          result = CombineValidityResults(result, ValidityResult::kFixable);
        } else {
          int own = ValidityResult::kValid;
          // The repair goes through SetTransform, so bounds and caches are refreshed as in a
          // normal edit. Its outcome is kept apart and then combined, so it cannot hide an earlier
          // problem.
          ValidityCheck::RepairOrMark(mode, own, [this, &repaired] { SetTransform(repaired); });
          result = CombineValidityResults(result, own);
        }
      }
    }
    if (!quick) {
      std::vector<CRelationship*> relationships;
      CollectRelationshipsTo(relationships);
      auto* parent = dynamic_cast<CComponent*>(GetParentComponent());
      // Starts at 1 because the first relationship is the one GetGluePlane uses and is kept. With
      // three of them, those at 1 and 2 are redundant. The vector is a separate list, so removing
      // one does not upset the loop.
      for (size_t index = 1; index < relationships.size(); ++index) {
        CRelationship* redundant = relationships[index];
        ValidityLog::AppendMessage("Detected redundant %s on %s", redundant->GetDisplayName(), GetDisplayName());
        int own = ValidityResult::kValid;
        ValidityCheck::RepairOrMark(mode, own, [parent, redundant] {
          if (parent != nullptr) parent->RemoveRelationship(redundant);
        });
        result = CombineValidityResults(result, own);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    // An exception from one of the checks becomes a fatal result, so the caller gets a verdict and
    // not the exception.
    result = ValidityResult::kFatal;
  }
  // Groups and images report through their own checks.
  if (result == ValidityResult::kValid && GetType() != EntityType::kComponentInstance) return result;
  return ValidityNumbering::Report(this, result, context);
}

// --- images -----------------------------------------------------------------

CFace* CImage::GetImageFace(CComponentDefinition* definition) {
  // Takes the first face in the definition's order and passes over later ones. The result is null
  // for a definition without faces, which the material and texture lookups below pass on.
  if (definition == nullptr) return nullptr;
  CFace* face = nullptr;
  definition->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (face == nullptr && element != nullptr && element->GetType() == EntityType::kFace)
      face = static_cast<CFace*>(element);
  });
  return face;
}

CMaterial* CImage::GetImageMaterial(CComponentDefinition* definition) {
  CFace* face = GetImageFace(definition);
  // The picture is looked for in the front material; the back material of the face is not
  // consulted.
  return face != nullptr ? face->GetMaterial() : nullptr;
}

CTexture* CImage::GetImageTexture(CComponentDefinition* definition) {
  CMaterial* material = GetImageMaterial(definition);
  return material != nullptr ? material->GetTexture() : nullptr;
}

namespace {

// Truncated; a scale out of the int range (a damaged file) saturates.
int TruncatedPixels(double scale) {
  // The comparisons are written negated so that NaN, which fails every comparison, is caught here
  // and gives 0. Converting a double outside the int range is undefined in C++, so both limits are
  // tested before the cast.
  if (!(scale > -2147483648.0)) return std::isnan(scale) ? 0 : INT32_MIN;
  if (!(scale < 2147483648.0)) return INT32_MAX;
  // Drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<int>(scale);
}

}  // namespace

int CImage::GetPixelWidth() const {
  const CTexture* texture = GetImageTexture();
  // The size in pixels comes from the scale stored with the texture. An image whose face, material
  // or texture is absent reports 0.
  return texture != nullptr ? TruncatedPixels(texture->GetXScale()) : 0;
}

int CImage::GetPixelHeight() const {
  const CTexture* texture = GetImageTexture();
  return texture != nullptr ? TruncatedPixels(texture->GetYScale()) : 0;
}
