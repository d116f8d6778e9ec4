/*
 * Models the state of edit, rich edit, list box, static and list view controls by answering their
 * window messages from plain fields. Handle is the entry point: it deals with the simple controls
 * itself and passes the list view range on to HandleListView, which fetches texts through
 * ItemText. The window text belongs to the caller, so `formats` has to be kept in step with it by
 * position, and the editing paths resize it before they cut or insert. Clicks and column drags
 * travel the other way, as notifications to the parent window.
 */
#include "ui/framework/control_state.h"

#include <algorithm>

#include "ui/framework/wnd.h"

namespace mirova::mfc {

namespace {

// A prefix match, so "RichEdit20W" and other names starting with "RichEdit" all qualify.
bool IsRichEdit(const std::string& className) { return className.rfind("RichEdit", 0) == 0; }

// A selection bound as the control reads it: -1 and anything past the end mean the end.
int ClampPosition(int position, size_t length) {
  // With a length of 5, both -1 and 9 become 5, while 5 itself stays: a position may stand just
  // behind the last unit.
  if (position < 0 || static_cast<size_t>(position) > length) return static_cast<int>(length);
  return position;
}

}  // namespace

int CopyToBuffer(const utils::mirova_ustring& text, char16_t* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  // One unit is reserved for the closing 0: "hello" into a capacity of 4 copies "hel" and answers
  // 3.
  const int count = std::min(static_cast<int>(text.size()), capacity - 1);
  std::copy_n(text.data(), count, buffer);
  buffer[count] = 0;
  return count;
}

// Gives each unit of the new text a default format and puts the caret at the start; `insertFormat`
// is kept.
void ControlState::TextReplaced(const utils::mirova_ustring& text) {
  formats.assign(text.size(), RichFormat{});
  selStart = selEnd = 0;
}

void ControlState::UserEdited(utils::mirova_ustring& text, int position, int removed, const utils::mirova_ustring& inserted) {
  // The text may have changed without its formats, so the sizes are matched first; otherwise the
  // erase and insert below could run outside the vector.
  formats.resize(text.size());
  const int a = ClampPosition(position, text.size());
  // A removal reaching past the end is cut: in "hello", position 3 with 9 removed gives the range
  // 3 to 5.
  const int b = ClampPosition(a + std::max(removed, 0), text.size());
  text.replace(a, b - a, inserted);
  formats.erase(formats.begin() + a, formats.begin() + b);
  RichFormat format = insertFormat;
  // This runs after the erase, so formats[0] in the other branch is the first surviving character
  // behind the removed stretch. `insertFormat` is used only when no character is left.
  if (a > 0) format = formats[a - 1];
  else if (!formats.empty()) format = formats[0];
  // Typing behind a link does not lengthen it, and typing inside one splits it into two links for
  // LinkAt.
  format.link = false;
  formats.insert(formats.begin() + a, inserted.size(), format);
  selStart = selEnd = a + static_cast<int>(inserted.size());
}

// Answers false, with `*result` untouched, for a message it does not take. Most cases go by the
// message number alone; the class name matters only for rich text formats and the list view range.
// `result` may be null.
bool ControlState::Handle(HWND self, const std::string& className, uint32_t style, utils::mirova_ustring& text,
                          uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  LRESULT r = 0;
  const auto index = static_cast<intptr_t>(wParam);
  // Worked out for every message, but only meaningful for the list box cases, where wParam is an
  // item index.
  const bool inList = index >= 0 && index < static_cast<intptr_t>(items.size());
  switch (message) {
    case EM_SETREADONLY: readOnly = wParam != 0; r = 1; break;
    case EM_GETREADONLY: r = readOnly || (style & ES_READONLY) != 0; break;
    case EM_SETTABSTOPS: {
      const int* stops = reinterpret_cast<const int*>(lParam);
      // A null array counts as no stops and clears the list.
      tabStops.assign(stops, stops + (stops != nullptr ? wParam : 0));
      r = 1;
      break;
    }
    case EM_FMTLINES: softBreaks = wParam != 0; r = wParam; break;
    // The old mask is read before it is overwritten, so the caller can restore it later.
    case EM_SETEVENTMASK: r = eventMask; eventMask = static_cast<uint32_t>(lParam); break;
    case EM_GETEVENTMASK: r = eventMask; break;
    case EM_SETSEL:
      // The bounds are stored as given and clamped only when used. A selection of 0 to -1
      // therefore covers the whole text, whatever its length is by then.
      selStart = static_cast<int>(static_cast<intptr_t>(wParam));
      selEnd = static_cast<int>(lParam);
      break;
    case EM_GETSEL: r = MAKELPARAM(ClampPosition(selStart, text.size()), ClampPosition(selEnd, text.size())); break;
    case EM_SETCHARFORMAT: {
      const auto* format = reinterpret_cast<const CHARFORMAT2*>(lParam);
      if (format == nullptr || !IsRichEdit(className)) return false;
      auto apply = [format](RichFormat& f) {
        // Only attributes named in the mask change: CFM_BOLD with no effects set clears bold and
        // leaves colour and link alone.
        if (format->dwMask & CFM_BOLD) f.bold = (format->dwEffects & CFE_BOLD) != 0;
        if (format->dwMask & CFM_COLOR) f.color = format->crTextColor;
        if (format->dwMask & CFM_LINK) f.link = (format->dwEffects & CFE_LINK) != 0;
      };
      // The insert format changes even when the selection is empty. Text can thus be appended in a
      // style by setting the selection to the end, then the format, then sending EM_REPLACESEL.
      apply(insertFormat);
      if (wParam & SCF_SELECTION) {
        int a = ClampPosition(selStart, text.size()), b = ClampPosition(selEnd, text.size());
        if (a > b) std::swap(a, b);
        formats.resize(text.size());
        for (int i = a; i < b; ++i) apply(formats[i]);
      }
      r = 1;
      break;
    }
    case EM_REPLACESEL: {
      const char16_t* units = reinterpret_cast<const char16_t*>(lParam);
      const utils::mirova_ustring insert(units != nullptr ? units : u"");
      int a = ClampPosition(selStart, text.size()), b = ClampPosition(selEnd, text.size());
      // The selection may have been set backwards; the replace and erase below need a <= b.
      if (a > b) std::swap(a, b);
      text.replace(a, b - a, insert);
      if (IsRichEdit(className)) {
        // The text is already replaced here, so its former length is worked out backwards.
        // Replacing units 1 to 3 of a 5-unit text with 4 units leaves 7, and 7 - 4 + 2 = 5.
        formats.resize(text.size() - insert.size() + (b - a));
        formats.erase(formats.begin() + a, formats.begin() + b);
        // Unlike UserEdited, inserted text takes `insertFormat` whole, including its link flag.
        formats.insert(formats.begin() + a, insert.size(), insertFormat);
      }
      // The caret ends behind the insertion, so repeated EM_REPLACESEL messages write one text
      // after another.
      selStart = selEnd = a + static_cast<int>(insert.size());
      break;
    }
    // Only the pointer is swapped; the previous one goes back to the caller and nothing is freed
    // here.
    case STM_SETIMAGE: r = reinterpret_cast<LRESULT>(bitmap); bitmap = reinterpret_cast<void*>(lParam); break;
    case STM_GETIMAGE: r = reinterpret_cast<LRESULT>(bitmap); break;
    case LB_ADDSTRING:
      items.push_back({reinterpret_cast<const char16_t*>(lParam), 0});
      r = static_cast<LRESULT>(items.size()) - 1;
      break;
    case LB_DELETESTRING:
      if (!inList) { r = LB_ERR; break; }
      items.erase(items.begin() + index);
      // The selection follows its item: with item 2 selected, deleting item 0 makes it 1, and
      // deleting item 2 itself clears it.
      if (selection == index) selection = -1;
      else if (selection > index) --selection;
      r = static_cast<LRESULT>(items.size());
      break;
    case LB_RESETCONTENT: items.clear(); selection = -1; break;
    case LB_SETCURSEL:
      // An index outside the list, -1 included, clears the selection and answers LB_ERR.
      selection = inList ? static_cast<int>(index) : -1;
      r = inList ? selection : LB_ERR;
      break;
    case LB_GETCURSEL: r = selection; break;
    case LB_GETCOUNT: r = static_cast<LRESULT>(items.size()); break;
    case LB_GETTEXT:
      if (!inList) { r = LB_ERR; break; }
      // The caller's buffer holds the whole text and its end (LB_GETTEXTLEN's contract).
      r = CopyToBuffer(items[index].text, reinterpret_cast<char16_t*>(lParam),
                       static_cast<int>(items[index].text.size()) + 1);
      break;
    case LB_GETITEMDATA: r = inList ? items[index].data : LB_ERR; break;
    case LB_SETITEMDATA:
      if (inList) items[index].data = lParam;
      r = inList ? 0 : LB_ERR;
      break;
    default:
      // Only a "SysListView32" control takes the range 0x1000 to 0x10FF. Within it, a message
      // HandleListView does not know still counts as handled, with result 0.
      if (className != "SysListView32" || message < 0x1000 || message >= 0x1100) return false;
      r = HandleListView(self, style, message, wParam, lParam);
      break;
  }
  if (result != nullptr) *result = r;
  return true;
}

// Fills the caller's buffer with one cell's text and answers 1, or 0 when the row does not exist.
// Ordinary lists read `rows`; with LVS_OWNERDATA the parent is asked through LVN_GETDISPINFO.
LRESULT ControlState::ItemText(HWND self, uint32_t style, LVITEM& item) const {
  if ((style & LVS_OWNERDATA) != 0) {
    if (item.iItem < 0 || item.iItem >= ownerDataCount) return 0;
    // The parent writes into the caller's buffer.
    NMLVDISPINFO info;
    // The copy shares the caller's buffer pointer, so a parent that writes in place fills that
    // buffer directly.
    info.item = item;
    info.item.mask = LVIF_TEXT;
    // Emptied beforehand so that a parent that writes nothing yields an empty text, not leftovers.
    if (info.item.pszText != nullptr && info.item.cchTextMax > 0) info.item.pszText[0] = 0;
    NotifyParent(self, info.hdr, LVN_GETDISPINFO);
    if (info.item.pszText != item.pszText) {
      // The parent pointed at text of its own: copy it, cut to the buffer.
      const char16_t* source = info.item.pszText != nullptr ? info.item.pszText : u"";
      CopyToBuffer(utils::mirova_ustring(source), item.pszText, item.cchTextMax);
    } else if (item.pszText != nullptr && item.cchTextMax > 0) {
      item.pszText[item.cchTextMax - 1] = 0;  // a parent that filled the buffer without an end
    }
    return 1;
  }
  if (item.iItem < 0 || item.iItem >= static_cast<int>(rows.size())) return 0;
  const Row& row = rows[item.iItem];
  const utils::mirova_ustring empty;
  // A row holds texts only up to the last sub-item set; a cell beyond that reads as empty and
  // still answers 1.
  const bool has = item.iSubItem >= 0 && item.iSubItem < static_cast<int>(row.texts.size());
  CopyToBuffer(has ? row.texts[item.iSubItem] : empty, item.pszText, item.cchTextMax);
  return 1;
}

LRESULT ControlState::HandleListView(HWND self, uint32_t style, uint32_t message, WPARAM wParam, LPARAM lParam) {
  const bool ownerData = (style & LVS_OWNERDATA) != 0;
  const auto index = static_cast<intptr_t>(wParam);
  switch (message) {
    case LVM_INSERTCOLUMN: {
      const auto* column = reinterpret_cast<const LVCOLUMN*>(lParam);
      if (column == nullptr || index < 0) return -1;
      // An index past the end appends: 9 with three columns gives 3, which is also the answer.
      const size_t at = std::min(static_cast<size_t>(index), columns.size());
      columns.insert(columns.begin() + at,
                     {column->pszText != nullptr ? column->pszText : u"", std::max(column->cx, 0), column->fmt});
      // Cell texts move along with their columns. A row too short to reach `at` needs no change,
      // since its missing cells read as empty.
      for (Row& row : rows)
        if (at > 0 && at <= row.texts.size()) row.texts.insert(row.texts.begin() + at, utils::mirova_ustring());
      return static_cast<LRESULT>(at);
    }
    case LVM_GETCOLUMNCOUNT: return static_cast<LRESULT>(columns.size());
    case LVM_GETCOLUMNWIDTH:
      return index >= 0 && index < static_cast<intptr_t>(columns.size()) ? columns[index].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (index < 0 || index >= static_cast<intptr_t>(columns.size())) return 0;
      columns[index].width = std::max(static_cast<int>(lParam), 0);
      return 1;
    case LVM_GETITEMCOUNT: return ownerData ? ownerDataCount : static_cast<LRESULT>(rows.size());
    case LVM_SETITEMCOUNT: ownerDataCount = std::max(static_cast<int>(index), 0); return 1;
    case LVM_INSERTITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (item == nullptr || ownerData) return -1;
      const size_t at = std::min(static_cast<size_t>(std::max(item->iItem, 0)), rows.size());
      Row row;
      // Each inserted row starts with one text, empty if none was given, so sub-item 0 exists from
      // the start.
      row.texts.emplace_back((item->mask & LVIF_TEXT) && item->pszText != nullptr ? item->pszText : u"");
      if (item->mask & LVIF_PARAM) row.data = item->lParam;
      rows.insert(rows.begin() + at, std::move(row));
      return static_cast<LRESULT>(at);
    }
    case LVM_SETITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (item == nullptr || item->iItem < 0 || item->iItem >= static_cast<int>(rows.size()) || item->iSubItem < 0)
        return 0;
      Row& row = rows[item->iItem];
      if (item->mask & LVIF_TEXT) {
        // Setting sub-item 3 on a row with one text grows it to four, with 1 and 2 left empty.
        if (row.texts.size() <= static_cast<size_t>(item->iSubItem)) row.texts.resize(item->iSubItem + 1);
        row.texts[item->iSubItem] = item->pszText != nullptr ? item->pszText : u"";
      }
      if (item->mask & LVIF_PARAM) row.data = item->lParam;
      return 1;
    }
    case LVM_GETITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (item == nullptr) return 0;
      // The value is looked up before the text, so a request for both fails without asking the
      // parent when `rows` has no such row.
      if (item->mask & LVIF_PARAM) {
        if (item->iItem < 0 || item->iItem >= static_cast<int>(rows.size())) return 0;
        item->lParam = rows[item->iItem].data;
      }
      return (item->mask & LVIF_TEXT) ? ItemText(self, style, *item) : 1;
    }
    case LVM_DELETEITEM:
      if (index < 0 || index >= static_cast<intptr_t>(rows.size())) return 0;
      rows.erase(rows.begin() + index);
      return 1;
    case LVM_DELETEALLITEMS:
      rows.clear();
      // The owner-data count is cleared too, so a list without rows of its own also reports empty.
      ownerDataCount = 0;
      return 1;
    case LVM_SORTITEMS: {
      auto compare = reinterpret_cast<PFNLVCOMPARE>(lParam);
      if (compare == nullptr || ownerData) return 0;
      const auto data = static_cast<LPARAM>(wParam);
      // `compare` sees the rows' data values, not their indexes or texts, and must give a
      // consistent order as std::stable_sort requires. Equal rows keep their order.
      std::stable_sort(rows.begin(), rows.end(),
                       [&](const Row& a, const Row& b) { return compare(a.data, b.data, data) < 0; });
      return 1;
    }
    default: return 0;
  }
}

// Starts a new run wherever the format changes; units without a stored format count as default.
// "abcd" with "bc" bold gives "a" at 0, "bc" at 1 and "d" at 3.
std::vector<RichRun> ControlState::Runs(const utils::mirova_ustring& text) const {
  std::vector<RichRun> runs;
  for (size_t i = 0; i < text.size(); ++i) {
    const RichFormat format = i < formats.size() ? formats[i] : RichFormat{};
    if (runs.empty() || !(runs.back().format == format)) runs.push_back({{}, format, static_cast<int>(i)});
    runs.back().text.push_back(text[i]);
  }
  return runs;
}

bool ControlState::LinkAt(int position, CHARRANGE* range) const {
  if (position < 0 || position >= static_cast<int>(formats.size()) || !formats[position].link) return false;
  // Widens to both sides while the link flag holds; `b` is exclusive. Links on units 2 to 4 give
  // {2, 5} for position 3. Two links that touch count as one.
  int a = position, b = position + 1;
  while (a > 0 && formats[a - 1].link) --a;
  while (b < static_cast<int>(formats.size()) && formats[b].link) ++b;
  if (range != nullptr) *range = {a, b};
  return true;
}

bool ControlState::ClickLink(HWND self, int position) const {
  ENLINK link;
  // LinkAt fills the notification's range as part of the test.
  if ((eventMask & ENM_LINK) == 0 || !LinkAt(position, &link.chrg)) return false;
  link.msg = WM_LBUTTONUP;
  NotifyParent(self, link.hdr, EN_LINK);
  return true;
}

void ControlState::ClickColumn(HWND self, int column) const {
  NMLISTVIEW info;
  info.iItem = -1;
  // A header click concerns no row, so the column travels in `iSubItem`.
  info.iSubItem = column;
  NotifyParent(self, info.hdr, LVN_COLUMNCLICK);
}

void ControlState::EndColumnTrack(HWND self, int column, int width) {
  if (column < 0 || column >= static_cast<int>(columns.size())) return;
  // Stored before the parent is told, so a parent that asks for the column's width while handling
  // the message gets the new one.
  columns[column].width = std::max(width, 0);
  HDITEM item{HDI_WIDTH, columns[column].width};
  NMHEADER info;
  info.iItem = column;
  info.pitem = &item;
  NMHDR& header = info.hdr;
  // Sent by hand because NotifyParent would fill in the list's own control id, whereas here the id
  // is 0. `info` and `item` live on the stack, so the parent must not keep pointers to them.
  CWnd* list = CWnd::FromHandle(self);
  CWnd* parent = list != nullptr ? list->GetParent() : nullptr;
  if (parent == nullptr) return;
  header.hwndFrom = self;
  header.idFrom = 0;
  header.code = HDN_ENDTRACK;
  parent->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace mirova::mfc
