/*
 * Checks how ClientApp answers the engine: the command line switches it adds, the scheme it
 * registers, the pump requests it forwards and the render events it hands to its delegates. Each
 * test builds its own app around a FakeMessagePump and calls the engine-facing methods directly.
 * Results are read back from the fakes or from one log that the delegates share. Delegates sit in
 * a set ordered by address, so the delegate test works out its expected order at run time.
 */
#include "common/webengine/client_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/webengine/engine_command_line.h"
#include "common/webengine/testing/fake_engine.h"
#include "common/webengine/testing/fake_message_pump.h"
#include "testsupport/TestSupport.h"

namespace mirova::webengine::internal {
namespace {

using mirova::testing::ScopedEnvironment;
using mirova::webengine::testing::FakeMessagePump;
using SwitchNames = std::vector<std::string>;

// The names stand in the order in which the app must add them, because the switch lists are
// compared element by element.
const SwitchNames kGpuSwitches{"disable-gpu", "disable-gpu-compositing", "disable-gpu-rasterization",
                           "disable-gpu-vsync"};

// The cases fit a reading of the variable as a leading integer where non-zero turns the GPU off:
// "7x" counts as 7 and "-1" as -1, while "abc", "" and "0" count as zero and an unset variable
// leaves the GPU on.
TEST(ClientAppTest, CommandLineSwitchesInOrder) {
  struct Case {
    const char* disableGpu;  // null: not set
    SwitchNames extra;
    bool gpuOff;
  };
  const Case cases[] = {
      {nullptr, {}, false},   {"", {}, false},     {"0", {"a"}, false},
      {"abc", {}, false},     {"7x", {"a", "b"}, true}, {"-1", {}, true},
  };
  for (const Case& c : cases) {
    // Set before the app exists, so the value is in place whether the constructor or the switch
    // processing reads it.
    ScopedEnvironment gpu("ZR_CEF_DISABLE_GPU", c.disableGpu);
    ClientApp app(std::make_unique<FakeMessagePump>());
    for (const std::string& name : c.extra) app.AddCommandLineSwitch(name);
    EngineCommandLine commandLine;
    app.OnBeforeCommandLineProcessing("renderer", commandLine);

    // The fixed switch comes first, then the added names in the order they were added, then the
    // GPU switches. For "7x" that makes 1 + 2 + 4 = 7 entries.
    SwitchNames expected{"disable-site-isolation-trials"};
    expected.insert(expected.end(), c.extra.begin(), c.extra.end());
    if (c.gpuOff) expected.insert(expected.end(), kGpuSwitches.begin(), kGpuSwitches.end());
    EXPECT_EQ(commandLine.GetSwitches(), expected) << (c.disableGpu ? c.disableGpu : "(unset)");
  }
}

TEST(ClientAppTest, RegistersTheClientSchemeAsLocalAndCorsEnabled) {
  ClientApp app(std::make_unique<FakeMessagePump>());
  std::vector<std::pair<std::string, int32_t>> schemes;
  mirova::webengine::testing::FakeSchemeRegistry registry(schemes);
  app.OnRegisterCustomSchemes(registry);
  // The whole list is compared, so a second scheme or any other option value fails.
  EXPECT_EQ(schemes, (std::vector<std::pair<std::string, int32_t>>{{"client", 18}}));
  EXPECT_TRUE(app.GetCookieableSchemes().empty());
}

TEST(ClientAppTest, PumpRequestsAndDrainReachThePump) {
  auto owned = std::make_unique<FakeMessagePump>(nullptr, [](int) {});
  // Taken before the move: ownership passes to the app, but the pump object stays where it is, so
  // the reference holds as long as the app keeps it.
  FakeMessagePump& pump = *owned;
  ClientApp app(std::move(owned));
  app.OnScheduleMessagePumpWork(17);
  EXPECT_EQ(pump.posted, (std::vector<int64_t>{17}));
  app.DrainMessagePump();
  // Only the "pump" entries are counted; other calls in the list do not matter here.
  EXPECT_EQ(std::count(pump.calls.begin(), pump.calls.end(), "pump"), 10);
}

// Writes each call it gets into a shared log, under its own number.
class LoggingDelegate : public ClientApp::RenderDelegate {
 public:
  // The log is held by reference and must outlive the delegate. A null loadHandler stands for
  // having no answer.
  LoggingDelegate(int number, std::vector<int>& log, bool handlesMessages, ILoadHandler* loadHandler)
      : number_(number), log_(log), handlesMessages_(handlesMessages), loadHandler_(loadHandler) {}

  void OnWebKitInitialized(ClientApp&) override { log_.push_back(number_); }
  void OnBrowserCreated(ClientApp&, IBrowserHost*) override { log_.push_back(number_); }
  void OnContextReleased(ClientApp&, IBrowserHost*, IFrame*, IScriptContext*) override {
    log_.push_back(number_);
  }
  ILoadHandler* GetLoadHandler(ClientApp&) override {
    log_.push_back(number_);
    return loadHandler_;
  }
  // Notes the name before answering, so a delegate that declines still shows that it was asked.
  bool OnProcessMessageReceived(ClientApp&, IBrowserHost*, ProcessId, const ProcessMessage& message) override {
    log_.push_back(number_);
    lastMessage = message.name;
    return handlesMessages_;
  }

  std::string lastMessage;

 private:
  int number_;
  std::vector<int>& log_;
  bool handlesMessages_;
  ILoadHandler* loadHandler_;
};

TEST(ClientAppTest, DelegatesAreCalledInAddressOrderAndFirstAnswerWins) {
  std::vector<int> log;
  // A made-up address that this test only compares and never dereferences.
  auto* loadHandler = reinterpret_cast<ILoadHandler*>(0x10);
  std::vector<std::shared_ptr<LoggingDelegate>> delegates;
  for (int i = 0; i < 4; ++i) {
    // Delegates 2 and 3 answer; the one of them that comes first must win.
    const bool answers = i >= 2;
    delegates.push_back(std::make_shared<LoggingDelegate>(i, log, answers, answers ? loadHandler : nullptr));
  }
  ClientApp app(std::make_unique<FakeMessagePump>());
  app.SetCreateDelegates([&](ClientApp::RenderDelegateSet& set) {
    // Inserted last to first, so a set that kept insertion order would give 3, 2, 1, 0 rather than
    // the address order.
    for (auto it = delegates.rbegin(); it != delegates.rend(); ++it) set.insert(*it);
  });

  // Allocation decides the addresses, so the order differs between runs. If it is 1, 0, 3, 2,
  // events reach all four in that order, while a question stops after 1, 0, 3.
  std::vector<std::shared_ptr<LoggingDelegate>> byAddress = delegates;
  std::sort(byAddress.begin(), byAddress.end(),
            [](const auto& a, const auto& b) { return a.get() < b.get(); });
  std::vector<int> addressOrder;
  for (const auto& d : byAddress) {
    // Turns each sorted pointer back into its delegate's number, which is what the log holds.
    for (int i = 0; i < 4; ++i) {
      if (delegates[i] == d) addressOrder.push_back(i);
    }
  }
  const auto firstAnswering = std::find_if(addressOrder.begin(), addressOrder.end(), [](int i) { return i >= 2; });
  // The search always succeeds, since 2 and 3 are both in the list, so the + 1 stays in range and
  // includes the delegate that answers.
  const std::vector<int> upToFirstAnswer(addressOrder.begin(), firstAnswering + 1);

  // The delegate set must be filled by the time this event is passed on: the log has to hold all
  // four numbers after this one call.
  app.OnWebKitInitialized();
  EXPECT_EQ(log, addressOrder);
  log.clear();
  app.OnBrowserCreated(nullptr);
  app.OnContextReleased(nullptr, nullptr, nullptr);
  // Two events without an answer to wait for, so each walks the whole set.
  std::vector<int> twice = addressOrder;
  twice.insert(twice.end(), addressOrder.begin(), addressOrder.end());
  EXPECT_EQ(log, twice);

  log.clear();
  EXPECT_EQ(app.GetLoadHandler(), loadHandler);
  EXPECT_EQ(log, upToFirstAnswer);

  log.clear();
  EXPECT_TRUE(app.OnProcessMessageReceived(nullptr, nullptr, ProcessId::browser, {"ActionRouter.CallMessage", {}}));
  EXPECT_EQ(log, upToFirstAnswer);
  EXPECT_EQ(delegates[*firstAnswering]->lastMessage, "ActionRouter.CallMessage");
}

TEST(ClientAppTest, WithoutDelegatesNoLoadHandlerAndNoMessageHandled) {
  ClientApp app(std::make_unique<FakeMessagePump>());
  app.OnWebKitInitialized();  // the main process creates none
  EXPECT_TRUE(app.GetRenderDelegates().empty());
  EXPECT_EQ(app.GetLoadHandler(), nullptr);
  EXPECT_FALSE(app.OnProcessMessageReceived(nullptr, nullptr, ProcessId::renderer, {"x", {}}));
}

}  // namespace
}  // namespace mirova::webengine::internal
