// The value of attributes and options: a kind tag with an eight-byte payload, sharing strings, arrays and geometry.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/ref_counted_data.h"
#include "common/utils/time.h"
#include "common/utils/ustring.h"

// The model file's reader and writer: the tagged record is built with them,
// above this library.
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova::utils {

// Thrown by value by the typed getters; `kind` is the kind that was asked for.
class CConversionError {
 public:
  explicit CConversionError(int32_t kind) : kind(kind) {}
  int32_t kind;
};

class CTypedValue {
 public:
  // The kinds are stored in the archives; 1 is not a valid kind.
  enum Kind : int32_t {
    kEmpty = 0,
    kByte = 2,
    kInt16 = 3,
    kInt32 = 4,
    kFloat = 5,
    kDouble = 6,
    kBool = 7,
    kColor = 8,
    kTime = 9,
    kString = 10,
    kArray = 11,
    kLength = 12,
    kArea = 13,
    kWeight = 14,
    kForce = 15,
    kCurrency = 16,
    kPoint = 17,
    kVector = 18,
    kUnitVector = 19,
    kTransform = 20,
  };
  using ArrayBlock = CRefCountedArrayData<CTypedValue>;
  using DoublesBlock = CRefCountedArrayData<double>;

  // The tag under which the tagged archive stores the payload of a kind
  // ("TypedValueI4", ...); null for the empty value and invalid kinds.
  static const char* GetTagName(int32_t kind);

  CTypedValue() noexcept = default;
  CTypedValue(const CTypedValue& other) noexcept;
  CTypedValue(CTypedValue&& other) noexcept;
  CTypedValue& operator=(const CTypedValue& other) noexcept;
  CTypedValue& operator=(CTypedValue&& other) noexcept;
  ~CTypedValue() { Release(); }

  CTypedValue(uint8_t value) : kind_(kByte) { payload_.byte = value; }
  CTypedValue(int16_t value) : kind_(kInt16) { payload_.int16 = value; }
  CTypedValue(int32_t value) : kind_(kInt32) { payload_.int32 = value; }
  CTypedValue(float value) : kind_(kFloat) { payload_.real32 = value; }
  CTypedValue(double value) : kind_(kDouble) { payload_.real64 = value; }
  CTypedValue(bool value) : kind_(kBool) { payload_.boolean = value; }
  CTypedValue(CColor value) : kind_(kColor) { payload_.color = value.GetPacked(); }
  CTypedValue(Time value) : kind_(kTime) { payload_.time = value.GetSeconds(); }
  CTypedValue(const mirova_ustring& text) { SetString(text); }
  CTypedValue(const char* utf8) { SetString(mirova_ustring(utf8)); }
  CTypedValue(const char16_t* text) { SetString(mirova_ustring(text)); }
  CTypedValue(const std::vector<CTypedValue>& values) { SetArray(values); }
  CTypedValue(const geometry::CPoint3d& point) { SetPoint(point); }
  CTypedValue(const geometry::CVector3d& vector) { SetVector(vector); }
  CTypedValue(const geometry::CUnitVector3d& vector) { SetUnitVector(vector); }
  CTypedValue(const geometry::CTransform& transform) { SetTransform(transform); }
  // A double of kind 6 or one of the measured kinds 12 to 16 (any other kind gives 6).
  static CTypedValue FromDouble(Kind kind, double value);
  // A value of the given kind with a zero payload, as stored files carry
  // kinds that have no payload of their own. Kinds that own a shared block
  // give the empty value, since a zero block would be dangling.
  static CTypedValue WithoutPayload(int32_t kind) noexcept {
    CTypedValue value;
    if (!IsCounted(kind)) value.kind_ = kind;
    return value;
  }

  CTypedValue& operator=(const std::vector<CTypedValue>& values);
  CTypedValue& operator=(const char* utf8);
  CTypedValue& operator=(const char16_t* text);

  void SetString(const mirova_ustring& text);
  void SetArray(const std::vector<CTypedValue>& values);
  void SetPoint(const geometry::CPoint3d& point);
  void SetVector(const geometry::CVector3d& vector);
  void SetUnitVector(const geometry::CUnitVector3d& vector);
  void SetTransform(const geometry::CTransform& transform);
  void SetTime(Time time);
  // The tagged record of the model file. Reading releases the value first;
  // writing a kind outside 0 and 2 to 20 fails with "Unknown CTypedValue type".
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer) const;
  // Drops the shared block, if any; the value is empty afterwards.
  void Release() noexcept;

  int32_t GetKind() const noexcept { return kind_; }
  bool IsEmpty() const noexcept { return kind_ == kEmpty; }

  // Typed getters; CConversionError with the requested kind when refused.
  uint8_t GetByte() const;
  int16_t GetInt16() const;
  int32_t GetInt() const;
  float AsFloat() const;
  double AsDouble() const;
  bool AsBool() const;
  CColor GetColor() const;
  mirova_ustring GetString() const;
  // The array block with one reference added for the caller, who releases it.
  ArrayBlock* GetArray() const;

  // The numeric forms set `out` to 0 first; the others leave it alone when they refuse.
  bool TryGetInt16(int16_t& out) const;
  bool TryGetInt(int32_t& out) const;
  bool TryGetFloat(float& out) const;
  bool TryGetDouble(double& out) const;
  bool TryGetBool(bool& out) const;
  bool TryGetColor(CColor& out) const;
  bool TryGetRawColor(CColor& out) const;  // kind 8 only
  bool TryGetString(mirova_ustring& out) const;
  bool TryGetTime(Time& out) const;
  bool TryGetPoint(geometry::CPoint3d& out) const;
  bool TryGetVector(geometry::CVector3d& out) const;
  bool TryGetUnitVector(geometry::CUnitVector3d& out) const;
  bool TryGetTransform(geometry::CTransform& out) const;

  // Points, vectors, unit vectors and transforms, also inside arrays at any depth.
  bool IsGeometric() const;
  // False for NaN and infinite numbers and for invalid kinds.
  bool IsFinite() const;

  // Applies the transform to a point, vector, unit vector (renormalised) or
  // transform (the stored one applies first), and to the elements of an
  // array, which is copied first so that other holders keep its old
  // contents. True when something was transformed.
  bool Transform(const geometry::CTransform& transform);

 private:
  union Payload {
    uint8_t byte;
    int16_t int16;
    int32_t int32;
    float real32;
    double real64;
    bool boolean;
    uint32_t color;
    int64_t time;
    CRefCountedString* string;
    ArrayBlock* array;
    DoublesBlock* doubles;
    uint64_t raw;
  };

  static bool IsCounted(int32_t kind) noexcept {
    return kind == kString || kind == kArray || (kind >= kPoint && kind <= kTransform);
  }
  static bool IsDoubleKind(int32_t kind) noexcept { return kind == kDouble || (kind >= kLength && kind <= kCurrency); }
  CRefCountBase* Block() const noexcept;
  void SetDoubles(Kind kind, const double* values, size_t count);
  const DoublesBlock* Doubles(Kind kind, size_t count) const;

  int32_t kind_ = kEmpty;
  Payload payload_{.raw = 0};
};

}  // namespace mirova::utils
