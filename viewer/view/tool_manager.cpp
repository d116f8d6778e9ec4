/*
 * Keeps one document's interactive tools in order and passes input, drawing and model events to
 * them. The activeTool_ pointer follows the top of stack_, and view events and drawing go to that
 * tool alone, while operation, entity, selection and reset events walk the whole stack. A tool
 * that leaves the stack, or is refused, waits in graveyard_ until EmptyGraveyard deletes it, so a
 * tool can ask for its own removal and still return normally. RouteTo does that emptying before it
 * hands out the active tool. Switches are announced through NotifyToolChanged after the stack has
 * settled.
 */
#include "viewer/view/tool_manager.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "common/utils/file_logger.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/notification_center.h"
#include "model/core/undo_manager.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tool.h"
#include "viewer/view/vellomar_menu.h"

using mirova::utils::CFileLogger;

namespace {

// Not owned: SetCurrentToolManager only stores the pointer, and the destructor of the manager it
// names sets it back to null.
CToolManager* g_currentToolManager = nullptr;

// Blend factors of the dashed pass, with OpenGL's values.
constexpr uint32_t kBlendSourceAlpha = 0x0302;
constexpr uint32_t kBlendOneMinusSourceAlpha = 0x0303;
// In binary 0000111100001111, so four pixels drawn alternate with four left out; 0xFFFF has no
// gaps and gives a full line.
constexpr uint16_t kDashedStipple = 0x0F0F;
constexpr uint16_t kSolidStipple = 0xFFFF;
// View tags of the three passes and of normal drawing.
constexpr int kHiddenPassTag = 1;
constexpr int kDashedPassTag = 2;
constexpr int kVisiblePassTag = 4;

// The class name of the tool as the log shows it: without namespaces and
// without one leading C.
std::string ToolLogName(const CTool& tool) {
  const char* mangled = typeid(tool).name();
  int status = 0;
  // The demangled text is allocated with malloc, hence the free deleter instead of delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  // A failed demangling falls back on the raw type name, so the log line is never without a name.
  std::string name = status == 0 && demangled != nullptr ? demangled.get() : mangled;
  // For example, tools::CCircleTool is cut to CCircleTool here and to CircleTool by the next step.
  if (const size_t colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  if (!name.empty() && name[0] == 'C') name.erase(0, 1);
  return name;
}

}  // namespace

CToolManager* GetToolManager() { return g_currentToolManager; }

void SetCurrentToolManager(CToolManager* manager) {
  // Stored before the post, so a listener that calls GetToolManager already gets the new manager.
  g_currentToolManager = manager;
  ToolNotification notice{1, manager != nullptr ? manager->GetActiveTool() : nullptr};
  CNotificationCenter::GetInstance().Post(kToolNotification, &notice);
}

CToolManager::~CToolManager() {
  // Must come before Clear, which posts a notification: a listener asking for the current manager
  // then must not get the one being destroyed.
  if (g_currentToolManager == this) g_currentToolManager = nullptr;
  Clear();
}

// --- the stack ------------------------------------------------------------------------

bool CToolManager::PushTool(CTool* tool, int32_t id, bool replace) {
  if (tool == nullptr) return false;
  if (activeTool_ != nullptr) {
    // Without an undo manager no operation counts as open, and only the active tool can refuse the
    // switch.
    const bool operationOpen = g_activeUndoManager != nullptr && g_activeUndoManager->GetOpenOperation() != nullptr;
    if (!activeTool_->AllowsSwitchTo(tool, id, replace) || (operationOpen && tool->RefusesDuringOperation())) {
      // The caller has already given the tool away and must not delete it; the active tool carries
      // on undisturbed.
      graveyard_.push_back(tool);
      return false;
    }
    // Both sides must agree to a replacement, otherwise the old tool is suspended and stays below.
    // With A and B on the stack, pushing C gives A, C when B is replaced and A, B, C when it is
    // not.
    if (replace && activeTool_->CanBeReplacedBy(tool)) {
      CTool* replaced = activeTool_;
      replaced->Deactivate();
      // Buried, not deleted: the replaced tool may be the one that called PushTool.
      graveyard_.push_back(replaced);
      stack_.pop_back();
      // The tool underneath is not resumed, since the new one covers it again a few lines later.
      activeTool_ = stack_.empty() ? nullptr : stack_.back();
    } else {
      activeTool_->Suspend();
      activeTool_->OnSuspended(id);
    }
  }
  StatusBar::Clear();
  stack_.push_back(tool);
  activeTool_ = tool;
  // Activate runs last, when the tool is on top and knows its manager and id, so it can already
  // use all three.
  tool->SetManager(this);
  tool->SetId(id);
  tool->Activate();
  NotifyToolChanged(0);
  return true;
}

void CToolManager::SelectTool(CTool* tool, int32_t id) {
  // Emptied before the removal, not after it: the tools taken off below may include the caller and
  // have to outlive this call.
  EmptyGraveyard();
  StatusBar::Clear();
  if (activeTool_ != nullptr) {
    activeTool_->ClearTexts();
    // Reset before the stack is emptied, so a tool asking during its Deactivate finds no active
    // tool.
    activeTool_ = nullptr;
  }
  RemoveEveryTool(nullptr);
  // Cleared a second time so that text written during a Deactivate does not remain under the new
  // tool.
  StatusBar::Clear();
  if (tool == nullptr) return;
  stack_.push_back(tool);
  activeTool_ = tool;
  tool->SetManager(this);
  tool->SetId(id);
  tool->Activate();
  NotifyToolChanged(0);
}

void CToolManager::BuryTop(IDesignView* view, bool clearView) {
  // The stack must not be empty here; the callers test that first.
  CTool* tool = stack_.back();
  stack_.pop_back();
  if (view != nullptr) tool->SetView(view);
  tool->Deactivate();
  if (clearView) tool->SetView(nullptr);
  // Added only after Deactivate, so a graveyard emptied from inside that call cannot delete the
  // tool while it runs.
  graveyard_.push_back(tool);
}

// Works from the top down and leaves activeTool_ alone, so the callers set it to null beforehand.
void CToolManager::RemoveEveryTool(IDesignView* view) {
  while (!stack_.empty()) BuryTop(view, true);
}

bool CToolManager::PopTool() {
  // Deactivate and Resume run tool code that may ask for another pop; busy_ turns that nested
  // request down. Each return below has to reset it.
  if (busy_ != 0) return false;
  busy_ = 1;
  // Only tools buried earlier are deleted; the one popped below stays alive until a later
  // emptying, as it may be the caller.
  EmptyGraveyard();
  StatusBar::Clear();
  if (stack_.empty()) {
    busy_ = 0;
    return false;
  }
  BuryTop(nullptr, false);
  activeTool_ = stack_.empty() ? nullptr : stack_.back();
  if (activeTool_ != nullptr) {
    activeTool_->SetManager(this);
    activeTool_->Resume();
  }
  NotifyToolChanged(0);
  busy_ = 0;
  return true;
}

bool CToolManager::PopToolsUntil(int32_t id) {
  EmptyGraveyard();
  StatusBar::Clear();
  if (stack_.empty()) return false;
  // Called from inside a pop, the outer pop's busy state is given back.
  const uint8_t wasBusy = busy_;
  busy_ = 1;
  // With ids 5, 8, 9 from the bottom and 5 wanted, 9 and 8 are buried and 5 is resumed. If 5 is
  // already on top nothing is buried, but it is still resumed and announced. An id that is not on
  // the stack empties it.
  while (activeTool_ == nullptr || activeTool_->GetId() != id) {
    BuryTop(nullptr, false);
    activeTool_ = stack_.empty() ? nullptr : stack_.back();
    if (activeTool_ == nullptr) {
      NotifyToolChanged(0);
      busy_ = wasBusy;
      return false;
    }
  }
  activeTool_->SetManager(this);
  activeTool_->Resume();
  NotifyToolChanged(0);
  busy_ = wasBusy;
  return true;
}

void CToolManager::RemoveAllTools(bool notify, IDesignView* view) {
  StatusBar::Clear();
  if (activeTool_ != nullptr) {
    // The view is set before ClearTexts so that the tool clears its texts with that view at hand.
    if (view != nullptr) activeTool_->SetView(view);
    activeTool_->ClearTexts();
    activeTool_ = nullptr;
  }
  RemoveEveryTool(view);
  // activeTool_ is null by now, so the notice carries no tool and no log line is written.
  if (notify) NotifyToolChanged(2);
}

// Deletes at once, including the tools just removed, so it must not be called from inside a tool's
// own method.
void CToolManager::Clear() {
  RemoveAllTools(true, nullptr);
  EmptyGraveyard();
}

void CToolManager::EmptyGraveyard() {
  while (!graveyard_.empty()) {
    CTool* tool = graveyard_.back();
    // Taken off the list before the delete, so a destructor that leads back here does not meet the
    // same tool again.
    graveyard_.pop_back();
    delete tool;
  }
}

int32_t CToolManager::GetActiveToolId() const { return activeTool_ != nullptr ? activeTool_->GetId() : 0; }

bool CToolManager::IsActiveTool(int32_t id) const { return activeTool_ != nullptr && activeTool_->GetId() == id; }

bool CToolManager::HasTool(int32_t id) const {
  for (const CTool* tool : stack_)
    if (tool != nullptr && tool->GetId() == id) return true;
  return false;
}

void CToolManager::NotifyToolChanged(int32_t reason) {
  ToolNotification notice{reason, activeTool_};
  CNotificationCenter::GetInstance().Post(kToolNotification, &notice);
  // Reads activeTool_ again after the post: if a listener switched tools, the log names the newer
  // one.
  if (g_activeUndoManager != nullptr && activeTool_ != nullptr)
    CFileLogger::LogF(u"Tool(%s)\n", ToolLogName(*activeTool_));
}

// --- drawing ----------------------------------------------------------------------

void CToolManager::DrawActiveTool(IDesignView* view) {
  CTool* tool = activeTool_;
  if (tool == nullptr || view == nullptr) return;
  CRenderingOptions* options = view->GetRenderingOptions();
  mirova::gl::IDrawingHelper* helper = view->GetDrawingHelper();
  // Any of these conditions leads to a single plain draw with tag 0; the three passes need both
  // back edges and an edge display.
  if (options == nullptr || helper == nullptr || !options->GetDrawBackEdges() || !options->UsesEdgeDisplay() ||
      tool->SkipsHiddenPass()) {
    view->SetViewTag(0);
    tool->Draw(view);
    return;
  }
  // The options change for the passes only: nobody may hear of it.
  CNotificationCenter::ScopedDisable quiet;

  const int32_t edgeDisplayMode = options->GetEdgeDisplayMode();
  options->SetEdgeDisplayMode(0);
  // Read before the passes switch depth writes off, to be put back at the end.
  const bool depthWrites = helper->GetDepthMask();
  view->SetViewTag(kHiddenPassTag);
  tool->Draw(view);
  options->SetEdgeDisplayMode(edgeDisplayMode);

  const int32_t renderMode = options->GetRenderMode();
  options->SetRenderMode(0);
  helper->SetLightingEnabled(false);
  helper->SetDepthTestEnabled(false);
  // Stays off through the visible pass as well. That pass turns the depth test on again, and
  // without the mask its lines would then write depth.
  helper->SetDepthMask(false);
  view->SetLineWidth(1.0);
  helper->SetLineStipple(mirova::gl::LineStipplePattern(kDashedStipple));
  helper->SetBlendEnabled(true);
  helper->SetBlendFunc(kBlendSourceAlpha, kBlendOneMinusSourceAlpha);
  view->SetViewTag(kDashedPassTag);
  tool->Draw(view);

  // Stipple, blending, depth test and lighting return to fixed values, not to saved ones; code
  // that draws afterwards starts from solid lines, no blending, and test and lighting on.
  helper->SetLineStipple(mirova::gl::LineStipplePattern(kSolidStipple));
  helper->SetBlendEnabled(false);
  helper->SetDepthTestEnabled(true);
  helper->SetLightingEnabled(true);
  view->SetViewTag(kVisiblePassTag);
  // Drawn over the dashes with the depth test on, so solid lines replace them only where nothing
  // lies in front.
  tool->Draw(view);

  helper->SetDepthMask(depthWrites);
  options->SetRenderMode(renderMode);
  // Render mode 0 forces edges on; the user's edge setting comes back too.
  options->SetEdgeDisplayMode(edgeDisplayMode);
  view->SetViewTag(0);
}

// --- routing ------------------------------------------------------------------------

CTool* CToolManager::RouteTo(IDesignView* view, bool needsView) {
  // Safe point for deletion between events: a tool that left the stack during an earlier event has
  // normally returned by now.
  EmptyGraveyard();
  if (activeTool_ == nullptr || (needsView && view == nullptr)) return nullptr;
  // A null view, possible only when needsView is false, leaves the tool with the view it had.
  if (view != nullptr) activeTool_->SetView(view);
  return activeTool_;
}

void CToolManager::OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  // Recorded even when no tool takes the press, so that the matching release is recognised.
  leftButtonDown_ = 1;
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnLButtonDown(flags, point, view);
  }
}

void CToolManager::OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view) {
  const bool pressed = leftButtonDown_ != 0;
  leftButtonDown_ = 0;
  CTool* tool = RouteTo(view, true);
  // A release without a recorded press is dropped, though RouteTo has already emptied the
  // graveyard and set the view.
  if (tool == nullptr || !pressed) return;
  tool->SetEventFlags(flags);
  tool->OnLButtonUp(flags, point, view);
}

// Does not touch leftButtonDown_, so a release that follows without a new press never reaches the
// tool.
void CToolManager::OnLButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnLButtonDblClk(flags, point, view);
  }
}

bool CToolManager::OnRButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  EmptyGraveyard();
  CTool* tool = activeTool_;
  if (tool == nullptr) return false;
  // The tool's own menu comes first, then the application's, and only then the plain button event.
  // True means that a menu was shown, not that the tool used the press.
  if (tool->ShowContextMenu(flags, point, view)) return true;
  if (MenuHelper::ShowContextMenu(flags, point, view)) return true;
  // The menu may have changed the stack.
  tool = RouteTo(view, true);
  // The earlier pointer may be stale after the menus; from here on only RouteTo's answer counts.
  if (tool == nullptr) return false;
  tool->SetEventFlags(flags);
  tool->OnRButtonDown(flags, point, view);
  return false;
}

void CToolManager::OnRButtonUp(int32_t flags, WindowPoint point, IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnRButtonUp(flags, point, view);
  }
}

void CToolManager::OnRButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnRButtonDblClk(flags, point, view);
  }
}

void CToolManager::OnMButtonDown(int32_t flags, WindowPoint point, IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnMButtonDown(flags, point, view);
  }
}

void CToolManager::OnMButtonUp(int32_t flags, WindowPoint point, IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnMButtonUp(flags, point, view);
  }
}

void CToolManager::OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view) {
  // Bit 0 is removed unless a left press was recorded here: flags 5 arrive as 4, and 4 stays 4.
  if (leftButtonDown_ == 0) flags &= ~1;
  if (CTool* tool = RouteTo(view, true)) {
    tool->SetEventFlags(flags);
    tool->OnMouseMove(flags, point, view);
  }
}

void CToolManager::OnMouseEnter(IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) tool->OnMouseEnter(view);
}

void CToolManager::OnMouseLeave(IDesignView* view) {
  if (CTool* tool = RouteTo(view, true)) tool->OnMouseLeave(view);
}

bool CToolManager::OnMouseWheel(int32_t flags, int32_t direction, WindowPoint point, IDesignView* view) {
  CTool* tool = RouteTo(view, true);
  return tool != nullptr && tool->OnMouseWheel(flags, direction, point, view);
}

bool CToolManager::OnKeyDown(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) {
  CTool* tool = RouteTo(view, true);
  return tool != nullptr && tool->OnKeyDown(key, repeat, keyFlags, view);
}

bool CToolManager::OnKeyUp(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) {
  CTool* tool = RouteTo(view, true);
  if (tool == nullptr) return false;
  WindowPoint menuPoint;
  // Fills menuPoint when the key opens a menu; the order is then the same as for a right press,
  // and the tool gets the key only if no menu appeared.
  if (MenuHelper::IsContextMenuKey(key, view, menuPoint)) {
    if (tool->ShowContextMenu(keyFlags, menuPoint, view)) return true;
    if (MenuHelper::ShowContextMenu(keyFlags, menuPoint, view)) return true;
  }
  return tool->OnKeyUp(key, repeat, keyFlags, view);
}

// Bypasses RouteTo: there is no view to hand over, and the graveyard is left as it is.
bool CToolManager::OnSetCursor() { return activeTool_ != nullptr && activeTool_->OnSetCursor(); }

void CToolManager::OnTypedValue(const mirova::utils::mirova_ustring& text, IDesignView* view) {
  if (CTool* tool = RouteTo(view, false)) tool->OnTypedValue(text);
}

void CToolManager::OnReturn(IDesignView* view) {
  if (CTool* tool = RouteTo(view, false)) tool->OnReturn();
}

void CToolManager::OnCancel(int32_t reason, IDesignView* view) {
  CTool* tool = RouteTo(view, false);
  if (tool == nullptr) return;
  tool->OnCancel(reason);
  // OnCancel may have switched tools itself. Comparing the pointers first avoids popping the wrong
  // tool and avoids calling PopsOnCancel on one that is gone.
  if (reason == 0 && activeTool_ == tool && tool->PopsOnCancel()) PopTool();
}

// --- model events ---------------------------------------------------------------------

template <class Call>
void CToolManager::ForEveryTool(Call&& call) {
  // By index: a tool may change the stack from inside its call.
  for (size_t index = 0; index < stack_.size(); ++index)
    if (CTool* tool = stack_[index]) call(tool);
}

// Suspended tools are told too, bottom first, and a tool pushed during the walk gets its turn as
// the size is read afresh each time.
void CToolManager::OnOperationStart(int32_t phase, int32_t operationId) {
  ForEveryTool([&](CTool* tool) { tool->OnTransactionStart(phase, operationId); });
}

void CToolManager::OnOperationEnd(int32_t phase, int32_t /*operationId*/, int32_t /*flags*/) {
  ForEveryTool([&](CTool* tool) { tool->OnTransactionEnd(phase); });
  // Looked up after the walk, because a tool may have changed the active one while handling the
  // end.
  if (activeTool_ == nullptr) return;
  if (IDesignView* view = activeTool_->GetOwnView())
    if (CViewDefinition* definition = view->GetViewDefinition()) definition->SetRefreshFlag(true);
}

void CToolManager::OnEntityChanged(CEntity* entity) {
  ForEveryTool([&](CTool* tool) { tool->OnModelChange(1, entity); });
}

void CToolManager::OnEntityErased(CEntity* entity) {
  ForEveryTool([&](CTool* tool) { tool->OnModelChange(2, entity); });
}

void CToolManager::OnComponentEditChanged(CVellomarModel* /*model*/, CComponentInstance* /*instance*/,
                                          bool /*opened*/) {
  if (activeTool_ != nullptr) activeTool_->UpdateValueEntry(0);
}

// Code 5 comes with a null entity, unlike codes 1 and 2, which pass on the entity they were given.
void CToolManager::OnModelReset(CVellomarModel* /*model*/) {
  ForEveryTool([&](CTool* tool) { tool->OnModelChange(5, nullptr); });
}

void CToolManager::OnSelectionChanged(CSelectionSet* set, int code, CEntity* entity) {
  ForEveryTool([&](CTool* tool) { tool->OnSelectionChange(set, code, entity); });
}
