// How lengths are displayed (format, unit, precision, display flags); concrete units objects supply the limits.
#pragma once

namespace mirova::utils {

// Stores the settings and announces changes of format, unit and precision
// through the program's notification centre, with the object itself as the
// payload, after the value is stored (also when it did not change). The
// flags change silently. The concrete class decides what the codes mean and
// how precise a display can be.
class UnitsInfo {
 public:
  static constexpr const char* kFormatChanged = "mirova::utils::UnitsInfo::kFormatChanged";
  static constexpr const char* kUnitsChanged = "mirova::utils::UnitsInfo::kUnitsChanged";
  static constexpr const char* kPrecisionChanged = "mirova::utils::UnitsInfo::kPrecisionChanged";

  static constexpr int kDefaultUnit = 6;
  // The stored precision when none has been set.
  static constexpr int kPrecisionNotSet = -1;

  UnitsInfo() = default;
  UnitsInfo(const UnitsInfo&) = default;
  UnitsInfo& operator=(const UnitsInfo&) = default;
  virtual ~UnitsInfo() = default;

  virtual int GetFormat() const { return format_; }
  virtual void SetFormat(int format, bool notify);
  virtual void SetFormat(int format) { SetFormat(format, true); }
  virtual int GetUnit() const { return unit_; }
  virtual void SetUnit(int unit, bool notify);
  virtual void SetUnit(int unit) { SetUnit(unit, true); }
  // The largest precision a display can honour.
  virtual int GetPrecisionLimit() const = 0;

  // The stored precision, bounded by the limit; -1 when not set.
  int GetPrecision() const;
  void SetPrecision(int precision) { SetPrecision(precision, true); }
  void SetPrecision(int precision, bool notify);

  bool GetSuppressUnitDisplay() const { return suppressUnitDisplay_; }
  void SetSuppressUnitDisplay(bool value) { suppressUnitDisplay_ = value; }
  bool GetSuppressDashesDisplay() const { return suppressDashesDisplay_; }
  void SetSuppressDashesDisplay(bool value) { suppressDashesDisplay_ = value; }
  bool GetForceInchDisplay() const { return forceInchDisplay_; }
  void SetForceInchDisplay(bool value) { forceInchDisplay_ = value; }
  bool GetShowFraction() const { return showFraction_; }
  void SetShowFraction(bool value) { showFraction_ = value; }
  bool GetSuppressApproximateDisplay() const { return suppressApproximateDisplay_; }
  void SetSuppressApproximateDisplay(bool value) { suppressApproximateDisplay_ = value; }

 private:
  void Announce(const char* name);

  int format_ = 0;
  int unit_ = kDefaultUnit;
  int precision_ = kPrecisionNotSet;
  bool suppressUnitDisplay_ = false;
  bool suppressDashesDisplay_ = false;
  bool forceInchDisplay_ = false;
  bool showFraction_ = false;
  bool suppressApproximateDisplay_ = false;
};

}  // namespace mirova::utils

// Inches per unit of the six length-unit codes (0 inches, 1 feet,
// 2 millimetres, 3 centimetres, 4 metres, 5 yards); 1 for any other code.
double UnitsToInchesFactor(int unit);
