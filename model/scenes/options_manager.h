// Named groups of model settings (units, free named values, ...) read and written as typed values,
// and the model's manager that holds one provider of each kind.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/utils/mfc/object.h"
#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"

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
  virtual bool ShouldStoreKey(const mirova::utils::mirova_ustring& key) const { return (void)key, true; }
  virtual bool IsSceneProvider() const { return false; }
  virtual void ResetToDefaults() = 0;
  virtual COptionsProvider* Clone() const = 0;
  // Called on each provider of a model that becomes the active one.
  virtual void Activate() {}
};

// Length units: 0 inches, 1 feet, 2 millimetres, 3 centimetres, 4 metres, 5 yards.
class CUnitsOptions : public COptionsProvider {
 public:
  CUnitsOptions();
  mirova::utils::mirova_ustring GetName() const override { return u"UnitsOptions"; }
  int GetKeyCount() const override;
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  // From the prototype of that name, when there is one.
  void ResetToDefaults() override;
  COptionsProvider* Clone() const override { return new CUnitsOptions(*this); }

 private:
  // By key, each of the kind it travels as.
  std::map<mirova::utils::mirova_ustring, mirova::utils::CTypedValue> values_;
};

// Free values by key; starts empty.
class CNamedOptions : public COptionsProvider {
 public:
  mirova::utils::mirova_ustring GetName() const override { return u"NamedOptions"; }
  int GetKeyCount() const override { return static_cast<int>(values_.size()); }
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  void ResetToDefaults() override { values_.clear(); }
  COptionsProvider* Clone() const override { return new CNamedOptions(*this); }

 private:
  std::map<std::string, mirova::utils::CTypedValue> values_;
};

// Owns its providers.
class COptionsManager : public mirova::mfc::CObject {
 public:
  COptionsManager() = default;
  // The clone of each provider, in order.
  explicit COptionsManager(const std::vector<COptionsProvider*>& providers);
  ~COptionsManager() override { Clear(); }
  COptionsManager(const COptionsManager&) = delete;
  COptionsManager& operator=(const COptionsManager&) = delete;

  // A manager holding the clone of every registered prototype.
  static COptionsManager* Create();
  // Appends to the prototypes; the units and named providers are registered
  // from the start.
  static void RegisterPrototype(COptionsProvider* provider);
  static COptionsManager* GetPrototypes();
  static void DestroyPrototypes();

  void Clear();
  void AddProvider(COptionsProvider* provider) { providers_.push_back(provider); }
  int GetProviderCount() const { return static_cast<int>(providers_.size()); }
  COptionsProvider* GetProviderAt(int index) const;
  // Exact name.
  COptionsProvider* GetProvider(const mirova::utils::mirova_ustring& name) const;
  // Activate on every provider, in list order.
  void ReannounceProviders();
  void ResetAllToDefaults();

 private:
  std::vector<COptionsProvider*> providers_;
};
