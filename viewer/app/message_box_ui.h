// Message boxes for code that does not know the windowing toolkit.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

namespace vellomar {

class MessageBoxUI {
 public:
  virtual ~MessageBoxUI() = default;
  // The pressed button's id; the base class shows nothing and answers 0.
  virtual int Show(const mirova::utils::mirova_ustring& /*message*/, uint32_t /*buttons*/, uint32_t /*icon*/,
                   const mirova::utils::mirova_ustring& /*caption*/) {
    return 0;
  }
};

}  // namespace vellomar

// The framework's message box under the given caption; the application's
// own name comes back afterwards.
class MessageBoxUI : public vellomar::MessageBoxUI {
 public:
  int Show(const mirova::utils::mirova_ustring& message, uint32_t buttons, uint32_t icon,
           const mirova::utils::mirova_ustring& caption) override;
};

// Registers the one MessageBoxUI as the process-wide service.
void SetMessageBoxUI();
// The registered service's answer; 0 without one.
int ShowAppMessageBox(const mirova::utils::mirova_ustring& message, uint32_t buttons, uint32_t icon,
                      const mirova::utils::mirova_ustring& caption);
// Registers another service (null for none); answers the previous.
vellomar::MessageBoxUI* SetMessageBoxService(vellomar::MessageBoxUI* service);
