// The viewer's print dialog: the toolkit's print dialog with one more tab,
// template 351, whose controls (scene range, printed size, scale, sheets,
// quality) run through the dialog's controller.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/framework/dialog.h"
#include "viewer/app/viewer_print_dialog.h"
#include "viewer/ui/print_dialog_controller.h"

class CPrintDlgTab : public mirova::mfc::CDialog {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  explicit CPrintDlgTab(PrintDialogController& controller);

  bool OnInitDialog() override;
  // Saving refuses a scene range outside the model's scenes.
  void DoDataExchange(mirova::mfc::CDataExchange* dx) override;
  // The controller's texts, checks, choices and enabling onto the controls.
  void ShowState();

  void OnEditKillFocus(uint32_t id);
  void OnListChange(uint32_t id);
  void OnButtonClicked(uint32_t id);

 private:
  PrintDialogController& controller_;
};

class CPrintDlg : public CViewerPrintDialog {
 public:
  static constexpr uint32_t kTemplateId = 351;

  CPrintDlg(bool printSetupOnly, CRenderPrintView* printView, uint32_t flags, mirova::mfc::CWnd* parent);
  ~CPrintDlg() override;

  bool IsScenePrinting() const override { return controller_->m_nPrintWhat == 1; }
  void SetPreview(bool preview) override;
  // The sheets the dialog's range names.
  void GetPageRange(uint32_t& first, uint32_t& last) override;

  PrintDialogController& GetController() { return *controller_; }
  CPrintDlgTab& GetTab() { return *tab_; }

  static std::unique_ptr<CViewerPrintDialog> Make(CRenderPrintView* printView, uint32_t flags);

 private:
  std::unique_ptr<PrintDialogController> controller_;
  std::unique_ptr<CPrintDlgTab> tab_;
};

// Makes the main view's print preparation show this dialog (start-up calls it once).
void RegisterViewerPrintDialog();
