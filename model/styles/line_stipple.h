// A dash pattern as its definition text, its parsed lengths, a normalised
// text and the bit pattern the drawing helper stipples lines with.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/ustring.h"

class CLineStipple {
 public:
  // 16 clear steps; unlike an empty pattern (no steps) it means "no pattern".
  static mirova::gl::LineStipplePattern DefaultPattern() { return mirova::gl::LineStipplePattern(uint16_t{0}); }

  // The default pattern, no lengths, no texts.
  CLineStipple();
  // Comma-separated dash (positive) and gap (negative) lengths. A text that
  // does not parse, or draws nothing, leaves an empty stipple: no pattern,
  // no lengths, no texts.
  explicit CLineStipple(const mirova::utils::mirova_ustring& text);
  // 0 gives an empty stipple; any other value its 16 steps with texts.
  explicit CLineStipple(uint16_t bits16);
  explicit CLineStipple(const mirova::gl::LineStipplePattern& pattern);
  virtual ~CLineStipple() = default;
  CLineStipple(const CLineStipple&) = default;
  CLineStipple& operator=(const CLineStipple&) = default;

  // Texts and lengths are derived from the bits.
  void SetPattern(const mirova::gl::LineStipplePattern& pattern);
  // 0 changes nothing.
  void SetPattern16(uint16_t bits16);

  // Equal bits, lengths and source texts (so spacing counts).
  bool operator==(const CLineStipple& other) const;
  bool operator!=(const CLineStipple& other) const { return !(*this == other); }

  mirova::gl::LineStipplePattern GetPatternKey() const { return pattern_; }
  const std::vector<float>& GetDashLengths() const { return lengths_; }
  const mirova::utils::mirova_ustring& GetDashArrayText() const { return dashArrayText_; }
  const mirova::utils::mirova_ustring& GetSourceText() const { return sourceText_; }
  // An empty pattern counts as one: only the default differs.
  bool HasPattern() const;
  bool HasDefinition() const { return !sourceText_.empty(); }

 private:
  void Define(const mirova::utils::mirova_ustring& text);

  mirova::gl::LineStipplePattern pattern_;
  std::vector<float> lengths_;
  mirova::utils::mirova_ustring dashArrayText_;
  mirova::utils::mirova_ustring sourceText_;
};
