// Styles of static controls and the extended styles the labels change.
#pragma once

#include <cstdint>

#include "ui/framework/controls.h"

namespace mirova::controls {

inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_LEFTNOWORDWRAP = 0x000C;
inline constexpr uint32_t SS_TYPEMASK = 0x001F;
inline constexpr uint32_t SS_NOTIFY = mfc::SS_NOTIFY;
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;

inline constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
inline constexpr uint32_t WS_EX_STATICEDGE = 0x00020000;

}  // namespace mirova::controls
