/*
 * Keeps settings as named providers that answer to keys, and reads and writes them in an archive.
 * A COptionsManager owns its providers; one shared manager holds the prototypes, which are built
 * on first use and cloned by Create for a new manager. Changes to units run through Store, which
 * sets the field and posts a notification, while named options are changed without one. Serialize
 * matches stored data to providers by name, so it fills only what the manager already has and
 * skips the rest.
 */
#include "model/scenes/options_manager.h"

#include <cmath>
#include <utility>
#include <variant>

#include "common/serialization/archive.h"
#include "common/serialization/units_info.h"
#include "common/utils/length_formatter.h"
#include "common/utils/notification_center.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/scene_options.h"

using mirova::utils::CConversionError;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

using mirova::mfc::CObject;

MIROVA_IMPLEMENT_DYNAMIC(COptionsManager, CObject)

// ---------------------------------------------------------------------------
// Providers

bool COptionsProvider::StoreAsPrototypeDefaults() const {
  COptionsManager* prototypes = COptionsManager::GetPrototypes();
  COptionsProvider* prototype = prototypes != nullptr ? prototypes->GetProvider(GetName()) : nullptr;
  if (prototype == nullptr) return false;
  // A prototype is its own default already, so there is nothing to copy.
  if (prototype == this) return true;
  for (int index = 0; index < GetKeyCount(); ++index) {
    const mirova_ustring key = GetKeyName(index);
    // Copies key by key, so a key that only the prototype has keeps its value there.
    prototype->SetValue(key, GetValue(key));
  }
  return true;
}

void COptionsProvider::PostChanged(const mirova_ustring& key) {
  // The change record is a local; observers must copy what they need during Post.
  OptionProviderChange change{this, key};
  CNotificationCenter::GetInstance().Post(kOptionProviderChangedNotification, &change);
}

double GetPrecisionStep(int32_t precision, int32_t unit) {
  // Precision 2 in a unit with factor 12 gives 0.01 * 12 = 0.12 inches; precision 0 gives one
  // whole unit.
  const double step = precision == 0 ? 1.0 : std::pow(10.0, -static_cast<double>(precision));
  return step * UnitsToInchesFactor(unit);
}

// ---------------------------------------------------------------------------
// Units

struct CUnitsOptions::Key {
  const char16_t* name;
  std::variant<int32_t CUnitsOptions::*, double CUnitsOptions::*, bool CUnitsOptions::*> field;
};

const CUnitsOptions::Key* CUnitsOptions::Keys() {
  // The count 14 also stands in FindKey and GetKeyCount; all three have to change together, or a
  // new key is not found or not saved. Row order is the order in which Serialize writes the keys.
  static const Key keys[14] = {
      {u"LengthPrecision", &CUnitsOptions::lengthPrecision_},
      {u"LengthFormat", &CUnitsOptions::lengthFormat_},
      {u"LengthUnit", &CUnitsOptions::lengthUnit_},
      {u"LengthSnapEnabled", &CUnitsOptions::lengthSnapEnabled_},
      {u"LengthSnapLength", &CUnitsOptions::lengthSnapLength_},
      {u"AnglePrecision", &CUnitsOptions::anglePrecision_},
      {u"AngleSnapEnabled", &CUnitsOptions::angleSnapEnabled_},
      {u"SnapAngle", &CUnitsOptions::snapAngle_},
      {u"SuppressUnitsDisplay", &CUnitsOptions::suppressUnitsDisplay_},
      {u"ForceInchDisplay", &CUnitsOptions::forceInchDisplay_},
      {u"AreaUnit", &CUnitsOptions::areaUnit_},
      {u"VolumeUnit", &CUnitsOptions::volumeUnit_},
      {u"AreaPrecision", &CUnitsOptions::areaPrecision_},
      {u"VolumePrecision", &CUnitsOptions::volumePrecision_},
  };
  return keys;
}

const CUnitsOptions::Key* CUnitsOptions::FindKey(const mirova_ustring& name) {
  for (int index = 0; index < 14; ++index)
    if (name == Keys()[index].name) return &Keys()[index];
  return nullptr;
}

int CUnitsOptions::GetKeyCount() const { return 14; }

mirova_ustring CUnitsOptions::GetKeyName(int index) const {
  if (index < 0 || index >= GetKeyCount()) return {};
  return Keys()[index].name;
}

template <class T>
void CUnitsOptions::Store(T CUnitsOptions::*field, T value, const char16_t* key) {
  // The field is set before the notification goes out, so an observer that reads the options sees
  // the new value. There is no comparison with the old one: storing an equal value posts too.
  this->*field = value;
  PostChanged(key);
}

bool CUnitsOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  const Key* found = FindKey(key);
  if (found == nullptr) return false;
  try {
    std::visit(
        [&](auto field) {
          using T = std::remove_reference_t<decltype(this->*field)>;
          // The conversion is evaluated before Store is entered. If it throws, the field keeps its
          // value, nothing is posted and the caller gets false.
          if constexpr (std::is_same_v<T, int32_t>) Store(field, value.GetInt(), found->name);
          else if constexpr (std::is_same_v<T, double>) Store(field, value.AsDouble(), found->name);
          else Store(field, value.AsBool(), found->name);
        },
        found->field);
  } catch (const CConversionError&) {
    return false;
  }
  return true;
}

CTypedValue CUnitsOptions::GetValue(const mirova_ustring& key) const {
  const Key* found = FindKey(key);
  // An unknown key gives an empty value, which is how a caller can tell it from a stored 0 or
  // false.
  if (found == nullptr) return {};
  return std::visit([&](auto field) { return CTypedValue(this->*field); }, found->field);
}

void CUnitsOptions::ResetToDefaults() {
  COptionsManager* prototypes = COptionsManager::GetPrototypes();
  const auto* prototype =
      prototypes != nullptr ? dynamic_cast<const CUnitsOptions*>(prototypes->GetProvider(GetName())) : nullptr;
  // Copies all fields in one assignment and bypasses Store, so no change is posted key by key. On
  // the prototype itself, or when there are no prototypes, the values stay as they are.
  if (prototype != nullptr && prototype != this) *this = *prototype;
}

// The typed setters share Store with SetValue and so post the same change; the name passed here
// must match the row for the field in Keys.
void CUnitsOptions::SetLengthPrecision(int32_t value) { Store(&CUnitsOptions::lengthPrecision_, value, u"LengthPrecision"); }
void CUnitsOptions::SetLengthFormat(int32_t value) { Store(&CUnitsOptions::lengthFormat_, value, u"LengthFormat"); }
void CUnitsOptions::SetLengthUnit(int32_t value) { Store(&CUnitsOptions::lengthUnit_, value, u"LengthUnit"); }
void CUnitsOptions::SetAreaPrecision(int32_t value) { Store(&CUnitsOptions::areaPrecision_, value, u"AreaPrecision"); }
void CUnitsOptions::SetAreaUnit(int32_t value) { Store(&CUnitsOptions::areaUnit_, value, u"AreaUnit"); }
void CUnitsOptions::SetVolumePrecision(int32_t value) {
  Store(&CUnitsOptions::volumePrecision_, value, u"VolumePrecision");
}
void CUnitsOptions::SetVolumeUnit(int32_t value) { Store(&CUnitsOptions::volumeUnit_, value, u"VolumeUnit"); }
void CUnitsOptions::SetSuppressUnitsDisplay(bool value) {
  Store(&CUnitsOptions::suppressUnitsDisplay_, value, u"SuppressUnitsDisplay");
}
void CUnitsOptions::SetForceInchDisplay(bool value) {
  Store(&CUnitsOptions::forceInchDisplay_, value, u"ForceInchDisplay");
}
void CUnitsOptions::SetAnglePrecision(int32_t value) { Store(&CUnitsOptions::anglePrecision_, value, u"AnglePrecision"); }
void CUnitsOptions::SetLengthSnapLength(double value) {
  Store(&CUnitsOptions::lengthSnapLength_, value, u"LengthSnapLength");
}
void CUnitsOptions::SetSnapAngle(double value) { Store(&CUnitsOptions::snapAngle_, value, u"SnapAngle"); }
void CUnitsOptions::SetLengthSnapEnabled(bool value) {
  Store(&CUnitsOptions::lengthSnapEnabled_, value, u"LengthSnapEnabled");
}
void CUnitsOptions::SetAngleSnapEnabled(bool value) {
  Store(&CUnitsOptions::angleSnapEnabled_, value, u"AngleSnapEnabled");
}

// Length formats 1 and 2 dictate their unit, whatever lengthUnit_ says. The stored unit is not
// altered, so it applies again once the format changes back.
int32_t CUnitsOptions::GetEffectiveLengthUnit() const {
  if (lengthFormat_ == 1) return 0;
  if (lengthFormat_ == 2) return 1;
  return lengthUnit_;
}

int32_t CUnitsOptions::GetEffectiveAreaUnit() const {
  // Both of these length formats force area unit 1, and volumes below follow the same rule.
  return lengthFormat_ == 1 || lengthFormat_ == 2 ? 1 : areaUnit_;
}

int32_t CUnitsOptions::GetEffectiveVolumeUnit() const {
  return lengthFormat_ == 1 || lengthFormat_ == 2 ? 1 : volumeUnit_;
}

double CUnitsOptions::GetLengthUnitInches() const { return UnitsToInchesFactor(GetEffectiveLengthUnit()); }

// The leading :: selects the free function; without it the name would resolve to this member,
// which takes no arguments.
double CUnitsOptions::GetPrecisionStep() const { return ::GetPrecisionStep(lengthPrecision_, GetEffectiveLengthUnit()); }

double CUnitsOptions::GetSnapIncrement() const {
  const double step = GetPrecisionStep();
  // Snapping finer than the displayed precision makes no sense, so a shorter snap length falls
  // back to one step. The negated comparison sends a NaN length the same way.
  if (!lengthSnapEnabled_ || !(lengthSnapLength_ >= step)) return step;
  // Rounds up to whole steps: length 0.25 with step 0.1 gives floor(2.5 + 0.99) = 3 steps, or 0.3.
  // Adding 0.99 instead of taking the ceiling ignores an excess below a hundredth of a step, so a
  // quotient a hair above 3 from rounding stays 3 and does not become 4.
  return std::floor(lengthSnapLength_ / step + 0.99) * step;
}

mirova::utils::UnitsLengthSettings CUnitsOptions::GetLengthSettings() const {
  mirova::utils::UnitsLengthSettings settings;
  settings.lengthPrecision = lengthPrecision_;
  settings.lengthFormat = lengthFormat_;
  // Passes on the stored unit, not the effective one; the format travels along, so the receiver
  // has what it needs to apply the override.
  settings.lengthUnit = lengthUnit_;
  settings.areaPrecision = areaPrecision_;
  settings.areaUnit = areaUnit_;
  settings.volumePrecision = volumePrecision_;
  settings.volumeUnit = volumeUnit_;
  settings.suppressUnitsDisplay = suppressUnitsDisplay_;
  settings.forceInchDisplay = forceInchDisplay_;
  settings.reserved = false;
  return settings;
}

// ---------------------------------------------------------------------------
// Named values

mirova_ustring CNamedOptions::GetKeyName(int index) const {
  if (index < 0 || index >= GetKeyCount()) return {};
  // The position is found by stepping from the beginning. Storing or erasing a key can shift the
  // positions, so do not change values while looping by index.
  auto at = values_.begin();
  std::advance(at, index);
  return mirova_ustring(at->first.data(), at->first.size());
}

bool CNamedOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  // Storing an empty value is the way to remove a key, and GetValue returns an empty value for a
  // missing one, so the two cases look alike to a reader.
  if (value.IsEmpty()) values_.erase(key.ToUtf8());
  else values_[key.ToUtf8()] = value;
  return true;
}

CTypedValue CNamedOptions::GetValue(const mirova_ustring& key) const {
  const auto found = values_.find(key.ToUtf8());
  return found != values_.end() ? found->second : CTypedValue();
}

// ---------------------------------------------------------------------------
// The manager and its prototypes

namespace {

struct PrototypeState {
  COptionsManager* manager = nullptr;
  // Kept apart from the manager pointer so that DestroyPrototypes does not lead to a second
  // start-up: afterwards the pointer is null, the flag stays set and GetPrototypes returns null.
  bool startupDone = false;
};

// The start-up registrations run on first use, so that no model, file reader
// or test can see the prototypes before they are complete, whatever the
// order of static initialisation.
PrototypeState& Prototypes() {
  static PrototypeState state;
  if (!state.startupDone) {
    // Has to be set before the call below: RegisterPrototype comes back into this function, and
    // with the flag still false the two would call each other without end.
    state.startupDone = true;
    COptionsManager::RegisterStartupPrototypes();
  }
  return state;
}

}  // namespace

COptionsManager::COptionsManager(const std::vector<COptionsProvider*>& providers) { Assign(providers); }

COptionsManager* COptionsManager::Create() {
  COptionsManager* prototypes = GetPrototypes();
  // The caller owns the new manager. Its providers are clones, so changing them leaves the
  // prototypes untouched; with no prototypes it starts empty.
  return prototypes != nullptr ? new COptionsManager(prototypes->providers_) : new COptionsManager;
}

void COptionsManager::RegisterStartupPrototypes() {
  RegisterPrototype(new CUnitsOptions);
  RegisterPrototype(new CNamedOptions);
  RegisterPrototype(new CPageOptions);
  RegisterPrototype(new CSlideshowOptions);
}

void COptionsManager::RegisterPrototype(COptionsProvider* provider) {
  // Fetching the state first runs the start-up registrations, so a provider registered from
  // elsewhere joins after the built-in ones.
  PrototypeState& state = Prototypes();
  // Made on demand, with the default constructor; Create would ask for the prototypes that are
  // only now being built.
  if (state.manager == nullptr) state.manager = new COptionsManager;
  state.manager->AddProvider(provider);
}

COptionsManager* COptionsManager::GetPrototypes() { return Prototypes().manager; }

void COptionsManager::ResetPrototypes() {
  if (COptionsManager* prototypes = GetPrototypes()) prototypes->ResetAllToDefaults();
}

// The shared pointer is null before the delete starts, so code reached from a destructor finds no
// prototypes instead of half-destroyed ones.
void COptionsManager::DestroyPrototypes() { delete std::exchange(Prototypes().manager, nullptr); }

void COptionsManager::Clear() {
  // The list is emptied before the first delete, so it never holds a pointer to a deleted
  // provider. This is also where ownership shows: every provider in the list is deleted by its
  // manager.
  for (COptionsProvider* provider : std::exchange(providers_, {})) delete provider;
}

COptionsProvider* COptionsManager::GetProviderAt(int index) const {
  return index >= 0 && index < GetProviderCount() ? providers_[static_cast<size_t>(index)] : nullptr;
}

COptionsProvider* COptionsManager::GetProvider(const mirova_ustring& name) const {
  // Names are compared exactly, case included, and the first match wins.
  for (COptionsProvider* provider : providers_)
    if (provider->GetName() == name) return provider;
  return nullptr;
}

bool COptionsManager::SetOption(const mirova_ustring& providerName, const mirova_ustring& key,
                                const CTypedValue& value) {
  COptionsProvider* provider = GetProvider(providerName);
  return provider != nullptr && provider->SetValue(key, value);
}

void COptionsManager::Assign(const std::vector<COptionsProvider*>& providers) {
  // Cloned first: the list may hold this manager's own providers.
  std::vector<COptionsProvider*> clones;
  // A provider whose Clone returns null is left out. The entries themselves are dereferenced
  // unchecked, so the list must not contain null.
  for (const COptionsProvider* provider : providers)
    if (COptionsProvider* clone = provider->Clone()) clones.push_back(clone);
  Clear();
  providers_ = std::move(clones);
}

void COptionsManager::ActivateProviders() {
  for (COptionsProvider* provider : providers_) provider->Activate();
}

void COptionsManager::ResetAllToDefaults() {
  for (COptionsProvider* provider : providers_) provider->ResetToDefaults();
}

namespace {

// Serialize uses the number to recognise older layouts: up to 2 the area and volume units are
// filled from the length unit, up to 1 the axes switch is accepted. Raising it must leave those
// branches working.
constexpr int32_t kOptionsArchiveVersion = 3;

bool SameNoCase(const mirova_ustring& text, const char16_t* name) {
  return text.CompareNoCase(mirova_ustring(name)) == 0;
}

// Old files kept the design axes switch in an options provider of its own.
void ApplyLegacyAxisOption(const CTypedValue& value) {
  bool on = false;
  // The value goes to the active model's rendering options, not to the manager being read; with no
  // active model, or a value that is no bool, it is dropped.
  if (g_activeModel == nullptr || !value.TryGetBool(on)) return;
  CRenderingOptions* options = g_activeModel->GetRenderingOptions();
  if (options == nullptr) return;
  // Lives to the end of the function and so covers the setter: reading an old file should not look
  // like a user's change.
  CNotificationCenter::ScopedDisable quiet;
  options->SetDisplayDesignAxes(on);
}

}  // namespace

void COptionsManager::Serialize(mirova::mfc::CArchive& archive) {
  if (archive.IsStoring()) {
    // Layout: version, provider count, then for each provider its name, key and value pairs, and
    // an empty key as the end mark. There is no count of keys, since ShouldStoreKey may leave some
    // out.
    archive << kOptionsArchiveVersion << static_cast<int32_t>(providers_.size());
    for (const COptionsProvider* provider : providers_) {
      archive << provider->GetName();
      for (int index = 0; index < provider->GetKeyCount(); ++index) {
        const mirova_ustring key = provider->GetKeyName(index);
        if (!provider->ShouldStoreKey(key)) continue;
        archive << key << provider->GetValue(key);
      }
      // The end mark for this provider. A real key must therefore never be empty, or reading would
      // stop early and take the following value for a provider name.
      archive << mirova_ustring();
    }
    return;
  }
  int32_t version = 0;
  int32_t count = 0;
  archive >> version >> count;
  // Every provider takes at least its name's bytes, so a damaged count ends
  // in an archive error at the end of the data.
  for (int32_t n = 0; n < count; ++n) {
    mirova_ustring name;
    archive >> name;
    // Null for a provider this manager does not have. Its keys and values are still read below,
    // because skipping them would leave the archive in the middle of the data.
    COptionsProvider* provider = GetProvider(name);
    const bool units = version <= 2 && SameNoCase(name, u"UnitsOptions");
    // Only considered when no provider of that name exists; a registered one would receive the
    // values in the normal way.
    const bool axes = version <= 1 && provider == nullptr && SameNoCase(name, u"AxisOptions");
    for (;;) {
      mirova_ustring key;
      archive >> key;
      if (key.empty()) break;
      CTypedValue value;
      archive >> value;
      if (provider != nullptr) {
        // Keys missing from the file are not reset, so the provider keeps the values it had before
        // reading. A key it refuses is passed over and reading goes on.
        provider->SetValue(key, value);
        // Area and volume units came later and started as the length unit.
        if (units && SameNoCase(key, u"LengthUnit")) {
          provider->SetValue(u"AreaUnit", value);
          provider->SetValue(u"VolumeUnit", value);
        }
      } else if (axes && SameNoCase(key, u"DisplayAxes")) {
        ApplyLegacyAxisOption(value);
      }
    }
  }
}
