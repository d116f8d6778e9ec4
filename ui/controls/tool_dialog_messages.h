// Frame messages, hit-test codes, sizing sides and tooltip requests of the tool dialogs, which the framework does not define.
#pragma once

#include <cstdint>

#include "ui/framework/win_types.h"

namespace mirova::controls {

// Presses on the frame: wParam the hit-test code, lParam the screen point.
inline constexpr uint32_t WM_NCHITTEST = 0x0084;
inline constexpr uint32_t WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr uint32_t WM_NCLBUTTONDBLCLK = 0x00A3;
// wParam the side (WMSZ_*), lParam a CRect* in screen coordinates the handler may change.
inline constexpr uint32_t WM_SIZING = 0x0214;
// lParam a CRect* in screen coordinates the handler may change.
inline constexpr uint32_t WM_MOVING = 0x0216;

inline constexpr uint32_t HTNOWHERE = 0;
inline constexpr uint32_t HTCAPTION = 2;
inline constexpr uint32_t HTLEFT = 10;
inline constexpr uint32_t HTRIGHT = 11;
inline constexpr uint32_t HTTOP = 12;
inline constexpr uint32_t HTTOPLEFT = 13;
inline constexpr uint32_t HTTOPRIGHT = 14;
inline constexpr uint32_t HTBOTTOM = 15;
inline constexpr uint32_t HTBOTTOMLEFT = 16;
inline constexpr uint32_t HTBOTTOMRIGHT = 17;
inline constexpr uint32_t HTCLOSE = 20;

inline constexpr uint32_t WMSZ_LEFT = 1;
inline constexpr uint32_t WMSZ_RIGHT = 2;
inline constexpr uint32_t WMSZ_TOP = 3;
inline constexpr uint32_t WMSZ_TOPLEFT = 4;
inline constexpr uint32_t WMSZ_TOPRIGHT = 5;
inline constexpr uint32_t WMSZ_BOTTOM = 6;
inline constexpr uint32_t WMSZ_BOTTOMLEFT = 7;
inline constexpr uint32_t WMSZ_BOTTOMRIGHT = 8;

// The sizing side of an edge's hit-test code; 0 for any other code.
constexpr uint32_t SizingSideOfHit(uint32_t hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT ? hit - 9 : 0; }

// The Tab key moves into child dialogs that have it (pages).
inline constexpr uint32_t WS_EX_CONTROLPARENT = 0x00010000;

// Tooltip text requests (WM_NOTIFY codes) and their records.
inline constexpr uint32_t TTN_NEEDTEXTA = 0u - 520u;
inline constexpr uint32_t TTN_NEEDTEXTW = 0u - 530u;
// idFrom is the tool window's handle, not a control id.
inline constexpr uint32_t TTF_IDISHWND = 0x0001;

struct TOOLTIPTEXTW {
  mfc::NMHDR hdr;
  const char16_t* lpszText = nullptr;
  char16_t szText[80] = {};
  uint32_t uFlags = 0;
};

// The narrow request carries UTF-8, the narrow text of this platform.
struct TOOLTIPTEXTA {
  mfc::NMHDR hdr;
  const char* lpszText = nullptr;
  char szText[80] = {};
  uint32_t uFlags = 0;
};

}  // namespace mirova::controls
