// A font of the model's annotations; one is shared by every holder of the
// same description, and it goes when its last holder lets go. It also sizes,
// measures, places, draws and picks the annotation texts written with it.
#pragma once

#include <cstdint>
#include <vector>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/text_renderer.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

namespace mirova::geometry {
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CPlane3d;
}
class IDesignView;
class IGLTextCache;
class IModelView;
class IPickHelper;

// The vertical metrics of a face for an em of one inch, as fractions of the
// cell height (ascent plus descent), and the cell height in inches.
struct FontFaceMetrics {
  double ascent = 0.0;
  double internalLeading = 0.0;
  double externalLeading = 0.0;
  double descent = 0.0;
  double cellHeight = 0.0;
};

class CQdFont : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CQdFont)

 public:
  using FontDescription = TextRenderer::FontDescription;

  // Which point of a text's rectangle lies at its anchor.
  enum AnchorCode : int32_t {
    kLowerLeft = 0,
    kLowerCentre = 1,
    kLowerRight = 2,
    kMiddleLeft = 3,
    kCentre = 4,
    kMiddleRight = 5,
    kUpperLeft = 6,
    kUpperCentre = 7,
    kUpperRight = 8,
    kFirstLineLeft = 9,
    kFirstLineRight = 10,
  };

  CQdFont() = default;
  // As Clone: the text cache kind is not copied.
  CQdFont(const CQdFont& other);
  CQdFont& operator=(const CQdFont&) = delete;
  ~CQdFont() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CEntity* Clone() override;
  // The text cache kind stays with each font.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override { return true; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // The holders' count, each step announced. A release that reaches exactly
  // 0 takes the font out of its manager (recorded) and erases it; below 0
  // the count goes on, for the validity check to find.
  virtual int AddReference();
  virtual int Release();
  virtual int GetReferenceCount() const { return refCount_; }
  virtual void SetReferenceCount(int count);

  // Each announces a change and does nothing when the value is the same.
  void SetFaceName(const mirova::utils::mirova_ustring& face);
  void SetBold(bool bold);
  void SetItalic(bool italic);
  void SetPointSize(int32_t pointSize);
  void SetUseWorldSize(bool useWorldSize);
  void SetWorldSize(double worldSize);
  // Face, weight, slant and the height as point size, with the world size:
  // always one notice, and a second one when anything differs.
  void Set(const FontDescription& description, bool useWorldSize, double worldSize);
  // Never stored, and changed without notice.
  void SetTextCacheType(int32_t type) { textCacheType_ = type; }

  const mirova::utils::mirova_ustring& GetFaceName() const { return face_; }
  bool IsBold() const { return bold_; }
  bool IsItalic() const { return italic_; }
  int32_t GetPointSize() const { return pointSize_; }
  bool GetUseWorldSize() const { return useWorldSize_; }
  double GetWorldSize() const { return worldSize_; }
  int32_t GetTextCacheType() const { return textCacheType_; }
  // The face, weight and slant at a height in pixels.
  FontDescription GetDescription(int32_t pixelHeight) const;

  // The character height in pixels at a point of the view's current frame;
  // 0 when the view cannot tell (a world size behind the eye).
  int32_t GetPixelHeight(IModelView* view, const mirova::geometry::CPoint3d& point) const;
  // The model length the text's height covers there; 0 without a view.
  double GetModelHeight(IModelView* view, const mirova::geometry::CPoint3d& point) const;
  // From (0, 0) to the text's size in pixels; the empty box when the font
  // has no height there.
  mirova::geometry::CBoundingBox2d MeasureText(IModelView* view, const mirova::utils::mirova_ustring& text,
                                               const mirova::geometry::CPoint3d& point) const;
  mirova::geometry::CBoundingBox2d MeasureLines(IModelView* view,
                                                const std::vector<mirova::utils::mirova_ustring>& lines,
                                                const mirova::geometry::CPoint3d& point) const;
  // Cuts at every line break, a backslash followed by n counting as one;
  // carriage returns stay. Answers the number of lines, at least 1.
  static int SplitTextLines(const mirova::utils::mirova_ustring& text,
                            std::vector<mirova::utils::mirova_ustring>& lines);
  static mirova::utils::mirova_ustring JoinTextLines(const std::vector<mirova::utils::mirova_ustring>& lines);
  // The cache when it is of the font's kind; otherwise it is deleted and a
  // new one of that kind answered (null for an unknown kind). The caller
  // owns what is answered.
  IGLTextCache* EnsureTextCache(IGLTextCache* cache) const;
  // Zeros when no face can be loaded.
  static FontFaceMetrics GetFontFaceMetrics(const mirova::utils::mirova_ustring& face);
  // An object reference of class CQdFont or derived; null allowed.
  static CQdFont* ReadQdFontObject(mirova::mfc::CArchive& archive);

  // --- annotation texts ----------------------------------------------------------
  // The offset from the anchor to the lower left corner of a rectangle
  // spanned by X (its width) and Y (its height).
  mirova::geometry::CVector3d GetAlignmentOffset(const mirova::geometry::CVector3d& X,
                                                 const mirova::geometry::CVector3d& Y, int32_t code,
                                                 int lineCount) const;
  // Pushes the text's placement (text pixels to model space) on the view's
  // transform stack: true with exactly two transforms pushed, which the
  // caller pops; false with none. X and Y get the rectangle's sides in pixels.
  bool PlaceScreenText(IModelView* view, const mirova::geometry::CPoint3d& anchor,
                       const mirova::utils::mirova_ustring& text, int32_t code, int32_t alignment, bool faceViewer,
                       const mirova::geometry::CPlane3d* plane, bool readable, double width, double height,
                       mirova::geometry::CVector3d& X, mirova::geometry::CVector3d& Y) const;
  // Turns the text so that it never reads mirrored or upside down.
  static void FlipForReadability(IModelView* view, const mirova::geometry::CPoint3d& anchor, double& sx,
                                 double& sy);
  // Moves the origin o of screen-facing text toward the eye until its
  // corner that runs deepest into the plane is in front of it, but never
  // nearer than a hundredth of the depth range beyond the near distance.
  // False when the corner's line does not meet the plane.
  static bool ClipTextToPlane(IModelView* view, const mirova::geometry::CPlane3d& plane,
                              const mirova::geometry::CVector3d& X, const mirova::geometry::CVector3d& Y,
                              mirova::geometry::CPoint3d& origin);
  // Null colour, plane or cache mean none; without a cache a temporary one
  // serves this call.
  void DrawScreenText(IModelView* view, const mirova::geometry::CPoint3d& anchor,
                      const mirova::utils::mirova_ustring& text, int32_t code, int32_t alignment,
                      const mirova::utils::CColor* color, bool drawFrame, bool drawText, bool faceViewer,
                      const mirova::geometry::CPlane3d* plane, bool readable, IGLTextCache* cache) const;
  // In the current frame's x-y plane.
  void DrawText(IModelView* view, const mirova::geometry::CPoint3d& anchor, const mirova::utils::mirova_ustring& text,
                int32_t code, int32_t alignment, bool readable, const mirova::utils::CColor* color, bool drawFrame,
                bool drawText) const;
  void DrawTextFacingViewer(IModelView* view, const mirova::geometry::CPoint3d& anchor,
                            const mirova::utils::mirova_ustring& text, int32_t code, int32_t alignment,
                            const mirova::utils::CColor* color, const mirova::geometry::CPlane3d* plane,
                            bool drawFrame, bool drawText) const;
  // The model-space box of screen-facing text at the anchor.
  mirova::geometry::CBoundingBox3d GetTextBounds(IModelView* view, const mirova::utils::mirova_ustring& text,
                                                 const mirova::geometry::CPoint3d& anchor, int32_t code) const;
  // The pick helper's answer for the text's rectangle, 0 when it is not
  // placed. popExtra pops one more transform, pushed by the caller.
  int PickText(IPickHelper* helper, CEntity* entity, const mirova::geometry::CPoint3d& anchor,
               const mirova::utils::mirova_ustring& text, int32_t code, int32_t alignment, bool faceViewer,
               bool readable, bool popExtra) const;
  // Brings the cache up to date for the text at the anchor, drawing nothing.
  void PrepareTextCache(const mirova::utils::mirova_ustring& text, int32_t alignment, IModelView* view,
                        const mirova::geometry::CPoint3d& anchor, IGLTextCache* cache) const;
  void PrepareTextCache(const mirova::utils::mirova_ustring& text, int32_t alignment, IDesignView* view,
                        const mirova::geometry::CPoint3d& anchor, IGLTextCache* cache) const;

 private:
  mirova::utils::mirova_ustring face_;
  bool bold_ = false;
  bool italic_ = false;
  int32_t pointSize_ = 0;
  bool useWorldSize_ = false;
  double worldSize_ = 10.0;
  int32_t refCount_ = 0;
  int32_t textCacheType_ = 0;
};

// An object reference of class CQdFont or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CQdFont*& font);
