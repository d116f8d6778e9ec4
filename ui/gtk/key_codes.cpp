/*
 * Maps GDK key values to the framework's virtual-key codes and packs the number that goes with a
 * key message. The functions are pure and share no state. Left and right modifiers fall together
 * in the first mapping, so the extended flag is what still tells the right Control or Alt from the
 * left one; KeyData takes such a flag as its `extended` argument.
 */
#include "ui/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>

#include "ui/framework/virtual_keys.h"

namespace mirova::gtk {

uint32_t VirtualKeyFromKeyval(unsigned keyval) {
  using namespace mfc;
  // Letter case is dropped: GDK_KEY_c and GDK_KEY_C both give 'C'. The range tests rely on GDK
  // numbering each of these runs without gaps.
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return keyval;
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return keyval;
  // GDK_KEY_KP_7 gives VK_NUMPAD0 + 7. With Num Lock off the same key arrives as GDK_KEY_KP_Home,
  // which the switch turns into VK_HOME.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return VK_NUMPAD0 + (keyval - GDK_KEY_KP_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    // Shift+Tab usually arrives as ISO_Left_Tab, so without that case tabbing backwards would give
    // 0.
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
    case GDK_KEY_ISO_Level3_Shift: return VK_MENU;
    case GDK_KEY_Pause: return VK_PAUSE;
    case GDK_KEY_Caps_Lock: return VK_CAPITAL;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space:
    case GDK_KEY_KP_Space: return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return VK_NEXT;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return VK_END;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return VK_HOME;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return VK_INSERT;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Menu: return VK_APPS;
    case GDK_KEY_KP_Multiply: return VK_MULTIPLY;
    case GDK_KEY_KP_Add: return VK_ADD;
    case GDK_KEY_KP_Subtract: return VK_SUBTRACT;
    case GDK_KEY_KP_Decimal:
    case GDK_KEY_KP_Separator: return VK_DECIMAL;
    case GDK_KEY_KP_Divide: return VK_DIVIDE;
    case GDK_KEY_Num_Lock: return VK_NUMLOCK;
    case GDK_KEY_Scroll_Lock: return VK_SCROLL;
    // Only the unshifted signs are listed: GDK_KEY_equal gives VK_OEM_PLUS, but GDK_KEY_plus falls
    // through to 0.
    case GDK_KEY_semicolon: return VK_OEM_1;
    case GDK_KEY_equal: return VK_OEM_PLUS;
    case GDK_KEY_comma: return VK_OEM_COMMA;
    case GDK_KEY_minus: return VK_OEM_MINUS;
    case GDK_KEY_period: return VK_OEM_PERIOD;
    case GDK_KEY_slash: return VK_OEM_2;
    case GDK_KEY_grave: return VK_OEM_3;
    case GDK_KEY_bracketleft: return VK_OEM_4;
    case GDK_KEY_backslash: return VK_OEM_5;
    case GDK_KEY_bracketright: return VK_OEM_6;
    case GDK_KEY_apostrophe: return VK_OEM_7;
    default: return 0;
  }
}

// The keypad's navigation values are left out on purpose of the flag: Home and KP_Home share
// VK_HOME, and only Home is extended.
bool IsExtendedKeyval(unsigned keyval) {
  switch (keyval) {
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_End:
    case GDK_KEY_Home:
    case GDK_KEY_Left:
    case GDK_KEY_Up:
    case GDK_KEY_Right:
    case GDK_KEY_Down:
    case GDK_KEY_Insert:
    case GDK_KEY_Delete:
    case GDK_KEY_Control_R:
    case GDK_KEY_Alt_R:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_KP_Divide:
    case GDK_KEY_Num_Lock:
    case GDK_KEY_Menu: return true;
    default: return false;
  }
}

int64_t KeyData(unsigned scanCode, bool extended, bool alt, bool wasDown, bool release) {
  // The mask keeps the scan code within bits 16 to 23, clear of the flags above. Scan code 0x1E
  // alone gives 0x001E0001, and with `release` 0x801E0001.
  uint32_t data = 1u | (scanCode & 0xFFu) << 16;
  if (extended) data |= 1u << 24;
  if (alt) data |= 1u << 29;
  if (wasDown) data |= mfc::kKeyDataPreviousState;
  if (release) data |= 1u << 31;
  // Widening from unsigned leaves the upper half zero, so a release is still a positive number.
  return static_cast<int64_t>(data);
}

}  // namespace mirova::gtk
