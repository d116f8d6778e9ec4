// A guide line: infinite, half-infinite or bounded, drawn with a dash pattern.
#pragma once

#include "common/utils/gl/line_stipple_pattern.h"
#include "model/core/construction_geometry.h"
#include "model/topology/bounded_line3d.h"
#include "model/topology/edge.h"

class CConstructionLine : public CConstructionGeometry, public ILineProvider {
  MIROVA_DECLARE_DYNCREATE(CConstructionLine)

 public:
  // The z axis through the origin, unbounded both ways, solid.
  CConstructionLine();
  explicit CConstructionLine(const mirova::geometry::CBoundedLine3d& line);
  // The segment between the points.
  CConstructionLine(const mirova::geometry::CPoint3d& start, const mirova::geometry::CPoint3d& end);
  // Unbounded both ways.
  CConstructionLine(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& direction);
  CConstructionLine(const CConstructionLine& other);
  CConstructionLine& operator=(const CConstructionLine&) = delete;
  ~CConstructionLine() override = default;

  // Generations before 4000 keep only the carrier line; before 19000 a solid
  // pattern is written as 0.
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
  int Pick(IPickHelper* picker, int mode) override;
  // The guide's point nearest the ray, limited only at bounded ends, tested
  // as a point on the ray.
  bool IntersectRay(const mirova::geometry::CRay3d& ray, IDesignView* view, mirova::geometry::CPoint3d& hit,
                    double& distance, bool skipHidden) override;
  bool CanHaveMaterial() const override { return false; }
  // Moves the origin; direction and ends stay.
  void SetPosition(const mirova::geometry::CPoint3d& point) override;

  mirova::geometry::CLine3d GetLine() const override;
  const mirova::geometry::CBoundedLine3d& GetBoundedLine() const { return line_; }
  const mirova::gl::LineStipplePattern& GetStipple() const { return stipple_; }

  // Each records the change.
  void SetInfiniteLine(const mirova::geometry::CPoint3d& origin, const mirova::geometry::CUnitVector3d& direction);
  // Only when it differs.
  void SetStipple(const mirova::gl::LineStipplePattern& pattern);

  static mirova::gl::LineStipplePattern DefaultStipple() {
    return mirova::gl::LineStipplePattern(mirova::gl::LineStipplePattern::kSolid);
  }

 private:
  mirova::geometry::CBoundedLine3d line_;
  mirova::gl::LineStipplePattern stipple_{mirova::gl::LineStipplePattern::kSolid};
};
