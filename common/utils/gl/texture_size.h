// The process-wide texture size settings and the rule that fits image sizes
// to what the graphics driver takes.
#pragma once

#include <cstdint>

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

// Posted without payload whenever the maximum texture size is set.
inline constexpr const char* kMaxTextureSizeChangedNotification = "Max texture size changed";

// -1 (the default): a fixed limit of 1024; 0: the driver's limit; a power of
// two above 1: that limit, capped by the driver's. Other values are ignored.
void SetMaxTextureSize(int32_t size);
int32_t GetMaxTextureSize();
// Negative: off; 0: always halve once more; N > 0: halve once more when a
// side exceeds N. Values below -1 are ignored.
void SetTextureRoundDownIfAbove(int32_t threshold);
int32_t GetTextureRoundDownIfAbove();

// The OpenGL layer installs the reader of GL_MAX_TEXTURE_SIZE (answering a
// non-positive value when it cannot be read); while none is set the driver
// limit counts as unknown. Returns the previous reader.
using DriverMaxTextureSizeReader = int32_t (*)();
DriverMaxTextureSizeReader SetDriverMaxTextureSizeReader(DriverMaxTextureSizeReader reader);

// The limit in force: 1024 for setting -1; otherwise the driver's value
// clamped into 1024..4096 (1024 when unknown), and a positive setting below
// it wins.
int32_t GetEffectiveMaxTextureSize();

// Raises each side to a power of two, halves both while one exceeds the
// limit, then applies the round-down threshold. True when the size changed.
bool FitTextureSize(int32_t& width, int32_t& height);
bool NeedsTextureResize(const mirova::imageutils::ImageRep& image);
// Resizes the image in place (bilinear) when FitTextureSize changes its
// size; true when it did so. False, and the image unchanged, otherwise.
bool ResizeForTexture(mirova::imageutils::ImageRep& image);

}  // namespace mirova::gl
