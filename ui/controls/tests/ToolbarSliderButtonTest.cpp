/*
 * Tests toolbar buttons that carry a slider: a plain gradient one, one for dates and one for
 * times. The buttons keep their settings as fields, so these can be made, copied and stored
 * without any window; a slider control is created from them once the button sits on a bar. The
 * archive tests compare stored bytes with a layout packed by Python and then load damaged data.
 * The fixture tests place buttons on a real bar object and follow the settings into the slider,
 * through copying, a change of bar and a stored toolbar.
 */
#include "ui/controls/toolbar_slider_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/TestSupport.h"
#include "ui/framework/recording_backend.h"

namespace mirova::controls {
namespace {

using mfc::CArchive;
using mfc::CArchiveException;
using mfc::CMemFile;
using mfc::CRect;

// The Python script below writes the same three values as literals, so both have to change
// together.
constexpr uint32_t kPlain = 0x8001, kDate = 0x8002, kTime = 0x8003;

std::string Store(mfc::CObject& object) {
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    object.Serialize(archive);
    // Closing flushes the archive, so the length read below covers everything written.
    archive.Close();
  }
  const size_t size = static_cast<size_t>(file.GetLength());
  // Built with an explicit size, because the data contains zero bytes.
  return std::string(reinterpret_cast<const char*>(file.GetBuffer()), size);
}

// Loads the bytes into the object; answers the archive exception's cause, or 0.
int Load(mfc::CObject& object, std::string bytes) {
  // The file works directly on the string's memory and needs it writable, hence the parameter by
  // value. The string must stay alive until the archive is done.
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  CArchive archive(&file, CArchive::load);
  try {
    object.Serialize(archive);
  } catch (mfc::CException* exception) {
    auto* archiveError = dynamic_cast<CArchiveException*>(exception);
    // An exception of another kind answers -1, so it cannot pass for success or for an archive
    // cause.
    const int cause = archiveError != nullptr ? archiveError->m_cause : -1;
    // These exceptions are thrown as pointers, and whoever catches one has to delete it.
    exception->Delete();
    // Ends the archive without the normal close, which could throw again after the failed read.
    archive.Abort();
    return cause;
  }
  archive.Close();
  return 0;
}

// Sets the channel and end colours but not the start colour, so that the stored form has both set
// and unset colour flags. The id is always kPlain; callers with another button change it
// afterwards. The values are repeated in the Python script.
void FillGradient(CToolBarGradientSliderButton& button) {
  button.m_nID = kPlain;
  button.m_strText = u"Grad";
  button.SetCtrlInfo(501, CRect(1, -2, 300, 18), 0x50000000);
  button.SetRange(360, 1200);
  button.SetPos(720);
  button.SetChannelColor(0x00FF00);
  button.SetEndColor(0xABCDEF);
  button.SetColorStops({0xFFFFFF, 0x123456});
}

// The stored forms as the bytes say, written independently with struct.
const char* const kPackings = R"(
import struct
def text(s):
    units = s.encode('utf-16-le')
    return b'\xff\xfe\xff' + bytes([len(units) // 2]) + units
def button(id):
    return struct.pack('<IIi', id, 0, -1) + text('Grad') + b'\x01'
def gradient(id):
    b = button(id) + struct.pack('<I4iIiii', 501, 1, -2, 300, 18, 0x50000000, 360, 1200, 720)
    for flag, colour in ((1, 0x00FF00), (0, 0), (1, 0xABCDEF), (0, 0)):
        b += struct.pack('<BI', flag, colour)
    return b + struct.pack('<III', 2, 0xFFFFFF, 0x123456)
print(gradient(0x8001).hex())
print((gradient(0x8002) + text('J,F,M') + text('\u00c4rial') + struct.pack('<iiB', 365, 172, 0)).hex())
print((gradient(0x8003) + text('6:00') + text('Noon') + text('20:00') + text('Mittag')).hex())
)";

TEST(ToolbarSliderButtonArchive, StoredFormsMatchTheFieldTableAndReadBack) {
  CToolBarGradientSliderButton plain;
  FillGradient(plain);
  CToolBarDateSliderButton date;
  FillGradient(date);
  date.m_nID = kDate;
  // The letter outside ASCII shows that text is stored as UTF-16: the length byte counts 5 units,
  // which take 10 bytes.
  date.SetFontAndLabels(u"\u00c4rial", u"J,F,M");
  date.SetDateInfo(365, 172, false);
  CToolBarTimeSliderButton time;
  FillGradient(time);
  time.m_nID = kTime;
  time.SetLeftLabel(u"6:00");
  time.SetMiddleLabel(u"Noon");
  time.SetRightLabel(u"20:00");
  time.SetNoonLabel(u"Mittag");

  // One line for each button, in the order plain, date, time.
  const auto expected = mirova::testing::HexLines(mirova::testing::RunPython(kPackings));
  ASSERT_EQ(expected.size(), 3u) << "python3 did not run";
  EXPECT_EQ(Store(plain), expected[0]);
  EXPECT_EQ(Store(date), expected[1]);
  EXPECT_EQ(Store(time), expected[2]);

  CToolBarDateSliderButton dateBack;
  // Stops left from before must be replaced, not appended to, or five would be found.
  dateBack.m_colorStops = {1, 2, 3};
  ASSERT_EQ(Load(dateBack, expected[1]), 0);
  EXPECT_EQ(dateBack.m_colorStops, (std::vector<COLORREF>{0xFFFFFF, 0x123456})) << "stops are cleared first";
  EXPECT_EQ(dateBack.m_rectCtrl, CRect(1, -2, 300, 18));
  EXPECT_EQ(dateBack.m_nRangeMin, 360);
  EXPECT_EQ(dateBack.m_nPos, 720);
  EXPECT_TRUE(dateBack.m_bEndColor);
  EXPECT_FALSE(dateBack.m_bStartColor);
  EXPECT_EQ(dateBack.m_strFontName, u"\u00c4rial");
  EXPECT_EQ(dateBack.m_nDay, 172);
  EXPECT_FALSE(dateBack.m_bNorthernHemisphere);
  // Storing once more covers the fields that are not checked one by one above.
  EXPECT_EQ(Store(dateBack), expected[1]);
  CToolBarTimeSliderButton timeBack;
  ASSERT_EQ(Load(timeBack, expected[2]), 0);
  EXPECT_EQ(Store(timeBack), expected[2]);
  EXPECT_EQ(timeBack.m_strNoonLabel, u"Mittag");

  // Texts stored as single bytes read too.
  std::string narrow = expected[2].substr(0, expected[2].size() - (3 + 1 + 8) - (3 + 1 + 8) - (3 + 1 + 10) - (3 + 1 + 12));
  // The four wide texts cut off above take 3 marker bytes, 1 length byte and 2 bytes for each
  // character, 12 for "6:00". The narrow form put in their place is a length byte and the
  // characters, 5 for "6:00".
  for (const std::string text : {"6:00", "Noon", "20:00", "Mittag"}) narrow += static_cast<char>(text.size()) + text;
  CToolBarTimeSliderButton fromNarrow;
  ASSERT_EQ(Load(fromNarrow, narrow), 0);
  EXPECT_EQ(fromNarrow.m_strLeftLabel, u"6:00");
  EXPECT_EQ(fromNarrow.m_strNoonLabel, u"Mittag");
}

TEST(ToolbarSliderButtonArchive, DataEndingEarlyOrACountBeyondTheDataRaisesEndOfFile) {
  CToolBarTimeSliderButton time;
  FillGradient(time);
  time.SetLeftLabel(u"6:00");
  time.SetNoonLabel(u"Noon");
  const std::string whole = Store(time);
  // Tries every shorter length, from no data at all to one byte missing, so each field is cut at
  // its start and inside. Each must end in the same archive cause.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    CToolBarTimeSliderButton loaded;
    EXPECT_EQ(Load(loaded, whole.substr(0, cut)), CArchiveException::endOfFile) << "cut at " << cut;
  }
  // Everything up to the stop count, then a count of 2^31 and nothing behind it.
  CToolBarGradientSliderButton plain;
  FillGradient(plain);
  const std::string stored = Store(plain);
  // The last 12 bytes are the stop count and two stops of 4 bytes. The new count is little-endian,
  // 0x80000000, and its length is given explicitly because a plain literal would end at the first
  // zero byte.
  std::string huge = stored.substr(0, stored.size() - 12) + std::string("\0\0\0\x80", 4);
  CToolBarGradientSliderButton loaded;
  EXPECT_EQ(Load(loaded, huge), CArchiveException::endOfFile);
  // The count must not be believed before the data is there: no stops are left behind.
  EXPECT_TRUE(loaded.m_colorStops.empty());
}

// Provides a visible bar with three ordinary buttons, which the tests swap for slider buttons. The
// backend comes first among the members and so outlives both windows.
class ToolbarSliderButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mfc::CMFCToolBar::ResetShared();
    ASSERT_TRUE(frame_.CreateEx(0, u"", mfc::WS_OVERLAPPEDWINDOW | mfc::WS_VISIBLE, CRect(0, 0, 600, 300), nullptr, 0));
    ASSERT_TRUE(bar_.CreateEx(&frame_, mfc::TBSTYLE_FLAT, mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::CBRS_TOP,
                              CRect(1, 1, 1, 1), 100));
    // The order fixes the indexes used later: kDate is button 1 and kTime button 2.
    const uint32_t ids[] = {kPlain, kDate, kTime};
    ASSERT_TRUE(bar_.SetButtons(ids, 3));
  }
  void TearDown() override { mfc::CMFCToolBar::ResetShared(); }

  mfc::RecordingBackend backend_;
  mfc::CWnd frame_;
  mfc::CMFCToolBar bar_;
};

TEST_F(ToolbarSliderButtonTest, SettingsMadeBeforePlacementReachTheSliderInOrder) {
  CToolBarDateSliderButton date(kDate);
  // Constructing the button with an id is enough to protect the command; no bar is involved yet.
  EXPECT_TRUE(mfc::CMFCToolBar::IsCommandProtected(kDate));
  date.SetCtrlInfo(kDate, CRect(0, 0, 150, 20), mfc::WS_CHILD | mfc::WS_VISIBLE);
  // The channel colour sets both ends of the gradient and the start colour then changes one.
  // Applied the other way round, the start would be red as well.
  date.SetChannelColor(0x0000FF);
  date.SetStartColor(0x00FF00);
  // Deliberately different from the date settings below, which replace them: the range becomes 1
  // to 365 and the position 100.
  date.SetRange(0, 10);
  date.SetPos(5);
  date.SetFontAndLabels(u"", u"J,F,M,A,M,J,J,A,S,O,N,D");
  date.SetDateInfo(365, 100, true);
  EXPECT_EQ(date.GetSlider(), nullptr) << "only stored before the button is on a bar";
  EXPECT_EQ(date.GetPos(), 0);
  // The result counts the replaced buttons and is no index; the time button at index 2 also gives
  // 1.
  ASSERT_EQ(bar_.ReplaceButton(kDate, date), 1);

  // The cast shows that the bar holds a button of the same class, so the virtual set-up of the
  // date slider applies.
  auto* placed = mfc::DynamicDowncast<CToolBarDateSliderButton>(bar_.GetButton(1));
  ASSERT_NE(placed, nullptr);
  CDateSliderCtrl* slider = placed->GetDateSlider();
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(slider->m_hWnd, nullptr);
  EXPECT_EQ(slider->GetParent(), &bar_);
  EXPECT_EQ(slider->GetStartColor(), 0x00FF00u) << "the start colour after the channel colour";
  EXPECT_EQ(slider->GetEndColor(), 0x0000FFu);
  EXPECT_TRUE(slider->m_bToolBarStyle);
  EXPECT_EQ(slider->m_strLabels, u"J,F,M,A,M,J,J,A,S,O,N,D");
  EXPECT_EQ(placed->GetRangeMin(), 1) << "the date range comes from SetDateInfo";
  EXPECT_EQ(placed->GetRangeMax(), 365);
  EXPECT_EQ(placed->GetPos(), 100);
  EXPECT_TRUE(slider->IsWindowEnabled());
  EXPECT_EQ(slider->GetStyle() & (mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS | mfc::WS_TABSTOP),
            mfc::TBS_ENABLESELRANGE | mfc::TBS_NOTICKS | mfc::WS_TABSTOP);

  // Six buttons wide, one high; the slider takes the button's place less 2 pixels.
  const CRect button = placed->Rect();
  // The plain button before it takes 23 pixels from x = 1, so this one starts at 24 and ends at 24
  // + 138 = 162.
  EXPECT_EQ(button, CRect(24, 1, 24 + 6 * 23, 23));
  CRect window;
  slider->GetWindowRect(&window);
  // GetWindowRect answers screen coordinates, while the button's rectangle is relative to the bar.
  bar_.ScreenToClient(&window);
  EXPECT_EQ(window, CRect(button.left, button.top, button.right - 2, button.bottom));

  // Being told of the same bar again must not destroy and recreate the slider, which would leave
  // the pointer held here dangling.
  placed->OnChangeParentWnd(&bar_);
  EXPECT_EQ(placed->GetDateSlider(), slider) << "the same bar keeps the slider";

  CToolBarDateSliderButton copy;
  // Copies the settings but not the control, since two buttons must not own one window.
  copy.CopyFrom(*placed);
  EXPECT_EQ(copy.GetSlider(), nullptr) << "a copy starts without a slider";
  EXPECT_EQ(copy.m_nDays, 365);
  EXPECT_EQ(copy.m_colorStops, placed->m_colorStops);

  mfc::CMFCToolBar other;
  ASSERT_TRUE(other.CreateEx(&frame_, mfc::TBSTYLE_FLAT, mfc::WS_CHILD | mfc::CBRS_TOP, CRect(1, 1, 1, 1), 101));
  // The second bar gets a slider of its own, made from the copied settings, the position of 100
  // included.
  copy.OnChangeParentWnd(&other);
  ASSERT_NE(copy.GetDateSlider(), nullptr);
  EXPECT_EQ(copy.GetDateSlider()->GetParent(), &other);
  EXPECT_EQ(copy.GetPos(), 100);
  copy.OnChangeParentWnd(nullptr);
  EXPECT_EQ(copy.GetSlider(), nullptr) << "leaving the bar ends the slider";
}

TEST_F(ToolbarSliderButtonTest, TimeLabelsStyleAndEnabledStateFollowTheButton) {
  CToolBarTimeSliderButton time(kTime);
  time.SetCtrlInfo(kTime, CRect(0, 0, 150, 20), mfc::WS_CHILD | mfc::WS_VISIBLE);
  time.SetLeftLabel(u"6:00");
  time.SetRightLabel(u"20:00");
  // No middle label is set here, so the text the slider shows in the middle can only come from the
  // noon label.
  time.SetNoonLabel(u"12:00");
  time.SetRange(360, 1200);
  time.SetPos(720);
  // Set while there is no slider, so the state has to be applied when the slider is created.
  time.SetStyle(mfc::TBBS_DISABLED);
  ASSERT_EQ(bar_.ReplaceButton(kTime, time), 1);
  auto* placed = mfc::DynamicDowncast<CToolBarTimeSliderButton>(bar_.GetButton(2));
  ASSERT_NE(placed, nullptr);
  CTimeSliderCtrl* slider = placed->GetTimeSlider();
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->m_strLeftLabel, u"6:00");
  EXPECT_EQ(slider->m_strMiddleLabel, u"12:00") << "the noon label through the set-up";
  EXPECT_EQ(slider->m_strRightLabel, u"20:00");
  EXPECT_EQ(placed->GetRangeMin(), 360);
  EXPECT_EQ(placed->GetPos(), 720);
  EXPECT_FALSE(slider->IsWindowEnabled()) << "a disabled button's slider starts disabled";
  // From here on a style change has to reach the existing slider at once.
  placed->SetStyle(0);
  EXPECT_TRUE(slider->IsWindowEnabled());
  placed->EnableWindow(false);
  EXPECT_FALSE(slider->IsWindowEnabled());
  EXPECT_TRUE(placed->IsOwnerOf(slider->m_hWnd));
  EXPECT_FALSE(placed->IsOwnerOf(bar_.m_hWnd));
  EXPECT_FALSE(placed->HaveHotBorder()) << "a visible slider has no hot border";
  // Clears the texts in the control only; the button's own copies are what would be stored or used
  // for a new slider.
  placed->ClearLabels();
  EXPECT_TRUE(slider->m_strLeftLabel.empty());
  EXPECT_EQ(placed->m_strLeftLabel, u"6:00") << "the button keeps its texts";
}

TEST_F(ToolbarSliderButtonTest, ToolbarStateRecreatesTheButtonsByClassAndTheirSliders) {
  CToolBarDateSliderButton date(kDate);
  date.SetCtrlInfo(kDate, CRect(0, 0, 150, 20), mfc::WS_CHILD | mfc::WS_VISIBLE);
  // A leap year's length and a day other than those in the earlier tests, so default values cannot
  // pass as loaded ones.
  date.SetDateInfo(366, 60, true);
  bar_.ReplaceButton(kDate, date);
  CMemFile file;
  {
    CArchive archive(&file, CArchive::store);
    bar_.Serialize(archive);
    archive.Close();
  }
  // Back to the start, as the position is at the end after storing.
  file.Seek(0, mfc::CFile::begin);
  mfc::CMFCToolBar restored;
  // Gets no buttons of its own, so the three counted below come from the archive.
  ASSERT_TRUE(restored.CreateEx(&frame_, mfc::TBSTYLE_FLAT, mfc::WS_CHILD | mfc::CBRS_TOP, CRect(1, 1, 1, 1), 102));
  {
    CArchive archive(&file, CArchive::load);
    restored.Serialize(archive);
  }
  ASSERT_EQ(restored.GetCount(), 3);
  // The class must survive storing: a plain toolbar button at this place would have no slider
  // settings.
  auto* back = mfc::DynamicDowncast<CToolBarDateSliderButton>(restored.GetButton(1));
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetDateSlider(), nullptr);
  // The slider is a new window on the restored bar, not the one that belongs to the original.
  EXPECT_EQ(back->GetDateSlider()->GetParent(), &restored);
  EXPECT_EQ(back->GetRangeMax(), 366);
  EXPECT_EQ(back->GetPos(), 60);
}

}  // namespace
}  // namespace mirova::controls
