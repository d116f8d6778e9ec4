// A document's stack of interactive tools: the tool on top receives the
// view's mouse and key events, the model's change events and the drawing
// pass after the model. Tools that leave the stack go to a graveyard that
// the next routed event empties, since the tool that asked for the switch is
// often still running. The manager of the active document is the current one.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/db_listener.h"
#include "model/core/design_view.h"

class CTool;

// Posted on every change of the active tool; the payload is a
// ToolNotification.
inline constexpr const char* kToolNotification = "Tool Notification";

struct ToolNotification {
  // 0 the active tool changed, 1 another manager became current, 2 all
  // tools were removed.
  int32_t reason = 0;
  // Active after the change, or null.
  CTool* tool = nullptr;
};

class CToolManager : public CDBListener, public ISSListener {
 public:
  using WindowPoint = IDesignView::WindowPoint;

  CToolManager() = default;
  // Clear, after the current manager is reset when it is this one.
  ~CToolManager() override;
  CToolManager(const CToolManager&) = delete;
  CToolManager& operator=(const CToolManager&) = delete;

  // The model the manager serves; tools without a view ask it.
  void SetModel(CVellomarModel* model) { model_ = model; }
  CVellomarModel* GetModel() const { return model_; }

  // --- the stack ----------------------------------------------------------------
  // The manager takes the tool either way: a refused tool (false) goes to
  // the graveyard.
  bool PushTool(CTool* tool, int32_t id, bool replace);
  // The tool becomes the only one; no refusal.
  void SelectTool(CTool* tool, int32_t id);
  // False on an empty stack or inside another pop.
  bool PopTool();
  // Pops until the tool with the id is on top; whether a tool is active.
  bool PopToolsUntil(int32_t id);
  // The view, when given, is handed to each tool before it is deactivated.
  void RemoveAllTools(bool notify, IDesignView* view);
  // Every tool removed and deleted at once.
  void Clear();
  void EmptyGraveyard();

  CTool* GetActiveTool() const { return activeTool_; }
  // 0 without an active tool.
  int32_t GetActiveToolId() const;
  bool IsActiveTool(int32_t id) const;
  // Anywhere on the stack.
  bool HasTool(int32_t id) const;
  int GetToolCount() const { return static_cast<int>(stack_.size()); }
  // Bottom first; null out of range.
  CTool* GetTool(int index) const {
    return index >= 0 && index < GetToolCount() ? stack_[static_cast<size_t>(index)] : nullptr;
  }
  int GetGraveyardCount() const { return static_cast<int>(graveyard_.size()); }

  // The active tool's feedback, after the model is drawn: three passes
  // (hidden, dashed; then visible, solid) when back edges are shown and
  // the tool does not skip the hidden pass.
  void DrawActiveTool(IDesignView* view);
  // Posts "Tool Notification" and writes the tool line of the log.
  void NotifyToolChanged(int32_t reason);

  // --- events of the view --------------------------------------------------------
  void OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view);
  void OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view);
  void OnLButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view);
  bool OnRButtonDown(int32_t flags, WindowPoint point, IDesignView* view);
  void OnRButtonUp(int32_t flags, WindowPoint point, IDesignView* view);
  void OnRButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view);
  void OnMButtonDown(int32_t flags, WindowPoint point, IDesignView* view);
  void OnMButtonUp(int32_t flags, WindowPoint point, IDesignView* view);
  void OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view);
  void OnMouseEnter(IDesignView* view);
  void OnMouseLeave(IDesignView* view);
  bool OnMouseWheel(int32_t flags, int32_t direction, WindowPoint point, IDesignView* view);
  bool OnKeyDown(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view);
  bool OnKeyUp(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view);
  bool OnSetCursor();
  // These three reach the tool without a view too.
  void OnTypedValue(const mirova::utils::mirova_ustring& text, IDesignView* view);
  void OnReturn(IDesignView* view);
  void OnCancel(int32_t reason, IDesignView* view);

  // --- model events -----------------------------------------------------------------
  void OnOperationStart(int32_t phase, int32_t operationId) override;
  // The active tool's view refreshes after the change.
  void OnOperationEnd(int32_t phase, int32_t operationId, int32_t flags) override;
  void OnEntityChanged(CEntity* entity) override;
  void OnEntityErased(CEntity* entity) override;
  // The active tool's value box is reset.
  void OnComponentEditChanged(CVellomarModel* model, CComponentInstance* instance, bool opened) override;
  void OnModelReset(CVellomarModel* model) override;
  void OnSelectionChanged(CSelectionSet* set, int code, CEntity* entity) override;

 private:
  // The routing steps shared by the events: false when the event ends
  // before the tool (no tool, or no view where one is needed).
  CTool* RouteTo(IDesignView* view, bool needsView);
  // Takes the top off the stack into the graveyard after deactivating it.
  void BuryTop(IDesignView* view, bool clearView);
  void RemoveEveryTool(IDesignView* view);
  template <class Call>
  void ForEveryTool(Call&& call);

  std::vector<CTool*> stack_;
  CTool* activeTool_ = nullptr;
  std::vector<CTool*> graveyard_;
  uint8_t leftButtonDown_ = 0;
  CVellomarModel* model_ = nullptr;
  uint8_t busy_ = 0;
};

// The manager of the active document, or null.
CToolManager* GetToolManager();
// Posts "Tool Notification" reason 1 with the manager's active tool.
void SetCurrentToolManager(CToolManager* manager);
