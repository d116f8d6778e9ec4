// The seven camera tools: each fixes the motion of its drags, its prompt,
// its cursor and what the camera history records its drags as.
#pragma once

#include "viewer/tools/camera_tool.h"

class CCamera;

class CCameraOrbitTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10508;
  // Made over the walk tool, a plain drag turns the camera about the eye.
  explicit CCameraOrbitTool(bool overWalk = false);
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 1; }
};

class CCameraDollyTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10523;
  CCameraDollyTool() : CCameraTool(kPan) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 2; }
};

// What the look-around and walk tools share: the eye height in the value
// box, and a typed height that moves the eye there.
class CCameraEyeHeightTool : public CCameraTool {
 public:
  explicit CCameraEyeHeightTool(int32_t kind) : CCameraTool(kind) {}
  void Activate() override;
  void Deactivate() override;
  void Resume() override {
    Activate();
    ShowPromptAndCursor();
  }
  void OnTypedValue(const mirova::utils::mirova_ustring& text) override;
  void OnCameraChanged(IDesignView* view) override;

  double GetPreviousEyeHeight() const { return previousEyeHeight_; }
  double GetShownEyeHeight() const { return shownEyeHeight_; }

 protected:
  // Over half a second, the view direction and up kept.
  static void AnimateEyeToHeight(IDesignView* view, double z);
  uint8_t displayForced_ = 1;
  double previousEyeHeight_ = 0.0;
  double shownEyeHeight_ = 0.0;
};

class CCameraPanTool : public CCameraEyeHeightTool {
 public:
  static constexpr int32_t kId = 10525;
  CCameraPanTool() : CCameraEyeHeightTool(kTurn) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 7; }
};

// Walks while the left button or an arrow key is held: the tool is the
// view's animation, one step a frame, keeping the eye at its height above
// the ground and stopping short of walls.
class CCameraWalkTool : public CCameraEyeHeightTool, public IAnimation {
 public:
  static constexpr int32_t kId = 10520;
  static constexpr int32_t kBlockedCursor = 466;
  CCameraWalkTool() : CCameraEyeHeightTool(kWalk) {}
  ~CCameraWalkTool() override;
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 6; }

  void OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view) override;
  bool OnKeyDown(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) override;
  bool OnKeyUp(int32_t key, int32_t repeat, int32_t keyFlags, IDesignView* view) override;
  void OnTypedValue(const mirova::utils::mirova_ustring& text) override;
  void Activate() override;
  void Deactivate() override;
  void Suspend() override;
  void Draw(IDesignView* view) override;
  bool ShowContextMenu(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnCameraChanged(IDesignView* view) override;

  // One walk step; walking ends only through StopWalking.
  bool NextFrame(IDesignView* view) override;
  void Stop() override {}
  void Pause(bool /*paused*/) override {}
  // The tool stack owns the tool.
  void Release() override {}

  void StartWalking();
  void StopWalking();

  // Dimensionless, from the drag or else the keys; x4 while running.
  double GetForwardSpeed();
  double GetSidewaysSpeed();
  // Seconds: the last frame time once a step ran, else the view's average
  // frame time, else 1/16.
  double GetStepTime(IDesignView* view);

  bool IsWalking() const { return walking_ != 0; }
  bool IsRunning() const { return run_ != 0; }
  int32_t GetMouseFlags() const { return mouseFlags_; }
  int32_t GetArrowKeys() const { return arrowKeys_; }
  int32_t GetFrameCount() const { return frameCount_; }
  double GetLastFrameTime() const { return lastFrameTime_; }
  double GetEyeHeight() const { return eyeHeight_; }
  bool IsCrossDrawn() const { return crossDrawn_ != 0; }

 private:
  // Height of the eye over what lies straight below it, else its z.
  double MeasureEyeHeight(IDesignView* view) const;
  void RestartFrameTimer();
  // Seconds since the last restart.
  double ReadFrameTimer() const;
  // Adjusts the forward move for walls and the ground; false when blocked
  // too close to move at all.
  bool FollowGround(IDesignView* view, mirova::geometry::CVector3d& v, double s);

  int32_t frameCount_ = 0;
  int32_t mouseFlags_ = 0;
  int32_t arrowKeys_ = 0;
  uint8_t run_ = 0;
  uint8_t walking_ = 0;
  int64_t counterFrequency_ = 0;
  uint8_t hasCounter_ = 0;
  int64_t frameCounter_ = 0;
  uint32_t frameTicks_ = 0;
  double lastFrameTime_ = 0.0;
  uint8_t crossDrawn_ = 0;
  double eyeHeight_ = 0.0;
  double shownWalkEyeHeight_ = 0.0;
};

// Shows the field of view, as an angle or as the focal length of a 35 mm
// camera, and takes a typed one in either form.
class CCameraZoomTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10509;
  CCameraZoomTool() : CCameraZoomTool(kZoom) {}
  // Keeps the display mode for the next zoom tool.
  ~CCameraZoomTool() override;
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 3; }
  void Activate() override;
  void Deactivate() override;
  void Resume() override {
    Activate();
    ShowPromptAndCursor();
  }
  void OnTypedValue(const mirova::utils::mirova_ustring& text) override;
  void OnCameraChanged(IDesignView* view) override { UpdateFovDisplay(view); }
  // The zoom tool sets the field of view as it is; the field-of-view tool
  // keeps the framing of the pan reference.
  virtual void ApplyFieldOfView(IDesignView* view, double degrees);

  void UpdateFovDisplay(IDesignView* view);
  void UpdateFovLabel();
  bool ShowsFocalLength() const { return displayMode_ != 0; }
  double GetShownValue() const { return shownValue_; }

 protected:
  explicit CCameraZoomTool(int32_t kind);

 private:
  // The angle a typed text names, in the form it names (which becomes the
  // display mode); false when no number can be read.
  bool ReadTypedFieldOfView(const mirova::utils::mirova_ustring& text, const CCamera& camera, double& degrees);

  uint8_t displayForced_ = 1;
  int32_t displayMode_ = 0;
  double shownValue_ = -1.0;
};

class CCameraFOVTool : public CCameraZoomTool {
 public:
  static constexpr int32_t kId = 21494;
  CCameraFOVTool() : CCameraZoomTool(kFieldOfView) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 5; }
  void ApplyFieldOfView(IDesignView* view, double degrees) override;
};

namespace vellomar::graphics {
class XorRectangle;
}

// Zooms to one dragged rectangle, then leaves the stack.
class CCameraZoomWindowTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10526;
  CCameraZoomWindowTool() : CCameraTool(kZoomWindow) {}
  ~CCameraZoomWindowTool() override;
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 0; }
  void OnLButtonDown(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnLButtonUp(int32_t flags, WindowPoint point, IDesignView* view) override;
  void OnMouseMove(int32_t flags, WindowPoint point, IDesignView* view) override;

  const vellomar::graphics::XorRectangle* GetRubberBand() const { return band_; }

 private:
  vellomar::graphics::XorRectangle* band_ = nullptr;
};

// A new camera tool for one of the seven ids; null for any other.
CTool* MakeCameraTool(int id);
// Installs MakeCameraTool as the view's camera-tool factory.
void RegisterCameraTools();
