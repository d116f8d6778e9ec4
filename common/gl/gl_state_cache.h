// The per-context cache of OpenGL state: the context's capabilities, by
// which it clamps what it sets, and the stipple textures of its lines and
// polygons.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "common/gl/platform_caps_and_wars.h"
#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::gl {

class GLStateCache {
 public:
  explicit GLStateCache(std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities)
      : capabilities_(std::move(capabilities)) {}
  // Deletes the stipple textures; its context must be current.
  ~GLStateCache();
  GLStateCache(const GLStateCache&) = delete;
  GLStateCache& operator=(const GLStateCache&) = delete;

  const std::shared_ptr<PlatformCapabilitiesAndWorkarounds>& GetCapabilities() const { return capabilities_; }

  // The texture that dashes a line with the pattern at the stipple factor
  // and line width, made once per key; 0 for the solid pattern (drawn
  // without one) and for a pattern with nothing left to draw.
  uint32_t GetLineStippleTexture(const LineStipplePattern& pattern, double factor, double width);
  // The pixels of line that one repetition of that texture covers; the
  // pattern's own step count before the texture is made.
  float GetLineStippleLength(const LineStipplePattern& pattern, double factor, double width);
  // The texture of a 32 by 32 polygon stipple mask (128 bytes, rows in
  // order, most significant bit first); cached by the mask's address, so a
  // mask changed in place keeps its first texture. 0 for no mask.
  uint32_t GetPolygonStippleTexture(const uint8_t* mask);

 private:
  std::shared_ptr<PlatformCapabilitiesAndWorkarounds> capabilities_;
  std::map<const uint8_t*, uint32_t> polygonStippleTextures_;
  std::map<uint64_t, uint32_t> lineStippleTextures_;
  std::map<uint64_t, float> lineStippleLengths_;
};

}  // namespace mirova::gl
