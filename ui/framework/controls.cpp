/*
 * Turns method calls on controls into window messages and reads the answers back. The classes add
 * no state of their own; everything lives with the window that receives the message, for which
 * ControlState is one model. Query lets const accessors send, while Index and Text pack arguments
 * into message parameters. In the other direction, the two notify functions report a control's
 * events to its parent.
 */
#include "ui/framework/controls.h"

namespace mirova::mfc {

// Packs the control id into the low word and `code` into the high word, with the handle in lParam.
// Without a window object or a parent, nothing is sent.
void NotifyParentCommand(HWND control, uint32_t code) {
  CWnd* window = CWnd::FromHandle(control);
  CWnd* parent = window != nullptr ? window->GetParent() : nullptr;
  if (parent == nullptr) return;
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(window->GetDlgCtrlID(), code), reinterpret_cast<LPARAM>(control));
}

// `header` is the first member of the larger notification structs, so the parent can look at the
// code and cast the pointer back to the whole struct. Whatever the parent writes there is visible
// to the caller afterwards. Answers 0 without a parent.
LRESULT NotifyParent(HWND control, NMHDR& header, uint32_t code) {
  CWnd* window = CWnd::FromHandle(control);
  CWnd* parent = window != nullptr ? window->GetParent() : nullptr;
  if (parent == nullptr) return 0;
  header.hwndFrom = control;
  header.idFrom = window->GetDlgCtrlID();
  header.code = code;
  return parent->SendMessage(WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

namespace {

// The controls are plain CWnd objects over their handle; the casts let a
// const accessor send a query.
LRESULT Query(const CWnd* control, uint32_t message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return const_cast<CWnd*>(control)->SendMessage(message, wParam, lParam);
}

// Widened through a signed type so that -1 arrives as -1 when the receiver casts back to intptr_t.
WPARAM Index(int index) { return static_cast<WPARAM>(static_cast<intptr_t>(index)); }
// A borrowed pointer: it is valid only while `text` lives, so a receiver that keeps the text has
// to copy it.
LPARAM Text(const utils::mirova_ustring& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

}  // namespace

int CButton::GetCheck() const { return static_cast<int>(Query(this, BM_GETCHECK)); }
void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }

bool CEdit::IsReadOnly() const { return Query(this, EM_GETREADONLY) != 0; }
void CEdit::SetReadOnly(bool readOnly) { SendMessage(EM_SETREADONLY, readOnly ? 1 : 0); }
void CEdit::SetLimitText(int count) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(count)); }
// An end of -1 means the end of the text, so SetSel(0, -1) selects everything.
void CEdit::SetSel(int start, int end) { SendMessage(EM_SETSEL, Index(start), end); }
// The 1 asks for an undoable edit in the platform's message; ControlState does not read it.
void CEdit::ReplaceSel(const utils::mirova_ustring& text) { SendMessage(EM_REPLACESEL, 1, Text(text)); }
bool CEdit::SetTabStops(const std::vector<int>& stops) {
  // The count goes in wParam and the array in lParam; an empty vector removes the stops.
  return SendMessage(EM_SETTABSTOPS, stops.size(), reinterpret_cast<LPARAM>(stops.data())) != 0;
}
void CEdit::FmtLines(bool softBreaks) { SendMessage(EM_FMTLINES, softBreaks ? 1 : 0); }

int CComboBox::AddString(const utils::mirova_ustring& text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, Text(text)));
}
int CComboBox::GetCount() const { return static_cast<int>(Query(this, CB_GETCOUNT)); }
int CComboBox::GetCurSel() const { return static_cast<int>(Query(this, CB_GETCURSEL)); }
int CComboBox::SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, Index(index))); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
utils::mirova_ustring CComboBox::GetLBText(int index) const {
  utils::mirova_ustring text;
  // This message takes a string object instead of a raw buffer, so no length has to be agreed
  // beforehand. If the receiver writes nothing, the answer is empty.
  Query(this, CB_GETLBTEXT, Index(index), reinterpret_cast<LPARAM>(&text));
  return text;
}

int CListBox::AddString(const utils::mirova_ustring& text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, Text(text)));
}
int CListBox::DeleteString(int index) { return static_cast<int>(SendMessage(LB_DELETESTRING, Index(index))); }
int CListBox::GetCount() const { return static_cast<int>(Query(this, LB_GETCOUNT)); }
int CListBox::GetCurSel() const { return static_cast<int>(Query(this, LB_GETCURSEL)); }
int CListBox::SetCurSel(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, Index(index))); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
utils::mirova_ustring CListBox::GetText(int index) const {
  // Long enough for any item: the control copies at most what it holds.
  std::u16string buffer(4096, u'\0');
  const auto count = Query(this, LB_GETTEXT, Index(index), reinterpret_cast<LPARAM>(buffer.data()));
  // LB_ERR is -1, so a bad index and an empty item both come back as an empty string.
  return count <= 0 ? utils::mirova_ustring() : utils::mirova_ustring(buffer.data(), static_cast<size_t>(count));
}
intptr_t CListBox::GetItemData(int index) const { return Query(this, LB_GETITEMDATA, Index(index)); }
int CListBox::SetItemData(int index, intptr_t data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, Index(index), data));
}

void* CStatic::SetBitmap(void* bitmap) {
  return reinterpret_cast<void*>(SendMessage(STM_SETIMAGE, 0, reinterpret_cast<LPARAM>(bitmap)));
}
void* CStatic::GetBitmap() const { return reinterpret_cast<void*>(Query(this, STM_GETIMAGE)); }

int CListCtrl::InsertColumn(int column, const utils::mirova_ustring& heading, int format, int width) {
  // The mask stays 0 because ControlState reads the column's fields without consulting it. A
  // negative width, such as the default -1, becomes 0.
  LVCOLUMN info{0, format, width < 0 ? 0 : width, heading.c_str()};
  return static_cast<int>(SendMessage(LVM_INSERTCOLUMN, Index(column), reinterpret_cast<LPARAM>(&info)));
}
int CListCtrl::GetColumnCount() const { return static_cast<int>(Query(this, LVM_GETCOLUMNCOUNT)); }
int CListCtrl::GetColumnWidth(int column) const { return static_cast<int>(Query(this, LVM_GETCOLUMNWIDTH, Index(column))); }
bool CListCtrl::SetColumnWidth(int column, int width) {
  return SendMessage(LVM_SETCOLUMNWIDTH, Index(column), width) != 0;
}
// Only the text is marked as given, so the row's value stays 0 until SetItemData. Answers the
// row's actual position, which is smaller than `item` when that lies past the end, or -1 on
// failure.
int CListCtrl::InsertItem(int item, const utils::mirova_ustring& text) {
  LVITEM info;
  info.mask = LVIF_TEXT;
  info.iItem = item;
  // LVITEM uses one pointer for setting and getting; the cast is needed for its type, and an
  // insert only reads through it.
  info.pszText = const_cast<char16_t*>(text.c_str());
  return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&info)));
}
// The row must already exist, but the sub-item need not: the row grows to reach it.
bool CListCtrl::SetItemText(int item, int subItem, const utils::mirova_ustring& text) {
  LVITEM info;
  info.mask = LVIF_TEXT;
  info.iItem = item;
  info.iSubItem = subItem;
  info.pszText = const_cast<char16_t*>(text.c_str());
  return SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}
utils::mirova_ustring CListCtrl::GetItemText(int item, int subItem) const {
  // Texts are cut to 1023 units plus the closing 0. For an owner-data list this call makes the
  // parent supply the text.
  std::u16string buffer(1024, u'\0');
  LVITEM info;
  info.mask = LVIF_TEXT;
  info.iItem = item;
  info.iSubItem = subItem;
  info.pszText = buffer.data();
  info.cchTextMax = static_cast<int>(buffer.size());
  if (Query(this, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info)) == 0) return {};
  // Built from c_str() so that it stops at the first 0 and leaves out the unused rest of the
  // buffer.
  return utils::mirova_ustring(buffer.c_str());
}
bool CListCtrl::SetItemData(int item, intptr_t data) {
  LVITEM info;
  info.mask = LVIF_PARAM;
  // With only LVIF_PARAM set, the row's texts stay as they are.
  info.iItem = item;
  info.lParam = data;
  return SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&info)) != 0;
}
intptr_t CListCtrl::GetItemData(int item) const {
  LVITEM info;
  info.mask = LVIF_PARAM;
  info.iItem = item;
  // A missing row answers 0, the same as a row whose value is 0.
  return Query(this, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info)) != 0 ? info.lParam : 0;
}
int CListCtrl::GetItemCount() const { return static_cast<int>(Query(this, LVM_GETITEMCOUNT)); }
bool CListCtrl::DeleteItem(int item) { return SendMessage(LVM_DELETEITEM, Index(item)) != 0; }
bool CListCtrl::DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != 0; }
// Meant for LVS_OWNERDATA lists; ControlState counts real rows otherwise.
void CListCtrl::SetItemCount(int count) { SendMessage(LVM_SETITEMCOUNT, Index(count)); }
// The rows' values are all that `compare` receives, so they should be set with SetItemData first.
// Answers false for a null `compare` or an owner-data list.
bool CListCtrl::SortItems(PFNLVCOMPARE compare, intptr_t data) {
  return SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)) != 0;
}

// Answers the previous mask. To add one event, pass GetEventMask() | ENM_LINK, since the new mask
// replaces the old one whole.
uint32_t CRichEditCtrl::SetEventMask(uint32_t mask) {
  return static_cast<uint32_t>(SendMessage(EM_SETEVENTMASK, 0, mask));
}
uint32_t CRichEditCtrl::GetEventMask() const { return static_cast<uint32_t>(Query(this, EM_GETEVENTMASK)); }
// Taken from the window text, as the rich edit has no separate length message here.
int CRichEditCtrl::GetTextLength() const { return GetWindowTextLength(); }
void CRichEditCtrl::SetSel(int start, int end) { SendMessage(EM_SETSEL, Index(start), end); }
// Also sets the format for text inserted next, so SetSel(-1, -1), this call and then ReplaceSel
// append a styled piece.
bool CRichEditCtrl::SetSelectionCharFormat(const CHARFORMAT2& format) {
  return SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format)) != 0;
}
void CRichEditCtrl::ReplaceSel(const utils::mirova_ustring& text) { SendMessage(EM_REPLACESEL, 1, Text(text)); }

}  // namespace mirova::mfc
