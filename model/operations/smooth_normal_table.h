// The averaged vertex normals of a component's smooth surfaces, numbered from 1 by the edge uses that use them.
#pragma once

#include <vector>

#include "common/geometry/vector3d.h"

class CComponent;
class CEdge;
class CEdgeUse;
class CFace;
class CVertex;

namespace mirova::geometry {
class CTransform;
}

// One face of the faces around a vertex: the face's edge use that starts at
// the vertex, and whether the face turns the same way as the fan's first.
struct FanEntry {
  CEdgeUse* use = nullptr;
  bool sameOrientation = true;

  CFace* GetFace() const;
  CVertex* GetVertex() const;
  CEdge* GetEdge() const;
  // The face plane's normal under the transform, as the face has it.
  mirova::geometry::CVector3d GetFaceNormal(const mirova::geometry::CTransform& transform) const;
  // Turned to agree with the fan's first face.
  mirova::geometry::CVector3d GetOrientedNormal(const mirova::geometry::CTransform& transform) const;
  // The face's corner at the vertex, 0 to 2 pi about the face's own normal.
  double GetCornerAngle(const mirova::geometry::CTransform& transform) const;
  void SetNormalIndex(int value) const;
};

// Fan kinds: all the way around the vertex; cut off by the step limit on the
// second side; ended by a hard, free or many-faced edge on both sides.
inline constexpr int kFanClosed = 0;
inline constexpr int kFanCutOff = 1;
inline constexpr int kFanOpen = 2;

// The faces that meet at the start vertex of the use across smooth edges,
// from one end of the fan through the use to the other; returns the kind.
int CollectSmoothFan(CEdgeUse* start, std::vector<FanEntry>& fan);

// Owned by its component, which creates it empty on first request.
struct SmoothNormalTable {
  // Entry k is numbered k + 1.
  std::vector<mirova::geometry::CVector3d> normals;
  // The table matches the component's geometry.
  bool built = false;
  // Every build recomputes.
  bool rebuildAlways = false;

  // Numbers the uses of every face with a smooth edge; does nothing while
  // built.
  void Build(CComponent* component);
  // The fans of the face's uses that have no number yet.
  void BuildForFace(CFace* face, const mirova::geometry::CTransform& transform);
  void BuildForEdgeUse(CEdgeUse* use, const mirova::geometry::CTransform& transform);
  // The normal at the use's start vertex, never pointing behind its face:
  // the face normal unless the use names an entry.
  mirova::geometry::CVector3d GetNormal(const CEdgeUse* use) const;
  // The same, turned towards the reference, which is also the fallback.
  mirova::geometry::CVector3d GetNormalTowards(const CEdgeUse* use, const mirova::geometry::CVector3d& reference) const;
  // The fan's angle-weighted normal: -1 for uses whose face normal it equals
  // and for all uses of a pointed tip, otherwise a new entry.
  void AverageFan(const std::vector<FanEntry>& fan, int kind, const mirova::geometry::CTransform& transform);
};
