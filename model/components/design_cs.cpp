#include "model/components/design_cs.h"

#include <utility>

#include "model/core/entity_type.h"

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

MIROVA_IMPLEMENT_SERIAL(CDesignCS, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 0)

CDesignCS::CDesignCS(const CDesignCS& other)
    : CDrawingElement(other), origin_(other.origin_), x_(other.x_), y_(other.y_), z_(other.z_) {}

CEntity* CDesignCS::Clone() { return new CDesignCS(*this); }

void CDesignCS::Swap(CEntity* other) {
  auto* axes = static_cast<CDesignCS*>(other);
  CDrawingElement::Swap(other);
  std::swap(origin_, axes->origin_);
  std::swap(x_, axes->x_);
  std::swap(y_, axes->y_);
  std::swap(z_, axes->z_);
}

void CDesignCS::Transform(const CTransform& transform) {
  NotifyChanged(true);
  origin_ = transform.TransformPoint(origin_);
  transform.TransformUnitVector(x_);
  transform.TransformUnitVector(y_);
  transform.TransformUnitVector(z_);
}

CVellomarModel* CDesignCS::GetModel() const { return model_ != nullptr ? model_ : CDrawingElement::GetModel(); }

int CDesignCS::GetType() const { return EntityType::kDesignCS; }

void CDesignCS::CopyFrom(const CDesignCS& other) {
  origin_ = other.origin_;
  x_ = other.x_;
  y_ = other.y_;
  z_ = other.z_;
}

void CDesignCS::Reset() {
  NotifyChanged(true);
  origin_ = CPoint3d(0, 0, 0);
  x_ = CUnitVector3d(1, 0, 0);
  y_ = CUnitVector3d(0, 1, 0);
  z_ = CUnitVector3d(0, 0, 1);
}

void CDesignCS::SetTransform(const CTransform& transform) {
  NotifyChanged(true);
  origin_ = transform.GetOrigin();
  x_ = transform.GetXAxis();
  y_ = transform.GetYAxis();
  z_ = transform.GetZAxis();
}

CTransform CDesignCS::GetTransform() const {
  return CTransform(CVector3d(x_.x, x_.y, x_.z), CVector3d(y_.x, y_.y, y_.z), CVector3d(z_.x, z_.y, z_.z), origin_);
}

const CUnitVector3d& CDesignCS::GetAxis(int index) const {
  if (index == 1) return y_;
  if (index == 2) return z_;
  return x_;
}
