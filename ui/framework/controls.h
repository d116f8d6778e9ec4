// The common controls a dialog holds: thin classes that talk to their window through control messages.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/messages.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// Notifications in WM_COMMAND's high word (beside BN_CLICKED, CBN_SELCHANGE, EN_CHANGE).
inline constexpr uint32_t LBN_SELCHANGE = 1;
inline constexpr uint32_t EN_KILLFOCUS = 0x0200;

// WM_NOTIFY codes.
inline constexpr uint32_t LVN_COLUMNCLICK = static_cast<uint32_t>(-108);
inline constexpr uint32_t LVN_GETDISPINFO = static_cast<uint32_t>(-177);
inline constexpr uint32_t HDN_ENDTRACK = static_cast<uint32_t>(-327);
inline constexpr uint32_t EN_LINK = 0x070B;

// Styles.
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t CBS_DROPDOWNLIST = 0x0003;
inline constexpr uint32_t LVS_REPORT = 0x0001;
inline constexpr uint32_t LVS_OWNERDATA = 0x1000;
inline constexpr uint32_t SS_BITMAP = 0x000E;
inline constexpr uint32_t SS_ETCHEDHORZ = 0x0010;
// A static control that takes the pointer's clicks (links): without it the
// pointer goes through to the parent.
inline constexpr uint32_t SS_NOTIFY = 0x0100;

// Edit and rich edit messages.
inline constexpr uint32_t EM_GETSEL = 0x00B0;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_SCROLLCARET = 0x00B7;
inline constexpr uint32_t EM_REPLACESEL = 0x00C2;
inline constexpr uint32_t EM_SETREADONLY = 0x00CF;
inline constexpr uint32_t EM_GETREADONLY = 0x10CF;  // ours: the read-only state
inline constexpr uint32_t EM_SETTABSTOPS = 0x00CB;
inline constexpr uint32_t EM_FMTLINES = 0x00C8;
inline constexpr uint32_t EM_SETCHARFORMAT = 0x0444;
inline constexpr uint32_t EM_SETEVENTMASK = 0x0445;
inline constexpr uint32_t EM_GETEVENTMASK = 0x043B;
inline constexpr WPARAM SCF_SELECTION = 0x0001;
inline constexpr uint32_t ENM_LINK = 0x04000000;
inline constexpr uint32_t CFM_BOLD = 0x00000001;
inline constexpr uint32_t CFM_LINK = 0x00000020;
inline constexpr uint32_t CFM_COLOR = 0x40000000;
inline constexpr uint32_t CFE_BOLD = 0x0001;
inline constexpr uint32_t CFE_LINK = 0x0020;

// List box and combo box messages beyond those in messages.h.
inline constexpr uint32_t CB_GETLBTEXT = 0x0148;  // lParam: a mirova_ustring* that receives the item
inline constexpr uint32_t LB_ADDSTRING = 0x0180;
inline constexpr uint32_t LB_DELETESTRING = 0x0182;
inline constexpr uint32_t LB_RESETCONTENT = 0x0184;
inline constexpr uint32_t LB_SETCURSEL = 0x0186;
inline constexpr uint32_t LB_GETCURSEL = 0x0188;
inline constexpr uint32_t LB_GETTEXT = 0x0189;
inline constexpr uint32_t LB_GETCOUNT = 0x018B;
inline constexpr uint32_t LB_GETITEMDATA = 0x0199;
inline constexpr uint32_t LB_SETITEMDATA = 0x019A;
inline constexpr LRESULT LB_ERR = -1;

// List view messages.
inline constexpr uint32_t LVM_GETITEMCOUNT = 0x1004;
inline constexpr uint32_t LVM_DELETEITEM = 0x1008;
inline constexpr uint32_t LVM_DELETEALLITEMS = 0x1009;
inline constexpr uint32_t LVM_GETCOLUMNWIDTH = 0x101D;
inline constexpr uint32_t LVM_SETCOLUMNWIDTH = 0x101E;
inline constexpr uint32_t LVM_SETITEMCOUNT = 0x102F;
inline constexpr uint32_t LVM_SORTITEMS = 0x1030;
inline constexpr uint32_t LVM_GETITEM = 0x104B;
inline constexpr uint32_t LVM_SETITEM = 0x104C;
inline constexpr uint32_t LVM_INSERTITEM = 0x104D;
inline constexpr uint32_t LVM_INSERTCOLUMN = 0x1061;
inline constexpr uint32_t LVM_GETCOLUMNCOUNT = 0x10F0;  // ours: the header's item count

inline constexpr uint32_t LVIF_TEXT = 0x0001;
inline constexpr uint32_t LVIF_PARAM = 0x0004;

// Static control: the bitmap shown (an opaque handle of the caller's).
inline constexpr uint32_t STM_SETIMAGE = 0x0172;
inline constexpr uint32_t STM_GETIMAGE = 0x0173;

struct LVCOLUMN {
  uint32_t mask = 0;
  int fmt = 0;
  int cx = 0;
  const char16_t* pszText = nullptr;
};

struct LVITEM {
  uint32_t mask = 0;
  int iItem = 0;
  int iSubItem = 0;
  char16_t* pszText = nullptr;  // in: the text to set; out: a buffer of cchTextMax units
  int cchTextMax = 0;
  LPARAM lParam = 0;
};

struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1;
  int iSubItem = 0;
  LPARAM lParam = 0;
};

struct NMLVDISPINFO {
  NMHDR hdr;
  LVITEM item;
};

struct HDITEM {
  uint32_t mask = 0;
  int cxy = 0;
};
inline constexpr uint32_t HDI_WIDTH = 0x0001;

struct NMHEADER {
  NMHDR hdr;
  int iItem = 0;
  int iButton = 0;
  HDITEM* pitem = nullptr;
};

struct CHARRANGE {
  int32_t cpMin = 0;
  int32_t cpMax = 0;
};

struct ENLINK {
  NMHDR hdr;
  uint32_t msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

struct CHARFORMAT2 {
  uint32_t dwMask = 0;
  uint32_t dwEffects = 0;
  COLORREF crTextColor = 0;
};

using PFNLVCOMPARE = int (*)(LPARAM, LPARAM, LPARAM);

// Sends WM_COMMAND with the control's id and `code` to the control's parent.
void NotifyParentCommand(HWND control, uint32_t code);
// Sends WM_NOTIFY to the control's parent with the header filled in; answers the parent's result.
LRESULT NotifyParent(HWND control, NMHDR& header, uint32_t code);

class CButton : public CWnd {
 public:
  int GetCheck() const;
  void SetCheck(int check);
};

class CEdit : public CWnd {
 public:
  bool IsReadOnly() const;
  void SetReadOnly(bool readOnly = true);
  void SetLimitText(int count);
  void SetSel(int start, int end);
  void ReplaceSel(const utils::mirova_ustring& text);
  // Multi-line edits: tab stops in dialog units.
  bool SetTabStops(const std::vector<int>& stops);
  void FmtLines(bool softBreaks);
};

class CComboBox : public CWnd {
 public:
  int AddString(const utils::mirova_ustring& text);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void ResetContent();
  utils::mirova_ustring GetLBText(int index) const;
};

class CListBox : public CWnd {
 public:
  int AddString(const utils::mirova_ustring& text);
  int DeleteString(int index);
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  void ResetContent();
  utils::mirova_ustring GetText(int index) const;
  intptr_t GetItemData(int index) const;
  int SetItemData(int index, intptr_t data);
};

class CStatic : public CWnd {
 public:
  // The handle the control shows with SS_BITMAP; answers the previous one.
  void* SetBitmap(void* bitmap);
  void* GetBitmap() const;
};

// A report-view list: rows of sub-item texts with a value each; with
// LVS_OWNERDATA only a count, the parent answering LVN_GETDISPINFO for texts.
class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, const utils::mirova_ustring& heading, int format = 0, int width = -1);
  int GetColumnCount() const;
  int GetColumnWidth(int column) const;
  bool SetColumnWidth(int column, int width);
  int InsertItem(int item, const utils::mirova_ustring& text);
  bool SetItemText(int item, int subItem, const utils::mirova_ustring& text);
  utils::mirova_ustring GetItemText(int item, int subItem) const;
  bool SetItemData(int item, intptr_t data);
  intptr_t GetItemData(int item) const;
  int GetItemCount() const;
  bool DeleteItem(int item);
  bool DeleteAllItems();
  void SetItemCount(int count);
  // Orders the rows by `compare` (item data of two rows and `data`: < 0 puts the first first); a stable order.
  bool SortItems(PFNLVCOMPARE compare, intptr_t data);
};

// A rich text view made of runs; links tell the parent EN_LINK when the event mask has ENM_LINK.
class CRichEditCtrl : public CWnd {
 public:
  uint32_t SetEventMask(uint32_t mask);
  uint32_t GetEventMask() const;
  int GetTextLength() const;
  void SetSel(int start, int end);
  bool SetSelectionCharFormat(const CHARFORMAT2& format);
  void ReplaceSel(const utils::mirova_ustring& text);
};

}  // namespace mirova::mfc
