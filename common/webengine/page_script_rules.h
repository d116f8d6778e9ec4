// Rules of the page side of the action bridge that hold whatever script
// engine runs the page: which request header is repaired, how a script
// number becomes a bridge value, and when a call's last argument carries
// its callbacks.
#pragma once

#include <string>

#include "common/utils/variant.h"

namespace mirova::webengine {

// Pages loaded from files send "Origin: file://", which servers refuse;
// only that exact value is removed.
bool ShouldRemoveOriginHeader(const std::string& value);

// Script engines have one number type: an integral value within 32 bits
// is an int, any other number (fractions, larger values, NaN) a double.
mirova::utils::Variant ScriptNumberToVariant(double number);

// What the last argument of a call is, as the script engine sees it.
struct TrailingArgument {
  bool isObject = false;  // arrays and functions are objects too
  bool onCompletedIsFunction = false;
  bool onProgressIsFunction = false;
};
// True when the last argument only carries the call's callbacks and is not
// passed on as an argument itself.
bool CarriesCallbacks(const TrailingArgument& last);

}  // namespace mirova::webengine
