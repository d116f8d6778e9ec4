#include "frontkit/host_window.h"

#include <gtk/gtk.h>

#include "frontkit/application.h"
#include "ui/gtk/gtk_backend.h"

namespace {

// Cleared by GTK when the host's window goes.
GtkWidget* g_hostWindow = nullptr;

}  // namespace

namespace common::application {

void SetMainNativeWindow(void* gtkWindow) {
  if (g_hostWindow != nullptr) g_object_remove_weak_pointer(G_OBJECT(g_hostWindow), reinterpret_cast<gpointer*>(&g_hostWindow));
  g_hostWindow = gtkWindow != nullptr && GTK_IS_WINDOW(gtkWindow) ? GTK_WIDGET(gtkWindow) : nullptr;
  if (g_hostWindow != nullptr) g_object_add_weak_pointer(G_OBJECT(g_hostWindow), reinterpret_cast<gpointer*>(&g_hostWindow));
}

}  // namespace common::application

namespace frontkit {

void MakeTransientForHost(mirova::mfc::HWND dialog) {
  mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
  GtkWidget* top = backend != nullptr ? backend->GetToplevelWidget(dialog) : nullptr;
  if (g_hostWindow == nullptr || top == nullptr || !GTK_IS_WINDOW(top) || top == g_hostWindow) return;
  // A window that already has an owner of frontkit's own keeps it.
  if (gtk_window_get_transient_for(GTK_WINDOW(top)) != nullptr) return;
  gtk_window_set_transient_for(GTK_WINDOW(top), GTK_WINDOW(g_hostWindow));
}

}  // namespace frontkit
