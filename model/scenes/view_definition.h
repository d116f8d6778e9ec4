// A camera with its viewport, clipping distances and cached matrices: what a
// renderer, a picker or a camera tool needs to turn the camera into pixels.
#pragma once

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "model/scenes/camera.h"

// OpenGL conventions throughout: column-major matrices, eye space looking
// along -z, normalised device coordinates -1..1, and window y growing
// downward from the top of the viewport. Every setter ends by recomputing the
// derived values (Update); the view-projection matrix and its inverse are
// rebuilt when next asked for.
class CViewDefinition {
 public:
  // Identity matrices until the first setter runs.
  CViewDefinition();
  // The camera derives its parallel height from the eye-target distance.
  CViewDefinition(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target,
                  const mirova::geometry::CUnitVector3d& up);
  CViewDefinition(const CViewDefinition&) = default;
  CViewDefinition& operator=(const CViewDefinition&) = default;
  virtual ~CViewDefinition() = default;

  // --- setters -----------------------------------------------------------------
  void SetCamera(const CCamera& camera);
  void CopyCameraFrom(const CViewDefinition& other);
  void SetCameraLookAt(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target,
                       const mirova::geometry::CUnitVector3d& up);
  void SetCameraEyeDirection(const mirova::geometry::CPoint3d& eye,
                             const mirova::geometry::CUnitVector3d& direction,
                             const mirova::geometry::CUnitVector3d& up);
  void SetFOV(double fov);
  void SetFOV(double fov, bool isHeight);
  void SetHeight(double height);
  void SetPerspective(bool perspective);
  void SetImagePanZoom(bool is2D, double scale, double x, double y);
  void SetIs2D(bool is2D);
  void Set2DScale(double scale);
  void Set2DXCenter(double x);
  void Set2DYCenter(double y);
  void Set2DCenter(double x, double y);
  void SetExplicitFrustum(bool on, double left, double right, double bottom, double top);
  void SetNearFar(double nearPlane, double farPlane, bool fixed);
  void SetViewportSize(int width, int height);
  void SetViewportSize(double width, double height);
  void SetViewport(int x, int y, int width, int height);
  // The viewport (0, 0, width, height), then the field of view (perspective)
  // or the height (parallel).
  void SetViewportAndField(double value, int width, int height);
  // Resizes keeping the horizontal extent when the new viewport is relatively
  // taller, the vertical extent when it is wider; for cameras without a
  // fixed aspect. Returns the former field of view or height, to restore.
  double SetViewportSizeKeepWidth(int width, int height);
  // The same for cameras with a fixed aspect: the horizontal extent of the
  // camera's image is kept. Returns the former field of view or height.
  double SetViewportSizeKeepImageWidth(int width, int height);
  void TransformCamera(const mirova::geometry::CTransform& transform);
  void ScaleCamera(double factor);
  void ScaleCamera(double factor, const mirova::geometry::CPoint3d& centre);
  // The model moves by v on the screen.
  void PanCamera(const mirova::geometry::CVector3d& v);
  // Rotates the eye and up about the axis through the pivot and looks at the pivot.
  void OrbitAbout(const mirova::geometry::CPoint3d& pivot, const mirova::geometry::CVector3d& axis,
                  double radians);
  // Axis 1 is XAxis, 2 YAxis, anything else ZAxis; the rotation passes through the target.
  void RotateAboutCameraAxis(int axis, double degrees);

  // Zooming: k > 0 moves away or zooms out, -1 < k < 0 zooms in.
  void Zoom(double distance, double k);
  void ZoomAbout(int x, int y, double distance, double k);
  void ZoomImageAbout(double x, double y, double k);
  void ZoomImageToPoint(double x, double y, double k);
  void PanImageByPixels(double dx, double dy);

  // Write Projection directly; the next Update replaces it.
  void SetPerspectiveMatrix(double left, double right, double bottom, double top, double nearPlane,
                            double farPlane);
  void SetOrthoMatrix(double left, double right, double bottom, double top, double nearPlane, double farPlane);

  // Fits the clipping distances to the box's depth range (with 0.5 of margin);
  // true when the far/near ratio had to be limited to 1000.
  bool FitDepthRange(const mirova::geometry::CBoundingBox3d& box);
  // The same fit from the stored depth range, without Update.
  bool AdjustNearFar();
  void Update();

  // --- queries -------------------------------------------------------------------
  const CCamera& GetCamera() const { return camera_; }
  double GetAspect() const { return aspect_; }
  double GetNearPlane() const { return nearPlane_; }
  double GetFarPlane() const { return farPlane_; }
  bool IsNearFarFixed() const { return nearFarFixed_; }
  double GetViewportX() const { return viewportX_; }
  double GetViewportY() const { return viewportY_; }
  double GetViewportWidth() const { return viewportWidth_; }
  double GetViewportHeight() const { return viewportHeight_; }
  double GetDepthMin() const { return depthMin_; }
  double GetDepthMax() const { return depthMax_; }
  bool HasExplicitFrustum() const { return hasExplicitFrustum_; }
  double GetViewportCenterX() const { return viewportCenterX_; }
  double GetViewportCenterY() const { return viewportCenterY_; }
  const mirova::geometry::CUnitVector3d& GetXAxis() const { return xAxis_; }
  const mirova::geometry::CUnitVector3d& GetYAxis() const { return yAxis_; }
  const mirova::geometry::CUnitVector3d& GetZAxis() const { return zAxis_; }
  double GetOrthoWidth() const { return orthoWidth_; }
  double GetPixelSize() const { return pixelSize_; }
  double GetFovFactor() const { return fovFactor_; }
  const mirova::geometry::CMatrix4x4& GetProjection() const { return projection_; }
  // Set whenever the projection is recomputed; its reader clears it.
  bool IsProjectionChanged() const { return projectionChanged_; }
  void ClearProjectionChanged() { projectionChanged_ = false; }
  // Set when the model changed under the active tool; the view that shows
  // the definition draws again on its next frame and clears it.
  bool GetRefreshFlag() const { return refreshFlag_; }
  void SetRefreshFlag(bool on) { refreshFlag_ = on; }

  void GetViewportRect(int& x, int& y, int& width, int& height) const;
  void GetViewportCenter(int& x, int& y) const;
  double GetCameraTransform(mirova::geometry::CTransform& out) const;
  void GetViewMatrix(mirova::geometry::CMatrix4x4& out) const;
  const mirova::geometry::CMatrix4x4& GetViewProjectionMatrix() const;
  // The explicit bounds (true), or those at the near distance (false).
  bool GetFrustumBounds(double& left, double& right, double& bottom, double& top) const;
  void GetFrustum(double& left, double& right, double& bottom, double& top, double& nearPlane,
                  double& farPlane) const;
  void GetFrustumBoundsAtDistance(double distance, double& left, double& right, double& bottom,
                                  double& top) const;
  // Without the explicit frustum in perspective; the 2D pan and zoom only when asked.
  void GetFrustumExtents(double& left, double& right, double& bottom, double& top, bool apply2D) const;
  void GetFrustumExtentsAtDistance(double distance, double& left, double& right, double& bottom, double& top,
                                   bool apply2D) const;
  double GetViewHeightAtDistance(double distance) const;
  double GetOrthoHeight() const;

  // Screen points: x to the right from the window's left, y downward from
  // its top, z the window depth 0..1. False when the homogeneous w is within
  // 1e-10 of zero (the undivided values are still written).
  bool WorldToScreen(const mirova::geometry::CPoint3d& model, mirova::geometry::CPoint3d& screen) const;
  // False, with `model` unset, when the view-projection is singular.
  bool ScreenToModel(const mirova::geometry::CPoint3d& screen, mirova::geometry::CPoint3d& model) const;
  mirova::geometry::CLine3d GetPickRay(int x, int y) const;
  mirova::geometry::CPoint3d ScreenToNearPlane(int x, int y) const;
  mirova::geometry::CPoint3d ScreenToNearPlane(double x, double y) const;
  // Where the pick ray meets the plane through q facing the viewer.
  bool ProjectScreenPointToViewPlane(int x, int y, const mirova::geometry::CPoint3d& q,
                                     mirova::geometry::CPoint3d& point) const;
  // Camera-plane coordinates of a pixel at the target distance.
  mirova::geometry::CVector3d PixelToViewPlaneOffset(double x, double y) const;
  // The model length n pixels cover at q; 0 behind the eye or for n <= 0.
  double PixelsToModelLength(double count, const mirova::geometry::CPoint3d& q) const;
  double DepthToWindow(double eyeDistance) const;
  double WindowToDepth(double windowDepth) const;
  mirova::geometry::CVector3d ModelToCameraVector(const mirova::geometry::CVector3d& v) const;
  mirova::geometry::CVector3d CameraToModelVector(const mirova::geometry::CVector3d& v) const;
  bool IsSameCamera(const CViewDefinition& other) const;

  // Plane sets with unit normals pointing out of the enclosed region.
  void GetFrustumPlanes(mirova::geometry::CPlane3d& left, mirova::geometry::CPlane3d& right,
                        mirova::geometry::CPlane3d& top, mirova::geometry::CPlane3d& bottom,
                        mirova::geometry::CPlane3d& nearPlane, mirova::geometry::CPlane3d& farPlane) const;
  // For the pixel rectangle x0..x1, y0..y1 (y0 the top row). There is no far
  // plane: it comes back with a zero normal and an offset of +infinity
  // (d = -infinity), which nothing lies outside.
  void GetPickPlanes(double x0, double x1, double y0, double y1, mirova::geometry::CPlane3d& left,
                     mirova::geometry::CPlane3d& right, mirova::geometry::CPlane3d& bottom,
                     mirova::geometry::CPlane3d& top, mirova::geometry::CPlane3d& nearPlane,
                     mirova::geometry::CPlane3d& farPlane) const;
  // Two corner pixels in any order.
  void GetPickPlanesForCorners(int xa, int ya, int xb, int yb, mirova::geometry::CPlane3d planes[6]) const;
  // The square of the aperture centred on a pixel.
  void GetPickPlanesForAperture(int x, int y, int aperture, mirova::geometry::CPlane3d planes[6]) const;
  // The faces xmin, xmax, ymin, ymax, zmin, zmax, outward, through the transform.
  static void GetBoxPlanes(const mirova::geometry::CBoundingBox3d& box, const mirova::geometry::CTransform& transform,
                           mirova::geometry::CPlane3d planes[6]);

 private:
  // Step 6 of Update at a distance: half height hh, with the 2D pan and zoom.
  void BoundsFromHalfHeight(double halfHeight, bool apply2D, double& left, double& right, double& bottom,
                            double& top) const;
  bool ApplyDepthRange();
  bool EnsureInverse() const;
  // Pixel to normalised device coordinates.
  double NormalisedX(double x) const;
  double NormalisedY(double y) const;
  double ExplicitHeight() const { return explicitTop_ - explicitBottom_; }
  // The parallel view's height: the explicit one, else the camera's.
  double ParallelHeight() const { return hasExplicitFrustum_ ? ExplicitHeight() : camera_.Height; }

  CCamera camera_;
  double aspect_ = 1.0;
  double nearPlane_ = 1.0;
  double farPlane_ = 10000.0;
  bool nearFarFixed_ = false;
  double viewportX_ = 0.0;
  double viewportY_ = 0.0;
  double viewportWidth_ = 0.0;
  double viewportHeight_ = 0.0;
  double depthMin_ = 0.0;
  double depthMax_ = 0.0;
  bool hasExplicitFrustum_ = false;
  double explicitLeft_ = 0.0;
  double explicitRight_ = 0.0;
  double explicitTop_ = 0.0;
  double explicitBottom_ = 0.0;
  double viewportCenterX_ = 0.0;
  double viewportCenterY_ = 0.0;
  mirova::geometry::CUnitVector3d xAxis_;
  mirova::geometry::CUnitVector3d yAxis_;
  mirova::geometry::CUnitVector3d zAxis_;
  double orthoWidth_ = 0.0;
  double pixelSize_ = 0.0;
  double fovFactor_ = 0.0;
  mirova::geometry::CMatrix4x4 projection_;
  bool projectionChanged_ = false;
  bool refreshFlag_ = false;
  mutable bool viewProjectionDirty_ = false;
  mutable mirova::geometry::CMatrix4x4 viewProjection_;
  mutable mirova::geometry::CMatrix4x4 inverseViewProjection_;
  mutable bool inverseDirty_ = false;
};
