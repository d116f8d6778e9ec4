// The accessibility bridge's ways to a bus, each on its own in an otherwise bare environment.
#include "ui/gtk/accessibility_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "testsupport/TestSupport.h"

// Last: X's macros (Status, None) would reach into the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace mirova::gtk {
namespace {

using mirova::testing::ScopedEnvironment;
using mirova::testing::TempDir;

// A listening socket where the session bus would listen.
int Listen(const std::string& path) {
  // Binding creates the socket file at the path, and that file outlives the descriptor. The
  // session bus case can therefore close the result at once and still leave a socket to be found.
  const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying one byte less than the array keeps the final zero from the initializer, since strncpy
  // does not terminate a name it cuts.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (socketFd < 0 || bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return socketFd;
}

// The bus's name on the root window, as the bus launcher leaves it, for as
// long as the object lives.
class RootWindowName {
 public:
  // Without a display the object stays inert, and Made tells the test to skip.
  RootWindowName() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    // False lets the server create the atom if nobody has named it yet.
    name_ = XInternAtom(display_, "AT_SPI_BUS", False);
    const char address[] = "unix:path=/nowhere";
    // The length leaves out the string's terminating zero.
    XChangeProperty(display_, DefaultRootWindow(display_), name_, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(address), sizeof address - 1);
    // Waits until the server has handled the request; otherwise it could still be buffered here
    // while the lookout asks through another connection.
    XSync(display_, False);
  }
  ~RootWindowName() {
    if (display_ == nullptr) return;
    // The property belongs to the root window and would outlive this connection, so it must be
    // deleted. Closing the display sends the pending request.
    XDeleteProperty(display_, DefaultRootWindow(display_), name_);
    XCloseDisplay(display_);
  }
  RootWindowName(const RootWindowName&) = delete;
  RootWindowName& operator=(const RootWindowName&) = delete;
  bool Made() const { return display_ != nullptr; }

 private:
  Display* display_;
  Atom name_ = None;
};

TEST(AccessibilityBusTest, FindsEachWayToABusAndNoneWhereThereIsNone) {
  // An installed launcher would spoil the cases that expect no session bus.
  if (access("/usr/bin/dbus-launch", X_OK) == 0) GTEST_SKIP() << "this machine can always start a session bus";
  const TempDir temp;
  const std::string runtime = (temp / "runtime").string();
  const std::string tools = (temp / "tools").string();
  mkdir(runtime.c_str(), 0700);
  mkdir(tools.c_str(), 0700);
  ScopedEnvironment noAddress("AT_SPI_BUS_ADDRESS", nullptr);
  ScopedEnvironment noSession("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.c_str());
  ScopedEnvironment path("PATH", (tools + ":" + (temp / "missing").string()).c_str());
  // The baseline: if a bus is reachable before anything is arranged, the cases below prove
  // nothing.
  ASSERT_FALSE(AccessibilityBusLookout().Reachable());

  ASSERT_FALSE(SessionBusReachable());

  // Whether the bridge may reach a bus, and whether a session bus could be had.
  struct Case {
    const char* name;
    bool reachable;
    bool session;
    std::function<void()> arrange;
  };
  // Each case arranges one way alone. The addresses lead nowhere, yet a non-empty one is expected
  // to count, so these cases expect no connection attempt to decide. An accessibility address
  // alone gives no session bus, while a session bus gives both.
  const Case cases[] = {
      {"bus address", true, false, [] { setenv("AT_SPI_BUS_ADDRESS", "unix:path=/nowhere", 1); }},
      {"empty bus address", false, false, [] { setenv("AT_SPI_BUS_ADDRESS", "", 1); }},
      {"session bus address", true, true, [] { setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere", 1); }},
      {"empty session bus address", false, false, [] { setenv("DBUS_SESSION_BUS_ADDRESS", "", 1); }},
      {"session bus socket", true, true, [&] { close(Listen(runtime + "/bus")); }},
      {"a plain file where the socket would be", false, false,
       [&] { ASSERT_TRUE(mirova::testing::WriteFile(runtime + "/bus", "")); }},
      {"bus launcher on the path", true, true,
       [&] {
         ASSERT_TRUE(mirova::testing::WriteFile(tools + "/dbus-launch", "#!/bin/sh\n"));
         // The execute permission is all that separates this case from the next, which writes the
         // same script without it.
         chmod((tools + "/dbus-launch").c_str(), 0755);
       }},
      {"bus launcher that cannot run", false, false,
       [&] { ASSERT_TRUE(mirova::testing::WriteFile(tools + "/dbus-launch", "#!/bin/sh\n")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These guards put both variables back when the iteration ends, so a case may call setenv
    // freely without affecting the next.
    ScopedEnvironment address("AT_SPI_BUS_ADDRESS", nullptr);
    ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", nullptr);
    c.arrange();
    EXPECT_EQ(AccessibilityBusLookout().Reachable(), c.reachable);
    EXPECT_EQ(SessionBusReachable(), c.session);
    // Removes whatever the case created; for the other cases unlink just fails, which does no
    // harm.
    unlink((runtime + "/bus").c_str());
    unlink((tools + "/dbus-launch").c_str());
  }

  // Made only after the table has run, because the name would make the accessibility bus reachable
  // in the cases that expect none. It is expected to lead to that bus but not to a session bus.
  RootWindowName named;
  if (!named.Made()) GTEST_SKIP() << "no display for the root window's name";
  EXPECT_TRUE(AccessibilityBusLookout().Reachable());
  EXPECT_FALSE(SessionBusReachable());
}

}  // namespace
}  // namespace mirova::gtk
