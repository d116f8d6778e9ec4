// Where per-user and per-machine files live on this system: the XDG base
// directories, the xdg-user-dirs folders and the program's own file.
#pragma once

#include <string>

namespace mirova::platform {

// $HOME, or the password database's home folder; empty when neither is known.
std::string HomeFolder();
// $XDG_CONFIG_HOME, $XDG_DATA_HOME, $XDG_CACHE_HOME with their defaults below
// the home folder (a relative value is ignored, as XDG asks).
std::string XdgConfigHome();
std::string XdgDataHome();
std::string XdgCacheHome();
// The first folder of $XDG_DATA_DIRS (default /usr/local/share).
std::string XdgFirstDataDir();
// A user folder of xdg-user-dirs ("DOCUMENTS", "PICTURES", …) from
// user-dirs.dirs; the home folder when it is not set.
std::string XdgUserDir(const std::string& key);
// $TMPDIR when set and absolute, else /tmp.
std::string TempFolder();
// The full path of the running program (/proc/self/exe); empty on failure.
std::string ExecutablePath();

}  // namespace mirova::platform
