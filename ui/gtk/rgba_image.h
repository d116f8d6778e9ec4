// A picture handed to the GTK backend: straight-alpha RGBA rows, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirova::gtk {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes
  bool IsValid() const {
    return width > 0 && height > 0 && pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  }
};

}  // namespace mirova::gtk
