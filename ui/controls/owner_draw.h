// What an owner-drawn control is told when it must draw itself.
#pragma once

#include <cstdint>

#include "ui/framework/window_types.h"

namespace mirova::mfc {
class CDC;
}

namespace mirova::controls {

inline constexpr uint32_t ODT_BUTTON = 4;
inline constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
inline constexpr uint32_t ODS_SELECTED = 0x0001;
inline constexpr uint32_t ODS_GRAYED = 0x0002;
inline constexpr uint32_t ODS_DISABLED = 0x0004;
inline constexpr uint32_t ODS_CHECKED = 0x0008;
inline constexpr uint32_t ODS_FOCUS = 0x0010;
inline constexpr uint32_t ODS_DEFAULT = 0x0020;

inline constexpr uint32_t BS_OWNERDRAW = 0x000B;

struct DRAWITEMSTRUCT {
  uint32_t CtlType = ODT_BUTTON;
  uint32_t CtlID = 0;
  uint32_t itemID = 0;
  uint32_t itemAction = ODA_DRAWENTIRE;
  uint32_t itemState = 0;
  mfc::HWND hwndItem = nullptr;
  mfc::CDC* hDC = nullptr;  // a printing context is drawn straight
  mfc::CRect rcItem;
};

}  // namespace mirova::controls
