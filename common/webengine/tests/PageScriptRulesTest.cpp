/*
 * Pins down three small decisions made for page scripts: which origin header value is dropped,
 * which variant type a script number becomes, and whether the last argument of a call carries
 * callbacks. Each test feeds plain values to one function, and the tests share no state.
 */
#include "common/webengine/page_script_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirova::webengine {
namespace {

using mirova::utils::Variant;

TEST(PageScriptRulesTest, OnlyTheBareFileOriginIsRemoved) {
  EXPECT_TRUE(ShouldRemoveOriginHeader("file://"));
  for (const char* kept : {"null", "file:///x", "file:// ", "FILE://", "", "https://a.example"}) {
    EXPECT_FALSE(ShouldRemoveOriginHeader(kept)) << kept;
  }
}

TEST(PageScriptRulesTest, IntegralNumbersWithin32BitsAreInts) {
  struct Case {
    double number;
    Variant::Type type;
  };
  // Both ends of the 32-bit range count as ints, and one step past either end stays a double. NaN
  // and infinity have no integer value and stay doubles too, while negative zero becomes an int.
  const Case cases[] = {
      {1, Variant::kInt32},
      {-2147483648.0, Variant::kInt32},
      {2147483647.0, Variant::kInt32},
      {2147483648.0, Variant::kDouble},
      {-2147483649.0, Variant::kDouble},
      {1.5, Variant::kDouble},
      {std::numeric_limits<double>::quiet_NaN(), Variant::kDouble},
      {std::numeric_limits<double>::infinity(), Variant::kDouble},
      {-0.0, Variant::kInt32},
  };
  for (const Case& c : cases) EXPECT_EQ(ScriptNumberToVariant(c.number).GetType(), c.type) << c.number;
  // The minimum is written as a subtraction because 2147483648 does not fit an int, so negating
  // that literal would give a wider type.
  EXPECT_EQ(ScriptNumberToVariant(-2147483648.0).AsInt32(), -2147483647 - 1);
  EXPECT_EQ(ScriptNumberToVariant(1.5).AsDouble(), 1.5);
}

TEST(PageScriptRulesTest, ATrailingObjectWithACallbackCarriesCallbacks) {
  struct Case {
    TrailingArgument last;
    bool carries;
  };
  const Case cases[] = {
      {{true, true, false}, true},    // "onCompleted" only
      {{true, false, true}, true},    // "onProgress" only
      {{true, true, true}, true},
      {{true, false, false}, false},  // neither: an argument like any other
      {{false, false, false}, false}, // a number or a string
      // An array or a function is an object without those functions.
      {{true, false, false}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(CarriesCallbacks(c.last), c.carries);
}

}  // namespace
}  // namespace mirova::webengine
