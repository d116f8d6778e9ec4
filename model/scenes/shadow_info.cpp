/*
 * Holds a model's sun and shadow settings and works out the sun's direction, sunrise and sunset
 * from them. Time, place, time zone, daylight saving and north are the inputs; their setters store
 * the input, recompute the results that depend on it and then post a notification, so observers
 * see matching values. Access by key name goes through a shared table to the same setters. The
 * archive record stores the inputs but not the three results, which are computed again after a
 * read.
 */
#include "model/scenes/shadow_info.h"

#include <cmath>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/scenes/accessor_methods.h"
#include "model/scenes/default_location.h"
#include "model/scenes/north_direction.h"
#include "model/scenes/sun_position_finder.h"
#include "model/scenes/time_zone.h"

using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// kSchema is the class version that Serialize tests on reading. A change to the written layout
// needs a higher kSchema and a matching version test there.
MIROVA_IMPLEMENT_SERIAL(CShadowInfo, CEntity, mirova::mfc::CRuntimeClass::kVersionable | CShadowInfo::kSchema)

// Boulder, Colorado: the place a new model's sun shines on.
const ShadowDefaultLocation kShadowDefaultLocation = {u"Boulder", u"USA", -105.2705, 40.015, -7.0};

namespace {

constexpr int64_t kShadowInfoSecondsPerDay = 86400;

CLocalTime StartOfDay(CLocalTime time) { return CLocalTime(time.GetYear(), time.GetMonth(), time.GetDay(), 0, 0, 0); }

// The date is ignored, so times of different days compare by the clock alone: 14:30:15 gives 50400
// + 1800 + 15 = 52215.
int64_t SecondOfDay(CLocalTime time) { return time.GetHour() * 3600 + time.GetMinute() * 60 + time.GetSecond(); }

bool SameDate(CLocalTime a, CLocalTime b) {
  return a.GetYear() == b.GetYear() && a.GetMonth() == b.GetMonth() && a.GetDay() == b.GetDay();
}

// Moves a time found on a neighbouring day onto the day of `day`. Whole
// calendar days are counted, so the move also holds across New Year.
CLocalTime OntoDayOf(CLocalTime time, CLocalTime day) {
  // Both ends are midnights, so the division leaves no remainder. For a day of 31 December and a
  // time of 00:10 on 1 January the count is -1, and the result is 00:10 on 31 December.
  const int64_t days = (StartOfDay(day) - StartOfDay(time)) / kShadowInfoSecondsPerDay;
  return days == 0 ? time : time + days * kShadowInfoSecondsPerDay;
}

// Rejects NaN and infinities but tests no range; a longitude of 500 passes.
bool IsFiniteLocation(double longitude, double latitude, double zone) {
  return std::isfinite(longitude) && std::isfinite(latitude) && std::isfinite(zone);
}

// --- the key table ------------------------------------------------------------

using Accessor = IAccessorMethods<CShadowInfo>;
using AccessorTable = std::map<std::string, std::unique_ptr<Accessor>, std::less<>>;

// Unlike assignment through operator[], emplace keeps the first accessor if a key is added twice.
// Leaving out the setter stores null, as for the computed keys such as SunRise.
template <class T>
void Add(AccessorTable& table, const char* key, typename CAccessorMethods<CShadowInfo, T>::Getter getter,
         typename CAccessorMethods<CShadowInfo, T>::Setter setter = nullptr) {
  table.emplace(key, std::make_unique<CAccessorMethods<CShadowInfo, T>>(getter, setter));
}

// The "_time_t" keys answer the low 32 bits, as the older interfaces that
// use them hold times.
int32_t Low32(CLocalTime time) { return static_cast<int32_t>(static_cast<uint32_t>(time.GetSeconds())); }

// The lambdas capture nothing, so they convert to plain function pointers. Writing goes through
// the public setters, which brings their range checks, recomputation and notifications to access
// by name as well.
AccessorTable BuildTable() {
  using S = CShadowInfo;
  AccessorTable t;
  Add<bool>(t, "DaylightSavings", [](const S& s) { return s.GetDaylightSavings(); },
            [](S& s, const bool& v) { s.SetDaylightSavings(v); });
  Add<bool>(t, "DisplayShadows", [](const S& s) { return s.GetDisplayShadows(); },
            [](S& s, const bool& v) { s.SetDisplayShadows(v); });
  Add<bool>(t, "DisplayOnAllFaces", [](const S& s) { return s.GetDisplayOnAllFaces(); },
            [](S& s, const bool& v) { s.SetDisplayOnAllFaces(v); });
  Add<bool>(t, "DisplayOnGroundPlane", [](const S& s) { return s.GetDisplayOnGroundPlane(); },
            [](S& s, const bool& v) { s.SetDisplayOnGroundPlane(v); });
  Add<bool>(t, "EdgesCastShadows", [](const S& s) { return s.GetEdgesCastShadows(); },
            [](S& s, const bool& v) { s.SetEdgesCastShadows(v); });
  Add<bool>(t, "UseSunForAllShading", [](const S& s) { return s.GetUseSunForAllShading(); },
            [](S& s, const bool& v) { s.SetUseSunForAllShading(v); });
  Add<bool>(t, "DisplayNorth", [](const S& s) { return s.GetDisplayNorth(); },
            [](S& s, const bool& v) { s.SetDisplayNorth(v); });
  Add<int32_t>(t, "Light", [](const S& s) { return s.GetLight(); }, [](S& s, const int32_t& v) { s.SetLight(v); });
  Add<int32_t>(t, "Dark", [](const S& s) { return s.GetDark(); }, [](S& s, const int32_t& v) { s.SetDark(v); });
  Add<double>(t, "Longitude", [](const S& s) { return s.GetLongitude(); },
              [](S& s, const double& v) { s.SetLongitude(v); });
  Add<double>(t, "Latitude", [](const S& s) { return s.GetLatitude(); },
              [](S& s, const double& v) { s.SetLatitude(v); });
  Add<double>(t, "TZOffset", [](const S& s) { return s.GetTZOffset(); },
              [](S& s, const double& v) { s.SetTZOffset(v); });
  Add<double>(t, "NorthAngle", [](const S& s) { return s.GetNorthAngle(); },
              [](S& s, const double& v) { s.SetNorthAngle(v); });
  Add<mirova_ustring>(t, "City", [](const S& s) { return s.GetCity(); },
                      [](S& s, const mirova_ustring& v) { s.SetCity(v); });
  Add<mirova_ustring>(t, "Country", [](const S& s) { return s.GetCountry(); },
                      [](S& s, const mirova_ustring& v) { s.SetCountry(v); });
  Add<CLocalTime>(t, "ShadowTime", [](const S& s) { return s.GetShadowTime(); },
                  [](S& s, const CLocalTime& v) { s.SetShadowTime(v); });
  // A time past 2147483647 seconds answers as a negative number: 2147483648 comes out as
  // -2147483648.
  Add<int32_t>(t, "ShadowTime_time_t", [](const S& s) { return Low32(s.GetShadowTime()); },
               [](S& s, const int32_t& v) { s.SetShadowTimeT(v); });
  // Sunrise, sunset and sun direction have no setter, since they are results of the Compute
  // methods and the next recomputation would overwrite a value set from outside.
  Add<CLocalTime>(t, "SunRise", [](const S& s) { return s.GetSunRise(); });
  Add<int32_t>(t, "SunRise_time_t", [](const S& s) { return Low32(s.GetSunRise()); });
  Add<CLocalTime>(t, "SunSet", [](const S& s) { return s.GetSunSet(); });
  Add<int32_t>(t, "SunSet_time_t", [](const S& s) { return Low32(s.GetSunSet()); });
  Add<CUnitVector3d>(t, "SunDirection", [](const S& s) { return s.GetSunDirection(); });
  // Worked out from the shadow time on each read; the day is changed through ShadowTime.
  Add<int32_t>(t, "DayOfYear", [](const S& s) { return static_cast<int32_t>(s.GetShadowTime().GetDayOfYear()); });
  return t;
}

const AccessorTable& ShadowInfoTable() {
  // Built on the first call. The language runs this initialisation once, even if several threads
  // arrive together.
  static const AccessorTable table = BuildTable();
  return table;
}

// Returns null for an unknown key. The static table keeps ownership, so callers must not delete
// the accessor. The std::less<> comparison lets a string_view be looked up without building a
// std::string.
const Accessor* FindAccessor(std::string_view key) {
  const AccessorTable& table = ShadowInfoTable();
  const auto found = table.find(key);
  return found == table.end() ? nullptr : found->second.get();
}

}  // namespace

// --- construction and copying ---------------------------------------------------

CShadowInfo::CShadowInfo() { ResetToDefaults(); }

// CopyFields brings the computed sun values along, so nothing is recomputed here. It does not copy
// model_.
CShadowInfo::CShadowInfo(const CShadowInfo& other) : CEntity(other) { CopyFields(other); }

// Does the constructor's work too. ComputeAll has to come last, because it reads the time, place,
// time zone and north set above it. Nothing is posted.
void CShadowInfo::ResetToDefaults() {
  shadowTime_ = CLocalTime::DefaultShadowTime();
  daylightSavings_ = false;
  const DefaultLocation& location = GetDefaultLocation();
  city_ = location.city;
  country_ = location.country;
  longitude_ = location.longitude;
  latitude_ = location.latitude;
  tzOffset_ = location.tzOffset;
  northDirection_ = CUnitVector3d(0, 1, 0);
  displayShadows_ = false;
  displayNorth_ = false;
  displayOnAllFaces_ = true;
  displayOnGroundPlane_ = true;
  edgesCastShadows_ = false;
  light_ = 80;
  dark_ = 20;
  useSunForAllShading_ = false;
  ComputeAll();
}

// Leaves out city, country, longitude, latitude and time zone, which CopyFields adds. The sun
// values copied here belong to the other object's place.
void CShadowInfo::CopyTimeAndDisplay(const CShadowInfo& other) {
  shadowTime_ = other.shadowTime_;
  daylightSavings_ = other.daylightSavings_;
  northDirection_ = other.northDirection_;
  displayShadows_ = other.displayShadows_;
  displayNorth_ = other.displayNorth_;
  displayOnAllFaces_ = other.displayOnAllFaces_;
  displayOnGroundPlane_ = other.displayOnGroundPlane_;
  edgesCastShadows_ = other.edgesCastShadows_;
  useSunForAllShading_ = other.useSunForAllShading_;
  light_ = other.light_;
  dark_ = other.dark_;
  sunDirection_ = other.sunDirection_;
  sunRise_ = other.sunRise_;
  sunSet_ = other.sunSet_;
}

void CShadowInfo::CopyFields(const CShadowInfo& other) {
  CopyTimeAndDisplay(other);
  city_ = other.city_;
  country_ = other.country_;
  longitude_ = other.longitude_;
  latitude_ = other.latitude_;
  tzOffset_ = other.tzOffset_;
}

// Unlike the setters, Assign and AssignTimeAndDisplay post no notification.
void CShadowInfo::Assign(const CShadowInfo& other) {
  if (&other == this) return;
  CopyFields(other);
  ComputeAll();
}

// This object keeps its own place and time zone, so ComputeAll is needed: the sun values just
// copied were worked out for the other object's place.
void CShadowInfo::AssignTimeAndDisplay(const CShadowInfo& other) {
  if (&other == this) return;
  CopyTimeAndDisplay(other);
  ComputeAll();
}

CEntity* CShadowInfo::Clone() { return new CShadowInfo(*this); }

// The computed values change sides together with their inputs, so both objects stay consistent
// without recomputing, while model_ stays where it is. A new field has to be added here as well as
// in CopyTimeAndDisplay or CopyFields.
void CShadowInfo::Swap(CEntity* other) {
  CEntity::Swap(other);
  if (auto* settings = mirova::mfc::DynamicDowncast<CShadowInfo>(other)) {
    std::swap(shadowTime_, settings->shadowTime_);
    std::swap(daylightSavings_, settings->daylightSavings_);
    std::swap(city_, settings->city_);
    std::swap(country_, settings->country_);
    std::swap(longitude_, settings->longitude_);
    std::swap(latitude_, settings->latitude_);
    std::swap(tzOffset_, settings->tzOffset_);
    std::swap(northDirection_, settings->northDirection_);
    std::swap(displayShadows_, settings->displayShadows_);
    std::swap(displayNorth_, settings->displayNorth_);
    std::swap(displayOnAllFaces_, settings->displayOnAllFaces_);
    std::swap(displayOnGroundPlane_, settings->displayOnGroundPlane_);
    std::swap(edgesCastShadows_, settings->edgesCastShadows_);
    std::swap(light_, settings->light_);
    std::swap(dark_, settings->dark_);
    std::swap(useSunForAllShading_, settings->useSunForAllShading_);
    std::swap(sunDirection_, settings->sunDirection_);
    std::swap(sunRise_, settings->sunRise_);
    std::swap(sunSet_, settings->sunSet_);
  }
  // Posted for this object alone, not for the other one, and also when the other is not a
  // CShadowInfo and the fields above were left alone.
  PostNotification(ShadowChange::kLocation);
}

// A model set in model_ takes precedence over the one the base class finds.
CVellomarModel* CShadowInfo::GetModel() const { return model_ != nullptr ? model_ : CEntity::GetModel(); }

int CShadowInfo::GetType() const { return EntityType::kShadowInfo; }

// --- the derived fields ---------------------------------------------------------

void CShadowInfo::ComputeSunDirection() {
  // The finder is given UTC, so the zone and daylight saving have to be taken out first. With an
  // offset of -7, local noon is 19:00 UTC, or 18:00 while daylight saving is on.
  const CLocalTime utc = CLocalTime::UtcFromLocal(shadowTime_, tzOffset_, daylightSavings_);
  sunDirection_ = CSunPositionFinder::GetSunDirection(longitude_, latitude_, utc, northDirection_);
}

void CShadowInfo::ComputeSunRise() {
  // Goes in as the shadow time in UTC and comes back as the sunrise in UTC.
  CLocalTime found = CLocalTime::UtcFromLocal(shadowTime_, tzOffset_, daylightSavings_);
  if (CSunPositionFinder::FindSunRise(longitude_, latitude_, tzOffset_, found)) {
    // Back in local time the sunrise may lie on a neighbouring date, so it is moved onto the
    // shadow day. SetTZOffset relies on this when it takes the shadow time from the sunrise.
    sunRise_ = OntoDayOf(CLocalTime::LocalFromUtc(found, tzOffset_, daylightSavings_), shadowTime_);
  } else {
    // Used when the finder gives no sunrise, as can happen near the poles. If the sunset falls
    // back too, the day runs from second 0 to second 86399, and the limits in SetTZOffset then
    // move nothing.
    sunRise_ = StartOfDay(shadowTime_);
  }
}

void CShadowInfo::ComputeSunSet() {
  CLocalTime found = CLocalTime::UtcFromLocal(shadowTime_, tzOffset_, daylightSavings_);
  if (CSunPositionFinder::FindSunSet(longitude_, latitude_, tzOffset_, found)) {
    sunSet_ = OntoDayOf(CLocalTime::LocalFromUtc(found, tzOffset_, daylightSavings_), shadowTime_);
  } else {
    // 86399 seconds after midnight is 23:59:59, the last second of the same date.
    sunSet_ = StartOfDay(shadowTime_) + (kShadowInfoSecondsPerDay - 1);
  }
}

// The three steps do not read each other's results, so their order is free. Callers that change
// only north or the time within one day use ComputeSunDirection alone.
void CShadowInfo::ComputeAll() {
  ComputeSunDirection();
  ComputeSunRise();
  ComputeSunSet();
}

// --- setters ----------------------------------------------------------------------

void CShadowInfo::PostNotification(int32_t code) {
  // The payload lives on the stack and is gone when this method returns, so an observer must not
  // keep the pointer.
  ShadowNotificationPayload payload{code, this};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
}

template <class T>
bool CShadowInfo::Change(T& field, T value, int32_t code) {
  // An unchanged value is neither stored nor posted. Nothing is recomputed here, so this helper
  // suits fields that the sun values do not depend on.
  if (field == value) return false;
  field = value;
  PostNotification(code);
  return true;
}

void CShadowInfo::SetShadowTime(CLocalTime time) {
  if (time == shadowTime_) return;
  const bool sameDate = SameDate(time, shadowTime_);
  shadowTime_ = time;
  // A move within one day, such as from 10:00 to 15:00, keeps the sunrise and sunset already
  // found; another date needs all three results again.
  if (sameDate) {
    ComputeSunDirection();
  } else {
    ComputeAll();
  }
  PostNotification(ShadowChange::kTime);
}

void CShadowInfo::SetShadowTimeT(int32_t seconds) { SetShadowTime(CLocalTime(seconds)); }

void CShadowInfo::SetDaylightSavings(bool daylightSavings) {
  if (daylightSavings == daylightSavings_) return;
  daylightSavings_ = daylightSavings;
  // Switching daylight saving moves the UTC moment that the same clock time stands for, so
  // direction, sunrise and sunset are all worked out again.
  ComputeAll();
  PostNotification(ShadowChange::kTime);
}

void CShadowInfo::SetTZOffset(double hours) {
  // A change no larger than the tolerance counts as none, which spares the recomputation and the
  // notification.
  if (std::fabs(hours - tzOffset_) <= mirova::geometry::kTolerance) return;
  tzOffset_ = hours;
  // Sunrise and sunset come first, because the limits below must compare with the new ones. The
  // direction comes last, because the limits may move shadowTime_.
  ComputeSunRise();
  ComputeSunSet();
  // Keeps the time inside daylight with a minute to spare. With sunset at 17:00:00 a time of 18:30
  // becomes 16:59:00, and with sunrise at 07:00:00 a time of 05:00 becomes 07:01:00.
  if (SecondOfDay(shadowTime_) > SecondOfDay(sunSet_)) shadowTime_ = sunSet_ - 60;
  if (SecondOfDay(shadowTime_) < SecondOfDay(sunRise_)) shadowTime_ = sunRise_ + 60;
  ComputeSunDirection();
  PostNotification(ShadowChange::kTime);
}

void CShadowInfo::SetTimeZoneIndex(int index) { SetTZOffset(TimeZoneHoursFromIndex(index)); }

int CShadowInfo::GetTimeZoneIndex() const { return TimeZoneIndexFromHours(tzOffset_); }

void CShadowInfo::SetDisplayShadows(bool display) { Change(displayShadows_, display, ShadowChange::kDisplayShadows); }

void CShadowInfo::SetLight(int32_t light) {
  // The cast turns a negative number into a large one, -1 into 4294967295, so a single test
  // rejects whatever lies outside 0 to 100. A rejected value is dropped without a notification.
  if (static_cast<uint32_t>(light) > 100) return;
  Change(light_, light, ShadowChange::kIntensity);
}

void CShadowInfo::SetDark(int32_t dark) {
  if (static_cast<uint32_t>(dark) > 100) return;
  Change(dark_, dark, ShadowChange::kIntensity);
}

// Recomputes and posts even if the value is unchanged, as SetLongitude does. Time zone, city and
// country stay as they are, unlike in SetLocation.
void CShadowInfo::SetLatitude(double degrees) {
  latitude_ = degrees;
  ComputeAll();
  PostNotification(ShadowChange::kLocation);
}

void CShadowInfo::SetLongitude(double degrees) {
  longitude_ = degrees;
  ComputeAll();
  PostNotification(ShadowChange::kLocation);
}

void CShadowInfo::SetLocation(const mirova_ustring& country, const mirova_ustring& city, double longitude,
                              double latitude) {
  if (country == country_ && city == city_ && longitude == longitude_ && latitude == latitude_) return;
  country_ = country;
  city_ = city;
  longitude_ = longitude;
  latitude_ = latitude;
  // The estimate replaces a zone set earlier through SetTZOffset, even when only the city name
  // differs. The shadow time is not moved into daylight here.
  tzOffset_ = EstimateTimeZone(longitude);
  ComputeAll();
  PostNotification(ShadowChange::kLocation);
}

void CShadowInfo::SetNorthDirection(const CUnitVector3d& north) {
  if (north == northDirection_) return;
  northDirection_ = north;
  // North changes the direction as seen in the model but not when the sun rises or sets, so those
  // two are kept.
  ComputeSunDirection();
  PostNotification(ShadowChange::kNorth);
}

// The angle itself is not stored: it becomes a direction here, and GetNorthAngle works it out
// again from that direction.
void CShadowInfo::SetNorthAngle(double degrees) { SetNorthDirection(NorthDirectionFromAngle(degrees)); }

double CShadowInfo::GetNorthAngle() const { return NorthAngleFromDirection(northDirection_); }

void CShadowInfo::SetDisplayNorth(bool display) { Change(displayNorth_, display, ShadowChange::kDisplayNorth); }

// There is no test for an unchanged value, so setting the same value again posts again.
void CShadowInfo::SetUseSunForAllShading(bool use) {
  useSunForAllShading_ = use;
  PostNotification(ShadowChange::kUseSunForAllShading);
}

void CShadowInfo::SetEdgesCastShadows(bool cast) { Change(edgesCastShadows_, cast, ShadowChange::kEdgesCastShadows); }

void CShadowInfo::SetDisplayOnGroundPlane(bool display) {
  Change(displayOnGroundPlane_, display, ShadowChange::kDisplayOnGroundPlane);
}

void CShadowInfo::SetDisplayOnAllFaces(bool display) {
  Change(displayOnAllFaces_, display, ShadowChange::kDisplayOnAllFaces);
}

// --- by key -------------------------------------------------------------------------

CTypedValue CShadowInfo::GetValueByName(std::string_view key) const {
  const Accessor* accessor = FindAccessor(key);
  return accessor != nullptr ? accessor->GetValue(*this) : CTypedValue();
}

// Returns false for an unknown key and otherwise the accessor's own answer.
bool CShadowInfo::SetValueByName(std::string_view key, const CTypedValue& value) {
  const Accessor* accessor = FindAccessor(key);
  return accessor != nullptr && accessor->SetValue(*this, value);
}

// --- archive ----------------------------------------------------------------------------

void CShadowInfo::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // The time is stored in 32 bits. The reading branch must take the fields in this same order.
    // displayShadows_ is not part of this record, so a read leaves it as it was.
    archive.WriteInt64AsInt32(shadowTime_.GetSeconds());
    archive << daylightSavings_ << city_ << country_;
    archive << longitude_ << latitude_ << tzOffset_;
    archive << northDirection_ << displayNorth_;
    archive << displayOnAllFaces_ << displayOnGroundPlane_ << edgesCastShadows_;
    archive << light_ << dark_;
    archive << useSunForAllShading_;
    return;
  }

  const uint32_t version = GetClassVersion(&classCShadowInfo);
  try {
    int64_t seconds = 0;
    archive.ReadInt32AsInt64(seconds);
    shadowTime_ = CLocalTime(seconds);
    archive >> daylightSavings_ >> city_ >> country_;
    // A version 0 record ends before the place, so longitude, latitude and time zone keep the
    // values they had before the read.
    if (version >= 1) archive >> longitude_ >> latitude_ >> tzOffset_;
    if (version >= 2) archive >> northDirection_ >> displayNorth_;
    // Version 3 ends with one byte that belongs to no field; it is read so that the stream stands
    // at the end of the record.
    if (version == 3) {
      uint8_t ignored = 0;
      archive >> ignored;
    }
    // Versions 3 and 4 store none of these, so the face, ground and edge switches and both
    // intensities keep their earlier values.
    if (version >= 5) {
      archive >> displayOnAllFaces_ >> displayOnGroundPlane_ >> edgesCastShadows_;
      archive >> light_ >> dark_;
    }
    if (version >= 6) archive >> useSunForAllShading_;
  } catch (...) {
    // The exception leaves from here, so the sun values are not recomputed after a failed read.
    DiscardAttributesOfFailedRead();
    throw;
  }

  if (version <= 6) {
    // Older records hold a true UTC stamp; it is read as the wall-clock time
    // of the computer that reads it, in whole hours.
    tzset();
    // tzset has to run first, because it fills timezone and daylight. timezone counts seconds west
    // of UTC: 25200 gives -7 hours, and a nonzero daylight adds one, so the shift is -21600
    // seconds. An offset of five and a half hours east, -19800, is cut to 5 hours.
    shadowTime_ = shadowTime_ + static_cast<int64_t>(timezone / -3600) * 3600 + (daylight != 0 ? 3600 : 0);
  }
  // Has to follow the time shift above. For version 0 the sun direction stays as it was before the
  // read, while sunrise and sunset are computed for every version.
  if (version >= 1) ComputeSunDirection();
  ComputeSunRise();
  ComputeSunSet();
}

// --- validity -------------------------------------------------------------------------------

int CShadowInfo::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // A result that is already settled is returned directly; the other exits pass through
    // ValidityNumbering::Report.
    if (ValidityCheck::IsSettled(this, &classCShadowInfo, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // Right after loading, the check ends with the base class part, and the sun, place and north
    // tests below are left for the other modes.
    if (mode == ValidityMode::kAfterLoad) return ValidityNumbering::Report(this, result, context);
    // An invalid sun direction or a place that is not finite is reported as unusable and ends the
    // check; no repair is tried.
    if (!sunDirection_.IsValid()) {
      ValidityLog::AppendMessage("The sun direction for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    if (!IsFiniteLocation(longitude_, latitude_, tzOffset_)) {
      ValidityLog::AppendMessage("The longitude, latitude or time zone for %s is not valid\n", GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    if (!northDirection_.IsValid()) {
      // An invalid north has an obvious substitute, so RepairOrMark receives a repair. It
      // announces the change before making it, sets north to the value ResetToDefaults uses, and
      // recomputes the direction, which depends on north.
      ValidityLog::AppendMessage("The north direction for %s is not valid", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        northDirection_ = CUnitVector3d(0, 1, 0);
        ComputeSunDirection();
      });
    }
    if (!IsFiniteLocation(kShadowDefaultLocation.longitude, kShadowDefaultLocation.latitude,
                          kShadowDefaultLocation.tzOffset)) {
      ValidityLog::AppendMessage("The default longitude, latitude or time zone for %s is not valid\n",
                                 GetDisplayName());
      // Replaces whatever result the north step left, and goes on to the common report at the end.
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    // An exception from one of the checks becomes a fatal result and does not reach the caller
    // from here.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
