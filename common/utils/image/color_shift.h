// Hue, lightness and saturation shifts between colours, and two-colour remapping of pixel blocks.
#pragma once

#include <cstdint>

#include "common/geometry/vector3d.h"
#include "common/utils/color.h"

namespace mirova::imageutils {

// The shift that AdjustHsl needs to turn the reference colour into the
// target colour. Both colours must be set (not 0).
void GetHslShift(double& hue, double& lightness, double& saturation, mirova::utils::CColor reference,
                 mirova::utils::CColor target, bool hueIsRelative);

// The HSL adjustment of one colour; shift.x is the hue, shift.y the
// lightness change, shift.z the saturation change.
void AdjustColorHsl(uint8_t& red, uint8_t& green, uint8_t& blue, const mirova::geometry::CVector3d& shift,
                    bool hueIsRelative);

// Pixels whose colour equals the key take `matching`, all others `other`
// (each red, green, blue). Only 24- and 32-bit blocks; row stride 0 means
// tight rows. A 32-bit pixel keeps its fourth byte.
bool RemapTwoColors(uint8_t* pixels, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowStride,
                    const uint8_t key[3], const uint8_t matching[3], const uint8_t other[3]);

}  // namespace mirova::imageutils
