// Linear dimensions: the distance between two anchored points along a chosen
// direction in the dimension's own plane, with extension lines, a dimension
// line with arrowheads and the measured text.
#pragma once

#include <cstdint>

#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CDimensionLinear : public CDimension {
  MIROVA_DECLARE_DYNCREATE(CDimensionLinear)

 public:
  // Type values.
  static constexpr int32_t kAligned = 0;
  static constexpr int32_t kAlongXAxis = 1;
  static constexpr int32_t kAcrossXAxis = 2;

  // Text positions across the line.
  static constexpr int32_t kTextAbove = 0;
  static constexpr int32_t kTextCentred = 1;
  static constexpr int32_t kTextBelow = 2;
  static constexpr int32_t kTextAboveUnlessFlipped = 3;
  static constexpr int32_t kTextBelowUnlessFlipped = 4;

  CDimensionLinear();
  // The anchors copied; the dimension becomes a dependant of their entities.
  CDimensionLinear(const AnchorPoint& start, const AnchorPoint& end);
  // Every field, the anchors copied; registers no dependant.
  CDimensionLinear(const CDimensionLinear& other);
  ~CDimensionLinear() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of a component's linear dimension; once read, the dimension
  // is a dependant of what both anchors reference.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void OnReferenceEvent(int code, CEntity* referenced, void* data) override;
  // An erased dimension is nobody's dependant; undoing the erase makes it one again.
  void OnErase() override;
  void OnRestore() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  using CDrawingElement::ExtendBounds;
  int Pick(IPickHelper* picker, int mode) override;

  bool ReferencesEntity(CEntity* entity) const override;
  void CollectReferencedEntities(CEntitySet* set, bool include) override;
  void ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity) override;
  void TransformWithMode(const mirova::geometry::CTransform& transform, int mode, int kind) override;
  void ApplyStyle(CDimensionStyle* style) override;
  void GetTextPlacement(IDesignView* view, mirova::geometry::CPoint3d& point, int32_t& anchor,
                        int32_t& alignment) override;
  mirova::geometry::CPlane3d GetPlane() const override;
  mirova::geometry::CPoint3d GetReferencePoint() const override;
  void DetachFromSet(CEntitySet* set, bool markOnly) override;
  void DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& map) override;
  void RemapReferences(CEntity* entity, const std::map<CEntity*, CEntity*>& map) override;
  bool IsAssociated() const override;
  mirova::utils::mirova_ustring GetMeasuredText(IDesignView* view) override;
  void DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid) override;
  int32_t GetScreenSize(IDesignView* view) override;

  // The dimension as dependant of both anchors' entities, or no longer.
  void AttachReferences();
  void DetachReferences();

  // --- fields -------------------------------------------------------------------
  const AnchorPoint& GetStartRef() const { return startRef_; }
  const AnchorPoint& GetEndRef() const { return endRef_; }
  // The registration moves from the old anchor's entities to the new one's;
  // the change is announced whether or not the anchor differs.
  void SetStartRef(const AnchorPoint& anchor);
  void SetEndRef(const AnchorPoint& anchor);
  mirova::geometry::CPoint3d GetStartPosition() const { return startRef_.GetPosition(); }
  mirova::geometry::CPoint3d GetEndPosition() const { return endRef_.GetPosition(); }
  const mirova::geometry::CUnitVector3d& GetNormal() const { return normal_; }
  const mirova::geometry::CUnitVector3d& GetXAxis() const { return xAxis_; }
  int32_t GetDimensionType() const { return type_; }
  double GetYPos() const { return yPos_; }
  double GetXPos() const { return xPos_; }
  int32_t GetTextPos() const { return textPos_; }
  // -1, 0 or 1 by the sign of XPos.
  int GetXPosSide() const;

  void SetNormal(const mirova::geometry::CUnitVector3d& normal);
  void SetXAxis(const mirova::geometry::CUnitVector3d& xAxis);
  void SetType(int32_t type);
  void SetDimensionType(int32_t type) { SetType(type); }
  void SetYPos(double value);
  void SetXPos(double value);
  // -1, 0 or 1 put XPos at -1, 0 or 1; other values do nothing.
  void SetXPosSide(int side);
  // YPos becomes the point's y in the dimension's frame.
  void SetYPosFromPoint(const mirova::geometry::CPoint3d& point);
  void SetTextPos(int32_t value);

  // --- geometry -------------------------------------------------------------------
  // From the dimension's frame to the coordinates of its parent: x along the
  // measured direction, z along the normal, the origin at the start.
  mirova::geometry::CTransform GetFrame() const;
  struct Points {
    // Feet of the extension lines, ends of the dimension line, the true
    // measured points (frame coordinates).
    mirova::geometry::CPoint3d p[6];
  };
  Points ComputePoints(const mirova::geometry::CTransform& frame) const;
  // Where the text stands before its offsets, from the dimension line's ends.
  mirova::geometry::CPoint3d GetTextBasePoint(IDesignView* view, const mirova::geometry::CPoint3d& p2,
                                              const mirova::geometry::CPoint3d& p3);
  // Both feet lie on the same side of the dimension line.
  bool IsSameSide(const Points& points) const;
  struct TextPoint {
    mirova::geometry::CPoint3d point;
    int32_t anchor = 4;
    bool interrupts = true;
  };
  // In frame coordinates, with the frame on the view's transform stack.
  TextPoint ComputeTextPoint(IDesignView* view, const mirova::geometry::CPoint3d& base, bool sameSide,
                             const Points& points);

 private:
  // The anchors read their positions on demand and keep them.
  mutable AnchorPoint startRef_;
  mutable AnchorPoint endRef_;
  mirova::geometry::CUnitVector3d normal_{0.0, 0.0, 1.0};
  mirova::geometry::CUnitVector3d xAxis_{1.0, 0.0, 0.0};
  int32_t type_ = kAligned;
  double yPos_ = 0.0;
  double xPos_ = 0.0;
  int32_t textPos_ = kTextCentred;
};
