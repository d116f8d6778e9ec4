/*
 * Follows a view through printing and print preview and compares the order of the calls it
 * receives. PageView logs its printing callbacks together with page numbers and device sizes,
 * while the RecordingBackend supplies the printer and the dialog answers. A print job goes from
 * prepare to begin, then through a device context set-up and a print call for each page, to end. A
 * preview stops after begin and prints pages when it is drawn; closing it brings the end call.
 * Dialog answers must be queued before the call that opens the dialog.
 */
#include "ui/framework/printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/framework/cmd_ui.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/win_app.h"

namespace mirova::mfc {
namespace {

// Logs each printing call with the page and what the device said.
class PageView : public CView {
 public:
  std::vector<std::string> log;
  uint32_t maxPage = 3;
  uint32_t stopAfter = 0;  // 0: the page count is known
  bool dialog = true;

  void OnDraw(CDC*) override { log.push_back("draw"); }
  bool OnPreparePrinting(CPrintInfo* info) override {
    log.push_back("prepare");
    // With stopAfter set no last page is given, and the job goes on until OnPrepareDC stops it.
    if (stopAfter == 0) info->SetMaxPage(maxPage);
    // This has to be set before DoPreparePrinting, which reads it to decide whether the print
    // dialog is shown.
    info->m_bDirect = !dialog;
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC* dc, CPrintInfo*) override {
    log.push_back("begin " + std::to_string(dc->GetDeviceCaps(HORZRES)) + "x" + std::to_string(dc->GetDeviceCaps(VERTRES)));
  }
  void OnPrepareDC(CDC*, CPrintInfo* info) override {
    if (info == nullptr) return;
    log.push_back("preparedc " + std::to_string(info->m_nCurPage));
    // Clearing the flag here ends the job before the page is printed. With stopAfter = 2 page 3 is
    // still prepared, so the log has "preparedc 3" but no "print 3".
    if (stopAfter != 0 && info->m_nCurPage > stopAfter) info->m_bContinuePrinting = false;
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    log.push_back("print " + std::to_string(info->m_nCurPage) + " " + std::to_string(dc->GetDeviceCaps(HORZSIZE)) +
                  "mm " + std::to_string(dc->GetDeviceCaps(LOGPIXELSX)) + "dpi" + (info->m_bPreview ? " preview" : ""));
  }
  void OnEndPrinting(CDC*, CPrintInfo*) override { log.push_back("end"); }
};

class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host.Create(u"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600}, nullptr, 0));
    view = new PageView;  // views delete themselves
    ASSERT_TRUE(view->Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 800, 600}, &host, 1));
  }
  RecordingBackend backend;
  CWnd host;
  PageView* view = nullptr;
};

TEST_F(PrintingTest, PagesPrintInOrderOnTheChosenPrinter) {
  backend.QueuePrintDialogAnswer(true);  // all pages
  view->OnFilePrint();
  // The page size in pixels comes from the paper size in millimetres: 216 / 25.4 × 300 is about
  // 2551, and 279 / 25.4 × 300 about 3295.
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin 2551x3295", "preparedc 1", "print 1 216mm 300dpi",
                                                 "preparedc 2", "print 2 216mm 300dpi", "preparedc 3",
                                                 "print 3 216mm 300dpi", "end"}));

  view->log.clear();
  backend.SetPrinter({u"A4", 210, 297, 600, 600});
  backend.QueuePrintDialogAnswer(true, 2, 9);  // the range is cut to the pages there are
  view->OnFilePrint();
  // The answer asks for pages 2 to 9 of a document with three, so pages 2 and 3 are printed. A4 at
  // 600 dpi is 4960.6 × 7015.7 pixels, which is rounded to 4961 × 7016.
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin 4961x7016", "preparedc 2", "print 2 210mm 600dpi",
                                                 "preparedc 3", "print 3 210mm 600dpi", "end"}));
}

// Print set-up is the page set-up, not the print dialog: its paper and
// orientation are the printer's for the next print and the next preview.
TEST_F(PrintingTest, PrintSetupChoosesThePaperOfTheNextPrintAndPreview) {
  backend.ClearLog();
  CPrintDialog setup(true, 0, &host);
  EXPECT_EQ(setup.DoModal(), IDCANCEL);  // no answer: cancelled
  EXPECT_EQ(setup.m_printer.paperWidthMm, 216) << "a cancelled set-up changes nothing";
  backend.QueuePageSetupAnswer(297, 210, true);  // A4 turned
  EXPECT_EQ(setup.DoModal(), IDOK);
  // The cancelled set-up is logged as well, because the dialog was opened both times. Neither call
  // opened the print dialog.
  EXPECT_EQ(backend.Log(), (std::vector<std::string>{"pagesetup", "pagesetup"}));
  EXPECT_EQ(setup.m_printer.paperWidthMm, 297);
  EXPECT_TRUE(setup.m_printer.landscape);

  backend.QueuePrintDialogAnswer(true, 1, 1);
  view->OnFilePrint();
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin 3508x2480", "preparedc 1", "print 1 297mm 300dpi",
                                                 "end"}));
  view->log.clear();
  CPrintPreviewState state;
  ASSERT_TRUE(view->DoPrintPreview(0, view, MIROVA_RUNTIME_CLASS(CPreviewView), &state));
  // No answer is queued for a print dialog, and the preview starts all the same. It has the turned
  // A4 size of the set-up, and no page is prepared until the preview is drawn.
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin 3508x2480"}));
}

TEST_F(PrintingTest, ACancelledDialogPrintsNothingAndAnUnknownCountStopsWhenTheViewSays) {
  backend.ClearLog();
  view->OnFilePrint();  // no answer: the dialog is cancelled
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare"}));
  EXPECT_EQ(backend.Log(), (std::vector<std::string>{"printdialog"}));

  view->log.clear();
  view->stopAfter = 2;
  view->dialog = false;  // straight to the default printer
  view->OnFilePrint();
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "begin 2551x3295", "preparedc 1", "print 1 216mm 300dpi",
                                                 "preparedc 2", "print 2 216mm 300dpi", "preparedc 3", "end"}));
}

TEST_F(PrintingTest, ARefusedJobEndsTheViewsPrintingAndIsTold) {
  backend.QueuePrintDialogAnswer(true);
  backend.RefuseNextPrintJob(u"Permission denied");
  backend.ClearLog();
  view->OnFilePrint();
  // OnBeginPrinting is not called for a refused job but OnEndPrinting is, so a view's clean-up
  // there must not rely on anything that OnBeginPrinting sets up.
  EXPECT_EQ(view->log, (std::vector<std::string>{"prepare", "end"})) << "ended though it never began";
  ASSERT_EQ(backend.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend.MessageBoxes()[0].text, utils::mirova_ustring(u"Could not start print job.\n\nPermission denied"));
  EXPECT_EQ(backend.MessageBoxes()[0].type & MB_ICONEXCLAMATION, static_cast<uint32_t>(MB_ICONEXCLAMATION));

  // The next job is the printer's again.
  view->log.clear();
  backend.QueuePrintDialogAnswer(true);
  view->OnFilePrint();
  EXPECT_EQ(view->log.size(), 9u);
  EXPECT_EQ(backend.MessageBoxes().size(), 1u);
}

TEST_F(PrintingTest, WithoutADialogAKnownCountEndsThePagesAndThePrinterGivesADeviceContext) {
  view->dialog = false;
  view->OnFilePrint();
  EXPECT_EQ(view->log.back(), "end");
  EXPECT_EQ(view->log.size(), 9u);  // prepare, begin, three pages of two, end

  CWinApp app(u"Printing");
  CDC dc;
  backend.SetPrinter({u"A4", 210, 297, 600, 600});
  ASSERT_TRUE(app.CreatePrinterDC(dc));
  EXPECT_TRUE(dc.IsPrinting());
  // HORZSIZE is the paper width in millimetres, while VERTRES is the height in pixels at the
  // printer's 600 dpi.
  EXPECT_EQ(dc.GetDeviceCaps(HORZSIZE), 210);
  EXPECT_EQ(dc.GetDeviceCaps(VERTRES), 7016);
  backend.SetPrinter({});  // no printer
  EXPECT_FALSE(app.CreatePrinterDC(dc));
}

// Asks the preview for the state of one command the way a toolbar does, through a CCmdUI. The
// update has to find a handler, or the expectation inside fails. The text is handed back only when
// the caller passes a place for it.
bool Enabled(CPreviewView& preview, uint32_t id, utils::mirova_ustring* text = nullptr) {
  CCmdUI ui(id);
  EXPECT_TRUE(ui.DoUpdate(&preview, false));
  if (text != nullptr) *text = ui.GetText();
  return ui.IsEnabled();
}

TEST_F(PrintingTest, PreviewPagesThroughTheDocumentOneOrTwoAtATime) {
  CPrintPreviewState state;
  ASSERT_TRUE(view->DoPrintPreview(77, view, MIROVA_RUNTIME_CLASS(CPreviewView), &state));
  EXPECT_FALSE(view->IsWindowVisible());
  // The preview is the newest child of the host, so it is the last in the list. The original view
  // is still there, but hidden.
  auto* preview = dynamic_cast<CPreviewView*>(host.GetChildren().back());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetToolbarId(), 77u);
  preview->OnDraw(nullptr);
  EXPECT_EQ(preview->DrawnPages(), (std::vector<uint32_t>{1}));
  // The preview prints through the same OnPrint as a real job, but at 96 dpi and with m_bPreview
  // set.
  EXPECT_EQ(view->log.back(), "print 1 216mm 96dpi preview");
  EXPECT_FALSE(Enabled(*preview, AFX_ID_PREVIEW_PREV));

  auto command = [&](uint32_t id) { preview->SendMessage(WM_COMMAND, id, 0); };
  command(AFX_ID_PREVIEW_NEXT);
  command(AFX_ID_PREVIEW_NEXT);
  command(AFX_ID_PREVIEW_NEXT);  // past the last page: stays
  EXPECT_EQ(preview->GetCurrentPage(), 3u);
  EXPECT_FALSE(Enabled(*preview, AFX_ID_PREVIEW_NEXT));
  EXPECT_TRUE(Enabled(*preview, AFX_ID_PREVIEW_PREV));

  utils::mirova_ustring text;
  EXPECT_TRUE(Enabled(*preview, AFX_ID_PREVIEW_NUMPAGE, &text));
  EXPECT_EQ(text, u"Two Page");
  command(AFX_ID_PREVIEW_NUMPAGE);  // two pages from the last one start one earlier
  preview->OnDraw(nullptr);
  // The current page was 3, the last. Starting two pages there would leave the second place empty,
  // so the pair starts at 2.
  EXPECT_EQ(preview->DrawnPages(), (std::vector<uint32_t>{2, 3}));
  Enabled(*preview, AFX_ID_PREVIEW_NUMPAGE, &text);
  EXPECT_EQ(text, u"One Page");
  command(AFX_ID_PREVIEW_PREV);
  preview->OnDraw(nullptr);
  EXPECT_EQ(preview->DrawnPages(), (std::vector<uint32_t>{1, 2}));
  // Letter (216 × 279 mm) at 96 dpi is 816 × 1055: two pages side by side fit 800 pixels across.
  EXPECT_EQ(preview->PageRect(0), CRect(8, 8, 396, 509));
  // Three gaps of 8 pixels leave 776 of the 800, which is 388 for each page. The second page
  // therefore starts at 8 + 388 + 8 = 404.
  EXPECT_EQ(preview->PageRect(1), CRect(404, 8, 792, 509));

  command(AFX_ID_PREVIEW_ZOOMIN);
  EXPECT_FALSE(Enabled(*preview, AFX_ID_PREVIEW_NUMPAGE));
  // A width of 388 was the size that fitted the window, so anything above it shows the zoom. The
  // choice between one and two pages is off meanwhile.
  EXPECT_GT(preview->PageRect(0).Width(), 388);
  // The text is built now because closing destroys the preview window, and its handle must not be
  // read through the pointer after that.
  const std::string bar = "previewbar " + std::to_string(RecordingBackend::Number(preview->m_hWnd));
  EXPECT_EQ(std::count(backend.Log().begin(), backend.Log().end(), bar + " on"), 1);
  command(AFX_ID_PREVIEW_CLOSE);
  EXPECT_EQ(backend.Log().back().rfind("destroy", 0), 0u);
  EXPECT_EQ(std::count(backend.Log().begin(), backend.Log().end(), bar + " off"), 1);
  EXPECT_TRUE(view->IsWindowVisible());
  EXPECT_EQ(host.GetChildren().size(), 1u);
  EXPECT_EQ(view->log.back(), "end");
}

TEST_F(PrintingTest, APreviewNeedsAPreviewViewClass) {
  CPrintPreviewState state;
  // CWnd is a runtime class but not a preview view, so the call is refused, and the original view
  // must still be visible afterwards.
  EXPECT_FALSE(view->DoPrintPreview(0, view, MIROVA_RUNTIME_CLASS(CWnd), &state));
  EXPECT_TRUE(view->IsWindowVisible());
}

}  // namespace
}  // namespace mirova::mfc
