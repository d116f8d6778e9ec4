// The tagged value that carries page-bridge arguments, analytics properties
// and JSON-shaped data: empty, bool, integers, floats, text, colour, time and
// containers of further variants.
#pragma once

#include <climits>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/utils/color.h"
#include "common/utils/shared_ustring.h"
#include "common/utils/time.h"
#include "common/utils/ustring.h"

namespace mirova::utils {

class Variant;

// Orders keys by ordinal comparison of their UTF-16 units.
struct UStringOrdinalLess {
  bool operator()(const mirova_ustring& a, const mirova_ustring& b) const { return a.Compare(b) < 0; }
};

using VariantVector = std::vector<Variant>;
using VariantDictionary = std::map<mirova_ustring, Variant, UStringOrdinalLess>;
// Insertion order kept, duplicate keys allowed.
using VariantKeyValuePairs = std::vector<std::pair<mirova_ustring, Variant>>;
// The properties of an analytics event, in the order they were added.
using AnalyticsPropertyVector = VariantKeyValuePairs;

// Thrown by the typed getters when the variant holds another kind.
class VariantCastError : public std::runtime_error {
 public:
  explicit VariantCastError(const std::string& message) : std::runtime_error(message) {}
};

// Converts a number to an integer type, clamping to the type's range and
// truncating fractions toward zero; NaN gives what the x86-64 truncating
// conversion gives (see the definition).
template <class To, class From>
To SaturateCast(From value);

class Variant {
 public:
  // The kind codes; they are stable and shared by both deliverables.
  enum Type : std::int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,  // also a colour
    kInt64 = 5,
    kFloat = 6,
    kDouble = 7,
    kString = 8,
    kTime = 9,
    kVector = 10,
    kDictionary = 11,
    kKeyValuePairs = 12,
  };

  Variant() = default;
  Variant(const Variant& other) { Assign(other); }
  // Leaves the other variant empty.
  Variant(Variant&& other) noexcept;
  virtual ~Variant();

  // Unsigned values are stored bit for bit under the signed kind of their width.
  Variant(bool value) { *this = value; }
  Variant(std::int8_t value) { *this = value; }
  Variant(std::uint8_t value) { *this = value; }
  Variant(std::int16_t value) { *this = value; }
  Variant(std::uint16_t value) { *this = value; }
  Variant(std::int32_t value) { *this = value; }
  Variant(std::uint32_t value) { *this = value; }
  Variant(long value) { *this = value; }
  Variant(unsigned long value) { *this = value; }
  Variant(long long value) { *this = value; }
  Variant(unsigned long long value) { *this = value; }
  Variant(float value) { *this = value; }
  Variant(double value) { *this = value; }
  Variant(CColor value) { *this = value; }
  Variant(const mirova_ustring& value) { *this = value; }
  // Text literals are text, never the bool a pointer would otherwise become.
  Variant(const char16_t* value) { *this = value; }
  Variant(const char* utf8) { *this = utf8; }
  Variant(Time value) { *this = value; }
  Variant(const VariantVector& value) { AssignVector(value); }
  Variant(const VariantDictionary& value) { AssignDictionary(value); }
  Variant(const VariantKeyValuePairs& value) { AssignKeyValuePairs(value); }

  Variant& operator=(const Variant& other) {
    Assign(other);
    return *this;
  }
  Variant& operator=(Variant&& other) noexcept;
  Variant& operator=(bool value);
  Variant& operator=(std::int8_t value);
  Variant& operator=(std::uint8_t value) { return *this = static_cast<std::int8_t>(value); }
  Variant& operator=(std::int16_t value);
  Variant& operator=(std::uint16_t value) { return *this = static_cast<std::int16_t>(value); }
  Variant& operator=(std::int32_t value);
  Variant& operator=(std::uint32_t value) { return *this = static_cast<std::int32_t>(value); }
  Variant& operator=(long value) { return SetInt64(static_cast<std::int64_t>(value)); }
  Variant& operator=(unsigned long value) { return SetInt64(static_cast<std::int64_t>(value)); }
  Variant& operator=(long long value) { return SetInt64(static_cast<std::int64_t>(value)); }
  Variant& operator=(unsigned long long value) { return SetInt64(static_cast<std::int64_t>(value)); }
  Variant& operator=(float value);
  Variant& operator=(double value);
  Variant& operator=(CColor value) { return *this = static_cast<std::int32_t>(value.GetPacked()); }
  Variant& operator=(const mirova_ustring& value);
  Variant& operator=(const char16_t* value) { return *this = mirova_ustring(value); }
  Variant& operator=(const char* utf8) { return *this = mirova_ustring(utf8); }
  Variant& operator=(Time value);
  Variant& operator=(const VariantVector& value) {
    AssignVector(value);
    return *this;
  }
  Variant& operator=(const VariantDictionary& value) {
    AssignDictionary(value);
    return *this;
  }
  Variant& operator=(const VariantKeyValuePairs& value) {
    AssignKeyValuePairs(value);
    return *this;
  }

  // Copies kind and value: texts are shared, containers copied in full. Safe
  // when `other` is this variant or lives inside this variant's container.
  void Assign(const Variant& other);
  void AssignVector(const VariantVector& value);
  void AssignDictionary(const VariantDictionary& value);
  void AssignKeyValuePairs(const VariantKeyValuePairs& value);
  // Shares `holder` (one more owner). A null holder empties the variant.
  void AssignSharedString(SharedUString* holder);
  // Releases the payload; the variant is empty afterwards.
  void Clear();

  Type GetType() const { return type_; }
  bool operator==(const Variant& other) const;
  bool operator!=(const Variant& other) const { return !(*this == other); }

  // The text, or one shared empty text for any other kind; never throws.
  const mirova_ustring& GetString() const;
  bool TryGetString(mirova_ustring& out) const;
  // The shared holder of a text variant, null for any other kind.
  SharedUString* GetSharedString() const { return type_ == kString ? payload_.text : nullptr; }

  // Typed getters: VariantCastError for any other kind.
  CColor GetColor() const;
  Time GetTimestamp() const;
  VariantVector& GetVector();
  const VariantVector& GetVector() const;
  VariantDictionary& GetDictionary();
  const VariantDictionary& GetDictionary() const;
  VariantKeyValuePairs& GetKeyValuePairs();
  const VariantKeyValuePairs& GetKeyValuePairs() const;
  std::vector<mirova_ustring> GetKeys() const;
  std::size_t GetLength() const;
  // Dictionary element by key, list element by index; never inserts.
  Variant& operator[](const mirova_ustring& key);
  const Variant& operator[](const mirova_ustring& key) const;
  Variant& operator[](std::int32_t index);
  const Variant& operator[](std::int32_t index) const;

  // Numeric conversions: saturating, 0 for every non-numeric kind (bool too).
  std::int8_t AsInt8() const { return AsInteger<std::int8_t>(); }
  std::uint8_t AsUInt8() const { return AsInteger<std::uint8_t>(); }
  std::int16_t AsInt16() const { return AsInteger<std::int16_t>(); }
  std::uint16_t AsUInt16() const { return AsInteger<std::uint16_t>(); }
  std::int32_t AsInt32() const { return AsInteger<std::int32_t>(); }
  std::uint32_t AsUInt32() const { return AsInteger<std::uint32_t>(); }
  std::int64_t AsInt64() const { return AsInteger<std::int64_t>(); }
  std::uint64_t AsUInt64() const { return AsInteger<std::uint64_t>(); }
  float AsFloat() const;
  double AsDouble() const;
  bool AsBool() const;

 private:
  union Payload {
    bool boolean;
    std::int8_t int8;
    std::int16_t int16;
    std::int32_t int32;
    std::int64_t int64;
    float real32;
    double real64;
    SharedUString* text;
    std::int64_t time;
    VariantVector* vector;
    VariantDictionary* dictionary;
    VariantKeyValuePairs* pairs;
  };

  template <class To>
  To AsInteger() const;
  Variant& SetInt64(std::int64_t value);
  // Frees what the payload owns and nulls it; the kind is left alone.
  void ReleasePayload();
  // Replaces the payload with one already built (copy first, release after).
  void Store(Type type, Payload payload);

  Type type_ = kEmpty;
  Payload payload_{.int64 = 0};
};

bool VariantVectorEquals(const VariantVector& a, const VariantVector& b);
bool VariantDictionaryEquals(const VariantDictionary& a, const VariantDictionary& b);
bool VariantPairsEquals(const VariantKeyValuePairs& a, const VariantKeyValuePairs& b);

// ---------------------------------------------------------------------------

namespace variant_detail {

// What the x86-64 truncating conversion gives for NaN (its "integer
// indefinite" value), cut to the target's width.
template <class To>
constexpr To NaNResult() {
  if constexpr (sizeof(To) < 4) {
    return 0;
  } else if constexpr (sizeof(To) == 4) {
    return std::is_signed_v<To> ? static_cast<To>(INT32_MIN) : 0;
  } else {
    return std::is_signed_v<To> ? static_cast<To>(INT64_MIN) : static_cast<To>(0x8000000000000000ull);
  }
}

}  // namespace variant_detail

template <class To, class From>
To SaturateCast(From value) {
  static_assert(std::is_integral_v<To>);
  using Limits = std::numeric_limits<To>;
  if constexpr (std::is_integral_v<From>) {
    if (std::cmp_less(value, Limits::min())) return Limits::min();
    if (std::cmp_greater(value, Limits::max())) return Limits::max();
    return static_cast<To>(value);
  } else {
    static_assert(std::is_floating_point_v<From>);
    // Both bounds are powers of two (or zero), exact in the source type.
    const From lower = static_cast<From>(Limits::min());
    const From upper = static_cast<From>(Limits::max() / 2 + 1) * static_cast<From>(2);
    if (value < lower) return Limits::min();
    if (value >= upper) return Limits::max();
    if (value != value) return variant_detail::NaNResult<To>();
    return static_cast<To>(value);
  }
}

template <class To>
To Variant::AsInteger() const {
  switch (type_) {
    case kInt8: return SaturateCast<To>(payload_.int8);
    case kInt16: return SaturateCast<To>(payload_.int16);
    case kInt32: return SaturateCast<To>(payload_.int32);
    case kInt64: return SaturateCast<To>(payload_.int64);
    case kFloat: return SaturateCast<To>(payload_.real32);
    case kDouble: return SaturateCast<To>(payload_.real64);
    default: return 0;
  }
}

}  // namespace mirova::utils
