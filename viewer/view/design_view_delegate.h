// A view's camera history and its ear on the model: camera changes are
// recorded (successive drags of one kind within two seconds as one entry),
// "Previous" and "Next" travel a ring of the records and the view's camera,
// and edits, option and shadow changes tell the view to start its level of
// detail afresh.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "common/utils/notification_center.h"
#include "model/core/db_listener.h"
#include "model/core/design_view.h"
#include "model/scenes/camera.h"

class CBackgroundImage;

class CDesignViewDelegate : public mirova::IObserver, public ISSListener, public CDBListener {
 public:
  struct CameraRecord {
    // The navigation kind of the change; 0 never merges.
    int32_t kind = 0;
    // Seconds since the epoch, to the millisecond.
    double time = 0.0;
    CCamera camera;
    CBackgroundImage* image = nullptr;
  };
  // Seconds since the epoch.
  using WallClock = std::function<double()>;

  static constexpr int32_t kHistoryLimit = 5;
  static constexpr int32_t kCyclicStepping = 2;
  // Changes of one kind that begin within this many seconds of the end of
  // the previous one join its record.
  static constexpr double kMergeSeconds = 2.0;

  explicit CDesignViewDelegate(IDesignView* view);
  // Leaves the view's model and every notification.
  ~CDesignViewDelegate() override;
  CDesignViewDelegate(const CDesignViewDelegate&) = delete;
  CDesignViewDelegate& operator=(const CDesignViewDelegate&) = delete;

  // Listens to the model's undo manager, its selection and the option,
  // undo and shadow notifications; Detach undoes all of it.
  void Attach(CVellomarModel* model);
  void Detach(CVellomarModel* model);

  void BeginChange();
  void EndChange(int32_t kind);
  // The camera goes back to where the change began.
  void CancelChange();
  void Clear();
  // Swap the view's camera with the record at the cursor (Previous) or
  // after it (Next); nothing with an empty history.
  void Previous();
  void Next();
  // Records that hold the image hold nothing instead.
  void ForgetImage(CBackgroundImage* image);
  // Restoring brings back only the camera's 2D image pan and zoom.
  void SetImageOnlyRestore(bool on) { imageOnlyRestore_ = on != 0; }

  // Set by edits, option, undo and shadow changes; the view's next full
  // frame resets its level of detail and clears it.
  bool IsDetailResetWanted() const { return detailResetWanted_ != 0; }
  void ClearDetailResetWanted() { detailResetWanted_ = 0; }

  const std::deque<CameraRecord>& GetHistory() const { return history_; }
  // Cyclic stepping wraps round at both ends.
  int32_t GetSteppingMode() const { return steppingMode_; }
  int32_t GetCursor() const { return cursor_; }
  bool IsPending() const { return pending_ != 0; }
  void SetWallClock(WallClock clock) { clock_ = std::move(clock); }

  // The observations.
  void OnNotification(const char* name, void* payload) override;
  void OnSelectionChanged(CSelectionSet* set, int code, CEntity* entity) override;
  void OnOperationStart(int32_t kind, int32_t code) override;

 private:
  CameraRecord Snapshot() const;
  void Restore(const CameraRecord& record);
  void Push(const CameraRecord& record);
  void SwapAtCursor();
  void StopMerging();

  IDesignView* view_;
  int32_t limit_ = kHistoryLimit;
  int32_t cursor_ = -1;
  std::deque<CameraRecord> history_;
  int32_t steppingMode_ = kCyclicStepping;
  uint8_t imageOnlyRestore_ = 0;
  CameraRecord pendingRecord_;
  uint8_t pending_ = 0;
  uint8_t detailResetWanted_ = 0;
  CVellomarModel* attached_ = nullptr;
  WallClock clock_;
};
