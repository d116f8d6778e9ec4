// The settings, attribute and relationship records of the model body: flat
// records checked field by field and in writing order against lists kept
// here, dictionaries with every kind of value, face texture coordinates,
// relationship maps, crafted records and a whole body read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/point2d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/components/component_behavior.h"
#include "model/components/design_cs.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/pid_manager.h"
#include "model/core/relationship.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/memory_parts.h"
#include "model/scenes/camera.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "model/core/entity_type.h"

namespace {

using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::CTypedValue;
using mirova::utils::mirova_ustring;

// Leaf forms of the flat records: b bool, i int32, d double, c colour,
// p point, u unit vector, t text, m time.
struct Leaf {
  // The record tag this leaf is written under. A value is matched to its field by this number as
  // well as by its place in the list.
  uint16_t tag;
  // One of the letters above. It selects the write call in FlatRecord, and a letter outside that
  // set would write nothing for the leaf.
  char form;
};

// The writing orders, kept here apart from the writers.
const std::vector<Leaf> kCameraOrder = {
    {13501, 'p'}, {13502, 'p'}, {13503, 'u'}, {13504, 'd'}, {13505, 'd'}, {13506, 'b'},
    {13508, 'd'}, {13507, 'd'}, {13509, 'd'}, {13510, 'b'}, {13511, 'b'}, {13512, 't'},
    {13513, 'd'}, {13514, 'b'}, {13515, 'd'}, {13516, 'd'}, {13517, 'd'}};
// Here the list runs straight through the tag numbers, unlike the camera list, where 13508 comes
// before 13507.
const std::vector<Leaf> kShadowOrder = {
    {26001, 'm'}, {26002, 'b'}, {26003, 't'}, {26004, 't'}, {26005, 'd'}, {26006, 'd'},
    {26007, 'd'}, {26008, 'u'}, {26009, 'b'}, {26010, 'b'}, {26011, 'b'}, {26012, 'b'},
    {26013, 'b'}, {26014, 'i'}, {26015, 'i'}, {26016, 'b'}};
std::vector<Leaf> RenderingOrder() {
  // 29501 to 29570 in this order, 29514 missing, 29568 and 29569 after 29513.
  const char* forms = "ibbbiibbbbbibbbbbbibibibibbcccccccbbcbddicccbbbiddbbcccciibidbdbbdbdb";
  // The tags are listed first and then paired by index with the letters of forms, so both must
  // have the same length: 13 + 2 + 53 + 1 = 69. A tag added in the middle needs its letter at the
  // same place, or the later leaves shift to a wrong form.
  std::vector<uint16_t> tags;
  for (uint16_t tag = 29501; tag <= 29513; ++tag) tags.push_back(tag);
  tags.push_back(29568);
  tags.push_back(29569);
  for (uint16_t tag = 29515; tag <= 29567; ++tag) tags.push_back(tag);
  tags.push_back(29570);
  std::vector<Leaf> order;
  for (size_t i = 0; i < tags.size(); ++i) order.push_back({tags[i], forms[i]});
  return order;
}

// A record whose every leaf holds a value of its own: numbers from the tag,
// and for pass p each bool is bit p of its index, so that any two bools
// differ in some pass.
std::vector<uint8_t> FlatRecord(uint16_t recordTag, const std::vector<Leaf>& leaves, int pass) {
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(recordTag);
  for (size_t i = 0; i < leaves.size(); ++i) {
    const uint16_t tag = leaves[i].tag;
    // Quarters are exact in binary, so the values can be compared without a tolerance: tag 13508
    // in pass 3 gives 13508.75.
    const double number = tag + 0.25 * pass;
    switch (leaves[i].form) {
      // Leaf 5 is binary 101, so it is true in passes 0 and 2 and false in the others. A reader
      // that mixes up two bools therefore produces different bytes in at least one pass.
      case 'b': writer.WriteTaggedBool(tag, ((i >> pass) & 1) != 0); break;
      // Tag 29501 in pass 0 gives 295010, the number the render mode is checked against below.
      case 'i': writer.WriteTaggedInt32(tag, tag * 10 + pass); break;
      case 'd': writer.WriteTaggedDouble(tag, number); break;
      // Splitting the tag over the first and third components keeps the colours of different tags
      // apart: 29527 gives 87 and 115, since 115 * 256 + 87 = 29527. The pass goes into the second
      // component, and the fourth stays at 255.
      case 'c': writer.WriteTaggedColor(tag, mirova::utils::CColor(tag % 256, pass, tag / 256, 255)); break;
      case 'p': writer.WriteTaggedPoint3d(tag, {number, -number, 2 * number}); break;
      // Even passes give (0, 0, 1) and odd passes (1, 0, 0). Both already have length one, so
      // normalising them would not change the bytes.
      case 'u': writer.WriteTaggedUnitVector3d(tag, mirova::geometry::CUnitVector3d(pass % 2, 0, 1 - pass % 2)); break;
      case 't': writer.WriteTaggedUString(tag, mirova_ustring(std::to_string(tag + pass))); break;
      // One day is added per pass. The largest value, 1,700,518,400, still fits in the signed 32
      // bits a time record keeps.
      case 'm': writer.WriteTaggedTime(tag, mirova::utils::Time(1'700'000'000 + pass * 86'400)); break;
    }
  }
  writer.WriteTagEnd(recordTag);
  return writer.TakeOutput();
}

template <class T>
std::vector<uint8_t> Write(T& object) {
  // A new writer for each call means the result holds this object's record and nothing else, which
  // is what makes two results comparable byte by byte.
  QdxTaggedArchiveWriter writer;
  object.WriteTagged(writer);
  return writer.TakeOutput();
}

template <class T>
void Read(T& object, std::vector<uint8_t> bytes) {
  // The bytes are taken by value and moved into the reader, so a caller can pass a temporary or
  // keep its own copy for a later comparison.
  QdxTaggedArchiveReader reader(std::move(bytes));
  object.ReadTagged(reader);
  // ReadTagged must consume the record to its last byte. This also catches a reader that stops
  // early but happens to have filled the fields a test looks at.
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());
}

// Each record goes through a read and a write and must come out byte for byte the same. That
// covers values, tags and writing order at once, but two fields exchanged in both the reader and
// the writer would still pass, which is why named fields are checked at the end.
TEST(SettingsRecordsTest, FlatRecordsKeepEveryFieldInTheirOrder) {
  // Seven passes are enough because the longest list has 69 leaves, and the indexes 0 to 68 fit in
  // seven bits. A list of more than 128 leaves would need another pass to tell all its bools
  // apart.
  for (int pass = 0; pass < 7; ++pass) {
    SCOPED_TRACE(pass);
    {
      const std::vector<uint8_t> record = FlatRecord(QdxTag::Camera, kCameraOrder, pass);
      CCamera camera;
      Read(camera, record);
      EXPECT_EQ(Write(camera), record);
    }
    {
      const std::vector<uint8_t> record = FlatRecord(QdxTag::RenderingOptions, RenderingOrder(), pass);
      CRenderingOptions options;
      Read(options, record);
      EXPECT_EQ(Write(options), record);
    }
    {
      const std::vector<uint8_t> record = FlatRecord(QdxTag::ShadowInfo, kShadowOrder, pass);
      CShadowInfo shadows;
      Read(shadows, record);
      EXPECT_EQ(Write(shadows), record);
    }
  }
  // Spot checks that the leaves land in the fields of their names.
  CCamera camera;
  // In pass 0 a double equals its own tag, so the expected numbers below are simply the tags of
  // the fields.
  Read(camera, FlatRecord(QdxTag::Camera, kCameraOrder, 0));
  EXPECT_EQ(camera.FOV, 13508);
  EXPECT_EQ(camera.Height, 13507);
  EXPECT_EQ(camera.YCenter2D, 13517);
  CRenderingOptions options;
  Read(options, FlatRecord(QdxTag::RenderingOptions, RenderingOrder(), 0));
  EXPECT_EQ(options.GetRenderMode(), 295010);
  EXPECT_EQ(options.GetPhotomatchOverlayOpacity(), 29567);
}

TEST(SettingsRecordsTest, ShadowRecordRecomputesTheSunAndKeepsThe32BitTime) {
  // Boulder, Colorado on 21 June 2020 at noon, UTC-7.
  CShadowInfo expected;
  expected.SetLatitude(40.0);
  expected.SetLongitude(-105.0);
  expected.SetTZOffset(-7.0);
  expected.SetShadowTime(CLocalTime(2020, 6, 21, 12, 0, 0));
  CShadowInfo read;
  Read(read, Write(expected));
  // The sunrise and sunset of the object read must match those of the object that had its place,
  // zone and time set through the setters.
  EXPECT_EQ(read.GetSunRise().GetSeconds(), expected.GetSunRise().GetSeconds());
  EXPECT_EQ(read.GetSunSet().GetSeconds(), expected.GetSunSet().GetSeconds());
  EXPECT_NEAR(read.GetSunDirection().z, expected.GetSunDirection().z, 1e-12);
  // The sunrise must also differ from that of a new object. Without this check the comparisons
  // above could succeed with both sides still at their defaults.
  EXPECT_NE(read.GetSunRise().GetSeconds(), CShadowInfo().GetSunRise().GetSeconds());

  // The time keeps 32 bits: the last second before 2038-01-19 03:14:08 UTC
  // survives, the next comes back 2^32 seconds early.
  for (int64_t seconds : {int64_t{2'147'483'647}, int64_t{2'147'483'648}}) {
    CShadowInfo before;
    before.SetShadowTime(CLocalTime(seconds));
    CShadowInfo after;
    Read(after, Write(before));
    // For 2,147,483,648 the expected result is 2,147,483,648 - 4,294,967,296 = -2,147,483,648,
    // which is the same 32 bits taken as a signed number.
    EXPECT_EQ(after.GetShadowTime().GetSeconds(), seconds < 2'147'483'648 ? seconds : seconds - (int64_t{1} << 32));
    // A time held in a typed value has the same 32-bit limit, so the same two seconds are sent
    // through that record as well.
    CTypedValue value{mirova::utils::Time(seconds)};
    CTypedValue back;
    Read(back, Write(value));
    mirova::utils::Time time;
    ASSERT_TRUE(back.TryGetTime(time));
    EXPECT_EQ(time.GetSeconds(), seconds < 2'147'483'648 ? seconds : seconds - (int64_t{1} << 32));
  }
}

TEST(SettingsRecordsTest, PersistentIdsBehaviourAndAxes) {
  // The values cover no payload byte at all, one byte, two bytes and the full eight.
  for (uint64_t next : {uint64_t{0}, uint64_t{1}, uint64_t{0x1234}, ~uint64_t{0}}) {
    CPIDManager ids(nullptr);
    ids.SetNextId(next);
    const std::vector<uint8_t> bytes = Write(ids);
    // 1000 { 1001 in the fewest bytes }.
    EXPECT_EQ(bytes.size(), 12u + (next == 0 ? 0 : (std::bit_width(next) + 7) / 8));
    CPIDManager read(nullptr);
    Read(read, bytes);
    EXPECT_EQ(read.GetNextId(), next);
  }

  CComponentBehavior behavior;
  behavior.SetSnapTo(3);
  behavior.SetCutsOpening(true);
  behavior.SetShadowsFaceSun(true);
  CComponentBehavior behaviorRead;
  Read(behaviorRead, Write(behavior));
  EXPECT_EQ(behaviorRead.GetSnapTo(), 3);
  EXPECT_TRUE(behaviorRead.GetCutsOpening());
  EXPECT_TRUE(behaviorRead.GetShadowsFaceSun());
  // A flag that was not set must stay false, so that a reader which turns on neighbouring flags is
  // noticed.
  EXPECT_FALSE(behaviorRead.GetIs2d());
  EXPECT_EQ(Write(behaviorRead), Write(behavior));

  // The axes are given in a rotated order, so the last one points along x. Axes left in the usual
  // x, y, z order would have 0 in the x of axis 2 and fail the check below.
  CDesignCS axes({1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  CDesignCS axesRead;
  Read(axesRead, Write(axes));
  EXPECT_EQ(axesRead.GetOrigin().y, 2);
  EXPECT_EQ(axesRead.GetAxis(2).x, 1);
  EXPECT_EQ(Write(axesRead), Write(axes));
}

// Every kind, and an array holding an array and a transform.
std::vector<std::pair<const char*, CTypedValue>> EveryKind() {
  mirova::geometry::CTransform transform;
  transform.SetTranslation({1, 2, 3});
  // The nested array must stay the last entry, because the model body test fetches it with back().
  // The names serve as dictionary keys there and have to be unique.
  return {
      {"empty", CTypedValue()},
      {"byte", CTypedValue(uint8_t{200})},
      {"int16", CTypedValue(int16_t{-300})},
      {"int32", CTypedValue(int32_t{-70000})},
      {"float", CTypedValue(1.5f)},
      {"double", CTypedValue(2.25)},
      {"bool", CTypedValue(true)},
      {"colour", CTypedValue(mirova::utils::CColor(1, 2, 3, 4))},
      {"time", CTypedValue(mirova::utils::Time(1'600'000'000))},
      {"string", CTypedValue(u"t\u00e9xt")},
      {"length", CTypedValue::FromDouble(CTypedValue::kLength, 12)},
      {"area", CTypedValue::FromDouble(CTypedValue::kArea, 13)},
      {"weight", CTypedValue::FromDouble(CTypedValue::kWeight, 14)},
      {"force", CTypedValue::FromDouble(CTypedValue::kForce, 15)},
      {"currency", CTypedValue::FromDouble(CTypedValue::kCurrency, 16)},
      {"point", CTypedValue(mirova::geometry::CPoint3d(1, 2, 3))},
      {"vector", CTypedValue(mirova::geometry::CVector3d(4, 5, 6))},
      {"unit vector", CTypedValue(mirova::geometry::CUnitVector3d(0, 0, 1))},
      {"transform", CTypedValue(transform)},
      {"nested array",
       CTypedValue(std::vector<CTypedValue>{CTypedValue(int32_t{1}),
                                            CTypedValue(std::vector<CTypedValue>{CTypedValue(u"in"), CTypedValue()}),
                                            CTypedValue(transform)})},
  };
}

// The keys are inserted out of order, and names that differ only in case must remain separate
// entries. The order expected is that of the character codes: B is 0x42, a is 0x61 and b is 0x62.
TEST(SettingsRecordsTest, DictionariesKeepEveryKindInKeyOrder) {
  CAttributeNamed dictionary(u"dictionary");
  dictionary.SetValue(u"b", CTypedValue(int32_t{1}));
  dictionary.SetValue(u"B", CTypedValue(int32_t{2}));
  dictionary.SetValue(u"a", CTypedValue(int32_t{3}));
  for (const auto& [name, value] : EveryKind()) dictionary.SetValue(mirova_ustring(std::string("v ") + name), value);
  // The top bit is set on purpose, so that a flag cut short on its way through the record would
  // show.
  dictionary.SetSystemFlag(0x80000005u);
  const std::vector<uint8_t> bytes = Write(dictionary);

  // The keys appear as B, a, b in the bytes.
  const std::string text(bytes.begin(), bytes.end());
  // Looks for a key leaf by its raw bytes: tag 14006, which is 0x36B6 with the low byte first,
  // then the length 1 in four bytes, then the character. The explicit size 6 is needed because the
  // pattern contains zero bytes. The longer "v ..." keys have another length and cannot match.
  auto key = [&](const char* k) { return text.find(std::string("\xb6\x36\x01\x00\x00\x00", 6) + k); };
  EXPECT_LT(key("B"), key("a"));
  EXPECT_LT(key("a"), key("b"));
  // A key that is not found gives npos, the largest position, so the comparisons above would still
  // hold if b were absent. With this check added, all three keys are known to be present.
  ASSERT_NE(key("b"), std::string::npos);

  CAttributeNamed read;
  Read(read, bytes);
  EXPECT_EQ(read.GetName(), mirova_ustring(u"dictionary"));
  EXPECT_EQ(read.GetSystemFlag(), 0x80000005u);
  EXPECT_EQ(read.GetValues().size(), dictionary.GetValues().size());
  for (const auto& [name, value] : EveryKind()) {
    SCOPED_TRACE(name);
    const CTypedValue back = read.GetValue(mirova_ustring(std::string("v ") + name));
    EXPECT_EQ(back.GetKind(), value.GetKind());
    // Comparing the written bytes works for all the kinds alike, including nested arrays and
    // transforms, without a getter for each.
    EXPECT_EQ(Write(back), Write(value));
  }
  EXPECT_EQ(Write(read), bytes);

  // A kind the record has no child for is refused.
  QdxTaggedArchiveWriter writer;
  try {
    // The message is examined too, so an exception thrown for some other reason does not count as
    // the refusal.
    CTypedValue::WithoutPayload(1).WriteTagged(writer);
    ADD_FAILURE() << "written";
  } catch (const TaggedArchiveException& e) {
    EXPECT_NE(std::string(e.what()).find("Unknown CTypedValue type"), std::string::npos) << e.what();
  }
}

TEST(SettingsRecordsTest, TypedValueArraysNestedTooDeeplyAreRefused) {
  QdxTaggedArchiveWriter writer;
  constexpr int kDepth = 5000;
  // Each level opens a typed value and an array inside it, so 10,000 tags are open at the deepest
  // point. The next loop closes them from the inside out, array before value.
  for (int i = 0; i < kDepth; ++i) writer.WriteTagBegin(QdxTag::TypedValue), writer.WriteTagBegin(QdxTag::TypedValueArray);
  for (int i = 0; i < kDepth; ++i) writer.WriteTagEnd(QdxTag::TypedValueArray), writer.WriteTagEnd(QdxTag::TypedValue);
  CTypedValue value;
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  // The record is well formed apart from its depth, so the exception has to come from a limit on
  // nesting.
  EXPECT_THROW(value.ReadTagged(reader), TaggedArchiveException);
}

TEST(SettingsRecordsTest, FaceTextureCoordsKeepPinsAndASingularMatrixGetsTheIdentity) {
  CFaceTextureCoords coords;
  FaceTextureMapping front;
  front.SetMatrix(mirova::geometry::CMatrix3x3(), true);
  front.SetProjection({0, 0, 1}, true);
  front.SetPins({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
  mirova::geometry::CMatrix3x3 singular;
  // With all nine entries equal the rows are the same, the determinant is 0 and no inverse exists.
  for (double& v : singular.m) v = 1;
  FaceTextureMapping back;
  back.SetMatrix(singular, true);
  // A pin lists its texture point first and its model point second. All the coordinates differ, so
  // exchanged points or pins would show in the checks after reading.
  back.SetPins({{{-1, -2}, {-3, -4}}, {{9, 10}, {11, 12}}});
  coords.SetFrontMapping(front);
  coords.SetBackMapping(back);

  CFaceTextureCoords read;
  Read(read, Write(coords));
  EXPECT_EQ(read.GetFrontMapping(), front);
  ASSERT_EQ(read.GetBackMapping().GetPins().size(), 2u);
  EXPECT_EQ(read.GetBackMapping().GetPins()[1].modelPoint.y, 12);
  EXPECT_EQ(read.GetBackMapping().GetPins()[0].texturePoint.x, -1);
  EXPECT_EQ(read.GetBackMapping().GetMatrix().m[4], 1);
  EXPECT_TRUE(mirova::geometry::CMatrix3x3::IsEqual(read.GetBackMapping().GetInverse(), mirova::geometry::CMatrix3x3(), 0));
  EXPECT_EQ(Write(read), Write(coords));

  // Both sides are written even when empty.
  CFaceTextureCoords empty;
  const std::vector<uint8_t> bytes = Write(empty);
  const std::string text(bytes.begin(), bytes.end());
  // These are the tags 10001 and 10002, 0x2711 and 0x2712, stored with the low byte first.
  EXPECT_NE(text.find(std::string("\x11\x27", 2)), std::string::npos);
  EXPECT_NE(text.find(std::string("\x12\x27", 2)), std::string::npos);
}

// A crafted record of `tag` holding what `fill` writes.
std::vector<uint8_t> Record(uint16_t tag, const std::function<void(QdxTaggedArchiveWriter&)>& fill) {
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(tag);
  fill(writer);
  writer.WriteTagEnd(tag);
  return writer.TakeOutput();
}

// Writes a complete 14500 record, the form in which provider data and dictionaries expect the
// value that follows a key.
void Value(QdxTaggedArchiveWriter& writer, int32_t value) { CTypedValue(value).WriteTagged(writer); }

// Each case builds its record by hand, because the writers do not produce such input, and reduces
// the outcome to a short string. Cases that are read and cases that are refused can then share one
// table.
TEST(SettingsRecordsTest, CraftedRecords) {
  struct Case {
    const char* name;
    std::function<std::string()> run;  // the error, or a description of what was read
    const char* expected;
  };
  // Makes a case that reads the given providers into a manager that knows NamedOptions alone, and
  // then reports x and y side by side. A missing value shows as a dash, so "-2" means that x is
  // absent and y is 2, not minus two.
  auto options = [](const std::function<void(QdxTaggedArchiveWriter&)>& providers) {
    // The function is captured by value because the case runs later, when the argument it was
    // passed as no longer exists.
    return [providers]() -> std::string {
      COptionsManager manager;
      manager.AddProvider(new CNamedOptions);
      QdxTaggedArchiveReader reader(Record(QdxTag::OptionsManager, [&](auto& w) {
        w.WriteTagBegin(QdxTag::OptionsManagerProviders);
        providers(w);
        w.WriteTagEnd(QdxTag::OptionsManagerProviders);
      }));
      manager.ReadTagged(reader);
      std::string out;
      COptionsProvider* named = manager.GetProvider(u"NamedOptions");
      for (const char* key : {"x", "y"}) {
        int32_t value = 0;
        out += named->GetValue(mirova_ustring(key)).TryGetInt(value) ? std::to_string(value) : "-";
      }
      return out;
    };
  };
  // Writes one provider with its name ahead of its data, so the reader knows whose options follow
  // before it meets them.
  auto provider = [](QdxTaggedArchiveWriter& w, const char16_t* name, const std::function<void()>& data) {
    w.WriteTagBegin(QdxTag::OptionsProvider);
    w.WriteTaggedUString(QdxTag::OptionsProviderName, name);
    w.WriteTagBegin(QdxTag::OptionsProviderData);
    data();
    w.WriteTagEnd(QdxTag::OptionsProviderData);
    w.WriteTagEnd(QdxTag::OptionsProvider);
  };
  auto typed = [](const std::function<void(QdxTaggedArchiveWriter&)>& fill) {
    return [fill]() -> std::string {
      // The value starts out as an int32, so the case with the empty record shows what reading
      // does to a value that is already there.
      CTypedValue value(int32_t{5});
      QdxTaggedArchiveReader reader(Record(QdxTag::TypedValue, fill));
      value.ReadTagged(reader);
      return "kind " + std::to_string(value.GetKind());
    };
  };
  const Case cases[] = {
      {"an unknown provider is skipped with its options",
       options([&](auto& w) {
         // The unknown provider uses the same leaf tags as the known one. If its contents were
         // read instead of skipped, x would come out as 1.
         provider(w, u"FutureOptions", [&] { w.WriteTaggedUString(25005, u"x"), Value(w, 1); });
         provider(w, u"NamedOptions", [&] { w.WriteTaggedUString(25005, u"y"), Value(w, 2); });
       }),
       "-2"},
      {"25005, 25005, 14500: the first key takes the value",
       options([&](auto& w) {
         // Both keys stand before the single value. The value 3 goes to x, and y is left without
         // one, hence "3-".
         provider(w, u"NamedOptions", [&] { w.WriteTaggedUString(25005, u"x"), w.WriteTaggedUString(25005, u"y"), Value(w, 3); });
       }),
       "3-"},
      {"a 14500 with two children: the last kind wins",
       typed([](auto& w) { w.WriteTaggedInt32(14503, 1), w.WriteTaggedDouble(14505, 2); }), "kind 6"},
      {"an empty 14500", typed([](auto&) {}), "kind 0"},
      {"a 29571 inside 29500 is skipped",
       [] {
         CRenderingOptions options;
         QdxTaggedArchiveReader reader(Record(QdxTag::RenderingOptions, [](auto& w) {
           // The tag 29571 is one past the last tag in the list of rendering options. It comes
           // first, so the reader must step over exactly its payload to find 29501 behind it.
           w.WriteTaggedInt32(29571, 7), w.WriteTaggedInt32(29501, 1);
         }));
         options.ReadTagged(reader);
         // The record carries no edge display mode, so the 1 reported for it is the value a new
         // object starts with.
         return "mode " + std::to_string(options.GetRenderMode()) + " edges " +
                std::to_string(options.GetEdgeDisplayMode());
       },
       "mode 1 edges 1"},
      {"a second 10003 in 10001",
       [] {
         CFaceTextureCoords coords;
         QdxTaggedArchiveReader reader(Record(QdxTag::FaceTextureCoords, [](auto& w) {
           // One 10003 is what the wrapper may hold; the second one, though just as empty, must
           // cause the refusal.
           w.WriteTagBegin(10001), w.WriteEmptyTag(10003), w.WriteEmptyTag(10003), w.WriteTagEnd(10001);
         }));
         try {
           coords.ReadTagged(reader);
         } catch (const TaggedArchiveException& e) {
           return std::string(e.what());
         }
         return std::string("read");
       },
       "Too many tags found inside a wrapper tag"},
      {"a dictionary: a repeated key keeps its first value, a key without a value is dropped",
       [] {
         CAttributeNamed dictionary;
         QdxTaggedArchiveReader reader(Record(QdxTag::AttributeNamed, [](auto& w) {
           w.WriteTagBegin(14005);
           // The key k comes twice, first with 1 and then with 2. The expected "1 1" is one entry
           // in the dictionary, holding the first value; the key after it has no value and adds no
           // entry.
           w.WriteTaggedUString(14006, u"k"), Value(w, 1), w.WriteTaggedUString(14006, u"k"), Value(w, 2);
           w.WriteTaggedUString(14006, u"lonely");
           w.WriteTagEnd(14005);
         }));
         dictionary.ReadTagged(reader);
         return std::to_string(dictionary.GetValues().size()) + " " +
                std::to_string(dictionary.GetValue(u"k").GetInt());
       },
       "1 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    try {
      // An exception becomes the result text, so a refusal is compared in the same way as a
      // successful read, and a case that fails unexpectedly prints its message.
      result = c.run();
    } catch (const TaggedArchiveException& e) {
      result = e.what();
    }
    // The expected text may be just a part of the result, which leaves room for an error message
    // to say more.
    EXPECT_NE(result.find(c.expected), std::string::npos) << result;
  }
}

TEST(SettingsRecordsTest, AttributeContainersWriteTheirListOnlyWhenItHoldsSomething) {
  CAttributeContainer empty;
  // With nothing to hold, the record is the bare outer tag, without an empty list inside it.
  EXPECT_EQ(Write(empty), Record(QdxTag::AttributeContainer, [](auto&) {}));

  CAttributeContainer container;
  auto* first = new CAttributeNamed(u"one");
  first->SetValue(u"k", CTypedValue(int32_t{4}));
  container.Add(first);
  container.Add(new CFaceTextureCoords);
  CAttributeContainer read;
  Read(read, Write(container));
  ASSERT_EQ(read.GetCount(), 2);
  // After reading, the container must hold the sole reference to the attribute and be its parent.
  // An extra count left by the reader would keep the attribute alive after the release below.
  EXPECT_EQ(read.GetAt(0)->GetUseCount(), 1);
  EXPECT_EQ(read.GetAt(0)->GetParent(), &read);
  // The cast relies on the order being kept: the dictionary was added first and the texture
  // coordinates second.
  EXPECT_EQ(static_cast<CAttributeNamed*>(read.GetAt(0))->GetValue(u"k").GetInt(), 4);
  EXPECT_EQ(read.GetAt(1)->GetType(), container.GetAt(1)->GetType());
  EXPECT_EQ(Write(read), Write(container));
  // The attributes were created on the heap, here and by the reader, and both containers let go of
  // theirs. The pointer first must not be used after this.
  container.ReleaseAll();
  read.ReleaseAll();
}

TEST(SettingsRecordsTest, RelationshipMapsDropSelfRelationshipsAndKeepOrder) {
  CVertex vertices[3];
  QdxTaggedArchiveReader reader(Record(QdxTag::RelationshipMap, [](auto& w) {
    w.WriteTagBegin(QdxTag::RelationshipMapItems);
    // The middle pair joins 2 to itself and is dropped. What remains is 1 to 2 and 3 to 1, that is
    // vertices[0] to vertices[1] and vertices[2] to vertices[0].
    for (auto [driving, driven] : {std::pair{1, 2}, std::pair{2, 2}, std::pair{3, 1}}) {
      w.WriteTagBegin(QdxTag::Relationship);
      w.WriteTaggedId(QdxTag::RelationshipDriving, driving);
      w.WriteTaggedId(QdxTag::RelationshipDriven, driven);
      w.WriteTagEnd(QdxTag::Relationship);
    }
    w.WriteTagEnd(QdxTag::RelationshipMapItems);
  }));
  // The relationships name their ends by id, so the ids must be known to the reader before the map
  // is read. The vertex at index i gets id i + 1.
  for (int i = 0; i < 3; ++i) reader.AddObjectID(i + 1, static_cast<CEntity*>(&vertices[i]));
  CRelationshipMap map;
  map.ReadTagged(reader);
  ASSERT_EQ(map.Count(), 2);
  auto* first = static_cast<CRelationship*>(map.GetAt(0));
  auto* second = static_cast<CRelationship*>(map.GetAt(1));
  EXPECT_EQ(first->GetFirst(), &vertices[0]);
  EXPECT_EQ(first->GetSecond(), &vertices[1]);
  EXPECT_EQ(second->GetFirst(), &vertices[2]);
  EXPECT_EQ(second->GetSecond(), &vertices[0]);

  // An empty map still writes its list.
  CRelationshipMap empty;
  EXPECT_EQ(Write(empty), Record(QdxTag::RelationshipMap, [](auto& w) { w.WriteEmptyTag(QdxTag::RelationshipMapItems); }));
  // The map is emptied before the relationships are deleted, so it does not keep pointers to
  // objects that are gone.
  map.EraseAll();
  delete first;
  delete second;
}

// A changed value of the same kind: numbers up, flags flipped, texts longer.
CTypedValue Changed(const CTypedValue& value) {
  switch (value.GetKind()) {
    case CTypedValue::kBool: return CTypedValue(!value.AsBool());
    // An int becomes 1 unless it already is 1, when it becomes 2. The result differs from the old
    // value and stays small, which suits options that accept a short range of modes.
    case CTypedValue::kInt32: return CTypedValue(int32_t{value.GetInt() == 1 ? 2 : 1});
    case CTypedValue::kDouble: return CTypedValue(value.AsDouble() + 0.5);
    case CTypedValue::kString: return CTypedValue(value.GetString() + mirova_ustring(u"x"));
    // Other kinds come back unchanged; the model body test then sees no difference and tries the
    // provider's next key.
    default: return value;
  }
}

// Write takes a plain reference and cannot bind to a temporary. The const reference here can, so
// the result of a getter may be passed directly.
std::vector<uint8_t> SettingsRecordsBytes(const CTypedValue& value) { return Write(value); }

// The body of a model with every record of this kind filled in, read back
// into a new model.
TEST(SettingsRecordsTest, AModelBodyKeepsItsSettingsAttributesAndRelationships) {
  topologytest::SquareWithHole parts;
  CVellomarModel model(true);
  CComponent* root = model.GetRootComponent();
  uint64_t id = 1000;  // above the ids the model gives its own parts
  // Vertices, edges and the face get consecutive ids, so each part can be recognised by its id
  // after reading, when the objects themselves are new ones.
  for (CVertex* vertex : parts.vertices) vertex->SetPersistentId(id++);
  for (CEdge* edge : parts.edges) {
    edge->SetPersistentId(id++);
    root->Add(edge);
  }
  parts.face->SetPersistentId(id++);
  root->Add(parts.face);

  model.SetName(u"Settings");
  model.SetDescription(u"All of them");
  auto* dictionary = new CAttributeNamed(u"mine");
  for (const auto& [name, value] : EveryKind()) dictionary->SetValue(mirova_ustring(name), value);
  model.GetAttributeContainer()->Add(dictionary);
  auto* faceDictionary = new CAttributeNamed(u"face");
  faceDictionary->SetValue(u"b", CTypedValue(int32_t{1}));
  faceDictionary->SetValue(u"B", CTypedValue(int32_t{2}));
  faceDictionary->SetValue(u"a", EveryKind().back().second);
  parts.face->AddAttribute(faceDictionary);
  FaceTextureMapping mapping;
  mapping.SetPins({{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}});
  // The argument false selects the back side. The front is left without a mapping and must still
  // count as empty after reading.
  CFaceTextureCoords::SetSideMapping(parts.face, false, mapping);

  model.GetPIDManager()->SetNextId(~uint64_t{0});
  COptionsManager* options = model.GetOptionsManager();
  // Without a provider the loops here and after reading would check nothing and pass.
  ASSERT_GT(options->GetProviderCount(), 0);
  for (int i = 0; i < options->GetProviderCount(); ++i) {
    COptionsProvider* provider = options->GetProviderAt(i);
    SCOPED_TRACE(provider->GetName().ToUtf8());
    // Free named values start without keys.
    if (provider->GetKeyCount() == 0) provider->SetValue(u"answer", CTypedValue(int32_t{42}));
    bool changed = false;
    for (int k = 0; k < provider->GetKeyCount() && !changed; ++k) {
      const mirova_ustring key = provider->GetKeyName(k);
      const CTypedValue before = provider->GetValue(key);
      // SetValue may refuse a value or leave the option as it was, so success also requires that
      // the stored bytes differ from the earlier ones. The loop ends at the first key where this
      // holds.
      changed = provider->SetValue(key, Changed(before)) && SettingsRecordsBytes(provider->GetValue(key)) != SettingsRecordsBytes(before);
    }
    // Each provider must now hold at least one value that differs from its start; otherwise the
    // comparison after reading could be met by defaults.
    EXPECT_TRUE(changed);
  }
  CCamera camera = model.GetCamera();
  camera.Description = u"view";
  camera.FOV = 45;
  model.SetCamera(camera);
  model.GetRenderingOptions()->SetSkyColor(mirova::utils::CColor(1, 2, 3, 255));
  model.GetShadowInfo()->SetLatitude(51.5);
  model.GetBehavior()->SetSnapTo(2);
  // Three relationships, the middle one of an edge with itself.
  CRelationshipMap* map = root->GetRelationshipMap();
  CEdge* const* edges = parts.edges.data();
  // The relationship of edges[2] with itself must disappear on the way through the body, and the
  // other two must keep their order.
  for (auto [first, second] : {std::pair{edges[0], edges[1]}, std::pair{edges[2], edges[2]}, std::pair{edges[3], edges[0]}}) {
    auto* relationship = new CRelationship(first, second);
    map->Add(relationship);
  }

  // The tags' colours are material documents beside the body.
  MemoryParts external;
  QdxTaggedArchiveWriter writer(&external);
  // The writer and the reader use the same external parts, since what the writer puts beside the
  // body has to be found there again.
  WriteModelBody(model, writer);
  CVellomarModel read(true);
  QdxTaggedArchiveReader reader(writer.TakeOutput(), &external);
  ReadModelBody(read, reader);

  EXPECT_EQ(read.GetName(), mirova_ustring(u"Settings"));
  EXPECT_EQ(read.GetDescription(), mirova_ustring(u"All of them"));
  auto* mine = static_cast<CAttributeNamed*>(read.GetAttributeContainer()->FindAttribute(EntityType::kAttributeNamed, u"mine"));
  ASSERT_NE(mine, nullptr);
  for (const auto& [name, value] : EveryKind()) EXPECT_EQ(SettingsRecordsBytes(mine->GetValue(mirova_ustring(name))), SettingsRecordsBytes(value)) << name;
  EXPECT_EQ(read.GetPIDManager()->GetNextId(), ~uint64_t{0});
  // The providers are matched by name and not by position, so the order in which the new model
  // creates its own does not matter.
  for (int i = 0; i < options->GetProviderCount(); ++i) {
    COptionsProvider* provider = options->GetProviderAt(i);
    COptionsProvider* back = read.GetOptionsManager()->GetProvider(provider->GetName());
    ASSERT_NE(back, nullptr);
    for (int k = 0; k < provider->GetKeyCount(); ++k) {
      const mirova_ustring key = provider->GetKeyName(k);
      EXPECT_EQ(SettingsRecordsBytes(back->GetValue(key)), SettingsRecordsBytes(provider->GetValue(key))) << key.ToUtf8();
    }
  }
  EXPECT_EQ(read.GetCamera().Description, mirova_ustring(u"view"));
  EXPECT_EQ(read.GetCamera().FOV, 45);
  EXPECT_EQ(read.GetRenderingOptions()->GetSkyColor(), mirova::utils::CColor(1, 2, 3, 255));
  EXPECT_EQ(read.GetShadowInfo()->GetLatitude(), 51.5);
  // The latitude was changed before writing, so the sunrise must agree with the one the source
  // model has for that latitude.
  EXPECT_EQ(read.GetShadowInfo()->GetSunRise().GetSeconds(), model.GetShadowInfo()->GetSunRise().GetSeconds());
  EXPECT_EQ(read.GetBehavior()->GetSnapTo(), 2);

  // The face's attributes came with its entity header.
  CFace* face = nullptr;
  // One face was added to the root component, so the search by type needs no further test to pick
  // the right one.
  for (size_t i = 0; i < read.GetRootComponent()->GetEntityList().Count(); ++i)
    if (auto* element = read.GetRootComponent()->GetEntityList().GetAt(i); element->GetType() == EntityType::kFace)
      face = static_cast<CFace*>(element);
  ASSERT_NE(face, nullptr);
  auto* faceRead = static_cast<CAttributeNamed*>(face->FindAttribute(EntityType::kAttributeNamed, u"face"));
  ASSERT_NE(faceRead, nullptr);
  // The source model is still alive here, so its dictionary can be written again and compared as a
  // whole, with its B, a, b keys and nested array.
  EXPECT_EQ(Write(*faceRead), Write(*faceDictionary));
  CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(face);
  ASSERT_NE(coords, nullptr);
  EXPECT_EQ(coords->GetBackMapping().GetPins().size(), 2u);
  EXPECT_TRUE(coords->IsSideEmpty(true));

  // Two relationships remain, in order, between the edges read.
  CRelationshipMap* mapRead = read.GetRootComponent()->GetRelationshipMap();
  ASSERT_EQ(mapRead->Count(), 2);
  auto* first = static_cast<CRelationship*>(mapRead->GetAt(0));
  auto* last = static_cast<CRelationship*>(mapRead->GetAt(1));
  // The edges read are different objects from those written, so they are compared by persistent
  // id. Pointers could not match.
  EXPECT_EQ(first->GetFirst()->GetPersistentId(), edges[0]->GetPersistentId());
  EXPECT_EQ(first->GetSecond()->GetPersistentId(), edges[1]->GetPersistentId());
  EXPECT_EQ(last->GetFirst()->GetPersistentId(), edges[3]->GetPersistentId());
  EXPECT_EQ(last->GetSecond()->GetPersistentId(), edges[0]->GetPersistentId());
}

}  // namespace
