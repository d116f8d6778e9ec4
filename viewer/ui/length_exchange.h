// Lengths held in inches exchanged with edit controls in the current model's length format.
#pragma once

#include <cstdint>

#include "ui/framework/data_exchange.h"

namespace mirova::viewer {

// The longest text that saving reads from the control; more is cut off.
inline constexpr int kMaxLengthTextChars = 48;

// Loading writes the length with the format, precision and unit (the
// meanings of mirova::utils::LengthFormatter); saving parses the control's
// text with the format and unit. A text that does not parse tells the user
// "Invalid length entered.", keeps the value and fails the exchange.
void DDX_Length(mfc::CDataExchange* dx, uint32_t id, double& inches, int32_t format, int32_t precision,
                int32_t unit);

}  // namespace mirova::viewer
