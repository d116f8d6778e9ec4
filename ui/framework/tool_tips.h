// Tool tips: tools over windows or their rectangles, texts given or asked for, and the text a window shows at a point.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

// WM_NOTIFY code asking the tool's window for a tip's text.
inline constexpr uint32_t TTN_NEEDTEXTW = static_cast<uint32_t>(-530);
inline constexpr uint32_t TTN_GETDISPINFOW = TTN_NEEDTEXTW;
// The narrow request, answered in UTF-8 (NMTTDISPINFOA).
inline constexpr uint32_t TTN_NEEDTEXTA = static_cast<uint32_t>(-520);

inline constexpr uint32_t TTF_IDISHWND = 0x0001;  // the tool is the window uId, not a rectangle of hwnd
inline constexpr uint32_t TTF_SUBCLASS = 0x0010;

// The text of a tool whose text is asked for when shown.
inline char16_t* const LPSTR_TEXTCALLBACKW = reinterpret_cast<char16_t*>(static_cast<intptr_t>(-1));

// A tip shows at most this many characters: the request's buffer less its end.
inline constexpr int kToolTipTextMax = 79;

struct TOOLINFO {
  uint32_t uFlags = 0;
  HWND hwnd = nullptr;  // the window that holds the tool and hears TTN_NEEDTEXTW
  UINT_PTR uId = 0;     // the tool's id, or its window with TTF_IDISHWND
  CRect rect;           // in hwnd's client coordinates, without TTF_IDISHWND
  const char16_t* lpszText = nullptr;  // the text, or LPSTR_TEXTCALLBACKW
  LPARAM lParam = 0;
};

// TTN_NEEDTEXTW's payload: the handler points lpszText at its text or fills szText.
struct NMTTDISPINFO {
  NMHDR hdr;
  char16_t* lpszText = nullptr;
  char16_t szText[80] = {};
  uint32_t uFlags = 0;
  LPARAM lParam = 0;
};

// TTN_NEEDTEXTA's payload; the narrow text of this platform is UTF-8.
struct NMTTDISPINFOA {
  NMHDR hdr;
  char* lpszText = nullptr;
  char szText[80] = {};
  uint32_t uFlags = 0;
  LPARAM lParam = 0;
};

// Fills the request's buffer with the text, cut to what the buffer holds.
void SetToolTipText(NMTTDISPINFO* info, const utils::mirova_ustring& text);

// A set of tools whose tips show while it is active. Its window is a hidden
// popup that only names the sender of TTN_NEEDTEXTW.
class CToolTipCtrl : public CWnd {
 public:
  CToolTipCtrl();
  ~CToolTipCtrl() override;

  bool Create(CWnd* parent, uint32_t style = 0);
  // Without a rectangle and id the tool is the window itself (its parent
  // hears the text requests); otherwise the rectangle of the window with the id.
  bool AddTool(CWnd* window, const char16_t* text = LPSTR_TEXTCALLBACKW, const CRect* rect = nullptr,
               UINT_PTR toolId = 0);
  bool AddTool(const TOOLINFO& info);
  void DelTool(CWnd* window, UINT_PTR toolId = 0);
  void UpdateTipText(const utils::mirova_ustring& text, CWnd* window, UINT_PTR toolId = 0);
  void SetToolRect(CWnd* window, UINT_PTR toolId, const CRect& rect);
  int GetToolCount() const { return static_cast<int>(tools_.size()); }
  void Activate(bool activate);
  bool IsActive() const { return active_; }
  // The window system shows tips from the pointer itself; kept for callers.
  void RelayEvent(MSG* msg) { (void)msg; }
  int SetMaxTipWidth(int width);
  int GetMaxTipWidth() const { return maxWidth_; }
  // The kept text of a tool; empty for an unknown tool or one whose text is asked for.
  void GetText(utils::mirova_ustring& text, CWnd* window, UINT_PTR toolId = 0);

  // The text of this control's tool at a client point of `window`; false when no tool is there.
  bool TextAt(HWND window, CPoint client, utils::mirova_ustring* text) const;

 private:
  struct Tool {
    TOOLINFO info;
    utils::mirova_ustring text;
    bool callback = false;
  };
  Tool* FindTool(HWND window, UINT_PTR toolId);
  std::vector<Tool> tools_;
  bool active_ = true;
  int maxWidth_ = -1;
};

// The tip a window shows at a client point: the tools of the active tool tip
// controls first, then the window or the nearest parent with EnableToolTips
// (its OnToolHitTest at the point in its own coordinates). The text asked for
// with TTN_NEEDTEXTW goes to the tool's window; at most kToolTipTextMax
// characters are kept. False when nothing there has a tip, or it is empty.
bool AfxQueryToolTip(HWND window, CPoint client, utils::mirova_ustring* text);

}  // namespace mirova::mfc
