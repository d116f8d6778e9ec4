/*
 * Treats a style as a table of typed values keyed by integer id and checks its defaults, group
 * clearing, comparison, deep copying, merging, thumbnail handling and the answers it derives from
 * its values. The tests change styles through SetProperty or a copy call and read them back
 * through typed getters. Stroke sets and watermark lists come from the helpers below as new
 * objects and enter a style wrapped in an XmlVariant. The thumbnail maker is static state shared
 * by every style, so a test that installs one has to put the previous one back.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/utils/image/image_rep.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/style.h"
#include "model/styles/tests/watermark_test_support.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"

namespace {

using mirova::NPREdge;
using mirova::Style;
using mirova::XmlVariant;

std::set<int32_t> Ids(const Style& style) {
  std::set<int32_t> ids;
  for (const auto& [id, value] : style.GetProperties()) ids.insert(id);
  return ids;
}

// Both ends of a range are included. The gaps count as much as the entries because the result is
// compared for equality: 1003, 1013 and 5001 have no default, and a new default has to be added
// here as well.
std::set<int32_t> DefaultIds() {
  std::set<int32_t> ids;
  const auto range = [&](int32_t from, int32_t to) {
    for (int32_t id = from; id <= to; ++id) ids.insert(id);
  };
  range(1000, 1002), range(1004, 1012), range(1014, 1016), range(2001, 2008), range(4000, 4006);
  range(5000, 5000), range(7000, 7005), range(7008, 7008), range(7010, 7018), range(8000, 8003);
  return ids;
}

mirova::imageutils::ImageRep* SmallImage() {
  auto* image = new mirova::imageutils::ImageRep;
  image->CreateFilled(4, 3, mirova::utils::CColor(10, 20, 30, 255));
  return image;
}

CWatermarkList* ListOf(std::initializer_list<const char*> names) {
  auto* list = new CWatermarkList;
  uint8_t red = 10;
  // The increment runs before the call, so the first watermark gets red 20 and the second 30. Two
  // lists made from the same names therefore have equal content.
  for (const char* name : names) list->Add(watermarktest::Make(name, false, red += 10), false);
  return list;
}

// Only the dropout length varies between calls, so a comparison of two results depends on that
// number alone until a test changes something else.
NPREdge* Strokes(double dropout) {
  auto* edge = new NPREdge;
  edge->SetNumProtos(2);
  edge->SetLengths({64, 256});
  edge->SetDropoutLength(dropout);
  return edge;
}

TEST(StyleTest, NewStyleHoldsTheDefaultsOfEveryTabledSetting) {
  const Style style;
  EXPECT_EQ(Ids(style), DefaultIds());
  EXPECT_EQ(style.GetNPREdge(), nullptr);
  EXPECT_EQ(style.FindWatermarkList(), nullptr);

  const CRenderingOptions defaults;
  EXPECT_EQ(style.GetProperty(Style::kForegroundColor).AsUInt32(), defaults.GetForegroundColor().GetPacked());
  EXPECT_EQ(style.GetProperty(Style::kBackgroundColor).AsUInt32(), defaults.GetBackgroundColor().GetPacked());
  EXPECT_EQ(style.GetProperty(Style::kXrayOpacity).GetKind(), XmlVariant::kDouble);
  EXPECT_EQ(style.GetProperty(Style::kXrayOpacity).AsDouble(), defaults.GetXrayOpacity());
  // One boolean stands for two rendering options here and is on as soon as either of them is.
  EXPECT_EQ(style.GetProperty(Style::kDrawHidden).AsBool(),
            defaults.GetDrawHiddenGeometry() || defaults.GetDrawHiddenObjects());
  EXPECT_EQ(style.GetProperty(Style::kSectionDisplayMode).AsInt32(), defaults.GetSectionDisplayMode());
  EXPECT_EQ(style.GetProperty(Style::kDrawSilhouettes).GetKind(), XmlVariant::kBool);
  EXPECT_EQ(style.GetProperty(Style::kEdgeDisplayMode).GetKind(), XmlVariant::kInt);
  // 1003 lies in a gap of the default table. Reading an id the style does not hold yields an empty
  // variant.
  EXPECT_EQ(style.GetProperty(1003).GetKind(), XmlVariant::kEmpty);
}

TEST(StyleTest, ClearGroupRestoresOnlyTheGroupsDefaults) {
  struct Case {
    int32_t group;
    std::set<int32_t> absent;   // ids gone afterwards
    std::set<int32_t> default_; // ids back at their default
  };
  // Group 0 reaches every group. Group 7 also puts 8001 back to its default, whereas group 8
  // cleared by itself drops 8000 to 8003 and restores none of them.
  const std::vector<Case> cases = {
      {0, {1003, 5001, 9000}, {1006, 8001}},
      {5, {5001}, {5000}},
      {7, {7999}, {7000, 8001}},
      {8, {8000, 8001, 8002, 8003}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.group);
    Style style;
    // Ids without a default (1003, 9000, 7999) have to disappear when their group is cleared, and
    // ids with one (1006, 5000, 7000) have to return to it, so the setup changes some of both
    // kinds.
    style.SetProperty(1003, 1);
    style.SetProperty(9000, 2);
    style.SetProperty(7999, 3);
    style.SetProperty(1006, false);
    style.SetProperty(5000, false);
    style.SetProperty(7000, int32_t{0x11223344});
    style.SetProperty(8001, 0.25);
    style.SetProperty(Style::kWatermarkList, XmlVariant(ListOf({"A"})));
    style.SetThumbnail(SmallImage());
    style.ClearGroup(c.group);
    // Passing false asks for the stored thumbnail without making one, so null shows that the clear
    // dropped it.
    EXPECT_EQ(style.GetThumbnail(false), nullptr);
    const Style fresh;
    for (int32_t id : c.absent) EXPECT_FALSE(style.HasProperty(id)) << id;
    for (int32_t id : c.default_) EXPECT_TRUE(style.GetProperty(id) == fresh.GetProperty(id)) << id;
  }
  // Other groups stay untouched by a group clear.
  Style style;
  style.SetProperty(1006, false);
  style.ClearGroup(7);
  EXPECT_FALSE(style.GetProperty(1006).AsBool());
}

TEST(StyleTest, IsEqualComparesValuesExactlyAndObjectsBySettings) {
  struct Case {
    const char* what;
    void (*change)(Style& a, Style& b);
    bool equal;
  };
  // Numbers held directly in the table compare exactly, so 1e-9 is enough to differ. Dropout
  // lengths 0.01 and 0.0105 inside stroke objects still match, so that comparison has a tolerance.
  // The kind counts too: 1006 defaults to true, yet the integer 1 is not equal to it.
  const std::vector<Case> cases = {
      {"double off by 1e-9", [](Style&, Style& b) { b.SetProperty(2008, b.GetProperty(2008).AsDouble() + 1e-9); },
       false},
      {"strokes 0.0005 apart",
       [](Style& a, Style& b) {
         a.SetProperty(1013, XmlVariant(Strokes(0.01)));
         b.SetProperty(1013, XmlVariant(Strokes(0.0105)));
       },
       true},
      {"strokes of other widths",
       [](Style& a, Style& b) {
         a.SetProperty(1013, XmlVariant(Strokes(0.01)));
         NPREdge* other = Strokes(0.01);
         other->SetWidth(3);
         b.SetProperty(1013, XmlVariant(other));
       },
       false},
      {"extra 1003", [](Style&, Style& b) { b.SetProperty(1003, 0); }, false},
      {"bool as int", [](Style&, Style& b) { b.SetProperty(1006, 1); }, false},
      {"watermark lists of equal content",
       [](Style& a, Style& b) {
         a.SetProperty(5001, XmlVariant(ListOf({"A", "B"})));
         b.SetProperty(5001, XmlVariant(ListOf({"A", "B"})));
       },
       true},
      {"watermark lists of other content",
       [](Style& a, Style& b) {
         a.SetProperty(5001, XmlVariant(ListOf({"A", "B"})));
         b.SetProperty(5001, XmlVariant(ListOf({"A"})));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style a, b;
    c.change(a, b);
    EXPECT_EQ(a.IsEqual(b), c.equal);
    // The reverse order matters for the extra 1003, which only b holds: a comparison that walked
    // the ids of its left side alone would miss it in one direction.
    EXPECT_EQ(b.IsEqual(a), c.equal);
  }
  // The name is no part of IsEqual, but operator== does compare it.
  Style named, other;
  named.SetName(u"A");
  EXPECT_TRUE(named.IsEqual(other));
  EXPECT_FALSE(named == other);
}

TEST(StyleTest, CopiesAreDeepAndLeaveNoThumbnail) {
  Style source;
  source.SetName(u"Sketch");
  source.SetDescription(u"Rough");
  NPREdge* strokes = Strokes(0.2);
  auto* stroke = new CDib;
  const uint8_t pixel[] = {255, 255, 255, 80};
  stroke->CreateFromPixels(1, 1, 32, 0, pixel);
  // The second prototype gets no image, so the copy also has to cope with a null entry.
  strokes->SetImages({stroke, nullptr});
  source.SetProperty(1013, XmlVariant(strokes));
  source.SetProperty(5001, XmlVariant(ListOf({"A"})));
  source.SetProperty(9000, 7);
  source.SetThumbnail(SmallImage());

  Style copy;
  // The target starts with a thumbnail of its own, so null after the copy shows both that the old
  // one is dropped and that the source's is not taken over.
  copy.SetThumbnail(SmallImage());
  copy.CopyFrom(source);
  EXPECT_EQ(copy.GetThumbnail(false), nullptr);
  EXPECT_TRUE(copy == source);
  ASSERT_NE(copy.GetNPREdge(), nullptr);
  EXPECT_NE(copy.GetNPREdge(), source.GetNPREdge());
  EXPECT_NE(copy.GetNPREdge()->GetImage(0), stroke);
  EXPECT_NE(copy.FindWatermarkList(), source.FindWatermarkList());
  EXPECT_EQ(copy.GetProperty(9000).AsInt32(), 7);

  Style assigned;
  // An id the source lacks has to vanish, which shows that assignment replaces the table and does
  // not merge into it.
  assigned.SetProperty(9001, 1);
  assigned = source;
  EXPECT_FALSE(assigned.HasProperty(9001));
  EXPECT_TRUE(assigned == source);
  const Style constructed(source);
  EXPECT_TRUE(constructed == source);
}

TEST(StyleTest, CopyPropertyMergeRules) {
  // Without merge a list is replaced by a copy; with merge it takes the other's watermarks.
  Style target;
  target.SetProperty(5001, XmlVariant(ListOf({"A"})));
  // Keeping the pointer tells the two modes apart: a merge has to change this very list, a plain
  // copy has to put another object in its place.
  CWatermarkList* own = target.FindWatermarkList();
  const XmlVariant other(ListOf({"B"}));
  target.CopyProperty(5001, other, true);
  EXPECT_EQ(target.FindWatermarkList(), own);
  EXPECT_EQ(own->GetCount(), 3);  // the separator, A and B
  target.CopyProperty(5001, other, false);
  EXPECT_NE(target.FindWatermarkList(), own);
  EXPECT_EQ(target.FindWatermarkList()->GetCount(), 2);

  Style empty;
  empty.RemoveProperty(5001);
  empty.CopyProperty(5001, other, true);
  ASSERT_NE(empty.FindWatermarkList(), nullptr);
  // With no list to merge into, a merge falls back to a copy and must not share the source's
  // object.
  EXPECT_NE(empty.FindWatermarkList(), other.GetObject());

  // 5000 is ignored when merging; other ids are copied.
  empty.SetProperty(5000, true);
  empty.CopyProperty(5000, XmlVariant(false), true);
  EXPECT_TRUE(empty.GetProperty(5000).AsBool());
  empty.CopyProperty(5000, XmlVariant(false), false);
  EXPECT_FALSE(empty.GetProperty(5000).AsBool());

  // A group copy replaces only that group.
  Style source;
  source.SetProperty(4001, int32_t{0x01020304});
  source.SetProperty(1006, false);
  Style group;
  group.CopyGroup(source, 4);
  EXPECT_EQ(group.GetProperty(4001).AsInt32(), 0x01020304);
  EXPECT_TRUE(group.GetProperty(1006).AsBool());
}

TEST(StyleTest, PropertiesAndThumbnail) {
  Style style;
  style.SetThumbnail(SmallImage());
  // This setter leaves the thumbnail alone. Otherwise a change that takes effect drops it, as the
  // successful removal below does, while the failed removal of 9999 keeps it.
  style.SetPropertyKeepThumbnail(9000, 1);
  EXPECT_NE(style.GetThumbnail(false), nullptr);
  style.SetProperty(9000, XmlVariant());  // empty: nothing changes
  EXPECT_NE(style.GetThumbnail(false), nullptr);
  EXPECT_FALSE(style.RemoveProperty(9999));
  EXPECT_NE(style.GetThumbnail(false), nullptr);
  EXPECT_TRUE(style.RemoveProperty(9000));
  EXPECT_EQ(style.GetThumbnail(false), nullptr);
  EXPECT_EQ(style.GetThumbnail(true), nullptr);  // no maker installed

  struct Maker : mirova::IStyleThumbnailMaker {
    mirova::imageutils::ImageRep* MakeThumbnail(Style&) override { return SmallImage(); }
  } maker;
  mirova::IStyleThumbnailMaker* previous = Style::SetThumbnailMaker(&maker);
  EXPECT_NE(style.GetThumbnail(true), nullptr);
  // The maker is a local object, so leaving it installed would give later tests a dangling
  // pointer.
  Style::SetThumbnailMaker(previous);

  // The group is the id divided by 1000 without remainder: 7018 gives 7, 8999 still gives 8 and
  // 9000 gives 9.
  EXPECT_EQ(Style::GroupOf(7018), 7);
  EXPECT_TRUE(Style::IsInGroup(8999, 8));
  EXPECT_FALSE(Style::IsInGroup(9000, 8));
}

TEST(StyleTest, FastModelingTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<int32_t, XmlVariant>> set;
    bool fast;
  };
  const std::vector<Case> cases = {
      {"default", {}, false},
      {"no profiles", {{1006, false}}, true},
      {"edges with depth cue", {{1006, false}, {1000, 1}, {1008, true}}, false},
      {"no edges with depth cue", {{1006, false}, {1000, 0}, {1008, true}}, true},
      {"edge type 1", {{1006, false}, {1000, 1}, {1001, 1}}, false},
      {"sorted material transparency", {{1006, false}, {2001, 2}, {2005, true}, {2006, 1}}, false},
      {"unsorted material transparency", {{1006, false}, {2001, 2}, {2005, true}, {2006, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Style style;
    // The settings that stand in the way of fast modeling are switched off first, so each case
    // shows the effect of the few it sets. The default case then takes a fresh style again and
    // keeps 1006 on, which alone rules fast modeling out. Setting 1008 counts only while 1000 is
    // not 0.
    style.SetProperty(1000, 0);
    style.SetProperty(1001, 0);
    style.SetProperty(1004, false), style.SetProperty(1008, false), style.SetProperty(1010, false);
    style.SetProperty(1012, false);
    if (std::string(c.what) == "default") style = Style();
    for (const auto& [id, value] : c.set) style.SetProperty(id, value);
    EXPECT_EQ(style.IsFastModeling(), c.fast);
  }
}

TEST(StyleTest, VisibleWatermarks) {
  Style style;
  EXPECT_FALSE(style.HasVisibleWatermarks());
  style.SetProperty(5001, XmlVariant(new CWatermarkList));
  EXPECT_FALSE(style.HasVisibleWatermarks());
  style.SetProperty(5001, XmlVariant(ListOf({"A"})));
  style.SetProperty(5000, false);
  EXPECT_FALSE(style.HasVisibleWatermarks());
  // A style without 5000 counts as showing its watermarks; only an explicit false hides them.
  style.RemoveProperty(5000);
  EXPECT_TRUE(style.HasVisibleWatermarks());
  style.SetProperty(5001, 3);  // not a list
  EXPECT_EQ(style.GetWatermarkList(), nullptr);
}

}  // namespace
