// Dimensions: annotations that measure the entities they are attached to,
// drawn with a font of the model's pool and the model's dimension style.
#pragma once

#include <cstdint>
#include <map>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"

namespace mirova::geometry {
class CLine3d;
class CUnitVector3d;
class CVector3d;
}  // namespace mirova::geometry
class CEntitySet;
class CFontManager;
class CQdFont;
class IGLTextCache;
class IModelView;
class ITextDrawingHelper;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// Posted with the dimension as payload after its text template changed.
inline constexpr const char* kDimensionTextChangedNotification = "Dimension Text Changed";

// Arrowhead kinds shared by dimensions, texts and their styles.
namespace ArrowKind {
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kSlash = 1;
inline constexpr int32_t kDot = 2;
inline constexpr int32_t kClosed = 3;
inline constexpr int32_t kOpen = 4;
}  // namespace ArrowKind

// The model's one dimension style: the defaults and display rules of every
// dimension. Its font is made on first use through the model's font manager.
class CDimensionStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CDimensionStyle)

 public:
  static constexpr double kMinHideOutOfPlaneValue = 0.001;
  static constexpr double kMaxHideOutOfPlaneValue = 0.999;

  explicit CDimensionStyle(CVellomarModel* model = nullptr);
  // Every field but the model; the font pointer is copied without a use.
  CDimensionStyle(const CDimensionStyle& other);
  CDimensionStyle& operator=(const CDimensionStyle&) = delete;
  ~CDimensionStyle() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The model body's record; the font must be a font already read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Announces, then erases; the model lets go of the font first.
  void Erase() override;
  CEntity* Clone() override;
  // Every field but the model.
  void Swap(CEntity* other) override;
  // The constructing model; null for clones.
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // After EnsureDefaultFont when the style has none; null when there is no
  // model to make one in.
  CQdFont* GetFont();
  // The font already held, made on no account.
  CQdFont* GetFontIfAny() const { return font_; }
  // Arial 12 pt from the font manager of the style's model, or of the active
  // model; nothing without either.
  void EnsureDefaultFont();
  // Moves the use; then every drawing cache of the active model is released,
  // so that the dimensions rebuild their text images.
  void SetFont(CQdFont* font, bool recordUndo = true);

  bool Is3dText() const { return fields_.is3dText; }
  bool IsAlwaysReadable() const { return fields_.alwaysReadable; }
  int32_t GetExtenOffset() const { return fields_.extenOffset; }
  int32_t GetExtenOvershoot() const { return fields_.extenOvershoot; }
  int32_t GetLineWeight() const { return fields_.lineWeight; }
  int32_t GetArrowType() const { return fields_.arrowType; }
  int32_t GetArrowSize() const { return fields_.arrowSize; }
  bool GetHighlightNonAssoc() const { return fields_.highlightNonAssoc; }
  mirova::utils::CColor GetHighlightNonAssocColor() const { return fields_.highlightNonAssocColor; }
  bool GetShowRadialDiamPrefix() const { return fields_.showRadialDiamPrefix; }
  bool GetHideOutOfPlane() const { return fields_.hideOutOfPlane; }
  double GetHideOutOfPlaneValue() const { return fields_.hideOutOfPlaneValue; }
  bool GetHideSmall() const { return fields_.hideSmall; }
  double GetHideSmallValue() const { return fields_.hideSmallValue; }
  mirova::utils::CColor GetColor() const { return fields_.color; }
  mirova::utils::CColor GetTextColor() const { return fields_.textColor; }
  int32_t GetTextPosition() const { return fields_.textPosition; }
  static double GetMinHideOutOfPlaneValue() { return kMinHideOutOfPlaneValue; }
  static double GetMaxHideOutOfPlaneValue() { return kMaxHideOutOfPlaneValue; }

  // Each announces the change and assigns when the value differs.
  void SetIs3dText(bool value);
  void SetAlwaysReadable(bool value);
  void SetExtenOvershoot(int32_t value);
  void SetLineWeight(int32_t value);
  void SetArrowType(int32_t value);
  void SetArrowSize(int32_t value);
  void SetHighlightNonAssoc(bool value);
  void SetShowRadialDiamPrefix(bool value);
  void SetHideOutOfPlane(bool value);
  void SetHideSmall(bool value);
  void SetTextPosition(int32_t value);
  // Compared exactly.
  void SetHideSmallValue(double value);
  // These announce and assign without comparing.
  void SetColor(mirova::utils::CColor color);
  void SetHighlightNonAssocColor(mirova::utils::CColor color);
  void SetTextColor(mirova::utils::CColor color);
  // A negative value becomes the smallest one, and the value is kept at most
  // the largest; unannounced.
  void SetHideOutOfPlaneValue(double value);

 private:
  // Replaces the font, moving the use; the drawing caches go when it changed.
  void ReplaceFont(CQdFont* font);
  // The font manager of the style's model, else of the active model.
  CFontManager* GetFontPool() const;
  bool CanMakeDefaultFont() const;

  // Stored, copied and swapped together.
  struct Fields {
    bool is3dText = false;
    bool alwaysReadable = true;
    int32_t extenOffset = 5;
    int32_t extenOvershoot = 10;
    int32_t lineWeight = 1;
    int32_t arrowType = ArrowKind::kClosed;
    int32_t arrowSize = 10;
    bool highlightNonAssoc = false;
    mirova::utils::CColor highlightNonAssocColor{255, 0, 0, 255};
    bool showRadialDiamPrefix = true;
    bool hideOutOfPlane = false;
    double hideOutOfPlaneValue = 0.6;
    bool hideSmall = false;
    double hideSmallValue = 10.0;
    mirova::utils::CColor color{64, 64, 64, 255};
    mirova::utils::CColor textColor;
    int32_t textPosition = 1;
  };

  CVellomarModel* model_ = nullptr;
  CQdFont* font_ = nullptr;
  Fields fields_;
};

// The base of linear and radial dimensions: a text template, an optional own
// font, an arrowhead kind and the cached image of its text. The subclasses
// measure, place and draw their geometry; this class resolves text, colour
// and visibility, applies the style's hide rules and draws arrowheads and
// text gaps for them.
//
// A dimension in a model holds one use of its own font. Copies are state
// holders for undo: they share the pointer without a use, and erasing one
// lets go of nothing, so a font shared with a copy is never erased under the
// original. Swaps move the fonts and leave the uses with the entities.
class CDimension : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CDimension)

 public:
  CDimension();
  // Text, font, Is3dText and arrow; no cache, ForceShowHidden off.
  CDimension(const CDimension& other);
  CDimension& operator=(const CDimension&) = delete;
  // Releases and deletes the text cache.
  ~CDimension() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The block that opens the records of linear and radial dimensions.
  void ReadTaggedBase(QdxTaggedArchiveReader& reader);
  void WriteTaggedBase(QdxTaggedArchiveWriter& writer);
  // Announces, releases the cache, lets go of its font, then erases.
  void Erase() override;
  // TransformWithMode with mode 0 and kind 2.
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) override;
  void DrawAnnotation(IDesignView* view) override;
  // Where the line meets the dimension's plane, as both depths.
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  bool IsVisible(IDesignView* view) override;
  bool CanHaveMaterial() const override;
  mirova::utils::CColor GetDisplayColor(IDesignView* view) override;

  // --- what the subclasses give (the base answers as noted) -------------------
  // False.
  virtual bool ReferencesEntity(CEntity* entity) const;
  virtual void CollectReferencedEntities(CEntitySet* set, bool include);
  virtual void ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity);
  virtual void TransformWithMode(const mirova::geometry::CTransform& transform, int mode, int kind);
  // Colour, font, Is3dText and arrow from the style; nothing for null.
  virtual void ApplyStyle(CDimensionStyle* style);
  virtual void GetTextPlacement(IDesignView* view, mirova::geometry::CPoint3d& point, int32_t& anchor,
                                int32_t& alignment);
  // The plane z = 0.
  virtual mirova::geometry::CPlane3d GetPlane() const;
  // The origin.
  virtual mirova::geometry::CPoint3d GetReferencePoint() const;
  virtual void DetachFromSet(CEntitySet* set, bool markOnly);
  virtual void DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& map);
  virtual void RemapReferences(CEntity* entity, const std::map<CEntity*, CEntity*>& map);
  // True.
  virtual bool IsAssociated() const;
  // Empty.
  virtual mirova::utils::mirova_ustring GetMeasuredText(IDesignView* view);
  virtual void DrawGeometry(ITextDrawingHelper* helper, IDesignView* view, bool solid);
  // In pixels, for the hide-small rule; 0.
  virtual int32_t GetScreenSize(IDesignView* view);

  // --- text, font and arrowheads ------------------------------------------------
  // The dimension style of the owning model, else of the active model.
  CDimensionStyle* GetStyle() const;
  // The own font, else the style's (made on demand); null when neither.
  CQdFont* GetFont();
  // The own font, else the style's if it has one already; makes nothing.
  CQdFont* FindFont() const;
  CQdFont* GetOwnFont() const { return font_; }
  void SetFont(CQdFont* font, bool recordUndo = true);
  const mirova::utils::mirova_ustring& GetText() const { return text_; }
  // Posts "Dimension Text Changed" after a change.
  void SetText(const mirova::utils::mirova_ustring& text);
  bool Is3dText() const { return is3dText_; }
  void SetIs3dText(bool value);
  int32_t GetArrow() const { return arrow_; }
  void SetArrow(int32_t kind);
  bool GetForceShowHidden() const { return forceShowHidden_; }
  void SetForceShowHidden(bool on) { forceShowHidden_ = on; }
  IGLTextCache* GetTextCache() const { return textCache_; }
  bool IsAlwaysReadable() const;
  int32_t GetStyleLineWeight() const;
  // The text's model height at the point; 0 without a font.
  double GetTextHeight(IDesignView* view, const mirova::geometry::CPoint3d& point);
  // The measured value put into the template: an empty template shows it
  // alone, every "<>" stands for it, and a template without "<>" is the
  // text itself (overridden).
  mirova::utils::mirova_ustring GetDisplayText(IDesignView* view, bool& overridden);
  mirova::utils::mirova_ustring FormatDisplayText(const mirova::utils::mirova_ustring& measured,
                                                  bool& overridden) const;
  // The style's highlight colour for overridden text while the style
  // highlights non-associated dimensions; 0 otherwise.
  mirova::utils::CColor GetTextOverrideColor(bool overridden) const;
  // Whether threshold >= |d . n|: d from the eye to the point, n the plane's
  // normal, both through the view's current transform.
  static bool IsEdgeOn(IDesignView* view, const mirova::geometry::CPlane3d& plane,
                       const mirova::geometry::CPoint3d& point, double threshold);

  // --- drawing ------------------------------------------------------------------
  // The hide rules, the colour and the dashes, then DrawGeometry.
  void Draw(IDesignView* view, ITextDrawingHelper* helper);
  // The dimension's arrowhead at the tip; direction points from the tip into
  // the dimension line.
  void DrawArrow(ITextDrawingHelper* helper, IDesignView* view, const mirova::geometry::CPlane3d& plane,
                 const mirova::geometry::CPoint3d& tip, const mirova::geometry::CVector3d& direction);
  // Any arrowhead kind at any size, in a frame that keeps its shape under
  // scaled instances; kinds outside 1..4 draw nothing.
  static void DrawArrowShape(ITextDrawingHelper* helper, IDesignView* view, const mirova::geometry::CPlane3d& plane,
                             const mirova::geometry::CPoint3d& tip, const mirova::geometry::CVector3d& direction,
                             int32_t kind, double size, int32_t lineWeight, bool outline = false);
  // The line from start to end, with a gap where the text's box lies.
  static void DrawLineAroundText(ITextDrawingHelper* helper, IDesignView* view, const mirova::geometry::CPoint3d& start,
                                 const mirova::geometry::CPoint3d& end, const mirova::geometry::CPoint3d& textPoint,
                                 const CQdFont* font, const mirova::utils::mirova_ustring& text, int32_t anchor,
                                 bool is3d);
  static void DrawLine(ITextDrawingHelper* helper, IDesignView* view, const mirova::geometry::CPoint3d& a,
                       const mirova::geometry::CPoint3d& b);

 protected:
  // The text cache field, for the helper to prepare.
  IGLTextCache*& TextCacheField() { return textCache_; }

 private:
  // Moves the use from the current font to the new one.
  void ReplaceFont(CQdFont* font);

  mirova::utils::mirova_ustring text_;
  CQdFont* font_ = nullptr;
  bool is3dText_ = false;
  int32_t arrow_ = ArrowKind::kNone;
  bool forceShowHidden_ = false;
  IGLTextCache* textCache_ = nullptr;
  // False for copies: they share the font without a use of their own.
  bool holdsFontUse_ = true;
};

// Moves a counted use from one font to another.
void ReplaceFontUse(CQdFont*& held, CQdFont* font);
// An annotation's own font: a copy shares its source's font without a use
// (`claimed` false) and takes one of its own when its font is first replaced.
void ReplaceClaimedFont(CQdFont*& held, bool& claimed, CQdFont* font);
// Releases an annotation's text image through the current drawing helper.
void DeleteTextCache(IGLTextCache*& cache);
