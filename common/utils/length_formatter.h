// Turns lengths, areas and volumes in model units (inches) into display text and parses typed lengths back.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace mirova::utils {

// The length settings of a model's units options, field for field in the
// order the options keep them.
struct UnitsLengthSettings {
  int32_t lengthPrecision = 4;
  int32_t lengthFormat = 1;
  int32_t lengthUnit = 0;
  int32_t areaPrecision = 2;
  int32_t areaUnit = 0;
  int32_t volumePrecision = 2;
  int32_t volumeUnit = 0;
  bool suppressUnitsDisplay = false;
  bool forceInchDisplay = false;
  bool reserved = false;  // always false
};

// The process-wide unit names that area and volume suffixes use. They start as
// the English names and are replaced at start-up by the localised
// abbreviations (LoadLocalizedUnitTexts).
enum class UnitText { kInches, kFeet, kMillimeters, kCentimeters, kMeters, kYards, kLiters, kUSGallons };
const mirova_ustring& GetUnitText(UnitText which);
void SetUnitText(UnitText which, const mirova_ustring& text);
// Looks the eight abbreviations up in the string table ("in", "ft", "mm", …
// when there is no translation) and makes them the unit texts.
void LoadLocalizedUnitTexts();

// The user locale's separators, read once and then kept for the process.
char16_t GetDecimalSeparator();
char16_t GetListSeparator();

// A number in the user's format; 0 when the text does not start with one.
double StringToDouble(const mirova_ustring& text);
// The same after a leading "~"; false when no number was read.
bool ParseApproximateDouble(const mirova_ustring& text, double& value);

class LengthFormatter {
 public:
  enum Format : int32_t { kDecimal = 0, kArchitectural = 1, kEngineering = 2, kFractional = 3 };
  enum Unit : int32_t { kInches = 0, kFeet = 1, kMillimeters = 2, kCentimeters = 3, kMeters = 4, kYards = 5 };
  enum VolumeUnit : int32_t { kLiters = 6, kUSGallons = 7 };

  LengthFormatter() = default;
  explicit LengthFormatter(const UnitsLengthSettings& settings);

  int32_t GetPrecision() const { return precision_; }
  void SetPrecision(int32_t value) { precision_ = value; }
  int32_t GetFormat() const { return format_; }
  void SetFormat(int32_t value) { format_ = value; }
  int32_t GetUnit() const { return unit_; }
  void SetUnit(int32_t value) { unit_ = value; }
  int32_t GetAreaPrecision() const { return areaPrecision_; }
  void SetAreaPrecision(int32_t value) { areaPrecision_ = value; }
  int32_t GetAreaUnit() const { return areaUnit_; }
  void SetAreaUnit(int32_t value) { areaUnit_ = value; }
  int32_t GetVolumePrecision() const { return volumePrecision_; }
  void SetVolumePrecision(int32_t value) { volumePrecision_ = value; }
  int32_t GetVolumeUnit() const { return volumeUnit_; }
  void SetVolumeUnit(int32_t value) { volumeUnit_ = value; }
  bool GetSuppressUnits() const { return suppressUnits_; }
  void SetSuppressUnits(bool value) { suppressUnits_ = value; }
  bool GetForceInchDisplay() const { return forceInchDisplay_; }
  void SetForceInchDisplay(bool value) { forceInchDisplay_ = value; }
  bool GetShowZeroFraction() const { return showZeroFraction_; }
  void SetShowZeroFraction(bool value) { showZeroFraction_ = value; }

  // Inches for the architectural format, feet for the engineering one, else the unit.
  int32_t GetEffectiveUnit() const;

  mirova_ustring FormatLength(double length) const;
  mirova_ustring FormatLengthWith(double length, int32_t format, int32_t precision, int32_t unit) const;
  // The editable form: no "~", no trailing decimal zeros, the unit symbol only on request.
  mirova_ustring FormatLengthTrimmed(double length, int32_t format, int32_t precision, int32_t unit,
                                     bool keepSuffix) const;
  mirova_ustring FormatArea(double area, bool withUnit) const;
  mirova_ustring FormatVolume(double volume, bool withUnit) const;
  mirova_ustring FormatPrecision(int32_t count) const;
  mirova_ustring FormatAreaPrecision(int32_t count) const;
  mirova_ustring FormatVolumePrecision(int32_t count) const;
  mirova_ustring GetAreaUnitSuffix(double area) const;
  mirova_ustring GetVolumeUnitSuffix(double volume) const;
  static mirova_ustring GetUnitSymbol(int32_t unit);

  static double GetPrecisionStep(int32_t format, int32_t precision);
  double GetPrecisionStep() const { return GetPrecisionStep(format_, precision_); }
  static double RoundToPrecision(double value, int32_t format, int32_t precision);

  // The number part of a length: whole units and a fraction or decimals.
  mirova_ustring FormatPart(double value, int32_t format, int32_t precision, int32_t unit) const;

  // Lengths come back in inches. Failures return false; `length` then holds
  // what was computed up to the failing step.
  bool ParseLength(const mirova_ustring& text, double& length) const;
  bool ParseLengthWith(const mirova_ustring& text, double& length, int32_t format, int32_t unit) const;
  bool ParseValue(const mirova_ustring& text, double& length) const;
  bool ParseValueWith(const mirova_ustring& text, double& length, int32_t format, int32_t unit) const;
  static bool ParseUnitSuffix(const mirova_ustring& text, size_t position, int32_t& unit);
  // Splits at the list separator into at most `count` lengths.
  int32_t ParseLengthList(const mirova_ustring& text, int32_t count, double* values) const;

 private:
  int32_t UnitForParsing() const { return format_ == kDecimal ? unit_ : 0; }
  double AreaDivisor(double area) const;
  double VolumeDivisor(double volume) const;

  int32_t precision_ = 4;
  int32_t format_ = kArchitectural;
  int32_t unit_ = kInches;
  int32_t areaPrecision_ = 2;
  int32_t areaUnit_ = 0;
  int32_t volumePrecision_ = 2;
  int32_t volumeUnit_ = 0;
  bool suppressUnits_ = false;
  bool forceInchDisplay_ = false;
  bool showZeroFraction_ = false;
};

}  // namespace mirova::utils
