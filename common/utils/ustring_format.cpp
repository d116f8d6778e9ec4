// The printf-style formatter of mirova_ustring. It follows the wide printf
// conventions of the platform the system first ran on: %s is UTF-16 text, %S
// and %hs are 8-bit (here UTF-8) text, %c is one UTF-16 unit, and "%N$"
// picks the N-th argument. Numbers are printed by the C library in the
// classic locale.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/unicode_conversion.h"
#include "common/utils/ustring.h"

namespace mirova::utils {
namespace {

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kLongDouble, kSize, kWide };

struct Spec {
  int arg = -1;  // 0-based argument index
  bool left = false, plus = false, space = false, alternate = false, zero = false;
  int width = -1;
  int widthArg = -1;
  int precision = -1;
  int precisionArg = -1;
  Length length = Length::kNone;
  char16_t conversion = 0;
};

// A piece of the format: literal units, or one conversion.
struct Item {
  // Views the string given to Parse, so that string must outlive the Formatter and stay unchanged
  // until Render is done.
  std::u16string_view literal;
  std::optional<Spec> spec;
};

// How a va_list argument has to be fetched.
enum class Slot { kUnset, kInt, kLong, kLongLong, kDouble, kLongDouble, kPointer };

inline bool UstringFormatIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns 0 when there is no digit at i. The value is held at 2^30, so even a very long run of
// digits is consumed without overflowing.
int ReadNumber(std::u16string_view f, size_t& i) {
  long long value = 0;
  while (i < f.size() && UstringFormatIsDigit(f[i])) {
    value = std::min<long long>(value * 10 + (f[i] - u'0'), 1 << 30);
    ++i;
  }
  return static_cast<int>(value);
}

// Reads "N$" at i when present; returns the 0-based index or -1.
int ReadPosition(std::u16string_view f, size_t& i) {
  if (i >= f.size() || f[i] < u'1' || f[i] > u'9') return -1;
  // Reads ahead on a copy, so i moves only when the '$' is really there. In "%12d" the digits stay
  // unread and become the width; in "%2$d" i lands on the d and the result is 1.
  size_t j = i;
  const int n = ReadNumber(f, j);
  if (j >= f.size() || f[j] != u'$') return -1;
  i = j + 1;
  return n - 1;
}

// Parse runs once on a new object, since items_ and the counters are not reset. After it succeeds,
// Render can use typed arguments directly, while a va_list caller first asks ArgumentSlots which
// types to fetch.
class Formatter {
 public:
  // Splits the format; false for a format the formatter refuses.
  bool Parse(std::u16string_view f) {
    size_t literalStart = 0;
    size_t i = 0;
    while (i < f.size()) {
      if (f[i] != u'%') {
        ++i;
        continue;
      }
      if (i > literalStart) items_.push_back({f.substr(literalStart, i - literalStart), {}});
      ++i;
      // Only a directly repeated percent is an escape. It takes no argument and counts for neither
      // numbering style, so it fits a format of either kind.
      if (i < f.size() && f[i] == u'%') {
        items_.push_back({u"%", {}});
        literalStart = ++i;
        continue;
      }
      Spec spec;
      if (!ParseSpec(f, i, spec)) return false;
      items_.push_back({{}, spec});
      literalStart = i;
    }
    if (i > literalStart) items_.push_back({f.substr(literalStart, i - literalStart), {}});
    return true;
  }

  // The kind of every argument the format reads, for fetching from a va_list.
  bool ArgumentSlots(std::vector<Slot>& slots) const {
    slots.assign(static_cast<size_t>(argCount_), Slot::kUnset);
    auto use = [&](int index, Slot slot) {
      Slot& s = slots[static_cast<size_t>(index)];
      // One argument may serve several conversions if they fetch it alike: "%1$d %1$x" passes,
      // both reading an int, but "%1$d %1$s" is refused since the second needs a pointer.
      if (s != Slot::kUnset && s != slot) return false;
      s = slot;
      return true;
    };
    for (const Item& item : items_) {
      if (!item.spec) continue;
      const Spec& spec = *item.spec;
      if (spec.widthArg >= 0 && !use(spec.widthArg, Slot::kInt)) return false;
      if (spec.precisionArg >= 0 && !use(spec.precisionArg, Slot::kInt)) return false;
      if (!use(spec.arg, SlotOf(spec))) return false;
    }
    // Numbered arguments must not leave gaps: a skipped one could not be fetched.
    return std::find(slots.begin(), slots.end(), Slot::kUnset) == slots.end();
  }

  int ArgumentCount() const { return argCount_; }

  // Renders with typed arguments; nothing for a call the formatter refuses.
  std::optional<std::u16string> Render(const FormatArg* args, size_t count) const {
    // Spare arguments are ignored, but too few refuse the call. This check also keeps each index
    // used below inside args, because argCount_ is one more than the highest index.
    if (static_cast<size_t>(argCount_) > count) return std::nullopt;
    std::u16string out;
    for (const Item& item : items_) {
      if (!item.spec) {
        out.append(item.literal);
        continue;
      }
      Spec spec = *item.spec;
      if (spec.widthArg >= 0) {
        const FormatArg& w = args[spec.widthArg];
        if (w.kind != FormatArg::Kind::kSigned && w.kind != FormatArg::Kind::kUnsigned) return std::nullopt;
        long long value = static_cast<int>(w.i);
        // A negative '*' width means left alignment with the absolute value, so -8 becomes width 8
        // with left set. Negating as long long keeps the smallest int from overflowing.
        if (value < 0) {
          spec.left = true;
          value = -value;
        }
        spec.width = static_cast<int>(std::min<long long>(value, 1 << 30));
      }
      if (spec.precisionArg >= 0) {
        const FormatArg& p = args[spec.precisionArg];
        if (p.kind != FormatArg::Kind::kSigned && p.kind != FormatArg::Kind::kUnsigned) return std::nullopt;
        const int value = static_cast<int>(p.i);
        spec.precision = value < 0 ? -1 : value;
      }
      if (!RenderOne(spec, args[spec.arg], out)) return std::nullopt;
    }
    return out;
  }

 private:
  // Reads position, flags, width, precision, length and letter in that fixed order, moving i past
  // the conversion. On false, i and spec may be half updated, and Parse gives up on the whole
  // format.
  bool ParseSpec(std::u16string_view f, size_t& i, Spec& spec) {
    // A sequential conversion takes its argument after those of its '*'s.
    if (!Number(ReadPosition(f, i), spec.arg, /*deferred=*/true)) return false;
    for (; i < f.size(); ++i) {
      const char16_t c = f[i];
      if (c == u'-') spec.left = true;
      else if (c == u'+') spec.plus = true;
      else if (c == u' ') spec.space = true;
      else if (c == u'#') spec.alternate = true;
      else if (c == u'0') spec.zero = true;
      else break;
    }
    if (i < f.size() && f[i] == u'*') {
      ++i;
      if (!Number(ReadPosition(f, i), spec.widthArg, false)) return false;
    } else {
      if (i < f.size() && UstringFormatIsDigit(f[i])) spec.width = ReadNumber(f, i);
    }
    if (i < f.size() && f[i] == u'.') {
      ++i;
      if (i < f.size() && f[i] == u'*') {
        ++i;
        if (!Number(ReadPosition(f, i), spec.precisionArg, false)) return false;
      } else {
        spec.precision = ReadNumber(f, i);
      }
    }
    if (!ParseLength(f, i, spec.length)) return false;
    if (i >= f.size()) return false;
    spec.conversion = f[i++];
    if (std::u16string_view(u"diouxXfFeEgGaAcCsSpn").find(spec.conversion) == std::u16string_view::npos) return false;
    // Sequential conversions get their index only now. In "%*d" the star has already taken 0, so
    // the value is argument 1, the order in which printf callers pass them.
    if (spec.arg < 0) spec.arg = argCount_++;
    return true;
  }

  static bool ParseLength(std::u16string_view f, size_t& i, Length& length) {
    auto at = [&](size_t k) -> char16_t { return i + k < f.size() ? f[i + k] : u'\0'; };
    switch (at(0)) {
      case u'h':
        if (at(1) == u'h') {
          i += 2;
          length = Length::kChar;
        } else {
          i += 1;
          length = Length::kShort;
        }
        return true;
      case u'l':
        if (at(1) == u'l') {
          i += 2;
          length = Length::kLongLong;
        } else {
          i += 1;
          length = Length::kLong;
        }
        return true;
      case u'q':
      case u'j':
        i += 1;
        length = Length::kLongLong;
        return true;
      case u'L':
        i += 1;
        length = Length::kLongDouble;
        return true;
      case u'z':
      case u't':
        i += 1;
        length = Length::kSize;
        return true;
      case u'w':
        i += 1;
        length = Length::kWide;
        return true;
      case u'I':
        if (at(1) == u'6' && at(2) == u'4') {
          i += 3;
          length = Length::kLongLong;
        } else if (at(1) == u'3' && at(2) == u'2') {
          i += 3;
          length = Length::kNone;
        } else {
          i += 1;
          length = Length::kSize;
        }
        return true;
      default:
        return true;
    }
  }

  // Records a numbered ("N$") or sequential argument reference; a format
  // must use one style throughout.
  bool Number(int position, int& index, bool deferred) {
    // The first reference fixes the style. "%1$s %s" fails at its second conversion, where
    // numbered_ is already 1.
    if (position >= 0) {
      if (sequential_ > 0) return false;
      ++numbered_;
      index = position;
      argCount_ = std::max(argCount_, position + 1);
    } else {
      if (numbered_ > 0) return false;
      ++sequential_;
      index = deferred ? -1 : argCount_++;
    }
    return true;
  }

  // Follows the default promotions of variadic calls: char and short arrive as int and float as
  // double, so h and hh still mean kInt here. RenderOne cuts the value down later.
  static Slot SlotOf(const Spec& spec) {
    switch (spec.conversion) {
      case u'd': case u'i': case u'o': case u'u': case u'x': case u'X':
        if (spec.length == Length::kLong || spec.length == Length::kSize) return Slot::kLong;
        if (spec.length == Length::kLongLong) return Slot::kLongLong;
        return Slot::kInt;
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        return spec.length == Length::kLongDouble ? Slot::kLongDouble : Slot::kDouble;
      case u'c': case u'C':
        return Slot::kInt;
      default:  // s, S, p, n
        return Slot::kPointer;
    }
  }

  // The width is a minimum counted in UTF-16 units, and longer text is not cut. With width 5, "ab"
  // gets three spaces. The zero flag has no effect here; only PrintNumber passes it on.
  static void Pad(const Spec& spec, std::u16string_view body, std::u16string& out) {
    const size_t width = spec.width > 0 ? static_cast<size_t>(spec.width) : 0;
    const size_t fill = width > body.size() ? width - body.size() : 0;
    if (!spec.left) out.append(fill, u' ');
    out.append(body);
    if (spec.left) out.append(fill, u' ');
  }

  // printf of one number through the C library, then widened (the output is ASCII).
  template <class T>
  static void PrintNumber(const Spec& spec, const char* lengthText, T value, std::u16string& out) {
    // Rebuilds a narrow format from the parsed parts, with '*' values already turned into digits:
    // "%-*d" given 6 becomes "%-6lld". The lengthText and T must agree, or snprintf would read the
    // wrong type.
    std::string format = "%";
    if (spec.left) format += '-';
    if (spec.plus) format += '+';
    if (spec.space) format += ' ';
    if (spec.alternate) format += '#';
    if (spec.zero) format += '0';
    if (spec.width >= 0) format += std::to_string(spec.width);
    if (spec.precision >= 0) format += "." + std::to_string(spec.precision);
    format += lengthText;
    format += static_cast<char>(spec.conversion);
    char small[128];
    // snprintf returns the full length even when the buffer is too small, so the second call can
    // allocate exactly that plus the NUL.
    const int needed = std::snprintf(small, sizeof small, format.c_str(), value);
    if (needed < 0) return;
    if (static_cast<size_t>(needed) < sizeof small) {
      out.append(small, small + needed);
      return;
    }
    std::string large(static_cast<size_t>(needed) + 1, '\0');
    std::snprintf(large.data(), large.size(), format.c_str(), value);
    out.append(large.begin(), large.begin() + needed);
  }

  // False means the argument kind does not suit the conversion; Render then drops the whole
  // result, including text already added to out.
  static bool RenderOne(const Spec& spec, const FormatArg& arg, std::u16string& out) {
    using Kind = FormatArg::Kind;
    switch (spec.conversion) {
      case u'd':
      case u'i': {
        long long v;
        if (arg.kind == Kind::kSigned || arg.kind == Kind::kUnsigned) v = arg.i;
        else if (arg.kind == Kind::kDouble) v = static_cast<long long>(arg.d);
        else return false;
        // The value travels as long long, so it has to be cut to the size the format names: 300
        // under %hhd prints 44, which is 300 - 256.
        switch (spec.length) {
          case Length::kChar: v = static_cast<signed char>(v); break;
          case Length::kShort: v = static_cast<short>(v); break;
          case Length::kLong: case Length::kLongLong: case Length::kSize: break;
          default: v = static_cast<int>(v); break;
        }
        PrintNumber(spec, "ll", v, out);
        return true;
      }
      case u'o': case u'u': case u'x': case u'X': {
        unsigned long long v;
        if (arg.kind == Kind::kSigned || arg.kind == Kind::kUnsigned) v = arg.u;
        else if (arg.kind == Kind::kDouble) v = static_cast<unsigned long long>(static_cast<long long>(arg.d));
        else if (arg.kind == Kind::kPointer) v = reinterpret_cast<uintptr_t>(arg.pointer);
        else return false;
        switch (spec.length) {
          case Length::kChar: v = static_cast<unsigned char>(v); break;
          case Length::kShort: v = static_cast<unsigned short>(v); break;
          case Length::kLong: case Length::kLongLong: case Length::kSize: break;
          default: v = static_cast<unsigned>(v); break;
        }
        PrintNumber(spec, "ll", v, out);
        return true;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A': {
        double v;
        if (arg.kind == Kind::kDouble) v = arg.d;
        else if (arg.kind == Kind::kSigned) v = static_cast<double>(arg.i);
        else if (arg.kind == Kind::kUnsigned) v = static_cast<double>(arg.u);
        else return false;
        PrintNumber(spec, "", v, out);
        return true;
      }
      case u'c':
      case u'C': {
        if (arg.kind != Kind::kSigned && arg.kind != Kind::kUnsigned) return false;
        // The h, l and w prefixes override the letter: "%hc" is 8-bit, while "%lC" and "%wC" are
        // UTF-16.
        const bool narrow = spec.conversion == u'C' ? spec.length != Length::kLong && spec.length != Length::kWide
                                                    : spec.length == Length::kShort;
        const char16_t unit = narrow ? static_cast<char16_t>(static_cast<unsigned char>(arg.u))
                                     : static_cast<char16_t>(arg.u);
        Pad(spec, std::u16string_view(&unit, 1), out);
        return true;
      }
      case u's':
      case u'S': {
        const bool narrowByFormat = spec.conversion == u'S' ? spec.length != Length::kLong && spec.length != Length::kWide
                                                            : spec.length == Length::kShort;
        const char16_t* wide = nullptr;
        const char* narrow = nullptr;
        // Typed text brings its own encoding, whatever the letter says. Only a bare pointer relies
        // on the format, which is the case for each string fetched from a va_list.
        switch (arg.kind) {
          case Kind::kWideText: wide = arg.wide; break;
          case Kind::kNarrowText: narrow = arg.narrow; break;
          case Kind::kPointer:
            if (narrowByFormat) narrow = static_cast<const char*>(arg.pointer);
            else wide = static_cast<const char16_t*>(arg.pointer);
            break;
          case Kind::kSigned:
          case Kind::kUnsigned:
            // An integer zero stands for a null pointer and prints "(null)"; another integer is
            // refused rather than read as an address.
            if (arg.u != 0) return false;
            break;
          default: return false;
        }
        std::u16string_view text;
        mirova_ustring converted;
        if (wide != nullptr) {
          // Measures up to the NUL before the precision is applied, so wide text must be
          // terminated even under "%.3s".
          text = wide;
        } else if (narrow != nullptr) {
          converted = narrow;
          // Bytes that are not UTF-8 still show, one unit per byte.
          if (converted.empty() && *narrow != '\0') converted.AssignMultiByte(narrow);
          text = converted;
        } else {
          text = u"(null)";
        }
        // Counts UTF-16 units after any conversion, not input bytes, and also cuts the null text:
        // "%.3s" gives "(nu".
        if (spec.precision >= 0) text = text.substr(0, static_cast<size_t>(spec.precision));
        Pad(spec, text, out);
        return true;
      }
      case u'p':
        if (arg.kind != Kind::kPointer && arg.kind != Kind::kSigned && arg.kind != Kind::kUnsigned) return false;
        PrintNumber(spec, "", arg.pointer, out);
        return true;
      // The argument still takes its place in the count, so in "%n%d" the number printed is the
      // second argument.
      case u'n':
        // Writing through an argument is never done: a format is text, not a pointer store.
        return true;
      default:
        return false;
    }
  }

  std::vector<Item> items_;
  int argCount_ = 0;
  int numbered_ = 0;
  int sequential_ = 0;
};

// Numbers print in the classic locale on this thread only; the process locale
// is never switched.
class ClassicNumbers {
 public:
  ClassicNumbers() {
    // Created once and kept for the life of the process. Should newlocale fail, uselocale gets a
    // null handle, which changes nothing and just reports the current locale.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    previous_ = uselocale(classic);
  }
  // Restores the caller's locale on scope exit, also when Render throws.
  ~ClassicNumbers() { uselocale(previous_); }
  ClassicNumbers(const ClassicNumbers&) = delete;
  ClassicNumbers& operator=(const ClassicNumbers&) = delete;

 private:
  locale_t previous_;
};

// A refused call leaves an empty target, which a caller cannot tell from a format that rendered to
// nothing. Without a NUL, find gives npos and min picks the whole size.
void AssignFormatted(mirova_ustring& target, const std::optional<std::u16string>& text) {
  if (!text) {
    target.clear();
    return;
  }
  // As with a printed C string, a NUL unit ends the text.
  target.assign(text->data(), std::min(text->size(), text->find(u'\0')));
}

}  // namespace

// Typed arguments need no ArgumentSlots check, so "%2$s" alone works when two are given. The
// result is built apart from the target, which can therefore be its own format.
void mirova_ustring::FormatWithArgs(const mirova_ustring& positionalFormat, const FormatArg* args, size_t count) {
  Formatter formatter;
  if (!formatter.Parse(positionalFormat)) {
    clear();
    return;
  }
  const ClassicNumbers classic;
  AssignFormatted(*this, formatter.Render(args, count));
}

// The caller's real argument types must match what the format implies, as a va_list carries no
// types. After the call the caller must not read further from args, only end it with va_end.
void mirova_ustring::FormatWithArgList(const mirova_ustring& positionalFormat, va_list args) {
  Formatter formatter;
  std::vector<Slot> slots;
  if (!formatter.Parse(positionalFormat) || !formatter.ArgumentSlots(slots)) {
    clear();
    return;
  }
  std::vector<FormatArg> values(slots.size());
  // va_arg can only move forward, so values are fetched in index order, not format order: for
  // "%2$s %1$d" the int is read first and then the pointer.
  for (size_t i = 0; i < slots.size(); ++i) {
    FormatArg& v = values[i];
    switch (slots[i]) {
      case Slot::kInt: v.kind = FormatArg::Kind::kSigned; v.i = va_arg(args, int); break;
      case Slot::kLong: v.kind = FormatArg::Kind::kSigned; v.i = va_arg(args, long); break;
      case Slot::kLongLong: v.kind = FormatArg::Kind::kSigned; v.i = va_arg(args, long long); break;
      case Slot::kDouble: v.kind = FormatArg::Kind::kDouble; v.d = va_arg(args, double); break;
      case Slot::kLongDouble:
        v.kind = FormatArg::Kind::kDouble;
        v.d = static_cast<double>(va_arg(args, long double));
        break;
      case Slot::kPointer: v.kind = FormatArg::Kind::kPointer; v.pointer = va_arg(args, const void*); break;
      case Slot::kUnset: break;
    }
  }
  const ClassicNumbers classic;
  AssignFormatted(*this, formatter.Render(values.data(), values.size()));
}

void mirova_ustring::FormatV(const mirova_ustring& format, va_list args) {
  // An empty format leaves the target as it was, unlike a refused one, which clears it.
  if (format.empty()) return;
  FormatWithArgList(ConvertPositionalFormat(format), args);
}

// Turns message-style inserts into numbered printf ones: "%1!d!" becomes "%1$d", and "%1" before a
// space or at the end becomes "%1$s". Only one-digit numbers are recognised; "%12!d!" comes out
// unchanged.
mirova_ustring mirova_ustring::ConvertPositionalFormat(const mirova_ustring& format) {
  enum class State { kPlain, kAfterPercent, kAfterNumber, kInsideType };
  mirova_ustring out;
  out.reserve(format.size() + 8);
  State state = State::kPlain;
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    switch (state) {
      case State::kPlain:
        out.push_back(c);
        if (c == u'%') state = State::kAfterPercent;
        break;
      case State::kAfterPercent:
        out.push_back(c);
        // A second percent goes back to kPlain, so in "%%1 " the digit stays ordinary text.
        state = (c >= u'1' && c <= u'9') ? State::kAfterNumber : State::kPlain;
        break;
      case State::kAfterNumber:
        state = State::kPlain;
        if (c == u'!') {
          out.push_back(u'$');
          state = State::kInsideType;
        } else if (c == u' ') {
          out.Base::append(u"$s ");
        } else if (c == u'.') {
          // A digit after the dot marks a width and precision, so "%5.2f" is kept, while "%1." at
          // the end of a sentence becomes "%1$s.".
          const bool precisionFollows = i + 1 < format.size() && UstringFormatIsDigit(format[i + 1]);
          if (!precisionFollows) out.Base::append(u"$s");
          out.push_back(c);
        } else {
          out.push_back(c);
        }
        break;
      case State::kInsideType:
        // Both marks disappear and what lies between is copied as it stands: "%1!08.3f!" becomes
        // "%1$08.3f".
        if (c == u'!') {
          state = State::kPlain;
        } else {
          out.push_back(c);
        }
        break;
    }
  }
  if (state == State::kAfterNumber) out.Base::append(u"$s");
  return out;
}

// Removes one-digit positions, so "%1$s" becomes "%s". Arguments are then taken in order of
// appearance: "%2$s %1$s" becomes "%s %s" and no longer swaps them.
mirova_ustring mirova_ustring::StripPositionalFormat(const mirova_ustring& format) {
  enum class State { kPlain, kAfterPercent, kHeldDigit };
  mirova_ustring out;
  out.reserve(format.size());
  State state = State::kPlain;
  char16_t held = 0;
  for (const char16_t c : format) {
    switch (state) {
      case State::kPlain:
        out.push_back(c);
        if (c == u'%') state = State::kAfterPercent;
        break;
      case State::kAfterPercent:
        if (c >= u'1' && c <= u'9') {
          // The digit is held until the next unit shows what it was; "%5d" gets its 5 back as a
          // width.
          held = c;
          state = State::kHeldDigit;
        } else {
          out.push_back(c);
          state = State::kPlain;
        }
        break;
      case State::kHeldDigit:
        if (c != u'$') {
          out.push_back(held);
          out.push_back(c);
        }
        state = State::kPlain;
        break;
    }
  }
  if (state == State::kHeldDigit) out.push_back(held);
  return out;
}

// Exchanges the UTF-16 and 8-bit string conversions. The letter has to follow the percent or a
// one-digit "N$" directly, so "%s" and "%1$s" change but "%5s" and "%-s" do not.
mirova_ustring mirova_ustring::SwapStringConversions(const mirova_ustring& format) {
  enum class State { kPlain, kAfterPercent, kAfterDigit, kAfterDollar };
  auto swapped = [](char16_t c) { return c == u's' ? u'S' : (c == u'S' ? u's' : c); };
  mirova_ustring out;
  out.reserve(format.size());
  State state = State::kPlain;
  for (const char16_t c : format) {
    switch (state) {
      case State::kPlain:
        out.push_back(c);
        if (c == u'%') state = State::kAfterPercent;
        break;
      case State::kAfterPercent:
        if (c >= u'1' && c <= u'9') {
          out.push_back(c);
          state = State::kAfterDigit;
        } else {
          out.push_back(swapped(c));
          state = State::kPlain;
        }
        break;
      case State::kAfterDigit:
        out.push_back(c);
        state = c == u'$' ? State::kAfterDollar : State::kPlain;
        break;
      case State::kAfterDollar:
        out.push_back(swapped(c));
        state = State::kPlain;
        break;
    }
  }
  return out;
}

}  // namespace mirova::utils
