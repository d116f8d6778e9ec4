// Reads a trace of the tracing device back into its records, for tests and
// for looking at a saved trace. A trace is outside input: whatever the bytes,
// decoding ends with the records or a TaggedArchiveException, reads nothing
// outside the input and builds nothing larger than it.
#pragma once

#include <cstdint>
#include <vector>

namespace mirova::render_device {

// What a tag holds. The same tag means the same kind in every parent, but
// for object tags: whether one announces an object or refers to one depends
// on the record it is in.
enum class TraceTagKind : uint8_t {
  Unknown,
  Record,  // a top-level record: one call
  Block,
  Object,  // an announcement or a reference
  Int,
  Byte,
  Bool,
  Float,
  Text,
  Data,
};

TraceTagKind GetTraceTagKind(uint16_t tag);

struct TraceRecord {
  uint16_t tag = 0;
  TraceTagKind kind = TraceTagKind::Unknown;
  // A leaf's bytes.
  std::vector<uint8_t> payload;
  // A record's or block's children, in order.
  std::vector<TraceRecord> children;
  // Object leaves: the id; whether this leaf announces it; and the tag it
  // was announced under, which names the object's kind (2 device, 715
  // texture, 901 primary list, ...).
  uint64_t id = 0;
  bool announcement = false;
  uint16_t objectTag = 0;
};

// Checks the framing, the size of every leaf for its kind, the nesting depth,
// that every id is announced once and every reference names an announced
// object of the kind its tag asks for.
std::vector<TraceRecord> DecodeTrace(std::vector<uint8_t> bytes);

}  // namespace mirova::render_device
