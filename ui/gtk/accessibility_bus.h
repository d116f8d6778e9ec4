// Whether GTK's accessibility bridge has any way to a bus of assistive
// technologies on this machine, judged before GTK starts.
#pragma once

struct _XDisplay;

namespace mirova::gtk {

// Whether a session bus could be had: named in DBUS_SESSION_BUS_ADDRESS,
// listening at $XDG_RUNTIME_DIR/bus or startable by a dbus-launch on the
// path or in the bus library's own folder.
bool SessionBusReachable();

// The bridge could reach a bus through an address in AT_SPI_BUS_ADDRESS, an
// AT_SPI_BUS name on the display's root window, or a session bus, be it
// named in DBUS_SESSION_BUS_ADDRESS, listening at $XDG_RUNTIME_DIR/bus or
// startable by a dbus-launch on the path. Where none of these is there, its
// search can only fail, and it fails slowly: without a session bus it forks
// the whole process to run dbus-launch.
class AccessibilityBusLookout {
 public:
  AccessibilityBusLookout();
  // Keep the object until GTK has connected: an X server that sees its last
  // client leave resets itself, and makes the next one wait for that.
  ~AccessibilityBusLookout();
  AccessibilityBusLookout(const AccessibilityBusLookout&) = delete;
  AccessibilityBusLookout& operator=(const AccessibilityBusLookout&) = delete;

  bool Reachable() const { return reachable_; }

 private:
  _XDisplay* display_ = nullptr;
  bool reachable_ = true;
};

}  // namespace mirova::gtk
