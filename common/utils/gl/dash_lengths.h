// Dash patterns as lists of lengths in steps (positive a drawn run, negative
// a gap, 0 a single drawn step), their texts, and their bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::gl {

// The bits of the lengths (least significant first in each byte) and their
// step count: each magnitude truncated to whole steps, 0 a single drawn
// step. A length below one step is no step. False, with no bits and count
// 0, when nothing is drawn. A pattern holds at most 65535 steps; steps
// beyond are left out.
bool FromDashLengths(const std::vector<float>& lengths, std::vector<uint8_t>& bits, size_t& count);

// The runs of the bits as "%3.1f," lengths, the last without the comma:
// 0xF0F0 gives "-4.0,4.0,-4.0,4.0".
utils::mirova_ustring DashLengthsToText(const uint8_t* bits, size_t count);

// Reads comma-separated lengths; empty pieces between commas are dropped,
// pieces "A" and "[…]" skipped. A blank piece or one that is no number
// empties the list. A single value gives the lengths 1 and 0.
void ParseDashLengths(const utils::mirova_ustring& text, std::vector<float>& lengths);

// Every length times the factor; the output is left as it is for an empty
// list or a factor that is not positive.
void ScaleDashLengths(const std::vector<float>& lengths, double factor, std::vector<float>& scaled);

// Every length of a magnitude below the minimum raised to it, keeping its
// sign; the output is left as it is for an empty list or a minimum that is
// not positive.
void ClampDashLengths(const std::vector<float>& lengths, double minimum, std::vector<float>& clamped);

// The lengths as the stippling of dashed outlines expects them: "[ 12 6 ] 0"
// for 12 and -6, "[ ] 0" for none (also for a null list).
utils::mirova_ustring FormatDashArray(const std::vector<float>* lengths);
inline utils::mirova_ustring FormatDashArray(const std::vector<float>& lengths) { return FormatDashArray(&lengths); }

}  // namespace mirova::gl
