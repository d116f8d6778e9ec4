// Dash texts come from line styles in model files: parsing them and turning
// the lengths into bits stays within a pattern's steps and bytes, and the
// text of those bits reads back as the same bits.
#include <cstdlib>
#include <string>
#include <vector>

#include "common/utils/gl/dash_lengths.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/ustring.h"
#include "testsupport/FuzzDriver.h"

using mirova::gl::LineStipplePattern;
using mirova::utils::mirova_ustring;

std::vector<std::string> MirovaFuzzSeeds() {
  return {"12.0, -6.0", "5", "A,[x],3,-2,0", "0.5,-0.5", "8,0.5", "1e30,-2", "nan,2,-1", "-4.0,4.0,-4.0,4.0"};
}

namespace {

void CheckBits(const std::vector<uint8_t>& bits, size_t count) {
  if (count > LineStipplePattern::kMaxCount || bits.size() != (count + 7) / 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks a scale, as line widths and stipple factors do.
  const double factor = data[0] / 16.0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<float> lengths;
  mirova::gl::ParseDashLengths(mirova_ustring(text), lengths);
  std::vector<uint8_t> bits;
  size_t count = 0;
  if (!mirova::gl::FromDashLengths(lengths, bits, count)) {
    if (count != 0 || !bits.empty()) std::abort();
  } else {
    CheckBits(bits, count);
    const mirova_ustring runs = mirova::gl::DashLengthsToText(bits.data(), count);
    // A single run reads back as the lengths 1 and 0 by design.
    if (runs.find(u',') != mirova_ustring::npos) {
      std::vector<float> again;
      mirova::gl::ParseDashLengths(runs, again);
      std::vector<uint8_t> bitsAgain;
      size_t countAgain = 0;
      if (!mirova::gl::FromDashLengths(again, bitsAgain, countAgain) || countAgain != count || bitsAgain != bits) std::abort();
    }
  }

  std::vector<float> scaled;
  std::vector<float> clamped;
  mirova::gl::ScaleDashLengths(lengths, factor, scaled);
  mirova::gl::ClampDashLengths(scaled, factor, clamped);
  if (mirova::gl::FromDashLengths(clamped, bits, count)) {
    CheckBits(bits, count);
    LineStipplePattern pattern;
    pattern.SetBits(bits.data(), count);
    if (!pattern.IsValid() || pattern.GetShortestDashRun() > count) std::abort();
  }
  return 0;
}
