// The viewer's print dialog in GTK's print dialog on the test display: the
// program's tab among the toolkit's, and a PDF print that runs with the
// options chosen there.
#include <gtest/gtest.h>
#include <gtk/gtkunixprint.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/glx/glx_utils.h"
#include "graphics/classic/gl/tests/FirstPictureScene.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "ui/framework/controls.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "viewer/app/render_print_view.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/print_dlg.h"
#include "viewer/view/print_options.h"
// X headers define names (None, Status) that the headers above use: last.
#include "ui/gtk/tests/GtkTestSupport.h"

namespace {

namespace mfc = mirova::mfc;
namespace gtktest = mirova::gtk::testing;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using C = PrintDialogController;

// The dialog made last, not owned here. It lets the timeout callback reach the program's dialog
// while the print call is still running.
CPrintDlg* g_shown = nullptr;
// Set by the callback and checked once the print call has returned.
bool g_tabInDialog = false;

// Factory that builds the usual dialog and notes its address before ownership passes to the
// caller. The cast gives null if the dialog is of another type, and the callback then keeps
// waiting.
std::unique_ptr<CViewerPrintDialog> MakeWatched(CRenderPrintView* printView, uint32_t flags) {
  std::unique_ptr<CViewerPrintDialog> made = CPrintDlg::Make(printView, flags);
  g_shown = dynamic_cast<CPrintDlg*>(made.get());
  return made;
}

struct Blit {
  mfc::CRect rect;
  int width;
};

// Notes each bitmap sent to the printer and then passes it on to the base class, so the PDF still
// gets its picture. The list belongs to PrintingView, which must outlive this object.
class BlitRecordingView : public CRenderPrintView {
 public:
  BlitRecordingView(IDesignView* source, std::vector<Blit>& blits) : CRenderPrintView(source), blits_(blits) {}
  void BlitBitmap(const mfc::CRect& rect, int width, int height, const uint8_t* pixels) override {
    blits_.push_back({rect, width});
    CRenderPrintView::BlitBitmap(rect, width, height, pixels);
  }

 private:
  std::vector<Blit>& blits_;
};

class PrintingView : public CViewerView {
 public:
  std::unique_ptr<CRenderPrintView> MakePrintView() override {
    return std::make_unique<BlitRecordingView>(this, blits);
  }
  std::vector<Blit> blits;
};

// Returns the first GTK print dialog that is mapped, or null while there is none. Only the list is
// freed, since the windows in it are not owned by the caller.
GtkWidget* ShownPrintDialog() {
  GtkWidget* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* at = tops; at != nullptr && found == nullptr; at = at->next)
    if (GTK_IS_PRINT_UNIX_DIALOG(at->data) && gtk_widget_get_mapped(GTK_WIDGET(at->data))) found = GTK_WIDGET(at->data);
  g_list_free(tops);
  return found;
}

class PrintDlgGuiTest : public gtktest::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    // Starts from default print options, so that the quality found after the print can only come
    // from the choice made in the dialog.
    options_.GetValues() = CPrintOptions::Values();
    options_.Activate();
    CRenderingOptions* rendering = scene_.model.GetRenderingOptions();
    rendering->SetDisplayDesignAxes(false);
    rendering->SetDrawHorizon(false);
    rendering->SetDrawGround(false);
    frame_ = new mfc::CFrameWnd();
    ASSERT_TRUE(frame_->CreateEx(0, u"Viewer", mfc::WS_OVERLAPPEDWINDOW, {40, 40, 440, 340}, nullptr, 0));
    view_ = new PrintingView();
    ASSERT_TRUE(view_->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE, {0, 0, 400, 300}, frame_, 59648, nullptr));
    ASSERT_TRUE(gtktest::ShowAndFocus(*frame_));
    view_->SetModel(&scene_.model);
    view_->GetViewDefinition()->SetViewportSize(400, 300);
    view_->GetViewDefinition()->SetCameraLookAt(CPoint3d(5, -12, 14), CPoint3d(5, 5, 0), CUnitVector3d(0, 0, 1));
    // The earlier factory is kept so that TearDown can put it back.
    previous_ = CViewerPrintDialog::SetFactory(&MakeWatched);
  }
  void TearDown() override {
    if (IsSkipped()) return;
    CViewerPrintDialog::SetFactory(previous_);
    frame_->DestroyWindow();
    // The test changes print options that are read through static functions. Defaults are
    // activated and stored again so that the chosen quality does not carry over into later tests.
    CPrintOptions defaults;
    defaults.GetValues() = CPrintOptions::Values();
    defaults.Activate();
    PrintOptions::StoreDefaultsFromCurrent();
    mirova::gl::WGLUtils::Terminate();
  }

  vellomar::graphics::firstpicture::FirstPictureModel scene_;
  CPrintOptions options_;
  mfc::CFrameWnd* frame_ = nullptr;
  PrintingView* view_ = nullptr;
  CViewerPrintDialog::Factory previous_ = nullptr;
};

TEST_F(PrintDlgGuiTest, TheProgramsTabChoosesTheQualityOfThePrintedPdf) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs poppler-utils";
  // The process id in the name keeps test runs at the same time from writing to one file.
  const std::filesystem::path pdf = std::filesystem::temp_directory_path() / ("mirova-printdlg-" + std::to_string(getpid()) + ".pdf");
  PrintOptions::SetModelExtents(false);
  g_shown = nullptr;
  g_tabInDialog = false;
  // Scheduled before printing starts, because OnFilePrint returns only after the dialog has been
  // answered. The callback runs every 20 milliseconds from the loop that serves the dialog. As a
  // plain function pointer it can capture nothing, hence the two globals.
  g_timeout_add(20, [](gpointer) -> gboolean {
    GtkWidget* dialog = ShownPrintDialog();
    // Tries again on the next tick until the GTK dialog is mapped, the program's dialog has been
    // made and its tab has a window.
    if (dialog == nullptr || g_shown == nullptr || g_shown->GetTab().m_hWnd == nullptr) return G_SOURCE_CONTINUE;
    CPrintDlgTab& tab = g_shown->GetTab();
    mfc::CWnd* quality = tab.GetDlgItem(C::kQuality);
    GtkWidget* widget = quality != nullptr ? gtktest::Backend()->GetControlWidget(quality->m_hWnd) : nullptr;
    // The combo box must be a descendant of GTK's dialog; a tab in a window of its own would leave
    // this false.
    g_tabInDialog = widget != nullptr && gtk_widget_is_ancestor(widget, dialog);
    // "Large Format": a quarter of the printer's pixels.
    static_cast<mfc::CComboBox*>(quality)->SetCurSel(4);
    // Selecting an entry from code raises no change notification, so it is sent by hand for the
    // tab to take up the new quality.
    tab.SendMessage(mfc::WM_COMMAND, mfc::MAKEWPARAM(C::kQuality, mfc::CBN_SELCHANGE), 0);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    return G_SOURCE_REMOVE;
  }, nullptr);
  // Sends the print to a file for this one call; the empty path after it ends the redirection.
  gtktest::Backend()->Printing().SetExportFile(pdf.string());
  view_->OnFilePrint();
  gtktest::Backend()->Printing().SetExportFile({});
  EXPECT_TRUE(g_tabInDialog) << "the program's controls sit in GTK's dialog";
  EXPECT_EQ(PrintOptions::PrintQuality(), 4);
  ASSERT_EQ(view_->blits.size(), 1u);
  // The bitmap has a quarter of the target's width, in whole pixels: a rectangle 4960 wide calls
  // for a bitmap 1240 wide.
  EXPECT_EQ(view_->blits[0].width, view_->blits[0].rect.Width() / 4);
  char buffer[512] = {};
  std::string info;
  if (FILE* pipe = popen(("pdfinfo '" + pdf.string() + "'").c_str(), "r")) {
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) info.append(buffer, n);
    pclose(pipe);
  }
  EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
  std::filesystem::remove(pdf);
}

}  // namespace
