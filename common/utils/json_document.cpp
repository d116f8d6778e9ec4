/*
 * Turns JSON text into a RapidJSON tree and back, and reads or changes that tree through light
 * handles. Parsing checks the nesting depth, runs the reader through a handler that converts
 * number texts itself, and moves the finished root into the document; writing walks the tree into
 * a string buffer. A handle is a pointer into the tree plus the document's allocator, and the
 * handles it gives out by reference are stored in its own list. Values of one document share its
 * memory pool, so content moves between them by swapping and is not copied. Missing members lead
 * to one shared null value, which the setters refuse to touch.
 */
#include "common/utils/json_document.h"

#include "common/utils/json_structure.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace mirova::utils {
namespace {

// The one null value that every missing member reads as.
rapidjson::Value& SharedNull() {
  // Function-local so that it exists before its first use. Its address also serves as the mark of
  // a missing member: Writable compares against it.
  static rapidjson::Value null;
  return null;
}

// The UTF-8 name of a key, up to its first NUL.
std::string KeyBytes(const mirova_ustring& key) {
  // Stored names are compared at their full length, so a key "a", NUL, "b" is cut to "a" here and
  // finds only a member named exactly "a".
  std::string bytes = key.ToUtf8();
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

// The lengths are compared first, so memcmp never reads past the shorter name and "ab" does not
// match "abc".
bool NameIs(const rapidjson::Value& memberName, const std::string& name) {
  return memberName.GetStringLength() == name.size() && std::memcmp(memberName.GetString(), name.data(), name.size()) == 0;
}

// Walks the members in order and takes the first whose name matches.
rapidjson::Value* FindMember(rapidjson::Value* object, const std::string& name) {
  // RapidJSON asserts when members are asked of a value that is not an object, so other kinds are
  // turned away first. The pointer returned aims into the object's member array and is only good
  // while that array stays in place.
  if (object == nullptr || !object->IsObject()) return nullptr;
  for (rapidjson::SizeType i = 0; i < object->MemberCount(); ++i) {
    rapidjson::Value::Member& m = object->MemberBegin()[i];
    if (NameIs(m.name, name)) return &m.value;
  }
  return nullptr;
}

// No length is passed on, so the text can end only at its first NUL, even where the stored string
// is longer.
mirova_ustring FromUtf8(const char* bytes) { return mirova_ustring(bytes); }

// Documents nested deeper than this are refused: writing, converting and
// tearing down nest on the call stack, and hostile input must not exhaust it.
constexpr int kMaxDepth = 512;

// Runs over the raw text before any tree is built. 512 open brackets at once pass; the 513th sets
// the result to false.
bool NestingWithinLimit(const std::string& text) {
  int depth = 0;
  bool within = true;
  WalkJsonStructure(text, text.size(), [&](char c, size_t) {
    // The flag is set anew at every opening bracket, so a false result has to end the walk at
    // once; a later, shallower bracket would otherwise turn it back to true.
    if (c == '[' || c == '{') within = ++depth <= kMaxDepth;
    else if (c == ']' || c == '}') --depth;
    return within;
  });
  return within;
}

// The power of ten of a number text's first significant digit (a text of
// zeros only counts as very small). Tells an overflow from an underflow.
long long DecimalMagnitude(std::string_view text) {
  // For "123.4e5" three digits stand before the point, which gives 3 - 1 + 5 = 7, as in 1.234e7.
  // For "0.00123" two zeros follow the point before the first significant digit, which gives -2 -
  // 1 = -3, as in 1.23e-3. A minus sign matches neither branch and is passed over.
  long long digitsBeforePoint = 0;
  long long leadingZeros = 0;
  bool seenPoint = false;
  bool significant = false;
  size_t i = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    const char c = text[i];
    if (c == '.') {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (!significant && c == '0') {
        if (seenPoint) ++leadingZeros;
      } else {
        significant = true;
        if (!seenPoint) ++digitsBeforePoint;
      }
    }
  }
  // Returns before the exponent is looked at, so a zero never counts as too large, whatever its
  // exponent, and nothing is added to the minimum.
  if (!significant) return std::numeric_limits<long long>::min();
  long long exponent = 0;
  if (i < text.size()) {
    const char* first = text.data() + i + 1;
    // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over by hand.
    if (first < text.data() + text.size() && *first == '+') ++first;
    if (std::from_chars(first, text.data() + text.size(), exponent).ec != std::errc()) {
      // An exponent that does not fit long long keeps only its direction: "1e99999999999999999999"
      // counts as 100000 and so as an overflow, the same with a minus as an underflow.
      exponent = (first < text.data() + text.size() && *first == '-') ? -100000 : 100000;
    }
  }
  return (digitsBeforePoint > 0 ? digitsBeforePoint - 1 : -leadingZeros - 1) + exponent;
}

// Hands every event to the document, converting number texts itself.
// RapidJSON's precise number reading goes wrong on a zero with a large
// exponent ("0e-30" reads as a huge value), so numbers arrive as text and
// are classified as RapidJSON classifies them: integers as the narrowest of
// int, unsigned, int64 and uint64 that holds them, everything else double.
class NumberReadingHandler {
 public:
  explicit NumberReadingHandler(rapidjson::Document& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned u) { return document_.Uint(u); }
  bool Int64(int64_t i) { return document_.Int64(i); }
  bool Uint64(uint64_t u) { return document_.Uint64(u); }
  bool Double(double d) { return document_.Double(d); }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.String(text, length, copy);
  }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) { return document_.Key(text, length, copy); }
  bool StartObject() { return document_.StartObject(); }
  bool EndObject(rapidjson::SizeType count) { return document_.EndObject(count); }
  bool StartArray() { return document_.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return document_.EndArray(count); }

  // The reader delivers numbers here as text; the typed number events above are then called from
  // this method. Integers try the exact route first and fall through to double when no 64-bit type
  // holds them: 18446744073709551615 stays a uint64, while 18446744073709551616 becomes a double.
  // Returning false makes the reader stop with an error.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view number(text, length);
    const bool minus = !number.empty() && number[0] == '-';
    // A point or an exponent makes the number a double even when its value is whole: "5" is stored
    // as an integer, "5.0" and "5e0" are not.
    if (number.find_first_of(".eE") == std::string_view::npos) {
      uint64_t magnitude = 0;
      const char* first = number.data() + (minus ? 1 : 0);
      const auto [end, ec] = std::from_chars(first, number.data() + number.size(), magnitude);
      if (ec == std::errc() && end == number.data() + number.size()) {
        if (!minus) return magnitude <= UINT32_MAX ? Uint(static_cast<unsigned>(magnitude)) : Uint64(magnitude);
        // The negative range reaches one further than the positive one, so a magnitude of exactly
        // 2147483648 still fits int. The negation is done in 64 bits because that magnitude does
        // not fit a positive int.
        if (magnitude <= uint64_t{1} << 31) return Int(static_cast<int>(-static_cast<int64_t>(magnitude)));
        // Subtracting in unsigned arithmetic wraps instead of overflowing, so a magnitude of 2^63
        // gives the smallest int64. Anything larger in magnitude goes on to the double route.
        if (magnitude <= uint64_t{1} << 63) return Int64(static_cast<int64_t>(0 - magnitude));
      }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
      // Too large is an error, as it always was; too small reads as zero.
      if (DecimalMagnitude(number) > 0) return false;
      // std::from_chars leaves the value untouched when the result is out of range, so the zero is
      // set here, with its sign kept: "-1e-400" reads as -0.0.
      value = minus ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != number.data() + number.size()) {
      return false;
    }
    return Double(value);
  }

 private:
  rapidjson::Document& document_;
};

// Passes everything to the RapidJSON writer, except that numbers JSON
// cannot hold (NaN, infinities) are written as null instead of cutting the
// output short.
template <class Writer>
class FiniteNumbers {
 public:
  explicit FiniteNumbers(Writer& writer) : writer_(writer) {}
  bool Null() { return writer_.Null(); }
  bool Bool(bool b) { return writer_.Bool(b); }
  bool Int(int i) { return writer_.Int(i); }
  bool Uint(unsigned u) { return writer_.Uint(u); }
  bool Int64(int64_t i) { return writer_.Int64(i); }
  bool Uint64(uint64_t u) { return writer_.Uint64(u); }
  bool Double(double d) { return std::isfinite(d) ? writer_.Double(d) : writer_.Null(); }
  bool RawNumber(const char* s, rapidjson::SizeType length, bool copy) { return writer_.RawNumber(s, length, copy); }
  bool String(const char* s, rapidjson::SizeType length, bool copy) { return writer_.String(s, length, copy); }
  bool StartObject() { return writer_.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) { return writer_.Key(s, length, copy); }
  bool EndObject(rapidjson::SizeType count) { return writer_.EndObject(count); }
  bool StartArray() { return writer_.StartArray(); }
  bool EndArray(rapidjson::SizeType count) { return writer_.EndArray(count); }

 private:
  Writer& writer_;
};

// The writer must already be bound to this buffer. Accept sends the tree's events in order and
// ends at the first one that returns false, which is why the handler replaces numbers the writer
// would refuse.
template <class Writer>
void Write(const rapidjson::Value& root, Writer& writer, rapidjson::StringBuffer& buffer, mirova_ustring& output) {
  FiniteNumbers<Writer> handler(writer);
  root.Accept(handler);
  output.AssignUtf8(buffer.GetString(), buffer.GetSize());
}

// Recursive: arrays and objects convert their elements first. The kinds are tested in a fixed
// order because RapidJSON reports a small integer as several kinds at once: 5 is taken by the
// IsUint test, and -5 fails that and is taken by IsInt.
Variant ValueToVariant(const rapidjson::Value& v) {
  if (v.IsUint()) return Variant(static_cast<int32_t>(v.GetUint()));
  if (v.IsInt()) return Variant(static_cast<int32_t>(v.GetInt()));
  if (v.IsUint64()) return Variant(static_cast<long long>(v.GetUint64()));
  if (v.IsInt64()) return Variant(static_cast<long long>(v.GetInt64()));
  if (v.IsDouble()) return Variant(v.GetDouble());
  if (v.IsBool()) return Variant(v.GetBool());
  if (v.IsObject()) {
    VariantDictionary dictionary;
    for (auto m = v.MemberBegin(); m != v.MemberEnd(); ++m) {
      // The first member of a name wins.
      dictionary.emplace(FromUtf8(m->name.GetString()), ValueToVariant(m->value));
    }
    return Variant(dictionary);
  }
  if (v.IsArray()) {
    VariantVector list;
    list.reserve(v.Size());
    for (auto e = v.Begin(); e != v.End(); ++e) list.push_back(ValueToVariant(*e));
    return Variant(list);
  }
  if (v.IsString()) return Variant(FromUtf8(v.GetString()));
  return Variant();
}

}  // namespace

// --- handles ------------------------------------------------------------------------------

JsonValue::JsonValue(JsonValue&& other) noexcept
    : owns_(other.owns_), value_(other.value_), allocator_(other.allocator_) {
  // Exactly one handle may delete an owned value, so the flag is cleared on the source while its
  // pointer stays for reading.
  other.owns_ = false;
}

// Points this handle at another value; the tree itself is not written. The fields are taken over
// before the list is cleared, because the source may itself be a handle in that list. References
// handed out earlier by this handle's lookups are dead afterwards.
JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  if (this == &other) return *this;
  if (owns_) delete value_;
  owns_ = other.owns_;
  value_ = other.value_;
  allocator_ = other.allocator_;
  other.owns_ = false;
  children_.clear();
  return *this;
}

// Only values made by CreateValue are owned, and only the value object itself is on the heap; the
// strings, elements and members it refers to belong to the document's pool.
JsonValue::~JsonValue() {
  children_.clear();
  if (owns_) delete value_;
}

// Every setter gets its target here. Without the check against the shared null, one write through
// a missing member would change what all missing members read as.
rapidjson::Value* JsonValue::Writable() const {
  if (value_ == nullptr || value_ == &SharedNull()) return nullptr;
  return value_;
}

// A deque keeps references to its elements valid when it grows at the end, which the references
// handed out by the lookups rely on; a vector would move them. Each call adds an entry, also for a
// key asked for before, so repeated lookups make the list grow until this handle is assigned to or
// destroyed.
JsonValue& JsonValue::Cache(bool owns, rapidjson::Value* value, JsonAllocator* allocator) {
  children_.emplace_back(owns, value, allocator);
  return children_.back();
}

// A handle without a value also reads as null, while the other kind tests answer false for it. The
// integer tests overlap: 5 is an Int, Uint, Int64 and Uint64 at once, but not a Double.
bool JsonValue::IsNull() const { return value_ == nullptr || value_->IsNull(); }
bool JsonValue::IsFalse() const { return value_ != nullptr && value_->IsFalse(); }
bool JsonValue::IsTrue() const { return value_ != nullptr && value_->IsTrue(); }
bool JsonValue::IsBool() const { return value_ != nullptr && value_->IsBool(); }
bool JsonValue::IsObject() const { return value_ != nullptr && value_->IsObject(); }
bool JsonValue::IsArray() const { return value_ != nullptr && value_->IsArray(); }
bool JsonValue::IsString() const { return value_ != nullptr && value_->IsString(); }
bool JsonValue::IsNumber() const { return value_ != nullptr && value_->IsNumber(); }
bool JsonValue::IsInt() const { return value_ != nullptr && value_->IsInt(); }
bool JsonValue::IsUint() const { return value_ != nullptr && value_->IsUint(); }
bool JsonValue::IsInt64() const { return value_ != nullptr && value_->IsInt64(); }
bool JsonValue::IsUint64() const { return value_ != nullptr && value_->IsUint64(); }
bool JsonValue::IsDouble() const { return value_ != nullptr && value_->IsDouble(); }

bool JsonValue::GetBool() const { return IsTrue(); }

// The integer getters read the number's bits at the asked width; a double
// or any other kind reads as 0.
int32_t JsonValue::GetInt() const { return static_cast<int32_t>(GetInt64()); }
uint32_t JsonValue::GetUint() const { return static_cast<uint32_t>(GetInt64()); }
uint64_t JsonValue::GetUint64() const { return static_cast<uint64_t>(GetInt64()); }

int64_t JsonValue::GetInt64() const {
  if (value_ == nullptr || !value_->IsNumber() || value_->IsDouble()) return 0;
  // Numbers above the int64 maximum are reinterpreted, which lets GetUint64 undo the cast:
  // 18446744073709551615 is -1 here and comes out of GetUint64 unchanged.
  return value_->IsInt64() ? value_->GetInt64() : static_cast<int64_t>(value_->GetUint64());
}

// Unlike the integer getters this accepts any number kind, so a stored 5 reads as 5.0. Integers
// beyond 2^53 may be rounded.
double JsonValue::GetDouble() const {
  if (value_ == nullptr || !value_->IsNumber()) return 0.0;
  return value_->GetDouble();
}

mirova_ustring JsonValue::GetString() const {
  if (value_ == nullptr || !value_->IsString()) return {};
  return FromUtf8(value_->GetString());
}

// A member that holds null counts as present, which the handle from operator[] cannot show: there
// it looks the same as a missing member.
bool JsonValue::HasMember(const mirova_ustring& key) const { return FindMember(value_, KeyBytes(key)) != nullptr; }

JsonValue& JsonValue::operator[](const mirova_ustring& key) {
  rapidjson::Value* member = FindMember(value_, KeyBytes(key));
  return Cache(false, member != nullptr ? member : &SharedNull(), allocator_);
}

// A handle that is no array and an index past the end both lead to the shared null, so the array
// is not extended by asking for an element.
JsonValue& JsonValue::operator[](uint32_t index) {
  if (value_ != nullptr && value_->IsArray() && index < value_->Size()) {
    return Cache(false, &(*value_)[index], allocator_);
  }
  return Cache(false, &SharedNull(), allocator_);
}

JsonValue JsonValue::Lookup(const mirova_ustring& key) {
  rapidjson::Value* member = FindMember(value_, KeyBytes(key));
  return JsonValue(false, member != nullptr ? member : &SharedNull(), allocator_);
}

uint32_t JsonValue::Size() const { return IsArray() ? value_->Size() : 0; }

uint32_t JsonValue::MemberCount() const { return IsObject() ? value_->MemberCount() : 0; }

// MemberCount is 0 for anything but an object, so this one test covers both a wrong kind and a
// position past the end before the member array is touched.
mirova_ustring JsonValue::GetMemberName(uint32_t position) const {
  if (position >= MemberCount()) return {};
  return FromUtf8((value_->MemberBegin() + position)->name.GetString());
}

JsonValue& JsonValue::GetMemberValue(uint32_t position) {
  if (position >= MemberCount()) return Cache(false, &SharedNull(), allocator_);
  return Cache(false, &(value_->MemberBegin() + position)->value, allocator_);
}

// The setters from here on replace the value in place, whatever kind it had, so other handles on
// the same value see the new content. SetObject and SetArray leave an empty container and drop
// what was in it.
void JsonValue::SetNull() {
  if (rapidjson::Value* v = Writable()) v->SetNull();
}
void JsonValue::SetBool(bool value) {
  if (rapidjson::Value* v = Writable()) v->SetBool(value);
}
void JsonValue::SetObject() {
  if (rapidjson::Value* v = Writable()) v->SetObject();
}
void JsonValue::SetArray() {
  if (rapidjson::Value* v = Writable()) v->SetArray();
}
void JsonValue::SetInt(int32_t value) {
  if (rapidjson::Value* v = Writable()) v->SetInt(value);
}
void JsonValue::SetUint(uint32_t value) {
  if (rapidjson::Value* v = Writable()) v->SetUint(value);
}
void JsonValue::SetInt64(int64_t value) {
  if (rapidjson::Value* v = Writable()) v->SetInt64(value);
}
void JsonValue::SetUint64(uint64_t value) {
  if (rapidjson::Value* v = Writable()) v->SetUint64(value);
}
void JsonValue::SetDouble(double value) {
  if (rapidjson::Value* v = Writable()) v->SetDouble(value);
}

void JsonValue::SetString(const mirova_ustring& text) {
  rapidjson::Value* v = Writable();
  if (v == nullptr || allocator_ == nullptr) return;
  const std::string bytes = text.ToUtf8();
  // The allocator makes RapidJSON copy the characters into the pool; without it the value would
  // point into the local string. The full length is stored, including any NUL, although GetString
  // reads only up to the first one.
  v->SetString(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()), *allocator_);
}

// Moves the content by swapping, so whatever it points to must live in this document's pool.
// Afterwards the passed handle still points at its old, now null value and not at the new member.
// Growing the object can move its member array, so look members up again after adding one. Adding
// a handle to itself is ignored.
void JsonValue::AddMember(const mirova_ustring& key, JsonValue& value) {
  rapidjson::Value* v = Writable();
  if (v == nullptr || allocator_ == nullptr || !v->IsObject() || &value == this) return;
  const std::string name = KeyBytes(key);
  rapidjson::Value nameValue(name.data(), static_cast<rapidjson::SizeType>(name.size()), *allocator_);
  rapidjson::Value moved;
  // Done before the object grows, since the source may sit in the very array that growing moves. A
  // source without a writable value, such as the shared null, is left alone and the new member is
  // null.
  if (rapidjson::Value* source = value.Writable()) moved.Swap(*source);
  v->AddMember(nameValue, moved, *allocator_);
}

void JsonValue::RemoveMember(const mirova_ustring& key) {
  rapidjson::Value* v = Writable();
  if (v == nullptr || !v->IsObject()) return;
  const std::string name = KeyBytes(key);
  for (auto m = v->MemberBegin(); m != v->MemberEnd();) {
    // EraseMember closes the gap and returns the position of the member that moved up, so the step
    // forward is taken only when nothing was erased. The end is read again on each pass because
    // erasing shifts it.
    m = NameIs(m->name, name) ? v->EraseMember(m) : m + 1;
  }
}

// Same moving rules as AddMember: the content is swapped out of the passed handle, and growing the
// array can move its elements away from handles taken before.
void JsonValue::PushBack(JsonValue& value) {
  rapidjson::Value* v = Writable();
  if (v == nullptr || allocator_ == nullptr || !v->IsArray() || &value == this) return;
  rapidjson::Value moved;
  if (rapidjson::Value* source = value.Writable()) moved.Swap(*source);
  v->PushBack(moved, *allocator_);
}

// Strings, numbers and other plain values are left as they are.
void JsonValue::Clear() {
  rapidjson::Value* v = Writable();
  if (v == nullptr) return;
  if (v->IsArray()) v->Clear();
  else if (v->IsObject()) v->RemoveAllMembers();
}

// Replaces this value with the variant's content, building lists and dictionaries from the inside
// out. An element without a JSON form leaves its fresh record at null, so a list of 1 and a time
// becomes [1,null]; at the top level the old value stays.
void JsonValue::SetVariant(const Variant& variant) {
  if (Writable() == nullptr) return;
  switch (variant.GetType()) {
    case Variant::kEmpty:
      SetNull();
      break;
    case Variant::kBool:
      SetBool(variant.AsBool());
      break;
    case Variant::kInt8:
    case Variant::kInt16:
    case Variant::kInt32:
      SetInt(variant.AsInt32());
      break;
    case Variant::kInt64:
      SetInt64(variant.AsInt64());
      break;
    case Variant::kFloat:
    case Variant::kDouble:
      SetDouble(variant.AsDouble());
      break;
    case Variant::kString:
      SetString(variant.GetString());
      break;
    case Variant::kVector:
      SetArray();
      for (const Variant& element : variant.GetVector()) {
        rapidjson::Value record;
        // The record is on the stack, so the handle must not own it. It uses this handle's
        // allocator because PushBack moves the finished content into this value without copying.
        JsonValue item(false, &record, allocator_);
        item.SetVariant(element);
        PushBack(item);
      }
      break;
    case Variant::kDictionary:
      SetObject();
      for (const auto& [key, element] : variant.GetDictionary()) {
        rapidjson::Value record;
        JsonValue item(false, &record, allocator_);
        item.SetVariant(element);
        AddMember(key, item);
      }
      break;
    case Variant::kTime:
    case Variant::kKeyValuePairs:
      break;  // no JSON form: the value keeps what it held
  }
}

Variant JsonValue::ToVariant() const { return value_ == nullptr ? Variant() : ValueToVariant(*value_); }

// --- documents ------------------------------------------------------------------------------

JsonDocument::JsonDocument() : root_(false, &document_, &document_.GetAllocator()) { document_.SetObject(); }

JsonDocument::~JsonDocument() = default;

JsonDocument* JsonDocument::Create() { return new JsonDocument(); }

void JsonDocument::Destroy(JsonDocument* document) { delete document; }

// The root is set to null first and replaced only at the very end, so every failing return leaves
// a null root and a message. Memory of earlier trees, and of failed attempts, is given back only
// when the document is destroyed, so parsing again and again into one document makes its pool
// grow.
bool JsonDocument::Parse(const mirova_ustring& text) {
  const std::string bytes = text.ToUtf8();
  // The old tree stays in the pool, so handles on its members stay readable.
  document_.SetNull();
  parseError_.clear();
  if (!NestingWithinLimit(bytes)) {
    parseError_ = "Nesting deeper than " + std::to_string(kMaxDepth) + " levels.";
    return false;
  }
  // A separate document parses with our pool; its root is then moved over.
  rapidjson::Document parsed(&document_.GetAllocator());
  // Numbers are read to the nearest double (RapidJSON's default reading can
  // miss it, so a number written and read back would drift). Iterative: no
  // recursion.
  rapidjson::ParseResult result;
  // Populate learns only success or failure from this function, so the full result, with code and
  // offset, is carried out through the captured variable. On failure Populate leaves the parsed
  // document null.
  auto generate = [&bytes, &result](rapidjson::Document& target) {
    rapidjson::MemoryStream memory(bytes.data(), bytes.size());
    // This stream skips a UTF-8 byte order mark at the start of the text.
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> input(memory);
    NumberReadingHandler handler(target);
    rapidjson::Reader reader;
    // Without the flag to stop when done, the reader also refuses text after the root, so "{} x"
    // is an error. So is a number too large for a double, because the handler then returns false.
    result = reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(input, handler);
    return !result.IsError();
  };
  parsed.Populate(generate);
  if (result.IsError()) {
    parseError_ = std::string(rapidjson::GetParseError_En(result.Code())) + " (offset " +
                  std::to_string(result.Offset()) + ")";
    return false;
  }
  // The reader accepts any single value as a root, so a text such as "5" gets this far and is
  // refused here.
  if (!(parsed.IsObject() || parsed.IsArray())) {
    parseError_ = "The root is neither an object nor an array.";
    return false;
  }
  // The casts pick the plain value assignment, which moves the root over and leaves the source
  // null. The pool stays with this document; the temporary one only borrowed it.
  static_cast<rapidjson::Value&>(document_) = static_cast<rapidjson::Value&>(parsed);
  return true;
}

void JsonDocument::ToString(mirova_ustring& output) const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  Write(document_, writer, buffer, output);
}

void JsonDocument::ToPrettyString(mirova_ustring& output) const {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 4);
  Write(document_, writer, buffer, output);
}

// Returns a fresh handle on each call, not the internal one, so assigning another handle to the
// result cannot redirect the document's own lookups. The handles collect in the internal one's
// list.
JsonValue& JsonDocument::GetRoot() { return root_.Cache(false, &document_, &document_.GetAllocator()); }

bool JsonDocument::HasMember(const mirova_ustring& key) const { return root_.HasMember(key); }

JsonValue& JsonDocument::operator[](const mirova_ustring& key) { return root_[key]; }

// An array root gives its element count, but GetMemberName and GetMemberValue work on objects
// only: for [1,2,3] this is 3 while they return an empty name and the null handle. Reach the
// elements with GetRoot and an index.
uint32_t JsonDocument::MemberCount() const {
  if (document_.IsArray()) return document_.Size();
  return root_.MemberCount();
}

mirova_ustring JsonDocument::GetMemberName(uint32_t position) const { return root_.GetMemberName(position); }

JsonValue& JsonDocument::GetMemberValue(uint32_t position) { return root_.GetMemberValue(position); }

void JsonDocument::AddMember(const mirova_ustring& key, JsonValue& value) { root_.AddMember(key, value); }

// The returned handle owns the new value object. When the value is handed to AddMember or PushBack
// its content is swapped out, and the handle later deletes just the emptied object.
JsonValue JsonDocument::CreateValue() { return JsonValue(true, new rapidjson::Value(), &document_.GetAllocator()); }

}  // namespace mirova::utils
