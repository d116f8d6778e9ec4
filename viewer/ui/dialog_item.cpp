/*
 * Swaps a control of a live dialog for a caller's control object by making a new window in the old
 * one's place under the same id. Both public functions go through ReplaceControl and differ in
 * whether the template's window class is used.
 */
#include "viewer/ui/dialog_item.h"

#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"

namespace mirova::viewer {

namespace {

bool ReplaceControl(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control, bool ownWindow) {
  mfc::CWnd* original = dialog.GetDlgItem(id);
  const mfc::DialogTemplate* dialogTemplate = mfc::DialogTemplates::Find(dialog.m_lpszTemplateName);
  // The refusals come before anything is destroyed, among them a control that already has a
  // window.
  if (original == nullptr || original == &control || dialogTemplate == nullptr || control.m_hWnd != nullptr)
    return false;
  const char* className = nullptr;
  for (const mfc::DialogControl& entry : dialogTemplate->controls)
    if (entry.id == id) className = mfc::ControlClassName(entry);
  if (className == nullptr) return false;
  // All that carries over is read while the original still exists. The rectangle arrives in screen
  // coordinates, but a child is placed in the dialog's client coordinates.
  mfc::CRect rect;
  original->GetWindowRect(&rect);
  dialog.ScreenToClient(&rect);
  const utils::mirova_ustring text = original->GetWindowText();
  const uint32_t style = original->GetStyle();
  const bool enabled = original->IsWindowEnabled();
  // The id must be free before the new control takes it.
  original->DestroyWindow();
  const bool made = ownWindow ? control.Create(text, style, rect, &dialog, id)
                              : control.CreateControl(className, text, style, rect, &dialog, id);
  if (!made) return false;
  if (!enabled) control.EnableWindow(false);
  return true;
}

}  // namespace

bool ReplaceDlgItem(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control) {
  return ReplaceControl(dialog, id, control, false);
}

bool ReplaceDlgItemWithWindow(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control) {
  return ReplaceControl(dialog, id, control, true);
}

}  // namespace mirova::viewer
