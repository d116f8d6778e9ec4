// Names made unique by a trailing counter ("Brick", "Brick1", "Brick2"): the base they share.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::utils {

// The name without its trailing decimal digits ("Logo12" gives "Logo").
mirova_ustring StripTrailingDigits(const mirova_ustring& name);

}  // namespace mirova::utils
