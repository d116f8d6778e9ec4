// Openings that glued cutting components make in faces. The glue is a
// relationship from the face (first) to the instance (second); the opening
// loops are the outer loops of the definition's perimeter faces placed in
// model space, each with the direction that makes it a hole in the face.
// The face's own loops never change: the holes exist only when faces are
// tessellated, measured or split.
#pragma once

#include <vector>

#include "common/geometry/transform.h"

namespace mirova::geometry {
class CPolygon2d;
class CVector3d;
}  // namespace mirova::geometry
class CComponentDefinition;
class CComponentInstance;
class CFace;
class CLoop;
class CPerimeterFinder;
class CRelationship;
class IDesignView;

class COpening {
 public:
  COpening() = default;
  COpening(const COpening&) = default;
  COpening& operator=(const COpening&) = default;
  virtual ~COpening() = default;

  // Takes the relationship when it glues a visible instance whose
  // definition cuts openings to a face; otherwise false, nothing changed.
  bool InitFromRelationship(CRelationship* relationship, IDesignView* view);

  CRelationship* GetRelationship() const { return relationship_; }
  // Null unless the first end is a face.
  CFace* GetFace() const;
  // Null unless the second end is an instance.
  CComponentInstance* GetInstance() const;
  CComponentDefinition* GetDefinition() const;
  // Made by the definition on first use.
  CPerimeterFinder* GetPerimeterFinder() const;
  // The identity without an instance.
  mirova::geometry::CTransform GetInstanceTransform() const;

  // Every opening loop of the relationship (as for no view) lies strictly
  // inside the polygon, a polygon in the frame of the face's plane; true
  // when there are none.
  virtual bool IsInsidePolygon(const mirova::geometry::CPolygon2d& polygon);

 protected:
  CRelationship* relationship_ = nullptr;
};

class COpeningLoop : public COpening {
 public:
  COpeningLoop() = default;
  COpeningLoop(CRelationship* relationship, const mirova::geometry::CTransform& transform, bool reversed,
               CLoop* loop);

  const mirova::geometry::CTransform& GetTransform() const { return transform_; }
  bool IsReversed() const { return reversed_; }
  // Null when the perimeter face had no outer loop.
  CLoop* GetLoop() const { return loop_; }

  // The loop, placed and projected into the face's plane, lies strictly
  // inside the polygon: no corner on or outside its boundary and none of
  // its corners strictly inside the loop.
  bool IsInsidePolygon(const mirova::geometry::CPolygon2d& polygon) override;
  // The absolute area about the face's normal, under the loop's transform
  // and then the given one when there is one; 0 without a loop.
  double GetArea(const mirova::geometry::CTransform* after = nullptr) const;
  // The placed start positions in ring order, 3 doubles each, or 6 with the
  // face's normal after each position. `out` has room for that many doubles
  // per edge use of the loop. Answers the number of points written.
  int GetPoints(double* out, bool withNormals) const;

 private:
  // The host face's normal; +z without a host face.
  mirova::geometry::CVector3d HostNormal() const;

  mirova::geometry::CTransform transform_;
  bool reversed_ = false;
  CLoop* loop_ = nullptr;
};

// Next hands out addresses the enumerator keeps; once it answered false it
// goes on doing so until Reset.
class CEnumOpeningLoop {
 public:
  virtual ~CEnumOpeningLoop() = default;
  virtual void Reset() = 0;
  virtual bool Next(COpeningLoop*& loop) = 0;
  virtual int GetCount() const = 0;
  // The edge uses of every loop that has one.
  virtual unsigned GetEdgeUseCount() const = 0;
  // No range check: callers stay below GetCount.
  virtual COpeningLoop* GetAt(int index) = 0;
};

// The opening loops of a face, built once when made.
class CEnumOpeningLoopFace : public CEnumOpeningLoop {
 public:
  // Every relationship naming the face first, from the innermost enclosing
  // component outwards.
  CEnumOpeningLoopFace(CFace* face, IDesignView* view);
  // That one relationship's loops (none unless its first end is a face).
  CEnumOpeningLoopFace(CRelationship* relationship, IDesignView* view);

  void Reset() override { position_ = 0; }
  bool Next(COpeningLoop*& loop) override;
  int GetCount() const override { return static_cast<int>(loops_.size()); }
  unsigned GetEdgeUseCount() const override;
  COpeningLoop* GetAt(int index) override { return &loops_[index]; }
  CFace* GetFace() const { return face_; }

 private:
  // The loops of the instance and of the cutting instances nested in it,
  // placed by `parent` after the instance's own transform.
  void Collect(IDesignView* view, CRelationship* relationship, CComponentInstance* instance,
               const mirova::geometry::CTransform& parent, const mirova::geometry::CVector3d& hostNormal,
               int depth);

  CFace* face_ = nullptr;
  std::vector<COpeningLoop> loops_;
  int position_ = 0;
};
