// Start-up's part of the Play command: the main view runs the play dialog
// over its slideshow once this is installed.
#pragma once

namespace mirova::viewer {

void InstallPlayDialog();

}  // namespace mirova::viewer
