// The desktop's display, opened through GTK and answering the platform
// layer's screen, monitor, theme and cursor queries.
#pragma once

namespace mirova::gtk {

// Starts GTK on the X display once (GLX needs X, whatever else the desktop
// offers; the process locale stays the classic one) and installs the
// platform's display backend. False when there is no display to talk to;
// the platform's queries then keep their defaults.
bool OpenGdkDisplay();

// The theme's window colours are read once and kept: whoever follows the
// desktop's theme has them read again, at their next query, when it changes.
void ReadThemeColorsAgain();

}  // namespace mirova::gtk
