#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/controls/command_line_info_ex.h"
#include "ui/framework/win_app.h"

namespace mirova::controls {
namespace {

using utils::mirova_ustring;

struct CommandLineCase {
  const char* what;
  std::vector<std::string> args;
  std::map<std::string, std::string> options;  // every option given, with its value
  std::string fileName;
  std::vector<std::string> absent;  // names that must not answer
};

class CommandLineInfoExTest : public ::testing::TestWithParam<CommandLineCase> {};

// The framework's own parse (flag or not, the last one) feeds ParseParam.
TEST_P(CommandLineInfoExTest, OptionsAndFileName) {
  const CommandLineCase& c = GetParam();
  std::vector<mirova_ustring> args;
  for (const std::string& arg : c.args) args.emplace_back(arg);
  CCommandLineInfoEx info;
  mfc::CWinApp::ParseCommandLine(info, args);

  for (const auto& [name, expected] : c.options) {
    mirova_ustring value(u"unset");
    EXPECT_TRUE(info.LookupOption(mirova_ustring(name), value)) << name;
    EXPECT_EQ(value.ToUtf8(), expected) << name;
  }
  for (const std::string& name : c.absent) {
    mirova_ustring value(u"unset");
    EXPECT_FALSE(info.LookupOption(mirova_ustring(name), value)) << name;
    EXPECT_EQ(value, u"unset") << "a failed look-up leaves the value";
  }
  EXPECT_EQ(info.m_strFileName.ToUtf8(), c.fileName);
  EXPECT_EQ(info.m_nShellCommand, c.fileName.empty() ? mfc::CCommandLineInfo::FileNew : mfc::CCommandLineInfo::FileOpen);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineInfoExTest,
    ::testing::Values(
        CommandLineCase{"slideshow alone", {"-slideshow"}, {{"slideshow", "TRUE"}}, "", {"-slideshow"}},
        CommandLineCase{"a value, then the file", {"/lang", "de", "model.qdx"}, {{"lang", "de"}}, "model.qdx", {"de"}},
        CommandLineCase{"two flags in a row",
                        {"-lang", "-featureswitch", "X"},
                        {{"lang", "TRUE"}, {"featureswitch", "X"}},
                        "",
                        {"X"}},
        CommandLineCase{"names are matched as typed", {"-Lang", "fr"}, {{"Lang", "fr"}}, "", {"lang", "LANG"}},
        // An empty argument after a flag is its value; with nothing pending
        // it is an empty file name, which opens nothing.
        CommandLineCase{"an empty argument", {"-lang", "", ""}, {{"lang", ""}}, "", {}},
        // "-" alone is the empty flag: it leaves nothing pending, so the next
        // plain argument is the file.
        CommandLineCase{"a lone dash", {"-", "m.qdx"}, {{"", "TRUE"}}, "m.qdx", {}},
        CommandLineCase{"a value after the last flag",
                        {"m.qdx", "-imagepath", "images", "n.qdx"},
                        {{"imagepath", "images"}},
                        "m.qdx",
                        {"n.qdx"}},
        CommandLineCase{"a flag given twice keeps the last value",
                        {"-lang", "de", "-lang", "fr"},
                        {{"lang", "fr"}},
                        "",
                        {}},
        CommandLineCase{"a very long argument",
                        {"-" + std::string(100000, 'o'), std::string(100000, 'v')},
                        {{std::string(100000, 'o'), std::string(100000, 'v')}},
                        "",
                        {}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) {
      std::string name;
      for (const char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

TEST(CommandLineInfoExLastTest, AValueThatIsTheLastArgumentStillEndsTheLine) {
  CCommandLineInfoEx info;
  info.ParseParam(mirova_ustring(u"m.qdx"), false, false);
  info.ParseParam(mirova_ustring(u"lang"), true, false);
  info.ParseParam(mirova_ustring(u"de"), false, true);
  EXPECT_EQ(info.m_nShellCommand, mfc::CCommandLineInfo::FileOpen);
  EXPECT_EQ(info.m_strFileName, u"m.qdx");
}

// What the line did, in order: each flag with the argument taken as its
// value, and the plain arguments the framework drops after the file.
TEST(CommandLineInfoExGivenTest, FlagsWithTheirValuesAndTheDroppedArguments) {
  CCommandLineInfoEx info;
  mfc::CWinApp::ParseCommandLine(info, std::vector<mirova_ustring>{u"", u"a.qdx", u"-slideshow", u"b.qdx", u"--x",
                                                                   u"-lang", u"de", u"c.qdx", u"d.qdx"});
  EXPECT_EQ(info.m_strFileName, u"a.qdx");
  const auto& given = info.GetGivenOptions();
  ASSERT_EQ(given.size(), 3u);
  EXPECT_EQ(given[0].name, u"slideshow");
  EXPECT_TRUE(given[0].hasValue);
  EXPECT_EQ(given[0].value, u"b.qdx");
  EXPECT_EQ(given[1].name, u"-x");
  EXPECT_FALSE(given[1].hasValue);
  EXPECT_EQ(given[2].name, u"lang");
  EXPECT_EQ(given[2].value, u"de");
  EXPECT_EQ(info.GetUnusedArguments(), (std::vector<mirova_ustring>{u"c.qdx", u"d.qdx"}));
}

}  // namespace
}  // namespace mirova::controls
