// libfrontkit.so as its host sees it: this program has its own copy of the
// foundation code, whose process-wide objects must stay apart from frontkit's,
// and the process's one window layer, which frontkit's dialogs share.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "common/internet/pump_messages.h"
#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/notification_center.h"
#include "common/utils/system_info.h"
#include "common/webengine/testing/page_processes.h"
#include "frontkit/analytics.h"
#include "frontkit/application.h"
#include "frontkit/custom_message_box.h"
#include "frontkit/eula_prompt.h"
#include "frontkit/image_export.h"
#include "frontkit/tests/EventServer.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/wnd.h"
#include "ui/gtk/gtk_backend.h"

namespace {

using mirova::utils::mirova_ustring;

// The program's own factor is set to 2 and frontkit's to 1.5 through the exported call. Were the
// two copies of the scale merged at load time, the second call would overwrite the first and the
// last check of this pair would read 1.5.
TEST(FrontkitLibraryTest, DpiScaleIsFrontkitsOwn) {
  mirova::utils::SetDpiScaleFactor(2.0f);
  common::application::ConfigureDpiScaleFactor(1.5f);
  EXPECT_DOUBLE_EQ(Vellomar::ImageExport::DefaultLineScale(), 1.5);
  EXPECT_FLOAT_EQ(mirova::utils::GetDpiScaleFactor(), 2.0f);

  // A factor of zero or below makes frontkit fall back to the screen's DPI over 96, so 144 gives
  // 1.5. The division is done in float and then widened: for a DPI such as 100 the quotient is
  // inexact, and one computed in double would be too far from a float factor for EXPECT_DOUBLE_EQ.
  const double screen = static_cast<float>(mirova::utils::GetScreenDpi()) / 96.0f;
  for (float factor : {0.0f, -1.0f}) {
    common::application::ConfigureDpiScaleFactor(factor);
    EXPECT_DOUBLE_EQ(Vellomar::ImageExport::DefaultLineScale(), screen) << factor;
  }
  // The fallback, too, leaves this program's factor alone.
  EXPECT_FLOAT_EQ(mirova::utils::GetDpiScaleFactor(), 2.0f);
}

// Relies on process-wide state that no earlier test has left changed; the test that sets a main
// window handle therefore has to put null back.
TEST(FrontkitLibraryTest, HostItemsStartEmpty) {
  EXPECT_EQ(common::application::GetMainNotificationCenter(), nullptr);
  EXPECT_EQ(common::application::GetMainWindowHandle(), nullptr);
  // Without a localizer the key itself comes back.
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Sign In");
  common::application::SetLocalizer([](const char*) { return mirova_ustring(u"Anmelden"); });
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Anmelden");
  // The localizer would outlast this test, and its lambda answers "Anmelden" to whatever key it is
  // given.
  common::application::SetLocalizer(nullptr);
  EXPECT_FALSE(LoadFrontkitResourceDll(u"/nonexistent/FrontkitRc"));
}

// Here the two sides share an object instead of keeping their own: frontkit's CleanUp ends the
// preferences this program wrote to.
TEST(FrontkitLibraryTest, CleanUpEndsThePreferencesTheHostUses) {
  mirova::prefs::SetPaths({}, {}, {});  // values in memory only
  mirova::prefs::Get().SetInt(u"Frontkit", u"Probe", 5);
  common::application::CleanUp();
  // Zero is the default passed in this call. Reading it shows that the 5 went with the object
  // CleanUp ended; with separate objects the 5 would still be found.
  EXPECT_EQ(mirova::prefs::Get().GetInt(u"Frontkit", u"Probe", 0), 0) << "one preferences object in the process";
  // Ends the object the read above went through, so later tests do not meet it.
  mirova::prefs::Destroy();
}

// Counts what reaches this program's own centre.
class HostObserver : public mirova::IObserver {
 public:
  // Registration lasts as long as the object; without the removal in the destructor the centre
  // would keep a pointer to a dead observer.
  HostObserver() { CNotificationCenter::GetInstance().AddObserver(kAnalyticsRequestManagerComplete, this); }
  ~HostObserver() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

// Sends a completion in each direction, first from the host and then from frontkit, and checks
// after each that the other side did not react.
TEST(FrontkitLibraryTest, NotificationCentresStayApart) {
  frontkit::testing::EventServer server;
  mirova::testing::TempDir folder;
  // frontkit's support folder is unset, so it reads the data file from the working directory.
  ASSERT_TRUE(mirova::testing::WriteFile(folder / "Vellomar.dat", "ANALYTICS_SERVER=" + server.Base() + "\n"));
  // Declared after the folder, so it is destroyed first, before the folder it points to.
  mirova::testing::ScopedWorkingDirectory workingDirectory(folder.path());

  HostObserver host;
  Analytics analytics;
  // Set before Log, so that the request stays unanswered and the pending count cannot fall on its
  // own while the host's post is being checked.
  server.mode = frontkit::testing::EventServer::Mode::kPause;
  analytics.Log(u"", {{u"event_type", mirova::utils::Variant(u"Test")}});
  ASSERT_EQ(analytics.PendingRequestCount(), 1u);
  // A completion posted here is not frontkit's.
  CNotificationCenter::GetInstance().Post(kAnalyticsRequestManagerComplete, &analytics);
  // A pending count still at 1 shows that frontkit did not take the host's post for its own. The
  // host's count of 1 shows that the post was delivered at all, without which the first check
  // would prove nothing.
  EXPECT_EQ(analytics.PendingRequestCount(), 1u);
  EXPECT_EQ(host.count, 1);

  // And frontkit's completion does not come here.
  server.Close();
  // The completion arrives through the main loop, so the loop has to be pumped; the ten seconds
  // keep a lost completion from hanging the test.
  EXPECT_TRUE(mirova::internet::PumpMessagesWhileWaiting(
      [&] { return analytics.PendingRequestCount() == 0; }, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  // The 1 is still the host's own post; a 2 would mean that frontkit's completion had crossed
  // over.
  EXPECT_EQ(host.count, 1);
  analytics.CleanUp();
}

}  // namespace

namespace {

// Searches depth first and returns the first button whose label matches exactly, or null. A button
// with another label is itself a container, so the search goes on inside it.
GtkWidget* FindButton(GtkWidget* widget, const std::string& label) {
  if (GTK_IS_BUTTON(widget)) {
    const char* text = gtk_button_get_label(GTK_BUTTON(widget));
    // A button built without a label reports null, which must not reach the string comparison.
    if (text != nullptr && label == text) return widget;
  }
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  // The list belongs to the caller and is freed below; the widgets in it stay the container's.
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindButton(static_cast<GtkWidget*>(child->data), label);
  g_list_free(children);
  return found;
}

// Clicks the button once frontkit's box is on the screen; closes the box
// when it never shows a button of that text.
struct Clicker {
  std::string title, label;
  // Counts ticks on which the box was up but lacked the button. At 50 ms a tick, passing 200 takes
  // about ten seconds.
  int rounds = 0;
  bool clicked = false;
  GtkWindow* owner = nullptr;  // the box's, as it was shown

  // Runs as a timer inside the box's own modal loop, since the test itself is blocked in
  // CustomMessageBox. The data points at a Clicker on the test's stack, so the timer has to end
  // before that test returns.
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<Clicker*>(data);
    GList* windows = gtk_window_list_toplevels();
    bool done = false;
    // Stops as soon as the box was answered: the click may destroy windows that the list still
    // names without holding references to them.
    for (GList* item = windows; item != nullptr && !done; item = item->next) {
      auto* window = static_cast<GtkWidget*>(item->data);
      const char* title = gtk_window_get_title(GTK_WINDOW(window));
      // A window can be listed before it is on the screen, so unmapped ones are passed over until
      // a later tick.
      if (title == nullptr || self->title != title || !gtk_widget_get_mapped(window)) continue;
      if (GtkWidget* button = FindButton(window, self->label)) {
        // Read before the click, after which the window may be gone.
        self->owner = gtk_window_get_transient_for(GTK_WINDOW(window));
        gtk_button_clicked(GTK_BUTTON(button));
        self->clicked = done = true;
      } else if (++self->rounds > 200) {
        gtk_window_close(GTK_WINDOW(window));
        done = true;
      }
    }
    g_list_free(windows);
    // Keeps the timer running until the box was clicked or closed.
    return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
  }
};

}  // namespace

// With two texts the box uses its second and third button slots. "Two" sits in the third, and 3
// less the one hidden slot gives the 2 expected here.
TEST(FrontkitLibraryTest, MessageBoxOnTheScreenAnswersTheClickedButton) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display";
  Clicker clicker{"Frontkit box", "Two"};
  // Has to be started before the box, because the next call does not return until the box is
  // answered.
  g_timeout_add(50, Clicker::Tick, &clicker);
  EXPECT_EQ(mirova::ui::CustomMessageBox(u"Frontkit box", u"Which one?", u"One", u"Two"), 2);
  EXPECT_TRUE(clicker.clicked);
  EXPECT_EQ(clicker.owner, nullptr) << "no host window was handed over";
}

// The host's windows and frontkit's are of one window layer: a handle the
// host made is one frontkit can own its box by, the box is a window of the
// host's backend, and nothing of the layer was registered a second time
// (the program runs with GLib warnings fatal).
TEST(FrontkitLibraryTest, MessageBoxIsAWindowOfTheHostsLayer) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display";
  // A backend may already exist when an earlier test has shown a box. Otherwise this test makes
  // one and owns it until it ends.
  mirova::gtk::GtkBackend* backend = mirova::gtk::GtkBackend::Instance();
  std::unique_ptr<mirova::gtk::GtkBackend> ours;
  if (backend == nullptr) {
    ours = std::make_unique<mirova::gtk::GtkBackend>();
    ASSERT_TRUE(ours->Initialize());
    backend = ours.get();
  }
  mirova::mfc::CWnd host;
  ASSERT_TRUE(host.CreateEx(0, u"Host", mirova::mfc::WS_OVERLAPPEDWINDOW | mirova::mfc::WS_VISIBLE,
                            {100, 100, 420, 340}, nullptr, 0));
  // CustomMessageBox takes no parent, so this handle is the way by which the box finds its owner.
  common::application::SetMainWindowHandle(host.m_hWnd);
  Clicker clicker{"Owned box", "One"};
  g_timeout_add(50, Clicker::Tick, &clicker);
  EXPECT_EQ(mirova::ui::CustomMessageBox(u"Owned box", u"Above?", u"One", u"Two"), 1);
  // The owner GTK reports must be the very widget this program's backend keeps for the handle, not
  // merely some window.
  EXPECT_EQ(clicker.owner, GTK_WINDOW(backend->GetToplevelWidget(host.m_hWnd)));
  EXPECT_EQ(mirova::gtk::GtkBackend::Instance(), backend) << "frontkit made a backend of its own";
  // Cleared before the window is destroyed, so that frontkit is not left with a dead handle and
  // later boxes have no owner.
  common::application::SetMainWindowHandle(nullptr);
  host.DestroyWindow();
}

namespace {

// Finds the first widget, depth first, whose type name is exactly the given one; a subclass under
// another name does not match. Returns null when there is none.
GtkWidget* FindWidget(GtkWidget* widget, const char* typeName) {
  if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), typeName) == 0) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* child = children; child != nullptr && found == nullptr; child = child->next)
    found = FindWidget(static_cast<GtkWidget*>(child->data), typeName);
  g_list_free(children);
  return found;
}

// Acts as the user of the licence dialog: once the page has loaded, follows
// its links by script, then ticks the box and continues.
struct EulaUser {
  // The address the view must report before the links are clicked, and still report afterwards.
  std::string pageUri;
  mirova::testing::RecordingProgram* opener = nullptr;
  // 0 while waiting for the page, 1 once its links have been clicked.
  int step = 0;
  int rounds = 0;
  int waited = 0;
  std::string uriAfterLinks;
  // A multiset keeps duplicates, so a link opened twice would show up as two entries.
  std::multiset<std::string> opened;

  // Each tick looks the window up afresh and does at most one step, then returns so that the modal
  // loop can let the page work.
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<EulaUser*>(data);
    // After 400 ticks, about twenty seconds, the window is closed so that the blocked prompt
    // returns and the test fails instead of hanging.
    if (++self->rounds > 400) return Give(self);
    GtkWidget* window = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next) {
      const char* title = gtk_window_get_title(GTK_WINDOW(item->data));
      if (g_strcmp0(title, "Vellomar License Agreement") == 0 && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
        window = GTK_WIDGET(item->data);
    }
    g_list_free(windows);
    if (window == nullptr) return G_SOURCE_CONTINUE;
    GtkWidget* view = FindWidget(window, "WebKitWebView");
    if (view == nullptr) return G_SOURCE_CONTINUE;
    WebKitWebView* web = WEBKIT_WEB_VIEW(view);
    if (self->step == 0) {
      const char* uri = webkit_web_view_get_uri(web);
      // Not loading is not enough, as a view that has not begun its load is not loading either;
      // the address must also be the page's.
      if (webkit_web_view_is_loading(web) || uri == nullptr || self->pageUri != uri) return G_SOURCE_CONTINUE;
      // The script is sent without a callback, so its clicks take effect some time after this call
      // returns. The -1 marks the text as null-terminated.
      webkit_web_view_evaluate_javascript(web,
                                          "document.getElementById('local').click();"
                                          "document.getElementById('terms').click();",
                                          -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      self->step = 1;
      return G_SOURCE_CONTINUE;
    }
    // The first 39 ticks in this step only count, which at 50 ms comes to about two seconds.
    if (self->step == 1) {
      // The page's clicks come back through this loop: give them time
      // before the record is read, which blocks it.
      if (++self->waited < 40) return G_SOURCE_CONTINUE;
      // The record and the address are both taken before Continue, which may close the window and
      // its view.
      self->opened = self->opener->Runs(1);
      self->uriAfterLinks = webkit_web_view_get_uri(web);
      // FindButton finds the check box as well, because GTK 3 derives check buttons from
      // GtkButton, and clicking it toggles the tick.
      gtk_button_clicked(GTK_BUTTON(FindButton(window, "I agree to the Vellomar License Agreement")));
      gtk_button_clicked(GTK_BUTTON(FindButton(window, "Continue")));
      return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean Give(EulaUser* self) {
    (void)self;
    // In GTK 3 gtk_window_close only queues the close, so the list stays valid while it is walked.
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Vellomar License Agreement") == 0)
        gtk_window_close(GTK_WINDOW(item->data));
    g_list_free(windows);
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

// One link leads to the web and one to a local file. Only the first may reach the desktop opener,
// and neither may move the view off the agreement.
TEST(FrontkitLibraryTest, LicenceLinksOpenOnTheDesktopAndContinueAgrees) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display";
  if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
  mirova::testing::TempDir folder;
  const std::string page = (folder / "eula.html").string();
  ASSERT_TRUE(mirova::testing::WriteFile(
      page, "<html><body><p>Terms.</p><a id='terms' href='https://example.com/terms'>terms</a>"
            "<a id='local' href='file:///etc/hostname'>local</a></body></html>"));
  // frontkit's desktop opener is the first "xdg-open" on the path.
  mirova::testing::RecordingProgram opener;
  // The link gives the recording program the name frontkit looks for, and its folder goes in front
  // of the old search path so that it is found before a real one.
  std::filesystem::create_symlink(opener.program(), folder / "xdg-open");
  const std::string path = folder.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
  mirova::testing::ScopedEnvironment searchPath("PATH", path.c_str());

  EulaUser user;
  user.pageUri = "file://" + page;
  user.opener = &opener;
  // Started first, because the prompt blocks until the dialog is answered.
  g_timeout_add(50, EulaUser::Tick, &user);
  EXPECT_TRUE(mirova::application::PromptToAcceptEulaOnFirstLaunch(page.c_str()));
  // The recorded entry ends in a newline, hence the one in the expected text.
  EXPECT_EQ(user.opened, (std::multiset<std::string>{"https://example.com/terms\n"})) << "the file link opened nothing";
  EXPECT_EQ(user.uriAfterLinks, user.pageUri) << "the page stays";
}

namespace {

// The text of the first label below the widget that is not a button's.
std::string FirstLabelText(GtkWidget* widget) {
  // Button captions are labels too, so a label directly inside a button is skipped; the next check
  // keeps the search out of buttons altogether.
  if (GTK_IS_LABEL(widget) && !GTK_IS_BUTTON(gtk_widget_get_parent(widget)))
    return gtk_label_get_text(GTK_LABEL(widget));
  if (!GTK_IS_CONTAINER(widget) || GTK_IS_BUTTON(widget)) return {};
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  std::string text;
  // An empty label does not end the search, since the loop goes on until some text is found.
  for (GList* child = children; child != nullptr && text.empty(); child = child->next)
    text = FirstLabelText(static_cast<GtkWidget*>(child->data));
  g_list_free(children);
  return text;
}

// Reads what the licence window shows in place of the page, then agrees.
struct PagelessEulaUser {
  int rounds = 0;
  bool sawView = false;
  std::string notice;

  // Needs no steps: on the first tick that finds the window on the screen it reads the contents
  // and answers.
  static gboolean Tick(gpointer data) {
    auto* self = static_cast<PagelessEulaUser*>(data);
    GtkWidget* window = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item != nullptr; item = item->next)
      if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Vellomar License Agreement") == 0 &&
          gtk_widget_get_mapped(GTK_WIDGET(item->data)))
        window = GTK_WIDGET(item->data);
    g_list_free(windows);
    // Only ticks without a window are counted, and after about twenty seconds of them the timer
    // ends.
    if (window == nullptr) return ++self->rounds > 400 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    // The contents are read before the clicks, which may take the window down.
    self->sawView = FindWidget(window, "WebKitWebView") != nullptr;
    self->notice = FirstLabelText(window);
    gtk_button_clicked(GTK_BUTTON(FindButton(window, "I agree to the Vellomar License Agreement")));
    gtk_button_clicked(GTK_BUTTON(FindButton(window, "Continue")));
    return G_SOURCE_REMOVE;
  }
};

}  // namespace

// Where the sandbox of page processes cannot start, a page view would end
// the program: the window names the agreement's file instead and still works.
TEST(FrontkitLibraryTest, LicenceWithoutPageProcessesNamesItsFileAndStillAgrees) {
  if (getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs the test display";
  mirova::testing::TempDir folder;
  const std::string page = (folder / "eula.html").string();
  ASSERT_TRUE(mirova::testing::WriteFile(page, "<html><body><p>Terms.</p></body></html>"));
  // A bwrap that does nothing but exit with 1, first on the search path, makes starting the
  // sandbox fail on a machine where it would otherwise work.
  ASSERT_TRUE(mirova::testing::WriteFile(folder / "bwrap", "#!/bin/sh\nexit 1\n"));
  // The script needs the execute permission to be run as a program.
  std::filesystem::permissions(folder / "bwrap", std::filesystem::perms::owner_all);
  const std::string path = folder.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
  mirova::testing::ScopedEnvironment searchPath("PATH", path.c_str());

  PagelessEulaUser user;
  g_timeout_add(50, PagelessEulaUser::Tick, &user);
  EXPECT_TRUE(mirova::application::PromptToAcceptEulaOnFirstLaunch(page.c_str()));
  // Both halves matter: no web view was created, and the label shown instead holds the full path
  // of the file.
  EXPECT_FALSE(user.sawView);
  EXPECT_NE(user.notice.find(page), std::string::npos) << user.notice;
}
