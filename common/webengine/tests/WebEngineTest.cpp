#include "common/webengine/web_engine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/utils/app_folders.h"
#include "common/utils/file_logger.h"
#include "common/utils/file_utils.h"
#include "common/webengine/client_app.h"
#include "common/webengine/testing/fake_engine.h"
#include "testsupport/TestSupport.h"

extern char** environ;

namespace mirova::webengine {
namespace {

namespace fs = std::filesystem;
using mirova::testing::ScopedEnvironment;
using mirova::testing::TempDir;
using mirova::utils::mirova_ustring;
using testing::FakeEngine;
using testing::FakeEngineRecord;

std::string U8(const mirova_ustring& text) { return text.ToUtf8(); }

// Every test on its own configuration and temporary folders and a fresh log.
class WebEngineTest : public ::testing::Test {
 protected:
  // Deleting the singleton drops any log an earlier test opened; the next GetInstance call has to
  // supply a new object.
  void SetUp() override { delete mirova::utils::CFileLogger::GetInstance(); }
  void TearDown() override { delete mirova::utils::CFileLogger::GetInstance(); }

  // The factory reads record_ when it runs, not when the engine is built. A test that wants a
  // fresh record must therefore replace record_ before the start. Sleeps are just noted, so a
  // shutdown costs no real time.
  WebEngine MakeEngine(bool startSucceeds = true) {
    return WebEngine([this, startSucceeds] { return std::make_unique<FakeEngine>(record_, startSucceeds); },
                     [this](int ms) { sleeps_.push_back(ms); });
  }
  fs::path CacheFolder() const {
    return config_.path() / "Vellomar" / "Vellomar 2021" / "WebCache-88.0.4324.150";
  }
  // Both a log that was not opened and a file that cannot be read count as empty text, so a test
  // can compare with "" when no line is expected.
  std::string LogText() const {
    const mirova_ustring path = mirova::utils::CFileLogger::GetLogPath();
    return path.empty() ? std::string() : mirova::testing::ReadFile(U8(path)).value_or("");
  }

  // The folders must be declared before the environment members, whose initializers take their
  // paths. Destruction runs the other way round, so the variables go before the folders they name.
  TempDir config_;
  TempDir temp_;
  ScopedEnvironment configHome_{"XDG_CONFIG_HOME", config_.path().c_str()};
  ScopedEnvironment tmpdir_{"TMPDIR", temp_.path().c_str()};
  // Without this, a port set in the shell that runs the tests would reach every engine started
  // here.
  ScopedEnvironment debugPort_{"ZR_CEF_DBG_PORT", nullptr};
  std::shared_ptr<FakeEngineRecord> record_ = std::make_shared<FakeEngineRecord>();
  std::vector<int> sleeps_;
};

TEST_F(WebEngineTest, ProductVersionIsBuiltOnceFromTheFirstName) {
  struct Case {
    const char16_t* name;
    const char* version;
  };
  // An empty name still leaves the space after the version number. Once the version has been read,
  // a later product name changes GetProductName but not the version.
  const Case cases[] = {{u"", "Chrome/88.0.4324.150 "}, {u"Vellomar Viewer", "Chrome/88.0.4324.150 Vellomar Viewer"}};
  for (const Case& c : cases) {
    WebEngine engine = MakeEngine();
    engine.SetProductName(c.name);
    EXPECT_EQ(U8(engine.GetProductVersion()), c.version);
    engine.SetProductName(u"Second");
    EXPECT_EQ(U8(engine.GetProductName()), "Second");
    EXPECT_EQ(U8(engine.GetProductVersion()), c.version);
  }
}

TEST_F(WebEngineTest, StartFillsPathsAndUsesTheDiskCacheWhenLockIsFree) {
  WebEngine engine = MakeEngine();
  engine.Initialize(u"", false);
  ASSERT_TRUE(engine.IsInitialized());
  // The fake copies its settings into the record, which the fixture shares, so they can be
  // inspected after the start.
  const EngineSettings& s = record_->settings;
  const std::string program = U8(mirova::utils::GetModuleFolder());
  EXPECT_EQ(U8(s.browserSubprocessPath), program + "/vellomar_webhelper");
  EXPECT_EQ(U8(s.resourcesDirPath), program + "/cef");
  EXPECT_EQ(U8(s.localesDirPath), program + "/cef/locales");
  EXPECT_EQ(U8(s.extensionFolder), program + "/webextensions");
  EXPECT_EQ(U8(s.productVersion), "Chrome/88.0.4324.150 ");
  EXPECT_TRUE(s.externalMessagePump);
  EXPECT_TRUE(s.commandLineArgsDisabled);

  // The configuration folder is new and empty, so the start itself must have created the cache
  // folder.
  EXPECT_TRUE(fs::is_directory(CacheFolder()));
  EXPECT_EQ(U8(GetWebCacheFolder()), CacheFolder().string());
  EXPECT_TRUE(s.HasDiskCache());
  EXPECT_EQ(U8(s.cachePath), CacheFolder().string());
  EXPECT_EQ(U8(s.userDataPath), CacheFolder().string());
  EXPECT_EQ(U8(s.logFile), (CacheFolder() / "debug.log").string());
  EXPECT_EQ(s.logSeverity, 0);
  EXPECT_FALSE(record_->commandLine.HasSwitch("disable-gpu-shader-disk-cache"));
  EXPECT_TRUE(record_->commandLine.HasSwitch("disable-site-isolation-trials"));
  EXPECT_EQ(record_->schemes.size(), 1u);
  EXPECT_TRUE(record_->contextInitialized);
}

// Starts `flock -x LOCK sleep 30` and waits until the child holds the lock.
class LockHolder {
 public:
  // The lock has to belong to another process, because that is what IsFileLockedByOtherProcess
  // looks for. The wait ends when the lock is seen, or after ten seconds at the latest. If flock
  // cannot be started, pid_ stays 0 and the wait is skipped.
  explicit LockHolder(const fs::path& lock) {
    const std::string path = lock.string();
    const char* argv[] = {"flock", "-x", path.c_str(), "sleep", "30", nullptr};
    // A group of its own, so that flock's child goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means that the child's own process id becomes its group id, which lets the
    // destructor address the group as -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawnp(&pid_, "flock", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawnattr_destroy(&attributes);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pid_ != 0 && !mirova::utils::IsFileLockedByOtherProcess(path.c_str()) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~LockHolder() {
    if (pid_ == 0) return;
    // The sleep started by flock inherits the open lock file, so killing flock alone would leave
    // the lock held until the sleep ends. The negative id reaches both, and waitpid then collects
    // the direct child.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  // Tells just that the child was started; a wait that timed out also gives true, so the test
  // checks the lock itself as well.
  bool holds() const { return pid_ != 0; }

 private:
  pid_t pid_ = 0;
};

TEST_F(WebEngineTest, LockedCacheOrNoDiskCacheRunsWithoutDiskCacheAndLogging) {
  // The first round asks for a disk cache and meets a held lock. The second has no lock, since the
  // holder went with the first round, and asks for no disk cache. Both must end in the same
  // settings.
  for (const bool locked : {true, false}) {
    auto record = std::make_shared<FakeEngineRecord>();
    record_ = record;
    std::unique_ptr<LockHolder> holder;
    if (locked) {
      fs::create_directories(CacheFolder());
      holder = std::make_unique<LockHolder>(CacheFolder() / "LOCK");
      ASSERT_TRUE(holder->holds());
      ASSERT_TRUE(mirova::utils::IsFileLockedByOtherProcess((CacheFolder() / "LOCK").c_str()));
    }
    WebEngine engine = MakeEngine();
    engine.Initialize(u"", /*noDiskCache=*/!locked);
    const EngineSettings& s = record->settings;
    EXPECT_FALSE(s.HasDiskCache()) << locked;
    EXPECT_TRUE(s.userDataPath.empty());
    EXPECT_TRUE(s.logFile.empty());
    EXPECT_EQ(s.logSeverity, 99);
    EXPECT_TRUE(record->commandLine.HasSwitch("disable-gpu-shader-disk-cache"));
    // The switch is also kept on the application object, in addition to the command line of the
    // engine's own process.
    EXPECT_EQ(engine.GetApplication()->GetExtraSwitches(), std::vector<std::string>{"disable-gpu-shader-disk-cache"});
  }
}

// An existing value wins over the process's own id and is also used for the settings, here 4242.
// When the variable is absent, the own id goes into both.
TEST_F(WebEngineTest, ParentProcessVariableIsKeptWhenPresentAndSetWhenAbsent) {
  {
    ScopedEnvironment parent("ZR_CEF_WEBHELPER_PARENT_PID", "4242");
    EngineSettings settings;
    ConfigureWebEnginePaths(settings);
    EXPECT_STREQ(std::getenv("ZR_CEF_WEBHELPER_PARENT_PID"), "4242");
    EXPECT_EQ(settings.parentProcessId, 4242);
  }
  ScopedEnvironment parent("ZR_CEF_WEBHELPER_PARENT_PID", nullptr);
  EngineSettings settings;
  ConfigureWebEnginePaths(settings);
  EXPECT_EQ(std::getenv("ZR_CEF_WEBHELPER_PARENT_PID"), std::to_string(getpid()));
  EXPECT_EQ(settings.parentProcessId, getpid());
}

TEST_F(WebEngineTest, DebugPortOnlyInDebugBuildsWithOneLogLine) {
  struct Case {
    const char* value;
    int port;
  };
  // Leading digits are enough, so "9222abc" gives 9222. Zero, negative numbers, plain text and an
  // empty value all give 0, which means no port.
  const Case cases[] = {{"9222", 9222}, {"9222abc", 9222}, {"0", 0}, {"-1", 0}, {"x", 0}, {"", 0}};
  for (const Case& c : cases) {
    ScopedEnvironment port("ZR_CEF_DBG_PORT", c.value);
    EXPECT_EQ(ReadDebugPortVariable(), c.port) << c.value;

    // Each case gets its own log, opened before the start, so the text read below holds no line
    // from the case before.
    delete mirova::utils::CFileLogger::GetInstance();
    mirova::utils::CFileLogger::GetInstance()->Open(u"webengine");
    record_ = std::make_shared<FakeEngineRecord>();
    WebEngine engine = MakeEngine();
    engine.Initialize(u"", true);
#ifdef NDEBUG
    const int expectedPort = 0;  // a release build never opens the port
#else
    const int expectedPort = c.port;
#endif
    EXPECT_EQ(record_->settings.remoteDebuggingPort, expectedPort) << c.value;
    // The text can name 9222 outright because it is the one positive port in the table.
    EXPECT_EQ(LogText(), expectedPort > 0 ? "CEF remote debugging port set to 9222." : "") << c.value;
  }
}

TEST_F(WebEngineTest, SandboxIsOnExactlyWhenBubblewrapCanBeFound) {
  TempDir bin;
  // The order matters: the script written in the second round stays in the folder. PATH holds this
  // folder alone, so a bubblewrap installed on the machine has no effect.
  for (const bool present : {false, true}) {
    if (present) {
      ASSERT_TRUE(mirova::testing::WriteFile(bin / "bwrap", "#!/bin/sh\n"));
      fs::permissions(bin / "bwrap", fs::perms::owner_all);
    }
    ScopedEnvironment path("PATH", bin.path().c_str());
    EXPECT_EQ(IsBubblewrapInstalled(), present);
    record_ = std::make_shared<FakeEngineRecord>();
    WebEngine engine = MakeEngine();
    engine.Initialize(u"", true);
    EXPECT_EQ(record_->settings.noSandbox, !present);
  }
}

// The probe runs bubblewrap as a page process is started: one that cannot
// make the namespaces (as in many containers) means no page process can run.
TEST(WebProcessProbeTest, PagesRunExactlyWhereBubblewrapStartsItsSandbox) {
  struct Case {
    const char* name;
    const char* script;  // empty: no bubblewrap at all
    bool expected;
  };
  // The second script plays a working bubblewrap. Its loop leaves the last argument in "last" and
  // then runs it, so options are ignored and the program at the end of the command line is started
  // directly.
  const Case cases[] = {
      {"namespaces refused", "#!/bin/sh\necho 'bwrap: No permissions to creating new namespace' >&2\nexit 1\n", false},
      {"sandbox starts", "#!/bin/sh\nfor last; do :; done\nexec \"$last\"\n", true},
      {"no bubblewrap", "", false},
  };
  for (const Case& c : cases) {
    TempDir bin;
    if (*c.script != '\0') {
      ASSERT_TRUE(mirova::testing::WriteFile(bin / "bwrap", c.script));
      fs::permissions(bin / "bwrap", fs::perms::owner_all);
    }
    ScopedEnvironment path("PATH", bin.path().c_str());
    // A value inherited from the shell would switch the sandbox off and hide what the scripts
    // answer.
    ScopedEnvironment sandbox("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", nullptr);
    EXPECT_EQ(CanStartWebProcesses(), c.expected) << c.name;
    // The repeated question must give the same answer, yet the next case changes PATH and expects
    // its own result, so a remembered answer must not outlast that change.
    EXPECT_EQ(CanStartWebProcesses(), c.expected) << c.name << ", asked again";
  }
  // A sandbox the user turned off needs no namespaces.
  TempDir empty;
  // With no bubblewrap on PATH, the true result can come just from the variable below.
  ScopedEnvironment path("PATH", empty.path().c_str());
  ScopedEnvironment sandbox("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1");
  EXPECT_TRUE(CanStartWebProcesses());
}

TEST_F(WebEngineTest, ShutdownOnlyStopsARunningEngineOnce) {
  {
    WebEngine engine = MakeEngine();
    engine.Shutdown();  // before any start
    engine.Initialize(u"", true);
    ASSERT_TRUE(engine.IsInitialized());
    engine.Start(true);  // a second start while running changes nothing
    EXPECT_EQ(record_->startCalls, 1);
    engine.Shutdown();
    EXPECT_EQ(record_->stopCalls, 1);
    EXPECT_EQ(record_->workPasses, 10);  // the drain's passes
    // The drain sleeps 50 ms after each of its ten passes, half a second in total if the sleeps
    // were real.
    EXPECT_EQ(sleeps_, std::vector<int>(10, 50));
    EXPECT_FALSE(engine.IsInitialized());
    // A completed shutdown gives up the application, unlike the failed start further down.
    EXPECT_EQ(engine.GetApplication(), nullptr);
    engine.Shutdown();
    EXPECT_EQ(record_->stopCalls, 1);
  }

  // A failed start keeps its application and leaves nothing to stop.
  record_ = std::make_shared<FakeEngineRecord>();
  WebEngine failing = MakeEngine(/*startSucceeds=*/false);
  failing.Initialize(u"", true);
  EXPECT_FALSE(failing.IsInitialized());
  EXPECT_NE(failing.GetApplication(), nullptr);
  failing.Shutdown();
  EXPECT_EQ(record_->stopCalls, 0);
}

TEST_F(WebEngineTest, AStartPutOffWaitsForItsFirstNeedAndAShutdownDropsIt) {
  {
    WebEngine engine = MakeEngine();
    engine.SetProductName(u"Viewer");
    // This notes the wish and the disk cache choice but starts nothing; the application does not
    // exist yet either.
    engine.StartWhenNeeded(true);
    EXPECT_TRUE(engine.IsStartPending());
    EXPECT_EQ(record_->startCalls, 0);
    EXPECT_EQ(engine.GetApplication(), nullptr);
    // The first call performs the start that was put off and returns whether the engine runs. The
    // second finds it running and leaves the start count at 1.
    EXPECT_TRUE(engine.EnsureStarted());
    EXPECT_EQ(record_->startCalls, 1);
    EXPECT_FALSE(record_->settings.HasDiskCache());  // the start's own settings
    EXPECT_TRUE(engine.EnsureStarted());
    EXPECT_EQ(record_->startCalls, 1);
    EXPECT_FALSE(engine.IsStartPending());
    engine.StartWhenNeeded(true);  // running: nothing to put off
    EXPECT_FALSE(engine.IsStartPending());
    engine.Shutdown();
    EXPECT_EQ(record_->stopCalls, 1);
  }

  // Shut down before anything needed it: it never starts.
  record_ = std::make_shared<FakeEngineRecord>();
  WebEngine unused = MakeEngine();
  unused.StartWhenNeeded(false);
  unused.Shutdown();
  EXPECT_FALSE(unused.IsStartPending());
  // The shutdown dropped the pending start, so there is nothing left to run and the answer is
  // false.
  EXPECT_FALSE(unused.EnsureStarted());
  EXPECT_EQ(record_->startCalls, 0);
  EXPECT_EQ(record_->stopCalls, 0);
}

TEST_F(WebEngineTest, DevToolsResourcesMustBeARegularFileBesideTheProgram) {
  // This folder lies beside the test program and not in a temporary folder, so it is removed
  // before the checks and again after them.
  const fs::path cef = fs::path(mirova::utils::GetModuleFolder().ToUtf8()) / "cef";
  const fs::path pak = cef / "devtools_resources.pak";
  fs::remove_all(cef);
  EXPECT_FALSE(HasDevToolsResources());
  // A directory takes the name of the resource file here, which shows that mere existence is not
  // enough.
  fs::create_directories(pak);
  EXPECT_FALSE(HasDevToolsResources());
  fs::remove(pak);
  ASSERT_TRUE(mirova::testing::WriteFile(pak, "pak"));
  EXPECT_TRUE(HasDevToolsResources());
  fs::remove_all(cef);
}

}  // namespace
}  // namespace mirova::webengine
