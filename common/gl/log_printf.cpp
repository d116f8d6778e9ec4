#include "common/gl/log_printf.h"

#include "common/utils/file_logger.h"

namespace mirova::gl::detail {

namespace {
// Nothing logged yet; a plain flag, since only the user-interface thread logs.
bool g_firstMessage = true;
}  // namespace

void WriteGraphicsLog(const utils::mirova_ustring& text) {
  if (g_firstMessage) {
    g_firstMessage = false;
    utils::CFileLogger::LogF(u"======== Starting GL ========\n");
  }
  // The text is finished: a percent sign in it must not be read as a placeholder.
  utils::CFileLogger::LogF(u"%s", text);
}

}  // namespace mirova::gl::detail
