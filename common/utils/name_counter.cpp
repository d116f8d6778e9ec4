/*
 * Trims ASCII digits off the end of a name; "2024" comes back empty.
 */
#include "common/utils/name_counter.h"

namespace mirova::utils {

mirova_ustring StripTrailingDigits(const mirova_ustring& name) {
  mirova_ustring base = name;
  while (!base.empty() && base.back() >= u'0' && base.back() <= u'9') base.pop_back();
  return base;
}

}  // namespace mirova::utils
