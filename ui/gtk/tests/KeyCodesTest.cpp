/*
 * Pins down two translations a GTK key event needs before framework code can read it: GDK keyvals
 * to virtual keys, and key facts packed into the bits of a key message's data.
 */
#include "ui/gtk/key_codes.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include "ui/framework/virtual_keys.h"

namespace mirova::gtk {
namespace {

using namespace mfc;

TEST(KeyCodesTest, KeyvalsMapToVirtualKeys) {
  struct Case {
    unsigned keyval;
    uint32_t key;
  };
  // Left and right modifiers fold into one key and both letter cases into the capital; a keyval
  // without a mapping gives 0.
  const Case cases[] = {
      {GDK_KEY_a, 'A'},          {GDK_KEY_Z, 'Z'},         {GDK_KEY_7, '7'},          {GDK_KEY_KP_3, VK_NUMPAD0 + 3},
      {GDK_KEY_F10, VK_F1 + 9},  {GDK_KEY_Page_Down, VK_NEXT}, {GDK_KEY_KP_Page_Up, VK_PRIOR},
      {GDK_KEY_Alt_R, VK_MENU},  {GDK_KEY_Control_L, VK_CONTROL}, {GDK_KEY_Shift_R, VK_SHIFT},
      {GDK_KEY_Return, VK_RETURN}, {GDK_KEY_KP_Enter, VK_RETURN}, {GDK_KEY_ISO_Left_Tab, VK_TAB},
      {GDK_KEY_minus, VK_OEM_MINUS}, {GDK_KEY_bracketright, VK_OEM_6}, {GDK_KEY_KP_Divide, VK_DIVIDE},
      {GDK_KEY_exclam, 0},       {GDK_KEY_VoidSymbol, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromKeyval(c.keyval), c.key) << std::hex << c.keyval;
}

TEST(KeyCodesTest, KeyDataBits) {
  EXPECT_EQ(KeyData(0x26, false, false, false, false), 0x00260001);
  // 0x75 shifted left by 16, plus repeat count 1, bit 24 (extended) and bit 30 (was down) make
  // 0x41750001.
  EXPECT_EQ(KeyData(0x75, true, false, true, false), 0x41750001);  // extended, already down
  // Bits 29, 30 and 31 together give the leading 0xE; the unsigned literal keeps the expected
  // 64-bit value positive.
  EXPECT_EQ(KeyData(0x26, false, true, true, true), static_cast<int64_t>(0xE0260001u));  // Alt, release
  EXPECT_TRUE(IsExtendedKeyval(GDK_KEY_Left));
  EXPECT_FALSE(IsExtendedKeyval(GDK_KEY_KP_Left));
}

}  // namespace
}  // namespace mirova::gtk
