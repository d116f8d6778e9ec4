#include "common/analytics/usage_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/analytics.h"
#include "common/utils/json_document.h"
#include "platform/display.h"
#include "testsupport/TestSupport.h"

namespace mirova::analytics {
namespace {

using utils::Variant;

struct LoggedEvent {
  mirova_ustring name;
  AnalyticsPropertyVector document;
};

class RecordingSink final : public utils::IAnalytics {
 public:
  void Log(const mirova_ustring& eventType, const AnalyticsPropertyVector& properties) override {
    events.push_back({eventType, properties});
  }
  std::vector<LoggedEvent> events;
};

// Fixed common keys and installation properties, so documents compare whole.
class FakeCommonProperties final : public ICommonAnalyticsProperties {
 public:
  void AddCommonAnalyticsProperties(AnalyticsPropertyVector& out, double startTime) override {
    startTimes.push_back(startTime);
    out.emplace_back(u"device_id", u"0a1b2c3d-0001-00ff-8899-aabbccddeeff");
    out.emplace_back(u"app_name", u"viewer-desktop");
    out.emplace_back(u"session_id", 1765710000000.0);
    if (apiVersion) out.emplace_back(u"api_version", *apiVersion);
  }
  AnalyticsPropertyVector BuildCommonAnalyticsProperties() override {
    ++builds;
    return {{u"app_version", u"p21.1.332"},  {u"platform", u"desktop"},
            {u"os_version", u"10.0"},        {u"device_manufacturer", u"Framework"},
            {u"device_model", u"Laptop 13"}, {u"lang", u"de"},
            {u"host_lang", u"fr"},           {u"display", u"1280x1024"},
            {u"dpi_scale_factor", 1.25f}};
  }
  mirova_ustring GetAnalyticsAppName() override { return appName; }

  std::optional<Variant> apiVersion = Variant(u"v2");
  mirova_ustring appName = u"viewer-desktop";
  std::vector<double> startTimes;
  int builds = 0;
};

void ToJson(const AnalyticsPropertyVector& pairs, utils::JsonValue& object, utils::JsonDocument& document) {
  object.SetObject();
  for (const auto& [key, value] : pairs) {
    utils::JsonValue member = document.CreateValue();
    if (value.GetType() == Variant::kKeyValuePairs) {
      ToJson(value.GetKeyValuePairs(), member, document);
    } else {
      member.SetVariant(value);
    }
    object.AddMember(key, member);
  }
}

std::string DocumentText(const AnalyticsPropertyVector& pairs) {
  utils::JsonDocument::Ptr document(utils::JsonDocument::Create());
  ToJson(pairs, document->GetRoot(), *document);
  mirova_ustring text;
  document->ToPrettyString(text);
  return text.ToUtf8() + "\n";
}

// tests/golden/<name>.json; MIROVA_UPDATE_GOLDEN=1 writes it instead.
std::string GoldenPath(const std::string& name) {
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  return std::string(source ? source : ".") + "/common/analytics/tests/golden/" + name + ".json";
}

ModelStatistics SampleStatistics(bool definitions) {
  ModelStatistics s;
  s.hasDefinitionCounts = definitions;
  s.edges = 1;
  s.faces = 2;
  s.componentInstances = 3;
  s.guides = 4;
  s.guidePoints = 5;
  s.groups = 6;
  s.images = 7;
  s.polylines3d = 8;
  s.sectionPlanes = 9;
  s.dimensions = 10;
  s.texts = 11;
  s.classificationTypes = 12;
  s.classifiedEntities = 13;
  s.configurableComponentInstances = 14;
  s.componentDefinitions = 15;
  s.layers = 16;
  s.materials = 17;
  s.styles = 18;
  s.configurableComponentDefinitions = 19;
  s.layerFolders = 20;
  s.scenes = 21;
  s.units = "Millimeters";
  s.fileVersion = "21.1.332";
  return s;
}

std::vector<std::string> Keys(const AnalyticsPropertyVector& pairs) {
  std::vector<std::string> keys;
  for (const auto& pair : pairs) keys.push_back(pair.first.ToUtf8());
  return keys;
}

const AnalyticsPropertyVector& EventProperties(const LoggedEvent& event) {
  return event.document.back().second.GetKeyValuePairs();
}

class UsageEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    utils::SetAnalytics(&sink_);
    SetCommonAnalyticsProperties(&common_);
  }
  void TearDown() override {
    utils::ClearAnalytics();
    SetCommonAnalyticsProperties(nullptr);
  }

  RecordingSink sink_;
  FakeCommonProperties common_;
};

TEST_F(UsageEventsTest, DocumentsMatchTheirGoldenFiles) {
  const ModelStatistics statistics = SampleStatistics(true);
  ExtensionInfo extension{"com.example.tool", "Tool \xC3\xA9", "1.2.3", 1};
  struct Case {
    const char* golden;
    const char16_t* event;
    std::function<void()> log;
  };
  const Case cases[] = {
      {"closed_application", u"Closed Application", [] { LogClosedApplication(); }},
      // GL texts stay out while the application is "viewer-desktop".
      {"launched_application", u"Launched Application", [] { LogLaunchedApplication(u"gpu", u"vendor", u"4.5"); }},
      {"logged_out", u"Logged Out", [] { LogLoggedOut(u"user-42"); }},
      {"saved_model", u"Saved File", [&] { LogSavedModel(".QDX", 1200, &statistics); }},
      {"installed_extension", u"Installed Extension", [&] { LogInstalledExtension(extension); }},
  };
  const bool update = std::getenv("MIROVA_UPDATE_GOLDEN") != nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    sink_.events.clear();
    c.log();
    ASSERT_EQ(sink_.events.size(), 1u);
    const LoggedEvent& event = sink_.events[0];
    EXPECT_EQ(event.name, c.event);
    const std::string text = DocumentText(event.document);
    if (update) {
      ASSERT_TRUE(testing::WriteFile(GoldenPath(c.golden), text));
    } else {
      EXPECT_EQ(text, testing::ReadFile(GoldenPath(c.golden)).value_or("(no golden file)"));
    }
  }
  EXPECT_EQ(common_.builds, 1);
  // Every document carries the run's start time.
  ASSERT_EQ(common_.startTimes.size(), std::size(cases));
  for (double time : common_.startTimes) EXPECT_EQ(time, GetRunStartTime());
}

TEST_F(UsageEventsTest, RunStartTimeIsWholeMillisecondsOfThisRun) {
  const double start = GetRunStartTime();
  // Read as the start was: time() is a coarse clock that may still show the
  // second before the one the start was taken in.
  const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
  EXPECT_EQ(start, static_cast<double>(static_cast<long long>(start)));
  EXPECT_LE(start, now + 1000.0);
  EXPECT_GT(start, now - 24 * 3600 * 1000.0);
}

TEST_F(UsageEventsTest, LaunchCarriesGlTextsOnlyForAnotherApplicationWithAllThree) {
  struct Case {
    const char16_t* appName;
    const char16_t* vendor;
    bool expectGl;
  };
  const Case cases[] = {
      {u"viewer-desktop", u"vendor", false},
      {u"other-app", u"vendor", true},
      {u"other-app", u"", false},
  };
  for (const Case& c : cases) {
    common_.appName = c.appName;
    sink_.events.clear();
    LogLaunchedApplication(u"gpu", c.vendor, u"4.5");
    ASSERT_EQ(sink_.events.size(), 1u);
    const std::vector<std::string> keys = Keys(EventProperties(sink_.events[0]));
    ASSERT_EQ(keys.size(), c.expectGl ? 13u : 10u);
    EXPECT_EQ(keys[9], "os_name");
    if (c.expectGl) {
      EXPECT_EQ(keys[12], "gl_version");
    }
  }
}

TEST_F(UsageEventsTest, StatisticsFollowTheRecordAndTheVersionGate) {
  const ModelStatistics plain = SampleStatistics(false);
  const ModelStatistics full = SampleStatistics(true);
  EXPECT_EQ(MakeModelStatisticsProperties(&plain).size(), 14u);
  EXPECT_EQ(MakeModelAndSceneStatisticsProperties(&plain).size(), 15u);
  EXPECT_EQ(MakeModelStatisticsProperties(&full).size(), 20u);
  const AnalyticsPropertyVector withScenes = MakeModelAndSceneStatisticsProperties(&full);
  EXPECT_EQ(Keys(withScenes),
            (std::vector<std::string>{"edges", "faces", "component_instances", "guides", "guide_points", "groups",
                                      "images", "3d_polylines", "section_planes", "dimensions", "text",
                                      "classification_types", "classified_entities",
                                      "configurable_component_instances", "component_definitions",
                                      "configurable_component_definitions", "layers", "materials", "styles",
                                      "layer_folders", "scenes"}));
  // Values in the order of their keys, each a 32-bit integer.
  const int expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 19, 16, 17, 18, 20, 21};
  for (size_t i = 0; i < withScenes.size(); ++i) {
    EXPECT_EQ(withScenes[i].second.GetType(), Variant::kInt32) << i;
    EXPECT_EQ(withScenes[i].second.AsInt32(), expected[i]) << i;
  }
  EXPECT_TRUE(MakeModelStatisticsProperties(nullptr).empty());
  EXPECT_TRUE(MakeModelAndSceneStatisticsProperties(nullptr).empty());

  struct Case {
    const char* name;
    std::function<void()> log;
    size_t withGate;  // event properties when the gate passes
    size_t withoutGate;
  };
  const Case cases[] = {
      {"exported", [&] { LogExportedFile(".skp", 1, &plain); }, 17, 2},
      {"exported without a record", [&] { LogExportedFile(".skp", 1, nullptr); }, 2, 2},
      {"imported", [&] { LogImportedFile(".dae", 1, &full); }, 22, 2},
      {"opened", [&] { LogOpenedModel(".qdx", 1, "local", &plain); }, 18, 3},
      {"sent", [&] { LogSentFileToPagrim(1, &plain); }, 17, 2},
      {"saved model", [&] { LogSavedModel(".qdx", 1, &plain); }, 19, 4},
  };
  for (const std::optional<Variant>& api : {std::optional<Variant>(u"v2"), std::optional<Variant>()}) {
    common_.apiVersion = api;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      sink_.events.clear();
      c.log();
      ASSERT_EQ(sink_.events.size(), 1u);
      EXPECT_EQ(EventProperties(sink_.events[0]).size(), api ? c.withGate : c.withoutGate);
    }
  }
}

TEST(UsageEventPropertiesTest, FilePropertiesAndVersionGate) {
  struct FileCase {
    const char* extension;
    const char16_t* type;
  };
  const FileCase files[] = {{".QDX", u"qdx"}, {"..Qdx", u"qdx"}, {"", u""}, {"...", u""}, {"tar.GZ", u"tar.gz"}};
  for (const FileCase& c : files) {
    const AnalyticsPropertyVector properties = MakeFileProperties(c.extension, 1200);
    ASSERT_EQ(Keys(properties), (std::vector<std::string>{"file_type", "file_size"}));
    EXPECT_EQ(properties[0].second.GetString(), c.type) << c.extension;
    EXPECT_EQ(properties[1].second.GetType(), Variant::kInt32);
    EXPECT_EQ(properties[1].second.AsInt32(), 1200);
  }

  struct GateCase {
    const char* name;
    std::optional<Variant> apiVersion;
    const char16_t* required;
    bool expected;
  };
  const GateCase gates[] = {
      {"v3 on v2", Variant(u"v2"), u"v3", false}, {"v1 on v2", Variant(u"v2"), u"v1", true},
      {"v2 on v2", Variant(u"v2"), u"v2", true},  {"numeric version", Variant(2), u"v2", false},
      {"none", std::nullopt, u"v1", false},       {"unreadable", Variant(u"vx"), u"v0", true},
      {"vv3 on 3", Variant(u"3"), u"vv3", true},
  };
  for (const GateCase& c : gates) {
    AnalyticsPropertyVector document = {{u"app_name", u"viewer-desktop"}};
    if (c.apiVersion) {
      document.emplace_back(u"api_version", *c.apiVersion);
      document.emplace_back(u"api_version", u"v9");  // only the first counts
    }
    EXPECT_EQ(IsApiVersionAtLeast(document, c.required), c.expected) << c.name;
  }

  EXPECT_EQ(GetAnalyticsEventTypeName(kClosedApplication), u"Closed Application");
  EXPECT_EQ(GetAnalyticsEventTypeName(kOpenedModel), u"Opened Model - Native");
  EXPECT_EQ(GetAnalyticsEventTypeName(kSavedFile), u"Saved File");
  EXPECT_EQ(GetAnalyticsEventTypeName(kAnalyticsEventTypeCount), u"");
  EXPECT_EQ(GetAnalyticsEventTypeName(static_cast<AnalyticsEventType>(-1)), u"");
}

TEST(UsageEventPropertiesTest, BuildersRunWithoutSinkOrSource) {
  // Nothing registered: every builder still runs and nothing is kept.
  LogLaunchedApplication();
  LogClosedApplication();
  LogUserInteraction("toolbar");
  LogLoggedIn();
  LogSavedModel(".qdx", 1, nullptr);
  LogSavedDocument(".layout", 1, {});
  LogStartedArSession(".qdx");
  LogUninstalledExtension({});
  EXPECT_EQ(GetAnalyticsAppName(), u"viewer-desktop");
}

class PrimaryMonitorOnly final : public platform::DisplayBackend {
 public:
  int ScreenDpi() override { return 96; }
  int WindowDpi(void*) override { return 96; }
  void* MonitorAtPoint(int, int) override { return nullptr; }
  int MonitorCount() override { return 2; }
  void VirtualScreenSize(int& width, int& height) override { width = 4480, height = 1440; }
  void PrimaryMonitorSize(int& width, int& height) override { width = 2560, height = 1440; }
  bool WindowBackgroundColor(std::uint32_t&) override { return false; }
  bool WindowTextColor(std::uint32_t&) override { return false; }
  void* CursorFromPixbuf(void*, int, int) override { return nullptr; }
};

TEST(UsageEventPropertiesTest, DisplaySizeIsThePrimaryScreenInPixels) {
  EXPECT_EQ(GetDisplaySizeText(), u"0x0");  // no display
  PrimaryMonitorOnly display;
  platform::SetDisplayBackend(&display);
  EXPECT_EQ(GetDisplaySizeText(), u"2560x1440");
  platform::SetDisplayBackend(nullptr);
}

}  // namespace
}  // namespace mirova::analytics
