// The system's one text type: UTF-16 code units with UTF-8 conversion and text operations.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <iterator>
#include <utility>
#include <vector>

#include "common/utils/format_args.h"

namespace mirova::utils {

// The standard UTF-16 string, extended with the text operations the rest of
// the system uses. The container members behave as std::u16string's, except
// that their range and length errors carry the texts "invalid string
// position" and "string too long".
class mirova_ustring : public std::u16string {
 public:
  using Base = std::u16string;

  mirova_ustring() noexcept = default;
  mirova_ustring(const mirova_ustring&) = default;
  mirova_ustring(mirova_ustring&&) noexcept = default;  // leaves the source empty and inline
  ~mirova_ustring() = default;

  // UTF-8 text. Malformed input gives the empty string, never a part of it.
  mirova_ustring(const char* utf8);                 // NUL-terminated; null gives empty
  mirova_ustring(const char* utf8, size_t length);  // embedded zero bytes become NUL units
  mirova_ustring(const std::string& utf8);          // up to the first zero byte

  // UTF-16 units.
  mirova_ustring(const char16_t* units);  // NUL-terminated; null gives empty
  mirova_ustring(const char16_t* units, size_t count) : Base(units, count) {}
  mirova_ustring(size_t count, char16_t unit);
  mirova_ustring(const Base& other) : Base(other) {}
  mirova_ustring(Base&& other) noexcept : Base(std::move(other)) {}
  explicit mirova_ustring(std::u16string_view units) : Base(units) {}
  mirova_ustring(std::initializer_list<char16_t> units) : Base(units) {}
  // Iterators over units; byte iterators are refused, since bytes are UTF-8.
  template <class InputIt, class = std::enable_if_t<std::is_same_v<
                               typename std::iterator_traits<InputIt>::value_type, char16_t>>>
  mirova_ustring(InputIt first, InputIt last) : Base(first, last) {}

  mirova_ustring& operator=(const mirova_ustring& other);
  mirova_ustring& operator=(mirova_ustring&& other) noexcept;
  mirova_ustring& operator=(const Base& other);
  mirova_ustring& operator=(Base&& other) noexcept;
  mirova_ustring& operator=(const char16_t* units);
  mirova_ustring& operator=(char16_t unit);
  mirova_ustring& operator=(const char* utf8);         // null leaves the string unchanged
  mirova_ustring& operator=(const std::string& utf8);  // up to the first zero byte

  // Takes the other string's buffer; the other string is left empty.
  void TakeContents(mirova_ustring& other) noexcept;

  // --- UTF-8 and code-page conversion -------------------------------------
  void AssignUtf8(const char* utf8, size_t length);  // empty or malformed leaves it empty
  void AssignUtf8(const char* utf8);                 // null does nothing
  // The classic locale's code page: each byte is the unit of the same value.
  void AssignMultiByte(const char* text);
  std::string ToUtf8() const;
  int32_t Utf8Length() const;
  // Copies the UTF-8 form with its zero byte when it fits and returns its
  // length; otherwise returns the negated length.
  int32_t CopyUtf8To(char* buffer, int32_t size) const;
  // Empty when a unit is above 0xFF.
  std::string ToMultiByte() const;

  bool operator==(const char* utf8) const;  // byte equality of the UTF-8 form
  bool operator!=(const char* utf8) const { return !(*this == utf8); }

  // --- comparison and hashing ----------------------------------------------
  int Compare(const mirova_ustring& other) const noexcept;         // ordinal, -1/0/1
  int CompareNoCase(const mirova_ustring& other) const noexcept;   // ASCII letters fold
  int CompareNatural(const mirova_ustring& other) const noexcept;  // digit runs by value
  uint64_t Hash() const noexcept;                                  // FNV-1a of the units

  // --- slicing and tokenising (32-bit positions) ---------------------------
  mirova_ustring Left(int count) const;
  mirova_ustring Mid(int start) const;
  mirova_ustring Mid(int start, int count) const;
  mirova_ustring Right(int count) const;
  mirova_ustring SpanExcluding(const mirova_ustring& set) const;
  mirova_ustring SpanIncluding(const mirova_ustring& set) const;
  // The next token after `position`, which moves past it; empty at the end.
  mirova_ustring Tokenize(const mirova_ustring& delimiters, int& position) const;
  // Every non-empty token in order; the delimiter set must not be empty.
  std::vector<mirova_ustring> Split(const mirova_ustring& delimiters) const;

  // --- trimming, replacing, case --------------------------------------------
  mirova_ustring& Trim();
  mirova_ustring& TrimLeft();
  mirova_ustring& TrimRight();
  mirova_ustring Trimmed() const;
  mirova_ustring TrimmedLeft() const;
  mirova_ustring TrimmedRight() const;
  void TrimLeft(const mirova_ustring& set);
  void TrimRight(const mirova_ustring& set);
  // Replaces every non-overlapping occurrence, left to right; `from` must not be empty.
  uint32_t Replace(const mirova_ustring& from, const mirova_ustring& to);
  void ToLower();
  void ToUpper();

  // --- numbers (classic locale) ---------------------------------------------
  bool IsDouble() const;
  bool IsInteger() const;
  bool IsUnsigned() const;
  double ToDouble() const;
  float ToFloat() const;
  int32_t ToInt() const;
  uint32_t ToLong() const;
  static uint64_t ParseDigits(const char16_t* digits, size_t count) noexcept;

  // Shortens a text longer than 2n + 2 units to its first and last n units joined by "...".
  void AbbreviateMiddle(uint32_t count);

  // Copies min(length, count) units to `buffer` (no NUL added); returns the number copied.
  size_t CopyTo(char16_t* buffer, size_t capacity, size_t count) const;

  // --- formatting -------------------------------------------------------------
  // printf-style formatting that also takes message-style placeholders
  // ("%1", "%1!d!"). %s takes UTF-16 text (a char16_t pointer or a
  // mirova_ustring), %S and %hs UTF-8 text, %c one UTF-16 unit. An empty
  // format leaves the string unchanged.
  template <class... Args>
  void Format(mirova_ustring format, const Args&... args) {
    if (format.empty()) return;
    const FormatArg list[] = {FormatArg::From(args)..., FormatArg()};
    FormatWithArgs(ConvertPositionalFormat(format), list, sizeof...(Args));
  }
  void FormatV(const mirova_ustring& format, va_list args);
  void FormatWithArgList(const mirova_ustring& positionalFormat, va_list args);
  // The formatter behind both: arguments already typed.
  void FormatWithArgs(const mirova_ustring& positionalFormat, const FormatArg* args, size_t count);
  static mirova_ustring ConvertPositionalFormat(const mirova_ustring& format);
  static mirova_ustring StripPositionalFormat(const mirova_ustring& format);
  static mirova_ustring SwapStringConversions(const mirova_ustring& format);

  // --- container members with this type's error texts -----------------------
  using Base::append;
  using Base::assign;
  using Base::compare;
  using Base::erase;
  using Base::insert;
  using Base::replace;
  using Base::operator+=;

  reference at(size_type index);
  const_reference at(size_type index) const;

  mirova_ustring& operator+=(const mirova_ustring& other) { return append(other.data(), other.size()); }
  mirova_ustring& operator+=(const Base& other) { return append(other.data(), other.size()); }
  mirova_ustring& operator+=(const char16_t* units) { return append(units); }
  mirova_ustring& operator+=(char16_t unit) {
    push_back(unit);
    return *this;
  }
  mirova_ustring& append(const char16_t* units, size_type count);
  mirova_ustring& append(const char16_t* units);
  mirova_ustring& append(size_type count, char16_t unit);
  mirova_ustring& append(const Base& other) { return append(other.data(), other.size()); }
  mirova_ustring& append(const Base& other, size_type position, size_type count = npos);

  mirova_ustring& assign(const char16_t* units, size_type count);
  mirova_ustring& assign(size_type count, char16_t unit);
  mirova_ustring& assign(const Base& other, size_type position, size_type count = npos);

  mirova_ustring& insert(size_type position, size_type count, char16_t unit);
  mirova_ustring& insert(size_type position, const char16_t* units, size_type count);
  mirova_ustring& insert(size_type position, const char16_t* units);
  mirova_ustring& insert(size_type position, const Base& other);
  mirova_ustring& insert(size_type position, const Base& other, size_type otherPosition,
                         size_type count = npos);

  mirova_ustring& erase(size_type position = 0, size_type count = npos);

  mirova_ustring& replace(size_type position, size_type count, const char16_t* units, size_type unitCount);
  mirova_ustring& replace(size_type position, size_type count, const char16_t* units);
  mirova_ustring& replace(size_type position, size_type count, const Base& other);
  mirova_ustring& replace(size_type position, size_type count, const Base& other, size_type otherPosition,
                          size_type otherCount = npos);
  mirova_ustring& replace(size_type position, size_type count, size_type unitCount, char16_t unit);

  mirova_ustring substr(size_type position = 0, size_type count = npos) const;

  // Ordinal comparison (-1, 0, 1) of a part of this string.
  int compare(size_type position, size_type count, const Base& other) const;
  int compare(size_type position, size_type count, const char16_t* units, size_type unitCount) const;
  int compare(size_type position, size_type count, const Base& other, size_type otherPosition,
              size_type otherCount = npos) const;

  size_type copy(char16_t* buffer, size_type count, size_type position = 0) const;

  void resize(size_type length) { resize(length, u'\0'); }
  void resize(size_type length, char16_t unit);
  void reserve(size_type capacity);

 private:
  void CheckPosition(size_type position) const;
  void CheckGrowth(size_type added) const;
};

mirova_ustring operator+(const mirova_ustring& left, const mirova_ustring& right);
mirova_ustring operator+(mirova_ustring&& left, const mirova_ustring& right);
mirova_ustring operator+(const mirova_ustring& left, const char* utf8);
mirova_ustring operator+(mirova_ustring&& left, const char* utf8);
mirova_ustring operator+(const char* utf8, const mirova_ustring& right);
mirova_ustring operator+(const mirova_ustring& left, const char16_t* units);
mirova_ustring operator+(mirova_ustring&& left, const char16_t* units);
mirova_ustring operator+(const char16_t* units, const mirova_ustring& right);
mirova_ustring operator+(const mirova_ustring& left, char16_t unit);
mirova_ustring operator+(mirova_ustring&& left, char16_t unit);

}  // namespace mirova::utils

template <>
struct std::hash<mirova::utils::mirova_ustring> {
  size_t operator()(const mirova::utils::mirova_ustring& text) const noexcept {
    return static_cast<size_t>(text.Hash());
  }
};
