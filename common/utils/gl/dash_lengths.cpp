/*
 * Converts dash patterns between comma-separated text, signed lengths and packed bits. A length of
 * zero or more is drawn and a negative one is a gap; the bits hold one step each, lowest bit of a
 * byte first. Text is parsed into lengths, which may be scaled and clamped before they become
 * bits, and bits can be written back as text. The functions share no state.
 */
#include "common/utils/gl/dash_lengths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::gl {

namespace {

// The steps a length takes up: its magnitude truncated, one for 0, none for
// less than a step (or no number), at most what a pattern holds.
size_t StepsOf(float length) {
  if (length == 0.0f) return 1;
  const float magnitude = std::fabs(length);
  // Written as a negation so that NaN, which fails every ordering comparison, also takes no steps.
  if (!(magnitude >= 1.0f)) return 0;
  // Tested before the cast, because converting a float too large for size_t is undefined.
  if (magnitude >= static_cast<float>(LineStipplePattern::kMaxCount)) return LineStipplePattern::kMaxCount;
  return static_cast<size_t>(magnitude);
}

}  // namespace

// Lengths 12 and -6 give count 18 and the bytes 0xFF, 0x0F, 0x00. On failure `bits` is empty and
// `count` is 0.
bool FromDashLengths(const std::vector<float>& lengths, std::vector<uint8_t>& bits, size_t& count) {
  bits.clear();
  count = 0;
  size_t total = 0;
  for (const float length : lengths) total = std::min(total + StepsOf(length), LineStipplePattern::kMaxCount);
  if (total == 0) return false;

  bits.assign((total + 7) / 8, 0);
  size_t position = 0;
  bool drawn = false;
  for (const float length : lengths) {
    // Once the pattern is full, `end` equals `position` and later lengths add nothing.
    const size_t end = std::min(position + StepsOf(length), total);
    if (length >= 0.0f) {
      for (size_t step = position; step < end; ++step) bits[step / 8] |= static_cast<uint8_t>(1u << (step % 8));
      drawn = drawn || end > position;
    }
    position = end;
  }
  if (!drawn) {
    bits.clear();
    return false;
  }
  count = total;
  return true;
}

// The sign of `n` tells drawn from gap and its magnitude is the run length, 0 meaning no run yet:
// bits 1,1,0 give "2.0,-1.0".
utils::mirova_ustring DashLengthsToText(const uint8_t* bits, size_t count) {
  utils::mirova_ustring text;
  if (bits == nullptr) return text;
  utils::mirova_ustring run;
  int64_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    const bool drawn = (bits[i / 8] >> (i % 8)) & 1;
    if (n != 0 && drawn == (n > 0)) {
      n += drawn ? 1 : -1;
      continue;
    }
    if (n != 0) {
      run.Format("%3.1f,", static_cast<double>(n));
      text += run;
    }
    n = drawn ? 1 : -1;
  }
  if (n != 0) {
    run.Format("%3.1f", static_cast<double>(n));
    text += run;
  }
  return text;
}

void ParseDashLengths(const utils::mirova_ustring& text, std::vector<float>& lengths) {
  lengths.clear();
  for (utils::mirova_ustring piece : text.Split(u",")) {
    piece.Trim();
    if (piece == "A" || (piece.size() > 1 && piece.front() == u'[' && piece.back() == u']')) continue;
    if (piece.empty() || !piece.IsDouble()) {
      lengths.clear();
      return;
    }
    lengths.push_back(piece.ToFloat());
  }
  // A lone length of whatever value becomes 1 and 0, which are two drawn steps with no gap.
  if (lengths.size() == 1) lengths = {1.0f, 0.0f};
}

// An early return leaves `scaled` as it was. It must not be the same vector as `lengths`, since
// clearing it would empty the source.
void ScaleDashLengths(const std::vector<float>& lengths, double factor, std::vector<float>& scaled) {
  if (lengths.empty() || !(factor > 0.0)) return;
  scaled.clear();
  for (const float length : lengths) scaled.push_back(static_cast<float>(length * factor));
}

void ClampDashLengths(const std::vector<float>& lengths, double minimum, std::vector<float>& clamped) {
  if (lengths.empty() || !(minimum > 0.0)) return;
  clamped.clear();
  const auto floor = static_cast<float>(minimum);
  for (const float length : lengths) {
    // copysign keeps gaps as gaps: with minimum 2, -0.5 becomes -2.
    clamped.push_back(std::fabs(length) < floor ? std::copysign(floor, length) : length);
  }
}

// Signs are dropped, so drawn and gap are told apart by position alone: 12 and -6 give "[ 12 6 ]
// 0", and null gives "[ ] 0".
utils::mirova_ustring FormatDashArray(const std::vector<float>* lengths) {
  std::string text = "[";
  if (lengths != nullptr) {
    char piece[64];
    for (const float length : *lengths) {
      std::snprintf(piece, sizeof piece, " %.0f", std::fabs(static_cast<double>(length)));
      text += piece;
    }
  }
  text += " ] 0";
  return utils::mirova_ustring(text);
}

}  // namespace mirova::gl
