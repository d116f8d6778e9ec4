// The base of the camera tools: a drag of the left or middle button becomes
// a camera motion of the kind the tool's class fixes, changed by Shift, Ctrl
// and button combinations while dragging; each drag is one change of the
// view's camera history.
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/utils/ustring.h"
#include "viewer/view/tool.h"

class CCameraTool : public CTool {
 public:
  // The motions: the tool's kind, and the mode of the current drag.
  enum Motion : int32_t { kOrbit = 0, kPan = 1, kTurn = 2, kWalk = 3, kZoom = 4, kFieldOfView = 5, kZoomWindow = 6 };
  // Event flags.
  static constexpr int32_t kLeft = 1;
  static constexpr int32_t kRight = 2;
  static constexpr int32_t kShift = 4;
  static constexpr int32_t kCtrl = 8;
  static constexpr int32_t kMiddle = 16;
  static constexpr int32_t kAlt = 32;
  // The cursor of each mode.
  static int32_t CursorForMode(int32_t mode);

  explicit CCameraTool(int32_t kind);
  ~CCameraTool() override;

  // --- the tool's operations ------------------------------------------------------
  void OnNotification(const char* name, void* payload) override;
  void OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnLButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnMButtonDown(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnMButtonUp(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnMButtonDblClk(int32_t flags, WindowPoint point, IDesignView* view) override {
    OnLButtonDblClk(flags, point, view);
  }
  void OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view) override;
  // Camera tools do not redraw when the mouse leaves.
  void OnMouseLeave(IDesignView* /*view*/) override {}
  bool OnKeyDown(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) override;
  bool OnKeyUp(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) override;
  bool PopsOnCancel() override { return true; }
  void Activate() override;
  void Deactivate() override;
  void Suspend() override;
  void Resume() override;
  int32_t GetRequiredLOD() override;
  bool RefusesDuringOperation() override { return false; }
  // The camera menu ("CameraContextMenu" of "Tools", on by default): exit,
  // the five camera tools, zoom window and zoom extents; whether an item was
  // chosen.
  bool ShowContextMenu(int32_t flags, WindowPoint point, IDesignView* view) override;

  // --- the camera tools' own ------------------------------------------------------
  virtual void UpdatePrompt();
  virtual mirova::utils::mirova_ustring GetPromptText() { return {}; }
  // After every motion and animation step.
  virtual void OnCameraChanged(IDesignView* /*view*/) {}
  virtual void PickPivot(WindowPoint point, IDesignView* view);
  // What the camera history records the tool's drags as.
  virtual int32_t GetNavigationKind() { return 0; }

  // The mode of a drag for the flags; sets its cursor.
  int32_t GetMode(int32_t flags);
  void BeginDrag(int32_t flags, WindowPoint point, IDesignView* view);
  void EndDrag(int32_t flags, WindowPoint point, IDesignView* view);
  void StartMode(int32_t flags, WindowPoint point, IDesignView* view);
  // Again after a resumption: the prompt, and the cursor of a plain drag.
  void ShowPromptAndCursor();
  // The model point under the pixel, widening the aperture; the box centre
  // of the model on the pick ray when nothing is near; the target when that
  // lies behind the eye.
  void PickPanReference(WindowPoint point, IDesignView* view);
  // Perspective only: clamped to 1..120 degrees; the camera moves along its
  // view so that the pan reference keeps its apparent size.
  bool SetFieldOfViewKeepingFraming(IDesignView* view, double degrees);

  // --- one step of each motion, from the last point to the point --------------
  bool OrbitStep(WindowPoint point, IDesignView* view);
  bool TrackballStep(WindowPoint point, IDesignView* view);
  bool PanStep(WindowPoint from, WindowPoint to, IDesignView* view);
  bool TurnStep(WindowPoint point, IDesignView* view);
  bool WalkDragStep(int32_t flags, WindowPoint point, IDesignView* view);
  bool ZoomStep(WindowPoint point, IDesignView* view);

  int32_t GetKind() const { return kind_; }
  int32_t GetCurrentMode() const { return mode_; }
  bool IsDragging() const { return dragging_ != 0; }
  const mirova::geometry::CPoint3d& GetPivot() const { return pivot_; }
  const mirova::geometry::CPoint3d& GetPanReference() const { return panReference_; }
  double GetTrackballRadius() const { return trackballRadius_; }
  bool IsButtonCombinationAllowed() const { return buttonCombinationAllowed_ != 0; }
  void SetTurnInsteadOfOrbit(bool on) { turnInsteadOfOrbit_ = on ? 1 : 0; }
  bool IsRegistered() const { return registered_ != 0; }
  WindowPoint GetLastPoint() const { return lastPoint_; }

 protected:
  void Register();
  void Unregister();
  // For tools that run their own drags instead of BeginDrag and EndDrag.
  WindowPoint GetPressPoint() const { return pressPoint_; }
  void SetPressPoint(WindowPoint point) { pressPoint_ = point; }
  void SetLastPoint(WindowPoint point) { lastPoint_ = point; }
  void SetDragging(bool on) { dragging_ = on ? 1 : 0; }

 private:
  void ComputeTrackballRadius(IDesignView* view);

  WindowPoint pressPoint_;
  WindowPoint releasePoint_;
  WindowPoint lastPoint_;
  uint8_t dragging_ = 0;
  uint8_t buttonCombinationAllowed_ = 1;
  double trackballRadius_ = 0.0;
  mirova::geometry::CPoint3d pivot_;
  mirova::geometry::CPoint3d panReference_;
  int32_t kind_;
  int32_t mode_;
  uint8_t swapOrbitAndPan_ = 0;
  uint8_t registered_ = 0;
  uint8_t turnInsteadOfOrbit_ = 0;
};
