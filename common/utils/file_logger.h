// The application log: formatted UTF-8 lines appended to a dated file in the
// temporary folder, written only after the log has been opened.
#pragma once

#include <cstdarg>

#include "common/utils/singleton.h"
#include "common/utils/ustring.h"

namespace mirova::utils {

class CFileLogger : public Singleton<CFileLogger> {
 public:
  // Deletes the log file: the log of a run does not outlive it.
  ~CFileLogger() override;

  // Names the log "<name>-<local time>.log" in the temporary folder (the
  // time's colons become '_'); creates no file. Does nothing once named.
  void Open(const mirova_ustring& name);

  // Appends the expanded format. Before Open nothing is expanded or written;
  // failures are silent.
  void Write(const mirova_ustring& format, va_list args);
  template <class... Args>
  void Log(mirova_ustring format, const Args&... args) {
    if (!IsOpen()) return;
    mirova_ustring text;
    text.Format(std::move(format), args...);
    Append(text);
  }

  // The same on the process-wide logger.
  static void LogV(const mirova_ustring& format, va_list args);
  template <class... Args>
  static void LogF(mirova_ustring format, const Args&... args) {
    GetInstance()->Log(std::move(format), args...);
  }

  mirova_ustring GetPath() const { return path_; }
  static mirova_ustring GetLogPath() { return GetInstance()->GetPath(); }
  bool IsOpen() const { return !path_.empty(); }
  // Removes the file and forgets the name; a later Open names a new one.
  void DeleteLog();

 private:
  friend class Singleton<CFileLogger>;
  CFileLogger() = default;

  void Append(const mirova_ustring& text);

  mirova_ustring path_;
};

// Hands the process-wide log file to the desktop's opener; nothing when the
// log was never opened.
void OpenLogFile();

}  // namespace mirova::utils
