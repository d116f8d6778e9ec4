#include "common/utils/debug_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "platform/debugger.h"
#include "platform/file_descriptor.h"

namespace mirova::utils {

namespace {

bool g_traceFileStarted = false;

// Opens the trace file for appending (truncating on the first trace of the
// process). The file lives in a folder others can write to, so it is never
// reached through a link and must be our own regular file.
platform::FileDescriptor OpenTraceFile() {
  const std::string path = GetDebugTraceFilePath().ToUtf8();
  // Non-blocking so that a FIFO planted there cannot hang the trace.
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  const bool first = !g_traceFileStarted;
  g_traceFileStarted = true;
  platform::FileDescriptor fd(open(path.c_str(), flags, 0600));
  if (!fd.IsValid()) return {};
  struct stat st {};
  if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return {};
  if (first && ftruncate(fd.Get(), 0) != 0) return {};
  fchmod(fd.Get(), 0600);
  return fd;
}

}  // namespace

void DebugTraceText(const mirova_ustring& text) {
  const std::string utf8 = text.ToUtf8();
  if (platform::IsDebuggerAttached())
    platform::WriteDebuggerOutput(utf8);
  else
    fprintf(stderr, "%s", utf8.c_str());
}

void DebugTraceTextToFile(const mirova_ustring& text) {
  const std::string utf8 = text.ToUtf8();
  // The debugger's output is the error stream here, so one write serves both.
  platform::WriteDebuggerOutput(utf8);
  const platform::FileDescriptor fd = OpenTraceFile();
  if (fd.IsValid()) platform::WriteAll(fd.Get(), utf8.data(), utf8.size());
}

void DebugTraceTextToStream(std::ostream& stream, const mirova_ustring& text) {
  stream << text.ToUtf8() << "\n";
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
