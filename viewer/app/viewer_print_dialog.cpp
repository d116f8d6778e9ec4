/*
 * Supplies the print dialog through a replaceable factory function. Create calls whichever
 * function the file-wide pointer holds, so a replacement has to be installed before the dialog is
 * asked for.
 */
#include "viewer/app/viewer_print_dialog.h"

#include <algorithm>

#include "viewer/app/render_print_view.h"

namespace {

std::unique_ptr<CViewerPrintDialog> MakeFrameworkDialog(CRenderPrintView* printView, uint32_t flags) {
  return std::make_unique<CViewerPrintDialog>(false, printView, flags, nullptr);
}

// SetFactory turns null into the default, so this pointer is never null and Create calls it
// unchecked.
CViewerPrintDialog::Factory g_printDialogFactory = &MakeFrameworkDialog;

}  // namespace

CViewerPrintDialog::CViewerPrintDialog(bool printSetupOnly, CRenderPrintView* printView, uint32_t flags,
                                       mirova::mfc::CWnd* parent)
    : CPrintDialog(printSetupOnly, flags, parent), printView_(printView) {}

CViewerPrintDialog::~CViewerPrintDialog() = default;

// A count below 1 is raised to 1, so the range is never empty: 0 pages give 1 to 1, 6 pages give 1
// to 6.
void CViewerPrintDialog::GetPageRange(uint32_t& first, uint32_t& last) {
  first = 1;
  last = printView_ != nullptr ? static_cast<uint32_t>(std::max(printView_->GetPageCount(), 1)) : 1;
}

CViewerPrintDialog::Factory CViewerPrintDialog::SetFactory(Factory factory) {
  const Factory previous = g_printDialogFactory;
  g_printDialogFactory = factory != nullptr ? factory : &MakeFrameworkDialog;
  return previous;
}

std::unique_ptr<CViewerPrintDialog> CViewerPrintDialog::Create(CRenderPrintView* printView, uint32_t flags) {
  return g_printDialogFactory(printView, flags);
}
