// The model's anchor on the earth: the "GeoReference" dictionary and the
// shadow settings through every anchoring and through whole-model moves.
#include "model/scenes/geo_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/notification_center.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_operation.h"
#include "model/core/active_model.h"
#include "model/core/attribute_named.h"
#include "model/core/tests/TestView.h"
#include "model/core/design_view.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/time_zone.h"
#include "model/scenes/utm_projection.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace {

using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;
using namespace mirova::geoutils;

// A model with undo, active while it lives.
struct ActiveModel {
  // The scope is declared after the model, so it is set up once the model exists and is torn down
  // while the model is still alive.
  ActiveModel() : model(true), scope(&model) {}
  CAttributeNamed* Geo() const { return model.GetGeoReference(); }
  CVellomarModel model;
  ActiveModelScope scope;
};

// Comparing the kind as well as the number matters because readers of the dictionary treat a value
// by its kind: text such as "48.2" is no latitude to them.
int32_t KindOf(const CAttributeNamed* geo, const char16_t* key) { return geo->GetValue(key).GetKind(); }
double DoubleOf(const CAttributeNamed* geo, const char16_t* key) { return geo->GetValue(key).AsDouble(); }

// Vienna, anchored with offsets.
const GeoOrigin kVienna(48.2082, 16.3738, true);

}  // namespace

// Every way of anchoring writes the same core keys with the same kinds; the
// variants differ only in the keys the table names.
TEST(GeoLocationTest, AnchoringWritesTheDictionaryAndTheShadowSettings) {
  // Keys in present must hold the negated height, and keys in absent must be empty. When both
  // flags are set, centred wins: only ZValueCentered is written and onOceanFloor stays out.
  // ModelHereZoom is expected to survive only in the case that comes from the map.
  struct Case {
    const char* name;
    bool centred, onOceanFloor, fromMap;
    std::vector<const char16_t*> present, absent;
  };
  const Case cases[] = {
      {"plain", false, false, false, {}, {u"ZValueCentered", u"onOceanFloor", u"ModelHereZoom"}},
      {"centred", true, false, false, {u"ZValueCentered"}, {u"onOceanFloor", u"ModelHereZoom"}},
      {"ocean floor", false, true, false, {u"onOceanFloor"}, {u"ZValueCentered", u"ModelHereZoom"}},
      {"ocean floor, centred", true, true, false, {u"ZValueCentered"}, {u"onOceanFloor", u"ModelHereZoom"}},
      {"from the map", false, true, true, {u"onOceanFloor"}, {u"ZValueCentered"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveModel fixture;
    CVellomarModel& model = fixture.model;
    // Left-overs of an earlier anchoring that every anchoring drops.
    CAttributeNamed* geo = GetOrCreateGeoReference(&model);
    // The second call must hand back the same dictionary, which lets the test keep this pointer
    // and look through it after the anchoring.
    ASSERT_NE(geo, nullptr);
    EXPECT_EQ(GetOrCreateGeoReference(&model), geo);
    // The zoom starts at 3 so that the map case has to replace it with 17 and the ground cases
    // have to remove it; an untouched value would fail both ways.
    geo->SetValue(u"ModelHereZoom", CTypedValue(int32_t{3}));
    geo->SetValue(u"ModelHereState", CTypedValue(u"old"));

    // Heights are stored with the sign turned: 120 goes in as -120 under ModelTranslationZ, and
    // GetModelTranslationZ turns it back to 120 further down.
    const double z = 120.0;
    bool done = false;
    if (c.fromMap) {
      done = SetGeoLocationFromMap(&model, kVienna, z, c.centred, c.onOceanFloor, 17, u"Wien", u"Austria");
    } else {
      done = SetGeoLocationOnGround(&model, kVienna, z, c.centred, c.onOceanFloor);
    }
    ASSERT_TRUE(done);
    // The anchoring fills the existing dictionary in place, so the pointer taken before it is
    // still the model's own.
    ASSERT_EQ(model.GetGeoReference(), geo);

    EXPECT_EQ(KindOf(geo, u"Latitude"), CTypedValue::kDouble);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"Latitude"), 48.2082);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"Longitude"), 16.3738);
    EXPECT_EQ(geo->GetValue(u"LocationSource").GetString(), u"Pelmar Earth");
    EXPECT_EQ(KindOf(geo, u"UsesGeoReferencing"), CTypedValue::kBool);
    EXPECT_TRUE(model.UsesGeoReferencing());
    EXPECT_EQ(KindOf(geo, u"GeoReferenceNorthAngle"), CTypedValue::kDouble);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"GeoReferenceNorthAngle"), kVienna.GetNorthAngle());
    EXPECT_EQ(KindOf(geo, u"TimeStamp"), CTypedValue::kInt32);
    EXPECT_GT(geo->GetValue(u"TimeStamp").GetInt(), 1700000000);
    // The translation carries earth coordinates into the model, so it is the negated position of
    // the origin, changed from metres to inches. An easting of 100 m would be stored as about
    // -3937.
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationX"), -kInchesPerMetre * kVienna.GetOriginEasting());
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationY"), -kInchesPerMetre * kVienna.GetOriginNorthing());
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationZ"), -z);
    for (const char16_t* key : c.present) EXPECT_DOUBLE_EQ(geo->GetValue(key).AsDouble(), -z);
    for (const char16_t* key : c.absent) EXPECT_TRUE(geo->GetValue(key).IsEmpty()) << mirova_ustring(key).ToUtf8();
    EXPECT_TRUE(geo->GetValue(u"ModelHereState").IsEmpty());
    if (c.fromMap) {
      EXPECT_EQ(KindOf(geo, u"ModelHereZoom"), CTypedValue::kInt32);
      EXPECT_EQ(geo->GetValue(u"ModelHereZoom").GetInt(), 17);
    }

    double height = 0.0;
    // The return value tells only whether the height is centred. The height itself is delivered in
    // both cases, so a false answer here doesn't mean that the height is unset.
    EXPECT_EQ(GetModelTranslationZ(&model, height), c.centred);
    EXPECT_DOUBLE_EQ(height, z);
    // The point holds longitude in x and latitude in y, the reverse of the argument order of
    // GeoOrigin.
    GeoPoint2d place;
    ASSERT_TRUE(GetGeoPoint(geo, place));
    EXPECT_DOUBLE_EQ(place.x, 16.3738);
    EXPECT_DOUBLE_EQ(place.y, 48.2082);

    const CShadowInfo* shadow = model.GetShadowInfo();
    EXPECT_DOUBLE_EQ(shadow->GetLatitude(), 48.2082);
    EXPECT_DOUBLE_EQ(shadow->GetLongitude(), 16.3738);
    EXPECT_DOUBLE_EQ(shadow->GetTZOffset(), EstimateTimeZone(16.3738));
    EXPECT_NEAR(shadow->GetNorthAngle(), kVienna.GetNorthAngle(), 1e-9);
    // Only the map variant is given place names; the ground variant has none to pass on and the
    // settings then show N/A.
    EXPECT_EQ(shadow->GetCity(), c.fromMap ? u"Wien" : u"N/A");
    EXPECT_EQ(shadow->GetCountry(), c.fromMap ? u"Austria" : u"N/A");
  }
}

// Undo of an anchoring takes back the dictionary and the shadow settings
// together.
TEST(GeoLocationTest, AnchoringIsUndoneAsOneWithTheShadowSettings) {
  ActiveModel fixture;
  CVellomarModel& model = fixture.model;
  // The same pointer is read before the anchoring, after the undo and after the redo, so the test
  // relies on undo restoring the settings inside this object.
  CShadowInfo* shadow = model.GetShadowInfo();
  const double latitude = shadow->GetLatitude();
  const double longitude = shadow->GetLongitude();
  const double north = shadow->GetNorthAngle();
  CUndoManager& undo = *model.GetUndoManager();
  // The anchoring runs inside an operation opened by the caller, so the single Undo below has to
  // take back both the dictionary and the shadow settings.
  undo.StartOperation(1, u"Anchor");
  ASSERT_TRUE(SetGeoLocation(&model, kVienna, 0.0, false));
  undo.CommitOperation();
  ASSERT_TRUE(model.UsesGeoReferencing());

  undo.Undo();
  EXPECT_FALSE(model.UsesGeoReferencing());
  // The dictionary did not exist before the operation, so undo must remove it altogether and not
  // just empty it.
  EXPECT_EQ(model.GetGeoReference(), nullptr);
  EXPECT_DOUBLE_EQ(shadow->GetLatitude(), latitude);
  EXPECT_DOUBLE_EQ(shadow->GetLongitude(), longitude);
  EXPECT_NEAR(shadow->GetNorthAngle(), north, 1e-9);
  undo.Redo();
  EXPECT_TRUE(model.UsesGeoReferencing());
  EXPECT_DOUBLE_EQ(shadow->GetLatitude(), 48.2082);
}

TEST(GeoLocationTest, WriteGeoReferenceIsManualAndKeepsTheFlagsTruth) {
  // An empty uses or centred value means that the key is left out of the dictionary. The flag is
  // turned into a bool whatever its kind was: int 1 and the text "yes" become true, and a missing
  // flag becomes false. The heights are rewritten only where ZValueCentered holds something other
  // than zero, so -5.0 leads to new heights and 0.0 does not.
  struct Case {
    const char* name;
    CTypedValue uses, centred;
    bool expectUses, expectZRewritten;
  };
  const Case cases[] = {
      {"geo-referenced, centred", CTypedValue(true), CTypedValue(-5.0), true, true},
      {"flag as int, centred at 0", CTypedValue(int32_t{1}), CTypedValue(0.0), true, false},
      {"flag off, no centred key", CTypedValue(false), CTypedValue(), false, false},
      {"flag as text", CTypedValue(u"yes"), CTypedValue(), true, false},
      {"no flag", CTypedValue(), CTypedValue(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveModel fixture;
    CAttributeNamed* geo = GetOrCreateGeoReference(&fixture.model);
    if (!c.uses.IsEmpty()) geo->SetValue(u"UsesGeoReferencing", c.uses);
    if (!c.centred.IsEmpty()) geo->SetValue(u"ZValueCentered", c.centred);
    // The value 7 differs from the -30 a rewrite would store, so the check below can tell a kept
    // height from a new one.
    geo->SetValue(u"ModelTranslationZ", CTypedValue(7.0));
    geo->SetValue(u"ModelHereZoom", CTypedValue(int32_t{12}));
    geo->SetValue(u"ModelHereState", CTypedValue(u"state"));
    geo->SetValue(u"TimeStamp", CTypedValue(int32_t{42}));

    // This call works on a dictionary alone and gets no model, unlike the anchoring functions, so
    // the flag, source and position are all there is to check.
    WriteGeoReference(geo, kVienna, 30.0);
    EXPECT_EQ(geo->GetValue(u"LocationSource").GetString(), u"Manual");
    EXPECT_EQ(KindOf(geo, u"UsesGeoReferencing"), CTypedValue::kBool);
    EXPECT_EQ(geo->GetValue(u"UsesGeoReferencing").AsBool(), c.expectUses);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"Latitude"), 48.2082);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"Longitude"), 16.3738);
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"GeoReferenceNorthAngle"), kVienna.GetNorthAngle());
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationX"), -kInchesPerMetre * kVienna.GetOriginEasting());
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationY"), -kInchesPerMetre * kVienna.GetOriginNorthing());
    // A height of 30 is stored as -30 when the model counts as centred; otherwise the earlier 7
    // has to stay.
    EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ModelTranslationZ"), c.expectZRewritten ? -30.0 : 7.0);
    if (c.expectZRewritten) {
      EXPECT_DOUBLE_EQ(DoubleOf(geo, u"ZValueCentered"), -30.0);
    }
    EXPECT_TRUE(geo->GetValue(u"ModelHereZoom").IsEmpty());
    EXPECT_TRUE(geo->GetValue(u"ModelHereState").IsEmpty());
    // The old stamp is kept, whereas the anchoring functions write one of their own.
    EXPECT_EQ(geo->GetValue(u"TimeStamp").GetInt(), 42);
  }
}

TEST(GeoLocationTest, AnchoringFromUTM) {
  ActiveModel fixture;
  CVellomarModel& model = fixture.model;
  // Vienna's own UTM position, written in by hand.
  double easting = 0.0;
  double northing = 0.0;
  // The projection fills easting and northing, which are then fed back through the anchoring. The
  // expected latitude and longitude are thus the ones put in here, and the test checks a round
  // trip.
  UTMProjection(33, 'U').LatLongToUTM(48.2082, 16.3738, easting, northing);
  GetOrCreateGeoReference(&model)->SetValue(u"ModelHereState", CTypedValue(u"old"));
  ASSERT_TRUE(SetGeoLocationFromUTM(&model, "33U", easting, northing));

  const CAttributeNamed* geo = fixture.Geo();
  EXPECT_EQ(geo->GetValue(u"LocationSource").GetString(), u"Pelmar Earth");
  EXPECT_TRUE(model.UsesGeoReferencing());
  // A millionth of a degree of latitude is about 0.11 m on the ground; the translations below are
  // held to 0.04 inch, about a millimetre.
  EXPECT_NEAR(DoubleOf(geo, u"Latitude"), 48.2082, 1e-6);
  EXPECT_NEAR(DoubleOf(geo, u"Longitude"), 16.3738, 1e-6);
  // The series there and back agree to well under a millimetre.
  EXPECT_NEAR(DoubleOf(geo, u"ModelTranslationX"), -kInchesPerMetre * easting, 0.04);
  EXPECT_NEAR(DoubleOf(geo, u"ModelTranslationY"), -kInchesPerMetre * northing, 0.04);
  EXPECT_TRUE(geo->GetValue(u"ModelHereState").IsEmpty());
  const CShadowInfo* shadow = model.GetShadowInfo();
  EXPECT_NEAR(shadow->GetLatitude(), 48.2082, 1e-6);
  EXPECT_NEAR(shadow->GetLongitude(), 16.3738, 1e-6);
  EXPECT_DOUBLE_EQ(shadow->GetTZOffset(), EstimateTimeZone(16.3738));
  EXPECT_EQ(shadow->GetCity(), u"N/A");
  EXPECT_EQ(shadow->GetCountry(), u"N/A");
  // The angle is compared with the dictionary and not with kVienna, because this origin was worked
  // out from UTM values and may differ from it in the last digits.
  EXPECT_NEAR(shadow->GetNorthAngle(), DoubleOf(geo, u"GeoReferenceNorthAngle"), 1e-9);

  // A southern letter puts the false northing back: Sydney in 56H.
  UTMProjection(56, 'H').LatLongToUTM(-33.8688, 151.2093, easting, northing);
  // The model is already anchored in Vienna, so this also shows that a second anchoring replaces
  // the first, time zone included.
  ASSERT_TRUE(SetGeoLocationFromUTM(&model, "56H", easting, northing));
  EXPECT_NEAR(DoubleOf(fixture.Geo(), u"Latitude"), -33.8688, 1e-6);
  // Fifteen degrees of longitude make an hour: 151.2093 / 15 is about 10.08, which gives ten whole
  // hours.
  EXPECT_DOUBLE_EQ(model.GetShadowInfo()->GetTZOffset(), 10.0);
}

// A text without a zone, or a position off any place, changes nothing.
TEST(GeoLocationTest, AnchoringFromUTMRefusesWhatIsNoPlace) {
  struct Case {
    const char* text;
    double easting, northing;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The texts lack the letter, carry a character too many, are empty, or name a zone outside 1 to
  // 60. The last number doesn't fit a 32-bit integer and must not wrap round into a valid zone.
  // Two rows have a good zone but a position that is not finite.
  const Case cases[] = {
      {"33", 500000, 5000000}, {"33Ux", 500000, 5000000}, {"", 500000, 5000000},  {"0U", 500000, 5000000},
      {"61U", 500000, 5000000}, {"-3U", 500000, 5000000}, {"33U", nan, 5000000},   {"33U", 500000, inf},
      {"99999999999U", 500000, 5000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ActiveModel fixture;
    const double latitude = fixture.model.GetShadowInfo()->GetLatitude();
    EXPECT_FALSE(SetGeoLocationFromUTM(&fixture.model, c.text, c.easting, c.northing));
    // A refusal has to come before the dictionary is created; an empty one left behind would
    // already be a change to the model.
    EXPECT_EQ(fixture.Geo(), nullptr);
    EXPECT_DOUBLE_EQ(fixture.model.GetShadowInfo()->GetLatitude(), latitude);
  }
}

// Values another writer may have left in the dictionary: the readers answer
// false or empty, never a place that is not one.
TEST(GeoLocationTest, HostileDictionaryValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first five values are written to the dictionary, an empty one being left out. The others
  // are the expected answers: whether there is a point, whether the height is centred, the height,
  // and the state text.
  struct Case {
    const char* name;
    CTypedValue latitude, longitude, translationZ, centred, state;
    bool point, centredAnswer;
    double z;
    const char16_t* stateAnswer;
  };
  // Text is not parsed as a number, and a number is not turned into text for the state. One NaN is
  // enough to refuse the whole point, even beside a good longitude. In the well formed row the
  // stored -3 reads as a height of 3.
  const Case cases[] = {
      {"missing keys", {}, {}, {}, {}, {}, false, false, -1.0, u""},
      {"text where doubles belong", CTypedValue(u"48.2"), CTypedValue(u"16.3"), CTypedValue(u"3"),
       CTypedValue(u"3"), CTypedValue(4.0), false, false, -1.0, u""},
      {"NaN", CTypedValue(nan), CTypedValue(16.3), CTypedValue(nan), CTypedValue(nan), CTypedValue(u"s"), false,
       false, -1.0, u"s"},
      {"well formed", CTypedValue(48.2), CTypedValue(16.3), CTypedValue(-3.0), CTypedValue(-3.0),
       CTypedValue(u"s"), true, true, 3.0, u"s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveModel fixture;
    CAttributeNamed* geo = GetOrCreateGeoReference(&fixture.model);
    // The flag is set in every case, so that a refusal comes from the values themselves and not
    // from a model without geo-referencing.
    geo->SetValue(u"UsesGeoReferencing", CTypedValue(true));
    // The pairs point into the current case instead of copying its values, which is fine because
    // the case outlives the loop body.
    const std::pair<const char16_t*, const CTypedValue*> values[] = {{u"Latitude", &c.latitude},
                                                                     {u"Longitude", &c.longitude},
                                                                     {u"ModelTranslationZ", &c.translationZ},
                                                                     {u"ZValueCentered", &c.centred},
                                                                     {u"ModelHereState", &c.state}};
    for (const auto& [key, value] : values)
      if (!value->IsEmpty()) geo->SetValue(key, *value);
    // The point starts at (1, 2) and the height at -1, values no case would produce. Finding them
    // again after a refused read shows that the output was left alone.
    GeoPoint2d point(1.0, 2.0);
    EXPECT_EQ(GetGeoPoint(geo, point), c.point);
    if (!c.point) {
      EXPECT_EQ(point.x, 1.0);
    }
    double z = -1.0;
    EXPECT_EQ(GetModelTranslationZ(&fixture.model, z), c.centredAnswer);
    EXPECT_EQ(z, c.z);
    EXPECT_EQ(GetModelHereState(&fixture.model), c.stateAnswer);
  }
}

TEST(GeoLocationTest, ModelHereStateOnlyOnAGeoReferencedModel) {
  ActiveModel fixture;
  CVellomarModel& model = fixture.model;
  // With no dictionary the call has to fail without creating one. The same call is then tried with
  // the flag present but false, and last on an anchored model, where it succeeds.
  EXPECT_FALSE(SetModelHereState(&model, u"here"));
  EXPECT_EQ(fixture.Geo(), nullptr);
  double z = 5.0;
  EXPECT_FALSE(GetModelTranslationZ(&model, z));
  // The height keeps the caller's value when there is no dictionary to read it from.
  EXPECT_EQ(z, 5.0);
  GetOrCreateGeoReference(&model)->SetValue(u"UsesGeoReferencing", CTypedValue(false));
  EXPECT_FALSE(SetModelHereState(&model, u"here"));
  EXPECT_TRUE(fixture.Geo()->GetValue(u"ModelHereState").IsEmpty());

  // Anchoring sets the flag to true, which is what SetModelHereState waits for.
  ASSERT_TRUE(SetGeoLocation(&model, kVienna, 0.0, false));
  EXPECT_TRUE(SetModelHereState(&model, u"here"));
  EXPECT_EQ(GetModelHereState(&model), u"here");
  EXPECT_EQ(KindOf(fixture.Geo(), u"ModelHereState"), CTypedValue::kString);
  // The next anchoring forgets it.
  ASSERT_TRUE(SetGeoLocation(&model, kVienna, 0.0, false));
  EXPECT_EQ(GetModelHereState(&model), u"");
}

// Four refusals share one model: a NaN latitude, a NaN height, an origin that was given no place,
// and a null model. The single check at the end covers them all, since the first dictionary
// created by any of them would remain.
TEST(GeoLocationTest, AnchoringRefusesANonFiniteAnchorOrHeight) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ActiveModel fixture;
  EXPECT_FALSE(SetGeoLocation(&fixture.model, GeoOrigin(nan, 16.0, true), 0.0, false));
  EXPECT_FALSE(SetGeoLocation(&fixture.model, kVienna, nan, false));
  EXPECT_FALSE(SetGeoLocation(&fixture.model, GeoOrigin(), 0.0, false));
  EXPECT_FALSE(SetGeoLocation(nullptr, kVienna, 0.0, false));
  EXPECT_EQ(fixture.Geo(), nullptr);
}

// Moving the whole model keeps every place where it was on the earth: the
// old origin's place now lies at the image of the origin.
TEST(GeoLocationTest, WholeModelMoveKeepsThePlaceOfTheOldOrigin) {
  struct Case {
    const char* name;
    CVector3d move;
    bool centred;
  };
  const Case cases[] = {
      {"east and north", CVector3d(40000.0, 25000.0, 0.0), false},
      {"south-west and up, centred", CVector3d(-120000.0, -80000.0, 300.0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActiveModel fixture;
    CVellomarModel& model = fixture.model;
    ASSERT_TRUE(SetGeoLocation(&model, kVienna, 50.0, c.centred));
    // The anchor must shift against the move. If the model goes 40000 inches east, the new origin
    // lies 40000 inches west of the old one on the earth.
    model.TransformModel(CTransform::Translation(c.move), nullptr);

    GeoPoint2d place;
    ASSERT_TRUE(GetGeoPoint(fixture.Geo(), place));
    // An origin built from the new anchor is used to look up where Vienna now lies in the model.
    // The arguments are swapped because the point keeps latitude in y, while the input point of
    // LatLongToModel takes longitude in x.
    const GeoOrigin moved(place.y, place.x, true);
    CPoint3d oldOrigin;
    moved.LatLongToModel(CPoint3d(16.3738, 48.2082, 0.0), oldOrigin);
    EXPECT_NEAR(oldOrigin.x, c.move.x, 1.0);  // an inch: the series' precision
    EXPECT_NEAR(oldOrigin.y, c.move.y, 1.0);
    double z = 0.0;
    EXPECT_EQ(GetModelTranslationZ(&model, z), c.centred);
    // Raising the model by 300 lowers the height of its origin by as much: 50 - 300 gives -250 in
    // the second case, while the level move keeps 50.
    EXPECT_DOUBLE_EQ(z, 50.0 - c.move.z);
    EXPECT_DOUBLE_EQ(model.GetShadowInfo()->GetLatitude(), place.y);
    EXPECT_DOUBLE_EQ(model.GetShadowInfo()->GetLongitude(), place.x);
  }

  // A model that is not geo-referenced gains no anchor.
  ActiveModel plain;
  // Without a dictionary there is nothing to keep in step, and the move must not create one.
  plain.model.TransformModel(CTransform::Translation(CVector3d(10.0, 0.0, 0.0)), nullptr);
  EXPECT_EQ(plain.Geo(), nullptr);
}

TEST(GeoLocationTest, InternalFailureNotice) {
  // The observer registers and removes itself with its own lifetime, so the shared notification
  // centre holds no pointer to it after the test. It listens for this one notification, which is
  // why the cast of the data to its payload type holds. Both fields are copied out during the
  // call.
  struct Observer : mirova::IObserver {
    Observer() { CNotificationCenter::GetInstance().AddObserver(kInternalFailureNotification, this); }
    ~Observer() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
    void OnNotification(const char*, void* data) override {
      const auto* payload = static_cast<InternalFailurePayload*>(data);
      objects.push_back(payload->object);
      codes.push_back(payload->code);
    }
    std::vector<mirova::mfc::CObject*> objects;
    std::vector<int32_t> codes;
  } observer;
  CVellomarModel model(false);
  PostInternalFailureNotification(&model, 1);
  // Comparing whole vectors also checks the count: one post leads to exactly one notice.
  EXPECT_EQ(observer.objects, std::vector<mirova::mfc::CObject*>{&model});
  EXPECT_EQ(observer.codes, std::vector<int32_t>{1});
}

namespace {

// An instance that reports itself as a group; code that asks for the type takes it for one, while
// the rest behaves as in the base class.
class TestGroup : public CComponentInstance {
 public:
  int GetType() const override { return EntityType::kGroup; }
};

// A flat-roofed or sloped piece of terrain: faces over corners given in
// walking order, each with the edges between them, inside a definition.
struct Piece {
  // A piece is only a builder. It is often a temporary that is gone after one call, while the
  // edges and faces it made stay in the owner. Vertices are shared between the faces of one piece,
  // but not between two pieces.
  explicit Piece(CComponent* owner) : owner(owner) {}
  // Corners are matched by exact equality, so a corner given twice yields one vertex, and one that
  // differs in the last digit yields a second vertex with no shared edge.
  CVertex* At(const CPoint3d& p) {
    for (CVertex* vertex : vertices)
      if (vertex->GetPosition() == p) return vertex;
    vertices.push_back(new CVertex(p));
    return vertices.back();
  }
  // Each corner is joined to the next, and the modulo closes the ring: with four corners, the last
  // step runs from corner 3 back to corner 0. The outer flag tells the boundary from a hole.
  CLoop* Loop(CFace* face, const std::vector<CPoint3d>& corners, bool outer) {
    auto* loop = new CLoop;
    loop->SetOuter(outer);
    face->AddLoop(loop);
    CEdgeUse* last = nullptr;
    for (size_t i = 0; i < corners.size(); ++i) {
      CVertex* from = At(corners[i]);
      CVertex* to = At(corners[(i + 1) % corners.size()]);
      // An edge already laid between the two vertices by this piece is used again, so that
      // neighbouring loops meet in one edge instead of two lying on each other.
      CEdge* edge = from->FindEdgeTo(to);
      if (edge == nullptr) {
        edge = new CEdge(from, to);
        owner->AddEntity(edge);
      }
      // The use is marked reversed when the edge starts at the other end, which happens only for
      // an edge found again. Handing over the previous use links the uses in walking order.
      last = new CEdgeUse(edge, edge->GetStartVertex() != from, last, loop);
    }
    return loop;
  }
  // The plane comes from the first three corners, so these must not lie on one line, and the
  // remaining corners and the holes have to lie in the same plane. The face joins the owner once
  // all its loops are in place.
  CFace* Face(const std::vector<CPoint3d>& corners, const std::vector<std::vector<CPoint3d>>& holes = {}) {
    auto* face = new CFace;
    face->SetPlane(CPlane3d(corners[0], corners[1], corners[2]));
    Loop(face, corners, true);
    for (const auto& hole : holes) Loop(face, hole, false);
    owner->AddEntity(face);
    return face;
  }
  CComponent* owner;
  std::vector<CVertex*> vertices;
};

// A square of half-size r about (cx, cy) at height z.
std::vector<CPoint3d> Square(double cx, double cy, double r, double z) {
  // The corners run counterclockwise seen from above, for holes as well as for outlines.
  // Square(50, 0, 10, 4) spans x from 40 to 60 and y from -10 to 10 at height 4.
  return {CPoint3d(cx - r, cy - r, z), CPoint3d(cx + r, cy - r, z), CPoint3d(cx + r, cy + r, z),
          CPoint3d(cx - r, cy + r, z)};
}

// A model with undo, active while it lives, with a "Location Terrain" tag.
struct TerrainModel : ActiveModel {
  // The base has built the model by the time this body runs, so the layers can be created in it.
  // The second tag serves as one that the terrain search must pass over.
  TerrainModel() {
    terrainTag = Layers()->CreateNamedLayer(u"Location Terrain");
    otherTag = Layers()->CreateNamedLayer(u"Location Snapshot");
  }
  CLayerManager* Layers() const { return model.GetRootComponent()->GetLayerManager(); }
  // A group in the root component; a snapshot unless told otherwise.
  TestGroup* Group(CLayer* tag, bool snapshot = true, CComponent* parent = nullptr) {
    // Every group gets a definition of its own, so faces built into one group don't appear in
    // another. With a parent given, the group is placed in that component instead of the root.
    auto* definition = new CComponentDefinition;
    model.GetRootComponent()->GetDefinitionList()->Add(definition);
    auto* group = new TestGroup;
    definition->AddInstance(group);
    (parent != nullptr ? parent : model.GetRootComponent())->AddEntity(group);
    group->SetLayer(tag);
    // A group counts as a snapshot through this flag in its "Source" dictionary, not through its
    // tag alone; the tests switch it off to check that both are asked for.
    if (snapshot) {
      auto* source = new CAttributeNamed(u"Source");
      source->SetValue(u"Location Snapshot", CTypedValue(true));
      group->AddAttribute(source);
    }
    return group;
  }
  CLayer* terrainTag;
  CLayer* otherTag;
};

}  // namespace

// The vertical line through the origin against the terrain snapshot's faces.
TEST(GeoLocationTest, TerrainHeightAtOrigin) {
  struct Case {
    const char* name;
    std::function<void(TerrainModel&)> build;
    double height;
  };
  // Where the line meets no usable face, the expected height is 0. Square(100, 0, 100, 4) starts
  // at x = 0, so the origin lies on its border and still counts as covered, while Square(300, 0,
  // 100, 4) starts at x = 200 and is missed.
  const Case cases[] = {
      {"flat terrain above", [](TerrainModel& m) { Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(0, 0, 100, 10)); },
       10.0},
      {"flat terrain below, placed by the group",
       [](TerrainModel& m) {
         TestGroup* group = m.Group(m.terrainTag);
         // The shift brings the square's centre from (-50, 0) to (0, 0) and its height from 5 to 5
         // - 30 = -25. Ignoring the placement would give 5.
         group->SetTransform(CTransform::Translation(CVector3d(50, 0, -30)));
         Piece(group->GetDefinition()).Face(Square(-50, 0, 100, 5));
       },
       -25.0},
      {"a slope", [](TerrainModel& m) {
         // The height climbs from -10 at x = -100 to 30 at x = 100, so halfway, above the origin,
         // it is 10.
         Piece(m.Group(m.terrainTag)->GetDefinition())
             .Face({CPoint3d(-100, -100, -10), CPoint3d(100, -100, 30), CPoint3d(100, 100, 30), CPoint3d(-100, 100, -10)});
       },
       10.0},
      {"the origin on an edge", [](TerrainModel& m) { Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(100, 0, 100, 4)); },
       4.0},
      {"beside the origin", [](TerrainModel& m) { Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(300, 0, 100, 4)); },
       0.0},
      {"a hole over the origin",
       [](TerrainModel& m) { Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(0, 0, 100, 4), {Square(0, 0, 10, 4)}); },
       0.0},
      {"a hole beside the origin",
       [](TerrainModel& m) { Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(0, 0, 100, 4), {Square(50, 0, 10, 4)}); },
       4.0},
      {"a wall through the origin",
       [](TerrainModel& m) {
         // The wall lies in the plane y = 0 and contains the vertical line, so there is no single
         // height where they cross and the face is left out.
         Piece(m.Group(m.terrainTag)->GetDefinition())
             .Face({CPoint3d(-10, 0, -10), CPoint3d(10, 0, -10), CPoint3d(10, 0, 10), CPoint3d(-10, 0, 10)});
       },
       0.0},
      {"two layers: the lower",
       [](TerrainModel& m) {
         // The higher face is added first, so an answer of 7 can't come from simply taking the
         // first hit.
         Piece piece(m.Group(m.terrainTag)->GetDefinition());
         piece.Face(Square(0, 0, 100, 12));
         piece.Face(Square(0, 0, 100, 7));
       },
       7.0},
      {"faces inside a nested group",
       [](TerrainModel& m) {
         TestGroup* outer = m.Group(m.terrainTag);
         // The inner group carries no snapshot flag: it is enough that the outer one does. The
         // placements add up along the nesting, 1 + 3 + 2 = 6.
         TestGroup* inner = m.Group(m.terrainTag, false, outer->GetDefinition());
         outer->SetTransform(CTransform::Translation(CVector3d(0, 0, 2)));
         inner->SetTransform(CTransform::Translation(CVector3d(0, 0, 3)));
         Piece(inner->GetDefinition()).Face(Square(0, 0, 100, 1));
       },
       6.0},
      {"another tag", [](TerrainModel& m) { Piece(m.Group(m.otherTag)->GetDefinition()).Face(Square(0, 0, 100, 10)); },
       0.0},
      {"not a snapshot",
       [](TerrainModel& m) { Piece(m.Group(m.terrainTag, false)->GetDefinition()).Face(Square(0, 0, 100, 10)); }, 0.0},
      {"a snapshot the line misses, then one it meets",
       [](TerrainModel& m) {
         // This face spans x from 400 to 600 and is missed; the search has to go on to the next
         // snapshot, which is met at height 8.
         Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(500, 0, 100, 3));
         Piece(m.Group(m.terrainTag)->GetDefinition()).Face(Square(0, 0, 100, 8));
       },
       8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds into a fresh model, so terrain from one can't answer for another.
    TerrainModel m;
    c.build(m);
    EXPECT_NEAR(GetTerrainHeightAtOrigin(&m.model), c.height, 1e-9);
  }

  // Without the tag there is no terrain at all.
  ActiveModel bare;
  EXPECT_EQ(GetTerrainHeightAtOrigin(&bare.model), 0.0);
}

TEST(GeoLocationTest, MakeModelOrigin) {
  // Records the data of each resynch notice, from which the tests read both how many came and
  // which model they were about. Each block creates its observer after its setup, so only what
  // MakeModelOrigin posts is seen.
  struct Observer : mirova::IObserver {
    Observer() { CNotificationCenter::GetInstance().AddObserver(kResynchUINotification, this); }
    ~Observer() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
    void OnNotification(const char*, void* data) override { payloads.push_back(data); }
    std::vector<void*> payloads;
  };

  {
    SCOPED_TRACE("half an inch: nothing moves");
    TerrainModel m;
    TestGroup* group = m.Group(m.terrainTag);
    Piece(group->GetDefinition()).Face(Square(0, 0, 100, -0.5));
    Observer observer;
    // The answer is true because terrain was found, even though a gap this small opens no
    // operation and posts no notice. The height of -0.5 read at the end shows that the terrain
    // stayed in place.
    EXPECT_TRUE(MakeModelOrigin(&m.model, nullptr));
    EXPECT_FALSE(m.model.GetUndoManager()->CanUndo());
    EXPECT_TRUE(observer.payloads.empty());
    EXPECT_NEAR(GetTerrainHeightAtOrigin(&m.model), -0.5, 1e-12);
  }
  {
    SCOPED_TRACE("no terrain");
    TerrainModel m;
    Observer observer;
    // The opposite answer to the block above, with the same lack of side effects: false means that
    // there was no terrain to go by.
    EXPECT_FALSE(MakeModelOrigin(&m.model, nullptr));
    EXPECT_FALSE(m.model.GetUndoManager()->CanUndo());
    EXPECT_TRUE(observer.payloads.empty());
  }
  {
    SCOPED_TRACE("ten inches: one undoable move, the anchor kept");
    TerrainModel m;
    ASSERT_TRUE(SetGeoLocation(&m.model, kVienna, 20.0, false));
    TestGroup* group = m.Group(m.terrainTag);
    Piece(group->GetDefinition()).Face(Square(0, 0, 100, 10));
    CUndoManager& undo = *m.model.GetUndoManager();
    // Clearing the history after the setup makes the single entry counted below the one that
    // MakeModelOrigin added.
    undo.ClearHistory();
    // The view's camera shows the move the whole model makes.
    struct CameraView : testentities::TestView {
      CCamera* GetCamera() override { return &camera; }
      CCamera camera;
    } view;
    // The camera looks at the origin, so its target shows the shift directly: terrain at height 10
    // is lowered to 0, and the target goes from z = 0 to z = -10 with it.
    view.camera.SetLookAt(CPoint3d(0, -50, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
    Observer observer;
    EXPECT_TRUE(MakeModelOrigin(&m.model, &view));
    EXPECT_EQ(observer.payloads, std::vector<void*>{&m.model});
    // This check stops the test if it fails, because the lines below read the top entry of the
    // queue.
    ASSERT_EQ(undo.GetUndoQueue().size(), 1u);
    EXPECT_EQ(undo.GetUndoTopCode(), kMakeModelOriginCode);
    EXPECT_EQ(undo.GetUndoTop()->GetName(), u"Make Model Origin");
    EXPECT_EQ(view.camera.Target, CPoint3d(0, 0, -10));
    double z = 0.0;
    // The return value is ignored because it only says whether the height is centred, which this
    // anchor is not; z is filled all the same, with 20 + 10 = 30.
    GetModelTranslationZ(&m.model, z);
    EXPECT_DOUBLE_EQ(z, 30.0);  // the origin rose by ten inches

    // The stored height must come back together with the geometry, which shows that the anchor was
    // changed inside the same operation.
    undo.Undo();
    GetModelTranslationZ(&m.model, z);
    EXPECT_DOUBLE_EQ(z, 20.0);
  }
}
