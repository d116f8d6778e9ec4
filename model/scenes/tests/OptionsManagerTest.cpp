/*
 * Checks how option values are held, copied between managers and written to an archive. Providers
 * hold keyed values, a manager owns an ordered list of them, and new managers and models start as
 * clones of a static set of prototypes. Because that set is shared by the whole process, tests
 * that touch it run under a fixture that rebuilds it afterwards. Stored records are checked by
 * round trips and against bytes built separately in Python, and the last test follows the units of
 * a model into the length and angle formatters.
 */
#include "model/scenes/options_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/utils/length_formatter.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/scene_options.h"
#include "model/scenes/tests/option_change_recorder.h"
#include "model/scenes/tests/rendering_options_support.h"
#include "model/scenes/units_formatters.h"
#include "testsupport/TestSupport.h"

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::testing::RunPython;
using mirova::utils::CTypedValue;
using mirova::utils::LengthFormatter;
using mirova::utils::mirova_ustring;
using optionstest::OptionChangeRecorder;

namespace {

using Notice = OptionChangeRecorder::Notice;

// Keys come back in the provider's own index order, so comparisons with this list check the order
// as well as the set.
std::vector<mirova_ustring> KeysOf(const COptionsProvider& provider) {
  std::vector<mirova_ustring> keys;
  for (int index = 0; index < provider.GetKeyCount(); ++index) keys.push_back(provider.GetKeyName(index));
  return keys;
}

std::vector<mirova_ustring> NamesOf(const COptionsManager& manager) {
  std::vector<mirova_ustring> names;
  for (int index = 0; index < manager.GetProviderCount(); ++index)
    names.push_back(manager.GetProviderAt(index)->GetName());
  return names;
}

// Serialize works in both directions and takes its direction from the archive, which is why
// writing also needs a manager that is not const.
std::string Written(COptionsManager& manager) {
  return Store([&](CArchive& archive) { manager.Serialize(archive); });
}

// Reading fills providers the manager already has and adds none, so the caller must set up the
// providers first.
void ReadInto(COptionsManager& manager, const std::string& bytes) {
  Load(bytes, [&](CArchive& archive) { manager.Serialize(archive); });
}

// Records in the manager's stored form, built independently with Python's
// struct from a literal list of (version, [(provider, [(key, kind, value)])]).
std::string PythonRecord(const std::string& literal) {
  // The record is little-endian: two 32-bit integers for version and provider count, then for each
  // provider its name and its keys, closed by an empty key. A text is one length byte plus ASCII,
  // and a value follows its kind byte: 4 is a 32-bit integer, 6 a double, 7 a one-byte flag. One
  // UnitsOptions provider with LengthUnit = 4 takes 8 + 13 + 11 + 1 + 4 + 1 = 38 bytes.
  const auto hex = RunPython(R"(
import struct, sys, ast
version, providers = ast.literal_eval(sys.stdin.read())
def text(s):
    b = s.encode('ascii')
    return struct.pack('<B', len(b)) + b
out = struct.pack('<ii', version, len(providers))
for name, keys in providers:
    out += text(name)
    for key, kind, value in keys:
        out += text(key) + struct.pack('<B', kind)
        out += struct.pack({4: '<i', 6: '<d', 7: '<B'}[kind], value)
    out += text('')
print(out.hex())
)",
                             literal);
  // An empty result marks a failed Python run. It cannot be mistaken for a record, which has at
  // least the eight header bytes.
  if (!hex.has_value()) return {};
  std::string bytes;
  // Two hex digits make one byte, so "0300" gives 3 and 0. The loop stops at the newline that
  // print adds, which stoi could not parse.
  for (size_t at = 0; at + 1 < hex->size() && (*hex)[at] != '\n'; at += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex->substr(at, 2), nullptr, 16)));
  return bytes;
}

// Puts the start-up prototypes back after a test changed or removed them.
class OptionsManagerTest : public ::testing::Test {
 protected:
  // GoogleTest runs this even after a failed ASSERT, so changed prototypes cannot leak into the
  // next test. Destroying comes first because the old set may hold altered values, such as a
  // stored length unit of 4.
  void TearDown() override {
    COptionsManager::DestroyPrototypes();
    COptionsManager::RegisterStartupPrototypes();
  }
};

// ---------------------------------------------------------------------------
// Units options

TEST(UnitsOptionsTest, KeysTravelAsTheirFieldsKinds) {
  CUnitsOptions units;
  EXPECT_EQ(units.GetName(), u"UnitsOptions");
  EXPECT_FALSE(units.IsSceneProvider());
  EXPECT_TRUE(units.AllowsFractionalFormat());
  const std::vector<mirova_ustring> keys = {
      u"LengthPrecision", u"LengthFormat", u"LengthUnit",     u"LengthSnapEnabled",    u"LengthSnapLength",
      u"AnglePrecision",  u"AngleSnapEnabled", u"SnapAngle", u"SuppressUnitsDisplay", u"ForceInchDisplay",
      u"AreaUnit",        u"VolumeUnit",   u"AreaPrecision", u"VolumePrecision"};
  EXPECT_EQ(KeysOf(units), keys);
  // There are 14 keys, at 0 to 13. An index on either side of that range gives an empty name
  // rather than an error.
  EXPECT_EQ(units.GetKeyName(14), u"");
  EXPECT_EQ(units.GetKeyName(-1), u"");
  // The kinds and defaults run parallel to the key list, so a key added or moved there needs the
  // same change in both arrays. Index 4, for example, is LengthSnapLength, a double of 0.0625.
  // Flags are compared as 0 or 1 through AsDouble.
  const int32_t I = CTypedValue::kInt32, D = CTypedValue::kDouble, B = CTypedValue::kBool;
  const int32_t kinds[] = {I, I, I, B, D, I, B, D, B, B, I, I, I, I};
  const double defaults[] = {4, 1, 0, 1, 0.0625, 1, 1, 15, 0, 0, 0, 0, 2, 2};
  for (size_t index = 0; index < keys.size(); ++index) {
    const CTypedValue value = units.GetValue(keys[index]);
    EXPECT_EQ(value.GetKind(), kinds[index]) << keys[index].ToUtf8();
    EXPECT_EQ(value.AsDouble(), defaults[index]) << keys[index].ToUtf8();
    EXPECT_TRUE(units.ShouldStoreKey(keys[index]));
  }
  // Key lookup is case-sensitive, and an unknown key gives an empty value instead of a default.
  EXPECT_TRUE(units.GetValue(u"lengthUnit").IsEmpty());
}

TEST(UnitsOptionsTest, SettingStoresConvertsAndAlwaysPosts) {
  CUnitsOptions units;
  OptionChangeRecorder recorder;
  // Unchanged values post too.
  EXPECT_TRUE(units.SetValue(u"LengthUnit", CTypedValue(int32_t{0})));
  // The typed setter posts under the same key as SetValue does, so LengthUnit appears twice in the
  // expected notices although it was 0 all along.
  units.SetLengthUnit(0);
  // Converted to the field's type: a double truncates, an integer becomes a flag.
  EXPECT_TRUE(units.SetValue(u"AreaUnit", CTypedValue(3.9)));
  EXPECT_TRUE(units.SetValue(u"LengthSnapEnabled", CTypedValue(int32_t{0})));
  EXPECT_TRUE(units.SetValue(u"SnapAngle", CTypedValue(int32_t{45})));
  EXPECT_EQ(units.GetAreaUnit(), 3);
  EXPECT_FALSE(units.GetLengthSnapEnabled());
  EXPECT_EQ(units.GetValue(u"SnapAngle").GetKind(), CTypedValue::kDouble);
  EXPECT_EQ(units.GetSnapAngle(), 45.0);
  // Each notice pairs the provider's address with the key, in call order. Conversion does not
  // change the key or add a second notice.
  EXPECT_EQ(recorder.notices, (std::vector<Notice>{{&units, u"LengthUnit"},
                                                   {&units, u"LengthUnit"},
                                                   {&units, u"AreaUnit"},
                                                   {&units, u"LengthSnapEnabled"},
                                                   {&units, u"SnapAngle"}}));

  // Refused: a text for a number, an unknown key, a key in the wrong case.
  recorder.notices.clear();
  // The value 2 differs from the default and from the values refused below, so a refused value
  // that was stored anyway would show. The notice this call posts is cleared before the refusals
  // are tried.
  units.SetLengthUnit(2);
  recorder.notices.clear();
  EXPECT_FALSE(units.SetValue(u"LengthUnit", CTypedValue(u"4")));
  EXPECT_FALSE(units.SetValue(u"Colour", CTypedValue(int32_t{1})));
  EXPECT_FALSE(units.SetValue(u"lengthunit", CTypedValue(int32_t{1})));
  EXPECT_EQ(units.GetLengthUnit(), 2);
  EXPECT_TRUE(recorder.notices.empty());

  // Clone hands over a new object that the caller must delete. It carries the current values, 2
  // and 3 here, not the defaults.
  std::unique_ptr<COptionsProvider> clone(units.Clone());
  EXPECT_EQ(clone->GetValue(u"LengthUnit").GetInt(), 2);
  EXPECT_EQ(clone->GetValue(u"AreaUnit").GetInt(), 3);
}

TEST(UnitsOptionsTest, DerivedUnitsStepsAndSnapIncrements) {
  // Inches per unit, written out here rather than taken from the code.
  const double inches[] = {1, 12, 1 / 25.4, 1 / 2.54, 39.37007874015748, 36};
  // Unit 9 is outside the table. With format 0 it is passed through unchanged as the effective
  // unit and counts as one inch.
  for (int32_t format : {0, 1, 2}) {
    for (int32_t unit : {0, 1, 2, 3, 4, 5, 9}) {
      SCOPED_TRACE(::testing::Message() << "format " << format << " unit " << unit);
      CUnitsOptions units;
      units.SetLengthFormat(format);
      units.SetLengthUnit(unit);
      units.SetAreaUnit(unit);
      units.SetVolumeUnit(unit);
      // Format 1 forces length to unit 0 and format 2 forces it to unit 1, while either one forces
      // area and volume to unit 1. Format 2 with unit 4 therefore gives a length unit of 12 inches
      // and, at the default precision of 4, a step of 0.0001 * 12 = 0.0012.
      const int32_t length = format == 1 ? 0 : format == 2 ? 1 : unit;
      const int32_t areaAndVolume = format == 0 ? unit : 1;
      EXPECT_EQ(units.GetEffectiveLengthUnit(), length);
      EXPECT_EQ(units.GetEffectiveAreaUnit(), areaAndVolume);
      EXPECT_EQ(units.GetEffectiveVolumeUnit(), areaAndVolume);
      const double perUnit = length >= 0 && length <= 5 ? inches[length] : 1.0;
      EXPECT_DOUBLE_EQ(units.GetLengthUnitInches(), perUnit);
      EXPECT_DOUBLE_EQ(units.GetPrecisionStep(), 0.0001 * perUnit);
      // With a one-inch unit the default snap length of 0.0625 is exactly 625 steps of 0.0001, so
      // it comes back unchanged. In other units it may have to be rounded to whole steps, which
      // the next test covers. With snapping off the increment is the bare precision step.
      if (perUnit == 1.0) {
        EXPECT_DOUBLE_EQ(units.GetSnapIncrement(), 0.0625);
        units.SetLengthSnapEnabled(false);
        EXPECT_DOUBLE_EQ(units.GetSnapIncrement(), 0.0001);
      }
    }
  }
  // The free function takes precision and unit: ten to the minus precision, times the inches per
  // unit. Precision 2 in unit 1 gives 0.01 * 12 = 0.12.
  EXPECT_EQ(GetPrecisionStep(0, 0), 1.0);
  EXPECT_DOUBLE_EQ(GetPrecisionStep(2, 1), 0.12);
}

TEST(UnitsOptionsTest, SnapIncrementsRoundUpToWholeStepsWithSlack) {
  // Precision 3 in millimetres: the step is 0.001 / 25.4 inch. Snap lengths
  // at, near and between multiples of it, the expected increments worked out
  // exactly with Python's fractions.
  const double step = 0.001 / 25.4;
  // Worked in steps, these are 1270, 1587.5, 1270.005, 1270.02 and 0.5. Adding 0.99 and rounding
  // down gives 1270, 1588, 1270 and 1271, so an excess of under a hundredth of a step does not
  // cost another step. The last is shorter than a step and becomes 1.
  const std::vector<double> lengths = {0.05, 0.0625, 1270.005 * step, 1270.02 * step, 0.5 * step};
  std::ostringstream list;
  // Seventeen significant digits let Python read back exactly the same doubles. The default of six
  // would round the lengths and shift them against the slack.
  list.precision(17);
  for (double length : lengths) list << length << '\n';
  const auto expected = RunPython(R"(
import sys, math
from fractions import Fraction as F
step = F(1, 1000) / F(254, 10)
for line in sys.stdin:
    snap = F(float(line))
    n = math.floor(snap / step + F(99, 100)) if snap >= step else 1
    print(repr(float(n * step)))
)",
                                  list.str());
  ASSERT_TRUE(expected.has_value());
  std::istringstream lines(*expected);
  CUnitsOptions units;
  // Format 0 is needed for the unit to count: the default format 1 would force inches and ignore
  // unit 2.
  units.SetLengthFormat(0);
  units.SetLengthUnit(2);
  units.SetLengthPrecision(3);
  EXPECT_DOUBLE_EQ(units.GetPrecisionStep(), step);
  for (double length : lengths) {
    double want = 0;
    lines >> want;
    units.SetLengthSnapLength(length);
    EXPECT_DOUBLE_EQ(units.GetSnapIncrement(), want) << length;
  }
  // This relies on the last length in the list, half a step, still being set after the loop.
  EXPECT_NEAR(units.GetSnapIncrement(), step, 1e-18);  // shorter than a step: the step
}

// ---------------------------------------------------------------------------
// Named values

TEST(NamedOptionsTest, KeysInByteOrderAndEmptyValuesRemove) {
  CNamedOptions named;
  OptionChangeRecorder recorder;
  for (const char16_t* key : {u"a", u"\u00e9t\u00e9", u"B", u"z"}) EXPECT_TRUE(named.SetValue(key, CTypedValue(1.0)));
  // Setting an existing key replaces its value even when the kind changes, here from a number to a
  // text, and adds no second key.
  EXPECT_TRUE(named.SetValue(u"a", CTypedValue(u"replaced")));
  // Order goes by code, not by alphabet: B is 0x42, a is 0x61, z is 0x7A, and the accented letter
  // lies above ASCII, so it comes last.
  EXPECT_EQ(KeysOf(named), (std::vector<mirova_ustring>{u"B", u"a", u"z", u"\u00e9t\u00e9"}));
  EXPECT_EQ(named.GetValue(u"a").GetString(), u"replaced");
  EXPECT_TRUE(named.SetValue(u"a", CTypedValue()));
  // Removing a key that is not there still counts as success.
  EXPECT_TRUE(named.SetValue(u"missing", CTypedValue()));
  EXPECT_EQ(KeysOf(named), (std::vector<mirova_ustring>{u"B", u"z", u"\u00e9t\u00e9"}));
  EXPECT_TRUE(named.GetValue(u"a").IsEmpty());
  EXPECT_EQ(named.GetKeyName(3), u"");
  // Unlike the units options, named values post no notice when they are set, replaced or removed.
  EXPECT_TRUE(recorder.notices.empty());
  std::unique_ptr<COptionsProvider> clone(named.Clone());
  // The clone taken before the reset serves as the snapshot. Named values have no defaults to
  // return to, so the reset must leave the three remaining keys in place.
  named.ResetToDefaults();
  EXPECT_EQ(KeysOf(*clone), KeysOf(named));
}

// ---------------------------------------------------------------------------
// The manager and the prototypes

TEST_F(OptionsManagerTest, ModelsStartFromTheFourPrototypesInOrder) {
  const std::vector<mirova_ustring> names = {u"UnitsOptions", u"NamedOptions", u"PageOptions", u"SlideshowOptions"};
  ASSERT_NE(COptionsManager::GetPrototypes(), nullptr);
  EXPECT_EQ(NamesOf(*COptionsManager::GetPrototypes()), names);
  CVellomarModel model(false);
  EXPECT_EQ(NamesOf(*model.GetOptionsManager()), names);
  // The model's units accessor returns the very provider its manager holds, not a copy, so a
  // change made through either is seen by both.
  EXPECT_EQ(model.GetUnitsOptions(), model.GetOptionsManager()->GetProviderAt(0));
  EXPECT_EQ(model.GetOptionsManager()->GetProviderAt(4), nullptr);
  EXPECT_EQ(model.GetOptionsManager()->GetProviderAt(-1), nullptr);
  EXPECT_EQ(model.GetOptionsManager()->GetProvider(u"unitsoptions"), nullptr);

  CVellomarModel::Activate(&model);
  EXPECT_EQ(CPageOptions::GetCurrent(), model.GetOptionsManager()->GetProvider(u"PageOptions"));
  // The model is a local variable, so it must stop being the active one before it is destroyed.
  CVellomarModel::Activate(nullptr);
}

TEST_F(OptionsManagerTest, WithoutPrototypesManagersStartEmpty) {
  COptionsManager::DestroyPrototypes();
  EXPECT_EQ(COptionsManager::GetPrototypes(), nullptr);
  std::unique_ptr<COptionsManager> manager(COptionsManager::Create());
  EXPECT_EQ(manager->GetProviderCount(), 0);
  EXPECT_EQ(manager->GetProvider(u"UnitsOptions"), nullptr);
  // Setting an option does not create a missing provider; it fails.
  EXPECT_FALSE(manager->SetOption(u"UnitsOptions", u"LengthUnit", CTypedValue(int32_t{2})));
  CUnitsOptions units;
  units.SetLengthUnit(3);
  EXPECT_FALSE(units.StoreAsPrototypeDefaults());
  units.ResetToDefaults();  // no prototype: the fields stay
  EXPECT_EQ(units.GetLengthUnit(), 3);

  // Registering after the set was destroyed starts a new one that holds just this provider, not
  // the four from start-up. The manager has to be created again because Create copies the
  // prototypes as they are at the time of the call.
  COptionsManager::RegisterPrototype(new CNamedOptions);
  ASSERT_NE(COptionsManager::GetPrototypes(), nullptr);
  manager.reset(COptionsManager::Create());
  EXPECT_EQ(NamesOf(*manager), (std::vector<mirova_ustring>{u"NamedOptions"}));
}

TEST_F(OptionsManagerTest, StoredPrototypeDefaultsReachOnlyLaterModels) {
  std::unique_ptr<COptionsManager> earlier(COptionsManager::Create());
  std::unique_ptr<COptionsManager> current(COptionsManager::Create());
  auto* units = static_cast<CUnitsOptions*>(current->GetProvider(u"UnitsOptions"));
  // The changes stay in this manager until StoreAsPrototypeDefaults copies them into the prototype
  // of the same name.
  units->SetLengthFormat(0);
  units->SetLengthUnit(4);
  units->SetSnapAngle(5);
  EXPECT_TRUE(units->StoreAsPrototypeDefaults());
  std::unique_ptr<COptionsManager> later(COptionsManager::Create());
  auto* laterUnits = static_cast<CUnitsOptions*>(later->GetProvider(u"UnitsOptions"));
  EXPECT_EQ(laterUnits->GetLengthUnit(), 4);
  EXPECT_EQ(laterUnits->GetSnapAngle(), 5.0);
  // A manager made before the store has its own clones, so its length unit is still 0.
  EXPECT_EQ(earlier->GetProvider(u"UnitsOptions")->GetValue(u"LengthUnit").GetInt(), 0);

  // Resetting takes the prototype's values, now the stored ones.
  auto* earlierUnits = static_cast<CUnitsOptions*>(earlier->GetProvider(u"UnitsOptions"));
  // This sets a value the stored prototype does not share. The reset must bring it back to 1, the
  // default that was stored along with the changed length unit of 4.
  earlierUnits->SetAnglePrecision(3);
  earlier->ResetAllToDefaults();
  EXPECT_EQ(earlierUnits->GetLengthUnit(), 4);
  EXPECT_EQ(earlierUnits->GetAnglePrecision(), 1);

  // A provider without a prototype of its name stores nothing.
  struct Unnamed : CNamedOptions {
    // Prototypes are looked up by GetName, so overriding the name is enough to leave this provider
    // without one.
    mirova_ustring GetName() const override { return u"Unregistered"; }
  } unnamed;
  EXPECT_FALSE(unnamed.StoreAsPrototypeDefaults());
}

TEST_F(OptionsManagerTest, AssignAndTheListConstructorSkipNullClones) {
  struct NoClone : CNamedOptions {
    mirova_ustring GetName() const override { return u"NoClone"; }
    // A null clone must be left out of the list altogether. The providers after it move up, so no
    // index holds a null pointer.
    COptionsProvider* Clone() const override { return nullptr; }
  } noClone;
  CUnitsOptions units;
  units.SetLengthUnit(5);
  CPageOptions page;
  const std::vector<COptionsProvider*> list = {&units, &noClone, &page};

  COptionsManager built(list);
  EXPECT_EQ(NamesOf(built), (std::vector<mirova_ustring>{u"UnitsOptions", u"PageOptions"}));
  // The constructor takes clones, so the manager never owns the local objects in the list, and the
  // length unit of 5 shows that their current values are copied.
  EXPECT_NE(built.GetProviderAt(0), &units);
  EXPECT_EQ(built.GetProviderAt(0)->GetValue(u"LengthUnit").GetInt(), 5);

  std::unique_ptr<COptionsManager> manager(COptionsManager::Create());
  manager->Assign({&noClone, &page});
  EXPECT_EQ(NamesOf(*manager), (std::vector<mirova_ustring>{u"PageOptions"}));
  // Assigning a manager its own providers keeps them.
  manager->Assign({manager->GetProviderAt(0)});
  // The argument points at a provider the manager itself owns, so Assign must make its clones
  // before it deletes the old providers. The other order would clone a deleted object.
  EXPECT_EQ(NamesOf(*manager), (std::vector<mirova_ustring>{u"PageOptions"}));
  EXPECT_TRUE(manager->SetOption(u"PageOptions", u"TransitionTime", CTypedValue(2.0)));
  // The provider is found but refuses the unknown key, and the manager passes that refusal on.
  EXPECT_FALSE(manager->SetOption(u"PageOptions", u"Missing", CTypedValue(2.0)));
}

// ---------------------------------------------------------------------------
// The stored form

TEST_F(OptionsManagerTest, ARoundTripKeepsEveryProvidersValues) {
  std::unique_ptr<COptionsManager> written(COptionsManager::Create());
  written->SetOption(u"UnitsOptions", u"LengthFormat", CTypedValue(int32_t{0}));
  written->SetOption(u"UnitsOptions", u"LengthSnapLength", CTypedValue(0.25));
  written->SetOption(u"UnitsOptions", u"ForceInchDisplay", CTypedValue(true));
  written->SetOption(u"NamedOptions", u"Note", CTypedValue(u"kept"));
  written->SetOption(u"NamedOptions", u"List", CTypedValue(std::vector<CTypedValue>{CTypedValue(int32_t{7})}));
  written->SetOption(u"SlideshowOptions", u"LoopSlideshow", CTypedValue(false));
  const std::string bytes = Written(*written);
  // The header is version 3 and provider count 4, both little-endian. The explicit length of 8 is
  // needed because the literal holds zero bytes, at which a plain C string would end.
  ASSERT_EQ(bytes.substr(0, 8), std::string("\3\0\0\0\4\0\0\0", 8));

  std::unique_ptr<COptionsManager> read(COptionsManager::Create());
  ReadInto(*read, bytes);
  for (int index = 0; index < written->GetProviderCount(); ++index) {
    const COptionsProvider* from = written->GetProviderAt(index);
    const COptionsProvider* to = read->GetProviderAt(index);
    EXPECT_EQ(KeysOf(*to), KeysOf(*from));
    for (const mirova_ustring& key : KeysOf(*from)) {
      const CTypedValue a = from->GetValue(key), b = to->GetValue(key);
      EXPECT_EQ(b.GetKind(), a.GetKind()) << key.ToUtf8();
      double number = 0;
      // Values that convert to a number are compared here. The text and the list are checked by
      // kind alone in this loop; the note's text and the rewritten bytes below cover their
      // contents.
      if (a.TryGetDouble(number)) {
        EXPECT_EQ(b.AsDouble(), number) << key.ToUtf8();
      }
    }
  }
  EXPECT_EQ(read->GetProvider(u"NamedOptions")->GetValue(u"Note").GetString(), u"kept");
  // Written again, the same bytes.
  EXPECT_EQ(Written(*read), bytes);
}

TEST_F(OptionsManagerTest, ValuesOfAProviderTheManagerLacksAreDropped) {
  std::unique_ptr<COptionsManager> written(COptionsManager::Create());
  written->SetOption(u"NamedOptions", u"Note", CTypedValue(u"dropped"));
  written->SetOption(u"PageOptions", u"TransitionTime", CTypedValue(4.0));
  // A default-constructed manager has no providers, unlike one from Create, so it holds just what
  // is added to it.
  COptionsManager read;
  read.AddProvider(new CPageOptions);
  // The dropped note is stored ahead of the page options. The reader must still consume its bytes
  // exactly, or the 4.0 that follows would be read from the wrong place.
  ReadInto(read, Written(*written));
  EXPECT_EQ(NamesOf(read), (std::vector<mirova_ustring>{u"PageOptions"}));
  EXPECT_EQ(read.GetProviderAt(0)->GetValue(u"TransitionTime").AsDouble(), 4.0);
}

TEST_F(OptionsManagerTest, OlderRecordsCopyTheLengthUnitIntoAreaAndVolume) {
  // Below version 3 a length unit of 4 is also put into area and volume. A version 3 record leaves
  // both at their default of 0, since it names neither key.
  const struct {
    int32_t version;
    int32_t areaAndVolume;
  } cases[] = {{1, 4}, {2, 4}, {3, 0}};
  for (const auto& c : cases) {
    const std::string bytes =
        PythonRecord("(" + std::to_string(c.version) + ", [('UnitsOptions', [('LengthUnit', 4, 4)])])");
    ASSERT_FALSE(bytes.empty());
    std::unique_ptr<COptionsManager> read(COptionsManager::Create());
    ReadInto(*read, bytes);
    const auto* units = static_cast<CUnitsOptions*>(read->GetProvider(u"UnitsOptions"));
    EXPECT_EQ(units->GetLengthUnit(), 4) << c.version;
    // The plain getter is compared because the effective unit would hide the result: under the
    // default format 1 it is 1 whatever was read.
    EXPECT_EQ(units->GetAreaUnit(), c.areaAndVolume) << c.version;
    EXPECT_EQ(units->GetVolumeUnit(), c.areaAndVolume) << c.version;
  }
}

TEST_F(OptionsManagerTest, TheOldestRecordsTurnTheActiveModelsAxesQuietly) {
  // The literal ends with the parenthesis that closes the tuple opened where the version is put in
  // front. AxisOptions is not among the manager's own providers, and the page options after it
  // show whether its value was consumed correctly.
  const std::string record =
      "[('AxisOptions', [('DisplayAxes', 7, 0)]), ('PageOptions', [('TransitionTime', 6, 2.5)])])";
  const std::string v1 = PythonRecord("(1, " + record);
  const std::string v2 = PythonRecord("(2, " + record);
  ASSERT_FALSE(v1.empty());

  CVellomarModel model(false);
  ActiveModelScope scope(&model);
  CRenderingOptions* options = model.GetRenderingOptions();
  // The axes must start out shown, or turning them off could not be seen.
  ASSERT_TRUE(options->GetDisplayDesignAxes());
  renderingtest::ChangeRecorder changes;
  std::unique_ptr<COptionsManager> read(COptionsManager::Create());
  ReadInto(*read, v2);  // too new for the rule
  EXPECT_TRUE(options->GetDisplayDesignAxes());
  ReadInto(*read, v1);
  EXPECT_FALSE(options->GetDisplayDesignAxes());
  // The recorder has been listening since before both reads, so this also shows that the flag was
  // changed without a notice.
  EXPECT_TRUE(changes.codes.empty());
  // The providers that follow are read as usual.
  EXPECT_EQ(read->GetProvider(u"PageOptions")->GetValue(u"TransitionTime").AsDouble(), 2.5);

  // Without an active model the value goes nowhere.
  options->SetDisplayDesignAxes(true);
  SetActiveModel(nullptr);
  // The flag was set back to true beforehand, so a value applied to this model by mistake would
  // show.
  ReadInto(*read, v1);
  EXPECT_TRUE(options->GetDisplayDesignAxes());
}

TEST_F(OptionsManagerTest, DamagedRecordsEndInAnArchiveError) {
  std::unique_ptr<COptionsManager> written(COptionsManager::Create());
  const std::string bytes = Written(*written);
  // The cuts fall inside the version, right after the header that promises four providers, in the
  // middle, and one byte before the end. CauseOf gives -1 when no archive error was raised, so any
  // other value passes.
  for (size_t cut : {size_t{3}, size_t{8}, bytes.size() / 2, bytes.size() - 1}) {
    std::unique_ptr<COptionsManager> read(COptionsManager::Create());
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, cut),
                                                      [&](CArchive& archive) { read->Serialize(archive); }),
              -1)
        << cut;
  }
  // A huge provider count stops at the end of the data.
  std::string huge = bytes;
  // Bytes 4 to 7 hold the provider count, here replaced by 0x7FFFFFFF, or 2147483647. The four
  // real providers still follow, and the reader must fail when it looks for a fifth.
  huge.replace(4, 4, std::string("\xff\xff\xff\x7f", 4));
  std::unique_ptr<COptionsManager> read(COptionsManager::Create());
  EXPECT_NE(mirova::serialization::testing::CauseOf(huge, [&](CArchive& archive) { read->Serialize(archive); }), -1);
}

// ---------------------------------------------------------------------------
// Formatters from the model's units

TEST_F(OptionsManagerTest, FormattersFollowTheModelsUnits) {
  // The calls without a model fall back on the active one, so the defaults can be checked only
  // while none is active.
  ASSERT_EQ(g_activeModel, nullptr);
  const LengthFormatter defaults;
  EXPECT_EQ(LengthFormatterFromModel().FormatLength(100.5), defaults.FormatLength(100.5));
  EXPECT_EQ(AngleFormatterFromModel().GetPrecision(), 1);
  EXPECT_EQ(LengthFormatterFromOptions(nullptr).GetFormat(), defaults.GetFormat());

  CVellomarModel model(false);
  CUnitsOptions* units = model.GetUnitsOptions();
  ASSERT_NE(units, nullptr);
  // Format 0 lets the chosen units take effect; the default format 1 would force length to unit 0
  // and area to unit 1.
  units->SetLengthFormat(0);
  units->SetLengthUnit(2);
  units->SetLengthPrecision(1);
  units->SetAreaUnit(4);
  units->SetAreaPrecision(3);
  units->SetSuppressUnitsDisplay(true);
  units->SetAnglePrecision(3);
  // The same settings are entered by hand, so a field that is not carried over from the model
  // shows up as a different text. Fields left out here must have matching defaults on both sides.
  mirova::utils::UnitsLengthSettings block;
  block.lengthFormat = 0;
  block.lengthUnit = 2;
  block.lengthPrecision = 1;
  block.areaUnit = 4;
  block.areaPrecision = 3;
  block.suppressUnitsDisplay = true;
  const LengthFormatter byHand(block);
  const LengthFormatter fromModel = LengthFormatterFromModel(&model);
  EXPECT_EQ(fromModel.FormatLength(100.5), byHand.FormatLength(100.5));
  EXPECT_EQ(fromModel.FormatArea(5000, true), byHand.FormatArea(5000, true));
  // This guards the comparisons above: if the chosen units printed the same text as the defaults,
  // equality would prove nothing.
  EXPECT_NE(fromModel.FormatLength(100.5), defaults.FormatLength(100.5));
  EXPECT_EQ(AngleFormatterFromModel(&model).GetPrecision(), 3);
  // The active model stands in for a missing one.
  ActiveModelScope scope(&model);
  EXPECT_EQ(LengthFormatterFromModel().FormatLength(100.5), byHand.FormatLength(100.5));
  EXPECT_EQ(AngleFormatterFromModel().GetPrecision(), 3);
}

}  // namespace
