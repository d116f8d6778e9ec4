// A tagged value of one of sixteen kinds that converts between numbers,
// compares by value and reads and writes itself as an XML element.
#pragma once

#include <cstdint>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/time.h"
#include "common/utils/ustring.h"

namespace mirova::geometry {
class CPoint3d;
class CVector3d;
class CUnitVector3d;
class CTransform;
}  // namespace mirova::geometry

namespace mirova::utils {
class SharedUString;
}

namespace mirova {

class XmlVariant : public XMLSerializableObjectBase {
 public:
  enum Kind : uint32_t {
    kEmpty = 0,
    kBool = 1,
    kByte = 2,
    kShort = 3,
    kInt = 4,
    kLong = 5,
    kFloat = 6,
    kDouble = 7,
    kString = 8,
    kPoint3d = 9,
    kVector3d = 10,
    kUnitVector3d = 11,
    kTransform = 12,
    kObject = 13,
    kTime = 14,
    kInt64 = 15,
  };

  XmlVariant() = default;
  XmlVariant(const XmlVariant& other);
  XmlVariant(bool value) { Set(value); }
  XmlVariant(int8_t value) { Set(value); }
  XmlVariant(uint8_t value) { Set(value); }
  XmlVariant(int16_t value) { Set(value); }
  XmlVariant(uint16_t value) { Set(value); }
  XmlVariant(int32_t value) { Set(value); }
  XmlVariant(uint32_t value) { Set(value); }
  // Here `long` is 64 bits wide and is int64_t: it makes a kInt64 so that no
  // value is cut. The 32-bit kLong is made with SetLong.
  XmlVariant(long value) { Set(value); }
  XmlVariant(unsigned long value) { Set(value); }
  XmlVariant(long long value) { Set(value); }
  XmlVariant(unsigned long long value) { Set(value); }
  XmlVariant(float value) { Set(value); }
  XmlVariant(double value) { Set(value); }
  XmlVariant(utils::Time value) { Set(value); }
  XmlVariant(const utils::mirova_ustring& value) { Set(value); }
  XmlVariant(const char16_t* value) { Set(utils::mirova_ustring(value)); }
  XmlVariant(const geometry::CPoint3d& value) { Set(value); }
  XmlVariant(const geometry::CVector3d& value) { Set(value); }
  XmlVariant(const geometry::CUnitVector3d& value) { Set(value); }
  XmlVariant(const geometry::CTransform& value) { Set(value); }
  XmlVariant(XMLSerializableObjectBase* object) { Set(object); }
  ~XmlVariant() override;

  XmlVariant& operator=(const XmlVariant& other);
  template <class T>
  XmlVariant& operator=(const T& value) {
    Set(value);
    return *this;
  }

  void Assign(const XmlVariant& other);
  void Set(bool value);
  void Set(int8_t value);
  void Set(uint8_t value);
  void Set(int16_t value);
  void Set(uint16_t value);
  void Set(int32_t value);
  void Set(uint32_t value);
  void Set(long value);
  void Set(unsigned long value);
  void Set(long long value);
  void Set(unsigned long long value);
  void Set(float value);
  void Set(double value);
  void Set(utils::Time value);
  void Set(const utils::mirova_ustring& value);
  void Set(const char16_t* value) { Set(utils::mirova_ustring(value)); }
  // Shares the holder (one count); null empties the variant.
  void Set(utils::SharedUString* holder);
  void Set(const geometry::CPoint3d& value);
  void Set(const geometry::CVector3d& value);
  void Set(const geometry::CUnitVector3d& value);
  void Set(const geometry::CTransform& value);
  // Holds one count; null empties the variant.
  void Set(XMLSerializableObjectBase* object);
  // The 32-bit "long" of the stored form.
  void SetLong(int32_t value);

  // Releases the value; the kind is left to the caller, which sets it next.
  void Clear();

  Kind GetKind() const { return kind_; }
  // The held text, or one shared empty text for every other kind.
  const utils::mirova_ustring& GetString() const;
  bool GetString(utils::mirova_ustring& text) const;
  utils::SharedUString* GetStringHolder() const { return kind_ == kString ? value_.text : nullptr; }
  // Unchecked: callers look at GetKind first.
  geometry::CPoint3d* GetPoint3d() const { return value_.point; }
  geometry::CVector3d* GetVector3d() const { return value_.vector; }
  geometry::CUnitVector3d* GetUnitVector3d() const { return value_.unitVector; }
  geometry::CTransform* GetTransform() const { return value_.transform; }
  XMLSerializableObjectBase* GetObject() const { return value_.object; }
  void GetTime(int64_t& seconds) const { seconds = value_.int64; }
  void GetRawValue(uint64_t& raw) const { raw = static_cast<uint64_t>(value_.int64); }
  void GetRawValue(uint32_t& raw) const { raw = static_cast<uint32_t>(static_cast<uint64_t>(value_.int64)); }

  uint8_t AsUInt8() const;
  int8_t AsInt8() const { return static_cast<int8_t>(AsUInt8()); }
  int16_t AsInt16() const;
  uint16_t AsUInt16() const { return static_cast<uint16_t>(AsInt16()); }
  int32_t AsInt32() const;
  uint32_t AsUInt32() const;
  int32_t AsLong() const;
  uint32_t AsULong() const;
  float AsFloat() const;
  double AsDouble() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  bool AsBool() const;

  // Never equal when the kinds differ or for two empty variants.
  bool operator==(const XmlVariant& other) const;
  bool operator!=(const XmlVariant& other) const { return !(*this == other); }

  MIROVA_DECLARE_XML_CLASS()
  bool Write(IXMLOutput& output) override;
  bool Read(IXMLInput& input) override;
  bool IsWrittenInline(const utils::mirova_ustring& filter) override;

 private:
  union Value {
    uint8_t byte;
    int16_t int16;
    int32_t int32;
    float real32;
    double real64;
    int64_t int64;
    utils::SharedUString* text;
    geometry::CPoint3d* point;
    geometry::CVector3d* vector;
    geometry::CUnitVector3d* unitVector;
    geometry::CTransform* transform;
    XMLSerializableObjectBase* object;
  };

  void SetPlain(Kind kind);

  // Each plain kind's place in the union, described once for setting and
  // converting: `visit` gets the slot, or NoSlot for the kinds held by pointer.
  struct NoSlot {};
  template <class Self, class Visit>
  static decltype(auto) VisitSlot(Self& self, Visit&& visit);
  template <class T>
  void SetNumber(Kind kind, T value);
  // `convert` gets the number a numeric kind holds, its byte signed; the
  // other kinds (bool and time among them) give Result's zero.
  template <class Result, class Convert>
  Result AsNumber(Convert convert) const;

  Kind kind_ = kEmpty;
  Value value_{.int64 = 0};
};

IXMLSerializableObject* CreateXmlVariant(const XmlClassInfo& info);

}  // namespace mirova
