/*
 * Checks the two groups of analytics properties the viewer reports, by position, type and text.
 * One test calls AddCommonAnalyticsProperties repeatedly in one process, where the first call
 * fixes the session id that later calls are measured against. The other builds the installation
 * properties from a temporary home and compares them with the shared usage-ping parameter map,
 * since their values depend on the machine. Both read that process-wide map, and the first also
 * writes its cid entry.
 */
#include "viewer/app/usage_properties.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/analytics/usage_ping.h"
#include "common/prefs/preferences.h"
#include "common/utils/dpi_scale.h"
#include "platform/display.h"
#include "testsupport/TestSupport.h"

namespace mirova::viewer {
namespace {

struct Entry {
  const char* name;
  utils::Variant::Type type;
};

// A size mismatch ends this helper but not the calling test, as ASSERT returns from the function
// it stands in. The loop therefore never indexes past the end of properties.
void ExpectEntries(const AnalyticsPropertyVector& properties, std::initializer_list<Entry> expected) {
  ASSERT_EQ(properties.size(), expected.size());
  size_t i = 0;
  for (const Entry& entry : expected) {
    EXPECT_EQ(properties[i].first.ToUtf8(), entry.name);
    EXPECT_EQ(properties[i].second.GetType(), entry.type) << entry.name;
    ++i;
  }
}

// An index past the end throws from at(), where operator[] would read outside the vector.
std::string Text(const AnalyticsPropertyVector& properties, size_t index) {
  return properties.at(index).second.GetString().ToUtf8();
}

// The remembered ids are set once per process: the whole run of events is one test.
TEST(UsagePropertiesTest, TheFirstEventFixesTheDeviceAndSession) {
  // A reference to the shared map: writing cid here changes what the next call under test reads.
  analytics::WStringMap& parameters = analytics::GetUsagePingParameterMap();
  parameters[u"cid"] = u"";
  AnalyticsPropertyVector first;
  AddCommonAnalyticsProperties(first, 5.0);
  ExpectEntries(first, {{"device_id", utils::Variant::kString},
                        {"app_name", utils::Variant::kString},
                        {"session_id", utils::Variant::kDouble},
                        {"api_version", utils::Variant::kString}});
  // With an empty cid the device id becomes a diagnostic text: its second field is the current
  // cid, the fourth the session passed in and the fifth the session remembered from the first
  // call.
  EXPECT_EQ(Text(first, 0), "invalid;;;5.000000;5.000000");
  EXPECT_EQ(Text(first, 1), "viewer-desktop");
  EXPECT_EQ(first[2].second.AsDouble(), 5.0);
  EXPECT_EQ(Text(first, 3), "v2");

  struct Case {
    const char16_t* deviceId;
    double sessionId;
    const char* expectedDevice;
    double expectedSession;
  };
  // The plain id comes back when cid is filled and the session equals the remembered 5.0. A
  // session of 7.5 shows up in the text while session_id stays 5.0. NAN compares unequal to
  // everything, so it takes the same path.
  const Case cases[] = {
      {u"abc", 5.0, "abc", 5.0},
      {u"abc", 7.5, "invalid;abc;;7.500000;5.000000", 5.0},
      {u"abc", NAN, "invalid;abc;;nan;5.000000", 5.0},
      {u"", 5.0, "invalid;;;5.000000;5.000000", 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectedDevice);
    parameters[u"cid"] = c.deviceId;
    // One entry is there beforehand, so the four new ones must be appended: the size is 5, the
    // device id sits at 1 and the session at 3.
    AnalyticsPropertyVector properties = {{u"before", utils::Variant(1)}};
    AddCommonAnalyticsProperties(properties, c.sessionId);
    ASSERT_EQ(properties.size(), 5u);
    EXPECT_EQ(Text(properties, 1), c.expectedDevice);
    EXPECT_EQ(properties[3].second.AsDouble(), c.expectedSession);
  }
}

TEST(UsagePropertiesTest, InstallationPropertiesInOrder) {
  testing::TempDir dir;
  testing::ScopedEnvironment home("HOME", dir.path().c_str());
  testing::ScopedEnvironment data("XDG_DATA_HOME", (dir / "data").c_str());
  testing::ScopedEnvironment config("XDG_CONFIG_HOME", (dir / "config").c_str());
  prefs::SetPaths(mirova_ustring((dir / "Private.json").string()), mirova_ustring((dir / "Shared.json").string()),
                  u"");
  utils::SetDpiScaleFactor(1.5f);

  AnalyticsPropertyVector properties;
  // Nothing creates the no-dmi path, so manufacturer and model fall back to *UNKNOWN*.
  BuildCommonAnalyticsProperties(properties, mirova_ustring((dir / "no-dmi").string()));
  ExpectEntries(properties, {{"app_version", utils::Variant::kString},
                             {"platform", utils::Variant::kString},
                             {"os_version", utils::Variant::kString},
                             {"device_manufacturer", utils::Variant::kString},
                             {"device_model", utils::Variant::kString},
                             {"lang", utils::Variant::kString},
                             {"host_lang", utils::Variant::kString},
                             {"display", utils::Variant::kString},
                             {"dpi_scale_factor", utils::Variant::kFloat}});
  const analytics::WStringMap& parameters = analytics::GetUsagePingParameterMap();
  EXPECT_EQ(properties[0].second.GetString(), parameters.FindOrEmpty(u"cv"));
  EXPECT_FALSE(parameters.FindOrEmpty(u"cv").empty());
  EXPECT_EQ(Text(properties, 1), "desktop");
  EXPECT_EQ(properties[2].second.GetString(), parameters.FindOrEmpty(u"osv"));
  EXPECT_EQ(Text(properties, 3), "*UNKNOWN*");
  EXPECT_EQ(Text(properties, 4), "*UNKNOWN*");
  EXPECT_EQ(properties[5].second.GetString(), parameters.FindOrEmpty(u"zrhl"));
  EXPECT_EQ(properties[6].second.GetString(), parameters.FindOrEmpty(u"hl"));
  int width = -1;
  int height = -1;
  platform::PrimaryMonitorSize(width, height);  // 0 and 0 without a display
  EXPECT_EQ(Text(properties, 7), std::to_string(width) + "x" + std::to_string(height));
  EXPECT_EQ(properties[8].second.AsFloat(), 1.5f);

  // Saving is off just while the preferences are destroyed. The flags and paths are process-wide,
  // so both are put back and no later test keeps a path into the temporary directory.
  prefs::SetSavePrefsFlag(false, false);
  prefs::Destroy();
  prefs::SetSavePrefsFlag(true, true);
  prefs::SetPaths(u"", u"", u"");
}

}  // namespace
}  // namespace mirova::viewer
