// Drag and drop on GTK with real pointer input: a registered format and plain text between two windows.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/framework/drag_payload.h"
#include "ui/framework/ole_drag.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/window_backend.h"
#include "ui/gtk/tests/GtkTestSupport.h"

namespace mirova::gtk {
namespace {

using namespace mfc;
using testing::Backend;

// Starts a drag of its offer when the pointer moves with the button down after a press.
class DragSourceWnd : public CWnd {
 public:
  // Must be filled before the drag starts, because OnMouseMove copies it into the data source.
  std::map<CLIPFORMAT, std::vector<uint8_t>> offer;
  // Differs from the effects a drag can return here, so DragFromAToB can wait for it to change.
  DROPEFFECT result = 0xFF;  // not run yet
  bool pressed = false;
  void OnLButtonDown(uint32_t, CPoint) override {
    pressed = true;
    // Keeps the moves coming to this window even when the pointer leaves it before the drag has
    // begun.
    SetCapture();
  }
  void OnMouseMove(uint32_t flags, CPoint) override {
    if (!pressed || (flags & MK_LBUTTON) == 0) return;
    // Cleared before DoDragDrop, which runs a loop of its own: a further move handled in there
    // must not start a second drag.
    pressed = false;
    COleDataSource source;
    for (const auto& [format, bytes] : offer) source.CacheData(format, bytes);
    result = source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  }
  void OnLButtonUp(uint32_t, CPoint) override {
    pressed = false;
    // The capture may have passed to another window in the meantime, so it is released only while
    // it is still held here.
    if (GetCapture() == this) AfxGetWindowBackend()->ReleaseCapture();
  }
};

class LoggingDropTarget : public COleDropTarget {
 public:
  std::vector<std::string> log;
  std::vector<CPoint> overs;
  COleDataObject dropped;
  DROPEFFECT OnDragEnter(CWnd*, COleDataObject*, uint32_t, CPoint point) override {
    log.push_back("enter " + std::to_string(point.x) + "," + std::to_string(point.y));
    return DROPEFFECT_MOVE;
  }
  DROPEFFECT OnDragOver(CWnd*, COleDataObject*, uint32_t, CPoint point) override {
    // Repeated overs become one entry, so the log does not depend on how many motion events
    // arrive. The points themselves are all kept in overs.
    if (log.empty() || log.back() != "over") log.push_back("over");
    overs.push_back(point);
    return DROPEFFECT_MOVE;
  }
  bool OnDrop(CWnd*, COleDataObject* data, DROPEFFECT, CPoint point) override {
    log.push_back("drop " + std::to_string(point.x) + "," + std::to_string(point.y));
    // Copied so that the test can read the data after the drag has ended.
    dropped = *data;
    return true;
  }
  void OnDragLeave(CWnd*) override { log.push_back("leave"); }
};

// Keeps the files dropped on it.
class FileTop : public CWnd {
  MIROVA_DECLARE_MESSAGE_MAP()
 public:
  DropFiles dropped;
  LRESULT OnDropFiles(WPARAM wParam, LPARAM) {
    // The message carries a pointer in wParam. The contents are copied because the test looks at
    // them after the handler has returned.
    dropped = *reinterpret_cast<const DropFiles*>(wParam);
    return 0;
  }
};
MIROVA_BEGIN_MESSAGE_MAP(FileTop, CWnd)
  MIROVA_ON_MESSAGE(WM_DROPFILES, OnDropFiles)
MIROVA_END_MESSAGE_MAP()

// Pointer steps played from the GLib loop, so that they go on inside the drag's own loop.
struct PointerScript {
  std::vector<std::function<void()>> steps;
  size_t next = 0;
  guint source = 0;
  static gboolean Step(gpointer data) {
    auto* script = static_cast<PointerScript*>(data);
    // One step for each timer call, so the loop can deliver the events of a step before the next
    // is played.
    if (script->next < script->steps.size()) script->steps[script->next++]();
    if (script->next < script->steps.size()) return G_SOURCE_CONTINUE;
    // Returning G_SOURCE_REMOVE destroys the source; with the id cleared, the destructor does not
    // try to remove it again.
    script->source = 0;
    return G_SOURCE_REMOVE;
  }
  ~PointerScript() {
    // The timer holds a plain pointer to the script, which lives on the stack. If the wait gives
    // up early, the timer must go before the script does.
    if (source != 0) g_source_remove(source);
  }
  bool Done() const { return next >= steps.size(); }
};

class GtkDragDropTest : public testing::GtkTest {
 protected:
  void SetUp() override {
    GtkTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(top.Create(u"Dragging", WS_OVERLAPPEDWINDOW, {100, 100, 520, 320}, nullptr, 0));
    // Rectangles are left, top, right, bottom: A is 150 by 150 pixels, and B below is 180 by 180
    // with its corner at (220, 10).
    ASSERT_TRUE(a.Create(u"", WS_CHILD | WS_VISIBLE, {10, 10, 160, 160}, &top, 1));
    ASSERT_TRUE(b.Create(u"", WS_CHILD | WS_VISIBLE, {220, 10, 400, 190}, &top, 2));
    ASSERT_TRUE(target.Register(&b));
    ASSERT_TRUE(testing::ShowAndFocus(top));
  }
  void TearDown() override {
    // Revoked while B still has its window, since destroying the parent takes its children with
    // it.
    target.Revoke();
    if (top.m_hWnd != nullptr) top.DestroyWindow();
  }
  // Press in A, drag out of it and across B, release at (30, 20) in B.
  void DragFromAToB() {
    const CPoint inA = testing::OnScreen(Backend()->GetClientWidget(a.m_hWnd), 40, 40);
    const CPoint inB = testing::OnScreen(Backend()->GetClientWidget(b.m_hWnd), 0, 0);
    PointerScript script;
    // B is crossed in small moves so that it sees an enter and overs before the drop. The last
    // position is played twice to let it settle before the release, and the empty step gives the
    // loop one more turn after it.
    script.steps = {
        [=] { testing::MovePointer(inA.x, inA.y); },
        [] { testing::Button(1, true); },
        [=] { testing::MovePointer(inA.x + 8, inA.y); },
        [=] { testing::MovePointer(inA.x + 30, inA.y); },
        [=] { testing::MovePointer(inB.x + 10, inB.y + 10); },
        [=] { testing::MovePointer(inB.x + 20, inB.y + 15); },
        [=] { testing::MovePointer(inB.x + 30, inB.y + 20); },
        [=] { testing::MovePointer(inB.x + 30, inB.y + 20); },
        [] { testing::Button(1, false); },
        [] {},
    };
    script.source = g_timeout_add(60, &PointerScript::Step, &script);
    // Both conditions are needed: the script may finish before DoDragDrop has returned, and the
    // result is set only after that.
    ASSERT_TRUE(testing::PumpUntil([&] { return script.Done() && a.result != 0xFF; }, 400));
  }
  FileTop top;
  DragSourceWnd a;
  CWnd b;
  LoggingDropTarget target;
};

TEST_F(GtkDragDropTest, RegisteredFormatCarriesItsExactBytesAndTheSourceHearsMove) {
  const CLIPFORMAT header = RegisterClipboardFormat(u"DockingTrayHeader");
  const std::vector<uint8_t> bytes{0xC2, 0x04, 0x00, 0x00, 0x00, 0x7F};  // 1218, a zero and more: length matters
  a.offer[header] = bytes;
  DragFromAToB();
  EXPECT_EQ(a.result, DROPEFFECT_MOVE);
  ASSERT_GE(target.log.size(), 3u);
  // rfind with position 0 tests for a prefix. The point is left open, as it depends on which
  // motion reaches B first.
  EXPECT_EQ(target.log.front().rfind("enter", 0), 0u);
  EXPECT_EQ(target.log[1], "over");
  EXPECT_EQ(target.log.back(), "drop 30,20");
  ASSERT_FALSE(target.overs.empty());
  EXPECT_EQ(target.overs.back(), CPoint(30, 20));
  // The points must be in B's own coordinates, so they all fall within its 180 by 180 pixels.
  for (const CPoint& p : target.overs) EXPECT_TRUE(CRect(0, 0, 180, 180).PtInRect(p)) << p.x << "," << p.y;
  ASSERT_NE(target.dropped.GetData(header), nullptr);
  EXPECT_EQ(*target.dropped.GetData(header), bytes);
}

TEST_F(GtkDragDropTest, PlainTextArrivesAsUtf16) {
  const std::vector<uint8_t> text = Utf8ToUnicodeTextBytes("Grüße, 3D");
  a.offer[CF_UNICODETEXT] = text;
  DragFromAToB();
  EXPECT_EQ(a.result, DROPEFFECT_MOVE);
  ASSERT_NE(target.dropped.GetData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(*target.dropped.GetData(CF_UNICODETEXT), text);
  // One format was offered, so exactly one may arrive, whatever text targets GTK used on the way.
  EXPECT_EQ(target.dropped.Formats().size(), 1u);
}

TEST_F(GtkDragDropTest, AUriListGivesTheLocalFilesToTheWindowThatAcceptsThem) {
  // Without a target on B, the drop has to find its way to the parent, which accepts files.
  target.Revoke();
  DragAcceptFiles(&top);
  // %20 must be decoded to a space, localhost counts as this machine, and the http entry is left
  // out because it names no local file.
  const std::string uris = "file:///tmp/model%20one.vmr\r\nhttp://example.com/remote.vmr\r\nfile://localhost/tmp/two.vmr\r\n";
  a.offer[RegisterClipboardFormat(u"text/uri-list")] = std::vector<uint8_t>(uris.begin(), uris.end());
  DragFromAToB();
  EXPECT_EQ(a.result, DROPEFFECT_COPY);
  EXPECT_EQ(top.dropped.files, (std::vector<utils::mirova_ustring>{u"/tmp/model one.vmr", u"/tmp/two.vmr"}));
  // B's corner is at (220, 10) in the parent, so the point is (220 + 30, 10 + 20).
  EXPECT_EQ(top.dropped.point, CPoint(250, 30));  // B's (30, 20) in the accepting window
}

}  // namespace
}  // namespace mirova::gtk
