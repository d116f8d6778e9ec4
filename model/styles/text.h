// Text labels: screen texts fixed to a place in the window, and leader texts
// whose leader starts at a point on the model's geometry; and the model's
// text style, which holds their defaults.
#pragma once

#include <cstdint>
#include <map>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/drawing_element.h"
#include "model/operations/anchor_point.h"

class CFontManager;
class CQdFont;
class IGLTextCache;
class IModelView;
class ITextDrawingHelper;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// The model's one text style. Its fonts are made on first use through the
// model's font manager; each field holds one use of its font.
class CTextStyle : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CTextStyle)

 public:
  explicit CTextStyle(CVellomarModel* model = nullptr);
  // Every field but the model; the font pointers are copied without a use.
  CTextStyle(const CTextStyle& other);
  CTextStyle& operator=(const CTextStyle&) = delete;
  ~CTextStyle() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The model body's record; fonts must be fonts already read.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Announces, then erases; the model lets go of the fonts first.
  void Erase() override;
  CEntity* Clone() override;
  // Every field but the model.
  void Swap(CEntity* other) override;
  // The constructing model only; null for clones.
  CVellomarModel* GetModel() const override { return model_; }
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // After EnsureDefaultFont when the style has none; null when there is no
  // model to make one in.
  CQdFont* GetFont();
  CQdFont* GetScreenFont();
  // The fonts already held, made on no account.
  CQdFont* GetFontIfAny() const { return font_; }
  CQdFont* GetScreenFontIfAny() const { return screenFont_; }
  // Tahoma 12 pt from the font manager of the style's model, or of the
  // active model, as both fonts; nothing without either.
  void EnsureDefaultFont();
  // Each moves the use; null drops it.
  void SetFont(CQdFont* font, bool recordUndo = true);
  void SetScreenFont(CQdFont* font, bool recordUndo = true);

  int32_t GetArrowType() const { return fields_.arrowType; }
  int32_t GetLineWeight() const { return fields_.lineWeight; }
  bool GetHideOutOfPlane() const { return fields_.hideOutOfPlane; }
  int32_t GetLeaderType() const { return fields_.leaderType; }
  bool GetDisplayLeader() const { return fields_.displayLeader; }
  mirova::utils::CColor GetColor() const { return fields_.color; }
  mirova::utils::CColor GetScreenColor() const { return fields_.screenColor; }
  // Each announces the change and assigns when the value differs.
  void SetArrowType(int32_t value);
  void SetLineWeight(int32_t value);
  void SetHideOutOfPlane(bool value);
  void SetLeaderType(int32_t value);
  void SetDisplayLeader(bool value);
  void SetColor(mirova::utils::CColor color);
  void SetScreenColor(mirova::utils::CColor color);

 private:
  CFontManager* GetFontPool() const;

  // Stored, copied and swapped together.
  struct Fields {
    int32_t arrowType = 3;
    int32_t lineWeight = 1;
    bool hideOutOfPlane = false;
    int32_t leaderType = 2;
    bool displayLeader = true;
    mirova::utils::CColor color{0, 0, 0, 255};
    mirova::utils::CColor screenColor{0, 0, 0, 255};
  };

  CVellomarModel* model_ = nullptr;
  CQdFont* font_ = nullptr;
  CQdFont* screenFont_ = nullptr;
  Fields fields_;
};

// A text label. Leader type 0 is a screen text placed by two fractions of
// the viewport; 1 a leader whose end is offset from the anchor in the screen
// plane; 2 a leader whose end is a model vector from the anchor.
//
// A text in a model holds one use of its own font. Copies are state holders
// for undo, deleted without an erase: they share the pointer without a use,
// and erasing one lets go of nothing, so that the count stays balanced.
class CText : public CDrawingElement {
  MIROVA_DECLARE_DYNCREATE(CText)

 public:
  enum LeaderKind : int32_t { kScreenText = 0, kViewBasedLeader = 1, kModelLeader = 2 };

  CText();
  // A screen text.
  CText(const mirova::utils::mirova_ustring& text, double xOffset, double yOffset);
  // A leader text; registers as dependant of the anchor's entities when it
  // has a leader.
  CText(const mirova::utils::mirova_ustring& text, int32_t leaderType, const AnchorPoint& anchor,
        const mirova::geometry::CVector3d& leaderVec, bool faceFront);
  // Every stored field but the view direction, which starts at (0, 0, 1);
  // no cache.
  CText(const CText& other);
  CText& operator=(const CText&) = delete;
  // Releases and deletes the text cache.
  ~CText() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The record of a component's text; a leader text read registers as
  // dependant of what its anchor references.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Announces, releases the cache, lets go of its font, then erases.
  void Erase() override;
  // Joins when it is not in the set yet and its anchor lies within it.
  bool CollectForErase(CEntitySet* set) override;
  void Transform(const mirova::geometry::CTransform& transform) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  void OnReferenceEvent(int code, CEntity* referenced, void* data) override;
  // The attachment hooks of undo: a leader text's registrations go and come back.
  void OnRestore() override;
  void OnErase() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  void ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) override;
  void DrawAnnotation(IDesignView* view) override;
  bool GetDepthRange(const mirova::geometry::CLine3d& eyeLine, double& nearest, double& farthest) override;
  void ExtendBounds(const mirova::geometry::CTransform& transform, mirova::geometry::CBoundingBox3d& box) override;
  void ExtendBounds(mirova::geometry::CBoundingBox3d& box) override;
  mirova::geometry::CBoundingBox3d GetBounds() override;
  bool IsVisible(IDesignView* view) override;
  int Pick(IPickHelper* picker, int mode) override;

  virtual bool ReferencesEntity(const CEntity* entity) const;
  virtual void CollectReferencedEntities(CEntitySet* set, bool include);
  virtual void ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity);

  // With a leader: registered as dependant of the anchor's entities, or not.
  void AttachReferences();
  void DetachReferences();
  // With a leader: an anchor reaching outside the set is marked to be
  // written as a point (markOnly) or becomes one now.
  void DetachFromSet(CEntitySet* set, bool markOnly);
  void DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& map);
  void RemapReferences(CEntity* entity, const std::map<CEntity*, CEntity*>& map);
  // Kind 2 (a move of the text's own entry) keeps a view-based leader's
  // screen offset by converting through a model leader with the view.
  void TransformWithMode(const mirova::geometry::CTransform& transform, int kind, IDesignView* view);

  // --- fields ----------------------------------------------------------------------
  const mirova::utils::mirova_ustring& GetText() const { return text_; }
  void GetOffsets(double* x, double* y) const;
  double GetXOffset() const { return xOffset_; }
  double GetYOffset() const { return yOffset_; }
  const AnchorPoint& GetAnchor() const { return anchor_; }
  const mirova::geometry::CVector3d& GetLeaderVec() const { return leaderVec_; }
  bool GetFaceFront() const { return faceFront_; }
  const mirova::geometry::CUnitVector3d& GetViewDirection() const { return viewDirection_; }
  bool GetConvertToScreenOnExplode() const { return convertToScreenOnExplode_; }
  int32_t GetArrowType() const { return arrowType_; }
  int32_t GetLineWeight() const { return lineWeight_; }
  bool GetHideOutOfPlane() const { return hideOutOfPlane_; }
  bool GetDisplayLeader() const { return displayLeader_; }
  int32_t GetLeaderType() const { return leaderType_; }
  int32_t GetLeaderExtDirection() const { return leaderExtDirection_; }
  bool HasLeader() const { return leaderType_ != kScreenText; }
  IGLTextCache* GetTextCache() const { return textCache_; }
  // The own font, else the active model's text style's (made on demand);
  // null when neither.
  CQdFont* GetFont() const;
  CQdFont* GetOwnFont() const { return font_; }

  void SetFont(CQdFont* font, bool recordUndo = true);
  void SetText(const mirova::utils::mirova_ustring& text);
  // These two announce and assign without comparing.
  void SetOffsets(double x, double y);
  void SetLeaderVec(const mirova::geometry::CVector3d& vector);
  void SetViewDirection(const mirova::geometry::CUnitVector3d& direction);
  void SetArrowType(int32_t value);
  void SetLineWeight(int32_t value);
  void SetHideOutOfPlane(bool value);
  void SetConvertToScreenOnExplode(bool value);
  // The leader type alone, the vector as it is.
  void SetLeaderTypeValue(int32_t type);
  void SetLeaderExtDirection(int32_t value);
  // Turning the leader off with a view fixes the side of the short end by
  // the leader's screen direction.
  void SetDisplayLeader(bool value, IDesignView* view = nullptr);
  // Converts between the two leader kinds with a view; screen texts stay.
  void SetLeaderType(int32_t type, IDesignView* view);
  void SetLeaderAnchor(const AnchorPoint& anchor, bool faceFront);
  // Leader texts take the style's colour and font, screen texts its screen ones.
  void ApplyStyle(CTextStyle* style, IDesignView* view);

  // --- placement ---------------------------------------------------------------------
  mirova::geometry::CPoint3d GetAnchorPosition();
  // The leader vector in model form: type 1 along the camera's right and up
  // axes, type 2 itself, type 0 zero.
  mirova::geometry::CVector3d GetModelLeaderVec(IDesignView* view) const;
  // A model vector from the anchor seen in the camera's right-up plane.
  mirova::geometry::CVector3d GetScreenLeaderVec(IDesignView* view, const mirova::geometry::CVector3d& vector);
  mirova::geometry::CPoint3d GetLeaderEnd(IDesignView* view);
  struct TextPoints {
    mirova::geometry::CPoint3d points[4];
    int32_t anchorCode = 9;
    int32_t alignment = 0;
  };
  // Anchor, leader end, end of the short leader, and where the text starts.
  TextPoints ComputeTextPoints(IDesignView* view);
  mirova::geometry::CPoint3d GetTextPoint(IDesignView* view);

  // --- window helpers for tools ---------------------------------------------------
  // The window point of the offsets.
  mirova::geometry::CPoint3d GetOffsetsWindowPoint(IDesignView* view) const;
  // A window point turned into a model point where screen texts stand.
  mirova::geometry::CPoint3d WindowToScreenTextPoint(IDesignView* view, const mirova::geometry::CPoint3d& window) const;
  // The point of the plane through the anchor facing the viewer that lies
  // under the window point; the anchor itself when the ray misses.
  mirova::geometry::CPoint3d ProjectAnchorToViewPlane(IDesignView* view, const mirova::geometry::CPoint3d& window);
  // A model point as whole window pixels; false without a view.
  static bool ModelToWindow(IDesignView* view, const mirova::geometry::CPoint3d& point, int& x, int& y);
  // A window offset from the anchor's window point as a model vector in the
  // view plane at the anchor's depth.
  mirova::geometry::CVector3d WindowOffsetToModelVector(IDesignView* view, double dx, double dy);
  // A screen-form vector in model form.
  mirova::geometry::CVector3d ScreenToModelVector(IDesignView* view, double x, double y) const;

 private:
  void ReplaceFont(CQdFont* font);
  // Draws with the helper; the steps after the visibility test.
  void Draw(IDesignView* view, ITextDrawingHelper* helper);
  bool PassesAnchorTest(IDesignView* view);
  mirova::geometry::CPoint3d GetAnchorPositionBeforeMove();
  // The leader's end goes where the transform takes it from the anchor's
  // position before the move; the vector runs there from the moved anchor.
  void MoveLeaderEnd(const mirova::geometry::CTransform& transform, const mirova::geometry::CPoint3d& before);

  mirova::utils::mirova_ustring text_;
  double xOffset_ = 0.5;
  double yOffset_ = 0.5;
  AnchorPoint anchor_;
  mirova::geometry::CVector3d leaderVec_;
  bool faceFront_ = true;
  mirova::geometry::CUnitVector3d viewDirection_{0.0, 0.0, 1.0};
  bool convertToScreenOnExplode_ = false;
  CQdFont* font_ = nullptr;
  int32_t arrowType_ = 0;
  int32_t lineWeight_ = 1;
  bool hideOutOfPlane_ = false;
  bool displayLeader_ = true;
  int32_t leaderType_ = kScreenText;
  int32_t leaderExtDirection_ = 0;
  IGLTextCache* textCache_ = nullptr;
  // False for copies: they share the font without a use of their own.
  bool holdsFontUse_ = true;
};
