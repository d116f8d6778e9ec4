#include "common/utils/debug_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "platform/debugger.h"

namespace mirova::utils {

namespace {

std::string FormatUtf8(const mirova_ustring& format, va_list args) {
  mirova_ustring text;
  text.FormatV(format, args);
  return text.ToUtf8();
}

bool g_traceFileStarted = false;

// Opens the trace file for appending (truncating on the first trace of the
// process). The file lives in a folder others can write to, so it is never
// reached through a link and must be our own regular file.
int OpenTraceFile() {
  const std::string path = GetDebugTraceFilePath().ToUtf8();
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC;
  const bool first = !g_traceFileStarted;
  g_traceFileStarted = true;
  int fd = open(path.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  if (first && ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  fchmod(fd, 0600);
  return fd;
}

}  // namespace

void DebugTrace(mirova_ustring format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatUtf8(format, args);
  va_end(args);
  if (platform::IsDebuggerAttached())
    platform::WriteDebuggerOutput(text);
  else
    fprintf(stderr, "%s", text.c_str());
}

void DebugTraceToFile(mirova_ustring format, ...) {
  int fd = OpenTraceFile();
  va_list args;
  va_start(args, format);
  const std::string text = FormatUtf8(format, args);
  va_end(args);
  // The debugger's output is the error stream here, so one write serves both.
  platform::WriteDebuggerOutput(text);
  if (fd < 0) return;
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void DebugTraceToStream(std::ostream& stream, mirova_ustring format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = FormatUtf8(format, args);
  va_end(args);
  stream << text << "\n";
}

std::vector<mirova_ustring>& GetPendingTraceLines() {
  static std::vector<mirova_ustring> lines;
  return lines;
}

mirova_ustring GetDebugTraceFilePath() {
  static const mirova_ustring path = [] {
    mirova_ustring folder;
    GetTempFolder(folder);
    return JoinPath(folder, ("debug-" + std::to_string(geteuid()) + ".log").c_str());
  }();
  return path;
}

}  // namespace mirova::utils
