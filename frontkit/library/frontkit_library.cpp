// libfrontkit.so: mirova_frontkit's objects with the names marked
// FRONTKIT_API that exports.map lets through. On Windows the library took
// the current folder out of the DLL search first thing; here its RUNPATH
// names only its own folder, so there is nothing to run for that.
#include "frontkit/frontkit_app.h"

namespace {

// The library's application; the host's stays the process's (AfxGetApp).
struct FrontkitModule {
  frontkit::CFrontkitApp app;
  FrontkitModule() { app.InitInstance(); }
};

FrontkitModule g_frontkitModule;

}  // namespace
