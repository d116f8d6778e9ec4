/*
 * Draws, stores and checks dimension annotations and the style that supplies their defaults. A
 * dimension uses its own font if it has one and otherwise asks the style of its model, or of the
 * active model. Drawing runs from DrawAnnotation to Draw, which settles visibility, colour and
 * line pattern, prepares the text cache and calls DrawGeometry; that draws nothing here and is
 * left to subclasses, with DrawArrow and DrawLineAroundText as their tools. A change of font or of
 * the 3D text flag releases cached text. Loading reads a class's own fields into locals and
 * commits them once the record is complete.
 */
#include "model/styles/dimension.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/geometry/bounding_box2d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/notification_center.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/text_drawing_helper.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/qd_font.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Version 4 is the newest layout that CDimensionStyle::Serialize branches on; raise it together
// with a new branch there.
MIROVA_IMPLEMENT_SERIAL(CDimensionStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 4)
MIROVA_IMPLEMENT_SERIAL(CDimension, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {

// Null passes through this helper and the next as null, so a caller tests the end result once.
IModelView* DimensionModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

const CRenderingOptions* DimensionOptionsOf(IDesignView* view) {
  IModelView* modelView = DimensionModelViewOf(view);
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

// The placement of the current frame in model space.
CTransform DimensionCurrentTransform(IModelView* view) {
  // The transform is reached through the IDrawingBase part of the view; without a view the default
  // transform stands in.
  const IDrawingBase* base = view;
  return base != nullptr ? base->GetTransform() : CTransform();
}

// For unit vectors this is the cosine of the angle between them: 1 or -1 when parallel, 0 at right
// angles.
double DimensionDot(const CUnitVector3d& a, const CUnitVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CVector3d DimensionAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }

// Every drawing cache of the active model goes, so that texts are rebuilt.
void ReleaseActiveModelCaches() {
  CComponent* root = g_activeModel != nullptr ? g_activeModel->GetRootComponent() : nullptr;
  if (root != nullptr) root->ReleaseDrawingCache(nullptr);
}

// A font the failed read brought along that nobody took is not kept.
void DimensionDropUnheldFont(CQdFont* font, bool fresh) {
  // The fresh flag tells a font read as a new object from one the archive only referred to. A
  // parent or a reference count means that something else already uses it.
  if (font != nullptr && fresh && font->GetParent() == nullptr && font->GetReferenceCount() == 0) font->Erase();
}

}  // namespace

// --- CDimensionStyle ------------------------------------------------------------

CDimensionStyle::CDimensionStyle(CVellomarModel* model) : model_(model) {}

CDimensionStyle::CDimensionStyle(const CDimensionStyle& other)
    : CEntity(other), font_(other.font_), fields_(other.fields_) {}

CEntity* CDimensionStyle::Clone() { return new CDimensionStyle(*this); }

int CDimensionStyle::GetType() const { return EntityType::kDimensionStyle; }

// The model pointer is not exchanged, so each style goes on looking for fonts in its own model.
void CDimensionStyle::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* style = static_cast<CDimensionStyle*>(other);
  std::swap(font_, style->font_);
  std::swap(fields_, style->fields_);
}

void CDimensionStyle::Erase() {
  // Announced first, while the style is still as it was before the erase.
  NotifyChanged(true);
  CEntity::Erase();
}

// Makes the default font on first use, which is why it is not const. The result is still null when
// no font manager can be found.
CQdFont* CDimensionStyle::GetFont() {
  if (font_ == nullptr) EnsureDefaultFont();
  return font_;
}

CFontManager* CDimensionStyle::GetFontPool() const {
  // The style's own model comes first; the active model serves a style made without one.
  const CVellomarModel* model = model_ != nullptr ? model_ : g_activeModel;
  return model != nullptr ? model->GetFontManager() : nullptr;
}

bool CDimensionStyle::CanMakeDefaultFont() const { return GetFontPool() != nullptr; }

void CDimensionStyle::EnsureDefaultFont() {
  CFontManager* manager = GetFontPool();
  if (manager == nullptr) return;
  // This may hand back a font that exists already, so its use has to be counted through
  // ReplaceFontUse, not just assigned.
  CQdFont* font = manager->FindOrCreateFont(u"Arial", false, false, 12, 0, false, 1.0);
  ReplaceFontUse(font_, font);
}

// The step without an announcement: SetFont comes here after announcing, Serialize straight after
// a load. The early return spares the active model a rebuild of its texts when the font stays the
// same.
void CDimensionStyle::ReplaceFont(CQdFont* font) {
  if (font == font_) return;
  ReplaceFontUse(font_, font);
  ReleaseActiveModelCaches();
}

void CDimensionStyle::SetFont(CQdFont* font, bool recordUndo) {
  // Tested here as well as in ReplaceFont, since otherwise setting the same font would be
  // announced as a change.
  if (font == font_) return;
  if (recordUndo) NotifyChanged(true);
  ReplaceFont(font);
}

namespace {

// Shared by the comparing setters below. The comparison is exact, for doubles too, and comes
// before the announcement, so an equal value is not announced. The field must belong to entity,
// because the announcement is made on entity.
template <class T>
void DimensionSetCompared(CEntity* entity, T& field, const T& value) {
  if (field == value) return;
  entity->NotifyChanged(true);
  field = value;
}

}  // namespace

void CDimensionStyle::SetIs3dText(bool value) { DimensionSetCompared(this, fields_.is3dText, value); }
void CDimensionStyle::SetAlwaysReadable(bool value) { DimensionSetCompared(this, fields_.alwaysReadable, value); }
void CDimensionStyle::SetExtenOvershoot(int32_t value) { DimensionSetCompared(this, fields_.extenOvershoot, value); }
void CDimensionStyle::SetLineWeight(int32_t value) { DimensionSetCompared(this, fields_.lineWeight, value); }
void CDimensionStyle::SetArrowType(int32_t value) { DimensionSetCompared(this, fields_.arrowType, value); }
void CDimensionStyle::SetArrowSize(int32_t value) { DimensionSetCompared(this, fields_.arrowSize, value); }
void CDimensionStyle::SetHighlightNonAssoc(bool value) { DimensionSetCompared(this, fields_.highlightNonAssoc, value); }
void CDimensionStyle::SetShowRadialDiamPrefix(bool value) { DimensionSetCompared(this, fields_.showRadialDiamPrefix, value); }
void CDimensionStyle::SetHideOutOfPlane(bool value) { DimensionSetCompared(this, fields_.hideOutOfPlane, value); }
void CDimensionStyle::SetHideSmall(bool value) { DimensionSetCompared(this, fields_.hideSmall, value); }
void CDimensionStyle::SetTextPosition(int32_t value) { DimensionSetCompared(this, fields_.textPosition, value); }
void CDimensionStyle::SetHideSmallValue(double value) { DimensionSetCompared(this, fields_.hideSmallValue, value); }

// The three colour setters do not compare first, so setting an equal colour is announced as well.
void CDimensionStyle::SetColor(CColor color) {
  NotifyChanged(true);
  fields_.color = color;
}

void CDimensionStyle::SetHighlightNonAssocColor(CColor color) {
  NotifyChanged(true);
  fields_.highlightNonAssocColor = color;
}

void CDimensionStyle::SetTextColor(CColor color) {
  NotifyChanged(true);
  fields_.textColor = color;
}

void CDimensionStyle::SetHideOutOfPlaneValue(double value) {
  // Clamps instead of refusing: a negative value becomes the minimum, one above the maximum
  // becomes the maximum. Draw hides a dimension whose cosine to the view direction is below 1
  // minus this value, so a larger value allows more tilt.
  if (value < 0.0) value = kMinHideOutOfPlaneValue;
  fields_.hideOutOfPlaneValue = std::min(value, kMaxHideOutOfPlaneValue);
}

void CDimensionStyle::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // The loading side reads this into reserved; dropping it would shift the fields that follow.
    archive << int32_t{0};
    archive.WriteObject(font_);
    const Fields& f = fields_;
    // This order is the layout of version 4 and must match the reads below one for one.
    archive << f.is3dText << f.alwaysReadable << f.extenOffset << f.extenOvershoot << f.lineWeight << f.arrowType
            << f.arrowSize << f.highlightNonAssoc << f.highlightNonAssocColor << f.showRadialDiamPrefix
            << f.hideOutOfPlane << f.hideOutOfPlaneValue << f.hideSmall << f.hideSmallValue << f.color << f.textColor
            << f.textPosition;
    return;
  }
  const uint32_t version = GetClassVersion(&classCDimensionStyle);
  // Read whole before anything changes: a damaged record leaves the style as it was.
  CQdFont* font = font_;
  bool freshFont = false;
  try {
    int32_t reserved = 0;
    archive >> reserved;
    // A version 0 record holds no font. The local then still points to the current one, and
    // ReplaceFont below changes nothing.
    if (version >= 1) {
      font = CQdFont::ReadQdFontObject(archive);
      // A font that the archive only referred to came from elsewhere and is not this record's to
      // drop on failure.
      freshFont = font != nullptr && !archive.LastReadWasReference();
    }
    // Unread fields keep their values.
    Fields read = fields_;
    archive >> read.is3dText >> read.alwaysReadable >> read.extenOffset;
    if (version >= 3) archive >> read.extenOvershoot;
    archive >> read.lineWeight >> read.arrowType;
    if (version >= 3) archive >> read.arrowSize;
    archive >> read.highlightNonAssoc >> read.highlightNonAssocColor >> read.showRadialDiamPrefix >>
        read.hideOutOfPlane >> read.hideOutOfPlaneValue >> read.hideSmall >> read.hideSmallValue;
    if (version >= 2) archive >> read.color >> read.textColor;
    if (version >= 4) archive >> read.textPosition;
    // Older records do hold a line weight, which must be read to stay in step with the archive,
    // but the style takes 1 instead.
    if (version < 3) read.lineWeight = 1;
    fields_ = read;
  } catch (...) {
    DimensionDropUnheldFont(font, freshFont);
    DiscardAttributesOfFailedRead();
    throw;
  }
  // Done after the try block, so a record that fails halfway never replaces the font in use.
  ReplaceFont(font);
  if (font_ != nullptr) font_->SetTextCacheType(0);
}

int CDimensionStyle::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDimensionStyle, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // A missing font is made on first use; it is a fault only where there is
    // no font pool to make it in, so that a new model's style passes.
    const bool wrongClass = font_ != nullptr && !font_->IsKindOf(&CQdFont::classCQdFont);
    if (wrongClass || (font_ == nullptr && !CanMakeDefaultFont())) {
      ValidityLog::AppendMessage("The font for %s is not valid\n", GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        // A pointer of the wrong class is not a use to give back.
        if (font_ != nullptr && !font_->IsKindOf(&CQdFont::classCQdFont)) font_ = nullptr;
        EnsureDefaultFont();
      });
    }
    // The value checks below are left out right after a load; the font is checked in every mode.
    if (mode != ValidityMode::kAfterLoad) {
      // The cast folds both bounds into one test: -1 becomes 4294967295 and fails just as 5 does,
      // while 0 to 4 pass.
      if (static_cast<uint32_t>(fields_.arrowType) > 4) {
        ValidityLog::AppendMessage("The arrow type for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          fields_.arrowType = ArrowKind::kNone;
        });
      }
      // With NaN the comparison in Draw is always false, so the rule would never hide anything.
      if (!std::isfinite(fields_.hideOutOfPlaneValue)) {
        ValidityLog::AppendMessage("The hide out of plane value for %s is bad", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          fields_.hideOutOfPlaneValue = 0.0;
        });
      }
      if (static_cast<uint32_t>(fields_.textPosition) > 4) {
        ValidityLog::AppendMessage("The text position for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          fields_.textPosition = 1;
        });
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// --- CDimension: fields, copies and storage -----------------------------------------

CDimension::CDimension() = default;

// The text cache is not copied, and the copy claims no font use because none was counted for it.
// With a claim, erasing the copy would release a use that belongs to the original.
CDimension::CDimension(const CDimension& other)
    : CDrawingElement(other),
      text_(other.text_),
      font_(other.font_),
      is3dText_(other.is3dText_),
      arrow_(other.arrow_),
      holdsFontUse_(false) {}

// Just the cache is freed here; a claimed font use is given back in Erase.
CDimension::~CDimension() { DeleteTextCache(textCache_); }

CEntity* CDimension::Clone() { return new CDimension(*this); }

int CDimension::GetType() const { return EntityType::kDimension; }

bool CDimension::CanHaveMaterial() const { return true; }

// The text cache and the font claim are not exchanged: they stay with the object while the
// contents change places.
void CDimension::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* dimension = static_cast<CDimension*>(other);
  std::swap(text_, dimension->text_);
  std::swap(font_, dimension->font_);
  std::swap(is3dText_, dimension->is3dText_);
  std::swap(arrow_, dimension->arrow_);
}

void CDimension::Erase() {
  NotifyChanged(true);
  // The cache is released, not deleted, so the pointer stays usable if the erase is undone.
  ReleaseDrawingCache(nullptr);
  // The field and the claim stay: undoing the erase brings the dimension back
  // together with its font's count.
  if (font_ != nullptr && holdsFontUse_) font_->Release();
  CDrawingElement::Erase();
}

void CDimension::ReplaceFont(CQdFont* font) {
  if (font == font_) return;
  // The claim flag goes along with the pointer, because the old font has a use to give back only
  // if this dimension holds one.
  ReplaceClaimedFont(font_, holdsFontUse_, font);
  ReleaseDrawingCache(nullptr);
}

// A plain transform is the general one with mode 0 and kind 2, so a subclass puts its work into
// TransformWithMode.
void CDimension::Transform(const CTransform& transform) { TransformWithMode(transform, 0, 2); }

void CDimension::ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) {
  if (textCache_ == nullptr) return;
  // A caller without a helper, such as ReplaceFont, gets the one from GetDrawingHelper.
  textCache_->Release(helper != nullptr ? helper : mirova::gl::GetDrawingHelper());
}

void CDimension::Serialize(CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive << text_;
    // Older generations get the text alone, which is also what the loading side expects of class
    // version 0.
    if (IsVersionAtLeast6(GetSaveFileVersion())) {
      archive.WriteObject(font_);
      archive << is3dText_ << arrow_;
    }
    return;
  }
  // The locals start from the current values, so a version 0 record leaves the font, the 3D flag
  // and the arrow as they were.
  CQdFont* font = font_;
  bool freshFont = false;
  bool is3dText = is3dText_;
  int32_t arrow = arrow_;
  mirova_ustring text;
  try {
    archive >> text;
    // A stored text may hold a line break as the two characters backslash and n; they become one
    // newline.
    text.Replace(u"\\n", u"\n");
    if (GetClassVersion(&classCDimension) != 0) {
      font = CQdFont::ReadQdFontObject(archive);
      freshFont = font != nullptr && !archive.LastReadWasReference();
      archive >> is3dText >> arrow;
    }
  } catch (...) {
    DimensionDropUnheldFont(font, freshFont);
    DiscardElementOfFailedRead();
    throw;
  }
  text_ = std::move(text);
  // Not a plain assignment: the font uses must be moved and the cached text released.
  ReplaceFont(font);
  is3dText_ = is3dText;
  arrow_ = arrow;
}

int CDimension::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCDimension, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // A bad cache is reported as unusable, with no repair offered, and is not looked at right
    // after a load.
    if (mode != ValidityMode::kAfterLoad && textCache_ != nullptr && !textCache_->IsValid()) {
      ValidityLog::AppendMessage("The image cache for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// --- the subclasses' operations, as the base answers them -------------------------

bool CDimension::ReferencesEntity(CEntity* /*entity*/) const { return false; }
void CDimension::CollectReferencedEntities(CEntitySet* /*set*/, bool /*include*/) {}
void CDimension::ReplaceReferencedEntity(CEntity* /*oldEntity*/, CEntity* /*newEntity*/) {}
void CDimension::TransformWithMode(const CTransform& /*transform*/, int /*mode*/, int /*kind*/) {}
// The output arguments are left untouched, so a caller must give them values beforehand.
void CDimension::GetTextPlacement(IDesignView* /*view*/, CPoint3d& /*point*/, int32_t& /*anchor*/,
                                  int32_t& /*alignment*/) {}
// The plane through the origin with its normal along +Z.
CPlane3d CDimension::GetPlane() const { return CPlane3d(0.0, 0.0, 1.0, 0.0); }
CPoint3d CDimension::GetReferencePoint() const { return CPoint3d(); }
void CDimension::DetachFromSet(CEntitySet* /*set*/, bool /*markOnly*/) {}
void CDimension::DetachErasedReferences(CEntitySet* /*set*/, const std::map<CEntity*, CEntity*>& /*map*/) {}
void CDimension::RemapReferences(CEntity* /*entity*/, const std::map<CEntity*, CEntity*>& /*map*/) {}
// True keeps a dimension that does not override this out of the non-associated highlight in
// GetDisplayColor.
bool CDimension::IsAssociated() const { return true; }
mirova_ustring CDimension::GetMeasuredText(IDesignView* /*view*/) { return {}; }
void CDimension::DrawGeometry(ITextDrawingHelper* /*helper*/, IDesignView* /*view*/, bool /*solid*/) {}
// When the style hides small dimensions, 0 falls below any positive limit in Draw.
int32_t CDimension::GetScreenSize(IDesignView* /*view*/) { return 0; }

void CDimension::ApplyStyle(CDimensionStyle* style) {
  if (style == nullptr) return;
  SetMaterialColor(style->GetColor(), true);
  // The style may create its default font on this call. Like the two setters below, SetFont
  // announces nothing when the value is already the same.
  SetFont(style->GetFont(), true);
  SetIs3dText(style->Is3dText());
  SetArrow(style->GetArrowType());
}

// --- text, font and style ----------------------------------------------------------

CDimensionStyle* CDimension::GetStyle() const {
  // The dimension's own model decides; without one the active model's style is used. The result
  // can be null, so the callers here each test it.
  CVellomarModel* model = GetModel();
  if (model == nullptr) model = g_activeModel;
  return model != nullptr ? model->GetDimensionStyle() : nullptr;
}

// Not const, because asking the style for its font may create one.
CQdFont* CDimension::GetFont() {
  if (font_ != nullptr) return font_;
  CDimensionStyle* style = GetStyle();
  return style != nullptr ? style->GetFont() : nullptr;
}

// The const counterpart of GetFont: it creates no font, so it can return null where GetFont would
// supply the default.
CQdFont* CDimension::FindFont() const {
  if (font_ != nullptr) return font_;
  const CDimensionStyle* style = GetStyle();
  return style != nullptr ? style->GetFontIfAny() : nullptr;
}

void CDimension::SetFont(CQdFont* font, bool recordUndo) {
  if (font == font_) return;
  if (recordUndo) NotifyChanged(true);
  ReplaceFont(font);
}

void CDimension::SetText(const mirova_ustring& text) {
  // Compared as std::u16string, code unit by code unit, so a change of letter case alone still
  // counts.
  if (static_cast<const std::u16string&>(text) == static_cast<const std::u16string&>(text_)) return;
  NotifyChanged(true);
  text_ = text;
  // Posted last, so an observer that asks for the text gets the new one.
  CNotificationCenter::GetInstance().Post(kDimensionTextChangedNotification, this);
}

void CDimension::SetIs3dText(bool value) {
  if (value == is3dText_) return;
  NotifyChanged(true);
  is3dText_ = value;
  // Draw derives the smooth setting of the text cache from this flag, so the cached text no longer
  // fits.
  ReleaseDrawingCache(nullptr);
}

void CDimension::SetArrow(int32_t kind) {
  if (kind == arrow_) return;
  NotifyChanged(true);
  // The cache can stay: arrows are drawn directly by DrawArrowShape and are not part of the cached
  // text.
  arrow_ = kind;
}

bool CDimension::IsAlwaysReadable() const {
  const CDimensionStyle* style = GetStyle();
  return style != nullptr ? style->IsAlwaysReadable() : true;
}

int32_t CDimension::GetStyleLineWeight() const {
  const CDimensionStyle* style = GetStyle();
  return style != nullptr ? style->GetLineWeight() : 1;
}

double CDimension::GetTextHeight(IDesignView* view, const CPoint3d& point) {
  const CQdFont* font = GetFont();
  // Without a font the height is 0, and so is the size that DrawArrow derives from it.
  return font != nullptr ? font->GetModelHeight(DimensionModelViewOf(view), point) : 0.0;
}

mirova_ustring CDimension::GetDisplayText(IDesignView* view, bool& overridden) {
  return FormatDisplayText(GetMeasuredText(view), overridden);
}

mirova_ustring CDimension::FormatDisplayText(const mirova_ustring& measured, bool& overridden) const {
  overridden = false;
  // An empty text stands for the measured one. Otherwise each <> takes the measured value: "R <>
  // typ" with "25" gives "R 25 typ". A text without <>, such as "about 25", hides the measurement
  // and sets overridden.
  if (text_.empty()) return measured;
  mirova_ustring result = text_;
  if (result.Replace(u"<>", measured) == 0) overridden = true;
  return result;
}

CColor CDimension::GetTextOverrideColor(bool overridden) const {
  const CDimensionStyle* style = GetStyle();
  if (overridden && style != nullptr && style->GetHighlightNonAssoc()) return style->GetHighlightNonAssocColor();
  return CColor();
}

CColor CDimension::GetDisplayColor(IDesignView* view) {
  CColor color;
  const CRenderingOptions* options = DimensionOptionsOf(view);
  const CDimensionStyle* style = GetStyle();
  // Selection goes before material and highlight, and a lock on the dimension or its path goes
  // before plain selection.
  if (IsSelected() || (IsSelectionHighlightEnabled() && IsOnSelectedPath(view))) {
    const bool locked = IsLocked() || IsOnLockedPath(view);
    if (options != nullptr) color = locked ? options->GetLockedColor() : options->GetHighlightColor();
  } else {
    if (const CMaterial* material = GetEffectiveMaterial(view)) color = material->GetDisplayColor();
    // Tested after the material, so the highlight replaces the material's colour.
    if (style != nullptr && style->GetHighlightNonAssoc() && !IsAssociated() && !forceShowHidden_)
      color = style->GetHighlightNonAssocColor();
  }
  // A packed value of 0 counts as no colour found. That also covers a selected dimension in a view
  // without rendering options.
  if (color.GetPacked() == 0 && style != nullptr) color = style->GetColor();
  return color;
}

// --- visibility and depth --------------------------------------------------------------

bool CDimension::IsEdgeOn(IDesignView* view, const CPlane3d& plane, const CPoint3d& point, double threshold) {
  IModelView* modelView = DimensionModelViewOf(view);
  const CViewDefinition* definition = modelView != nullptr ? modelView->GetViewDefinition() : nullptr;
  const CTransform transform = DimensionCurrentTransform(modelView);
  // The plane and the point are given in the current frame, so they are moved to model space
  // before they meet the camera.
  const CPlane3d placed = transform.TransformPlane(plane);
  const CPoint3d at = transform.TransformPoint(point);
  // The ray runs from the eye to the point itself, so the answer depends on where the dimension
  // sits in the view. Without a view definition the ray points down -Z.
  const CUnitVector3d d = definition != nullptr ? CUnitVector3d(definition->GetCamera().Eye, at)
                                                : CUnitVector3d(0.0, 0.0, -1.0);
  // The cosine between ray and normal nears 0 as the ray comes to lie in the plane. With a
  // threshold of 0.01, a cosine of 0.005 is edge-on and 0.5 is not.
  return threshold >= std::fabs(DimensionDot(d, placed.GetNormal()));
}

bool CDimension::IsVisible(IDesignView* view) {
  if (!CDrawingElement::IsVisible(view)) return false;
  const CRenderingOptions* options = DimensionOptionsOf(view);
  if (options != nullptr && !options->GetDisplayDims()) return false;
  const CPlane3d plane = GetPlane();
  // The threshold comes to about kTolerance, so the dimension is hidden just when its plane is
  // seen almost exactly from the edge. The reference point is projected so that the ray ends on
  // the plane.
  return !IsEdgeOn(view, plane, plane.ProjectPoint(GetReferencePoint()), 1.0 - (1.0 - kTolerance));
}

bool CDimension::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  CPoint3d hit;
  if (!GetPlane().IntersectLine(eyeLine, hit)) return false;
  // A flat dimension has no depth of its own, so the one hit serves as both ends of the range. On
  // a miss the outputs are not written.
  nearest = farthest = hit.Distance(eyeLine.origin);
  return true;
}

// --- drawing -------------------------------------------------------------------------------

void CDimension::DrawAnnotation(IDesignView* view) {
  IModelView* modelView = DimensionModelViewOf(view);
  if (modelView != nullptr) Draw(view, modelView->GetTextDrawingHelper());
}

void CDimension::Draw(IDesignView* view, ITextDrawingHelper* helper) {
  IModelView* modelView = DimensionModelViewOf(view);
  if (modelView == nullptr || helper == nullptr) return;
  if ((modelView->GetPassMask(this) & IModelView::kAnnotationPass) == 0 || !IsVisible(view)) return;
  const CRenderingOptions* options = modelView->GetRenderingOptions();
  // Either source lets a dimension through that the style's rules below would hide; it is then
  // drawn dashed.
  const bool forceShow = (options != nullptr && options->GetDrawHiddenGeometry()) || forceShowHidden_;

  const CViewDefinition* definition = modelView->GetViewDefinition();
  const CUnitVector3d c = definition != nullptr ? definition->GetCamera().GetDirection() : CUnitVector3d(0, 0, -1);
  const CUnitVector3d n = DimensionCurrentTransform(modelView).TransformPlane(GetPlane()).GetNormal();
  // Smoothing is asked for when 3D text is seen at an angle. Face-on, with the normal along or
  // against the view direction, it stays off.
  const bool smooth = is3dText_ && n != c && n != -c;

  bool ruleHidden = false;
  if (const CDimensionStyle* style = GetStyle()) {
    // The rule works on the cosine of the tilt: with a value of 0.1 a dimension is hidden below
    // 0.9, a tilt of more than about 26 degrees.
    if (style->GetHideOutOfPlane() && std::fabs(DimensionDot(c, n)) < 1.0 - style->GetHideOutOfPlaneValue()) ruleHidden = true;
    if (style->GetHideSmall() && style->GetHideSmallValue() > GetScreenSize(view)) ruleHidden = true;
  }
  if (ruleHidden && !forceShow) return;

  CColor color = GetDisplayColor(view);
  BlendFadedColor(view, color);
  modelView->SetColor(color);

  const bool dashed = IsHiddenFlagSet() || ruleHidden;
  if (dashed) {
    helper->SetLineStipple(0x3333);
    helper->SetLineWidth(1.0f);
  } else {
    helper->SetLineWidth(static_cast<float>(GetStyleLineWeight()));
  }
  // Without a font there is no text to cache; the geometry still draws.
  if (CQdFont* font = GetFont()) helper->PrepareTextCache(textCache_, font, smooth);
  DrawGeometry(helper, view, !dashed);
  // Back to an unbroken line, so that what is drawn next with this helper is not dashed.
  if (dashed) helper->SetLineStipple(0xFFFF);
}

void CDimension::DrawArrow(ITextDrawingHelper* helper, IDesignView* view, const CPlane3d& plane, const CPoint3d& tip,
                           const CVector3d& direction) {
  if (arrow_ == ArrowKind::kNone) return;
  // The size follows the text height at the tip: a height of 4 gives an arrow of 3.
  DrawArrowShape(helper, view, plane, tip, direction, arrow_, 0.75 * GetTextHeight(view, tip), GetStyleLineWeight(),
                 false);
}

void CDimension::DrawArrowShape(ITextDrawingHelper* helper, IDesignView* view, const CPlane3d& plane,
                                const CPoint3d& tip, const CVector3d& direction, int32_t kind, double size,
                                int32_t lineWeight, bool outline) {
  if (helper == nullptr || kind < ArrowKind::kSlash || kind > ArrowKind::kOpen) return;
  // The frame below is built from this direction, so one that cannot be normalized must stop here,
  // before anything is pushed.
  if (!direction.IsValid() || !direction.IsFinite()) return;
  IModelView* modelView = DimensionModelViewOf(view);
  IDrawingBase* base = modelView;
  if (base == nullptr) return;

  // The arrowhead is drawn in a frame of its own in model space, so that a
  // scaled instance does not stretch it.
  const CTransform M = base->GetTransform();
  // X runs from the tip into the arrow's body, Z is the plane's normal and Y completes a
  // right-handed frame. As unit vectors they carry no scale of the instance, so size counts in
  // model units.
  const CUnitVector3d X(M.TransformVector(direction));
  const CUnitVector3d Z = M.TransformPlane(plane).GetNormal();
  const CUnitVector3d Y(Z.Cross(X));
  const CTransform frame(DimensionAsVector(X), DimensionAsVector(Y), DimensionAsVector(Z), M.TransformPoint(tip));
  // The inverse cancels the current placement. The frame already contains M, which would otherwise
  // be applied twice.
  base->PushTransform(M.Inverse(), true);
  base->PushTransform(frame, true);

  const double s = size;
  const auto w = static_cast<float>(lineWeight);
  auto filled = [&](auto&& vertices) {
    // Filled shapes alone are offset. As in OpenGL, a negative polygon offset brings them nearer
    // to the viewer than a face in the same plane. The flag is kept so that push and pop match.
    const bool offset = !outline && modelView->HasDrawingContext();
    if (offset) modelView->PushPolygonOffset(true, -2.5f, -2.5f);
    helper->Begin(outline ? ITextDrawingHelper::kLineLoop : ITextDrawingHelper::kTriangleFan);
    vertices();
    helper->End();
    if (offset) modelView->PopPolygonOffset();
  };
  switch (kind) {
    case ArrowKind::kSlash: {
      const CViewDefinition* definition = modelView->GetViewDefinition();
      // The stroke is mirrored when just one of the two axes runs against the view's axes, so that
      // it leans the same way on screen. With X to the right and Y down, flip is set and the
      // stroke still rises to the right. With both axes reversed the effects cancel out.
      bool flip = false;
      if (definition != nullptr)
        flip = (DimensionDot(definition->GetYAxis(), Y) < 0.0) != (DimensionDot(definition->GetXAxis(), X) < 0.0);
      const double f = flip ? -1.0 : 1.0;
      helper->SetLineWidth(2.0f * w);
      helper->Begin(ITextDrawingHelper::kLines);
      helper->Vertex(-s / 2, -f * s / 2, 0.0);
      helper->Vertex(0.0, 0.0, 0.0);
      helper->Vertex(0.0, 0.0, 0.0);
      helper->Vertex(s / 2, f * s / 2, 0.0);
      helper->End();
      helper->SetLineWidth(w);
      helper->Begin(ITextDrawingHelper::kLines);
      // A tail of half the size on the far side of the tip, in the normal line width.
      helper->Vertex(0.0, 0.0, 0.0);
      helper->Vertex(-s / 2, 0.0, 0.0);
      helper->End();
      break;
    }
    case ArrowKind::kDot:
      filled([&] {
        constexpr double kPi = 3.14159265358979323846;
        // Ten points, 36 degrees apart, on a circle with a radius of a third of the size.
        for (int k = 0; k < 10; ++k) {
          const double angle = k * 2.0 * kPi / 10.0;
          helper->Vertex(s / 3 * std::cos(angle), s / 3 * std::sin(angle), 0.0);
        }
      });
      break;
    case ArrowKind::kClosed:
      filled([&] {
        // The tip is the origin and the base lies at full size: for s = 3 the corners are (0, 0),
        // (3, -1) and (3, 1).
        helper->Vertex(0.0, 0.0, 0.0);
        helper->Vertex(s, -s / 3, 0.0);
        helper->Vertex(s, s / 3, 0.0);
      });
      break;
    case ArrowKind::kOpen:
      helper->SetLineWidth(2.0f * w);
      helper->Begin(ITextDrawingHelper::kLineStrip);
      // Equal x and y offsets put each wing at 45 degrees, so the arrow opens by 90 degrees.
      helper->Vertex(0.75 * s, -0.75 * s, 0.0);
      helper->Vertex(0.0, 0.0, 0.0);
      helper->Vertex(0.75 * s, 0.75 * s, 0.0);
      helper->End();
      helper->SetLineWidth(w);
      break;
    default: break;
  }
  // One pop for each of the two pushes. A return between them would leave the arrow's frame in
  // force for later drawing.
  base->PopTransform(true);
  base->PopTransform(true);
}

void CDimension::DrawLine(ITextDrawingHelper* helper, IDesignView* /*view*/, const CPoint3d& a, const CPoint3d& b) {
  if (helper == nullptr) return;
  helper->Begin(ITextDrawingHelper::kLines);
  helper->Vertex(a);
  helper->Vertex(b);
  helper->End();
}

namespace {

// 1 below the range, 2 above it, 0 inside; a point on a range of no extent is inside.
int AxisCode(double p, double low, double high) {
  // Must come first: with low equal to high, a point on the range would otherwise fall below low +
  // kTolerance and get 1.
  if (high - low <= 0.0 && std::fabs(p - low) <= kTolerance) return 0;
  // The border counts as outside: for a range from 0 to 10, p = 0 gives 1, p = 5 gives 0 and p =
  // 10 gives 2.
  if (p < low + kTolerance) return 1;
  if (p > high - kTolerance) return 2;
  return 0;
}

bool Near2d(const CPoint3d& a, const CPoint3d& b) { return std::hypot(a.x - b.x, a.y - b.y) <= kTolerance; }

}  // namespace

void CDimension::DrawLineAroundText(ITextDrawingHelper* helper, IDesignView* view, const CPoint3d& start,
                                    const CPoint3d& end, const CPoint3d& textPoint, const CQdFont* font,
                                    const mirova_ustring& text, int32_t anchor, bool is3d) {
  if (helper == nullptr) return;
  IModelView* modelView = DimensionModelViewOf(view);
  // Without a font or a view there is no text box to leave a gap for.
  if (font == nullptr || modelView == nullptr) {
    DrawLine(helper, view, start, end);
    return;
  }
  // 3D text is fitted in the coordinates given, other text in screen coordinates. The calculation
  // below stays in that one system, and the lambda at the end converts back.
  const CPoint3d s = is3d ? start : modelView->ProjectToScreen(start);
  const CPoint3d e = is3d ? end : modelView->ProjectToScreen(end);
  const CPoint3d t = is3d ? textPoint : modelView->ProjectToScreen(textPoint);

  const CBoundingBox2d measured = font->MeasureText(modelView, text, textPoint);
  double width = measured.IsValid() ? measured.xmax - measured.xmin : 0.0;
  double height = measured.IsValid() ? measured.ymax - measured.ymin : 0.0;
  double g = 1.0;
  if (is3d) {
    const double displayScale = modelView->GetDisplayScale();
    // g scales the measured box and the margin from text units to the coordinates used here. A
    // display scale of 0 gives 0 instead of a division by zero.
    g = displayScale != 0.0 ? modelView->ScaledPixelsToModel(1.0, textPoint) / displayScale : 0.0;
    width *= g;
    height *= g;
  }
  CPoint3d corner = t;
  // The anchor counts through a grid of 3 by 3. Anchor 4 is column 1, row 1, the centre: a text of
  // 40 by 10 at (100, 50) gets its corner at (80, 45). For an anchor outside 0 to 8 the text point
  // itself is the corner.
  if (anchor >= 0 && anchor <= 8) {
    const int column = anchor % 3;
    const int row = anchor / 3;
    corner.x -= column == 1 ? width / 2 : column == 2 ? width : 0.0;
    corner.y -= row == 1 ? height / 2 : row == 2 ? height : 0.0;
  }
  // In that example, with g = 1, the box with its margin runs from 77 to 123 in x and from 42 to
  // 58 in y.
  const double margin = 3.0 * g;
  const double xmin = corner.x - margin;
  const double xmax = corner.x + width + margin;
  const double ymin = corner.y - margin;
  const double ymax = corner.y + height + margin;

  const int sx = AxisCode(s.x, xmin, xmax);
  const int sy = AxisCode(s.y, ymin, ymax);
  const int ex = AxisCode(e.x, xmin, xmax);
  const int ey = AxisCode(e.y, ymin, ymax);
  // Three axis results are packed into one number, so 0 means inside on each axis. The z range has
  // no extent: an end away from the text's depth is not inside, even if x and y are.
  const int startCode = sx + 4 * sy + 16 * AxisCode(s.z, corner.z, corner.z);
  const int endCode = ex + 4 * ey + 16 * AxisCode(e.z, corner.z, corner.z);
  // Nothing is drawn when an end of the line lies in the text box.
  if (startCode == 0 || endCode == 0) return;
  // Both ends lie beyond the same side of the box, so the line cannot reach it and needs no gap.
  if ((sx != 0 && sx == ex) || (sy != 0 && sy == ey)) {
    DrawLine(helper, view, start, end);
    return;
  }

  const CPoint3d corners[4] = {{xmin, ymin, 0.0}, {xmax, ymin, 0.0}, {xmax, ymax, 0.0}, {xmin, ymax, 0.0}};
  const double dx = e.x - s.x;
  const double dy = e.y - s.y;
  // The limits start reversed so that the first crossing sets both. If no edge is crossed they
  // stay 1 and 0, and each call at the end covers the full line.
  double tmin = 1.0;
  double tmax = 0.0;
  for (int i = 0; i < 4; ++i) {
    const CPoint3d& a = corners[i];
    const CPoint3d& b = corners[(i + 1) % 4];
    const double fx = b.x - a.x;
    const double fy = b.y - a.y;
    const double det = fx * dy - dx * fy;
    // The line is parallel to this edge, and the divisions below would fail.
    if (std::fabs(det) < 1e-10) continue;
    const double gx = a.x - s.x;
    const double gy = a.y - s.y;
    // lineT is the position of the crossing along the line, edgeU along the box edge. A line from
    // (0, 50) to (200, 50) meets the right edge of the example at lineT 0.615 and edgeU 0.5.
    const double lineT = (fx * gy - gx * fy) / det;
    const double edgeU = (dx * gy - gx * dy) / det;
    const CPoint3d crossing(s.x + dx * lineT, s.y + dy * lineT, 0.0);
    // The distance tests keep a crossing at a corner or a line end that rounding puts just outside
    // 0 to 1.
    const bool onEdge = (edgeU >= 0.0 && edgeU <= 1.0) || Near2d(crossing, a) || Near2d(crossing, b);
    const bool onLine = (lineT >= 0.0 && lineT <= 1.0) || Near2d(crossing, s) || Near2d(crossing, e);
    if (!onEdge || !onLine) continue;
    tmin = std::min(tmin, lineT);
    tmax = std::max(tmax, lineT);
  }
  auto at = [&](double f) {
    const CPoint3d p = s + (e - s) * f;
    return is3d ? p : modelView->UnprojectFromScreen(p);
  };
  // The example line leaves the gap between lineT 0.385 and 0.615, so the pieces run from x = 0 to
  // 77 and from 123 to 200.
  DrawLine(helper, view, start, at(tmin));
  DrawLine(helper, view, at(tmax), end);
}
