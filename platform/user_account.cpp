/*
 * Reads the account entry of the effective user and returns the first comma-separated field of its
 * GECOS text, or an empty string when the look-up fails.
 */
#include "platform/user_account.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace mirova::platform {

std::string UserFullName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system names no size, hence the fallback.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_gecos) {
    return {};
  }
  const std::string gecos = found->pw_gecos;
  // "Full Name,Room 4" gives "Full Name"; without a comma, find returns npos and the whole text is
  // kept.
  return gecos.substr(0, gecos.find(','));
}

}  // namespace mirova::platform
