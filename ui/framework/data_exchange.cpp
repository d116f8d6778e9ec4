/*
 * Copies values between a dialog's controls and variables, in the direction set by
 * m_bSaveAndValidate: true reads the controls, false fills them. Each DDX function first calls
 * PrepareCtrl or PrepareEditCtrl, which records the control's id, and leaves the value untouched
 * when the control does not exist. Fail and DDV_MaxChars use that recorded id, so a check belongs
 * straight after the DDX call for the same control. A rejected entry shows a message and then
 * leaves through the exception thrown by Fail.
 */
#include "ui/framework/data_exchange.h"

#include <charconv>
#include <cmath>
#include <string>

#include "common/utils/mfc/exceptions.h"
#include "common/utils/string_table.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {

std::string Trimmed(const utils::mirova_ustring& text) {
  std::string s = text.ToUtf8();
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// from_chars takes no leading plus sign, so one is skipped here. It stops at the first character
// it cannot use, so its end is compared with the end of the string: "+42" gives 42, while "12abc"
// stops after 12 and is refused, as is a number too large for T.
template <class T>
bool ParseWhole(const std::string& s, T& value) {
  if (s.empty()) return false;
  const char* begin = s.data();
  if (*begin == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, s.data() + s.size(), value);
  return error == std::errc() && end == s.data() + s.size();
}

// Fifteen digits hide binary rounding noise: 0.1 + 0.2 is shown as 0.3. Very large or small values
// get an exponent, which ParseWhole can read back.
std::string FormatDouble(double value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The localised text of the key with %1 and %2 filled in.
utils::mirova_ustring Prompt(const char* key, const std::string& first = {}, const std::string& second = {}) {
  utils::mirova_ustring text = utils::GetString(key);
  if (!first.empty()) text.Replace(u"%1", utils::mirova_ustring(first));
  if (!second.empty()) text.Replace(u"%2", utils::mirova_ustring(second));
  return text;
}

CWnd* Control(HWND handle) { return handle != nullptr ? CWnd::FromHandle(handle) : nullptr; }

}  // namespace

HWND CDataExchange::PrepareCtrl(uint32_t id) {
  m_idLastControl = id;
  m_bEditLastControl = false;
  CWnd* control = m_pDlgWnd != nullptr ? m_pDlgWnd->GetDlgItem(id) : nullptr;
  return control != nullptr ? control->m_hWnd : nullptr;
}

HWND CDataExchange::PrepareEditCtrl(uint32_t id) {
  HWND handle = PrepareCtrl(id);
  // PrepareCtrl clears this flag, so it has to be set after that call.
  m_bEditLastControl = true;
  return handle;
}

void CDataExchange::Fail() {
  // The focus moves only when saving, when there is an entry to correct. An id of 0 means no
  // control has been prepared.
  if (m_bSaveAndValidate && m_idLastControl != 0 && m_pDlgWnd != nullptr)
    if (CWnd* control = m_pDlgWnd->GetDlgItem(m_idLastControl)) control->SetFocus();
  AfxThrowUserException();
}

void DDX_Text(CDataExchange* dx, uint32_t id, utils::mirova_ustring& value) {
  CWnd* control = Control(dx->PrepareEditCtrl(id));
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) value = control->GetWindowText();
  else control->SetWindowText(value);
}

void DDX_Text(CDataExchange* dx, uint32_t id, int& value) {
  CWnd* control = Control(dx->PrepareEditCtrl(id));
  if (control == nullptr) return;
  if (!dx->m_bSaveAndValidate) {
    control->SetWindowText(utils::mirova_ustring(std::to_string(value)));
    return;
  }
  int parsed = 0;
  // Parsed into a local because Fail does not return: a bad entry leaves the old number in value.
  if (!ParseWhole(Trimmed(control->GetWindowText()), parsed)) {
    AfxMessageBox(Prompt("Please enter an integer."), MB_OK);
    dx->Fail();
  }
  value = parsed;
}

void DDX_Text(CDataExchange* dx, uint32_t id, double& value) {
  CWnd* control = Control(dx->PrepareEditCtrl(id));
  if (control == nullptr) return;
  if (!dx->m_bSaveAndValidate) {
    control->SetWindowText(utils::mirova_ustring(FormatDouble(value)));
    return;
  }
  double parsed = 0;
  // from_chars also accepts "inf" and "nan", which isfinite turns away.
  if (!ParseWhole(Trimmed(control->GetWindowText()), parsed) || !std::isfinite(parsed)) {
    AfxMessageBox(Prompt("Please enter a number."), MB_OK);
    dx->Fail();
  }
  value = parsed;
}

void DDX_Check(CDataExchange* dx, uint32_t id, int& value) {
  CWnd* control = Control(dx->PrepareCtrl(id));
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) value = static_cast<int>(control->SendMessage(BM_GETCHECK));
  else control->SendMessage(BM_SETCHECK, static_cast<WPARAM>(value));
}

// Walks the dialog's children in order, counting from the control with this id. Only radio buttons
// advance the index, so in a group of radio button, check box, radio button the last one has index
// 1. Loading sets or clears each button, so an index past the end leaves none checked.
void DDX_Radio(CDataExchange* dx, uint32_t id, int& value) {
  CWnd* first = Control(dx->PrepareCtrl(id));
  if (first == nullptr || dx->m_pDlgWnd == nullptr) return;
  const std::vector<CWnd*> children = dx->m_pDlgWnd->GetChildren();
  bool inGroup = false;
  int index = 0;
  if (dx->m_bSaveAndValidate) value = -1;
  for (CWnd* child : children) {
    if (child == first) inGroup = true;
    else if (inGroup && (child->GetStyle() & WS_GROUP) != 0) break;
    if (!inGroup) continue;
    const uint32_t kind = child->GetStyle() & BS_TYPEMASK;
    if (kind != BS_RADIOBUTTON && kind != BS_AUTORADIOBUTTON) continue;
    if (dx->m_bSaveAndValidate) {
      if (child->SendMessage(BM_GETCHECK) != 0) value = index;
    } else {
      child->SendMessage(BM_SETCHECK, index == value ? BST_CHECKED : BST_UNCHECKED);
    }
    ++index;
  }
}

void DDX_CBIndex(CDataExchange* dx, uint32_t id, int& value) {
  CWnd* control = Control(dx->PrepareCtrl(id));
  if (control == nullptr) return;
  if (dx->m_bSaveAndValidate) value = static_cast<int>(control->SendMessage(CB_GETCURSEL));
  else control->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<intptr_t>(value)));
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  AfxMessageBox(Prompt("Please enter an integer between %1 and %2.", std::to_string(minValue), std::to_string(maxValue)),
                MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minValue, double maxValue) {
  if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
  AfxMessageBox(Prompt("Please enter a number between %1 and %2.", FormatDouble(minValue), FormatDouble(maxValue)),
                MB_ICONEXCLAMATION);
  dx->Fail();
}

void DDV_MaxChars(CDataExchange* dx, const utils::mirova_ustring& value, int count) {
  if (!dx->m_bSaveAndValidate) {
    // This function takes no id of its own and limits the control prepared last.
    if (CWnd* control = dx->m_pDlgWnd != nullptr ? dx->m_pDlgWnd->GetDlgItem(dx->m_idLastControl) : nullptr)
      control->SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count));
    return;
  }
  if (static_cast<int64_t>(value.size()) <= count) return;
  AfxMessageBox(Prompt("Please enter no more than %1 characters.", std::to_string(count)), MB_ICONEXCLAMATION);
  dx->Fail();
}

}  // namespace mirova::mfc
