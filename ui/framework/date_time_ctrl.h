// The date-and-time picker: calendar and clock fields shown in a format,
// stepped field by field; the parent hears each change the user makes and
// the close of the drop-down calendar.
#pragma once

#include <cstdint>

#include "common/utils/time.h"
#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

// Styles.
inline constexpr uint32_t DTS_UPDOWN = 0x0001;
// The clock with up-down fields; its format starts as "HH:mm:ss", a date's as "MM/dd/yyyy".
inline constexpr uint32_t DTS_TIMEFORMAT = 0x0009;
inline constexpr uint32_t DTS_RIGHTALIGN = 0x0020;

// Sent to the control itself as its fields or format change, for a backend
// that shows them in widgets of its own: lParam a const SYSTEMTIME*, or the
// format as a NUL-terminated const char16_t*.
inline constexpr uint32_t DTM_SETSYSTEMTIME = 0x1002;
inline constexpr uint32_t DTM_SETFORMATW = 0x1032;

// WM_NOTIFY codes.
inline constexpr uint32_t DTN_DATETIMECHANGE = static_cast<uint32_t>(-759);
inline constexpr uint32_t DTN_CLOSEUP = static_cast<uint32_t>(-753);

struct SYSTEMTIME {
  int wYear = 1970;
  int wMonth = 1;  // 1..12
  int wDay = 1;
  int wHour = 0;
  int wMinute = 0;
  int wSecond = 0;
  bool operator==(const SYSTEMTIME&) const = default;
};

struct NMDATETIMECHANGE {
  NMHDR hdr;
  uint32_t dwFlags = 0;  // 0: valid
  SYSTEMTIME st;
};

// The control keeps its fields itself, so it behaves alike on every
// backend; where pixels go through cairo it draws its text, the focused
// field marked. Left and Right move between the fields, Up and Down step
// the focused one. The format's fields: "yyyy", "MM", "dd", "HH" (24-hour), "hh"
// (12-hour), "mm", "ss" and "tt" (AM/PM); other characters show as they are.
class CDateTimeCtrl : public CWnd {
 public:
  // A picker window ("SysDateTimePick32").
  bool Create(uint32_t style, const CRect& rect, CWnd* parent, uint32_t id);

  // The time's local calendar fields; false (nothing changes) when it has none.
  bool SetTime(utils::Time time);
  void SetTime(const SYSTEMTIME& fields);
  SYSTEMTIME GetTime() const { return fields_; }
  void SetFormat(const utils::mirova_ustring& format);
  const utils::mirova_ustring& GetFormat() const { return format_; }
  // The fields as the format shows them.
  utils::mirova_ustring GetText() const;

  // What the user does, each followed by DTN_DATETIMECHANGE when the fields
  // changed: a new value from the calendar or the clock fields, a step of
  // one format field (index among the format's fields) up or down, wrapping
  // within the field's range.
  void UserSetTime(const SYSTEMTIME& fields);
  void UserStepField(int field, int delta);
  // The drop-down calendar closed: DTN_CLOSEUP.
  void CloseUp();
  int GetFocusField() const { return focusField_; }

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnKeyDown(uint32_t key, uint32_t repeatCount, uint32_t flags) override;
  void OnLButtonDown(uint32_t flags, CPoint point) override;
  void OnPaint() override;

 private:
  void NotifyChange();

  SYSTEMTIME fields_;
  utils::mirova_ustring format_ = u"MM/dd/yyyy";
  int focusField_ = 0;
};

}  // namespace mirova::mfc
