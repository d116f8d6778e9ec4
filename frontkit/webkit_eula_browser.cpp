// The licence dialog's page view on WebKitGTK, in the placeholder's client area.

#include <memory>

#include "common/utils/string_table.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_library.h"
#include "frontkit/eula_dlg.h"
#include "ui/gtk/gtk_backend.h"

namespace frontkit {

namespace wk = mirova::wk;

namespace {

class WebKitEulaBrowser final : public IEulaBrowser {
 public:
  ~WebKitEulaBrowser() override {
    if (area_ != nullptr) {
      g_signal_handlers_disconnect_by_data(area_, this);
      g_object_remove_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
    }
    if (notice_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(notice_), reinterpret_cast<gpointer*>(&notice_));
    // The view may outlive us inside its container until the dialog's windows go.
    if (view_ != nullptr) {
      g_signal_handlers_disconnect_by_data(view_, this);
      g_object_remove_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    }
  }

  bool Attach(mirova::mfc::CWnd& placeholder) override {
    mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
    GtkWidget* area = backend != nullptr ? backend->GetClientWidget(placeholder.m_hWnd) : nullptr;
    if (area == nullptr || !GTK_IS_FIXED(area)) return false;
    // The dialog's Tab order stops at the placeholder: the keys go on into
    // what stands in it.
    g_signal_connect(area, "focus-in-event", G_CALLBACK(PassFocusOn), this);
    area_ = area;
    g_object_add_weak_pointer(G_OBJECT(area_), reinterpret_cast<gpointer*>(&area_));
    mirova::mfc::CRect rect;
    placeholder.GetClientRect(&rect);
    if (!mirova::webengine::CanStartWebProcesses() || !wk::Load()) {
      // A page view here would end the program: the agreement is named
      // instead, and the box and buttons work as ever.
      notice_ = gtk_label_new(nullptr);
      g_object_add_weak_pointer(G_OBJECT(notice_), reinterpret_cast<gpointer*>(&notice_));
      gtk_label_set_line_wrap(GTK_LABEL(notice_), TRUE);
      gtk_label_set_selectable(GTK_LABEL(notice_), TRUE);
      gtk_label_set_xalign(GTK_LABEL(notice_), 0.0f);
      gtk_widget_set_size_request(notice_, rect.Width(), rect.Height());
      gtk_fixed_put(GTK_FIXED(area), notice_, 0, 0);
      gtk_widget_show(notice_);
      return true;
    }
    // A local page on a context of its own that keeps nothing: the default
    // context would store its data and cache in folders named after the
    // program, beside those the program's engine keeps, and the engine's own
    // context starts only after the licence.
    WebKitWebsiteDataManager* nothingKept = wk::webkit_website_data_manager_new_ephemeral();
    WebKitWebContext* context = wk::webkit_web_context_new_with_website_data_manager(nothingKept);
    g_object_unref(nothingKept);
    view_ = wk::AsWebView(g_object_new(wk::webkit_web_view_get_type(), "web-context", context, nullptr));
    g_object_unref(context);
    g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
    // A local page of ours: it reads no other file and no other site.
    WebKitSettings* settings = wk::webkit_web_view_get_settings(view_);
    wk::webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    wk::webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    gtk_widget_set_size_request(GTK_WIDGET(view_), rect.Width(), rect.Height());
    gtk_fixed_put(GTK_FIXED(area), GTK_WIDGET(view_), 0, 0);
    // The page takes Tab, Enter, Escape and the arrows itself, as a page in
    // a dialog does; tabbing past its last link hands the focus back to
    // GTK's chain, which the dialog's Tab order takes over.
    g_object_set_data(G_OBJECT(view_), mirova::gtk::kOwnKeysKey, view_);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(DecidePolicy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(LoadChanged), this);
    gtk_widget_show(GTK_WIDGET(view_));
    return true;
  }

  void Navigate(const mirova::utils::mirova_ustring& url) override {
    if (view_ != nullptr) wk::webkit_web_view_load_uri(view_, url.ToUtf8().c_str());
    if (notice_ != nullptr) {
      gchar* path = g_filename_from_uri(url.ToUtf8().c_str(), nullptr, nullptr);
      mirova::utils::mirova_ustring text;
      text.Format(mirova::utils::GetString("The licence agreement cannot be shown in this window: this system does "
                                           "not let web pages run in their sandbox. It is in %s."),
                  mirova::utils::mirova_ustring(path != nullptr ? path : url.ToUtf8().c_str()));
      g_free(path);
      gtk_label_set_text(GTK_LABEL(notice_), text.ToUtf8().c_str());
    }
  }

 private:
  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;
    auto* self = static_cast<WebKitEulaBrowser*>(data);
    WebKitNavigationAction* action =
        wk::webkit_navigation_policy_decision_get_navigation_action(wk::AsNavigationPolicyDecision(decision));
    const char* uri = wk::webkit_uri_request_get_uri(wk::webkit_navigation_action_get_request(action));
    if (self->beforeNavigate && self->beforeNavigate(mirova::utils::mirova_ustring(uri))) {
      wk::webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  static gboolean PassFocusOn(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<WebKitEulaBrowser*>(data);
    GtkWidget* inside = self->view_ != nullptr ? GTK_WIDGET(self->view_) : self->notice_;
    if (inside != nullptr && gtk_widget_get_can_focus(inside)) gtk_widget_grab_focus(inside);
    return FALSE;
  }

  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<WebKitEulaBrowser*>(data);
    if (event == WEBKIT_LOAD_STARTED && self->loadStarted) self->loadStarted();
  }

  WebKitWebView* view_ = nullptr;
  GtkWidget* notice_ = nullptr;  // in place of the view where pages cannot run
  GtkWidget* area_ = nullptr;    // the placeholder's client area
};

}  // namespace

std::unique_ptr<IEulaBrowser> MakeWebKitEulaBrowser() { return std::make_unique<WebKitEulaBrowser>(); }

}  // namespace frontkit
