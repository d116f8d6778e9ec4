/*
 * Checks the routes a window placement can take: a binary archive, keys in a profile section, and
 * a window restored from or saved to that profile. Sample() supplies a record with known numbers
 * and Bytes() gives a record's archive form, so results are compared with fixed values. The
 * RestoreWindowTest cases use a recording backend and a fake screen, and read the backend's log to
 * see what reached the window. The last two tests need a real display and skip without one. The
 * screen and the window backend are global settings, so a test that replaces them puts the old
 * ones back.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/system_info.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"
#include "ui/controls/screen.h"
#include "ui/controls/window_placement_record.h"
#include "ui/framework/messages.h"
#include "ui/framework/profile_store.h"
#include "ui/framework/recording_backend.h"
#include "ui/framework/wnd.h"
#include "GtkStart.h"

namespace mirova::controls {
namespace {

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::CMemFile;
using utils::mirova_ustring;

const mirova_ustring kSection(u"MainFrame");

// Apart from the -32000 pair the coordinates all differ, so swapped fields show up in a
// comparison. The normal rectangle is left, top, right, bottom, which makes it 1200 wide and 800
// high.
WindowPlacementRecord Sample(mfc::ProfileStore* profile = nullptr) {
  WindowPlacementRecord record(profile);
  record.placement.flags = 2;
  record.placement.showCmd = mfc::SW_SHOWMAXIMIZED;
  record.placement.ptMinPosition = {-32000, -32000};
  record.placement.ptMaxPosition = {-8, -1};
  record.placement.rcNormalPosition = {100, 50, 1300, 850};
  return record;
}

// Close() flushes what the archive still buffers into the file, so it has to come before the
// buffer and length are read. The string copies the bytes because the file ends with this
// function.
std::string Bytes(const WindowPlacementRecord& record) {
  CMemFile file;
  CArchive archive(&file, CArchive::store);
  record.Write(archive);
  archive.Close();
  return std::string(reinterpret_cast<const char*>(file.GetBuffer()), static_cast<size_t>(file.GetLength()));
}

TEST(WindowPlacementRecordTest, ArchiveFormIsElevenLittleEndianIntegers) {
  const WindowPlacementRecord record = Sample();
  const std::string bytes = Bytes(record);
  // Python packs the expected bytes independently of the code under test: eleven 4-byte integers
  // make 44 bytes, and the first integer holds that same number. Flags come before the show
  // command, then the minimum, maximum and normal positions.
  const auto packed = mirova::testing::HexLines(mirova::testing::RunPython(
      "import struct\n"
      "print(struct.pack('<11i', 44, 2, 3, -32000, -32000, -8, -1, 100, 50, 1300, 850).hex())\n"));
  // A skip returns from the test, so the reading half below is skipped without Python too.
  if (packed.empty()) GTEST_SKIP() << "needs Python";
  EXPECT_EQ(bytes, packed[0]);

  WindowPlacementRecord back;
  std::string copy = bytes;
  // The file works on the string's own memory, so the string is a writable copy and is declared
  // first to outlive it.
  CMemFile file(reinterpret_cast<uint8_t*>(copy.data()), copy.size(), 0);
  CArchive archive(&file, CArchive::load);
  back.Read(archive);
  // Writing the loaded record again compares its whole archive form at once, including fields the
  // rectangle check leaves out.
  EXPECT_EQ(Bytes(back), bytes);
  EXPECT_EQ(back.placement.rcNormalPosition, record.placement.rcNormalPosition);
}

TEST(WindowPlacementRecordTest, WrongDirectionsAndShortReadsThrowTheirCause) {
  const std::string whole = Bytes(Sample());
  // The bytes column is how much of the 44-byte record the file holds. A cut at 20 ends after five
  // whole integers and one at 43 ends inside the last integer; both must report the end of the
  // file.
  struct Case {
    const char* what;
    uint32_t mode;
    bool read;
    size_t bytes;
    int32_t cause;
  } const cases[] = {
      {"read from a storing archive", CArchive::store, true, 0, CArchiveException::writeOnly},
      {"write to a loading archive", CArchive::load, false, 44, CArchiveException::readOnly},
      {"write to an empty loading archive", CArchive::load, false, 0, CArchiveException::readOnly},
      {"nothing to read", CArchive::load, true, 0, CArchiveException::endOfFile},
      {"cut at 20 bytes", CArchive::load, true, 20, CArchiveException::endOfFile},
      {"cut at 43 bytes", CArchive::load, true, 43, CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    std::string data = whole.substr(0, c.bytes);
    CMemFile file;
    // In the storing case nothing is attached, so the file uses memory of its own. The attached
    // string is declared before the file that points into it.
    if (c.mode == CArchive::load) file.Attach(reinterpret_cast<uint8_t*>(data.data()), data.size(), 0);
    CArchive archive(&file, c.mode);
    WindowPlacementRecord record = Sample();
    const int32_t cause = mirova::testing::ThrownCause<CArchiveException>([&] {
      if (c.read) record.Read(archive);
      else record.Write(archive);
    });
    EXPECT_EQ(cause, c.cause) << c.what;
    EXPECT_EQ(record.placement.rcNormalPosition, Sample().placement.rcNormalPosition) << c.what;
    // Abort() ends the archive without throwing, where Close() would flush it first.
    archive.Abort();
  }
}

TEST(WindowPlacementRecordTest, ProfileKeysUnderTheSection) {
  mfc::ProfileStore profile;
  Sample(&profile).SaveToProfile(kSection);
  const std::string text = profile.ToData();
  // The added line feed makes a match run to the end of its line; without it wp.left=100 would
  // also be found in wp.left=1000.
  for (const char* line : {"[MainFrame]", "wp.showCmd=3", "wp.flags=2", "wp.ptMinPosition.x=-32000",
                           "wp.ptMinPosition.y=-32000", "wp.ptMaxPosition.x=-8", "wp.ptMaxPosition.y=-1", "wp.left=100",
                           "wp.right=1300", "wp.top=50", "wp.bottom=850"})
    EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line << " in\n" << text;

  // A missing value leaves the field as it was.
  mfc::ProfileStore partial;
  // Only the left side is stored, so loading gives 7 there and leaves 50, 1300, 850 and the show
  // command from Sample().
  partial.WriteInt(kSection, mirova_ustring(u"wp.left"), 7);
  WindowPlacementRecord record = Sample(&partial);
  record.LoadFromProfile(kSection);
  EXPECT_EQ(record.placement.rcNormalPosition, (mfc::CRect{7, 50, 1300, 850}));
  EXPECT_EQ(record.placement.showCmd, static_cast<uint32_t>(mfc::SW_SHOWMAXIMIZED));
}

// Gives a test a created window on a fake screen. Members are destroyed in reverse order, so the
// window and the profile go before the screen and the backend declared above them.
class RestoreWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = SetScreen(&screen_);
    // A failed assertion here keeps the test body from running, but TearDown() still runs and puts
    // the previous screen back.
    ASSERT_TRUE(window_.CreateEx(0, mirova_ustring(u"Main"), mfc::WS_OVERLAPPED, {0, 0, 200, 100}, nullptr, 0));
    // Drops whatever creating the window logged, so that an empty log later means the restore did
    // nothing to it.
    backend_.ClearLog();
  }
  void TearDown() override {
    window_.DestroyWindow();
    SetScreen(previous_);
  }
  // The number that stands for this window in the backend's log, as text for building an expected
  // entry.
  std::string Number() const { return std::to_string(mfc::RecordingBackend::Number(window_.GetSafeHwnd())); }

  mfc::RecordingBackend backend_;
  FakeScreen screen_;
  IScreen* previous_ = nullptr;
  mfc::ProfileStore profile_;
  mfc::CWnd window_;
};

TEST_F(RestoreWindowTest, NothingStoredIsNotRestored) {
  WindowPlacementRecord record(&profile_);
  EXPECT_FALSE(record.RestoreWindow(kSection, window_));
  EXPECT_TRUE(backend_.Log().empty());
}

TEST_F(RestoreWindowTest, ARectangleOffTheScreenIsNotRestored) {
  // Stored on a second monitor to the right, which is gone now.
  WindowPlacementRecord stored = Sample(&profile_);
  // It starts at x 2000, to the right of column 1919, which the cases below count as still on the
  // screen.
  stored.placement.rcNormalPosition = {2000, 100, 2600, 500};
  stored.SaveToProfile(kSection);
  // A fresh record has an empty rectangle, so stored values left behind by the refused restore
  // would be noticed.
  WindowPlacementRecord record(&profile_);
  EXPECT_FALSE(record.RestoreWindow(kSection, window_));
  EXPECT_TRUE(backend_.Log().empty());
  EXPECT_EQ(record.placement.rcNormalPosition, mfc::CRect{}) << "a refused record keeps its own values";

  // Reaching one pixel into the screen is enough; a window larger than the screen covers it.
  for (const mfc::CRect normal : {mfc::CRect{1919, 1079, 2600, 1500}, mfc::CRect{-30000, -30000, 30000, 30000}}) {
    // The first rectangle has its top left corner at (1919, 1079) and shares just that pixel with
    // the screen. The second has no corner on the screen but contains it.
    stored.placement.rcNormalPosition = normal;
    stored.SaveToProfile(kSection);
    EXPECT_TRUE(record.RestoreWindow(kSection, window_));
  }
  // Sides beyond X's 16-bit coordinates are no window's, even where the
  // rest would meet the screen: the rectangle is refused whole.
  for (const mfc::CRect normal : {mfc::CRect{INT32_MAX, 0, INT32_MIN, 500}, mfc::CRect{INT32_MIN, 0, INT32_MAX, 500},
                                  mfc::CRect{0, -2, 100, INT32_MAX}, mfc::CRect{-1000000000, 0, 1000000000, 500},
                                  mfc::CRect{1000, 100, 40000, 500}}) {
    // In the first, second and third cases the width or height does not even fit in 32 bits, so a
    // size worked out by plain subtraction would overflow. The fourth is 2000000000 wide, which
    // fits, but its sides are far beyond 32767. In the last one only the right side, 40000, is too
    // large.
    stored.placement.rcNormalPosition = normal;
    stored.SaveToProfile(kSection);
    EXPECT_FALSE(record.RestoreWindow(kSection, window_)) << "inverted, or beyond any screen's coordinates";
  }
}

TEST_F(RestoreWindowTest, MaximisedStaysMaximisedAndMinimisedComesBackNormal) {
  struct Case {
    int stored;
    int shown;
  } const cases[] = {{mfc::SW_SHOWMAXIMIZED, mfc::SW_SHOWMAXIMIZED},
                     {mfc::SW_SHOWMINIMIZED, mfc::SW_SHOWNORMAL},
                     {mfc::SW_HIDE, mfc::SW_SHOWNORMAL}};
  // The show command decides how the window comes back; the rectangle is the same in the three
  // rounds.
  for (const Case& c : cases) {
    WindowPlacementRecord stored = Sample(&profile_);
    stored.placement.showCmd = static_cast<uint32_t>(c.stored);
    stored.SaveToProfile(kSection);
    // The minimised and hidden rounds expect the same log entry, so an entry left from an earlier
    // round could hide a missing one.
    backend_.ClearLog();
    WindowPlacementRecord record(&profile_);
    ASSERT_TRUE(record.RestoreWindow(kSection, window_)) << c.stored;
    EXPECT_EQ(record.placement.showCmd, static_cast<uint32_t>(c.shown));
    // The maximised round expects the normal rectangle here as well, because that is the place the
    // window returns to when it is no longer maximised.
    EXPECT_EQ(backend_.Find(window_.GetSafeHwnd())->rect, (mfc::CRect{100, 50, 1300, 850}));
    const std::vector<std::string>& log = backend_.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "show " + Number() + " " + std::to_string(c.shown)), log.end())
        << c.stored;
  }
}

TEST_F(RestoreWindowTest, SaveWindowWritesTheWindowsPlacement) {
  window_.MoveWindow({10, 20, 410, 320});
  window_.ShowWindow(mfc::SW_SHOW);
  WindowPlacementRecord record(&profile_);
  record.SaveWindow(kSection, window_);
  // A second record reads the values back, so they must have gone through the profile. SW_SHOW
  // went in, and the saved state is the plain SW_SHOWNORMAL.
  WindowPlacementRecord back(&profile_);
  back.LoadFromProfile(kSection);
  EXPECT_EQ(back.placement.rcNormalPosition, (mfc::CRect{10, 20, 410, 320}));
  EXPECT_EQ(back.placement.showCmd, static_cast<uint32_t>(mfc::SW_SHOWNORMAL));
}

// Without a window manager the display neither maximises nor iconifies, so
// this shows what it can: the rectangle, and a minimised record shown normal.
TEST(WindowPlacementRecordGtkTest, StoredMinimisedComesBackNormalAtItsRectangle) {
  mirova::gtk::GtkBackend* backend = testing::GtkStart();
  if (backend == nullptr) GTEST_SKIP() << "needs an X display";
  // Both replaced globals are kept and put back at the end, after the window made under them is
  // destroyed.
  mfc::IWindowBackend* previousBackend = mfc::AfxSetWindowBackend(backend);
  FakeScreen screen;
  IScreen* previousScreen = SetScreen(&screen);
  mfc::ProfileStore profile;
  WindowPlacementRecord stored(&profile);
  stored.placement.showCmd = mfc::SW_SHOWMINIMIZED;
  stored.placement.rcNormalPosition = {100, 80, 500, 380};
  stored.SaveToProfile(kSection);

  mfc::CWnd window;
  ASSERT_TRUE(window.CreateEx(0, mirova_ustring(u"Placement"), mfc::WS_OVERLAPPED, {0, 0, 200, 100}, nullptr, 0));
  WindowPlacementRecord record(&profile);
  EXPECT_TRUE(record.RestoreWindow(kSection, window));
  mfc::WINDOWPLACEMENT shown;
  // A real display applies moves and shows some time after the request, so this condition is
  // polled. The fields of shown are compared only once GetWindowPlacement() has succeeded.
  const auto placed = [&] {
    return window.GetWindowPlacement(&shown) && shown.rcNormalPosition == mfc::CRect{100, 80, 500, 380} &&
           shown.showCmd == static_cast<uint32_t>(mfc::SW_SHOWNORMAL);
  };
  // gtk_main_iteration_do(TRUE) blocks until something happens. This timer wakes it about every 10
  // ms, so 2000 rounds end after roughly 20 seconds even if the window does not reach its place.
  const guint wake = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  for (int i = 0; i < 2000 && !placed(); ++i) gtk_main_iteration_do(TRUE);
  // The callback asks to continue, so the timer would go on firing in later tests if it were not
  // removed.
  g_source_remove(wake);
  EXPECT_TRUE(placed()) << shown.showCmd;

  // Saving under another section keeps these values apart from the ones stored above. The default
  // of 0 differs from both expected numbers, so a missing key fails the check.
  record.SaveWindow(mirova_ustring(u"Saved"), window);
  EXPECT_EQ(profile.GetInt(mirova_ustring(u"Saved"), mirova_ustring(u"wp.right"), 0), 500);
  EXPECT_EQ(profile.GetInt(mirova_ustring(u"Saved"), mirova_ustring(u"wp.showCmd"), 0), mfc::SW_SHOWNORMAL);
  window.DestroyWindow();
  SetScreen(previousScreen);
  mfc::AfxSetWindowBackend(previousBackend);
}

TEST(WindowPlacementRecordGtkTest, TheDisplaysScreenAgreesWithTheSystemsSize) {
  // No fake screen is set in this test, so GetScreen() is compared with the size the system
  // reports.
  if (testing::GtkStart() == nullptr) GTEST_SKIP() << "needs an X display";
  int width = 0, height = 0;
  utils::GetVirtualScreenSize(width, height);
  const mfc::CRect screen = GetScreen().GetVirtualScreenRect();
  EXPECT_EQ(screen.Size(), (mfc::CSize{width, height}));
  // Two sizes of zero would agree with each other, so the width is checked on its own as well.
  EXPECT_GT(width, 0);
  EXPECT_EQ(GetScreen().GetMonitorCount(), static_cast<int>(GetScreen().GetMonitorRects().size()));
}

}  // namespace
}  // namespace mirova::controls
