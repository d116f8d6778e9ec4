#include "model/scenes/options_manager.h"

#include <array>
#include <utility>

using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

struct UnitsKey {
  const char16_t* name;
  CTypedValue defaultValue;
};

// In key-index order.
const std::array<UnitsKey, 14>& UnitsKeys() {
  static const std::array<UnitsKey, 14> keys = {{
      {u"LengthPrecision", CTypedValue(int32_t{4})},
      {u"LengthFormat", CTypedValue(int32_t{1})},
      {u"LengthUnit", CTypedValue(int32_t{0})},
      {u"LengthSnapEnabled", CTypedValue(true)},
      {u"LengthSnapLength", CTypedValue(0.0625)},
      {u"AnglePrecision", CTypedValue(int32_t{1})},
      {u"AngleSnapEnabled", CTypedValue(true)},
      {u"SnapAngle", CTypedValue(15.0)},
      {u"SuppressUnitsDisplay", CTypedValue(false)},
      {u"ForceInchDisplay", CTypedValue(false)},
      {u"AreaUnit", CTypedValue(int32_t{0})},
      {u"VolumeUnit", CTypedValue(int32_t{0})},
      {u"AreaPrecision", CTypedValue(int32_t{2})},
      {u"VolumePrecision", CTypedValue(int32_t{2})},
  }};
  return keys;
}

COptionsManager*& Prototypes() {
  static COptionsManager* prototypes = [] {
    auto* manager = new COptionsManager;
    manager->AddProvider(new CUnitsOptions);
    manager->AddProvider(new CNamedOptions);
    return manager;
  }();
  return prototypes;
}

}  // namespace

CUnitsOptions::CUnitsOptions() {
  for (const UnitsKey& key : UnitsKeys()) values_[key.name] = key.defaultValue;
}

int CUnitsOptions::GetKeyCount() const { return static_cast<int>(UnitsKeys().size()); }

mirova_ustring CUnitsOptions::GetKeyName(int index) const {
  if (index < 0 || index >= GetKeyCount()) return {};
  return UnitsKeys()[static_cast<size_t>(index)].name;
}

bool CUnitsOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  const auto found = values_.find(key);
  if (found == values_.end()) return false;
  CTypedValue converted;
  switch (found->second.GetKind()) {
    case CTypedValue::kInt32: {
      int32_t number = 0;
      if (!value.TryGetInt(number)) return false;
      converted = CTypedValue(number);
      break;
    }
    case CTypedValue::kDouble: {
      double number = 0;
      if (!value.TryGetDouble(number)) return false;
      converted = CTypedValue(number);
      break;
    }
    default: {
      bool flag = false;
      if (!value.TryGetBool(flag)) return false;
      converted = CTypedValue(flag);
      break;
    }
  }
  found->second = converted;
  return true;
}

CTypedValue CUnitsOptions::GetValue(const mirova_ustring& key) const {
  const auto found = values_.find(key);
  return found != values_.end() ? found->second : CTypedValue();
}

void CUnitsOptions::ResetToDefaults() {
  COptionsManager* prototypes = COptionsManager::GetPrototypes();
  const auto* prototype =
      prototypes != nullptr ? dynamic_cast<const CUnitsOptions*>(prototypes->GetProvider(GetName())) : nullptr;
  if (prototype != nullptr && prototype != this) values_ = prototype->values_;
}

mirova_ustring CNamedOptions::GetKeyName(int index) const {
  if (index < 0 || index >= GetKeyCount()) return {};
  auto at = values_.begin();
  std::advance(at, index);
  return mirova_ustring(at->first.c_str());
}

bool CNamedOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  values_[key.ToUtf8()] = value;
  return true;
}

CTypedValue CNamedOptions::GetValue(const mirova_ustring& key) const {
  const auto found = values_.find(key.ToUtf8());
  return found != values_.end() ? found->second : CTypedValue();
}

COptionsManager::COptionsManager(const std::vector<COptionsProvider*>& providers) {
  for (const COptionsProvider* provider : providers)
    if (COptionsProvider* clone = provider->Clone()) providers_.push_back(clone);
}

COptionsManager* COptionsManager::Create() {
  auto* manager = new COptionsManager;
  if (COptionsManager* prototypes = GetPrototypes()) {
    for (const COptionsProvider* provider : prototypes->providers_)
      if (COptionsProvider* clone = provider->Clone()) manager->AddProvider(clone);
  }
  return manager;
}

void COptionsManager::RegisterPrototype(COptionsProvider* provider) {
  if (Prototypes() == nullptr) Prototypes() = new COptionsManager;
  Prototypes()->AddProvider(provider);
}

COptionsManager* COptionsManager::GetPrototypes() { return Prototypes(); }

void COptionsManager::DestroyPrototypes() { delete std::exchange(Prototypes(), nullptr); }

void COptionsManager::Clear() {
  for (COptionsProvider* provider : std::exchange(providers_, {})) delete provider;
}

COptionsProvider* COptionsManager::GetProviderAt(int index) const {
  return index >= 0 && index < GetProviderCount() ? providers_[static_cast<size_t>(index)] : nullptr;
}

COptionsProvider* COptionsManager::GetProvider(const mirova_ustring& name) const {
  for (COptionsProvider* provider : providers_)
    if (provider->GetName() == name) return provider;
  return nullptr;
}

void COptionsManager::ReannounceProviders() {
  for (COptionsProvider* provider : providers_) provider->Activate();
}

void COptionsManager::ResetAllToDefaults() {
  for (COptionsProvider* provider : providers_) provider->ResetToDefaults();
}
