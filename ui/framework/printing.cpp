/*
 * Runs a view's printing virtuals for two uses: a print job driven by the installed print service,
 * and an on-screen preview. OnFilePrint prepares a CPrintInfo, then lets the service call back
 * through ViewPrintJob for begin, pages and end. DoPrintPreview hands its CPrintInfo to a preview
 * view that takes the printed view's place, calls the same virtuals for each page it draws, and
 * ends the printing when it closes. In both, the view and its driver share the CPrintInfo: current
 * page, drawing rectangle and the flag that stops printing.
 */
#include "ui/framework/printing.h"

#include <cairo.h>

#include <algorithm>

#include "common/utils/string_table.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/dialog.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/window_backend.h"

namespace mirova::mfc {

namespace {

// Null until a service is installed; printing and its dialogs then fail or answer IDCANCEL.
IPrintService* g_printService = nullptr;

// The screen a preview draws on.
constexpr int kScreenDpi = 96;
// Space around and between previewed pages, in pixels.
constexpr int kPreviewMargin = 8;

// The framework's words for a print job that could not be made or delivered.
constexpr const char* kFailedToStartPrint = "Could not start print job.";

// Runs the view's printing virtuals as the service asks for each part of the job.
class ViewPrintJob : public PrintJob {
 public:
  ViewPrintJob(CView& view, CPrintInfo& info) : view_(view), info_(info) {
    // The range asked for, within the document's pages.
    firstPage = std::max(info.GetFromPage(), info.GetMinPage());
    // With pages 1 to 5 in the document and 3 to 9 asked for, firstPage is 3 and lastPage is 5.
    lastPage = std::min(info.GetToPage(), info.GetMaxPage());
  }
  void Begin(CDC& dc) override {
    // Set before the view is called, so that OnBeginPrinting already sees a printing context.
    dc.SetPrinting(true);
    view_.OnBeginPrinting(&dc, &info_);
  }
  // The view stops the job by clearing m_bContinuePrinting. Cleared in OnPrepareDC, this page is
  // not printed; cleared in OnPrint, the page is drawn but false is answered. Nothing here sets
  // the flag again, so later calls answer false at once.
  bool PrintPage(CDC& dc, uint32_t page) override {
    if (!info_.m_bContinuePrinting) return false;
    info_.m_nCurPage = page;
    // Reset to the full page for each page before OnPrepareDC, where the view may narrow it.
    info_.m_rectDraw = CRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
    view_.OnPrepareDC(&dc, &info_);
    if (!info_.m_bContinuePrinting) return false;
    view_.OnPrint(&dc, &info_);
    return info_.m_bContinuePrinting;
  }
  void End(CDC& dc) override {
    // Tells OnFilePrint that OnEndPrinting has had its call and must not get a second one.
    ended_ = true;
    view_.OnEndPrinting(&dc, &info_);
  }
  bool Ended() const { return ended_; }

 private:
  CView& view_;
  CPrintInfo& info_;
  bool ended_ = false;
};

}  // namespace

DeviceCaps PrinterInfo::Caps() const {
  DeviceCaps caps;
  caps.widthMm = paperWidthMm;
  caps.heightMm = paperHeightMm;
  caps.dpiX = dpiX;
  caps.dpiY = dpiY;
  // An inch is 254 tenths of a millimetre, which keeps the sum in integers: paper 210 mm wide at
  // 600 dpi gives 2100 * 600 / 254, about 4961 pixels.
  caps.width = MulDiv(paperWidthMm * 10, dpiX, 254);
  caps.height = MulDiv(paperHeightMm * 10, dpiY, 254);
  caps.rasterCaps = rasterCaps;
  return caps;
}

// Answers the previous service so that a caller can put it back.
IPrintService* AfxSetPrintService(IPrintService* service) {
  IPrintService* previous = g_printService;
  g_printService = service;
  return previous;
}

IPrintService* AfxGetPrintService() { return g_printService; }

CPrintDialog::CPrintDialog(bool printSetupOnly, uint32_t flags, CWnd* parent)
    : m_bPrintSetupOnly(printSetupOnly), m_pParentWnd(parent) {
  m_pd.Flags = flags;
}

CPrintDialog::~CPrintDialog() = default;

intptr_t CPrintDialog::DoModal() {
  IPrintService* service = AfxGetPrintService();
  if (service == nullptr) return IDCANCEL;
  // Set before either dialog runs, so the dialog starts from a filled-in printer.
  m_printer = service->DefaultPrinter();
  if (m_bPrintSetupOnly) {
    if (!service->RunPageSetupDialog(*this)) return IDCANCEL;
    // Read again because page setup may have changed the default printer.
    m_printer = service->DefaultPrinter();
    return IDOK;
  }
  if (!service->RunPrintDialog(*this)) return IDCANCEL;
  // A range outside the document's pages is cut to them.
  m_pd.nFromPage = std::clamp(m_pd.nFromPage, m_pd.nMinPage, m_pd.nMaxPage);
  // Uses the first page already clamped as its lower bound, so the range cannot run backwards:
  // with pages 1 to 10, a request for 12 to 3 becomes 10 to 10. std::clamp needs nMinPage to be no
  // greater than nMaxPage.
  m_pd.nToPage = std::clamp(m_pd.nToPage, m_pd.nFromPage, m_pd.nMaxPage);
  return IDOK;
}

CPrintInfo::CPrintInfo() : m_pPD(std::make_unique<CPrintDialog>(false)) {}
CPrintInfo::~CPrintInfo() = default;

// --- the view's side ----------------------------------------------------------

bool CView::OnPreparePrinting(CPrintInfo*) { return true; }

bool CView::DoPreparePrinting(CPrintInfo* info) {
  IPrintService* service = AfxGetPrintService();
  if (info == nullptr || service == nullptr) return false;
  CPrintDialog& dialog = *info->m_pPD;
  // Neither a preview nor a direct print asks the user; both take the default printer.
  if (info->m_bPreview || info->m_bDirect) {
    dialog.m_printer = service->DefaultPrinter();
    return true;
  }
  return dialog.DoModal() == IDOK;
}

void CView::OnBeginPrinting(CDC*, CPrintInfo*) {}
void CView::OnPrepareDC(CDC*, CPrintInfo*) {}
// By default a page is drawn as on the screen, so a view that overrides only OnDraw can print; the
// context's printing state tells the two apart.
void CView::OnPrint(CDC* dc, CPrintInfo*) { OnDraw(dc); }
void CView::OnEndPrinting(CDC*, CPrintInfo*) {}
void CView::OnActivateView(bool, CView*, CView*) {}

void CView::OnFilePrint() {
  CPrintInfo info;
  if (!OnPreparePrinting(&info)) return;
  IPrintService* service = AfxGetPrintService();
  ViewPrintJob job(*this, info);
  const utils::mirova_ustring title = GetParentFrame() != nullptr ? GetParentFrame()->GetWindowText() : GetWindowText();
  // The service calls back into job while this runs. Both job and info live on this stack frame,
  // so the service must not keep them after it returns.
  const bool printed = service != nullptr && service->RunPrintJob(info.m_pPD->m_printer, title, job);
  if (!job.Ended()) {
    // The view's printing ends also for a document that never began: it
    // holds what the preparation made.
    CDC dc(nullptr, {});
    dc.SetCaps(info.m_pPD->m_printer.Caps());
    dc.SetPrinting(true);
    job.End(dc);
  }
  if (printed) return;
  utils::mirova_ustring text = utils::GetString(kFailedToStartPrint);
  const utils::mirova_ustring reason = service != nullptr ? service->GetLastJobError() : utils::mirova_ustring();
  if (!reason.empty()) {
    text += u"\n\n";
    text += reason;
  }
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

void CView::OnFilePrintPreview() {
  CPrintPreviewState state;
  DoPrintPreview(0, this, MIROVA_RUNTIME_CLASS(CPreviewView), &state);
}

// Order matters here: the view prepares first, then the preview window is made over its place,
// then OnBeginPrinting runs, and only then is the printed view hidden and the preview made active.
// A false answer leaves the printed view shown and active.
bool CView::DoPrintPreview(uint32_t toolbarId, CView* printView, const CRuntimeClass* previewViewClass,
                           CPrintPreviewState* state) {
  if (printView == nullptr || previewViewClass == nullptr) return false;
  auto info = std::make_unique<CPrintInfo>();
  info->m_bPreview = true;
  if (!printView->OnPreparePrinting(info.get())) return false;
  CObject* made = CRuntimeClass::CreateObject(previewViewClass);
  // The class comes from the caller and may not be a CPreviewView; the object is then deleted and
  // the preview refused. Deleting null is harmless when nothing was made.
  auto* preview = dynamic_cast<CPreviewView*>(made);
  if (preview == nullptr) {
    delete made;
    return false;
  }
  CWnd* host = printView->GetParent();
  CRect area;
  printView->GetWindowRect(&area);
  // The preview becomes a child of the same parent, so its place has to be in that parent's client
  // coordinates.
  if (host != nullptr) host->ScreenToClient(&area);
  if (state != nullptr) {
    state->printView = printView;
    state->printViewWasVisible = printView->IsWindowVisible();
  }
  // Done before Create, because creating a visible window can already lead to drawing, which needs
  // the print info. The info belongs to the preview from here on and is reached through
  // GetPrintInfo.
  preview->SetPrintView(printView, std::move(info), toolbarId);
  if (!preview->Create(u"", WS_CHILD | WS_VISIBLE, area, host, 0)) return false;  // deletes itself
  {
    CDC dc(preview, area);
    dc.SetCaps(preview->GetPrintInfo()->m_pPD->m_printer.Caps());
    printView->OnBeginPrinting(&dc, preview->GetPrintInfo());
  }
  printView->ShowWindow(SW_HIDE);
  if (CFrameWnd* frame = printView->GetParentFrame()) frame->SetActiveView(preview);
  preview->Invalidate();
  return true;
}

// --- the preview view -----------------------------------------------------------

MIROVA_IMPLEMENT_DYNCREATE(CPreviewView, CView)

MIROVA_BEGIN_MESSAGE_MAP(CPreviewView, CView)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_CLOSE, OnPreviewClose)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_NUMPAGE, OnNumPageChange)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_NEXT, OnNextPage)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_PREV, OnPrevPage)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_PRINT, OnPreviewPrint)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_ZOOMIN, OnZoomIn)
  MIROVA_ON_COMMAND(AFX_ID_PREVIEW_ZOOMOUT, OnZoomOut)
  MIROVA_ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NUMPAGE, OnUpdateNumPageChange)
  MIROVA_ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_NEXT, OnUpdateNextPage)
  MIROVA_ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_PREV, OnUpdatePrevPage)
  MIROVA_ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMIN, OnUpdateZoomIn)
  MIROVA_ON_UPDATE_COMMAND_UI(AFX_ID_PREVIEW_ZOOMOUT, OnUpdateZoomOut)
MIROVA_END_MESSAGE_MAP()

CPreviewView::~CPreviewView() = default;

// Takes ownership of info, which must not be null, and starts at the document's first page.
void CPreviewView::SetPrintView(CView* printView, std::unique_ptr<CPrintInfo> info, uint32_t toolbarId) {
  printView_ = printView;
  info_ = std::move(info);
  toolbarId_ = toolbarId;
  info_->m_nCurPage = info_->GetMinPage();
  // PageRect divides by this count, so zero must not get through.
  info_->m_nNumPreviewPages = std::clamp<uint32_t>(info_->m_nNumPreviewPages, 1, 2);
}

int CPreviewView::OnCreate(CREATESTRUCT* cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  // Shown only after the base has succeeded, so a failed creation leaves no bar behind.
  if (IWindowBackend* backend = AfxGetWindowBackend()) backend->ShowPreviewBar(m_hWnd, true);
  return 0;
}

void CPreviewView::OnDestroy() {
  if (IWindowBackend* backend = AfxGetWindowBackend()) backend->ShowPreviewBar(m_hWnd, false);
  CView::OnDestroy();
}

// The page is scaled to fit the client area with a margin on all sides, then enlarged by the zoom:
// steps 0, 1 and 2 give factors 1, 1.5 and 2. One 794 by 1123 page in a 1000 by 800 client has
// ratios of about 1.24 across and 0.698 down; the smaller wins, giving 554 by 784 at (8, 8).
CRect CPreviewView::PageRect(int index) const {
  if (info_ == nullptr) return {};
  PrinterInfo screen = info_->m_pPD->m_printer;
  screen.dpiX = screen.dpiY = kScreenDpi;
  const DeviceCaps caps = screen.Caps();
  if (caps.width <= 0 || caps.height <= 0) return {};
  CRect client;
  GetClientRect(&client);
  const int count = static_cast<int>(info_->m_nNumPreviewPages);
  // Pages in a row need one margin more than there are pages: three for two.
  const double across = static_cast<double>(client.Width() - (count + 1) * kPreviewMargin) / count / caps.width;
  const double down = static_cast<double>(client.Height() - 2 * kPreviewMargin) / caps.height;
  // The floor of 0.01 keeps the scale positive when the client is smaller than its margins.
  const double scale = std::max(std::min(across, down), 0.01) * (1.0 + zoom_ / 2.0);
  const int width = static_cast<int>(caps.width * scale + 0.5), height = static_cast<int>(caps.height * scale + 0.5);
  const int left = kPreviewMargin + index * (width + kPreviewMargin);
  return {left, kPreviewMargin, left + width, kPreviewMargin + height};
}

// Without a cairo context the view's virtuals still run for each page and drawnPages_ is still
// filled; only the painting is left out.
void CPreviewView::OnDraw(CDC* dc) {
  drawnPages_.clear();
  if (printView_ == nullptr || info_ == nullptr) return;
  // The printer's page at screen resolution, as on paper.
  PrinterInfo screen = info_->m_pPD->m_printer;
  screen.dpiX = screen.dpiY = kScreenDpi;
  const DeviceCaps caps = screen.Caps();
  auto* cr = static_cast<cairo_t*>(dc != nullptr ? dc->GetCairoContext() : nullptr);
  if (cr != nullptr) {
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
  }
  const uint32_t first = info_->m_nCurPage;
  for (uint32_t page = first; page < first + info_->m_nNumPreviewPages && page <= info_->GetMaxPage(); ++page) {
    CDC pageDc(this, CRect(0, 0, caps.width, caps.height));
    pageDc.SetCaps(caps);
    pageDc.SetPrinting(true);
    pageDc.SetCairoContext(cr);
    if (cr != nullptr) {
      const CRect place = PageRect(static_cast<int>(page - first));
      // Paired with the cairo_restore below, which also runs before the loop breaks; otherwise the
      // next page would inherit this one's offset, scale and clip.
      cairo_save(cr);
      cairo_translate(cr, place.left, place.top);
      // The view draws in screen-resolution page pixels whatever the zoom; this maps them onto the
      // page's place.
      cairo_scale(cr, static_cast<double>(place.Width()) / caps.width, static_cast<double>(place.Height()) / caps.height);
      cairo_rectangle(cr, 0, 0, caps.width, caps.height);
      cairo_clip(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
    }
    info_->m_nCurPage = page;
    // Set anew for each page, since a view may have cleared it on an earlier one.
    info_->m_bContinuePrinting = true;
    info_->m_rectDraw = CRect(0, 0, caps.width, caps.height);
    printView_->OnPrepareDC(&pageDc, info_.get());
    // Read before OnPrint: only OnPrepareDC can end the preview, by which a view says that the
    // page does not exist. Such a page is not added to drawnPages_.
    const bool shown = info_->m_bContinuePrinting;
    if (shown) printView_->OnPrint(&pageDc, info_.get());
    if (cr != nullptr) cairo_restore(cr);
    if (!shown) break;
    drawnPages_.push_back(page);
  }
  // The loop used m_nCurPage to tell the view its page; the navigation commands need the first
  // shown page back.
  info_->m_nCurPage = first;
}

// The printed view ends its printing and is shown and active again before this window goes.
void CPreviewView::ClosePreview() {
  CView* printView = printView_;
  if (printView != nullptr && info_ != nullptr) {
    CDC dc(this, {});
    dc.SetCaps(info_->m_pPD->m_printer.Caps());
    printView->OnEndPrinting(&dc, info_.get());
    printView->ShowWindow(SW_SHOW);
    if (CFrameWnd* frame = printView->GetParentFrame()) frame->SetActiveView(printView);
  }
  // Cleared before the window is destroyed, so a late OnDraw finds no view to call. After
  // DestroyWindow no member may be touched.
  printView_ = nullptr;
  DestroyWindow();  // deletes this view
}

void CPreviewView::OnPreviewClose() { ClosePreview(); }

void CPreviewView::OnNumPageChange() {
  // On page 5 of 5, switching to two pages steps back to 4, showing 4 and 5. Switching back to one
  // page keeps the current page.
  info_->m_nNumPreviewPages = info_->m_nNumPreviewPages == 1 ? 2 : 1;
  // Two pages from the last one would show a page past the end.
  if (info_->m_nNumPreviewPages == 2 && info_->m_nCurPage > info_->GetMinPage() &&
      info_->m_nCurPage + 1 > info_->GetMaxPage())
    --info_->m_nCurPage;
  Invalidate();
}

void CPreviewView::OnNextPage() {
  // Compares the last page shown, not the first: with two pages from 4 in a document of 5, 4 + 2 -
  // 1 is already 5. The step is one page even when two are shown.
  if (info_->m_nCurPage + info_->m_nNumPreviewPages - 1 >= info_->GetMaxPage()) return;
  ++info_->m_nCurPage;
  Invalidate();
}

void CPreviewView::OnPrevPage() {
  if (info_->m_nCurPage <= info_->GetMinPage()) return;
  --info_->m_nCurPage;
  Invalidate();
}

void CPreviewView::OnPreviewPrint() {
  // Copied first, because ClosePreview deletes this object. Closing before printing also lets the
  // preview's OnEndPrinting run before the view prepares the new job.
  CView* printView = printView_;
  ClosePreview();
  if (printView != nullptr) printView->OnFilePrint();
}

void CPreviewView::OnZoomIn() {
  if (zoom_ < 2) ++zoom_;
  Invalidate();
}

void CPreviewView::OnZoomOut() {
  if (zoom_ > 0) --zoom_;
  Invalidate();
}

void CPreviewView::OnUpdateNumPageChange(CCmdUI* cmdUI) {
  // The button offers the other choice.
  cmdUI->SetText(info_->m_nNumPreviewPages == 1 ? u"Two Page" : u"One Page");
  // Changing the page count is offered only at the fitted size and for more than one page.
  cmdUI->Enable(zoom_ == 0 && info_->GetMaxPage() != info_->GetMinPage());
}

void CPreviewView::OnUpdateNextPage(CCmdUI* cmdUI) {
  // The exact opposite of the check in OnNextPage, so the button is enabled just when the command
  // would move.
  cmdUI->Enable(info_->m_nCurPage + info_->m_nNumPreviewPages - 1 < info_->GetMaxPage());
}

void CPreviewView::OnUpdatePrevPage(CCmdUI* cmdUI) { cmdUI->Enable(info_->m_nCurPage > info_->GetMinPage()); }
void CPreviewView::OnUpdateZoomIn(CCmdUI* cmdUI) { cmdUI->Enable(zoom_ < 2); }
void CPreviewView::OnUpdateZoomOut(CCmdUI* cmdUI) { cmdUI->Enable(zoom_ > 0); }

}  // namespace mirova::mfc
