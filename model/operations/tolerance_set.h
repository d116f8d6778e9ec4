// An ascending set of line parameters whose insertion toggles: a parameter
// met twice (a boundary touching a line and leaving it again) cancels out.
#pragma once

#include <optional>
#include <set>

namespace mirova {

class ToleranceSet {
 public:
  // Parameters closer than this are one: the square of the model tolerance,
  // taken as an absolute tolerance on parameters.
  static constexpr double kParameterTolerance = 1e-6;

  using const_iterator = std::set<double>::const_iterator;

  // Removes the smallest stored value within kParameterTolerance of t, or,
  // when there is none, inserts t and returns it. A value that is not a
  // finite number is ignored: it would break the ordering.
  std::optional<double> Toggle(double t);

  bool empty() const { return values_.empty(); }
  size_t size() const { return values_.size(); }
  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }
  const std::set<double>& values() const { return values_; }

 private:
  std::set<double> values_;
};

}  // namespace mirova
