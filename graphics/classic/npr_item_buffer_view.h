// The off-screen view that renders the edge item buffer for sketchy edges.
#pragma once

namespace vellomar::graphics {

class NPRItemBufferView {
 public:
  NPRItemBufferView() = default;
  NPRItemBufferView(const NPRItemBufferView&) = delete;
  NPRItemBufferView& operator=(const NPRItemBufferView&) = delete;
  ~NPRItemBufferView() = default;
};

}  // namespace vellomar::graphics
