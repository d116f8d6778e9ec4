/*
 * Checks the print settings, kept as named and typed values, and the static accessors that work on
 * the active model's copy or, without an active model, on the stored defaults. A model's copy is
 * cloned from a registered prototype, and StoreDefaultsFromCurrent carries the current values over
 * to the stored defaults and to that prototype. All of this state outlives a single test, so the
 * fixture deactivates any model before a test and writes the table's defaults back after it;
 * otherwise a changed setting would leak into the next test.
 */
#include "viewer/view/print_options.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/utils/typed_value.h"
#include "model/core/vellomar_model.h"

using mirova::utils::CTypedValue;

namespace {

// Models take a clone of the prototype only when it was registered first.
void EnsurePrintPrototype() {
  // A static local is initialised once per process, so repeated SetUp calls register the prototype
  // a single time. The comma expression gives the call a value to store.
  static const bool registered = (RegisterPrintOptionsPrototype(), true);
  (void)registered;
}

// Puts the stored defaults back, so that each test starts from the table.
class PrintOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsurePrintPrototype();
    CVellomarModel::Activate(nullptr);
    // A leftover current instance would answer the accessors in place of the stored defaults, so
    // the test stops here if there is one.
    ASSERT_EQ(CPrintOptions::GetCurrent(), nullptr);
  }
  void TearDown() override {
    // StoreDefaultsFromCurrent does nothing without a current instance, so a temporary one is
    // activated for it. Its destruction at the end of this function leaves none current again.
    CPrintOptions defaults;
    // Fresh Values are assigned because ResetToDefaults would bring back the stored defaults that
    // the test may have changed.
    defaults.GetValues() = CPrintOptions::Values();
    defaults.Activate();
    PrintOptions::StoreDefaultsFromCurrent();
  }
};

TEST_F(PrintOptionsTest, KeysInOrderWithTheirTypesAndDefaults) {
  struct Key {
    const char16_t* name;
    int32_t kind;
    double value;
  };
  // The row order is the index order that GetKeyName must keep. Bools are written as 0 and 1
  // because the values are compared through AsDouble, and the fractions used here are exact in a
  // float, so no tolerance is needed.
  const Key keys[] = {{u"PrintWidth", CTypedValue::kFloat, 8.5},
                      {u"PrintHeight", CTypedValue::kFloat, 11.0},
                      {u"ComputeSizeFromScale", CTypedValue::kBool, 0},
                      {u"SizeInPrint", CTypedValue::kFloat, 1.0},
                      {u"SizeInModel", CTypedValue::kFloat, 1.0},
                      {u"VectorMode", CTypedValue::kBool, 0},
                      {u"FitToPage", CTypedValue::kBool, 1},
                      {u"NumberOfPages", CTypedValue::kInt32, 1},
                      {u"LineWeight", CTypedValue::kFloat, 0.5},
                      {u"PixelsPerInch", CTypedValue::kFloat, 150.0},
                      {u"SectionSlice", CTypedValue::kBool, 0},
                      {u"ModelExtents", CTypedValue::kBool, 1},
                      {u"PrintQuality", CTypedValue::kInt32, 0},
                      {u"ScaleAdjustment", CTypedValue::kDouble, 1.0},
                      {u"QualityAdjustment", CTypedValue::kDouble, 1.0}};
  CPrintOptions options;
  EXPECT_EQ(options.GetName(), u"PrintOptions");
  ASSERT_EQ(options.GetKeyCount(), 15);
  for (int index = 0; index < 15; ++index) {
    SCOPED_TRACE(index);
    EXPECT_EQ(options.GetKeyName(index), keys[index].name);
    const CTypedValue value = options.GetValue(keys[index].name);
    EXPECT_EQ(value.GetKind(), keys[index].kind);
    EXPECT_EQ(value.AsDouble(), keys[index].value);
    EXPECT_FALSE(options.ShouldStoreKey(keys[index].name));
  }
  // 15 is one past the last key; an index outside 0 to 14 gives an empty name.
  EXPECT_TRUE(options.GetKeyName(15).empty());
  EXPECT_TRUE(options.GetKeyName(-1).empty());
  EXPECT_TRUE(options.GetValue(u"printwidth").IsEmpty()) << "keys match case-sensitively";
  EXPECT_FALSE(options.SetValue(u"Nothing", CTypedValue(1.0)));
  EXPECT_TRUE(options.IsSceneProvider());
}

TEST_F(PrintOptionsTest, AValueThatDoesNotConvertKeepsTheOldOne) {
  CPrintOptions options;
  EXPECT_FALSE(options.SetValue(u"NumberOfPages", CTypedValue(u"many")));
  EXPECT_EQ(options.GetValues().numberOfPages, 1);
  EXPECT_TRUE(options.SetValue(u"NumberOfPages", CTypedValue(int32_t{3})));
  EXPECT_EQ(options.GetValues().numberOfPages, 3);
  // A float is accepted for a double key, and 2.5 widens without rounding.
  EXPECT_TRUE(options.SetValue(u"ScaleAdjustment", CTypedValue(2.5f)));
  EXPECT_EQ(options.GetValues().scaleAdjustment, 2.5);
}

TEST_F(PrintOptionsTest, AccessorsFollowTheActiveModelAndTheStoredDefaultsOtherwise) {
  EXPECT_EQ(PrintOptions::PrintWidth(), 8.5f);
  // Pixels are the size times PixelsPerInch: 8.5 × 150 = 1275 and 11 × 150 = 1650.
  EXPECT_EQ(PrintOptions::PrintWidthPixels(), 1275);
  EXPECT_EQ(PrintOptions::PrintHeightPixels(), 1650);
  PrintOptions::SetPrintWidth(4.0f);
  EXPECT_EQ(PrintOptions::PrintWidth(), 4.0f) << "the stored default without a model";

  {
    CVellomarModel model(false);
    CVellomarModel::Activate(&model);
    ASSERT_NE(CPrintOptions::GetCurrent(), nullptr);
    // Setting the width to 4 without a model changed the stored default but not the prototype,
    // from which the new model's copy was cloned.
    EXPECT_EQ(PrintOptions::PrintWidth(), 8.5f) << "the prototype kept the table's value";
    PrintOptions::SetPrintWidth(6.0f);
    PrintOptions::SetPixelsPerInch(96.0f);
    // 6 × 96 = 576, both taken from the model's copy; the stored width stays 4 and is seen again
    // once the model is gone.
    EXPECT_EQ(PrintOptions::PrintWidthPixels(), 576);
    EXPECT_EQ(CPrintOptions::GetCurrent()->GetValues().printWidth, 6.0f);
    CVellomarModel::Activate(nullptr);
  }
  EXPECT_EQ(CPrintOptions::GetCurrent(), nullptr) << "the model's copy went with it";
  EXPECT_EQ(PrintOptions::PrintWidth(), 4.0f);
}

TEST_F(PrintOptionsTest, PixelSizesAreTheFloatProductTruncated) {
  PrintOptions::SetPixelsPerInch(0.1f);
  PrintOptions::SetPrintWidth(30.0f);  // 3.0000000447 as floats
  // The product is about -2.55, which truncation turns into -2 where rounding down would give -3.
  PrintOptions::SetPrintHeight(-25.5f);
  EXPECT_EQ(PrintOptions::PrintWidthPixels(), static_cast<int32_t>(0.1f * 30.0f));
  EXPECT_EQ(PrintOptions::PrintHeightPixels(), -2) << "toward zero";
}

TEST_F(PrintOptionsTest, CloneRestoreAndStoredDefaultsReachTheNextModel) {
  EXPECT_EQ(PrintOptions::CloneCurrent(), nullptr);
  EXPECT_FALSE(PrintOptions::RestoreFrom(nullptr));
  PrintOptions::StoreDefaultsFromCurrent();  // nothing current: nothing happens
  EXPECT_EQ(PrintOptions::NumberOfPages(), 1);

  CVellomarModel model(false);
  CVellomarModel::Activate(&model);
  // The caller owns the clone, hence the unique_ptr.
  std::unique_ptr<CPrintOptions> copy(PrintOptions::CloneCurrent());
  ASSERT_NE(copy, nullptr);
  PrintOptions::SetNumberOfPages(4);
  PrintOptions::SetQualityAdjustment(0.25);
  EXPECT_FALSE(PrintOptions::RestoreFrom(nullptr));
  EXPECT_TRUE(PrintOptions::RestoreFrom(copy.get()));
  EXPECT_EQ(PrintOptions::NumberOfPages(), 1) << "a cancelled dialog puts the copy back";
  EXPECT_EQ(PrintOptions::QualityAdjustment(), 1.0);

  PrintOptions::SetNumberOfPages(7);
  PrintOptions::StoreDefaultsFromCurrent();
  // Written after the defaults were stored, so this 8 must reach neither the next model nor
  // ResetToDefaults; both give 7.
  CPrintOptions::GetCurrent()->GetValues().numberOfPages = 8;
  CVellomarModel next(false);
  CVellomarModel::Activate(&next);
  EXPECT_EQ(PrintOptions::NumberOfPages(), 7) << "the prototype";
  CPrintOptions fresh;
  fresh.GetValues().numberOfPages = 2;
  fresh.ResetToDefaults();
  EXPECT_EQ(fresh.GetValues().numberOfPages, 7);
  CVellomarModel::Activate(nullptr);
}

TEST_F(PrintOptionsTest, DeletingTheCurrentInstanceLeavesNoneCurrent) {
  auto current = std::make_unique<CPrintOptions>();
  auto other = std::make_unique<CPrintOptions>();
  current->Activate();
  // Destroying an instance that is not current must leave the current one in place.
  other.reset();
  EXPECT_EQ(CPrintOptions::GetCurrent(), current.get());
  current.reset();
  EXPECT_EQ(CPrintOptions::GetCurrent(), nullptr);
}

}  // namespace
