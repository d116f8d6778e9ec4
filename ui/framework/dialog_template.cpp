/*
 * Keeps the templates in one map for the whole process, filled through Register and read through
 * Find and Ids. ControlClassName works apart from that map, turning a control's kind into a window
 * class name.
 */
#include "ui/framework/dialog_template.h"

#include <map>
#include <memory>

namespace mirova::mfc {

namespace {

// Entries are never moved once made, so pointers from Find stay valid.
std::map<uint32_t, std::unique_ptr<DialogTemplate>>& Templates() {
  // Made on first use, so a registration run by another file's static initialiser finds the map
  // built, whatever the order of initialisation.
  static std::map<uint32_t, std::unique_ptr<DialogTemplate>> templates;
  return templates;
}

}  // namespace

const char* ControlClassName(const DialogControl& control) {
  switch (control.kind) {
    case ControlKind::kStatic: return "STATIC";
    case ControlKind::kEdit: return "EDIT";
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
    case ControlKind::kCheckBox:
    case ControlKind::kRadioButton:
    case ControlKind::kGroupBox: return "BUTTON";
    case ControlKind::kComboBox: return "COMBOBOX";
    case ControlKind::kListBox: return "LISTBOX";
    case ControlKind::kSlider: return "msctls_trackbar32";
    case ControlKind::kCustom: return control.className != nullptr ? control.className : "STATIC";
  }
  return "STATIC";
}

void DialogTemplates::Register(DialogTemplate dialogTemplate) {
  auto& slot = Templates()[dialogTemplate.id];
  // Assigning into the existing object keeps its address, so a pointer from an earlier Find then
  // reads the new layout.
  if (slot) *slot = std::move(dialogTemplate);
  else slot = std::make_unique<DialogTemplate>(std::move(dialogTemplate));
}

const DialogTemplate* DialogTemplates::Find(uint32_t id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : it->second.get();
}

std::vector<uint32_t> DialogTemplates::Ids() {
  std::vector<uint32_t> ids;
  ids.reserve(Templates().size());
  for (const auto& entry : Templates()) ids.push_back(entry.first);
  return ids;
}

}  // namespace mirova::mfc
