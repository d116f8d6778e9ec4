/*
 * Keeps a line's dash pattern in two forms that must agree: a bit pattern, and text with parsed
 * lengths. Define goes from text to bits, SetPattern from bits back to text, and both replace all
 * four members together.
 */
#include "model/styles/line_stipple.h"

#include "common/utils/gl/dash_lengths.h"

using mirova::gl::LineStipplePattern;
using mirova::utils::mirova_ustring;

CLineStipple::CLineStipple() : pattern_(DefaultPattern()) {}

CLineStipple::CLineStipple(const mirova_ustring& text) { Define(text); }

// With 0 the members stay default-constructed, so the pattern has no steps and HasPattern answers
// true, unlike after the default constructor.
CLineStipple::CLineStipple(uint16_t bits16) {
  if (bits16 != 0) SetPattern16(bits16);
}

CLineStipple::CLineStipple(const LineStipplePattern& pattern) { SetPattern(pattern); }

void CLineStipple::Define(const mirova_ustring& text) {
  sourceText_ = text;
  lengths_.clear();
  mirova::gl::ParseDashLengths(text, lengths_);
  dashArrayText_ = mirova::gl::FormatDashArray(lengths_);
  std::vector<uint8_t> bits;
  size_t count = 0;
  if (mirova::gl::FromDashLengths(lengths_, bits, count)) {
    pattern_.SetBits(bits.data(), count);
    return;
  }
  sourceText_.clear();
  dashArrayText_.clear();
  lengths_.clear();
  pattern_ = LineStipplePattern();
}

void CLineStipple::SetPattern(const LineStipplePattern& pattern) {
  pattern_ = pattern;
  sourceText_ = mirova::gl::DashLengthsToText(pattern_.GetData(), pattern_.GetCount());
  lengths_.clear();
  // The lengths are parsed from the text just made, not taken from the bits, so lengths and source
  // text cannot disagree.
  mirova::gl::ParseDashLengths(sourceText_, lengths_);
  dashArrayText_ = mirova::gl::FormatDashArray(lengths_);
}

void CLineStipple::SetPattern16(uint16_t bits16) {
  if (bits16 != 0) SetPattern(LineStipplePattern(bits16));
}

bool CLineStipple::operator==(const CLineStipple& other) const {
  if (pattern_ != other.pattern_ || lengths_.size() != other.lengths_.size()) return false;
  for (size_t index = 0; index < lengths_.size(); ++index)
    if (!(lengths_[index] == other.lengths_[index])) return false;
  return sourceText_ == other.sourceText_;
}

bool CLineStipple::HasPattern() const { return pattern_ != DefaultPattern(); }
