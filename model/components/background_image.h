// A matched photo shown behind the model: the pixels, the framing that lines
// the camera up with them, and the tiled GL textures the renderers draw.
// Scenes share one image through its own reference count.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/vector3d.h"
#include "common/utils/recursive_mutex.h"
#include "common/utils/ustring.h"
#include "model/components/image_reference.h"
#include "model/core/entity.h"
#include "model/styles/gl_tiled_image.h"

class CCamera;
class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CViewDefinition;
namespace mirova::gl {
class IDrawingHelper;
}

class CBackgroundImage;

// Model points carried into the framed view of a photo-matched camera.
struct PhotoMatchProjection {
  // Rows of the view: horizontal (over the aspect), vertical, depth.
  double rows[3][4] = {};
  double aspect = 0.0;
  mirova::geometry::CTransform inverseImageTransform;

  // The framed, unit-height view position; the homogeneous (X, Y, W) when
  // the point lies in the eye plane.
  mirova::geometry::CPoint3d Project(const mirova::geometry::CPoint3d& point) const;
  // The same in the image rectangle (0..b by 0..1).
  mirova::geometry::CPoint3d ProjectToImage(const mirova::geometry::CPoint3d& point) const;
};

class CBackgroundImage : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CBackgroundImage)

 public:
  static constexpr int32_t kSchema = 10;

  CBackgroundImage();
  // The undo copy: settings and state, no bitmaps, cached size or textures.
  CBackgroundImage(const CBackgroundImage& other);
  CBackgroundImage& operator=(const CBackgroundImage&) = delete;
  ~CBackgroundImage() override;

  // --- entity ----------------------------------------------------------------
  void Serialize(mirova::mfc::CArchive& archive) override;
  // The body's record (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // --- sharing ---------------------------------------------------------------
  virtual int32_t AddReference();
  // Erases the image when the count reaches 0 or already was 0.
  virtual int32_t DropReference();
  virtual int32_t GetReferenceCount() const { return referenceCount_; }

  // --- setters ---------------------------------------------------------------
  void SetImage(const mirova::utils::mirova_ustring& path, CDib* dib, int32_t state);
  // Safe against a reader holding Lock; records no change.
  void SetDib(CDib* dib);
  void SetFileName(const mirova::utils::mirova_ustring& path);
  void SetState(int32_t state);
  void SetFullImageEmbedded(bool embedded);
  void SetVisible(bool visible);
  // Values outside 0..1 are ignored.
  void SetOpacity(double opacity);
  void SetRadialDistortionK1(double k1);
  void SetPrincipalPointDelta(const mirova::geometry::CVector3d& delta);
  void SetPrincipalPointDelta(double x, double y);
  void SetPrincipalPoint(const mirova::geometry::CPoint3d& point);
  void SetPrincipalPoint(double x, double y);
  void AppendGripPoint(const mirova::geometry::CPoint3d& point);
  void SetGripPoint(int32_t index, const mirova::geometry::CPoint3d& point);
  void ClearGripPoints();
  void SetSource(int32_t source);
  // The stored modification time of the image file; recorded.
  void SetFileTime(int64_t time);
  int64_t GetFileTime() const { return imageReference_.GetModifiedTime(); }
  // When the bitmap was last loaded from the file (not stored).
  void SetLoadTime(int64_t time) { loadTime_ = time; }
  int64_t GetLoadTime() const { return loadTime_; }

  // --- queries ---------------------------------------------------------------
  CDib* GetDib() const { return imageReference_.GetDib(); }
  CDib* GetPreviewDib() const { return imageReference_.GetPreviewDib(); }
  CDib* GetDisplayDib() const { return imageReference_.GetDisplayedDib(); }
  const mirova::utils::mirova_ustring& GetFileName() const { return imageReference_.GetFileName(); }
  int32_t GetState() const { return imageReference_.GetState(); }
  bool IsFullImageEmbedded() const { return GetState() != ImageReference::kPreviewOnly; }
  int32_t GetCachedWidth() const { return imageReference_.GetCachedImageWidth(); }
  int32_t GetCachedHeight() const { return imageReference_.GetCachedImageHeight(); }
  const ImageReference& GetImageReference() const { return imageReference_; }
  bool IsVisible() const { return isVisible_; }
  double GetOpacity() const { return opacity_; }
  bool GetDrawFlag() const { return drawFlag_; }
  double GetDrawFraction() const { return drawFraction_; }
  const std::vector<mirova::geometry::CPoint3d>& GetGripPoints() const { return gripPoints_; }
  const mirova::geometry::CVector3d& GetPrincipalPointDelta() const { return principalPointDelta_; }
  double GetRadialDistortionK1() const { return radialDistortionK1_; }
  int32_t GetSource() const { return source_; }
  bool NeedsUpload() const { return needsUpload_; }
  const CGLTiledImage& GetGLImage() const { return glImage_; }

  double GetImageAspect() const;
  double GetFramedAspect() const;
  mirova::geometry::CPoint3d GetImageCenter() const;
  mirova::geometry::CPoint3d GetPrincipalPoint() const;
  // Maps the image rectangle (0..b by 0..1) into the framed, unit-height
  // view centred on the origin.
  mirova::geometry::CTransform GetImageTransform() const;

  void Lock() { lock_.Lock(); }
  void Unlock() { lock_.Unlock(); }

  // --- camera matching -------------------------------------------------------
  void ApplyToCamera(CCamera& camera) const;
  void GetViewExtents(double viewAspect, double& imageScale, double& centerX, double& centerY) const;
  void GetViewportExtents(const CViewDefinition& view, double& left, double& right, double& bottom,
                          double& top) const;
  static void BuildPhotoMatchProjection(PhotoMatchProjection& out, const CBackgroundImage& image,
                                        const CCamera& camera);

  // --- GL --------------------------------------------------------------------
  // True when new tiles were uploaded.
  bool EnsureUploaded(mirova::gl::IDrawingHelper* helper);
  void ReleaseGLImage(mirova::gl::IDrawingHelper* helper);

 private:
  void ReadImagePart(mirova::mfc::CArchive& archive, uint32_t version);

  int32_t referenceCount_ = 0;
  int64_t loadTime_ = 0;
  bool isVisible_ = true;
  double opacity_ = 1.0;
  bool drawFlag_ = true;
  double drawFraction_ = 0.8;
  std::vector<mirova::geometry::CPoint3d> gripPoints_;
  ImageReference imageReference_;
  mirova::geometry::CVector3d principalPointDelta_{0, 0, 0};
  double radialDistortionK1_ = 0.0;
  CGLTiledImage glImage_;
  bool needsUpload_ = false;
  mirova::utils::CWinMutex lock_;
  int32_t source_ = 0;
};

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CBackgroundImage*& image);
