/*
 * Holds one value of changing type: type_ says which member of payload_ is in use, and Store
 * replaces the two together. The setters build a complete new payload and hand it to Store, which
 * frees the old one and takes over the new. Containers are owned and copied, while strings are
 * shared through counted holders. Typed getters and subscripts throw on a mismatch, except that
 * GetString falls back to an empty text; the As methods convert between numbers and return zero or
 * false for types they do not convert.
 */
#include "common/utils/variant.h"

#include <cxxabi.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace mirova::utils {

namespace {

// The readable name of a type, as the compiler's run-time type information
// reports it.
std::string TypeName(const std::type_info& type) {
  int status = 0;
  // With no buffer given, __cxa_demangle allocates the text with malloc, hence the free below; on
  // failure the raw name is used.
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

[[noreturn]] void ThrowCast(const std::type_info& requested, const char* reason) {
  throw VariantCastError("Could not cast Variant to " + TypeName(requested) + ": " + reason);
}

// Rounds a double to the nearest float; values beyond the float range become
// infinities (a plain conversion would be undefined there).
float NearestFloat(double value) {
  if (std::isnan(value)) return static_cast<float>(value);
  const double magnitude = std::fabs(value);
  if (magnitude > FLT_MAX) {
    // Half a unit in the last place above FLT_MAX rounds (to even) up to infinity.
    const double halfway = static_cast<double>(FLT_MAX) + std::ldexp(1.0, 103);
    // FLT_MAX is 2^128 - 2^104 and floats there lie 2^104 apart, so the half step is 2^103. Below
    // that point the value falls back to FLT_MAX; from it on, infinity.
    const float limit = magnitude < halfway ? FLT_MAX : INFINITY;
    return value < 0 ? -limit : limit;
  }
  return static_cast<float>(value);
}

}  // namespace

Variant::Variant(Variant&& other) noexcept : type_(other.type_), payload_(other.payload_) {
  // The source must give up the payload, or both destructors would free it.
  other.type_ = kEmpty;
  other.payload_.int64 = 0;
}

Variant::~Variant() { ReleasePayload(); }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // With v = std::move(v[0]), Store deletes the vector that holds other. The payload must be in
    // locals by then and other empty, or the element's destructor would free what v is about to
    // take.
    const Type type = other.type_;
    const Payload payload = other.payload_;
    other.type_ = kEmpty;
    other.payload_.int64 = 0;
    // `other` may live inside this variant's container: detach it first.
    Store(type, payload);
  }
  return *this;
}

// Leaves type_ as it was, so a caller that goes on using the variant must set it next. The zeroed
// payload makes a second release do nothing.
void Variant::ReleasePayload() {
  switch (type_) {
    case kString:
      if (payload_.text != nullptr) payload_.text->Release();
      break;
    case kVector: delete payload_.vector; break;
    case kDictionary: delete payload_.dictionary; break;
    case kKeyValuePairs: delete payload_.pairs; break;
    default: break;
  }
  payload_.int64 = 0;
}

// Takes over whatever payload points to. The caller must pass its own reference or copy, because
// the old payload is released first.
void Variant::Store(Type type, Payload payload) {
  ReleasePayload();
  type_ = type;
  payload_ = payload;
}

void Variant::Clear() {
  ReleasePayload();
  type_ = kEmpty;
}

Variant& Variant::operator=(bool value) {
  Payload p{.int64 = 0};
  p.boolean = value;
  Store(kBool, p);
  return *this;
}

Variant& Variant::operator=(std::int8_t value) {
  Payload p{.int64 = 0};
  p.int8 = value;
  Store(kInt8, p);
  return *this;
}

Variant& Variant::operator=(std::int16_t value) {
  Payload p{.int64 = 0};
  p.int16 = value;
  Store(kInt16, p);
  return *this;
}

Variant& Variant::operator=(std::int32_t value) {
  Payload p{.int64 = 0};
  p.int32 = value;
  Store(kInt32, p);
  return *this;
}

Variant& Variant::SetInt64(std::int64_t value) {
  Store(kInt64, Payload{.int64 = value});
  return *this;
}

Variant& Variant::operator=(float value) {
  Payload p{.int64 = 0};
  p.real32 = value;
  Store(kFloat, p);
  return *this;
}

Variant& Variant::operator=(double value) {
  Payload p{.int64 = 0};
  p.real64 = value;
  Store(kDouble, p);
  return *this;
}

Variant& Variant::operator=(const mirova_ustring& value) {
  Payload p{.int64 = 0};
  // Created before Store lets go of the old holder, so value may be this variant's own text, as in
  // v = v.GetString().
  p.text = SharedUString::Create(value);
  Store(kString, p);
  return *this;
}

Variant& Variant::operator=(Time value) {
  Store(kTime, Payload{.time = value.GetSeconds()});
  return *this;
}

// Every path builds the new payload before the old one is released: the
// source may be this variant or an element of its own container.
void Variant::Assign(const Variant& other) {
  switch (other.type_) {
    case kString:
      AssignSharedString(other.payload_.text);
      return;
    case kVector:
      AssignVector(*other.payload_.vector);
      return;
    case kDictionary:
      AssignDictionary(*other.payload_.dictionary);
      return;
    case kKeyValuePairs:
      AssignKeyValuePairs(*other.payload_.pairs);
      return;
    case kEmpty:
      Clear();
      return;
    default:
      if (this != &other) Store(other.type_, other.payload_);
      return;
  }
}

void Variant::AssignVector(const VariantVector& value) {
  // The copy reserves exactly the source's size; a failure frees it.
  auto copy = std::make_unique<VariantVector>(value);
  Payload p{.int64 = 0};
  // Ownership passes on only after the copy is complete, so a throw during copying leaves this
  // variant as it was.
  p.vector = copy.release();
  Store(kVector, p);
}

void Variant::AssignDictionary(const VariantDictionary& value) {
  auto copy = std::make_unique<VariantDictionary>();
  // The source runs in key order, so hinting at the end makes each insertion cheap.
  for (const auto& [key, element] : value) copy->emplace_hint(copy->end(), key, element);
  Payload p{.int64 = 0};
  p.dictionary = copy.release();
  Store(kDictionary, p);
}

void Variant::AssignKeyValuePairs(const VariantKeyValuePairs& value) {
  auto copy = std::make_unique<VariantKeyValuePairs>(value);
  Payload p{.int64 = 0};
  p.pairs = copy.release();
  Store(kKeyValuePairs, p);
}

// Shares the holder by adding a reference instead of copying text; a null holder empties the
// variant.
void Variant::AssignSharedString(SharedUString* holder) {
  if (holder == nullptr) {
    Clear();
    return;
  }
  if (type_ == kString && payload_.text == holder) return;
  holder->AddRef();
  Payload p{.int64 = 0};
  p.text = holder;
  Store(kString, p);
}

bool Variant::operator==(const Variant& other) const {
  // No numeric conversion takes place: an int32 5 and an int64 5 are unequal.
  if (type_ != other.type_) return false;
  switch (type_) {
    // An empty variant equals nothing, not even itself, so a vector with an empty element does not
    // equal its own copy.
    case kEmpty: return false;
    case kBool: return payload_.boolean == other.payload_.boolean;
    case kInt8: return payload_.int8 == other.payload_.int8;
    case kInt16: return payload_.int16 == other.payload_.int16;
    case kInt32: return payload_.int32 == other.payload_.int32;
    case kInt64: return payload_.int64 == other.payload_.int64;
    case kTime: return payload_.time == other.payload_.time;
    case kFloat: return payload_.real32 == other.payload_.real32;
    case kDouble: return payload_.real64 == other.payload_.real64;
    case kString: return GetString().Compare(other.GetString()) == 0;
    case kVector: return VariantVectorEquals(*payload_.vector, *other.payload_.vector);
    case kDictionary: return VariantDictionaryEquals(*payload_.dictionary, *other.payload_.dictionary);
    case kKeyValuePairs: return VariantPairsEquals(*payload_.pairs, *other.payload_.pairs);
  }
  return false;
}

bool VariantVectorEquals(const VariantVector& a, const VariantVector& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

bool VariantDictionaryEquals(const VariantDictionary& a, const VariantDictionary& b) {
  if (a.size() != b.size()) return false;
  // Both maps iterate in key order, so equal dictionaries match pair by pair; the size check keeps
  // j from running past its end.
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first.Compare(j->first) != 0 || !(i->second == j->second)) return false;
  }
  return true;
}

// Order counts here: the same pairs in another sequence are unequal.
bool VariantPairsEquals(const VariantKeyValuePairs& a, const VariantKeyValuePairs& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].first.Compare(b[i].first) != 0 || !(a[i].second == b[i].second)) return false;
  }
  return true;
}

// Does not throw for other types but returns a shared empty string. Callers should not keep the
// reference across a change to the variant.
const mirova_ustring& Variant::GetString() const {
  if (type_ == kString) return payload_.text->GetString();
  static const mirova_ustring empty;
  return empty;
}

// Unlike GetString, tells an empty string from a non-string; out is untouched on false.
bool Variant::TryGetString(mirova_ustring& out) const {
  if (type_ != kString) return false;
  out = payload_.text->GetString();
  return true;
}

// Colors are read from kInt32, as there is no type for them. The cast keeps the bits, so -1 gives
// 0xFFFFFFFF.
CColor Variant::GetColor() const {
  if (type_ != kInt32) ThrowCast(typeid(CColor), "not a 4-byte integer");
  return CColor(static_cast<unsigned int>(payload_.int32));
}

Time Variant::GetTimestamp() const {
  if (type_ != kTime) ThrowCast(typeid(Time), "not a timestamp");
  return Time(payload_.time);
}

// The reference points into the owned payload and is dead once the variant is reassigned or
// cleared.
VariantVector& Variant::GetVector() {
  if (type_ != kVector) ThrowCast(typeid(VariantVector), "not a vector");
  return *payload_.vector;
}

const VariantVector& Variant::GetVector() const { return const_cast<Variant*>(this)->GetVector(); }

VariantDictionary& Variant::GetDictionary() {
  if (type_ != kDictionary) ThrowCast(typeid(VariantDictionary), "not a dictionary");
  return *payload_.dictionary;
}

const VariantDictionary& Variant::GetDictionary() const { return const_cast<Variant*>(this)->GetDictionary(); }

VariantKeyValuePairs& Variant::GetKeyValuePairs() {
  if (type_ != kKeyValuePairs) ThrowCast(typeid(VariantKeyValuePairs), "not key-value pairs");
  return *payload_.pairs;
}

const VariantKeyValuePairs& Variant::GetKeyValuePairs() const {
  return const_cast<Variant*>(this)->GetKeyValuePairs();
}

std::vector<mirova_ustring> Variant::GetKeys() const {
  if (type_ != kDictionary) throw VariantCastError("Could list keys: not a dictionary");
  std::vector<mirova_ustring> keys;
  keys.reserve(payload_.dictionary->size());
  for (const auto& entry : *payload_.dictionary) keys.push_back(entry.first);
  return keys;
}

std::size_t Variant::GetLength() const {
  if (type_ != kVector) throw VariantCastError("Variant does not have a length: not a vector");
  return payload_.vector->size();
}

// Unlike std::map, a missing key throws std::out_of_range and inserts nothing; a wrong type throws
// VariantCastError.
Variant& Variant::operator[](const mirova_ustring& key) {
  if (type_ != kDictionary) throw VariantCastError("Could not subscript Variant: not a dictionary");
  auto it = payload_.dictionary->find(key);
  if (it == payload_.dictionary->end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

const Variant& Variant::operator[](const mirova_ustring& key) const { return (*const_cast<Variant*>(this))[key]; }

Variant& Variant::operator[](std::int32_t index) {
  if (type_ != kVector) throw VariantCastError("Could not subscript Variant: not a vector");
  // With three elements, 0 to 2 are valid, and -1 or 3 throws.
  if (index < 0 || static_cast<std::size_t>(index) >= payload_.vector->size()) {
    throw std::out_of_range("invalid vector subscript");
  }
  return (*payload_.vector)[static_cast<std::size_t>(index)];
}

const Variant& Variant::operator[](std::int32_t index) const { return (*const_cast<Variant*>(this))[index]; }

// Integers above 2^24 may be rounded: 16777217 gives 16777216. Types without a case here, bool and
// time among them, give 0.
float Variant::AsFloat() const {
  switch (type_) {
    case kInt8: return static_cast<float>(payload_.int8);
    case kInt16: return static_cast<float>(payload_.int16);
    case kInt32: return static_cast<float>(payload_.int32);
    case kInt64: return static_cast<float>(payload_.int64);
    case kFloat: return payload_.real32;
    case kDouble: return NearestFloat(payload_.real64);
    default: return 0.0f;
  }
}

double Variant::AsDouble() const {
  switch (type_) {
    case kInt8: return payload_.int8;
    case kInt16: return payload_.int16;
    case kInt32: return payload_.int32;
    case kInt64: return static_cast<double>(payload_.int64);
    case kFloat: return payload_.real32;
    case kDouble: return payload_.real64;
    default: return 0.0;
  }
}

bool Variant::AsBool() const {
  switch (type_) {
    case kBool: return payload_.boolean;
    case kInt8: return payload_.int8 != 0;
    case kInt16: return payload_.int16 != 0;
    case kInt32: return payload_.int32 != 0;
    case kInt64: return payload_.int64 != 0;
    // NaN counts as true, because its comparison with zero is false and then negated; -0.0 counts
    // as false.
    case kFloat: return !(payload_.real32 == 0.0f);
    case kDouble: return !(payload_.real64 == 0.0);
    // Strings, containers and times are false whatever they hold.
    default: return false;
  }
}

}  // namespace mirova::utils
