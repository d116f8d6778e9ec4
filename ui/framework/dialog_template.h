// Dialog layouts compiled into the program: caption, font, size and controls in dialog units, found by id.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/framework/window_types.h"

namespace mirova::mfc {

enum class ControlKind : uint8_t {
  kStatic,
  kEdit,
  kPushButton,
  kDefPushButton,
  kCheckBox,
  kRadioButton,
  kGroupBox,
  kComboBox,
  kListBox,
  kSlider,
  kCustom,  // a window of the class named in the control
};

struct DialogControl {
  uint32_t id = 0;
  ControlKind kind = ControlKind::kStatic;
  std::u16string text;
  uint32_t style = 0;  // WS_* and the control's own bits; WS_GROUP starts a radio group
  CRect rect;          // dialog units
  const char* className = nullptr;  // kCustom only
};

struct DialogTemplate {
  uint32_t id = 0;
  std::u16string caption;
  std::u16string fontName;
  int fontSize = 8;
  CSize size;  // dialog units
  std::vector<DialogControl> controls;
  uint32_t style = 0;  // WS_CHILD: a page or panel inside its parent
};

// The window class a control kind is made with.
const char* ControlClassName(const DialogControl& control);

// The process-wide table of templates by id. A later registration of the
// same id replaces the earlier one (a language's resources over the defaults).
class DialogTemplates {
 public:
  static void Register(DialogTemplate dialogTemplate);
  // Null for an unknown id.
  static const DialogTemplate* Find(uint32_t id);
  // Every registered id, in ascending order.
  static std::vector<uint32_t> Ids();
};

// Registers a template during static initialisation:
//   static const DialogTemplateRegistration registration({310, u"Graphics", …});
struct DialogTemplateRegistration {
  explicit DialogTemplateRegistration(DialogTemplate dialogTemplate) {
    DialogTemplates::Register(std::move(dialogTemplate));
  }
};

}  // namespace mirova::mfc
