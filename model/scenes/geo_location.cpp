/*
 * Anchors a model to a place on the earth and keeps that place as the model moves. An anchoring
 * checks its numbers, then gets or creates the dictionary, then writes the shadow settings and the
 * dictionary, so a refused call leaves both alone. SetGeoLocationFromMap builds on
 * SetGeoLocationOnGround, which builds on SetGeoLocation; the outer ones add their keys after the
 * inner call, because it clears or overwrites some of them. Heights are passed as z and stored
 * negated. The terrain functions follow a vertical line through the model origin into nested
 * definitions, and MakeModelOrigin shifts the model by the height found.
 */
#include "model/scenes/geo_location.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "common/utils/time.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/core/entity_set.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/time_zone.h"
#include "model/scenes/utm_projection.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/polygon2d.h"
#include "model/topology/vertex.h"

using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CPolygon2d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::utils::CTypedValue;
using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

namespace mirova::geoutils {

namespace {

constexpr const char16_t* kLocationSourceManual = u"Manual";

// A finite value of the double kind: what the dictionary keeps its places
// and lengths in. Other kinds are somebody else's data, not a place.
bool FiniteDoubleOf(const CTypedValue& value, double& out) {
  // The kind is tested before reading, so a number of another kind is refused even if it could be
  // converted; out keeps its old value on every refusal.
  if (value.GetKind() != CTypedValue::kDouble) return false;
  double number = 0.0;
  if (!value.TryGetDouble(number) || !std::isfinite(number)) return false;
  out = number;
  return true;
}

// Zone 0 is refused along with non-finite numbers, since the translation in the dictionary is
// built from easting and northing, which mean nothing without a zone.
bool IsFiniteAnchor(const GeoOrigin& anchor) {
  return std::isfinite(anchor.GetLatitude()) && std::isfinite(anchor.GetLongitude()) &&
         std::isfinite(anchor.GetOriginEasting()) && std::isfinite(anchor.GetOriginNorthing()) &&
         anchor.GetZone() != 0;
}

// The translation that takes the projected map onto the model and the place
// and north of the anchor, as every anchoring writes them.
void WriteAnchor(CAttributeNamed* dictionary, const GeoOrigin& anchor) {
  dictionary->SetValue(u"Latitude", CTypedValue(anchor.GetLatitude()));
  dictionary->SetValue(u"Longitude", CTypedValue(anchor.GetLongitude()));
  dictionary->SetValue(u"GeoReferenceNorthAngle", CTypedValue(anchor.GetNorthAngle()));
  // Metres become inches and the sign flips, because the translation has to carry the anchor's
  // projected point to the model's 0: an easting of 500 is stored as -500 * kInchesPerMetre.
  dictionary->SetValue(u"ModelTranslationX", CTypedValue(-kInchesPerMetre * anchor.GetOriginEasting()));
  dictionary->SetValue(u"ModelTranslationY", CTypedValue(-kInchesPerMetre * anchor.GetOriginNorthing()));
}

// Has to run after WriteGeoReference, which writes "Manual" to the same key and at most keeps an
// earlier flag; in the other order the anchor would end up marked as manual.
void MarkFromEarth(CAttributeNamed* dictionary) {
  dictionary->SetValue(u"LocationSource", CTypedValue(kLocationSourceEarth));
  dictionary->SetValue(u"UsesGeoReferencing", CTypedValue(true));
}

// The loop's corners in model space.
std::vector<CPoint3d> LoopCorners(const CLoop* loop, const CTransform& toModel) {
  std::vector<CPoint3d> corners;
  loop->ForEachEdgeUse([&](CEdgeUse* use) {
    // An edge use without a start vertex adds no corner, so the list can be shorter than the loop;
    // VerticalHitOnFace therefore counts the corners before using them.
    if (const CVertex* vertex = use->GetStartVertex()) corners.push_back(toModel.TransformPoint(vertex->GetPosition()));
    return true;
  });
  return corners;
}

// Where the vertical line x = y = 0 crosses the loop's plane, seen from
// above: the polygon's answer for the origin.
int ClassifyOriginFromAbove(const std::vector<CPoint3d>& corners) {
  CPolygon2d polygon;
  for (const CPoint3d& corner : corners) polygon.AddPoint(CPoint2d(corner.x, corner.y));
  return polygon.Classify(CPoint2d(0.0, 0.0));
}

// The height at which the vertical line through the origin meets the face
// (its boundary included); none for a face the line misses or runs along.
std::optional<double> VerticalHitOnFace(const CFace* face, const CTransform& toModel) {
  const CLoop* outer = face->GetOuterLoop();
  if (outer == nullptr) return std::nullopt;
  const std::vector<CPoint3d> corners = LoopCorners(outer, toModel);
  if (corners.size() < 3) return std::nullopt;
  // Newell's normal of the corners in model space: sound for any simple
  // loop and for any transform the face went through.
  CVector3d normal(0.0, 0.0, 0.0);
  CPoint3d centre(0.0, 0.0, 0.0);
  for (size_t i = 0; i < corners.size(); ++i) {
    const CPoint3d& p = corners[i];
    // The modulus pairs the last corner with the first; without that closing edge the sums would
    // not give the normal of the closed loop.
    const CPoint3d& q = corners[(i + 1) % corners.size()];
    normal.x += (p.y - q.y) * (p.z + q.z);
    normal.y += (p.z - q.z) * (p.x + q.x);
    normal.z += (p.x - q.x) * (p.y + q.y);
    centre.x += p.x / corners.size();
    centre.y += p.y / corners.size();
    centre.z += p.z / corners.size();
  }
  const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
  // The limit is relative to the normal's length, so it tests the tilt of the face and not its
  // size. It keeps the division by normal.z below away from vertical faces, and the negated
  // comparison also turns away a NaN length.
  if (!(length > 0.0) || std::fabs(normal.z) < 1e-9 * length) return std::nullopt;
  // Only a clear miss is dropped here; an origin on the outline still counts as a hit.
  if (ClassifyOriginFromAbove(corners) == mirova::geometry::kOutsidePolygon) return std::nullopt;
  for (int index = 1; index < face->GetLoopCount(); ++index) {
    const CLoop* hole = face->GetLoopAt(index);
    // Only the strict inside of a hole is a miss: the rim of a hole still belongs to the face,
    // just as the outer boundary does.
    if (hole != nullptr && ClassifyOriginFromAbove(LoopCorners(hole, toModel)) == mirova::geometry::kInsidePolygon)
      return std::nullopt;
  }
  // Solves the plane through centre for x = y = 0. Corners (-1,-1,4), (3,-1,8), (-1,3,4) lie on z
  // = x + 5; the sums give the normal (-16, 0, 16) and the centre (1/3, 1/3, 16/3), so z = 16/3 -
  // 1/3 = 5.
  const double z = centre.z + (normal.x * centre.x + normal.y * centre.y) / normal.z;
  if (!std::isfinite(z)) return std::nullopt;
  return z;
}

// The lowest hit among the component's faces and those of the instances in
// it. A definition already on the way down is not entered again: a damaged
// model may place definitions inside themselves.
std::optional<double> LowestVerticalHit(CComponent* component, const CTransform& toModel,
                                        std::set<const CComponent*>& onTheWay) {
  // A failed insert returns before the erase at the end, so the entry made by the outer call on
  // the same definition stays in place until that call is done.
  if (component == nullptr || !onTheWay.insert(component).second) return std::nullopt;
  std::optional<double> lowest;
  component->GetEntityList().ForEach([&](CDrawingElement* element) {
    if (element == nullptr) return;
    std::optional<double> hit;
    const int type = element->GetType();
    if (type == EntityType::kFace) {
      hit = VerticalHitOnFace(static_cast<const CFace*>(element), toModel);
    } else if (type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage) {
      const auto* instance = static_cast<const CComponentInstance*>(element);
      // The instance's own placement stands on the right, so it is applied first and the path
      // walked so far after it; swapping the factors would misplace nested faces.
      hit = LowestVerticalHit(instance->GetDefinition(), toModel * instance->GetTransform(), onTheWay);
    }
    if (hit && (!lowest || *hit < *lowest)) lowest = hit;
  });
  // Only definitions on the current path are barred. Once taken off, the same definition can be
  // entered again through a sibling instance, which may lie lower.
  onTheWay.erase(component);
  return lowest;
}

}  // namespace

CAttributeNamed* GetEntityGeoReference(const CEntity* entity) {
  if (entity == nullptr || entity->GetAttributeContainer() == nullptr) return nullptr;
  return entity->GetAttributeContainer()->FindGeoReference();
}

CAttributeNamed* GetOrCreateGeoReference(CVellomarModel* model) {
  if (model == nullptr || model->GetRootComponent() == nullptr) return nullptr;
  if (CAttributeNamed* existing = model->GetGeoReference()) return existing;
  auto* dictionary = new CAttributeNamed(mirova_ustring(kGeoReferenceDictionary));
  // A negative result is taken as a refusal: the new dictionary is erased and the caller gets
  // null, so nobody goes on writing to a dictionary the model does not hold.
  if (model->GetRootComponent()->AddAttribute(dictionary) < 0) {
    dictionary->Erase();
    return nullptr;
  }
  return dictionary;
}

bool GetGeoPoint(const CAttributeNamed* dictionary, GeoPoint2d& point) {
  if (dictionary == nullptr) return false;
  double longitude = 0.0;
  double latitude = 0.0;
  // Both values are read into locals first, so point is either set as a whole or left as it was.
  if (!FiniteDoubleOf(dictionary->GetValue(u"Longitude"), longitude) ||
      !FiniteDoubleOf(dictionary->GetValue(u"Latitude"), latitude))
    return false;
  point = GeoPoint2d(longitude, latitude);
  return true;
}

bool GetModelTranslationZ(const CVellomarModel* model, double& z) {
  if (model == nullptr || !model->UsesGeoReferencing()) return false;
  const CAttributeNamed* dictionary = model->GetGeoReference();
  double translation = 0.0;
  // Without a finite translation z keeps the caller's value, so callers should set a default
  // first, as KeepGeoLocationOnTransform does with 0. The minus undoes the sign used in storing:
  // -120 reads back as 120.
  if (dictionary->GetValue(u"ModelTranslationZ").TryGetDouble(translation) && std::isfinite(translation))
    z = -translation;
  double centred = 0.0;
  // The result tells whether the centred mark is there, not whether z was read; false can come
  // with a valid z.
  return FiniteDoubleOf(dictionary->GetValue(u"ZValueCentered"), centred);
}

mirova_ustring GetModelHereState(const CVellomarModel* model) {
  if (model == nullptr || !model->UsesGeoReferencing()) return {};
  const CTypedValue value = model->GetGeoReference()->GetValue(u"ModelHereState");
  return value.GetKind() == CTypedValue::kString ? value.GetString() : mirova_ustring();
}

// Set the state after anchoring, not before: SetGeoLocation and WriteGeoReference both delete this
// key.
bool SetModelHereState(CVellomarModel* model, const mirova_ustring& state) {
  if (model == nullptr || !model->UsesGeoReferencing()) return false;
  model->GetGeoReference()->SetValue(u"ModelHereState", CTypedValue(state));
  return true;
}

bool SetGeoLocation(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered) {
  // Every number is checked before the dictionary is created, so a refused call does not leave an
  // empty dictionary behind.
  if (model == nullptr || !IsFiniteAnchor(anchor) || !std::isfinite(z)) return false;
  CAttributeNamed* dictionary = GetOrCreateGeoReference(model);
  if (dictionary == nullptr) return false;
  if (CShadowInfo* shadow = model->GetShadowInfo()) {
    // Comes ahead of the setters here and in SetGeoLocationFromUTM; keep that order, since undo
    // has to bring back the settings as they were before the change.
    shadow->NotifyChanged(true);
    // The anchor carries coordinates but no names, so city and country get a placeholder.
    // SetGeoLocationFromMap replaces it with the real names afterwards.
    const mirova_ustring notAvailable = GetString("N/A");
    shadow->SetLocation(notAvailable, notAvailable, anchor.GetLongitude(), anchor.GetLatitude());
    shadow->SetNorthAngle(anchor.GetNorthAngle());
  }
  WriteAnchor(dictionary, anchor);
  MarkFromEarth(dictionary);
  dictionary->SetValue(u"TimeStamp", CTypedValue(static_cast<int32_t>(mirova::utils::Time::Now().GetSeconds())));
  dictionary->SetValue(u"ModelTranslationZ", CTypedValue(-z));
  // The same negated height goes under a second key, whose presence GetModelTranslationZ later
  // reports as centred.
  if (zCentered) dictionary->SetValue(u"ZValueCentered", CTypedValue(-z));
  // Zoom and state describe the previous anchoring and would be wrong for the new place. A caller
  // with new values writes them after this function returns.
  dictionary->DeleteKey(u"ModelHereZoom");
  dictionary->DeleteKey(u"ModelHereState");
  return true;
}

bool SetGeoLocationOnGround(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered,
                            bool onOceanFloor) {
  if (!SetGeoLocation(model, anchor, z, zCentered)) return false;
  // A centred height never gets the ocean floor mark; otherwise the mark holds the negated height
  // and not a plain true.
  if (!zCentered && onOceanFloor) model->GetGeoReference()->SetValue(u"onOceanFloor", CTypedValue(-z));
  return true;
}

bool SetGeoLocationFromMap(CVellomarModel* model, const GeoOrigin& anchor, double z, bool zCentered,
                           bool onOceanFloor, int32_t zoom, const mirova_ustring& city,
                           const mirova_ustring& country) {
  if (!SetGeoLocationOnGround(model, anchor, z, zCentered, onOceanFloor)) return false;
  // Written only now because the call above deletes this key; city and country below likewise
  // replace the "N/A" it stored.
  model->GetGeoReference()->SetValue(u"ModelHereZoom", CTypedValue(zoom));
  if (CShadowInfo* shadow = model->GetShadowInfo()) {
    shadow->SetCity(city);
    shadow->SetCountry(country);
  }
  return true;
}

bool SetGeoLocationFromUTM(CVellomarModel* model, std::string_view zoneText, double easting, double northing) {
  if (model == nullptr) return false;
  const UTMProjection projection(zoneText);
  // The zone comes from parsing the text, so this range check is what catches text that names no
  // usable zone.
  if (projection.GetZone() < 1 || projection.GetZone() > 60) return false;
  double latitude = 0.0;
  double longitude = 0.0;
  projection.UTMToLatLong(easting, northing, latitude, longitude);
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return false;
  const GeoOrigin anchor(latitude, longitude, true);
  if (!IsFiniteAnchor(anchor)) return false;
  // Creation waits until the projection and the anchor have passed, which keeps the promise that a
  // refused position changes nothing.
  CAttributeNamed* dictionary = GetOrCreateGeoReference(model);
  if (dictionary == nullptr) return false;
  if (CShadowInfo* shadow = model->GetShadowInfo()) {
    // Recorded like every other anchoring, so that undo restores the
    // settings together with the dictionary.
    shadow->NotifyChanged(true);
    shadow->SetLatitude(latitude);
    shadow->SetLongitude(longitude);
    const mirova_ustring notAvailable = GetString("N/A");
    shadow->SetCity(notAvailable);
    shadow->SetCountry(notAvailable);
    // The time zone is estimated from longitude alone, so it may differ from the legal time at the
    // place.
    shadow->SetTZOffset(EstimateTimeZone(longitude));
    shadow->SetNorthAngle(anchor.GetNorthAngle());
  }
  // WriteGeoReference marks the anchor as manual; MarkFromEarth then overwrites the source and
  // switches geo-referencing on.
  WriteGeoReference(dictionary, anchor, 0.0);
  MarkFromEarth(dictionary);
  return true;
}

// Touches the dictionary only. A caller that wants the sun to follow must update the shadow
// settings itself, as SetGeoLocationFromUTM does.
void WriteGeoReference(CAttributeNamed* dictionary, const GeoOrigin& anchor, double z) {
  if (dictionary == nullptr) return;
  dictionary->SetValue(u"LocationSource", CTypedValue(kLocationSourceManual));
  bool uses = false;
  const bool usesRead = dictionary->GetValue(u"UsesGeoReferencing").TryGetBool(uses);
  // Typing in a place does not switch geo-referencing on or off: a readable flag is kept, and a
  // missing or unreadable one is written as false.
  dictionary->SetValue(u"UsesGeoReferencing", CTypedValue(usesRead && uses));
  WriteAnchor(dictionary, anchor);
  double centred = 0.0;
  // Heights are rewritten only if a non-zero centred value is already there; otherwise z is
  // ignored and the stored translation stays.
  if (dictionary->GetValue(u"ZValueCentered").TryGetDouble(centred) && centred != 0.0) {
    dictionary->SetValue(u"ZValueCentered", CTypedValue(-z));
    dictionary->SetValue(u"ModelTranslationZ", CTypedValue(-z));
  }
  dictionary->DeleteKey(u"ModelHereZoom");
  dictionary->DeleteKey(u"ModelHereState");
}

void KeepGeoLocationOnTransform(CVellomarModel* model, const mirova::geometry::CTransform& transform) {
  if (model == nullptr || !model->UsesGeoReferencing() || model->GetShadowInfo() == nullptr) return;
  const CShadowInfo* shadow = model->GetShadowInfo();
  // The shadow settings still hold the place from before the move, so they supply the old anchor.
  const GeoOrigin anchor(shadow->GetLatitude(), shadow->GetLongitude(), true);
  // The new origin is the point that the transform takes onto the old one.
  const CPoint3d origin = transform.TransformPoint(CPoint3d(0.0, 0.0, 0.0));
  CPoint3d place;
  // For a plain shift by (100, 0, 5) the new origin sits at (-100, 0, -5) in the old model, so the
  // old anchor is asked for the place at x = -100. The answer holds longitude in x and latitude in
  // y.
  anchor.ModelToLatLong(CPoint3d(-origin.x, -origin.y, 0.0), place);
  double z = 0.0;
  const bool centred = GetModelTranslationZ(model, z);
  // With the old height 20 and a shift of 5 upward, the new origin lies at 20 - 5 = 15. The
  // centred mark is passed on as it was read.
  SetGeoLocation(model, GeoOrigin(place.y, place.x, true), -origin.z + z, centred);
}

double GetTerrainHeightAtOrigin(const CVellomarModel* model) {
  if (model == nullptr || model->GetRootComponent() == nullptr) return 0.0;
  const CLayerManager* layers = model->GetRootComponent()->GetLayerManager();
  const CLayer* terrain = layers != nullptr ? layers->FindLayerByName(mirova_ustring(kLocationTerrainTag)) : nullptr;
  if (terrain == nullptr) return 0.0;
  CEntitySet groups;
  model->CollectLocationGroups(nullptr, groups);
  for (CEntity* entity : groups) {
    const auto* group = static_cast<const CComponentInstance*>(entity);
    // Snapshots on other tags are skipped, so imagery without terrain does not count as ground.
    if (group->GetLayer() != terrain) continue;
    // Snapshots sit in the root component, so the group's own placement
    // takes its faces into model space.
    std::set<const CComponent*> onTheWay;
    // The first snapshot that is hit decides, even if a later one would be lower; "lowest" applies
    // only within one snapshot.
    if (const std::optional<double> hit = LowestVerticalHit(group->GetDefinition(), group->GetTransform(), onTheWay))
      return *hit;
  }
  return 0.0;
}

bool MakeModelOrigin(CVellomarModel* model, IDesignView* view) {
  const double height = GetTerrainHeightAtOrigin(model);
  // A null model yields height 0 and never gets into this branch, which uses model unchecked.
  if (std::fabs(height) > 1.0) {
    CUndoManager* undo = model->GetUndoManager();
    if (undo != nullptr) undo->StartOperation(kMakeModelOriginCode, GetString("Make Model Origin"));
    // Moving by the negated height brings the terrain to 0: terrain at 30 shifts the model by -30.
    model->TransformModel(CTransform::Translation(CVector3d(0.0, 0.0, -height)), view);
    if (undo != nullptr) undo->CommitOperation();
    // Posted after the commit, so observers find the move and its undo step complete.
    CNotificationCenter::GetInstance().Post(kResynchUINotification, model);
  }
  // Not the same as "the model moved": a height of 0.5 returns true although it is under the
  // threshold.
  return height != 0.0;
}

void PostInternalFailureNotification(mirova::mfc::CObject* object, int32_t code) {
  // The payload lives on this function's stack, so an observer may read it during Post but must
  // not keep the pointer.
  InternalFailurePayload payload{object, code};
  CNotificationCenter::GetInstance().Post(kInternalFailureNotification, &payload);
}

}  // namespace mirova::geoutils
