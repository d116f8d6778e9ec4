// Screens, monitors and the theme's window colours as GDK and GTK report them.
#pragma once

#include <cstdint>

namespace mirova::platform {

// Opens the default display once (GTK initialised without touching the
// process locale). False when there is no display to talk to; every query
// below then answers with its stated default and never fails.
bool HasDisplay();

// Logical DPI of the screen: 96 times the scale of the primary monitor, or
// the font resolution the desktop sets (Xft.dpi) when it sets one; 96 without a display.
int ScreenDpi();

// The same for the monitor that shows the given window (a GdkWindow*);
// ScreenDpi for a null window.
int WindowDpi(void* gdkWindow);

// The monitor (a GdkMonitor*) whose area holds the point, or null when no
// monitor holds it or there is no display.
void* MonitorAtPoint(int x, int y);

// Number of monitors; 0 without a display.
int MonitorCount();

// Width and height of the rectangle that spans all monitors; 0 and 0 without a display.
void VirtualScreenSize(int& width, int& height);

// Width and height in device pixels of the primary monitor (the first one
// when none is marked primary); 0 and 0 without a display.
void PrimaryMonitorSize(int& width, int& height);

// The theme's colours of window content and of its text, packed with red in
// the lowest byte, then green and blue (the highest byte 0). White and black
// without a display.
std::uint32_t WindowBackgroundColor();
std::uint32_t WindowTextColor();

}  // namespace mirova::platform
