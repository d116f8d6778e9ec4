/*
 * Forwards status-bar calls to the one registered object, which is the built-in one until SetUI
 * replaces it; the forwarding functions test the pointer, so SetUI(nullptr) simply silences them.
 */
#include "viewer/view/status_bar.h"

namespace StatusBar {
namespace {

// The local static is constructed on first use, so it exists when the pointer below is
// initialised.
UI* BuiltIn() {
  static UI builtIn;
  return &builtIn;
}

UI* g_statusBar = BuiltIn();

}  // namespace

void SetUI(UI* ui) { g_statusBar = ui; }

void ResetUI() { g_statusBar = BuiltIn(); }

UI* GetUI() { return g_statusBar; }

void Clear() {
  if (g_statusBar != nullptr) g_statusBar->Clear();
}

void SetPrompt(const mirova::utils::mirova_ustring& text) {
  if (g_statusBar != nullptr) g_statusBar->SetPrompt(text);
}

bool IsValueEnabled() { return g_statusBar != nullptr && g_statusBar->IsValueEnabled(); }

void EnableValue(bool enable) {
  if (g_statusBar != nullptr) g_statusBar->EnableValue(enable);
}

void SetValueLabel(const mirova::utils::mirova_ustring& text) {
  if (g_statusBar != nullptr) g_statusBar->SetValueLabel(text);
}

void SetValue(const mirova::utils::mirova_ustring& text, bool flag) {
  if (g_statusBar != nullptr) g_statusBar->SetValue(text, flag);
}

}  // namespace StatusBar
