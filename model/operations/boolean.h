// The base of the solid operations: an operation code kept for callers that
// want to remember which operation an object stands for. The operations
// themselves take the code as an argument.
#pragma once

#include <cstdint>

// Low three bits of an operation code; the value kChained is added after the
// first pair of a chain, when the first operand is the result so far.
namespace BooleanOperation {
inline constexpr int32_t kIntersect = 1;
inline constexpr int32_t kUnion = 2;
inline constexpr int32_t kDifference = 3;
// An intersection left in the first operand's frame, whose second operand
// may be locked.
inline constexpr int32_t kIntersectInPlace = 4;
inline constexpr int32_t kChained = 8;
inline constexpr int32_t kMask = 7;
}  // namespace BooleanOperation

class CBoolean {
 public:
  CBoolean() = default;
  CBoolean(const CBoolean&) = delete;
  CBoolean& operator=(const CBoolean&) = delete;
  virtual ~CBoolean();

  // Stores the code and answers it.
  virtual int32_t SetOperation(int32_t operation);
  int32_t GetOperation() const { return operation_; }

 private:
  int32_t operation_ = 0;
};
