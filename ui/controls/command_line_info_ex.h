// The command line's named options ("-lang de", "-slideshow"), read after the
// framework has parsed the standard commands and the file to open.
#pragma once

#include <map>
#include <string>
#include <vector>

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

  // What was given, in order, for telling the user what the line did: each
  // flag with the plain argument taken as its value (if one was), and the
  // plain arguments that were neither the file to open nor a value.
  struct GivenOption {
    utils::mirova_ustring name;
    bool hasValue = false;
    utils::mirova_ustring value;
  };
  const std::vector<GivenOption>& GetGivenOptions() const { return given_; }
  const std::vector<utils::mirova_ustring>& GetUnusedArguments() const { return unused_; }

 private:
  std::map<std::u16string, utils::mirova_ustring> options_;
  utils::mirova_ustring pendingOption_;
  std::vector<GivenOption> given_;
  std::vector<utils::mirova_ustring> unused_;
};

}  // namespace mirova::controls
