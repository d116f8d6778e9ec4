/*
 * Turns composite values into XML and back through the abstract writer and reader. Points,
 * vectors, transforms and unit settings become a child element whose attributes hold the numbers,
 * while dates, GUIDs and lists of float pairs are first made into one text and then stored as an
 * attribute or a leaf element. Readers mirror the writers, so attribute names, separators and
 * entry order must change on both sides together. No state is kept between calls: the position in
 * the document lives in the output or input, and a function that opens an element ends it before
 * it returns.
 */
#include "common/serialization/xml/xml_value_encodings.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_number_text.h"
#include "common/serialization/xml/xml_output.h"

namespace mirova {

using utils::mirova_ustring;

namespace {

// Serves points and vectors alike, since it needs nothing of T but an x and a y that
// WriteAttribute accepts.
template <class T>
void Write2d(IXMLOutput& output, const mirova_ustring& name, const T& value) {
  // Attributes go to whichever element is current, so carrying on after a failed open would put x
  // and y on the caller's element.
  if (!output.BeginElement(name)) return;
  output.WriteAttribute(u"x", value.x);
  output.WriteAttribute(u"y", value.y);
  output.EndElement(name);
}

template <class T>
void Write3d(IXMLOutput& output, const mirova_ustring& name, const T& value) {
  if (!output.BeginElement(name)) return;
  output.WriteAttribute(u"x", value.x);
  output.WriteAttribute(u"y", value.y);
  output.WriteAttribute(u"z", value.z);
  output.EndElement(name);
}

// The results of ReadAttribute are dropped, so the answer tells only whether the element was
// entered; a caller that needs a default puts it in value beforehand.
template <class T>
bool Read2d(IXMLInput& input, const mirova_ustring& name, T& value) {
  if (!input.BeginElement(name)) return false;
  input.ReadAttribute(u"x", value.x);
  input.ReadAttribute(u"y", value.y);
  input.EndElement(name);
  return true;
}

template <class T>
bool Read3d(IXMLInput& input, const mirova_ustring& name, T& value) {
  if (!input.BeginElement(name)) return false;
  input.ReadAttribute(u"x", value.x);
  input.ReadAttribute(u"y", value.y);
  input.ReadAttribute(u"z", value.z);
  input.EndElement(name);
  return true;
}

// Writer and reader both take the entry names from here, which keeps them equal. There is no zero
// padding: 3 gives "m3" and 12 gives "m12".
mirova_ustring EntryName(int index) { return mirova_ustring("m" + xmltext::FormatSigned(index)); }

// The calendar range the time conversions of the system represent.
constexpr int kLastYear = 3000;

// The Gregorian rule: 2024 and 2000 are leap years, 1900 and 2023 are not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must already be known to lie in 1 to 12, because it indexes the table directly.
// February gives 29 for 2024 and 28 for 2023.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Reads `minDigits` to `maxDigits` decimal digits at `at`.
bool ReadDigits(const std::string& text, size_t& at, size_t minDigits, size_t maxDigits, int& value) {
  // Digits taken stay consumed even when there are too few, and digits beyond maxDigits are left
  // for the next check: "20245-" with a maximum of 4 gives 2024 and stops at the 5. Callers ask
  // for at most 9 digits, which keeps the value within an int.
  size_t count = 0;
  value = 0;
  while (at < text.size() && count < maxDigits && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    ++count;
  }
  return count >= minDigits;
}

// Moves past the character only on a match, so it chains with ReadDigits over one shared position.
bool Expect(const std::string& text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

}  // namespace

void WriteXmlPoint2d(IXMLOutput& output, const mirova_ustring& name, const geometry::CPoint2d& point) {
  Write2d(output, name, point);
}
void WriteXmlPoint2d(IXMLOutput& output, const mirova_ustring& name, const geometry::CVector2d& vector) {
  Write2d(output, name, vector);
}
// A pair has first and second instead of x and y, so it cannot go through Write2d.
void WriteXmlPoint2f(IXMLOutput& output, const mirova_ustring& name, const XmlFloatPair& point) {
  if (!output.BeginElement(name)) return;
  output.WriteAttribute(u"x", point.first);
  output.WriteAttribute(u"y", point.second);
  output.EndElement(name);
}
void WriteXmlPoint3d(IXMLOutput& output, const mirova_ustring& name, const geometry::CPoint3d& point) {
  Write3d(output, name, point);
}
void WriteXmlPoint3d(IXMLOutput& output, const mirova_ustring& name, const geometry::CVector3d& vector) {
  Write3d(output, name, vector);
}
void WriteXmlPoint3d(IXMLOutput& output, const mirova_ustring& name, const geometry::CUnitVector3d& vector) {
  Write3d(output, name, vector);
}

void WriteXmlTransform(IXMLOutput& output, const mirova_ustring& name, const geometry::CTransform& transform) {
  if (!output.BeginElement(name)) return;
  double entries[16];
  transform.GetColumnMajor(entries);
  // Column-major order means that m0 to m3 are the first column and m4 starts the second.
  for (int i = 0; i < 16; ++i) output.WriteAttribute(EntryName(i), entries[i]);
  output.EndElement(name);
}

bool ReadXmlPoint2d(IXMLInput& input, const mirova_ustring& name, geometry::CPoint2d& point) {
  return Read2d(input, name, point);
}
bool ReadXmlPoint2d(IXMLInput& input, const mirova_ustring& name, geometry::CVector2d& vector) {
  return Read2d(input, name, vector);
}
bool ReadXmlPoint2f(IXMLInput& input, const mirova_ustring& name, XmlFloatPair& point) {
  if (!input.BeginElement(name)) return false;
  input.ReadAttribute(u"x", point.first);
  input.ReadAttribute(u"y", point.second);
  input.EndElement(name);
  return true;
}
bool ReadXmlPoint3d(IXMLInput& input, const mirova_ustring& name, geometry::CPoint3d& point) {
  return Read3d(input, name, point);
}
bool ReadXmlPoint3d(IXMLInput& input, const mirova_ustring& name, geometry::CVector3d& vector) {
  return Read3d(input, name, vector);
}

bool ReadXmlUnitVector3d(IXMLInput& input, const mirova_ustring& name, geometry::CUnitVector3d& vector) {
  // Seeded with the current direction, so a missing coordinate keeps its old value until all three
  // go to Set together. With (0, 0, 1) and only x="1" present, Set receives (1, 0, 1).
  geometry::CVector3d components(vector.x, vector.y, vector.z);
  if (!Read3d(input, name, components)) return false;
  vector.Set(components.x, components.y, components.z);
  return true;
}

bool ReadXmlTransform(IXMLInput& input, const mirova_ustring& name, geometry::CTransform& transform) {
  if (!input.BeginElement(name)) return false;
  double entries[16] = {};
  bool all = true;
  // The read stands before "&& all" so that it still runs after an earlier entry has failed; the
  // entries gather in a local array and reach the transform only as a full set.
  for (int i = 0; i < 16; ++i) all = input.ReadAttribute(EntryName(i), entries[i]) && all;
  if (all) transform.SetColumnMajor(entries);
  input.EndElement(name);
  return all;
}

mirova_ustring FormatXmlDateTime(utils::Time time, bool utc) {
  // The UTC fields are taken as they are rather than by shifting the instant
  // by the local offset, which is off by an hour near a daylight-saving change.
  std::tm fields{};
  // A null result means the time has no calendar fields; the empty text returned is the signal on
  // which the date writers skip their output.
  if ((utc ? utils::GetUtcTimeParts(time, &fields) : utils::GetLocalTimeParts(time, &fields)) == nullptr) {
    return mirova_ustring();
  }
  char text[64];
  // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 2 print as "2024-03".
  // "%4d" pads with spaces, not zeros: year 987 gives " 987", which ParseXmlDateTime accepts.
  std::snprintf(text, sizeof(text), utc ? "%4d-%02d-%02dT%02d:%02d:%02dZ" : "%4d-%02d-%02dT%02d:%02d:%02d",
                fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                fields.tm_sec);
  return mirova_ustring(text);
}

void WriteXmlDateAttribute(IXMLOutput& output, const mirova_ustring& name, utils::Time time, bool utc) {
  const mirova_ustring text = FormatXmlDateTime(time, utc);
  if (!text.empty()) output.WriteAttribute(name, text);
}

void WriteXmlDateElement(IXMLOutput& output, const mirova_ustring& name, utils::Time time, bool utc) {
  const mirova_ustring text = FormatXmlDateTime(time, utc);
  if (!text.empty()) output.WriteElement(name, text);
}

bool ParseXmlDateTime(const mirova_ustring& text, utils::Time& time) {
  const std::string utf8 = text.ToUtf8();
  size_t at = 0;
  // A year below 1000 is written padded with spaces.
  while (at < utf8.size() && at < 3 && utf8[at] == ' ') ++at;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The checks run left to right over the same position and stop at the first mismatch. Month and
  // day may have a single digit, so "2024-3-1" reads like "2024-03-01".
  if (!ReadDigits(utf8, at, 1, 4, year) || !Expect(utf8, at, '-') || !ReadDigits(utf8, at, 1, 2, month) ||
      !Expect(utf8, at, '-') || !ReadDigits(utf8, at, 1, 2, day)) {
    return false;
  }
  if (at < utf8.size() && utf8[at] == 'T') {
    ++at;
    if (!ReadDigits(utf8, at, 1, 2, hour) || !Expect(utf8, at, ':') || !ReadDigits(utf8, at, 1, 2, minute) ||
        !Expect(utf8, at, ':') || !ReadDigits(utf8, at, 1, 2, second)) {
      return false;
    }
    if (at < utf8.size() && utf8[at] == '.') {
      int ignored = 0;
      ++at;
      // The fraction is consumed in runs of up to 9 digits and dropped, so 05.999 seconds becomes
      // 5, not 6.
      while (at < utf8.size() && ReadDigits(utf8, at, 1, 9, ignored)) {
      }
    }
  }
  // The "Z" is looked for after a bare date as well, so "2024-03-01Z" is midnight UTC.
  const bool utc = at < utf8.size() && utf8[at] == 'Z';
  if (utc) ++at;
  // Whatever is left over rejects the text, including a numeric offset such as "+02:00".
  if (at != utf8.size()) return false;
  // Must come before the conversions, since timegm would carry an excess field over, turning 30
  // February into a day in March. The month is tested ahead of the day because DaysInMonth indexes
  // its table with it.
  if (year < 1 || year > kLastYear || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  utils::Time result;
  if (utc) {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    const std::time_t value = timegm(&fields);
    // timegm reports failure as -1, and this test also turns down UTC instants before 1970.
    if (value < 0) return false;
    result = utils::Time(static_cast<int64_t>(value));
  } else {
    // MakeTime is given the full year, unlike tm, but a month counted from 0.
    result = utils::MakeTime(year, month - 1, day, hour, minute, second, -1);
    if (!result.IsValid()) return false;
  }
  // The only assignment to the caller's time, reached when every check has passed.
  time = result;
  return true;
}

bool ReadXmlDateAttribute(IXMLInput& input, const mirova_ustring& name, utils::Time& time) {
  mirova_ustring text;
  return input.ReadDateAttribute(name, text) && ParseXmlDateTime(text, time);
}

bool ReadXmlDateElement(IXMLInput& input, const mirova_ustring& name, utils::Time& time) {
  mirova_ustring text;
  return input.ReadDateElement(name, text) && ParseXmlDateTime(text, time);
}

void WriteXmlGuidAttribute(IXMLOutput& output, const mirova_ustring& name, const utils::Guid& guid) {
  output.WriteAttribute(name, guid.ToString());
}

void WriteXmlGuidElement(IXMLOutput& output, const mirova_ustring& name, const utils::Guid& guid) {
  output.WriteElement(name, guid.ToString());
}

// An empty attribute is answered with false before Guid::Parse is asked.
bool ReadXmlGuidAttribute(IXMLInput& input, const mirova_ustring& name, utils::Guid& guid) {
  mirova_ustring text;
  return input.ReadAttribute(name, text) && !text.empty() && utils::Guid::Parse(text, guid);
}

bool ReadXmlGuidElement(IXMLInput& input, const mirova_ustring& name, utils::Guid& guid) {
  mirova_ustring text;
  return input.ReadElement(name, text) && !text.empty() && utils::Guid::Parse(text, guid);
}

void WriteXmlPoint2fList(IXMLOutput& output, const mirova_ustring& name, const std::vector<XmlFloatPair>& pairs) {
  std::string text;
  for (const XmlFloatPair& pair : pairs) {
    // The separator goes in front of every pair but the first, so the text has no trailing comma;
    // an empty list still writes its element, with an empty text.
    if (!text.empty()) text += ',';
    text += xmltext::FormatFloat7(pair.first) + "," + xmltext::FormatFloat7(pair.second);
  }
  output.WriteElement(name, mirova_ustring(text));
}

bool ReadXmlPoint2fList(IXMLInput& input, const mirova_ustring& name, std::vector<XmlFloatPair>& pairs) {
  mirova_ustring element;
  input.ReadElement(name, element);
  const std::string text = element.ToUtf8();
  size_t at = 0;
  while (at < text.size()) {
    // Every round takes two numbers. For "1,2,3,4" the pieces are "1,2" and "3,4"; for "1,2,3" the
    // second round finds no comma and answers false, with the pair (1, 2) already appended.
    const size_t first = text.find(',', at);
    if (first == std::string::npos) return false;
    size_t second = text.find(',', first + 1);
    if (second == std::string::npos) second = text.size();
    // Each pair is read as "%g,%g": a number that does not read stays 0.
    const std::string_view piece(text.data() + at, second - at);
    XmlFloatPair pair(0.0f, 0.0f);
    size_t consumed = 0;
    // As with scanf, the comma must follow the first number directly: "1 ,2" gives (1, 0), and
    // "a,2" gives (0, 0).
    if (xmltext::ParseFloat(piece, pair.first, consumed) && consumed < piece.size() && piece[consumed] == ',') {
      xmltext::ParseFloat(piece.substr(consumed + 1), pair.second);
    }
    pairs.push_back(pair);
    // For the last pair this lands one past the end of the text, which ends the loop.
    at = second + 1;
  }
  return true;
}

void WriteXmlUnitsFormat(IXMLOutput& output, const mirova_ustring& name, const utils::UnitsInfo& units) {
  // The attributes go out even when the element could not be opened, but
  // only an element this call opened is ended: ending one it did not open
  // would close the caller's element and misplace everything after it.
  const bool opened = output.BeginElement(name);
  output.WriteAttribute(u"format", units.GetFormat());
  output.WriteAttribute(u"unit", units.GetUnit());
  output.WriteAttribute(u"precision", units.GetPrecision());
  output.WriteAttribute(u"suppressUnitDisplay", units.GetSuppressUnitDisplay());
  output.WriteAttribute(u"suppressDashesDisplay", units.GetSuppressDashesDisplay());
  output.WriteAttribute(u"forceInchDisplay", units.GetForceInchDisplay());
  output.WriteAttribute(u"showFraction", units.GetShowFraction());
  output.WriteAttribute(u"suppressApproximateDisplay", units.GetSuppressApproximateDisplay());
  if (opened) output.EndElement(name);
}

bool ReadXmlUnitsFormat(IXMLInput& input, const mirova_ustring& name, utils::UnitsInfo& units) {
  if (!input.BeginElement(name)) return false;
  bool result = true;
  // One variable serves three attributes, so a setter may run only after its own read succeeded;
  // otherwise a missing "unit" would receive the value of "format".
  int number = 0;
  if (input.ReadAttribute(u"format", number)) {
    units.SetFormat(number);
  } else {
    result = false;
  }
  if (input.ReadAttribute(u"unit", number)) {
    units.SetUnit(number);
  } else {
    result = false;
  }
  if (input.ReadAttribute(u"precision", number)) {
    units.SetPrecision(number);
  } else {
    result = false;
  }
  bool flag = false;
  if (input.ReadAttribute(u"suppressUnitDisplay", flag)) {
    units.SetSuppressUnitDisplay(flag);
  } else {
    result = false;
  }
  // When the read fails, flag may still hold the previous attribute's value, so the fallback is a
  // literal true. The result is left alone, because this attribute is optional.
  units.SetSuppressDashesDisplay(input.ReadAttribute(u"suppressDashesDisplay", flag) ? flag : true);
  if (input.ReadAttribute(u"forceInchDisplay", flag)) {
    units.SetForceInchDisplay(flag);
  } else {
    result = false;
  }
  if (input.ReadAttribute(u"showFraction", flag)) {
    units.SetShowFraction(flag);
  } else {
    result = false;
  }
  units.SetSuppressApproximateDisplay(input.ReadAttribute(u"suppressApproximateDisplay", flag) ? flag : true);
  input.EndElement(name);
  return result;
}

bool IsBracketed(const mirova_ustring& text) {
  // The length test comes first because front and back need a character to look at. "[]" counts as
  // bracketed, a lone "[" does not.
  const mirova_ustring trimmed = text.Trimmed();
  return trimmed.size() >= 2 && trimmed.front() == u'[' && trimmed.back() == u']';
}

mirova_ustring AddBrackets(const mirova_ustring& text) {
  // Prevents a second pair of brackets when called twice. Such a text comes back with its outer
  // spaces, while " a " becomes "[a]".
  if (IsBracketed(text)) return text;
  return u"[" + text.Trimmed() + u"]";
}

mirova_ustring RemoveBrackets(const mirova_ustring& text) {
  if (!IsBracketed(text)) return text;
  const mirova_ustring trimmed = text.Trimmed();
  // Takes off one pair only and keeps the spaces inside it: "[[a]]" gives "[a]", and " [ a ] "
  // gives " a ".
  return trimmed.substr(1, trimmed.size() - 2);
}

}  // namespace mirova
