// The page side of the action bridge, with the page-process module loaded
// from the build folder: the object "vellomar", calls, results, progress,
// frames, page queries and console messages.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/utils/variant.h"
#include "common/webengine/action_callback.h"
#include "common/webengine/action_router.h"
#include "common/webengine/client_handler.h"
#include "common/webengine/glib_task_runner.h"
#include "common/webengine/testing/page_processes.h"
#include "common/webengine/web_engine.h"
#include "common/webengine/web_view_impl.h"
#include "common/webengine/webkit/webkit_browser_host.h"
#include "common/webengine/webkit/webkit_engine.h"
#include "testsupport/TestSupport.h"
#include "testsupport/LoopbackSoupServer.h"

namespace mirova::webengine {
namespace {

using mirova::utils::mirova_ustring;
using mirova::utils::Variant;

// Polls without blocking, so that the time limit is still checked while no events arrive. The
// condition is tested first and may hold at once.
bool LoopUntil(const std::function<bool()>& condition, int seconds = 20) {
  const gint64 end = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

// Answers a page's call with what the test sets, noting the argument kinds.
class ScriptEcho final : public ActionCallback {
 public:
  // The bridge tests look only at calls that return a result, so this one is ignored.
  void Execute(const mirova_ustring&, const mirova_ustring&) override {}
  Variant ExecuteWithResult(const mirova_ustring&, const std::vector<Variant>& arguments,
                            std::function<void(int)> progress) override {
    // One type number and a comma per argument: a call with an integer and a string is noted as
    // "4,8,".
    std::string kinds;
    for (const Variant& argument : arguments) kinds += std::to_string(argument.GetType()) + ",";
    calls.push_back(kinds);
    received.push_back(arguments);
    // Progress is reported before the result is returned, so the page can see it while its call is
    // still open.
    if (reportProgress) progress(42);
    return result;
  }
  std::vector<std::string> calls;
  std::vector<std::vector<Variant>> received;
  Variant result = u"ok";
  bool reportProgress = false;
};

// Serves the text of a given function over HTTP on the loopback address, for pages that need an
// origin other than a file's. Requests are answered from the main context, so they only proceed
// while a test runs its loop.
class LocalServer {
 public:
  explicit LocalServer(std::function<std::string(const std::string&)> page) : page_(std::move(page)) {
    server_ = soup_server_new(nullptr, nullptr);
    // The null path makes this the handler for whatever path is asked for. It receives this
    // object's address, so the server object must stay where it was built.
    soup_server_add_handler(
        server_, nullptr,
        +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
          const std::string body = static_cast<LocalServer*>(data)->page_(path);
          soup_server_message_set_status(message, 200, nullptr);
          // The body is a local string, so libsoup has to copy it.
          soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        },
        this, nullptr);
    // The port is only known once the server listens. The base has no closing slash, so paths
    // given to Url start with one: "/x.html".
    base_ = "http://127.0.0.1:" + std::to_string(mirova::testing::ListenOnLoopback(server_));
  }
  ~LocalServer() {
    // Disconnecting first stops requests from reaching an object that is going away.
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }
  std::string Url(const std::string& path) const { return base_ + path; }

 private:
  std::function<std::string(const std::string&)> page_;
  SoupServer* server_ = nullptr;
  std::string base_;
};

// Builds a browser in a real window for each test, with the callback "echo" registered and the
// folder of test pages among the trusted origins. Results come back through the page's title,
// which the tests poll.
class PageBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves window_ and view_ null, and TearDown still runs, so it has to cope with
    // both.
    if (gdk_display_get_default() == nullptr) GTEST_SKIP() << "no display";
    if (const std::string why = mirova::webengine::testing::NoPageViewReason(); !why.empty()) GTEST_SKIP() << why;
    auto* engine = dynamic_cast<WebKitEngine*>(GetWebEngine().GetEngine());
    ASSERT_NE(engine, nullptr);
    view_ = std::make_unique<WebViewImpl>(std::make_shared<GlibTaskRunner>(), GetWebEngine().GetApplication());
    echo_ = new ScriptEcho();
    // Registered before the browser exists, so the name is already known when the first page
    // loads.
    view_->RegisterActionCallback(u"echo", echo_);
    view_->GetTrustedOrigins().AddFolder(mirova_ustring(pages_.path().string().c_str()));
    host_ = WebKitBrowserHost::Create(*engine, view_->clientHandler);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window_), host_->GetWidget());
    // Showing the window realizes the view, and the host reports the browser as created from that
    // signal. Without it the wait below would run out.
    gtk_widget_show_all(window_);
    ASSERT_TRUE(LoopUntil([&] { return view_->IsBrowserCreated(); }));
  }
  void TearDown() override {
    // Destroying the window destroys the web view in it, and the host then tells the client
    // handler that the browser closes. view_ must still exist at that point, so it is reset
    // afterwards.
    if (window_ != nullptr) gtk_widget_destroy(window_);
    view_.reset();
  }
  // The name goes into the URL unescaped, so it should hold only characters that a URL takes as
  // they are.
  std::string Page(const std::string& name, const std::string& html) {
    mirova::testing::WriteFile(pages_ / name, html);
    return "file://" + (pages_ / name).string();
  }
  std::string Title() const {
    const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(host_->GetWidget()));
    return title != nullptr ? title : "";
  }
  // Loads the page and waits for its title to start with `prefix`.
  std::string LoadAndWait(const std::string& url, const std::string& prefix) {
    host_->LoadUrl(url);
    // The title of the page before may still be showing, so a second load in one test needs a
    // prefix that the old title doesn't start with.
    EXPECT_TRUE(LoopUntil([&] { return Title().rfind(prefix, 0) == 0; })) << Title();
    return Title();
  }

  // Waits for the functions, then runs `call` once.
  static std::string WhenReady(const std::string& call) {
    // The functions may arrive after the page's scripts have started, so the page looks for "echo"
    // every 20 milliseconds. The timer is cleared before the call, which keeps it from running
    // twice.
    return "<script>var t = setInterval(function () { if (window.vellomar && vellomar.echo) { clearInterval(t); " +
           call + " } }, 20);</script>";
  }

  mirova::testing::TempDir pages_;
  // Must be declared before dataHome_, whose initializer reads its path. Both are in place before
  // SetUp creates the view.
  mirova::testing::TempDir data_;
  mirova::testing::ScopedEnvironment dataHome_{"XDG_DATA_HOME", data_.path().c_str()};
  std::unique_ptr<WebViewImpl> view_;
  ScriptEcho* echo_ = nullptr;
  std::shared_ptr<WebKitBrowserHost> host_;
  GtkWidget* window_ = nullptr;
};

TEST_F(PageBridgeTest, ACallReturnsItsIdAndTheResultReachesThePage) {
  const std::string title = LoadAndWait(
      Page("echo.html", WhenReady("var id = vellomar.echo(1, 'a', {onCompleted: function (r) { "
                                  "document.title = 'done:' + r + ':' + id; }});")),
      "done:");
  // The page's first call returns 1 as its id, and the result "ok" reaches onCompleted.
  EXPECT_EQ(title, "done:ok:1");
  // Only the integer and the string arrive as arguments. The closing object with onCompleted is
  // taken by the page side.
  ASSERT_EQ(echo_->calls, std::vector<std::string>{"4,8,"});
  EXPECT_EQ(echo_->received[0][1].GetString(), u"a");
  // The page side forgot the call once it completed; so did the router.
  EXPECT_EQ(view_->clientHandler->GetActionRouter()->GetPendingCallCount(), 0u);

  // After a navigation the new page's calls complete as well.
  echo_->result = mirova::utils::VariantVector{1, 2};
  // The list arrives as text: a script array joined to a string would read "1,2", without the
  // brackets.
  EXPECT_EQ(LoadAndWait(Page("again.html", WhenReady("vellomar.echo({onCompleted: function (r) { "
                                                     "document.title = 'again:' + r; }});")),
                        "again:"),
            "again:[1,2]");
}

TEST_F(PageBridgeTest, ArgumentKindsAndProgress) {
  echo_->reportProgress = true;
  const std::string title = LoadAndWait(
      Page("kinds.html", WhenReady("vellomar.echo(undefined, null, 1.5, function () {}, {n: 3}, [true, 'x'], "
                                   "{onProgress: function (p) { document.title = 'progress:' + p; }});")),
      "progress:");
  EXPECT_EQ(title, "progress:42");
  ASSERT_EQ(echo_->calls.size(), 1u);
  // undefined and null both come as 0, the fraction as 7, the function and the object as 11 and
  // the array as 10. The object with onProgress is not counted.
  EXPECT_EQ(echo_->calls[0], "0,0,7,11,11,10,");
  EXPECT_EQ(echo_->received[0][4].GetDictionary().size(), 1u);
  // A whole number inside an object arrives as an integer, unlike the 1.5 above.
  EXPECT_EQ(echo_->received[0][4][u"n"].GetType(), Variant::kInt32);
}

TEST_F(PageBridgeTest, OnlyTheMainFrameGetsFunctionsAndOnlyItsOriginCalls) {
  // This frame comes over HTTP while the page and the other frame are files, so the two frames
  // cover both a foreign and a local origin.
  LocalServer other([](const std::string&) {
    return std::string("<script>parent.postMessage(typeof vellomar + ':' + Object.keys(vellomar).length, '*');"
                       "</script>");
  });
  const std::string frame = Page("frame.html", "<script>parent.postMessage(typeof vellomar + ':' + "
                                               "Object.keys(vellomar).length, '*');</script>");
  // The top page collects one message from each frame and sorts them, so the title doesn't depend
  // on which frame loads first.
  const std::string title = LoadAndWait(
      Page("frames.html",
           "<script>var seen = [];"
           "addEventListener('message', function (e) { seen.push(e.data); "
           "if (seen.length == 2) document.title = 'frames:' + seen.sort().join(','); });</script>"
           "<iframe src='" + frame + "'></iframe><iframe src='" + other.Url("/x.html") + "'></iframe>"),
      "frames:");
  // In both frames the object exists but has no members.
  EXPECT_EQ(title, "frames:object:0,object:0");
}

TEST_F(PageBridgeTest, AShorterNameListLeavesTheFunctionsInstalledEarlier) {
  LoadAndWait(Page("names.html", WhenReady("document.title = 'ready';")), "ready");
  // The list names only "other". The functions must add up: "echo", installed before, has to
  // survive it.
  host_->SendProcessMessage(ProcessId::renderer, {"ActionRouter.AddMessage", {u"other"}});
  // The delay gives the message time to reach the page before the types are read.
  host_->ExecuteJavaScript(
      "setTimeout(function () { document.title = 'names:' + typeof vellomar.echo + ',' + typeof vellomar.other; }, "
      "200)");
  EXPECT_TRUE(LoopUntil([&] { return Title().rfind("names:", 0) == 0; }));
  EXPECT_EQ(Title(), "names:function,function");
}

TEST_F(PageBridgeTest, PageQueriesAndConsoleMessages) {
  LoadAndWait(Page("query.html", "<title>query</title><input id=login name=user value='ann'>"
                                 "<script>console.log('x')</script>"),
              "query");
  for (const auto& [attribute, expected] : {std::pair<const char16_t*, const char16_t*>{u"name", u"user"},
                                           {u"value", u"ann"}}) {
    const internal::ClientHandler::DomQuery query{u"login", attribute};
    // The query is handed over by address and the reply comes later, so it is kept alive until the
    // reply is there.
    view_->clientHandler->RequestDomParsing(&query);
    mirova_ustring reply;
    ASSERT_TRUE(LoopUntil([&] { return view_->clientHandler->GetDomReply(reply); }));
    EXPECT_EQ(reply, expected);
  }
  const internal::ClientHandler::DomQuery missing{u"nothing", u"value"};
  view_->clientHandler->RequestDomParsing(&missing);
  // A value that no reply would contain shows that the empty answer was really written and the
  // variable not just left alone.
  mirova_ustring reply = u"unchanged";
  ASSERT_TRUE(LoopUntil([&] { return view_->clientHandler->GetDomReply(reply); }));
  EXPECT_EQ(reply, u"");

  const std::filesystem::path log = data_.path() / "Vellomar" / "Vellomar 2021" / "console.log";
  // Console messages reach the program asynchronously, so the file may not exist yet when the
  // page's title does.
  ASSERT_TRUE(LoopUntil([&] { return std::filesystem::exists(log); }));
  const std::string text = mirova::testing::ReadFile(log).value_or("");
  // Searching at position 0 only tests the beginning, so the source that follows may vary.
  EXPECT_EQ(text.rfind("Message: x\r\nSource: ", 0), 0u) << text;
}

}  // namespace
}  // namespace mirova::webengine
