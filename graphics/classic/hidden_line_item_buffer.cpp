/*
 * Keeps one process-wide size in a plain variable; zero or negative values are stored unchanged
 * for readers to handle.
 */
#include "graphics/classic/hidden_line_item_buffer.h"

namespace vellomar::graphics {
namespace {

int32_t g_hiddenLineItemBufferSize = 8192;

}  // namespace

int32_t GetHiddenLineItemBufferSize() { return g_hiddenLineItemBufferSize; }

void SetHiddenLineItemBufferSize(int32_t size) { g_hiddenLineItemBufferSize = size; }

}  // namespace vellomar::graphics
