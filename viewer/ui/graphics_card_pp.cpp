/*
 * Lets the user change anti-aliasing, fast feedback and texture size, and puts accepted changes
 * into effect on the running main view. The page keeps the values in use as baselines beside the
 * ones in its controls. Apply goes through UpdateData and DoDataExchange to ApplyValues, which
 * compares the two. A new sample count or feedback mode needs another pixel format, so
 * DestroyAndRebuildView replaces the view; a new texture size alone only resets its graphics.
 * Baselines and preferences move together, after the change has worked.
 */
#include "viewer/ui/graphics_card_pp.h"

#include <cairo.h>

#include <algorithm>
#include <utility>

#include "common/gl/log_printf.h"
#include "common/utils/color.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/preferred_pixel_format.h"
#include "model/core/active_model.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"
#include "ui/controls/draw/sys_colors.h"
#include "ui/framework/command_ids.h"
#include "ui/framework/data_exchange.h"
#include "ui/framework/dialog_template.h"
#include "ui/framework/document.h"
#include "ui/framework/frame_wnd.h"
#include "ui/framework/message_box.h"
#include "ui/framework/messages.h"
#include "ui/framework/win_app.h"
#include "viewer/app/graphics_settings.h"
#include "viewer/app/preferences.h"
#include "viewer/app/svg_icons.h"
#include "viewer/app/viewer_view.h"
#include "viewer/ui/dialog_item.h"
#include "viewer/ui/gl_init_information_dlg.h"
#include "viewer/ui/graphics_card_dlg.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_settings.h"

namespace mirova::viewer {

namespace {

using mfc::ControlKind;
using utils::GetString;
using utils::mirova_ustring;

constexpr uint32_t kPageShown = mfc::WS_VISIBLE;

// Rectangles are left, top, right, bottom. The badge is 20 by 20 units, and its size in pixels is
// measured from the window when the picture is drawn. The sample count list has no sort style, and
// OnInitDialog relies on that.
const mfc::DialogTemplateRegistration graphicsCardPageTemplate(mfc::DialogTemplate{
    CGraphicsCardPP::kTemplateId,
    u"OpenGL",
    u"MS Shell Dlg",
    8,
    {236, 149},
    {
        {CGraphicsCardPP::kSettingsHeading, ControlKind::kStatic, u"OpenGL Settings", kPageShown, {7, 7, 229, 17}},
        {CGraphicsCardPP::kSampleCounts, ControlKind::kComboBox, u"",
         kPageShown | mfc::CBS_DROPDOWNLIST | mfc::WS_TABSTOP, {14, 22, 64, 36}},
        {CGraphicsCardPP::kSampleCountsLabel, ControlKind::kStatic, u"Multisample anti-aliasing", kPageShown,
         {70, 24, 229, 34}},
        {CGraphicsCardPP::kFastFeedback, ControlKind::kCheckBox, u"Use &fast feedback", kPageShown | mfc::WS_TABSTOP,
         {14, 40, 229, 51}},
        {CGraphicsCardPP::kMaxTextureSize, ControlKind::kCheckBox, u"Use &maximum texture size",
         kPageShown | mfc::WS_TABSTOP, {14, 55, 229, 66}},
        {CGraphicsCardPP::kCapabilitiesHeading, ControlKind::kStatic, u"Capabilities", kPageShown,
         {7, 76, 229, 86}},
        {CGraphicsCardPP::kDetails, ControlKind::kPushButton, u"Graphics Card &Details", kPageShown | mfc::WS_TABSTOP,
         {14, 91, 110, 105}},
        // Custom, so that the template keeps the picture style.
        {CGraphicsCardPP::kBadge, ControlKind::kCustom, u"", kPageShown | mfc::SS_BITMAP, {14, 113, 34, 133},
         "STATIC"},
        {CGraphicsCardPP::kBadgeText, ControlKind::kStatic,
         u"Vellomar detected warnings when checking your graphics card's capabilities. Click the Graphics Card "
         u"Details button above for more information.",
         kPageShown, {40, 111, 229, 143}},
    },
    mfc::WS_CHILD});

// Held in a function so that it exists at its first use, and returned by reference so that
// SetViewerViewFactory can swap it.
ViewerViewFactory& ViewFactory() {
  static ViewerViewFactory factory;
  return factory;
}

// An empty factory means a plain CViewerView. A factory that is set may answer null, which
// DestroyAndRebuildView treats as a failed creation.
CViewerView* MakeViewerView() { return ViewFactory() ? ViewFactory()() : new CViewerView(); }

mfc::CFrameWnd* MainFrame() { return dynamic_cast<mfc::CFrameWnd*>(mfc::AfxGetMainWnd()); }

// Null for a missing frame, for no active view and for a view of another type, so callers need one
// test only.
CViewerView* ActiveViewerView(mfc::CFrameWnd* frame) {
  return frame != nullptr ? dynamic_cast<CViewerView*>(frame->GetActiveView()) : nullptr;
}

// The second button, No, is the default, so pressing Enter at once declines.
int AskYesNo(const mirova_ustring& text) {
  return mfc::AfxMessageBox(text, mfc::MB_YESNO | mfc::MB_ICONWARNING | mfc::MB_DEFBUTTON2);
}


}  // namespace

// Returns the former factory so that the caller can put it back; passing an empty one brings back
// the plain view.
ViewerViewFactory SetViewerViewFactory(ViewerViewFactory factory) {
  return std::exchange(ViewFactory(), std::move(factory));
}

MIROVA_BEGIN_MESSAGE_MAP(CGraphicsCardPP, controls::CStackedPage)
  MIROVA_ON_BN_CLICKED(CGraphicsCardPP::kDetails, OnDetails)
  MIROVA_ON_BN_CLICKED(CGraphicsCardPP::kFastFeedback, OnFastFeedback)
  MIROVA_ON_BN_CLICKED(CGraphicsCardPP::kMaxTextureSize, OnMaxTextureSize)
  MIROVA_ON_CBN_SELCHANGE(CGraphicsCardPP::kSampleCounts, OnSelChangeSampleCount)
MIROVA_END_MESSAGE_MAP()

CGraphicsCardPP::CGraphicsCardPP(mfc::CWnd* parent) : controls::CStackedPage(kTemplateId, parent) {
  // A limit of -1 is the cleared box and any other value the checked one. ApplyValues writes the
  // same code back: 0 for checked, -1 for cleared.
  maxTextureBox_ = baselineMaxTextureBox_ = gl::GetMaxTextureSize() != -1 ? 1 : 0;
  baselineFastFeedback_ = ViewSettings::GetUseFastFeedback();
  fastFeedbackBox_ = baselineFastFeedback_ ? 1 : 0;
  sampleCount_ = baselineSampleCount_ = Preferences::GetAAMethod();
}

CGraphicsCardPP::~CGraphicsCardPP() {
  if (m_hWnd != nullptr) DestroyWindow();
  // Freed only after the window is gone, because the badge control was given this surface to show
  // and does not own it.
  if (badge_ != nullptr) cairo_surface_destroy(badge_);
}

bool CGraphicsCardPP::OnInitDialog() {
  ReplaceDlgItem(*this, kSampleCounts, sampleCountList_);
  ReplaceDlgItem(*this, kSettingsHeading, settingsHeading_);
  ReplaceDlgItem(*this, kCapabilitiesHeading, capabilitiesHeading_);
  controls::CStackedPage::OnInitDialog();
  settingsHeading_.SetBold(true);
  capabilitiesHeading_.SetBold(true);

  fastFeedbackOptions_ = GetChoosableFastFeedbackOptions();
  const std::set<int32_t>& counts = GetChoosableMsaaOptions();
  // The set hands the counts over in ascending order and without duplicates.
  sampleCounts_.assign(counts.begin(), counts.end());

  mfc::CWnd* fastFeedback = GetDlgItem(kFastFeedback);
  // Two options mean that both on and off can be chosen. Otherwise the box is locked to the one
  // offered, whatever the baseline: with only true on offer it is checked and greyed.
  if (fastFeedbackOptions_.size() == 2) {
    fastFeedback->EnableWindow(true);
    fastFeedbackBox_ = baselineFastFeedback_ ? 1 : 0;
  } else {
    fastFeedback->EnableWindow(false);
    fastFeedbackBox_ = fastFeedbackOptions_.contains(true) ? 1 : 0;
  }
  fastFeedback->SendMessage(mfc::BM_SETCHECK, fastFeedbackBox_);
  GetDlgItem(kMaxTextureSize)->SendMessage(mfc::BM_SETCHECK, maxTextureBox_);

  sampleCountList_.ResetContent();
  // Entry i of the list stands for sampleCounts_[i]. A sorted list would put 16x before 2x and
  // break that match. A count of 4 reads 4x.
  for (const int32_t count : sampleCounts_) {
    mirova_ustring entry;
    entry.Format(u"%1!d!x", count);
    sampleCountList_.AddString(entry);
  }
  // A baseline that is not on offer leaves the list without a selection. ApplyValues then falls
  // back to the baseline, so an untouched list does not count as a change.
  SelectSampleCount(baselineSampleCount_, false);

  mfc::CWnd* badge = GetDlgItem(kBadge);
  mfc::CWnd* badgeText = GetDlgItem(kBadgeText);
  if (HasStartupWarnings()) {
    // Drawn once and kept for the life of the page; if drawing fails, the text still shows and the
    // next initialisation tries again.
    if (badge_ == nullptr) {
      mfc::CRect badgeRect;
      badge->GetWindowRect(&badgeRect);
      // The width serves for both sides, since dialog units scale differently across and down and
      // the icon should be square.
      const int side = badgeRect.Width();
      const mfc::COLORREF face = controls::GetSysColor(controls::COLOR_BTNFACE);
      // A COLORREF holds red in its lowest byte: 0x00C8D0D4 gives red 212, green 208 and blue 200.
      badge_ = RenderSvgIconSurface(u"warning_badge.svg", side, side,
                                    utils::CColor(face & 0xFF, (face >> 8) & 0xFF, (face >> 16) & 0xFF, 255));
      if (badge_ != nullptr) badge->SendMessage(mfc::STM_SETIMAGE, 0, reinterpret_cast<mfc::LPARAM>(badge_));
    }
    badge->ShowWindow(mfc::SW_SHOW);
    badgeText->ShowWindow(mfc::SW_SHOW);
  } else {
    badge->ShowWindow(mfc::SW_HIDE);
    badgeText->ShowWindow(mfc::SW_HIDE);
  }
  return true;
}

// Selects by value and keeps selection_ and the list in step. With counts 2, 4 and 8, asking for 4
// gives index 1; asking for 16 gives 0 or -1, depending on firstWhenMissing.
void CGraphicsCardPP::SelectSampleCount(int32_t samples, bool firstWhenMissing) {
  const auto found = std::find(sampleCounts_.begin(), sampleCounts_.end(), samples);
  selection_ = found != sampleCounts_.end() ? static_cast<int>(found - sampleCounts_.begin())
                                           : (firstWhenMissing && !sampleCounts_.empty() ? 0 : -1);
  sampleCountList_.SetCurSel(selection_);
}

void CGraphicsCardPP::OnSelChangeSampleCount() {
  const int index = sampleCountList_.GetCurSel();
  // 8 passes without a question and 16 asks. The range test comes first, so that no selection (-1)
  // never indexes the vector.
  if (index >= 0 && index < static_cast<int>(sampleCounts_.size()) && sampleCounts_[index] > 8 &&
      AskYesNo(GetString("Warning!  You may experience a significant slow down when using high anti-aliasing "
                         "values.\n\nContinue?")) != mfc::IDYES) {
    // Setting the selection from code sends no change notification, so this does not ask again.
    sampleCountList_.SetCurSel(selection_);
    return;
  }
  SetModified(true);
}

void CGraphicsCardPP::OnFastFeedback() { SetModified(true); }

void CGraphicsCardPP::OnMaxTextureSize() {
  mfc::CWnd* box = GetDlgItem(kMaxTextureSize);
  if (box->SendMessage(mfc::BM_GETCHECK) != mfc::BST_CHECKED) return;
  const mirova_ustring question =
      GetString("Warning!  You may experience a significant slow down when using maximum texture size. If you do not "
                "have a high end graphics card we recommend that you do not use this setting. ") +
      GetString("Printed or exported textures may also appear blurrier than on screen.") + GetString("\n\nContinue?");
  // The click has already checked the box, so declining has to take the check off again, and the
  // page is not marked as changed by it.
  if (AskYesNo(question) == mfc::IDYES)
    SetModified(true);
  else
    box->SendMessage(mfc::BM_SETCHECK, mfc::BST_UNCHECKED);
}

void CGraphicsCardPP::OnDetails() {
  CGraphicsCardDlg details(this);
  details.DoModal();
}

// The saving direction of the data exchange does the work; a refusal in ApplyValues comes back
// here as false.
bool CGraphicsCardPP::Apply() { return UpdateData(true); }

// Puts both the members and the controls back to the values in use, after a rebuild that failed.
void CGraphicsCardPP::ShowBaselines() {
  maxTextureBox_ = baselineMaxTextureBox_;
  fastFeedbackBox_ = baselineFastFeedback_ ? 1 : 0;
  sampleCount_ = baselineSampleCount_;
  GetDlgItem(kMaxTextureSize)->SendMessage(mfc::BM_SETCHECK, maxTextureBox_);
  GetDlgItem(kFastFeedback)->SendMessage(mfc::BM_SETCHECK, fastFeedbackBox_);
  SelectSampleCount(baselineSampleCount_, true);
}

// Runs in both directions. When saving, the three members must be read from the controls before
// ApplyValues uses them; when loading, nothing is applied.
void CGraphicsCardPP::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::DDX_Check(dx, kMaxTextureSize, maxTextureBox_);
  mfc::DDX_Check(dx, kFastFeedback, fastFeedbackBox_);
  mfc::DDX_CBIndex(dx, kSampleCounts, selection_);
  if (dx->m_bSaveAndValidate && !ApplyValues()) dx->Fail();
}

// Applies what the controls hold. False means that the change was refused or undone and the user
// has been told.
bool CGraphicsCardPP::ApplyValues() {
  const bool selected = selection_ >= 0 && selection_ < static_cast<int>(sampleCounts_.size());
  sampleCount_ = selected ? sampleCounts_[selection_] : baselineSampleCount_;
  const bool fastFeedback = fastFeedbackBox_ == mfc::BST_CHECKED;
  const int32_t textureSize = maxTextureBox_ == mfc::BST_CHECKED ? 0 : -1;

  if (sampleCount_ != baselineSampleCount_ || fastFeedback != baselineFastFeedback_) {
    // The check gets copies, so whatever it does with its arguments, the values applied below are
    // the ones chosen.
    int32_t samples = sampleCount_;
    bool feedback = fastFeedback;
    // Any answer but 0 is a refusal. Nothing outside the page has been changed yet, so resetting
    // the two controls is enough; the texture box keeps the user's choice.
    if (ValidateGraphicsSettings(samples, feedback) != 0) {
      mfc::AfxMessageBox(GetString("The selected combination of multisample anti-aliasing and fast feedback is not "
                                   "compatible with your graphics card. These two settings will be reset."),
                         mfc::MB_OK | mfc::MB_ICONEXCLAMATION);
      fastFeedbackBox_ = baselineFastFeedback_ ? 1 : 0;
      GetDlgItem(kFastFeedback)->SendMessage(mfc::BM_SETCHECK, fastFeedbackBox_);
      SelectSampleCount(baselineSampleCount_, true);
      return false;
    }
    // Starts from the current preferred format and replaces two fields, so its other settings are
    // kept. It has to be stored before the rebuild for the new view to be made with it.
    gl::PixelFormatConfig format = vellomar::graphics::GetPreferredPixelFormat();
    format.samples = sampleCount_;
    format.swapCopy = fastFeedback ? 1 : 0;
    vellomar::graphics::SetPreferredPixelFormat(format);
    gl::SetMaxTextureSize(textureSize);
    if (!DestroyAndRebuildView()) {
      mfc::AfxMessageBox(GetString("An error occured while applying your new OpenGL settings. Vellomar has restored "
                                   "your previous settings."),
                         mfc::MB_OK | mfc::MB_ICONWARNING);
      // The old view is still the active one after a failed rebuild, so the format and the texture
      // limit return to the baselines that it was using.
      format.samples = baselineSampleCount_;
      format.swapCopy = baselineFastFeedback_ ? 1 : 0;
      vellomar::graphics::SetPreferredPixelFormat(format);
      gl::SetMaxTextureSize(baselineMaxTextureBox_ == mfc::BST_CHECKED ? 0 : -1);
      ShowBaselines();
      return false;
    }
    // A buffer smaller than the drawing wants is the user's to accept; the
    // new view stays either way, but only an accepted pair is stored.
    CViewerView* view = ActiveViewerView(MainFrame());
    if (view != nullptr && view->GetRenderer() != nullptr) {
      // This is the format the new view really got, which can differ from the one asked for.
      const gl::PixelFormatConfig& made = view->GetRenderer()->GetPixelFormatInfo();
      const char* question = nullptr;
      // Only the first shortfall is asked about: 16 depth bits with no stencil bits bring up the
      // depth question alone. For colour any sum but 24 counts, so 30 bits ask as well.
      if (made.depthBits < 24)
        question =
            "Your new OpenGL settings have resulted in a depth buffer that is less than 24 bits. Vellomar recommends "
            "a 24 bit or more depth buffer for your graphics card. You may see display issues with your current "
            "configuration.\n\nContinue?";
      else if (made.GetColorBitsSum() != 24)
        question =
            "Your new OpenGL settings have resulted in a color buffer other than 24 bits. Vellomar recommends a 24 "
            "bit color buffer for your graphics card. You may see display issues with your current "
            "configuration.\n\nContinue?";
      else if (made.stencilBits < 8)
        question =
            "Your new OpenGL settings have resulted in a stencil buffer that is less than 8 bits. Shadows may "
            "display incorrectly on your current configuration.\n\nContinue?";
      // The baselines stay as they were too, so applying the same choice again counts as a change
      // and rebuilds once more.
      if (question != nullptr && AskYesNo(GetString(question)) != mfc::IDYES) return true;
    }
    // From here the new values are the ones in use, and a second Apply without changes does
    // nothing.
    baselineMaxTextureBox_ = maxTextureBox_;
    baselineFastFeedback_ = fastFeedback;
    baselineSampleCount_ = sampleCount_;
    Preferences::SetMaxTextureSize(textureSize);
    ViewSettings::SetUseFastFeedback(fastFeedback);
    Preferences::SetAAMethod(sampleCount_);
    Preferences::SaveGraphicsSettings();
  } else if (maxTextureBox_ != baselineMaxTextureBox_) {
    baselineMaxTextureBox_ = maxTextureBox_;
    Preferences::SetMaxTextureSize(textureSize);
    Preferences::SaveGraphicsSettings();
    mfc::CFrameWnd* frame = MainFrame();
    if (CViewerView* view = ActiveViewerView(frame)) view->ResetGraphics();
    // A null sender means that no view is left out of the update.
    if (mfc::CDocument* document = frame != nullptr ? frame->GetActiveDocument() : nullptr)
      document->UpdateAllViews(nullptr);
  }
  return true;
}

// Makes the new view beside the old one and switches only when it works, so on each failure the
// old one is still the frame's active view. The global settings are the caller's to restore.
bool CGraphicsCardPP::DestroyAndRebuildView() {
  gl::LogPrintf("Entering CGraphicsCardPP::DestroyAndRebuildView\n");
  mfc::CFrameWnd* frame = MainFrame();
  CViewerView* oldView = ActiveViewerView(frame);
  if (oldView == nullptr) return false;
  mfc::CDocument* document = frame->GetActiveDocument();
  // Copied before anything is reset, so that the new view can show what the old one did.
  const CViewDefinition viewDefinition = *oldView->GetViewDefinition();

  CViewerView* newView = MakeViewerView();
  oldView->ResetGraphics();
  mfc::CCreateContext context;
  // The context ties the new view to the same document while it is being created.
  context.m_pCurrentDoc = document;
  // The empty rectangle is only a start; the size comes from the old view below. Both views carry
  // the first pane id for a while, as that is the id by which the frame finds the view it lays
  // out.
  if (newView == nullptr || !newView->Create(u"", mfc::WS_CHILD | mfc::WS_VISIBLE | mfc::WS_BORDER, mfc::CRect(),
                                             frame, mfc::AFX_IDW_PANE_FIRST, &context)) {
    gl::LogPrintf("CGraphicsCardPP::DestroyAndRebuildView: CWnd::Create failed.\n");
    gl::LogPrintf("CGraphicsCardPP::DestroyAndRebuildView: Failed to create a new view.");
    return false;
  }
  gl::LogPrintf("CGraphicsCardPP::DestroyAndRebuildView: CWnd::Create succeeded.\n");
  mfc::CRect place;
  oldView->GetWindowRect(&place);
  // The rectangle is in screen coordinates, but a child is placed in its parent's: with the client
  // area starting at 100, a view at 110 goes to 10.
  frame->ScreenToClient(&place);
  newView->SetWindowPos(nullptr, place.left, place.top, place.Width(), place.Height(),
                        mfc::SWP_NOACTIVATE | mfc::SWP_NOZORDER);
  // The view is created by hand here, so its first update has to be called by hand as well, and
  // the error is read only after it.
  newView->OnInitialUpdate();
  if (newView->GetOpenGLError() != 0) {
    newView->DestroyWindow();
    gl::LogPrintf("CGraphicsCardPP::DestroyAndRebuildView: Failed to create a new view.");
    return false;
  }

  newView->GetRenderer()->SetViewDefinition(viewDefinition);
  newView->ShowWindow(mfc::SW_SHOW);
  // The new view becomes active before the old one is hidden and removed, so the frame is not left
  // pointing at a view that is going away.
  frame->SetActiveView(newView);
  oldView->ShowWindow(mfc::SW_HIDE);
  if (document != nullptr) document->RemoveView(oldView);
  // Deleting GL objects acts on the current context, so the old one must be current while its view
  // is destroyed. The new one is made current straight after.
  oldView->MakeCurrent();
  oldView->DestroyWindow();
  newView->MakeCurrent();
  mfc::CRect client;
  frame->GetClientRect(&client);
  // The frame's size has not changed, so the message is sent by hand to make it lay out its views
  // again. Width goes in the low word and height in the high one: 900 by 700 is 0x02BC0384.
  frame->SendMessage(mfc::WM_SIZE, 0, mfc::MAKELPARAM(client.Width(), client.Height()));
  // Matches the %x in the text: where pointers have 64 bits, the log shows only the lower 32.
  gl::LogPrintf("CGraphicsCardPP::DestroyAndRebuildView: Successfully created new view %x\n",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(newView)));
  if (CToolManager* tools = newView->GetToolManager()) tools->RemoveAllTools(true, newView);
  // Sent last, when the new view has taken over and the old one is destroyed. Without an active
  // model the payload carries a null shadow info.
  ShadowNotificationPayload payload{ShadowChange::kTakenFromScene,
                                    g_activeModel != nullptr ? g_activeModel->GetShadowInfo() : nullptr};
  CNotificationCenter::GetInstance().Post(kShadowNotification, &payload);
  return true;
}

}  // namespace mirova::viewer
