/*
 * Carries the id of a panel header through a drag and drop and hands it to the helper of the tray
 * it is dropped on. StartHeaderDrag packs the id as prefixed UTF-16 text and runs the drag. The
 * drop target reads that text back through ReadHeaderDragData on every move, and again on the
 * drop, before it calls the helper. Zero means that no header was found, so a header with id 0
 * cannot be dropped.
 */
#include "viewer/ui/header_drag.h"

#include <limits>
#include <string>

#include "ui/framework/wnd.h"

namespace mirova::viewer {

namespace {

// Written by MakeHeaderDragPayload and required by ParseHeaderDragText, so both ends of a drag
// must agree on it.
constexpr char16_t kHeaderDragPrefix[] = u"DockingTrayHeader:";
// Our own payload is at most the prefix and eleven characters; foreign text
// beyond this many units cannot be one.
constexpr size_t kMaxHeaderDragUnits = 64;

}  // namespace

mfc::CLIPFORMAT GetHeaderDragFormat() {
  static const mfc::CLIPFORMAT format = mfc::RegisterClipboardFormat(u"Vellomar_DockingPane");
  return format;
}

// Each unit is stored low byte first, with a closing null. For id 1218 that is 18 units of prefix,
// 4 digits and the null: 23 units, or 46 bytes.
std::vector<uint8_t> MakeHeaderDragPayload(int headerId) {
  std::u16string text = kHeaderDragPrefix;
  for (char c : std::to_string(headerId)) text.push_back(static_cast<char16_t>(c));
  text.push_back(u'\0');
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// Returns 0 for null text, another prefix, no digits or a number outside 32 bits. The text need
// not end in a null, as units limits the reading. A prefix followed by "12x" gives 12.
int ParseHeaderDragText(const char16_t* text, size_t units) {
  if (text == nullptr) return 0;
  if (units > kMaxHeaderDragUnits) units = kMaxHeaderDragUnits;
  size_t length = 0;
  while (length < units && text[length] != u'\0') ++length;
  const std::u16string_view view(text, length);
  const std::u16string_view prefix(kHeaderDragPrefix);
  if (view.substr(0, prefix.size()) != prefix) return 0;
  std::u16string_view number = view.substr(prefix.size());
  // Read as a decimal integer: optional spaces and sign, then digits up to the first other character.
  size_t at = 0;
  while (at < number.size() && (number[at] == u' ' || number[at] == u'\t')) ++at;
  bool negative = false;
  if (at < number.size() && (number[at] == u'-' || number[at] == u'+')) negative = number[at++] == u'-';
  int64_t value = 0;
  bool digits = false;
  for (; at < number.size() && number[at] >= u'0' && number[at] <= u'9'; ++at) {
    digits = true;
    value = value * 10 + (number[at] - u'0');
    // Stops before the 64-bit value can overflow. 2147483648 is let through because its negative
    // is the smallest 32-bit integer; without a minus sign it is refused further down.
    if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return 0;
  }
  if (!digits) return 0;
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) return 0;
  return static_cast<int>(value);
}

// Writes 0 to headerId when it fails, so the caller's old value does not survive. Both pointers
// may be null.
bool ReadHeaderDragData(const mfc::COleDataObject* data, int* headerId) {
  int id = 0;
  const std::vector<uint8_t>* bytes = data != nullptr ? data->GetData(mfc::CF_UNICODETEXT) : nullptr;
  if (bytes != nullptr) {
    // Halving drops an odd last byte, and the cap avoids copying long foreign text.
    const size_t units = std::min(bytes->size() / 2, kMaxHeaderDragUnits);
    std::u16string text(units, u'\0');
    for (size_t k = 0; k < units; ++k) {
      text[k] = static_cast<char16_t>((*bytes)[2 * k] | ((*bytes)[2 * k + 1] << 8));
    }
    id = ParseHeaderDragText(text.data(), text.size());
  }
  if (headerId != nullptr) *headerId = id;
  return id != 0;
}

mfc::DROPEFFECT StartHeaderDrag(int headerId) {
  mfc::COleDataSource source;
  std::vector<uint8_t> payload = MakeHeaderDragPayload(headerId);
  // Under our own format for our trays, and as plain text so that the drop
  // side (which reads Unicode text) finds it through any window system.
  source.CacheData(GetHeaderDragFormat(), payload);
  // The payload is moved away here, so this must remain its last use.
  source.CacheData(mfc::CF_UNICODETEXT, std::move(payload));
  return source.DoDragDrop(mfc::DROPEFFECT_MOVE);
}

// Also false without a helper, which lets the callers use helper_ without a check of their own.
bool CDockingTrayDropTarget::IsTray(mfc::CWnd* window) const {
  return helper_ != nullptr && dynamic_cast<IDockingTrayWindow*>(window) != nullptr;
}

mfc::DROPEFFECT CDockingTrayDropTarget::OnDragEnter(mfc::CWnd* window, mfc::COleDataObject*, uint32_t keyState,
                                                    mfc::CPoint) {
  keyState_ = keyState;
  // Only the window is looked at on entry; the data is first checked in OnDragOver, which can
  // still refuse the drag.
  return IsTray(window) ? mfc::DROPEFFECT_MOVE : mfc::DROPEFFECT_NONE;
}

mfc::DROPEFFECT CDockingTrayDropTarget::OnDragOver(mfc::CWnd* window, mfc::COleDataObject* data, uint32_t,
                                                   mfc::CPoint point) {
  int headerId = 0;
  if (!IsTray(window) || !ReadHeaderDragData(data, &headerId)) return mfc::DROPEFFECT_NONE;
  helper_->DragOver(headerId, window, point);
  return mfc::DROPEFFECT_MOVE;
}

bool CDockingTrayDropTarget::OnDrop(mfc::CWnd* window, mfc::COleDataObject* data, mfc::DROPEFFECT,
                                    mfc::CPoint point) {
  int headerId = 0;
  // Reads the id again rather than relying on an earlier move.
  if (!IsTray(window) || !ReadHeaderDragData(data, &headerId)) return false;
  return helper_->Drop(headerId, window, point);
}

}  // namespace mirova::viewer
