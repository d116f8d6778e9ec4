// Printing on GTK: a two-page view exported to PDF and checked with poppler's tools, and the print dialog's template tab.
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ui/framework/controls.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;

// Each page: a white sheet with one coloured rectangle, placed from the device's size.
struct PagePaint {
  // Kept as fractions so that the same picture fits a sheet at whatever resolution: on a 612 by
  // 792 sheet page 1's rectangle runs from 76.5 to 306 across and from 99 to 198 down.
  double left, top, right, bottom;  // fractions of the sheet
  double red, green, blue;
};
// Indexed by page number less one. The two rectangles do not overlap, so a point inside one is
// white on the other page, which the preview test relies on.
const PagePaint kPages[] = {{0.125, 0.125, 0.5, 0.25, 1, 0, 0}, {0.5, 0.5, 0.875, 0.75, 0, 0, 1}};

class TwoPageView : public CView {
 public:
  std::vector<DeviceCaps> printed;
  void OnDraw(CDC*) override {}
  bool OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    // Prints without asking; DialogPrintView leaves this out and gets the dialog.
    info->m_bDirect = true;
    const bool ready = DoPreparePrinting(info);
    // Letter, whatever the locale's paper.
    info->m_pPD->m_printer.paperWidthMm = 216;
    // Whole millimetres: 8.5 by 11 inches is 215.9 by 279.4, rounded to 216 by 279. Set after
    // DoPreparePrinting, so that nothing it puts in the printer's fields replaces them.
    info->m_pPD->m_printer.paperHeightMm = 279;
    return ready;
  }
  void OnPrint(CDC* dc, CPrintInfo* info) override {
    printed.push_back(dc->GetCaps());
    auto* cr = static_cast<cairo_t*>(dc->GetCairoContext());
    if (cr == nullptr || info->m_nCurPage < 1 || info->m_nCurPage > 2) return;
    const PagePaint& p = kPages[info->m_nCurPage - 1];
    const double w = dc->GetDeviceCaps(HORZRES), h = dc->GetDeviceCaps(VERTRES);
    cairo_set_source_rgb(cr, p.red, p.green, p.blue);
    cairo_rectangle(cr, p.left * w, p.top * h, (p.right - p.left) * w, (p.bottom - p.top) * h);
    cairo_fill(cr);
  }
};

// Runs the command through the shell and gathers its standard output; the exit status is dropped,
// and a pipe that cannot be opened gives an empty string. pclose waits for the command to end, so
// a file it writes is finished on return.
std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

bool HaveTool(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }

// A binary PPM: width, height and RGB bytes; empty when unreadable.
struct Ppm {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};
// Reads the text header, such as "P6 612 792 255", and then the raw pixels. A wrong format, a size
// of zero or less or a short read gives an empty Ppm, whose width of 0 fails the caller's size
// check.
Ppm ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Ppm ppm;
  std::string magic;
  int maxValue = 0;
  in >> magic >> ppm.width >> ppm.height >> maxValue;
  // One whitespace byte parts the header from the pixels and >> leaves it unread; without this
  // step the colours would be shifted by a byte.
  in.get();
  if (magic != "P6" || maxValue != 255 || ppm.width <= 0 || ppm.height <= 0) return {};
  ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
  in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
  return in ? ppm : Ppm{};
}

class GtkPrintingTest : public testing::GtkTest {};

TEST_F(GtkPrintingTest, TwoPagesExportToLetterPdfMatchingTheirReferences) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftoppm")) GTEST_SKIP() << "needs poppler-utils";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mirova-print-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string pdf = (dir / "pages.pdf").string();

  CWnd host;
  ASSERT_TRUE(host.Create(u"Printed", WS_OVERLAPPEDWINDOW, {40, 40, 440, 340}, nullptr, 0));
  auto* view = new TwoPageView;  // views delete themselves
  ASSERT_TRUE(view->Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 400, 300}, &host, 1));
  // Set for this one job and reset straight after it, as the printing backend is shared with the
  // other tests.
  Backend()->Printing().SetExportFile(pdf);
  view->OnFilePrint();
  Backend()->Printing().SetExportFile({});

  ASSERT_EQ(view->printed.size(), 2u);
  for (const DeviceCaps& caps : view->printed) {
    EXPECT_EQ(caps.widthMm, 216);
    EXPECT_EQ(caps.heightMm, 279);
    EXPECT_GT(caps.dpiX, 0);
    EXPECT_NEAR(caps.width, 8.5 * caps.dpiX, 1.0);  // the whole sheet at the context's resolution
    EXPECT_NEAR(caps.height, 11 * caps.dpiY, 1.0);
  }
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("612 x 792 pts (letter)"), std::string::npos) << info;

  // At 72 dpi a pixel is a point, so a Letter page comes out as 612 by 792. The prefix "page"
  // gives page-1.ppm and page-2.ppm, the names read below.
  CommandOutput("pdftoppm -r 72 '" + pdf + "' '" + (dir / "page").string() + "'");
  // Turns device pixels into pixels of the 72 dpi picture: at 300 dpi, for example, the factor is
  // 0.24 and a width of 2550 becomes 612.
  const double scale = 72.0 / view->printed[0].dpiX;
  for (int page = 1; page <= 2; ++page) {
    const Ppm shot = ReadPpm((dir / ("page-" + std::to_string(page) + ".ppm")).string());
    ASSERT_EQ(shot.width, 612) << page;
    ASSERT_EQ(shot.height, 792);
    // The reference: the same rectangle drawn by cairo on a white sheet at 72 dpi.
    const PagePaint& p = kPages[page - 1];
    const double left = p.left * view->printed[0].width * scale, top = p.top * view->printed[0].height * scale;
    const double right = p.right * view->printed[0].width * scale, bottom = p.bottom * view->printed[0].height * scale;
    int mismatches = 0;
    for (int y = 0; y < shot.height; ++y) {
      for (int x = 0; x < shot.width; ++x) {
        // Pixels near the lines of the four edges are skipped, as smoothing blends them: with left
        // at 76.5, columns 76 and 77 are left out over the whole height.
        const bool nearEdge = (std::abs(x - left) < 1.5 || std::abs(x - right) < 1.5) ||
                              (std::abs(y - top) < 1.5 || std::abs(y - bottom) < 1.5);
        if (nearEdge) continue;
        const bool inside = x + 0.5 > left && x + 0.5 < right && y + 0.5 > top && y + 0.5 < bottom;
        const int expected[3] = {inside ? static_cast<int>(p.red * 255) : 255, inside ? static_cast<int>(p.green * 255) : 255,
                                 inside ? static_cast<int>(p.blue * 255) : 255};
        const unsigned char* got = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
        // Counts channels, not pixels, so a white pixel where red belongs adds two. A difference
        // of up to 2 passes as rounding.
        for (int c = 0; c < 3; ++c)
          if (std::abs(got[c] - expected[c]) > 2) ++mismatches;
      }
    }
    EXPECT_EQ(mismatches, 0) << "page " << page;
  }
  // Takes the child view with it, and the view deletes itself, so the pointer is dead from here
  // on.
  host.DestroyWindow();
  std::filesystem::remove_all(dir);
}

// The same pages through the print dialog, its printer chosen there; the view's log of each part of the job.
class DialogPrintView : public TwoPageView {
 public:
  std::vector<std::string> log;
  // Replaces the base's version, so neither the direct flag nor the Letter paper is set and the
  // dialog's choice decides. A false result ends the job before OnBeginPrinting, which is why a
  // cancel logs nothing.
  bool OnPreparePrinting(CPrintInfo* info) override {
    info->SetMaxPage(2);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(CDC*, CPrintInfo*) override { log.push_back("begin"); }
  void OnEndPrinting(CDC*, CPrintInfo*) override { log.push_back("end"); }
};

// Keeps each box's text and answers OK, in place of the real boxes.
struct KeptBoxes : IMessageBoxService {
  // Installs itself and keeps the service it replaces; the destructor puts that one back, also
  // when a failed assertion leaves the test early. Two of these must end in the reverse order of
  // their making.
  KeptBoxes() : previous(AfxSetMessageBoxService(this)) {}
  ~KeptBoxes() override { AfxSetMessageBoxService(previous); }
  int ShowMessageBox(CWnd*, const utils::mirova_ustring& text, const utils::mirova_ustring&, uint32_t) override {
    texts.push_back(text.ToUtf8());
    return IDOK;
  }
  IMessageBoxService* previous;
  std::vector<std::string> texts;
};

// The print server that CI's machines lack is not asked for: the file
// printer the dialog lists is the job's printer. Each way ends with the
// view's printing ended and, for a failure, one message.
TEST_F(GtkPrintingTest, TheDialogsFilePrinterWritesTheNamedFileOrTheJobFailsAndSaysWhy) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "needs poppler-utils";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mirova-printfile-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  CWnd host;
  ASSERT_TRUE(host.Create(u"Printed", WS_OVERLAPPEDWINDOW, {40, 40, 440, 340}, nullptr, 0));
  auto* view = new DialogPrintView;  // views delete themselves
  ASSERT_TRUE(view->Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 400, 300}, &host, 1));
  KeptBoxes boxes;

  const std::string pdf = (dir / "two pages.pdf").string();
  GtkTestHooks::QueuePrintDialogAnswer(pdf);
  view->OnFilePrint();
  EXPECT_EQ(view->log, (std::vector<std::string>{"begin", "end"}));
  EXPECT_EQ(view->printed.size(), 2u);
  EXPECT_TRUE(boxes.texts.empty());
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;

  struct Case {
    const char* name;
    std::string answer;
    std::vector<std::string> log;
    bool told;
  };
  // The last case uses the PDF written above as if it were a folder, so the first job has to have
  // succeeded. Failures past the dialog still log "begin" and "end"; a cancel logs neither and
  // shows no box.
  const Case cases[] = {
      {"cancelled", "", {}, false},
      {"a folder that is not there", (dir / "missing" / "x.pdf").string(), {"begin", "end"}, true},
      {"a folder that is a file", pdf + "/x.pdf", {"begin", "end"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->log.clear();
    boxes.texts.clear();
    GtkTestHooks::QueuePrintDialogAnswer(c.answer);
    view->OnFilePrint();
    EXPECT_EQ(view->log, c.log);
    ASSERT_EQ(boxes.texts.size(), c.told ? 1u : 0u);
    if (c.told) {
      // With a start position of 0, rfind can match at the very beginning alone, so this checks
      // the prefix; the reason that follows is left open.
      EXPECT_EQ(boxes.texts[0].rfind("Could not start print job.\n\n", 0), 0u) << boxes.texts[0];
    }
  }
  host.DestroyWindow();
  std::filesystem::remove_all(dir);
}

// Print set-up is GTK's page set-up; what it chooses is the default
// printer's paper (which previews take) and that of the print dialog and
// the job after it, and a cancel keeps it.
TEST_F(GtkPrintingTest, PageSetupTurnsThePaperOfTheNextJob) {
  if (!HaveTool("pdfinfo")) GTEST_SKIP() << "needs poppler-utils";
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("mirova-pagesetup-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  CWnd host;
  ASSERT_TRUE(host.Create(u"Printed", WS_OVERLAPPEDWINDOW, {40, 40, 440, 340}, nullptr, 0));
  auto* view = new DialogPrintView;  // views delete themselves
  ASSERT_TRUE(view->Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 400, 300}, &host, 1));

  CPrintDialog setup(true, 0, &host);
  GtkTestHooks::QueuePageSetupAnswer({"iso_a4", true});
  ASSERT_EQ(setup.DoModal(), IDOK);
  // A4 is 210 by 297 upright; turned, its width and height change places.
  EXPECT_EQ(setup.m_printer.paperWidthMm, 297);
  EXPECT_EQ(setup.m_printer.paperHeightMm, 210);
  EXPECT_TRUE(setup.m_printer.landscape);
  GtkTestHooks::QueuePageSetupAnswer({});  // cancelled
  EXPECT_EQ(setup.DoModal(), IDCANCEL);
  const PrinterInfo kept = Backend()->Printing().DefaultPrinter();
  EXPECT_EQ(kept.paperWidthMm, 297);
  EXPECT_TRUE(kept.landscape);

  const std::string pdf = (dir / "turned.pdf").string();
  GtkTestHooks::QueuePrintDialogAnswer(pdf);
  view->OnFilePrint();
  ASSERT_EQ(view->printed.size(), 2u);
  EXPECT_EQ(view->printed[0].widthMm, 297);
  EXPECT_EQ(view->printed[0].heightMm, 210);
  const std::string info = CommandOutput("pdfinfo '" + pdf + "'");
  // The same paper in points: 297 / 25.4 * 72 is 841.89 and 210 / 25.4 * 72 is 595.276.
  EXPECT_NE(info.find("841.89 x 595.276 pts"), std::string::npos) << info;

  // The locale's paper upright again, as the other tests expect.
  GtkTestHooks::QueuePageSetupAnswer({gtk_paper_size_get_default(), false});
  EXPECT_EQ(setup.DoModal(), IDOK);
  host.DestroyWindow();
  std::filesystem::remove_all(dir);
}

constexpr uint32_t kTabTemplate = 7501, kTabScenes = 10, kTabScale = 11;

// Constructed at start-up, before a test body runs, so that the print dialog can find the template
// by its number. WS_CHILD makes it a panel to sit inside another window.
const DialogTemplateRegistration tabRegistration(DialogTemplate{
    kTabTemplate,
    u"Viewer Options",
    u"MS Shell Dlg",
    8,
    {180, 60},
    {
        {kTabScenes, ControlKind::kCheckBox, u"Print &scenes", WS_TABSTOP, {7, 7, 120, 17}},
        {kTabScale, ControlKind::kEdit, u"", WS_TABSTOP, {7, 24, 80, 38}},
    },
    WS_CHILD});

class OptionsTab : public CDialog {
 public:
  int scenes = 0;
  int scale = 100;
  // One list serves both directions: it fills the controls from the fields when the tab opens and
  // reads them back when the dialog is accepted.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Check(dx, kTabScenes, scenes);
    DDX_Text(dx, kTabScale, scale);
  }
};

GtkWidget* ShownPrintDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr && found == nullptr; at = at->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) found = GTK_WIDGET(at->data);
  g_list_free(tops);
  return found;
}

TEST_F(GtkPrintingTest, PrintDialogShowsTheTemplateTabAndReadsItBack) {
  OptionsTab tab;
  struct Watch {
    OptionsTab* tab;
    gint response;
    bool tabInDialog = false;
  } watch{&tab, GTK_RESPONSE_CANCEL};
  // Runs from the loop inside DoModal, which blocks the test. It retries every 20 ms until the
  // dialog is mapped and the tab has its window, then answers once. Having no captures, it can be
  // passed as a C callback, with its state in Watch.
  auto answer = [](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    GtkWidget* dialog = ShownPrintDialog();
    if (dialog == nullptr || w->tab->m_hWnd == nullptr) return G_SOURCE_CONTINUE;
    CWnd* check = w->tab->GetDlgItem(kTabScenes);
    GtkWidget* checkWidget = check != nullptr ? Backend()->GetControlWidget(check->m_hWnd) : nullptr;
    // Worked out before the response, since answering closes the dialog and the tab with it.
    w->tabInDialog = checkWidget != nullptr && gtk_widget_is_ancestor(checkWidget, dialog);
    if (w->response == GTK_RESPONSE_OK && checkWidget != nullptr)
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(checkWidget), TRUE);
    gtk_dialog_response(GTK_DIALOG(dialog), w->response);
    return G_SOURCE_REMOVE;
  };

  CPrintDialog cancelled(false);
  cancelled.m_nIDCustomTemplate = kTabTemplate;
  cancelled.m_pCustomTab = &tab;
  g_timeout_add(20, answer, &watch);
  EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
  EXPECT_TRUE(watch.tabInDialog);
  EXPECT_EQ(tab.m_hWnd, nullptr);  // the tab goes with the dialog
  EXPECT_EQ(tab.scenes, 0);

  // Assigning the whole struct also puts tabInDialog back to false, so the second check cannot
  // pass on the first run's result.
  watch = {&tab, GTK_RESPONSE_OK};
  CPrintDialog accepted(false);
  accepted.m_nIDCustomTemplate = kTabTemplate;
  accepted.m_pCustomTab = &tab;
  g_timeout_add(20, answer, &watch);
  EXPECT_EQ(accepted.DoModal(), IDOK);
  EXPECT_TRUE(watch.tabInDialog);
  EXPECT_EQ(tab.scenes, 1);  // read from the tab's check box
  EXPECT_FALSE(accepted.m_printer.name.empty());
  EXPECT_GT(accepted.m_printer.dpiX, 0);
}

class PreviewFrame : public CFrameWnd {
 public:
  // The frame lives on the test's stack, so it must not delete itself when its window is
  // destroyed.
  void PostNcDestroy() override {}
};

// The colour at a point of a widget drawn into an image surface, as 0xRRGGBB.
uint32_t PaintedColour(GtkWidget* widget, int x, int y) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, a.width, a.height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // Rows are stepped by the stride in bytes, which may be more than four times the width. The
  // pixel is copied out before the surface is destroyed, and x and y must lie within the widget.
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
  cairo_surface_destroy(surface);
  return argb & 0xFFFFFF;
}

// Searches depth first and stops at the first match; a tool button is compared by its own label
// and not searched further. Null means there is none, which the preview test also uses to see that
// the toolbar has gone.
GtkWidget* ToolButtonLabelled(GtkWidget* widget, const char* label) {
  if (GTK_IS_TOOL_BUTTON(widget)) {
    const gchar* text = gtk_tool_button_get_label(GTK_TOOL_BUTTON(widget));
    return text != nullptr && std::string(text) == label ? widget : nullptr;
  }
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* at = children; at != nullptr && found == nullptr; at = at->next)
      found = ToolButtonLabelled(GTK_WIDGET(at->data), label);
    g_list_free(children);
  }
  return found;
}

TEST_F(GtkPrintingTest, PreviewShowsPageOneAndItsNextButtonPageTwo) {
  PreviewFrame frame;
  ASSERT_TRUE(frame.CreateEx(0, u"Preview", WS_OVERLAPPEDWINDOW, {60, 60, 760, 620}, nullptr, 1));
  CRect client;
  frame.GetClientRect(&client);
  auto* view = new TwoPageView;  // views delete themselves
  ASSERT_TRUE(view->Create(u"", WS_CHILD | WS_VISIBLE, client, &frame, 2));
  frame.SetActiveView(view);
  ASSERT_TRUE(testing::ShowAndFocus(frame));
  view->OnFilePrintPreview();
  auto* preview = dynamic_cast<CPreviewView*>(frame.GetActiveView());
  ASSERT_NE(preview, nullptr);
  GtkWidget* area = Backend()->GetClientWidget(preview->m_hWnd);
  ASSERT_TRUE(testing::PumpUntil([&] { return preview->DrawnPages() == std::vector<uint32_t>{1}; }, 300));
  // Takes fractions of the sheet: (0.3, 0.19) falls in page 1's rectangle and (0.7, 0.6) in page
  // 2's.
  auto colourAt = [&](double fx, double fy) {
    // PageRect(0) is the first sheet on display, not page 1, so the same fractions serve after
    // Next has moved on to page 2.
    const CRect page = preview->PageRect(0);
    return PaintedColour(area, page.left + static_cast<int>(fx * page.Width()), page.top + static_cast<int>(fy * page.Height()));
  };
  EXPECT_EQ(colourAt(0.3, 0.19), 0xFF0000u);  // page 1's red rectangle
  EXPECT_EQ(colourAt(0.7, 0.6), 0xFFFFFFu);   // white paper where page 2 has its blue one

  GtkWidget* next = ToolButtonLabelled(Backend()->GetToplevelWidget(frame.m_hWnd), "Next Page");
  ASSERT_NE(next, nullptr);
  // The button is enabled by an updater in the loop's idle time, so a click before that would do
  // nothing.
  ASSERT_TRUE(testing::PumpUntil([&] { return gtk_widget_get_sensitive(next) != FALSE; }, 100));
  GtkAllocation a;
  gtk_widget_get_allocation(next, &a);
  testing::Click(testing::OnScreen(next, a.width / 2, a.height / 2));
  ASSERT_TRUE(testing::PumpUntil([&] { return preview->DrawnPages() == std::vector<uint32_t>{2}; }, 300));
  EXPECT_EQ(colourAt(0.7, 0.6), 0x0000FFu);
  EXPECT_EQ(colourAt(0.3, 0.19), 0xFFFFFFu);
  Backend()->RunIdleUpdaters();  // what the loop's idle time does
  EXPECT_FALSE(gtk_widget_get_sensitive(next));  // no page 3

  preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
  EXPECT_EQ(frame.GetActiveView(), view);
  EXPECT_EQ(ToolButtonLabelled(Backend()->GetToplevelWidget(frame.m_hWnd), "Next Page"), nullptr);
  frame.DestroyWindow();
}

}  // namespace
}  // namespace mirova::gtk
