/*
 * A picker that shows a date or time as text built from a format string and lets the keyboard step
 * one part at a time. Painting, GetText and stepping all work from the pieces Tokenize makes of
 * the format, and focusField_ counts the fields among them, not the literals. User changes go
 * through UserSetTime, which stores them with SetTime and then notifies the parent; SetTime alone
 * does not notify it. Before the window exists, SetTime and SetFormat only store their values, and
 * OnCreate calls both again.
 */
#include "ui/framework/date_time_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <cairo.h>

#include "ui/framework/controls.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/virtual_keys.h"

namespace mirova::mfc {

namespace {

enum class Field { kNone, kYear, kMonth, kDay, kHour24, kHour12, kMinute, kSecond, kAmPm };

struct Token {
  Field field = Field::kNone;
  utils::mirova_ustring literal;
};

// At each position the field names are tried first, and a character that starts none of them joins
// the current literal run. "MM/dd/yyyy" gives month, "/", day, "/", year. Matching is
// case-sensitive: "MM" is the month, "mm" the minute.
std::vector<Token> Tokenize(const utils::mirova_ustring& format) {
  static const struct {
    const char16_t* text;
    Field field;
  } kFields[] = {{u"yyyy", Field::kYear},   {u"MM", Field::kMonth},  {u"dd", Field::kDay},
                 {u"HH", Field::kHour24},   {u"hh", Field::kHour12}, {u"mm", Field::kMinute},
                 {u"ss", Field::kSecond},   {u"tt", Field::kAmPm}};
  std::vector<Token> tokens;
  for (size_t at = 0; at < format.size();) {
    bool matched = false;
    for (const auto& f : kFields) {
      const std::u16string_view text(f.text);
      if (format.compare(at, text.size(), text) == 0) {
        tokens.push_back({f.field, {}});
        at += text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (tokens.empty() || tokens.back().field != Field::kNone) tokens.push_back({});
    tokens.back().literal += format[at++];
  }
  return tokens;
}

std::vector<Field> Fields(const utils::mirova_ustring& format) {
  std::vector<Field> fields;
  for (const Token& token : Tokenize(format))
    if (token.field != Field::kNone) fields.push_back(token.field);
  return fields;
}

utils::mirova_ustring Padded(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return utils::mirova_ustring(text);
}

// Leap years follow the Gregorian rule: February has 29 days in 2000 but 28 in 1900. A month
// outside 1 to 12 gets 31, which keeps the table index in range.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 31;
}

utils::mirova_ustring FieldText(const SYSTEMTIME& st, Field field) {
  switch (field) {
    case Field::kNone: return {};
    case Field::kYear: return Padded(st.wYear, 4);
    case Field::kMonth: return Padded(st.wMonth, 2);
    case Field::kDay: return Padded(st.wDay, 2);
    case Field::kHour24: return Padded(st.wHour, 2);
    // Hours 0 and 12 both read 12 on a 12-hour clock, and 13 becomes 01.
    case Field::kHour12: return Padded(st.wHour % 12 == 0 ? 12 : st.wHour % 12, 2);
    case Field::kMinute: return Padded(st.wMinute, 2);
    case Field::kSecond: return Padded(st.wSecond, 2);
    case Field::kAmPm: return st.wHour < 12 ? u"AM" : u"PM";
  }
  return {};
}

// Steps within [low, high], wrapping.
int Wrap(int value, int delta, int low, int high) {
  const int span = high - low + 1;
  // In C++ % keeps the sign of a negative number, hence the added span. Month 1 stepped by -1
  // within 1..12 gives -1 % 12 = -1, then 11 after adding 12, and low + 11 is 12.
  return low + ((value - low + delta) % span + span) % span;
}

}  // namespace

bool CDateTimeCtrl::Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id) {
  return CreateControl("SysDateTimePick32", {}, style, rect, parent, id);
}

int CDateTimeCtrl::OnCreate(CREATESTRUCT* cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  // DTS_TIMEFORMAT has two bits, one of them DTS_UPDOWN, so the whole mask is compared and
  // DTS_UPDOWN alone stays a date picker. The clock's format replaces one set before creation;
  // otherwise the stored format is sent to the new window.
  if (cs != nullptr && (cs->style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT) SetFormat(u"HH:mm:ss");
  else SetFormat(format_);
  SetTime(fields_);
  return 0;
}

bool CDateTimeCtrl::SetTime(utils::Time time) {
  std::tm parts{};
  if (!time.IsValid() || utils::GetLocalTimeParts(time, &parts) == nullptr) return false;
  // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  SetTime(SYSTEMTIME{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                     parts.tm_sec});
  return true;
}

void CDateTimeCtrl::SetTime(const SYSTEMTIME& fields) {
  fields_ = fields;
  if (m_hWnd == nullptr) return;
  SendMessage(DTM_SETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&fields_));
  Invalidate();
}

void CDateTimeCtrl::SetFormat(const utils::mirova_ustring& format) {
  format_ = format;
  // The new format may have fewer fields, so the old index might no longer exist.
  focusField_ = 0;
  if (m_hWnd == nullptr) return;
  SendMessage(DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format_.c_str()));
  Invalidate();
}

utils::mirova_ustring CDateTimeCtrl::GetText() const {
  utils::mirova_ustring text;
  for (const Token& token : Tokenize(format_))
    text += token.field == Field::kNone ? token.literal : FieldText(fields_, token.field);
  return text;
}

void CDateTimeCtrl::UserSetTime(const SYSTEMTIME& fields) {
  if (fields == fields_) return;
  SetTime(fields);
  NotifyChange();
}

// Steps a copy, then hands it to UserSetTime, which ignores a result equal to the current fields.
// A wrapped field does not carry into the next: hour 23 stepped up is 0 on the same date.
void CDateTimeCtrl::UserStepField(int field, int delta) {
  const std::vector<Field> fields = Fields(format_);
  if (field < 0 || field >= static_cast<int>(fields.size()) || delta == 0) return;
  SYSTEMTIME next = fields_;
  switch (fields[field]) {
    case Field::kNone: break;
    case Field::kYear: next.wYear += delta; break;
    case Field::kMonth: next.wMonth = Wrap(next.wMonth, delta, 1, 12); break;
    case Field::kDay: next.wDay = Wrap(next.wDay, delta, 1, DaysInMonth(next.wYear, next.wMonth)); break;
    case Field::kHour24:
    case Field::kHour12: next.wHour = Wrap(next.wHour, delta, 0, 23); break;
    case Field::kMinute: next.wMinute = Wrap(next.wMinute, delta, 0, 59); break;
    case Field::kSecond: next.wSecond = Wrap(next.wSecond, delta, 0, 59); break;
    // The sign of delta does not matter: 12 hours either way swaps AM and PM, so 9 becomes 21 and
    // 21 becomes 9.
    case Field::kAmPm: next.wHour = (next.wHour + 12) % 24; break;
  }
  // A new month or year can leave a day that does not exist: January 31 stepped up a month becomes
  // February 28, or 29 in a leap year.
  next.wDay = std::min(next.wDay, DaysInMonth(next.wYear, next.wMonth));
  UserSetTime(next);
}

void CDateTimeCtrl::CloseUp() {
  if (GetParent() == nullptr) return;
  NMHDR header;
  NotifyParent(m_hWnd, header, DTN_CLOSEUP);
}

void CDateTimeCtrl::NotifyChange() {
  if (GetParent() == nullptr) return;
  NMDATETIMECHANGE change;
  change.st = fields_;
  NotifyParent(m_hWnd, change.hdr, DTN_DATETIMECHANGE);
}

void CDateTimeCtrl::OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) {
  const int count = static_cast<int>(Fields(format_).size());
  switch (key) {
    // With no fields in the format, Wrap would divide by a span of zero, so the index rests at 0.
    case VK_LEFT: focusField_ = count > 0 ? Wrap(focusField_, -1, 0, count - 1) : 0; break;
    case VK_RIGHT: focusField_ = count > 0 ? Wrap(focusField_, 1, 0, count - 1) : 0; break;
    case VK_UP: UserStepField(focusField_, 1); break;
    case VK_DOWN: UserStepField(focusField_, -1); break;
    default: CWnd::OnKeyDown(key, repeatCount, flags); return;
  }
  Invalidate();
}

void CDateTimeCtrl::OnLButtonDown(uint32_t flags, CPoint point) {
  SetFocus();
  CWnd::OnLButtonDown(flags, point);
}

void CDateTimeCtrl::OnPaint() {
  IWindowBackend* backend = AfxGetWindowBackend();
  auto* cr = static_cast<cairo_t*>(backend != nullptr ? backend->GetPaintContext(m_hWnd) : nullptr);
  // Done before the null check, so the paint request is settled even when there is no cairo
  // context to draw on.
  ValidateRect(nullptr);
  if (cr == nullptr) return;
  CRect client;
  GetClientRect(&client);
  cairo_save(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
  cairo_set_line_width(cr, 1.0);
  // The half-unit offsets centre the thin line on a pixel row, which keeps it sharp.
  cairo_rectangle(cr, 0.5, 0.5, client.Width() - 1.0, client.Height() - 1.0);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, std::max(8.0, client.Height() * 0.6));
  const double grey = IsWindowEnabled() ? 0.0 : 0.55;
  double x = 3.0;
  const double baseline = client.Height() * 0.75;
  int field = 0;
  const bool focused = GetFocus() == this;
  for (const Token& token : Tokenize(format_)) {
    const std::string text = (token.field == Field::kNone ? token.literal : FieldText(fields_, token.field)).ToUtf8();
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The counter field skips literals as focusField_ does, so the highlight marks the field that
    // Up and Down step.
    if (token.field != Field::kNone && focused && field == focusField_) {
      cairo_set_source_rgb(cr, 0.2, 0.4, 0.8);
      cairo_rectangle(cr, x, 2, extents.x_advance, client.Height() - 4);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
    } else {
      cairo_set_source_rgb(cr, grey, grey, grey);
    }
    cairo_move_to(cr, x, baseline);
    cairo_show_text(cr, text.c_str());
    x += extents.x_advance;
    if (token.field != Field::kNone) ++field;
  }
  cairo_restore(cr);
}

}  // namespace mirova::mfc
