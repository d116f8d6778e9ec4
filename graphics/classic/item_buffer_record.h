// The last edge item buffer read back: an RGBA picture of edge identifiers
// that the sketchy-edge stage samples.
#pragma once

#include <cstdint>
#include <memory>

namespace vellomar::graphics {

struct ItemBufferRecord {
  int32_t width = 0;
  int32_t height = 0;
  double scale = 0.0;
  // width x height x 4 bytes.
  std::unique_ptr<uint8_t[]> pixels;
  // Bytes allocated in pixels.
  int64_t capacity = 0;

  void FreePixels() {
    pixels.reset();
    capacity = 0;
  }
};

}  // namespace vellomar::graphics
