// Named groups of model settings (units, free named values, scene changes, ...) read and written as typed values,
// and the model's manager that holds one provider of each kind.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"

namespace mirova::utils {
struct UnitsLengthSettings;
}  // namespace mirova::utils

class COptionsProvider;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Posted with an OptionProviderChange after a provider stored a value.
inline constexpr const char* kOptionProviderChangedNotification = "Option Provider Changed";
struct OptionProviderChange {
  COptionsProvider* provider = nullptr;
  mirova::utils::mirova_ustring key;
};

class COptionsProvider {
 public:
  virtual ~COptionsProvider() = default;
  virtual mirova::utils::mirova_ustring GetName() const = 0;
  virtual int GetKeyCount() const = 0;
  // Empty out of range.
  virtual mirova::utils::mirova_ustring GetKeyName(int index) const = 0;
  // False for an unknown key or a value that does not convert.
  virtual bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) = 0;
  // The empty value for an unknown key.
  virtual mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const = 0;
  // Whether the archive writers store the key.
  virtual bool ShouldStoreKey(const mirova::utils::mirova_ustring& key) const { return (void)key, true; }
  virtual bool IsSceneProvider() const { return false; }
  virtual void ResetToDefaults() = 0;
  virtual COptionsProvider* Clone() const = 0;
  // Called on each provider of a model that becomes the active one.
  virtual void Activate() {}

  // Copies every key's value into the prototype of this provider's name, so
  // that models made afterwards start from them; false without that prototype.
  bool StoreAsPrototypeDefaults() const;

 protected:
  void PostChanged(const mirova::utils::mirova_ustring& key);
};

// 10^-precision (1 for precision 0) of the length unit, in inches: the
// smallest length a display with that precision resolves.
double GetPrecisionStep(int32_t precision, int32_t unit);

// Length units: 0 inches, 1 feet, 2 millimetres, 3 centimetres, 4 metres, 5 yards.
// The architectural (1) and engineering (2) length formats fix inches and feet.
class CUnitsOptions : public COptionsProvider {
 public:
  mirova::utils::mirova_ustring GetName() const override { return u"UnitsOptions"; }
  int GetKeyCount() const override;
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  // Stores and posts even when the value is unchanged.
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  // From the "UnitsOptions" prototype, when there is one.
  void ResetToDefaults() override;
  COptionsProvider* Clone() const override { return new CUnitsOptions(*this); }

  int32_t GetLengthPrecision() const { return lengthPrecision_; }
  int32_t GetLengthFormat() const { return lengthFormat_; }
  int32_t GetLengthUnit() const { return lengthUnit_; }
  int32_t GetAreaPrecision() const { return areaPrecision_; }
  int32_t GetAreaUnit() const { return areaUnit_; }
  int32_t GetVolumePrecision() const { return volumePrecision_; }
  int32_t GetVolumeUnit() const { return volumeUnit_; }
  bool GetSuppressUnitsDisplay() const { return suppressUnitsDisplay_; }
  bool GetForceInchDisplay() const { return forceInchDisplay_; }
  int32_t GetAnglePrecision() const { return anglePrecision_; }
  double GetLengthSnapLength() const { return lengthSnapLength_; }
  double GetSnapAngle() const { return snapAngle_; }
  bool GetLengthSnapEnabled() const { return lengthSnapEnabled_; }
  bool GetAngleSnapEnabled() const { return angleSnapEnabled_; }

  // Each stores and posts "Option Provider Changed" with its key.
  void SetLengthPrecision(int32_t value);
  void SetLengthFormat(int32_t value);
  void SetLengthUnit(int32_t value);
  void SetAreaPrecision(int32_t value);
  void SetAreaUnit(int32_t value);
  void SetVolumePrecision(int32_t value);
  void SetVolumeUnit(int32_t value);
  void SetSuppressUnitsDisplay(bool value);
  void SetForceInchDisplay(bool value);
  void SetAnglePrecision(int32_t value);
  void SetLengthSnapLength(double value);
  void SetSnapAngle(double value);
  void SetLengthSnapEnabled(bool value);
  void SetAngleSnapEnabled(bool value);

  int32_t GetEffectiveLengthUnit() const;
  int32_t GetEffectiveAreaUnit() const;
  int32_t GetEffectiveVolumeUnit() const;
  double GetLengthUnitInches() const;
  double GetPrecisionStep() const;
  // The snap length rounded up to whole precision steps (with 0.01 step of
  // slack) when snapping is on and it is at least one step; else the step.
  double GetSnapIncrement() const;
  // The units page offers its fractional length format only when true.
  bool AllowsFractionalFormat() const { return true; }

  // The block the length formatter takes.
  mirova::utils::UnitsLengthSettings GetLengthSettings() const;

 private:
  // The fourteen keys in key-index order, each with its field.
  struct Key;
  static const Key* Keys();
  static const Key* FindKey(const mirova::utils::mirova_ustring& name);
  template <class T>
  void Store(T CUnitsOptions::*field, T value, const char16_t* key);

  int32_t lengthPrecision_ = 4;
  int32_t lengthFormat_ = 1;
  int32_t lengthUnit_ = 0;
  int32_t areaPrecision_ = 2;
  int32_t areaUnit_ = 0;
  int32_t volumePrecision_ = 2;
  int32_t volumeUnit_ = 0;
  bool suppressUnitsDisplay_ = false;
  bool forceInchDisplay_ = false;
  int32_t anglePrecision_ = 1;
  double lengthSnapLength_ = 0.0625;
  double snapAngle_ = 15.0;
  bool lengthSnapEnabled_ = true;
  bool angleSnapEnabled_ = true;
};

// Free values by key, in byte order of the UTF-8 keys; starts empty.
class CNamedOptions : public COptionsProvider {
 public:
  mirova::utils::mirova_ustring GetName() const override { return u"NamedOptions"; }
  int GetKeyCount() const override { return static_cast<int>(values_.size()); }
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  // An empty value removes the key; always true and silent.
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  void ResetToDefaults() override {}
  COptionsProvider* Clone() const override { return new CNamedOptions(*this); }

 private:
  std::map<std::string, mirova::utils::CTypedValue> values_;
};

// Owns its providers.
class COptionsManager : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNAMIC(COptionsManager)

 public:
  COptionsManager() = default;
  // The clone of each provider, in order; null clones are skipped.
  explicit COptionsManager(const std::vector<COptionsProvider*>& providers);
  ~COptionsManager() override { Clear(); }
  COptionsManager(const COptionsManager&) = delete;
  COptionsManager& operator=(const COptionsManager&) = delete;

  // Version 3: the providers by name, each with its stored keys and values.
  // Reading hands values to the providers of the same name and drops those
  // of providers this manager lacks.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The tagged record: the same, except that every key a provider stores
  // is named before its value.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  // The process-wide prototypes. Start-up registers the units, named, page and
  // slideshow providers, in that order, before anything else can ask for them;
  // later registrations (the print settings) follow them.
  // A manager holding the clone of every prototype (empty without any).
  static COptionsManager* Create();
  // Appends; the prototype manager is made on the first registration.
  static void RegisterPrototype(COptionsProvider* provider);
  // Null when there are none.
  static COptionsManager* GetPrototypes();
  static void ResetPrototypes();
  static void DestroyPrototypes();
  // The start-up registrations; they run once on their own before the
  // prototypes are first used.
  static void RegisterStartupPrototypes();

  void Clear();
  void AddProvider(COptionsProvider* provider) { providers_.push_back(provider); }
  int GetProviderCount() const { return static_cast<int>(providers_.size()); }
  COptionsProvider* GetProviderAt(int index) const;
  // Exact name.
  COptionsProvider* GetProvider(const mirova::utils::mirova_ustring& name) const;
  // False without a provider of that name.
  bool SetOption(const mirova::utils::mirova_ustring& providerName, const mirova::utils::mirova_ustring& key,
                 const mirova::utils::CTypedValue& value);
  // Clear, then the clone of each provider (null clones skipped).
  void Assign(const std::vector<COptionsProvider*>& providers);
  // Activate on every provider, in list order.
  void ActivateProviders();
  void ResetAllToDefaults();

 private:
  std::vector<COptionsProvider*> providers_;
};
