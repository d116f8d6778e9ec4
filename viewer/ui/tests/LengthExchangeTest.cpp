/*
 * Runs the length exchange inside a modal dialog whose user is scripted. The dialog shows its
 * value in inches as formatted text, the script types and presses a button, and OK reads the text
 * back into the value. Scripts are used in the order they are queued and must be there before
 * DoModal. The tests cover the formats, the limit on the text read, refused input and the settings
 * of the active model.
 */
#include "viewer/ui/length_exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "common/utils/length_formatter.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/options_manager.h"
#include "ui/framework/controls.h"
#include "ui/framework/dialog.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/recording_backend.h"

namespace mirova::viewer {
namespace {

using utils::LengthFormatter;
using utils::mirova_ustring;

constexpr uint32_t kLengthTemplate = 9165;
constexpr uint32_t kLengthEdit = 10;

// Registered while static objects are set up, so the template can be found by its id before the
// first test runs.
const mfc::DialogTemplateRegistration lengthDialog(mfc::DialogTemplate{
    kLengthTemplate,
    u"Length",
    u"Sans",
    8,
    {120, 40},
    {{kLengthEdit, mfc::ControlKind::kEdit, u"", mfc::WS_VISIBLE | mfc::WS_TABSTOP, {5, 5, 110, 17}}}});

class LengthDialog : public mfc::CDialog {
 public:
  LengthDialog(int32_t format, int32_t precision, int32_t unit)
      : mfc::CDialog(kLengthTemplate), format_(format), precision_(precision), unit_(unit) {}
  // The same call serves both ways: the exchange object decides whether the value fills the edit
  // box or the text is read back.
  void DoDataExchange(mfc::CDataExchange* dx) override { DDX_Length(dx, kLengthEdit, inches, format_, precision_, unit_); }
  double inches = 0;

 private:
  int32_t format_, precision_, unit_;
};

// A new backend for each test, so recorded dialogs and message boxes start out empty.
struct LengthExchangeTest : ::testing::Test {
  mfc::RecordingBackend backend;
};

TEST_F(LengthExchangeTest, LengthsRoundTripThroughTheEditBox) {
  // The value is kept in inches whatever unit is shown. 30 appears as 2' 6", and 3' 4" reads as 3
  // * 12 + 4 = 40. In millimeters, 2 appears as 2 * 25.4 = 50.8, and a typed 25.4 without a unit
  // counts as millimeters and reads as 1.
  const struct {
    int32_t format, precision, unit;
    double inches;
    const char16_t* shown;
    const char16_t* typed;
    double read;
  } cases[] = {
      {LengthFormatter::kDecimal, 2, LengthFormatter::kInches, 12.5, u"12.50\"", u"3.25", 3.25},
      {LengthFormatter::kArchitectural, 4, LengthFormatter::kInches, 30, u"2' 6\"", u"3' 4\"", 40},
      {LengthFormatter::kDecimal, 1, LengthFormatter::kMillimeters, 2, u"50.8 mm", u"25.4", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(mirova_ustring(c.shown).ToUtf8());
    backend.ScriptDialog(kLengthTemplate, {mfc::RecordingBackend::ControlAction::Text(kLengthEdit, c.typed)},
                         mfc::IDOK);
    LengthDialog dialog(c.format, c.precision, c.unit);
    dialog.inches = c.inches;
    EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
    // This is the text the dialog put up from the value, before the script typed over it.
    EXPECT_EQ(backend.Dialogs().back().shownTexts.at(kLengthEdit), c.shown);
    EXPECT_NEAR(dialog.inches, c.read, 1e-9);
  }
  EXPECT_TRUE(backend.MessageBoxes().empty());
}

// The zeros fill up the length without changing the number, so the result tells where reading
// stopped: 12 when cut after 48 characters, 125 otherwise.
TEST_F(LengthExchangeTest, OnlyTheFirst48CharactersAreRead) {
  // 46 zeros and "12" are 48 characters: the "5" after them is not read.
  const mirova_ustring typed(std::string(46, '0') + "125");
  backend.ScriptDialog(kLengthTemplate, {mfc::RecordingBackend::ControlAction::Text(kLengthEdit, typed)}, mfc::IDOK);
  LengthDialog dialog(LengthFormatter::kDecimal, 2, LengthFormatter::kInches);
  EXPECT_EQ(dialog.DoModal(), mfc::IDOK);
  EXPECT_DOUBLE_EQ(dialog.inches, 12);
}

TEST_F(LengthExchangeTest, TextThatIsNoLengthTellsTheUserAndKeepsTheDialogAndTheValue) {
  // Nothing at all, no number, and a number too large for a double are refused alike.
  for (const char16_t* typed : {u"", u"abc", u"1e999"}) {
    SCOPED_TRACE(mirova_ustring(typed).ToUtf8());
    backend.ScriptDialog(kLengthTemplate, {mfc::RecordingBackend::ControlAction::Text(kLengthEdit, typed)},
                         mfc::IDOK);
    // The dialog stays open after the message: the next script cancels it.
    backend.ScriptDialog(kLengthTemplate, {}, mfc::IDCANCEL);
    const size_t boxes = backend.MessageBoxes().size();
    LengthDialog dialog(LengthFormatter::kDecimal, 2, LengthFormatter::kInches);
    // A value other than the default 0, so that a refused text which still wrote a 0 would be
    // noticed.
    dialog.inches = 7;
    EXPECT_EQ(dialog.DoModal(), mfc::IDCANCEL);
    // One message for each refused OK. The cancel that follows reads nothing, so it adds no second
    // one.
    ASSERT_EQ(backend.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(backend.MessageBoxes().back().text, u"Invalid length entered.");
    EXPECT_DOUBLE_EQ(dialog.inches, 7);
  }
}

// The active model's settings beyond format, precision and unit apply; none
// open, the defaults do.
TEST_F(LengthExchangeTest, TheActiveModelsSettingsApply) {
  // Opens a dialog on 2 inches and cancels it at once; what counts is the text shown on opening.
  const auto shown = [&] {
    backend.ScriptDialog(kLengthTemplate, {}, mfc::IDCANCEL);
    LengthDialog dialog(LengthFormatter::kDecimal, 1, LengthFormatter::kMillimeters);
    dialog.inches = 2;
    dialog.DoModal();
    return backend.Dialogs().back().shownTexts.at(kLengthEdit);
  };
  {
    // The model is active only inside this block. Once it is gone, the second call shows the unit
    // again.
    testentities::TestModel m;
    m.model.GetUnitsOptions()->SetSuppressUnitsDisplay(true);
    EXPECT_EQ(shown(), u"50.8");
  }
  EXPECT_EQ(shown(), u"50.8 mm");
}

}  // namespace
}  // namespace mirova::viewer
