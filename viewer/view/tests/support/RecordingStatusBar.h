// A status bar for tests: the texts of the prompt pane (0), the value label
// pane (1301) and the value pane (1302), and the value box's enabled state,
// registered while it lives.
#pragma once

#include <map>

#include "common/utils/ustring.h"
#include "viewer/view/status_bar.h"

namespace mirova::testing {

class RecordingStatusBar : public StatusBar::UI {
 public:
  RecordingStatusBar() { StatusBar::SetUI(this); }
  ~RecordingStatusBar() override {
    if (StatusBar::GetUI() == this) StatusBar::ResetUI();
  }
  RecordingStatusBar(const RecordingStatusBar&) = delete;
  RecordingStatusBar& operator=(const RecordingStatusBar&) = delete;

  void Clear() override {
    ++clears;
    for (auto& [pane, text] : panes) text.clear();
  }
  void SetPrompt(const mirova::utils::mirova_ustring& text) override { panes[StatusBar::kPromptPane] = text; }
  bool IsValueEnabled() override { return valueEnabled; }
  void EnableValue(bool enable) override { valueEnabled = enable; }
  void SetValueLabel(const mirova::utils::mirova_ustring& text) override {
    panes[StatusBar::kValueLabelPane] = text;
  }
  void SetValue(const mirova::utils::mirova_ustring& text, bool /*flag*/) override {
    panes[StatusBar::kValuePane] = text;
  }

  const mirova::utils::mirova_ustring& Pane(int id) { return panes[id]; }

  std::map<int, mirova::utils::mirova_ustring> panes{
      {StatusBar::kPromptPane, {}}, {StatusBar::kValueLabelPane, {}}, {StatusBar::kValuePane, {}}};
  bool valueEnabled = false;
  int clears = 0;
};

}  // namespace mirova::testing
