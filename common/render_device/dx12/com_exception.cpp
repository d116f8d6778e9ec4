/*
 * Turns failed results into exceptions: a negative HRESULT is thrown with its hexadecimal text,
 * while zero and positive success codes pass.
 */
#include "common/render_device/dx12/com_exception.h"

#include <cstdio>

namespace mirova::dx12 {

com_exception::com_exception(int32_t result) : result_(result) {
  std::snprintf(text_, sizeof(text_), "Failure with HRESULT of %08X", static_cast<uint32_t>(result));
}

void CheckHResult(int32_t result) {
  if (result < 0) {
    throw com_exception(result);
  }
}

int32_t HResultFromOsError(int32_t error) {
  if (error <= 0) {
    return error;
  }
  // Error 2 becomes 0x80070002, negative as int32_t, so CheckHResult throws it.
  return static_cast<int32_t>(0x80070000u | (static_cast<uint32_t>(error) & 0xFFFFu));
}

}  // namespace mirova::dx12
