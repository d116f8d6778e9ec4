/*
 * Runs the start-up tests once, words what they found and fills a modal report from the prepared
 * text. Check does the work: it sorts the results by severity, builds title and text, stores the
 * process-wide warnings text for the graphics dialogs, and drops the checker. OnInitDialog calls
 * Check as well, so the window also works when the caller did not ask first. Continue and Exit
 * both store the reminder day before they end the dialog, and Check at the next start reads that
 * day to decide whether warnings alone are due.
 */
#include "viewer/ui/gl_init_information_dlg.h"

#include <ctime>
#include <set>
#include <utility>

#include "common/gl_information/system_check.h"
#include "common/internet/vellomar_dat_file.h"
#include "common/prefs/preferences.h"
#include "common/utils/shell_open.h"
#include "common/utils/string_table.h"
#include "ui/controls/control_helpers.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/requirement_checker.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using systemcheck::SystemResult;
using utils::GetString;
using utils::mirova_ustring;

// The reminder is kept between runs under this section and key, so renaming either leaves a stored
// day unread and the warnings are due again at once.
constexpr char16_t kGlInitSection[] = u"GlInitInformationDlg";
constexpr char16_t kRemindDayKey[] = u"RemindDay";
// Stands for the card's name while the numbers are filled in, so that a
// name with a percent sign is never read as a placeholder.
constexpr char16_t kCardNameMark[] = u"\x1";

// Rectangles are left, top, right, bottom: the report runs from 7 to 302 in a width of 309, which
// leaves a margin of 7 on both sides. The caption is empty here because OnInitDialog sets it from
// title_.
const mfc::DialogTemplateRegistration glInitTemplate(mfc::DialogTemplate{
    GlInitInformationDlg::kTemplateId,
    u"",
    u"MS Shell Dlg",
    8,
    {309, 176},
    {
        {GlInitInformationDlg::kReport, ControlKind::kCustom, u"",
         mfc::WS_VISIBLE | mfc::WS_BORDER | mfc::WS_TABSTOP | mfc::ES_MULTILINE | mfc::ES_READONLY,
         {7, 7, 302, 144}, "RichEdit20W"},
        {GlInitInformationDlg::kRemindLater, ControlKind::kCheckBox, u"Remind me in 30 days",
         mfc::WS_VISIBLE | mfc::WS_TABSTOP, {7, 154, 170, 166}},
        {GlInitInformationDlg::kContinue, ControlKind::kDefPushButton, u"Continue",
         mfc::WS_VISIBLE | mfc::WS_TABSTOP, {194, 152, 246, 166}},
        {GlInitInformationDlg::kExit, ControlKind::kPushButton, u"Exit", mfc::WS_VISIBLE | mfc::WS_TABSTOP,
         {250, 152, 302, 166}},
    }});

// Empty means there is nothing to tell. Check writes it only when at least one warning or advice
// was found.
mirova_ustring g_startupWarnings;

// Results with a message, by severity; others are dropped.
struct RequirementLists {
  // One entry here is enough to make the report fatal.
  std::vector<SystemResult> errors;
  // Listed in the report only when there is no error, but copied to the start-up text in either
  // case.
  std::vector<SystemResult> warnings;
  // Advice neither opens the report nor appears in it; it reaches only the start-up text.
  std::vector<SystemResult> loggedOnly;

  void Add(const SystemResult& result) {
    // This holds for errors too: one without details stops nothing. ListLines relies on it as
    // well, since details is its key for duplicates.
    if (result.details.empty()) return;
    switch (result.type) {
      case SystemResult::kError: errors.push_back(result); break;
      case SystemResult::kWarning: warnings.push_back(result); break;
      case SystemResult::kAdvice: loggedOnly.push_back(result); break;
      default: break;
    }
  }
};

// "- text\n" for each result whose message was not listed yet.
mirova_ustring ListLines(const std::vector<const std::vector<SystemResult>*>& lists,
                         const std::function<mirova_ustring(const SystemResult&)>& text) {
  mirova_ustring lines;
  // The key is the raw details, not the sentence shown, and one set serves all the lists passed,
  // so a message in both warnings and advice is listed once, at its first place.
  std::set<mirova_ustring> listed;
  for (const auto* list : lists)
    for (const SystemResult& result : *list)
      if (listed.insert(result.details).second) lines += u"- " + text(result) + u"\n";
  return lines;
}

}  // namespace

void SetStartupWarnings(const mirova_ustring& text) { g_startupWarnings = text; }
// Hands out the shared string itself, so a later SetStartupWarnings changes what a kept reference
// shows.
const mirova_ustring& GetStartupWarnings() { return g_startupWarnings; }
bool HasStartupWarnings() { return !g_startupWarnings.empty(); }

MIROVA_BEGIN_MESSAGE_MAP(GlInitInformationDlg, mfc::CDialog)
  MIROVA_ON_NOTIFY(mfc::EN_LINK, GlInitInformationDlg::kReport, OnReportLink)
  MIROVA_ON_BN_CLICKED(GlInitInformationDlg::kExit, OnExit)
  MIROVA_ON_BN_CLICKED(GlInitInformationDlg::kContinue, OnContinue)
  MIROVA_ON_EN_CHANGE(GlInitInformationDlg::kReport, OnReportChange)
MIROVA_END_MESSAGE_MAP()

GlInitInformationDlg::GlInitInformationDlg(mfc::CWnd* parent) : mfc::CDialog(kTemplateId, parent) {}

GlInitInformationDlg::~GlInitInformationDlg() {
  // The window has to go while this object is still whole; by the time the base destructor runs,
  // report_ and the other members are already gone.
  if (m_hWnd != nullptr) DestroyWindow();
}

// Whole division drops the started day: 172799 seconds give 1 and 172800 give 2. The day therefore
// changes at midnight UTC, not at local midnight.
int32_t GlInitInformationDlg::Today() { return static_cast<int32_t>(std::time(nullptr) / 86400); }

// Reads the card name and the figures from checker_, so it may be called only between the
// checker's creation and its reset in Check.
mirova_ustring GlInitInformationDlg::ResultText(const SystemResult& result) const {
  const mirova_ustring card(checker_->GetCardName());
  // The sentence in its name form when the card's name is known, numbers filled in.
  const auto named = [&](const char* nameForm, const char* plainForm, auto... numbers) {
    mirova_ustring text = GetString(card.empty() ? plainForm : nameForm);
    // With a card named X 50% and 512 MB, Format sees only the %d; the quoted name replaces the
    // mark afterwards, with its percent sign untouched.
    text.Replace(u"%s", kCardNameMark);
    // A sentence without numbers skips Format and is used as it was looked up.
    if constexpr (sizeof...(numbers) > 0) {
      mirova_ustring filled;
      filled.Format(text, numbers...);
      text = filled;
    }
    text.Replace(kCardNameMark, u"\"" + card + u"\"");
    return text;
  };
  const auto plain = [](const char* key, auto... numbers) {
    mirova_ustring text = GetString(key);
    if constexpr (sizeof...(numbers) > 0) {
      mirova_ustring filled;
      filled.Format(text, numbers...);
      text = filled;
    }
    return text;
  };
  // Both figures arrive in KB and are cut to whole MB: 8388608 KB become 8192 MB.
  const int64_t ramMB = checker_->GetSystemRamKB() / 1024;
  const int32_t graphicsMB = checker_->GetGraphicsMemoryKB() / 1024;
  const auto memory = [&] {
    return named("Your %s graphics card has %d MB of graphics card memory.",
                 "Your graphics card has %d MB of graphics card memory.", graphicsMB);
  };
  // The sentences double as look-up keys for GetString, so changing a word here also changes the
  // key. The limits are passed as numbers and stand only in these calls; the tests decide by
  // themselves which status applies.
  switch (result.status) {
    case 4:
    case 5:
    case 6:
      return named("Tests that exercise your %s graphics card's capabilities have failed.",
                   "Tests that exercise your graphics card's capabilities have failed.");
    case 7: return plain("System RAM information is missing.");
    case 8:
      return plain("Your computer's system RAM is %ld MB. Vellomar requires %ld GB or more of system RAM.", ramMB,
                   int64_t{2});
    case 9:
      return plain(
          "Your computer's system RAM is %ld MB. Vellomar recommends %ld GB or more of system RAM. Performance may "
          "be significantly impacted.",
          ramMB, int64_t{4});
    case 10: return plain("Graphics card information is missing.");
    case 11:
      // Two sentences are joined: a card with 131072 KB is first said to have 128 MB, then the
      // required 256 MB follow.
      return memory() + u" " + plain("Vellomar requires a graphics card that has %d MB or more of memory.", 256);
    case 12:
      return memory() + u" " +
             plain(
                 "Vellomar recommends that your graphics card have %d MB or more of RAM. Performance may be "
                 "significantly impacted.",
                 1024);
    case 15:
    case 16:
      return named("Your %s graphics card's OpenGL version is %d.%d.", "Your graphics card's OpenGL version is %d.%d.",
                   checker_->GetGLMajorVersion(), checker_->GetGLMinorVersion()) +
             u" " + plain("Vellomar requires a graphics card that supports OpenGL 3.1 or better.");
    case 17:
      return named("Hardware acceleration is unsupported or has been disabled on your %s graphics card.",
                   "Hardware acceleration is unsupported or has been disabled on your graphics card.") +
             u" " + plain("Vellomar requires that you use a hardware accelerated graphics card.");
    case 18:
      return plain(
          "Vellomar has detected your computer system has multiple graphics cards and is defaulting to an integrated "
          "Intel graphics card. Vellomar will perform better if you change your system to default to the AMD/NVIDIA "
          "card.");
    case 19: return plain("Color buffer information is missing.");
    case 20:
      return named("Your %s graphics card has a color buffer other than %d bits.",
                   "Your graphics card has a color buffer other than %d bits.", 24) +
             u" " +
             plain(
                 "Vellomar recommends a %d bit color buffer for your graphics card. You may see display issues with "
                 "your current configuration.",
                 24);
    case 21: return plain("Depth buffer information is missing.");
    case 22:
      return named("Your %s graphics card has a depth buffer that is less than %d bits.",
                   "Your graphics card has a depth buffer that is less than %d bits.", 24) +
             u" " +
             plain(
                 "Vellomar recommends a %d bit or more depth buffer for your graphics card. You may see display "
                 "issues with your current configuration.",
                 24);
    case 23: return plain("Stencil buffer information is missing.");
    case 24:
      return named("Your %s graphics card has a stencil buffer that is less than %d bits.",
                   "Your graphics card has a stencil buffer that is less than %d bits.", 8) +
             u" " + plain("Shadows may display incorrectly on your current configuration.");
    // A status without a sentence of its own shows the test's message, which Add has made sure is
    // not empty.
    default: return result.details;
  }
}

bool GlInitInformationDlg::Check() {
  if (checked_) return due_;
  // Set before the tests run, so that each later call returns the stored answer and does not
  // append to reportText_ again.
  checked_ = true;
  RequirementLists lists;
  checker_ = CreateRequirementChecker();
  // The lists are local and read right below, so Run has to deliver its results before it returns.
  checker_->Run([&lists](const SystemResult& result) { lists.Add(result); });

  const int32_t remindDay = prefs::Get().GetInt(kGlInitSection, kRemindDayKey, 0);
  // A reminder stored on day 20000 holds 20030: warnings stay quiet up to day 20029 and are due
  // from 20030 on. Errors ignore the reminder.
  const bool warningsDue = remindDay == 0 || Today() >= remindDay;
  due_ = !lists.errors.empty() || (!lists.warnings.empty() && warningsDue);
  fatal_ = !lists.errors.empty();

  const auto text = [this](const SystemResult& result) { return ResultText(result); };
  if (fatal_) {
    // The report lists the filtered errors, while due_ and fatal_ were decided from the unfiltered
    // ones.
    shown_ = systemcheck::SystemCheck::FilterFatalResults(lists.errors);
    title_ = GetString("Vellomar Errors");
    reportText_ = GetString("The following errors were found when launching Vellomar:") + u"\n\n";
  } else if (!lists.warnings.empty()) {
    // Filled even while the reminder holds the warnings back; due_ alone tells whether the report
    // is to be seen.
    shown_ = lists.warnings;
    title_ = GetString("Vellomar Warnings");
    reportText_ = GetString("The following warnings were found when launching Vellomar:") + u"\n\n";
  }
  reportText_ += ListLines({&shown_}, text) + u"\n";
  if (fatal_) reportText_ += GetString("Unfortunately, these errors will prevent Vellomar from running. ") + u"\n\n";

  // Independent of due_, so the graphics dialogs can show warnings that the reminder keeps out of
  // the report. Errors are not part of this text.
  if (!lists.warnings.empty() || !lists.loggedOnly.empty()) {
    SetStartupWarnings(GetString("The following warnings were found when launching Vellomar:") + u"\n\n" +
                       ListLines({&lists.warnings, &lists.loggedOnly}, text) + u"\n" +
                       GetString("Updating your graphics card drivers might fix the problem. ") + u"\n\n");
  }
  // The tests' context goes with the checker; the texts above are all the window needs.
  checker_.reset();
  return due_;
}

bool GlInitInformationDlg::OnInitDialog() {
  ReplaceDlgItem(*this, kReport, report_);
  mfc::CDialog::OnInitDialog();

  // EndDialog only marks the dialog as finished; the window still exists, so the rest of this
  // method runs on it without harm.
  if (!Check()) EndDialog(0);
  if (fatal_) {
    // With errors only Exit remains. The hidden box stays unchecked, so leaving this way stores 0
    // and clears an earlier reminder.
    for (uint32_t id : {kContinue, kRemindLater})
      if (mfc::CWnd* control = GetDlgItem(id)) control->ShowWindow(mfc::SW_HIDE);
    SetWindowText(title_);
  } else if (!shown_.empty()) {
    SetWindowText(title_);
    if (mfc::CWnd* remind = GetDlgItem(kRemindLater)) remind->SetWindowText(GetString("Remind me in 30 days"));
  }

  // A rich edit control sends EN_LINK only with this flag in its mask; without it OnReportLink
  // would not be reached.
  report_.SetEventMask(report_.GetEventMask() | mfc::ENM_LINK);
  controls::AppendRichText(report_, reportText_, false, 0);
  const mirova_ustring seeMore = GetString("See |this Help Center| article for more information.");
  const std::vector<mirova_ustring> pieces = seeMore.Split(u"|");
  // The bars mark the link: three pieces are the text before it, the link and the text after. A
  // translation with another number of bars is shown whole, without a link.
  if (pieces.size() == 3) {
    controls::AppendRichText(report_, pieces[0], false, 0);
    controls::AppendRichLink(report_, pieces[1]);
    controls::AppendRichText(report_, pieces[2], false, 0);
  } else {
    controls::AppendRichText(report_, seeMore, false, 0);
  }
  Invalidate();
  return true;
}

void GlInitInformationDlg::StoreReminder() {
  mfc::CWnd* remind = GetDlgItem(kRemindLater);
  const bool later = remind != nullptr && remind->SendMessage(mfc::BM_GETCHECK) == mfc::BST_CHECKED;
  // Writes on every exit: checked moves the day 30 ahead of today, unchecked writes 0, which Check
  // reads as no reminder.
  prefs::Get().SetInt(kGlInitSection, kRemindDayKey, later ? Today() + kRemindAfterDays : 0);
}

void GlInitInformationDlg::OnContinue() {
  StoreReminder();
  EndDialog(mfc::IDOK);
}

void GlInitInformationDlg::OnExit() {
  StoreReminder();
  EndDialog(mfc::IDCANCEL);
}

void GlInitInformationDlg::OnReportLink(mfc::NMHDR* header, mfc::LRESULT* result) {
  *result = 0;
  const auto* link = reinterpret_cast<const mfc::ENLINK*>(header);
  // The control also reports mouse moves and the button going down over a link; acting on the
  // release alone opens the page once per click.
  if (link->msg != mfc::WM_LBUTTONUP) return;
  // The address comes from a data file: only a web address is handed to the desktop.
  const mirova_ustring url = internet::VellomarDatFile::GetUrl(u"CONTEXT_INITIALIZATION");
  if (utils::IsOpenableWebUrl(url)) utils::ShellOpen(url);
}

}  // namespace mirova::viewer
