/*
 * Stores tools for each tool tip control and answers which text belongs to a point in a window.
 * Every control enters itself in a shared list on construction and leaves it on destruction;
 * AfxQueryToolTip walks that list through TextAt, then falls back to the hit test of the window or
 * one of its parents. Texts are either kept with the tool or requested by WM_NOTIFY at the moment
 * of the query, and both kinds are cut to the same length.
 */
#include "ui/framework/tool_tips.h"

#include <algorithm>

#include "ui/framework/control_state.h"
#include "ui/framework/messages.h"

namespace mirova::mfc {

namespace {

std::vector<CToolTipCtrl*>& ToolTipControls() {
  static std::vector<CToolTipCtrl*> controls;
  return controls;
}

utils::mirova_ustring CutTip(const utils::mirova_ustring& text) {
  return text.size() > static_cast<size_t>(kToolTipTextMax) ? text.substr(0, kToolTipTextMax) : text;
}

// Asks the tool's window for the text of a tool whose text is not kept.
utils::mirova_ustring AskToolText(HWND from, const TOOLINFO& tool) {
  // The tool may outlive the window that answers for it; the text is then empty, which callers
  // treat as no tip.
  CWnd* owner = CWnd::FromHandle(tool.hwnd);
  if (owner == nullptr) return {};
  NMTTDISPINFO info;
  info.hdr.hwndFrom = from;
  info.hdr.idFrom = tool.uId;
  info.hdr.code = TTN_NEEDTEXTW;
  info.uFlags = tool.uFlags;
  info.lParam = tool.lParam;
  owner->SendMessage(WM_NOTIFY, tool.uId, reinterpret_cast<LPARAM>(&info));
  // A handler's own pointer wins over the buffer. The callback marker is not a readable address,
  // so it must be ruled out before a string is built from it.
  if (info.lpszText != nullptr && info.lpszText != LPSTR_TEXTCALLBACKW) return utils::mirova_ustring(info.lpszText);
  // The buffer may lack its end when a handler filled it whole.
  const char16_t* end = std::find(std::begin(info.szText), std::end(info.szText), u'\0');
  return utils::mirova_ustring(info.szText, static_cast<size_t>(end - std::begin(info.szText)));
}

}  // namespace

void SetToolTipText(NMTTDISPINFO* info, const utils::mirova_ustring& text) {
  if (info == nullptr) return;
  CopyToBuffer(text, info->szText, static_cast<int>(std::size(info->szText)));
  info->lpszText = info->szText;
}

CToolTipCtrl::CToolTipCtrl() { ToolTipControls().push_back(this); }

CToolTipCtrl::~CToolTipCtrl() { std::erase(ToolTipControls(), this); }

bool CToolTipCtrl::Create(CWnd* parent, uint32_t style) {
  return CreateControl("tooltips_class32", {}, WS_POPUP | style, {}, parent, 0);
}

bool CToolTipCtrl::AddTool(CWnd* window, const char16_t* text, const CRect* rect, UINT_PTR toolId) {
  if (window == nullptr || window->m_hWnd == nullptr) return false;
  TOOLINFO info;
  info.lpszText = text;
  // Only a missing rectangle together with id 0 makes a window tool; a rectangle with id 0 is
  // still a rectangle tool.
  if (rect == nullptr && toolId == 0) {
    info.uFlags = TTF_IDISHWND;
    CWnd* parent = window->GetParent();
    info.hwnd = parent != nullptr ? parent->m_hWnd : window->m_hWnd;
    info.uId = reinterpret_cast<UINT_PTR>(window->m_hWnd);
  } else {
    info.hwnd = window->m_hWnd;
    info.uId = toolId;
    if (rect != nullptr) info.rect = *rect;
    else window->GetClientRect(&info.rect);
  }
  return AddTool(info);
}

bool CToolTipCtrl::AddTool(const TOOLINFO& info) {
  if (CWnd::FromHandle(info.hwnd) == nullptr) return false;
  Tool tool;
  tool.info = info;
  tool.callback = info.lpszText == LPSTR_TEXTCALLBACKW;
  if (!tool.callback && info.lpszText != nullptr) tool.text = utils::mirova_ustring(info.lpszText);
  // The text now lives in the tool's own string or is asked for later, so the caller's pointer is
  // not held on to. A null text that is not the callback marker leaves an empty string, and TextAt
  // passes over such a tool.
  tool.info.lpszText = nullptr;
  if (Tool* existing = FindTool(info.hwnd, info.uId)) *existing = tool;
  else tools_.push_back(tool);
  return true;
}

// Window tools are matched by the handle in uId and need toolId 0, since their hwnd names the
// window that hears the requests; rectangle tools are matched by hwnd and id. The pointer leads
// into tools_ and is good only until a tool is added or removed.
CToolTipCtrl::Tool* CToolTipCtrl::FindTool(HWND window, UINT_PTR toolId) {
  for (Tool& tool : tools_) {
    if ((tool.info.uFlags & TTF_IDISHWND) != 0 ? tool.info.uId == reinterpret_cast<UINT_PTR>(window) && toolId == 0
                                                : tool.info.hwnd == window && tool.info.uId == toolId)
      return &tool;
  }
  return nullptr;
}

void CToolTipCtrl::DelTool(CWnd* window, UINT_PTR toolId) {
  if (window == nullptr) return;
  // The vector is contiguous, so the distance from its first element is the index to erase.
  if (Tool* tool = FindTool(window->m_hWnd, toolId)) tools_.erase(tools_.begin() + (tool - tools_.data()));
}

void CToolTipCtrl::UpdateTipText(const utils::mirova_ustring& text, CWnd* window, UINT_PTR toolId) {
  if (window == nullptr) return;
  if (Tool* tool = FindTool(window->m_hWnd, toolId)) {
    tool->text = text;
    // Without this a tool that used to ask for its text would go on asking and ignore the one just
    // given.
    tool->callback = false;
  }
}

void CToolTipCtrl::GetText(utils::mirova_ustring& text, CWnd* window, UINT_PTR toolId) {
  const Tool* tool = window != nullptr ? FindTool(window->m_hWnd, toolId) : nullptr;
  text = tool != nullptr && !tool->callback ? tool->text : utils::mirova_ustring();
}

void CToolTipCtrl::SetToolRect(CWnd* window, UINT_PTR toolId, const CRect& rect) {
  if (window == nullptr) return;
  if (Tool* tool = FindTool(window->m_hWnd, toolId)) tool->info.rect = rect;
}

void CToolTipCtrl::Activate(bool activate) { active_ = activate; }

int CToolTipCtrl::SetMaxTipWidth(int width) {
  const int previous = maxWidth_;
  maxWidth_ = width;
  return previous;
}

bool CToolTipCtrl::TextAt(HWND window, CPoint client, utils::mirova_ustring* text) const {
  if (!active_) return false;
  for (const Tool& tool : tools_) {
    const bool windowTool = (tool.info.uFlags & TTF_IDISHWND) != 0;
    const bool hit = windowTool ? tool.info.uId == reinterpret_cast<UINT_PTR>(window)
                                : tool.info.hwnd == window && tool.info.rect.PtInRect(client);
    if (!hit) continue;
    const utils::mirova_ustring shown = CutTip(tool.callback ? AskToolText(m_hWnd, tool.info) : tool.text);
    // An empty answer does not end the search: a later tool covering the same point may still have
    // a text.
    if (shown.empty()) continue;
    if (text != nullptr) *text = shown;
    return true;
  }
  return false;
}

bool AfxQueryToolTip(HWND window, CPoint client, utils::mirova_ustring* text) {
  // A tip's text request may destroy tool tip controls: walk a copy, checking each is still there.
  const std::vector<CToolTipCtrl*> controls = ToolTipControls();
  for (CToolTipCtrl* control : controls) {
    // The pointer is only compared here, not followed, so the test also works for a control that
    // is already gone.
    if (std::find(ToolTipControls().begin(), ToolTipControls().end(), control) == ToolTipControls().end()) continue;
    if (control->TextAt(window, client, text)) return true;
  }
  CWnd* at = CWnd::FromHandle(window);
  CPoint point = client;
  for (; at != nullptr; at = at->GetParent()) {
    if (at->ToolTipsEnabled()) break;
    // The search climbs through child windows only; a popup or top-level window without tips
    // enabled ends it and does not borrow tips from its owner.
    if ((at->GetStyle() & WS_CHILD) == 0) return false;
    // The point is moved into the parent's client coordinates through the screen. For a child
    // whose client area starts at (10, 20) in its parent's, (5, 5) becomes (15, 25).
    at->ClientToScreen(&point);
    if (CWnd* parent = at->GetParent()) parent->ScreenToClient(&point);
  }
  if (at == nullptr) return false;
  TOOLINFO info;
  if (at->OnToolHitTest(point, &info) < 0) return false;
  utils::mirova_ustring shown;
  // No control is involved on this path, so the request carries a null sender.
  if (info.lpszText == LPSTR_TEXTCALLBACKW) shown = AskToolText(nullptr, info);
  else if (info.lpszText != nullptr) shown = utils::mirova_ustring(info.lpszText);
  shown = CutTip(shown);
  if (shown.empty()) return false;
  if (text != nullptr) *text = shown;
  return true;
}

}  // namespace mirova::mfc
