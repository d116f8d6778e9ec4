// Fonts: their sizes in a view, line splitting, change notices, copies and
// counted references, stored records, the validity check and face metrics.
#include "model/styles/qd_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/int_rect.h"
#include "model/core/font_manager.h"
#include "model/core/tests/ChangeCounter.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/tests/annotation_view_fake.h"
#include "testsupport/TestSupport.h"

namespace {

using annotationtest::AnnotationView;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using testentities::ChangeCounter;

// Checks CQdFont by giving a font and a fake view known numbers and comparing the answers with
// figures worked out by hand. Most tests take their font from MakeFont, held by a pointer that
// erases the entity at the end of its scope; the font manager and the object reader hand out plain
// pointers instead. Expected records and face metrics come from Python scripts, so the C++ code is
// not measured against itself. The validity log is shared between tests, so they clear it before
// they look into it, and a change counter starts only once the font is set up.
struct QdFontEraseEntity {
  void operator()(CEntity* entity) const { entity->Erase(); }
};
using FontPtr = std::unique_ptr<CQdFont, QdFontEraseEntity>;

// Sets everything in one call to Set, which takes the description's height as the point size. The
// defaults for the world size pair, false and 10.0, are those of a new font, so a font made from a
// face and a point size differs from a new one in nothing else.
FontPtr MakeFont(const char16_t* face, int32_t pointSize, bool useWorldSize = false, double worldSize = 10.0) {
  FontPtr font(new CQdFont);
  CQdFont::FontDescription description;
  description.faceName = face;
  description.height = pointSize;
  font->Set(description, useWorldSize, worldSize);
  return font;
}

TEST(QdFontTest, PixelHeightFromPointSizeResolutionAndScales) {
  struct Case {
    int32_t pointSize;
    float dpiX, dpiY, dpiScale;
    double uiScale, displayScale;
    int32_t pixels;
  };
  const Case cases[] = {
      {10, 96, 96, 1, 1, 1, 13},       // 13.33 rounds down
      {12, 96, 96, 1, 1, 1, 16},
      {10, 144, 144, 1, 1, 1, 20},
      {10, 96, 120, 1, 1, 1, 15},      // the mean of both resolutions
      {10, 192, 192, 2, 1, 1, 13},     // the third value divides
      {10, 96, 96, 1, 1.5, 2, 40},     // 40.000002 + 0.5, truncated
      {0, 96, 96, 1, 1, 1, 0},
      {-6, 96, 96, 1, 1, 1, -7},       // truncated toward zero: -8 + 0.5
      {10, 96, 96, 0, 1, 1, 0},        // no resolution gives no size rather than an overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointSize);
    AnnotationView view;
    view.screenMetrics = {c.dpiX, c.dpiY, c.dpiScale};
    // The view keeps its scales in a numbered array, and the font reads slots 0 and 4. Both
    // multiply the size: 13.33 * 1.5 * 2 gives the 40 of the table.
    view.scales.values[0] = c.uiScale;
    view.scales.values[4] = c.displayScale;
    const FontPtr font = MakeFont(u"DejaVu Sans", c.pointSize);
    EXPECT_EQ(font->GetPixelHeight(&view, CPoint3d()), c.pixels);
  }
  // Without a view: 96 pixels to the inch and no scaling.
  EXPECT_EQ(MakeFont(u"DejaVu Sans", 10)->GetPixelHeight(nullptr, CPoint3d()), 13);
}

// The two heights differ because the scale of 2 enters at different points: the pixel height
// multiplies first and rounds afterwards, which gives 27, while the model height rounds to 13
// first and then doubles it.
TEST(QdFontTest, ModelHeightCoversTheUnroundedPixelsAtTheUiScale) {
  AnnotationView view;  // one model unit a pixel
  view.scales.values[0] = 2.0;
  const FontPtr font = MakeFont(u"DejaVu Sans", 10);
  EXPECT_EQ(font->GetPixelHeight(&view, CPoint3d()), 27);           // 26.67 + 0.5
  EXPECT_DOUBLE_EQ(font->GetModelHeight(&view, CPoint3d()), 26.0);  // 13 pixels, times 2
  // A missing view is no error here, but it has another result than for GetPixelHeight: that one
  // falls back to 96 pixels to the inch, while the model height of a point-sized font becomes 0.
  EXPECT_EQ(font->GetModelHeight(nullptr, CPoint3d()), 0.0);
  // Through the view's frame: a parallel camera sees the same length everywhere.
  view.PushTransform(mirova::geometry::CTransform::Translation({5, 5, 5}), false);
  EXPECT_DOUBLE_EQ(font->GetModelHeight(&view, CPoint3d()), 26.0);
}

// With a world size the height is fixed in model units, and the pixels follow from the length of
// one pixel at the text's position. Under perspective that length shrinks with the distance to the
// eye, so each halving of the distance must give more pixels.
TEST(QdFontTest, WorldSizeGrowsAsTheCameraApproachesAndVanishesBehindTheEye) {
  AnnotationView view;
  view.definition.SetPerspective(true);
  const FontPtr font = MakeFont(u"DejaVu Sans", 10, true, 2.0);
  // Starting at 0 makes the first pass check too that the text still has a height at the farthest
  // distance, 400.
  int32_t previous = 0;
  for (double distance : {400.0, 200.0, 100.0, 50.0}) {
    SCOPED_TRACE(distance);
    view.definition.SetCameraLookAt(CPoint3d(0, 0, distance), CPoint3d(), CUnitVector3d(0, 1, 0));
    const int32_t pixels = font->GetPixelHeight(&view, CPoint3d());
    EXPECT_GT(pixels, previous);
    // Measured at the very point where the text stands, because under perspective the length of a
    // pixel differs with depth.
    const double pixel = view.definition.PixelsToModelLength(1.0, CPoint3d());
    EXPECT_EQ(pixels, static_cast<int32_t>(2.0 / pixel + 0.5));
    EXPECT_EQ(font->GetModelHeight(&view, CPoint3d()), 2.0);
    previous = pixels;
  }
  // The point goes through the view's frame before it is measured.
  view.PushTransform(mirova::geometry::CTransform::Translation({0, 0, 25}), false);
  // The eye is still at z = 50 from the last pass, and the pushed frame lifts the point to z = 25.
  // Half the distance is left, so the height must exceed the one just found.
  EXPECT_GT(font->GetPixelHeight(&view, CPoint3d()), previous);
  // Behind the eye: no height, so nothing to measure.
  EXPECT_EQ(font->GetPixelHeight(&view, CPoint3d(0, 0, 60)), 0);
  // A box whose xmin lies above its xmax is how MeasureText reports that there is nothing to
  // measure; callers have to test for it before they use the width.
  EXPECT_GT(font->MeasureText(&view, u"Ab", CPoint3d(0, 0, 60)).xmin, font->MeasureText(&view, u"Ab", CPoint3d(0, 0, 60)).xmax);
  // The model height of a world-sized font is the stored size itself, whether or not the camera
  // can see the point.
  EXPECT_EQ(font->GetModelHeight(&view, CPoint3d(0, 0, 60)), 2.0);
  // Without a camera a world size has no pixels.
  EXPECT_EQ(font->GetPixelHeight(nullptr, CPoint3d()), 0);
}

// A new font has a point size of 0 and so no pixel height, which leaves the box inverted at plus
// and minus 1e30. With a height, the box has the size of the renderer's rectangle, shifted so that
// its lower left corner is the origin.
TEST(QdFontTest, MeasuringAsTheTextRendererDoes) {
  AnnotationView view;
  const FontPtr defaultFont(new CQdFont);
  EXPECT_EQ(defaultFont->GetPointSize(), 0);
  EXPECT_EQ(defaultFont->GetWorldSize(), 10.0);
  EXPECT_FALSE(defaultFont->GetUseWorldSize());
  const auto empty = defaultFont->MeasureText(&view, u"Ab", CPoint3d());
  EXPECT_EQ(empty.xmin, 1e30);
  EXPECT_EQ(empty.xmax, -1e30);
  EXPECT_EQ(empty.ymin, 1e30);

  const FontPtr font = MakeFont(u"DejaVu Sans", 10);
  mirova::utils::IntRect rect;
  // 13 is the pixel height of 10 points on the default view, so the renderer is asked for the same
  // size that MeasureText works out for itself.
  ASSERT_TRUE(TextRenderer::MeasureText(u"Ab", 0, font->GetDescription(13), rect));
  const auto box = font->MeasureText(&view, u"Ab", CPoint3d());
  EXPECT_EQ(box.xmin, 0.0);
  EXPECT_EQ(box.ymin, 0.0);
  EXPECT_EQ(box.xmax, rect.right - rect.left);
  EXPECT_EQ(box.ymax, rect.bottom - rect.top);

  const auto two = font->MeasureLines(&view, {u"Ab", u"Abc"}, CPoint3d());
  // The literal holds the two characters backslash and n, not a newline. MeasureText has to split
  // there to arrive at the box of the two separate lines.
  const auto joined = font->MeasureText(&view, u"Ab\\nAbc", CPoint3d());
  EXPECT_EQ(two.xmax, joined.xmax);
  EXPECT_EQ(two.ymax, joined.ymax);
  // The factor 1.5 only shows that a second line was added; it leaves the exact line spacing to
  // the renderer.
  EXPECT_GT(two.ymax, box.ymax * 1.5);
  EXPECT_GT(two.xmax, box.xmax);
}

// A newline and the two-character code both end a line, and a carriage return stays in the text.
// There is no escape for the code: in the last row the second of two backslashes still pairs with
// the n, so the first remains at the end of its line. An ending break adds an empty line, and an
// empty text is one empty line, so the count is at least 1.
TEST(QdFontTest, SplittingAndJoiningLines) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"a\\nb", {u"a", u"b"}},  // the two characters backslash and n
      {u"", {u""}},
      {u"a\n", {u"a", u""}},
      {u"a\\n", {u"a", u""}},
      {u"a\r\nb", {u"a\r", u"b"}},
      {u"\\n\n", {u"", u"", u""}},
      {u"a\\", {u"a\\"}},
      {u"a\\tb\\\\nc", {u"a\\tb\\", u"c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.text).ToUtf8());
    // The list starts with an old entry to show that SplitTextLines replaces the contents rather
    // than adding to them.
    std::vector<mirova_ustring> lines = {u"left over"};
    EXPECT_EQ(CQdFont::SplitTextLines(mirova_ustring(c.text), lines), static_cast<int>(c.lines.size()));
    std::vector<std::u16string> got(lines.begin(), lines.end());
    EXPECT_EQ(got, c.lines);
  }
  // Joining writes the newline character between lines, so a text that was split at the
  // two-character code does not come back unchanged.
  EXPECT_EQ(CQdFont::JoinTextLines({u"a", u"", u"b"}), mirova_ustring(u"a\n\nb"));
  // No lines join to an empty text, which splits into one empty line again; an empty list does not
  // survive the round trip.
  EXPECT_EQ(CQdFont::JoinTextLines({}), mirova_ustring());
}

// Each setter compares before it announces, without a tolerance that would hide 10.0001 against
// 10.0. Set announces once even if nothing differs, and the rows with a new point size or world
// size show a second notice from that change.
TEST(QdFontTest, SettersAnnounceOnlyChangesAndSetAlwaysOnce) {
  struct Case {
    const char* what;
    std::function<void(CQdFont&)> set;
    int notices;
  };
  // NaN compares unequal to itself, so setting it a second time still counts as a change and sends
  // another notice. The lambda holds this variable by reference, so it must live as long as the
  // table.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"same face", [](CQdFont& f) { f.SetFaceName(u"Arial"); }, 0},
      {"face in other case", [](CQdFont& f) { f.SetFaceName(u"arial"); }, 1},
      {"bold", [](CQdFont& f) { f.SetBold(true); }, 1},
      {"same bold", [](CQdFont& f) { f.SetBold(false); }, 0},
      {"italic", [](CQdFont& f) { f.SetItalic(true); }, 1},
      {"point size", [](CQdFont& f) { f.SetPointSize(13); }, 1},
      {"same point size", [](CQdFont& f) { f.SetPointSize(12); }, 0},
      {"world size flag", [](CQdFont& f) { f.SetUseWorldSize(true); }, 1},
      {"world size", [](CQdFont& f) { f.SetWorldSize(10.0001); }, 1},
      {"same world size", [](CQdFont& f) { f.SetWorldSize(10.0); }, 0},
      {"NaN world size, twice", [&](CQdFont& f) { f.SetWorldSize(nan); f.SetWorldSize(nan); }, 2},
      {"cache type", [](CQdFont& f) { f.SetTextCacheType(2); }, 0},
      {"Set unchanged", [](CQdFont& f) {
         // GetDescription returns the font's attributes with the height it is given, so 12
         // describes the font as it already is; the 14 further down makes it a new point size.
         CQdFont::FontDescription d = f.GetDescription(12);
         f.Set(d, false, 10.0);
       }, 1},
      {"Set with a new size", [](CQdFont& f) {
         CQdFont::FontDescription d = f.GetDescription(14);
         f.Set(d, false, 10.0);
       }, 2},
      {"Set with a new world size", [](CQdFont& f) { f.Set(f.GetDescription(12), false, 10.0000001); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FontPtr font = MakeFont(u"Arial", 12);
    // Created after MakeFont, because the Set in there sends a notice of its own that would
    // otherwise be counted.
    ChangeCounter counter;
    c.set(*font);
    EXPECT_EQ(counter.count, c.notices);
  }
  const FontPtr font = MakeFont(u"Arial", 12);
  font->Set(font->GetDescription(20), true, 3.5);
  EXPECT_EQ(font->GetPointSize(), 20);
  EXPECT_TRUE(font->GetUseWorldSize());
  EXPECT_EQ(font->GetWorldSize(), 3.5);
}

// The cache kind belongs to the single font object, whereas the reference count travels with the
// contents. A clone starts with kind 0 but with the count of 3, and Swap exchanges the counts 3
// and 0 while the kinds 2 and 1 stay where they were.
TEST(QdFontTest, ClonesAndSwapsLeaveTheCacheKindBehind) {
  const FontPtr font = MakeFont(u"Arial", 12, true, 4.0);
  font->SetBold(true);
  font->SetTextCacheType(2);
  font->SetReferenceCount(3);
  // Clone returns a new entity that the caller must erase, hence the owning pointer.
  const FontPtr clone(static_cast<CQdFont*>(font->Clone()));
  EXPECT_EQ(clone->GetTextCacheType(), 0);
  EXPECT_EQ(clone->GetReferenceCount(), 3);
  EXPECT_EQ(clone->GetFaceName(), mirova_ustring(u"Arial"));
  EXPECT_TRUE(clone->IsBold());
  EXPECT_EQ(clone->GetPointSize(), 12);
  EXPECT_TRUE(clone->GetUseWorldSize());
  EXPECT_EQ(clone->GetWorldSize(), 4.0);

  const FontPtr other = MakeFont(u"Courier", 8);
  other->SetTextCacheType(1);
  font->Swap(other.get());
  EXPECT_EQ(font->GetFaceName(), mirova_ustring(u"Courier"));
  EXPECT_EQ(font->GetReferenceCount(), 0);
  EXPECT_EQ(font->GetTextCacheType(), 2);
  EXPECT_EQ(other->GetFaceName(), mirova_ustring(u"Arial"));
  EXPECT_EQ(other->GetReferenceCount(), 3);
  EXPECT_EQ(other->GetTextCacheType(), 1);
}

// Release erases the font when its count reaches exactly 0, and that removal is recorded in the
// open undo operation. Undo brings back the same object, so the old pointer can be used again
// afterwards.
TEST(QdFontTest, TheLastReleaseTakesTheFontFromItsManagerUndoably) {
  testentities::TestModel m(true);
  CFontManager* fonts = m.model.GetFontManager();
  ASSERT_NE(fonts, nullptr);
  // The model may hold fonts of its own, so the later check is relative to this number.
  const int before = fonts->Count();
  CUndoManager& undo = *m.model.GetUndoManager();
  // A plain pointer, since the manager keeps this font; an owning pointer would erase it a second
  // time.
  CQdFont* font = fonts->FindOrCreateFont(u"Arial", false, false, 12, 0, false, 10.0);
  font->AddReference();
  EXPECT_EQ(font->AddReference(), 2);
  EXPECT_EQ(font->GetReferenceCount(), 2);

  ASSERT_NE(undo.StartOperation(1, u"Release"), nullptr);
  EXPECT_EQ(font->Release(), 1);
  EXPECT_TRUE(fonts->Contains(font));
  EXPECT_EQ(font->Release(), 0);
  EXPECT_FALSE(fonts->Contains(font));
  undo.CommitOperation();

  undo.Undo();
  // The font was created before the operation began, so undoing takes back its removal but not its
  // creation.
  ASSERT_EQ(fonts->Count(), before + 1);
  EXPECT_TRUE(fonts->Contains(font));
  // Both releases fell into the operation, so the count returns to 2 and not to the 1 it had just
  // before the removal.
  EXPECT_EQ(font->GetReferenceCount(), 2);
  EXPECT_FALSE(font->IsErased());
}

// Going from 0 to -1 skips the value that erases the font, so it remains with a negative count.
// Validity checking calls that unusable in both modes, and repair leaves the number alone instead
// of guessing how many users there are.
TEST(QdFontTest, ReleasingPastZeroLeavesACountTheCheckRejects) {
  const FontPtr font = MakeFont(u"Arial", 12);
  font->SetPersistentId(1);
  EXPECT_EQ(font->Release(), -1);  // from 0: the font stays
  EXPECT_FALSE(font->IsErased());
  ValidityLog::Clear();
  for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
    // A fresh context for each mode, because a context remembers the answer it gave for an entity
    // and would repeat it.
    ValidityContext context;
    EXPECT_EQ(font->CheckValidity(mode, &context), ValidityResult::kUnusable);
    EXPECT_EQ(font->GetReferenceCount(), -1);
  }
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("The reference count for CQdFont"), std::string::npos);
  ValidityLog::Clear();
}

// Point sizes from 1 to 1000 are valid, both ends included; outside that range the repair sets 10,
// and an empty face becomes Tahoma. Each row goes through the modes in order: after loading,
// report, and repair.
TEST(QdFontTest, ValidityRepairsFaceAndPointSize) {
  struct Case {
    const char16_t* face;
    int32_t pointSize;
    const char* message;  // null when valid
    const char16_t* fixedFace;
    int32_t fixedSize;
  };
  const Case cases[] = {
      {u"", 12, "The font face for CQdFont", u"Tahoma", 12},
      {u"Arial", 0, "The point size for CQdFont", u"Arial", 10},
      {u"Arial", 1, nullptr, u"Arial", 1},
      {u"Arial", 1000, nullptr, u"Arial", 1000},
      {u"Arial", 1001, "The point size for CQdFont", u"Arial", 10},
      {u"Arial", -3, "The point size for CQdFont", u"Arial", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointSize);
    const FontPtr font = MakeFont(c.face, c.pointSize);
    font->SetPersistentId(1);
    ValidityLog::Clear();
    {
      ValidityContext context;
      // In the after-load mode even the broken rows pass; the faults are found by the report and
      // repair modes.
      EXPECT_EQ(font->CheckValidity(ValidityMode::kAfterLoad, &context), ValidityResult::kValid);
    }
    {
      ValidityContext context;
      EXPECT_EQ(font->CheckValidity(ValidityMode::kReport, &context),
                c.message != nullptr ? ValidityResult::kFixable : ValidityResult::kValid);
      // The run remembers its answer.
      EXPECT_EQ(font->CheckValidity(ValidityMode::kRepair, &context),
                c.message != nullptr ? ValidityResult::kFixable : ValidityResult::kValid);
    }
    const std::string log = ValidityLog::GetText().ToUtf8();
    // For a valid row the search is for the class name, which must be absent, so that row passes
    // only if no message about a font was logged.
    EXPECT_EQ(log.find(c.message != nullptr ? c.message : "CQdFont") != std::string::npos, c.message != nullptr)
        << log;
    // The face is still the old one although a repair was asked for above: that request used the
    // context of the report, which returned its remembered answer without touching the font.
    EXPECT_EQ(font->GetFaceName(), mirova_ustring(c.face));
    ValidityLog::Clear();
    ChangeCounter counter;
    {
      ValidityContext context;
      // With a new context the repair does take place, and the answer is then valid rather than
      // fixable.
      EXPECT_EQ(font->CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
    }
    EXPECT_EQ(font->GetFaceName(), mirova_ustring(c.fixedFace));
    EXPECT_EQ(font->GetPointSize(), c.fixedSize);
    // One notice for a repaired font, none for one that was already valid.
    EXPECT_EQ(counter.count, c.message != nullptr ? 1 : 0);
    if (c.message != nullptr) {
      EXPECT_NE(ValidityLog::GetText().ToUtf8().find(" - fixed"), std::string::npos);
    }
  }
  ValidityLog::Clear();
}

// The records Python's struct writes for Arial 12 italic with a world size
// of 2.5 in use: generations 5000, 6000 and 20000 (persistent id 0x1234).
std::vector<std::string> QdFontPythonRecords() {
  // Built in Python so that the layout is fixed independently of the C++ writer. A text is three
  // marker bytes, a one-byte length and two bytes a character: 14 bytes for Arial. The records
  // then take 2 + 14 + 6 = 22 bytes, 31 with the world size pair, and 34 with the flag byte and
  // the persistent id, low byte first. They are printed in the order of the generations.
  const auto output = mirova::testing::RunPython(R"(
import struct
def text(s):
    return b'\xff\xfe\xff' + struct.pack('<B', len(s)) + s.encode('utf-16-le')
no_container = struct.pack('<H', 0)
fields = text('Arial') + struct.pack('<BBi', 1, 0, 12)  # italic before bold
world = struct.pack('<Bd', 1, 2.5)
for record in [no_container + fields,
               no_container + fields + world,
               no_container + struct.pack('<BBB', 0b11, 0x34, 0x12) + fields + world]:
    print(record.hex())
)");
  std::vector<std::string> records;
  // Without Python's output the list stays empty, and the size check in the calling test reports
  // it.
  if (!output) return records;
  std::istringstream lines(*output);
  std::string hex;
  while (lines >> hex) {
    std::string bytes;
    // Two hex digits make one byte, so "41" becomes the character A.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    records.push_back(bytes);
  }
  return records;
}

TEST(QdFontTest, RecordsByGenerationAndTheirReading) {
  const std::vector<std::string> expected = QdFontPythonRecords();
  // Has to stop the test, since the loop below indexes the list by generation.
  ASSERT_EQ(expected.size(), 3u);
  const FontPtr font = MakeFont(u"Arial", 12, true, 2.5);
  font->SetItalic(true);
  font->SetPersistentId(0x1234);
  const int32_t generations[] = {5000, 6000, 20000};
  for (size_t index = 0; index < std::size(generations); ++index) {
    const int32_t generation = generations[index];
    SCOPED_TRACE(generation);
    std::string bytes;
    {
      // The generation for writing is confined to this block, so that it has ended before the
      // versions for reading are set.
      ScopedGeneration scope(generation);
      bytes = Store([&](CArchive& archive) { font->Serialize(archive); });
    }
    EXPECT_EQ(bytes, expected[index]);

    ScopedFormatVersions versions(generation);
    // Reading into a new font makes missing fields visible: after the 5000 record the world size
    // is still 10.0, not the 2.5 of the font that was written.
    const FontPtr read(new CQdFont);
    Load(bytes, [&](CArchive& archive) { read->Serialize(archive); });
    EXPECT_EQ(read->GetFaceName(), mirova_ustring(u"Arial"));
    EXPECT_TRUE(read->IsItalic());
    EXPECT_FALSE(read->IsBold());
    EXPECT_EQ(read->GetPointSize(), 12);
    // Class version 0 before 6000: the pair keeps the new font's defaults.
    EXPECT_EQ(read->GetUseWorldSize(), generation >= 6000);
    EXPECT_EQ(read->GetWorldSize(), generation >= 6000 ? 2.5 : 10.0);
    EXPECT_EQ(read->GetReferenceCount(), 0);
  }
  // Through the object reader, as the font manager and the styles load it.
  ScopedFormatVersions versions(20000);
  const std::string stored = Store([&](CArchive& archive) { archive.WriteObject(font.get()); });
  CQdFont* read = nullptr;
  Load(stored, [&](CArchive& archive) { read = CQdFont::ReadQdFontObject(archive); });
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetPersistentId(), 0x1234u);
  // The reader created this font and nothing else in the test owns it, so it is erased by hand.
  read->Erase();
}

// Every proper prefix of the 31-byte record must fail, which is any cause but -1. The prefix of 22
// bytes matters most: it is a complete record of generation 5000, yet under 6000 the missing world
// size pair must be an error and not fall back to defaults.
TEST(QdFontTest, TruncatedRecordsFailWithTheArchivesError) {
  const FontPtr font = MakeFont(u"Arial", 12, true, 2.5);
  std::string bytes;
  {
    ScopedGeneration scope(6000);
    bytes = Store([&](CArchive& archive) { font->Serialize(archive); });
  }
  ScopedFormatVersions versions(6000);
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const FontPtr read(new CQdFont);
    EXPECT_NE(mirova::serialization::testing::CauseOf(bytes.substr(0, length),
                                                      [&](CArchive& archive) { read->Serialize(archive); }),
              -1);
  }
}

// EnsureTextCache returns the given cache if its kind fits the font, and otherwise deletes it and
// creates another. The caller must therefore go on with the returned pointer and drop the one it
// passed in.
TEST(QdFontTest, TextCachesFollowTheFontsKind) {
  const FontPtr font = MakeFont(u"Arial", 12);
  IGLTextCache* cache = font->EnsureTextCache(nullptr);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetType(), IGLTextCache::kImage);
  EXPECT_EQ(font->EnsureTextCache(cache), cache);
  for (int32_t type : {IGLTextCache::kOutline, IGLTextCache::kFilledOutline}) {
    font->SetTextCacheType(type);
    cache = font->EnsureTextCache(cache);  // the old one is deleted
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetType(), type);
  }
  // No cache exists for kind 7, so the result is null and callers have to expect that.
  font->SetTextCacheType(7);
  EXPECT_EQ(font->EnsureTextCache(cache), nullptr);
}

// What python3-fonttools reads from the same font files, by the rules the
// Windows font system uses for an em of 1440 twips.
TEST(QdFontTest, FaceMetricsMatchFontTools) {
  // Ascent and descent are each scaled to 1440 and rounded before they are added, so the cell
  // height is a sum of rounded parts. Four results are fractions of that height, the last is the
  // height over the em. The gap counts only where it exceeds what the cell already covers beyond
  // the hhea height. Printing with repr keeps all digits, so the doubles read back exactly.
  const auto output = mirova::testing::RunPython(R"(
import subprocess
from fontTools.ttLib import TTFont
def muldiv(a, b, c):
    r = (abs(a * b) + abs(c) // 2) // abs(c)  # half away from zero
    return r if (a * b < 0) == (c < 0) else -r
for face in ['DejaVu Sans', 'Liberation Sans']:
    path = subprocess.check_output(['fc-match', '-f', '%{file}', face]).decode()
    font = TTFont(path)
    em, os2, hhea = font['head'].unitsPerEm, font['OS/2'], font['hhea']
    ascent = muldiv(os2.usWinAscent, 1440, em)
    descent = muldiv(os2.usWinDescent, 1440, em)
    height = ascent + descent
    gap = hhea.lineGap - ((os2.usWinAscent + os2.usWinDescent) - (hhea.ascent - hhea.descent))
    external = muldiv(gap, 1440, em) if gap > 0 else 0
    print(path, repr(ascent / height), repr((height - 1440) / height), repr(external / height),
          repr(descent / height), repr(height / 1440))
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  const char16_t* faces[] = {u"DejaVu Sans", u"Liberation Sans"};
  for (const char16_t* face : faces) {
    std::string path;
    double expected[5];
    // The values are read as words, so the path must not contain blanks, and the faces must come
    // in the order the script prints them.
    ASSERT_TRUE(lines >> path >> expected[0] >> expected[1] >> expected[2] >> expected[3] >> expected[4]);
    SCOPED_TRACE(path);
    const FontFaceMetrics metrics = CQdFont::GetFontFaceMetrics(face);
    EXPECT_DOUBLE_EQ(metrics.ascent, expected[0]);
    EXPECT_DOUBLE_EQ(metrics.internalLeading, expected[1]);
    EXPECT_DOUBLE_EQ(metrics.externalLeading, expected[2]);
    EXPECT_DOUBLE_EQ(metrics.descent, expected[3]);
    EXPECT_DOUBLE_EQ(metrics.cellHeight, expected[4]);
    // Above 1 means that the cell is taller than the em, so the internal leading is positive for
    // both faces.
    EXPECT_GT(metrics.cellHeight, 1.0);
  }
}

}  // namespace
