// libfrontkit.so as its host sees it: this program has its own copy of the
// foundation code, whose process-wide objects must stay apart from frontkit's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/internet/pump_messages.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/notification_center.h"
#include "common/utils/system_info.h"
#include "frontkit/analytics.h"
#include "frontkit/application.h"
#include "frontkit/image_export.h"
#include "frontkit/tests/EventServer.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::utils::mirova_ustring;

TEST(FrontkitLibraryTest, DpiScaleIsFrontkitsOwn) {
  mirova::utils::SetDpiScaleFactor(2.0f);
  common::application::ConfigureDpiScaleFactor(1.5f);
  EXPECT_DOUBLE_EQ(Vellomar::ImageExport::DefaultLineScale(), 1.5);
  EXPECT_FLOAT_EQ(mirova::utils::GetDpiScaleFactor(), 2.0f);

  const double screen = static_cast<float>(mirova::utils::GetScreenDpi()) / 96.0f;
  for (float factor : {0.0f, -1.0f}) {
    common::application::ConfigureDpiScaleFactor(factor);
    EXPECT_DOUBLE_EQ(Vellomar::ImageExport::DefaultLineScale(), screen) << factor;
  }
  EXPECT_FLOAT_EQ(mirova::utils::GetDpiScaleFactor(), 2.0f);
}

TEST(FrontkitLibraryTest, HostItemsStartEmpty) {
  EXPECT_EQ(common::application::GetMainNotificationCenter(), nullptr);
  EXPECT_EQ(common::application::GetMainWindowHandle(), nullptr);
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Sign In");
  common::application::SetLocalizer([](const char*) { return mirova_ustring(u"Anmelden"); });
  EXPECT_EQ(common::application::Localize("Sign In").ToUtf8(), "Anmelden");
  common::application::SetLocalizer(nullptr);
  EXPECT_FALSE(LoadFrontkitResourceDll(L"/nonexistent/FrontkitRc"));
}

// Counts what reaches this program's own centre.
class HostObserver : public mirova::IObserver {
 public:
  HostObserver() { CNotificationCenter::GetInstance().AddObserver(kAnalyticsRequestManagerComplete, this); }
  ~HostObserver() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void*) override { ++count; }
  int count = 0;
};

TEST(FrontkitLibraryTest, NotificationCentresStayApart) {
  frontkit::testing::EventServer server;
  mirova::testing::TempDir folder;
  // frontkit's support folder is unset, so it reads the data file from the working directory.
  ASSERT_TRUE(mirova::testing::WriteFile(folder / "Vellomar.dat", "ANALYTICS_SERVER=" + server.Base() + "\n"));
  mirova::testing::ScopedWorkingDirectory workingDirectory(folder.path());

  HostObserver host;
  Analytics analytics;
  server.mode = frontkit::testing::EventServer::Mode::kPause;
  analytics.Log(u"", {{u"event_type", mirova::utils::Variant(u"Test")}});
  ASSERT_EQ(analytics.PendingRequestCount(), 1u);
  // A completion posted here is not frontkit's.
  CNotificationCenter::GetInstance().Post(kAnalyticsRequestManagerComplete, &analytics);
  EXPECT_EQ(analytics.PendingRequestCount(), 1u);
  EXPECT_EQ(host.count, 1);

  // And frontkit's completion does not come here.
  server.Close();
  EXPECT_TRUE(mirova::internet::PumpMessagesWhileWaiting(
      [&] { return analytics.PendingRequestCount() == 0; }, std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(host.count, 1);
  analytics.CleanUp();
}

}  // namespace
