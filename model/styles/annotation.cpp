/*
 * Implements the annotation text element and the style that supplies its defaults. A text is
 * either screen text, placed by two offsets, or leader text, tied to the model by an anchor that
 * registers the text as a dependant; changing the anchor therefore means detaching first and
 * attaching afterwards. ApplyStyle copies a style's values into a text through the setters, which
 * announce a change before they write it. Fonts are shared and counted by use, and a flag in the
 * text tells whether its pointer has been counted. Reading fills local values first and commits
 * them at the end, while the validity checks report bad values or repair them.
 */
#include <cmath>
#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/gl/drawing_helper.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/entity_set.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/text_drawing_helper.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/dimension.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"

using mirova::geometry::CBoundingBox3d;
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

// The numbers 5 and 9 are the current class versions, which the version tests in the two Serialize
// methods refer to. A new stored field needs a higher number here and a matching test there.
MIROVA_IMPLEMENT_SERIAL(CTextStyle, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 5)
MIROVA_IMPLEMENT_SERIAL(CText, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 9)

void ReplaceFontUse(CQdFont*& held, CQdFont* font) {
  // The new font is counted before the old one is released, and the field already holds the new
  // one when Release runs. Either font may be null, and setting the same font again changes no
  // count.
  if (held == font) return;
  if (font != nullptr) font->AddReference();
  CQdFont* old = held;
  held = font;
  if (old != nullptr) old->Release();
}

void ReplaceClaimedFont(CQdFont*& held, bool& claimed, CQdFont* font) {
  // An unclaimed pointer was copied without being counted, so the old font must not be released
  // for it. Example: a clone shares font A, whose count of 1 belongs to the original. Giving the
  // clone font B leaves A at 1, adds one to B and sets the claim; from then on changes go through
  // ReplaceFontUse.
  if (claimed) {
    ReplaceFontUse(held, font);
    return;
  }
  if (font != nullptr) font->AddReference();
  held = font;
  claimed = true;
}

void DeleteTextCache(IGLTextCache*& cache) {
  // The drawing resources are given back through the helper before the object itself goes. The
  // caller's pointer is set to null, so a second call does nothing.
  if (cache == nullptr) return;
  cache->Release(mirova::gl::GetDrawingHelper());
  delete cache;
  cache = nullptr;
}

namespace {

template <class T>
void SetCompared(CEntity* entity, T& field, const T& value) {
  // An equal value returns before the notice, so it causes no change record. The notice comes
  // before the write, while the entity still has its old value.
  if (field == value) return;
  entity->NotifyChanged(true);
  field = value;
}

// A font the failed read brought along that nobody took is not kept.
void DropUnheldFont(CQdFont* font, bool fresh) {
  // Four things must hold: the font exists, this read created it, it has no parent and no use is
  // counted. A font that fails one of these is left alone because something else may hold it.
  if (font != nullptr && fresh && font->GetParent() == nullptr && font->GetReferenceCount() == 0) font->Erase();
}

constexpr const char* kDefaultFace = "Tahoma";

}  // namespace

// --- CTextStyle -------------------------------------------------------------------------

CTextStyle::CTextStyle(CVellomarModel* model) : model_(model) {}

CTextStyle::CTextStyle(const CTextStyle& other)
    : CEntity(other), font_(other.font_), screenFont_(other.screenFont_), fields_(other.fields_) {}

CEntity* CTextStyle::Clone() { return new CTextStyle(*this); }

int CTextStyle::GetType() const { return EntityType::kTextStyle; }

// The font pointers change sides together with the uses counted for them, so no count has to be
// touched. The model pointer is not exchanged.
void CTextStyle::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* style = static_cast<CTextStyle*>(other);
  std::swap(font_, style->font_);
  std::swap(screenFont_, style->screenFont_);
  std::swap(fields_, style->fields_);
}

void CTextStyle::Erase() {
  NotifyChanged(true);
  CEntity::Erase();
}

// The style's own model comes first and the active model second. Without either the answer is
// null, which EnsureDefaultFont takes as a reason to leave the fonts unset.
CFontManager* CTextStyle::GetFontPool() const {
  const CVellomarModel* model = model_ != nullptr ? model_ : g_activeModel;
  return model != nullptr ? model->GetFontManager() : nullptr;
}

// The default font is looked up on first demand, so a getter can change the style. The answer can
// still be null when no font manager is at hand.
CQdFont* CTextStyle::GetFont() {
  if (font_ == nullptr) EnsureDefaultFont();
  return font_;
}

CQdFont* CTextStyle::GetScreenFont() {
  if (font_ == nullptr) EnsureDefaultFont();
  return screenFont_;
}

// Both fields get the same font, and each counts its own use of it. No change notice is sent,
// since this runs from within the getters.
void CTextStyle::EnsureDefaultFont() {
  CFontManager* manager = GetFontPool();
  if (manager == nullptr) return;
  CQdFont* font = manager->FindOrCreateFont(mirova_ustring(kDefaultFace), false, false, 12, 0, false, 1.0);
  ReplaceFontUse(font_, font);
  ReplaceFontUse(screenFont_, font);
}

// With recordUndo off the font changes without a notice, which suits callers that have sent one
// already.
void CTextStyle::SetFont(CQdFont* font, bool recordUndo) {
  if (font == font_) return;
  if (recordUndo) NotifyChanged(true);
  ReplaceFontUse(font_, font);
}

void CTextStyle::SetScreenFont(CQdFont* font, bool recordUndo) {
  if (font == screenFont_) return;
  if (recordUndo) NotifyChanged(true);
  ReplaceFontUse(screenFont_, font);
}

void CTextStyle::SetArrowType(int32_t value) { SetCompared(this, fields_.arrowType, value); }
void CTextStyle::SetLineWeight(int32_t value) { SetCompared(this, fields_.lineWeight, value); }
void CTextStyle::SetHideOutOfPlane(bool value) { SetCompared(this, fields_.hideOutOfPlane, value); }
void CTextStyle::SetLeaderType(int32_t value) { SetCompared(this, fields_.leaderType, value); }
void CTextStyle::SetDisplayLeader(bool value) { SetCompared(this, fields_.displayLeader, value); }
void CTextStyle::SetColor(CColor color) { SetCompared(this, fields_.color, color); }
void CTextStyle::SetScreenColor(CColor color) { SetCompared(this, fields_.screenColor, color); }

void CTextStyle::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(font_);
    const Fields& f = fields_;
    archive << f.leaderType << f.lineWeight << f.hideOutOfPlane << f.arrowType << f.displayLeader << f.color;
    // The screen color and screen font are left out for generations before 6. The reader expects
    // them from class version 5 on and otherwise derives them from the main color and font.
    if (IsVersionAtLeast6(GetSaveFileVersion())) {
      archive << f.screenColor;
      archive.WriteObject(screenFont_);
    }
    return;
  }
  const uint32_t version = GetClassVersion(&classCTextStyle);
  // Read whole before anything changes: a damaged record leaves the style as it was.
  CQdFont* font = nullptr;
  CQdFont* screenFont = nullptr;
  bool freshFont = false;
  bool freshScreenFont = false;
  Fields read = fields_;
  try {
    // Version 3 describes the font by its properties instead of storing an object. The last string
    // is read just to move past it.
    if (version == 3) {
      mirova_ustring face;
      mirova_ustring ignored;
      int32_t pointSize = 0;
      bool bold = false;
      bool italic = false;
      archive >> face >> pointSize >> bold >> italic >> ignored;
      if (CFontManager* manager = GetFontPool())
        font = manager->FindOrCreateFont(face, italic, bold, pointSize, 0, false, 1.0);
    } else {
      font = CQdFont::ReadQdFontObject(archive);
      freshFont = font != nullptr && !archive.LastReadWasReference();
    }
    archive >> read.leaderType >> read.lineWeight >> read.hideOutOfPlane >> read.arrowType >> read.displayLeader;
    if (version >= 2) archive >> read.color;
    if (version >= 5) {
      archive >> read.screenColor;
      screenFont = CQdFont::ReadQdFontObject(archive);
      freshScreenFont = screenFont != nullptr && !archive.LastReadWasReference();
    } else {
      // Versions 0 and 1 hold no color and get opaque black. Up to version 4 the screen text
      // shares the main values: a version 3 record with a red color and font A ends with a red
      // screen color and A as the screen font.
      if (version <= 1) read.color = CColor(0, 0, 0, 255);
      read.screenColor = read.color;
      screenFont = font;
    }
  } catch (...) {
    DropUnheldFont(font, freshFont);
    // In older versions both pointers name the same font, and the first call may already have
    // erased it. The comparison keeps it from being touched a second time.
    if (screenFont != font) DropUnheldFont(screenFont, freshScreenFont);
    DiscardAttributesOfFailedRead();
    throw;
  }
  // Reached when the whole record has been read. The fonts are counted here for the first time, so
  // the failure path above has no counts to take back.
  fields_ = read;
  ReplaceFontUse(font_, font);
  ReplaceFontUse(screenFont_, screenFont);
}

int CTextStyle::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    // When the check is already settled, result has been filled in and is returned without a
    // second report.
    if (ValidityCheck::IsSettled(this, &classCTextStyle, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// --- CText: fields, copies and references ------------------------------------------------

namespace {

IModelView* AnnotationModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

const CViewDefinition* AnnotationDefinitionOf(IDesignView* view) {
  IModelView* modelView = AnnotationModelViewOf(view);
  return modelView != nullptr ? modelView->GetViewDefinition() : nullptr;
}

double AnnotationDot(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3d AnnotationAsVector(const CUnitVector3d& u) { return {u.x, u.y, u.z}; }
double AnnotationLength(const CVector3d& v) { return std::sqrt(AnnotationDot(v, v)); }

CTextStyle* ActiveTextStyle() { return g_activeModel != nullptr ? g_activeModel->GetTextStyle() : nullptr; }

// Offsets are fractions from 0 to 1 with a small tolerance at both ends. 0.5 passes; 1.2, infinity
// and NaN do not.
bool IsOffsetValid(double value) { return std::isfinite(value) && value >= -kTolerance && value <= 1.0 + kTolerance; }

}  // namespace

CText::CText() = default;

CText::CText(const mirova_ustring& text, double xOffset, double yOffset)
    : text_(text), xOffset_(xOffset), yOffset_(yOffset) {}

CText::CText(const mirova_ustring& text, int32_t leaderType, const AnchorPoint& anchor, const CVector3d& leaderVec,
             bool faceFront)
    : text_(text),
      xOffset_(0.0),
      yOffset_(0.0),
      anchor_(anchor),
      leaderVec_(leaderVec),
      faceFront_(faceFront),
      leaderType_(leaderType) {
  // Registers with this text's own copy of the anchor, not with the caller's. Screen text has no
  // anchor to follow and is not registered.
  if (leaderType_ != kScreenText) anchor_.AddDependant(this);
}

// The font pointer is copied without counting a use, and holdsFontUse_ records that. The drawing
// cache is not shared, so two texts cannot delete the same one. The copy is not registered with
// its anchor here; AttachReferences does that.
CText::CText(const CText& other)
    : CDrawingElement(other),
      text_(other.text_),
      xOffset_(other.xOffset_),
      yOffset_(other.yOffset_),
      anchor_(other.anchor_),
      leaderVec_(other.leaderVec_),
      faceFront_(other.faceFront_),
      convertToScreenOnExplode_(other.convertToScreenOnExplode_),
      font_(other.font_),
      arrowType_(other.arrowType_),
      lineWeight_(other.lineWeight_),
      hideOutOfPlane_(other.hideOutOfPlane_),
      displayLeader_(other.displayLeader_),
      leaderType_(other.leaderType_),
      leaderExtDirection_(other.leaderExtDirection_),
      holdsFontUse_(false) {}

// Deletes the drawing cache only. The font's use is given back in Erase.
CText::~CText() { DeleteTextCache(textCache_); }

CEntity* CText::Clone() { return new CText(*this); }

int CText::GetType() const { return EntityType::kText; }

void CText::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* text = static_cast<CText*>(other);
  // Both texts leave their anchors before anything is exchanged, because each registration belongs
  // to the anchor the text holds now. They register again at the end, by the leader types they
  // have received.
  anchor_.RemoveDependant(this);
  text->anchor_.RemoveDependant(text);
  std::swap(text_, text->text_);
  std::swap(xOffset_, text->xOffset_);
  std::swap(yOffset_, text->yOffset_);
  std::swap(anchor_, text->anchor_);
  std::swap(leaderVec_, text->leaderVec_);
  std::swap(faceFront_, text->faceFront_);
  std::swap(viewDirection_, text->viewDirection_);
  std::swap(font_, text->font_);
  std::swap(arrowType_, text->arrowType_);
  std::swap(lineWeight_, text->lineWeight_);
  std::swap(hideOutOfPlane_, text->hideOutOfPlane_);
  std::swap(displayLeader_, text->displayLeader_);
  std::swap(leaderType_, text->leaderType_);
  std::swap(leaderExtDirection_, text->leaderExtDirection_);
  if (leaderType_ != kScreenText) anchor_.AddDependant(this);
  if (text->leaderType_ != kScreenText) text->anchor_.AddDependant(text);
}

// The notice goes out while the text is still complete. A font that was merely copied, with
// holdsFontUse_ false, has no count to give back.
void CText::Erase() {
  NotifyChanged(true);
  ReleaseDrawingCache(nullptr);
  // The field and the claim stay: undoing the erase brings the text back
  // together with its font's count.
  if (font_ != nullptr && holdsFontUse_) font_->Release();
  CDrawingElement::Erase();
}

// A text goes along with an erase just when its anchor lies within the set. True means it was
// added by this call; asking again gives false, so a caller can repeat until nothing more is
// added.
bool CText::CollectForErase(CEntitySet* set) {
  if (set == nullptr || set->Contains(this) || !anchor_.IsWithin(*set)) return false;
  set->Insert(this);
  return true;
}

// Erasing and restoring mirror each other: an erased text does not stay registered with its
// anchor, and undoing the erase registers it again.
void CText::OnErase() { DetachReferences(); }

void CText::OnRestore() { AttachReferences(); }

void CText::AttachReferences() {
  if (HasLeader()) anchor_.AddDependant(this);
}

void CText::DetachReferences() {
  if (HasLeader()) anchor_.RemoveDependant(this);
}

bool CText::ReferencesEntity(const CEntity* entity) const { return anchor_.References(entity); }

void CText::CollectReferencedEntities(CEntitySet* set, bool include) {
  if (set != nullptr) anchor_.CollectReferenced(*set, include);
}

void CText::ReplaceReferencedEntity(CEntity* oldEntity, CEntity* newEntity) {
  anchor_.ReplaceEntity(this, oldEntity, newEntity);
}

// An anchor that lies within the set is left as it is. With markOnly the anchor stays attached and
// is just marked to be written as a point; otherwise it is detached for good.
void CText::DetachFromSet(CEntitySet* set, bool markOnly) {
  if (!HasLeader() || set == nullptr || anchor_.IsWithin(*set)) return;
  if (markOnly)
    anchor_.SetWriteAsPoint(true);
  else
    anchor_.Detach(this);
}

void CText::DetachErasedReferences(CEntitySet* set, const std::map<CEntity*, CEntity*>& /*map*/) {
  if (!HasLeader() || set == nullptr) return;
  CEntitySet referenced;
  anchor_.CollectReferenced(referenced, true);
  for (CEntity* entity : referenced)
    if (set->Contains(entity)) {
      // One hit is enough, because the anchor is detached as a whole and not entity by entity.
      anchor_.Detach(this);
      return;
    }
}

void CText::RemapReferences(CEntity* /*entity*/, const std::map<CEntity*, CEntity*>& map) {
  if (!HasLeader()) return;
  CEntitySet referenced;
  // The references are gathered into a set of their own first, so replacing entities in the anchor
  // does not disturb the loop. Entities that the map lacks, or maps to themselves, stay.
  anchor_.CollectReferenced(referenced, true);
  for (CEntity* entity : referenced) {
    const auto found = map.find(entity);
    if (found != map.end() && found->second != entity) anchor_.ReplaceEntity(this, entity, found->second);
  }
}

void CText::OnReferenceEvent(int code, CEntity* referenced, void* data) {
  // The former leaf, its type and the plane are noted before the anchor handles the event, since
  // that can exchange them. Afterwards the old pointer is compared but not followed, as the entity
  // may be gone.
  CEntity* formerLeaf = anchor_.GetLeaf();
  const bool wasFace = formerLeaf != nullptr && formerLeaf->GetType() == EntityType::kFace;
  const CPlane3d formerPlane = anchor_.GetPlane();
  const bool handled = anchor_.OnReferenceEvent(this, code, referenced, data);
  if (!handled) return;
  if (code == 7) {
    faceFront_ = !faceFront_;
    return;
  }
  // A face merged into one that faces the other way turns the text's side.
  CEntity* leaf = anchor_.GetLeaf();
  // A negative dot product means the normals point to opposite sides. Going from (0, 0, 1) to (0,
  // 0, -1) gives -1 and turns the text; a merge into a face with the same normal gives 1 and does
  // not.
  if (wasFace && leaf != formerLeaf && leaf != nullptr && leaf->GetType() == EntityType::kFace &&
      AnnotationDot(AnnotationAsVector(formerPlane.GetNormal()), AnnotationAsVector(anchor_.GetPlane().GetNormal())) < 0.0) {
    NotifyChanged(true);
    faceFront_ = !faceFront_;
  }
}

// Gives back the drawing resources but keeps the cache object for later use. A null helper stands
// for the one GetDrawingHelper supplies.
void CText::ReleaseDrawingCache(mirova::gl::IDrawingHelper* helper) {
  if (textCache_ == nullptr) return;
  textCache_->Release(helper != nullptr ? helper : mirova::gl::GetDrawingHelper());
}

// --- CText: fonts and setters ---------------------------------------------------------------

CQdFont* CText::GetFont() const {
  // A text without a font of its own uses the active model's style font. Without an active model
  // or style the answer is null.
  if (font_ != nullptr) return font_;
  CTextStyle* style = ActiveTextStyle();
  return style != nullptr ? style->GetFont() : nullptr;
}

// Sends no change notice, so SetFont sends it first and Serialize can do without. The cache is
// released because it was made with the old font.
void CText::ReplaceFont(CQdFont* font) {
  if (font == font_) return;
  ReplaceClaimedFont(font_, holdsFontUse_, font);
  ReleaseDrawingCache(nullptr);
}

void CText::SetFont(CQdFont* font, bool recordUndo) {
  if (font == font_) return;
  if (recordUndo) NotifyChanged(true);
  ReplaceFont(font);
}

void CText::SetText(const mirova_ustring& text) {
  // Compared as plain u16strings, so texts that differ just in case count as different.
  if (static_cast<const std::u16string&>(text) == static_cast<const std::u16string&>(text_)) return;
  NotifyChanged(true);
  text_ = text;
}

void CText::GetOffsets(double* x, double* y) const {
  // Both pointers are needed; with one missing neither value is written.
  if (x == nullptr || y == nullptr) return;
  *x = xOffset_;
  *y = yOffset_;
}

// The values are taken as given, without a range check. CheckValidity finds offsets outside 0 to 1
// and its repair sets them to 0.5.
void CText::SetOffsets(double x, double y) {
  NotifyChanged(true);
  xOffset_ = x;
  yOffset_ = y;
}

void CText::SetLeaderVec(const CVector3d& vector) {
  NotifyChanged(true);
  leaderVec_ = vector;
}

void CText::SetViewDirection(const CUnitVector3d& direction) { SetCompared(this, viewDirection_, direction); }
void CText::SetArrowType(int32_t value) { SetCompared(this, arrowType_, value); }
void CText::SetLineWeight(int32_t value) { SetCompared(this, lineWeight_, value); }
void CText::SetHideOutOfPlane(bool value) { SetCompared(this, hideOutOfPlane_, value); }
void CText::SetConvertToScreenOnExplode(bool value) { SetCompared(this, convertToScreenOnExplode_, value); }
// Changes the number alone. Unlike SetLeaderType it neither converts the leader vector nor notes
// the view direction.
void CText::SetLeaderTypeValue(int32_t type) { SetCompared(this, leaderType_, type); }
void CText::SetLeaderExtDirection(int32_t value) { SetCompared(this, leaderExtDirection_, value); }

void CText::SetDisplayLeader(bool value, IDesignView* view) {
  SetCompared(this, displayLeader_, value);
  if (value) {
    leaderExtDirection_ = 0;
    return;
  }
  // A direction that is already set is kept. Without a view a model leader could not be brought to
  // the screen, so nothing is worked out.
  if (leaderExtDirection_ != 0 || view == nullptr) return;
  CVector3d screen;
  if (leaderType_ == kViewBasedLeader)
    screen = leaderVec_;
  else if (leaderType_ == kModelLeader)
    screen = GetScreenLeaderVec(view, leaderVec_);
  // Hiding the leader keeps a trace of its side: a screen vector of (30, -10, 0) gives 1 and (-5,
  // 8, 0) gives 2. One shorter than the tolerance has no usable side and leaves 0.
  if (AnnotationLength(screen) >= kTolerance) leaderExtDirection_ = screen.x >= 0.0 ? 1 : 2;
}

void CText::SetLeaderType(int32_t type, IDesignView* view) {
  // This method switches between the two kinds of leader. Screen text is neither made nor turned
  // into leader text here.
  if (type == kScreenText || leaderType_ == kScreenText || type == leaderType_) return;
  NotifyChanged(true);
  // The vector cannot be converted without a view, so the type stays as well and the two keep
  // matching.
  if (view == nullptr) return;
  if (type == kModelLeader)
    leaderVec_ = GetModelLeaderVec(view);
  else
    leaderVec_ = GetScreenLeaderVec(view, leaderVec_);
  // Set after the conversion, so the old vector is converted while the type still describes it.
  // The view direction noted next belongs to the new vector.
  leaderType_ = type;
  if (const CViewDefinition* definition = AnnotationDefinitionOf(view)) SetViewDirection(definition->GetCamera().GetDirection());
}

void CText::SetLeaderAnchor(const AnchorPoint& anchor, bool faceFront) {
  NotifyChanged(true);
  // Detaching must come first, because it works on the anchor still held. Once anchor_ is
  // overwritten, the old registration could no longer be found from here.
  DetachReferences();
  faceFront_ = faceFront;
  anchor_ = anchor;
  AttachReferences();
}

void CText::ApplyStyle(CTextStyle* style, IDesignView* view) {
  if (style == nullptr) return;
  SetArrowType(style->GetArrowType());
  SetLineWeight(style->GetLineWeight());
  SetHideOutOfPlane(style->GetHideOutOfPlane());
  // Leader text takes the style's main color and font, screen text its screen color and font. Each
  // setter skips values that are already equal.
  if (HasLeader()) {
    SetMaterialColor(style->GetColor(), true);
    SetFont(style->GetFont(), true);
  } else {
    SetMaterialColor(style->GetScreenColor(), true);
    SetFont(style->GetScreenFont(), true);
  }
  // A text that hides its leader keeps its leader type. For screen text SetLeaderType returns
  // without a change.
  if (displayLeader_) SetLeaderType(style->GetLeaderType(), view);
}

// --- CText: storage -----------------------------------------------------------------------------

void CText::Serialize(CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(font_);
    archive << xOffset_ << yOffset_;
    anchor_.Write(archive);
    // The order has to match the reading below, where the text follows displayLeader and the two
    // newest fields come last.
    archive << leaderVec_ << viewDirection_ << leaderType_ << lineWeight_ << faceFront_ << hideOutOfPlane_
            << arrowType_ << displayLeader_ << text_ << convertToScreenOnExplode_ << leaderExtDirection_;
    return;
  }
  const uint32_t v = GetClassVersion(&classCText);
  // A version 0 record holds nothing beyond the base part read above.
  if (v == 0) return;
  // Starting from the current font lets records below version 4, which store none, keep it.
  CQdFont* font = font_;
  bool freshFont = false;
  // Read whole before anything changes: a damaged record leaves the text as it was.
  double xOffset = 0.0;
  double yOffset = 0.0;
  AnchorPoint anchor;
  CVector3d leaderVec;
  CUnitVector3d viewDirection = viewDirection_;
  int32_t leaderType = 0;
  int32_t lineWeight = 1;
  bool faceFront = true;
  bool hideOutOfPlane = false;
  int32_t arrowType = 0;
  bool displayLeader = displayLeader_;
  mirova_ustring text;
  bool convertToScreen = convertToScreenOnExplode_;
  int32_t extDirection = 0;
  CDrawingElement* attached = nullptr;
  bool freshAttached = false;
  try {
    if (v >= 4) {
      font = CQdFont::ReadQdFontObject(archive);
      freshFont = font != nullptr && !archive.LastReadWasReference();
    }
    // Up to version 4 the record names the element the text is attached to and gives a point later
    // on. From version 5 on the anchor reads itself.
    if (v <= 4) {
      ReadDrawingElementRef(archive, attached);
      freshAttached = attached != nullptr && !archive.LastReadWasReference();
    }
    archive >> xOffset >> yOffset;
    if (v >= 5) {
      anchor.Read(archive);
    } else {
      CPoint3d point;
      archive >> point;
      // -1 stands for no element and matches neither an edge nor a face.
      const int type = attached != nullptr ? attached->GetType() : -1;
      if (type == EntityType::kEdge)
        anchor = AnchorPoint(static_cast<CEdge*>(static_cast<CEntity*>(attached)), point);
      else if (type == EntityType::kFace)
        anchor = AnchorPoint(static_cast<CFace*>(static_cast<CEntity*>(attached)), point);
    }
    CVector3d screenLeader;
    CVector3d modelLeader;
    CPoint3d oldEnd;
    if (v >= 6) {
      archive >> leaderVec;
    } else {
      // Before version 6 the leader is stored in separate forms: version 5 holds a screen and a
      // model vector, older ones a screen vector and an end point. The leader type, read further
      // on, decides which one counts.
      archive >> screenLeader;
      if (v == 5) archive >> modelLeader;
      if (v <= 4) archive >> oldEnd;
    }
    archive >> viewDirection;
    double k = 0.0;
    // Read for versions 3 to 7 to stay in step. Its value is used below version 7; version 7
    // stores it but takes the vector as it is.
    if (v >= 3 && v <= 7) archive >> k;
    archive >> leaderType;
    if (v <= 5) {
      // The old end point is turned into a vector from the anchor. An end at (5, 0, 2) with the
      // anchor at (2, 0, 1) gives (3, 0, 1).
      if (leaderType != 0 && v <= 4) modelLeader = oldEnd - anchor.GetPosition();
      if (leaderType == kViewBasedLeader) leaderVec = screenLeader;
      if (leaderType == kModelLeader) leaderVec = modelLeader;
    }
    archive >> lineWeight >> faceFront >> hideOutOfPlane >> arrowType;
    // The stored switch is read for its place in the stream and not kept, so a text read from a
    // file has it off.
    hideOutOfPlane = false;
    if (v >= 2) archive >> displayLeader;
    archive >> text;
    // A backslash followed by the letter n becomes one real line break, so four stored characters
    // a, backslash, n, b end as three.
    text.Replace(u"\\n", u"\n");
    if (leaderType == kViewBasedLeader && v < 7) {
      // Older view-based leaders have y the other way round and need scaling. A vector (2, 3, 0)
      // with k at 10 becomes (20, -30, 0).
      leaderVec.y = -leaderVec.y;
      leaderVec = leaderVec * k;
      extDirection = 0;
    } else {
      // The branch above is limited to versions below 7, so it cannot skip these two fields, which
      // begin with versions 8 and 9.
      if (v >= 8) archive >> convertToScreen;
      if (v >= 9) archive >> extDirection;
    }
  } catch (...) {
    DropUnheldFont(font, freshFont);
    // An element that has a parent, or was met earlier in the archive, belongs elsewhere and
    // stays. One that this read created and nobody holds is erased.
    if (freshAttached && attached->GetParent() == nullptr) attached->Erase();
    DiscardElementOfFailedRead();
    throw;
  }
  if (font == nullptr)
    if (CTextStyle* style = ActiveTextStyle()) font = style->GetFont();
  // From here on the record is complete and the text may change. ReplaceFont counts the use of a
  // new font and drops the cache made with the old one.
  ReplaceFont(font);
  xOffset_ = xOffset;
  yOffset_ = yOffset;
  anchor_ = anchor;
  leaderVec_ = leaderVec;
  viewDirection_ = viewDirection;
  leaderType_ = leaderType;
  lineWeight_ = lineWeight;
  faceFront_ = faceFront;
  hideOutOfPlane_ = hideOutOfPlane;
  arrowType_ = arrowType;
  displayLeader_ = displayLeader;
  text_ = std::move(text);
  convertToScreenOnExplode_ = convertToScreen;
  leaderExtDirection_ = extDirection;
  // Has to follow the assignments, since registering depends on the new leader type and goes to
  // the new anchor.
  AttachReferences();
}

int CText::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCText, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    // A fault found in the base part ends the check here, and the text's own fields are not looked
    // at.
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // The field checks are left out right after loading; the anchor and font checks below run in
    // every mode.
    if (mode != ValidityMode::kAfterLoad) {
      if (!IsOffsetValid(xOffset_)) {
        ValidityLog::AppendMessage("The X offset value for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          // The repair puts the text halfway across, after a notice so that the change is
          // recorded.
          xOffset_ = 0.5;
        });
      }
      if (!IsOffsetValid(yOffset_)) {
        ValidityLog::AppendMessage("The Y offset valid for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          yOffset_ = 0.5;
        });
      }
      if (!leaderVec_.IsFinite()) {
        ValidityLog::AppendMessage("The leader direction for %s is not valid\n", GetDisplayName());
        result = CombineValidityResults(result, ValidityResult::kUnusable);
      }
      if (!viewDirection_.IsValid()) {
        ValidityLog::AppendMessage("The original view direction for %s is not valid\n", GetDisplayName());
        result = CombineValidityResults(result, ValidityResult::kUnusable);
      }
      auto checkRange = [&](int32_t& field, uint32_t highest, const char* message) {
        // The cast turns a negative value into a very large one, so a single comparison covers
        // both ends: -1 becomes 4294967295 and fails against 4.
        if (static_cast<uint32_t>(field) <= highest) return;
        ValidityLog::AppendMessage(message, GetDisplayName());
        // The outcome for this field is kept apart and combined afterwards, so it is weighed
        // together with what earlier checks found.
        int fieldResult = ValidityResult::kValid;
        ValidityCheck::RepairOrMark(mode, fieldResult, [&] {
          NotifyChanged(true);
          field = 0;
        });
        result = CombineValidityResults(result, fieldResult);
      };
      checkRange(arrowType_, 4, "The arrow type for %s is not valid");
      checkRange(leaderType_, 2, "The leader type for %s is not valid");
      checkRange(leaderExtDirection_, 2, "The leader extension direction for %s is not valid");
      if (textCache_ != nullptr && !textCache_->IsValid()) {
        ValidityLog::AppendMessage("The image cache for %s is not valid\n", GetDisplayName());
        result = CombineValidityResults(result, ValidityResult::kUnusable);
      }
    }
    // Screen text skips this check. In repair mode the anchor is asked to mend itself and its
    // answer does not affect the result; in the other modes a failure makes the text unusable.
    if (HasLeader() && !anchor_.CheckValidity(this, mode == ValidityMode::kRepair) && mode != ValidityMode::kRepair)
      result = CombineValidityResults(result, ValidityResult::kUnusable);
    // This looks at the text's own font, without the fallback to the style that GetFont has. A
    // text without one is fatal, whatever the earlier checks found.
    if (font_ == nullptr || !font_->IsKindOf(&CQdFont::classCQdFont)) {
      ValidityLog::AppendMessage("The font for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kFatal;
    } else if (context != nullptr) {
      const int fontResult = font_->CheckValidity(mode, context);
      // Findings about the font below kFixable are not passed on to the text.
      if (fontResult >= ValidityResult::kFixable) result = CombineValidityResults(result, fontResult);
    }
  } catch (...) {
    // An exception from one of the checks ends as a fatal result that is still reported, and does
    // not reach the caller.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}
