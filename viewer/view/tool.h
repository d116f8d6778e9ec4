// The base of every interactive tool that the tool stack drives: the tool's
// side of the stack protocol, one operation per mouse and key event, the
// model-event and drawing operations, and the services through which tools
// talk to the view and the status bar (prompt, value box, cursor, tips, and
// in-place editing of a text or a dimension).
#pragma once

#include <cstdint>

#include "common/geometry/bounding_box3d.h"
#include "common/utils/notification_center.h"
#include "common/utils/ustring.h"
#include "model/core/design_view.h"
#include "ui/framework/window_types.h"
#include "viewer/view/qdx_timer_callback.h"

class CDimension;
class CEntity;
class CQdFont;
class CSelectionSet;
class CText;
class CToolManager;
class CVellomarModel;

// Posted when a tool opens an in-place edit; the payload is a
// BeginEditTextRecord. The editor answers with one of the two below.
inline constexpr const char* kBeginEditingTextNotification = "BeginEditingTextNotification";
// The payload is an IEditedText (the name is spelt so by the editors).
inline constexpr const char* kEndEditingTextNotification = "EndEditingTextNotificaiton";
inline constexpr const char* kCancelEditingTextNotification = "CancelEditingTextNotification";
inline constexpr const char* kExitNotification = "Exit Notification";

struct BeginEditTextRecord {
  IDesignView* view = nullptr;
  double position[3] = {0.0, 0.0, 0.0};
  int32_t alignment1 = 0;
  int32_t alignment2 = 0;
  mirova::utils::mirova_ustring text;
  CQdFont* font = nullptr;
  uint8_t isText = 0;
  uint8_t mode = 0;
};

// What an editor hands back with the end of an edit.
class IEditedText {
 public:
  virtual ~IEditedText() = default;
  virtual mirova::utils::mirova_ustring GetEditedText() const = 0;
};

class CTool : public mirova::IObserver, public CQdxTimerCallback {
 public:
  using WindowPoint = IDesignView::WindowPoint;

  // Undo operations that end an in-place edit.
  static constexpr int32_t kTextOperation = 95;
  static constexpr int32_t kEditDimensionOperation = 90;
  static constexpr int32_t kEditCommitFlags = 3;

  // Registers for the end and cancel of in-place edits and for the exit.
  CTool();
  // Leaves every notification name and the timer registry.
  ~CTool() override;
  CTool(const CTool&) = delete;
  CTool& operator=(const CTool&) = delete;

  // Ends or cancels an in-place edit; other names are ignored.
  void OnNotification(const char* name, void* payload) override;

  // Mouse events; flags as the tool stack hands them over.
  virtual void OnLButtonDown(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnLButtonUp(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnLButtonDblClk(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnRButtonDown(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnRButtonUp(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnRButtonDblClk(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnMButtonDown(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnMButtonUp(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnMButtonDblClk(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  virtual void OnMouseMove(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) {}
  // The main view stacks a temporary orbit tool on a middle press unless
  // the active tool handles the middle button itself.
  virtual bool HandlesMiddleButton() { return false; }
  virtual void OnMouseEnter(IDesignView* /*view*/) {}
  // The view redraws.
  virtual void OnMouseLeave(IDesignView* view);
  // Direction +1 away from the user, -1 toward; whether the wheel was used.
  virtual bool OnMouseWheel(int32_t /*flags*/, int32_t /*direction*/, WindowPoint /*point*/, IDesignView* /*view*/) {
    return false;
  }
  virtual bool OnKeyDown(int32_t /*key*/, int32_t /*repeat*/, int32_t /*keyFlags*/, IDesignView* /*view*/) {
    return false;
  }
  virtual bool OnKeyUp(int32_t /*key*/, int32_t /*repeat*/, int32_t /*keyFlags*/, IDesignView* /*view*/) {
    return false;
  }
  // Shows the requested cursor; whether one was set.
  virtual bool OnSetCursor();
  virtual void OnTypedValue(const mirova::utils::mirova_ustring& /*text*/) {}
  // The process-wide last tool value.
  virtual void SetValue(double value);
  virtual double GetValue();
  // Reason 0: the user pressed Escape. The view redraws.
  virtual void OnCancel(int32_t reason);
  virtual void Unused25() {}
  virtual void OnReturn() {}
  // Whether Escape pops the tool.
  virtual bool PopsOnCancel() { return false; }

  // Model events: kinds 1 (changed), 2 (erased) and 5 (the model reset,
  // without entity).
  virtual void OnModelChange(int32_t /*kind*/, CEntity* /*entity*/) {}
  virtual void OnTransactionStart(int32_t /*phase*/, int32_t /*operationId*/) {}
  virtual void OnTransactionEnd(int32_t /*phase*/) {}
  virtual void OnSelectionChange(CSelectionSet* /*set*/, int32_t /*code*/, CEntity* /*entity*/) {}

  // The stack protocol.
  virtual void Activate();
  // The view redraws, the value box is reset and an edit is left open no
  // longer (its entities stay remembered).
  virtual void Deactivate();
  virtual bool AllowsSwitchTo(CTool* /*tool*/, int32_t /*id*/, bool /*replace*/) { return true; }
  virtual void OnSuspended(int32_t /*id*/) {}
  virtual void Suspend();
  virtual void Resume();
  // The detail flags the view keeps while the tool is active.
  virtual int32_t GetRequiredLOD();
  // Whether the tool may not be pushed while an undo operation is open.
  virtual bool RefusesDuringOperation() { return true; }
  virtual bool CanBeReplacedBy(CTool* /*tool*/) { return false; }
  virtual bool Unused41() { return false; }
  // Whether the stack draws the tool once, even with back edges shown.
  virtual bool SkipsHiddenPass() { return false; }
  virtual void Draw(IDesignView* /*view*/) {}
  // Whether the view may draw the tool over its last frame alone.
  virtual bool DrawsOverlay() { return false; }
  // The given view, else the tool's view, redraws.
  virtual void Invalidate(IDesignView* view);
  virtual int32_t Unused46() { return 0; }
  virtual int32_t Unused47() { return 0; }
  virtual bool ShowContextMenu(int32_t /*flags*/, WindowPoint /*point*/, IDesignView* /*view*/) { return false; }
  // Empty.
  virtual mirova::geometry::CBoundingBox3d GetBounds() { return {}; }
  // In-place edits: the editor is asked to show the text (Algorithms of the
  // record in BeginEditTextRecord); nothing for a null entity.
  virtual void BeginEditDimension(CDimension* dimension, IDesignView* view, uint8_t mode);
  virtual void BeginEditText(CText* text, IDesignView* view, uint8_t mode);
  // The id as decimal text.
  virtual mirova::utils::mirova_ustring GetIdText();
  virtual bool Unused53() { return false; }
  virtual bool Unused54() { return false; }
  virtual void Unused55() {}

  // --- services ---------------------------------------------------------------
  // The tool's view, else the view that commands act on.
  IDesignView* GetView();
  // The model of the tool's view, else of its manager, of the current
  // manager, else the active model.
  CVellomarModel* GetModel();
  // The tool's manager, else the current one.
  CToolManager* GetManager();
  void SetPrompt(const mirova::utils::mirova_ustring& text);
  void SetValueLabel(const mirova::utils::mirova_ustring& text);
  // The view's typed text is emptied, then the value pane shows the text.
  void SetValueText(const mirova::utils::mirova_ustring& text);
  void ClearTexts();
  // Mode 0 resets the value box (disabled, texts cleared), 1 enables a
  // disabled box, 2 keeps it disabled; an enabled box stays as it is for 1
  // and 2.
  void UpdateValueEntry(int32_t mode);
  // Loads the cursor when the id changed (0: none) and makes a loaded one
  // current at once.
  void SetCursor(int32_t cursorId);
  // A viewport point of the tool's view; the tip is the view's first kind.
  void ShowTipAt(WindowPoint point, const mirova::utils::mirova_ustring& text);

  // --- what the stack sets and reads ------------------------------------------
  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  void SetManager(CToolManager* manager) { manager_ = manager; }
  CToolManager* GetOwnManager() const { return manager_; }
  IDesignView* GetOwnView() const { return view_; }
  void SetView(IDesignView* view) { view_ = view; }
  int32_t GetEventFlags() const { return eventFlags_; }
  void SetEventFlags(int32_t flags) { eventFlags_ = flags; }
  bool IsEditing() const { return editing_ != 0; }
  CText* GetEditedTextEntity() const { return editedText_; }
  CDimension* GetEditedDimension() const { return editedDimension_; }
  int32_t GetRequestedCursorId() const { return requestedCursorId_; }

 private:
  // Loads the requested cursor when it differs from the loaded one.
  void LoadRequestedCursor();
  void EndEdit(void* payload);
  void ForgetEdit();

  int32_t requestedCursorId_ = 0;
  int32_t loadedCursorId_ = 0;
  mirova::mfc::HCURSOR loadedCursor_ = nullptr;
  int32_t id_ = 0;
  uint8_t savedValueBoxState_ = 0;
  CToolManager* manager_ = nullptr;
  IDesignView* view_ = nullptr;
  int32_t eventFlags_ = 0;
  CText* editedText_ = nullptr;
  CDimension* editedDimension_ = nullptr;
  uint8_t editing_ = 0;
};
