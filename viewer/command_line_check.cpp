/*
 * Runs the arguments through the application's own parser and turns what it recorded into a help
 * flag, notes and a model path, without acting on them. The notes come from the given options and
 * from the arguments left unused. The option table only decides which notes are written and has no
 * influence on the parsing, so an option added to start-up must be added to the table and to the
 * usage text too, or it is reported as unknown.
 */
#include "viewer/command_line_check.h"

#include <string_view>

#include "ui/controls/command_line_info_ex.h"
#include "ui/framework/win_app.h"

namespace mirova::viewer {

namespace {

struct KnownOption {
  std::u16string_view name;
  bool takesValue;
};

// The options that start-up reads (the flag text after its "-" or "/").
constexpr KnownOption kKnownOptions[] = {
    {u"ShiftMemory", false}, {u"lang", true}, {u"featureswitch", true}, {u"imagepath", true}, {u"slideshow", false},
};

// The parser has taken one leading dash off, so "--help" arrives here as "-help".
constexpr std::u16string_view kHelpOptions[] = {u"-help", u"h", u"help", u"?"};

// The comparison is exact, case included: "Lang" is not found and is reported as unknown. The
// answer points into the static table and stays valid.
const KnownOption* FindKnown(const utils::mirova_ustring& name) {
  for (const KnownOption& option : kKnownOptions)
    if (option.name == std::u16string_view(name)) return &option;
  return nullptr;
}

// As the user would type it: a flag given with "/" reads the same.
std::string Flag(const utils::mirova_ustring& name) { return "-" + name.ToUtf8(); }

std::string Quoted(const utils::mirova_ustring& text) { return "\"" + text.ToUtf8() + "\""; }

}  // namespace

CommandLineCheck CheckCommandLine(const std::vector<utils::mirova_ustring>& arguments) {
  controls::CCommandLineInfoEx info;
  mfc::CWinApp::ParseCommandLine(info, arguments);
  CommandLineCheck check;
  for (const controls::CCommandLineInfoEx::GivenOption& given : info.GetGivenOptions()) {
    bool help = false;
    for (std::u16string_view name : kHelpOptions) help = help || name == std::u16string_view(given.name);
    if (help) {
      check.helpAsked = true;
      // A help option gets no note, not even when a value was given with it.
      continue;
    }
    const KnownOption* known = FindKnown(given.name);
    if (known == nullptr) {
      check.notes.push_back("unknown option " + Flag(given.name) + " ignored" +
                            (given.hasValue ? ", and " + Quoted(given.value) + " after it as its value" : ""));
    } else if (!known->takesValue && given.hasValue) {
      // For "-slideshow house.qdx" with the path recorded as the flag's value, the note tells why
      // that model does not open.
      check.notes.push_back(Quoted(given.value) + " after " + Flag(given.name) +
                            " is taken as its value and not opened");
    }
  }
  for (const utils::mirova_ustring& unused : info.GetUnusedArguments())
    check.notes.push_back("one model is opened at a time: " + Quoted(unused) + " is ignored");
  // The file name counts only when the parser settled on opening a file; otherwise modelPath stays
  // empty.
  if (info.m_nShellCommand == mfc::CCommandLineInfo::FileOpen) check.modelPath = info.m_strFileName;
  return check;
}

const char* CommandLineUsage() {
  return "Usage: vellomar-viewer [OPTION]... [MODEL.qdx]\n"
         "Shows a Vellomar model; without one, the window opens on an empty model.\n"
         "\n"
         "Options (each may also start with \"/\"; the argument after an option is its value):\n"
         "  -lang TAG              the language of the menus and dialogs (for example de)\n"
         "  -slideshow             plays the model's scenes once the window is up\n"
         "  -ShiftMemory           keeps the program's memory above the first 4 GB of addresses\n"
         "  -featureswitch NAMES   accepted and not used: the features are those of the build\n"
         "  -imagepath FOLDER      where images are looked for, when the build allows it\n"
         "  -h, --help             shows this text and ends\n";
}

}  // namespace mirova::viewer
