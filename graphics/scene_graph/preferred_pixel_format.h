// The one process-wide pixel format that the on-screen context asks for and
// the graphics settings read and change, and the stencil values derived from
// a stencil bit count.
#pragma once

#include <cstdint>

#include "common/gl/pixel_format_config.h"

namespace vellomar::graphics {

// The nine fields and defaults of the pixel-format record: 8, 8, 8, 8, 24, 8,
// 0, 1, 0.
using PreferredPixelFormat = mirova::gl::PixelFormatConfig;

// The process-wide record; it holds the defaults from the start, so no
// first-use step is needed (and no thread can see it half filled).
const PreferredPixelFormat& GetPreferredPixelFormat();
// Copies all nine fields.
void SetPreferredPixelFormat(const PreferredPixelFormat& format);

// 2^(bits - 1) - 1: the value the stencil is cleared to for stencil shadows.
uint32_t StencilReferenceValue(int32_t bits);
// 2^bits - 1: the stencil write mask.
uint32_t StencilFullMask(int32_t bits);

}  // namespace vellomar::graphics
