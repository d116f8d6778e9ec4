/*
 * Fills a tooltip request of either width from one text callback. The control id is worked out
 * first, then the callback is asked, and only a non-empty text is cut to fit and copied into the
 * record's own buffer, so the request holds no pointer to the local text.
 */
#include "ui/controls/tool_tip_request.h"

#include <cstring>
#include <string>

#include "ui/framework/messages.h"
#include "ui/framework/tool_tips.h"
#include "ui/framework/wnd.h"

namespace mirova::controls {

bool AnswerToolTipRequest(mfc::NMHDR* header, mfc::LRESULT* result,
                          const std::function<utils::mirova_ustring(uint32_t id)>& getText) {
  if (header == nullptr || (header->code != mfc::TTN_NEEDTEXTW && header->code != mfc::TTN_NEEDTEXTA)) return false;
  const bool wide = header->code == mfc::TTN_NEEDTEXTW;
  // uFlags lies behind the text buffer, whose size differs between the two records, so it must be
  // read through the matching type.
  const uint32_t flags = wide ? reinterpret_cast<mfc::NMTTDISPINFO*>(header)->uFlags
                              : reinterpret_cast<mfc::NMTTDISPINFOA*>(header)->uFlags;
  uint32_t id = static_cast<uint32_t>(header->idFrom);
  if ((flags & mfc::TTF_IDISHWND) != 0) {
    const mfc::CWnd* tool = mfc::CWnd::FromHandle(reinterpret_cast<mfc::HWND>(header->idFrom));
    // A handle without a window object gives id 0, which still goes to getText.
    id = tool != nullptr ? tool->GetDlgCtrlID() : 0;
  }
  const utils::mirova_ustring text = getText ? getText(id) : utils::mirova_ustring();
  if (text.empty()) return false;
  if (wide) {
    auto* request = reinterpret_cast<mfc::NMTTDISPINFO*>(header);
    constexpr size_t kMax = sizeof(request->szText) / sizeof(request->szText[0]) - 1;
    // With an 80-unit buffer kMax is 79; if unit 78 of a longer text opens a pair, only 78 units
    // are copied.
    size_t count = std::min(text.size(), kMax);
    // A surrogate pair is kept whole or left out.
    if (count == kMax && count < text.size() && text[count - 1] >= 0xD800 && text[count - 1] <= 0xDBFF) --count;
    std::memcpy(request->szText, text.data(), count * sizeof(char16_t));
    request->szText[count] = 0;
  } else {
    auto* request = reinterpret_cast<mfc::NMTTDISPINFOA*>(header);
    const std::string utf8 = text.ToUtf8();
    constexpr size_t kMax = sizeof(request->szText) - 1;
    // If a three-byte character starts at byte 78, the cut at 79 moves back to 78.
    size_t count = std::min(utf8.size(), kMax);
    // Back off to the start of a UTF-8 sequence when the cut falls inside one.
    if (count < utf8.size())
      while (count > 0 && (static_cast<unsigned char>(utf8[count]) & 0xC0) == 0x80) --count;
    std::memcpy(request->szText, utf8.data(), count);
    request->szText[count] = 0;
  }
  if (result != nullptr) *result = 0;
  return true;
}

}  // namespace mirova::controls
