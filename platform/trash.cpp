/*
 * Moves a file or folder into the home trash by a rename, after writing a record of its original
 * path and deletion time. The record is created first and claims a free name; the entry then takes
 * the same name under files. Each failure after that removes the record again, so that none is
 * left without its entry.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "platform/file_descriptor.h"
#include "platform/xdg_folders.h"

namespace mirova::platform {

namespace {

// Percent-encodes everything but unreserved characters and '/'.
std::string EncodePath(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a negative char would index before the hex table. A
  // space (0x20) becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
        c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The absolute path of the entry itself: its folder resolved, the last
// component kept (a link is trashed as the link, not as its target).
std::string AbsoluteEntryPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // "docs/a.txt" splits into "docs" and "a.txt", "/a.txt" into "/" and "a.txt", and a bare name
  // lies in ".".
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The root, "." and ".." leave no name of their own to move, and the caller turns the empty
  // result into EINVAL.
  if (name.empty() || name == "." || name == "..") return {};
  // With a null buffer realpath allocates the result by malloc, so it has to be released with
  // free.
  std::unique_ptr<char, decltype(&free)> real(realpath(folder.c_str(), nullptr), &free);
  if (!real) return {};
  std::string base = real.get();
  return (base == "/" ? "" : base) + "/" + name;
}

}  // namespace

std::string HomeTrashFolder() {
  std::string data = XdgDataHome();
  return data.empty() ? std::string() : data + "/Trash";
}

int MoveToTrash(const std::string& path) {
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone can still be trashed.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return errno ? errno : ENOENT;
  const std::string absolute = AbsoluteEntryPath(path);
  const std::string trash = HomeTrashFolder();
  if (absolute.empty() || trash.empty()) return EINVAL;

  const std::string data = XdgDataHome();
  mkdir(data.c_str(), 0700);  // may already exist; failures show below
  mkdir(trash.c_str(), 0700);
  mkdir((trash + "/files").c_str(), 0700);
  mkdir((trash + "/info").c_str(), 0700);

  const std::string base = absolute.substr(absolute.rfind('/') + 1);
  char date[32];
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  const std::string record =
      "[Trash Info]\nPath=" + EncodePath(absolute) + "\nDeletionDate=" + date + "\n";

  // The names tried are "a.txt", "a.txt.2", "a.txt.3" and so on to "a.txt.9999"; after that the
  // result is EEXIST.
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = trash + "/info/" + name + ".trashinfo";
    const std::string target = trash + "/files/" + name;
    // The info file is made first and exclusively: it reserves the name.
    FileDescriptor fd(open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.IsValid()) {
      if (errno == EEXIST) continue;
      return errno;
    }
    struct stat existing {};
    // An entry can lie in files without a record. rename would silently replace an existing file,
    // so the reserved name is given up and the next one tried.
    if (lstat(target.c_str(), &existing) == 0) {
      fd.Close();
      unlink(info.c_str());
      continue;
    }
    // The close is checked as well, since some file systems report a failed write only then.
    const bool written = WriteAll(fd.Get(), record.data(), record.size()) == 0 && fd.Close() == 0;
    if (!written) {
      unlink(info.c_str());
      return EIO;
    }
    if (rename(absolute.c_str(), target.c_str()) != 0) {
      // Saved before unlink, which may overwrite errno.
      int error = errno;
      unlink(info.c_str());
      return error;
    }
    return 0;
  }
  return EEXIST;
}

}  // namespace mirova::platform
