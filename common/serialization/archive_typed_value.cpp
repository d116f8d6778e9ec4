// The stored form of typed values: a kind byte, then the kind's payload.
#include <type_traits>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/typed_value.h"

namespace mirova::mfc {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using mirova::utils::Time;

namespace {

// Deeper nesting than this is damage, not data, and would exhaust the stack.
constexpr int kMaxArrayDepth = 64;

// A kind whose payload travels as one value of a type: `get` takes it from a
// typed value, `set(value, kind, payload)` makes the typed value from it.
// Writing and reading use the same entry, so they cannot disagree on the type.
template <class Get, class Set>
struct Payload {
  using Type = std::remove_cvref_t<std::invoke_result_t<Get, const CTypedValue&>>;
  Get get;
  Set set;
};
template <class Get, class Set>
Payload(Get, Set) -> Payload<Get, Set>;

struct TimePayload {};   // seconds, travelling as 32 bits
struct ArrayPayload {};  // a count, then each element as a typed value
struct NoPayload {};     // the kind byte alone

// Every kind's payload, described once: `visit` is called with its entry.
template <class Visit>
void VisitPayload(int32_t kind, Visit&& visit) {
  switch (kind) {
    case CTypedValue::kByte:
      return visit(Payload{[](const CTypedValue& v) { return v.GetByte(); },
                           [](CTypedValue& v, int32_t, uint8_t byte) { v = CTypedValue(byte); }});
    case CTypedValue::kInt16:
      return visit(Payload{[](const CTypedValue& v) { return v.GetInt16(); },
                           [](CTypedValue& v, int32_t, int16_t number) { v = CTypedValue(number); }});
    case CTypedValue::kInt32:
      return visit(Payload{[](const CTypedValue& v) { return v.GetInt(); },
                           [](CTypedValue& v, int32_t, int32_t number) { v = CTypedValue(number); }});
    case CTypedValue::kFloat:
      return visit(Payload{[](const CTypedValue& v) { return v.AsFloat(); },
                           [](CTypedValue& v, int32_t, float number) { v = CTypedValue(number); }});
    case CTypedValue::kDouble:
    case CTypedValue::kLength:
    case CTypedValue::kArea:
    case CTypedValue::kWeight:
    case CTypedValue::kForce:
    case CTypedValue::kCurrency:
      return visit(Payload{[](const CTypedValue& v) { return v.AsDouble(); },
                           [](CTypedValue& v, int32_t kind, double number) {
                             v = CTypedValue::FromDouble(static_cast<CTypedValue::Kind>(kind), number);
                           }});
    case CTypedValue::kBool:
      return visit(Payload{[](const CTypedValue& v) { return v.AsBool(); },
                           [](CTypedValue& v, int32_t, bool flag) { v = CTypedValue(flag); }});
    case CTypedValue::kColor:
      return visit(Payload{[](const CTypedValue& v) {
                             CColor colour;
                             v.TryGetRawColor(colour);
                             return colour;
                           },
                           [](CTypedValue& v, int32_t, const CColor& colour) { v = CTypedValue(colour); }});
    case CTypedValue::kTime:
      return visit(TimePayload{});
    case CTypedValue::kString:
      return visit(Payload{[](const CTypedValue& v) { return v.GetString(); },
                           [](CTypedValue& v, int32_t, const mirova::utils::mirova_ustring& text) {
                             v.SetString(text);
                           }});
    case CTypedValue::kArray:
      return visit(ArrayPayload{});
    case CTypedValue::kPoint:
      return visit(Payload{[](const CTypedValue& v) {
                             CPoint3d point;
                             v.TryGetPoint(point);
                             return point;
                           },
                           [](CTypedValue& v, int32_t, const CPoint3d& point) { v.SetPoint(point); }});
    case CTypedValue::kVector:
      return visit(Payload{[](const CTypedValue& v) {
                             CVector3d vector;
                             v.TryGetVector(vector);
                             return vector;
                           },
                           [](CTypedValue& v, int32_t, const CVector3d& vector) { v.SetVector(vector); }});
    case CTypedValue::kUnitVector:
      return visit(Payload{[](const CTypedValue& v) {
                             CUnitVector3d direction;  // (0, 0, 1) when the value holds none
                             v.TryGetUnitVector(direction);
                             return direction;
                           },
                           [](CTypedValue& v, int32_t, const CUnitVector3d& direction) {
                             v.SetUnitVector(direction);
                           }});
    case CTypedValue::kTransform:
      return visit(Payload{[](const CTypedValue& v) {
                             CTransform transform;
                             v.TryGetTransform(transform);
                             return transform;
                           },
                           [](CTypedValue& v, int32_t, const CTransform& transform) {
                             v.SetTransform(transform);
                           }});
    default:
      return visit(NoPayload{});
  }
}

}  // namespace

CArchive& CArchive::operator<<(const CTypedValue& value) {
  const int32_t kind = value.GetKind();
  *this << static_cast<uint8_t>(kind);
  VisitPayload(kind, [&](const auto& payload) {
    using Entry = std::decay_t<decltype(payload)>;
    if constexpr (std::is_same_v<Entry, NoPayload>) {
    } else if constexpr (std::is_same_v<Entry, TimePayload>) {
      Time time;
      value.TryGetTime(time);
      WriteInt64AsInt32(time.GetSeconds());
    } else if constexpr (std::is_same_v<Entry, ArrayPayload>) {
      CTypedValue::ArrayBlock* block = value.GetArray();
      const std::vector<CTypedValue>& elements = block->GetData();
      try {
        *this << static_cast<int32_t>(elements.size());
        for (const CTypedValue& element : elements) {
          *this << element;
        }
      } catch (...) {
        block->Release();
        throw;
      }
      block->Release();
    } else {
      *this << payload.get(value);
    }
  });
  return *this;
}

CArchive& CArchive::operator>>(CTypedValue& value) {
  ReadTypedValue(value, 0);
  return *this;
}

void CArchive::ReadTypedValue(CTypedValue& value, int depth) {
  value.Release();
  uint8_t kind = 0;
  *this >> kind;
  VisitPayload(kind, [&](const auto& payload) {
    using Entry = std::decay_t<decltype(payload)>;
    if constexpr (std::is_same_v<Entry, NoPayload>) {
      // A kind outside the table carries nothing the stream could tell, and
      // the model body has no record for it: it reads as the empty value,
      // which both forms store, and is counted for the load to tell.
      value = CTypedValue();
      if (kind != CTypedValue::kEmpty && unknownTypedValues_ != UINT32_MAX) ++unknownTypedValues_;
    } else if constexpr (std::is_same_v<Entry, TimePayload>) {
      int64_t seconds = 0;
      ReadInt32AsInt64(seconds);
      value.SetTime(Time(seconds));
    } else if constexpr (std::is_same_v<Entry, ArrayPayload>) {
      int32_t count = 0;
      *this >> count;
      if (count <= 0) {
        return;  // an empty array reads back as an empty value
      }
      if (depth >= kMaxArrayDepth) {
        ThrowException(CArchiveException::genericException);
      }
      // Every element takes at least its kind byte: a damaged count must not
      // make us allocate for elements the stream cannot hold.
      CheckAvailable(static_cast<uint64_t>(count), 1);
      std::vector<CTypedValue> elements(static_cast<size_t>(count));
      for (CTypedValue& element : elements) {
        ReadTypedValue(element, depth + 1);
      }
      value.SetArray(elements);
    } else {
      typename Entry::Type stored{};
      *this >> stored;
      payload.set(value, kind, stored);
    }
  });
}

}  // namespace mirova::mfc
