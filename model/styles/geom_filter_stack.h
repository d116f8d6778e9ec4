// The stack of geometry filters that a drawing base carries through a
// traversal: nested filters intersect, and each component instance entered
// sees the filter in its own coordinates. Entries may be null (no filter).
#pragma once

#include <memory>
#include <vector>

namespace mirova::geometry {

class CTransform;
class IGeomFilter;

class CGeomFilterStack {
 public:
  CGeomFilterStack();
  ~CGeomFilterStack();
  CGeomFilterStack(const CGeomFilterStack&) = delete;
  CGeomFilterStack& operator=(const CGeomFilterStack&) = delete;

  // The top filter, null when the stack is empty or its top is null.
  IGeomFilter* GetTop() const;
  bool IsEmpty() const { return filters_.empty(); }
  int GetDepth() const { return static_cast<int>(filters_.size()); }

  // Takes the filter. On a non-null top a non-null filter is pushed as the
  // intersection of a clone of the top and the filter; otherwise the filter
  // itself, null included.
  void Push(IGeomFilter* filter);
  // Entering a component instance with the given placement: a clone of the
  // top mapped into the instance's coordinates (through the inverse of the
  // placement), or null when the top is null. Nothing on an empty stack.
  void PushTransformed(const CTransform& placement);
  // Leaving the instance: the top entry goes (and is deleted) unless the
  // stack is empty.
  void PopTransformed() { Pop(); }
  // Deletes the top entry; nothing on an empty stack.
  void Pop();
  // Deletes every entry.
  void Clear();

 private:
  std::vector<std::unique_ptr<IGeomFilter>> filters_;
};

}  // namespace mirova::geometry
