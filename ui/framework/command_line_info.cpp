/*
 * Sorts arguments into flags and plain words, and keeps the first plain word as the file to open.
 */
#include "ui/framework/command_line_info.h"

namespace mirova::mfc {

bool IsCommandLineFlag(const utils::mirova_ustring& arg) {
  if (arg.empty()) return false;
  if (arg[0] == u'-') return true;
  // "/lang" is a flag; "/home/a" (second slash) and "/a.txt" (dot) count as paths.
  return arg[0] == u'/' && arg.find(u'/', 1) == utils::mirova_ustring::npos &&
         arg.find(u'.') == utils::mirova_ustring::npos;
}

void CCommandLineInfo::ParseParam(const utils::mirova_ustring& param, bool flag, bool last) {
  if (!flag && m_strFileName.empty()) m_strFileName = param;
  ParseLast(last);
}

void CCommandLineInfo::ParseLast(bool last) {
  if (last && m_nShellCommand == FileNew && !m_strFileName.empty()) m_nShellCommand = FileOpen;
}

}  // namespace mirova::mfc
