/*
 * Finds pairs in an ordered map and walks them through heap-allocated positions, each wrapping a
 * map iterator that GetNextAssoc moves forward and frees at the end.
 */
#include "common/utils/mfc/map_ptr_to_ptr.h"

namespace mirova::mfc {

void CMapPtrToPtrIterator::Release() {
  if (--refCount_ <= 0) delete this;
}

bool CMapPtrToPtr::Lookup(void* key, void*& value) const {
  const auto found = map_.find(key);
  if (found == map_.end()) return false;
  value = found->second;
  return true;
}

POSITION CMapPtrToPtr::GetStartPosition() const {
  if (map_.empty()) return nullptr;
  return new CMapPtrToPtrIterator(map_.begin());
}

void CMapPtrToPtr::GetNextAssoc(POSITION& position, void*& key, void*& value) const {
  auto* iterator = dynamic_cast<CMapPtrToPtrIterator*>(position);
  if (iterator == nullptr) {
    ReleasePosition(position);
    return;
  }
  auto& at = iterator->GetPosition();
  key = at->first;
  value = at->second;
  // The position has already moved on when the pair is returned, so the caller may remove that
  // key; removing the next one would invalidate the iterator.
  if (++at == map_.end()) ReleasePosition(position);
}

void CMapPtrToPtr::ReleasePosition(POSITION& position) {
  if (auto* iterator = dynamic_cast<CMapPtrToPtrIterator*>(position)) {
    iterator->Release();
  } else {
    delete position;
  }
  position = nullptr;
}

}  // namespace mirova::mfc
