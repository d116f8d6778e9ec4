// Printing on GTK: the default printer, the print dialog with the caller's tab, and jobs through GtkPrintOperation.
#pragma once

#include <string>

#include "ui/framework/printing.h"

typedef struct _GtkPrintSettings GtkPrintSettings;
typedef struct _GtkPageSetup GtkPageSetup;
typedef struct _GtkPrinter GtkPrinter;
typedef struct _GtkPrintBackend GtkPrintBackend;

namespace mirova::gtk {

// Made and installed by the GTK backend. The dialog's choices (printer,
// paper, settings) are kept for the jobs after it: a job goes to the printer
// the dialog chose, never to one looked up by name, so that no job waits on
// a printer list that a missing print server never completes.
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
  // GTK's page set-up dialog over the parent, started from the set-up in
  // force; the one accepted (paper, orientation and the paper's margins) is
  // kept for the print dialog and the jobs, and DefaultPrinter answers it.
  bool RunPageSetupDialog(mfc::CPrintDialog& dialog) override;
  // A GtkPrintJob on the chosen printer: its pages drawn on a cairo CDC at
  // the settings' resolution, then sent; returns once the printer took or
  // refused it. With an export file, a GtkPrintOperation writes the PDF.
  // Without a chosen printer the job fails.
  bool RunPrintJob(const mfc::PrinterInfo& printer, const utils::mirova_ustring& documentName,
                   mfc::PrintJob& job) override;
  utils::mirova_ustring GetLastJobError() const override { return lastError_; }

 private:
  bool ExportJob(const mfc::PrinterInfo& printer, const utils::mirova_ustring& documentName, mfc::PrintJob& job);
  void KeepPrinter(GtkPrinter* printer);

  GtkPrintSettings* settings_ = nullptr;
  GtkPageSetup* pageSetup_ = nullptr;
  // The dialog's printer and its backend, which the dialog lets go when it closes.
  GtkPrinter* printer_ = nullptr;
  GtkPrintBackend* printerBackend_ = nullptr;
  std::string exportFile_;
  utils::mirova_ustring lastError_;
};

}  // namespace mirova::gtk
