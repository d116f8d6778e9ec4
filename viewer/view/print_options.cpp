/*
 * Keeps a set of named print settings that can be reached by text key or through typed free
 * functions. A table ties each key to a member of the values struct, and the keyed reads and
 * writes go through it. The free functions work on whichever options object was activated last, or
 * on the shared defaults while none is current. Those defaults also seed each newly constructed
 * object, so a write made with nothing current carries over to objects built later.
 */
#include "viewer/view/print_options.h"

#include <variant>

#include "common/utils/typed_value.h"

using mirova::utils::CConversionError;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

// Serves both as the starting values for new objects and as the live values while no object is
// current.
CPrintOptions::Values g_printDefaults;
// A plain pointer that owns nothing: Activate sets it and the destructor of the object it points
// to clears it.
CPrintOptions* g_currentPrintOptions = nullptr;

using Field = std::variant<float CPrintOptions::Values::*, bool CPrintOptions::Values::*,
                           int32_t CPrintOptions::Values::*, double CPrintOptions::Values::*>;

// The alternative held by the variant records the member's type, and that decides which conversion
// SetValue applies.
struct PrintKey {
  const char16_t* name;
  Field field;
};

using PrintValues = CPrintOptions::Values;
// The position in this table is the index GetKeyName takes, so reordering the entries changes the
// order in which keys are enumerated.
const PrintKey kPrintKeys[] = {
    {u"PrintWidth", &PrintValues::printWidth},
    {u"PrintHeight", &PrintValues::printHeight},
    {u"ComputeSizeFromScale", &PrintValues::computeSizeFromScale},
    {u"SizeInPrint", &PrintValues::sizeInPrint},
    {u"SizeInModel", &PrintValues::sizeInModel},
    {u"VectorMode", &PrintValues::vectorMode},
    {u"FitToPage", &PrintValues::fitToPage},
    {u"NumberOfPages", &PrintValues::numberOfPages},
    {u"LineWeight", &PrintValues::lineWeight},
    {u"PixelsPerInch", &PrintValues::pixelsPerInch},
    {u"SectionSlice", &PrintValues::sectionSlice},
    {u"ModelExtents", &PrintValues::modelExtents},
    {u"PrintQuality", &PrintValues::printQuality},
    {u"ScaleAdjustment", &PrintValues::scaleAdjustment},
    {u"QualityAdjustment", &PrintValues::qualityAdjustment},
};
constexpr int kPrintKeyCount = static_cast<int>(sizeof(kPrintKeys) / sizeof(kPrintKeys[0]));

const PrintKey* FindPrintKey(const mirova_ustring& name) {
  for (const PrintKey& key : kPrintKeys)
    if (name == key.name) return &key;
  return nullptr;
}

// Returns a reference so that the setters below can write through it. The choice is made anew at
// every call, so activating another object redirects the next read or write.
PrintValues& CurrentPrintValues() { return g_currentPrintOptions != nullptr ? g_currentPrintOptions->GetValues() : g_printDefaults; }

}  // namespace

// The defaults are copied, so changing them later does not touch this object until ResetToDefaults
// is called.
CPrintOptions::CPrintOptions() : values_(g_printDefaults) {}

CPrintOptions::~CPrintOptions() {
  // Destroying an object that is not current, such as a clone, must leave the current one in
  // place.
  if (g_currentPrintOptions == this) g_currentPrintOptions = nullptr;
}

int CPrintOptions::GetKeyCount() const { return kPrintKeyCount; }

mirova_ustring CPrintOptions::GetKeyName(int index) const {
  if (index < 0 || index >= kPrintKeyCount) return {};
  return kPrintKeys[index].name;
}

// An unknown key or a value that cannot be converted gives false. The conversion runs before the
// assignment, so a failed one leaves the old setting as it was.
bool CPrintOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  const PrintKey* found = FindPrintKey(key);
  if (found == nullptr) return false;
  try {
    if (auto f = std::get_if<float PrintValues::*>(&found->field)) values_.*(*f) = value.AsFloat();
    else if (auto b = std::get_if<bool PrintValues::*>(&found->field)) values_.*(*b) = value.AsBool();
    else if (auto i = std::get_if<int32_t PrintValues::*>(&found->field)) values_.*(*i) = value.GetInt();
    else values_.*std::get<double PrintValues::*>(found->field) = value.AsDouble();
  } catch (const CConversionError&) {
    return false;
  }
  return true;
}

// An unknown key gives a default-constructed value; otherwise the result carries the member's own
// type.
CTypedValue CPrintOptions::GetValue(const mirova_ustring& key) const {
  const PrintKey* found = FindPrintKey(key);
  if (found == nullptr) return {};
  return std::visit([this](auto field) { return CTypedValue(values_.*field); }, found->field);
}

// Takes the defaults as they stand now, including any changes made since this object was
// constructed.
void CPrintOptions::ResetToDefaults() { values_ = g_printDefaults; }

void CPrintOptions::Activate() { g_currentPrintOptions = this; }

CPrintOptions* CPrintOptions::GetCurrent() { return g_currentPrintOptions; }

void RegisterPrintOptionsPrototype() {
  // A second registration would give every model two print providers.
  const COptionsManager* prototypes = COptionsManager::GetPrototypes();
  if (prototypes != nullptr && prototypes->GetProvider(u"PrintOptions") != nullptr) return;
  COptionsManager::RegisterPrototype(new CPrintOptions);
}

namespace PrintOptions {

float PrintWidth() { return CurrentPrintValues().printWidth; }
float PrintHeight() { return CurrentPrintValues().printHeight; }
bool ComputeSizeFromScale() { return CurrentPrintValues().computeSizeFromScale; }
float SizeInPrint() { return CurrentPrintValues().sizeInPrint; }
float SizeInModel() { return CurrentPrintValues().sizeInModel; }
bool VectorMode() { return CurrentPrintValues().vectorMode; }
bool FitToPage() { return CurrentPrintValues().fitToPage; }
int32_t NumberOfPages() { return CurrentPrintValues().numberOfPages; }
float LineWeight() { return CurrentPrintValues().lineWeight; }
float PixelsPerInch() { return CurrentPrintValues().pixelsPerInch; }
bool SectionSlice() { return CurrentPrintValues().sectionSlice; }
bool ModelExtents() { return CurrentPrintValues().modelExtents; }
int32_t PrintQuality() { return CurrentPrintValues().printQuality; }
double ScaleAdjustment() { return CurrentPrintValues().scaleAdjustment; }
double QualityAdjustment() { return CurrentPrintValues().qualityAdjustment; }

void SetPrintWidth(float value) { CurrentPrintValues().printWidth = value; }
void SetPrintHeight(float value) { CurrentPrintValues().printHeight = value; }
void SetComputeSizeFromScale(bool value) { CurrentPrintValues().computeSizeFromScale = value; }
void SetSizeInPrint(float value) { CurrentPrintValues().sizeInPrint = value; }
void SetSizeInModel(float value) { CurrentPrintValues().sizeInModel = value; }
void SetVectorMode(bool value) { CurrentPrintValues().vectorMode = value; }
void SetFitToPage(bool value) { CurrentPrintValues().fitToPage = value; }
void SetNumberOfPages(int32_t value) { CurrentPrintValues().numberOfPages = value; }
void SetLineWeight(float value) { CurrentPrintValues().lineWeight = value; }
void SetPixelsPerInch(float value) { CurrentPrintValues().pixelsPerInch = value; }
void SetSectionSlice(bool value) { CurrentPrintValues().sectionSlice = value; }
void SetModelExtents(bool value) { CurrentPrintValues().modelExtents = value; }
void SetPrintQuality(int32_t value) { CurrentPrintValues().printQuality = value; }
void SetScaleAdjustment(double value) { CurrentPrintValues().scaleAdjustment = value; }
void SetQualityAdjustment(double value) { CurrentPrintValues().qualityAdjustment = value; }

// The fraction is cut off, not rounded: a width of 8.25 at 150 pixels per inch is 1237.5 and gives
// 1237.
int32_t PrintWidthPixels() {
  const float pixels = PixelsPerInch() * PrintWidth();
  return static_cast<int32_t>(pixels);
}

int32_t PrintHeightPixels() {
  const float pixels = PixelsPerInch() * PrintHeight();
  return static_cast<int32_t>(pixels);
}

CPrintOptions* CloneCurrent() {
  CPrintOptions* current = CPrintOptions::GetCurrent();
  return current != nullptr ? static_cast<CPrintOptions*>(current->Clone()) : nullptr;
}

// Copies key by key, so the provider may be of another class. Keys that SetValue rejects are
// skipped without changing the result, and settings the provider does not list keep their current
// values.
bool RestoreFrom(const COptionsProvider* provider) {
  CPrintOptions* current = CPrintOptions::GetCurrent();
  if (current == nullptr || provider == nullptr) return false;
  for (int index = 0; index < provider->GetKeyCount(); ++index) {
    const mirova_ustring key = provider->GetKeyName(index);
    current->SetValue(key, provider->GetValue(key));
  }
  return true;
}

// With nothing current the defaults stay as they are. Otherwise later objects start from the
// current values, and ResetToDefaults returns to them.
void StoreDefaultsFromCurrent() {
  CPrintOptions* current = CPrintOptions::GetCurrent();
  if (current == nullptr) return;
  g_printDefaults = current->GetValues();
  current->StoreAsPrototypeDefaults();
}

}  // namespace PrintOptions
