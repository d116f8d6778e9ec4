/*
 * Keeps a short ring of camera records for one view and watches the model for events that end a
 * merge or call for a detail reset. BeginChange takes a snapshot; EndChange compares it with the
 * view as it is then, and either extends the last record or pushes the old state, while
 * CancelChange restores it. Previous and Next trade the view's camera with the record at the
 * cursor. The cursor is -1 with an empty history and otherwise a valid index.
 */
#include "viewer/view/design_view_delegate.h"

#include <chrono>
#include <cstring>

#include "model/core/selection_set.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/scenes/view_definition.h"

namespace {

double SystemSeconds() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<double>(ms.count()) / 1000.0;
}

}  // namespace

CDesignViewDelegate::CDesignViewDelegate(IDesignView* view) : view_(view), clock_(&SystemSeconds) {}

CDesignViewDelegate::~CDesignViewDelegate() {
  // Detach calls into the model, so a model that is still attached must outlive this object.
  if (attached_ != nullptr) Detach(attached_);
  CNotificationCenter::GetInstance().RemoveObserver(this);
}

void CDesignViewDelegate::Attach(CVellomarModel* model) {
  if (model == nullptr) return;
  // The old model goes first: Detach takes this object off the notification center altogether, so
  // running it after the AddObserver calls would lose the new registrations.
  if (attached_ != nullptr && attached_ != model) Detach(attached_);
  if (CUndoManager* undo = model->GetUndoManager()) undo->AddListener(this);
  if (CSelectionSet* selection = model->GetSelectionSet()) selection->AddListener(this);
  CNotificationCenter& center = CNotificationCenter::GetInstance();
  center.AddObserver(kRenderingOptionsChangeNotification, this);
  center.AddObserver(kUndoNotification, this);
  center.AddObserver(kShadowNotification, this);
  attached_ = model;
}

void CDesignViewDelegate::Detach(CVellomarModel* model) {
  if (model == nullptr) return;
  if (CUndoManager* undo = model->GetUndoManager()) undo->RemoveListener(this);
  if (CSelectionSet* selection = model->GetSelectionSet()) selection->RemoveListener(this);
  CNotificationCenter::GetInstance().RemoveObserver(this);
  if (attached_ == model) attached_ = nullptr;
}

CDesignViewDelegate::CameraRecord CDesignViewDelegate::Snapshot() const {
  CameraRecord record;
  record.time = clock_ ? clock_() : SystemSeconds();
  if (view_ == nullptr) return record;
  if (const CViewDefinition* definition = view_->GetViewDefinitionConst()) record.camera = definition->GetCamera();
  if (CVellomarModel* model = view_->GetModel()) record.image = model->GetBackgroundImage();
  return record;
}

void CDesignViewDelegate::Restore(const CameraRecord& record) {
  if (view_ == nullptr) return;
  UndoRecordingSuspender off;
  if (CVellomarModel* model = view_->GetModel()) model->SetBackgroundImage(record.image);
  CCamera camera;
  if (const CViewDefinition* definition = view_->GetViewDefinitionConst()) camera = definition->GetCamera();
  // Image-only restore starts from the view's present camera and takes just the four 2D values
  // from the record.
  if (imageOnlyRestore_ != 0) {
    camera.SetImagePanZoom(record.camera.Is2D, record.camera.Scale2D, record.camera.XCenter2D,
                           record.camera.YCenter2D);
  } else {
    camera = record.camera;
  }
  view_->SetCamera(camera, 0.0);
}

void CDesignViewDelegate::Push(const CameraRecord& record) {
  // Records after the cursor are dropped, then the oldest if the limit is passed. With four
  // records and the cursor at 1, the resize leaves two and the push makes three; with five and the
  // cursor at 4, the sixth pushes out the front.
  history_.resize(static_cast<size_t>(cursor_ + 1));
  history_.push_back(record);
  if (static_cast<int32_t>(history_.size()) > limit_) history_.pop_front();
  cursor_ = static_cast<int32_t>(history_.size()) - 1;
}

void CDesignViewDelegate::BeginChange() {
  pendingRecord_ = Snapshot();
  pending_ = 1;
}

void CDesignViewDelegate::EndChange(int32_t kind) {
  const CameraRecord now = Snapshot();
  if (pending_ != 0 && (!now.camera.IsEqual(pendingRecord_.camera) || now.image != pendingRecord_.image)) {
    // Merging keeps the older record's camera and moves its end time: after a change that ended at
    // 10.0, one of the same kind begun at 11.5 and ended at 13.0 joins it, and the next may begin
    // up to 15.0.
    if (!history_.empty() && kind != 0 && kind == history_.back().kind &&
        pendingRecord_.time <= history_.back().time + kMergeSeconds) {
      history_.back().time = now.time;
    } else {
      CameraRecord record = pendingRecord_;
      record.kind = kind;
      record.time = now.time;
      Push(record);
    }
  }
  pendingRecord_ = CameraRecord();
  pending_ = 0;
}

void CDesignViewDelegate::CancelChange() {
  if (pending_ != 0) Restore(pendingRecord_);
  pendingRecord_ = CameraRecord();
  pending_ = 0;
}

void CDesignViewDelegate::Clear() {
  history_.clear();
  limit_ = kHistoryLimit;
  cursor_ = -1;
  steppingMode_ = kCyclicStepping;
  imageOnlyRestore_ = 0;
  pendingRecord_ = CameraRecord();
}

void CDesignViewDelegate::SwapAtCursor() {
  // The snapshot must come before Restore, which overwrites the view. Its kind is 0, so later
  // changes do not merge into the swapped record.
  const CameraRecord current = Snapshot();
  Restore(history_[static_cast<size_t>(cursor_)]);
  history_[static_cast<size_t>(cursor_)] = current;
}

void CDesignViewDelegate::Previous() {
  if (history_.empty()) return;
  // Previous swaps and then steps down, Next steps up and then swaps, so one undoes the other.
  // With records A, B, C, the cursor at 2 and the view at D, Previous shows C and stores D at 2;
  // Next returns to 2 and shows D again.
  SwapAtCursor();
  if (--cursor_ < 0) cursor_ = static_cast<int32_t>(history_.size()) - 1;
}

void CDesignViewDelegate::Next() {
  if (history_.empty()) return;
  if (++cursor_ >= static_cast<int32_t>(history_.size())) cursor_ = 0;
  SwapAtCursor();
}

void CDesignViewDelegate::ForgetImage(CBackgroundImage* image) {
  for (CameraRecord& record : history_)
    if (record.image == image) record.image = nullptr;
}

void CDesignViewDelegate::StopMerging() {
  // Kind 0 fails the merge test in EndChange, so the next change gets a record of its own.
  if (!history_.empty()) history_.back().kind = 0;
}

void CDesignViewDelegate::OnNotification(const char* name, void* payload) {
  if (name == nullptr) return;
  if (std::strcmp(name, kRenderingOptionsChangeNotification) == 0) {
    if (payload != nullptr && static_cast<const RenderingOptionsChange*>(payload)->code != 0) {
      detailResetWanted_ = 1;
      StopMerging();
    }
  } else if (std::strcmp(name, kUndoNotification) == 0) {
    detailResetWanted_ = 1;
  } else if (std::strcmp(name, kShadowNotification) == 0) {
    if (payload == nullptr) return;
    const int32_t code = static_cast<const ShadowNotificationPayload*>(payload)->code;
    if (code == ShadowChange::kDisplayShadows || code == ShadowChange::kEdgesCastShadows ||
        code == ShadowChange::kDisplayOnGroundPlane || code == ShadowChange::kDisplayOnAllFaces)
      detailResetWanted_ = 1;
  }
}

void CDesignViewDelegate::OnSelectionChanged(CSelectionSet* /*set*/, int /*code*/, CEntity* /*entity*/) {
  StopMerging();
}

void CDesignViewDelegate::OnOperationStart(int32_t /*kind*/, int32_t /*code*/) { StopMerging(); }
