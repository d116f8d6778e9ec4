// Settings read and written by key name: one accessor object per key, each
// converting between the field's own type and a typed value.
#pragma once

#include <cstdint>

#include "common/geometry/unit_vector3d.h"
#include "common/utils/color.h"
#include "common/utils/time.h"
#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/scenes/local_time.h"

namespace accessor_conversion {

// The kind each field type answers as, and the conversions a setter accepts:
// false leaves the output as it was.
inline void ToValue(bool value, mirova::utils::CTypedValue& out) { out = mirova::utils::CTypedValue(value); }
inline void ToValue(int32_t value, mirova::utils::CTypedValue& out) { out = mirova::utils::CTypedValue(value); }
inline void ToValue(double value, mirova::utils::CTypedValue& out) { out = mirova::utils::CTypedValue(value); }
inline void ToValue(mirova::utils::CColor value, mirova::utils::CTypedValue& out) {
  out = mirova::utils::CTypedValue(value);
}
inline void ToValue(const mirova::utils::mirova_ustring& value, mirova::utils::CTypedValue& out) {
  out = mirova::utils::CTypedValue(value);
}
inline void ToValue(CLocalTime value, mirova::utils::CTypedValue& out) {
  out = mirova::utils::CTypedValue(mirova::utils::Time(value.GetSeconds()));
}
inline void ToValue(const mirova::geometry::CUnitVector3d& value, mirova::utils::CTypedValue& out) {
  out = mirova::utils::CTypedValue(value);
}

template <class T, class Stored, bool (mirova::utils::CTypedValue::*Try)(Stored&) const>
bool Convert(const mirova::utils::CTypedValue& value, T& out) {
  Stored converted{};
  if (!(value.*Try)(converted)) return false;
  out = converted;
  return true;
}
inline bool FromValue(const mirova::utils::CTypedValue& value, bool& out) {
  return Convert<bool, bool, &mirova::utils::CTypedValue::TryGetBool>(value, out);
}
inline bool FromValue(const mirova::utils::CTypedValue& value, int32_t& out) {
  return Convert<int32_t, int32_t, &mirova::utils::CTypedValue::TryGetInt>(value, out);
}
inline bool FromValue(const mirova::utils::CTypedValue& value, double& out) {
  return Convert<double, double, &mirova::utils::CTypedValue::TryGetDouble>(value, out);
}
inline bool FromValue(const mirova::utils::CTypedValue& value, mirova::utils::CColor& out) {
  return Convert<mirova::utils::CColor, mirova::utils::CColor, &mirova::utils::CTypedValue::TryGetColor>(value, out);
}
inline bool FromValue(const mirova::utils::CTypedValue& value, mirova::utils::mirova_ustring& out) {
  return Convert<mirova::utils::mirova_ustring, mirova::utils::mirova_ustring,
                 &mirova::utils::CTypedValue::TryGetString>(value, out);
}
inline bool FromValue(const mirova::utils::CTypedValue& value, CLocalTime& out) {
  mirova::utils::Time time;
  if (!value.TryGetTime(time)) return false;
  out = CLocalTime(time.GetSeconds());
  return true;
}
inline bool FromValue(const mirova::utils::CTypedValue& value, mirova::geometry::CUnitVector3d& out) {
  return Convert<mirova::geometry::CUnitVector3d, mirova::geometry::CUnitVector3d,
                 &mirova::utils::CTypedValue::TryGetUnitVector>(value, out);
}

}  // namespace accessor_conversion

template <class Owner>
class IAccessorMethods {
 public:
  virtual ~IAccessorMethods() = default;
  // Empty for a write-only key.
  virtual mirova::utils::CTypedValue GetValue(const Owner& owner) const = 0;
  // False for a read-only key or a value without a form of the key's type;
  // the owner is then unchanged.
  virtual bool SetValue(Owner& owner, mirova::utils::CTypedValue value) const = 0;
};

// Getter and setter are plain functions so that a key may read a derived
// value (an angle from a direction, a time cut to 32 bits) as well as a field.
template <class Owner, class T>
class CAccessorMethods : public IAccessorMethods<Owner> {
 public:
  using Getter = T (*)(const Owner&);
  using Setter = void (*)(Owner&, const T&);

  // A null getter makes the key write only, a null setter read only.
  CAccessorMethods(Getter getter, Setter setter) : getter_(getter), setter_(setter) {}

  mirova::utils::CTypedValue GetValue(const Owner& owner) const override {
    mirova::utils::CTypedValue value;
    if (getter_ != nullptr) accessor_conversion::ToValue(getter_(owner), value);
    return value;
  }
  bool SetValue(Owner& owner, mirova::utils::CTypedValue value) const override {
    if (setter_ == nullptr) return false;
    T converted{};
    if (!accessor_conversion::FromValue(value, converted)) return false;
    setter_(owner, converted);
    return true;
  }

 private:
  Getter getter_;
  Setter setter_;
};
