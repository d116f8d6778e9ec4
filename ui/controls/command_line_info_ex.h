// The command line's named options ("-lang de", "-slideshow"), read after the
// framework has parsed the standard commands and the file to open.
#pragma once

#include <map>
#include <string>

#include "ui/framework/command_line_info.h"

namespace mirova::controls {

class CCommandLineInfoEx : public mfc::CCommandLineInfo {
 public:
  CCommandLineInfoEx() = default;
  ~CCommandLineInfoEx() override = default;

  // A flag is stored as "TRUE" and waits for a value; a plain argument
  // right after it is that value (and no file name); any other plain
  // argument goes to the framework.
  void ParseParam(const utils::mirova_ustring& param, bool flag, bool last) override;

  // Exact and case-sensitive; false when the option was not given.
  bool LookupOption(const utils::mirova_ustring& name, utils::mirova_ustring& value) const;

 private:
  std::map<std::u16string, utils::mirova_ustring> options_;
  utils::mirova_ustring pendingOption_;
};

}  // namespace mirova::controls
