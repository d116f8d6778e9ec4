// How the view goes on paper or into an image of a given size. Every model
// holds its own copy (cloned from the prototype registered at start-up); the
// copy of the active model is the current one, which the free accessors read
// and write, falling back on the stored defaults when no model is active.
#pragma once

#include <cstdint>

#include "model/scenes/options_manager.h"

class CPrintOptions : public COptionsProvider {
 public:
  // Starts from the stored defaults.
  CPrintOptions();
  CPrintOptions(const CPrintOptions& other) = default;
  CPrintOptions& operator=(const CPrintOptions& other) = default;
  // Stops being the current instance.
  ~CPrintOptions() override;

  mirova::utils::mirova_ustring GetName() const override { return u"PrintOptions"; }
  int GetKeyCount() const override;
  mirova::utils::mirova_ustring GetKeyName(int index) const override;
  // False for an unknown key or a value that does not convert; the old value stays.
  bool SetValue(const mirova::utils::mirova_ustring& key, const mirova::utils::CTypedValue& value) override;
  mirova::utils::CTypedValue GetValue(const mirova::utils::mirova_ustring& key) const override;
  // The model file stores no print option.
  bool ShouldStoreKey(const mirova::utils::mirova_ustring& /*key*/) const override { return false; }
  bool IsSceneProvider() const override { return true; }
  void ResetToDefaults() override;
  COptionsProvider* Clone() const override { return new CPrintOptions(*this); }
  // Becomes the current instance.
  void Activate() override;

  static CPrintOptions* GetCurrent();

  // The fifteen values in key order.
  struct Values {
    float printWidth = 8.5f;
    float printHeight = 11.0f;
    bool computeSizeFromScale = false;
    float sizeInPrint = 1.0f;
    float sizeInModel = 1.0f;
    bool vectorMode = false;
    bool fitToPage = true;
    int32_t numberOfPages = 1;
    float lineWeight = 0.5f;
    float pixelsPerInch = 150.0f;
    bool sectionSlice = false;
    bool modelExtents = true;
    int32_t printQuality = 0;
    double scaleAdjustment = 1.0;
    double qualityAdjustment = 1.0;
  };
  const Values& GetValues() const { return values_; }
  Values& GetValues() { return values_; }

 private:
  Values values_;
};

// Registers the prototype that every new model clones (start-up calls it once).
void RegisterPrintOptionsPrototype();

namespace PrintOptions {

float PrintWidth();
float PrintHeight();
bool ComputeSizeFromScale();
float SizeInPrint();
float SizeInModel();
bool VectorMode();
bool FitToPage();
int32_t NumberOfPages();
float LineWeight();
float PixelsPerInch();
bool SectionSlice();
bool ModelExtents();
int32_t PrintQuality();
double ScaleAdjustment();
double QualityAdjustment();

void SetPrintWidth(float value);
void SetPrintHeight(float value);
void SetComputeSizeFromScale(bool value);
void SetSizeInPrint(float value);
void SetSizeInModel(float value);
void SetVectorMode(bool value);
void SetFitToPage(bool value);
void SetNumberOfPages(int32_t value);
void SetLineWeight(float value);
void SetPixelsPerInch(float value);
void SetSectionSlice(bool value);
void SetModelExtents(bool value);
void SetPrintQuality(int32_t value);
void SetScaleAdjustment(double value);
void SetQualityAdjustment(double value);

// PixelsPerInch × PrintWidth (or PrintHeight) as 32-bit floats, truncated.
int32_t PrintWidthPixels();
int32_t PrintHeightPixels();

// A copy of the current instance for the caller, or null.
CPrintOptions* CloneCurrent();
// Every key of the provider onto the current instance; false without a
// current instance or provider.
bool RestoreFrom(const COptionsProvider* provider);
// The current values become the stored defaults and the prototype's.
void StoreDefaultsFromCurrent();

}  // namespace PrintOptions
