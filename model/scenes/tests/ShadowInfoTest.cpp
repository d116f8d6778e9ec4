/*
 * Checks the shadow settings: the place, clock time, zone and north direction a user sets, the sun
 * direction, sunrise and sunset derived from them, and the notification that a change posts.
 * Values are driven through setters, named keys, copies and archive records, and the derived sun
 * fields are compared with another object or with PyEphem. The time zone of the process, the
 * version map, the validity log and the notification center are shared state, so helpers and tests
 * set them up and put them back around each use. Order matters in many tests: setting a location
 * also sets an estimated zone, and a zone change can move the time into daylight.
 */
#include "model/scenes/shadow_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "model/core/validity_check.h"
#include "model/scenes/tests/scoped_time_zone.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"

using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

namespace {

// Every "ShadowNotification" posted while it lives.
class RecordingObserver : public mirova::IObserver {
 public:
  // The center is given a pointer to this object, so the destructor must take it out again before
  // the object goes away.
  RecordingObserver() { CNotificationCenter::GetInstance().AddObserver(kShadowNotification, this); }
  ~RecordingObserver() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  void OnNotification(const char*, void* data) override {
    // The cast holds because the observer is registered for this one notification name, whose data
    // is this payload.
    const auto* payload = static_cast<ShadowNotificationPayload*>(data);
    codes.push_back(payload->code);
    senders.push_back(payload->settings);
  }
  // Both lists grow together, so entry i of each belongs to the same notification. The senders are
  // only compared by address.
  std::vector<int32_t> codes;
  std::vector<CShadowInfo*> senders;
};

// Drops the date, so clock times of different days can be compared; 13:30:00 gives 48600.
int64_t SecondOfDay(CLocalTime t) { return t.GetHour() * 3600 + t.GetMinute() * 60 + t.GetSecond(); }

// Two digits make one byte, so "2a" gives 42; a single digit left at the end is dropped.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Reads a record's own fields (no entity part) at the given class version.
void ReadRecord(CShadowInfo& info, const std::string& bytes, int version) {
  // Serialize learns the class version from the current version map, which is global, so it has to
  // be in place before Load runs.
  auto* map = new CVersionMap;
  map->AddEntry("CShadowInfo", version);
  map->AddEntry("CEntity", 0);
  SetCurrentVersionMap(map);
  // The map must also be cleared when the read throws, as it does for a cut record; otherwise
  // later loads would still see the old version.
  try {
    Load(bytes, [&](CArchive& archive) { info.Serialize(archive); });
  } catch (...) {
    SetCurrentVersionMap(nullptr);
    throw;
  }
  SetCurrentVersionMap(nullptr);
}

}  // namespace

// A new object shows 21 June 13:30 of the current year at the default place,
// whatever the computer's zone, with the sun up between sunrise and sunset.
TEST(ShadowInfoTest, DefaultsDoNotDependOnTheComputerZone) {
  // One zone without an offset, one with daylight saving and one with a half-hour offset.
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    // Must come before the settings object, so that its constructor already runs in this zone.
    ScopedTimeZone scoped(zone);
    CShadowInfo info;
    const CLocalTime t = info.GetShadowTime();
    EXPECT_EQ(t.GetMonth(), 6);
    EXPECT_EQ(t.GetDay(), 21);
    EXPECT_EQ(t.GetHour(), 13);
    EXPECT_EQ(t.GetMinute(), 30);
    EXPECT_EQ(t.GetSecond(), 0);
    EXPECT_EQ(t.GetYear(), CLocalTime::DefaultShadowTime().GetYear());
    EXPECT_TRUE(info.GetCity() == mirova_ustring(kShadowDefaultLocation.city));
    EXPECT_EQ(info.GetLongitude(), kShadowDefaultLocation.longitude);
    EXPECT_EQ(info.GetTZOffset(), kShadowDefaultLocation.tzOffset);
    EXPECT_EQ(info.GetLight(), 80);
    EXPECT_EQ(info.GetDark(), 20);
    EXPECT_TRUE(info.GetDisplayOnAllFaces());
    EXPECT_TRUE(info.GetDisplayOnGroundPlane());
    EXPECT_FALSE(info.GetDisplayShadows());
    // For a unit vector, z above 0.5 means the sun stands more than 30 degrees above the horizon.
    EXPECT_GT(info.GetSunDirection().z, 0.5);
    EXPECT_LT(info.GetSunRise(), t);
    EXPECT_GT(info.GetSunSet(), t);
    EXPECT_EQ(info.GetSunRise().GetDay(), 21);
    EXPECT_EQ(info.GetType(), 32);
    EXPECT_FALSE(info.TakesPersistentId());
  }
}

// Each setter posts its code once with the settings as payload; setting the
// same value again is silent, except for the setters that always post.
TEST(ShadowInfoTest, SettersPostTheirCodesOnlyOnChange) {
  using Setter = std::function<void(CShadowInfo&)>;
  // The code is the one expected from the first call; postsWhenUnchanged marks the setters that
  // post again for the same value.
  struct Case {
    const char* name;
    Setter set;
    int32_t code;
    bool postsWhenUnchanged;
  };
  // Time, daylight saving and zone share code 0, the two intensities share 2, the place setters 3
  // and the north setters 4. SetLocation changes the zone as well, yet posts 3 alone and not an
  // extra 0. The values differ from those of a new object, since otherwise the first call of a
  // silent setter would post nothing.
  const Case cases[] = {
      {"time", [](CShadowInfo& s) { s.SetShadowTime(CLocalTime(2020, 3, 1, 9, 0, 0)); }, 0, false},
      {"time_t", [](CShadowInfo& s) { s.SetShadowTimeT(1000000000); }, 0, false},
      {"daylight", [](CShadowInfo& s) { s.SetDaylightSavings(true); }, 0, false},
      {"zone", [](CShadowInfo& s) { s.SetTZOffset(-6); }, 0, false},
      {"zone index", [](CShadowInfo& s) { s.SetTimeZoneIndex(8); }, 0, false},
      {"display", [](CShadowInfo& s) { s.SetDisplayShadows(true); }, 1, false},
      {"light", [](CShadowInfo& s) { s.SetLight(100); }, 2, false},
      {"dark", [](CShadowInfo& s) { s.SetDark(0); }, 2, false},
      {"latitude", [](CShadowInfo& s) { s.SetLatitude(10); }, 3, true},
      {"longitude", [](CShadowInfo& s) { s.SetLongitude(10); }, 3, true},
      {"location", [](CShadowInfo& s) { s.SetLocation(u"France", u"Paris", 2.35, 48.86); }, 3, false},
      {"north", [](CShadowInfo& s) { s.SetNorthDirection(CUnitVector3d(1, 0, 0)); }, 4, false},
      {"north angle", [](CShadowInfo& s) { s.SetNorthAngle(45); }, 4, false},
      {"display north", [](CShadowInfo& s) { s.SetDisplayNorth(true); }, 5, false},
      {"sun for all", [](CShadowInfo& s) { s.SetUseSunForAllShading(false); }, 7, true},
      {"edges", [](CShadowInfo& s) { s.SetEdgesCastShadows(true); }, 8, false},
      {"ground", [](CShadowInfo& s) { s.SetDisplayOnGroundPlane(false); }, 9, false},
      {"all faces", [](CShadowInfo& s) { s.SetDisplayOnAllFaces(false); }, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case keeps one setter's change from hiding another's. The observer
    // comes second, so it hears only what the setter posts.
    CShadowInfo info;
    RecordingObserver observer;
    c.set(info);
    // Stops the test on a mismatch, because the next line indexes the first sender.
    ASSERT_EQ(observer.codes, std::vector<int32_t>{c.code});
    EXPECT_EQ(observer.senders[0], &info);
    c.set(info);
    EXPECT_EQ(observer.codes.size(), c.postsWhenUnchanged ? 2u : 1u);
  }
}

TEST(ShadowInfoTest, IntensitiesOutsideZeroToHundredAreIgnored) {
  CShadowInfo info;
  RecordingObserver observer;
  // 101 and -1 lie just outside the range. They are ignored and not clamped: the values stay at 80
  // and 20, and nothing is posted.
  info.SetLight(101);
  info.SetLight(-1);
  info.SetDark(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(info.GetLight(), 80);
  EXPECT_EQ(info.GetDark(), 20);
  EXPECT_TRUE(observer.codes.empty());
  // The upper limit itself is accepted, and it is the first call here that posts.
  info.SetLight(100);
  EXPECT_EQ(info.GetLight(), 100);
  EXPECT_EQ(observer.codes, std::vector<int32_t>{2});
}

TEST(ShadowInfoTest, LocationSetsTheEstimatedZoneAndSmallZoneChangesAreIgnored) {
  CShadowInfo info;
  // The zone is estimated from the longitude alone: 88.36 / 15 is 5.89, which rounds to 6, not to
  // India's 5.5.
  info.SetLocation(u"India", u"Kolkata", 88.36, 22.57);
  EXPECT_EQ(info.GetTZOffset(), 6.0);
  EXPECT_TRUE(info.GetCity() == "Kolkata");
  RecordingObserver observer;
  // A difference of 0.0005 hours counts as no change, so the old value stays and no code is
  // posted.
  info.SetTZOffset(6.0005);
  EXPECT_EQ(info.GetTZOffset(), 6.0);
  EXPECT_TRUE(observer.codes.empty());

  struct Case {
    double hours;
    int index;
  };
  // The index is derived from the offset, also for offsets such as 5.6 that are not a usual zone.
  for (const Case& c : {Case{14, 46}, Case{5.75, 26}, Case{5.6, 17}, Case{-12, 0}, Case{15, 47}}) {
    info.SetTZOffset(c.hours);
    EXPECT_EQ(info.GetTimeZoneIndex(), c.index) << c.hours;
  }
  // The way back from the 5.75 case above. Index 48, one past the 47 that 15 hours gave, is not
  // ignored: it sets the offset to 0.
  info.SetTimeZoneIndex(26);
  EXPECT_EQ(info.GetTZOffset(), 5.75);
  info.SetTimeZoneIndex(48);
  EXPECT_EQ(info.GetTZOffset(), 0.0);
}

TEST(ShadowInfoTest, NorthAngleFollowsTheZeroAnd360Rule) {
  CShadowInfo info;
  // The angle runs clockwise from the y axis: x = 1 is 90 degrees and x = -1 is 270.
  info.SetNorthDirection(CUnitVector3d(-1, 0, 0));
  EXPECT_NEAR(info.GetNorthAngle(), 270, 1e-9);
  // The tilt is about 0.000006 degrees; it reads back as exactly 0, so a tiny deviation cannot
  // show up as a small angle or one just under 360.
  info.SetNorthDirection(CUnitVector3d(1e-7, 1, 0));
  EXPECT_EQ(info.GetNorthAngle(), 0.0);
  info.SetNorthAngle(90);
  EXPECT_NEAR(info.GetNorthDirection().x, 1, 1e-12);
  EXPECT_NEAR(info.GetValueByName("NorthAngle").AsDouble(), 90, 1e-9);
}

// Moving a winter place's zone four hours west puts 13:30 after sunset: the
// time goes to a minute before sunset, on the same day.
TEST(ShadowInfoTest, ZoneChangeKeepsTheTimeInDaylight) {
  // The longitude 60 gives zone 4 (60 / 15). Going to zone 0 moves sunset four hours earlier on
  // the clock while the time stays 13:30, which is then too late.
  CShadowInfo info;
  info.SetLocation(u"Turkmenistan", u"", 60, 40);
  ASSERT_EQ(info.GetTZOffset(), 4.0);
  info.SetShadowTime(CLocalTime(2021, 12, 21, 13, 30, 0));
  const CLocalTime before = info.GetShadowTime();
  info.SetTZOffset(0);
  // Confirms the premise; if sunset were still after 13:30, the time would have no reason to move
  // and the next check would mean nothing.
  ASSERT_LT(SecondOfDay(info.GetSunSet()), 13 * 3600 + 30 * 60);
  EXPECT_EQ(info.GetShadowTime(), info.GetSunSet() - 60);
  EXPECT_EQ(info.GetShadowTime().GetDay(), before.GetDay());

  // And a time before the new sunrise goes to a minute after it.
  info.SetLocation(u"", u"", 0, 40);
  // Longitude 0 has already set the zone to 0, so it has to leave 0 first: setting an unchanged
  // zone does nothing and would not correct the time.
  info.SetTZOffset(1);
  // SetShadowTime keeps a time before sunrise as it is; only the zone change that follows moves
  // it.
  info.SetShadowTime(CLocalTime(2021, 12, 21, 5, 0, 0));
  info.SetTZOffset(0);
  ASSERT_GT(SecondOfDay(info.GetSunRise()), 5 * 3600);
  EXPECT_EQ(info.GetShadowTime(), info.GetSunRise() + 60);
}

// Sunrise and sunset stay on the shadow time's calendar day, also when the
// UTC day of the search is the previous year; polar days and nights give
// the whole day.
TEST(ShadowInfoTest, SunriseAndSunsetLieOnTheShadowTimesDay) {
  CShadowInfo info;
  info.SetLocation(u"India", u"Mumbai", 72.88, 19.08);
  // Replaces the estimate of 5 (72.88 / 15 is 4.86) with the real zone.
  info.SetTZOffset(5.5);
  // 02:00 on 1 January at +5:30 is 20:30 UTC on 31 December 2020, so a search by UTC day alone
  // would land in the wrong year.
  info.SetShadowTime(CLocalTime(2021, 1, 1, 2, 0, 0));
  for (CLocalTime t : {info.GetSunRise(), info.GetSunSet()}) {
    EXPECT_EQ(t.GetYear(), 2021);
    EXPECT_EQ(t.GetMonth(), 1);
    EXPECT_EQ(t.GetDay(), 1);
  }
  EXPECT_LT(info.GetSunRise(), info.GetSunSet());

  // At 80 degrees north June has no sunset and December no sunrise. Both give 00:00:00 to
  // 23:59:59, so these two times cannot tell a polar day from a polar night.
  for (int month : {6, 12}) {
    info.SetLocation(u"Norway", u"Svalbard", 15, 80);
    info.SetShadowTime(CLocalTime(2021, month, 21, 12, 0, 0));
    EXPECT_EQ(info.GetSunRise(), CLocalTime(2021, month, 21, 0, 0, 0));
    EXPECT_EQ(info.GetSunSet(), CLocalTime(2021, month, 21, 23, 59, 59));
  }
}

// The settings' sunrise and sunset in local clock time, daylight saving
// included, agree with PyEphem (centre of the disc, no refraction) within
// five minutes.
TEST(ShadowInfoTest, SunriseAndSunsetAgreeWithPyEphem) {
  struct Case {
    double longitude, latitude, zone;
    bool daylight;
    int year, month, day;
  };
  // The places cover both hemispheres, east and west, a half-hour zone and daylight saving on
  // either side of the equator.
  const Case cases[] = {
      {-105.27, 40.02, -7, true, 2024, 6, 21},  {2.35, 48.86, 1, false, 2010, 12, 1},
      {72.88, 19.08, 5.5, false, 2030, 3, 15},  {151.21, -33.87, 10, false, 1999, 7, 4},
      {-70.65, -33.45, -4, false, 1980, 11, 30}, {174.78, -41.29, 12, true, 2020, 1, 10},
  };
  // The cases are written into the script as Python tuples, so both sides calculate from the same
  // table.
  std::ostringstream script;
  script << "import ephem, datetime\nfor lon, lat, zone, dst, y, m, d in [";
  for (const Case& c : cases) {
    // The daylight flag goes out as 1 or 0 because the script adds it to the zone as an hour: -7
    // with daylight saving becomes -6.
    script << "(" << c.longitude << "," << c.latitude << "," << c.zone << "," << (c.daylight ? 1 : 0) << "," << c.year
           << "," << c.month << "," << c.day << "),";
  }
  // The search starts at local midnight turned into UTC, 06:00 UTC for a shift of -6, so the next
  // rising and setting are those of the local day. Each place prints two lines, rise then set, as
  // seconds of the local day.
  script << R"(]:
    o = ephem.Observer(); o.lon = str(lon); o.lat = str(lat); o.pressure = 0; o.horizon = '0'
    shift = datetime.timedelta(hours=zone + dst)
    o.date = ephem.Date(datetime.datetime(y, m, d) - shift)
    s = ephem.Sun()
    for event in (o.next_rising(s, use_center=True), o.next_setting(s, use_center=True)):
        local = event.datetime() + shift
        print(local.hour * 3600 + local.minute * 60 + local.second)
)";
  const auto output = mirova::testing::RunPython(script.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream rows(*output);
  // The output has no labels, so the rows must be read in the order in which the cases were
  // written.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.longitude << " " << c.latitude);
    CShadowInfo info;
    info.SetLocation(u"", u"", c.longitude, c.latitude);
    // Has to follow SetLocation, which would overwrite the zone with its estimate. The time is set
    // last, so that no zone change can move it.
    info.SetTZOffset(c.zone);
    info.SetDaylightSavings(c.daylight);
    info.SetShadowTime(CLocalTime(c.year, c.month, c.day, 12, 0, 0));
    int64_t rise = 0, set = 0;
    // Fails when the script printed fewer numbers than there are cases.
    ASSERT_TRUE(rows >> rise >> set);
    EXPECT_NEAR(SecondOfDay(info.GetSunRise()), rise, 300);
    EXPECT_NEAR(SecondOfDay(info.GetSunSet()), set, 300);
  }
}

TEST(ShadowInfoTest, CopiesKeepTheirOwnModelAndAssignTimeAndDisplayKeepsTheLocation) {
  CShadowInfo scene;
  scene.SetLocation(u"France", u"Paris", 2.35, 48.86);
  scene.SetShadowTime(CLocalTime(2020, 12, 1, 10, 15, 0));
  scene.SetDisplayShadows(true);
  scene.SetLight(55);
  scene.SetNorthAngle(30);

  // The caller owns the clone, which comes back as a base pointer.
  std::unique_ptr<CShadowInfo> clone(static_cast<CShadowInfo*>(scene.Clone()));
  EXPECT_TRUE(clone->GetCity() == "Paris");
  EXPECT_EQ(clone->GetShadowTime(), scene.GetShadowTime());
  EXPECT_EQ(clone->GetLight(), 55);
  EXPECT_EQ(clone->GetModel(), nullptr);

  CShadowInfo model;
  RecordingObserver observer;
  // Takes the time, switches, intensities and north direction, but leaves the place alone, and
  // posts nothing.
  model.AssignTimeAndDisplay(scene);
  EXPECT_TRUE(observer.codes.empty());
  EXPECT_TRUE(model.GetCity() == mirova_ustring(kShadowDefaultLocation.city));
  EXPECT_EQ(model.GetLongitude(), kShadowDefaultLocation.longitude);
  EXPECT_EQ(model.GetShadowTime(), scene.GetShadowTime());
  EXPECT_TRUE(model.GetDisplayShadows());
  EXPECT_EQ(model.GetLight(), 55);
  EXPECT_NEAR(model.GetNorthAngle(), 30, 1e-9);
  // The sun is recomputed for the model's own place.
  EXPECT_NE(model.GetSunRise(), scene.GetSunRise());

  // The full assignment brings the place along, so the derived sun values now match those of the
  // source too.
  model.Assign(scene);
  EXPECT_TRUE(model.GetCity() == "Paris");
  EXPECT_EQ(model.GetSunRise(), scene.GetSunRise());
  EXPECT_EQ(model.GetSunDirection(), scene.GetSunDirection());

  CShadowInfo other;
  other.Swap(&model);
  // The single 3 comes from the swap; the two assignments before it left the list empty.
  EXPECT_EQ(observer.codes, std::vector<int32_t>{3});
  EXPECT_TRUE(other.GetCity() == "Paris");
  // The model now holds what the new object had, so the swap exchanges both ways and is not a
  // copy.
  EXPECT_TRUE(model.GetCity() == mirova_ustring(kShadowDefaultLocation.city));
  EXPECT_EQ(model.GetLight(), 80);

  other.ResetToDefaults();
  EXPECT_EQ(other.GetLight(), 80);
  // The count is still the one from the swap, so resetting to defaults is silent.
  EXPECT_EQ(observer.codes.size(), 1u);
}

// Every key answers in its kind; the setters convert and refuse what does
// not fit.
TEST(ShadowInfoTest, KeyTable) {
  CShadowInfo info;
  // The kind is the number that GetKind returns for the key's value.
  struct Kind {
    const char* key;
    int32_t kind;
  };
  // Each time key has a twin ending in _time_t that gives the same moment as a 32-bit integer,
  // kind 4 in place of 9.
  const Kind kinds[] = {
      {"DaylightSavings", 7}, {"DisplayShadows", 7},    {"DisplayOnAllFaces", 7}, {"DisplayOnGroundPlane", 7},
      {"EdgesCastShadows", 7}, {"UseSunForAllShading", 7}, {"DisplayNorth", 7},   {"Light", 4},
      {"Dark", 4},             {"Longitude", 6},         {"Latitude", 6},         {"TZOffset", 6},
      {"NorthAngle", 6},       {"City", 10},             {"Country", 10},         {"ShadowTime", 9},
      {"ShadowTime_time_t", 4}, {"SunRise", 9},          {"SunRise_time_t", 4},   {"SunSet", 9},
      {"SunSet_time_t", 4},    {"SunDirection", 19},     {"DayOfYear", 4},
  };
  // The key is added to the message because the loop would otherwise not tell which one failed.
  for (const Kind& k : kinds) EXPECT_EQ(info.GetValueByName(k.key).GetKind(), k.kind) << k.key;
  EXPECT_TRUE(info.GetValueByName("Nothing").IsEmpty());
  // Keys are case-sensitive: this one differs from TZOffset only in case.
  EXPECT_TRUE(info.GetValueByName("tzoffset").IsEmpty());

  EXPECT_TRUE(info.SetValueByName("TZOffset", CTypedValue(int32_t{5})));
  EXPECT_EQ(info.GetTZOffset(), 5.0);
  EXPECT_FALSE(info.SetValueByName("TZOffset", CTypedValue("six")));
  EXPECT_EQ(info.GetTZOffset(), 5.0);
  // Each key gets back its own value, so the kind fits and the refusal can only be due to the key
  // being read-only.
  for (const char* readOnly : {"SunRise", "SunSet_time_t", "SunDirection", "DayOfYear"}) {
    EXPECT_FALSE(info.SetValueByName(readOnly, info.GetValueByName(readOnly))) << readOnly;
  }
  EXPECT_FALSE(info.SetValueByName("Nothing", CTypedValue(1)));

  EXPECT_TRUE(info.SetValueByName("City", CTypedValue("Lyon")));
  EXPECT_TRUE(info.GetCity() == "Lyon");
  EXPECT_TRUE(info.SetValueByName("DisplayShadows", CTypedValue(int32_t{1})));
  EXPECT_TRUE(info.GetDisplayShadows());
  EXPECT_TRUE(info.SetValueByName("ShadowTime", CTypedValue(mirova::utils::Time(CLocalTime(2021, 2, 3, 4, 5, 6).GetSeconds()))));
  // 3 February is day 31 + 3 = 34, counting from 1.
  EXPECT_EQ(info.GetValueByName("DayOfYear").GetInt(), 34);

  // Past 2038 the 32-bit keys keep the low bits.
  info.SetShadowTime(CLocalTime(2040, 1, 1, 0, 0, 0));
  // The start of 2040 is 2208988800 seconds, above the 32-bit maximum of 2147483647, so the key
  // reads as -2085978496. The cast through uint32_t cuts the expected value the same way.
  EXPECT_EQ(info.GetValueByName("ShadowTime_time_t").GetInt(),
            static_cast<int32_t>(static_cast<uint32_t>(CLocalTime(2040, 1, 1, 0, 0, 0).GetSeconds())));
  // One day of seconds gives midnight on 2 January 1970: the number counts wall clock seconds,
  // with no zone shift.
  EXPECT_TRUE(info.SetValueByName("ShadowTime_time_t", CTypedValue(int32_t{86400})));
  EXPECT_EQ(info.GetShadowTime(), CLocalTime(1970, 1, 2, 0, 0, 0));
}

TEST(ShadowInfoTest, ArchiveRoundTripAtSchema7) {
  CShadowInfo info;
  // The accented letters make sure that names outside ASCII survive the archive.
  info.SetLocation(u"Ísland", u"Reykjavík", -21.94, 64.15);
  info.SetShadowTime(CLocalTime(2031, 9, 9, 16, 45, 12));
  info.SetDaylightSavings(true);
  info.SetNorthAngle(200);
  info.SetDisplayNorth(true);
  info.SetDisplayOnAllFaces(false);
  info.SetEdgesCastShadows(true);
  info.SetLight(61);
  info.SetDark(7);
  info.SetUseSunForAllShading(true);
  info.SetDisplayShadows(true);  // not part of this record

  // Writes the object as a whole, so that reading can create it again by its class; ReadRecord
  // above handles only the fields.
  const std::string bytes = Store([&](CArchive& archive) { archive.WriteObject(&info); });
  CEntity* read = nullptr;
  Load(bytes, [&](CArchive& archive) { archive >> read; });
  // The archive returns a base pointer, and the cast checks that the right class was created.
  auto* copy = dynamic_cast<CShadowInfo*>(read);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->GetCity() == info.GetCity());
  EXPECT_TRUE(copy->GetCountry() == info.GetCountry());
  EXPECT_EQ(copy->GetShadowTime(), info.GetShadowTime());
  EXPECT_TRUE(copy->GetDaylightSavings());
  EXPECT_EQ(copy->GetLongitude(), info.GetLongitude());
  EXPECT_EQ(copy->GetTZOffset(), info.GetTZOffset());
  EXPECT_NEAR(copy->GetNorthAngle(), 200, 1e-9);
  EXPECT_TRUE(copy->GetDisplayNorth());
  EXPECT_FALSE(copy->GetDisplayOnAllFaces());
  EXPECT_TRUE(copy->GetEdgesCastShadows());
  EXPECT_EQ(copy->GetLight(), 61);
  EXPECT_EQ(copy->GetDark(), 7);
  EXPECT_TRUE(copy->GetUseSunForAllShading());
  // The switch was on when written; the copy shows the default because the record does not hold
  // it.
  EXPECT_FALSE(copy->GetDisplayShadows());
  EXPECT_EQ(copy->GetSunDirection(), info.GetSunDirection());
  EXPECT_EQ(copy->GetSunRise(), info.GetSunRise());
  EXPECT_EQ(copy->GetSunSet(), info.GetSunSet());
  // The object was created by the archive, so the test has to release it, which it does through
  // Erase.
  read->Erase();
}

// Records of versions 3, 4 and 6, built with Python's struct. They hold a
// UTC stamp that becomes the wall clock of the reading computer's zone in
// whole hours (Kolkata's 5:30 counts 5), plus an hour where the zone keeps
// daylight saving; version 4 has no switches or intensities.
TEST(ShadowInfoTest, OlderRecordsConvertTheirTimeWithTheComputerZone) {
  // All records share the time stamp, the daylight flag, two texts with a length byte, longitude,
  // latitude and zone, then the north vector and its display byte. Version 3 has one more byte at
  // the end, version 4 ends there, and version 6 adds three switches, two intensities and the sun
  // shading byte. The "<" keeps struct from padding the fields.
  const auto output = mirova::testing::RunPython(R"(
import struct, calendar
def text(s):
    b = s.encode('latin-1')
    return struct.pack('<B', len(b)) + b
utc = calendar.timegm((2015, 6, 21, 18, 0, 0))
common = struct.pack('<iB', utc, 1) + text('Denver') + text('USA') + struct.pack('<ddd', -104.99, 39.74, -7.0)
north = struct.pack('<ddd', 1.0, 0.0, 0.0) + struct.pack('<B', 1)
print((common + north + b'\x2a').hex())
print((common + north).hex())
print((common + north + struct.pack('<BBBiiB', 0, 0, 1, 90, 10, 1)).hex())
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream rows(*output);
  std::string v3, v4, v6;
  ASSERT_TRUE(rows >> v3 >> v4 >> v6);
  // Load takes its bytes as a string, so the hex line is turned into raw bytes held in one.
  auto asBytes = [](const std::string& hex) {
    const std::vector<uint8_t> raw = FromHex(hex);
    return std::string(raw.begin(), raw.end());
  };

  struct Zone {
    const char* name;
    int hours;
  };
  // Hours to add to the UTC stamp on 21 June: New York is -5 plus one for daylight saving.
  for (const Zone& zone : {Zone{"UTC", 0}, Zone{"Asia/Kolkata", 5}, Zone{"America/New_York", -4}}) {
    // Has to live through the reads below, because the stamp is converted while the record is
    // read.
    ScopedTimeZone scoped(zone.name);
    struct Record {
      const std::string* hex;
      int version;
    };
    for (const Record& record : {Record{&v3, 3}, Record{&v4, 4}, Record{&v6, 6}}) {
      SCOPED_TRACE(::testing::Message() << zone.name << " version " << record.version);
      CShadowInfo info;
      ReadRecord(info, asBytes(*record.hex), record.version);
      // The stamp is 18:00 UTC, so the hour becomes 18, 23 or 14, in each case still on the 21st.
      EXPECT_EQ(info.GetShadowTime(), CLocalTime(2015, 6, 21, 18 + zone.hours, 0, 0));
      EXPECT_TRUE(info.GetDaylightSavings());
      EXPECT_TRUE(info.GetCity() == "Denver");
      // The record's own zone is read back as it is but plays no part in converting the stamp,
      // which uses the computer's zone.
      EXPECT_EQ(info.GetTZOffset(), -7.0);
      EXPECT_NEAR(info.GetNorthAngle(), 90, 1e-9);
      EXPECT_TRUE(info.GetDisplayNorth());
      if (record.version == 6) {
        EXPECT_FALSE(info.GetDisplayOnAllFaces());
        EXPECT_TRUE(info.GetEdgesCastShadows());
        EXPECT_EQ(info.GetLight(), 90);
        EXPECT_EQ(info.GetDark(), 10);
        EXPECT_TRUE(info.GetUseSunForAllShading());
      } else {
        // Older records have no such fields, so the values of a new object must remain: 80, 20 and
        // the default switches.
        EXPECT_TRUE(info.GetDisplayOnAllFaces());
        EXPECT_FALSE(info.GetEdgesCastShadows());
        EXPECT_EQ(info.GetLight(), 80);
        EXPECT_EQ(info.GetDark(), 20);
      }
      // Sun fields follow what was read.
      CShadowInfo expected;
      expected.Assign(info);
      EXPECT_EQ(info.GetSunDirection(), expected.GetSunDirection());
      EXPECT_EQ(info.GetSunRise(), expected.GetSunRise());
    }
  }

  // A cut record fails with the archive's exception.
  CShadowInfo info;
  // The stamp, flag and two texts take 16 bytes and the longitude ends at 24, so 30 bytes break
  // off inside the latitude.
  const std::string cut = asBytes(v6).substr(0, 30);
  EXPECT_NE(mirova::testing::ThrownCause<mirova::mfc::CArchiveException>([&] { ReadRecord(info, cut, 6); }), -1);
}

TEST(ShadowInfoTest, Validity) {
  // The log is shared by the whole process, so text from earlier tests has to go before the check
  // that it is empty.
  ValidityLog::Clear();
  {
    CShadowInfo info;
    ValidityContext context;
    EXPECT_EQ(info.CheckValidity(ValidityMode::kReport, &context), 0);
    EXPECT_FALSE(ValidityLog::HasText());
  }
  // The mode goes to CheckValidity and the result is what it returns; a null message means that
  // the log must stay empty.
  struct Case {
    const char* name;
    std::function<void(CShadowInfo&)> damage;
    int mode;
    int result;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A broken latitude or zone gives 2. A zero north vector gives 1 when reported in mode 0, and 0
  // once mode 1 has repaired it, though it is still logged. Mode 2 skips the checks, so even a NaN
  // latitude gives 0.
  const Case cases[] = {
      {"latitude", [&](CShadowInfo& s) { s.SetLatitude(nan); }, 0, 2, "The sun direction for"},
      {"zone", [&](CShadowInfo& s) { s.SetTZOffset(std::numeric_limits<double>::infinity()); }, 0, 2,
       "The longitude, latitude or time zone for"},
      {"north reported", [](CShadowInfo& s) { s.SetNorthDirection(CUnitVector3d(0, 0, 0)); }, 0, 1,
       "The north direction for"},
      {"north fixed", [](CShadowInfo& s) { s.SetNorthDirection(CUnitVector3d(0, 0, 0)); }, 1, 0,
       "The north direction for"},
      {"after load skips", [&](CShadowInfo& s) { s.SetLatitude(nan); }, 2, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so a message found below comes from this case and not from the one
    // before.
    ValidityLog::Clear();
    CShadowInfo info;
    c.damage(info);
    ValidityContext context;
    EXPECT_EQ(info.CheckValidity(c.mode, &context), c.result);
    const std::string log = ValidityLog::GetText().ToUtf8();
    if (c.message == nullptr) {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find(c.message), std::string::npos) << log;
      // The entry must also name the object it is about, not only the problem.
      EXPECT_NE(log.find("CShadowInfo ("), std::string::npos) << log;
    }
    // The result is remembered for the rest of the run.
    EXPECT_EQ(info.CheckValidity(c.mode, &context), c.result);
  }
  {
    ValidityLog::Clear();
    CShadowInfo info;
    info.SetNorthDirection(CUnitVector3d(0, 0, 0));
    ValidityContext context;
    info.CheckValidity(ValidityMode::kRepair, &context);
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find(" - fixed"), std::string::npos);
    // The repaired direction is the y axis, which is a north angle of 0.
    EXPECT_EQ(info.GetNorthDirection(), CUnitVector3d(0, 1, 0));
    // An undamaged object gives the sun direction to expect, so the zero vector must leave no
    // trace in the derived values.
    CShadowInfo reference;
    EXPECT_EQ(info.GetSunDirection(), reference.GetSunDirection());
  }
  // Leaves an empty log for the tests that run after this one.
  ValidityLog::Clear();
}
