// A JSON document over RapidJSON's document model and the handles on the values inside it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <rapidjson/document.h>

#include "common/utils/ustring.h"
#include "common/utils/variant.h"

namespace mirova::utils {

using JsonAllocator = rapidjson::MemoryPoolAllocator<>;

// A handle on one value of a document. Handles that lookups hand out are
// kept in the list of the document or handle they were asked of and live as
// long as it does; a handle must never outlive its document. Lookups never
// fail: a missing member reads as the one shared null value, which is never
// written (writes through such a handle are ignored), and reading a value as
// a kind it does not have gives that kind's zero value.
class JsonValue {
 public:
  JsonValue() = default;
  JsonValue(bool owns, rapidjson::Value* value, JsonAllocator* allocator)
      : owns_(owns), value_(value), allocator_(allocator) {}
  // Takes the other's value, allocator and ownership; the other keeps reading
  // its value and keeps its cached handles. The new handle has none.
  JsonValue(JsonValue&& other) noexcept;
  JsonValue& operator=(JsonValue&& other) noexcept;
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;
  ~JsonValue();

  bool IsNull() const;
  bool IsFalse() const;
  bool IsTrue() const;
  bool IsBool() const;
  bool IsObject() const;
  bool IsArray() const;
  bool IsString() const;
  bool IsNumber() const;
  bool IsInt() const;
  bool IsUint() const;
  bool IsInt64() const;
  bool IsUint64() const;
  bool IsDouble() const;

  bool GetBool() const;
  int32_t GetInt() const;
  uint32_t GetUint() const;
  int64_t GetInt64() const;
  uint64_t GetUint64() const;
  double GetDouble() const;
  // Up to the first NUL; empty for anything but a string.
  mirova_ustring GetString() const;

  bool HasMember(const mirova_ustring& key) const;
  JsonValue& operator[](const mirova_ustring& key);
  JsonValue& operator[](const char16_t* key) { return (*this)[mirova_ustring(key)]; }
  JsonValue& operator[](uint32_t index);
  // The same member lookup, but the handle is the caller's and kept in no
  // list: for documents that live long and are looked up again and again.
  // It is valid until the object it was found in gains or loses a member.
  JsonValue Lookup(const mirova_ustring& key);
  uint32_t Size() const;
  uint32_t MemberCount() const;
  mirova_ustring GetMemberName(uint32_t position) const;
  JsonValue& GetMemberValue(uint32_t position);

  void SetNull();
  void SetBool(bool value);
  void SetObject();
  void SetArray();
  void SetInt(int32_t value);
  void SetUint(uint32_t value);
  void SetInt64(int64_t value);
  void SetUint64(uint64_t value);
  void SetDouble(double value);
  void SetString(const mirova_ustring& text);
  // Appends a member (no search for an existing one); `value` is moved in and becomes null.
  void AddMember(const mirova_ustring& key, JsonValue& value);
  // Removes every member of that name, keeping the others in order. Handles
  // on this object's members are no longer valid afterwards.
  void RemoveMember(const mirova_ustring& key);
  // Appends to an array; `value` is moved in and becomes null.
  void PushBack(JsonValue& value);
  // Empties an array or object; the memory stays in the document's pool.
  void Clear();

  void SetVariant(const Variant& variant);
  Variant ToVariant() const;

 private:
  friend class JsonDocument;

  // The value to write to, or null when this handle must not write.
  rapidjson::Value* Writable() const;
  JsonValue& Cache(bool owns, rapidjson::Value* value, JsonAllocator* allocator);

  bool owns_ = false;
  rapidjson::Value* value_ = nullptr;
  JsonAllocator* allocator_ = nullptr;
  std::deque<JsonValue> children_;
};

// One JSON document: its values all live in one pool, freed together.
class JsonDocument {
 public:
  // A new document whose root is an empty object; give it back with Destroy.
  static JsonDocument* Create();
  static void Destroy(JsonDocument* document);
  struct Deleter {
    void operator()(JsonDocument* document) const { Destroy(document); }
  };
  using Ptr = std::unique_ptr<JsonDocument, Deleter>;

  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  // True when the text is one JSON object or array; otherwise the root is
  // null. Handles on members of an earlier root keep reading it.
  bool Parse(const mirova_ustring& text);
  // Why the last Parse failed, with the byte offset where the reader
  // stopped; empty after a success.
  const std::string& GetParseError() const { return parseError_; }
  void ToString(mirova_ustring& output) const;
  // Four spaces of indent per level.
  void ToPrettyString(mirova_ustring& output) const;

  JsonValue& GetRoot();
  bool HasMember(const mirova_ustring& key) const;
  JsonValue& operator[](const mirova_ustring& key);
  JsonValue& operator[](const char16_t* key) { return (*this)[mirova_ustring(key)]; }
  // Members of an object root, elements of an array root.
  uint32_t MemberCount() const;
  mirova_ustring GetMemberName(uint32_t position) const;
  JsonValue& GetMemberValue(uint32_t position);
  void AddMember(const mirova_ustring& key, JsonValue& value);
  // A new value of its own (null), built with this document's pool.
  JsonValue CreateValue();

 private:
  JsonDocument();
  ~JsonDocument();

  rapidjson::Document document_;
  std::string parseError_;
  JsonValue root_;  // does the lookups on the root and keeps their handles
};

}  // namespace mirova::utils
