// The print dialog the main view shows before printing or previewing: the
// framework's dialog plus what the viewer asks of it (the scenes choice, the
// preview title, the pages to print). The viewer's own dialog lives in a
// later folder and installs itself through the factory; until it does, the
// plain framework dialog offers every page of the grid.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/framework/printing.h"

class CRenderPrintView;

class CViewerPrintDialog : public mirova::mfc::CPrintDialog {
 public:
  CViewerPrintDialog(bool printSetupOnly, CRenderPrintView* printView, uint32_t flags, mirova::mfc::CWnd* parent);
  ~CViewerPrintDialog() override;

  // "Scenes" chosen rather than "Current view".
  virtual bool IsScenePrinting() const { return false; }
  virtual void SetPreview(bool preview) { preview_ = preview; }
  bool IsPreview() const { return preview_; }
  // The pages the main view prints after OK: by default every page of the
  // print view's grid (the dialog's own range stays within 1 … 999 and
  // would run that many pages).
  virtual void GetPageRange(uint32_t& first, uint32_t& last);

  CRenderPrintView* GetPrintView() const { return printView_; }

  using Factory = std::unique_ptr<CViewerPrintDialog> (*)(CRenderPrintView* printView, uint32_t flags);
  // Null puts the default (this class) back; answers the previous factory.
  static Factory SetFactory(Factory factory);
  static std::unique_ptr<CViewerPrintDialog> Create(CRenderPrintView* printView, uint32_t flags);

 private:
  CRenderPrintView* printView_;
  bool preview_ = false;
};
