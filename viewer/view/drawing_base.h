// The drawing-context stacks of a view: transforms with their inverses, the
// eye in every transformed frame, geometry filters and section planes.
#pragma once

#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "model/core/design_view.h"
#include "model/core/transform_stack.h"
#include "model/styles/geom_filter_stack.h"
#include "model/styles/section_clipper.h"

class CDrawingBase : public virtual IDrawingBase {
 public:
  CDrawingBase();
  ~CDrawingBase() override;
  CDrawingBase(const CDrawingBase&) = delete;
  CDrawingBase& operator=(const CDrawingBase&) = delete;

  using IDrawingBase::PopTransform;
  using IDrawingBase::PushTransform;
  // The transform is applied first, then the current top; the eye, the top
  // filter and the section planes are taken into the new frame.
  void PushTransform(const mirova::geometry::CTransform& transform) override;
  // Nothing when no transform is pushed.
  void PopTransform() override;
  bool HasTransform() const override;
  const mirova::geometry::CTransform& GetTransform() const override;
  const mirova::geometry::CTransform& GetInverseTransform() const override;
  mirova::geometry::CPoint3d GetLocalEyePoint() const override;
  mirova::geometry::CVector3d GetLocalViewDirection() const override;
  void SetEye(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CVector3d& direction) override;
  mirova::geometry::IGeomFilter* GetFilter() override;
  void ClearFilters() override;
  // Both this and a non-null top: their intersection (over a clone of the top).
  void PushFilter(mirova::geometry::IGeomFilter* filter) override;
  void PopFilter() override;
  void PushSectionPlane(CSectionPlane* plane) override;
  void PopSectionPlane() override;
  // While the cut itself is drawn, the clipper clips nothing: its disabled
  // flag follows this one.
  void SetSectionCutting(bool cutting) override;
  CSectionClipper* GetSectionClipper() override;

  // In world coordinates: the origin and (0,0,1) before an eye is set.
  mirova::geometry::CPoint3d GetEyePoint() const;
  mirova::geometry::CVector3d GetViewDirection() const;
  // Empties the transforms and the eye; filters and section planes stay.
  void ResetStacks();

  bool IsSectionCutting() const { return sectionCutting_; }
  int GetTransformDepth() const { return static_cast<int>(transforms_.Depth()); }
  int GetFilterDepth() const { return filters_.GetDepth(); }
  int GetEyeDepth() const { return static_cast<int>(eyePoints_.size()); }
  int GetViewDirectionDepth() const { return static_cast<int>(viewDirections_.size()); }

 private:
  CTransformStack transforms_;
  mirova::geometry::CGeomFilterStack filters_;
  CSectionClipper sectionClipper_;
  bool sectionCutting_ = false;
  std::vector<mirova::geometry::CPoint3d> eyePoints_;
  std::vector<mirova::geometry::CVector3d> viewDirections_;
};
