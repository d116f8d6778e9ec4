// Printing through GTK: the print dialog with a tab from a dialog template, and jobs run by GtkPrintOperation.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_print_service.h"
#include "ui/gtk/menu_text.h"
#include "ui/gtk/test_hooks.h"
#include "ui/gtk/tool_bar_widget.h"
#include "ui/gtk/window_record.h"

namespace mirova::gtk {

using mfc::CDC;
using mfc::CRect;
using mfc::PrinterInfo;

namespace {

constexpr int kDefaultDpi = 300;

// A standard paper within a millimetre of the size, else a custom one (the caller's reference).
GtkPaperSize* PaperFor(int widthMm, int heightMm) {
  for (const char* name : {GTK_PAPER_NAME_LETTER, GTK_PAPER_NAME_A4, GTK_PAPER_NAME_LEGAL, GTK_PAPER_NAME_A3,
                           GTK_PAPER_NAME_A5, GTK_PAPER_NAME_EXECUTIVE}) {
    GtkPaperSize* paper = gtk_paper_size_new(name);
    if (std::abs(gtk_paper_size_get_width(paper, GTK_UNIT_MM) - widthMm) <= 1.0 &&
        std::abs(gtk_paper_size_get_height(paper, GTK_UNIT_MM) - heightMm) <= 1.0)
      return paper;
    gtk_paper_size_free(paper);
  }
  return gtk_paper_size_new_custom("mirova-paper", "Custom", std::max(widthMm, 1), std::max(heightMm, 1), GTK_UNIT_MM);
}

bool IsLandscape(GtkPageOrientation orientation) {
  return orientation == GTK_PAGE_ORIENTATION_LANDSCAPE || orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
}

// The sheet as printed: GTK's paper width and height follow the orientation.
void SetPaper(PrinterInfo& printer, GtkPageSetup* setup) {
  printer.paperWidthMm = static_cast<int>(std::lround(gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM)));
  printer.paperHeightMm = static_cast<int>(std::lround(gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM)));
  printer.landscape = IsLandscape(gtk_page_setup_get_orientation(setup));
}

GtkWindow* ParentWindow(mfc::CWnd* parent) {
  if (parent == nullptr)
    if (mfc::CWinThread* thread = mfc::AfxGetThread()) parent = thread->m_pMainWnd;
  GtkBackend* backend = GtkBackend::Instance();
  if (parent == nullptr || parent->m_hWnd == nullptr || backend == nullptr) return nullptr;
  GtkWidget* top = backend->GetToplevelWidget(parent->m_hWnd);
  return top != nullptr ? GTK_WINDOW(top) : nullptr;
}

// One job's state for GTK's signals.
struct JobRun {
  mfc::PrintJob* job;
  uint32_t firstPage;
  bool stopped = false;
};

CDC ContextDC(GtkPrintContext* context) {
  mfc::DeviceCaps caps;
  GtkPageSetup* setup = gtk_print_context_get_page_setup(context);
  caps.widthMm = static_cast<int>(std::lround(gtk_page_setup_get_paper_width(setup, GTK_UNIT_MM)));
  caps.heightMm = static_cast<int>(std::lround(gtk_page_setup_get_paper_height(setup, GTK_UNIT_MM)));
  caps.dpiX = static_cast<int>(std::lround(gtk_print_context_get_dpi_x(context)));
  caps.dpiY = static_cast<int>(std::lround(gtk_print_context_get_dpi_y(context)));
  caps.width = static_cast<int>(std::lround(gtk_print_context_get_width(context)));
  caps.height = static_cast<int>(std::lround(gtk_print_context_get_height(context)));
  CDC dc(nullptr, CRect(0, 0, caps.width, caps.height));
  dc.SetCaps(caps);
  dc.SetPrinting(true);
  dc.SetCairoContext(gtk_print_context_get_cairo_context(context));
  return dc;
}

// A new page setup of the printer's paper with its default margins (the
// caller's reference); a turned sheet is its paper upright, turned.
GtkPageSetup* PageSetupFor(const PrinterInfo& printer) {
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = printer.landscape ? PaperFor(printer.paperHeightMm, printer.paperWidthMm)
                                          : PaperFor(printer.paperWidthMm, printer.paperHeightMm);
  gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(setup, printer.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  return setup;
}

// The printer's surface is made for the paper upright; a turned sheet is
// sized before each page is drawn, as GTK's own print runs do.
void SizeSheet(cairo_surface_t* surface, double widthPoints, double heightPoints, bool landscape) {
  switch (cairo_surface_get_type(surface)) {
    case CAIRO_SURFACE_TYPE_PDF:
      cairo_pdf_surface_set_size(surface, widthPoints, heightPoints);
      break;
    case CAIRO_SURFACE_TYPE_PS:
      cairo_ps_surface_set_size(surface, widthPoints, heightPoints);
      cairo_ps_surface_dsc_begin_page_setup(surface);
      cairo_ps_surface_dsc_comment(surface, landscape ? "%%PageOrientation: Landscape" : "%%PageOrientation: Portrait");
      break;
    default:
      break;
  }
}

struct Delivery {
  bool done = false;
  bool failed = false;
  std::string error;
};

void OnJobDelivered(GtkPrintJob*, gpointer data, const GError* error) {
  auto* delivery = static_cast<Delivery*>(data);
  delivery->failed = error != nullptr;
  if (error != nullptr && error->message != nullptr) delivery->error = error->message;
  delivery->done = true;
}

// Sends the finished job and runs the loop until the printer has taken it
// or refused it: every print backend answers a job it was given. Input to
// the program's windows waits meanwhile, so nothing closes the window whose
// command is printing.
bool DeliverJob(GtkPrintJob* printJob, utils::mirova_ustring& error) {
  Delivery delivery;
  gtk_print_job_send(printJob, &OnJobDelivered, &delivery, nullptr);
  if (!delivery.done) {
    GtkWidget* blocker = gtk_invisible_new();
    gtk_widget_show(blocker);
    gtk_grab_add(blocker);
    while (!delivery.done) g_main_context_iteration(nullptr, TRUE);
    gtk_grab_remove(blocker);
    gtk_widget_destroy(blocker);
  }
  if (delivery.failed) error = utils::mirova_ustring(delivery.error.c_str());
  return !delivery.failed;
}

struct PrintSignals {
  static void OnBegin(GtkPrintOperation*, GtkPrintContext* context, gpointer data) {
    auto* run = static_cast<JobRun*>(data);
    CDC dc = ContextDC(context);
    run->job->Begin(dc);
  }
  static void OnDrawPage(GtkPrintOperation*, GtkPrintContext* context, gint pageNumber, gpointer data) {
    auto* run = static_cast<JobRun*>(data);
    // Pages after the job stopped stay blank: GTK counted them before.
    if (run->stopped) return;
    CDC dc = ContextDC(context);
    cairo_t* cr = gtk_print_context_get_cairo_context(context);
    cairo_save(cr);
    if (!run->job->PrintPage(dc, run->firstPage + static_cast<uint32_t>(pageNumber))) run->stopped = true;
    cairo_restore(cr);
  }
  static void OnEnd(GtkPrintOperation*, GtkPrintContext* context, gpointer data) {
    auto* run = static_cast<JobRun*>(data);
    CDC dc = ContextDC(context);
    run->job->End(dc);
  }
};

// --- the test hook's answer, acted out on the dialog's own widgets ---

constexpr guint kAnswerTurnMs = 20;
constexpr int kAnswerTurns = 500;

struct PrintAnswer {
  GtkWidget* dialog = nullptr;
  std::string file;  // empty: cancel
  int turns = 0;
  bool attached = true;
};

void ForEachWidget(GtkWidget* widget, const std::function<bool(GtkWidget*)>& visit) {
  if (visit(widget) || !GTK_IS_CONTAINER(widget)) return;
  std::vector<GtkWidget*> children;
  gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer list) {
    static_cast<std::vector<GtkWidget*>*>(list)->push_back(child);
  }, &children);
  for (GtkWidget* child : children) ForEachWidget(child, visit);
}

bool IsFilePrinter(GtkPrinter* printer) {
  GtkPrintBackend* backend = gtk_printer_get_backend(printer);
  return backend != nullptr && std::string(G_OBJECT_TYPE_NAME(backend)) == "GtkPrintBackendFile";
}

// Selects the file printer's row of the printer list; false until it is listed.
bool SelectFilePrinter(GtkWidget* dialog) {
  bool selected = false;
  ForEachWidget(dialog, [&](GtkWidget* widget) {
    if (!GTK_IS_TREE_VIEW(widget) || selected) return selected;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(widget));
    GtkTreeIter iter;
    for (bool more = model != nullptr && gtk_tree_model_get_iter_first(model, &iter); more && !selected;
         more = gtk_tree_model_iter_next(model, &iter)) {
      for (gint column = 0; column < gtk_tree_model_get_n_columns(model) && !selected; ++column) {
        if (!g_type_is_a(gtk_tree_model_get_column_type(model, column), G_TYPE_OBJECT)) continue;
        GObject* object = nullptr;
        gtk_tree_model_get(model, &iter, column, &object, -1);
        if (object != nullptr && GTK_IS_PRINTER(object) && IsFilePrinter(GTK_PRINTER(object))) {
          gtk_tree_selection_select_iter(gtk_tree_view_get_selection(GTK_TREE_VIEW(widget)), &iter);
          selected = true;
        }
        if (object != nullptr) g_object_unref(object);
      }
    }
    return selected;
  });
  return selected;
}

// True once the dialog's settings name the file as the job's output.
bool NamesOutputFile(GtkPrintUnixDialog* dialog, const std::string& file) {
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(dialog);
  const gchar* uri = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI);
  gchar* named = uri != nullptr ? g_filename_from_uri(uri, nullptr, nullptr) : nullptr;
  const bool same = named != nullptr && file == named;
  g_free(named);
  g_object_unref(settings);
  return same;
}

gboolean GivePrintAnswer(gpointer data) {
  auto* answer = static_cast<PrintAnswer*>(data);
  GtkPrintUnixDialog* dialog = GTK_PRINT_UNIX_DIALOG(answer->dialog);
  if (!gtk_widget_get_mapped(answer->dialog)) return G_SOURCE_CONTINUE;
  gint response = 0;
  if (answer->file.empty() || ++answer->turns > kAnswerTurns) {
    response = GTK_RESPONSE_CANCEL;
  } else {
    GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (chosen == nullptr || !IsFilePrinter(chosen)) {
      SelectFilePrinter(answer->dialog);
      return G_SOURCE_CONTINUE;
    }
    if (!NamesOutputFile(dialog, answer->file)) return G_SOURCE_CONTINUE;
    response = GTK_RESPONSE_OK;
  }
  answer->attached = false;
  gtk_dialog_response(GTK_DIALOG(answer->dialog), response);
  return G_SOURCE_REMOVE;
}

struct PageSetupAnswer {
  GtkWidget* dialog = nullptr;
  GtkTestHooks::PageSetupAnswer choice;
  bool attached = true;
};

// Sets the dialog's paper and orientation, as a click on each would, and accepts.
gboolean GivePageSetupAnswer(gpointer data) {
  auto* answer = static_cast<PageSetupAnswer*>(data);
  if (!gtk_widget_get_mapped(answer->dialog)) return G_SOURCE_CONTINUE;
  gint response = GTK_RESPONSE_CANCEL;
  if (!answer->choice.paper.empty()) {
    GtkPageSetupUnixDialog* dialog = GTK_PAGE_SETUP_UNIX_DIALOG(answer->dialog);
    GtkPageSetup* setup = gtk_page_setup_unix_dialog_get_page_setup(dialog);  // a new one, as in GTK's own use
    GtkPaperSize* paper = gtk_paper_size_new(answer->choice.paper.c_str());
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    gtk_paper_size_free(paper);
    gtk_page_setup_set_orientation(setup, answer->choice.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                   : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_page_setup_unix_dialog_set_page_setup(dialog, setup);
    g_object_unref(setup);
    response = GTK_RESPONSE_OK;
  }
  answer->attached = false;
  gtk_dialog_response(GTK_DIALOG(answer->dialog), response);
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkBackend::ShowPreviewBar(HWND preview, bool show) {
  previewBars_.erase(preview);
  if (const auto placed = previewFrames_.find(preview); placed != previewFrames_.end()) {
    // The bar's row made the frame taller; without it the frame takes its own size back.
    const PreviewFrame before = placed->second;
    previewFrames_.erase(placed);
    if (Window* frame = Find(before.frame); frame != nullptr && frame->toplevel != nullptr)
      gtk_window_resize(GTK_WINDOW(frame->toplevel), before.width, before.height);
  }
  if (!show) return;
  HWND frame = preview;
  for (Window* w = Find(preview); w != nullptr && w->toplevel == nullptr; w = Find(w->parent)) frame = w->parent;
  if (Find(frame) == nullptr || Find(frame)->toplevel == nullptr) return;
  PreviewFrame before{frame};
  gtk_window_get_size(GTK_WINDOW(Find(frame)->toplevel), &before.width, &before.height);
  previewFrames_[preview] = before;
  auto bar = std::make_unique<ToolBarWidget>(frame, ToolBarWidget::kTopRow);
  bar->SetButtons({{mfc::AFX_ID_PREVIEW_PRINT, -1, u"Print..."},
                   {mfc::AFX_ID_PREVIEW_NEXT, -1, u"Next Page"},
                   {mfc::AFX_ID_PREVIEW_PREV, -1, u"Prev Page"},
                   {mfc::AFX_ID_PREVIEW_NUMPAGE, -1, u"Two Page"},
                   {mfc::AFX_ID_PREVIEW_ZOOMIN, -1, u"Zoom In"},
                   {mfc::AFX_ID_PREVIEW_ZOOMOUT, -1, u"Zoom Out"},
                   {mfc::AFX_ID_PREVIEW_CLOSE, -1, u"Close"}});
  // The preview answers its buttons, whatever window holds it.
  bar->SetCommandWindow(preview);
  ToolBarWidget* shown = bar.get();
  AddIdleUpdater(shown, [shown, preview] { shown->UpdateCommandStates(mfc::CWnd::FromHandle(preview)); });
  shown->UpdateCommandStates(mfc::CWnd::FromHandle(preview));
  previewBars_[preview] = std::move(bar);
}

bool GtkBackend::SetPreviewBarText(HWND preview, uint32_t id, const utils::mirova_ustring& text) {
  const auto bar = previewBars_.find(preview);
  GtkWidget* item = bar != previewBars_.end() ? bar->second->GetItem(id) : nullptr;
  if (item == nullptr || !GTK_IS_TOOL_BUTTON(item)) return false;
  gtk_tool_button_set_use_underline(GTK_TOOL_BUTTON(item), TRUE);
  gtk_tool_button_set_label(GTK_TOOL_BUTTON(item), SplitMenuText(text).label.c_str());
  return true;
}

GtkPrintService::GtkPrintService() = default;

GtkPrintService::~GtkPrintService() {
  if (settings_ != nullptr) g_object_unref(settings_);
  if (pageSetup_ != nullptr) g_object_unref(pageSetup_);
  KeepPrinter(nullptr);
}

void GtkPrintService::KeepPrinter(GtkPrinter* printer) {
  // The backend first: the printer does not hold it, and the dialog's
  // closing lets go of its own hold.
  GtkPrintBackend* backend = printer != nullptr ? gtk_printer_get_backend(printer) : nullptr;
  if (backend != nullptr) g_object_ref(backend);
  if (printer != nullptr) g_object_ref(printer);
  if (printer_ != nullptr) g_object_unref(printer_);
  if (printerBackend_ != nullptr) g_object_unref(printerBackend_);
  printer_ = printer;
  printerBackend_ = backend;
}

PrinterInfo GtkPrintService::DefaultPrinter() {
  PrinterInfo printer;
  const char* name = settings_ != nullptr ? gtk_print_settings_get_printer(settings_) : nullptr;
  printer.name = utils::mirova_ustring(name != nullptr && *name != '\0' ? name : "Print to File");
  if (pageSetup_ != nullptr) {
    SetPaper(printer, pageSetup_);
  } else {
    GtkPaperSize* paper = gtk_paper_size_new(nullptr);  // the locale's
    printer.paperWidthMm = static_cast<int>(std::lround(gtk_paper_size_get_width(paper, GTK_UNIT_MM)));
    printer.paperHeightMm = static_cast<int>(std::lround(gtk_paper_size_get_height(paper, GTK_UNIT_MM)));
    gtk_paper_size_free(paper);
  }
  const int dpi = settings_ != nullptr ? gtk_print_settings_get_resolution(settings_) : 0;
  printer.dpiX = printer.dpiY = dpi > 0 ? dpi : kDefaultDpi;
  return printer;
}

bool GtkPrintService::RunPrintDialog(mfc::CPrintDialog& request) {
  const std::string title = request.m_strTitle.ToUtf8();
  GtkWidget* dialog = gtk_print_unix_dialog_new(title.empty() ? nullptr : title.c_str(), ParentWindow(request.m_pParentWnd));
  GtkPrintUnixDialog* printDialog = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_manual_capabilities(
      printDialog, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES |
                                              GTK_PRINT_CAPABILITY_COLLATE));
  // A test's answer: the file printer's field starts with its file, as the
  // settings of an earlier job would have it. The dialog takes settings
  // once: the printer they name is chosen, with its fields, as it is listed.
  const std::optional<std::string> hooked = GtkTestHooks::TakePrintDialogAnswer();
  GtkPrintSettings* initial = settings_ != nullptr ? g_object_ref(settings_) : nullptr;
  if (hooked.has_value() && !hooked->empty()) {
    GtkPrintSettings* named = settings_ != nullptr ? gtk_print_settings_copy(settings_) : gtk_print_settings_new();
    gchar* uri = g_filename_to_uri(hooked->c_str(), nullptr, nullptr);
    if (uri != nullptr) gtk_print_settings_set(named, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    if (initial != nullptr) g_object_unref(initial);
    initial = named;
  }
  if (initial != nullptr) {
    gtk_print_unix_dialog_set_settings(printDialog, initial);
    g_object_unref(initial);
  }
  if (pageSetup_ != nullptr) gtk_print_unix_dialog_set_page_setup(printDialog, pageSetup_);

  // The caller's tab: the template's dialog made on a hidden host, its client area moved into the notebook.
  mfc::CWnd host;
  std::unique_ptr<mfc::CDialog> plainTab;
  mfc::CDialog* tab = request.m_pCustomTab;
  if (request.m_nIDCustomTemplate != 0) {
    if (tab == nullptr) tab = (plainTab = std::make_unique<mfc::CDialog>()).get();
    const mfc::DialogTemplate* tabTemplate = mfc::DialogTemplates::Find(request.m_nIDCustomTemplate);
    GtkBackend* backend = GtkBackend::Instance();
    if (tabTemplate != nullptr && backend != nullptr && host.Create(u"", mfc::WS_POPUP, {0, 0, 1, 1}, nullptr, 0) &&
        tab->Create(request.m_nIDCustomTemplate, &host)) {
      GtkWidget* page = backend->GetClientWidget(tab->m_hWnd);
      g_object_ref(page);
      gtk_container_remove(GTK_CONTAINER(gtk_widget_get_parent(page)), page);
      GtkWidget* label = gtk_label_new(utils::mirova_ustring(std::u16string_view(tabTemplate->caption)).ToUtf8().c_str());
      gtk_print_unix_dialog_add_custom_tab(printDialog, page, label);
      g_object_unref(page);
      gtk_widget_show(page);
    } else {
      tab = nullptr;
    }
  }

  PrintAnswer answer{dialog, hooked.value_or(std::string())};
  const guint answerSource = hooked.has_value() ? g_timeout_add(kAnswerTurnMs, GivePrintAnswer, &answer) : 0;
  GtkBackend::HideToolTipsFor(dialog);
  bool accepted = false;
  for (;;) {
    const gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    if (response != GTK_RESPONSE_OK) break;
    // The tab's values go to its members first; a value it refuses keeps the dialog open.
    if (tab != nullptr && tab->m_hWnd != nullptr && !tab->UpdateData(true)) continue;
    accepted = true;
    break;
  }
  if (accepted) {
    if (settings_ != nullptr) g_object_unref(settings_);
    settings_ = gtk_print_unix_dialog_get_settings(printDialog);  // a new reference
    GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(printDialog);
    if (pageSetup_ != nullptr) g_object_unref(pageSetup_);
    pageSetup_ = setup != nullptr ? gtk_page_setup_copy(setup) : nullptr;
    request.m_printer = DefaultPrinter();
    // The job goes to this very printer: its name alone would have to be
    // looked up again in printer lists that need not ever complete.
    GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(printDialog);
    KeepPrinter(chosen);
    if (chosen != nullptr) request.m_printer.name = utils::mirova_ustring(gtk_printer_get_name(chosen));
    mfc::PRINTDLG& pd = request.m_pd;
    pd.nFromPage = pd.nMinPage;
    pd.nToPage = pd.nMaxPage;
    pd.Flags &= ~mfc::PD_PAGENUMS;
    if (gtk_print_settings_get_print_pages(settings_) == GTK_PRINT_PAGES_RANGES) {
      gint count = 0;
      GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings_, &count);
      if (count > 0) {
        // One range from the first page asked for to the last.
        int first = ranges[0].start, last = ranges[0].end;
        for (gint i = 1; i < count; ++i) {
          first = std::min(first, ranges[i].start);
          last = std::max(last, ranges[i].end);
        }
        pd.nFromPage = static_cast<uint32_t>(std::max(first, 0)) + 1;
        pd.nToPage = static_cast<uint32_t>(std::max(last, first)) + 1;
        pd.Flags |= mfc::PD_PAGENUMS;
      }
      g_free(ranges);
    }
    pd.nCopies = static_cast<uint32_t>(std::max(gtk_print_settings_get_n_copies(settings_), 1));
  }
  if (answerSource != 0 && answer.attached) g_source_remove(answerSource);
  if (tab != nullptr && tab->m_hWnd != nullptr) tab->DestroyWindow();
  if (host.m_hWnd != nullptr) host.DestroyWindow();
  gtk_widget_destroy(dialog);
  return accepted;
}

bool GtkPrintService::RunPageSetupDialog(mfc::CPrintDialog& request) {
  // GTK's own page set-up (what gtk_print_run_page_setup_dialog shows), run
  // here so that a cancel is told from a choice and tool tips go first.
  const std::string title = request.m_strTitle.ToUtf8();
  GtkWidget* dialog =
      gtk_page_setup_unix_dialog_new(title.empty() ? nullptr : title.c_str(), ParentWindow(request.m_pParentWnd));
  GtkPageSetupUnixDialog* setupDialog = GTK_PAGE_SETUP_UNIX_DIALOG(dialog);
  // Over its window also where no window manager places it.
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
  GtkPageSetup* current = pageSetup_ != nullptr ? g_object_ref(pageSetup_) : PageSetupFor(DefaultPrinter());
  gtk_page_setup_unix_dialog_set_page_setup(setupDialog, current);
  g_object_unref(current);
  if (settings_ != nullptr) gtk_page_setup_unix_dialog_set_print_settings(setupDialog, settings_);

  const std::optional<GtkTestHooks::PageSetupAnswer> hooked = GtkTestHooks::TakePageSetupAnswer();
  PageSetupAnswer answer{dialog, hooked.value_or(GtkTestHooks::PageSetupAnswer{})};
  const guint answerSource = hooked.has_value() ? g_timeout_add(kAnswerTurnMs, GivePageSetupAnswer, &answer) : 0;
  GtkBackend::HideToolTipsFor(dialog);
  const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
  if (accepted) {
    // A new page setup, as GTK's own page set-up run takes it.
    if (pageSetup_ != nullptr) g_object_unref(pageSetup_);
    pageSetup_ = gtk_page_setup_unix_dialog_get_page_setup(setupDialog);
    request.m_printer = DefaultPrinter();
  }
  if (answerSource != 0 && answer.attached) g_source_remove(answerSource);
  gtk_widget_destroy(dialog);
  return accepted;
}

bool GtkPrintService::RunPrintJob(const PrinterInfo& printer, const utils::mirova_ustring& documentName,
                                  mfc::PrintJob& job) {
  lastError_.clear();
  if (job.lastPage < job.firstPage) return true;  // no pages: nothing to print
  if (!exportFile_.empty()) return ExportJob(printer, documentName, job);
  if (printer_ == nullptr) {
    lastError_ = utils::mirova_ustring(u"No printer was chosen.");
    return false;
  }
  GtkPageSetup* setup = PageSetupFor(printer);
  GtkPrintSettings* settings = settings_ != nullptr ? gtk_print_settings_copy(settings_) : gtk_print_settings_new();
  // The pages drawn are those asked for: nothing for the printer to pick from.
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_ALL);
  GtkPrintJob* printJob = gtk_print_job_new(documentName.ToUtf8().c_str(), printer_, settings, setup);
  g_object_unref(settings);

  GError* error = nullptr;
  cairo_surface_t* surface = gtk_print_job_get_surface(printJob, &error);  // the job's
  if (surface == nullptr) {
    lastError_ = utils::mirova_ustring(error != nullptr ? error->message : "The printer gave no page to draw on.");
    g_clear_error(&error);
    g_object_unref(setup);
    g_object_unref(printJob);
    return false;
  }
  mfc::DeviceCaps caps = printer.Caps();
  const double widthPoints = gtk_page_setup_get_paper_width(setup, GTK_UNIT_POINTS);
  const double heightPoints = gtk_page_setup_get_paper_height(setup, GTK_UNIT_POINTS);
  g_object_unref(setup);
  caps.dpiX = std::max(caps.dpiX, 1);
  caps.dpiY = std::max(caps.dpiY, 1);
  caps.width = static_cast<int>(std::lround(widthPoints * caps.dpiX / 72.0));
  caps.height = static_cast<int>(std::lround(heightPoints * caps.dpiY / 72.0));
  cairo_t* cr = cairo_create(surface);
  // The view draws on the whole sheet in the device's pixels; the surface counts points.
  cairo_scale(cr, 72.0 / caps.dpiX, 72.0 / caps.dpiY);
  CDC dc(nullptr, CRect(0, 0, caps.width, caps.height));
  dc.SetCaps(caps);
  dc.SetPrinting(true);
  dc.SetCairoContext(cr);
  job.Begin(dc);
  // A document that does not know its length prints its first page.
  const uint32_t lastPage = job.lastPage == 0xFFFF ? job.firstPage : job.lastPage;
  for (uint32_t page = job.firstPage; page <= lastPage; ++page) {
    SizeSheet(surface, widthPoints, heightPoints, printer.landscape);
    cairo_save(cr);
    const bool goOn = job.PrintPage(dc, page);
    cairo_restore(cr);
    if (!goOn) break;
    cairo_show_page(cr);
  }
  job.End(dc);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    lastError_ = utils::mirova_ustring(cairo_status_to_string(cairo_surface_status(surface)));
    g_object_unref(printJob);
    return false;
  }
  const bool delivered = DeliverJob(printJob, lastError_);
  g_object_unref(printJob);
  return delivered;
}

bool GtkPrintService::ExportJob(const PrinterInfo& printer, const utils::mirova_ustring& documentName,
                                mfc::PrintJob& job) {
  GtkPrintOperation* operation = gtk_print_operation_new();
  gtk_print_operation_set_job_name(operation, documentName.ToUtf8().c_str());
  if (settings_ != nullptr) gtk_print_operation_set_print_settings(operation, settings_);
  GtkPageSetup* setup = PageSetupFor(printer);
  gtk_print_operation_set_default_page_setup(operation, setup);
  g_object_unref(setup);
  // The view draws on the whole sheet, in the device's pixels.
  gtk_print_operation_set_use_full_page(operation, TRUE);
  gtk_print_operation_set_unit(operation, GTK_UNIT_NONE);
  // A document that does not know its length prints its first page.
  const uint32_t pages = job.lastPage == 0xFFFF ? 1 : job.lastPage - job.firstPage + 1;
  gtk_print_operation_set_n_pages(operation, static_cast<gint>(std::min<uint32_t>(pages, G_MAXINT)));
  JobRun run{&job, job.firstPage};
  g_signal_connect(operation, "begin-print", G_CALLBACK(PrintSignals::OnBegin), &run);
  g_signal_connect(operation, "draw-page", G_CALLBACK(PrintSignals::OnDrawPage), &run);
  g_signal_connect(operation, "end-print", G_CALLBACK(PrintSignals::OnEnd), &run);
  gtk_print_operation_set_export_filename(operation, exportFile_.c_str());
  GError* error = nullptr;
  const GtkPrintOperationResult result =
      gtk_print_operation_run(operation, GTK_PRINT_OPERATION_ACTION_EXPORT, nullptr, &error);
  if (error != nullptr) {
    lastError_ = utils::mirova_ustring(error->message);
    g_error_free(error);
  }
  g_object_unref(operation);
  return result == GTK_PRINT_OPERATION_RESULT_APPLY;
}

}  // namespace mirova::gtk
