/*
 * Edits, compares and checks the route from the root to one occurrence of an entity, and turns it
 * into a transform. Push sorts entities by type while PushInstance does not, so the list can hold
 * an entry that is no instance, and code that casts an entry tests it first. Index look-ups treat
 * the leaf as one more entry after the last instance, which lets comparisons go by length and
 * position. The three public transform methods share one product loop. The pointers are not owned,
 * so the entities must outlive the path's use.
 */
#include "model/components/instance_path.h"

#include <algorithm>

#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/entity_type.h"

using mirova::geometry::CTransform;

namespace {

// The casts to CComponentInstance below rest on this test. Images pass it although Push makes them
// the leaf; they enter the list through PushInstance. Null fails.
bool IsInstanceEntry(const CEntity* entity) {
  if (entity == nullptr) return false;
  const int type = entity->GetType();
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

}  // namespace

CInstancePath& CInstancePath::operator=(const CInstancePath& other) {
  if (this == &other) return *this;
  instances_ = other.instances_;
  leaf_ = other.leaf_;
  // [A, edge] without a leaf becomes [A] with the edge as leaf. Only the last entry is looked at,
  // and a path that already has a leaf is copied as it is. The copy constructor makes no such
  // change.
  if (!instances_.empty() && leaf_ == nullptr && !IsInstanceEntry(instances_.back())) {
    leaf_ = instances_.back();
    instances_.pop_back();
  }
  return *this;
}

void CInstancePath::Push(CEntity* entity) {
  // Null takes the type -1 and so reaches the leaf branch, where it clears the leaf. Pushing an
  // instance or group leaves an existing leaf in place.
  const int type = entity != nullptr ? entity->GetType() : -1;
  if (type == EntityType::kComponentInstance || type == EntityType::kGroup)
    instances_.push_back(static_cast<CComponentInstance*>(entity));
  else
    leaf_ = entity;
}

void CInstancePath::Append(const CInstancePath& other) {
  // A copy first: the other path may be this one.
  const std::vector<CDrawingElement*> more = other.instances_;
  instances_.insert(instances_.end(), more.begin(), more.end());
  leaf_ = other.leaf_;
}

void CInstancePath::Pop() {
  if (leaf_ != nullptr)
    leaf_ = nullptr;
  else if (!instances_.empty())
    instances_.pop_back();
}

void CInstancePath::PopInstance() {
  if (!instances_.empty()) instances_.pop_back();
}

void CInstancePath::Reset(CEntity* entity) {
  instances_.clear();
  leaf_ = nullptr;
  Push(entity);
}

CDrawingElement* CInstancePath::GetLeafOrLastInstance() const {
  if (leaf_ != nullptr) return leaf_->IsDrawingElement() ? static_cast<CDrawingElement*>(leaf_) : nullptr;
  return instances_.empty() ? nullptr : instances_.back();
}

CComponentInstance* CInstancePath::GetInstance(int index) const {
  if (index < 0 || index >= GetInstanceCount()) return nullptr;
  CDrawingElement* entry = instances_[static_cast<size_t>(index)];
  return IsInstanceEntry(entry) ? static_cast<CComponentInstance*>(entry) : nullptr;
}

CEntity* CInstancePath::GetEntityAt(int index) const {
  if (index == GetInstanceCount()) return leaf_ != nullptr && leaf_->IsDrawingElement() ? leaf_ : nullptr;
  return index >= 0 && index < GetInstanceCount() ? instances_[static_cast<size_t>(index)] : nullptr;
}

CEntity* CInstancePath::GetEntryAt(int index) const {
  if (index == GetInstanceCount()) return leaf_;
  return GetEntityAt(index);
}

bool CInstancePath::Contains(const CEntity* entity) const {
  if (entity == nullptr) return false;
  if (entity == leaf_) return true;
  // Something that is no instance can match only as the leaf: an edge added with PushInstance is
  // not found.
  if (!entity->IsKindOf(&CComponentInstance::classCComponentInstance)) return false;
  return std::find(instances_.begin(), instances_.end(), entity) != instances_.end();
}

bool CInstancePath::operator==(const CInstancePath& other) const {
  if (this == &other) return true;
  const int length = GetLength();
  if (length != other.GetLength()) return false;
  // Settles the usual case at once. The loop is still needed for paths of equal length that are
  // split differently between list and leaf.
  if (instances_ == other.instances_ && leaf_ == other.leaf_) return true;
  for (int index = 0; index < length; ++index)
    if (GetEntityAt(index) != other.GetEntityAt(index)) return false;
  return true;
}

bool CInstancePath::HasSamePrefix(const CInstancePath& other, int count) const {
  if (this == &other) return true;
  const int length = GetLength();
  const int otherLength = other.GetLength();
  if (length < count || otherLength < count) return false;
  // Here the leaves are compared as they are, and a shared leaf is then counted as done: for two
  // paths [A] with leaf V and a count of 2, only A remains to be compared. Unlike operator==, [A,
  // B] and [A] with leaf B differ here.
  if (length == count && otherLength == count) {
    if (leaf_ != other.leaf_) return false;
    if (leaf_ != nullptr) --count;
  }
  for (int index = 0; index < count; ++index)
    if (GetEntityAt(index) != other.GetEntityAt(index)) return false;
  return true;
}

bool CInstancePath::HasSamePrefix(std::span<CDrawingElement* const> a, std::span<CDrawingElement* const> b,
                                  int count) {
  // A negative count asks for nothing and holds, as does 0. The size tests below keep std::equal
  // from reading past either end.
  if (count < 0) return true;
  const size_t n = static_cast<size_t>(count);
  return a.size() >= n && b.size() >= n && std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n), b.begin());
}

int CInstancePath::CommonPrefixLength(std::span<CDrawingElement* const> a, std::span<CDrawingElement* const> b) {
  const size_t n = std::min(a.size(), b.size());
  // [A, B, C] and [A, B, D] give 2; an empty path gives 0.
  size_t index = 0;
  while (index < n && a[index] == b[index]) ++index;
  return static_cast<int>(index);
}

bool CInstancePath::IsValidPath() const {
  if (instances_.empty()) {
    if (leaf_ == nullptr) return false;
    // Something inside a definition can only be reached through an instance, so a lone leaf must
    // not have a definition as its parent.
    const CEntity* parent = leaf_->GetParent();
    return parent == nullptr || parent->GetType() != EntityType::kComponentDefinition;
  }
  const CDrawingElement* first = instances_.front();
  if (!IsInstanceEntry(first) || first->GetParent() == nullptr) return false;
  const CComponentDefinition* outer = static_cast<const CComponentInstance*>(first)->GetDefinition();
  for (size_t index = 1; index < instances_.size(); ++index) {
    const CDrawingElement* entry = instances_[index];
    if (!IsInstanceEntry(entry) || !entry->IsKindOf(&CComponentInstance::classCComponentInstance)) return false;
    if (outer == nullptr || entry->GetParent() != outer) return false;
    outer = static_cast<const CComponentInstance*>(entry)->GetDefinition();
  }
  // A leaf without a parent is accepted, since there is no placement to contradict.
  if (leaf_ == nullptr || leaf_->GetParent() == nullptr) return true;
  return outer != nullptr && leaf_->GetParent() == outer;
}

// The count is not checked against the list, so callers must keep it within the instance count.
CTransform CInstancePath::Product(int count, IDesignView* view) const {
  CTransform result;
  for (int index = 0; index < count; ++index) {
    CDrawingElement* entry = instances_[static_cast<size_t>(index)];
    if (!IsInstanceEntry(entry)) break;
    const auto* instance = static_cast<const CComponentInstance*>(entry);
    // Each deeper transform is multiplied on the right, so [A, B] gives A * B.
    result = result * (view != nullptr ? instance->GetEffectiveTransform(view) : instance->GetTransform());
  }
  return result;
}

CTransform CInstancePath::GetTransform() const { return Product(GetInstanceCount(), nullptr); }

CTransform CInstancePath::GetTransformUpTo(int count) const {
  // With three instances, 1 multiplies the first two, while -1 and 3 both give the whole product.
  if (count < 0 || count >= GetInstanceCount()) return GetTransform();
  return Product(count + 1, nullptr);
}

CTransform CInstancePath::GetTransformInView(IDesignView* view) const { return Product(GetInstanceCount(), view); }
