// Virtual-key codes of GDK key values, and key data of the framework's key messages.
#pragma once

#include <cstdint>

namespace mirova::gtk {

// The virtual-key code of an unshifted key value (a GDK keyval): letters give
// their capital, digits themselves, the keypad its own codes; 0 for a key the
// framework has no code for.
uint32_t VirtualKeyFromKeyval(unsigned keyval);

// Whether the key lies in the extended block (arrows, the navigation keys,
// the right-hand modifiers, keypad Enter and /), which key data flags.
bool IsExtendedKeyval(unsigned keyval);

// The lParam of a key message: repeat count 1, the scan code, the extended,
// Alt, previous-state and transition bits.
int64_t KeyData(unsigned scanCode, bool extended, bool alt, bool wasDown, bool release);

}  // namespace mirova::gtk
