/*
 * Checks for a bus from the cheapest sign to the dearest: environment variables, then the file
 * system, and an X connection only when those find nothing. That connection stays with the lookout
 * object until its destructor.
 */
#include "ui/gtk/accessibility_bus.h"

#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace mirova::gtk {

namespace {

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

bool SessionBusListening() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return false;
  struct stat status{};
  return stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
}

// The bus library looks in its own install folder as well as on the path.
bool SessionBusStartable() {
  std::string folders = "/usr/bin";
  if (const char* path = std::getenv("PATH"); path != nullptr) folders = folders + ":" + path;
  std::string_view rest(folders);
  while (!rest.empty()) {
    const size_t end = rest.find(':');
    const std::string_view folder = rest.substr(0, end);
    if (!folder.empty() && access((std::string(folder) + "/dbus-launch").c_str(), X_OK) == 0) return true;
    // Needed for the last folder: npos + 1 wraps to 0, so remove_prefix would drop nothing and the
    // loop would never end.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// An atom that the server has never been told cannot name a property, so
// its absence answers without reading the root window.
bool NamedOnRootWindow(Display* display) {
  if (display == nullptr) return false;
  const Atom name = XInternAtom(display, "AT_SPI_BUS", True);
  if (name == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  // A length of 0 fetches no contents. A missing property still returns Success, so only a type
  // other than None proves that it exists.
  const bool named = XGetWindowProperty(display, DefaultRootWindow(display), name, 0, 0, False, AnyPropertyType,
                                        &type, &format, &items, &after, &data) == Success &&
                     type != None;
  // Xlib allocates a byte even for an empty result.
  if (data != nullptr) XFree(data);
  return named;
}

}  // namespace

bool SessionBusReachable() {
  return Named("DBUS_SESSION_BUS_ADDRESS") || SessionBusListening() || SessionBusStartable();
}

AccessibilityBusLookout::AccessibilityBusLookout() {
  // Returning here keeps reachable_ at its initial true and display_ null.
  if (Named("AT_SPI_BUS_ADDRESS") || SessionBusReachable()) return;
  display_ = XOpenDisplay(nullptr);
  // If the display did not open, the null pointer gives false.
  reachable_ = NamedOnRootWindow(display_);
}

AccessibilityBusLookout::~AccessibilityBusLookout() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

}  // namespace mirova::gtk
