// Start-up and shut-down of the application object: the order of the steps
// with the services each reaches, the ways start-up ends early, the command
// line, and the registry and preference paths.
#include "viewer/viewer_app.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "common/prefs/preferences.h"
#include "common/utils/feature_switches.h"
#include "common/utils/language_settings.h"
#include "model/scenes/options_manager.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "model/scenes/shadow_info.h"
#include "viewer/tests/AppTestSupport.h"
#include "viewer/view/tests/support/NoticeLog.h"
#include "viewer/view/tool.h"
#include "viewer/view/print_options.h"
#include "viewer/viewer_doc.h"

namespace mirova::viewer {
namespace {

using testing::AppFixture;
using testing::ShellTestView;
using testing::U;
using testing::TestViewerApp;
using utils::mirova_ustring;
namespace fs = std::filesystem;

// The names are compared as text with what InitInstance reports, so they must match it letter for
// letter and in order. StartUntil looks a step up by name, which requires each name to be unique
// in this list.
const std::vector<std::string> kStartSteps = {
    "framework",          "image library",       "interface hooks",   "time locale",
    "unit abbreviations", "controls",            "command line",      "resource library",
    "graphics library",   "web engine",          "analytics",         "rich edit",
    "product preferences", "display scale",      "feature switch report", "requirement report",
    "program preferences", "licence",            "viewer preferences", "recent files",
    "document template",  "shell command",       "graphics check",    "placement",
    "scene tabs",         "focus",               "drag and drop",     "slideshow",
    "usage ping",         "started"};
// What start-up opened early is closed late: the framework, the image library and the resource
// library come first to last in kStartSteps and appear here in the opposite order.
const std::vector<std::string> kExitSteps = {
    "closed event",  "analytics",          "undo suspended",  "exit notification", "model info",
    "online services", "graphics log",     "model statics",   "localisation data", "resource library",
    "process resources", "image library",  "framework"};

// Gives the start-up steps up to and including the named one, for example 18 steps for "licence".
// The name must be in kStartSteps, because the end of the range is taken one past the position
// found.
std::vector<std::string> StartUntil(const std::string& last) {
  const auto end = std::find(kStartSteps.begin(), kStartSteps.end(), last);
  return {kStartSteps.begin(), end + 1};
}

using ViewerAppTest = AppFixture;

// The shadow notices as they were posted.
class ShadowNotices : public IObserver {
 public:
  ShadowNotices() { CNotificationCenter::GetInstance().AddObserver(kShadowNotification, this); }
  ~ShadowNotices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* payload) override {
    const auto* notice = static_cast<const ShadowNotificationPayload*>(payload);
    // The payload is turned into text at once, so nothing depends on how long it lives after the
    // call. Code 6 without settings becomes "6:none".
    seen.push_back(std::to_string(notice->code) + (notice->settings == nullptr ? ":none" : ":settings"));
  }
  std::vector<std::string> seen;
};

TEST_F(ViewerAppTest, StartsAndStopsInOrderReachingEachServiceAtItsStep) {
  // Two neighbouring string literals without a comma between them would silently become one. The
  // fixed counts of 30 and 13 catch that in the lists themselves, before they are compared with
  // the program.
  ASSERT_EQ(kStartSteps.size(), 30u);
  ASSERT_EQ(kExitSteps.size(), 13u);
  mirova::testing::NoticeLog notices({kExitNotification});
  ShadowNotices shadows;
  TestViewerApp& viewer = MakeApp({}, NotingServices());
  viewer.damagedBarState = true;  // swallowed: the default arrangement stays
  ASSERT_TRUE(viewer.InitInstance());
  EXPECT_EQ(Steps(), kStartSteps);
  EXPECT_EQ(shadows.seen, std::vector<std::string>{"6:none"}) << "every shadow rebuilt once the scene tabs are set";
  // Gives the entry directly before the first occurrence of a service call, which is the step or
  // the call it followed. A call that is absent or stands first gives "(missing)". The lambda
  // reads the fixture's list by reference, so it serves for the exit calls too once the list has
  // been cleared.
  const auto after = [&](const std::string& call) {
    const auto at = std::find(calls.begin(), calls.end(), call);
    return at == calls.begin() || at == calls.end() ? std::string("(missing)") : *(at - 1);
  };
  EXPECT_EQ(after("+initializeGraphics"), "graphics library");
  EXPECT_EQ(after("+startWebEngine"), "web engine");
  EXPECT_EQ(after("+configureDpiScaleFactor"), "display scale");
  EXPECT_EQ(after("+runRequirementReport"), "requirement report");
  // The graphics settings are looked at right after the program preferences, well before the later
  // step named "graphics check".
  EXPECT_EQ(after("+checkGraphicsSettings"), "program preferences");
  EXPECT_EQ(after("+promptToAcceptEula"), "licence");
  EXPECT_EQ(after("+sendUsagePing"), "usage ping");
  // Both calls belong to the "usage ping" step, so the second is checked against the first and not
  // against a step name.
  EXPECT_EQ(after("+logLaunchedApplication"), "+sendUsagePing");

  ASSERT_NE(viewer.GetMainWnd(), nullptr);
  EXPECT_TRUE(viewer.GetMainWnd()->IsWindowVisible());
  EXPECT_NE(dynamic_cast<CViewerDoc*>(dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd())->GetActiveDocument()),
            nullptr);
  EXPECT_EQ(GetActiveCDesignView(), dynamic_cast<CDesignView*>(
                                        dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd())->GetActiveView()));
  EXPECT_EQ(viewer.m_pszProfileName, mirova_ustring(u"Viewer")) << "the viewer's own settings after start-up";

  // Cleared so that the calls of start-up do not mix with those of shut-down, which are compared
  // as a complete list.
  calls.clear();
  // Opens the Model Info window so that shut-down has one to destroy; otherwise the null check
  // after ExitInstance would prove nothing.
  viewer.ShowModelInfo(u"");
  ASSERT_NE(viewer.GetModelInfoDlg(), nullptr);
  viewer.ExitInstance();
  EXPECT_EQ(Steps(), kExitSteps);
  EXPECT_EQ(notices.Count(kExitNotification), 1);
  EXPECT_EQ(viewer.GetModelInfoDlg(), nullptr) << "the Model Info window goes at exit";
  EXPECT_EQ(after("+logClosedApplication"), "closed event");
  EXPECT_EQ(after("+destroyLoginManager"), "online services");
  // The login manager, the usage ping and the web engine are taken down in this order within the
  // single step "online services", so each is checked against the one before it.
  EXPECT_EQ(after("+destroyUsagePing"), "+destroyLoginManager");
  EXPECT_EQ(after("+shutdownWebEngine"), "+destroyUsagePing");
  EXPECT_EQ(after("+closeGraphicsLog"), "graphics log");
  // What shut-down released, later tests of this program need again.
  COptionsManager::RegisterStartupPrototypes();
  RegisterPrintOptionsPrototype();
}

TEST_F(ViewerAppTest, StartUpRegistersThePrintOptionsAfterTheKernelsFourAndShutDownReleasesThem) {
  // As in a new process: only the model kernel's own prototypes so far.
  COptionsManager::DestroyPrototypes();
  COptionsManager::RegisterStartupPrototypes();
  TestViewerApp& viewer = MakeApp({}, NotingServices());
  ASSERT_TRUE(viewer.InitInstance());
  const COptionsManager* prototypes = COptionsManager::GetPrototypes();
  ASSERT_NE(prototypes, nullptr);
  std::vector<std::string> names;
  // The providers are listed by index, so the comparison covers their order as well as their
  // number: four from the kernel, then the print options added by start-up.
  for (int i = 0; i < prototypes->GetProviderCount(); ++i) names.push_back(prototypes->GetProviderAt(i)->GetName().ToUtf8());
  EXPECT_EQ(names, (std::vector<std::string>{"UnitsOptions", "NamedOptions", "PageOptions", "SlideshowOptions",
                                             "PrintOptions"}));
  auto* document = dynamic_cast<CViewerDoc*>(dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd())->GetActiveDocument());
  ASSERT_NE(document, nullptr);
  const COptionsProvider* own = document->GetModel().GetOptionsManager()->GetProvider(u"PrintOptions");
  ASSERT_NE(own, nullptr) << "the document's model carries print options of its own";
  // The current print options are the very object held by the open document's model, and that
  // object differs from the shared prototype. Changing them therefore changes this model's own
  // settings.
  EXPECT_EQ(own, CPrintOptions::GetCurrent());
  EXPECT_NE(own, prototypes->GetProvider(u"PrintOptions"));

  // Shut-down destroys the prototypes and the document, so the pointers taken above must not be
  // followed from here on.
  viewer.ExitInstance();
  EXPECT_EQ(COptionsManager::GetPrototypes(), nullptr);
  // Put back for the tests that follow in the same process, in the order start-up uses: the
  // kernel's prototypes first, the print options after them.
  COptionsManager::RegisterStartupPrototypes();
  RegisterPrintOptionsPrototype();
}

TEST_F(ViewerAppTest, StartUpEndsEarly) {
  // Each row spoils one thing and names the last step that must still be reported. The arrange
  // function gets both the services and the fixture, because some rows replace a service and
  // others change files or the view.
  struct Case {
    const char* name;
    std::function<void(StartupServices&, AppFixture&)> arrange;
    const char* lastStep;
  };
  const Case cases[] = {
      {"requirement report cancelled",
       [](StartupServices& s, AppFixture&) { s.runRequirementReport = [] { return mfc::IDCANCEL; }; },
       "requirement report"},
      {"licence refused",
       [](StartupServices& s, AppFixture&) { s.promptToAcceptEula = [](const mirova_ustring&) { return false; }; },
       "licence"},
      {"no licence page", [](StartupServices&, AppFixture& f) { fs::remove(f.ProgramFolder() / "eula.html"); },
       "licence"},
      {"view without OpenGL", [](StartupServices&, AppFixture&) { ShellTestView::failWith = 4; }, "graphics check"},
  };
  // The test framework has already called SetUp once and will call TearDown once more at the end,
  // so each row's own pair runs inside that one. The fixture has to bear these repeated calls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    SetUp();
    StartupServices services = NotingServices();
    // Runs after SetUp, because a row may remove a file that SetUp has written, and before
    // MakeApp, because the services are moved into the application.
    c.arrange(services, *this);
    EXPECT_FALSE(MakeApp({}, std::move(services)).InitInstance());
    // The step that fails is itself in the list, since a step is reported before its outcome is
    // known. A cancelled requirement report leaves 16 steps, a refused licence 18 and a view
    // without OpenGL 23.
    EXPECT_EQ(Steps(), StartUntil(c.lastStep));
    TearDown();
  }
}

TEST_F(ViewerAppTest, MissingLicencePageIsToldAndNothingIsAsked) {
  fs::remove(ProgramFolder() / "eula.html");
  StartupServices services = NotingServices();
  ASSERT_FALSE(MakeApp({}, std::move(services)).InitInstance());
  // Without the page there is nothing to accept, so start-up must end before the prompt is
  // reached.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "+promptToAcceptEula"), 0);
  ASSERT_FALSE(backend.MessageBoxes().empty());
  EXPECT_EQ(backend.MessageBoxes().back().text,
            mirova_ustring(u"Vellomar cannot start due to a error locating the EULA."));
}

// One message, which names why the file could not be read.
TEST_F(ViewerAppTest, AModelOnTheCommandLineThatCannotBeOpenedIsToldWithTheReasonAndTheProgramStartsEmpty) {
  for (const Unreadable& c : UnreadableModels()) {
    SCOPED_TRACE(c.path.string());
    TestViewerApp& viewer = MakeApp({U(c.path)}, NotingServices());
    const size_t before = backend.MessageBoxes().size();
    // A file that cannot be opened does not end start-up: InitInstance succeeds, all 30 steps run,
    // and the frame shows an unnamed document instead.
    ASSERT_TRUE(viewer.InitInstance());
    EXPECT_EQ(Steps(), kStartSteps);
    ASSERT_EQ(backend.MessageBoxes().size(), before + 1);
    EXPECT_EQ(backend.MessageBoxes().back().text.ToUtf8(),
              "Vellomar could not open " + c.path.string() + ".\n\n" + c.reason);
    auto* frame = dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd());
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->IsWindowVisible());
    ASSERT_NE(frame->GetActiveDocument(), nullptr);
    EXPECT_TRUE(frame->GetActiveDocument()->GetPathName().empty());
    EXPECT_EQ(viewer.ExitInstance(), 0);
    // ExitInstance has destroyed the prototypes, and the next round needs them for its own
    // start-up.
    COptionsManager::RegisterStartupPrototypes();
    RegisterPrintOptionsPrototype();
    // The list is cleared for the next file because Steps is compared with the whole of
    // kStartSteps. TearDown followed by SetUp then gives each file a fresh fixture and leaves the
    // last one set up for the framework's own TearDown.
    calls.clear();
    TearDown();
    SetUp();
  }
}

TEST_F(ViewerAppTest, AModelOnTheCommandLineThatIsRefusedIsToldOnce) {
  const fs::path notes = dir / "notes.qdx";
  ASSERT_TRUE(mirova::testing::WriteFile(notes, "just some words\n"));
  TestViewerApp& viewer = MakeApp({U(notes)}, NotingServices());
  const size_t before = backend.MessageBoxes().size();
  ASSERT_TRUE(viewer.InitInstance());
  // The reader has already told the user what it found, so the general message about a file that
  // could not be opened must not follow it.
  ASSERT_EQ(backend.MessageBoxes().size(), before + 1) << "what the reader found, and nothing more";
  EXPECT_EQ(backend.MessageBoxes().back().text.ToUtf8(), "This does not appear to be a Vellomar model!");
  auto* frame = dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd());
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->GetActiveDocument(), nullptr);
  EXPECT_TRUE(frame->GetActiveDocument()->GetPathName().empty());
  EXPECT_EQ(viewer.ExitInstance(), 0);
  COptionsManager::RegisterStartupPrototypes();
  RegisterPrintOptionsPrototype();
}

// Version 0 stands for the viewer's own folder, and any other number gives the 2021 product folder
// whatever its value. The root chooses between shared settings under "config" and private ones
// under "data".
fs::path ProductFolder(const fs::path& root, int version) {
  return version == 0 ? root / "Vellomar" / "Viewer" : root / "Vellomar" / "Vellomar 2021" / "Vellomar";
}

TEST_F(ViewerAppTest, LicenceAnswerIsKeptInTheProductPreferences) {
  const fs::path shared = ProductFolder(dir / "config", 21) / "SharedPreferences.json";
  const fs::path privateFile = ProductFolder(dir / "data", 21) / "PrivatePreferences.json";
  {
    // Accepted: written to the shared file before the preferences switch.
    StartupServices services = NotingServices();
    std::optional<std::string> atSwitch;
    // Replaces the fixture's step trace with a probe that reads the shared file just as "viewer
    // preferences" is reported, the step right after "licence". The optional stays empty if the
    // step is not reached or the file is not there.
    services.traceStep = [&](std::string_view step) {
      if (step == "viewer preferences") atSwitch = mirova::testing::ReadFile(shared);
    };
    ASSERT_TRUE(MakeApp({}, std::move(services)).InitInstance());
    ASSERT_TRUE(atSwitch.has_value());
    EXPECT_NE(atSwitch->find("\"AcceptedEULA\": true"), std::string::npos) << *atSwitch;
    // The application goes first and the preferences after it, so the next start-up has to read
    // the answer back from the file and cannot find it in memory.
    app.reset();
    prefs::Destroy();
  }
  {
    // Accepted once: never asked again.
    calls.clear();
    StartupServices services = NotingServices();
    ASSERT_TRUE(MakeApp({}, std::move(services)).InitInstance());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "+promptToAcceptEula"), 0);
    app.reset();
  }
  // Refused: the private file is left alone when the preferences end.
  fs::remove(shared);
  prefs::Destroy();
  StartupServices services = NotingServices();
  services.promptToAcceptEula = [](const mirova_ustring&) { return false; };
  ASSERT_FALSE(MakeApp({}, std::move(services)).InitInstance());
  {
    // Inside this block values are written at the private level, and after it at the shared level
    // again. One value of each kind is thus waiting when the preferences are destroyed.
    prefs::ShareLevelOverride level(prefs::kPrivate);
    prefs::Get().SetInt(u"Test", u"Value", 7);
  }
  prefs::Get().SetInt(u"Test", u"Shared", 8);
  // Ending the preferences writes the shared file but leaves out the private one, although a
  // private value was set: after a refused licence private settings do not reach the disk.
  prefs::Destroy();
  EXPECT_FALSE(fs::exists(privateFile));
  EXPECT_TRUE(fs::exists(shared));
}

TEST_F(ViewerAppTest, FeatureSwitchReportWithoutRegistryShowsAnEmptyText) {
  fs::create_directories(ProductFolder(dir / "config", 21));
  // The file asks for the report, and it also records the licence as accepted so that start-up
  // goes on without a prompt.
  ASSERT_TRUE(mirova::testing::WriteFile(ProductFolder(dir / "config", 21) / "SharedPreferences.json",
                                         R"({"FSM": {"Display": true}, "Common": {"AcceptedEULA": true}})"));
  StartupServices services = NotingServices();
  // Between the command line, which builds the registry, and the report.
  services.startWebEngine = [] { FeatureSwitches::Reset(); };
  std::vector<std::vector<mirova_ustring>> boxes;
  services.customMessageBox = [&](const mirova_ustring& caption, const mirova_ustring& text,
                                  const mirova_ustring& button) {
    boxes.push_back({caption, text, button});
    return 1;
  };
  ASSERT_TRUE(MakeApp({}, std::move(services)).InitInstance());
  ASSERT_EQ(boxes.size(), 1u);
  // The box still appears when there is no registry to describe: the caption and the button are in
  // place and the text between them is empty.
  EXPECT_EQ(boxes[0], (std::vector<mirova_ustring>{u"FSM", u"", u"OK"}));
}

// Start-up posts the play command and does not run it directly, so the test looks for it among the
// posted messages.
bool PlayPosted(const mfc::RecordingBackend& backend) {
  for (const mfc::MSG& msg : backend.PostedMessages())
    if (msg.message == mfc::WM_COMMAND && msg.wParam == CViewerApp::kPlayCommand) return true;
  return false;
}

TEST_F(ViewerAppTest, CommandLine) {
  const fs::path model = WriteModel("a.qdx", u"from the command line");
  const mirova_ustring modelText = U(model);
  fs::create_directories(dir / "other");
  struct Case {
    const char* name;
    std::vector<mirova_ustring> arguments;
    bool opened;
    bool played;
    const char16_t* slideshowValue;  // null: absent
    const char16_t* language;        // null: none requested
  };
  // An option takes the argument after it as its value. In the first row the path becomes the
  // value of /slideshow and no file is opened, though play is still posted. In the second row
  // nothing follows the option, so its value is "TRUE" and the file opens. Options may start with
  // "/" or "-", and each refused language falls back to en-US.
  const Case cases[] = {
      {"flag then file", {u"/slideshow", modelText}, false, true, modelText.c_str(), nullptr},
      {"file then flag", {modelText, u"/slideshow"}, true, true, u"TRUE", nullptr},
      {"lang without value", {u"/lang"}, false, false, nullptr, u"en-US"},
      {"lang not installed", {u"/lang", u"de"}, false, false, nullptr, u"en-US"},
      {"lang up a folder", {u"-lang", u"../other"}, false, false, nullptr, u"en-US"},
      {"lang of a path", {u"/lang", u"de/../.."}, false, false, nullptr, u"en-US"},
      {"switches asked for", {u"/featureswitch", u"UseSlugRenderer"}, false, false, nullptr, nullptr},
  };
  // Takes the switches that are on without any request as the baseline. The set is copied, since
  // each start-up in the loop builds the registry again. The last row then shows that
  // /featureswitch on the command line changes nothing.
  FeatureSwitches::Initialize(u"");
  const std::set<std::string> buildSwitches = GetFeatureSwitchRegistry()->enabled;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    calls.clear();
    TestViewerApp& viewer = MakeApp(c.arguments, NotingServices());
    ASSERT_TRUE(viewer.InitInstance());
    auto* document = dynamic_cast<CViewerDoc*>(dynamic_cast<mfc::CFrameWnd*>(viewer.GetMainWnd())->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetPathName().empty(), !c.opened);
    EXPECT_EQ(PlayPosted(backend), c.played);
    mirova_ustring value;
    // The lookup itself tells an absent option from a present one, so the value is compared only
    // where the row expects the option.
    EXPECT_EQ(viewer.GetCommandLineInfo().LookupOption(u"slideshow", value), c.slideshowValue != nullptr);
    if (c.slideshowValue != nullptr) {
      EXPECT_EQ(value, mirova_ustring(c.slideshowValue));
    }
    // A row that does not mention a language expects an empty request, which differs from the
    // en-US given for a refused one.
    EXPECT_EQ(utils::LanguageSettings::GetInstance().GetRequestedLanguage(),
              mirova_ustring(c.language != nullptr ? c.language : u""));
    EXPECT_EQ(GetFeatureSwitchRegistry()->enabled, buildSwitches);
    TearDown();
    backend.RunMessageLoop();  // what the windows gone did not take
  }
}

TEST(LanguageTagTest, OnlyInstalledTagsOfTheTwoFormsAreTaken) {
  mirova::testing::TempDir program;
  // Folders for "x1" and "../x" really exist here, so those two are turned down for their form and
  // not because nothing is installed under the name.
  for (const char* tag : {"de", "pt-BR", "x1", "../x"}) fs::create_directories(program / "Resources" / tag);
  fs::create_directories(program / "x");
  const mirova_ustring folder = U(program.path());
  // "fr" has the right form but no folder. "TRUE" is what an option without a value is given. The
  // underscore in "pt_BR" and the accented letter break the form, and "de/.." is refused although
  // it begins with an installed tag.
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"de", u"de"},      {u"pt-BR", u"pt-BR"}, {u"fr", u"en-US"},  {u"TRUE", u"en-US"},
      {u"", u"en-US"},     {u"x1", u"en-US"},    {u"../x", u"en-US"}, {u"de/..", u"en-US"},
      {u"pt_BR", u"en-US"}, {u"d\u00e9", u"en-US"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(AcceptedLanguageTag(value, folder), mirova_ustring(expected)) << mirova_ustring(value).ToUtf8();
  }
}

TEST_F(ViewerAppTest, RegistryAndPreferencePathsOfEachVersion) {
  struct Case {
    int version;
    const char16_t* profile;
  };
  // The product version and the viewer's own version 0 differ in the profile name and in both
  // folders, while the registry key is the same for both.
  for (const Case& c : {Case{21, u"Vellomar 2021"}, Case{0, u"Viewer"}}) {
    SCOPED_TRACE(c.version);
    TestViewerApp viewer({}, U(ProgramFolder()));
    // The preferences must be gone before the paths change, so that the next use loads from this
    // version's folder and not from values already in memory.
    prefs::Destroy();
    const fs::path sharedFolder = ProductFolder(dir / "config", c.version);
    const fs::path privateFolder = ProductFolder(dir / "data", c.version);
    fs::create_directories(sharedFolder);
    // A damaged shared file: the failure goes to the error log when one is kept.
    ASSERT_TRUE(mirova::testing::WriteFile(sharedFolder / "SharedPreferences.json", "{ not json"));
    viewer.SetRegistryAndPreferencePaths(c.version, true);
    EXPECT_EQ(viewer.m_pszRegistryKey, mirova_ustring(u"Vellomar"));
    EXPECT_EQ(viewer.m_pszProfileName, mirova_ustring(c.profile));
    prefs::Get().SetInt(u"Test", u"Shared", 1);
    {
      prefs::ShareLevelOverride level(prefs::kPrivate);
      prefs::Get().SetInt(u"Test", u"Private", 2);
    }
    // The shared file held damaged text. Saving has to replace it with readable settings, which
    // the check for "Shared": 1 confirms.
    prefs::Get().Save();
    EXPECT_TRUE(fs::exists(privateFolder / "PrivatePreferences.json"));
    EXPECT_NE(mirova::testing::ReadFile(sharedFolder / "SharedPreferences.json")->find("\"Shared\": 1"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(privateFolder / "PreferencesErrors.txt"));
    prefs::Destroy();
  }
  // Without the error log nothing is logged.
  fs::remove_all(dir / "data");
  ASSERT_TRUE(mirova::testing::WriteFile(ProductFolder(dir / "config", 0) / "SharedPreferences.json", "{ bad"));
  TestViewerApp viewer({}, U(ProgramFolder()));
  viewer.SetRegistryAndPreferencePaths(0, false);
  // The value does not matter here: reading it makes the preferences load the damaged file, which
  // is the moment at which an error would be logged.
  prefs::Get().GetInt(u"Test", u"Shared", 0);
  EXPECT_FALSE(fs::exists(ProductFolder(dir / "data", 0) / "PreferencesErrors.txt"));
}

}  // namespace
}  // namespace mirova::viewer
