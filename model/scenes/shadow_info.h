// The model's sun and shadow settings: date and time, place on the earth,
// true north, the shadow switches and intensities, and the sun direction,
// sunrise and sunset that follow from them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/geometry/unit_vector3d.h"
#include "common/utils/typed_value.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/scenes/local_time.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

inline constexpr const char* kShadowNotification = "ShadowNotification";

class CShadowInfo;

// The payload of "ShadowNotification".
struct ShadowNotificationPayload {
  int32_t code;
  CShadowInfo* settings;
};

// What changed, as "ShadowNotification" tells it.
namespace ShadowChange {
inline constexpr int32_t kTime = 0;  // time, daylight saving or zone
inline constexpr int32_t kDisplayShadows = 1;
inline constexpr int32_t kIntensity = 2;
inline constexpr int32_t kLocation = 3;  // also Swap
inline constexpr int32_t kNorth = 4;
inline constexpr int32_t kDisplayNorth = 5;
inline constexpr int32_t kTakenFromScene = 6;
inline constexpr int32_t kUseSunForAllShading = 7;
inline constexpr int32_t kEdgesCastShadows = 8;
inline constexpr int32_t kDisplayOnGroundPlane = 9;
inline constexpr int32_t kDisplayOnAllFaces = 10;
}  // namespace ShadowChange

// Where a new model stands until the user places it.
struct ShadowDefaultLocation {
  const char16_t* city;
  const char16_t* country;
  double longitude;
  double latitude;
  double tzOffset;
};
extern const ShadowDefaultLocation kShadowDefaultLocation;

// The settings post their own notices, not "EntityChanged", and record no
// undo: callers that need undo record the entity first. Only the model's
// own instance knows its model; copies (scenes, transitions) do not.
class CShadowInfo : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CShadowInfo)

 public:
  static constexpr int32_t kSchema = 7;

  CShadowInfo();
  // Every field but the owning model.
  CShadowInfo(const CShadowInfo& other);
  CShadowInfo& operator=(const CShadowInfo&) = delete;
  ~CShadowInfo() override = default;

  // --- entity ----------------------------------------------------------------
  CEntity* Clone() override;
  // Exchanges every field but the owning model; posts code 3.
  void Swap(CEntity* other) override;
  CVellomarModel* GetModel() const override;
  int GetType() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  // Always written at schema 7. DisplayShadows is not part of the record:
  // the model and scene records carry it.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  virtual bool GetDisplayShadows() const { return displayShadows_; }

  void SetOwningModel(CVellomarModel* model) { model_ = model; }

  // --- copying ---------------------------------------------------------------
  // Silent; the defaults of a new object.
  void ResetToDefaults();
  // Every field but the owning model; silent.
  void Assign(const CShadowInfo& other);
  // Time, north and display from the other, the location from this object;
  // silent.
  void AssignTimeAndDisplay(const CShadowInfo& other);

  // --- setters that post -----------------------------------------------------
  void SetShadowTime(CLocalTime time);
  void SetShadowTimeT(int32_t seconds);
  void SetDaylightSavings(bool daylightSavings);
  // Keeps the time within the day's light: a time after the new sunset goes
  // to a minute before it, one before sunrise to a minute after it.
  void SetTZOffset(double hours);
  void SetTimeZoneIndex(int index);
  void SetDisplayShadows(bool display);
  // Values above 100, negative ones included, are ignored.
  void SetLight(int32_t light);
  void SetDark(int32_t dark);
  void SetLatitude(double degrees);
  void SetLongitude(double degrees);
  // The zone becomes the estimate for the longitude.
  void SetLocation(const mirova::utils::mirova_ustring& country, const mirova::utils::mirova_ustring& city,
                   double longitude, double latitude);
  void SetNorthDirection(const mirova::geometry::CUnitVector3d& north);
  void SetNorthAngle(double degrees);
  void SetDisplayNorth(bool display);
  void SetUseSunForAllShading(bool use);
  void SetEdgesCastShadows(bool cast);
  void SetDisplayOnGroundPlane(bool display);
  void SetDisplayOnAllFaces(bool display);
  void PostNotification(int32_t code);

  // --- quiet setters: no test, no notice -------------------------------------
  void SetCity(const mirova::utils::mirova_ustring& city) { city_ = city; }
  void SetCountry(const mirova::utils::mirova_ustring& country) { country_ = country; }
  void SetDisplayShadowsQuiet(bool display) { displayShadows_ = display; }
  void SetDisplayNorthQuiet(bool display) { displayNorth_ = display; }
  void SetDisplayOnAllFacesQuiet(bool display) { displayOnAllFaces_ = display; }
  void SetDisplayOnGroundPlaneQuiet(bool display) { displayOnGroundPlane_ = display; }
  void SetEdgesCastShadowsQuiet(bool cast) { edgesCastShadows_ = cast; }
  void SetLightQuiet(int32_t light) { light_ = light; }
  void SetDarkQuiet(int32_t dark) { dark_ = dark; }
  void SetUseSunForAllShadingQuiet(bool use) { useSunForAllShading_ = use; }
  // The sun as given, until the next change of time or place computes it again.
  void SetSunDirectionQuiet(const mirova::geometry::CUnitVector3d& direction) { sunDirection_ = direction; }

  // --- getters -----------------------------------------------------------------
  CLocalTime GetShadowTime() const { return shadowTime_; }
  bool GetDaylightSavings() const { return daylightSavings_; }
  const mirova::utils::mirova_ustring& GetCity() const { return city_; }
  const mirova::utils::mirova_ustring& GetCountry() const { return country_; }
  double GetLongitude() const { return longitude_; }
  double GetLatitude() const { return latitude_; }
  double GetTZOffset() const { return tzOffset_; }
  // The index in the dialog's zone list; UTC's for a zone not in the list.
  int GetTimeZoneIndex() const;
  const mirova::geometry::CUnitVector3d& GetNorthDirection() const { return northDirection_; }
  // Degrees in 0..360.
  double GetNorthAngle() const;
  bool GetDisplayNorth() const { return displayNorth_; }
  bool GetDisplayOnAllFaces() const { return displayOnAllFaces_; }
  bool GetDisplayOnGroundPlane() const { return displayOnGroundPlane_; }
  bool GetEdgesCastShadows() const { return edgesCastShadows_; }
  int32_t GetLight() const { return light_; }
  int32_t GetDark() const { return dark_; }
  bool GetUseSunForAllShading() const { return useSunForAllShading_; }
  const mirova::geometry::CUnitVector3d& GetSunDirection() const { return sunDirection_; }
  CLocalTime GetSunRise() const { return sunRise_; }
  CLocalTime GetSunSet() const { return sunSet_; }

  // --- by key ----------------------------------------------------------------
  // Empty for an unknown key.
  mirova::utils::CTypedValue GetValueByName(std::string_view key) const;
  // False for an unknown or read-only key and for a value that does not
  // convert to the key's type.
  bool SetValueByName(std::string_view key, const mirova::utils::CTypedValue& value);

  // --- the derived fields ----------------------------------------------------
  void ComputeSunDirection();
  void ComputeSunRise();
  void ComputeSunSet();

 private:
  void ComputeAll();
  void CopyTimeAndDisplay(const CShadowInfo& other);
  // Every field but the owning model, the sun fields as they are.
  void CopyFields(const CShadowInfo& other);
  // Returns whether the value changed.
  template <class T>
  bool Change(T& field, T value, int32_t code);

  CLocalTime shadowTime_;
  bool daylightSavings_ = false;
  mirova::utils::mirova_ustring city_;
  mirova::utils::mirova_ustring country_;
  double longitude_ = 0.0;
  double latitude_ = 0.0;
  double tzOffset_ = 0.0;
  mirova::geometry::CUnitVector3d northDirection_{0, 1, 0};
  bool displayShadows_ = false;
  bool displayNorth_ = false;
  bool displayOnAllFaces_ = true;
  bool displayOnGroundPlane_ = true;
  bool edgesCastShadows_ = false;
  int32_t light_ = 80;
  int32_t dark_ = 20;
  bool useSunForAllShading_ = false;
  CVellomarModel* model_ = nullptr;
  mirova::geometry::CUnitVector3d sunDirection_{0, 0, 1};
  CLocalTime sunRise_;
  CLocalTime sunSet_;
};
