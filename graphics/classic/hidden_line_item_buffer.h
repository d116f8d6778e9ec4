// The size limit of the item buffer that hidden-line drawing reads back; set from the preferences at start-up.
#pragma once

#include <cstdint>

namespace vellomar::graphics {

// 8192 until set; stored as given.
int32_t GetHiddenLineItemBufferSize();
void SetHiddenLineItemBufferSize(int32_t size);

}  // namespace vellomar::graphics
