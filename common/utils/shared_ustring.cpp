/*
 * Makes heap-allocated string holders with a count of 1 and deletes them when Release drops the
 * last reference.
 */
#include "common/utils/shared_ustring.h"

namespace mirova::utils {

SharedUString* SharedUString::Create(const mirova_ustring& text) { return new SharedUString(text); }

SharedUString* SharedUString::Create() { return new SharedUString(); }

int32_t SharedUString::Release() noexcept {
  if (count_ != 0 && --count_ != 0) return count_;
  delete this;
  return 0;
}

}  // namespace mirova::utils
