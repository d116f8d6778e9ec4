// Virtual-key codes, mouse-button and modifier flags, and the key-data bits of key messages.
#pragma once

#include <cstdint>

namespace mirova::mfc {

inline constexpr uint32_t VK_LBUTTON = 0x01;
inline constexpr uint32_t VK_RBUTTON = 0x02;
inline constexpr uint32_t VK_MBUTTON = 0x04;
inline constexpr uint32_t VK_BACK = 0x08;
inline constexpr uint32_t VK_TAB = 0x09;
inline constexpr uint32_t VK_RETURN = 0x0D;
inline constexpr uint32_t VK_SHIFT = 0x10;
inline constexpr uint32_t VK_CONTROL = 0x11;
inline constexpr uint32_t VK_MENU = 0x12;  // Alt
inline constexpr uint32_t VK_ESCAPE = 0x1B;
inline constexpr uint32_t VK_SPACE = 0x20;
inline constexpr uint32_t VK_END = 0x23;
inline constexpr uint32_t VK_HOME = 0x24;
inline constexpr uint32_t VK_LEFT = 0x25;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_RIGHT = 0x27;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_DELETE = 0x2E;

// Button and modifier flags of mouse messages.
inline constexpr uint32_t MK_LBUTTON = 0x0001;
inline constexpr uint32_t MK_RBUTTON = 0x0002;
inline constexpr uint32_t MK_SHIFT = 0x0004;
inline constexpr uint32_t MK_CONTROL = 0x0008;
inline constexpr uint32_t MK_MBUTTON = 0x0010;
// Alt held during a mouse message. The tools read it among the button flags,
// so the backends put it there for every mouse message.
inline constexpr uint32_t MK_ALT = 0x0020;

// Key flags: the high word of a key message's lParam (OnKeyDown's flags).
inline constexpr uint32_t KF_EXTENDED = 0x0100;
inline constexpr uint32_t KF_ALTDOWN = 0x2000;
inline constexpr uint32_t KF_REPEAT = 0x4000;  // the key was already down
inline constexpr uint32_t KF_UP = 0x8000;
// The same "already down" bit in the whole lParam.
inline constexpr uint32_t kKeyDataPreviousState = 1u << 30;

// GetAsyncKeyState's answer has this bit set while the key is down.
inline constexpr int16_t kKeyDownState = static_cast<int16_t>(0x8000);

}  // namespace mirova::mfc
