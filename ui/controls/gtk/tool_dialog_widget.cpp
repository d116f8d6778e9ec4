/*
 * Gives a tool dialog its own caption strip in place of a window manager's frame. The constructor
 * strips the decoration, ties the window to the main one and adds a drawing area as a toolbar row;
 * from then on the two signal handlers draw the title and pass presses to the dialog as non-client
 * messages.
 */
#include "ui/controls/gtk/tool_dialog_widget.h"

#include <gtk/gtk.h>

#include "ui/controls/draw/draw_context.h"
#include "ui/controls/qd_dialog.h"
#include "ui/controls/tool_caption.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/gtk_backend.h"

namespace mirova::controls::gtk {

struct ToolDialogSignals {
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cairo, gpointer data) {
    auto* self = static_cast<ToolDialogWidget*>(data);
    // The title is read at each draw, so a changed window text appears when the strip is next
    // drawn.
    DrawContext dc(cairo);
    ToolCaption::Draw(dc, gtk_widget_get_allocated_width(widget), self->dialog_.GetWindowText());
    return TRUE;
  }
  // The dialog's own hit test (WM_NCHITTEST) says what the press is on.
  static gboolean OnPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<ToolDialogWidget*>(data);
    // GDK sends a plain press for each click and an extra event for the double one, so the dialog
    // sees its second WM_NCLBUTTONDOWN before WM_NCLBUTTONDBLCLK.
    if (event->button != 1 || (event->type != GDK_BUTTON_PRESS && event->type != GDK_2BUTTON_PRESS)) return FALSE;
    // Hit tests take screen coordinates, hence the root position and not the one within the strip.
    const auto hit = static_cast<uint32_t>(self->dialog_.SendMessage(
        mfc::WM_NCHITTEST, 0,
        mfc::MAKELPARAM(static_cast<int>(event->x_root), static_cast<int>(event->y_root))));
    // Left unhandled, so GTK goes on offering the press to others.
    if (hit == mfc::HTNOWHERE || hit == mfc::HTCLIENT) return FALSE;
    const uint32_t message = event->type == GDK_2BUTTON_PRESS ? mfc::WM_NCLBUTTONDBLCLK : mfc::WM_NCLBUTTONDOWN;
    self->dialog_.SendMessage(message, hit,
                              mfc::MAKELPARAM(static_cast<int>(event->x_root), static_cast<int>(event->y_root)));
    return TRUE;
  }
};

ToolDialogWidget::ToolDialogWidget(CQdDialog& dialog) : dialog_(dialog) {
  ::mirova::gtk::GtkBackend* backend = ::mirova::gtk::GtkBackend::Instance();
  // Each early return leaves caption_ null and the window as it was.
  if (backend == nullptr || dialog.m_hWnd == nullptr) return;
  GtkWidget* top = backend->GetToplevelWidget(dialog.m_hWnd);
  if (top == nullptr) return;
  // A window manager's caption would keep the presses and moves from the dialog.
  gtk_window_set_decorated(GTK_WINDOW(top), FALSE);
  if (mfc::CWnd* main = mfc::AfxGetMainWnd(); main != nullptr && main->m_hWnd != nullptr)
    if (GtkWidget* owner = backend->GetToplevelWidget(main->m_hWnd))
      gtk_window_set_transient_for(GTK_WINDOW(top), GTK_WINDOW(owner));
  caption_ = gtk_drawing_area_new();
  // Only the height is fixed; -1 leaves the width to the layout.
  gtk_widget_set_size_request(caption_, -1, ToolCaption::kHeight);
  // A drawing area gets no button events unless it asks for them.
  gtk_widget_add_events(caption_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  g_signal_connect(caption_, "draw", G_CALLBACK(ToolDialogSignals::OnDraw), this);
  g_signal_connect(caption_, "button-press-event", G_CALLBACK(ToolDialogSignals::OnPress), this);
  gtk_widget_show(caption_);
  backend->AddToolbarRow(dialog.m_hWnd, caption_);
}

}  // namespace mirova::controls::gtk
