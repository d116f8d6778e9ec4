// The model's anchor on the earth. It lives twice and these operations keep
// both in step: the "GeoReference" dictionary of the root component (place
// of the model origin, where it came from, north angle, translation to the
// projected map) and the shadow settings (place, time zone and north that
// drive the sun).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/utils/ustring.h"

class CAttributeNamed;
class CEntity;
class CVellomarModel;
class IDesignView;

namespace mirova::mfc {
class CObject;
}
namespace mirova::geometry {
class CTransform;
}

namespace mirova::geoutils {

class GeoOrigin;
class GeoPoint2d;

// Payload: InternalFailurePayload.
inline constexpr const char* kInternalFailureNotification = "Internal_Failure";
// Payload: the model.
inline constexpr const char* kResynchUINotification = "Resynch UI Notification";
// The tag whose location snapshots carry the terrain.
inline constexpr const char16_t* kLocationTerrainTag = u"Location Terrain";
// Undo code of "Make Model Origin".
inline constexpr int32_t kMakeModelOriginCode = 113;

struct InternalFailurePayload {
  mirova::mfc::CObject* object;
  int32_t code;
};

// The "GeoReference" dictionary among the entity's attributes, or null.
CAttributeNamed* GetEntityGeoReference(const CEntity* entity);
// The model's dictionary, made empty and added to the root component when
// there is none; null without a root component.
CAttributeNamed* GetOrCreateGeoReference(CVellomarModel* model);

// (longitude, latitude) when both keys hold finite doubles.
bool GetGeoPoint(const CAttributeNamed* dictionary, GeoPoint2d& point);
// z is the height given when anchoring (the negated "ModelTranslationZ");
// answers whether z was marked centred. False, z untouched, for a model
// that is not geo-referenced.
bool GetModelTranslationZ(const CVellomarModel* model, double& z);

// Empty unless the model is geo-referenced and the key holds text.
mirova::utils::mirova_ustring GetModelHereState(const CVellomarModel* model);
// Refused (false) on a model that is not geo-referenced.
bool SetModelHereState(CVellomarModel* model, const mirova::utils::mirova_ustring& state);

// Anchors the model origin at the anchor's place, with the origin z metres
// (in inches) above it; the change of the shadow settings is recorded for
// undo. A non-finite anchor or z is refused (false) and changes nothing.
bool SetGeoLocation(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered);
bool SetGeoLocationOnGround(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered,
                            bool onOceanFloor);
bool SetGeoLocationFromMap(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered,
                           bool onOceanFloor, int32_t zoom, const mirova::utils::mirova_ustring& city,
                           const mirova::utils::mirova_ustring& country);
// Anchors the model origin at a UTM position given with its zone text
// ("33U"). False, nothing changed, for a text without a zone 1 to 60 or a
// position that does not project to a finite place.
bool SetGeoLocationFromUTM(CVellomarModel* model, std::string_view zoneText, double easting, double northing);
// The anchor as the user typed it ("Manual").
void WriteGeoReference(CAttributeNamed* dictionary, const GeoOrigin& anchor, double z);

// After the whole model moved by the transform, re-anchors it so that the
// places on the earth stay where they were; nothing for a model that is not
// geo-referenced.
void KeepGeoLocationOnTransform(CVellomarModel* model, const mirova::geometry::CTransform& transform);

// The height of the terrain under (or over) the model origin: where a
// vertical line through the origin first meets, from below, a face of the
// first location snapshot on the tag "Location Terrain" that it meets at
// all; 0 when none does.
double GetTerrainHeightAtOrigin(const CVellomarModel* model);
// Puts the model origin on the terrain: when the terrain lies more than an
// inch away, the whole model moves by its height (undoable as one
// operation) and the view, when given, moves with it. True when the
// terrain is not at 0.
bool MakeModelOrigin(CVellomarModel* model, IDesignView* view);

void PostInternalFailureNotification(mirova::mfc::CObject* object, int32_t code);

}  // namespace mirova::geoutils
