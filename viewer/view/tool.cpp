/*
 * Implements the behavior tools share: in-place editing of texts and dimensions, the value box,
 * the cursor, and the lookup of view and model. An edit starts with a posted record and finishes
 * when an end or cancel notification comes back, with editing_ telling whether this tool is
 * waiting for one. Suspend and Resume work as a pair around the state of the value box. Calls that
 * need a view or model fall back to the active ones when the tool has none of its own.
 */
#include "viewer/view/tool.h"

#include <cstring>

#include "model/core/active_model.h"
#include "model/core/undo_manager.h"
#include "model/core/vellomar_model.h"
#include "model/styles/dimension.h"
#include "model/styles/text.h"
#include "viewer/view/status_bar.h"
#include "viewer/view/tool_manager.h"
#include "viewer/view/view_settings.h"
#include "viewer/view/viewer_hooks.h"

using mirova::utils::mirova_ustring;

namespace {

// One value for all tools, so a number set by one tool is still there for the next.
double g_lastToolValue = 0.0;

}  // namespace

CTool::CTool() {
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kEndEditingTextNotification, this);
  center.AddObserver(kCancelEditingTextNotification, this);
  center.AddObserver(kExitNotification, this);
}

CTool::~CTool() {
  // Must happen before the object is gone, or the center would keep a pointer to a destroyed
  // observer.
  CNotificationCenter::GetInstance().RemoveObserver(this);
  // The timer registry is left by the callback base's destructor.
}

void CTool::OnNotification(const char* name, void* payload) {
  // Every tool observes the same names, so this test keeps tools without an open edit from
  // reacting to another tool's answer.
  if (name == nullptr || editing_ == 0) return;
  if (std::strcmp(name, kCancelEditingTextNotification) == 0) {
    editing_ = 0;
    ForgetEdit();
  } else if (std::strcmp(name, kEndEditingTextNotification) == 0) {
    EndEdit(payload);
  }
}

void CTool::EndEdit(void* payload) {
  IDesignView* view = view_;
  if (payload == nullptr || view == nullptr) return;
  const mirova_ustring edited = static_cast<const IEditedText*>(payload)->GetEditedText();
  CVellomarModel* model = GetModel();
  CUndoManager* undo = model != nullptr ? model->GetUndoManager() : nullptr;
  if (editedText_ != nullptr) {
    // An empty answer leaves the text entity as it was and opens no undo operation.
    if (!edited.empty()) {
      if (undo != nullptr) undo->StartOperation(kTextOperation, u"Text");
      editedText_->SetText(edited);
      if (undo != nullptr) undo->CommitOperation(kEditCommitFlags);
    }
  } else if (editedDimension_ != nullptr) {
    bool overridden = false;
    // Compared with the text on display, so that confirming an edit without a change neither
    // overrides the dimension's text nor adds an undo step. The edit itself does not depend on an
    // undo manager.
    if (edited != editedDimension_->GetDisplayText(view, overridden)) {
      if (undo != nullptr) undo->StartOperation(kEditDimensionOperation, u"Edit Dimension");
      editedDimension_->SetText(edited);
      if (undo != nullptr) undo->CommitOperation(kEditCommitFlags);
    }
  }
  editing_ = 0;
  ForgetEdit();
}

void CTool::ForgetEdit() {
  editedText_ = nullptr;
  editedDimension_ = nullptr;
}

void CTool::OnMouseLeave(IDesignView* view) { Invalidate(view); }

bool CTool::OnSetCursor() {
  LoadRequestedCursor();
  if (loadedCursor_ == nullptr) return false;
  ViewerHooks::SetViewerCursor(loadedCursor_);
  return true;
}

void CTool::SetValue(double value) { g_lastToolValue = value; }

double CTool::GetValue() { return g_lastToolValue; }

void CTool::OnCancel(int32_t /*reason*/) { Invalidate(nullptr); }

// GetValue is virtual: a tool that overrides it publishes its own value as the shared one here,
// while for the base the value stays the same.
void CTool::Activate() { g_lastToolValue = GetValue(); }

void CTool::Deactivate() {
  Invalidate(nullptr);
  UpdateValueEntry(0);
  // A late answer from the editor is now ignored by OnNotification.
  editing_ = 0;
}

void CTool::Suspend() {
  // Read before UpdateValueEntry(0) switches the box off; otherwise Resume would always find 0.
  // The stored 1 or 0 is passed on as the mode there.
  savedValueBoxState_ = StatusBar::IsValueEnabled() ? 1 : 0;
  UpdateValueEntry(0);
  Invalidate(nullptr);
}

void CTool::Resume() {
  UpdateValueEntry(savedValueBoxState_);
  if (DrawsOverlay()) Invalidate(nullptr);
}

int32_t CTool::GetRequiredLOD() { return ViewSettings::GetRequiredToolLOD(); }

void CTool::Invalidate(IDesignView* view) {
  IDesignView* target = view != nullptr ? view : view_;
  if (target != nullptr) target->Invalidate(false);
}

void CTool::BeginEditDimension(CDimension* dimension, IDesignView* view, uint8_t mode) {
  // The placement is measured in a view.
  if (view == nullptr) view = GetView();
  if (dimension == nullptr || view == nullptr) return;
  BeginEditTextRecord record;
  record.view = view;
  mirova::geometry::CPoint3d position;
  dimension->GetTextPlacement(view, position, record.alignment1, record.alignment2);
  record.position[0] = position.x;
  record.position[1] = position.y;
  record.position[2] = position.z;
  bool overridden = false;
  record.text = dimension->GetDisplayText(view, overridden);
  CDimensionStyle* style = dimension->GetStyle();
  record.font = style != nullptr ? style->GetFont() : nullptr;
  record.isText = 0;
  record.mode = mode;
  // The record is a local variable, so observers must copy what they need before this function
  // returns.
  CNotificationCenter::GetInstance().Post(kBeginEditingTextNotification, &record);
  editing_ = 1;
  editedDimension_ = dimension;
}

void CTool::BeginEditText(CText* text, IDesignView* view, uint8_t mode) {
  if (view == nullptr) view = GetView();
  if (text == nullptr || view == nullptr) return;
  editedText_ = text;
  BeginEditTextRecord record;
  record.view = view;
  const CText::TextPoints points = text->ComputeTextPoints(view);
  record.position[0] = points.points[3].x;
  record.position[1] = points.points[3].y;
  record.position[2] = points.points[3].z;
  record.alignment1 = points.anchorCode;
  record.alignment2 = points.alignment;
  // An empty text is offered as the placeholder "Text". Confirming it unchanged stores that word,
  // since EndEdit only skips empty answers.
  record.text = text->GetText().empty() ? mirova_ustring(u"Text") : text->GetText();
  record.font = text->GetFont();
  record.isText = 1;
  record.mode = mode;
  CNotificationCenter::GetInstance().Post(kBeginEditingTextNotification, &record);
  editing_ = 1;
}

mirova_ustring CTool::GetIdText() {
  mirova_ustring text;
  text.Format(u"%d", id_);
  return text;
}

IDesignView* CTool::GetView() { return view_ != nullptr ? view_ : ViewerHooks::GetActiveView(); }

CVellomarModel* CTool::GetModel() {
  if (view_ != nullptr) return view_->GetModel();
  if (manager_ != nullptr) return manager_->GetModel();
  if (CToolManager* current = GetToolManager()) return current->GetModel();
  return g_activeModel;
}

CToolManager* CTool::GetManager() { return manager_ != nullptr ? manager_ : GetToolManager(); }

void CTool::SetPrompt(const mirova_ustring& text) { StatusBar::SetPrompt(text); }

void CTool::SetValueLabel(const mirova_ustring& text) { StatusBar::SetValueLabel(text); }

void CTool::SetValueText(const mirova_ustring& text) {
  // Typed characters held by the view are dropped first, so they do not linger beside the new
  // value.
  if (view_ != nullptr) view_->SetTypedText(mirova_ustring());
  StatusBar::SetValue(text, false);
}

void CTool::ClearTexts() { SetValueText(mirova_ustring()); }

// Mode 0 acts only on an enabled box: if it is already disabled, the texts are not cleared again.
void CTool::UpdateValueEntry(int32_t mode) {
  if (StatusBar::IsValueEnabled()) {
    if (mode == 0) {
      StatusBar::EnableValue(false);
      ClearTexts();
    }
  } else if (mode == 1) {
    StatusBar::EnableValue(true);
  } else if (mode == 2) {
    StatusBar::EnableValue(false);
  }
}

void CTool::LoadRequestedCursor() {
  if (requestedCursorId_ == loadedCursorId_) return;
  // The id is remembered even if the lookup yields null, so a missing cursor is not looked up
  // again until another id is requested.
  loadedCursorId_ = requestedCursorId_;
  loadedCursor_ = requestedCursorId_ != 0 ? ViewerHooks::GetViewerCursor(requestedCursorId_) : nullptr;
}

void CTool::SetCursor(int32_t cursorId) {
  requestedCursorId_ = cursorId;
  LoadRequestedCursor();
  // With id 0 nothing is loaded, and the cursor on screen stays until something else sets one.
  if (loadedCursor_ != nullptr) ViewerHooks::SetViewerCursor(loadedCursor_);
}

void CTool::ShowTipAt(WindowPoint point, const mirova_ustring& text) {
  if (view_ == nullptr) return;
  // Filled in beforehand, so the point stays usable if the conversion writes nothing. The casts
  // below drop fractions.
  double x = point.x;
  double y = point.y;
  view_->ViewportToWindow(point.x, point.y, x, y);
  view_->ShowTip(WindowPoint{static_cast<int>(x), static_cast<int>(y)}, text, 0);
}
