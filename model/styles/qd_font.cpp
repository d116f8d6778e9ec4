/*
 * Holds the attributes of a shared annotation font, turns its size into heights for a view,
 * measures and splits texts, and reads, writes and checks the font. The size is either points,
 * scaled by the view's resolution, or a model length divided by what one pixel covers at the
 * text's position; useWorldSize_ decides. MeasureText builds on that pixel height and passes it on
 * through GetDescription. Changes to the stored attributes and the count call NotifyChanged first,
 * while the old value is still in place. The last Release takes the font out of its manager before
 * erasing it.
 */
#include "model/styles/qd_font.h"

#include <cmath>
#include <limits>
#include <utility>

#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/int_rect.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/validity_check.h"
#include "model/scenes/view_definition.h"
#include "model/styles/gl_text_cache.h"
#include "model/styles/glyph_outline_font.h"

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CPoint3d;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

// Class version 1 is the one whose records carry the world size pair, which Serialize tests for
// when reading. Another stored field needs a higher number here and its own test there.
MIROVA_IMPLEMENT_SERIAL(CQdFont, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 1)

namespace {

// Truncated toward zero like the C conversion, but what no int holds (an
// infinite or NaN size) gives 0 rather than undefined behaviour.
int32_t TruncateToInt(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Pixels per point from the view's resolution, in single precision.
float PixelsPerPoint(IModelView* view) {
  const IModelView::ScreenMetrics r = view != nullptr ? view->GetScreenMetrics() : IModelView::ScreenMetrics{};
  // Averages the two resolutions, so 96 by 96 at scale 1 gives 192 / 2 / 72, about 1.333 pixels
  // per point.
  return (r.x + r.y) / (2.0f * r.scale) / 72.0f;
}

IModelView::ScaleRecord ScalesOf(IModelView* view) {
  return view != nullptr ? view->GetScaleRecord() : IModelView::ScaleRecord{};
}

}  // namespace

// The holders' count is copied too, so a clone starts with the original's count although nobody
// has called AddReference on it.
CQdFont::CQdFont(const CQdFont& other)
    : CEntity(other),
      face_(other.face_),
      bold_(other.bold_),
      italic_(other.italic_),
      pointSize_(other.pointSize_),
      useWorldSize_(other.useWorldSize_),
      worldSize_(other.worldSize_),
      refCount_(other.refCount_) {}

CEntity* CQdFont::Clone() { return new CQdFont(*this); }

// The cast is unchecked: other must be a CQdFont. The holders' counts change places along with the
// attributes.
void CQdFont::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* font = static_cast<CQdFont*>(other);
  std::swap(face_, font->face_);
  std::swap(bold_, font->bold_);
  std::swap(italic_, font->italic_);
  std::swap(pointSize_, font->pointSize_);
  std::swap(useWorldSize_, font->useWorldSize_);
  std::swap(worldSize_, font->worldSize_);
  std::swap(refCount_, font->refCount_);
}

int CQdFont::GetType() const { return EntityType::kQdFont; }

void CQdFont::Erase() {
  NotifyChanged(true);
  CEntity::Erase();
}

int CQdFont::AddReference() {
  NotifyChanged(true);
  return ++refCount_;
}

int CQdFont::Release() {
  NotifyChanged(true);
  // The count is kept in a local so that the return value does not depend on the member after
  // RemoveFont and Erase have run.
  const int count = --refCount_;
  if (count == 0) {
    CEntity* parent = GetParent();
    if (parent != nullptr && parent->IsKindOf(&CFontManager::classCFontManager))
      static_cast<CFontManager*>(parent)->RemoveFont(this);
    Erase();
  }
  return count;
}

// Stores the count as given. Setting 0 here neither removes the font from its manager nor erases
// it; only Release does that.
void CQdFont::SetReferenceCount(int count) {
  NotifyChanged(true);
  refCount_ = count;
}

void CQdFont::SetFaceName(const mirova_ustring& face) {
  if (face.Compare(face_) == 0) return;
  NotifyChanged(true);
  face_ = face;
}

void CQdFont::SetBold(bool bold) {
  if (bold == bold_) return;
  NotifyChanged(true);
  bold_ = bold;
}

void CQdFont::SetItalic(bool italic) {
  if (italic == italic_) return;
  NotifyChanged(true);
  italic_ = italic;
}

void CQdFont::SetPointSize(int32_t pointSize) {
  if (pointSize == pointSize_) return;
  NotifyChanged(true);
  pointSize_ = pointSize;
}

void CQdFont::SetUseWorldSize(bool useWorldSize) {
  if (useWorldSize == useWorldSize_) return;
  NotifyChanged(true);
  useWorldSize_ = useWorldSize;
}

void CQdFont::SetWorldSize(double worldSize) {
  // A NaN never equals, so it always counts as a change.
  if (worldSize == worldSize_) return;
  NotifyChanged(true);
  worldSize_ = worldSize;
}

void CQdFont::Set(const FontDescription& description, bool useWorldSize, double worldSize) {
  NotifyChanged(true);
  // The description's height is taken as points here, while GetDescription fills the same field
  // with pixels, so a description from there must not be passed back unconverted. A NaN world size
  // compares unequal and always goes on to the second notice.
  if (description.faceName.Compare(face_) == 0 && description.bold == bold_ && description.italic == italic_ &&
      description.height == pointSize_ && useWorldSize == useWorldSize_ && worldSize == worldSize_)
    return;
  NotifyChanged(true);
  face_ = description.faceName;
  bold_ = description.bold;
  italic_ = description.italic;
  pointSize_ = description.height;
  useWorldSize_ = useWorldSize;
  worldSize_ = worldSize;
}

CQdFont::FontDescription CQdFont::GetDescription(int32_t pixelHeight) const {
  FontDescription description;
  description.faceName = face_;
  description.bold = bold_;
  description.italic = italic_;
  description.height = pixelHeight;
  return description;
}

int32_t CQdFont::GetPixelHeight(IModelView* view, const CPoint3d& point) const {
  if (useWorldSize_) {
    const CViewDefinition* definition = view != nullptr ? view->GetViewDefinition() : nullptr;
    if (definition == nullptr) return 0;
    const IDrawingBase* base = view;
    // The point is given in the current frame, so the view's transform is applied before the
    // definition is asked for the pixel length there.
    const CPoint3d p = base != nullptr ? base->GetTransform().TransformPoint(point) : point;
    // Behind the eye a pixel covers no length: no height rather than a
    // division by zero.
    const double pixel = definition->PixelsToModelLength(1.0, p);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // lengths.
    if (!(pixel > 0.0)) return 0;
    // Adding 0.5 before truncating rounds to the nearest pixel: a world size of 10 where a pixel
    // covers 0.3 gives 33.83, so 33.
    return TruncateToInt(worldSize_ / pixel + 0.5);
  }
  const IModelView::ScaleRecord scales = ScalesOf(view);
  const double k = PixelsPerPoint(view);
  // 14 points at 1.333 pixels per point with both scales 1 give 18.67 + 0.5, so 19 pixels.
  return TruncateToInt(k * pointSize_ * scales.values[4] * scales.values[0] + 0.5);
}

double CQdFont::GetModelHeight(IModelView* view, const CPoint3d& point) const {
  // A world size already is a model length, so it is answered even without a view.
  if (useWorldSize_) return worldSize_;
  if (view == nullptr) return 0.0;
  const double k = PixelsPerPoint(view);
  // Unlike GetPixelHeight this leaves out values[0] and truncates without rounding: 14 points at
  // 1.333 with scale 1 give 18 pixels here, not 19.
  const int32_t pixels = TruncateToInt(k * pointSize_ * ScalesOf(view).values[4]);
  return view->ScaledPixelsToModel(pixels, point);
}

CBoundingBox2d CQdFont::MeasureText(IModelView* view, const mirova_ustring& text, const CPoint3d& point) const {
  CBoundingBox2d box;
  const int32_t height = GetPixelHeight(view, point);
  if (height <= 0) return box;
  mirova::utils::IntRect rect;
  TextRenderer::MeasureText(text, TextRenderer::kAlignLeft, GetDescription(height), rect);
  box.AddXY(0.0, 0.0);
  // Only the differences of the rectangle's sides count, so the box starts at (0, 0) wherever the
  // renderer put the rectangle.
  box.AddXY(rect.right - rect.left, rect.bottom - rect.top);
  return box;
}

CBoundingBox2d CQdFont::MeasureLines(IModelView* view, const std::vector<mirova_ustring>& lines,
                                     const CPoint3d& point) const {
  return MeasureText(view, JoinTextLines(lines), point);
}

int CQdFont::SplitTextLines(const mirova_ustring& text, std::vector<mirova_ustring>& lines) {
  lines.clear();
  mirova_ustring line;
  for (size_t index = 0; index < text.size(); ++index) {
    const char16_t unit = text[index];
    // The length test comes before the look ahead, so a backslash at the very end of the text
    // stays an ordinary character.
    const bool escapedBreak = unit == u'\\' && index + 1 < text.size() && text[index + 1] == u'n';
    if (unit == u'\n' || escapedBreak) {
      lines.push_back(std::move(line));
      // The moved-from string has no specified content, so the next line starts from a fresh one.
      line = mirova_ustring();
      // Steps over the n of the two-character break; the loop's own increment has only passed the
      // backslash.
      if (escapedBreak) ++index;
      continue;
    }
    line.push_back(unit);
  }
  // The rest is added even when empty: an empty text gives one empty line, and a text ending in a
  // break gives an empty last line.
  lines.push_back(std::move(line));
  return static_cast<int>(lines.size());
}

// Undoes SplitTextLines, with two limits: no lines and one empty line both give an empty text, and
// a line that itself holds a break would be cut there when split again.
mirova_ustring CQdFont::JoinTextLines(const std::vector<mirova_ustring>& lines) {
  mirova_ustring text;
  for (size_t index = 0; index < lines.size(); ++index) {
    if (index != 0) text.push_back(u'\n');
    text += lines[index];
  }
  return text;
}

IGLTextCache* CQdFont::EnsureTextCache(IGLTextCache* cache) const {
  if (cache != nullptr && cache->GetType() == textCacheType_) return cache;
  // The pointer passed in may be gone after this, so the caller must replace its own with the
  // answer.
  delete cache;
  return CreateTextCache(textCacheType_).release();
}

FontFaceMetrics CQdFont::GetFontFaceMetrics(const mirova_ustring& face) {
  // The text metrics of a font with an em of one inch, in twips (1440 to the
  // inch), as the Windows font system reports them.
  constexpr int32_t kEm = 1440;
  FontFaceMetrics result;
  mirova::gdi::LogFont request;
  // Negative asks for an em of this height rather than a cell.
  request.height = -kEm;
  request.faceName = face;
  const std::unique_ptr<mirova::gdi::OutlineFont> font = mirova::gdi::OutlineFont::Create(request);
  mirova::gdi::FaceDesignMetrics design;
  if (font == nullptr || !font->GetDesignMetrics(design)) return result;
  auto twips = [&](int32_t units) { return mirova::gdi::MulDiv(units, kEm, design.unitsPerEm); };
  const int32_t ascent = twips(design.winAscent);
  const int32_t descent = twips(design.winDescent);
  // The sum of the two rounded parts, not a rounded sum, so the ascent and descent fractions add
  // up to 1. With 1000 units per em, a Windows ascent of 900 and descent of 300 become 1296 and
  // 432 twips: height 1728, fractions 0.75 and 0.25, cell height 1.2.
  const int32_t height = ascent + descent;
  // Also catches an em of 0 units: MulDiv answers -1 for both parts, the height is -2 and the
  // zeros go back.
  if (height <= 0) return result;
  // What the line gap adds beyond the cell that the Windows metrics already
  // make taller than the typographic ascender and descender.
  const int32_t gap = design.lineGap - ((design.winAscent + design.winDescent) - (design.ascender - design.descender));
  const int32_t externalLeading = gap > 0 ? twips(gap) : 0;
  const double cell = height;
  result.ascent = ascent / cell;
  result.internalLeading = (height - kEm) / cell;
  result.externalLeading = externalLeading / cell;
  result.descent = descent / cell;
  result.cellHeight = cell / kEm;
  return result;
}

void CQdFont::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // Italic goes before bold, and the reading side must keep that order. The holders' count and
    // the cache kind are not written here.
    archive << face_ << italic_ << bold_ << pointSize_;
    if (GetSaveFileVersion() >= 6000) archive << useWorldSize_ << worldSize_;
    return;
  }
  try {
    mirova_ustring face;
    bool italic = false;
    bool bold = false;
    int32_t pointSize = 0;
    archive >> face >> italic >> bold >> pointSize;
    face_ = std::move(face);
    bold_ = bold;
    italic_ = italic;
    pointSize_ = pointSize;
    // An older record leaves the world size members as they are. This test has to match the one on
    // saving: reading a pair that was not written would take the bytes of whatever follows.
    if (GetClassVersion(&classCQdFont) >= 1) {
      bool useWorldSize = false;
      double worldSize = 0.0;
      archive >> useWorldSize >> worldSize;
      useWorldSize_ = useWorldSize;
      worldSize_ = worldSize;
    }
  } catch (...) {
    // The members are filled in two steps, so a failure at the world size comes after the first
    // four have been replaced; the exception still goes on to the caller.
    DiscardAttributesOfFailedRead();
    throw;
  }
}

int CQdFont::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCQdFont, context, result)) return result;
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    // Right after loading only the base class checks run; the font's own values are left for the
    // other modes.
    if (mode != ValidityMode::kAfterLoad) {
      if (face_.empty()) {
        ValidityLog::AppendMessage("The font face for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          face_ = u"Tahoma";
        });
      }
      // 1 and 1000 are both allowed. A newly made font has size 0 and an empty face, so it fails
      // both checks until they are set.
      if (pointSize_ < 1 || pointSize_ > 1000) {
        ValidityLog::AppendMessage("The point size for %s is not valid", GetDisplayName());
        ValidityCheck::RepairOrMark(mode, result, [&] {
          NotifyChanged(true);
          pointSize_ = 10;
        });
      }
      if (refCount_ < 0) {
        ValidityLog::AppendMessage("The reference count for %s is not valid\n", GetDisplayName());
        // A negative count gets no repair and ends the check at once, whatever result the checks
        // above have left.
        return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
      }
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// The unchecked cast relies on the class handed to ReadObject.
CQdFont* CQdFont::ReadQdFontObject(CArchive& archive) {
  return static_cast<CQdFont*>(archive.ReadObject(&classCQdFont));
}

CArchive& operator>>(CArchive& archive, CQdFont*& font) {
  font = CQdFont::ReadQdFontObject(archive);
  return archive;
}
