// The status-bar hooks of tools, the tool stack and the main view: the
// prompt, the value label, the value text and the value box's enabled state,
// in front of the object the application registers. With none registered,
// or the built-in one, nothing happens and every question is answered false.
#pragma once

#include "common/utils/ustring.h"

namespace StatusBar {

// The panes a desktop status bar shows them in.
inline constexpr int kPromptPane = 0;
inline constexpr int kValueLabelPane = 1301;
inline constexpr int kValuePane = 1302;

class UI {
 public:
  virtual ~UI() = default;
  // Every pane's text becomes empty.
  virtual void Clear() {}
  virtual void SetPrompt(const mirova::utils::mirova_ustring& /*text*/) {}
  virtual bool IsValueEnabled() { return false; }
  virtual void EnableValue(bool /*enable*/) {}
  virtual void SetValueLabel(const mirova::utils::mirova_ustring& /*text*/) {}
  virtual void SetValue(const mirova::utils::mirova_ustring& /*text*/, bool /*flag*/) {}
};

// The registered object is owned by whoever registered it.
void SetUI(UI* ui);
// Registers the built-in object, which does nothing.
void ResetUI();
UI* GetUI();

void Clear();
void SetPrompt(const mirova::utils::mirova_ustring& text);
bool IsValueEnabled();
void EnableValue(bool enable);
void SetValueLabel(const mirova::utils::mirova_ustring& text);
void SetValue(const mirova::utils::mirova_ustring& text, bool flag);

}  // namespace StatusBar
