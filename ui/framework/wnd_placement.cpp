/*
 * Reads and sets a window's placement, through the backend's placement interface where it has one
 * and otherwise from plain visibility, rectangle, move and show calls.
 */
#include "ui/framework/messages.h"
#include "ui/framework/window_backend.h"
#include "ui/framework/window_placement.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (placement == nullptr || backend == nullptr || m_hWnd == nullptr) return false;
  // The cast yields null for a backend without placement support, which leads to the approximation
  // below.
  if (const auto* placements = dynamic_cast<const IWindowPlacementBackend*>(backend))
    return placements->GetWindowPlacement(m_hWnd, *placement);
  *placement = WINDOWPLACEMENT{};
  // Only shown or hidden can be told here, so a maximised window reads as SW_SHOWNORMAL with its
  // present rectangle as the normal one.
  placement->showCmd = backend->IsWindowVisible(m_hWnd) ? SW_SHOWNORMAL : SW_HIDE;
  placement->rcNormalPosition = backend->GetWindowRect(m_hWnd);
  return true;
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
  IWindowBackend* backend = AfxGetWindowBackend();
  if (placement == nullptr || backend == nullptr || m_hWnd == nullptr) return false;
  if (auto* placements = dynamic_cast<IWindowPlacementBackend*>(backend))
    return placements->SetWindowPlacement(m_hWnd, *placement);
  // Moved before the show command, so that a hidden window is given its place before it appears.
  MoveWindow(placement->rcNormalPosition);
  ShowWindow(static_cast<int>(placement->showCmd));
  return true;
}

}  // namespace mirova::mfc
