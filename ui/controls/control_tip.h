// A control's tip: its tools' texts, whether it shows, its widest line and whether it stays above other windows.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "common/utils/ustring.h"
#include "ui/framework/win_types.h"

namespace mirova::mfc {
class CWnd;
}

namespace mirova::controls {

// The controls keep the tip's state here; a widget that shows tips listens
// through `changed` and shows the first tool's text while the tip is active.
class ControlTip {
 public:
  struct Tool {
    mfc::CRect rect;
    utils::mirova_ustring text;
  };

  // Once per owner; false when it already exists or there is no owner.
  bool Create(mfc::CWnd* owner);
  bool IsWindow() const { return owner_ != nullptr; }
  mfc::CWnd* GetOwner() const { return owner_; }

  void Activate(bool active);
  bool IsActive() const { return active_; }
  void SetMaxTipWidth(int width) { maxTipWidth_ = width; }
  int GetMaxTipWidth() const { return maxTipWidth_; }
  // Above other top-level windows, without moving or activating it.
  void SetTopmost(bool topmost) { topmost_ = topmost; }
  bool IsTopmost() const { return topmost_; }

  void AddTool(uint32_t id, const mfc::CRect& rect, const utils::mirova_ustring& text);
  int GetToolCount() const { return static_cast<int>(tools_.size()); }
  // Nothing for an unknown tool.
  void UpdateTipText(const utils::mirova_ustring& text, uint32_t id);
  // Empty for an unknown tool.
  utils::mirova_ustring GetText(uint32_t id) const;
  // The text a widget shows now: the first tool's while active, else empty.
  utils::mirova_ustring GetShownText() const;

  // Mouse messages that pass the owner; counted, as the widget's own tip
  // follows the pointer itself.
  void RelayEvent(const mfc::MSG& msg);
  int GetRelayedCount() const { return relayed_; }

  std::function<void()> changed;

 private:
  void Changed() {
    if (changed) changed();
  }

  mfc::CWnd* owner_ = nullptr;
  bool active_ = true;
  bool topmost_ = false;
  int maxTipWidth_ = -1;
  std::map<uint32_t, Tool> tools_;
  int relayed_ = 0;
};

}  // namespace mirova::controls
