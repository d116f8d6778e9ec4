// The window surface a device presents to, as the main view offers it. The
// same object also implements the back ends' own surface interfaces, which a
// device reaches by dynamic cast.
#pragma once

#include <cstdint>

#include "common/render_device/render_device_types.h"

namespace mirova::render_device {

class IPresentableSurface {
 public:
  virtual ~IPresentableSurface() = default;
  // Client size in pixels.
  virtual uint32_t GetWidth() const = 0;
  virtual uint32_t GetHeight() const = 0;
  // The format of the surface colour; render targets are made in it.
  virtual TextureFormat GetFormat() const = 0;
};

}  // namespace mirova::render_device
