// The "System Preferences" dialog of the Window menu: a plain modal frame
// around the OpenGL page, closed by OK only when the page takes its values.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/controls/stacked_dialog.h"

namespace mirova::viewer {

class CGraphicsCardPP;

// Keeps only its position, under "x" and "y" in section "ViewerSystemPrefs".
class CViewerSystemPrefs : public controls::CStackedDialog {
 public:
  static constexpr uint32_t kTemplateId = 374;
  static constexpr uint32_t kPlaceholder = 2695;

  explicit CViewerSystemPrefs(mfc::CWnd* parent = nullptr);
  ~CViewerSystemPrefs() override;

  void GetSettingsName(utils::mirova_ustring& name) const override;
  // Neither rolls up nor sticks: a plain modal dialog.
  bool CanStick() const override { return false; }
  void OnPageActivated(controls::CStackedPage* /*page*/, bool /*shown*/) override {}
  void DoDataExchange(mfc::CDataExchange* /*dx*/) override {}
  bool OnInitDialog() override;
  void OnOK() override;

  // Made with the window.
  CGraphicsCardPP* GetPage() const { return page_.get(); }

 private:
  std::unique_ptr<CGraphicsCardPP> page_;
};

}  // namespace mirova::viewer
