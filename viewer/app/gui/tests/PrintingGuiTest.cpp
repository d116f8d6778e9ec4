// The main view printed through GTK to PDF files read back with poppler's
// tools (a model on one sheet, and over a grid of two by two whose sheets
// joined give the whole area as one render gives it), and the print preview
// in the window with its bar in the user's language.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/glx/glx_utils.h"
#include "common/utils/string_table.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/printing.h"
#include "viewer/app/lang_preview_view.h"
#include "viewer/app/render_print_view.h"
#include "viewer/app/viewer_view.h"
#include "viewer/view/print_options.h"
#include "viewer/view/tile_renderer.h"
#include "viewer/view/view_size_override.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mfc::CRect;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// One call of BlitBitmap. The rectangle is in device pixels, the width and height in bitmap
// pixels; the bitmap is stretched over the rectangle, so the two sizes can differ.
struct Placed {
  CRect rect;
  int width, height;
  std::vector<uint8_t> pixels;  // as blitted: rows bottom first, B, G, R, X
};

// Notes what the real print view does and passes the calls on unchanged. The lists belong to the
// viewer view, so the notes remain after the print view is gone.
class RecordingPrintView : public CRenderPrintView {
 public:
  RecordingPrintView(IDesignView* source, std::vector<Placed>& placed, std::vector<int>& rendered)
      : CRenderPrintView(source), placed_(placed), rendered_(rendered) {}
  std::unique_ptr<uint8_t[]> RenderBitmap(const CRect& rect, int& width, int& height) override {
    rendered_.push_back(GetPageIndex());
    return CRenderPrintView::RenderBitmap(rect, width, height);
  }
  void BlitBitmap(const CRect& rect, int width, int height, const uint8_t* pixels) override {
    // The pixels are copied, four bytes each, so that the record does not depend on the life of
    // the caller's buffer.
    placed_.push_back({rect, width, height, std::vector<uint8_t>(pixels, pixels + static_cast<size_t>(width) * height * 4)});
    CRenderPrintView::BlitBitmap(rect, width, height, pixels);
  }

 private:
  std::vector<Placed>& placed_;
  std::vector<int>& rendered_;
};

class GuiViewerView : public CViewerView {
 public:
  // Both printing and the preview get their print view here, so both are recorded.
  std::unique_ptr<CRenderPrintView> MakePrintView() override {
    return std::make_unique<RecordingPrintView>(this, placed, rendered);
  }
  void OnPrint(mfc::CDC* dc, mfc::CPrintInfo* info) override {
    devices.push_back(dc->GetCaps());
    CViewerView::OnPrint(dc, info);
  }
  std::vector<Placed> placed;
  std::vector<int> rendered;  // page indices
  std::vector<mfc::DeviceCaps> devices;
};

GtkWidget* ShownPrintDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr && found == nullptr; at = at->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) found = GTK_WIDGET(at->data);
  g_list_free(tops);
  return found;
}

// The next print dialog is confirmed on letter paper.
void ConfirmNextPrintDialogOnLetter() {
  // Polls every 20 ms because the dialog opens later, from within OnFilePrint; after one answer
  // the timer ends.
  g_timeout_add(20, [](gpointer) -> gboolean {
    GtkWidget* dialog = ShownPrintDialog();
    if (dialog == nullptr) return G_SOURCE_CONTINUE;
    GtkPageSetup* setup = gtk_page_setup_new();
    GtkPaperSize* letter = gtk_paper_size_new(GTK_PAPER_NAME_LETTER);
    gtk_page_setup_set_paper_size(setup, letter);
    // The setup keeps its own copy of the paper size and the dialog its own reference to the
    // setup, so both are released here.
    gtk_paper_size_free(letter);
    gtk_print_unix_dialog_set_page_setup(GTK_PRINT_UNIX_DIALOG(dialog), setup);
    g_object_unref(setup);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

// The exit status is dropped: a command that can't be started or prints nothing gives an empty
// string, and callers judge by the text or by the files it leaves.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct Ppm {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  // Rows are stored top first, three bytes a pixel, with no range check: at width 10, pixel (2, 1)
  // starts at byte 36.
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
Ppm ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Ppm ppm;
  std::string magic;
  int maxValue = 0;
  in >> magic >> ppm.width >> ppm.height >> maxValue;
  // A single whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixel bytes that look like blanks; skipping none would shift the colours by a byte.
  in.get();
  // A file that is missing, of another kind or cut short gives width 0, which Rasterise takes as
  // the end of the sheets.
  if (magic != "P6" || maxValue != 255 || ppm.width <= 0 || ppm.height <= 0) return {};
  ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
  in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
  return in ? ppm : Ppm{};
}

class PrintingGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    options_.GetValues() = CPrintOptions::Values();
    options_.Activate();
    CRenderingOptions* rendering = scene_.model.GetRenderingOptions();
    rendering->SetDisplayDesignAxes(false);
    rendering->SetDrawHorizon(false);
    rendering->SetDrawGround(false);
    rendering->SetShowViewName(false);
    rendering->SetBackgroundColor(mirova::utils::CColor(250, 250, 250, 255));
    frame_ = new mfc::CFrameWnd();
    ASSERT_TRUE(frame_->CreateEx(0, u"Viewer", mfc::WS_OVERLAPPEDWINDOW, {40, 40, 440, 340}, nullptr, 0));
    view_ = new GuiViewerView();
    ASSERT_TRUE(view_->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, 400, 300}, frame_, 59648, nullptr));
    frame_->SetActiveView(view_);
    ASSERT_TRUE(gtktest::ShowAndFocus(*frame_));
    view_->SetModel(&scene_.model);
    CViewDefinition* definition = view_->GetViewDefinition();
    definition->SetViewportSize(400, 300);
    definition->SetCameraLookAt(CPoint3d(5, -12, 14), CPoint3d(5, 5, 0), CUnitVector3d(0, 0, 1));
    dir_ = std::filesystem::temp_directory_path() / ("mirova-viewer-print-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // TearDown also runs when an assertion stopped SetUp early, so the frame may not exist yet.
    // The view shows a model that belongs to scene_, so it has to go here, before the fixture's
    // members do.
    if (frame_ != nullptr) frame_->DestroyWindow();  // and the view with it
    std::filesystem::remove_all(dir_);
    CPrintOptions defaults;
    defaults.GetValues() = CPrintOptions::Values();
    defaults.Activate();
    PrintOptions::StoreDefaultsFromCurrent();
    mirova::gl::WGLUtils::Terminate();
  }
  std::string PrintToPdf(const std::string& name) {
    const std::string pdf = (dir_ / name).string();
    // The timer must be set before OnFilePrint, which brings up the dialog it answers. The export
    // file is cleared afterwards so that later printing is not sent to this PDF.
    ConfirmNextPrintDialogOnLetter();
    gtktest::Backend()->Printing().SetExportFile(pdf);
    view_->OnFilePrint();
    gtktest::Backend()->Printing().SetExportFile({});
    return pdf;
  }
  // The sheets of the file at the device's own resolution.
  std::vector<Ppm> Rasterise(const std::string& pdf, int dpi) {
    // The prefix is the same for every call, and sheets left by an earlier call would be counted
    // again; each test calls this at most once and TearDown removes the folder.
    const std::string prefix = (dir_ / "sheet").string();
    CommandOutput("pdftoppm -r " + std::to_string(dpi) + " '" + pdf + "' '" + prefix + "'");
    std::vector<Ppm> sheets;
    for (int page = 1;; ++page) {
      Ppm sheet = ReadPpm(prefix + "-" + std::to_string(page) + ".ppm");
      // pdftoppm pads page numbers to the width of the last one: sheet 1 is sheet-1.ppm for a file
      // of 4 pages and sheet-01.ppm for a file of 12. Both names are tried, and the first number
      // with neither ends the list.
      if (sheet.width == 0) sheet = ReadPpm(prefix + "-0" + std::to_string(page) + ".ppm");
      if (sheet.width == 0) break;
      sheets.push_back(std::move(sheet));
    }
    return sheets;
  }
  // Pixels far from the rectangle that are not white.
  static int InkOutside(const Ppm& sheet, const CRect& rect) {
    int ink = 0;
    for (int y = 0; y < sheet.height; ++y)
      for (int x = 0; x < sheet.width; ++x) {
        // The rectangle is widened by two pixels, so that ink rounded over an edge does not count:
        // with left 100 and right 200, columns 98 to 202 are passed over.
        if (x > rect.left - 3 && x < rect.right + 3 && y > rect.top - 3 && y < rect.bottom + 3) continue;
        const unsigned char* p = sheet.At(x, y);
        ink += p[0] < 250 || p[1] < 250 || p[2] < 250;
      }
    return ink;
  }

  vellomar::graphics::firstpicture::FirstPictureModel scene_;
  CPrintOptions options_;
  mfc::CFrameWnd* frame_ = nullptr;  // deletes itself with its window
  GuiViewerView* view_ = nullptr;
  std::filesystem::path dir_;
};

TEST_F(PrintingGuiTest, AModelFitsOneLetterSheetWhiteAroundItsImage) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm")) GTEST_SKIP() << "needs poppler-utils";
  PrintOptions::SetModelExtents(false);
  PrintOptions::SetPrintQuality(4);
  const std::string pdf = PrintToPdf("one.pdf");
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  ASSERT_EQ(view_->placed.size(), 1u);
  ASSERT_EQ(view_->devices.size(), 1u);
  // At the device's own resolution one pixel of the sheet is one device pixel, so the recorded
  // rectangle can be used on the sheet without scaling.
  const int dpi = view_->devices[0].dpiX;
  const std::vector<Ppm> sheets = Rasterise(pdf, dpi);
  ASSERT_EQ(sheets.size(), 1u);
  const CRect& rect = view_->placed[0].rect;
  EXPECT_EQ(InkOutside(sheets[0], rect), 0);
  // Centred across the sheet, at the bottom of the space left over.
  EXPECT_NEAR(rect.left, view_->devices[0].width - rect.right, 4);
  // The printer reports its paper in whole millimetres.
  EXPECT_NEAR(rect.top, view_->devices[0].height - rect.bottom, 4);
}

TEST_F(PrintingGuiTest, FourSheetsOfAGridJoinIntoOneRenderOfTheWholeArea) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm")) GTEST_SKIP() << "needs poppler-utils";
  PrintOptions::SetModelExtents(false);
  PrintOptions::SetFitToPage(false);
  PrintOptions::SetPrintQuality(4);
  // 1.5 sheets of letter both ways.
  const double across = 1.5 * 8.5, down = 1.5 * 11;
  // The area is centred: 12.75 by 16.5 gives -6.375 to 6.375 across and -8.25 to 8.25 down. One
  // and a half sheets round up to two each way, hence four pages.
  view_->GetViewDefinition()->SetExplicitFrustum(true, -across / 2, across / 2, -down / 2, down / 2);
  const std::string pdf = PrintToPdf("grid.pdf");
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           4"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;
  ASSERT_EQ(view_->placed.size(), 4u);
  ASSERT_EQ(view_->devices.size(), 4u);
  const int dpi = view_->devices[0].dpiX;
  const std::vector<Ppm> sheets = Rasterise(pdf, dpi);
  ASSERT_EQ(sheets.size(), 4u);
  for (int page = 0; page < 4; ++page) EXPECT_EQ(InkOutside(sheets[page], view_->placed[page].rect), 0) << page;

  // The sheets' bitmaps, read back from the file at their rectangles, left
  // to right and top to bottom.
  const int columns[2] = {view_->placed[0].width, view_->placed[1].width};
  const int rows[2] = {view_->placed[0].height, view_->placed[2].height};
  const int width = columns[0] + columns[1], height = rows[0] + rows[1];
  std::vector<int> joined(static_cast<size_t>(width) * height * 3);
  for (int page = 0; page < 4; ++page) {
    const Placed& p = view_->placed[page];
    const int x0 = page % 2 == 0 ? 0 : columns[0], y0 = page < 2 ? 0 : rows[0];
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        // The centre of the device pixels the bitmap pixel was stretched over.
        const int sx = p.rect.left + static_cast<int>((x + 0.5) * p.rect.Width() / p.width);
        // For 100 bitmap rows over a rectangle 400 high, y = 0 reads 2 below the top and y = 1
        // reads 6. The half keeps the sample away from the edges, where neighbouring bitmap pixels
        // may blend.
        const int sy = p.rect.top + static_cast<int>((y + 0.5) * p.rect.Height() / p.height);
        const unsigned char* got = sheets[page].At(sx, sy);
        for (int c = 0; c < 3; ++c) joined[((static_cast<size_t>(y0 + y) * width) + x0 + x) * 3 + c] = got[c];
      }
  }

  // One render of the whole area at the same density and line scale.
  CRenderPrintView whole(view_);
  // This is a plain print view, so its render is not added to the recorded ones. It gets the same
  // frustum as the sheets together and exactly their joined size in pixels.
  whole.GetViewDefinition()->SetExplicitFrustum(true, -across / 2, across / 2, -down / 2, down / 2);
  whole.SetFrustumBounds(-across / 2, across / 2, -down / 2, down / 2);
  whole.SetImageSize(width, height);
  ViewSizeOverride scope;
  const bool edgeType1 = whole.GetRenderingOptions()->GetEdgeType() == 1;
  // The line scale depends on the printer's density and the edge type: at 300 dpi it is about 1.04
  // for type 1 and 0.75 otherwise. It has to match the printed sheets, or edges would differ in
  // thickness.
  scope.Begin(&whole, width, height, edgeType1 ? 0.25 * dpi / 72.0 : 0.25 * dpi / 100.0, true);
  std::vector<uint8_t> reference(static_cast<size_t>(width) * height * 4);
  ASSERT_TRUE(whole.RenderToBufferAtResolution(width, height, 4, width * 4, 0, TilePixelFormat::kRGBA,
                                               TilePixelFormat::kUnsignedByte, false, 72, 1, 1, 1, reference.data(), 0));
  scope.End();
  int compared = 0, differing = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Two pixels on either side of a join are left out as well as the join itself: with
      // columns[0] at 500, columns 498 to 502.
      if (std::abs(x - columns[0]) < 3 || std::abs(y - rows[0]) < 3) continue;  // the seams
      ++compared;
      for (int c = 0; c < 3; ++c)
        if (std::abs(joined[(static_cast<size_t>(y) * width + x) * 3 + c] -
                     reference[(static_cast<size_t>(y) * width + x) * 4 + c]) > 3) {
          ++differing;
          break;
        }
    }
  EXPECT_GT(compared, width * height / 2);
  EXPECT_EQ(differing, 0) << "of " << compared;
}

TEST_F(PrintingGuiTest, ThePreviewShowsPageOneThenTwoUnderLocalisedButtons) {
  PrintOptions::SetModelExtents(false);
  PrintOptions::SetFitToPage(false);
  view_->GetViewDefinition()->SetExplicitFrustum(true, 0, 12, 0, 5);  // two sheets across
  view_->OnFilePrintPreview();  // no dialog first
  auto* preview = dynamic_cast<CLangPreviewView*>(frame_->GetActiveView());
  ASSERT_NE(preview, nullptr);
  // Pages are drawn when GTK paints the window, so events have to run before the list is read.
  ASSERT_TRUE(gtktest::PumpUntil([&] { return !preview->DrawnPages().empty(); }));
  EXPECT_EQ(preview->DrawnPages(), std::vector<uint32_t>{1});
  // Rendered pages count from 0 and drawn ones from 1; page 2 has not been rendered ahead.
  EXPECT_EQ(view_->rendered, std::vector<int>{0});

  // The bar's buttons as GTK shows them.
  std::vector<std::string> labels;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr; at = at->next) {
    std::vector<GtkWidget*> stack{GTK_WIDGET(at->data)};
    while (!stack.empty()) {
      GtkWidget* widget = stack.back();
      stack.pop_back();
      if (GTK_IS_TOOL_BUTTON(widget) && gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget)) != nullptr)
        labels.emplace_back(gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget)));
      if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child != nullptr; child = child->next) stack.push_back(GTK_WIDGET(child->data));
        g_list_free(children);
      }
    }
  }
  g_list_free(tops);
  // The underscores mark GTK's mnemonic letters; the label comes back with them as it was set.
  for (const char* text : {"_Print...", "_Next Page", "Pre_v Page", "Zoom _In", "Zoom _Out", "_Close", "_Two Page"})
    EXPECT_NE(std::find(labels.begin(), labels.end(), std::string(text)), labels.end()) << text;

  preview->OnNextPage();
  ASSERT_TRUE(gtktest::PumpUntil([&] { return preview->DrawnPages() == std::vector<uint32_t>{2}; }));
  // Showing page 2 added one render and did not repeat page 1.
  EXPECT_EQ(view_->rendered, (std::vector<int>{0, 1}));
  preview->ClosePreview();
  EXPECT_EQ(view_->GetPrintView(), nullptr);
}

}  // namespace
