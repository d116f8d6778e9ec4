/*
 * Checks drags between the framework's windows, file drops onto them, and the conversion of
 * dragged text and URI lists. A drag test first scripts pointer points and key states in the
 * recording backend; DoDragDrop then plays them, calling the registered target under each point,
 * and the target writes a log that the test compares whole. The script has to be set before
 * DoDragDrop and serves one drag. File drops need no script and are injected straight into a
 * window, while the payload tests call conversion functions without any window.
 */
#include "ui/framework/ole_drag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/framework/drag_payload.h"
#include "ui/framework/win_app.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/messages.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/virtual_keys.h"
#include "ui/framework/wnd.h"

namespace mirova::mfc {
namespace {

using utils::mirova_ustring;

// Logs each call with the window's id, the client point and, on drop, the payload's bytes.
class LoggingTarget : public COleDropTarget {
 public:
  // Must be set before the first drag, because the handlers write through it without a null check.
  std::vector<std::string>* log = nullptr;
  CLIPFORMAT format = 0;
  // Returned on enter and over alike; a drop follows only if the effects passed to DoDragDrop
  // include it.
  DROPEFFECT answer = DROPEFFECT_MOVE;

  std::string Where(CWnd* w, CPoint p) {
    return std::to_string(w->GetDlgCtrlID()) + " " + std::to_string(p.x) + "," + std::to_string(p.y);
  }
  DROPEFFECT OnDragEnter(CWnd* w, COleDataObject*, uint32_t keyState, CPoint p) override {
    log->push_back("enter " + Where(w, p) + " keys " + std::to_string(keyState));
    return answer;
  }
  DROPEFFECT OnDragOver(CWnd* w, COleDataObject*, uint32_t, CPoint p) override {
    log->push_back("over " + Where(w, p));
    return answer;
  }
  bool OnDrop(CWnd* w, COleDataObject* data, DROPEFFECT effect, CPoint p) override {
    // Null means the data object does not hold this format, and is logged as "none". Otherwise the
    // text is built from the byte range, so zero bytes inside the payload are kept.
    const std::vector<uint8_t>* bytes = data->GetData(format);
    log->push_back("drop " + Where(w, p) + " effect " + std::to_string(effect) + " bytes " +
                   (bytes != nullptr ? std::string(bytes->begin(), bytes->end()) : "none"));
    return true;
  }
  void OnDragLeave(CWnd* w) override { log->push_back("leave " + std::to_string(w->GetDlgCtrlID())); }
};

// The backend is the first member and so is destroyed last, after the windows. The format is
// registered during construction, so SetUp can already hand it to the target.
class DragDropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create(u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 700, 500}, nullptr, 1));
    // Side by side: the source, a registered tray with a child inside, an unregistered pane.
    ASSERT_TRUE(source.Create(u"", WS_CHILD | WS_VISIBLE, {0, 0, 100, 100}, &frame, 2));
    ASSERT_TRUE(tray.Create(u"", WS_CHILD | WS_VISIBLE, {100, 0, 300, 100}, &frame, 3));
    // Rectangles are relative to the parent: with the tray at screen 200,100 this child covers
    // 250,150 to 300,190.
    ASSERT_TRUE(inner.Create(u"", WS_CHILD | WS_VISIBLE, {50, 50, 100, 90}, &tray, 4));
    ASSERT_TRUE(plain.Create(u"", WS_CHILD | WS_VISIBLE, {300, 0, 400, 100}, &frame, 5));
    target.log = &log;
    target.format = format;
    ASSERT_TRUE(target.Register(&tray));
  }
  RecordingBackend backend;
  CWnd frame, source, tray, inner, plain;
  LoggingTarget target;
  std::vector<std::string> log;
  const CLIPFORMAT format = RegisterClipboardFormat(u"DockingTrayHeader");
};

TEST(ClipboardFormatTest, OneIdPerName) {
  const CLIPFORMAT a = RegisterClipboardFormat(u"Format A"), b = RegisterClipboardFormat(u"Format B");
  EXPECT_GE(a, 0xC000u);
  EXPECT_NE(a, b);
  EXPECT_EQ(RegisterClipboardFormat(u"Format A"), a);
  EXPECT_EQ(GetClipboardFormatName(b), u"Format B");
  // An empty name registers nothing and gives 0; a predefined format has no registered name to
  // return.
  EXPECT_EQ(RegisterClipboardFormat(u""), 0u);
  EXPECT_EQ(GetClipboardFormatName(CF_UNICODETEXT), u"");
}

TEST_F(DragDropTest, TheTargetsUnderThePathGetEnterOversAndTheDrop) {
  // The frame's client origin is the screen point 100,100.
  backend.ScriptDrag({{{150, 150}, MK_LBUTTON},
                      {{210, 120}, MK_LBUTTON},
                      {{220, 130}, MK_LBUTTON | MK_SHIFT},
                      {{420, 150}, MK_LBUTTON},  // unregistered: the tray is left
                      {{260, 170}, MK_LBUTTON},  // inside the tray's child: the tray takes it
                      {{261, 171}, 0}});
  COleDataSource data;
  // The explicit length of 27 keeps the NUL and the "tail" after it; from the literal alone the
  // string would end after 22 characters.
  const std::string payload("DockingTrayHeader:1218\0tail", 27);
  data.CacheData(format, std::vector<uint8_t>(payload.begin(), payload.end()));
  EXPECT_EQ(data.DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_MOVE);
  // Screen 210,120 less the tray's origin 200,100 gives 10,20. The first point, over the source,
  // logs nothing. 260,170 arrives as 60,70 in the tray's coordinates, not as 10,20 in the child's.
  // The release point gives an over before its drop.
  EXPECT_EQ(log, (std::vector<std::string>{"enter 3 10,20 keys 1", "over 3 20,30", "leave 3", "enter 3 60,70 keys 1",
                                           "over 3 61,71",
                                           "drop 3 61,71 effect 2 bytes " + payload}));
}

TEST_F(DragDropTest, RefusedOrCancelledDragsLeaveTheTargetWithoutADrop) {
  target.answer = DROPEFFECT_COPY;  // not among the allowed effects
  backend.ScriptDrag({{{210, 120}, MK_LBUTTON}});
  COleDataSource data;
  data.CacheData(format, {1, 2});
  EXPECT_EQ(data.DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_NONE);
  target.answer = DROPEFFECT_MOVE;
  // Without a release the script just runs out, which counts as a cancel even though the target
  // agreed to the move.
  backend.ScriptDrag({{{210, 120}, MK_LBUTTON}}, /*release=*/false);
  EXPECT_EQ(data.DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_NONE);
  EXPECT_EQ(data.DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_NONE);  // no script: cancelled at once
  EXPECT_EQ(log, (std::vector<std::string>{"enter 3 10,20 keys 1", "leave 3", "enter 3 10,20 keys 1", "leave 3"}));

  target.Revoke();
  backend.ScriptDrag({{{210, 120}, MK_LBUTTON}});
  EXPECT_EQ(data.DoDragDrop(DROPEFFECT_MOVE), DROPEFFECT_NONE);
  // Still the four entries from before: a revoked target hears nothing, not even an enter.
  EXPECT_EQ(log.size(), 4u);
}

TEST_F(DragDropTest, FilesReachOnlyWindowsThatAcceptThem) {
  EXPECT_FALSE(backend.InjectFileDrop(frame.m_hWnd, {5, 5}, {u"/tmp/a.vmr"}));
  DragAcceptFiles(&frame);
  EXPECT_TRUE(backend.InjectFileDrop(frame.m_hWnd, {5, 5}, {u"/tmp/a.vmr", u"/tmp/b.vmr"}));
  DropFiles drop{{u"/tmp/a.vmr"}, {}};
  mirova_ustring path;
  // The index 0xFFFFFFFF asks for the number of files. A valid index gives the path's length
  // without a terminator, 10 here, and one past the end gives 0.
  EXPECT_EQ(DragQueryFile(&drop, 0xFFFFFFFF), 1u);
  EXPECT_EQ(DragQueryFile(&drop, 0, &path), 10u);
  EXPECT_EQ(path, u"/tmp/a.vmr");
  EXPECT_EQ(DragQueryFile(&drop, 1, &path), 0u);
}

// Remembers the files it was asked to open.
class OpeningApp : public CWinApp {
 public:
  std::vector<mirova_ustring> opened;
  CDocument* OpenDocumentFile(const mirova_ustring& path) override {
    opened.push_back(path);
    // Null stands for a document that did not open; the test still expects the second file to be
    // tried.
    return nullptr;
  }
};

TEST(FrameDropTest, FilesDroppedOnAFrameOpenInOrder) {
  RecordingBackend backend;
  OpeningApp app;
  auto* frame = new CFrameWnd;  // frames delete themselves
  ASSERT_TRUE(frame->Create(u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300}, nullptr, 0));
  DragAcceptFiles(frame);
  ASSERT_TRUE(backend.InjectFileDrop(frame->m_hWnd, {10, 10}, {u"/tmp/first.vmr", u"/tmp/second.vmr"}));
  EXPECT_EQ(app.opened, (std::vector<mirova_ustring>{u"/tmp/first.vmr", u"/tmp/second.vmr"}));
  frame->DestroyWindow();
}

TEST(DragPayloadTest, TextBecomesUtf16WithItsEndAndBack) {
  const std::vector<uint8_t> bytes = Utf8ToUnicodeTextBytes("A\xC3\xA9\xF0\x9F\x98\x80");  // A, é, a smiley
  // The smiley, U+1F600, does not fit one unit and becomes the pair D83D DE00, each stored low
  // byte first. The last two zeros are the terminator.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  EXPECT_EQ(UnicodeTextBytesToUtf8(bytes), "A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUnicodeTextBytes("\xC3"), (std::vector<uint8_t>{0, 0}));  // malformed
  // Reading stops at the first zero unit, so the "x" behind it is dropped.
  EXPECT_EQ(UnicodeTextBytesToUtf8({'h', 0, 'i', 0, 0, 0, 'x', 0}), "hi");
  EXPECT_EQ(UnicodeTextBytesToUtf8({'h', 0, 'i'}), "h");  // the odd byte is ignored
}

// A line yields a path only for a file URI with an absolute path and an empty host or localhost in
// any case. Escapes are decoded and a query or fragment is cut off. A broken escape or a NUL, raw
// or as %00, discards that line alone, and later lines are still read.
TEST(DragPayloadTest, UriListsGiveLocalPathsOnly) {
  struct Case {
    std::string list;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///home/u/a%20b.vmr\r\nfile:///tmp/c.vmr\r\n", {"/home/u/a b.vmr", "/tmp/c.vmr"}},
      {"# comment\nfile://localhost/x\nfile://LOCALHOST/y", {"/x", "/y"}},
      {"file://server/share/x\nhttp://example.com/x\nfile:relative\nfile:/abs", {"/abs"}},
      {"file:///a%2\nfile:///a%zz\nfile:///a%00b\nfile:///ok%2F", {"/ok/"}},
      {"  file:///spaced  \n\n\n", {"/spaced"}},
      {"file:///q?x=1#frag", {"/q"}},
      {"", {}},
      {std::string("file:///a\0b\nfile:///c", 21), {"/c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(LocalPathsFromUriList(c.list), c.paths) << c.list;
}

}  // namespace
}  // namespace mirova::mfc
