/*
 * Connects one window to the model, the tools and the renderer of its document. Mouse and key
 * messages are converted and passed to the document's tool manager, while typed characters are
 * first collected into a value for the status bar's box. Painting, the animation timer and
 * resizing drive the renderer and the camera. OnCreate has to run before tips are used, since it
 * makes both tip windows. A print job runs from OnPreparePrinting to OnEndPrinting and shares one
 * print view, which is dropped when the job is refused, cancelled or finished.
 */
#include "viewer/app/viewer_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/gl/gl_context.h"
#include "common/gl/platform_caps_and_wars.h"
#include "common/utils/dpi_scale.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/string_table.h"
#include "common/utils/system_info.h"
#include "graphics/classic/renderer.h"
#include "model/scenes/page_list.h"
#include "model/scenes/view_definition.h"
#include "model/scenes/view_page.h"
#include "ui/controls/title_tip.h"
#include "ui/framework/document.h"
#include "ui/framework/message_box.h"
#include "ui/framework/printing.h"
#include "ui/framework/virtual_keys.h"
#include "viewer/app/lang_preview_view.h"
#include "viewer/app/render_print_view.h"
#include "viewer/app/sliding_trays.h"
#include "viewer/app/viewer_print_dialog.h"
#include "viewer/tools/camera_tools.h"
#include "viewer/view/base_doc.h"
#include "viewer/view/bracketed_value.h"
#include "viewer/view/first_picture.h"
#include "viewer/view/print_options.h"
#include "viewer/view/slideshow.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tool.h"
#include "viewer/view/tool_manager.h"

using mirova::mfc::CDC;
using mirova::mfc::CPoint;
using mirova::mfc::CRect;
using mirova::mfc::CREATESTRUCT;
using mirova::mfc::CWnd;
using mirova::mfc::MSG;
using mirova::controls::CTitleTip;
using mirova::utils::mirova_ustring;
namespace mfc = mirova::mfc;
using mfc::HIWORD;
using mfc::LOWORD;
using mfc::LPARAM;
using mfc::LRESULT;
using mfc::UINT_PTR;
using mfc::WPARAM;

namespace {
// This is bit 30 of the whole 32-bit value, which Windows sets when the key was already down
// before the message, as in auto-repeat.
constexpr uint32_t kRepeatBit = 0x4000;  // in the high word of a key message's data
constexpr char16_t kEnterCharacter = 13;
constexpr char16_t kEscapeCharacter = 27;
// Pixels the pointer may stray on each axis before a half-typed value is given up; see
// OnMouseMove.
constexpr int kTypedMoveTolerance = 50;
constexpr uint32_t kTipDelayMs = 250;
// 0x00BBGGRR.
constexpr mirova::controls::COLORREF kRedTip = 0x0000FF;
constexpr mirova::controls::COLORREF kBlackTip = 0x000000;
// The framework's command-failure message (string 61705).
constexpr const char* kCommandFailedText = "Command failed.";

IDesignView::WindowPoint ToWindowPoint(CPoint point) { return {point.x, point.y}; }
}  // namespace

// The class has its own copies of these tool ids, used when the middle button pushes and pops the
// orbit tool. The build stops if a copy drifts from the tool's real id.
static_assert(CViewerView::kOrbitToolId == CCameraOrbitTool::kId);
static_assert(CViewerView::kWalkToolId == CCameraWalkTool::kId);

// Each command entry is a range of a single id, because a range handler is passed the id and one
// OnViewCommand can then serve them all. A new command needs its own entry here, plus an update
// entry if its menu item must be checked or greyed. Ids such as 10501 and 10530 have no update
// entry.
MIROVA_IMPLEMENT_DYNCREATE(CViewerView, WinOnScreenRenderingView)

MIROVA_BEGIN_MESSAGE_MAP(CViewerView, WinOnScreenRenderingView)
MIROVA_ON_NOTIFY(NM_CLICK, kSceneTabControlId, OnSceneTabClick)
MIROVA_ON_NOTIFY(TCN_SELCHANGE, kSceneTabControlId, OnSceneTabSelChange)
MIROVA_ON_MESSAGE(mfc::WM_MOUSELEAVE, OnMouseLeaveMessage)
MIROVA_ON_MESSAGE(WM_DISPLAYCHANGE, OnDisplayChange)
// The View and Camera menus (the handlers are in viewer_view_commands.cpp).
MIROVA_ON_COMMAND_RANGE(10501, 10501, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10506, 10506, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10502, 10502, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10505, 10505, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10504, 10504, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10503, 10503, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10507, 10507, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10508, 10508, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10508, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10523, 10523, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10523, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10509, 10509, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10509, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21494, 21494, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21494, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10526, 10526, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10526, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10520, 10520, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10520, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10525, 10525, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10525, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10530, 10530, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10527, 10527, OnViewCommand)
MIROVA_ON_COMMAND_RANGE(10625, 10625, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10625, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10529, 10529, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10529, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10629, 10629, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10629, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10630, 10630, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10630, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10519, 10519, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10519, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10627, 10627, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10627, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10510, 10510, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10510, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10597, 10597, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10597, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10511, 10511, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10511, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10598, 10598, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10598, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10512, 10512, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10512, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10599, 10599, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10599, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10539, 10539, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10539, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10600, 10600, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10600, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10593, 10593, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10593, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10601, 10601, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10601, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10513, 10513, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10513, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10596, 10596, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10596, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10619, 10619, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10619, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10614, 10614, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10614, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10603, 10603, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10603, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10615, 10615, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10615, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10604, 10604, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10604, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10616, 10616, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10616, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10605, 10605, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10605, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(59394, 59394, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(59394, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10618, 10618, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10618, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10545, 10545, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10545, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10602, 10602, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10602, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10522, 10522, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10522, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21980, 21980, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21980, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21155, 21155, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21155, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21153, 21153, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21153, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21154, 21154, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21154, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21347, 21347, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21347, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21348, 21348, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21348, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(21349, 21349, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(21349, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10536, 10536, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10536, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10535, 10535, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10535, OnUpdateViewCommand)
MIROVA_ON_COMMAND_RANGE(10552, 10552, OnViewCommand)
MIROVA_ON_UPDATE_COMMAND_UI(10552, OnUpdateViewCommand)
MIROVA_END_MESSAGE_MAP()

CViewerView::CViewerView() = default;
CViewerView::CViewerView(std::unique_ptr<vellomar::graphics::IRenderer> renderer)
    : WinOnScreenRenderingView(std::move(renderer)) {}
CViewerView::~CViewerView() = default;

// --- the document ------------------------------------------------------------------

CBaseDoc* CViewerView::GetBaseDoc() const { return dynamic_cast<CBaseDoc*>(GetDocument()); }

// Null while there is no document or when it is not a CBaseDoc, so callers have to test the
// result.
CToolManager* CViewerView::GetToolManager() {
  CBaseDoc* document = GetBaseDoc();
  return document != nullptr ? &document->GetToolManager() : nullptr;
}

// Links both ways: the view learns its model and the model learns its view. Without a suitable
// document the view is left as it was.
void CViewerView::AttachToDocument() {
  CBaseDoc* document = GetBaseDoc();
  if (document == nullptr) return;
  SetModel(&document->GetModel());
  document->GetModel().SetAttachedView(static_cast<CDesignView*>(this));
}

void CViewerView::ActivateDocumentModel() {
  if (CBaseDoc* document = GetBaseDoc()) document->OnModelActivated();
}

// Counts the scenes marked for the slideshow; a missing model, page list or page adds nothing. One
// marked scene is enough to start. With none the user gets a message and the caller gets null.
IAnimation* CViewerView::PlayAnimation() {
  int shown = 0;
  if (CVellomarModel* model = GetModel(); model != nullptr && model->GetPageList() != nullptr) {
    const CPageList* pages = model->GetPageList();
    for (int i = 0; i < pages->Count(); ++i)
      if (const CViewPage* page = pages->GetPage(i); page != nullptr && page->IsShownInSlideshow()) ++shown;
  }
  if (shown > 0) return StartSlideshow(true);
  mfc::AfxMessageBox(
      mirova::utils::GetString("To play an animation, you must have at least one scene that is included in the "
                               "animation."),
      mfc::MB_OK);
  return nullptr;
}

void CViewerView::CloseSlidingTrays() {
  // The frame's tray manager slides a shown auto-hidden tray back in unless
  // the focus lies on a panel's control that takes keys.
  mirova::viewer::CloseSlidingTraysFor(CWnd::GetFocus());
}

// --- creation and painting -----------------------------------------------------------

int CViewerView::OnCreate(CREATESTRUCT* cs) {
  if (WinOnScreenRenderingView::OnCreate(cs) == -1) return -1;
  // One dpi value serves both axes. The metrics are set before the model is attached, so they are
  // already in place when it arrives.
  const int dpi = mirova::utils::GetScreenDpi();
  ScreenMetrics metrics;
  metrics.x = metrics.y = static_cast<float>(dpi);
  metrics.scale = mirova::utils::GetDpiScaleFactor();
  SetScreenMetrics(metrics);
  AttachToDocument();
  // Two tips are kept: textTip_ serves kinds 0 to 2 and valueTip_ serves kind 3. The text tip's
  // colour and delay are set again at each showing by PrepareTextTip, while the value tip keeps
  // the ones given here. Both need the window to exist as their parent, so they cannot be made in
  // the constructor.
  textTip_ = std::make_unique<CTitleTip>();
  textTip_->CreateTipWindow(this);
  textTip_->SetTextColor(kRedTip);
  textTip_->SetMouseIgnored(true);
  textTip_->SetTolerance(20);
  textTip_->SetOffset(5, 5);
  valueTip_ = std::make_unique<CTitleTip>();
  valueTip_->CreateTipWindow(this);
  valueTip_->SetTextColor(kRedTip);
  valueTip_->SetMouseIgnored(true);
  valueTip_->SetShowDelay(kTipDelayMs);
  valueTip_->SetTolerance(2);
  valueTip_->SetOffset(10, 10);
  return 0;
}

void CViewerView::OnDestroy() {
  // The document may outlive the window (or close while the view is half
  // destroyed): its active tool must not call back into this view.
  if (CToolManager* manager = GetToolManager())
    if (CTool* tool = manager->GetActiveTool(); tool != nullptr && tool->GetOwnView() == this) tool->SetView(nullptr);
  WinOnScreenRenderingView::OnDestroy();
  // Either tip may be null if creation stopped early. The objects stay alive until the view is
  // destroyed; just their windows go here.
  if (textTip_ != nullptr) textTip_->DestroyWindow();
  if (valueTip_ != nullptr) valueTip_->DestroyWindow();
}

void CViewerView::PostNcDestroy() {
  // The animation is dropped before the base call because, as in MFC, a view's PostNcDestroy may
  // delete the object. Nothing may touch members after it.
  SetAnimation(nullptr);
  WinOnScreenRenderingView::PostNcDestroy();
}

// Any missing link in the chain from renderer to capabilities counts as hardware, so OnDraw then
// skips its extra swap.
bool CViewerView::IsSoftwareRenderer() const {
  vellomar::graphics::IRenderer* renderer = GetRenderer();
  mirova::gl::IGLContext* context = renderer != nullptr ? renderer->GetGLContext() : nullptr;
  return context != nullptr && context->GetCapabilities() != nullptr && context->GetCapabilities()->IsSoftwareRenderer();
}

void CViewerView::OnDraw(CDC* dc) {
  // Returning before the size is recorded means a resize made while drawing is suspended is still
  // noticed by the first draw afterwards.
  if (IsDrawingSuspended()) return;
  // The swap, the viewport reset and the drawing below all work on the current GL context, which
  // another view may have changed since the last frame.
  MakeCurrent();
  // The software driver reads the window's size again only after a swap:
  // the first frame after a resize would be drawn into buffers of the old
  // size (GTK's redraws used to paint over it). A swap of what its buffers
  // hold costs a copy, a frame of a large model a second. Hardware drivers
  // follow the window themselves, and their back buffer after a swap is
  // undefined, so it would show for as long as the frame takes.
  int width = 0, height = 0;
  GetViewportSize(width, height);
  // Compares with the size of the previous draw, so the extra swap happens once per change. Going
  // from 800 by 600 to 1024 by 600 swaps before the next frame and not before the one after it.
  // Printing records the size too but does not swap.
  if (width != drawnWidth_ || height != drawnHeight_) {
    drawnWidth_ = width;
    drawnHeight_ = height;
    if ((dc == nullptr || !dc->IsPrinting()) && IsSoftwareRenderer()) PresentFrame();
  }
  if (IsViewportReset()) ResetViewport();
  const bool present = dc == nullptr || !dc->IsPrinting();
  // Draw returns nothing, so a changed frame count is the sign that a frame was really made.
  // FramePresented is told of that case alone, and not while printing.
  const int framesBefore = GetFrameCount();
  Draw(present);
  if (present && GetFrameCount() != framesBefore) firstpicture::FramePresented(*this);
}

void CViewerView::OnInitialUpdate() {
  WinOnScreenRenderingView::OnInitialUpdate();
  // The view starts from the camera stored in the model. The history is cleared afterwards, so
  // that nothing from before this point can be gone back to.
  if (CVellomarModel* model = GetModel()) SetCamera(model->GetCamera(), 0.0);
  ClearCameraHistory();
}

// --- window operations of the model view ------------------------------------------------

void CViewerView::Invalidate(bool erase) { InvalidateRect(nullptr, erase); }

void CViewerView::ClientToScreen(WindowPoint& point) {
  CPoint p(point.x, point.y);
  // The CWnd qualifier picks the framework's function, which takes a CPoint, instead of this one.
  // The copy back and forth is needed because WindowPoint is a separate type that the interface
  // uses.
  CWnd::ClientToScreen(&p);
  point = {p.x, p.y};
}

void CViewerView::ScreenToClient(WindowPoint& point) {
  CPoint p(point.x, point.y);
  CWnd::ScreenToClient(&p);
  point = {p.x, p.y};
}

void CViewerView::CaptureMouse() { SetCapture(); }

// An armed tip is still waiting out its delay, and it counts as up so that it also gets messages
// and holds back the value tip.
bool CViewerView::IsTipUp(const CTitleTip& tip) { return tip.IsWindowVisible() || tip.IsArmed(); }

void CViewerView::ShowTipAt(CTitleTip& tip, CPoint client) {
  // The point is a copy, so the conversion to screen coordinates does not reach the caller.
  CWnd::ClientToScreen(&client);
  tip.ArmAt(client);
}

// The old tip is dismissed before its look and text change, so the new text does not appear at the
// old place. Kind 0 is red without delay, kind 1 is black without delay, and kind 2 is black after
// 250 ms.
void CViewerView::PrepareTextTip(const mirova_ustring& text, int kind) {
  textTip_->Dismiss(false);
  textTip_->SetTextColor(kind == 0 ? kRedTip : kBlackTip);
  textTip_->SetShowDelay(kind == 2 ? kTipDelayMs : 0);
  textTip_->SetLines(text);
}

// OnMouseMove does not update this point for small moves while a value is being typed, so a tip
// placed by it then stays where the typing began.
CPoint CViewerView::CursorPoint() const { return lastMouse_; }

// The text tip has priority: a value tip (kind 3) is not shown while the text tip is up or armed.
// Kinds outside 0 to 3 are ignored.
void CViewerView::ShowTip(WindowPoint point, const mirova_ustring& text, int kind) {
  if (kind >= 0 && kind <= 2) {
    PrepareTextTip(text, kind);
    ShowTipAt(*textTip_, CPoint(point.x, point.y));
  } else if (kind == 3 && !IsTipUp(*textTip_)) {
    valueTip_->SetLines(text);
    ShowTipAt(*valueTip_, CPoint(point.x, point.y));
  }
}

// Works like ShowTip but at the last mouse position, and kind 3 is shown here without asking
// whether the text tip is up.
void CViewerView::SetTipText(const mirova_ustring& text, int kind) {
  if (kind >= 0 && kind <= 2) {
    PrepareTextTip(text, kind);
    ShowTipAt(*textTip_, CursorPoint());
  } else if (kind == 3) {
    valueTip_->SetLines(text);
    ShowTipAt(*valueTip_, CursorPoint());
  }
}

void CViewerView::HideTip(int kind) {
  // Kinds 0 to 2 share one window, so hiding any of them hides whichever of the three is showing.
  if (kind >= 0 && kind <= 2) textTip_->Dismiss(true);
  else if (kind == 3) valueTip_->Dismiss(true);
}

// --- the animation timer -----------------------------------------------------------------

void CViewerView::StartAnimationTimer() {
  // The lower bound keeps a zero interval from giving a zero timer: 0.0 s becomes 1 ms, 0.04 s
  // becomes 40 ms, and 0.0166 s rounds to 17 ms.
  const double seconds = std::max(GetAnimationInterval(), 0.001);
  animationTimer_ = SetTimer(kAnimationTimerId, static_cast<uint32_t>(std::lround(seconds * 1000.0)));
}

void CViewerView::StopAnimationTimer() {
  // Zero means that no timer is running. Clearing the id also makes OnTimer ignore a tick that was
  // already queued when the timer was killed.
  if (animationTimer_ != 0) {
    KillTimer(animationTimer_);
    animationTimer_ = 0;
  }
  // The next animation sets its own pace; only a change needs a repaint.
  if (GetAnimationInterval() != 0.0) CDesignView::SetAnimationInterval(0.0);
}

void CViewerView::OnTimer(UINT_PTR id) {
  // One shot per tick: the step arms the timer again while the animation goes on.
  if (id != animationTimer_ || id == 0) return;
  // The stop has to come before the step. The step may start the next timer, and stopping
  // afterwards would kill that one and end the animation after a single frame.
  StopAnimationTimer();
  StepAnimation();
}

// --- sizing, cursor, keys ----------------------------------------------------------------

void CViewerView::OnSize(uint32_t type, int cx, int cy) {
  mirova::mfc::CView::OnSize(type, cx, cy);
  // A minimized window reports a zero size, which would leave the camera without a usable aspect
  // ratio. While printPreview_ is set, from the preview command until OnPreparePrinting clears it,
  // sizes are not passed on either.
  if (printPreview_ || cx <= 0 || cy <= 0) return;
  // The camera's viewport and the GL viewport follow the client area.
  CDesignView::OnSize(cx, cy);
  if (mirova::gl::IDrawingHelper* helper = GetRenderer()->GetDrawingHelper()) helper->SetViewport(0, 0, cx, cy);
}

bool CViewerView::OnSetCursor(CWnd* window, uint32_t hitTest, uint32_t message) {
  CToolManager* manager = GetToolManager();
  // True ends the handling, so the base class does not put its own cursor over the tool's.
  if (manager != nullptr && manager->OnSetCursor()) return true;
  return WinOnScreenRenderingView::OnSetCursor(window, hitTest, message);
}

bool CViewerView::OnWndMsg(uint32_t message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // PreTranslateMessage has already offered key presses to the tools through OnKeyDownFirst.
  // Reporting them as unhandled here keeps the base from handling the same press again.
  // Auto-repeated presses are stopped here as well, so they reach neither path.
  if (message == mfc::WM_KEYDOWN || message == mfc::WM_SYSKEYDOWN) return false;
  return WinOnScreenRenderingView::OnWndMsg(message, wParam, lParam, result);
}

bool CViewerView::OnKeyDownFirst(uint32_t key, uint32_t repeatCount, uint32_t keyFlags) {
  // The active tool has first claim on a key. True ends the message, so it is not translated and
  // no character follows for OnChar. Otherwise the answer is false even when the typed text was
  // edited, and the key goes on its normal way.
  CToolManager* manager = GetToolManager();
  if (manager != nullptr && manager->OnKeyDown(static_cast<int32_t>(key), static_cast<int32_t>(repeatCount),
                                               static_cast<int32_t>(keyFlags), this))
    return true;
  // Delete brings no character after it, so the value box is told here.
  if (HandleTypedKey(static_cast<int>(key)) && StatusBar::IsValueEnabled())
    StatusBar::SetValue(mirova_ustring(GetTypedText()), true);
  return false;
}

void CViewerView::OnKeyUp(uint32_t key, uint32_t repeatCount, uint32_t flags) {
  if (CToolManager* manager = GetToolManager())
    manager->OnKeyUp(static_cast<int32_t>(key), static_cast<int32_t>(repeatCount), static_cast<int32_t>(flags), this);
}

bool CViewerView::PreTranslateMessage(MSG* msg) {
  // The low word is the repeat count and the high word holds the flags. Data of 0x40000001 gives a
  // count of 1 and flags of 0x4000, which marks an auto-repeat, so that press is not offered to
  // the tools.
  const uint32_t repeat = LOWORD(static_cast<std::uintptr_t>(msg->lParam));
  const uint32_t keyFlags = HIWORD(static_cast<std::uintptr_t>(msg->lParam));
  const auto key = static_cast<uint32_t>(msg->wParam);
  if ((msg->message == mfc::WM_KEYDOWN || msg->message == mfc::WM_SYSKEYDOWN) && (keyFlags & kRepeatBit) == 0) {
    if (OnKeyDownFirst(key, repeat, keyFlags)) return true;
  } else if (msg->message == mfc::WM_SYSKEYUP) {
    // The release is reported to the tools here, but the message still travels on, unlike a press
    // that a tool has taken.
    OnKeyUp(key, repeat, keyFlags);
  }
  // The null test on textTip_ stands for both tips, since OnCreate makes them together. Messages
  // meant for other windows are not passed to the tips.
  if (msg->hwnd == m_hWnd && textTip_ != nullptr) {
    switch (msg->message) {
      // A press with Alt and the release of the left button go to the value tip alone. The text
      // tip does not hear of them, while the other messages listed below reach both tips.
      case mfc::WM_SYSKEYDOWN:
        if (IsTipUp(*valueTip_)) valueTip_->ForwardMessage(*msg);
        break;
      case mfc::WM_LBUTTONUP:
        if (IsTipUp(*valueTip_)) valueTip_->ForwardMessage(*msg);
        break;
      case mfc::WM_SYSKEYUP:
      case mfc::WM_MOUSEMOVE:
      case mfc::WM_LBUTTONDOWN:
      case mfc::WM_RBUTTONDOWN:
      case mfc::WM_RBUTTONUP:
      case mfc::WM_MBUTTONDOWN:
      case mfc::WM_MBUTTONUP:
        if (IsTipUp(*valueTip_)) valueTip_->ForwardMessage(*msg);
        if (IsTipUp(*textTip_)) textTip_->ForwardMessage(*msg);
        break;
      default:
        break;
    }
  }
  return WinOnScreenRenderingView::PreTranslateMessage(msg);
}

void CViewerView::OnChar(uint32_t character, uint32_t /*repeatCount*/, uint32_t flags) {
  // Holding a key down enters its character once.
  if ((flags & kRepeatBit) != 0) return;
  CToolManager* manager = GetToolManager();
  const bool valueBox = StatusBar::IsValueEnabled();
  if (character == kEnterCharacter) {
    // With a value box and typed text, Enter sends the text to the tool; otherwise it is a plain
    // return. The text is cleared after the call because the call still reads it, and it is
    // cleared even when there is no tool manager.
    if (manager != nullptr) {
      if (!valueBox || GetTypedText().empty()) manager->OnReturn(this);
      else manager->OnTypedValue(mirova_ustring(GetTypedText()), this);
    }
    ClearTypedText();
    return;
  }
  if (character == kEscapeCharacter) {
    // Escape works in two stages. With "12" typed, the first press just empties the box and the
    // second reaches the tool as a cancel.
    if (!valueBox || GetTypedText().empty()) {
      if (manager != nullptr) manager->OnCancel(0, this);
    } else {
      ClearTypedText();
      StatusBar::SetValue(u"", false);
    }
    return;
  }
  // Without an enabled value box other characters are dropped, so nothing piles up unseen.
  if (!valueBox) return;
  // The character goes into the stored text first, and the whole text is then taken back, trimmed
  // on the left and tidied. Angle brackets are tried only when the square pair answered false.
  InsertTypedChar(static_cast<char16_t>(character));
  mirova_ustring text(GetTypedText());
  text.TrimLeft();
  if (!NormalizeBracketedValue(u"[", u"]", static_cast<int>(character), text))
    NormalizeBracketedValue(u"<", u">", static_cast<int>(character), text);
  // The tidied text is stored again so that the next key continues from exactly what the box
  // shows.
  SetTypedText(text);
  StatusBar::SetValue(text, true);
}

// --- the mouse ------------------------------------------------------------------------------

int32_t CViewerView::WithAlt(uint32_t flags) {
  // The flags of a mouse message carry Ctrl and Shift but not Alt, so Alt is asked for separately.
  // A negative state has the top bit set, which means the key is down now.
  if (mfc::GetAsyncKeyState(mfc::VK_MENU) < 0) flags |= mfc::MK_ALT;
  return static_cast<int32_t>(flags);
}

void CViewerView::TakeFocusOnClick() {
  // As a view is activated by a click: the keys and typed values that
  // follow are the view's, whichever control had the focus before. A tray
  // slid out over the view goes back in first, as the pointer coming back
  // over the view would have slid it.
  if (CWnd::GetFocus() != this) CloseSlidingTrays();
  // The trays have to be dealt with before this call, since CloseSlidingTrays decides by the
  // control that holds the focus at that moment.
  SetFocus();
}

// The shared path of the left and right button handlers, which differ in the tool manager method
// they pass as route. Any such event ends autopan, even without a document; the tool then gets the
// flags with Alt added and the point in client coordinates.
template <class Route>
void CViewerView::ButtonEvent(uint32_t flags, CPoint point, Route route) {
  StopAutopan();
  const int32_t withAlt = WithAlt(flags);
  if (CToolManager* manager = GetToolManager()) (manager->*route)(withAlt, ToWindowPoint(point), this);
}

void CViewerView::OnLButtonDown(uint32_t flags, CPoint point) {
  TakeFocusOnClick();
  // Tools may draw at once.
  GetRenderer()->MakeCurrent();
  ButtonEvent(flags, point, &CToolManager::OnLButtonDown);
}
void CViewerView::OnLButtonUp(uint32_t flags, CPoint point) { ButtonEvent(flags, point, &CToolManager::OnLButtonUp); }
void CViewerView::OnLButtonDblClk(uint32_t flags, CPoint point) {
  TakeFocusOnClick();
  ButtonEvent(flags, point, &CToolManager::OnLButtonDblClk);
}
void CViewerView::OnRButtonDown(uint32_t flags, CPoint point) {
  TakeFocusOnClick();
  ButtonEvent(flags, point, &CToolManager::OnRButtonDown);
}
void CViewerView::OnRButtonUp(uint32_t flags, CPoint point) { ButtonEvent(flags, point, &CToolManager::OnRButtonUp); }
void CViewerView::OnRButtonDblClk(uint32_t flags, CPoint point) {
  TakeFocusOnClick();
  ButtonEvent(flags, point, &CToolManager::OnRButtonDblClk);
}

void CViewerView::OnMButtonDown(uint32_t flags, CPoint point) {
  TakeFocusOnClick();
  StopAutopan();
  const int32_t withAlt = WithAlt(flags);
  CToolManager* manager = GetToolManager();
  if (manager == nullptr) return;
  CTool* active = manager->GetActiveTool();
  // A tool that does not use the middle button is covered by a temporary orbit tool, so the view
  // can be turned in the middle of another operation. The press is sent after the push and
  // therefore reaches the orbit tool. Its constructor is told whether the walk tool was active,
  // which has to be read before the push.
  if (active == nullptr || !active->HandlesMiddleButton())
    manager->PushTool(new CCameraOrbitTool(manager->IsActiveTool(kWalkToolId)), kOrbitToolId, false);
  manager->OnMButtonDown(withAlt, ToWindowPoint(point), this);
}

void CViewerView::OnMButtonUp(uint32_t flags, CPoint point) {
  StopAutopan();
  const int32_t withAlt = WithAlt(flags);
  CToolManager* manager = GetToolManager();
  if (manager == nullptr) return;
  // The release goes out before the pop, so the tool that got the press also gets its end. The
  // order matters: after a pop, the tool underneath would receive a release it saw no press for.
  manager->OnMButtonUp(withAlt, ToWindowPoint(point), this);
  CTool* active = manager->GetActiveTool();
  // Both tests are needed: the pop must undo the push from OnMButtonDown, and must not remove a
  // tool that handles the middle button itself.
  if ((active == nullptr || !active->HandlesMiddleButton()) && manager->IsActiveTool(kOrbitToolId))
    manager->PopTool();
}

void CViewerView::OnMButtonDblClk(uint32_t /*flags*/, CPoint point) {
  TakeFocusOnClick();
  StopAutopan();
  // The double click is not passed to the tools; it just centres the view on the clicked pixel.
  CentreOnPixel(point.x, point.y);
}

void CViewerView::OnMouseMove(uint32_t flags, CPoint point) {
  // Windows can send a move message without any movement, and such a message must not disturb
  // typing or the tools.
  if (point == lastMouse_) return;
  // Protects a half-typed value from a shaky hand. If typing began at (100, 100), moves to (130,
  // 100) and (150, 140) are swallowed, while (151, 100) is 51 pixels away and discards the text.
  // That move then goes on to the tool as usual.
  if (StatusBar::IsValueEnabled() && !GetTypedText().empty()) {
    // Small moves add up, since the last point stays where typing began.
    if (std::abs(point.x - lastMouse_.x) <= kTypedMoveTolerance &&
        std::abs(point.y - lastMouse_.y) <= kTypedMoveTolerance)
      return;
    // As Escape discards it: the box shows nothing of it.
    ClearTypedText();
    StatusBar::SetValue(u"", false);
  }
  const int32_t withAlt = WithAlt(flags);
  lastMouse_ = point;
  // Autopan follows the pointer while the left button is held, and is updated before the tool sees
  // the move.
  if ((flags & mfc::MK_LBUTTON) != 0) UpdateAutopan(point.x, point.y);
  CToolManager* manager = GetToolManager();
  if (manager != nullptr) manager->OnMouseMove(withAlt, ToWindowPoint(point), this);
  // Windows reports the pointer leaving once per request, so the request is made at the first move
  // inside and again after each leave. If it fails the flag stays false, the tools are not told of
  // an entry, and the next move tries again.
  if (!mouseInside_) {
    mouseInside_ = mfc::TrackMouseEvent(m_hWnd);
    if (mouseInside_ && manager != nullptr) manager->OnMouseEnter(this);
  }
  if (CWnd::GetFocus() != this) CloseSlidingTrays();
}

void CViewerView::OnMouseLeave() {
  // Clearing the flag lets the next move in OnMouseMove ask for a new leave message and announce
  // the entry again.
  mouseInside_ = false;
  if (CToolManager* manager = GetToolManager()) manager->OnMouseLeave(this);
}

LRESULT CViewerView::OnMouseLeaveMessage(WPARAM /*wParam*/, LPARAM /*lParam*/) {
  OnMouseLeave();
  return 1;
}

bool CViewerView::OnMouseWheel(uint32_t flags, int16_t delta, CPoint point) {
  // Wheel messages carry screen coordinates, unlike the other mouse messages, while the tools and
  // the zoom expect client coordinates.
  CWnd::ScreenToClient(&point);
  // Only the sign of the turn counts: a delta of 120 and one of 360 both give one step.
  const int32_t direction = delta > 0 ? 1 : -1;
  CToolManager* manager = GetToolManager();
  if (manager != nullptr &&
      manager->OnMouseWheel(static_cast<int32_t>(flags), direction, ToWindowPoint(point), this))
    return false;
  CTool* suspended = manager != nullptr ? manager->GetActiveTool() : nullptr;
  // The active tool is paused while the camera changes under it. The same pointer is used for
  // Resume, so the two calls stay paired on one tool.
  if (suspended != nullptr) suspended->Suspend();
  StopAutopan();
  ZoomWheel(point.x, point.y, direction > 0 ? 1.0f : -1.0f);
  if (suspended != nullptr) suspended->Resume();
  return true;
}

void CViewerView::OnSetFocus(CWnd* oldWindow) { WinOnScreenRenderingView::OnSetFocus(oldWindow); }

// --- scene tabs and the display -------------------------------------------------------------

void CViewerView::OnSceneTabClick(mfc::NMHDR* header, LRESULT* result) {
  *result = 0;
  // The item data is first read as a CEntity, which gives dynamic_cast a class to start from. Null
  // data or an entity that is not a scene page ends the handling here.
  auto* click = reinterpret_cast<NMSCENETABCLICK*>(header);
  auto* page = dynamic_cast<CViewPage*>(static_cast<CEntity*>(click->itemData));
  if (page == nullptr) return;
  ActivateScene(page);
  // Takes the focus back from the tab control, so that the next keys go to the view's tools.
  SetFocus();
}

// Scenes are activated by the click notification above, so a change of the selected tab alone does
// not move the camera.
void CViewerView::OnSceneTabSelChange(mfc::NMHDR* /*header*/, LRESULT* result) { *result = 0; }

LRESULT CViewerView::OnDisplayChange(WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

// --- printing ------------------------------------------------------------------------

void CViewerView::OnFilePrintPreview() {
  // Set before the preview starts, so that OnSize leaves the camera and the GL viewport alone
  // while the preview is being set up.
  printPreview_ = true;
  // The framework keeps nothing of the state past the call.
  mfc::CPrintPreviewState state;
  if (!DoPrintPreview(kPreviewToolbarId, this, MIROVA_RUNTIME_CLASS(CLangPreviewView), &state))
    mfc::AfxMessageBox(mirova::utils::GetString(kCommandFailedText), mfc::MB_OK);
}

std::unique_ptr<CRenderPrintView> CViewerView::MakePrintView() { return std::make_unique<CRenderPrintView>(this); }

bool CViewerView::OnPreparePrinting(mfc::CPrintInfo* info) {
  if (info == nullptr) return false;
  // A resolution adjustment belongs to one job's printer: every job starts without one.
  PrintOptions::SetQualityAdjustment(1.0);
  // This copy is what a cancelled dialog goes back to. It is taken after the adjustment has been
  // reset and before the dialog can change any option.
  const std::unique_ptr<CPrintOptions> kept(PrintOptions::CloneCurrent());
  printPreview_ = false;
  // The old print view is destroyed first; assigning alone would build the new one while the old
  // still held the model.
  printView_.reset();
  printView_ = MakePrintView();
  printView_->SetPrintInfo(info);
  CRect client;
  GetClientRect(&client);
  // No job follows a refused preparation, so nothing would end the print
  // view, which holds the model.
  if (!printView_->PrepareFromViewport(client)) {
    printView_.reset();
    return false;
  }

  std::unique_ptr<CViewerPrintDialog> dialog = CViewerPrintDialog::Create(printView_.get(), kPrintDialogFlags);
  // The dialog is about to be moved into the print info, which owns it from then on. This plain
  // pointer is for the calls after the move and is valid as long as the info keeps the dialog.
  CViewerPrintDialog* shown = dialog.get();
  // These bounds have to be set before the dialog runs. The real number of pages is not known
  // until the grid is computed below.
  shown->m_pd.nMinPage = 1;
  shown->m_pd.nMaxPage = kLastPrintablePage;
  const bool preview = info->m_bPreview;
  shown->SetPreview(preview);
  info->m_pPD = std::move(dialog);
  // A preview shows the pages of the current page set-up at once, with no
  // printer needed: the toolkit's print dialog cannot be confirmed without
  // one. The preview's Print button then runs the dialog.
  const bool confirmed = DoPreparePrinting(info);
  if (confirmed) {
    if (!preview) {
      // New documents start without this printer's adjustment.
      const double adjustment = PrintOptions::QualityAdjustment();
      // The adjustment is put aside just for the saving. With 0.5 in force, 1.0 goes into the
      // defaults and 0.5 is back before this job computes its pages.
      PrintOptions::SetQualityAdjustment(1.0);
      PrintOptions::StoreDefaultsFromCurrent();
      PrintOptions::SetQualityAdjustment(adjustment);
    }
    // The grid has to wait until the dialog is confirmed, as its settings can change the layout,
    // and it has to come before the range, which is read from the page count.
    printView_->ComputePageGrid();
    // For a preview the qualified call goes past any override in a derived dialog, whose range the
    // user has not been asked for yet. A grid of 6 sheets is then previewed as pages 1 to 6.
    uint32_t first = 1, last = 1;
    // A preview has every sheet of the grid; a print the range the dialog names.
    if (preview)
      shown->CViewerPrintDialog::GetPageRange(first, last);
    else
      shown->GetPageRange(first, last);
    info->SetMinPage(first);
    info->SetMaxPage(last);
  } else {
    // After a cancel no OnEndPrinting follows, so the options and the print view are put back
    // here.
    if (kept != nullptr) PrintOptions::RestoreFrom(kept.get());
    printView_.reset();
  }
  return confirmed;
}

void CViewerView::OnBeginPrinting(CDC* dc, mfc::CPrintInfo* info) {
  // Either capability is enough. The message is shown when both are missing, and the job is not
  // stopped by it. The printer's name is left empty when there is no dialog to read it from.
  if (dc != nullptr &&
      (dc->GetDeviceCaps(mfc::RASTERCAPS) & (mfc::RC_STRETCHDIB | mfc::RC_STRETCHBLT)) == 0) {
    mirova_ustring message;
    const mirova_ustring name = info != nullptr && info->m_pPD != nullptr ? info->m_pPD->m_printer.name : mirova_ustring();
    message.Format(mirova::utils::GetString("Printer '%s' does not support required functions."), name);
    mfc::AfxMessageBox(message, mfc::MB_OK | mfc::MB_ICONERROR);
  }
  if (printView_ != nullptr) printView_->SetRenderPending(true);
}

void CViewerView::OnPrint(CDC* dc, mfc::CPrintInfo* info) {
  if (printView_ == nullptr) return;
  printView_->SetPrintInfo(info);
  const int pages = printView_->GetPageCount();
  // When the user chose a page range that starts past the end, say at page 7 of 6, nothing is
  // drawn. Scene printing is exempt from this test.
  if (!printView_->IsScenePrinting() && info != nullptr && info->m_pPD != nullptr &&
      (info->m_pPD->m_pd.Flags & mfc::PD_PAGENUMS) != 0 && info->GetFromPage() > static_cast<uint32_t>(pages))
    return;
  // "VectorMode" and "SectionSlice" have no output of their own here: their
  // pages are printed as images like any other.
  printView_->SetDC(dc);
  // The device context is lent for one page and taken back straight after, because it belongs to
  // the framework and the print view outlives the call.
  const bool goOn = printView_->PrintPage();
  printView_->SetDC(nullptr);
  // A false answer from PrintPage ends the framework's page loop before the last page of the
  // range.
  if (!goOn && info != nullptr) info->m_bContinuePrinting = false;
}

void CViewerView::OnEndPrinting(CDC* /*dc*/, mfc::CPrintInfo* /*info*/) {
  // Ends what OnBeginPrinting marked, then frees the print view and with it the hold on the model.
  // The null test covers an end that arrives without a print view.
  if (printView_ != nullptr) printView_->SetRenderPending(false);
  printView_.reset();
}
