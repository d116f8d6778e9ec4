// Web views on WebKit: navigation, loading, popups, downloads and the close
// protocol, on the engine the program's environment started.
#include "common/webengine/webkit/webkit_browser_host.h"

#include <arpa/inet.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/utils/shell_open.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/glib_task_runner.h"
#include "common/webengine/testing/page_processes.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/web_view_callbacks.h"
#include "common/webengine/web_view_impl.h"
#include "common/webengine/webkit/webkit_engine.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestSupport.h"
#include "testsupport/LoopbackSoupServer.h"

namespace mirova::webengine {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

// Tests the condition before the clock, so a condition that already holds succeeds without turning
// the loop. The iteration does not block, and the one-millisecond sleep keeps the wait from
// spinning. The result is false once the time is up.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 20) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// A left click delivered to the widget as GTK delivers the pointer's own.
void ClickAt(GtkWidget* widget, double x, double y) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops a reference on the event's window, so the event needs one of its own.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = FALSE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = 1;
    // GDK reports the state as it was just before the event: no button is down at the press, and
    // button 1 is down at the release.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), nullptr, nullptr);
    event->button.x_root = x;
    event->button.y_root = y;
    gdk_event_set_device(event, pointer);
    // Hands the event straight to GTK's dispatcher, so the widget has seen it before the next one
    // is built.
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Lets the loop run for a while: for checks that something does not happen.
void PumpFor(int milliseconds) {
  // The monotonic clock counts microseconds: 300 milliseconds become 300000. PumpUntil's own limit
  // of 20 seconds also caps this wait.
  const gint64 end = g_get_monotonic_time() + milliseconds * 1000;
  PumpUntil([&] { return g_get_monotonic_time() > end; });
}

// Collects what the callbacks below hear. They hold it by reference while the view owns them, so
// it has to outlive the view.
struct HostRecord {
  std::vector<std::string> actions;
  std::vector<std::string> loads;
  std::vector<std::string> errors;
  std::vector<std::string> downloads;
  int closed = 0;
};

class EchoAction final : public ActionCallback {
 public:
  explicit EchoAction(HostRecord& record) : record_(record) {}
  void Execute(const mirova_ustring& name, const mirova_ustring& parameter) override {
    // Joins name and parameter with a bar, so one string shows both: the action echo with the
    // parameter "x y" is kept as "echo|x y".
    record_.actions.push_back(name.ToUtf8() + "|" + parameter.ToUtf8());
  }

 private:
  HostRecord& record_;
};

// Keeps the order of the load states as words, and for errors just the URL, which lets a test
// compare the whole sequence at once.
class LoadRecorder final : public LoadingStateCallback {
 public:
  explicit LoadRecorder(HostRecord& record) : record_(record) {}
  void OnLoadingStateChange(bool isLoading, bool, bool) override {
    record_.loads.push_back(isLoading ? "loading" : "loaded");
  }
  void OnLoadError(const mirova_ustring& failedUrl, const mirova_ustring&) override {
    record_.errors.push_back(failedUrl.ToUtf8());
  }

 private:
  HostRecord& record_;
};

// Agrees to each close and counts the OnClosed calls, so a test can tell one notice from a
// repeated one.
class CloseRecorder final : public OnCloseCallback {
 public:
  explicit CloseRecorder(HostRecord& record) : record_(record) {}
  bool CanClose() override { return true; }
  void OnClosed() override { ++record_.closed; }

 private:
  HostRecord& record_;
};

// Answers with a path inside the given folder and declines the save dialog, so a download needs no
// user. For the folder /tmp/t and the name file.bin the path is /tmp/t/file.bin.
class DownloadRecorder final : public DownloadCallback {
 public:
  DownloadRecorder(HostRecord& record, std::string folder) : record_(record), folder_(std::move(folder)) {}
  mirova_ustring GetSuggestedPath(const mirova_ustring& suggestedName) override {
    return mirova_ustring((folder_ + "/" + suggestedName.ToUtf8()).c_str());
  }
  bool ShowSaveDialog() override { return false; }
  void OnDownloadComplete(const mirova_ustring& fullPath) override { record_.downloads.push_back(fullPath.ToUtf8()); }

 private:
  HostRecord& record_;
  std::string folder_;
};

// A loopback server whose pages the tests name by path.
class LoopbackServer {
 public:
  LoopbackServer() {
    server_ = soup_server_new(nullptr, nullptr);
    // A null path makes this the default handler for the whole server. It receives this as its
    // data, so the object must stay where it is while the server runs.
    soup_server_add_handler(server_, nullptr, &LoopbackServer::Handle, this, nullptr);
    base_ = "http://127.0.0.1:" + std::to_string(mirova::testing::ListenOnLoopback(server_));
  }
  ~LoopbackServer() {
    // Disconnecting first stops further requests from reaching a handler whose object is going
    // away.
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  // A second call for the same path replaces the page. An empty disposition sends no
  // Content-Disposition header.
  void Page(const std::string& path, std::string body, std::string type = "text/html",
            std::string disposition = {}) {
    pages_[path] = {std::move(body), std::move(type), std::move(disposition)};
  }
  std::string Url(const std::string& path) const { return base_ + path; }

 private:
  struct Entry {
    std::string body, type, disposition;
  };
  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<LoopbackServer*>(data);
    const auto found = self->pages_.find(path);
    if (found == self->pages_.end()) {
      // Paths that were not registered answer 404 with no body.
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    if (!found->second.disposition.empty()) {
      soup_message_headers_append(soup_server_message_get_response_headers(message), "Content-Disposition",
                                  found->second.disposition.c_str());
    }
    soup_server_message_set_status(message, 200, nullptr);
    // The body is copied into the response, so sending it does not depend on the map entry staying
    // unchanged.
    soup_server_message_set_response(message, found->second.type.c_str(), SOUP_MEMORY_COPY,
                                     found->second.body.data(), found->second.body.size());
  }

  SoupServer* server_ = nullptr;
  std::string base_;
  std::map<std::string, Entry> pages_;
};

// One web view in a window of its own, as its owner would make it.
class WebKitHostTest : public ::testing::Test {
 protected:
  // A skip here also skips the test body, but TearDown still runs, which is why it has to cope
  // with a null window and a null view.
  void SetUp() override {
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
    if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
    engine_ = dynamic_cast<WebKitEngine*>(GetWebEngine().GetEngine());
    ASSERT_NE(engine_, nullptr);
    view_ = std::make_unique<WebViewImpl>(std::make_shared<GlibTaskRunner>(), GetWebEngine().GetApplication());
    view_->RegisterActionCallback(u"echo", new EchoAction(record_));
    view_->SetLoadingStateCallback(new LoadRecorder(record_));
    view_->SetOnCloseCallback(new CloseRecorder(record_));
    // Pages written by LocalPage lie in this folder, so they may run actions; pages from the
    // loopback server are outside it and may not.
    view_->GetTrustedOrigins().AddFolder(mirova_ustring(pages_.path().string().c_str()));
  }
  // The window goes before the view, so the widget is torn down while the view and its callbacks
  // still exist.
  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
    view_.reset();
  }
  // Puts the browser into a window and waits until CompleteBrowserCreation has run on the loop.
  // Callbacks and options a test needs from the start are set before this call.
  void Show() {
    host_ = WebKitBrowserHost::Create(*engine_, view_->clientHandler);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    gtk_container_add(GTK_CONTAINER(window_), host_->GetWidget());
    // Clears window_ whenever the window is destroyed, by a test or by GTK itself, so TearDown
    // does not destroy it twice and tests can check for null.
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       *static_cast<GtkWidget**>(data) = nullptr;
                     }),
                     &window_);
    gtk_widget_show_all(window_);
    ASSERT_TRUE(PumpUntil([&] { return view_->IsBrowserCreated(); }));
  }
  std::string LocalPage(const std::string& name, const std::string& html) {
    const std::filesystem::path path = pages_ / name;
    mirova::testing::WriteFile(path, html);
    return "file://" + path.string();
  }
  void Load(const std::string& url) {
    // Without clearing, the "loaded" left by the previous page would end the wait at once.
    record_.loads.clear();
    host_->LoadUrl(url);
    ASSERT_TRUE(PumpUntil([&] { return !record_.loads.empty() && record_.loads.back() == "loaded"; }));
  }
  // WebKit returns null for a page without a title, and the widget may be gone after a close; both
  // give an empty string.
  std::string Title() const { return host_->GetWidget() ? std::string(webkit_web_view_get_title(WEBKIT_WEB_VIEW(host_->GetWidget())) ?: "") : ""; }
  void Run(const std::string& script) { host_->ExecuteJavaScript(script); }

  WebKitEngine* engine_ = nullptr;
  mirova::testing::TempDir pages_;
  HostRecord record_;
  // Declared after record_, so it is destroyed first and its callbacks never refer to a dead
  // record.
  std::unique_ptr<WebViewImpl> view_;
  std::shared_ptr<WebKitBrowserHost> host_;
  GtkWidget* window_ = nullptr;
};

TEST_F(WebKitHostTest, LoadsReportTheirStateAndTheTitleNamesTheWindow) {
  Show();
  Load(LocalPage("title.html", "<title>Hello page</title><p>x"));
  // Comparing the whole list also catches a state that is reported twice.
  EXPECT_EQ(record_.loads, (std::vector<std::string>{"loading", "loaded"}));
  // The title reaches the window separately from the load state, so it is waited for instead of
  // read at once.
  EXPECT_TRUE(PumpUntil([&] { return std::string(gtk_window_get_title(GTK_WINDOW(window_)) ?: "") == "Hello page"; }));
}

// Clicks the same link on two pages. In qdx:echo@x%20y the action is echo and the parameter
// decodes to "x y". The local page lies in the trusted folder and runs it; the loopback page does
// not, so the record stays at one entry.
TEST_F(WebKitHostTest, ActionLinksRunOnlyOnTrustedPages) {
  LoopbackServer server;
  const std::string linkPage =
      "<title>links</title><a id=act href='qdx:echo@x%20y'>act</a>";
  server.Page("/links.html", linkPage);
  server.Page("/done.html", "<title>done</title>");
  Show();
  const std::string trusted = LocalPage("links.html", linkPage);
  Load(trusted);
  Run("document.getElementById('act').click()");
  ASSERT_TRUE(PumpUntil([&] { return !record_.actions.empty(); }));
  EXPECT_EQ(record_.actions, std::vector<std::string>{"echo|x y"});
  // Leaves time for a wrong navigation to happen: the link must run the action and leave the page
  // where it was.
  PumpFor(200);
  EXPECT_EQ(host_->GetUrl(), trusted);

  Load(server.Url("/links.html"));
  // The move to the done page comes 200 milliseconds after the click, and its title tells the test
  // that the click has had its chance to run something.
  Run("document.getElementById('act').click(); setTimeout(() => { location = '" + server.Url("/done.html") + "'; }, 200)");
  ASSERT_TRUE(PumpUntil([&] { return Title() == "done"; }));
  EXPECT_EQ(record_.actions.size(), 1u);
}

// Tries a popup from script first and one from a real click second, with a recording program in
// place of the desktop's opener. Only the clicked address may reach it.
TEST_F(WebKitHostTest, PopupsGoToTheDesktopOnlyAfterAClick) {
  mirova::testing::RecordingProgram opener;
  mirova::utils::SetShellLauncher(mirova_ustring(opener.program().string().c_str()));
  Show();
  // The link is a block 280 pixels high and as wide as the body, so a click at (20, 20) hits it
  // without the test measuring the layout.
  Load(LocalPage("popup.html",
                 "<style>a{display:block;width:100%;height:280px}</style>"
                 "<a href='https://popup.example/x' target='_blank'>open</a>"));
  Run("window.open('https://no-gesture.example/')");
  PumpFor(300);

  GdkWindow* window = gtk_widget_get_window(host_->GetWidget());
  ASSERT_NE(window, nullptr);
  ClickAt(host_->GetWidget(), 20, 20);
  // The decision comes on the loop; the opener's run leaves a file behind.
  const auto runs = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(opener.program().parent_path())) {
      // Counts names that begin with "run.", since rfind from position 0 can match only at the
      // start.
      count += entry.path().filename().string().rfind("run.", 0) == 0;
    }
    return count;
  };
  ASSERT_TRUE(PumpUntil([&] { return runs() > 0; }));
  // Gives a second, unwanted run time to appear before the exact comparison.
  PumpFor(300);
  EXPECT_EQ(opener.Runs(1), std::multiset<std::string>{"https://popup.example/x\n"});
  // The view itself must still show the local page, not the popup's address.
  EXPECT_EQ(host_->GetUrl().rfind("file://", 0), 0u);
  // Puts the usual launcher back so that later tests do not call the recording program.
  mirova::utils::SetShellLauncher(u"xdg-open");
}

// Finds a port with nothing behind it: binding with port 0 lets the system choose one, getsockname
// reads it back, and closing the socket leaves it without a listener.
TEST_F(WebKitHostTest, AClosedPortReportsOneLoadError) {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  Show();
  host_->LoadUrl(url);
  ASSERT_TRUE(PumpUntil([&] { return !record_.errors.empty(); }));
  // Waits on after the first error, so that a second report of the same failure would show in the
  // list.
  PumpFor(300);
  EXPECT_EQ(record_.errors, std::vector<std::string>{url});
}

// The page sets no overflow of its own, for which the computed value would be "visible". The title
// it writes on load therefore shows the style the host has added.
TEST_F(WebKitHostTest, ScrollBarsOffHideTheBodysOverflow) {
  const std::string page = "<body onload='document.title = getComputedStyle(document.body).overflow'>";
  Show();
  Load(LocalPage("overflow.html", page));
  EXPECT_TRUE(PumpUntil([&] { return !Title().empty(); }));
  EXPECT_EQ(Title(), "hidden");
}

TEST_F(WebKitHostTest, ADownloadLandsWhereTheCallbackSays) {
  LoopbackServer server;
  // The attachment disposition tells the engine to save the response instead of showing it, with
  // file.bin as the suggested name.
  server.Page("/file.bin", "payload", "application/octet-stream", "attachment; filename=\"file.bin\"");
  mirova::testing::TempDir target;
  view_->SetDownloadCallback(new DownloadRecorder(record_, target.path().string()));
  Show();
  host_->LoadUrl(server.Url("/file.bin"));
  ASSERT_TRUE(PumpUntil([&] { return !record_.downloads.empty(); }));
  EXPECT_EQ(record_.downloads, std::vector<std::string>{(target / "file.bin").string()});
  EXPECT_EQ(mirova::testing::ReadFile(target / "file.bin"), "payload");
}

// Follows the close without a helper. The first Close only asks the browser and returns false; the
// browser's close then reaches the window's delete-event, whose handler calls Close again. That
// call returns true, the handler answers FALSE, and GTK destroys the window, which clears window_.
TEST_F(WebKitHostTest, ThePlainCloseEndsThroughTheOwnersWindow) {
  Show();
  Load(LocalPage("close.html", "<title>closing</title>"));
  // The owner answers its window's close request by closing the view again.
  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     return static_cast<WebViewImpl*>(data)->Close() ? FALSE : TRUE;
                   }),
                   view_.get());
  EXPECT_FALSE(view_->Close());
  ASSERT_TRUE(PumpUntil([&] { return view_->clientHandler->IsBrowserClosed(); }));
  // Close ran more than once, but OnClosed may be heard just once.
  EXPECT_EQ(record_.closed, 1);
  EXPECT_EQ(window_, nullptr);
}

TEST_F(WebKitHostTest, TheHelperWindowClosesTheBrowserAfterTheOwnerHasGone) {
  // Set before the browser exists, so that Close takes the helper's path: it moves the widget to
  // another window, posts the close there and returns true at once.
  view_->useCloseHelper = true;
  Show();
  Load(LocalPage("helper.html", "<title>helper</title>"));
  EXPECT_TRUE(view_->Close());
  GtkWidget* helper = gtk_widget_get_toplevel(host_->GetWidget());
  ASSERT_TRUE(GTK_IS_WINDOW(helper));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(helper)), "WebView close helper");
  // The helper is a real toplevel but stays hidden, so the user sees the view vanish with its
  // owner's window.
  EXPECT_FALSE(gtk_widget_get_visible(helper));
  // The owner's window goes at once; the browser lives on in the helper.
  gtk_widget_destroy(window_);
  // The close was only posted, so the browser must still be open until the loop turns.
  EXPECT_FALSE(view_->clientHandler->IsBrowserClosed());
  ASSERT_TRUE(PumpUntil([&] { return view_->clientHandler->IsBrowserClosed(); }));
  EXPECT_EQ(record_.closed, 1);
}

// Each case gives a key, its modifiers and whether the page keeps it. Plain and shifted characters
// stay with the page, as do Escape, Enter, Tab and the left arrow; Control or Alt combinations, F1
// and Page Down do not.
TEST(WebKitDialogKeyTest, PagesKeepNavigationKeysAndCharacters) {
  struct Case {
    unsigned keyval;
    unsigned state;
    bool kept;
  };
  const Case cases[] = {
      {GDK_KEY_Escape, 0, true},        {GDK_KEY_Return, 0, true},         {GDK_KEY_KP_Enter, 0, true},
      {GDK_KEY_Tab, 0, true},           {GDK_KEY_ISO_Left_Tab, GDK_SHIFT_MASK, true},
      {GDK_KEY_Left, 0, true},          {GDK_KEY_a, 0, true},              {GDK_KEY_A, GDK_SHIFT_MASK, true},
      {GDK_KEY_a, GDK_CONTROL_MASK, false}, {GDK_KEY_s, GDK_MOD1_MASK, false}, {GDK_KEY_F1, 0, false},
      {GDK_KEY_Page_Down, 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(WebKitBrowserHost::IsDialogKey(c.keyval, c.state), c.kept) << c.keyval;
}

// Places the browser in a dialog with a default button, where GTK would answer Escape by closing
// and Enter by pressing OK. Both keys must end in the page's input, so no response may be counted.
TEST_F(WebKitHostTest, AnInputInADialogKeepsEscapeAndEnter) {
  host_ = WebKitBrowserHost::Create(*engine_, view_->clientHandler);
  GtkWidget* dialog = gtk_dialog_new();
  window_ = dialog;
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     *static_cast<GtkWidget**>(data) = nullptr;
                   }),
                   &window_);
  int responses = 0;
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { ++*static_cast<int*>(data); }),
                   &responses);
  GtkWidget* button = gtk_dialog_add_button(GTK_DIALOG(dialog), "OK", GTK_RESPONSE_OK);
  // Only a widget that can be the default may grab it, so this has to come first.
  gtk_widget_set_can_default(button, TRUE);
  gtk_widget_grab_default(button);
  gtk_widget_set_size_request(host_->GetWidget(), 300, 200);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), host_->GetWidget(), TRUE, TRUE, 0);
  gtk_widget_show_all(dialog);
  ASSERT_TRUE(PumpUntil([&] { return view_->IsBrowserCreated(); }));
  Load(LocalPage("keys.html", "<input id=i autofocus>"));
  // Focus is needed at two levels: the widget within the dialog, then the input within the page.
  gtk_widget_grab_focus(host_->GetWidget());
  Run("document.getElementById('i').focus()");
  PumpFor(200);
  for (const unsigned key : {GDK_KEY_Escape, GDK_KEY_Return, GDK_KEY_x}) {
    for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
      GdkEvent* event = gdk_event_new(type);
      event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
      event->key.keyval = key;
      event->key.time = GDK_CURRENT_TIME;
      GdkKeymapKey* keys = nullptr;
      gint count = 0;
      if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), key, &keys,
                                            &count) &&
          count > 0) {
        // A synthetic event carries only the key's symbol, so a matching hardware code is looked
        // up in the keymap. If the keymap has no entry, the code stays 0.
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      }
      g_free(keys);
      gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
      gtk_main_do_event(event);
      gdk_event_free(event);
    }
    // The page answers a key through the loop, so a dialog response caused by an unhandled key
    // could come only after a while.
    PumpFor(150);
  }
  EXPECT_EQ(responses, 0);
  EXPECT_NE(window_, nullptr);
}

// Checks the mapping from GLib and WebKit errors to the engine's numbers. A cancelled load and one
// interrupted by policy share -3, while a general network failure and a timeout both give -2.
TEST(WebKitLoadErrorTest, ErrorsMapToTheEngineCodes) {
  struct Case {
    GQuark domain;
    int code;
    int expected;
  };
  const Case cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, -3},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, -3},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, -302},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, -105},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, -102},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, -2},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, -2},
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "x");
    EXPECT_EQ(WebKitBrowserHost::LoadErrorCode(error), c.expected) << g_quark_to_string(c.domain) << " " << c.code;
    g_error_free(error);
  }
  // A missing error gets the same code as a general failure.
  EXPECT_EQ(WebKitBrowserHost::LoadErrorCode(nullptr), -2);
}

}  // namespace
}  // namespace mirova::webengine
