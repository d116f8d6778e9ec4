// The user's trash in the freedesktop.org layout: the stand-in for the
// recycle bin.
#pragma once

#include <string>

namespace mirova::platform {

// The home trash folder: $XDG_DATA_HOME/Trash (or ~/.local/share/Trash).
std::string HomeTrashFolder();

// Moves a file or folder into the home trash, with its .trashinfo record so
// that a file manager can put it back. Returns 0 on success, an errno value
// otherwise (EXDEV when the path lies on another file system).
int MoveToTrash(const std::string& path);

}  // namespace mirova::platform
