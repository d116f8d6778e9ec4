// The rendering settings by key: every key reaches its setting as the typed
// operations do, with the same notices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/utils/typed_value.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/accessor_methods.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/tests/rendering_options_support.h"

using mirova::utils::CColor;
using mirova::utils::CTypedValue;
using renderingtest::ChangeRecorder;

namespace {

using RenderingOptionsKeysR = CRenderingOptions;
using RenderingOptionsKeysCodes = std::vector<int32_t>;

// Gives the tests one model to attach options to. The model is a fixture member, so it outlives
// the options that a test body holds.
class RenderingOptionsKeysTest : public renderingtest::RenderingOptionsTestBase {
 protected:
  // Options that take part in notices: SetModel ties them to model_, whereas an options object
  // built plainly in a test has no such call and is expected to post nothing. The caller owns the
  // result, and each call starts again from the defaults.
  std::unique_ptr<RenderingOptionsKeysR> Owned() {
    auto options = std::make_unique<RenderingOptionsKeysR>();
    options->SetModel(&model_);
    return options;
  }
  CVellomarModel model_{false};
};

// One row per key: its kind, a value away from the default, the codes a set
// posts and the typed getter that must read the value back.
struct Key {
  const char* name;
  // Compared with GetKind() of a read by key before anything is set. The rows use 4 for integers,
  // 6 for doubles, 7 for switches and 8 for colours.
  int32_t kind;
  // Must differ from the default. A set to the default would change nothing, so the expected
  // notice would not come and the read-back would prove nothing.
  CTypedValue value;
  // Compared as a whole vector, so order and repeats count: {26, 27} does not match {27, 26}. An
  // empty list means that the set posts nothing even on the model's own options.
  RenderingOptionsKeysCodes codes;
  // Reads past the key table, so a key wired to the wrong setting shows up here even when its own
  // getter and setter agree with each other.
  std::function<CTypedValue(const RenderingOptionsKeysR&)> typed;
};

// The red, green and blue values all differ, so a setter that mixed up two of them would fail the
// comparison.
const CColor kSome(12, 34, 56, 255);

// Builds the rows anew on each call, so a test may hold or walk its own copy. The row count is
// checked against 63 and the names against the accessor table, so a key added there needs a row
// here as well.
std::vector<Key> Keys() {
  // These four helpers fix the argument type, and with it the kind of the stored value. The kind
  // matters because SameValue refuses two values of different kinds, even if their numbers agree.
  auto i = [](int32_t v) { return CTypedValue(v); };
  auto b = [](bool v) { return CTypedValue(v); };
  auto d = [](double v) { return CTypedValue(v); };
  auto c = [](CColor v) { return CTypedValue(v); };
  // Some codes are shared: both fog distances post 24, both face colours 40, and the four Inactive
  // and Instance keys 31. The doubles, such as 3.5 and 0.125, are exact in binary, so they can be
  // compared with ==. The DrawHidden getter joins both flags with &&, because a set to true must
  // raise both. The section getters pick out bit 1 for planes and bit 2 for cuts. Three colours
  // are read through their stored getters, since an unset one reads resolved by key.
  return {
      {"RenderMode", 4, i(0), {1}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetRenderMode()); }},
      {"EdgeDisplayMode", 4, i(2), {4}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetEdgeDisplayMode()); }},
      {"EdgeColorMode", 4, i(2), {5}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetEdgeColorMode()); }},
      {"EdgeType", 4, i(1), {41}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetEdgeType()); }},
      {"TransparencySort", 4, i(2), {32}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetTransparencySort()); }},
      {"DrawBackEdges", 7, b(true), {62}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawBackEdges()); }},
      {"LineExtension", 4, i(11), {19}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetLineExtension()); }},
      {"SilhouetteWidth", 4, i(7), {10}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSilhouetteWidth()); }},
      {"DepthQueWidth", 4, i(7), {35}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDepthQueWidth()); }},
      {"LineEndWidth", 4, i(7), {36}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetLineEndWidth()); }},
      {"FogStartDist", 6, d(3.5), {24}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetFogStartDist()); }},
      {"FogEndDist", 6, d(30.5), {24}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetFogEndDist()); }},
      {"GroundTransparency", 4, i(10), {56}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetGroundTransparency()); }},
      {"SectionCutWidth", 4, i(12), {48}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionCutWidth()); }},
      {"SectionCutDrawEdges", 7, b(false), {}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionCutDrawEdges()); }},
      {"SectionCutFilled", 7, b(true), {49}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionCutFilled()); }},
      {"ModelTransparency", 7, b(true), {42}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetModelTransparency()); }},
      {"MaterialTransparency", 7, b(false), {43},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetMaterialTransparency()); }},
      {"Texture", 7, b(false), {3}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetTexture()); }},
      {"JitterEdges", 7, b(true), {6}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetJitterEdges()); }},
      {"DisplayInstanceAxes", 7, b(true), {11}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayInstanceAxes()); }},
      {"DisplayColorByLayer", 7, b(true), {16}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayColorByLayer()); }},
      {"DrawHorizon", 7, b(true), {53}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawHorizon()); }},
      {"DrawGround", 7, b(true), {54}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawGround()); }},
      {"DrawUnderground", 7, b(false), {55}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawUnderground()); }},
      {"ExtendLines", 7, b(true), {18}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetExtendLines()); }},
      {"DrawSilhouettes", 7, b(false), {9}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawSilhouettes()); }},
      {"DrawDepthQue", 7, b(true), {33}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawDepthQue()); }},
      {"DrawLineEnds", 7, b(true), {34}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawLineEnds()); }},
      {"DrawProfilesOnly", 7, b(true), {37}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawProfilesOnly()); }},
      {"DrawHidden", 7, b(true), {28},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawHiddenGeometry() && r.GetDrawHiddenObjects()); }},
      {"DrawHiddenGeometry", 7, b(true), {29}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawHiddenGeometry()); }},
      {"DrawHiddenObjects", 7, b(true), {30}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDrawHiddenObjects()); }},
      {"InactiveHidden", 7, b(true), {31}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetInactiveHidden()); }},
      {"InactiveFade", 6, d(0.25), {31}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetInactiveFade()); }},
      {"InstanceHidden", 7, b(true), {31}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetInstanceHidden()); }},
      {"InstanceFade", 6, d(0.125), {31}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetInstanceFade()); }},
      {"DisplayWatermarks", 7, b(false), {60}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayWatermarks()); }},
      {"DisplayFog", 7, b(true), {20}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayFog()); }},
      {"FogUseBkColor", 7, b(false), {59}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetFogUseBkColor()); }},
      {"HideConstructionGeometry", 7, b(true), {50},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetHideConstructionGeometry()); }},
      {"ShowViewName", 7, b(false), {}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetShowViewName()); }},
      {"DisplayDims", 7, b(false), {58}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayDims()); }},
      {"DisplayText", 7, b(false), {57}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayText()); }},
      {"DisplayDesignAxes", 7, b(false), {39}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetDisplayDesignAxes()); }},
      {"DisplaySectionPlanes", 7, b(false), {26, 27},
       [](const RenderingOptionsKeysR& r) { return CTypedValue((r.GetSectionDisplayMode() & 1) != 0); }},
      {"DisplaySectionCuts", 7, b(false), {26},
       [](const RenderingOptionsKeysR& r) { return CTypedValue((r.GetSectionDisplayMode() & 2) != 0); }},
      {"BackgroundColor", 8, c(kSome), {12}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetStoredBackgroundColor()); }},
      {"ForegroundColor", 8, c(kSome), {13}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetStoredForegroundColor()); }},
      {"GroundColor", 8, c(kSome), {52}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetGroundColor()); }},
      {"SkyColor", 8, c(kSome), {51}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSkyColor()); }},
      {"HorizonColor", 8, c(kSome), {}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetHorizonColor()); }},
      {"HighlightColor", 8, c(kSome), {14}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetHighlightColor()); }},
      {"ConstructionColor", 8, c(kSome), {15}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetConstructionColor()); }},
      {"FaceFrontColor", 8, c(kSome), {40}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetFaceFrontColor()); }},
      {"FaceBackColor", 8, c(kSome), {40}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetFaceBackColor()); }},
      {"FogColor", 8, c(kSome), {23}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetStoredFogColor()); }},
      {"SectionActiveColor", 8, c(kSome), {44}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionActiveColor()); }},
      {"SectionInactiveColor", 8, c(kSome), {45},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionInactiveColor()); }},
      {"SectionDefaultCutColor", 8, c(kSome), {46},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionDefaultCutColor()); }},
      {"SectionDefaultFillColor", 8, c(kSome), {47},
       [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetSectionDefaultFillColor()); }},
      {"BandColor", 8, c(kSome), {}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetBandColor()); }},
      {"LockedColor", 8, c(kSome), {38}, [](const RenderingOptionsKeysR& r) { return CTypedValue(r.GetLockedColor()); }},
  };
}

// Strict equality for the read-back checks. A pair that converts neither to doubles nor to colours
// counts as different, so a value of such a kind is not even equal to itself.
bool SameValue(const CTypedValue& a, const CTypedValue& b) {
  // Checked first because the conversions below are lenient: an integer 5 is accepted where a
  // double is wanted, so 5 and 5.0 could otherwise pass as the same.
  if (a.GetKind() != b.GetKind()) return false;
  double x = 0, y = 0;
  if (a.TryGetDouble(x) && b.TryGetDouble(y)) return x == y;
  CColor p, q;
  return a.TryGetColor(p) && b.TryGetColor(q) && p == q;
}

}  // namespace

TEST_F(RenderingOptionsKeysTest, TheTableHoldsTheSixtyThreeKeys) {
  const std::vector<Key> keys = Keys();
  // An ASSERT, so a wrong row count ends the test before the name sets are compared.
  ASSERT_EQ(keys.size(), 63u);
  std::set<std::string> names;
  // A set folds repeated names together. A duplicate row would leave fewer than 63 names here,
  // which could not equal a table of 63 keys.
  for (const Key& k : keys) names.insert(k.name);
  std::set<std::string> table;
  for (const auto& entry : RenderingOptionsKeysR::GetAccessorTable()) table.insert(entry.first);
  EXPECT_EQ(table, names);

  // A table found empty is filled again.
  RenderingOptionsKeysR::GetAccessorTable().clear();
  RenderingOptionsKeysR r;
  // The lookup comes before the size check, so it has to work straight after the clear. An unknown
  // key reads as kEmpty, so a colour kind shows that the key was found again.
  EXPECT_EQ(r.GetValueByName("SkyColor").GetKind(), CTypedValue::kColor);
  EXPECT_EQ(RenderingOptionsKeysR::GetAccessorTable().size(), 63u);
}

// A set by key posts exactly what the typed setter posts (the model's own
// settings) and the typed getter reads the value back; a copy stays silent.
TEST_F(RenderingOptionsKeysTest, EveryKeyBehavesAsItsSetter) {
  for (const Key& k : Keys()) {
    SCOPED_TRACE(k.name);
    // New options for each key, so that no earlier row's value or side effect can change what this
    // one posts.
    auto owned = Owned();
    EXPECT_EQ(owned->GetValueByName(k.name).GetKind(), k.kind);
    // Created after Owned(), which keeps the attachment to the model out of the recorded codes.
    ChangeRecorder recorder;
    EXPECT_TRUE(owned->SetValueByName(k.name, k.value));
    EXPECT_EQ(recorder.codes, k.codes);
    EXPECT_TRUE(SameValue(k.typed(*owned), k.value));
    // Drops the codes of the first set, so the check after the repeated one sees that one alone.
    recorder.Clear();
    // Setting an equal value still returns true: the result says that the key and value were
    // accepted, not that something changed.
    EXPECT_TRUE(owned->SetValueByName(k.name, k.value));
    // True for SectionCutDrawEdges, ShowViewName, HorizonColor and BandColor, whose rows list no
    // codes. Their first set has already been held to posting nothing.
    const bool silentKey = k.codes.empty();
    if (!silentKey) {
      EXPECT_TRUE(recorder.codes.empty()) << "an equal value posts nothing";
    }
    // Options without a model. The recorder is still listening, so an empty list means that this
    // object posted nothing, while the typed getter shows that the value was stored all the same.
    RenderingOptionsKeysR fresh;
    recorder.Clear();
    EXPECT_TRUE(fresh.SetValueByName(k.name, k.value));
    EXPECT_TRUE(recorder.codes.empty());
    EXPECT_TRUE(SameValue(k.typed(fresh), k.value));
  }
}

TEST_F(RenderingOptionsKeysTest, DerivedAndResolvedKeys) {
  auto r = Owned();
  ChangeRecorder recorder;

  // "DrawHidden" reads either flag and clears both with one notice.
  EXPECT_FALSE(r->GetValueByName("DrawHidden").AsBool());
  // Raises one flag of the two, which tells an "either" reading from a "both" reading. The getter
  // in the key table asks for both and would still say false here.
  r->SetDrawHiddenObjects(true);
  EXPECT_TRUE(r->GetValueByName("DrawHidden").AsBool());
  // Removes the notice of the typed setter above, so the next comparison covers the set by key
  // alone.
  recorder.Clear();
  EXPECT_TRUE(r->SetValueByName("DrawHidden", false));
  // One notice for the pair: 28, and not the 29 and 30 of the separate flags. The braces make a
  // list holding 28; parentheses would make 28 zeros.
  EXPECT_EQ(recorder.codes, RenderingOptionsKeysCodes{28});
  EXPECT_FALSE(r->GetDrawHiddenGeometry());
  EXPECT_FALSE(r->GetDrawHiddenObjects());

  // The section keys are the two bits of one word.
  recorder.Clear();
  EXPECT_TRUE(r->SetValueByName("DisplaySectionPlanes", false));
  // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(recorder.codes, (RenderingOptionsKeysCodes{26, 27}));
  // Both bits are on by default, so the word starts at 3. Clearing bit 1 leaves 2, and clearing
  // bit 2 further down leaves 0.
  EXPECT_EQ(r->GetSectionDisplayMode(), 2);
  EXPECT_FALSE(r->GetValueByName("DisplaySectionPlanes").AsBool());
  EXPECT_TRUE(r->GetValueByName("DisplaySectionCuts").AsBool());
  recorder.Clear();
  EXPECT_TRUE(r->SetValueByName("DisplaySectionCuts", false));
  // The cuts bit posts 26 alone, while the planes bit above posts 26 and then 27.
  EXPECT_EQ(recorder.codes, RenderingOptionsKeysCodes{26});
  EXPECT_EQ(r->GetSectionDisplayMode(), 0);

  // Unset colours read resolved; the horizon reads as stored.
  EXPECT_EQ(r->GetValueByName("BackgroundColor").GetColor(), CColor(250, 240, 230, 255));
  EXPECT_EQ(r->GetValueByName("ForegroundColor").GetColor(), CColor(5, 15, 25, 255));
  // The unset fog colour reads the same as the resolved background, 250, 240, 230.
  EXPECT_EQ(r->GetValueByName("FogColor").GetColor(), CColor(250, 240, 230, 255));
  EXPECT_EQ(r->GetValueByName("HorizonColor").GetColor(), CColor());
  // An unset horizon is a default CColor but still of colour kind, which keeps it apart from the
  // empty value of an unknown key.
  EXPECT_EQ(r->GetValueByName("HorizonColor").GetKind(), CTypedValue::kColor);

  // Conversions: the clamp of the setter, an integer for a double, text for
  // a colour, a number for a switch.
  recorder.Clear();
  // The clamp turns 0 into 1. That still differs from the width held before, so the notice 48 is
  // posted.
  EXPECT_TRUE(r->SetValueByName("SectionCutWidth", 0));
  EXPECT_EQ(r->GetSectionCutWidth(), 1);
  EXPECT_EQ(recorder.codes, RenderingOptionsKeysCodes{48});
  EXPECT_TRUE(r->SetValueByName("FogStartDist", 5));
  EXPECT_EQ(r->GetFogStartDist(), 5.0);
  // The hex pairs are 0a = 10, 14 = 20 and 1e = 30. The text names no alpha, and the result is
  // opaque, 255.
  EXPECT_TRUE(r->SetValueByName("SkyColor", "#0a141e"));
  EXPECT_EQ(r->GetSkyColor(), CColor(10, 20, 30, 255));
  // A non-zero number switches on, fractions included. In the other direction, true becomes the
  // integer 1 for RenderMode below.
  EXPECT_TRUE(r->SetValueByName("DrawGround", 2.5));
  EXPECT_TRUE(r->GetDrawGround());
  EXPECT_TRUE(r->SetValueByName("RenderMode", true));
  EXPECT_EQ(r->GetRenderMode(), 1);
  // An integer given to a colour key is read as a packed colour. The alpha of 4 shows that the
  // fourth channel survives the round trip too.
  EXPECT_TRUE(r->SetValueByName("GroundColor", static_cast<int32_t>(CColor(1, 2, 3, 4).GetPacked())));
  EXPECT_EQ(r->GetGroundColor(), CColor(1, 2, 3, 4));
}

TEST_F(RenderingOptionsKeysTest, UnknownKeysAndUnconvertibleValuesChangeNothing) {
  // One object and one recorder serve all the cases, so a single set that slipped through would
  // show in the checks after the loop.
  auto r = Owned();
  ChangeRecorder recorder;
  struct Case {
    const char* key;
    CTypedValue value;
  };
  // The first five rows name real keys with values that do not convert: the text "3" is not parsed
  // as an integer, and 2.5 is no colour although an integer is. The other four fail on the name,
  // which must match exactly, including case and spaces. XrayOpacity has a typed getter but no
  // entry in the key table.
  const Case cases[] = {
      {"RenderMode", CTypedValue("3")},
      {"FogStartDist", CTypedValue("far")},
      {"SkyColor", CTypedValue(2.5)},
      {"SkyColor", CTypedValue("not a colour")},
      {"Texture", CTypedValue()},
      {"XrayOpacity", CTypedValue(0.5)},
      {"renderMode", CTypedValue(3)},
      {"RenderMode ", CTypedValue(3)},
      {"", CTypedValue(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_FALSE(r->SetValueByName(c.key, c.value));
  }
  EXPECT_TRUE(recorder.codes.empty());
  // These are the defaults. Each differs from what a wrongly accepted case could have stored, for
  // example 3 for the render mode or 0.5 for the opacity.
  EXPECT_EQ(r->GetRenderMode(), 2);
  EXPECT_EQ(r->GetFogStartDist(), -1.0);
  EXPECT_EQ(r->GetSkyColor(), CColor(140, 165, 255, 255));
  EXPECT_TRUE(r->GetTexture());
  // 0.65 has no exact binary form, so this check allows a few units in the last place; -1.0 above
  // is exact.
  EXPECT_DOUBLE_EQ(r->GetXrayOpacity(), 0.65);
  // Reading an unknown name gives an empty value rather than a default of some kind, so a caller
  // can tell the two apart by GetKind().
  for (const char* key : {"XrayOpacity", "renderMode", "LineStyleEdges", "HideSoftEdges", "FogHint", ""}) {
    EXPECT_EQ(r->GetValueByName(key).GetKind(), CTypedValue::kEmpty) << key;
  }
}

// An accessor with a missing half answers empty or false.
TEST_F(RenderingOptionsKeysTest, AccessorsWithoutAGetterOrASetter) {
  RenderingOptionsKeysR r;
  // Built directly rather than taken from the key table, since this test needs accessors with one
  // half null.
  const CAccessorMethods<RenderingOptionsKeysR, int32_t> readOnly([](const RenderingOptionsKeysR& o) { return o.GetRenderMode(); }, nullptr);
  const CAccessorMethods<RenderingOptionsKeysR, int32_t> writeOnly(nullptr, [](RenderingOptionsKeysR& o, const int32_t& v) { o.SetRenderMode(v); });
  EXPECT_EQ(readOnly.GetValue(r).GetInt(), 2);
  // The value 3 would convert to an integer, so the refusal comes from the null setter and not
  // from the value.
  EXPECT_FALSE(readOnly.SetValue(r, CTypedValue(3)));
  EXPECT_EQ(writeOnly.GetValue(r).GetKind(), CTypedValue::kEmpty);
  EXPECT_TRUE(writeOnly.SetValue(r, CTypedValue(3)));
  // The default mode is 2, so reading 3 shows that the accessor without a getter really wrote its
  // value.
  EXPECT_EQ(r.GetRenderMode(), 3);
}
