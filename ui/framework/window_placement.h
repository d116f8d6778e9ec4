// A top-level window's placement: its show state and the rectangle it has
// when neither maximised nor minimised.
#pragma once

#include <cstdint>

#include "ui/framework/window_types.h"

namespace mirova::mfc {

inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_RESTORE = 9;

struct WINDOWPLACEMENT {
  uint32_t length = 44;
  uint32_t flags = 0;
  uint32_t showCmd = 0;
  CPoint ptMinPosition;
  CPoint ptMaxPosition;
  CRect rcNormalPosition;  // screen coordinates
};

// A backend that knows maximised and minimised windows implements this
// beside IWindowBackend; others get the normal rectangle moved and the show
// command applied.
class IWindowPlacementBackend {
 public:
  virtual ~IWindowPlacementBackend() = default;
  virtual bool GetWindowPlacement(HWND window, WINDOWPLACEMENT& placement) const = 0;
  virtual bool SetWindowPlacement(HWND window, const WINDOWPLACEMENT& placement) = 0;
};

}  // namespace mirova::mfc
