// What the program tells about its command line before it opens a window:
// the usage when help is asked for, and a line for each argument it ignores.
#pragma once

#include <string>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::viewer {

struct CommandLineCheck {
  bool helpAsked = false;  // "--help", "-h", "-help" or "-?"
  // One line each, without the program's name: an option the program does
  // not know, a plain argument taken as the value of an option that takes
  // none, a model path after the first.
  std::vector<std::string> notes;
  // The model start-up opens, empty when none is named.
  utils::mirova_ustring modelPath;
};

// The arguments after the program name, read as start-up reads them.
CommandLineCheck CheckCommandLine(const std::vector<utils::mirova_ustring>& arguments);

// The short usage that "--help" prints.
const char* CommandLineUsage();

}  // namespace mirova::viewer
