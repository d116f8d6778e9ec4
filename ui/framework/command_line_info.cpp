#include "ui/framework/command_line_info.h"

namespace mirova::mfc {

void CCommandLineInfo::ParseParam(const utils::mirova_ustring& param, bool flag, bool last) {
  if (!flag && m_strFileName.empty()) m_strFileName = param;
  ParseLast(last);
}

void CCommandLineInfo::ParseLast(bool last) {
  if (last && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
}

}  // namespace mirova::mfc
