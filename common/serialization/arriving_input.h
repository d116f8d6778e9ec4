// Input that is still arriving while it is read, such as an archive entry
// inflated on another thread: the memory for all of it is set aside at once,
// and the reader asks how much of it is there before it looks.
#pragma once

#include <cstdint>

namespace mirova::serialization {

class ArrivingInput {
 public:
  virtual ~ArrivingInput() = default;
  // The whole input's place, which does not move while it arrives.
  virtual const uint8_t* Data() const = 0;
  // The length the input will have once it has all arrived.
  virtual uint64_t Size() const = 0;
  // Blocks until the first `end` bytes are there or no more will come
  // (the input ended early or is damaged); how many are there.
  virtual uint64_t WaitFor(uint64_t end) = 0;
  // The reader promises never to look before `position` again: an input
  // may give the memory of the bytes before it back (they read as zeros
  // after) and hold no more than a bounded stretch beyond it. One that
  // keeps all of itself ignores this.
  virtual void Pass(uint64_t /*position*/) {}
};

}  // namespace mirova::serialization
