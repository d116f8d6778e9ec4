// The instances from the root down to what is drawn or picked, and an optional leaf.
#pragma once

#include <vector>

class CEntity;
class CComponentInstance;

class CInstancePath {
 public:
  int GetInstanceCount() const { return static_cast<int>(instances_.size()); }
  CEntity* GetLeaf() const { return leaf_; }
  // No type test.
  void PushInstance(CComponentInstance* instance) { instances_.push_back(instance); }
  // Instances and groups become instances, anything else the leaf.
  void Push(CEntity* entity);
  // The leaf when there is one, else the last instance.
  void Pop();
  // Null out of range.
  CComponentInstance* GetInstance(int index) const;
  // The leaf at the instance count.
  CEntity* GetEntityAt(int index) const;
  bool Contains(const CEntity* entity) const;
  // Every instance is an instance, group or image placed in the definition
  // of the one before it (the first anywhere), and the leaf lies in the
  // innermost definition.
  bool IsValidPath() const;
  bool operator==(const CInstancePath& other) const = default;

 private:
  std::vector<CComponentInstance*> instances_;
  CEntity* leaf_ = nullptr;
};
