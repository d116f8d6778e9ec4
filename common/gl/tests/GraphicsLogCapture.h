// Sends the application log, and with it the graphics log, to a file of a
// scratch folder that the test reads back.
#pragma once

#include <string>

#include "common/utils/file_logger.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl::testing {

class GraphicsLogCapture {
 public:
  GraphicsLogCapture() : temp_("TMPDIR", dir_.path().c_str()) {
    delete utils::CFileLogger::GetInstance();
    utils::CFileLogger::GetInstance()->Open(u"graphics");
  }
  ~GraphicsLogCapture() { delete utils::CFileLogger::GetInstance(); }
  GraphicsLogCapture(const GraphicsLogCapture&) = delete;
  GraphicsLogCapture& operator=(const GraphicsLogCapture&) = delete;

  // Everything logged so far.
  std::string Text() const {
    return mirova::testing::ReadFile(utils::CFileLogger::GetLogPath().ToUtf8()).value_or("");
  }
  // The number of times the line (with its line break) was logged.
  int Count(const std::string& line) const {
    const std::string text = Text();
    int count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + line.size())) ++count;
    return count;
  }
  // Forgets what was logged so far.
  void Clear() const { mirova::testing::WriteFile(utils::CFileLogger::GetLogPath().ToUtf8(), ""); }

 private:
  mirova::testing::TempDir dir_;
  mirova::testing::ScopedEnvironment temp_;
};

}  // namespace mirova::gl::testing
