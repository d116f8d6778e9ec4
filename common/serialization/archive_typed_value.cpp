// The stored form of typed values: a kind byte, then the kind's payload.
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

}  // namespace

CArchive& CArchive::operator<<(const CTypedValue& value) {
  const int32_t kind = value.GetKind();
  *this << static_cast<uint8_t>(kind);
  switch (kind) {
    case CTypedValue::kByte:
      *this << value.GetByte();
      break;
    case CTypedValue::kInt16:
      *this << value.GetInt16();
      break;
    case CTypedValue::kInt32:
      *this << value.GetInt();
      break;
    case CTypedValue::kFloat:
      *this << value.AsFloat();
      break;
    case CTypedValue::kDouble:
    case CTypedValue::kLength:
    case CTypedValue::kArea:
    case CTypedValue::kWeight:
    case CTypedValue::kForce:
    case CTypedValue::kCurrency:
      *this << value.AsDouble();
      break;
    case CTypedValue::kBool:
      *this << value.AsBool();
      break;
    case CTypedValue::kColor: {
      CColor colour;
      value.TryGetRawColor(colour);
      *this << colour;
      break;
    }
    case CTypedValue::kTime: {
      Time time;
      value.TryGetTime(time);
      WriteInt64AsInt32(time.GetSeconds());
      break;
    }
    case CTypedValue::kString:
      *this << value.GetString();
      break;
    case CTypedValue::kArray: {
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
      break;
    }
    case CTypedValue::kPoint: {
      CPoint3d point;
      value.TryGetPoint(point);
      *this << point;
      break;
    }
    case CTypedValue::kVector: {
      CVector3d vector;
      value.TryGetVector(vector);
      *this << vector;
      break;
    }
    case CTypedValue::kUnitVector: {
      CUnitVector3d direction;  // (0, 0, 1) when the value holds none
      value.TryGetUnitVector(direction);
      *this << direction;
      break;
    }
    case CTypedValue::kTransform: {
      CTransform transform;
      value.TryGetTransform(transform);
      *this << transform;
      break;
    }
    default:
      break;
  }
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
  switch (kind) {
    case CTypedValue::kByte: {
      uint8_t byte = 0;
      *this >> byte;
      value = CTypedValue(byte);
      break;
    }
    case CTypedValue::kInt16: {
      int16_t number = 0;
      *this >> number;
      value = CTypedValue(number);
      break;
    }
    case CTypedValue::kInt32: {
      int32_t number = 0;
      *this >> number;
      value = CTypedValue(number);
      break;
    }
    case CTypedValue::kFloat: {
      float number = 0;
      *this >> number;
      value = CTypedValue(number);
      break;
    }
    case CTypedValue::kDouble:
    case CTypedValue::kLength:
    case CTypedValue::kArea:
    case CTypedValue::kWeight:
    case CTypedValue::kForce:
    case CTypedValue::kCurrency: {
      double number = 0;
      *this >> number;
      value = CTypedValue::FromDouble(static_cast<CTypedValue::Kind>(kind), number);
      break;
    }
    case CTypedValue::kBool: {
      bool flag = false;
      *this >> flag;
      value = CTypedValue(flag);
      break;
    }
    case CTypedValue::kColor: {
      CColor colour;
      *this >> colour;
      value = CTypedValue(colour);
      break;
    }
    case CTypedValue::kTime: {
      int64_t seconds = 0;
      ReadInt32AsInt64(seconds);
      value.SetTime(Time(seconds));
      break;
    }
    case CTypedValue::kString: {
      mirova::utils::mirova_ustring text;
      *this >> text;
      value.SetString(text);
      break;
    }
    case CTypedValue::kArray: {
      int32_t count = 0;
      *this >> count;
      if (count <= 0) {
        break;  // an empty array reads back as an empty value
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
      break;
    }
    case CTypedValue::kPoint: {
      CPoint3d point;
      *this >> point;
      value.SetPoint(point);
      break;
    }
    case CTypedValue::kVector: {
      CVector3d vector;
      *this >> vector;
      value.SetVector(vector);
      break;
    }
    case CTypedValue::kUnitVector: {
      CUnitVector3d direction;
      *this >> direction;
      value.SetUnitVector(direction);
      break;
    }
    case CTypedValue::kTransform: {
      CTransform transform;
      *this >> transform;
      value.SetTransform(transform);
      break;
    }
    default:
      // No payload; the value keeps the kind it was stored with.
      value = CTypedValue::WithoutPayload(kind);
      break;
  }
}

}  // namespace mirova::mfc
