/*
 * Checks a single watermark: its defaults, what its setters post, copying, reference counting,
 * comparison, validity and its cached texture. The table tests build fresh watermarks for each
 * case, apply a small change and compare the outcome, so their cases do not depend on each other.
 * The texture test instead takes one watermark through successive changes, and its expected counts
 * build up from step to step.
 */
#include "model/styles/watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/image/image_rep.h"
#include "model/core/validity_check.h"
#include "model/styles/tests/watermark_test_support.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace {

using mirova::utils::mirova_ustring;
using watermarktest::Make;
using watermarktest::Picture;
using watermarktest::Recorder;

// The two constructors differ in one default checked here: the plain one keeps the aspect ratio,
// the one taking a name does not.
TEST(WatermarkTest, NewWatermarksStartStretchedCentredInFront) {
  CWatermark plain;
  EXPECT_TRUE(plain.IsStretched());
  EXPECT_FALSE(plain.IsTiled());
  EXPECT_FALSE(plain.IsPositioned());
  EXPECT_TRUE(plain.GetMaintainAspect());
  // A position is held even while the watermark is stretched; it counts only once the mode becomes
  // positioned.
  EXPECT_EQ(plain.GetPosition(), 4);
  EXPECT_EQ(plain.GetScale(), 0.5);
  EXPECT_EQ(plain.GetAlphaScale(), 1.0);
  EXPECT_FALSE(plain.IsForBackground());
  EXPECT_TRUE(plain.TakesPersistentId());
  EXPECT_EQ(plain.GetType(), 41);

  CWatermark named(mirova_ustring(u"Logo"));
  EXPECT_TRUE(named.GetName() == "Logo");
  EXPECT_FALSE(named.GetMaintainAspect());
  EXPECT_TRUE(named.IsStretched());
}

// Each setter: what it posts, and the placement it leaves.
TEST(WatermarkTest, SettersNotifyBeforeWritingAndKeepOnePlacementMode) {
  struct Case {
    const char* what;
    // Runs before the Recorder exists, so whatever it posts is not part of the expected text.
    std::function<void(CWatermark&)> prepare;
    std::function<void(CWatermark&)> change;
    // Renaming, changing the background flag and replacing the image add a code of their own (3, 5
    // and 4) after "changed"; the other notifying setters post "changed" alone.
    std::string posted;
    std::function<bool(const CWatermark&)> after;
  };
  auto none = [](CWatermark&) {};
  // Stretched, tiled and positioned exclude each other, and switching stretching off leaves the
  // watermark positioned. Most setters stay silent when the value is the same, but
  // SetPositioned(false) on a positioned one and SetFileName with an equal name still post. NaN
  // never equals itself, so setting it twice counts as a change.
  const std::vector<Case> cases = {
      {"rename", none, [](CWatermark& w) { w.SetName(mirova_ustring(u"Other")); }, "changed 3",
       [](const CWatermark& w) { return w.GetName() == "Other"; }},
      {"rename in other case", none, [](CWatermark& w) { w.SetName(mirova_ustring(u"LOGO")); }, "",
       [](const CWatermark& w) { return w.GetName() == "Logo"; }},
      {"tile a stretched one", none, [](CWatermark& w) { w.SetTiled(true); }, "changed",
       [](const CWatermark& w) { return w.IsTiled() && !w.IsStretched() && !w.IsPositioned(); }},
      {"stretch a tiled one", [](CWatermark& w) { w.SetTiled(true); }, [](CWatermark& w) { w.SetStretched(true); },
       "changed", [](const CWatermark& w) { return w.IsStretched() && !w.IsTiled(); }},
      {"stretched again", none, [](CWatermark& w) { w.SetStretched(true); }, "",
       [](const CWatermark& w) { return w.IsStretched(); }},
      {"positioned(false) on a positioned one", [](CWatermark& w) { w.SetStretched(false); },
       [](CWatermark& w) { w.SetPositioned(false); }, "changed",
       [](const CWatermark& w) { return w.IsPositioned(); }},
      {"position it", none, [](CWatermark& w) { w.SetPositioned(true); }, "changed",
       [](const CWatermark& w) { return w.IsPositioned() && !w.IsTiled(); }},
      {"background", none, [](CWatermark& w) { w.SetForBackground(true); }, "changed 5",
       [](const CWatermark& w) { return w.IsForBackground(); }},
      {"background unchanged", none, [](CWatermark& w) { w.SetForBackground(false); }, "",
       [](const CWatermark& w) { return !w.IsForBackground(); }},
      {"image", none, [](CWatermark& w) { w.SetImage(Picture(1)); }, "changed 4",
       [](const CWatermark& w) { return w.GetImage() != nullptr; }},
      {"file name, always", none, [](CWatermark& w) { w.SetFileName(mirova_ustring(u"")); }, "changed",
       [](const CWatermark& w) { return w.GetFileName().empty(); }},
      {"file info and position, silently", none,
       [](CWatermark& w) {
         w.SetFileInfo(mirova_ustring(u"a.png"), true, 5);
         // SetPosition stores 12 without a range check; judging the position is left to
         // CheckValidity.
         w.SetPosition(12);
       },
       "", [](const CWatermark& w) { return w.IsFileFound() && w.GetFileModifiedTime() == 5 && w.GetPosition() == 12; }},
      {"scale NaN counts as a change", [](CWatermark& w) { w.SetScale(std::nan("")); },
       [](CWatermark& w) { w.SetScale(std::nan("")); }, "changed", [](const CWatermark& w) { return std::isnan(w.GetScale()); }},
      {"alpha scale unchanged", none, [](CWatermark& w) { w.SetAlphaScale(1.0); }, "",
       [](const CWatermark& w) { return w.GetAlphaScale() == 1.0; }},
      {"intensity", none, [](CWatermark& w) { w.SetIntensityForAlpha(true); }, "changed",
       [](const CWatermark& w) { return w.GetIntensityForAlpha(); }},
      {"aspect", none, [](CWatermark& w) { w.SetMaintainAspect(false); }, "changed",
       [](const CWatermark& w) { return !w.GetMaintainAspect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* watermark = new CWatermark(mirova_ustring(u"Logo"));
    // The constructor with a name leaves this flag off, so it is switched on to make the "aspect"
    // case a real change.
    watermark->SetMaintainAspect(true);
    c.prepare(*watermark);
    Recorder recorder;
    c.change(*watermark);
    EXPECT_EQ(recorder.Take(), c.posted);
    EXPECT_TRUE(c.after(*watermark));
    // Nothing has retained this watermark, so a single Release erases it.
    watermark->Release();
  }
}

// Clone leaves the image out, while Duplicate holds the same bitmap with a reference of its own.
// Both results belong to the caller, who must release them.
TEST(WatermarkTest, CloneCarriesNoImageWhileDuplicateSharesIt) {
  CWatermark* original = Make("Logo", true);
  original->SetPersistentId(77);
  original->SetTiled(true);
  CDib* image = original->GetImage();
  // Taken before copying, because the checks below depend on how the count moves and not on where
  // it starts.
  const int32_t count = image->GetRefCount();

  auto* clone = dynamic_cast<CWatermark*>(original->Clone());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetImage(), nullptr);
  EXPECT_TRUE(clone->IsTiled() && clone->IsForBackground() && clone->GetName() == "Logo");
  // The clone starts without any reference, and the Release below still erases it.
  EXPECT_EQ(clone->GetRefCount(), 0u);

  CWatermark* duplicate = original->Duplicate();
  EXPECT_EQ(duplicate->GetImage(), image);
  EXPECT_EQ(image->GetRefCount(), count + 1);
  // The persistent id 77 is not carried over and the runtime id is new, so the duplicate counts as
  // a separate entity.
  EXPECT_EQ(duplicate->GetPersistentId(), 0u);
  EXPECT_NE(duplicate->GetRuntimeId(), original->GetRuntimeId());
  // The ids just shown to differ play no part in the comparison.
  EXPECT_TRUE(duplicate->IsIdentical(*original));

  clone->Release();
  duplicate->Release();
  // Releasing the duplicate gives back its reference to the bitmap; the clone had none to give
  // back.
  EXPECT_EQ(image->GetRefCount(), count);
  original->Release();
}

// Make returns a watermark with a count of zero. Two calls to Retain bring it to 2, the first
// Release to 1, and the second erases it.
TEST(WatermarkTest, ReleaseErasesAtOneOrZero) {
  CWatermark* watermark = Make("Logo", false);
  CWatermark* never = Make("Other", false);
  watermark->Retain();
  watermark->Retain();
  Recorder recorder;
  EXPECT_EQ(watermark->Release(), 1u);
  EXPECT_EQ(recorder.Take(), "");
  EXPECT_EQ(watermark->Release(), 0u);
  EXPECT_EQ(recorder.Take(), "deleted");

  // A watermark that was never retained is erased by its first Release, and the unsigned count is
  // reported as 0 instead of wrapping around.
  EXPECT_EQ(never->Release(), 0u);
  EXPECT_EQ(recorder.Take(), "deleted");
}

// IsIdentical is the stricter test: in these cases whatever is identical is also equal, but not
// the other way round. The background flag, the position of a stretched watermark and the use of a
// different bitmap with the same pixels matter to IsIdentical alone.
TEST(WatermarkTest, EqualityAndIdentity) {
  struct Case {
    const char* what;
    std::function<void(CWatermark&, CWatermark&)> change;
    bool equal;
    bool identical;
  };
  // Names and file names are compared without regard to case, and the file's found flag and time
  // are ignored. IsEqual looks at the position only when the watermarks are positioned.
  const std::vector<Case> cases = {
      {"the same", [](CWatermark&, CWatermark&) {}, true, true},
      {"name case", [](CWatermark&, CWatermark& b) { b.SetName(mirova_ustring(u"LOGO")); }, true, true},
      {"position while stretched", [](CWatermark&, CWatermark& b) { b.SetPosition(1); }, true, false},
      {"position while positioned",
       [](CWatermark& a, CWatermark& b) {
         a.SetPositioned(true);
         b.SetPositioned(true);
         b.SetPosition(1);
       },
       false, false},
      {"background flag", [](CWatermark&, CWatermark& b) { b.SetForBackground(true); }, true, false},
      {"equal pixels, other bitmap", [](CWatermark&, CWatermark& b) { b.SetImage(Picture(10)); }, true, false},
      {"other pixels", [](CWatermark&, CWatermark& b) { b.SetImage(Picture(99)); }, false, false},
      {"no second image", [](CWatermark&, CWatermark& b) { b.SetImage(nullptr); }, false, false},
      {"file found and time", [](CWatermark&, CWatermark& b) { b.SetFileInfo(mirova_ustring(u"LOGO.PNG"), true, 9); },
       true, true},
      {"file name", [](CWatermark&, CWatermark& b) { b.SetFileName(mirova_ustring(u"b.png")); }, false, false},
      {"alpha", [](CWatermark&, CWatermark& b) { b.SetAlphaScale(0.25); }, false, false},
      {"tiled", [](CWatermark&, CWatermark& b) { b.SetTiled(true); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CWatermark* a = Make("Logo", false);
    auto* b = new CWatermark;
    // Named after construction, since the constructor that takes a name would switch off keeping
    // the aspect ratio.
    b->SetName(mirova_ustring(u"Logo"));
    // Both start with the same bitmap, so the pair is identical until the case changes something.
    b->SetImage(a->GetImage());
    a->SetFileName(mirova_ustring(u"logo.png"));
    b->SetFileName(mirova_ustring(u"logo.png"));
    c.change(*a, *b);
    EXPECT_EQ(a->IsEqual(*b), c.equal);
    EXPECT_EQ(a->IsIdentical(*b), c.identical);
    a->Release();
    b->Release();
  }
}

// Reporting names a problem but leaves the position alone, repairing changes it, and the check
// after loading lets 9 pass as it is. A missing image is fatal whatever the position.
TEST(WatermarkTest, ValidityReportsAndMendsThePosition) {
  struct Case {
    int position;
    bool image;
    int mode;
    int result;
    // The repair turns -1 into 8, the upper end of the range, and not into 0.
    int positionAfter;
  };
  const std::vector<Case> cases = {
      {4, true, ValidityMode::kReport, ValidityResult::kValid, 4},
      {9, true, ValidityMode::kReport, ValidityResult::kFixable, 9},
      {-1, true, ValidityMode::kRepair, ValidityResult::kValid, 8},
      {9, true, ValidityMode::kAfterLoad, ValidityResult::kValid, 9},
      {4, false, ValidityMode::kReport, ValidityResult::kFatal, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.position << " mode " << c.mode << " image " << c.image);
    CWatermark* watermark = Make("Logo", false);
    if (!c.image) watermark->SetImage(nullptr);
    watermark->SetPosition(c.position);
    watermark->SetPersistentId(5);
    // The log is static and therefore shared; clearing it before each case and after the last
    // keeps messages from leaking into other checks.
    ValidityLog::Clear();
    ValidityContext context;
    EXPECT_EQ(watermark->CheckValidity(c.mode, &context), c.result);
    EXPECT_EQ(watermark->GetPosition(), c.positionAfter);
    // The context keeps the result under the watermark's pointer, so it has to be read before the
    // Release below.
    EXPECT_EQ(context.results.at(watermark), c.result);
    watermark->Release();
  }
  ValidityLog::Clear();
}

// The helper's texture list counts the textures created, including those deleted since, so its
// size shows whether a call to GetTexture built a new one or reused the old.
TEST(WatermarkTest, TextureIsBuiltOnceAndRebuiltOnlyWhenStale) {
  mirova::testing::RecordingDrawingHelper helper;
  CWatermark* watermark = Make("Logo", false);
  EXPECT_TRUE(watermark->GetTexture(&helper));
  ASSERT_EQ(helper.textures.size(), 1u);
  // Refers into the helper's list, so it is read only before another texture is added.
  const auto& first = helper.textures[0];
  EXPECT_EQ(first.width, 4);  // sides raised to powers of two
  EXPECT_EQ(first.height, 2);
  EXPECT_FALSE(first.mipmaps);
  EXPECT_TRUE(first.linear);
  EXPECT_TRUE(first.repeat);
  EXPECT_TRUE(watermark->GetTexture(&helper));
  EXPECT_EQ(helper.textures.size(), 1u);

  // The setter only marks the texture as stale; rebuilding waits for a GetTexture call that brings
  // a helper.
  watermark->SetAlphaScale(0.5);
  EXPECT_TRUE(watermark->IsTextureStale());
  EXPECT_TRUE(watermark->GetTexture(nullptr));  // the old one is still drawn
  EXPECT_EQ(helper.textures.size(), 1u);
  EXPECT_TRUE(watermark->GetTexture(&helper));
  // The call before this one rebuilt the texture and cleared the stale mark, so this one adds
  // nothing and the total stays at 2.
  EXPECT_TRUE(watermark->GetTexture(&helper));
  EXPECT_EQ(helper.textures.size(), 2u);
  // The replaced texture, number 1, is deleted, so a watermark does not pile up textures as it
  // changes.
  EXPECT_EQ(helper.deleted, std::vector<int32_t>{1});

  // The filter works on a copy: the cache keeps the pixels it had.
  const std::vector<uint8_t> cached(watermark->GetCachedImage()->GetPixels(),
                                    watermark->GetCachedImage()->GetPixels() + 4 * 2 * 4);
  // The copy above holds 4 * 2 * 4 = 32 bytes, four by two pixels of four bytes each. If the
  // filter wrote into the cache, it would be applied again on top of itself at the next rebuild.
  watermark->SetIntensityForAlpha(true);
  EXPECT_TRUE(watermark->GetTexture(&helper));
  ASSERT_EQ(helper.textures.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(watermark->GetCachedImage()->GetPixels(),
                                 watermark->GetCachedImage()->GetPixels() + 4 * 2 * 4),
            cached);
  EXPECT_NE(helper.textures[2].pixels, helper.textures[1].pixels);
  EXPECT_EQ(helper.textures[2].pixels[0], 255);  // white

  // Freeing the texture needs the helper, which Release does not take, so this comes first.
  watermark->ReleaseTexture(&helper);
  EXPECT_EQ(watermark->GetTextureName(), 0);
  watermark->Release();

  // No usable image: no texture.
  auto* empty = new CWatermark;
  EXPECT_FALSE(empty->GetTexture(&helper));
  auto* undecodable = new CDib;
  uint8_t junk[] = {1, 2, 3, 4};
  // Four bytes that are no readable bitmap: the image is present but cannot be decoded, which has
  // to fail just as a missing image does.
  undecodable->LoadFromBytes(sizeof(junk), junk, false);
  empty->SetImage(undecodable);
  EXPECT_FALSE(empty->GetTexture(&helper));
  // Still 3, so neither failed attempt created a texture.
  EXPECT_EQ(helper.textures.size(), 3u);
  // Removes the image that cannot be decoded, which leaves the watermark with none.
  empty->DropInvalidImage();
  EXPECT_EQ(empty->GetImage(), nullptr);
  empty->Release();
}

}  // namespace
