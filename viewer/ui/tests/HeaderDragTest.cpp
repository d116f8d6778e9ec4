/*
 * Follows a header drag from its text form to the drop. A header's id travels as UTF-16 text
 * behind a fixed prefix; the drop target reads it back and, over a tray window, passes it to a
 * helper. The tests check the parser, the payload, the target with a recording helper, and at last
 * the whole path with a scripted pointer. An id of 0 means "no header", so text that cannot be
 * read and a real 0 are treated alike.
 */
#include "viewer/ui/header_drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/wnd.h"

namespace mirova::viewer {
namespace {

using mfc::CPoint;
using mfc::CRect;

TEST(HeaderDragTest, ParsesOnlyOurPrefixAndBoundedNumbers) {
  struct Case {
    std::u16string text;
    size_t units;  // 0: the whole text
    int id;
  };
  // Digits are read up to the first other character, so "12x" gives 12. A number beyond the int
  // range gives 0 and is not clamped: 2147483647 is kept, one more is refused. The prefix must
  // match in case. It is 18 units long, so a length of 20 leaves two digits, "12".
  const Case cases[] = {
      {u"DockingTrayHeader:1218", 0, 1218},
      {u"DockingTrayHeader:0", 0, 0},
      {u"DockingTrayHeader:abc", 0, 0},
      {u"DockingTrayHeader:12x", 0, 12},
      {u"DockingTrayHeader:-7", 0, -7},
      {u"dockingtrayheader:1218", 0, 0},
      {u"DockingTrayHeader:", 0, 0},
      {u"DockingTrayHeader:2147483647", 0, 2147483647},
      {u"DockingTrayHeader:2147483648", 0, 0},
      {u"DockingTrayHeader:99999999999999999999", 0, 0},
      // Cut before the number ends: only what the length allows is read.
      {u"DockingTrayHeader:1218", 20, 12},
      {std::u16string(u"DockingTrayHeader:1") + u'\0' + u"99", 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseHeaderDragText(c.text.data(), c.units != 0 ? c.units : c.text.size()), c.id)
        << std::string(c.text.begin(), c.text.end());
  }
  // 10⁵ units with no end: at most the first 64 are looked at.
  std::u16string huge = u"DockingTrayHeader:";
  // Of 64 units the prefix takes 18, which leaves 46 ones, far beyond an int; the result is 0 like
  // any other overflow.
  huge += std::u16string(100000 - huge.size(), u'1');
  EXPECT_EQ(ParseHeaderDragText(huge.data(), huge.size()), 0);
  EXPECT_EQ(ParseHeaderDragText(nullptr, 5), 0);
}

TEST(HeaderDragTest, PayloadIsUtf16WithItsZeroUnderOneFormat) {
  const std::vector<uint8_t> bytes = MakeHeaderDragPayload(7);
  const std::u16string text = u"DockingTrayHeader:7";
  // The text has 19 characters; with the closing zero that makes 20 units, or 40 bytes, each low
  // byte first.
  ASSERT_EQ(bytes.size(), (text.size() + 1) * 2);
  for (size_t k = 0; k < text.size(); ++k) {
    EXPECT_EQ(bytes[2 * k], static_cast<uint8_t>(text[k]));
    EXPECT_EQ(bytes[2 * k + 1], 0);
  }
  EXPECT_EQ(bytes[bytes.size() - 2], 0);
  EXPECT_EQ(bytes.back(), 0);
  EXPECT_EQ(GetHeaderDragFormat(), GetHeaderDragFormat());
  EXPECT_EQ(mfc::GetClipboardFormatName(GetHeaderDragFormat()), u"Vellomar_DockingPane");

  // An odd byte count and no terminator are read safely.
  std::vector<uint8_t> odd = bytes;
  // Leaves 39 bytes: 19 whole units and half of the terminator. The reader must drop the odd byte
  // and still find 7.
  odd.resize(odd.size() - 1);
  int id = -1;
  mfc::COleDataObject object({{mfc::CF_UNICODETEXT, odd}});
  EXPECT_TRUE(ReadHeaderDragData(&object, &id));
  EXPECT_EQ(id, 7);
  mfc::COleDataObject none({{5u, bytes}});
  EXPECT_FALSE(ReadHeaderDragData(&none, &id));
  // A failed read also clears the id, so the 7 from the earlier read does not linger.
  EXPECT_EQ(id, 0);
}

// Writes down each call with its id and point, and returns whatever answer the test has set.
struct RecordingHelper : CDockingTrayDragHelper {
  std::vector<std::string> calls;
  bool answer = true;
  bool DragOver(int id, mfc::CWnd*, CPoint p) override {
    calls.push_back("over " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return answer;
  }
  bool Drop(int id, mfc::CWnd*, CPoint p) override {
    calls.push_back("drop " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
    return answer;
  }
};

// Being an IDockingTrayWindow is all that sets this apart from a plain window, and that is what
// the target looks for.
struct TrayWindow : mfc::CWnd, IDockingTrayWindow {};

TEST(HeaderDragTest, DropTargetActsOnlyOverTraysWithAHeaderId) {
  RecordingHelper helper;
  CDockingTrayDropTarget target(&helper);
  TrayWindow tray;
  mfc::CWnd other;
  mfc::COleDataObject good({{mfc::CF_UNICODETEXT, MakeHeaderDragPayload(12)}});
  mfc::COleDataObject zero({{mfc::CF_UNICODETEXT, MakeHeaderDragPayload(0)}});

  // Entering a tray already promises a move, but the helper hears nothing yet: its list is still
  // empty after all the calls in this block.
  EXPECT_EQ(target.OnDragEnter(&tray, &good, 9, {1, 2}), mfc::DROPEFFECT_MOVE);
  EXPECT_EQ(target.GetLastKeyState(), 9u);
  EXPECT_EQ(target.OnDragEnter(&other, &good, 0, {1, 2}), mfc::DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDragOver(&other, &good, 0, {1, 2}), mfc::DROPEFFECT_NONE);
  EXPECT_EQ(target.OnDragOver(&tray, &zero, 0, {1, 2}), mfc::DROPEFFECT_NONE);
  EXPECT_FALSE(target.OnDrop(&other, &good, mfc::DROPEFFECT_MOVE, {1, 2}));
  EXPECT_TRUE(helper.calls.empty());

  // The helper's refusal does not change the effect shown while dragging, which stays a move. For
  // the drop, its answer becomes the result.
  helper.answer = false;
  EXPECT_EQ(target.OnDragOver(&tray, &good, 0, {3, 4}), mfc::DROPEFFECT_MOVE);
  EXPECT_FALSE(target.OnDrop(&tray, &good, mfc::DROPEFFECT_MOVE, {5, 6}));
  helper.answer = true;
  EXPECT_TRUE(target.OnDrop(&tray, &good, mfc::DROPEFFECT_MOVE, {5, 6}));
  EXPECT_EQ(helper.calls, (std::vector<std::string>{"over 12 3,4", "drop 12 5,6", "drop 12 5,6"}));

  // Without a helper even a valid header over a tray is turned down.
  CDockingTrayDropTarget unbound;
  EXPECT_EQ(unbound.OnDragEnter(&tray, &good, 0, {1, 2}), mfc::DROPEFFECT_NONE);
}

TEST(HeaderDragTest, StartHeaderDragDeliversToTheTrayUnderThePointer) {
  mfc::RecordingBackend backend;
  TrayWindow tray;
  ASSERT_TRUE(tray.Create(u"tray", mfc::WS_VISIBLE, CRect(100, 100, 300, 400), nullptr, 0));
  RecordingHelper helper;
  CDockingTrayDropTarget target(&helper);
  ASSERT_TRUE(target.Register(&tray));
  // The points are on the screen, while the helper gets them relative to the tray. The tray's
  // corner is at 100,100, so a release at 160,200 arrives as 60,100.
  backend.ScriptDrag({{CPoint(150, 120)}, {CPoint(160, 200)}});
  EXPECT_EQ(StartHeaderDrag(44), mfc::DROPEFFECT_MOVE);
  // At least one move comes before the drop; how many is left open.
  ASSERT_GE(helper.calls.size(), 2u);
  EXPECT_EQ(helper.calls.back(), "drop 44 60,100");
}

}  // namespace
}  // namespace mirova::viewer
