#include "graphics/scene_graph/preferred_pixel_format.h"

namespace vellomar::graphics {
namespace {

// Constant-initialised: the defaults are in place before any code runs.
constinit PreferredPixelFormat g_preferred{};

// Shift counts are taken modulo 32, so 0 and 32 bits both shift by nothing.
uint32_t Bit(int32_t shift) { return uint32_t{1} << (static_cast<uint32_t>(shift) & 31u); }

}  // namespace

const PreferredPixelFormat& GetPreferredPixelFormat() { return g_preferred; }

void SetPreferredPixelFormat(const PreferredPixelFormat& format) { g_preferred = format; }

uint32_t StencilReferenceValue(int32_t bits) { return Bit(bits - 1) - 1u; }

uint32_t StencilFullMask(int32_t bits) { return Bit(bits) - 1u; }

}  // namespace vellomar::graphics
