// A small modal dialog that shows one value (an area) in a read-only box.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"

namespace mirova::viewer {

class CAreaDlg : public mfc::CDialog {
 public:
  static constexpr uint32_t kTemplateId = 346;
  static constexpr uint32_t kValue = 1248;

  explicit CAreaDlg(mfc::CWnd* parent) : mfc::CDialog(kTemplateId, parent) {}

  // Set before DoModal.
  void SetText(const utils::mirova_ustring& text) { text_ = text; }
  const utils::mirova_ustring& GetText() const { return text_; }

  void DoDataExchange(mfc::CDataExchange* dx) override;

 private:
  utils::mirova_ustring text_;
};

}  // namespace mirova::viewer
