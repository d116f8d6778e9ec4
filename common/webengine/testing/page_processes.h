#pragma once
// For tests that need a real page view: where the engine cannot start its
// page processes in their sandbox, the program makes no page view at all, so
// such a test can only be skipped there. Put a bubblewrap that fails first on
// the PATH to see it on any machine:
//   mkdir /tmp/nobwrap && printf '#!/bin/sh\nexit 1\n' >/tmp/nobwrap/bwrap && chmod +x /tmp/nobwrap/bwrap
//   PATH=/tmp/nobwrap:$PATH ctest -R WebDialogGuiTest
#include <string>

#include "common/webengine/web_engine.h"

namespace mirova::webengine::testing {

// Why no page view can be made here, or empty when one can.
inline std::string NoPageViewReason() {
  if (CanStartWebProcesses()) return {};
  return "the web engine's sandbox cannot start here (bubblewrap may not make user namespaces, as in many "
         "containers and chroots), so no page view is made";
}

}  // namespace mirova::webengine::testing
