/*
 * Keeps the filter in force on top and leaves the entries beneath untouched, so popping restores
 * the previous one.
 */
#include "model/styles/geom_filter_stack.h"

#include "common/geometry/transform.h"
#include "model/styles/geom_filter.h"

namespace mirova::geometry {

CGeomFilterStack::CGeomFilterStack() { filters_.reserve(5); }

CGeomFilterStack::~CGeomFilterStack() = default;

IGeomFilter* CGeomFilterStack::GetTop() const { return filters_.empty() ? nullptr : filters_.back().get(); }

void CGeomFilterStack::Push(IGeomFilter* filter) {
  IGeomFilter* top = GetTop();
  if (top != nullptr && filter != nullptr) {
    // The top is cloned because its own entry must survive the later Pop.
    filters_.emplace_back(new CGeomFilterCombined(top->Clone(), filter));
  } else {
    filters_.emplace_back(filter);
  }
}

void CGeomFilterStack::PushTransformed(const CTransform& placement) {
  if (filters_.empty()) return;
  IGeomFilter* top = GetTop();
  if (top == nullptr) {
    // A null entry is still pushed, so that the matching pop does not remove an outer one.
    filters_.emplace_back(nullptr);
    return;
  }
  std::unique_ptr<IGeomFilter> clone(top->Clone());
  // If the placement shifts by 10 in x, a plane at x = 12 becomes x = 2 for the instance.
  clone->Transform(placement.Inverse());
  filters_.push_back(std::move(clone));
}

void CGeomFilterStack::Pop() {
  if (!filters_.empty()) filters_.pop_back();
}

void CGeomFilterStack::Clear() { filters_.clear(); }

}  // namespace mirova::geometry
