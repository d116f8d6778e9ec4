/*
 * Appends formatted text to a time-stamped log in the temporary folder and deletes that log along
 * with its logger. Open settles the path, which Append and DeleteLog then use.
 */
#include "common/utils/file_logger.h"

#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/path_utils.h"
#include "common/utils/shell_open.h"
#include "common/utils/time.h"

namespace mirova::utils {

CFileLogger::~CFileLogger() { DeleteLog(); }

void CFileLogger::Open(const mirova_ustring& name) {
  // A second Open keeps the first path, whatever the name, until DeleteLog clears it.
  if (!path_.empty()) return;
  mirova_ustring folder;
  GetTempFolder(folder);
  const mirova_ustring stamp(FormatLocalTime(Time::Now(), "%Y-%m-%d-%H:%M:%S"));
  // The canonical form turns the colons of the time into '_'.
  path_ = NormalizePath(JoinPath(folder, name + u"-" + stamp + u".log"));
}

void CFileLogger::Write(const mirova_ustring& format, va_list args) {
  if (!IsOpen()) return;
  mirova_ustring text;
  text.FormatV(format, args);
  Append(text);
}

void CFileLogger::LogV(const mirova_ustring& format, va_list args) { GetInstance()->Write(format, args); }

void CFileLogger::Append(const mirova_ustring& text) { AppendTextFile(text, path_); }

void CFileLogger::DeleteLog() {
  if (!path_.empty()) DeleteFileForced(path_);
  // An empty path makes a repeated DeleteLog, such as the destructor's, do nothing.
  path_.clear();
}

void OpenLogFile() {
  const mirova_ustring path = CFileLogger::GetLogPath();
  if (!path.empty()) ShellOpen(path);
}

}  // namespace mirova::utils
