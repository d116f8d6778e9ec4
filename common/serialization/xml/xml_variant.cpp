/*
 * Keeps a kind tag and a union in step: the setters go through SetPlain, which releases the old
 * value and changes the tag, and then store the new one. Numbers, bools and times lie in the union
 * itself, texts and objects are shared by reference count, and geometry is held as a heap copy of
 * the variant's own. VisitSlot maps a tag to its union member for both SetNumber and AsNumber, so
 * storing and converting cannot disagree. Write puts the tag out as a number ahead of the value,
 * and Read needs that number first to choose how to parse the rest.
 */
#include "common/serialization/xml/xml_variant.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/serialization/xml/xml_value_encodings.h"
#include "common/utils/shared_ustring.h"
#include "common/utils/xml/xml_namespace_uris.h"

namespace mirova {

using geometry::CPoint3d;
using geometry::CTransform;
using geometry::CUnitVector3d;
using geometry::CVector3d;
using utils::mirova_ustring;
using utils::SharedUString;

MIROVA_IMPLEMENT_XML_CLASS(XmlVariant, XmlVariant, "variant", xmlns::kTypesNamespace.data())

namespace {

// Child element names live in the variant's own namespace.
mirova_ustring XmlVariantQualified(const char* local) {
  // Write and Read both build their element names here, so a name changed for one must change for
  // the other.
  return mirova_ustring(XmlVariant::GetStaticClassInfo().namespaceUri) + u":" + mirova_ustring(local);
}

// Truncation toward zero as the processor does it: NaN and values outside
// the target's range give the lowest value (the "integer indefinite").
int32_t Trunc32(double v) {
  // Both bounds lie one step outside the range and are exclusive, so -2147483648.9 still passes
  // and truncates to -2147483648. The test is negated as a whole because NaN fails every
  // comparison.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

int64_t Trunc64(double v) {
  // The lower bound is inclusive, unlike in Trunc32: the next double below -2^63 is 2048 away, so
  // no fraction lies between. 2^63 is a double but not an int64_t, hence the strict upper bound.
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// Values from 2^63 up are shifted down into the signed range, truncated, and get the top bit back:
// 1e19 becomes 776627963145224192 and then 10000000000000000000 again. Smaller values go through
// the signed conversion, so -1.0 gives 2^64 - 1. NaN and values of 2^64 or more give 2^63.
uint64_t TruncUnsigned64(double v) {
  constexpr double kTwo63 = 9223372036854775808.0;
  if (v >= kTwo63) return static_cast<uint64_t>(Trunc64(v - kTwo63)) | (uint64_t{1} << 63);
  return static_cast<uint64_t>(Trunc64(v));
}

}  // namespace

// The member initializers have already made this an empty variant when Assign runs, so its Clear
// finds nothing to release.
XmlVariant::XmlVariant(const XmlVariant& other) : XMLSerializableObjectBase(other) { Assign(other); }

XmlVariant::~XmlVariant() { Clear(); }

XmlVariant& XmlVariant::operator=(const XmlVariant& other) {
  if (&other != this) Assign(other);
  return *this;
}

// Depends on kind_ still naming the value that is held, since the tag alone tells which pointer to
// free and how.
void XmlVariant::Clear() {
  switch (kind_) {
    case kString:
      if (value_.text != nullptr) value_.text->Release();
      break;
    case kPoint3d:
      delete value_.point;
      break;
    case kVector3d:
      delete value_.vector;
      break;
    case kUnitVector3d:
      delete value_.unitVector;
      break;
    case kTransform:
      delete value_.transform;
      break;
    case kObject:
      if (value_.object != nullptr) value_.object->Release();
      break;
    default:
      break;
  }
  // Zeroing the full width makes every pointer member read as null, so a second Clear under the
  // same kind releases nothing twice.
  value_.int64 = 0;
}

// Clear has to come first: with the new tag already in place it would release the old value as the
// wrong type. Pointer kinds are null from here until the caller stores its value.
void XmlVariant::SetPlain(Kind kind) {
  Clear();
  kind_ = kind;
}

// Text and objects end up shared with the other variant, while geometry is copied, so later
// changes to a point in one do not show in the other. A geometry kind whose pointer is null is
// assigned as empty.
void XmlVariant::Assign(const XmlVariant& other) {
  if (&other == this) return;
  switch (other.kind_) {
    case kString:
      Set(other.value_.text);
      return;
    case kObject:
      Set(other.value_.object);
      return;
    case kPoint3d:
      if (other.value_.point != nullptr) return Set(*other.value_.point);
      break;
    case kVector3d:
      if (other.value_.vector != nullptr) return Set(*other.value_.vector);
      break;
    case kUnitVector3d:
      if (other.value_.unitVector != nullptr) return Set(*other.value_.unitVector);
      break;
    case kTransform:
      if (other.value_.transform != nullptr) return Set(*other.value_.transform);
      break;
    default:
      SetPlain(other.kind_);
      // Copying the whole union serves every plain kind at once; none of the kinds that reach this
      // line owns memory.
      value_ = other.value_;
      return;
  }
  SetPlain(kEmpty);
}

// Self is deduced as const or not, so the same switch hands SetNumber a writable slot and AsNumber
// a read-only one. The visitor is compiled for every slot type though only one call runs, and it
// must return the same type for all of them.
template <class Self, class Visit>
decltype(auto) XmlVariant::VisitSlot(Self& self, Visit&& visit) {
  switch (self.kind_) {
    case kBool:
    case kByte:
      return visit(self.value_.byte);
    case kShort:
      return visit(self.value_.int16);
    case kInt:
    case kLong:
      return visit(self.value_.int32);
    case kFloat:
      return visit(self.value_.real32);
    case kDouble:
      return visit(self.value_.real64);
    case kTime:
    case kInt64:
      return visit(self.value_.int64);
    default: {
      NoSlot none;
      return visit(none);
    }
  }
}

template <class T>
void XmlVariant::SetNumber(Kind kind, T value) {
  SetPlain(kind);
  VisitSlot(*this, [value](auto& slot) {
    using Slot = std::remove_reference_t<decltype(slot)>;
    // Integers wrap to the slot's width: the uint32_t 4294967295 is stored as -1, and AsUInt32
    // turns it back into 4294967295. The NoSlot branch has to be compiled out because nothing can
    // be assigned to it.
    if constexpr (!std::is_same_v<Slot, NoSlot>) slot = static_cast<Slot>(value);
  });
}

template <class Result, class Convert>
Result XmlVariant::AsNumber(Convert convert) const {
  // These two kinds do have slots, which SetNumber needs, so they must be turned away before the
  // visit. A variant holding true therefore gives 0 from AsInt32.
  if (kind_ == kBool || kind_ == kTime) return Result{};
  return VisitSlot(*this, [&convert](const auto& slot) -> Result {
    using Slot = std::remove_cvref_t<decltype(slot)>;
    if constexpr (std::is_same_v<Slot, NoSlot>)
      return Result{};
    else if constexpr (std::is_same_v<Slot, uint8_t>)
      return convert(static_cast<int8_t>(slot));
    else
      return convert(slot);
  });
}

void XmlVariant::Set(bool value) { SetNumber(kBool, value ? 1 : 0); }
void XmlVariant::Set(int8_t value) { SetNumber(kByte, value); }
void XmlVariant::Set(uint8_t value) { SetNumber(kByte, value); }
void XmlVariant::Set(int16_t value) { SetNumber(kShort, value); }
void XmlVariant::Set(uint16_t value) { SetNumber(kShort, value); }
void XmlVariant::Set(int32_t value) { SetNumber(kInt, value); }
void XmlVariant::Set(uint32_t value) { SetNumber(kInt, value); }
void XmlVariant::SetLong(int32_t value) { SetNumber(kLong, value); }
void XmlVariant::Set(long value) { SetNumber(kInt64, value); }
void XmlVariant::Set(unsigned long value) { SetNumber(kInt64, value); }
void XmlVariant::Set(long long value) { SetNumber(kInt64, value); }
void XmlVariant::Set(unsigned long long value) { SetNumber(kInt64, value); }
void XmlVariant::Set(float value) { SetNumber(kFloat, value); }
void XmlVariant::Set(double value) { SetNumber(kDouble, value); }
void XmlVariant::Set(utils::Time value) { SetNumber(kTime, value.GetSeconds()); }

void XmlVariant::Set(const mirova_ustring& value) {
  SetPlain(kString);
  value_.text = SharedUString::Create(value);
}

void XmlVariant::Set(SharedUString* holder) {
  if (kind_ == kString && holder == value_.text) return;
  if (holder != nullptr) holder->AddRef();  // before Clear: it may hold the last count
  SetPlain(holder != nullptr ? kString : kEmpty);
  value_.text = holder;
}

void XmlVariant::Set(const CPoint3d& value) {
  // Copied before SetPlain because the argument may be this variant's own point, which Clear
  // deletes. A failed allocation also leaves the old value in place. The other geometry setters
  // keep the same order.
  auto* copy = new CPoint3d(value);
  SetPlain(kPoint3d);
  value_.point = copy;
}

void XmlVariant::Set(const CVector3d& value) {
  auto* copy = new CVector3d(value);
  SetPlain(kVector3d);
  value_.vector = copy;
}

void XmlVariant::Set(const CUnitVector3d& value) {
  auto* copy = new CUnitVector3d(value.x, value.y, value.z);
  SetPlain(kUnitVector3d);
  value_.unitVector = copy;
}

void XmlVariant::Set(const CTransform& value) {
  // The copy is rebuilt from the 16 matrix values, read out before the old transform can be
  // deleted.
  double columns[16];
  value.GetColumnMajor(columns);
  auto* copy = new CTransform(columns);
  SetPlain(kTransform);
  value_.transform = copy;
}

void XmlVariant::Set(XMLSerializableObjectBase* object) {
  if (kind_ == kObject && object == value_.object) return;
  // The count is taken before SetPlain drops the old value, which might hold the last other
  // reference to this object.
  if (object != nullptr) object->AddRef();
  SetPlain(object != nullptr ? kObject : kEmpty);
  value_.object = object;
}

// The reference points into the shared holder, so it must not be used after the variant has
// released that text.
const mirova_ustring& XmlVariant::GetString() const {
  static const mirova_ustring empty;
  if (kind_ == kString && value_.text != nullptr) return value_.text->GetString();
  return empty;
}

// For another kind the caller's text stays untouched; a held empty text still returns true.
bool XmlVariant::GetString(mirova_ustring& text) const {
  if (kind_ != kString) return false;
  text = GetString();
  return true;
}

// Integers narrow by keeping their low bits, so every narrower result is
// the 32-bit one cut down; only AsUInt8 sees the byte unsigned, which the
// cut gives back.
uint8_t XmlVariant::AsUInt8() const { return static_cast<uint8_t>(AsInt32()); }

// A double of 70000.0 becomes 70000 and then 4464, its low 16 bits. One of 3e9 is out of range for
// Trunc32, and the low bits of that lowest value give 0.
int16_t XmlVariant::AsInt16() const { return static_cast<int16_t>(AsInt32()); }

int32_t XmlVariant::AsInt32() const {
  return AsNumber<int32_t>([](auto number) -> int32_t {
    if constexpr (std::is_floating_point_v<decltype(number)>)
      return Trunc32(number);
    else
      return static_cast<int32_t>(number);
  });
}

uint32_t XmlVariant::AsUInt32() const {
  return AsNumber<uint32_t>([](auto number) -> uint32_t {
    // Going through 64 bits keeps the upper half of the unsigned range: 3000000000.0 comes out
    // whole, where AsInt32 gives the lowest int32_t. -1.0 gives 4294967295.
    if constexpr (std::is_floating_point_v<decltype(number)>)
      return static_cast<uint32_t>(Trunc64(number));
    else
      return static_cast<uint32_t>(number);
  });
}

// A 64-bit integer gives 0 here rather than its low 32 bits, which is what AsInt32 returns for it.
int32_t XmlVariant::AsLong() const { return kind_ == kInt64 ? 0 : AsInt32(); }

uint32_t XmlVariant::AsULong() const { return kind_ == kInt64 ? 0 : AsUInt32(); }

double XmlVariant::AsDouble() const {
  return AsNumber<double>([](auto number) { return static_cast<double>(number); });
}

// Straight from the held number: an integer through double could round twice.
float XmlVariant::AsFloat() const {
  return AsNumber<float>([](auto number) { return static_cast<float>(number); });
}

int64_t XmlVariant::AsInt64() const {
  return AsNumber<int64_t>([](auto number) -> int64_t {
    if constexpr (std::is_floating_point_v<decltype(number)>)
      return Trunc64(number);
    else
      return static_cast<int64_t>(number);
  });
}

uint64_t XmlVariant::AsUInt64() const {
  return AsNumber<uint64_t>([](auto number) -> uint64_t {
    if constexpr (std::is_floating_point_v<decltype(number)>)
      return TruncUnsigned64(number);
    else
      return static_cast<uint64_t>(number);
  });
}

// NaN compares unequal to zero: true.
bool XmlVariant::AsBool() const {
  // Has to be handled before AsNumber, which gives false for the bool kind. Texts, times, geometry
  // and objects come out false as well.
  if (kind_ == kBool) return value_.byte != 0;
  return AsNumber<bool>([](auto number) { return number != 0; });
}

bool XmlVariant::operator==(const XmlVariant& other) const {
  // Kinds are matched before values, so an int 5 and a 64-bit 5 are unequal. An empty variant is
  // not even equal to itself.
  if (kind_ != other.kind_ || kind_ == kEmpty) return false;
  switch (kind_) {
    case kBool:
    case kByte:
      return value_.byte == other.value_.byte;
    case kShort:
      return value_.int16 == other.value_.int16;
    case kInt:
    case kLong:
      return value_.int32 == other.value_.int32;
    case kFloat:
      // Exact comparison without a tolerance: a variant holding NaN differs from its own copy, and
      // 0.0 equals -0.0.
      return value_.real32 == other.value_.real32;
    case kDouble:
      return value_.real64 == other.value_.real64;
    case kString:
      return GetString().Compare(other.GetString()) == 0;
    case kPoint3d:
      return value_.point != nullptr && other.value_.point != nullptr &&
             value_.point->IsWithin(*other.value_.point, geometry::kTolerance);
    case kVector3d:
      return value_.vector != nullptr && other.value_.vector != nullptr &&
             !(CPoint3d(value_.vector->x, value_.vector->y, value_.vector->z) !=
               CPoint3d(other.value_.vector->x, other.value_.vector->y, other.value_.vector->z));
    case kUnitVector3d:
      return value_.unitVector != nullptr && other.value_.unitVector != nullptr &&
             !(CPoint3d(value_.unitVector->x, value_.unitVector->y, value_.unitVector->z) !=
               CPoint3d(other.value_.unitVector->x, other.value_.unitVector->y, other.value_.unitVector->z));
    case kTransform:
      return value_.transform != nullptr && other.value_.transform != nullptr &&
             value_.transform->IsEqual(*other.value_.transform, geometry::kTolerance);
    default:  // objects by identity, times and 64-bit integers by value
      return value_.int64 == other.value_.int64;
  }
}

bool XmlVariant::IsWrittenInline(const mirova_ustring& /*filter*/) { return true; }

bool XmlVariant::Write(IXMLOutput& output) {
  // The enumerators' numbers are part of the stored form, so renumbering Kind would make existing
  // files read as other kinds.
  output.WriteAttribute(u"type", static_cast<int>(kind_));
  switch (kind_) {
    case kBool:
      output.WriteText(value_.byte != 0);
      break;
    case kByte:
      // Written signed to match Read, which parses an int8_t: a byte of 200 goes out as -56 and
      // comes back as the same bits.
      output.WriteText(static_cast<int>(static_cast<int8_t>(value_.byte)));
      break;
    case kShort:
      output.WriteText(static_cast<int>(value_.int16));
      break;
    case kInt:
    case kLong:
      output.WriteText(static_cast<int>(value_.int32));
      break;
    case kFloat:
      output.WriteText(value_.real32);
      break;
    case kDouble:
      output.WriteText(value_.real64);
      break;
    case kString:
      output.WriteText(GetString());
      break;
    case kInt64:
    case kTime:  // seconds since 1970 as a decimal integer
      output.WriteText(static_cast<long long>(value_.int64));
      break;
    case kPoint3d:
      if (value_.point != nullptr) WriteXmlPoint3d(output, XmlVariantQualified("point3d"), *value_.point);
      break;
    case kVector3d:
      if (value_.vector != nullptr) WriteXmlPoint3d(output, XmlVariantQualified("vector3d"), *value_.vector);
      break;
    case kUnitVector3d:
      if (value_.unitVector != nullptr) WriteXmlPoint3d(output, XmlVariantQualified("unitVector3d"), *value_.unitVector);
      break;
    case kTransform:
      if (value_.transform != nullptr) WriteXmlTransform(output, XmlVariantQualified("transform"), *value_.transform);
      break;
    case kObject:
      if (value_.object != nullptr) output.WriteObject(value_.object);
      break;
    default:
      break;
  }
  return true;
}

bool XmlVariant::Read(IXMLInput& input) {
  SetPlain(kEmpty);
  int type = 0;
  if (!input.ReadAttribute(u"type", type)) return false;
  // An unknown kind number counts as a successful read of an empty variant, while a missing
  // attribute is a failure.
  if (type < 0 || type > static_cast<int>(kInt64)) return true;
  bool ok = true;
  switch (static_cast<Kind>(type)) {
    case kEmpty:
      return true;
    case kBool: {
      bool v = false;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kByte: {
      int8_t v = 0;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kShort: {
      int16_t v = 0;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kInt: {
      int v = 0;
      ok = input.ReadText(v);
      if (ok) Set(static_cast<int32_t>(v));
      break;
    }
    case kLong: {
      long v = 0;
      ok = input.ReadText(v);
      // Parsed at the width of long and then cut to 32 bits, so a stored 4294967296 becomes 0.
      if (ok) SetLong(static_cast<int32_t>(v));
      break;
    }
    case kFloat: {
      float v = 0;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kDouble: {
      double v = 0;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kString: {
      mirova_ustring v;
      ok = input.ReadText(v);
      if (ok) Set(v);
      break;
    }
    case kInt64:
    case kTime: {
      long long v = 0;
      ok = input.ReadText(v);
      if (ok) {
        // Stored directly because Set(long long) would tag a time as kInt64.
        SetPlain(static_cast<Kind>(type));
        value_.int64 = v;
      }
      break;
    }
    case kPoint3d: {
      CPoint3d v(0, 0, 0);
      ok = ReadXmlPoint3d(input, XmlVariantQualified("point3d"), v);
      if (ok) Set(v);
      break;
    }
    case kVector3d: {
      CVector3d v(0, 0, 0);
      ok = ReadXmlPoint3d(input, XmlVariantQualified("vector3d"), v);
      if (ok) Set(v);
      break;
    }
    case kUnitVector3d: {
      CUnitVector3d v(0, 0, 1);
      ok = ReadXmlUnitVector3d(input, XmlVariantQualified("unitVector3d"), v);
      if (ok) Set(v);
      break;
    }
    case kTransform: {
      CTransform v;
      ok = ReadXmlTransform(input, XmlVariantQualified("transform"), v);
      if (ok) Set(v);
      break;
    }
    case kObject: {
      IXMLSerializableObject* object = nullptr;
      ok = input.ReadObject(&object) && object != nullptr;
      // Only reference-counted objects can be held; others (materials,
      // textures) fail the read.
      auto* counted = ok ? dynamic_cast<XMLSerializableObjectBase*>(object) : nullptr;
      if (counted == nullptr) {
        // An object that cannot be held has no other owner at this point; deleting null, when
        // nothing was read, does nothing.
        delete object;
        ok = false;
      } else {
        Set(counted);
      }
      break;
    }
  }
  if (!ok) SetPlain(kEmpty);
  return ok;
}

}  // namespace mirova
