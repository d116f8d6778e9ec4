// The grey image of a line stipple texture: one repetition of the pattern,
// scaled to the line, across a power-of-two width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// The pattern with each dash and gap scaled by factor × width and at least
// `width` long, as a grey image two equal rows high (0xFF drawn, 0 not) of
// the next power of two at or above its step count, at most `limit` (1024
// when not positive); the steps are box-filtered into that width. `count`
// becomes the pattern's step count, the length of one repetition in pixels.
// Null, with count 0, when nothing is left to draw.
std::unique_ptr<imageutils::ImageRep> CreateStippleTextureImage(const LineStipplePattern& pattern, double factor,
                                                                double width, int32_t limit, size_t& count);

}  // namespace mirova::gl
