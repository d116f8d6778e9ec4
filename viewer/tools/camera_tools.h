// The seven camera tools: each fixes the motion of its drags, its prompt,
// its cursor and what the camera history records its drags as.
#pragma once

#include "viewer/tools/camera_tool.h"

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

// What the look-around and walk tools share; their eye-height display comes
// with those tools' own behaviour.
class CCameraEyeHeightTool : public CCameraTool {
 public:
  explicit CCameraEyeHeightTool(int32_t kind) : CCameraTool(kind) {}
};

class CCameraPanTool : public CCameraEyeHeightTool {
 public:
  static constexpr int32_t kId = 10525;
  CCameraPanTool() : CCameraEyeHeightTool(kTurn) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 7; }
};

class CCameraWalkTool : public CCameraEyeHeightTool {
 public:
  static constexpr int32_t kId = 10520;
  CCameraWalkTool() : CCameraEyeHeightTool(kWalk) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 6; }
};

class CCameraZoomTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10509;
  CCameraZoomTool() : CCameraZoomTool(kZoom) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 3; }
  // The zoom tool sets the field of view as it is; the field-of-view tool
  // keeps the framing of the pan reference.
  virtual void ApplyFieldOfView(IDesignView* view, double degrees);

 protected:
  explicit CCameraZoomTool(int32_t kind) : CCameraTool(kind) {}
};

class CCameraFOVTool : public CCameraZoomTool {
 public:
  static constexpr int32_t kId = 21494;
  CCameraFOVTool() : CCameraZoomTool(kFieldOfView) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 5; }
  void ApplyFieldOfView(IDesignView* view, double degrees) override;
};

class CCameraZoomWindowTool : public CCameraTool {
 public:
  static constexpr int32_t kId = 10526;
  CCameraZoomWindowTool() : CCameraTool(kZoomWindow) {}
  mirova::utils::mirova_ustring GetPromptText() override;
  int32_t GetNavigationKind() override { return 0; }
};

// A new camera tool for one of the seven ids; null for any other.
CTool* MakeCameraTool(int id);
// Installs MakeCameraTool as the view's camera-tool factory.
void RegisterCameraTools();
