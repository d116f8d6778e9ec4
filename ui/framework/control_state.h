// What a control keeps without a toolkit: list rows, report columns, rich text runs; a backend's model of its controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/controls.h"

namespace mirova::mfc {

// The character format of a stretch of rich text.
struct RichFormat {
  bool bold = false;
  COLORREF color = 0;
  bool link = false;
  bool operator==(const RichFormat&) const = default;
};

struct RichRun {
  utils::mirova_ustring text;
  RichFormat format;
  int start = 0;  // character position of the run's first unit
};

// One control's state, answering the control messages of controls.h the way
// the control would. The window text stays with the backend and is passed in.
class ControlState {
 public:
  // Answers true when the message is a control message of this kind of
  // control ("EDIT", "LISTBOX", "STATIC", "SysListView32", "RichEdit20W"),
  // with its result.
  bool Handle(HWND self, const std::string& className, uint32_t style, utils::mirova_ustring& text, uint32_t message,
              WPARAM wParam, LPARAM lParam, LRESULT* result);
  // The text was replaced as a whole: rich text loses its formats.
  void TextReplaced(const utils::mirova_ustring& text);

  // The user edited rich text in place: `removed` units at `position` gave
  // way to `inserted`, which takes the format of the character before it
  // (after it at the start), never a link's. The caret ends after it.
  void UserEdited(utils::mirova_ustring& text, int position, int removed, const utils::mirova_ustring& inserted);

  // Rich text as runs of one format each, in order.
  std::vector<RichRun> Runs(const utils::mirova_ustring& text) const;
  // The link run holding the character, as a range; false when none does.
  bool LinkAt(int position, CHARRANGE* range) const;
  // A click on a link: one EN_LINK (with WM_LBUTTONUP) to the parent when the
  // event mask has ENM_LINK and the character is in a link. Answers whether it was sent.
  bool ClickLink(HWND self, int position) const;
  // A click on a report column's header: LVN_COLUMNCLICK.
  void ClickColumn(HWND self, int column) const;
  // The user finished dragging a column's edge: the new width, then HDN_ENDTRACK (from the header, id 0).
  void EndColumnTrack(HWND self, int column, int width);

  struct ListItem {
    utils::mirova_ustring text;
    intptr_t data = 0;
  };
  struct Column {
    utils::mirova_ustring heading;
    int width = 0;
    int format = 0;
  };
  struct Row {
    std::vector<utils::mirova_ustring> texts;  // by sub-item
    LPARAM data = 0;
  };

  std::vector<ListItem> items;  // list box
  int selection = -1;
  std::vector<Column> columns;
  std::vector<Row> rows;
  int ownerDataCount = 0;
  bool readOnly = false;
  std::vector<int> tabStops;  // dialog units
  bool softBreaks = false;
  void* bitmap = nullptr;
  uint32_t eventMask = 0;
  int selStart = 0;
  int selEnd = 0;
  RichFormat insertFormat;
  std::vector<RichFormat> formats;  // one per character of a rich edit's text

 private:
  LRESULT HandleListView(HWND self, uint32_t style, uint32_t message, WPARAM wParam, LPARAM lParam);
  LRESULT ItemText(HWND self, uint32_t style, LVITEM& item) const;
};

// Copies the text into a buffer of `capacity` units, cut to fit, always ending with 0; answers the units copied.
int CopyToBuffer(const utils::mirova_ustring& text, char16_t* buffer, int capacity);

}  // namespace mirova::mfc
