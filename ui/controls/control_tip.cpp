/*
 * Holds a control's tip texts and state without drawing anything. Create, Activate, AddTool and a
 * successful UpdateTipText call the listener, which can then read GetShownText again.
 */
#include "ui/controls/control_tip.h"

namespace mirova::controls {

bool ControlTip::Create(mfc::CWnd* owner) {
  // A second call fails and keeps the first owner.
  if (owner == nullptr || owner_ != nullptr) return false;
  owner_ = owner;
  Changed();
  return true;
}

void ControlTip::Activate(bool active) {
  active_ = active;
  Changed();
}

void ControlTip::AddTool(uint32_t id, const mfc::CRect& rect, const utils::mirova_ustring& text) {
  // An id already in use gets the new rectangle and text.
  tools_[id] = Tool{rect, text};
  Changed();
}

void ControlTip::UpdateTipText(const utils::mirova_ustring& text, uint32_t id) {
  auto found = tools_.find(id);
  if (found == tools_.end()) return;
  found->second.text = text;
  Changed();
}

utils::mirova_ustring ControlTip::GetText(uint32_t id) const {
  auto found = tools_.find(id);
  return found != tools_.end() ? found->second.text : utils::mirova_ustring();
}

utils::mirova_ustring ControlTip::GetShownText() const {
  if (!active_ || owner_ == nullptr || tools_.empty()) return {};
  // The map is ordered by id, so "first" means the lowest id: with tools 5 and 2 added in that
  // order, the text of 2 shows.
  return tools_.begin()->second.text;
}

void ControlTip::RelayEvent(const mfc::MSG&) { ++relayed_; }

}  // namespace mirova::controls
