// What the program says about its command line before it opens a window.
#include "viewer/command_line_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirova::viewer {
namespace {

using utils::mirova_ustring;

// Runs each argument list through the check and compares the help flag, the notes and the model
// path. Asking for help doesn't stop the reading: the "--bogus" after it is still noted. Option
// names are case-sensitive, so "-Lang" is unknown though "-lang" isn't.
TEST(CommandLineCheckTest, HelpAndTheArgumentsThatAreIgnored) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    std::vector<std::string> notes;
    std::string model = "";
  };
  // An unknown option takes the plain word after it as its value: in "-x a.qdx b.qdx" the first
  // file is swallowed and b.qdx becomes the model. Cases without a fourth entry expect no model.
  const Case cases[] = {
      {{}, false, {}},
      {{"/data/a.qdx"}, false, {}, "/data/a.qdx"},
      {{"--help"}, true, {}},
      {{"-h"}, true, {}},
      {{"/?"}, true, {}},
      {{"a.qdx", "--help", "--bogus"}, true, {"unknown option --bogus ignored"}, "a.qdx"},
      {{"-lang", "de", "-featureswitch", "X", "-imagepath", "/opt/img", "-ShiftMemory", "-slideshow", "a.qdx"},
       false,
       {"\"a.qdx\" after -slideshow is taken as its value and not opened"}},
      {{"--bogus"}, false, {"unknown option --bogus ignored"}},
      {{"-Lang", "de"}, false, {"unknown option -Lang ignored, and \"de\" after it as its value"}},
      {{"a.qdx", "b.qdx", "c.qdx"},
       false,
       {"one model is opened at a time: \"b.qdx\" is ignored", "one model is opened at a time: \"c.qdx\" is ignored"},
       "a.qdx"},
      {{"-x", "a.qdx", "b.qdx"},
       false,
       {"unknown option -x ignored, and \"a.qdx\" after it as its value"},
       "b.qdx"},
  };
  for (const Case& c : cases) {
    std::vector<mirova_ustring> args;
    std::string line;
    for (const std::string& arg : c.args) {
      args.emplace_back(arg);
      // The joined arguments label a failure, as all cases share the same expectations.
      line += arg + " ";
    }
    const CommandLineCheck check = CheckCommandLine(args);
    EXPECT_EQ(check.helpAsked, c.help) << line;
    EXPECT_EQ(check.notes, c.notes) << line;
    EXPECT_EQ(check.modelPath.ToUtf8(), c.model) << line;
  }
}

TEST(CommandLineCheckTest, TheUsageNamesEveryOptionStartUpReads) {
  const std::string usage = CommandLineUsage();
  for (const char* option : {"-lang", "-slideshow", "-ShiftMemory", "-featureswitch", "-imagepath", "--help"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(usage.rfind("Usage: vellomar-viewer", 0), 0u);
}

}  // namespace
}  // namespace mirova::viewer
