// A placed component definition, and the group and image kinds of it.
#pragma once

#include "common/geometry/transform.h"
#include "common/utils/guid.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"

namespace mirova::geometry {
class CBoundedLine3d;
class CBoundingBox3d;
class CPlane3d;
class CPoint3d;
class CUnitVector3d;
class CVector3d;
}  // namespace mirova::geometry
class CComponentDefinition;
class CFace;
class CInstancePath;
class CMaterial;
class CTexture;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CComponentInstance : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CComponentInstance)

 public:
  // No definition, the identity placement and a fresh GUID.
  CComponentInstance();
  // The definition pointer, placement, name and GUID; the copy is not in
  // the definition's instance list.
  CComponentInstance(const CComponentInstance& other);
  CComponentInstance& operator=(const CComponentInstance&) = delete;

  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  // The definition reference, the 13 transform doubles, the name from 5000
  // and the GUID from 14000; before 18000 the instance dictionary stays out.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file): the instance record, which the
  // group and image records wrap.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Leaves the definition's instance list (code 5) first.
  void Erase() override;
  // An instance erased or un-created by undo leaves its definition's list;
  // a restored one comes back to it.
  void OnErase() override;
  void OnRestore() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // Moves with the transform: the placement becomes transform * placement.
  void Transform(const mirova::geometry::CTransform& transform) override;
  // The definition's bounds under the placement; an empty definition counts
  // as the origin of its axes, and a face-camera one as turned any way
  // about z.
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // The definition's elements under transform * placement.
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  // Always passes with unbounded content inside; otherwise the filter tests
  // the placed box, widened by a tenth of its diagonal when section planes
  // lie inside (the planes' bounds only mark where they cross). False
  // without a definition.
  bool PassesGeomFilter(mirova::geometry::IGeomFilter* filter) override;
  // Hidden instances stay visible while the view's edit path holds them.
  bool IsVisible(IDesignView* view) override;
  // Neither exploded nor painted while the definition is configurable.
  bool CanExplode() const override;
  bool CanHaveMaterial() const override;
  // The faces the instance is glued to redraw, so that openings follow it.
  void ReleaseRelatedDrawingCaches() override;

  // --- picking and drawing (component_picking.cpp) ----------------------
  // Nothing (0) when the picker leaves the instance out. Otherwise under the
  // instance's effective placement: a picker that looks inside instances
  // gets the definition's pick when it admits this one (else 1); any other
  // is offered the definition box's corners inside its region (2 when none).
  int Pick(IPickHelper* picker, int mode) override;
  // Through the definition, the line and the scale carried into its space;
  // the instance heads the path. A non-zero flag passes hidden instances by.
  bool IntersectRay(const mirova::geometry::CBoundedLine3d& line, double scale, mirova::geometry::CPoint3d& hit,
                    CInstancePath& path, uint8_t flag) override;
  using CDrawingElement::IntersectRay;
  // Something visible of the instance lies between from and to; a hit on to
  // itself does not block.
  bool IsSegmentBlocked(const mirova::geometry::CPoint3d& from, const mirova::geometry::CPoint3d& to);
  // The definition's axes-frame bounds grown on each axis by what 30 pixels
  // cover at their centre in the view.
  mirova::geometry::CBoundingBox3d GetPickBounds(IDesignView* view);
  // The view's pick ray meets the pick bounds in the definition's axes.
  bool HitsPickBox(IDesignView* view);
  // Draws one instance, called between the instance's pushes and pops.
  class Drawer {
   public:
    virtual ~Drawer() = default;
    virtual void DrawInstance(CComponentInstance* instance, IDesignView* view) = 0;
  };
  // Nothing when hidden; otherwise the drawer runs with the instance's
  // material, tag and effective placement pushed (applied when apply says
  // so), all popped again afterwards.
  void Draw(Drawer& drawer, IDesignView* view, bool apply);
  // The definition's annotations, drawn in the instance's placement.
  void DrawAnnotations(IDesignView* view);
  // The material when the instance has one, the tag unless it has none.
  void PushMaterial(IDesignView* view);
  void PopMaterial(IDesignView* view);
  void PushLayer(IDesignView* view);
  void PopLayer(IDesignView* view);

  CComponentDefinition* GetDefinition() const { return definition_; }
  // Recorded; the definition's instance list is the definition's business.
  void SetDefinition(CComponentDefinition* definition);
  // The placement in the parent component.
  const mirova::geometry::CTransform& GetTransform() const { return transform_; }
  // Recorded, normalised, and the glued faces redraw.
  void SetTransform(const mirova::geometry::CTransform& transform);
  // A rigid placement that drifted becomes orthonormal again.
  virtual void NormalizeTransform();
  // The definition has exactly this one instance.
  bool IsOnlyInstance() const;
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // Trimmed at both ends; recorded when it differs.
  void SetName(const mirova::utils::mirova_ustring& name);
  const mirova::utils::Guid& GetGuid() const { return guid_; }
  // A fresh GUID, without a change record: used on copies just made.
  void RenewGuid() { guid_.Create(); }

  // The definition is a closed solid (CComponent::IsSolid); unless the flag
  // is ignored, a locked instance (display-flag bit 5) is not.
  bool IsSolid(bool ignoreFlag = false) const;
  // The volume the definition's faces enclose, in the instance's space
  // (further placed by the outer transform when given); false unless the
  // definition is a closed solid. Inward-facing shells measure the same.
  bool ComputeVolume(double& out) const;
  bool ComputeVolume(const mirova::geometry::CTransform& outer, double& out) const;

  // Some relationship names the instance as its second entity.
  bool IsGlued() const;
  // The instance's own x-y plane and what it is glued to; false, (0, 0, 1, 0)
  // and null when it is not glued.
  bool GetGluePlane(mirova::geometry::CPlane3d& plane, CEntity*& gluedTo) const;

  // The placement edits; each records, stores, normalises and lets the glued
  // faces redraw. The scale ones work along the instance's own axes.
  void SetScaleFactors(double sx, double sy, double sz);
  void SetUniformScale(double scale) { SetScaleFactors(scale, scale, scale); }
  // Neither scale nor mirror remain.
  void ResetScale();
  // Keeps the origin, the x axis and the factors; y and z become square to x.
  void MakeOrthogonal();
  // Slides the placement along the direction onto the plane; false, nothing
  // changed, when the direction never meets the plane.
  bool ProjectOntoPlane(const mirova::geometry::CVector3d& direction, const mirova::geometry::CPlane3d& referencePlane,
                        const mirova::geometry::CPlane3d& plane);
  // x = (preferred unless parallel to z, else fallback) cross z; y = z cross x.
  static void AxesFromNormal(const mirova::geometry::CUnitVector3d& z, const mirova::geometry::CUnitVector3d& fallback,
                             const mirova::geometry::CUnitVector3d& preferred, mirova::geometry::CUnitVector3d& outX,
                             mirova::geometry::CUnitVector3d& outY);

  // The placement a view draws and picks with: face-camera components turn
  // toward the camera unless the view edits inside one of their instances.
  mirova::geometry::CTransform GetEffectiveTransform(IDesignView* view) const;
  // The turn toward a camera direction seen through the transform above the
  // instance; the stored placement when no turn is needed.
  mirova::geometry::CTransform GetFacingTransform(const mirova::geometry::CUnitVector3d& direction,
                                                  const mirova::geometry::CTransform& viewTransform) const;

 protected:
  // The stored placement, without a change record.
  void SetTransformField(const mirova::geometry::CTransform& transform) { transform_ = transform; }
  // Record, store, normalise, redraw the glued faces.
  void StoreTransform(const mirova::geometry::CTransform& transform);

 private:
  // The definition's box in its own space, widened for face-camera.
  mirova::geometry::CBoundingBox3d GetDefinitionBox(bool growForSectionPlanes) const;
  // Unless the definition is missing or no component, or the instance has
  // its dictionary already: the registry's instance dictionaries.
  void ApplyDefaultInstanceAttributes();
  // The placement moved onto the plane with its z along the plane's normal;
  // false when no finite frame can be built.
  bool RebuildOnGluePlane(const mirova::geometry::CPlane3d& plane, mirova::geometry::CTransform& result) const;

  CComponentDefinition* definition_ = nullptr;
  mirova::geometry::CTransform transform_;
  mirova::utils::mirova_ustring name_;
  mirova::utils::Guid guid_;
};

// The instance of a group definition.
class CGroup : public CComponentInstance {
  MIROVA_DECLARE_DYNCREATE(CGroup)

 public:
  CGroup() = default;
  CGroup(const CGroup& other) = default;
  CGroup& operator=(const CGroup&) = delete;

  CEntity* Clone() override;
  int GetType() const override;
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
};

// The instance of an image definition: a face whose material carries the
// picture as its texture.
class CImage : public CComponentInstance {
  MIROVA_DECLARE_DYNCREATE(CImage)

 public:
  CImage() = default;
  CImage(const CImage& other) = default;
  CImage& operator=(const CImage&) = delete;

  CEntity* Clone() override;
  int GetType() const override;
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  // The parts of the picture, each null (or 0) when one is missing. The face
  // is the first face of the definition.
  CFace* GetImageFace() const { return GetImageFace(GetDefinition()); }
  CMaterial* GetImageMaterial() const { return GetImageMaterial(GetDefinition()); }
  CTexture* GetImageTexture() const { return GetImageTexture(GetDefinition()); }
  static CFace* GetImageFace(CComponentDefinition* definition);
  static CMaterial* GetImageMaterial(CComponentDefinition* definition);
  static CTexture* GetImageTexture(CComponentDefinition* definition);
  // The texture's scales, truncated.
  int GetPixelWidth() const;
  int GetPixelHeight() const;
};

// An object reference of this class or a derived one; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CComponentInstance*& instance);
