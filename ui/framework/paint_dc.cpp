/*
 * Builds a device context from the window's client rectangle and attaches the backend's paint
 * context when both window and backend exist.
 */
#include "ui/framework/paint_dc.h"

#include "ui/framework/window_backend.h"

namespace mirova::mfc {

CDC GetPaintDC(CWnd* window) {
  CRect client;
  if (window != nullptr) window->GetClientRect(&client);
  CDC dc(window, client);
  IWindowBackend* backend = AfxGetWindowBackend();
  if (backend != nullptr && window != nullptr) dc.SetCairoContext(backend->GetPaintContext(window->m_hWnd));
  return dc;
}

}  // namespace mirova::mfc
