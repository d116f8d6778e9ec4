// Radial dimensions: the radius or diameter of an arc edge, shown with a
// leader. A dimension whose edge is gone keeps its last copy of the arc.
#pragma once

#include <cstdint>

#include "model/styles/dimension.h"
#include "model/topology/arc3d.h"

class CArcCurve;
class CEdge;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CDimensionRadial : public CDimension {
  MIROVA_DECLARE_DYNCREATE(CDimensionRadial)

 public:
  CDimensionRadial();
  // The edge set and told of the dimension.
  explicit CDimensionRadial(CEdge* edge);
  // The edge, the arc, the leader and the diameter switch; no back reference.
  CDimensionRadial(const CDimensionRadial& other);
  ~CDimensionRadial() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of a component's radial dimension: the edge, or the arc when
  // there is no edge or the dimension is detached for writing (the flag
  // stays). Once read, the edge refers back to the dimension.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void OnReferenceEvent(int code, CEntity* referenced, void* data) override;
  // An erased dimension is nobody's referrer; undoing the erase makes it one again.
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
  void GetTextPlacement(IDesignView* view, mirova::geometry::CPoint3d& point, int32_t& anchor,
                        int32_t& alignment) override;
  mirova::geometry::CPlane3d GetPlane() const override;
  mirova::geometry::CPoint3d GetReferencePoint() const override;
  void DetachFromSet(CEntitySet* set, bool markOnly) override;
  void DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& map) override;
  bool IsAssociated() const override;
  mirova::utils::mirova_ustring GetMeasuredText(IDesignView* view) override;
  void DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid) override;
  int32_t GetScreenSize(IDesignView* view) override;

  // The edge's back reference to the dimension, or none.
  void AttachReferences();
  void DetachReferences();

  // --- fields -------------------------------------------------------------------
  CEdge* GetArcEdge() const { return arcEdge_; }
  // The arc, refreshed from the edge's arc curve when it has one.
  mirova::geometry::CArc3d GetArc() const;
  // Null without an edge or when the edge is no arc.
  CArcCurve* GetArcCurve() const;
  double GetLeaderPosParam() const { return leaderPosParam_; }
  double GetLeaderPosRatio() const { return leaderPosRatio_; }
  bool IsDiameter() const { return isDiameter_; }
  bool GetDetachOnWrite() const { return detachOnWrite_; }

  void SetArcEdge(CEdge* edge);
  // Lets go of the edge; the arc stays where it was.
  void ClearArcEdge();
  // The arc a dimension without an edge shows.
  void SetArc(const mirova::geometry::CArc3d& arc);
  void SetIsDiameter(bool value);
  void SetLeaderPosParam(double value);
  void SetLeaderPosRatio(double value);
  // The leader at the point: its angle on the arc, and as ratio its distance
  // over the radius (byRatio: 0 for a diameter, 1.5 for a radius); an outside
  // ratio becomes the distance beyond the arc unless kept.
  void SetLeaderPoint(const mirova::geometry::CPoint3d& point, bool byRatio, bool keepOutside);

  // --- geometry -------------------------------------------------------------------
  struct Points {
    // The leader point, the arrow tip and the opposite tip.
    mirova::geometry::CPoint3d p[3];
  };
  Points ComputeRadialPoints() const;
  struct TextPoint {
    mirova::geometry::CPoint3d point;
    int32_t anchor = 4;
    int32_t alignment = 1;
    bool leader = false;
  };
  TextPoint ComputeRadialTextPoint(IDesignView* view, const Points& points);

 private:
  // Detach, announce, forget the edge, attach; the arc keeps its last copy.
  void DropEdge();

  CEdge* arcEdge_ = nullptr;
  // Refreshed from the edge whenever it is read.
  mutable mirova::geometry::CArc3d arc_;
  double leaderPosParam_ = 0.0;
  double leaderPosRatio_ = 0.0;
  bool isDiameter_ = false;
  bool detachOnWrite_ = false;
};
