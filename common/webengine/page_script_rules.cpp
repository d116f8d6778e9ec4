/*
 * Stateless rules for the page side, each decided from its arguments alone, so no script engine is
 * needed to apply them.
 */
#include "common/webengine/page_script_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace mirova::webengine {

bool ShouldRemoveOriginHeader(const std::string& value) { return value == "file://"; }

// The range is tested before the cast because converting a double outside int32_t is undefined:
// 3.0 becomes the int 3, 2147483648.0 stays a double.
mirova::utils::Variant ScriptNumberToVariant(double number) {
  const bool integral = std::isfinite(number) && std::trunc(number) == number &&
                        number >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
                        number <= static_cast<double>(std::numeric_limits<int32_t>::max());
  // −0 is integral and within range; it becomes the int 0.
  if (integral) return static_cast<int32_t>(number);
  return number;
}

bool CarriesCallbacks(const TrailingArgument& last) {
  return last.isObject && (last.onCompletedIsFunction || last.onProgressIsFunction);
}

}  // namespace mirova::webengine
