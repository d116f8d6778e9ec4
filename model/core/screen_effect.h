// The model's screen-effect description: the effect passes and their parameters, which the classic
// renderer loads from a screen-effect file and its screen-effect stage reads.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"

struct ScreenEffect {
  std::vector<mirova::utils::mirova_ustring> passes;
  std::vector<mirova::utils::CTypedValue> parameters;
  int32_t first = 0;
  int32_t second = 1;
  mirova::utils::mirova_ustring name;
};
