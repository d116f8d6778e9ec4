// The process-wide minimum feature culling size, in pixels, that the view
// hands on to the renderer; set from the preferences at start-up.
#pragma once

#include <cstdint>

namespace mirova::utils {

// 0 until set.
std::int32_t GetMinFeatureCullingSize();
// Stored as given; no check of the value.
void SetMinFeatureCullingSize(std::int32_t pixels);

}  // namespace mirova::utils
