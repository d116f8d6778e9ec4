// Where an annotation is pinned: a plain point, or a point on geometry of the
// model, reached through the instances from the outermost down. The owner
// holds it by value and forwards to it what concerns the attachment.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/components/instance_path.h"

namespace mirova::geometry {
class CLine3d;
class CPlane3d;
class CTransform;
}  // namespace mirova::geometry
namespace mirova::mfc {
class CArchive;
}
class CArcCurve;
class CComponentInstance;
class CConstructionLine;
class CConstructionPoint;
class CEdge;
class CEntity;
class CEntitySet;
class CFace;
class CImage;
class CSectionPlane;
class CVertex;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class AnchorPoint {
 public:
  enum Kind : int32_t {
    kNone = 0,
    kPoint = 1,
    kVertex = 2,
    kConstructionPoint = 3,
    kEdgeMidpoint = 4,
    kOnEdge = 5,
    kOnConstructionLine = 6,
    kOnFace = 7,
    kOnImage = 8,
    kIntersection = 9,
    kArcCenter = 10,
    kOnSectionPlane = 11,
    kInstanceOrigin = 12,
  };
  // The archive form written.
  static constexpr int32_t kFormatVersion = 4;
  // Picks the intersection constructor that keeps where the two meet along
  // the first entity.
  struct WithFraction {};

  AnchorPoint() = default;
  explicit AnchorPoint(const mirova::geometry::CPoint3d& point);
  explicit AnchorPoint(CVertex* vertex);
  explicit AnchorPoint(CConstructionPoint* point);
  explicit AnchorPoint(CEdge* edge);
  // The point's place along the edge, as a fraction of its length.
  AnchorPoint(CEdge* edge, const mirova::geometry::CPoint3d& point);
  // The point's place along the guide's line.
  AnchorPoint(CConstructionLine* line, const mirova::geometry::CPoint3d& point);
  // The point's place in the face's own frame, relative to its extents.
  AnchorPoint(CFace* face, const mirova::geometry::CPoint3d& point);
  // A point in pixels of the image's picture.
  AnchorPoint(CImage* image, const mirova::geometry::CPoint3d& pixels);
  // An intersection of two entities (either may be null).
  AnchorPoint(CEntity* first, CEntity* second);
  // When they meet in a point, its place along the first as a fraction of
  // the first's length.
  AnchorPoint(CEntity* first, CEntity* second, WithFraction);
  // When they meet in a line, the point's place on the first (a face).
  AnchorPoint(CEntity* first, CEntity* second, const mirova::geometry::CPoint3d& point);
  explicit AnchorPoint(CArcCurve* arc);
  // The point as projected onto the section's plane.
  AnchorPoint(CSectionPlane* section, const mirova::geometry::CPoint3d& point);
  // The origin of the path's placement; the point is the fallback.
  AnchorPoint(const CInstancePath& path, const mirova::geometry::CPoint3d& point);

  // Everything as given, as a record reader fills it; nothing is registered.
  void Set(int32_t kind, const mirova::geometry::CPoint3d& params, const CInstancePath& first,
           const CInstancePath& second);

  int32_t GetKind() const { return kind_; }
  bool IsFreePoint() const { return kind_ == kPoint; }
  const mirova::geometry::CPoint3d& GetParams() const { return params_; }
  const CInstancePath& GetFirstPath() const { return firstPath_; }
  const CInstancePath& GetSecondPath() const { return secondPath_; }
  const mirova::geometry::CPoint3d& GetCachedPosition() const { return cachedPosition_; }
  bool IsWriteAsPoint() const { return writeAsPoint_; }
  void SetWriteAsPoint(bool on) { writeAsPoint_ = on; }
  // The first leaf: a vertex, edge, face or other element; null when none.
  CEntity* GetLeaf() const { return firstPath_.GetLeaf(); }

  // Computed from the geometry and kept as the cached position; never
  // anything but finite.
  mirova::geometry::CPoint3d GetPosition();
  // The cached position in the leaf's own coordinates; not recomputed.
  mirova::geometry::CPoint3d GetLocalPosition() const;
  // The first path's instances without its leaf.
  CInstancePath GetInstancePath() const;
  // Maps the leaf's coordinates into model space.
  mirova::geometry::CTransform GetPathTransform() const;
  // Faces, images and arcs carry a plane; the plane z = 0 otherwise.
  bool HasPlane() const;
  mirova::geometry::CPlane3d GetPlane() const;
  // Edges, guide lines and arcs (their axis) give a line; the other kinds
  // the current position with no direction.
  bool HasReferenceLine() const;
  mirova::geometry::CLine3d GetReferenceLine();
  // Either leaf or an instance of either path.
  bool References(const CEntity* entity) const;
  // The outermost references all lie in the set; true without references.
  bool IsWithin(const CEntitySet& set) const;
  // Each path's instances, then its leaf; without the outermost, the first
  // of each list is skipped. An anchor to be written as a point adds nothing.
  void CollectReferenced(CEntitySet& set, bool includeOutermost) const;

  // The owner as referrer of every referenced entity. Removal does nothing
  // without an active model or while its map is switched off.
  void AddDependant(CEntity* owner) const;
  void RemoveDependant(CEntity* owner) const;

  // The reaction to an event about a referenced entity: 2 erased, 3 merged
  // into other (the survivor), 4 face split off other (the new face), 5 edge
  // split, 6 face replaced by the faces of other (a std::vector<CFace*>; a
  // vertex or an edge by the entity other), 7 face changed, 8 detach
  // request. True when the anchor was affected.
  bool OnReferenceEvent(CEntity* owner, int code, CEntity* entity, void* other);
  // A plain point at the cached position, not recomputed.
  void Detach(CEntity* owner);
  // Points at the replacement; null detaches. No change record and no
  // registration: the caller does those.
  void ReplaceEntity(CEntity* owner, CEntity* oldEntity, CEntity* newEntity);
  // Follows the explode of an instance that opens either path (each path
  // loses its first instance and its leaf becomes the leaf's copy in the
  // map, when the map has one), or of the image the anchor stands on (a
  // plain point then).
  void RemoveInstance(CEntity* owner, CEntity* instance, const std::map<CEntity*, CEntity*>& copies);
  // Follows the grouping of the entities into the new instance.
  void InsertInstance(CEntity* owner, const CEntitySet& entities, CComponentInstance* instance);
  // Plain points move with their owner.
  void TransformStoredPoint(const mirova::geometry::CTransform& transform);
  void Reset() { *this = AnchorPoint(); }

  // Every referenced entity lists the owner as referrer in its model's map
  // and each path leads from the owner's component to its leaf. With repair,
  // missing entries are restored and an anchor on a broken path becomes a
  // plain point where it is now. True without a map to ask.
  bool CheckValidity(CEntity* owner, bool repair);

  void Write(mirova::mfc::CArchive& archive);
  // Objects the record brought new are added to fresh, when given, so that
  // an owner whose later fields fail can let go of them.
  void Read(mirova::mfc::CArchive& archive, std::vector<CEntity*>* fresh = nullptr);
  // The model body's record. An anchor to be written as a point is written
  // once as a plain point at its cached position and then is itself again.
  // Reading fills a fresh anchor and registers nothing.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

 private:
  // The position before the path transform for the kinds mapped by it.
  mirova::geometry::CPoint3d GetLocalPositionByKind() const;
  mirova::geometry::CPoint3d GetIntersectionPosition() const;
  // The face's relative coordinates of a point in the face's coordinates.
  void SetFaceParams(const CFace* face, const mirova::geometry::CPoint3d& point);
  // Unregisters, records the change, makes the entity the path's leaf and
  // registers again.
  void MoveLeaf(CEntity* owner, CInstancePath& path, CEntity* entity);
  // Code 4 for a face anchor.
  bool OnFaceSplit(CEntity* owner, CEntity* entity, CEntity* part);
  // Code 6.
  bool OnFaceReplaced(CEntity* owner, CEntity* entity, void* other);

  int32_t kind_ = kNone;
  mirova::geometry::CPoint3d params_;
  CInstancePath firstPath_;
  CInstancePath secondPath_;
  mirova::geometry::CPoint3d cachedPosition_;
  bool writeAsPoint_ = false;
};
