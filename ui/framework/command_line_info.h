// The parsed command line: what to do at start-up and the file to open.
#pragma once

#include "common/utils/ustring.h"

namespace mirova::mfc {

class CCommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing = -1 };

  CCommandLineInfo() = default;
  virtual ~CCommandLineInfo() = default;

  // One argument: `flag` when it began with "/" or "-" (passed without that
  // character), `last` for the last argument. The first plain argument is the
  // file to open; flags are not the framework's concern and are ignored. The
  // last argument turns FileNew into FileOpen when a file was named.
  virtual void ParseParam(const utils::mirova_ustring& param, bool flag, bool last);

  bool m_bShowSplash = true;
  ShellCommand m_nShellCommand = FileNew;
  utils::mirova_ustring m_strFileName;

 protected:
  void ParseLast(bool last);
};

// Whether an argument is a flag: "-" always starts one; "/" only before a
// bare word ("/lang"), since every absolute path starts with "/" here.
bool IsCommandLineFlag(const utils::mirova_ustring& arg);

}  // namespace mirova::mfc
