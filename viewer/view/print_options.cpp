#include "viewer/view/print_options.h"

#include <variant>

#include "common/utils/typed_value.h"

using mirova::utils::CConversionError;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

CPrintOptions::Values g_printDefaults;
CPrintOptions* g_currentPrintOptions = nullptr;

using Field = std::variant<float CPrintOptions::Values::*, bool CPrintOptions::Values::*,
                           int32_t CPrintOptions::Values::*, double CPrintOptions::Values::*>;

struct PrintKey {
  const char16_t* name;
  Field field;
};

using V = CPrintOptions::Values;
const PrintKey kPrintKeys[] = {
    {u"PrintWidth", &V::printWidth},
    {u"PrintHeight", &V::printHeight},
    {u"ComputeSizeFromScale", &V::computeSizeFromScale},
    {u"SizeInPrint", &V::sizeInPrint},
    {u"SizeInModel", &V::sizeInModel},
    {u"VectorMode", &V::vectorMode},
    {u"FitToPage", &V::fitToPage},
    {u"NumberOfPages", &V::numberOfPages},
    {u"LineWeight", &V::lineWeight},
    {u"PixelsPerInch", &V::pixelsPerInch},
    {u"SectionSlice", &V::sectionSlice},
    {u"ModelExtents", &V::modelExtents},
    {u"PrintQuality", &V::printQuality},
    {u"ScaleAdjustment", &V::scaleAdjustment},
    {u"QualityAdjustment", &V::qualityAdjustment},
};
constexpr int kPrintKeyCount = static_cast<int>(sizeof(kPrintKeys) / sizeof(kPrintKeys[0]));

const PrintKey* FindPrintKey(const mirova_ustring& name) {
  for (const PrintKey& key : kPrintKeys)
    if (name == key.name) return &key;
  return nullptr;
}

V& InForce() { return g_currentPrintOptions != nullptr ? g_currentPrintOptions->GetValues() : g_printDefaults; }

}  // namespace

CPrintOptions::CPrintOptions() : values_(g_printDefaults) {}

CPrintOptions::~CPrintOptions() {
  if (g_currentPrintOptions == this) g_currentPrintOptions = nullptr;
}

int CPrintOptions::GetKeyCount() const { return kPrintKeyCount; }

mirova_ustring CPrintOptions::GetKeyName(int index) const {
  if (index < 0 || index >= kPrintKeyCount) return {};
  return kPrintKeys[index].name;
}

bool CPrintOptions::SetValue(const mirova_ustring& key, const CTypedValue& value) {
  const PrintKey* found = FindPrintKey(key);
  if (found == nullptr) return false;
  try {
    if (auto f = std::get_if<float V::*>(&found->field)) values_.*(*f) = value.AsFloat();
    else if (auto b = std::get_if<bool V::*>(&found->field)) values_.*(*b) = value.AsBool();
    else if (auto i = std::get_if<int32_t V::*>(&found->field)) values_.*(*i) = value.GetInt();
    else values_.*std::get<double V::*>(found->field) = value.AsDouble();
  } catch (const CConversionError&) {
    return false;
  }
  return true;
}

CTypedValue CPrintOptions::GetValue(const mirova_ustring& key) const {
  const PrintKey* found = FindPrintKey(key);
  if (found == nullptr) return {};
  return std::visit([this](auto field) { return CTypedValue(values_.*field); }, found->field);
}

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

float PrintWidth() { return InForce().printWidth; }
float PrintHeight() { return InForce().printHeight; }
bool ComputeSizeFromScale() { return InForce().computeSizeFromScale; }
float SizeInPrint() { return InForce().sizeInPrint; }
float SizeInModel() { return InForce().sizeInModel; }
bool VectorMode() { return InForce().vectorMode; }
bool FitToPage() { return InForce().fitToPage; }
int32_t NumberOfPages() { return InForce().numberOfPages; }
float LineWeight() { return InForce().lineWeight; }
float PixelsPerInch() { return InForce().pixelsPerInch; }
bool SectionSlice() { return InForce().sectionSlice; }
bool ModelExtents() { return InForce().modelExtents; }
int32_t PrintQuality() { return InForce().printQuality; }
double ScaleAdjustment() { return InForce().scaleAdjustment; }
double QualityAdjustment() { return InForce().qualityAdjustment; }

void SetPrintWidth(float value) { InForce().printWidth = value; }
void SetPrintHeight(float value) { InForce().printHeight = value; }
void SetComputeSizeFromScale(bool value) { InForce().computeSizeFromScale = value; }
void SetSizeInPrint(float value) { InForce().sizeInPrint = value; }
void SetSizeInModel(float value) { InForce().sizeInModel = value; }
void SetVectorMode(bool value) { InForce().vectorMode = value; }
void SetFitToPage(bool value) { InForce().fitToPage = value; }
void SetNumberOfPages(int32_t value) { InForce().numberOfPages = value; }
void SetLineWeight(float value) { InForce().lineWeight = value; }
void SetPixelsPerInch(float value) { InForce().pixelsPerInch = value; }
void SetSectionSlice(bool value) { InForce().sectionSlice = value; }
void SetModelExtents(bool value) { InForce().modelExtents = value; }
void SetPrintQuality(int32_t value) { InForce().printQuality = value; }
void SetScaleAdjustment(double value) { InForce().scaleAdjustment = value; }
void SetQualityAdjustment(double value) { InForce().qualityAdjustment = value; }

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

bool RestoreFrom(const COptionsProvider* provider) {
  CPrintOptions* current = CPrintOptions::GetCurrent();
  if (current == nullptr || provider == nullptr) return false;
  for (int index = 0; index < provider->GetKeyCount(); ++index) {
    const mirova_ustring key = provider->GetKeyName(index);
    current->SetValue(key, provider->GetValue(key));
  }
  return true;
}

void StoreDefaultsFromCurrent() {
  CPrintOptions* current = CPrintOptions::GetCurrent();
  if (current == nullptr) return;
  g_printDefaults = current->GetValues();
  current->StoreAsPrototypeDefaults();
}

}  // namespace PrintOptions
