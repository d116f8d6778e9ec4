/*
 * Puts a WebKitGTK web view behind the browser host interface and translates between the two.
 * Signals of the view and its context arrive in the static functions of Signals, which turn them
 * into calls on the client handler; the public methods go the other way and mostly do nothing once
 * the view is gone. A host holds a reference to itself from Create until the view's "destroy"
 * signal, because the signals carry its bare address. Creation is reported on the first realize
 * and closing on destroy, so the handler sees the two as a pair.
 */
#include "common/webengine/webkit/webkit_browser_host.h"

#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <utility>

#include "common/webengine/client_handler.h"
#include "common/webengine/process_message_codec.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_engine.h"
#include "common/webengine/webkit/webkit_library.h"

namespace mirova::webengine {

using mirova::utils::mirova_ustring;

namespace {

// Shared by the hosts of the process: the first gets 1, and the atomic increment keeps numbers
// from being given twice.
std::atomic<int32_t> nextIdentifier{1};

// WebKit and GLib return null for absent strings, from which a std::string must not be built.
std::string Text(const char* text) { return text != nullptr ? text : ""; }

// The command behind one menu item of ours.
struct MenuCommand {
  // Weak, so that a menu still open doesn't keep a closed browser alive.
  std::weak_ptr<WebKitBrowserHost> host;
  std::shared_ptr<internal::ClientHandler> handler;
  int commandId;
  int x;
  int y;
};

// Runs when the signal connection goes away, whether or not the item was ever chosen.
void DeleteMenuCommand(gpointer data, GClosure*) { delete static_cast<MenuCommand*>(data); }

void OnMenuCommand(GSimpleAction*, GVariant*, gpointer data) {
  const auto* command = static_cast<MenuCommand*>(data);
  // Once the browser is gone the command is dropped silently.
  if (const std::shared_ptr<WebKitBrowserHost> host = command->host.lock()) {
    command->handler->OnContextMenuCommand(*host, command->commandId, command->x, command->y);
  }
}

void DeleteHelperBinding(gpointer data) { delete static_cast<std::function<bool()>*>(data); }

gboolean OnHelperDelete(GtkWidget* window, GdkEvent*, gpointer) {
  // The binding is stored on the window by MoveToCloseHelper and freed with it. A missing or empty
  // function counts as consent to close.
  auto* onClose = static_cast<std::function<bool()>*>(g_object_get_data(G_OBJECT(window), "close-binding"));
  // False from the binding keeps the window; true lets GTK destroy it and
  // the browser inside it.
  return onClose != nullptr && *onClose && !(*onClose)() ? TRUE : FALSE;
}

std::optional<std::string> FilePath(const char* uri) {
  if (uri == nullptr) return std::nullopt;
  gchar* path = g_filename_from_uri(uri, nullptr, nullptr);
  if (path == nullptr) return std::nullopt;
  std::string result(path);
  g_free(path);
  return result;
}

}  // namespace

// The view's signals, as static members with access to the host.
struct WebKitBrowserHost::Signals {
  // The pointer is the one passed when connecting. It stays valid for the view's signals because
  // self_ holds the host until the view is destroyed.
  static WebKitBrowserHost& Host(gpointer data) { return *static_cast<WebKitBrowserHost*>(data); }

  static void Realize(GtkWidget*, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    host.ApplyOverflowRule();
    // A widget can be realized again, for example after moving to another window. The flag keeps
    // the handler from being told of the same browser twice.
    if (host.created_) return;
    host.created_ = true;
    host.handler_->OnAfterCreated(host.shared_from_this());
  }

  static void Destroy(GtkWidget*, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // GTK may emit "destroy" more than once for a widget; only the first time counts.
    if (host.view_ == nullptr) return;
    // Taking the reference over lets go of the self-ownership but keeps the host alive to the end
    // of this function. If nobody else holds it, it is deleted on return.
    std::shared_ptr<WebKitBrowserHost> self = std::move(host.self_);
    // Skipped for a view that was never realized, since its creation was never reported. view_ is
    // cleared only afterwards, so the handler can still use the host during the call.
    if (host.created_) host.handler_->OnBeforeClose(self);
    host.view_ = nullptr;
  }

  static gboolean DecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // Comes first because a response decision is not a navigation decision, and the cast below
    // would not fit it. FALSE leaves the choice to WebKit.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        wk::webkit_navigation_policy_decision_get_navigation_action(wk::AsNavigationPolicyDecision(decision));
    const std::string url = Text(wk::webkit_uri_request_get_uri(wk::webkit_navigation_action_get_request(action)));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      // The handler learns the address and whether the user caused it, but the new window is
      // refused in any case.
      host.handler_->OnBeforePopup(host, url, wk::webkit_navigation_action_is_user_gesture(action));
      wk::webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // True from the handler means that the navigation must not happen.
    if (host.handler_->OnBeforeBrowse(host, url)) {
      wk::webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }

  // Popups never get a view of their own.
  static GtkWidget* Create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

  static void LoadingChanged(GObject*, GParamSpec*, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    host.handler_->OnLoadingStateChange(wk::webkit_web_view_is_loading(host.view_),
                                        wk::webkit_web_view_can_go_back(host.view_),
                                        wk::webkit_web_view_can_go_forward(host.view_));
  }

  static gboolean LoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    host.handler_->OnLoadError(host, LoadErrorCode(error), Text(error != nullptr ? error->message : nullptr),
                               Text(failingUri));
    // FALSE lets WebKit go on with its own treatment of the error after the handler has been told.
    return FALSE;
  }

  static void LoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // Scrollbar settings may have changed since the last page, so a navigation begun inside the
    // page picks them up here, as LoadUrl does for the program's own loads.
    if (event == WEBKIT_LOAD_STARTED) host.ApplyOverflowRule();
    if (event == WEBKIT_LOAD_COMMITTED) host.handler_->OnRenderViewReady(host);
  }

  static void TitleChanged(GObject*, GParamSpec*, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    host.handler_->OnTitleChange(host, Text(wk::webkit_web_view_get_title(host.view_)));
  }

  static gboolean ContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                              gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // The bits add up: a selection in an editable field of a page gives kMenuTypePage, 16 and 32
    // together.
    int flags = 0;
    const guint context = wk::webkit_hit_test_result_get_context(hit);
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT) flags |= internal::ClientHandler::kMenuTypePage;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK) flags |= 4;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION) flags |= 16;
    if (context & WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE) flags |= 32;
    gdouble x = 0;
    gdouble y = 0;
    // A menu opened without an event keeps the point 0, 0.
    if (event != nullptr) gdk_event_get_coords(event, &x, &y);

    // One blank entry stands for each item WebKit already put in the menu, so the handler sees how
    // many there are. Only entries beyond them are added below: with 5 items and a model grown to
    // 7, entries 5 and 6.
    std::vector<internal::ClientHandler::MenuItem> model(wk::webkit_context_menu_get_n_items(menu));
    const size_t existing = model.size();
    host.handler_->OnBeforeContextMenu(flags, model, HasDevToolsResources());
    for (size_t i = existing; i < model.size(); ++i) {
      const auto& item = model[i];
      if (item.commandId == internal::ClientHandler::kSeparator) {
        wk::webkit_context_menu_append(menu, wk::webkit_context_menu_item_new_separator());
        continue;
      }
      if (item.commandId == internal::ClientHandler::kInspectElementCommand) {
        // WebKit's own action inspects the element under the menu's point.
        g_object_set(wk::webkit_web_view_get_settings(host.view_), "enable-developer-extras", TRUE, nullptr);
        wk::webkit_context_menu_append(menu, wk::webkit_context_menu_item_new_from_stock_action_with_label(
                                             WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, item.label.c_str()));
        continue;
      }
      const std::string name = "vellomar-command-" + std::to_string(item.commandId);
      GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
      // The command data belongs to the connection and is deleted with it by DeleteMenuCommand.
      g_signal_connect_data(action, "activate", G_CALLBACK(OnMenuCommand),
                            new MenuCommand{host.weak_from_this(), host.handler_, item.commandId,
                                            static_cast<int>(x), static_cast<int>(y)},
                            DeleteMenuCommand, GConnectFlags(0));
      // GTK menus read "&" as a mnemonic marker only with "_"; the label
      // shows as the handler names it otherwise.
      std::string label = item.label;
      if (!label.empty() && label[0] == '&') label[0] = '_';
      wk::webkit_context_menu_append(menu, wk::webkit_context_menu_item_new_from_gaction(G_ACTION(action), label.c_str(),
                                                                                 nullptr));
      // The menu item holds its own reference to the action, so ours is released.
      g_object_unref(action);
    }
    // TRUE keeps WebKit from showing the menu.
    return host.handler_->RunContextMenu() ? TRUE : FALSE;
  }

  static void Close(WebKitWebView*, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // The handler may close the browser inside DoClose. This reference keeps the host valid for
    // the call after it, which checks the view again.
    const std::shared_ptr<WebKitBrowserHost> self = host.shared_from_this();
    host.handler_->DoClose(self);
    host.AskTopLevelToClose();
  }

  // Runs after WebKit's own handler, which declines only the keys the page
  // left unhandled: those of IsDialogKey stop here instead of reaching the
  // hosting dialog's bindings (Escape closing it, Enter activating its
  // default button, arrows and Tab moving its focus).
  static gboolean KeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    // TRUE ends the key's journey; FALSE passes it on to the window's bindings.
    return IsDialogKey(event->keyval, event->state) ? TRUE : FALSE;
  }

  static gboolean Authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer) {
    // Requests for a login are turned down, and TRUE keeps WebKit's own password dialog from
    // appearing.
    wk::webkit_authentication_request_cancel(request);
    return TRUE;
  }

  static gboolean UserMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    const char* name = wk::webkit_user_message_get_name(message);
    const std::optional<ProcessMessage> decoded =
        ProcessMessageCodec::DecodeBody(Text(name), wk::webkit_user_message_get_parameters(message));
    // A message that can't be decoded is left to WebKit as unhandled.
    if (!decoded) return FALSE;
    host.handler_->OnProcessMessageReceived(host.shared_from_this(), ProcessId::renderer, *decoded);
    return TRUE;
  }

  static gboolean DecideDestination(WebKitDownload* download, gchar* suggestedName, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    const std::string name = Text(suggestedName);
    // The handler proposes a path and says whether the user is to be asked. Without a dialog the
    // path is used as it is.
    auto [path, showDialog] = host.handler_->OnBeforeDownload(mirova_ustring(name.data(), name.size()));
    std::string chosen = path.ToUtf8();
    if (showDialog) {
      GtkWidget* top = host.view_ != nullptr ? gtk_widget_get_toplevel(GTK_WIDGET(host.view_)) : nullptr;
      GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
          nullptr, top != nullptr && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
          nullptr, nullptr);
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
      gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(chooser), chosen.c_str());
      // Set after the file name above, so the name shown is the one WebKit suggested, whatever
      // name the handler's path ends in.
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), name.c_str());
      const gint answer = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser));
      gchar* file = answer == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
      // Any answer but accept leaves the file null and so the choice empty, which cancels the
      // download just below.
      chosen = Text(file);
      g_free(file);
      g_object_unref(chooser);
      if (chosen.empty()) {
        wk::webkit_download_cancel(download);
        return TRUE;
      }
    }
    gchar* uri = g_filename_to_uri(chosen.c_str(), nullptr, nullptr);
    // The conversion needs an absolute path. An empty one or a bare "report.pdf" gives null, and
    // the download is cancelled.
    if (uri == nullptr) {
      wk::webkit_download_cancel(download);
      return TRUE;
    }
    wk::webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
  }

  static void DownloadFinished(WebKitDownload* download, gpointer data) {
    const auto* weak = static_cast<std::weak_ptr<WebKitBrowserHost>*>(data);
    const std::shared_ptr<WebKitBrowserHost> host = weak->lock();
    const std::optional<std::string> path = FilePath(wk::webkit_download_get_destination(download));
    // Reports only when the browser still exists and the target is a local file.
    if (host && path) host->handler_->OnDownloadUpdated(true, mirova_ustring(path->data(), path->size()));
  }

  static void DownloadFailed(WebKitDownload*, GError*, gpointer data) {
    // A failed download is not finished: forget it before "finished" comes.
    static_cast<std::weak_ptr<WebKitBrowserHost>*>(data)->reset();
  }

  static void DeleteWeakHost(gpointer data, GClosure*) { delete static_cast<std::weak_ptr<WebKitBrowserHost>*>(data); }

  static void DownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    WebKitBrowserHost& host = Host(data);
    // The signal belongs to the context, which several browsers may share, so each host takes only
    // the downloads of its own view.
    if (host.view_ == nullptr || wk::webkit_download_get_web_view(download) != host.view_) return;
    g_signal_connect(download, "decide-destination", G_CALLBACK(DecideDestination), &host);
    auto* weak = new std::weak_ptr<WebKitBrowserHost>(host.weak_from_this());
    g_signal_connect(download, "failed", G_CALLBACK(DownloadFailed), weak);
    // Both handlers use the same weak pointer, but only this connection owns and deletes it. A
    // second owner would free it twice.
    g_signal_connect_data(download, "finished", G_CALLBACK(DownloadFinished), weak, DeleteWeakHost,
                          GConnectFlags(0));
  }
};

std::shared_ptr<WebKitBrowserHost> WebKitBrowserHost::Create(WebKitEngine& engine,
                                                             std::shared_ptr<internal::ClientHandler> handler) {
  // Goes through the other overload, so the settings are applied to a finished view before the
  // caller can load anything in it.
  std::shared_ptr<WebKitBrowserHost> host = Create(engine.GetWebContext(), std::move(handler));
  engine.ApplyToWebViewSettings(wk::webkit_web_view_get_settings(host->view_));
  return host;
}

std::shared_ptr<WebKitBrowserHost> WebKitBrowserHost::Create(WebKitWebContext* context,
                                                             std::shared_ptr<internal::ClientHandler> handler) {
  std::shared_ptr<WebKitBrowserHost> host(new WebKitBrowserHost(context, std::move(handler)));
  // A deliberate cycle: the host lives as long as its view even if the caller drops the result.
  // Signals::Destroy breaks it, so a view that is never destroyed keeps its host.
  host->self_ = host;
  return host;
}

WebKitBrowserHost::WebKitBrowserHost(WebKitWebContext* context, std::shared_ptr<internal::ClientHandler> handler)
    : handler_(std::move(handler)), identifier_(nextIdentifier++) {
  // Each view gets a manager of its own, so ApplyOverflowRule can clear its style sheets without
  // touching other browsers.
  WebKitUserContentManager* content = wk::webkit_user_content_manager_new();
  view_ = wk::AsWebView(g_object_new(wk::webkit_web_view_get_type(), "web-context", context,
                                       "user-content-manager", content, nullptr));
  // The view keeps its own reference.
  g_object_unref(content);

  g_signal_connect(view_, "realize", G_CALLBACK(Signals::Realize), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(Signals::Destroy), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(Signals::DecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(Signals::Create), this);
  g_signal_connect(view_, "notify::is-loading", G_CALLBACK(Signals::LoadingChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(Signals::LoadFailed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(Signals::LoadChanged), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(Signals::TitleChanged), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(Signals::ContextMenu), this);
  g_signal_connect(view_, "close", G_CALLBACK(Signals::Close), this);
  // Connected after WebKit's handler so that the page gets the key first. Connected before it, the
  // page would lose Enter, arrows and typed letters.
  g_signal_connect_after(view_, "key-press-event", G_CALLBACK(Signals::KeyPress), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(Signals::Authenticate), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(Signals::UserMessage), this);
  // The reference keeps the context valid until the destructor has disconnected from it.
  context_ = g_object_ref(context);
  downloadSignal_ = g_signal_connect(context_, "download-started", G_CALLBACK(Signals::DownloadStarted), this);
}

WebKitBrowserHost::~WebKitBrowserHost() {
  if (context_ != nullptr) {
    // The context can outlive this host, and a download started later would otherwise reach a
    // deleted object.
    g_signal_handler_disconnect(context_, downloadSignal_);
    g_object_unref(context_);
  }
}

GtkWidget* WebKitBrowserHost::GetWidget() const { return GTK_WIDGET(view_); }

// Translates a GLib error into the number the client handler expects. Domain and code must both
// match, since codes are only unique within a domain; an unlisted or missing error gives -2.
int WebKitBrowserHost::LoadErrorCode(const GError* error) {
  if (error == nullptr) return -2;
  struct Entry {
    GQuark domain;
    int code;
    int engineCode;
  };
  const Entry table[] = {
      {wk::webkit_network_error_quark(), WEBKIT_NETWORK_ERROR_CANCELLED, -3},
      {wk::webkit_policy_error_quark(), WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, -3},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, -3},
      {wk::webkit_network_error_quark(), WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, -302},
      {wk::webkit_policy_error_quark(), WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, -302},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -105},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, -105},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -102},
  };
  for (const Entry& entry : table) {
    if (error->domain == entry.domain && error->code == entry.code) return entry.engineCode;
  }
  return -2;
}

// Tells which keys must not travel on to the hosting window. The keys of the list count with any
// modifier, so Ctrl+Tab gives true. Others count only if they type a character without Ctrl or
// Alt: "a" gives true, Ctrl+C and F5 give false.
bool WebKitBrowserHost::IsDialogKey(unsigned keyval, unsigned state) {
  switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Up:
    case GDK_KEY_KP_Down:
    case GDK_KEY_KP_Left:
    case GDK_KEY_KP_Right:
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
    case GDK_KEY_KP_Tab:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_Escape:
      return true;
    default:
      break;
  }
  if (state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) return false;
  // Function and modifier keys have no character and give 0 here.
  return gdk_keyval_to_unicode(keyval) != 0;
}

void WebKitBrowserHost::ApplyOverflowRule() {
  if (view_ == nullptr) return;
  const bool hide = !handler_->IsScrollbarsEnabled();
  // The sheet is only exchanged when the setting differs from what was applied last, so frequent
  // calls cost little.
  if (hide == overflowHidden_) return;
  WebKitUserContentManager* content = wk::webkit_web_view_get_user_content_manager(view_);
  wk::webkit_user_content_manager_remove_all_style_sheets(content);
  if (hide) {
    WebKitUserStyleSheet* sheet =
        wk::webkit_user_style_sheet_new("body{overflow:hidden}", WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    wk::webkit_user_content_manager_add_style_sheet(content, sheet);
    // The manager holds its own reference to the sheet.
    wk::webkit_user_style_sheet_unref(sheet);
  }
  overflowHidden_ = hide;
}

void WebKitBrowserHost::SetFocus(bool focus) {
  // Losing the focus needs no action here: false is ignored.
  if (view_ != nullptr && focus) gtk_widget_grab_focus(GTK_WIDGET(view_));
}

std::string WebKitBrowserHost::GetUrl() const {
  // Empty after the view is gone and before a first address is loaded.
  return view_ != nullptr ? Text(wk::webkit_web_view_get_uri(view_)) : std::string();
}

void WebKitBrowserHost::LoadUrl(const std::string& url) {
  if (view_ == nullptr) return;
  // Done before loading, so the new page starts with the current scrollbar rule.
  ApplyOverflowRule();
  wk::webkit_web_view_load_uri(view_, url.c_str());
}

void WebKitBrowserHost::ExecuteJavaScript(const std::string& script) {
  if (view_ == nullptr) return;
  const std::string source = GetUrl();
  // The length is passed explicitly. The page's address serves as the script's source name in
  // messages, and without a callback neither the result nor an error comes back.
  wk::webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      source.c_str(), nullptr, nullptr, nullptr);
}

void WebKitBrowserHost::CloseBrowser(bool force) {
  if (view_ == nullptr) return;
  if (force) {
    // Closes at once, through the "destroy" signal. try_close instead lets the page object first
    // and ends in Signals::Close only if it agrees.
    gtk_widget_destroy(GTK_WIDGET(view_));
  } else {
    wk::webkit_web_view_try_close(view_);
  }
}

void WebKitBrowserHost::SetBounds(int x, int y, int width, int height) {
  if (view_ == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(view_);
  GtkWidget* parent = gtk_widget_get_parent(widget);
  // Only a GtkFixed places children by coordinates. In another container x and y have no effect
  // and just the size request counts.
  if (parent != nullptr && GTK_IS_FIXED(parent)) gtk_fixed_move(GTK_FIXED(parent), widget, x, y);
  gtk_widget_set_size_request(widget, width, height);
  gtk_widget_show(widget);
}

void WebKitBrowserHost::ShowDevTools(int x, int y) {
  (void)x, (void)y;
  if (view_ == nullptr) return;
  // The inspector is only available with this setting, so it is turned on first.
  g_object_set(wk::webkit_web_view_get_settings(view_), "enable-developer-extras", TRUE, nullptr);
  wk::webkit_web_inspector_show(wk::webkit_web_view_get_inspector(view_));
}

void WebKitBrowserHost::CloseDevTools() {
  if (view_ != nullptr) wk::webkit_web_inspector_close(wk::webkit_web_view_get_inspector(view_));
}

void WebKitBrowserHost::SetWindowTitle(const std::string& title, bool mainBrowser) {
  (void)mainBrowser;  // the view sits inside the window that shows it either way
  if (view_ == nullptr) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // For a widget outside any window, gtk_widget_get_toplevel returns its topmost ancestor or the
  // widget itself, so the result has to be checked.
  if (top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) {
    gtk_window_set_title(GTK_WINDOW(top), title.c_str());
  }
}

// Moves the view into a window of its own, where it can finish closing after its former parent
// goes. Returns false when the view is gone or already moved; onClose is then never asked.
bool WebKitBrowserHost::MoveToCloseHelper(std::function<bool()> onClose) {
  if (view_ == nullptr || helperWindow_ != nullptr) return false;
  GtkWidget* helper = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(helper), "WebView close helper");
  gtk_window_set_default_size(GTK_WINDOW(helper), 1, 1);
  // The binding goes with the window.
  g_object_set_data_full(G_OBJECT(helper), "close-binding", new std::function<bool()>(std::move(onClose)),
                         DeleteHelperBinding);
  g_signal_connect(helper, "delete-event", G_CALLBACK(OnHelperDelete), nullptr);
  GtkWidget* widget = GTK_WIDGET(view_);
  // Removing the view from its parent drops the parent's reference, which may be the last. This
  // one keeps the view alive until the new window holds it.
  g_object_ref(widget);
  if (GtkWidget* parent = gtk_widget_get_parent(widget)) gtk_container_remove(GTK_CONTAINER(parent), widget);
  gtk_container_add(GTK_CONTAINER(helper), widget);
  g_object_unref(widget);
  // Realised but never shown.
  gtk_widget_realize(helper);
  helperWindow_ = helper;
  // Forgetting the window when it goes keeps PostCloseToHelper from using a dead pointer.
  g_signal_connect(helper, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<WebKitBrowserHost*>(data)->helperWindow_ = nullptr;
                   }),
                   this);
  return true;
}

// Asks the helper window to close from the main loop, after the current call chain has returned.
// The close then passes OnHelperDelete, where the binding may refuse it.
void WebKitBrowserHost::PostCloseToHelper() {
  if (helperWindow_ == nullptr) return;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        GtkWidget* helper = GTK_WIDGET(data);
        // The window may have begun to go away between posting and running. The reference taken
        // below keeps its memory valid until then, and GLib releases it once the source is
        // removed.
        if (!gtk_widget_in_destruction(helper)) gtk_window_close(GTK_WINDOW(helper));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(helperWindow_), g_object_unref);
}

void WebKitBrowserHost::AskTopLevelToClose() {
  if (view_ == nullptr) return;
  // Looked up only now, so it is whichever window holds the view after the handler's DoClose.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  if (top != nullptr && gtk_widget_is_toplevel(top) && GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

// Only the page process can be addressed from here; another target gives false. True means the
// message was handed to WebKit, not that the page received it, since no reply is awaited.
bool WebKitBrowserHost::SendProcessMessage(ProcessId target, const ProcessMessage& message) {
  if (view_ == nullptr || target != ProcessId::renderer) return false;
  GVariant* body = ProcessMessageCodec::EncodeBody(message);
  WebKitUserMessage* userMessage = wk::webkit_user_message_new(message.name.c_str(), body);
  g_variant_unref(body);
  wk::webkit_web_view_send_message_to_page(view_, userMessage, nullptr, nullptr, nullptr);
  return true;
}

}  // namespace mirova::webengine
