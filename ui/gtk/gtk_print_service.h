// Printing on GTK: the default printer, the print dialog with the caller's tab, and jobs through GtkPrintOperation.
#pragma once

#include <string>

#include "ui/framework/printing.h"

typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;

namespace mirova::gtk {

// Made and installed by the GTK backend. The dialog's choices (printer,
// paper, settings) are kept for the jobs after it.
class GtkPrintService final : public mfc::IPrintService {
 public:
  GtkPrintService();
  ~GtkPrintService() override;
  GtkPrintService(const GtkPrintService&) = delete;
  GtkPrintService& operator=(const GtkPrintService&) = delete;

  // Jobs go to this PDF file, without a dialog; empty (the default) prints
  // to the chosen printer.
  void SetExportFile(const std::string& path) { exportFile_ = path; }

  // The chosen printer, or "Print to File"; its paper (the locale's unless
  // chosen) and resolution (300 dpi unless chosen).
  mfc::PrinterInfo DefaultPrinter() override;
  // A GtkPrintUnixDialog over the parent; a custom template shows as one
  // more tab, made from the template by the dialog object m_pCustomTab (a
  // plain CDialog when null) and destroyed when the dialog closes.
  bool RunPrintDialog(mfc::CPrintDialog& dialog) override;
  // A GtkPrintOperation: begin-print sets the page count, draw-page runs the
  // job's page on a cairo CDC at the context's resolution, end-print ends it.
  bool RunPrintJob(const mfc::PrinterInfo& printer, const utils::mirova_ustring& documentName,
                   mfc::PrintJob& job) override;

 private:
  GtkPrintSettings* settings_ = nullptr;
  GtkPageSetup* pageSetup_ = nullptr;
  std::string exportFile_;
};

}  // namespace mirova::gtk
