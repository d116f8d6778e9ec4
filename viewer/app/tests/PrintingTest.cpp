// Printing and its preview on the recording backend, with every page
// rendered for real off screen on Mesa: the page grid, the fit and its
// resolution adjustment, the device sizes and line scales, the tiles against
// numpy's, the print area's margins, scenes page by page, the failure paths,
// the print dialog's cancel and the printer warning, the bitmap cache, and
// the preview view's localised bar.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/glx/glx_utils.h"
#include "common/prefs/preferences.h"
#include "common/utils/string_table.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "model/core/undo_recording.h"
#include "model/scenes/page_list.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/cmd_ui.h"
#include "ui/framework/printing.h"
#include "ui/framework/recording_backend.h"
#include "viewer/app/lang_preview_view.h"
#include "viewer/app/render_print_view.h"
#include "viewer/app/viewer_print_dialog.h"
#include "viewer/app/viewer_view.h"
#include "viewer/view/print_options.h"

namespace {

namespace mfc = mirova::mfc;
using mfc::CRect;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::mirova_ustring;

// What the print views of a test did, page by page.
struct PrintLog {
  // The state of the print view at the moment a page's bitmap is asked for, which is restored once
  // the page is done and cannot be read afterwards.
  struct Render {
    double frustum[4];
    bool explicitFrustum;
    double outputScale;
    int width, height;
    CPoint3d eye;
    bool undoRecording;
  };
  // The target rectangle in device pixels beside the bitmap's own size; the two differ when a page
  // is rendered below the device's resolution.
  struct Blit {
    CRect rect;
    int width, height;
  };
  std::vector<Render> renders;
  std::vector<Blit> blits;
  std::vector<std::string> messages;
  // Makes RenderBitmap return null after it has logged the call, so renders counts attempts and
  // not successes.
  bool refuse = false;
};

// Notes each step in the log and then hands over to the real print view, so pages are truly drawn
// as well as recorded.
class ProbePrintView : public CRenderPrintView {
 public:
  ProbePrintView(IDesignView* source, PrintLog& log) : CRenderPrintView(source), log_(log) {}
  std::unique_ptr<uint8_t[]> RenderBitmap(const CRect& rect, int& width, int& height) override {
    PrintLog::Render render{};
    // Read before the base class renders, since frustum, scale and viewport are set for this one
    // page.
    const CViewDefinition* definition = GetViewDefinitionConst();
    definition->GetFrustumBounds(render.frustum[0], render.frustum[1], render.frustum[2], render.frustum[3]);
    render.explicitFrustum = definition->HasExplicitFrustum();
    render.outputScale = GetOutputScale();
    GetViewportSize(render.width, render.height);
    render.eye = definition->GetCamera().Eye;
    render.undoRecording = IsUndoRecording();
    log_.renders.push_back(render);
    if (log_.refuse) return nullptr;
    return CRenderPrintView::RenderBitmap(rect, width, height);
  }
  void BlitBitmap(const CRect& rect, int width, int height, const uint8_t* pixels) override {
    log_.blits.push_back({rect, width, height});
    CRenderPrintView::BlitBitmap(rect, width, height, pixels);
  }
  void DrawMessageFrame(const CRect& rect, const mirova_ustring& text) override {
    log_.messages.push_back(text.ToUtf8());
    CRenderPrintView::DrawMessageFrame(rect, text);
  }

 private:
  // A reference to the fixture's log. Tests empty the log by assigning a new PrintLog to it, which
  // keeps this reference good while print views exist.
  PrintLog& log_;
};

// A page as printed: its device's pixels on white.
struct PageImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  // The top byte is masked off because cairo leaves it unused in this format. Coordinates are not
  // checked, so callers stay inside the page.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
};

// Stands in for the main view. Jobs started by its menu handlers get recording print views from
// it, and their pages are kept as images that tests can count and look into.
class ProbeViewerView : public CViewerView {
 public:
  explicit ProbeViewerView(PrintLog& log) : log_(log) {}
  std::unique_ptr<CRenderPrintView> MakePrintView() override { return std::make_unique<ProbePrintView>(this, log_); }
  // Each printed page lands on an image of the device's size.
  void OnPrint(mfc::CDC* dc, mfc::CPrintInfo* info) override {
    // The image gets the device's size in pixels, so a device coordinate is also an index into the
    // page.
    const mfc::DeviceCaps& caps = dc->GetCaps();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, caps.width, caps.height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    dc->SetCairoContext(cr);
    CViewerView::OnPrint(dc, info);
    // The device context must not keep the cairo context beyond this call, as it is destroyed on
    // the next line.
    dc->SetCairoContext(nullptr);
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush completes it before the pixels are read directly.
    cairo_surface_flush(surface);
    PageImage page{caps.width, caps.height, {}};
    // Rows are stepped by the stride, which may exceed width times 4; the copy is packed without
    // such padding.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < caps.height; ++y)
      for (int x = 0; x < caps.width; ++x)
        page.pixels.push_back(*reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride + x * 4));
    // The data pointer belongs to the surface, so this has to wait until the pixels are copied.
    cairo_surface_destroy(surface);
    pages.push_back(std::move(page));
  }
  // One image for each OnPrint call, in order. It grows over several jobs, so a test that counts
  // pages clears it first.
  std::vector<PageImage> pages;

 private:
  PrintLog& log_;
};

// The print dialog's answer comes with whatever the user changed while it was up.
class ScriptedPrintBackend : public mfc::RecordingBackend {
 public:
  // Runs whileOpen before the recorded answer is given, so its changes are in place when the
  // answer is acted on, be it a yes or a cancel.
  bool RunPrintDialog(mfc::CPrintDialog& dialog) override {
    ++dialogs;
    if (whileOpen) whileOpen();
    return RecordingBackend::RunPrintDialog(dialog);
  }
  std::function<void()> whileOpen;
  int dialogs = 0;
};

// Claims scene printing whatever the options say. Make has the signature that the dialog factory
// takes, and one test also calls it directly.
class ScenesDialog : public CViewerPrintDialog {
 public:
  using CViewerPrintDialog::CViewerPrintDialog;
  bool IsScenePrinting() const override { return true; }
  static std::unique_ptr<CViewerPrintDialog> Make(CRenderPrintView* view, uint32_t flags) {
    return std::make_unique<ScenesDialog>(false, view, flags, nullptr);
  }
};

// Describes a sheet by millimetres and dots per inch: 216 mm at 100 dpi is 216 / 25.4 × 100, about
// 850 pixels across. Leaving out RC_STRETCHDIB gives the printer that a job warns about.
mfc::PrinterInfo Printer(int widthMm, int heightMm, int dpi, int rasterCaps = mfc::RC_STRETCHDIB) {
  mfc::PrinterInfo printer{u"Test Printer"};
  printer.paperWidthMm = widthMm;
  printer.paperHeightMm = heightMm;
  printer.dpiX = printer.dpiY = dpi;
  printer.rasterCaps = rasterCaps;
  return printer;
}

// An empty DISPLAY counts as none, just like an unset one.
bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

// Holds one small model, a main view on it and a recording printer. Tests either run a whole job
// through the view's menu handlers, or build a print view with MakePrintView and print single
// pages with PrintPage.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip or a failed ASSERT returns from here at once, but TearDown still runs; that is why it
    // checks initialised_ and the window pointers.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    initialised_ = true;
    mirova::prefs::Destroy();
    mirova::prefs::SetPaths(u"", u"", u"");
    // Starts from built-in print options and makes this set the current one, which the
    // PrintOptions functions then read and change.
    options_.GetValues() = CPrintOptions::Values();
    options_.Activate();
    CRenderingOptions* rendering = scene_.model.GetRenderingOptions();
    // With axes, horizon, ground and name off on a white background, a pixel that is not white
    // belongs to the model.
    rendering->SetDisplayDesignAxes(false);
    rendering->SetDrawHorizon(false);
    rendering->SetDrawGround(false);
    rendering->SetShowViewName(false);
    rendering->SetBackgroundColor(mirova::utils::CColor(255, 255, 255, 255));
    // The default sheet. Many expected numbers below come from its 216 by 279 mm, about 8.504 by
    // 10.984 inches, and its 100 dpi.
    backend_.SetPrinter(Printer(216, 279, 100));
    ASSERT_TRUE(frame_.Create(u"frame", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 640, 480), nullptr, 0));
    view_ = new ProbeViewerView(log_);
    ASSERT_TRUE(view_->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 400, 300), &frame_, 59648, nullptr));
    view_->SetModel(&scene_.model);
    CViewDefinition* definition = view_->GetViewDefinition();
    definition->SetViewportSize(400, 300);
    // From above, parallel: the view plane's x and y are the model's.
    definition->SetCameraLookAt(CPoint3d(5, 5, 30), CPoint3d(5, 5, 0), CUnitVector3d(0, 1, 0));
    definition->SetPerspective(false);
    // The height of what the view shows: 12 units, so 6 up and 6 down from the middle, and 8 to
    // each side at 4 to 3.
    definition->SetHeight(12);
  }
  void TearDown() override {
    // The factory is shared by the whole process, and the scenes test replaces it.
    CViewerPrintDialog::SetFactory(nullptr);
    // The child window goes before its frame. Either may be missing when SetUp stopped early.
    if (view_ != nullptr) view_->DestroyWindow();
    if (frame_.m_hWnd != nullptr) frame_.DestroyWindow();
    // Puts the built-in values into the options in force and into the stored defaults, so one
    // test's choices do not start the next.
    CPrintOptions defaults;
    defaults.GetValues() = CPrintOptions::Values();
    defaults.Activate();
    PrintOptions::StoreDefaultsFromCurrent();
    mirova::prefs::Destroy();
    if (initialised_) mirova::gl::WGLUtils::Terminate();
  }
  // The print area as an explicit frustum of the main view; the model's
  // extents then take no part.
  void SetArea(double left, double right, double bottom, double top) {
    PrintOptions::SetModelExtents(false);
    view_->GetViewDefinition()->SetExplicitFrustum(true, left, right, bottom, top);
  }
  // A print view over a run of the printer, as the main view prepares it.
  std::unique_ptr<ProbePrintView> MakePrintView(bool preview = false) {
    // The print view keeps a pointer to the fixture's single info_, and each call here changes it.
    // Finish with one print view before making the next, or the first will see the second's
    // preview flag and dialog.
    info_.m_bPreview = preview;
    info_.m_pPD = std::make_unique<CViewerPrintDialog>(false, nullptr, 0, nullptr);
    // The printer is taken over now, so a test that wants another one must call SetPrinter before
    // this.
    info_.m_pPD->m_printer = backend_.DefaultPrinter();
    auto printView = std::make_unique<ProbePrintView>(view_, log_);
    printView->SetPrintInfo(&info_);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return one.
    EXPECT_TRUE(printView->PrepareFromViewport(CRect(0, 0, 400, 300)));
    return printView;
  }
  // Page `page` of the run on the printer's device (or the preview's, at 96 dpi).
  bool PrintPage(CRenderPrintView& printView, uint32_t page, bool preview = false) {
    // Pages count from 1. The callers work out the page grid beforehand, as it says what part of
    // the area each page shows.
    mfc::PrinterInfo device = backend_.DefaultPrinter();
    if (preview) device.dpiX = device.dpiY = 96;
    const mfc::DeviceCaps caps = device.Caps();
    mfc::CDC dc(nullptr, CRect(0, 0, caps.width, caps.height));
    dc.SetCaps(caps);
    dc.SetPrinting(true);
    info_.m_nCurPage = page;
    info_.m_rectDraw = CRect(0, 0, caps.width, caps.height);
    printView.SetDC(&dc);
    const bool goOn = printView.PrintPage();
    // The device context is a local of this function, so the print view must let go of it before
    // returning.
    printView.SetDC(nullptr);
    return goOn;
  }
  // Counts the pixels that are not pure white, pale edges of smoothed lines included. The right
  // and bottom sides of the rectangle are left out.
  static int CountInk(const PageImage& page, const CRect& within) {
    int ink = 0;
    for (int y = within.top; y < within.bottom; ++y)
      for (int x = within.left; x < within.right; ++x) ink += page.At(x, y) != 0xFFFFFF;
    return ink;
  }

  // Declared first, so it is built before the windows, options and print info below and destroyed
  // after them.
  ScriptedPrintBackend backend_;
  vellomar::graphics::firstpicture::FirstPictureModel scene_;
  CPrintOptions options_;
  PrintLog log_;
  mfc::CWnd frame_;
  ProbeViewerView* view_ = nullptr;
  mfc::CPrintInfo info_;
  bool initialised_ = false;
};

// --- the layout ---------------------------------------------------------------------------

TEST_F(PrintingTest, PagesAlongEachSideAllowTheToleranceAndNoMore) {
  // At scale 1 a model unit is an inch of paper.
  PrintOptions::SetFitToPage(false);
  // The sheet in inches, about 8.504 by 10.984; at scale 1 these are model units too.
  const double page = 216 / 25.4, pageDown = 279 / 25.4;
  struct Case {
    double extra;
    int pages;
  };
  // What sticks out beyond two full pages may be up to 0.001 inch before it costs a third one:
  // just under that still gives 2 pages, 0.002 gives 3.
  for (const Case c : {Case{0.0, 2}, Case{0.001 - 1e-9, 2}, Case{0.002, 3}}) {
    SCOPED_TRACE(c.extra);
    // The other side is half a page, which makes one page, so the total is the count along the
    // side under test.
    SetArea(0, 2 * page + c.extra, 0, pageDown / 2);
    std::unique_ptr<ProbePrintView> across = MakePrintView();
    EXPECT_EQ(across->ComputePageGrid(), c.pages);
    // The fraction stays exact while the count is rounded: 0.002 over gives about 2.000235 pages
    // across, and 3 sheets.
    EXPECT_NEAR(across->GetPageGrid().pagesAcross, 2 + c.extra / page, 1e-12);
    SetArea(0, page / 2, 0, 2 * pageDown + c.extra);
    std::unique_ptr<ProbePrintView> down = MakePrintView();
    EXPECT_EQ(down->ComputePageGrid(), c.pages);
    EXPECT_EQ(down->GetPageGrid().pagesDownCount, c.pages);
  }
}

TEST_F(PrintingTest, TheQualityFactorFollowsThePrintQualityExceptInAPreview) {
  SetArea(0, 4, 0, 4);
  // Indexed by print quality: 0 halves the resolution, 1 to 3 keep it and 4 quarters it.
  const double factors[] = {0.5, 1.0, 1.0, 1.0, 0.25};
  for (int quality = 0; quality < 5; ++quality) {
    PrintOptions::SetPrintQuality(quality);
    std::unique_ptr<ProbePrintView> printView = MakePrintView();
    printView->ComputePageGrid();
    EXPECT_EQ(printView->GetQualityFactor(), factors[quality]) << quality;
    // Made after the first print view has been checked, since both share info_ and this one sets
    // its preview flag.
    std::unique_ptr<ProbePrintView> preview = MakePrintView(true);
    preview->ComputePageGrid();
    EXPECT_EQ(preview->GetQualityFactor(), 1.0) << quality;
  }
}

TEST_F(PrintingTest, AFinePrinterLowersTheAdjustmentByTheLimitOfItsQuality) {
  SetArea(0, 4, 0, 4);
  backend_.SetPrinter(Printer(216, 279, 600));
  struct Case {
    int quality;
    int divisor;  // < 0: no preference
    double adjustment;
  };
  // At 600 dpi, quality 1 without a preference comes down to 0.5. At quality 3 a divisor of 1200
  // changes nothing, while 150 and 0 both give 0.5, so a small divisor lowers it no further than
  // that.
  for (const Case c : {Case{1, -1, 0.5}, Case{3, 1200, 1.0}, Case{3, 150, 0.5}, Case{3, 0, 0.5}}) {
    SCOPED_TRACE(c.divisor);
    // Removes the divisor of the case before, so that -1 really means no preference.
    mirova::prefs::Get().ClearSection(u"PrintOptions");
    if (c.divisor >= 0) mirova::prefs::Get().SetInt(u"PrintOptions", u"pixelWidthDivisor", c.divisor);
    PrintOptions::SetPrintQuality(c.quality);
    // The computation leaves its result in the option, so a 0.5 from the last case has to be
    // undone first.
    PrintOptions::SetQualityAdjustment(1.0);
    std::unique_ptr<ProbePrintView> printView = MakePrintView();
    // 8.504 / 4 is about 2.126 and 10.984 / 4 about 2.746; the smaller scale makes the area fit
    // both ways.
    EXPECT_NEAR(printView->ComputeFitScale(), 216 / 25.4 / 4, 1e-12) << "the narrower side";
    EXPECT_EQ(PrintOptions::QualityAdjustment(), c.adjustment);
  }
}

TEST_F(PrintingTest, TheAdjustmentOfOneJobNeitherOutlivesItNorBecomesADefault) {
  PrintOptions::SetModelExtents(false);
  PrintOptions::SetPrintQuality(1);
  backend_.SetPrinter(Printer(100, 100, 600));
  // The answer is queued beforehand because the dialog runs inside OnFilePrint.
  backend_.QueuePrintDialogAnswer(true);
  view_->OnFilePrint();
  ASSERT_EQ(log_.blits.size(), 1u);
  // The lowered value is still in the current options after the job; the next job has to work it
  // out afresh.
  EXPECT_EQ(PrintOptions::QualityAdjustment(), 0.5);
  EXPECT_EQ(log_.blits[0].width, log_.blits[0].rect.Width() / 2) << "half the printer's resolution";
  EXPECT_EQ(log_.blits[0].height, log_.blits[0].rect.Height() / 2);
  // A newly made set of options starts from the stored defaults, which the job must not have
  // touched.
  EXPECT_EQ(CPrintOptions().GetValues().qualityAdjustment, 1.0) << "the stored defaults";

  // At 300 dpi quality 1 needs no lowering, so 1.0 here shows that the earlier 0.5 was not carried
  // along.
  backend_.SetPrinter(Printer(100, 100, 300));
  backend_.QueuePrintDialogAnswer(true);
  view_->OnFilePrint();
  // The log was not emptied between the jobs, so the second page is entry 1.
  ASSERT_EQ(log_.blits.size(), 2u);
  EXPECT_EQ(PrintOptions::QualityAdjustment(), 1.0);
  EXPECT_EQ(log_.blits[1].width, log_.blits[1].rect.Width());
}

TEST_F(PrintingTest, DeviceSizesComeInFoursAndLinesScaleWithTheDevice) {
  PrintOptions::SetFitToPage(false);
  // Quality 1 has the factor 1.0, so device pixels and bitmap pixels agree.
  PrintOptions::SetPrintQuality(1);
  // 100 dpi at scale 1: a hundredth of a unit is a device pixel.
  for (const double width : {0.07, 0.02, 0.13}) {
    SetArea(0, width, 0, 0.05);
    std::unique_ptr<ProbePrintView> printView = MakePrintView();
    printView->ComputePageGrid();
    log_ = PrintLog();
    ASSERT_TRUE(PrintPage(*printView, 1));
    ASSERT_EQ(log_.blits.size(), 1u);
    // Widths are cut to a multiple of 4 but never below 4: 7 pixels become 4, 2 become 4 and 13
    // become 12.
    const int expected = width < 0.1 ? 4 : 12;
    EXPECT_EQ(log_.blits[0].rect.Width(), expected) << width;
    EXPECT_EQ(log_.blits[0].rect.Height(), 5) << "no multiple of 4 downwards";
    EXPECT_EQ(log_.renders[0].width, expected);
  }
  // Lines: quality factor times the resolution over the base 100; with edge type 1, over 72.
  SetArea(0, 2, 0, 1);
  struct Case {
    int edgeType;
    bool preview;
    double lineScale;
  };
  // The preview's resolution is its page's pixels over the paper's inches.
  mfc::PrinterInfo screen = backend_.DefaultPrinter();
  // The same 96 dpi that PrintPage uses for a preview page.
  screen.dpiX = screen.dpiY = 96;
  // Computed from whole pixels, so it may come out slightly different from 96; the expected scales
  // have to carry that rounding.
  const double previewX = screen.Caps().width / (216 / 25.4), previewY = screen.Caps().height / (279 / 25.4);
  // On paper 100 / 100 gives 1 and 100 / 72 about 1.389. In the preview edge type 0 takes the
  // larger of the two resolutions, about 0.96, while edge type 1 takes the horizontal one over 72
  // and times 0.63, about 0.84.
  for (const Case c : {Case{0, false, 1.0}, Case{1, false, 100.0 / 72}, Case{0, true, std::max(previewX, previewY) / 100},
                       Case{1, true, previewX / 72 * 0.63}}) {
    SCOPED_TRACE(std::to_string(c.edgeType) + (c.preview ? " preview" : " print"));
    scene_.model.GetRenderingOptions()->SetEdgeType(c.edgeType);
    std::unique_ptr<ProbePrintView> printView = MakePrintView(c.preview);
    printView->ComputePageGrid();
    log_ = PrintLog();
    ASSERT_TRUE(PrintPage(*printView, 1, c.preview));
    ASSERT_EQ(log_.renders.size(), 1u);
    EXPECT_NEAR(log_.renders[0].outputScale, c.lineScale, 1e-9);
    EXPECT_EQ(printView->GetOutputScale(), 1.0) << "the image-size scope ended";
  }
}

TEST_F(PrintingTest, TilesOfATwoByTwoGridMatchNumpysAndSitAtTheBottomOfTheirRectangles) {
  PrintOptions::SetFitToPage(false);
  PrintOptions::SetPrintQuality(1);
  // At scale 1/10 on a 216 × 279 mm sheet: 1.5 pages across, 1.7 down.
  const double pageWidth = 216 / 25.4, pageHeight = 279 / 25.4;
  // One unit in print for ten in the model makes the scale 0.1.
  PrintOptions::SetSizeInPrint(1.0f);
  PrintOptions::SetSizeInModel(10.0f);
  // Fifteen page widths at 0.1 fill 1.5 pages and seventeen heights 1.7. The corner is at -3 and
  // 2, so a tile counted from zero instead of from the area's corner would show.
  const double area[4] = {-3.0, -3.0 + 15 * pageWidth, 2.0, 2.0 + 17 * pageHeight};
  SetArea(area[0], area[1], area[2], area[3]);
  std::unique_ptr<ProbePrintView> printView = MakePrintView();
  ASSERT_EQ(printView->ComputePageGrid(), 4);
  const mfc::DeviceCaps caps = backend_.DefaultPrinter().Caps();
  std::ostringstream input;
  // Seventeen significant digits bring a double through text unchanged.
  input.precision(17);
  // The order must match the names that the script unpacks in its first statement.
  input << area[0] << ' ' << area[1] << ' ' << area[2] << ' ' << area[3] << ' ' << pageWidth << ' ' << pageHeight
        << ' ' << printView->GetPageGrid().scale << ' ' << 100 << ' ' << caps.width << ' ' << caps.height;
  // Works the tiles out independently. Across, 1.5 pages round up to 2, and the spare half page is
  // shared by both outer edges: column 0 starts 212 pixels in, and its 637 pixels are cut to 636.
  // Rows are counted from the top while the model's y goes up, so pages 1 and 2 show the upper
  // half. Down, the spare 0.3 page leaves 164 pixels below the lowest row.
  const char* const script = R"(
import sys
import numpy as np
l, r, b, t, pw, ph, s, dpi, W, H = (float(v) for v in sys.stdin.read().split())
w, h = r - l, t - b
fraction = np.array([s * w / pw, s * h / ph])
count = np.floor(fraction)
count += (np.array([s * w, s * h]) - count * np.array([pw, ph])) > 0.001
tile = np.array([w, h]) / fraction
excess = count * tile - np.array([w, h])
for page in range(int(count[0] * count[1])):
    column, row = page % int(count[0]), page // int(count[0])
    up = count[1] - row - 1
    x0, y0 = l - excess[0] / 2 + column * tile[0], b - excess[1] / 2 + up * tile[1]
    x0, x1 = np.clip([x0, x0 + tile[0]], l, r)
    y0, y1 = np.clip([y0, y0 + tile[1]], b, t)
    left = int(excess[0] * s * dpi / 2) if column == 0 and excess[0] > 0.001 else 0
    bottom = H - (int(excess[1] * s * dpi / 2) if up == 0 and excess[1] > 0.001 else 0)
    width = max(int(np.floor((x1 - x0) * s * dpi)) // 4 * 4, 4)
    height = max(int(np.floor((y1 - y0) * s * dpi)), 4)
    print('%.17g %.17g %.17g %.17g %d %d %d %d' % (x0, x1, y0, y1, left, bottom - height, left + width, bottom))
)";
  const std::optional<std::string> numpy = mirova::testing::RunPython(script, input.str());
  if (!numpy) GTEST_SKIP() << "needs Python with numpy";
  std::istringstream expected(*numpy);
  // The script prints its tiles from page 0 in the same order, so each line read belongs to the
  // next page.
  for (uint32_t page = 1; page <= 4; ++page) {
    SCOPED_TRACE(page);
    log_ = PrintLog();
    ASSERT_TRUE(PrintPage(*printView, page));
    ASSERT_EQ(log_.renders.size(), 1u);
    ASSERT_EQ(log_.blits.size(), 1u);
    double tile[4];
    CRect rect;
    expected >> tile[0] >> tile[1] >> tile[2] >> tile[3] >> rect.left >> rect.top >> rect.right >> rect.bottom;
    EXPECT_TRUE(log_.renders[0].explicitFrustum);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(log_.renders[0].frustum[i], tile[i], 1e-9) << i;
    EXPECT_EQ(log_.blits[0].rect, rect);
  }
  // The view is as it was.
  EXPECT_TRUE(printView->GetViewDefinitionConst()->HasExplicitFrustum()) << "the main view's own";
  double bounds[4];
  printView->GetViewDefinitionConst()->GetFrustumBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(bounds[i], area[i]);
}

TEST_F(PrintingTest, ThePrintAreaComesInToTheModelWithAMargin) {
  // From above the wall covers x and y from 0 to 10, the view plane's -5 to 5
  // about the eye; a camera 30 high shows more than that on every side.
  view_->GetViewDefinition()->SetHeight(30);
  // One print area: how far lines are extended, the viewport in pixels, and the margin expected
  // beyond the model on each axis.
  struct Case {
    int extension;  // 0: lines not extended
    CRect viewport;
    double dx, dy;  // the margins
  };
  // The margin is 5 units, and a line extension of 7 adds to it, making 12. In a tiny viewport
  // five pixels' worth of the model's 10 units is more: 10 × 5 / 4 = 12.5 across and about 16.7
  // down. The margin is added after the comparison with the camera, so a side may end beyond the
  // 15 units shown up and down.
  for (const Case c : {Case{0, CRect(0, 0, 400, 300), 5, 5}, Case{7, CRect(0, 0, 400, 300), 12, 12},
                       Case{0, CRect(0, 0, 4, 3), 10 * 5 / 4.0, 10 * 5 / 3.0}}) {
    SCOPED_TRACE(std::to_string(c.extension) + " " + std::to_string(c.viewport.Width()));
    CRenderingOptions* rendering = scene_.model.GetRenderingOptions();
    rendering->SetExtendLines(c.extension != 0);
    // With lines not extended the length is still 3, so a margin of 5 also shows that the switch
    // counts and not the length.
    rendering->SetLineExtension(c.extension != 0 ? c.extension : 3);
    auto printView = std::make_unique<ProbePrintView>(view_, log_);
    ASSERT_TRUE(printView->PrepareFromViewport(c.viewport));
    double bounds[4];
    printView->GetPrintAreaBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
    EXPECT_NEAR(bounds[0], -5 - c.dx, 1e-9);
    EXPECT_NEAR(bounds[1], 5 + c.dx, 1e-9);
    EXPECT_NEAR(bounds[2], -5 - c.dy, 1e-9);
    EXPECT_NEAR(bounds[3], 5 + c.dy, 1e-9);
  }
  // A camera that shows less keeps its sides.
  view_->GetViewDefinition()->SetHeight(2);
  auto close = std::make_unique<ProbePrintView>(view_, log_);
  // A height of 2 shows 1 unit up and down and 4 / 3 to each side, well inside the model, so
  // neither the model's extents nor a margin widens the area.
  ASSERT_TRUE(close->PrepareFromViewport(CRect(0, 0, 400, 300)));
  double bounds[4];
  close->GetPrintAreaBounds(bounds[0], bounds[1], bounds[2], bounds[3]);
  EXPECT_NEAR(bounds[1], 4 / 3.0, 1e-9);
  EXPECT_NEAR(bounds[3], 1, 1e-9);
  // Without anything to print there is no area, and no job.
  CVellomarModel empty(false);
  // The model is a local object, so the test holds a reference of its own while the view uses it.
  empty.AddRef();
  view_->SetModel(&empty);
  // An answer is waiting, so a dialog shown by mistake would lead to a real job and be noticed in
  // the checks below.
  backend_.QueuePrintDialogAnswer(true);
  view_->OnFilePrint();
  EXPECT_EQ(backend_.dialogs, 0);
  EXPECT_TRUE(log_.renders.empty());
  EXPECT_EQ(view_->GetPrintView(), nullptr) << "no print view outlives a refused job";
  // The view goes back to the fixture's model before the local one ends.
  view_->SetModel(&scene_.model);
}

// --- scenes, failures and the job ----------------------------------------------------------------

TEST_F(PrintingTest, ScenesPrintOnePerPageAndTheViewComesBackUntouched) {
  CPageList* scenes = scene_.model.GetPageList();
  // Both scenes look from a height of 10 and the main view from 30, so the height of the eye tells
  // later whose camera is in place.
  const CPoint3d eyes[] = {CPoint3d(5, -20, 10), CPoint3d(30, 5, 10)};
  for (int i = 0; i < 2; ++i) {
    auto* page = new CViewPage(u"Scene " + mirova_ustring(std::to_string(i + 1)), u"", PAGE_USE_CAMERA);
    CCamera camera(view_->GetViewDefinitionConst()->GetCamera());
    camera.Eye = eyes[i];
    camera.Target = CPoint3d(5, 5, 0);
    camera.Up = CUnitVector3d(0, 0, 1);
    camera.Perspective = true;
    page->GetCamera() = camera;
    scenes->InsertPage(page);
  }
  // Selected before printing starts, so the check at the end shows that stepping through the
  // scenes did not move the selection.
  CViewPage* selected = scenes->GetPage(1);
  scenes->SetSelectedPage(selected);
  CViewerPrintDialog::SetFactory(&ScenesDialog::Make);
  std::unique_ptr<ProbePrintView> printView = MakePrintView();
  // Replaces the plain dialog that MakePrintView put there, and does so before the grid is
  // computed, which has to see that scenes are printed.
  info_.m_pPD = ScenesDialog::Make(printView.get(), 0);
  printView->ComputePageGrid();
  // A copy, because the camera in the view definition changes while pages print.
  const CCamera before(printView->GetViewDefinitionConst()->GetCamera());
  // Turns undo recording on for the rest of the test; otherwise finding it off during a page would
  // prove nothing.
  UndoRecordingEnabler recording;
  for (uint32_t page = 1; page <= 2; ++page) ASSERT_TRUE(PrintPage(*printView, page));
  ASSERT_EQ(log_.renders.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(log_.renders[i].eye.x, eyes[i].x, 1e-9) << i;
    EXPECT_NEAR(log_.renders[i].eye.y, eyes[i].y, 1e-9) << i;
  }
  const CViewDefinition* after = printView->GetViewDefinitionConst();
  EXPECT_NEAR(after->GetCamera().Eye.z, before.Eye.z, 1e-9);
  EXPECT_EQ(after->GetCamera().Perspective, before.Perspective);
  EXPECT_FALSE(after->HasExplicitFrustum());
  EXPECT_EQ(scenes->GetSelectedPage(), selected);
  EXPECT_FALSE(log_.renders[0].undoRecording) << "no undo records while a page prints";
  EXPECT_TRUE(IsUndoRecording());
}

TEST_F(PrintingTest, ABitmapThatCannotBeMadeIsFramedInThePreviewAndEndsAPrint) {
  SetArea(0, 4, 0, 4);
  int width = 0, height = 0;
  std::unique_ptr<ProbePrintView> printView = MakePrintView();
  // The qualified call goes past the probe's override, so nothing is logged. 20000 × 20000 pixels
  // of 4 bytes make the 1.6 GB, and the result is null instead of an exception.
  EXPECT_EQ(printView->CRenderPrintView::RenderBitmap(CRect(0, 0, 20000, 20000), width, height), nullptr)
      << "1.6 GB";

  log_.refuse = true;
  std::unique_ptr<ProbePrintView> preview = MakePrintView(true);
  preview->ComputePageGrid();
  // A preview tells of the failure inside the page and lets the run continue, without a message
  // box.
  EXPECT_TRUE(PrintPage(*preview, 1, true)) << "the preview goes on";
  EXPECT_EQ(log_.messages, std::vector<std::string>{"Unable to preview this view."});
  EXPECT_TRUE(backend_.MessageBoxes().empty());

  backend_.QueuePrintDialogAnswer(true);
  // The same refusal during a real job brings up one message box.
  view_->OnFilePrint();
  ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, u"Print Error: Insufficient memory.");
}

TEST_F(PrintingTest, ACancelledDialogPutsTheOptionsBackAndAPlainPrinterIsWarnedOncePerJob) {
  PrintOptions::SetFitToPage(true);
  // Plays a user who changes options and then cancels; both changes have to be undone.
  backend_.whileOpen = [] {
    PrintOptions::SetFitToPage(false);
    PrintOptions::SetPrintQuality(4);
  };
  view_->OnFilePrint();  // no answer queued: cancelled
  EXPECT_EQ(backend_.dialogs, 1);
  EXPECT_TRUE(PrintOptions::FitToPage());
  EXPECT_EQ(PrintOptions::PrintQuality(), 0);
  EXPECT_EQ(view_->GetPrintView(), nullptr);
  // Cleared so that the second job prints with the options set below.
  backend_.whileOpen = nullptr;

  // 2 × 1 pages at scale 1 on a printer that cannot stretch.
  SetArea(0, 1.5 * 216 / 25.4, 0, 1);
  PrintOptions::SetFitToPage(false);
  // At 30 dpi the pages are small, and the raster capabilities lack stretching.
  backend_.SetPrinter(Printer(216, 279, 30, mfc::RC_BITBLT));
  backend_.QueuePrintDialogAnswer(true);
  view_->OnFilePrint();
  // Two pages are printed, so a single box shows that the warning belongs to the job and not to
  // the page.
  ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, u"Printer 'Test Printer' does not support required functions.");
  EXPECT_EQ(view_->pages.size(), 2u) << "printing goes on";
  EXPECT_EQ(view_->GetPrintView(), nullptr) << "gone with the job";
}

TEST_F(PrintingTest, VectorAndSlicePagesPrintTheirImages) {
  PrintOptions::SetModelExtents(false);
  backend_.SetPrinter(Printer(100, 100, 40));
  // The first round prints in vector mode, the second as a section slice, with the other option
  // off each time.
  for (const bool slice : {false, true}) {
    PrintOptions::SetVectorMode(!slice);
    PrintOptions::SetSectionSlice(slice);
    backend_.QueuePrintDialogAnswer(true);
    // Emptied for each round, so that entry 0 is the page of this job.
    view_->pages.clear();
    view_->OnFilePrint();
    ASSERT_EQ(view_->pages.size(), 1u);
    const PageImage& page = view_->pages[0];
    EXPECT_GT(CountInk(page, CRect(0, 0, page.width, page.height)), 100) << slice;
    EXPECT_TRUE(PrintOptions::VectorMode() != slice) << "the option stays";
  }
}

TEST_F(PrintingTest, APreviewPageIsRenderedOnceUntilAnotherPageIsShown) {
  PrintOptions::SetFitToPage(false);
  SetArea(0, 1.5 * 216 / 25.4, 0, 1);
  std::unique_ptr<ProbePrintView> preview = MakePrintView(true);
  ASSERT_EQ(preview->ComputePageGrid(), 2);
  // Asks for a fresh bitmap, so the first paint has to render.
  preview->SetRenderPending(true);
  const auto renders = [&] { return log_.renders.size(); };
  PrintPage(*preview, 1, true);
  EXPECT_EQ(renders(), 1u);
  PrintPage(*preview, 1, true);
  EXPECT_EQ(renders(), 1u) << "repainted from the bitmap";
  // Each paint draws the bitmap, so blits go on counting while renders stand still.
  EXPECT_EQ(log_.blits.size(), 2u);
  PrintPage(*preview, 2, true);
  EXPECT_EQ(renders(), 2u);
  PrintPage(*preview, 1, true);
  // One bitmap is kept, not one per page: page 2 took the place of page 1, which must now be
  // rendered again.
  EXPECT_EQ(renders(), 3u);
}

// --- drawing on the page ------------------------------------------------------------------------

TEST_F(PrintingTest, TheBitmapIsStretchedUprightOverWhiteAndMessagesAreFramed) {
  SetArea(0, 4, 0, 4);
  std::unique_ptr<ProbePrintView> printView = MakePrintView();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 30);
  cairo_t* cr = cairo_create(surface);
  // Green is not among the bitmap's four colours, so a pixel outside the target that was painted
  // over would show.
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  mfc::CDC dc;
  dc.SetCairoContext(cr);
  printView->SetDC(&dc);
  // Two rows of two, the bottom row first: red, blue, then black, white (B, G, R, X bytes).
  const uint8_t pixels[] = {0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 0};
  // Two by two pixels go onto 20 by 20, so each covers a block of 10 by 10; the top left block
  // runs from 4 to 13 across and from 2 to 11 down.
  printView->BlitBitmap(CRect(4, 2, 24, 22), 2, 2, pixels);
  cairo_surface_flush(surface);
  const auto at = [&](int x, int y) {
    return *reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface) +
                                             y * cairo_image_surface_get_stride(surface) + x * 4) & 0xFFFFFF;
  };
  EXPECT_EQ(at(4, 2), 0x000000u) << "top left: the second row's first pixel";
  EXPECT_EQ(at(23, 2), 0xFFFFFFu);
  EXPECT_EQ(at(4, 21), 0xFF0000u) << "bottom left: the first row's first pixel";
  EXPECT_EQ(at(23, 21), 0x0000FFu);
  // The last pixel of the top left block, right beside the other three; smoothing would mix their
  // colours in here.
  EXPECT_EQ(at(13, 11), 0x000000u) << "nearest, not smoothed";
  EXPECT_EQ(at(3, 2), 0x00FF00u) << "nothing outside";
  // The first pixel past the right and bottom sides, which are not part of the rectangle.
  EXPECT_EQ(at(24, 22), 0x00FF00u);

  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  printView->DrawMessageFrame(CRect(0, 0, 40, 30), u"X");
  cairo_surface_flush(surface);
  // Points in the outer and the inner ring of the border, at corners and along the sides.
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 1}, {39, 29}, {38, 15}, {20, 28}}) EXPECT_EQ(at(x, y), 0u) << x << "," << y;
  EXPECT_EQ(at(2, 2), 0xFFFFFFu) << "two pixels wide";
  int red = 0;
  // Looks inside the border. Red has to exceed green by more than 40, which also counts the paler
  // edges of smoothed letters but no greys.
  for (int y = 2; y < 28; ++y)
    for (int x = 2; x < 38; ++x) red += at(x, y) != 0xFFFFFF && (at(x, y) >> 16) > ((at(x, y) >> 8) & 0xFF) + 40;
  EXPECT_GT(red, 3) << "the text in red";
  printView->SetDC(nullptr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

TEST_F(PrintingTest, ARefusedJobEndsThePrintViewAndIsTold) {
  backend_.QueuePrintDialogAnswer(true);
  // The reason given here must reach the user as the last line of the message box.
  backend_.RefuseNextPrintJob(u"No such file or directory");
  view_->OnFilePrint();
  EXPECT_TRUE(view_->pages.empty());
  EXPECT_EQ(view_->GetPrintView(), nullptr) << "the job's end came though it never began";
  ASSERT_EQ(backend_.MessageBoxes().size(), 1u);
  EXPECT_EQ(backend_.MessageBoxes()[0].text, u"Could not start print job.\n\nNo such file or directory");
}

// --- the preview view --------------------------------------------------------------------------

TEST_F(PrintingTest, ThePreviewBarSpeaksTheUsersLanguage) {
  // Created by its runtime class, without a constructor call that names the type; the cast relies
  // on the class asked for.
  auto* preview = static_cast<CLangPreviewView*>(
      mfc::CRuntimeClass::CreateObject(MIROVA_RUNTIME_CLASS(CLangPreviewView)));
  ASSERT_NE(preview, nullptr);
  auto info = std::make_unique<mfc::CPrintInfo>();
  info->SetMaxPage(3);
  // The print info changes owner here, so the test does not touch it again.
  preview->SetPrintView(view_, std::move(info), CViewerView::kPreviewToolbarId);
  ASSERT_TRUE(preview->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, CRect(0, 0, 300, 200), &frame_, 0));
  // Creating the window may log too; emptied here, the log holds just what activation does.
  backend_.ClearLog();
  preview->OnActivateView(false, view_, preview);
  EXPECT_TRUE(backend_.Log().empty()) << "deactivation";
  preview->OnActivateView(true, preview, view_);
  // Log entries name a window by its number, which depends on the windows made before, so the
  // prefix is put together at run time.
  const std::string bar = "previewbar " + std::to_string(mfc::RecordingBackend::Number(preview->m_hWnd)) + " text ";
  EXPECT_EQ(backend_.Log(), (std::vector<std::string>{bar + "58116 &Print...", bar + "58114 &Next Page",
                                                      bar + "58115 Pre&v Page", bar + "58117 Zoom &In",
                                                      bar + "58118 Zoom &Out", bar + "58112 &Close"}));
  // The button offers the mode that is not shown: first two pages, and after one change back to
  // one.
  for (const char* offered : {"&Two Page", "&One Page"}) {
    mfc::CCmdUI state(mfc::AFX_ID_PREVIEW_NUMPAGE);
    state.DoUpdate(preview, true);
    EXPECT_EQ(state.GetText(), mirova_ustring(offered));
    EXPECT_TRUE(state.IsEnabled()) << "the framework's own update ran";
    preview->OnNumPageChange();
  }
  preview->DestroyWindow();
}

TEST_F(PrintingTest, APreviewShowsEverySheetWithoutADialogAndItsPrintButtonAsks) {
  SetArea(0, 1.5 * 216 / 25.4, 0, 1);  // 2 × 1 sheets at scale 1
  PrintOptions::SetFitToPage(false);
  view_->OnFilePrintPreview();
  EXPECT_EQ(backend_.dialogs, 0) << "no printer needed";
  // The preview is the frame's newest child, so it is the last in the list; the cast gives null
  // for any other kind of view.
  auto* preview = dynamic_cast<CLangPreviewView*>(frame_.GetChildren().back());
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->GetPrintInfo()->GetMinPage(), 1u);
  EXPECT_EQ(preview->GetPrintInfo()->GetMaxPage(), 2u);
  // The main view is hidden behind the preview, but its print view has to live as long as the
  // preview does.
  EXPECT_FALSE(view_->IsWindowVisible());
  ASSERT_NE(view_->GetPrintView(), nullptr);

  // Painting the preview may have added images, and only the sheets of the real job are to be
  // counted.
  view_->pages.clear();
  backend_.QueuePrintDialogAnswer(true);
  // Sends the command of the Print button. It asks by a dialog, prints both sheets, closes the
  // preview and shows the main view again.
  preview->SendMessage(mfc::WM_COMMAND, mfc::AFX_ID_PREVIEW_PRINT, 0);
  EXPECT_EQ(backend_.dialogs, 1);
  EXPECT_EQ(view_->pages.size(), 2u);
  EXPECT_TRUE(view_->IsWindowVisible());
  EXPECT_EQ(frame_.GetChildren().size(), 1u) << "the preview is gone";
  EXPECT_EQ(view_->GetPrintView(), nullptr);
  EXPECT_TRUE(backend_.MessageBoxes().empty());
}

}  // namespace
