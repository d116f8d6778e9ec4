// The model's drawing axes: an origin and three unit axes, the frame modelling works in.
#pragma once

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/core/drawing_element.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CDesignCS : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CDesignCS)

 public:
  CDesignCS() = default;
  CDesignCS(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& x,
            const mirova::geometry::CUnitVector3d& y, const mirova::geometry::CUnitVector3d& z)
      : origin_(origin), x_(x), y_(y), z_(z) {}
  // No model.
  CDesignCS(const CDesignCS& other);
  CDesignCS& operator=(const CDesignCS&) = delete;
  ~CDesignCS() override = default;

  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  bool TakesPersistentId() const override { return false; }
  CVellomarModel* GetModel() const override;
  int GetType() const override;
  bool CanHaveMaterial() const override { return false; }

  void SetOwningModel(CVellomarModel* model) { model_ = model; }
  // Origin and axes only, without a change record.
  void CopyFrom(const CDesignCS& other);
  // The default origin and axes, recorded.
  void Reset();
  // Recorded.
  void SetTransform(const mirova::geometry::CTransform& transform);
  mirova::geometry::CTransform GetTransform() const;

  const mirova::geometry::CPoint3d& GetOrigin() const { return origin_; }
  // 1 the y axis, 2 the z axis, any other value the x axis.
  const mirova::geometry::CUnitVector3d& GetAxis(int index) const;

 private:
  mirova::geometry::CPoint3d origin_{0, 0, 0};
  mirova::geometry::CUnitVector3d x_{1, 0, 0};
  mirova::geometry::CUnitVector3d y_{0, 1, 0};
  mirova::geometry::CUnitVector3d z_{0, 0, 1};
  CVellomarModel* model_ = nullptr;
};
