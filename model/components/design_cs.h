// The model's drawing axes: an origin and three unit axes, the frame modelling works in.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/core/drawing_element.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Carries no material, no tag and no persistent id. The axes are not kept
// orthogonal here: callers set them from a transform or as a consistent set.
class CDesignCS : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CDesignCS)

 public:
  // The default origin and axes; the tag the element base took is dropped.
  CDesignCS();
  CDesignCS(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& x,
            const mirova::geometry::CUnitVector3d& y, const mirova::geometry::CUnitVector3d& z);
  // No model, no material.
  CDesignCS(const CDesignCS& other);
  CDesignCS& operator=(const CDesignCS&) = delete;
  ~CDesignCS() override = default;

  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Reading a record with a zero axis resets the axes; a material the
  // record attaches is dropped and the tag cleared. Archive faults propagate.
  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  // Rigid, unmirrored transforms only; any other leaves the axes and records nothing.
  void Transform(const mirova::geometry::CTransform& transform) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  // Display flag bit 0 only: the axes have no tag to consult.
  bool IsHidden(IDesignView* view) override;
  // Point picks only, by the three axis lines.
  int Pick(IPickHelper* picker, int mode) override;
  bool CanHaveMaterial() const override { return false; }
  bool EraseFromComponent(CComponent* /*component*/) override { return false; }

  void SetOwningModel(CVellomarModel* model) { model_ = model; }
  // Origin and axes only, without a change record.
  void CopyFrom(const CDesignCS& other);

  // Each records the change before storing.
  void Reset();
  void SetFromTransform(const mirova::geometry::CTransform& transform);
  void Set(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& x,
           const mirova::geometry::CUnitVector3d& y, const mirova::geometry::CUnitVector3d& z);
  void SetOrigin(const mirova::geometry::CPoint3d& origin);
  void SetXAxis(const mirova::geometry::CUnitVector3d& axis);
  void SetYAxis(const mirova::geometry::CUnitVector3d& axis);
  void SetZAxis(const mirova::geometry::CUnitVector3d& axis);
  // Moves along the current axes, then turns about x, y and z in that order;
  // angles below the model tolerance are skipped.
  void MoveAndRotate(double dx, double dy, double dz, double ax, double ay, double az);

  mirova::geometry::CTransform GetTransform() const;
  mirova::geometry::CTransform GetTransformAt(const mirova::geometry::CPoint3d& origin) const;
  // A frame at origin whose z axis is the normal, its x axis taken across
  // this frame's z axis (its y axis when the normal runs along z).
  mirova::geometry::CTransform GetPlaneTransform(const mirova::geometry::CPoint3d& origin,
                                                 const mirova::geometry::CUnitVector3d& normal) const;
  // Through the origin, normal to the z axis.
  mirova::geometry::CPlane3d GetGroundPlane() const;

  const mirova::geometry::CPoint3d& GetOrigin() const { return origin_; }
  // 1 the y axis, 2 the z axis, any other value the x axis.
  const mirova::geometry::CUnitVector3d& GetAxis(int index) const;

 private:
  void ResetFields();

  mirova::geometry::CPoint3d origin_{0, 0, 0};
  mirova::geometry::CUnitVector3d x_{1, 0, 0};
  mirova::geometry::CUnitVector3d y_{0, 1, 0};
  mirova::geometry::CUnitVector3d z_{0, 0, 1};
  CVellomarModel* model_ = nullptr;
};
