/*
 * Turns a viewport and two settings into the size of a reduced edge picture, and answers whether
 * an edge shows at a viewport point. ComputeItemBufferSize gives the size, Resize stores it and
 * makes room, and IsVisible maps the point into the picture and looks for the identifier's colour
 * around it.
 */
#include "graphics/classic/item_buffer.h"

#include <algorithm>
#include <cstring>

#include "common/serialization/xml/npr_edge.h"

namespace vellomar::graphics {

ItemBufferSize ComputeItemBufferSize(int32_t viewportWidth, int32_t viewportHeight, int32_t maxSize,
                                     double reductionTarget) {
  ItemBufferSize size;
  // Edited preferences may ask for nothing: then no buffer, and every sample
  // counts as visible.
  if (maxSize <= 0 || !(reductionTarget > 0.0) || viewportWidth <= 0 || viewportHeight <= 0) return size;
  // The longer side meets the maximum unless the target is smaller: 1600 x 900 with maximum 512
  // and target 0.5 takes 0.32, giving 512 x 288.
  const double scale =
      std::min(reductionTarget, static_cast<double>(maxSize) / std::max(viewportWidth, viewportHeight));
  size.scale = scale;
  size.width = static_cast<int32_t>(viewportWidth * scale + 0.5);
  size.height = static_cast<int32_t>(viewportHeight * scale + 0.5);
  // A narrow side can round to 0, such as 2000 x 1 at scale 0.25.
  if (!size.IsValid()) size = ItemBufferSize{};
  return size;
}

ItemBufferSize ComputeItemBufferSize(int32_t viewportWidth, int32_t viewportHeight) {
  return ComputeItemBufferSize(viewportWidth, viewportHeight, mirova::NPREdge::GetItemBufferMaxSize(),
                               mirova::NPREdge::GetItemBufferReductionTarget());
}

void ItemBuffer::Resize(const ItemBufferSize& size) {
  width = size.width;
  height = size.height;
  scale = size.scale;
  // Widened to 64 bits before multiplying, so that large sizes don't overflow.
  const int64_t needed = int64_t{width} * height * 4;
  if (needed <= capacity) return;
  pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(needed));  // value-initialised: zeros
  capacity = needed;
}

bool ItemBuffer::IsVisible(double x, double y, int32_t id) const {
  return IsVisible(x, y, id, mirova::NPREdge::GetItemBufferCheckPad());
}

bool ItemBuffer::IsVisible(double x, double y, int32_t id, int32_t checkPad) const {
  if (!IsPresent()) return false;
  // A negative pad from edited preferences counts as none.
  const int32_t r = std::max(checkPad, 0);
  const int32_t px = static_cast<int32_t>(scale * x + 0.5);
  const int32_t py = height - static_cast<int32_t>(scale * y + 0.5);
  // The whole pad must lie inside the picture, so the loop needs no bounds checks.
  if (px < r || px >= width - r || py < r || py >= height - r) return false;
  // Identifier 300 is red 44, green 1, blue 0.
  const auto red = static_cast<uint8_t>(id & 0xFF);
  const auto green = static_cast<uint8_t>((id >> 8) & 0xFF);
  const auto blue = static_cast<uint8_t>((id >> 16) & 0xFF);
  for (int32_t row = py - r; row <= py + r; ++row) {
    const uint8_t* pixel = pixels.get() + (static_cast<int64_t>(row) * width + (px - r)) * 4;
    for (int32_t column = -r; column <= r; ++column, pixel += 4)
      if (pixel[0] == red && pixel[1] == green && pixel[2] == blue) return true;
  }
  return false;
}

}  // namespace vellomar::graphics
