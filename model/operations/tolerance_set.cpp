#include "model/operations/tolerance_set.h"

#include <cmath>

namespace mirova {

std::optional<double> ToleranceSet::Toggle(double t) {
  if (!std::isfinite(t)) return std::nullopt;
  // The smallest value above t - tolerance is the first one, scanning
  // upwards, that can lie within the tolerance.
  const auto near = values_.upper_bound(t - kParameterTolerance);
  if (near != values_.end() && *near < t + kParameterTolerance) {
    values_.erase(near);
    return std::nullopt;
  }
  values_.insert(t);
  return t;
}

}  // namespace mirova
