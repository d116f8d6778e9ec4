#include "ui/gtk/gl_view_host.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <algorithm>

#include "ui/gtk/gtk_backend.h"

namespace mirova::gtk {

struct GLViewHostSignals {
  static void OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    static_cast<GLViewHost*>(data)->FollowSize(allocation->width, allocation->height);
  }
  static GdkFilterReturn OnXEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* host = static_cast<GLViewHost*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type == Expose && event->xexpose.count == 0 && event->xexpose.window == host->GetChildXWindow()) {
      if (GtkBackend* backend = GtkBackend::Instance()) backend->InvalidateRect(host->window_, nullptr, false);
    }
    return GDK_FILTER_CONTINUE;
  }
};

GLViewHost::GLViewHost(mfc::HWND window) : window_(window) {
  GtkBackend* backend = GtkBackend::Instance();
  GtkWidget* client = backend != nullptr ? backend->GetClientWidget(window) : nullptr;
  if (client == nullptr) return;
  area_ = gtk_drawing_area_new();
  g_object_ref_sink(area_);
  gtk_widget_set_app_paintable(area_, TRUE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_set_double_buffered(area_, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  // The area takes no input itself: X hands its events on to the client area.
  const mfc::CRect clientRect = backend->GetClientRect(window);
  width_ = std::max(clientRect.Width(), 1);
  height_ = std::max(clientRect.Height(), 1);
  // The area asks for nothing, so that the window can shrink below its size.
  gtk_widget_set_size_request(area_, 1, 1);
  backend->FillClientArea(window, area_);
  gtk_widget_show(area_);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(GLViewHostSignals::OnAreaAllocate), this);
  backend->SetPaintWidget(window, area_);
}

GLViewHost::~GLViewHost() {
  if (watching_) gdk_window_remove_filter(nullptr, GLViewHostSignals::OnXEvent, this);
  deviceContext_.reset();
  if (area_ != nullptr) {
    GtkBackend* backend = GtkBackend::Instance();
    if (backend != nullptr) backend->SetPaintWidget(window_, nullptr);
    g_signal_handlers_disconnect_by_data(area_, this);
    gtk_widget_destroy(area_);
    g_object_unref(area_);
  }
}

unsigned long GLViewHost::GetAreaXWindow() const {
  GdkWindow* window = area_ != nullptr ? gtk_widget_get_window(area_) : nullptr;
  return window != nullptr && gdk_window_has_native(window) ? GDK_WINDOW_XID(window) : 0;
}

unsigned long GLViewHost::GetChildXWindow() const {
  return deviceContext_ != nullptr ? deviceContext_->GetWindow() : 0;
}

platform::glx::GlxDeviceContext* GLViewHost::GetDeviceContext() {
  if (deviceContext_ != nullptr) return deviceContext_.get();
  if (area_ == nullptr) return nullptr;
  gtk_widget_realize(area_);
  GdkWindow* window = gtk_widget_get_window(area_);
  // GDK draws child windows on the client side unless asked for an X window.
  if (window == nullptr || !gdk_window_ensure_native(window)) return nullptr;
  deviceContext_ = std::make_unique<platform::glx::GlxDeviceContext>(GDK_WINDOW_XID(window), width_, height_);
  return deviceContext_.get();
}

bool GLViewHost::ShowChild() {
  const unsigned long child = GetChildXWindow();
  if (child == 0) return false;
  // Watched before it is mapped: the Expose of a map into a shown window
  // goes only to those that asked for it then.
  if (!watching_) {
    XSelectInput(gdk_x11_get_default_xdisplay(), child, ExposureMask);
    gdk_window_add_filter(nullptr, GLViewHostSignals::OnXEvent, this);
    watching_ = true;
  }
  deviceContext_->Resize(width_, height_);
  deviceContext_->Show();
  // From here the child's Expose events say when its picture is lost.
  if (GtkBackend* backend = GtkBackend::Instance()) {
    backend->SetPictureKept(window_, true);
    backend->InvalidateRect(window_, nullptr, false);
  }
  return true;
}

void GLViewHost::FollowSize(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  const bool resized = width != width_ || height != height_;
  width_ = width;
  height_ = height;
  if (deviceContext_ == nullptr) return;
  deviceContext_->Resize(width_, height_);
  // A child made smaller is not exposed, and its picture is of the old size.
  if (GtkBackend* backend = GtkBackend::Instance(); resized && backend != nullptr)
    backend->InvalidateRect(window_, nullptr, false);
}

}  // namespace mirova::gtk
