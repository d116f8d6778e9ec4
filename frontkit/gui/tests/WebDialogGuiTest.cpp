// Web dialogs on WebKit under the test display: this program is the host,
// with the engine started and its entry exported as the viewer's is.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>

#include "common/utils/variant.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/webkit/webkit_engine.h"
#include "frontkit/common_web_dialog.h"
#include "frontkit/custom_scheme_handler.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/utils/notification_center.h"
#include "common/utils/support_files.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/testing/page_processes.h"
#include "common/webengine/engine_host_entry.h"
#include "frontkit/eula_dlg.h"
#include "frontkit/login_dialog.h"
#include "frontkit/module_state.h"
#include "frontkit/web_view.h"
#include "testsupport/RecordingLauncher.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/win_app.h"
#include "ui/gtk/gtk_backend.h"
#include "testsupport/LoopbackSoupServer.h"

namespace {

using mirova::utils::mirova_ustring;
using mirova::webengine::SchemeResponse;
using mirova::webengine::WebKitEngine;

// Null when the engine in use is not the WebKit one, or when there is none.
WebKitEngine* Engine() { return dynamic_cast<WebKitEngine*>(mirova::webengine::GetWebEngine().GetEngine()); }

// The host's own pages of the "client" scheme; the rest go to frontkit.
const char* const kClientPage =
    "<html><head><title>start</title></head><body><input id=out value=''><script>"
    "fetch('client://test/recentFiles').then(r => r.json())"
    ".then(j => { document.getElementById('out').setAttribute('value', 'files:' + j.count); document.title = 'done'; })"
    ".catch(() => { document.title = 'failed'; });"
    "</script></body></html>";

// The callback frontkit handed over and the argument it wants back with each request.
struct HostState {
  VellomarSchemeRequest request = nullptr;
  void* data = nullptr;
};
// Kept outside the scheme handler, whose lambda captures nothing and reads this on each request.
HostState hostState;

// Refuses a scheme other than "client", and a call without a WebKit engine. The state is stored
// before the handler that reads it is installed.
bool SetSchemeHandler(const char* scheme, VellomarSchemeRequest request, void* data) {
  if (std::string(scheme) != "client" || Engine() == nullptr) return false;
  hostState = {request, data};
  Engine()->SetSchemeRequestHandler("client", [](const std::string& url, const std::string& origin) {
    if (url == "client://test/page.html") return SchemeResponse{true, "text/html", kClientPage, {}};
    return mirova::webengine::RelaySchemeRequest(hostState.request, hostState.data, url, origin);
  });
  return true;
}

}  // namespace

// Gives null until the engine has a web context. The struct is static, so the pointer stays valid
// after the return, and it is filled again on each call so that it carries the current context.
extern "C" __attribute__((visibility("default"))) const VellomarWebEngineHost* vellomar_webengine_host() {
  static VellomarWebEngineHost host{};
  if (Engine() == nullptr || Engine()->GetWebContext() == nullptr) return nullptr;
  host = {sizeof(VellomarWebEngineHost), Engine()->GetWebContext(), SetSchemeHandler};
  return &host;
}

namespace {

// Starts the web engine once for the whole test program and stops it after the last test. Without
// a display the engine is never started, and hasDisplay tells the fixture to skip.
class WebKitHostEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The folder and both variables come before the engine starts, so that it already sees them
    // when it reads its environment.
    config_ = std::make_unique<mirova::testing::TempDir>();
    configHome_ = std::make_unique<mirova::testing::ScopedEnvironment>("XDG_CONFIG_HOME", config_->path().c_str());
    disableGpu_ = std::make_unique<mirova::testing::ScopedEnvironment>("ZR_CEF_DISABLE_GPU", "1");
    // Unlike gtk_init, this reports a missing display instead of ending the program.
    hasDisplay = gtk_init_check(nullptr, nullptr);
    if (!hasDisplay) return;
    mirova::webengine::InitializeWebEngine(u"", false);
    frontkit::EnsureDialogBackend();
  }
  void TearDown() override {
    // The engine stops while its configuration folder still exists; then the variables are put
    // back, and the folder goes last.
    if (hasDisplay) mirova::webengine::ShutdownWebEngine();
    disableGpu_.reset();
    configHome_.reset();
    config_.reset();
  }
  static inline bool hasDisplay = false;

 private:
  std::unique_ptr<mirova::testing::TempDir> config_;
  std::unique_ptr<mirova::testing::ScopedEnvironment> configHome_;
  std::unique_ptr<mirova::testing::ScopedEnvironment> disableGpu_;
};
// Registered while statics are built, before the tests run. The test framework owns the
// environment and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WebKitHostEnvironment);

constexpr uint32_t kTemplateId = 9311;
// A static registration, so that id 9311 is known before the first dialog asks for it.
const mirova::mfc::DialogTemplateRegistration kTemplate(mirova::mfc::DialogTemplate{
    kTemplateId, u"Web", u"MS Shell Dlg", 8, {200, 150}, {}});

// Runs the main loop until the condition holds, or gives false once the time is up. The condition
// is tested first, so one that already holds costs no loop turn. An idle loop sleeps for a
// millisecond instead of spinning, and the deadline is looked at only between turns, so a slow
// callback can overrun it.
bool PumpUntil(const std::function<bool()>& condition, int seconds = 20) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Answers with a count of 3 whatever the address, which the page writes into its input as
// "files:3".
class RecentFiles final : public mirova::webengine::CustomSchemeHandler {
 public:
  RecentFiles() { schemeName = u"client"; }
  mirova::utils::Variant HandleRequest(const mirova_ustring&) override {
    ++asked;
    mirova::utils::VariantDictionary files;
    files[mirova_ustring(u"count")] = mirova::utils::Variant(3);
    return mirova::utils::Variant(files);
  }
  // Shared by all instances and never reset, so a test compares it with an earlier reading.
  static inline std::atomic<int> asked{0};
};

// One page served on the loopback interface.
class LoopbackPage {
 public:
  // The server's handler gets this object's address and reads body_ on each request, so the object
  // must stay where it is while the server runs.
  explicit LoopbackPage(std::string body) : body_(std::move(body)) {
    server_ = soup_server_new(nullptr, nullptr);
    // The null path makes this the handler for all paths, so the page also answers addresses other
    // than /page.html.
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data) {
          const std::string& body = static_cast<LoopbackPage*>(data)->body_;
          soup_server_message_set_status(message, 200, nullptr);
          // The server takes its own copy of the text, so the response does not depend on body_
          // afterwards.
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        },
        this, nullptr);
    url_ = "http://127.0.0.1:" + std::to_string(mirova::testing::ListenOnLoopback(server_)) + "/page.html";
  }
  ~LoopbackPage() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  const std::string& Url() const { return url_; }

 private:
  SoupServer* server_ = nullptr;
  std::string body_;
  std::string url_;
};

class WebDialogGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!WebKitHostEnvironment::hasDisplay) GTEST_SKIP() << "no display";
    if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
  }
  // Reads the title of the dialog's top window, which follows the page's title; the page's script
  // uses it to report how its fetch ended. Empty when the window is gone or has no title.
  std::string Title(CommonWebDialog& dialog) {
    GtkWidget* top = mirova::gtk::GtkBackend::Instance()->GetToplevelWidget(dialog.m_hWnd);
    const char* title = top != nullptr ? gtk_window_get_title(GTK_WINDOW(top)) : nullptr;
    return title != nullptr ? title : "";
  }
  // The page's title once it has loaded; empty, with the test failed, when
  // the dialog made no page view.
  std::string Open(CommonWebDialog& dialog) {
    // Registered before the dialog is shown, since the page fetches its data as soon as it loads.
    dialog.RegisterCustomSchemeHandler(new RecentFiles);
    EXPECT_TRUE(dialog.ShowNonModal(true));
    if (dialog.GetWebView() == nullptr) {
      ADD_FAILURE() << "the dialog made no page view";
      return {};
    }
    // Both outcomes end the wait, so a refused fetch shows at once and not after 20 seconds. The
    // page starts out as "start", which matches neither.
    EXPECT_TRUE(PumpUntil([&] { return Title(dialog) == "done" || Title(dialog) == "failed"; })) << Title(dialog);
    return Title(dialog);
  }
  // Closing may finish on the main loop, so this waits for the window handle to clear before the
  // caller lets the dialog go.
  void Close(CommonWebDialog& dialog) {
    dialog.CloseDialog();
    EXPECT_TRUE(PumpUntil([&] { return dialog.m_hWnd == nullptr; }));
  }

  mirova::mfc::CWinApp app{u"Host"};
};

// Loads the same page text twice, from the program's scheme and from an http address. Only the
// first may read client data; the second must fail in its fetch without the handler being run.
TEST_F(WebDialogGuiTest, ClientDataReachesTheProgramsPagesOnly) {
  CommonWebDialog dialog(kTemplateId, 0, u"", u"client://test/page.html", u"", 400, 300, 0, 0, nullptr,
                         mirova::webengine::kWindowStyleNone, false, false);
  EXPECT_EQ(Open(dialog), "done");
  ASSERT_NE(dialog.GetWebView(), nullptr);
  EXPECT_EQ(dialog.GetWebView()->GetElementValueById("out"), "files:3");
  Close(dialog);
  // The count so far is the mark that the outside page must not move.
  const int asked = RecentFiles::asked;
  EXPECT_GE(asked, 1);

  LoopbackPage page(kClientPage);
  CommonWebDialog outside(kTemplateId, 0, u"", mirova_ustring(page.Url().c_str()), u"", 400, 300, 0, 0, nullptr,
                          mirova::webengine::kWindowStyleNone, false, false);
  EXPECT_EQ(Open(outside), "failed");
  Close(outside);
  EXPECT_EQ(RecentFiles::asked, asked) << "the program's data handler is not even asked";
}

// The page view the licence dialog put over its placeholder.
WebKitWebView* EulaView(mirova::ui::CEulaDlg& dialog) {
  // The placeholder control's client widget holds the view as a child. The result is null when the
  // control has no widget or holds no web view.
  GtkWidget* area =
      mirova::gtk::GtkBackend::Instance()->GetClientWidget(dialog.GetDlgItem(mirova::ui::CEulaDlg::kBrowserId)->m_hWnd);
  WebKitWebView* view = nullptr;
  GList* children = area != nullptr ? gtk_container_get_children(GTK_CONTAINER(area)) : nullptr;
  for (GList* child = children; child != nullptr; child = child->next) {
    if (WEBKIT_IS_WEB_VIEW(child->data)) view = WEBKIT_WEB_VIEW(child->data);
  }
  g_list_free(children);
  return view;
}

// Clicks a file link and a web link in the licence page. Only the web link may reach the desktop's
// launcher, and the page must stay at its address after both.
TEST_F(WebDialogGuiTest, LicenceLinksGoToTheDesktopAndThePageStays) {
  mirova::testing::RecordingLauncher launcher;
  mirova::testing::TempDir pages;
  const std::filesystem::path page = pages.path() / "eula.html";
  mirova::testing::WriteFile(page, "<title>licence</title><a id=web href='https://example.com/terms'>terms</a>"
                                   "<a id=file href='file:///etc/hostname'>file</a>");
  mirova::ui::CEulaDlg dialog(page.c_str());
  ASSERT_TRUE(dialog.Create(mirova::ui::CEulaDlg::IDD));
  WebKitWebView* view = EulaView(dialog);
  ASSERT_NE(view, nullptr);
  // A local page that stores nothing, in no folder named after the program.
  EXPECT_TRUE(webkit_web_context_is_ephemeral(webkit_web_view_get_context(view)));
  const auto title = [&] {
    const char* text = webkit_web_view_get_title(view);
    return std::string(text != nullptr ? text : "");
  };
  ASSERT_TRUE(PumpUntil([&] { return title() == "licence"; })) << title();
  const std::string address = webkit_web_view_get_uri(view);
  const auto click = [&](const char* id) {
    const std::string script = std::string("document.getElementById('") + id + "').click()";
    // Returns at once: the click happens later in the page's own process, and no callback reports
    // it.
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  };
  click("file");
  click("web");
  // The page's navigations are decided on the main loop; the launcher runs on its own.
  const gint64 settle = g_get_monotonic_time() + 1500 * 1000;
  // That nothing more happens cannot be waited for as an event, so the loop runs for a fixed 1.5
  // seconds and the result is ignored.
  PumpUntil([&] { return g_get_monotonic_time() > settle; });
  // The single entry also shows that the file link, clicked first, launched nothing.
  EXPECT_EQ(launcher.Runs(1), (std::multiset<std::string>{"https://example.com/terms\n"}));
  EXPECT_EQ(webkit_web_view_get_uri(view), address);
  dialog.DestroyWindow();
}

// The caller's part of a successful sign-in.
class SignedIn final : public mirova::webengine::ActionCallback {
 public:
  // Holds a reference, so the caller's string must outlive the callback.
  explicit SignedIn(std::string& parameter) : parameter_(parameter) {}
  void Execute(const mirova_ustring&, const mirova_ustring& parameter) override { parameter_ = parameter.ToUtf8(); }

 private:
  std::string& parameter_;
};

// The page sends itself to qdx:LoginSuccess@ok as it loads. The sign-in must then end with 1 and
// hand the part after the @ sign, "ok", to the callback.
TEST_F(WebDialogGuiTest, TheIdentityPagesSuccessEndsTheSignInWithOne) {
  LoopbackPage page("<title>sign in</title><script>location.href = 'qdx:LoginSuccess@ok';</script>");
  mirova::testing::TempDir support;
  std::filesystem::create_directories(support.path() / "Support");
  // The sign-in takes its address from the IDP_LOGIN entry of this file, which leads it to the
  // loopback page.
  ASSERT_TRUE(mirova::testing::WriteFile(support.path() / "Support" / "Vellomar.dat", "IDP_LOGIN=" + page.Url() + "\n"));
  mirova::utils::SetSupportFolder(mirova_ustring(support.path().string()));
  mirova::internet::DestroyVellomarDatFile();
  // The support folder and the cookie deleter outlive the test, so both are put back at the end.
  frontkit::SetCookieDeleter([](const mirova_ustring&) {});
  // A page that never reports ends the loop all the same, and fails the test.
  bool timedOut = false;
  // The sign-in blocks in a loop of its own, so only a source on the main loop can end it when the
  // page stays silent.
  const guint guard = g_timeout_add_seconds(20, +[](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    CNotificationCenter::GetInstance().Post("CloseLoginDialogNotification", nullptr);
    return G_SOURCE_REMOVE;
  }, &timedOut);
  std::string parameter;
  CNotificationCenter host;
  EXPECT_EQ(mirova::application::CreateLoginDialogAndDoModal(new SignedIn(parameter), host), 1);
  EXPECT_FALSE(timedOut);
  // A guard that fired has removed itself, and removing it again would be an error in GLib.
  if (!timedOut) g_source_remove(guard);
  EXPECT_EQ(parameter, "ok");
  frontkit::SetCookieDeleter({});
  mirova::internet::DestroyVellomarDatFile();
  mirova::utils::SetSupportFolder({});
}

// Keeps the names of the notifications in the order they come, repeats included.
class FailureCounter : public mirova::IObserver {
 public:
  void OnNotification(const char* name, void*) override { names.emplace_back(name); }
  std::vector<std::string> names;
};

TEST_F(WebDialogGuiTest, AClosedPortShowsTheConnectionErrorAndEndsTheSignInWithTwo) {
  // A port that was just free: nothing listens there.
  int port = 0;
  {
    LoopbackPage probe("");
    port = std::stoi(probe.Url().substr(std::string("http://127.0.0.1:").size()));
  }
  mirova::testing::TempDir support;
  std::filesystem::create_directories(support.path() / "Support");
  ASSERT_TRUE(mirova::testing::WriteFile(support.path() / "Support" / "Vellomar.dat",
                                         "IDP_LOGIN=http://127.0.0.1:" + std::to_string(port) + "/in\n"));
  mirova::utils::SetSupportFolder(mirova_ustring(support.path().string()));
  mirova::internet::DestroyVellomarDatFile();
  frontkit::SetCookieDeleter([](const mirova_ustring&) {});
  // Answers the connection-error box as its user would.
  struct Closer {
    int boxes = 0;
  } closer;
  // The box opens inside the blocking sign-in call, where the test cannot act, so a timer looks
  // for it every 100 milliseconds until it is removed below.
  const guint closing = g_timeout_add(100, +[](gpointer data) -> gboolean {
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
      // Hidden windows are passed over, so a box that has closed but is still listed is not
      // counted again.
      if (title != nullptr && std::string(title) == "Connection Error" && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
        ++static_cast<Closer*>(data)->boxes;
        gtk_window_close(GTK_WINDOW(item->data));
      }
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }, &closer);
  CNotificationCenter host;
  FailureCounter failures;
  host.AddObserver("LoginLogoutDialogFailure", &failures);
  // No callback is needed for a sign-in that fails; the result 2 and the notification carry the
  // outcome.
  EXPECT_EQ(mirova::application::CreateLoginDialogAndDoModal(nullptr, host), 2);
  g_source_remove(closing);
  EXPECT_EQ(closer.boxes, 1);
  EXPECT_EQ(failures.names, std::vector<std::string>{"LoginLogoutDialogFailure"});
  // The observer was declared after the notification center and is destroyed before it, so it must
  // leave the list first.
  host.RemoveObserver(&failures);
  frontkit::SetCookieDeleter({});
  mirova::internet::DestroyVellomarDatFile();
  mirova::utils::SetSupportFolder({});
}

}  // namespace
