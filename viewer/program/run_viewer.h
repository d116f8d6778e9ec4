// The viewer program's whole run, from the X display to the exit code: the
// program's main and the in-process test run the same code.
#pragma once

#include <functional>

namespace mirova::viewer {

struct StartupServices;

// Forces GTK onto X11, starts the window backend, fills the start-up
// services with the shell's and frontkit's, and runs the one application
// object through InitInstance, Run and ExitInstance. `adjust` (for tests)
// sees the filled services after the backend has started, before the
// application is made. Answers the process's exit code; 1 without a display.
int RunViewer(int argc, char** argv, const std::function<void(StartupServices&)>& adjust = {});

}  // namespace mirova::viewer
