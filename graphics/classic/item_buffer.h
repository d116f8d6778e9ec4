// The last edge item buffer read back: a reduced picture in which every
// visible edge (or curve run) left its identifier as its colour, faces are
// black and the background white. The sketchy-edge strokes ask it, sample
// by sample, whether an edge shows.
#pragma once

#include <cstdint>
#include <memory>

namespace vellomar::graphics {

// The first identifier of a frame's edges.
inline constexpr int32_t kFirstItemBufferId = 128;

// The image size for a viewport, from the class-wide item-buffer settings.
struct ItemBufferSize {
  int32_t width = 0;
  int32_t height = 0;
  double scale = 0.0;
  // False when the settings ask for no buffer (a size or reduction target
  // of 0 or less) or the viewport is empty.
  bool IsValid() const { return width > 0 && height > 0; }
};
ItemBufferSize ComputeItemBufferSize(int32_t viewportWidth, int32_t viewportHeight, int32_t maxSize,
                                     double reductionTarget);
ItemBufferSize ComputeItemBufferSize(int32_t viewportWidth, int32_t viewportHeight);

struct ItemBuffer {
  int32_t width = 0;
  int32_t height = 0;
  // Image pixels per viewport pixel.
  double scale = 0.0;
  // width x height RGBA bytes, rows from the bottom as GL reads them.
  std::unique_ptr<uint8_t[]> pixels;
  // Bytes allocated in pixels; the buffer only grows.
  int64_t capacity = 0;

  // Whether an image is there to be asked.
  bool IsPresent() const { return width > 0 && height > 0 && pixels != nullptr; }
  // Takes the size; pixels grow (zero-filled) when too small.
  void Resize(const ItemBufferSize& size);
  // Whether a pixel within the check pad of the viewport point (y counting
  // down) carries the identifier in red, green and blue. Never near the border.
  bool IsVisible(double x, double y, int32_t id) const;
  bool IsVisible(double x, double y, int32_t id, int32_t checkPad) const;

  void FreePixels() {
    pixels.reset();
    capacity = 0;
  }
};

}  // namespace vellomar::graphics
