// Printing: the print settings, the page loop's state, the printer service and the print preview view.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"
#include "ui/framework/dialog.h"
#include "ui/framework/view.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {

// Preview toolbar commands.
inline constexpr uint32_t AFX_ID_PREVIEW_CLOSE = 0xE300;
inline constexpr uint32_t AFX_ID_PREVIEW_NUMPAGE = 0xE301;
inline constexpr uint32_t AFX_ID_PREVIEW_NEXT = 0xE302;
inline constexpr uint32_t AFX_ID_PREVIEW_PREV = 0xE303;
inline constexpr uint32_t AFX_ID_PREVIEW_PRINT = 0xE304;
inline constexpr uint32_t AFX_ID_PREVIEW_ZOOMIN = 0xE305;
inline constexpr uint32_t AFX_ID_PREVIEW_ZOOMOUT = 0xE306;

// A printer: its paper in millimetres, its resolution and raster capabilities.
struct PrinterInfo {
  utils::mirova_ustring name;
  int paperWidthMm = 216;  // letter
  int paperHeightMm = 279;
  int dpiX = 300;
  int dpiY = 300;
  int rasterCaps = RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB;
  // The paper turned: the width and height above are already those of the
  // sheet as it is printed, across and down.
  bool landscape = false;
  // The device a page of this printer is: pixels from millimetres at the resolution.
  DeviceCaps Caps() const;
};

struct PRINTDLG {
  uint32_t Flags = 0;
  uint32_t nFromPage = 1;
  uint32_t nToPage = 0xFFFF;
  uint32_t nMinPage = 1;
  uint32_t nMaxPage = 0xFFFF;
  uint32_t nCopies = 1;
};
inline constexpr uint32_t PD_PAGENUMS = 0x0002;

// The print dialog; with a template id its controls make one extra tab,
// run by the caller's dialog object m_pCustomTab (a plain one when null).
// Made for print set-up only, it is the page set-up instead: paper and
// orientation for the prints and previews after it.
class CPrintDialog {
 public:
  explicit CPrintDialog(bool printSetupOnly = false, uint32_t flags = 0, CWnd* parent = nullptr);
  virtual ~CPrintDialog();
  // IDOK or IDCANCEL, through the print service (IDCANCEL without one);
  // m_printer is then the printer as chosen.
  intptr_t DoModal();
  uint32_t GetFromPage() const { return m_pd.nFromPage; }
  uint32_t GetToPage() const { return m_pd.nToPage; }

  PRINTDLG m_pd;
  bool m_bPrintSetupOnly = false;
  CWnd* m_pParentWnd = nullptr;
  uint32_t m_nIDCustomTemplate = 0;
  CDialog* m_pCustomTab = nullptr;  // not owned
  utils::mirova_ustring m_strTitle;  // empty: the toolkit's own title
  PrinterInfo m_printer;                   // as chosen
};

// The state of one print or preview run.
class CPrintInfo {
 public:
  CPrintInfo();
  ~CPrintInfo();
  void SetMinPage(uint32_t page) { m_pPD->m_pd.nMinPage = page; }
  void SetMaxPage(uint32_t page) { m_pPD->m_pd.nMaxPage = page; }
  uint32_t GetMinPage() const { return m_pPD->m_pd.nMinPage; }
  uint32_t GetMaxPage() const { return m_pPD->m_pd.nMaxPage; }
  uint32_t GetFromPage() const { return m_pPD->m_pd.nFromPage; }
  uint32_t GetToPage() const { return m_pPD->m_pd.nToPage; }

  std::unique_ptr<CPrintDialog> m_pPD;
  bool m_bDirect = false;   // no dialog
  bool m_bPreview = false;
  bool m_bContinuePrinting = true;
  uint32_t m_nCurPage = 1;
  uint32_t m_nNumPreviewPages = 1;
  CRect m_rectDraw;  // the page's printable area in device pixels
  void* m_lpUserData = nullptr;
};

// The page loop a print service runs: Begin, pages from the first until
// PrintPage answers false or the last, End. A service that cannot begin
// the document calls neither Begin nor End.
class PrintJob {
 public:
  virtual ~PrintJob() = default;
  virtual void Begin(CDC& dc) = 0;
  virtual bool PrintPage(CDC& dc, uint32_t page) = 0;
  virtual void End(CDC& dc) = 0;
  uint32_t firstPage = 1;
  uint32_t lastPage = 0xFFFF;
};

// What prints: the default printer, the print dialog and documents.
class IPrintService {
 public:
  virtual ~IPrintService() = default;
  virtual PrinterInfo DefaultPrinter() = 0;
  // False when the user cancelled.
  virtual bool RunPrintDialog(CPrintDialog& dialog) = 0;
  // The page set-up over the dialog's parent: what it chooses (paper,
  // orientation) is what DefaultPrinter answers from then on, for the
  // print dialog, the jobs and the previews. False when the user cancelled,
  // which changes nothing.
  virtual bool RunPageSetupDialog(CPrintDialog& dialog) = 0;
  // Runs the job on `printer` and returns once the printer has taken it or
  // refused it; false when the document could not be made or delivered.
  virtual bool RunPrintJob(const PrinterInfo& printer, const utils::mirova_ustring& documentName, PrintJob& job) = 0;
  // Why the last job failed, in the toolkit's words (empty when unknown).
  virtual utils::mirova_ustring GetLastJobError() const { return {}; }
};
IPrintService* AfxSetPrintService(IPrintService* service);
IPrintService* AfxGetPrintService();

// A view made while its frame previews another view's pages: one or two
// pages from the current one, drawn through the printed view's
// OnPrepareDC and OnPrint at screen resolution.
class CPreviewView : public CView {
  MIROVA_DECLARE_DYNCREATE(CPreviewView)
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  CPreviewView() = default;
  ~CPreviewView() override;

  // Takes the run's state; the printed view stays its owner's.
  void SetPrintView(CView* printView, std::unique_ptr<CPrintInfo> info, uint32_t toolbarId);
  CView* GetPrintView() const { return printView_; }
  CPrintInfo* GetPrintInfo() const { return info_.get(); }
  uint32_t GetCurrentPage() const { return info_ != nullptr ? info_->m_nCurPage : 0; }
  uint32_t GetPageCount() const { return info_ != nullptr ? info_->m_nNumPreviewPages : 0; }
  int GetZoomLevel() const { return zoom_; }
  uint32_t GetToolbarId() const { return toolbarId_; }
  // Where page `index` (0 or 1) of those shown lies in the client area:
  // the pages side by side with a margin, as large as fits at zoom 0, 1.5
  // and 2 times that at zoom 1 and 2.
  CRect PageRect(int index) const;
  // The pages the last OnDraw showed.
  const std::vector<uint32_t>& DrawnPages() const { return drawnPages_; }

  // Each page at screen resolution; with a cairo context, on a white sheet
  // at its place over a grey background.
  void OnDraw(CDC* dc) override;
  // Ends the preview: the printed view comes back and this view goes.
  void ClosePreview();

  void OnPreviewClose();
  void OnNumPageChange();
  void OnNextPage();
  void OnPrevPage();
  void OnPreviewPrint();
  void OnZoomIn();
  void OnZoomOut();
  void OnUpdateNumPageChange(CCmdUI* cmdUI);
  void OnUpdateNextPage(CCmdUI* cmdUI);
  void OnUpdatePrevPage(CCmdUI* cmdUI);
  void OnUpdateZoomIn(CCmdUI* cmdUI);
  void OnUpdateZoomOut(CCmdUI* cmdUI);

 protected:
  int OnCreate(CREATESTRUCT* cs) override;
  void OnDestroy() override;

 private:
  CView* printView_ = nullptr;
  std::unique_ptr<CPrintInfo> info_;
  uint32_t toolbarId_ = 0;
  int zoom_ = 0;  // 0: whole page; 1 and 2: closer
  std::vector<uint32_t> drawnPages_;
};

// What the frame was before a preview, given back when it ends.
struct CPrintPreviewState {
  CView* printView = nullptr;
  bool printViewWasVisible = true;
};

}  // namespace mirova::mfc
