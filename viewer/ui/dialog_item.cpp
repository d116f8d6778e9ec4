#include "viewer/ui/dialog_item.h"

#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"

namespace mirova::viewer {

bool ReplaceDlgItem(mfc::CDialog& dialog, uint32_t id, mfc::CWnd& control) {
  mfc::CWnd* original = dialog.GetDlgItem(id);
  const mfc::DialogTemplate* dialogTemplate = mfc::DialogTemplates::Find(dialog.m_lpszTemplateName);
  if (original == nullptr || original == &control || dialogTemplate == nullptr || control.m_hWnd != nullptr)
    return false;
  const char* className = nullptr;
  for (const mfc::DialogControl& entry : dialogTemplate->controls)
    if (entry.id == id) className = mfc::ControlClassName(entry);
  if (className == nullptr) return false;
  mfc::CRect rect;
  original->GetWindowRect(&rect);
  dialog.ScreenToClient(&rect);
  const utils::mirova_ustring text = original->GetWindowText();
  const uint32_t style = original->GetStyle();
  const bool enabled = original->IsWindowEnabled();
  // The id must be free before the new control takes it.
  original->DestroyWindow();
  if (!control.CreateControl(className, text, style, rect, &dialog, id)) return false;
  if (!enabled) control.EnableWindow(false);
  return true;
}

}  // namespace mirova::viewer
