// The error of a failed Direct3D 12 call: the HRESULT it returned.
#pragma once

#include <cstdint>
#include <exception>

namespace mirova::dx12 {

class com_exception : public std::exception {
 public:
  explicit com_exception(int32_t result);
  // "Failure with HRESULT of %08X". Each exception keeps its own text, so an
  // earlier exception's message survives a later one.
  const char* what() const noexcept override { return text_; }
  int32_t GetResult() const { return result_; }

 private:
  int32_t result_;
  char text_[40];
};

// Throws com_exception for a negative (failed) result.
void CheckHResult(int32_t result);

// An operating-system error number as an HRESULT: itself when not positive,
// else 0x80070000 | (error & 0xFFFF), the facility of system errors.
int32_t HResultFromOsError(int32_t error);

}  // namespace mirova::dx12
