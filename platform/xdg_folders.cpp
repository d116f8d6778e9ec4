/*
 * Works out the folders from environment variables first and falls back to the password database
 * or fixed defaults. The XDG base folders build on HomeFolder, and XdgUserDir in turn reads its
 * settings file from the config folder. The environment and the file are read anew on each call,
 * so nothing is cached.
 */
#include "platform/xdg_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace mirova::platform {

namespace {

// Unset, empty and relative values all come back as an empty string, so callers have one case to
// test for.
std::string AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string EnvOrHome(const char* name, const char* belowHome) {
  std::string value = AbsoluteEnv(name);
  if (!value.empty()) return value;
  std::string home = HomeFolder();
  // Without a home folder the result stays empty; appending the default would give a path at the
  // root, such as "/.config".
  return home.empty() ? std::string() : home + belowHome;
}

}  // namespace

std::string HomeFolder() {
  std::string home = AbsoluteEnv("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* result = nullptr;
  // The entry's strings point into the local buffer; returning pw_dir as a std::string copies it
  // before the buffer goes.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
      result->pw_dir)
    return result->pw_dir;
  return {};
}

std::string XdgConfigHome() { return EnvOrHome("XDG_CONFIG_HOME", "/.config"); }
std::string XdgDataHome() { return EnvOrHome("XDG_DATA_HOME", "/.local/share"); }
std::string XdgCacheHome() { return EnvOrHome("XDG_CACHE_HOME", "/.cache"); }

std::string XdgFirstDataDir() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs ? dirs : "";
  size_t start = 0;
  // For "rel:/opt/share" the first entry ends at 3 and is skipped as relative, and the second
  // starts at 4 and is returned. After the last entry start becomes size + 1, which ends the loop.
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = list.substr(start, end - start);
    if (!entry.empty() && entry[0] == '/') return entry;
    start = end + 1;
  }
  return "/usr/local/share";
}

std::string XdgUserDir(const std::string& key) {
  const std::string home = HomeFolder();
  // If the file cannot be opened, getline fails at once and the home folder is returned.
  std::ifstream in(XdgConfigHome() + "/user-dirs.dirs");
  const std::string wanted = "XDG_" + key + "_DIR=";
  std::string line;
  while (std::getline(in, line)) {
    // The key has to stand at the very start of the line, so lines commented out with '#' do not
    // match.
    if (line.compare(0, wanted.size(), wanted) != 0) continue;
    std::string value = line.substr(wanted.size());
    // The file's form is XDG_x_DIR="$HOME/sub" or an absolute path in quotes.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
      // A backslash is dropped and the character after it kept as it is, so \" becomes a plain
      // quote.
      if (value[i] == '\\' && i + 1 < value.size()) out += value[++i];
      else out += value[i];
    }
    // "$HOME" is five characters long: with the home folder /home/u, "$HOME/Documents" becomes
    // "/home/u/Documents".
    if (out.compare(0, 5, "$HOME") == 0) out = home + out.substr(5);
    if (out.empty() || out[0] != '/') continue;
    return out;
  }
  return home;
}

std::string TempFolder() {
  std::string tmp = AbsoluteEnv("TMPDIR");
  return tmp.empty() ? "/tmp" : tmp;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long path short without an error, so a completely filled buffer counts as
  // failure. It also adds no terminating null, which is why the string is built from the length.
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace mirova::platform
