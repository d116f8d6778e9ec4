/*
 * Checks how a component behaviour is written, read, validated and copied, comparing exact bytes
 * instead of trusting a round trip alone. Writing is steered by a global save file version, while
 * reading is steered by a global version map and the version of the program that wrote the file.
 * Each test therefore sets that shared state before it calls Serialize and puts it back
 * afterwards, since a leftover value would change what later tests write or read. Most reading
 * tests preset fields to the opposite of the expected result, to tell a field that was reset from
 * one that was left alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/serialization/file_generation.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "model/components/component_behavior.h"
#include "model/core/validity_check.h"

using mirova::mfc::CArchive;
using mirova::serialization::testing::Int32;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;

namespace {

// Takes ints so that a test can list byte values without casts; each is narrowed to one char, so a
// value must fit in a byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

// Reads the behaviour's own fields at a class version, the entity part
// taking no bytes, as a file of the given program version would.
class BehaviorReading {
 public:
  // Both globals must be in place before Load runs, so an object of this class is declared ahead
  // of the behaviour being read and outlives the reading. Mapping CEntity to 0 lets a test's bytes
  // start directly with the behaviour's own fields.
  BehaviorReading(int classVersion, CVersionInfo writer) {
    auto* map = new CVersionMap;
    map->AddEntry("CComponentBehavior", classVersion);
    map->AddEntry("CEntity", 0);
    SetCurrentVersionMap(map);
    SetFileVersionInfo(writer);
  }
  ~BehaviorReading() {
    SetCurrentVersionMap(nullptr);
    SetFileVersionInfo(CVersionInfo());
  }
  // A copy would reset the global state a second time, possibly while another reading still relies
  // on it.
  BehaviorReading(const BehaviorReading&) = delete;
  BehaviorReading& operator=(const BehaviorReading&) = delete;
};

class EntityChangedCounter : public mirova::IObserver {
 public:
  // Registration happens here, so changes made to the entity before the counter exists are not
  // counted.
  explicit EntityChangedCounter(CEntity* watched) : watched_(watched) {
    CNotificationCenter::GetInstance().AddObserver(kEntityChangedNotification, this);
  }
  ~EntityChangedCounter() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  EntityChangedCounter(const EntityChangedCounter&) = delete;
  EntityChangedCounter& operator=(const EntityChangedCounter&) = delete;
  // The notification centre is shared by all entities, so the sender's pointer is compared and
  // changes to other entities are ignored.
  void OnNotification(const char*, void* data) override { count += data == watched_ ? 1 : 0; }
  int count = 0;

 private:
  CEntity* watched_;
};

}  // namespace

TEST(ComponentBehaviorTest, EachGenerationWritesItsFields) {
  CComponentBehavior behavior;
  behavior.SetIs2d(true);
  behavior.SetSnapTo(2);
  behavior.SetAlwaysFaceCamera(true);
  behavior.SetShadowsFaceSun(true);
  // The entity part of generations 4000 on: a null attribute container.
  const std::string entity = Store([](CArchive& archive) { archive.WriteObject(nullptr); });
  // One byte for the flat flag (set), one for the opening flag (left unset), then the snap value 2
  // as a 32-bit integer.
  const std::string common = Bytes({1, 0}) + Int32(2);
  struct Case {
    int32_t generation;
    std::string expected;
  };
  // The flag byte holds the camera flag as 1 and the sun flag as 2. Generation 4000 writes only
  // the camera flag, giving 1; from 6000 on both are written, giving 3. Generation 7000 appends
  // the no-scale value, still 0 here.
  const Case cases[] = {
      {3000, common},
      {4000, entity + common + Bytes({1})},
      {6000, entity + common + Bytes({3})},
      {7000, entity + common + Bytes({3}) + Int32(0)},
      {9000, ""},  // no generation
  };
  for (const Case& c : cases) {
    SetSaveFileVersion(c.generation);
    EXPECT_EQ(Store([&](CArchive& archive) { behavior.Serialize(archive); }), c.expected) << c.generation;
  }
  // The save version is global, so it goes back to the default for the tests that follow.
  SetSaveFileVersion(kDefaultSaveFileVersion);
}

TEST(ComponentBehaviorTest, TheSunFlagIsWrittenOnlyBesideTheCameraFlag) {
  CComponentBehavior behavior;
  behavior.SetShadowsFaceSun(true);
  SetSaveFileVersion(6000);
  // In generation 6000 the flag byte comes last, so the final byte shows whether the sun flag was
  // written without the camera flag.
  const std::string bytes = Store([&](CArchive& archive) { behavior.Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  // Calling back() on an empty string is undefined, so the test stops here if nothing was written.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\0');
}

TEST(ComponentBehaviorTest, TheSunFlagFollowsTheProgramThatWroteTheFile) {
  struct Case {
    int flags;
    CVersionInfo writer;
    bool faceCamera;
    bool faceSun;  // read into a behaviour whose sun flag was set before
  };
  // With flags 1, a 5.0.100 file leaves the preset sun flag on, while a 5.0.200 file clears it.
  // From 4.0.100 even flags 3 end with the sun flag off. With flags 2 the camera flag is off and
  // the sun flag ends on for both 5.0 writers.
  const Case cases[] = {
      {3, {5, 0, 100}, true, true},  {1, {5, 0, 100}, true, true},   {2, {5, 0, 100}, false, true},
      {3, {5, 0, 200}, true, true},  {1, {5, 0, 200}, true, false},  {2, {5, 0, 200}, false, true},
      {3, {4, 0, 100}, true, false}, {1, {6, 0, 100}, true, false},  {3, {5, 1, 100}, true, true},
  };
  for (const Case& c : cases) {
    BehaviorReading reading(5, c.writer);
    CComponentBehavior behavior;
    behavior.SetShadowsFaceSun(true);
    // Class version 5 in full: flat 0, opening 1, snap 3, the flag byte under test, then no-scale
    // 7. The values after the flag byte and before it must come out the same for every writer.
    Load(Bytes({0, 1}) + Int32(3) + Bytes({c.flags}) + Int32(7), [&](CArchive& archive) { behavior.Serialize(archive); });
    const std::string label = std::to_string(c.flags) + " from " + c.writer.ToString().ToUtf8();
    EXPECT_EQ(behavior.GetAlwaysFaceCamera(), c.faceCamera) << label;
    EXPECT_EQ(behavior.GetShadowsFaceSun(), c.faceSun) << label;
    EXPECT_FALSE(behavior.GetIs2d());
    EXPECT_TRUE(behavior.GetCutsOpening());
    EXPECT_EQ(behavior.GetSnapTo(), 3);
    EXPECT_EQ(behavior.GetNoScale(), 7);
  }
}

TEST(ComponentBehaviorTest, OldClassVersionsReadLess) {
  {
    // Version 1: only the opening flag; every behaviour was flat.
    BehaviorReading reading(1, CVersionInfo(3, 0, 1));
    CComponentBehavior behavior;
    // Version 1 carries neither value, yet they are treated differently: the snap value stays at
    // 2, while the camera flag is cleared.
    behavior.SetSnapTo(2);
    behavior.SetAlwaysFaceCamera(true);
    Load(Bytes({1}), [&](CArchive& archive) { behavior.Serialize(archive); });
    EXPECT_TRUE(behavior.GetIs2d());
    EXPECT_TRUE(behavior.GetCutsOpening());
    EXPECT_EQ(behavior.GetSnapTo(), 2);
    EXPECT_FALSE(behavior.GetAlwaysFaceCamera());
  }
  {
    // Version 3 has both leading flags and the snap value but no flag byte, so the camera and sun
    // flags set beforehand must both end up cleared.
    BehaviorReading reading(3, CVersionInfo(3, 0, 1));
    CComponentBehavior behavior;
    behavior.SetAlwaysFaceCamera(true);
    behavior.SetShadowsFaceSun(true);
    Load(Bytes({0, 1}) + Int32(1), [&](CArchive& archive) { behavior.Serialize(archive); });
    EXPECT_FALSE(behavior.GetIs2d());
    EXPECT_EQ(behavior.GetSnapTo(), 1);
    EXPECT_FALSE(behavior.GetAlwaysFaceCamera());
    EXPECT_FALSE(behavior.GetShadowsFaceSun());
  }
}

TEST(ComponentBehaviorTest, WrittenValuesReadBack) {
  CComponentBehavior behavior;
  behavior.SetIs2d(true);
  behavior.SetCutsOpening(true);
  behavior.SetSnapTo(3);
  behavior.SetAlwaysFaceCamera(true);
  SetSaveFileVersion(7000);
  const std::string bytes = Store([&](CArchive& archive) { behavior.Serialize(archive); });
  SetSaveFileVersion(kDefaultSaveFileVersion);
  auto* map = new CVersionMap;
  map->AddEntry("CComponentBehavior", 5);
  // The bytes were written with a real entity part in front, so its version is taken from the
  // format map of generation 7000. BehaviorReading would not do here: its entity version 0
  // consumes no bytes, and the behaviour's fields would be read from the wrong place.
  map->AddEntry("CEntity", CVersionMap::GetFormatMap(7000)->Lookup("CEntity"));
  SetCurrentVersionMap(map);
  CComponentBehavior read;
  // Only the camera flag was written, so the flag byte is 1 and reading must turn this preset flag
  // off.
  read.SetShadowsFaceSun(true);
  Load(bytes, [&](CArchive& archive) { read.Serialize(archive); });
  SetCurrentVersionMap(nullptr);
  EXPECT_TRUE(read.GetIs2d());
  EXPECT_TRUE(read.GetCutsOpening());
  EXPECT_EQ(read.GetSnapTo(), 3);
  EXPECT_TRUE(read.GetAlwaysFaceCamera());
  EXPECT_FALSE(read.GetShadowsFaceSun());
}

TEST(ComponentBehaviorTest, SnapToOutsideZeroToThreeFailsTheCheck) {
  for (int32_t snap : {-1, 4}) {
    CComponentBehavior behavior;
    behavior.SetSnapTo(snap);
    // The log is static and keeps text between calls, so it is emptied first; otherwise HasText
    // could answer for an earlier check.
    ValidityLog::Clear();
    EXPECT_EQ(behavior.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFixable) << snap;
    EXPECT_TRUE(ValidityLog::HasText());
    // Repairing replaces either bad value, -1 or 4, with 0 and then reports the behaviour as
    // valid.
    EXPECT_EQ(behavior.CheckValidity(ValidityMode::kRepair, nullptr), ValidityResult::kValid) << snap;
    EXPECT_EQ(behavior.GetSnapTo(), 0);
  }
  CComponentBehavior fine;
  fine.SetSnapTo(3);
  EXPECT_EQ(fine.CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
  ValidityLog::Clear();
}

TEST(ComponentBehaviorTest, CopyValuesRecordsOnlyWhatDiffers) {
  CComponentBehavior source;
  source.SetSnapTo(2);
  source.SetAlwaysFaceCamera(true);
  CComponentBehavior target;
  // The camera flag already matches the source, which leaves the snap value as the only
  // difference. The first copy must post exactly one change, and the second, with nothing left to
  // differ, none.
  target.SetAlwaysFaceCamera(true);
  EntityChangedCounter changes(&target);
  target.CopyValues(source);
  EXPECT_EQ(changes.count, 1);
  EXPECT_EQ(target.GetSnapTo(), 2);
  target.CopyValues(source);
  EXPECT_EQ(changes.count, 1);
}
