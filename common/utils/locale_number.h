// Reading a number the user typed in the conventions of the user's locale.
#pragma once

namespace mirova::utils {

// Skips leading white space and reads the longest number at the start of
// `text`, with the user's decimal separator. True when a number was read;
// `value` holds the conversion's result either way (0 for no number).
bool ParseLocaleDouble(const char16_t* text, double& value);

}  // namespace mirova::utils
