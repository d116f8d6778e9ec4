// One occurrence of an entity: the instances from the root down to it, and an optional leaf.
#pragma once

#include <span>
#include <vector>

namespace mirova::geometry {
class CTransform;
}
class CEntity;
class CDrawingElement;
class CComponentInstance;
class IDesignView;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// A value that owns nothing. Its length is the instance count, plus one when
// a leaf is set; an entry counts as an instance when it is an instance, a
// group or an image.
class CInstancePath {
 public:
  CInstancePath() = default;
  CInstancePath(const CInstancePath& other) = default;
  // A trailing entry that is no instance (an edge pushed without a test)
  // becomes the leaf of the copy.
  CInstancePath& operator=(const CInstancePath& other);
  virtual ~CInstancePath() = default;

  // Instances and groups extend the path; anything else, an image or null
  // included, becomes the leaf.
  void Push(CEntity* entity);
  // No type test.
  void PushInstance(CDrawingElement* entity) { instances_.push_back(entity); }
  // The other path's instances follow these, and its leaf becomes this one's.
  void Append(const CInstancePath& other);
  // The leaf when there is one, else the last instance.
  void Pop();
  // The last instance; the leaf stays.
  void PopInstance();
  // Emptied, then Push.
  void Reset(CEntity* entity);

  // The model body's record. Reading appends: the leaf through Push, the
  // instances through PushInstance after a type test.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer) const;

  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  // Instances plus the leaf.
  int GetLength() const { return GetInstanceCount() + (leaf_ != nullptr ? 1 : 0); }
  bool IsEmpty() const { return instances_.empty() && leaf_ == nullptr; }
  const std::vector<CDrawingElement*>& GetInstances() const { return instances_; }
  // The leaf as set, whatever its kind; null when there is none.
  CEntity* GetLeaf() const { return leaf_; }
  // The leaf when it is a drawing element (null when it is something else);
  // without a leaf the last instance.
  CDrawingElement* GetLeafOrLastInstance() const;
  // The entry at the index when it is an instance; null otherwise.
  CComponentInstance* GetInstance(int index) const;
  // At the instance count the leaf, when it is a drawing element.
  CEntity* GetEntityAt(int index) const;
  // The same, with the leaf of any kind (a vertex an annotation stands on).
  CEntity* GetEntryAt(int index) const;
  CDrawingElement* GetFirst() const { return instances_.empty() ? nullptr : instances_.front(); }
  // The leaf, or one of the instances (groups and images count).
  bool Contains(const CEntity* entity) const;

  // Entry by entry, so that [A, B] equals [A] with leaf B.
  bool operator==(const CInstancePath& other) const;
  // The first `count` entries agree; when both paths are exactly that long
  // their leaves must be the same.
  bool HasSamePrefix(const CInstancePath& other, int count) const;
  static bool HasSamePrefix(std::span<CDrawingElement* const> a, std::span<CDrawingElement* const> b, int count);
  static int CommonPrefixLength(std::span<CDrawingElement* const> a, std::span<CDrawingElement* const> b);
  // Each instance is placed in the definition of the one before it (the
  // first in any component), and the leaf lies in the innermost definition.
  bool IsValidPath() const;

  // From the innermost definition's space to the root's, multiplied from the
  // root inward; the product stops at the first entry that is no instance.
  mirova::geometry::CTransform GetTransform() const;
  // The first count + 1 entries; the whole product for a count outside the
  // instances.
  mirova::geometry::CTransform GetTransformUpTo(int count) const;
  // With each instance's effective transform in the view, so that
  // face-camera components turn; GetTransform without a view.
  mirova::geometry::CTransform GetTransformInView(IDesignView* view) const;

 private:
  mirova::geometry::CTransform Product(int count, IDesignView* view) const;

  std::vector<CDrawingElement*> instances_;
  CEntity* leaf_ = nullptr;
};
