/*
 * Turns a line stipple pattern into a grey texture image: the dashes are scaled as lengths, turned
 * back into steps, written as pixels and box-filtered to a power-of-two width.
 */
#include "common/gl/stipple_texture_image.h"

#include <algorithm>
#include <vector>

#include "common/gl/power_of_two.h"
#include "common/utils/gl/dash_lengths.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

std::unique_ptr<imageutils::ImageRep> CreateStippleTextureImage(const LineStipplePattern& pattern, double factor,
                                                                double width, int32_t limit, size_t& count) {
  // Set first, so that every early return leaves it at 0.
  count = 0;
  LineStipplePattern scaled(pattern);
  if (factor != 1.0 || width != 1.0) {
    std::vector<float> lengths;
    ParseDashLengths(DashLengthsToText(scaled.GetData(), scaled.GetCount()), lengths);
    std::vector<float> stretched;
    ScaleDashLengths(lengths, factor * width, stretched);
    std::vector<float> widened;
    // Clamped after scaling, so the minimum applies to the final lengths.
    ClampDashLengths(stretched, width, widened);
    std::vector<uint8_t> bits;
    size_t steps = 0;
    if (!FromDashLengths(widened, bits, steps)) return nullptr;
    scaled.SetBits(bits.data(), steps);
  }
  if (!scaled.IsValid()) return nullptr;

  const size_t steps = scaled.GetCount();
  const uint64_t largest = PreviousPowerOfTwo(limit > 0 ? static_cast<uint64_t>(limit) : 1024);
  const auto target = static_cast<int32_t>(std::min<uint64_t>(NextPowerOfTwo(steps), largest));
  // Each step twice when the target is wider, so that the box filter only
  // ever shrinks.
  const size_t repeats = static_cast<size_t>(target) > steps ? 2 : 1;
  // For 12 steps the target is 16, so 24 pixels are written and shrunk to 16; 2000 steps under a
  // limit of 1024 are written once and shrunk.
  const auto written = static_cast<int32_t>(steps * repeats);

  auto image = std::make_unique<imageutils::ImageRep>();
  image->Create(written, 2, imageutils::ImageRep::kGrey);
  if (!image->IsValid()) return nullptr;
  for (int32_t row = 0; row < 2; ++row) {
    uint8_t* pixel = image->GetRow(row);
    for (size_t step = 0; step < steps; ++step) {
      const uint8_t value = scaled.GetBit(step) == 1 ? 0xFF : 0;
      for (size_t k = 0; k < repeats; ++k) *pixel++ = value;
    }
  }
  if (static_cast<size_t>(target) != steps && !image->RescaleBox(target, 2)) return nullptr;
  // The step count before filtering, not the image width: 12 in the example, not 16.
  count = steps;
  return image;
}

}  // namespace mirova::gl
