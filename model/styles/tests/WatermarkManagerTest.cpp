/*
 * Checks the ordered list of watermarks that a manager holds, in which a null entry separates the
 * background ones from the foreground ones. Most tests change the list, then compare it, reduced
 * to a shape string, and the notifications a Recorder has gathered. Later tests take the same list
 * through undo and redo, through the archive, and through a fade from one list to another.
 * Watermarks are reference-counted raw pointers, so a test that leaves entries in a manager calls
 * Clear on it before the manager goes out of scope.
 */
#include "model/styles/watermark_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/tests/archive_test_support.h"
#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using watermarktest::Make;
using watermarktest::Recorder;

// "B" for a background watermark, "F" for a foreground one, "|" for the separator.
std::string WatermarkManagerShape(const WatermarkEntries& entries) {
  // The null test comes first, so the separator is never dereferenced. An empty list gives an
  // empty string, which differs from "|", a list holding only the separator.
  std::string shape;
  for (const CWatermark* entry : entries) shape += entry == nullptr ? "|" : entry->IsForBackground() ? "B" : "F";
  return shape;
}

// The steps share one manager and run in order, so each expected shape builds on the step before
// it. Moving or dropping a step changes the shapes expected of the later ones.
TEST(WatermarkManagerTest, AddingAndRemovingKeepTheArrangement) {
  struct Step {
    const char* what;
    std::function<void(CWatermarkManager&, std::vector<CWatermark*>&)> action;
    std::string shape;
    // What this step alone must post; an empty string means that the step changes nothing and
    // stays silent.
    std::string posted;
  };
  // w[0], w[1] background; w[2], w[3] foreground.
  const std::vector<Step> steps = {
      {"foreground into empty", [](auto& m, auto& w) { m.AddWatermark(w[2]); }, "|F", "2"},
      {"background", [](auto& m, auto& w) { m.AddWatermark(w[0]); }, "B|F", "2"},
      {"the same again", [](auto& m, auto& w) { m.AddWatermark(w[0]); }, "B|F", ""},
      {"second background before the separator", [](auto& m, auto& w) { m.AddWatermark(w[1]); }, "BB|F", "2"},
      {"second foreground at the end", [](auto& m, auto& w) { m.AddWatermark(w[3]); }, "BB|FF", "2"},
      {"remove unknown", [](auto& m, auto&) { m.RemoveWatermark(nullptr); }, "BB|FF", ""},
      {"remove", [](auto& m, auto& w) { m.RemoveWatermark(w[3]); }, "BB|F", "2 deleted"},
      {"remove more", [](auto& m, auto& w) {
         // With both background entries gone the separator stays, because a foreground entry still
         // follows it. Only removing the last watermark takes the separator away too.
         m.RemoveWatermark(w[0]);
         m.RemoveWatermark(w[1]);
       }, "|F", "2 deleted 2 deleted"},
      {"remove the last", [](auto& m, auto& w) { m.RemoveWatermark(w[2]); }, "", "2 deleted"},
  };
  // Each of the four is removed and reported deleted by the end of the steps, so these pointers
  // must not be used after the loop.
  std::vector<CWatermark*> w = {Make("a", true), Make("b", true), Make("c", false), Make("d", false)};
  CWatermarkManager manager;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Created before the action so that it hears what the action posts, and anew for each step so
    // that nothing carries over.
    Recorder recorder;
    step.action(manager, w);
    EXPECT_EQ(WatermarkManagerShape(manager.GetEntries()), step.shape);
    EXPECT_EQ(recorder.Take(), step.posted);
  }
  // The list is empty here, so -1 and the count, 0, are both out of range, and GetAt answers null
  // for them.
  EXPECT_EQ(manager.GetAt(-1), nullptr);
  EXPECT_EQ(manager.GetAt(manager.GetCount()), nullptr);

  // A background watermark into an empty list brings its separator.
  CWatermark* lone = Make("e", true);
  manager.AddWatermark(lone);
  EXPECT_EQ(WatermarkManagerShape(manager.GetEntries()), "B|");
  EXPECT_EQ(lone->GetParent(), &manager);
  EXPECT_EQ(manager.GetAt(0), lone);
  // Lookup respects case while the uniqueness test ignores it: with "e" in the list, "E" is not
  // found, yet it is not free either.
  EXPECT_EQ(manager.FindByName(mirova_ustring(u"E")), nullptr);
  EXPECT_EQ(manager.FindByName(mirova_ustring(u"e")), lone);
  EXPECT_FALSE(manager.IsNameUnique(mirova_ustring(u"E")));
  manager.Clear();
}

// A unique name is made by cutting the trailing digits off the wish and adding the lowest number
// that is free, starting from 1, even when the bare name is unused.
TEST(WatermarkManagerTest, UniqueNamesAlwaysCarryANumber) {
  CWatermarkManager manager;
  EXPECT_TRUE(manager.MakeUniqueName(mirova_ustring(u"Logo")) == "Logo1");
  manager.AddWatermark(Make("logo1", false));
  EXPECT_TRUE(manager.MakeUniqueName(mirova_ustring(u"Logo")) == "Logo2");
  // "Logo12" is cut to "Logo"; "Logo1" clashes with "logo1" because case is ignored, so 2 is the
  // first free number.
  EXPECT_TRUE(manager.MakeUniqueName(mirova_ustring(u"Logo12")) == "Logo2");
  // A name of digits alone is cut to nothing, which leaves just the number.
  EXPECT_TRUE(manager.MakeUniqueName(mirova_ustring(u"12")) == "1");
  // Only the run of digits at the end goes; the 1 inside the name stays.
  EXPECT_TRUE(StripTrailingDigits(mirova_ustring(u"a1b22")) == "a1b");
  manager.Clear();
}

TEST(WatermarkManagerTest, SetWatermarksIsSilentAndClearPostsTheFirstEntry) {
  CWatermark* back = Make("b", true);
  CWatermark* front = Make("f", false);
  CWatermarkManager manager;
  Recorder recorder;
  manager.SetWatermarks({back, nullptr, front});
  EXPECT_EQ(WatermarkManagerShape(manager.GetEntries()), "B|F");
  EXPECT_EQ(recorder.Take(), "");
  // Handing in the same entries again keeps them alive.
  manager.SetWatermarks(manager.GetEntries());
  // Each entry is held by a single reference. If the old list were released before the new one was
  // retained, the count would reach zero and the entries would be erased during the call.
  EXPECT_EQ(back->GetRefCount(), 1u);
  manager.Clear();
  // One "deleted" for each of the two watermarks; the separator adds none.
  EXPECT_EQ(recorder.Take(), "7 deleted deleted");
  EXPECT_EQ(manager.GetCount(), 0);

  CWatermarkManager foregroundOnly;
  foregroundOnly.SetWatermarks({nullptr, Make("f", false)});
  // Discards anything recorded while filling the manager, so that the front entries checked below
  // come from Clear.
  recorder.Take();
  foregroundOnly.Clear();
  ASSERT_FALSE(recorder.objects.empty() && recorder.events.empty());
  EXPECT_EQ(recorder.events.front(), "7");
  // The first entry of this list is the separator, so code 7 is posted with a null object, and a
  // receiver has to cope with that.
  EXPECT_EQ(recorder.objects.front(), nullptr);
  recorder.Take();
  CWatermarkManager empty;
  empty.Clear();
  EXPECT_EQ(recorder.Take(), "");
  // A separator with no watermark on either side is not kept.
  empty.SetWatermarks({nullptr});
  EXPECT_EQ(empty.GetCount(), 0);
}

TEST(WatermarkManagerTest, ChangesDuringAnUndoReplayPostCodeSix) {
  CVellomarModel model(true);
  ActiveModelScope active(&model);
  CWatermarkManager& manager = *model.GetWatermarkManager();
  CUndoManager& undo = *model.GetUndoManager();
  // The manager follows undo and redo as a listener, and is taken off again at the end of the
  // test.
  undo.AddListener(&manager);
  EXPECT_EQ(GetActiveWatermarkManager(), &manager);

  CWatermark* watermark = nullptr;
  {
    // Adding the watermark stays out of the history, so the Undo below takes back the scale change
    // and not the adding.
    UndoRecordingSuspender off;
    watermark = Make("Logo", false);
    manager.AddWatermark(watermark);
  }
  Recorder recorder;
  undo.StartOperation(1, u"Scale");
  watermark->SetScale(2.0);
  undo.CommitOperation();
  EXPECT_EQ(recorder.Take(), "changed");
  undo.Undo();
  // 0.5 is the scale a new watermark starts with, which the recorded operation had replaced with
  // 2.0.
  EXPECT_EQ(watermark->GetScale(), 0.5);
  // Searches for the code instead of comparing the whole text, so other notifications during the
  // replay do not matter.
  EXPECT_NE(recorder.Take().find("6"), std::string::npos);
  // The replay state must end with the replay; otherwise the ordinary SetScale(3.0) below would
  // post code 6 as well.
  EXPECT_FALSE(manager.IsReplayingUndo());
  undo.Redo();
  EXPECT_NE(recorder.Take().find("6"), std::string::npos);
  watermark->SetScale(3.0);
  EXPECT_EQ(recorder.Take().find("6"), std::string::npos);

  manager.OnEntityErased(watermark);
  EXPECT_EQ(recorder.Take(), "1");

  undo.RemoveListener(&manager);
  undo.ClearHistory();
  // Keeps the clearing from being recorded into the history that was just emptied.
  UndoRecordingSuspender off;
  manager.Clear();
}

// --- archive --------------------------------------------------------------------

std::string StoreManager(CWatermarkManager& manager) {
  // Serialize both writes and reads; the archive handed in by Store here, or by Load in
  // LoadManager, decides which.
  return Store([&](CArchive& archive) { manager.Serialize(archive); });
}

void LoadManager(CWatermarkManager& manager, const std::string& bytes) {
  Load(bytes, [&](CArchive& archive) { manager.Serialize(archive); });
}

// Compares the stored bytes with a record packed independently in Python, so a mistake made alike
// in writing and reading still shows up.
TEST(WatermarkManagerTest, WatermarkRecordMatchesItsFieldLayout) {
  auto* watermark = new CWatermark(mirova_ustring(u"Logo"));
  // The time is one that does not fit in 32 bits: of 2^32 + 7 only the 7 survives storing.
  watermark->SetFileInfo(mirova_ustring(u"c:/img/logo.png"), true, (int64_t{1} << 32) + 7);
  watermark->SetPosition(6);
  watermark->SetTiled(true);
  watermark->SetForBackground(true);
  watermark->SetIntensityForAlpha(true);
  watermark->SetAlphaScale(0.25);
  watermark->SetScale(1.5);
  // A plain entity shows which bytes the base class writes first, so the expected record needs to
  // cover only the watermark's own fields.
  CEntity base;
  const std::string prefix = Store([&](CArchive& archive) { base.Serialize(archive); });
  const std::string bytes = Store([&](CArchive& archive) { watermark->Serialize(archive); });

  // "<" packs little-endian without padding. After the file name come the shortened time 7, the
  // position 6, five one-byte flags, the alpha scale 0.25 and the scale 1.5, then the name.
  const auto expected = mirova::testing::RunPython(R"(
import struct
def text(s):
    b = s.encode('utf-16-le')
    return struct.pack('<BHB', 0xFF, 0xFFFE, len(s)) + b
record = struct.pack('<B', 1) + text('c:/img/logo.png') + struct.pack('<iiBBBBBdd', 7, 6, 1, 0, 0, 1, 1, 0.25, 1.5)
record += text('Logo') + struct.pack('<H', 0)
print(record.hex())
)");
  ASSERT_TRUE(expected.has_value());
  ASSERT_GT(bytes.size(), prefix.size());
  EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
  std::string hex;
  // The unsigned type matters: a byte such as 0xFF shifts to 15 and gives "ff", while a negative
  // char would index outside the digits.
  for (unsigned char c : bytes.substr(prefix.size())) {
    static const char* digits = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // Python's print ends its output with a newline, so one is added here.
  EXPECT_EQ(hex + "\n", *expected);

  auto* read = new CWatermark;
  Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
  EXPECT_TRUE(read->IsIdentical(*watermark));
  EXPECT_EQ(read->GetFileModifiedTime(), 7);  // stored in 32 bits
  read->Release();
  watermark->Release();
}

TEST(WatermarkManagerTest, ArchiveKeepsTheArrangementAndRepairsLoneEntries) {
  struct Case {
    const char* what;
    std::function<WatermarkEntries()> entries;
    std::string storedShape;  // what the manager holds after reading
    // The count in the written record, which can differ from the list read back: a lone background
    // watermark is stored as 1 entry, but reading adds the separator and yields 2.
    int32_t storedCount;
  };
  const std::vector<Case> cases = {
      {"both sections", [] { return WatermarkEntries{Make("a", true), nullptr, Make("b", false)}; }, "B|F", 3},
      {"an imageless watermark is left out",
       [] {
         CWatermark* bare = Make("bare", false);
         bare->SetImage(nullptr);
         return WatermarkEntries{Make("a", true), nullptr, bare};
       },
       "B|", 2},
      {"later separators are dropped", [] { return WatermarkEntries{nullptr, nullptr, Make("b", false)}; }, "|F", 3},
      {"lone background watermark", [] { return WatermarkEntries{Make("a", true)}; }, "B|", 1},
      {"lone foreground watermark", [] { return WatermarkEntries{Make("b", false)}; }, "|F", 1},
      {"lone separator",
       [] {
         CWatermark* bare = Make("bare", false);
         bare->SetImage(nullptr);
         return WatermarkEntries{nullptr, bare};
       },
       "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWatermarkManager written;
    written.SetWatermarks(c.entries());
    const std::string bytes = StoreManager(written);
    CEntity base;
    // The count follows the base entity's bytes directly, so their length is its offset.
    const size_t prefix = Store([&](CArchive& archive) { base.Serialize(archive); }).size();
    EXPECT_EQ(bytes.substr(prefix, 4), mirova::serialization::testing::Int32(c.storedCount));
    CWatermarkManager read;
    LoadManager(read, bytes);
    EXPECT_EQ(WatermarkManagerShape(read.GetEntries()), c.storedShape);
    for (CWatermark* entry : read.GetEntries()) {
      if (entry != nullptr) {
        EXPECT_EQ(entry->GetParent(), &read);
      }
    }
    read.Clear();
    written.Clear();
  }
}

TEST(WatermarkManagerTest, DamagedRecordsRaiseTheArchiveError) {
  CWatermarkManager written;
  written.SetWatermarks({Make("a", true), nullptr, Make("b", false)});
  const std::string bytes = StoreManager(written);
  written.Clear();
  // Cuts off the last byte, then half of the record, then all but the first 6 bytes.
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{6}}) {
    SCOPED_TRACE(cut);
    CWatermarkManager read;
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, cut),
                                                     [&](CArchive& archive) { read.Serialize(archive); }),
              -1);
    // Entries read before the error may already be in the list, so it is emptied as after a good
    // read.
    read.Clear();
  }
}

// --- transitions ------------------------------------------------------------------

TEST(WatermarkManagerTest, TransitionsKeepIdenticalWatermarksAndFadeTheRest) {
  CWatermark* a = Make("a", true);
  CWatermark* b = Make("b", false);
  CWatermark* c = Make("c", true);
  CWatermark* d = Make("d", false);
  CWatermarkManager manager;
  manager.SetWatermarks({a, nullptr, b});
  // With nothing in either list there is nothing to fade, and no transition is made.
  EXPECT_EQ(CWatermarkTransition::Create(&manager, {}, {}), nullptr);

  using L = WatermarkTransitionLists;
  {
    CWatermarkTransition* same = CWatermarkTransition::Create(&manager, manager.GetEntries(), manager.GetEntries());
    ASSERT_NE(same, nullptr);
    // The lists belong to the manager's transition state, which Finish removes, so this reference
    // is valid only until then.
    const L& lists = *manager.GetTransitionState();
    EXPECT_EQ(lists.lists[L::kBackgroundKept], WatermarkEntries{a});
    EXPECT_EQ(lists.lists[L::kForegroundKept], WatermarkEntries{b});
    for (int i : {L::kBackgroundOut, L::kBackgroundIn, L::kForegroundOut, L::kForegroundIn})
      EXPECT_TRUE(lists.lists[i].empty());
    same->SetProgress(0.3);
    EXPECT_EQ(a->GetTransitionOpacity(), 1.0);
    same->Finish();
    EXPECT_EQ(manager.GetTransitionState(), nullptr);
    // Finish ends the transition but does not free the object; that is left to the caller.
    delete same;
  }
  const WatermarkEntries to = {c, nullptr, d};
  CWatermarkTransition* fade = CWatermarkTransition::Create(&manager, manager.GetEntries(), to);
  const L& lists = *manager.GetTransitionState();
  EXPECT_EQ(lists.lists[L::kBackgroundOut], WatermarkEntries{a});
  EXPECT_EQ(lists.lists[L::kForegroundOut], WatermarkEntries{b});
  EXPECT_EQ(lists.lists[L::kBackgroundIn], WatermarkEntries{c});
  EXPECT_EQ(lists.lists[L::kForegroundIn], WatermarkEntries{d});
  // The incoming list holds the one reference, since the manager's own entries are still a and b.
  EXPECT_EQ(c->GetRefCount(), 1u);
  // Outgoing watermarks get 1 - 0.25 = 0.75 and incoming ones 0.25.
  fade->SetProgress(0.25);
  EXPECT_EQ(a->GetTransitionOpacity(), 0.75);
  EXPECT_EQ(b->GetTransitionOpacity(), 0.75);
  EXPECT_EQ(c->GetTransitionOpacity(), 0.25);
  EXPECT_EQ(d->GetTransitionOpacity(), 0.25);
  // Clearing the manager also lets go of the lists; c and d were held only there.
  Recorder recorder;
  manager.Clear();
  EXPECT_EQ(recorder.Take(), "7 deleted deleted deleted deleted");
  fade->SetProgress(0.5);  // nothing left to drive
  delete fade;
}

}  // namespace
