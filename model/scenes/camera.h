// The viewing camera: an eye looking at a target with an up direction, a
// perspective or parallel projection, an optional fixed image aspect and an
// optional 2D pan and zoom of the finished image (photo matching).
#pragma once

#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/mfc/object.h"
#include "common/utils/ustring.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

namespace mirova::mfc {
class CArchive;
}  // namespace mirova::mfc
class CCameraPath;

// A plain value: it posts no notices and keeps no undo; its owners do. The
// operations that move the eye, the target or the up vector repair
// degenerate input, and Normalize leaves every camera with a usable viewing
// transform. The fields are open, as the stored records and the scene
// transitions read and write them one by one; SetLookAt is the repairing way
// to change the eye, the target and the up vector together.
class CCamera : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CCamera)
 public:
  static constexpr int32_t kType = 45;
  static constexpr double kDegreesToRadians = 0.0174532925199433;
  static constexpr double kRadiansToDegrees = 57.29577951308232;
  // The image width in use when ImageWidth is below 0.1 (a 36 mm film frame).
  static constexpr double kDefaultImageWidth = 36.0;

  CCamera();
  // Height becomes the visible height at the given eye-target distance.
  CCamera(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target,
          const mirova::geometry::CUnitVector3d& up);
  // Looks at eye + direction; Height becomes the visible height at distance 1.
  CCamera(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CUnitVector3d& direction,
          const mirova::geometry::CUnitVector3d& up);
  // Copies go through SetLookAt, so a copy carries its repairs.
  CCamera(const CCamera& other);
  CCamera& operator=(const CCamera& other);
  ~CCamera() override = default;

  virtual int32_t GetType() const { return kType; }

  // Every field as it is, no repairs.
  void CopyRaw(const CCamera& other);
  void CopyImagePanZoom(const CCamera& other);

  // --- setting the view ------------------------------------------------------
  void SetLookAt(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target,
                 const mirova::geometry::CUnitVector3d& up);
  void Set(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CPoint3d& target,
           const mirova::geometry::CUnitVector3d& up, double nearDistance, double farDistance, bool perspective,
           double fov, double height);
  // Keeps the current eye-target distance.
  void SetEyeDirection(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CUnitVector3d& direction,
                       const mirova::geometry::CUnitVector3d& up);
  void SetEyeDirection(const mirova::geometry::CPoint3d& eye, const mirova::geometry::CUnitVector3d& direction,
                       const mirova::geometry::CUnitVector3d& up, double nearDistance, double farDistance,
                       bool perspective, double fov, double height);
  void SetTargetDistance(double distance);
  // Turning parallel keeps the visible height at the target.
  void SetPerspective(bool perspective);
  void Transform(const mirova::geometry::CTransform& transform);
  void Scale(double factor);
  void Scale(double factor, const mirova::geometry::CPoint3d& centre);
  // Makes Up perpendicular to the view direction.
  void OrthogonalizeUp();
  // Repairs coincident eye and target, an up vector that is zero or parallel
  // to the view, and non-finite points; true when nothing needed repair. An
  // up vector that is merely oblique is kept.
  bool Normalize();

  // --- queries ---------------------------------------------------------------
  mirova::geometry::CUnitVector3d GetDirection() const;
  double GetDistance() const;
  // The transform into camera space (looking along -z) about the eye or the
  // target; returns the eye-target distance, or -1 with `out` untouched when
  // the up vector is parallel to the view direction.
  double GetViewTransform(mirova::geometry::CTransform& out, bool fromEye) const;
  // The vertical field of view in degrees for a viewport of the given aspect
  // (width over height).
  double GetFovForAspect(double aspect) const;
  double GetImageWidthInUse() const;
  double GetFocalLength() const;
  double FocalLengthFromFov(double fov) const;
  double FovFromFocalLength(double focalLength) const;
  void SetFocalLength(double focalLength);
  // Compares what changes the picture; see the source for the fields left out.
  bool IsEqual(const CCamera& other) const;
  bool IsValid() const;
  bool HasIdentityImageTransform() const;
  // A new path from this camera to `end`, owned by the caller: straight, or
  // a helix when the end view looks back toward this one.
  CCameraPath* CreatePathTo(const CCamera& end) const;

  // --- 2D pan and zoom of the image (x and y in -1..1 across the view) ------
  void SetImagePanZoom(bool is2D, double scale, double x, double y);
  void Set2DCenter(double x, double y);
  void PanImage(double dx, double dy);
  // The image point at (x, y) stays where it is on the screen.
  void ZoomImageAbout(double x, double y, double k);
  // (x, y) becomes the new centre and the image is zoomed by k.
  void ZoomImageToPoint(double x, double y, double k);

  // --- archive ---------------------------------------------------------------
  // The object form; what is stored depends on the generation being written.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The 129-byte form of older model, scene and thumbnail records.
  void WriteInline(mirova::mfc::CArchive& archive) const;
  void ReadInline(mirova::mfc::CArchive& archive);
  // The inline form, or an object reference copied into this camera (a null
  // reference leaves it unchanged).
  void ReadFromArchive(mirova::mfc::CArchive& archive, bool inlineForm);
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  mirova::geometry::CPoint3d Eye{0, 0, 1};
  mirova::geometry::CPoint3d Target{0, 0, 0};
  mirova::geometry::CUnitVector3d Up{0, 1, 0};
  double Near = 0.1;  // carried and stored; the view definition keeps its own clipping
  double Far = 2.0;
  bool Perspective = true;
  double FOV = 30.0;  // degrees; vertical when FOVIsHeight
  double Height = 1.0;  // visible height of a parallel view
  double AspectRatio = 0.0;  // fixed image aspect, width over height; 0 or less: none
  bool FOVIsHeight = true;
  bool FixedFOV = false;
  mirova::geometry::CPoint3d ReservedPoint;  // only copied and stored
  mirova::utils::mirova_ustring Description;
  double ImageWidth = 0.0;  // for focal lengths; below 0.1 means 36
  bool Is2D = false;
  double Scale2D = 1.0;
  double XCenter2D = 0.0;  // in half-widths of the view
  double YCenter2D = 0.0;  // in half-heights of the view

 private:
  void CopyAllButLookAt(const CCamera& other);
  // The values Set and SetEyeDirection store besides the look-at; clears FixedFOV.
  void SetProjection(double nearDistance, double farDistance, bool perspective, double fov, double height);
};

// Reads a camera object reference; the caller owns what it gets.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CCamera*& camera);
