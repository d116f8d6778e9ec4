/*
 * Stores text as UTF-16 units on top of the standard string, and converts, compares, cuts, edits
 * and parses it. UTF-8 comes in through AssignUtf8, which decodes into a stack buffer and appends,
 * and goes out in two passes, one that measures and one that encodes. The number tests and
 * conversions, apart from ParseDigits, read that UTF-8 form under a fixed C locale. The container
 * members check positions and lengths before they hand over to Base, so that those errors carry
 * this type's texts. Slicing counts UTF-16 units, so a cut can fall inside a surrogate pair.
 */
#include "common/utils/ustring.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdexcept>

#include "common/utils/unicode_conversion.h"

namespace mirova::utils {
namespace {

[[noreturn]] void ThrowPosition() { throw std::out_of_range("invalid string position"); }
[[noreturn]] void ThrowLength() { throw std::length_error("string too long"); }

inline bool IsSurrogateUnit(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The classic locale folds ASCII letters only.
inline char16_t UpperUnit(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }
inline char16_t LowerUnit(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }
inline bool IsDigitUnit(char16_t c) { return c >= u'0' && c <= u'9'; }
// White space of the classic locale.
inline bool IsSpaceUnit(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// Reduces a comparison result of whatever magnitude to -1, 0 or 1, which is what the compare
// members promise.
inline int Sign(int value) { return (value > 0) - (value < 0); }

// The numeric tests must read '.' as the decimal point whatever the process
// locale is, without switching it.
locale_t ClassicLocale() {
  // Created on first use and kept for the life of the process, so the number functions share one
  // handle and none of them may free it.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Value of the digit run at `p` (wrapping modulo 2^64); moves `p` past it.
uint64_t ReadDigitRun(const char16_t*& p) {
  // The loop has no length, so `p` must point into NUL-terminated text; the terminator is not a
  // digit and stops it. "007" gives 7, and 18446744073709551616 (2^64) wraps to 0.
  uint64_t value = 0;
  while (IsDigitUnit(*p)) value = value * 10 + static_cast<uint64_t>(*p++ - u'0');
  return value;
}

size_t UnitLength(const char16_t* units) { return std::char_traits<char16_t>::length(units); }

}  // namespace

// --- construction and assignment ---------------------------------------------

mirova_ustring::mirova_ustring(const char* utf8) {
  if (utf8 != nullptr) AssignUtf8(utf8, std::strlen(utf8));
}

mirova_ustring::mirova_ustring(const char* utf8, size_t length) { AssignUtf8(utf8, length); }

mirova_ustring::mirova_ustring(const std::string& utf8) { AssignUtf8(utf8.c_str(), std::strlen(utf8.c_str())); }

mirova_ustring::mirova_ustring(const char16_t* units) {
  if (units != nullptr) Base::assign(units);
}

// Goes through this type's assign, so an oversized count raises "string too long" instead of the
// library's own text.
mirova_ustring::mirova_ustring(size_t count, char16_t unit) { assign(count, unit); }

mirova_ustring& mirova_ustring::operator=(const mirova_ustring& other) {
  Base::operator=(other);
  return *this;
}

mirova_ustring& mirova_ustring::operator=(mirova_ustring&& other) noexcept {
  if (this != &other) TakeContents(other);
  return *this;
}

mirova_ustring& mirova_ustring::operator=(const Base& other) {
  Base::operator=(other);
  return *this;
}

mirova_ustring& mirova_ustring::operator=(Base&& other) noexcept {
  Base::operator=(std::move(other));
  // A moved-from standard string is valid but has unspecified contents. Swapping it with a fresh
  // temporary makes the source empty, and the temporary frees whatever buffer the source still
  // held.
  Base().swap(other);
  return *this;
}

mirova_ustring& mirova_ustring::operator=(const char16_t* units) {
  // Null clears the string here, whereas assigning a null UTF-8 pointer leaves it as it was.
  if (units == nullptr) {
    clear();
  } else {
    Base::assign(units);
  }
  return *this;
}

mirova_ustring& mirova_ustring::operator=(char16_t unit) {
  Base::assign(1, unit);
  return *this;
}

mirova_ustring& mirova_ustring::operator=(const char* utf8) {
  if (utf8 != nullptr) AssignUtf8(utf8, std::strlen(utf8));
  return *this;
}

mirova_ustring& mirova_ustring::operator=(const std::string& utf8) {
  AssignUtf8(utf8.c_str(), std::strlen(utf8.c_str()));
  return *this;
}

void mirova_ustring::TakeContents(mirova_ustring& other) noexcept {
  if (this == &other) return;
  // The cast presents the source as a plain Base, so that the standard move assignment is chosen
  // and the buffer is handed over, not copied.
  Base::operator=(std::move(static_cast<Base&>(other)));
  // The standard move may hand our old buffer to the source; the source is
  // to end up empty and inline.
  Base().swap(other);
}

// --- UTF-8 and code pages -------------------------------------------------------

void mirova_ustring::AssignUtf8(const char* utf8, size_t length) {
  if (utf8 == nullptr || length == 0) {
    clear();
    return;
  }
  // One pass, slice by slice, through a buffer on the stack. A slice is never
  // longer than the buffer, since no text has more units than bytes, so the
  // decoder needs no room checks; a sequence cut by the end of a slice is
  // left for the next one. When the block runs out of room it grows once, to
  // the worst case for the rest, so that nothing is moved twice; a block
  // grown here gives back what it does not use when that is most of it.
  const char* source = utf8;
  const char* const end = utf8 + length;
  // Remembered before any growth: only a block that this call enlarged is shrunk later, while
  // capacity the caller had reserved earlier survives. The clear below empties the text but keeps
  // the block.
  const size_type oldCapacity = capacity();
  clear();
  constexpr size_t kSliceBytes = 4096;
  char16_t units[kSliceBytes];
  while (source < end) {
    const char* sliceEnd = source + std::min(kSliceBytes, static_cast<size_t>(end - source));
    char16_t* target = units;
    // The decoder moves `source` past what it converted. If a slice ends after the first byte of a
    // three-byte sequence, `source` stays on that byte and the next slice begins there. A sequence
    // has at most 4 bytes, so a full slice always makes progress and the loop ends.
    const ConversionResult result = detail::DecodeUtf8Lenient(source, sliceEnd, target, units + kSliceBytes);
    // An unfinished sequence is acceptable only when more bytes follow the slice; at the real end
    // it is malformed input. Slices appended earlier are dropped too, because the caller must
    // never see part of a malformed text.
    if (result != kConversionOk && !(result == kSourceExhausted && sliceEnd != end)) {
      clear();
      if (capacity() > oldCapacity) shrink_to_fit();
      return;
    }
    const auto count = static_cast<size_type>(target - units);
    // The bytes still to be read bound the units still to come. Starting from a short string, 9000
    // bytes of three-byte characters give 1365 units from the first slice with 4905 bytes left, so
    // the reserve asks for 6270.
    if (capacity() - size() < count) reserve(size() + count + static_cast<size_type>(end - source));
    Base::append(units, count);
  }
  // In the 9000-byte example the text ends at 3000 units, less than half of 6270, so the excess is
  // given back. Plain ASCII fills its estimate exactly and is not reallocated.
  if (capacity() > oldCapacity && size() < capacity() / 2) shrink_to_fit();
}

void mirova_ustring::AssignUtf8(const char* utf8) {
  if (utf8 != nullptr) AssignUtf8(utf8, std::strlen(utf8));
}

void mirova_ustring::AssignMultiByte(const char* text) {
  clear();
  if (text == nullptr) return;
  const size_t length = std::strlen(text);
  resize(length);
  // The cast to unsigned char prevents sign extension where char is signed: byte 0xE9 must become
  // unit 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < length; ++i) (*this)[i] = static_cast<unsigned char>(text[i]);
}

std::string mirova_ustring::ToUtf8() const {
  std::string bytes;
  if (empty()) return bytes;
  // The encoder gets no end for its target, so the buffer must have the measured size before it
  // runs. Measure and encode must see the same unmodified units.
  const int64_t length = detail::MeasureUtf16AsUtf8(data(), data() + size());
  bytes.resize(static_cast<size_t>(length));
  detail::EncodeMeasuredUtf16(data(), data() + size(), bytes.data());
  return bytes;
}

int32_t mirova_ustring::Utf8Length() const {
  return static_cast<int32_t>(detail::MeasureUtf16AsUtf8(data(), data() + size()));
}

int32_t mirova_ustring::CopyUtf8To(char* buffer, int32_t size) const {
  const int32_t length = Utf8Length();
  // The comparison includes equality because the zero byte needs room as well: "abc" fits a size
  // of 4 and returns 3, while a size of 3 returns -3 and writes nothing. A null buffer therefore
  // serves to ask for the length. An empty text gives 0 either way.
  if (buffer == nullptr || length >= size) return -length;
  detail::EncodeMeasuredUtf16(data(), data() + this->size(), buffer);
  buffer[length] = '\0';
  return length;
}

std::string mirova_ustring::ToMultiByte() const {
  std::string bytes(size(), '\0');
  for (size_t i = 0; i < size(); ++i) {
    const char16_t unit = (*this)[i];
    // One unit above 0xFF voids the whole result. The test also covers units behind an embedded
    // NUL, since the text is cut at the NUL only after the loop.
    if (unit > 0xFF) return {};
    bytes[i] = static_cast<char>(unit);
  }
  // A NUL unit ends the text, as it ends the converted C string.
  bytes.resize(std::strlen(bytes.c_str()));
  return bytes;
}

bool mirova_ustring::operator==(const char* utf8) const {
  // Null equals nothing, not even the empty string.
  if (utf8 == nullptr) return false;
  return ToUtf8() == utf8;
}

// --- comparison and hashing --------------------------------------------------------

int mirova_ustring::Compare(const mirova_ustring& other) const noexcept {
  const size_t common = std::min(size(), other.size());
  // Orders by unit value, not by code point: a character stored as a surrogate pair (units from
  // 0xD800) sorts before U+FF5E, though its code point is higher. When the common part is equal,
  // the shorter text comes first.
  const int c = std::char_traits<char16_t>::compare(data(), other.data(), common);
  if (c != 0) return Sign(c);
  return size() < other.size() ? -1 : (size() > other.size() ? 1 : 0);
}

// Walks both texts up to their terminators, so units after an embedded NUL do not count here,
// although Compare sees them. The terminator is smaller than any other unit, which puts a prefix
// first without a length test.
int mirova_ustring::CompareNoCase(const mirova_ustring& other) const noexcept {
  const char16_t* a = c_str();
  const char16_t* b = other.c_str();
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (*a == 0) return 0;
      continue;
    }
    if (IsSurrogateUnit(*a) || IsSurrogateUnit(*b)) break;
    if (UpperUnit(*a) != UpperUnit(*b)) break;
  }
  // Folding goes to upper case, which also decides where the signs between the two letter ranges
  // fall: '_' (0x5F) sorts after 'a', folded to 0x41, while Compare puts it before 'a' (0x61).
  return UpperUnit(*a) < UpperUnit(*b) ? -1 : 1;
}

// Steps over matching non-digits one by one and compares digit runs as whole numbers, so "file9"
// comes before "file10". Runs are consumed completely on both sides, so the two pointers always
// meet a run at its first digit.
int mirova_ustring::CompareNatural(const mirova_ustring& other) const noexcept {
  const char16_t* a = c_str();
  const char16_t* b = other.c_str();
  for (;;) {
    const bool match = *a == *b || (!IsSurrogateUnit(*a) && !IsSurrogateUnit(*b) && UpperUnit(*a) == UpperUnit(*b));
    const bool digitA = IsDigitUnit(*a);
    const bool digitB = IsDigitUnit(*b);
    if (match && !digitA) {
      if (*a == 0) return 0;
      ++a;
      ++b;
      continue;
    }
    if (digitA && digitB) {
      const uint64_t valueA = ReadDigitRun(a);
      const uint64_t valueB = ReadDigitRun(b);
      if (valueA != valueB) return valueA < valueB ? -1 : 1;
      // Equal values continue behind both runs, even when the runs differ in length. "a07b" and
      // "a7b" thus compare as 0, so a result of 0 does not mean that the texts are identical.
      continue;
    }
    // Digits order before any other unit, but after the end of the text.
    if (digitA) return *b == 0 ? 1 : -1;
    // The mirror of the case above, needed to keep the order symmetric: "a-" against "a1" gives 1
    // and the reverse gives -1, although '-' has the lower unit value.
    if (digitB) return *a == 0 ? -1 : 1;
    return UpperUnit(*a) < UpperUnit(*b) ? -1 : 1;
  }
}

uint64_t mirova_ustring::Hash() const noexcept {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char16_t unit : *this) {
    // A unit feeds two rounds, low byte first. Splitting it by arithmetic and not through memory
    // makes the hash independent of the machine's byte order; the multiplication wraps modulo 2^64
    // by design of the hash.
    hash = (hash ^ (unit & 0xFFu)) * 0x100000001b3ull;
    hash = (hash ^ (unit >> 8)) * 0x100000001b3ull;
  }
  return hash;
}

// --- slicing and tokenising ---------------------------------------------------------

mirova_ustring mirova_ustring::Left(int count) const {
  const int n = static_cast<int>(size());
  // A negative count yields the empty string, and a count beyond the end yields a copy of the
  // whole text.
  count = std::max(count, 0);
  if (count >= n) return *this;
  return mirova_ustring(data(), static_cast<size_t>(count));
}

mirova_ustring mirova_ustring::Right(int count) const {
  const int n = static_cast<int>(size());
  count = std::max(count, 0);
  if (count >= n) return *this;
  return mirova_ustring(data() + (n - count), static_cast<size_t>(count));
}

mirova_ustring mirova_ustring::Mid(int start) const {
  const int n = static_cast<int>(size());
  start = std::clamp(start, 0, n);
  return mirova_ustring(data() + start, static_cast<size_t>(n - start));
}

mirova_ustring mirova_ustring::Mid(int start, int count) const {
  const int n = static_cast<int>(size());
  start = std::clamp(start, 0, n);
  // Must follow the clamp of `start`, which keeps n - start from going negative. For "hello",
  // Mid(3, 10) becomes 2 units, "lo". A negative start moves to 0 without shortening the count, so
  // Mid(-2, 3) gives "hel".
  count = std::clamp(count, 0, n - start);
  return mirova_ustring(data() + start, static_cast<size_t>(count));
}

mirova_ustring mirova_ustring::SpanExcluding(const mirova_ustring& set) const {
  // With an empty set nothing is found and the whole text comes back; SpanIncluding with an empty
  // set stops at the first unit and returns the empty string.
  const size_type p = find_first_of(set);
  if (p == npos) return *this;
  return mirova_ustring(data(), p);
}

mirova_ustring mirova_ustring::SpanIncluding(const mirova_ustring& set) const {
  const size_type p = find_first_not_of(set);
  if (p == npos) return *this;
  return mirova_ustring(data(), p);
}

// Skips leading delimiters, then takes units up to the next one. For "a,,b" and "," the first call
// from 0 returns "a" and sets the position to 2; the second skips the comma there, returns "b" and
// sets it to 4, the length; the third returns empty.
mirova_ustring mirova_ustring::Tokenize(const mirova_ustring& delimiters, int& position) const {
  const int n = static_cast<int>(size());
  if (position < 0 || position >= n) return {};
  const size_type skip = find_first_not_of(delimiters, static_cast<size_type>(position));
  if (skip == npos) {
    position = n;
    return {};
  }
  position = static_cast<int>(skip);
  // With no delimiters the rest is one token and the position does not move past it, so a caller
  // that loops must rule out an empty set itself.
  if (delimiters.empty()) return mirova_ustring(data() + skip, size() - skip);
  const size_type stop = find_first_of(delimiters, skip);
  if (stop == npos) {
    position = n;
    return mirova_ustring(data() + skip, size() - skip);
  }
  // One past the delimiter, so the next call does not look at it again.
  position = static_cast<int>(stop) + 1;
  return mirova_ustring(data() + skip, stop - skip);
}

std::vector<mirova_ustring> mirova_ustring::Split(const mirova_ustring& delimiters) const {
  std::vector<mirova_ustring> tokens;
  // An empty set would hand back the same remainder for ever.
  if (delimiters.empty()) {
    if (!empty()) tokens.push_back(*this);
    return tokens;
  }
  int position = 0;
  // An empty token is a dependable end mark: Tokenize starts a token on a non-delimiter, so a real
  // token has at least one unit.
  for (mirova_ustring token = Tokenize(delimiters, position); !token.empty();
       token = Tokenize(delimiters, position)) {
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// --- trimming, replacing, case --------------------------------------------------------

mirova_ustring& mirova_ustring::TrimLeft() {
  // Counts first and erases once, so the remaining units are shifted a single time.
  size_type count = 0;
  while (count < size() && IsSpaceUnit((*this)[count])) ++count;
  Base::erase(0, count);
  return *this;
}

mirova_ustring& mirova_ustring::TrimRight() {
  size_type keep = size();
  while (keep > 0 && IsSpaceUnit((*this)[keep - 1])) --keep;
  Base::erase(keep);
  return *this;
}

mirova_ustring& mirova_ustring::Trim() {
  TrimLeft();
  return TrimRight();
}

mirova_ustring mirova_ustring::Trimmed() const {
  mirova_ustring copy(*this);
  // Trimming the right end first leaves fewer units to shift when the left end is erased.
  copy.TrimRight();
  copy.TrimLeft();
  return copy;
}

mirova_ustring mirova_ustring::TrimmedLeft() const {
  mirova_ustring copy(*this);
  return copy.TrimLeft();
}

mirova_ustring mirova_ustring::TrimmedRight() const {
  mirova_ustring copy(*this);
  return copy.TrimRight();
}

void mirova_ustring::TrimLeft(const mirova_ustring& set) {
  const size_type p = find_first_not_of(set);
  // No position found means that the text consists entirely of units from the set, or is empty,
  // and everything goes. An empty set finds position 0 and removes nothing.
  Base::erase(0, p == npos ? size() : p);
}

void mirova_ustring::TrimRight(const mirova_ustring& set) {
  const size_type p = find_last_not_of(set);
  Base::erase(p == npos ? 0 : p + 1);
}

uint32_t mirova_ustring::Replace(const mirova_ustring& from, const mirova_ustring& to) {
  // Identical texts report 0 replacements even when `from` occurs. An empty `from` has to be
  // refused because it would match at every position without advancing the search.
  if (from.Compare(to) == 0 || from.empty()) return 0;
  uint32_t count = 0;
  size_type found = find(from);
  if (found == npos) return 0;
  mirova_ustring result;
  size_type start = 0;
  do {
    result.Base::append(data() + start, found - start);
    result.Base::append(to);
    ++count;
    // The search resumes behind the match in the original, so inserted text is never searched.
    // Replacing "aa" by "a" in "aaa" finds one match at 0, resumes at 2 and yields "aa" with a
    // count of 1.
    start = found + from.size();
    found = find(from, start);
  } while (found != npos);
  result.Base::append(data() + start, size() - start);
  // This string stays untouched up to here, so `from` and `to` may refer to it during the loop.
  TakeContents(result);
  return count;
}

void mirova_ustring::ToLower() {
  for (char16_t& unit : *this) unit = LowerUnit(unit);
}

void mirova_ustring::ToUpper() {
  for (char16_t& unit : *this) unit = UpperUnit(unit);
}

// --- numbers ----------------------------------------------------------------------------

bool mirova_ustring::IsDouble() const {
  const std::string text = ToUtf8();
  char* end = nullptr;
  strtod_l(text.c_str(), &end, ClassicLocale());
  return *end == '\0';
}

bool mirova_ustring::IsInteger() const {
  const std::string text = ToUtf8();
  char* end = nullptr;
  // Tests the form and not the range: strtol consumes all digits of a number that is too large, so
  // such a text passes, and ToInt saturates it.
  strtol_l(text.c_str(), &end, 10, ClassicLocale());
  return *end == '\0';
}

bool mirova_ustring::IsUnsigned() const {
  const std::string text = ToUtf8();
  char* end = nullptr;
  strtoul_l(text.c_str(), &end, 10, ClassicLocale());
  return *end == '\0';
}

// The temporary UTF-8 string lives until the end of the full expression, which covers the call.
// Trailing text is ignored, so "3.5kg" gives 3.5, and a text with no number gives 0.
double mirova_ustring::ToDouble() const { return strtod_l(ToUtf8().c_str(), nullptr, ClassicLocale()); }

float mirova_ustring::ToFloat() const { return static_cast<float>(ToDouble()); }

// The conversions read a 32-bit long: out-of-range values saturate.
int32_t mirova_ustring::ToInt() const {
  // Reading 64 bits and clamping afterwards gives the same result whatever the width of long:
  // "3000000000" becomes 2147483647.
  const long long value = strtoll_l(ToUtf8().c_str(), nullptr, 10, ClassicLocale());
  return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

// Inherits the signed range of ToInt: "-1" becomes 4294967295, and "3000000000" becomes
// 2147483647.
uint32_t mirova_ustring::ToLong() const { return static_cast<uint32_t>(ToInt()); }

// Does not check the units, so the caller must pass '0' to '9' only. A count of 0 gives 0, and
// large values wrap modulo 2^64.
uint64_t mirova_ustring::ParseDigits(const char16_t* digits, size_t count) noexcept {
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value * 10 + static_cast<uint64_t>(digits[i] - u'0');
  return value;
}

void mirova_ustring::AbbreviateMiddle(uint32_t count) {
  const size_type k = count;
  // The guard keeps the two ends from overlapping and the text from growing. With k = 2,
  // "abcdefgh" (8 units, at least 7) has its 4 middle units replaced and becomes "ab...gh".
  if (k == 0 || size() < 2 * k + 3) return;
  Base::replace(k, size() - 2 * k, u"...", 3);
}

size_t mirova_ustring::CopyTo(char16_t* buffer, size_t capacity, size_t count) const {
  const size_t n = std::min({size(), count, capacity});
  std::char_traits<char16_t>::copy(buffer, data(), n);
  return n;
}

// --- container members ---------------------------------------------------------------------

void mirova_ustring::CheckPosition(size_type position) const {
  // The position equal to the size is allowed, since inserting, erasing or slicing at the end is
  // valid; at() refuses it because no unit can be read there.
  if (position > size()) ThrowPosition();
}

void mirova_ustring::CheckGrowth(size_type added) const {
  // Written as a subtraction because size() + added could wrap around and pass the test.
  if (added > max_size() - size()) ThrowLength();
}

mirova_ustring::reference mirova_ustring::at(size_type index) {
  if (index >= size()) ThrowPosition();
  return (*this)[index];
}

mirova_ustring::const_reference mirova_ustring::at(size_type index) const {
  if (index >= size()) ThrowPosition();
  return (*this)[index];
}

mirova_ustring& mirova_ustring::append(const char16_t* units, size_type count) {
  CheckGrowth(count);
  Base::append(units, count);
  return *this;
}

mirova_ustring& mirova_ustring::append(const char16_t* units) { return append(units, UnitLength(units)); }

mirova_ustring& mirova_ustring::append(size_type count, char16_t unit) {
  CheckGrowth(count);
  Base::append(count, unit);
  return *this;
}

mirova_ustring& mirova_ustring::append(const Base& other, size_type position, size_type count) {
  if (position > other.size()) ThrowPosition();
  // The position test must come first, or the subtraction would wrap. Cutting the count to what is
  // left lets npos mean "up to the end".
  return append(other.data() + position, std::min(count, other.size() - position));
}

mirova_ustring& mirova_ustring::assign(const char16_t* units, size_type count) {
  // Compares with the full maximum, not the remaining room, because the old contents are replaced.
  if (count > max_size()) ThrowLength();
  Base::assign(units, count);
  return *this;
}

mirova_ustring& mirova_ustring::assign(size_type count, char16_t unit) {
  if (count > max_size()) ThrowLength();
  Base::assign(count, unit);
  return *this;
}

mirova_ustring& mirova_ustring::assign(const Base& other, size_type position, size_type count) {
  if (position > other.size()) ThrowPosition();
  return assign(other.data() + position, std::min(count, other.size() - position));
}

mirova_ustring& mirova_ustring::insert(size_type position, size_type count, char16_t unit) {
  CheckPosition(position);
  CheckGrowth(count);
  Base::insert(position, count, unit);
  return *this;
}

mirova_ustring& mirova_ustring::insert(size_type position, const char16_t* units, size_type count) {
  CheckPosition(position);
  CheckGrowth(count);
  Base::insert(position, units, count);
  return *this;
}

mirova_ustring& mirova_ustring::insert(size_type position, const char16_t* units) {
  return insert(position, units, UnitLength(units));
}

mirova_ustring& mirova_ustring::insert(size_type position, const Base& other) {
  return insert(position, other.data(), other.size());
}

mirova_ustring& mirova_ustring::insert(size_type position, const Base& other, size_type otherPosition,
                                       size_type count) {
  if (otherPosition > other.size()) ThrowPosition();
  return insert(position, other.data() + otherPosition, std::min(count, other.size() - otherPosition));
}

mirova_ustring& mirova_ustring::erase(size_type position, size_type count) {
  CheckPosition(position);
  Base::erase(position, count);
  return *this;
}

mirova_ustring& mirova_ustring::replace(size_type position, size_type count, const char16_t* units,
                                        size_type unitCount) {
  CheckPosition(position);
  // Cut to the units that really exist, so the next line sees the true net growth. With 10 units,
  // position 8 and count 5, two units go; putting in 6 grows the text by 4.
  count = std::min(count, size() - position);
  if (unitCount > count) CheckGrowth(unitCount - count);
  Base::replace(position, count, units, unitCount);
  return *this;
}

mirova_ustring& mirova_ustring::replace(size_type position, size_type count, const char16_t* units) {
  return replace(position, count, units, UnitLength(units));
}

mirova_ustring& mirova_ustring::replace(size_type position, size_type count, const Base& other) {
  return replace(position, count, other.data(), other.size());
}

mirova_ustring& mirova_ustring::replace(size_type position, size_type count, const Base& other,
                                        size_type otherPosition, size_type otherCount) {
  if (otherPosition > other.size()) ThrowPosition();
  return replace(position, count, other.data() + otherPosition,
                 std::min(otherCount, other.size() - otherPosition));
}

mirova_ustring& mirova_ustring::replace(size_type position, size_type count, size_type unitCount, char16_t unit) {
  CheckPosition(position);
  count = std::min(count, size() - position);
  if (unitCount > count) CheckGrowth(unitCount - count);
  Base::replace(position, count, unitCount, unit);
  return *this;
}

mirova_ustring mirova_ustring::substr(size_type position, size_type count) const {
  CheckPosition(position);
  return mirova_ustring(data() + position, std::min(count, size() - position));
}

int mirova_ustring::compare(size_type position, size_type count, const char16_t* units,
                            size_type unitCount) const {
  CheckPosition(position);
  // The cut count serves as the length of the part in the tie-break below. Comparing "abc" from 1
  // with npos against "bcd" leaves 2 units; both match, and 2 < 3 gives -1.
  count = std::min(count, size() - position);
  const int c = std::char_traits<char16_t>::compare(data() + position, units, std::min(count, unitCount));
  if (c != 0) return Sign(c);
  return count < unitCount ? -1 : (count > unitCount ? 1 : 0);
}

int mirova_ustring::compare(size_type position, size_type count, const Base& other) const {
  return compare(position, count, other.data(), other.size());
}

int mirova_ustring::compare(size_type position, size_type count, const Base& other, size_type otherPosition,
                            size_type otherCount) const {
  if (otherPosition > other.size()) ThrowPosition();
  return compare(position, count, other.data() + otherPosition, std::min(otherCount, other.size() - otherPosition));
}

mirova_ustring::size_type mirova_ustring::copy(char16_t* buffer, size_type count, size_type position) const {
  CheckPosition(position);
  return Base::copy(buffer, count, position);
}

void mirova_ustring::resize(size_type length, char16_t unit) {
  if (length > max_size()) ThrowLength();
  Base::resize(length, unit);
}

void mirova_ustring::reserve(size_type capacity) {
  if (capacity > max_size()) ThrowLength();
  Base::reserve(capacity);
}

// --- concatenation --------------------------------------------------------------------------

mirova_ustring operator+(const mirova_ustring& left, const mirova_ustring& right) {
  mirova_ustring result;
  // Reserving the sum allows both appends to work without a further allocation.
  result.reserve(left.size() + right.size());
  result.append(left).append(right);
  return result;
}

mirova_ustring operator+(mirova_ustring&& left, const mirova_ustring& right) {
  left.append(right);
  // `left` is a reference parameter, so the explicit move makes sure that its buffer passes to the
  // result and is not copied.
  return std::move(left);
}

// Null or malformed UTF-8 converts to the empty string, so the result is then just the left text.
mirova_ustring operator+(const mirova_ustring& left, const char* utf8) { return left + mirova_ustring(utf8); }

mirova_ustring operator+(mirova_ustring&& left, const char* utf8) { return std::move(left) + mirova_ustring(utf8); }

mirova_ustring operator+(const char* utf8, const mirova_ustring& right) { return mirova_ustring(utf8) + right; }

mirova_ustring operator+(const mirova_ustring& left, const char16_t* units) {
  mirova_ustring result(left);
  // This append measures the text up to its NUL, so `units` must not be null, unlike in the
  // overload that takes the pointer on the left and uses the constructor.
  result.append(units);
  return result;
}

mirova_ustring operator+(mirova_ustring&& left, const char16_t* units) {
  left.append(units);
  return std::move(left);
}

mirova_ustring operator+(const char16_t* units, const mirova_ustring& right) {
  mirova_ustring result(units);
  result.append(right);
  return result;
}

mirova_ustring operator+(const mirova_ustring& left, char16_t unit) {
  mirova_ustring result(left);
  result.push_back(unit);
  return result;
}

mirova_ustring operator+(mirova_ustring&& left, char16_t unit) {
  left.push_back(unit);
  return std::move(left);
}

}  // namespace mirova::utils
