// A control point that extensions place in a component: a position, a frame
// of its own and a kind that only its creator interprets.
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "model/core/drawing_element.h"

class CCustomControlPoint : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CCustomControlPoint)

 public:
  CCustomControlPoint() = default;
  CCustomControlPoint(const mirova::geometry::CPoint3d& position, const mirova::geometry::CUnitVector3d& x,
                      const mirova::geometry::CUnitVector3d& y, const mirova::geometry::CUnitVector3d& z,
                      int32_t kind);
  // Position and axes given in the frame the transform places: stored
  // mapped back through its inverse.
  CCustomControlPoint(const mirova::geometry::CPoint3d& position, const mirova::geometry::CUnitVector3d& x,
                      const mirova::geometry::CUnitVector3d& y, const mirova::geometry::CUnitVector3d& z,
                      int32_t kind, const mirova::geometry::CTransform& transform);
  // The transform's origin and unit axes.
  CCustomControlPoint(const mirova::geometry::CTransform& transform, int32_t kind);
  CCustomControlPoint(const CCustomControlPoint& other);
  CCustomControlPoint& operator=(const CCustomControlPoint&) = delete;
  ~CCustomControlPoint() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The element's record of the model file. Defined with the file format.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  // Hidden by their own rendering option, not by the one for guides.
  bool IsVisible(IDesignView* view) override;
  int Pick(IPickHelper* picker, int mode) override;
  bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                    double& distance, bool skipHidden) override;

  const mirova::geometry::CPoint3d& GetPosition() const { return position_; }
  const mirova::geometry::CUnitVector3d& GetXAxis() const { return x_; }
  const mirova::geometry::CUnitVector3d& GetYAxis() const { return y_; }
  const mirova::geometry::CUnitVector3d& GetZAxis() const { return z_; }
  int32_t GetKind() const { return kind_; }
  mirova::geometry::CTransform GetTransform() const;
  // Each records the change.
  void SetPosition(const mirova::geometry::CPoint3d& position);
  void SetAxes(const mirova::geometry::CUnitVector3d& x, const mirova::geometry::CUnitVector3d& y,
               const mirova::geometry::CUnitVector3d& z);
  void SetKind(int32_t kind);

 private:
  mirova::geometry::CPoint3d position_{0, 0, 0};
  mirova::geometry::CUnitVector3d x_{1, 0, 0};
  mirova::geometry::CUnitVector3d y_{0, 1, 0};
  mirova::geometry::CUnitVector3d z_{0, 0, 1};
  int32_t kind_ = 0;
};
