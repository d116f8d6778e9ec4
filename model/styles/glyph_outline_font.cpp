/*
 * Finds a font file through fontconfig, opens it at one size with FreeType, and returns metrics
 * and glyph outlines in the manner of the Windows GDI calls. Create matches, loads and sizes the
 * face and gives null when a step fails; the other methods read that one face. For an outline,
 * each contour passes through NativeOutlineWriter, which packs it as a polygon header followed by
 * line and curve records. Loading a glyph overwrites the face's glyph slot, so calls on one font
 * must not overlap.
 */
#include "model/styles/glyph_outline_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace mirova::gdi {

// Computes a * b / c in 64 bits and rounds halves away from zero: 7 * 1 / 2 gives (7 + 1) / 2 = 4,
// and -7 * 1 / 2 gives -4. A zero divisor or a result outside 32 bits returns -1, which can also
// be a true quotient.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(c);
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int32_t>::max() || result < std::numeric_limits<int32_t>::min()) return -1;
  return static_cast<int32_t>(result);
}

struct OutlineFont::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    // The face goes first because FT_Done_FreeType destroys the library's remaining faces too. The
    // null checks let Create drop a half-built Face at any step.
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// The font file and face index fontconfig picks for the record; like the
// Windows font mapper it always finds something for a face it lacks.
bool MatchFontFile(const LogFont& font, std::string& file, int& index) {
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  const std::string family = font.faceName.ToUtf8();
  if (!family.empty()) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, font.weight >= 600 ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
  // Both substitutions must run before FcFontMatch: they apply the configured rules and fill in
  // the values the pattern leaves open.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8* path = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path != nullptr;
  // The path belongs to match, so it is copied before that pattern is destroyed.
  if (found) file = reinterpret_cast<const char*>(path);
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  return found;
}

// Adds half of 64 before the shift, so halves go up: 96 (1.5) gives 2 and -96 gives -1.
int32_t Round26Dot6(FT_Pos value) { return static_cast<int32_t>((value + 32) >> 6); }

// 26.6 to 16.16, saturating.
int32_t ToFixed(FT_Pos value) {
  const int64_t fixed = static_cast<int64_t>(value) * 1024;
  if (fixed > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (fixed < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(fixed);
}

// Writes the native buffer form of a FreeType outline.
class NativeOutlineWriter {
 public:
  std::vector<uint8_t> bytes;

  // Writes a polygon header with the start point, then the records. On-curve A, off-curve B,
  // on-curve C and D become start A, a quadratic record of B and C, and a line record of D; the
  // way from D back to A is not written.
  void AddContour(const FT_Outline& outline, int first, int last) {
    const int count = last - first + 1;
    if (count < 1) return;
    auto point = [&](int i) { return outline.points[first + (i % count)]; };
    auto tag = [&](int i) { return FT_CURVE_TAG(outline.tags[first + (i % count)]); };
    // The polygon starts at an on-curve point; a contour of off-curve points
    // alone starts between its last and first point.
    int startIndex = -1;
    for (int i = 0; i < count && startIndex < 0; ++i)
      if (tag(i) == FT_CURVE_TAG_ON) startIndex = i;
    FT_Vector start;
    int firstAfterStart;
    if (startIndex >= 0) {
      start = point(startIndex);
      firstAfterStart = startIndex + 1;
    } else {
      const FT_Vector a = point(count - 1);
      const FT_Vector b = point(0);
      start.x = (a.x + b.x) / 2;
      start.y = (a.y + b.y) / 2;
      firstAfterStart = 0;
    }
    const size_t header = bytes.size();
    // Holds the place of the polygon's byte size, which is known only at the end.
    Put32(0);
    Put32(kPolygonTrueType);
    PutPoint(start);
    // The points after the start and, to finish a curve, the start again; a
    // last straight piece back to the start is left implicit.
    const int steps = startIndex >= 0 ? count : count + 1;
    // With an on-curve start the loop takes the count - 1 other points and then the start; without
    // one it takes all the points and then the computed start.
    for (int n = 0; n < steps; ++n) {
      const bool closing = n == steps - 1;
      const FT_Vector p = closing ? start : point(firstAfterStart + n);
      const char kind = closing ? FT_CURVE_TAG_ON : tag(firstAfterStart + n);
      if (kind == FT_CURVE_TAG_ON) {
        if (curveType_ == kCurveQuadratic || curveType_ == kCurveCubic) {
          AddToRecord(curveType_, p);
          curveType_ = 0;
        } else if (!closing) {
          AddToRecord(kCurveLines, p);
        }
      } else {
        const uint16_t type = kind == FT_CURVE_TAG_CUBIC ? kCurveCubic : kCurveQuadratic;
        if (curveType_ != type) curveType_ = 0;
        AddToRecord(type, p);
        // Set only after the point is added: AddToRecord opens a new record for a curve point
        // while this is 0, so a curve that follows a finished one does not join its record.
        curveType_ = type;
      }
    }
    curveType_ = 0;
    recordStart_ = 0;
    const uint32_t size = static_cast<uint32_t>(bytes.size() - header);
    std::memcpy(bytes.data() + header, &size, sizeof size);
  }

 private:
  void Put32(uint32_t value) {
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(bytes.data() + at, &value, 4);
  }
  void PutPoint(const FT_Vector& p) {
    Put32(static_cast<uint32_t>(ToFixed(p.x)));
    Put32(static_cast<uint32_t>(ToFixed(p.y)));
  }
  // Appends to the open record of that type, or opens a new one.
  void AddToRecord(uint16_t type, const FT_Vector& p) {
    uint16_t openType = 0;
    uint16_t openCount = 0;
    if (recordStart_ != 0) {
      std::memcpy(&openType, bytes.data() + recordStart_, 2);
      std::memcpy(&openCount, bytes.data() + recordStart_ + 2, 2);
    }
    if (recordStart_ == 0 || openType != type || openCount == 0xFFFF || (type != kCurveLines && curveType_ == 0)) {
      recordStart_ = bytes.size();
      const uint16_t head[2] = {type, 0};
      bytes.resize(recordStart_ + kCurveHeaderSize);
      std::memcpy(bytes.data() + recordStart_, head, kCurveHeaderSize);
      openCount = 0;
    }
    ++openCount;
    std::memcpy(bytes.data() + recordStart_ + 2, &openCount, 2);
    PutPoint(p);
  }

  uint16_t curveType_ = 0;  // the curve record collecting off-curve points; 0 for none
  // Offset 0 is free to mean none because a polygon header comes before the first record.
  size_t recordStart_ = 0;  // offset of the open record; 0 for none
};

}  // namespace

OutlineFont::OutlineFont(std::unique_ptr<Face> face) : face_(std::move(face)) {}
OutlineFont::~OutlineFont() = default;

std::unique_ptr<OutlineFont> OutlineFont::Create(const LogFont& font) {
  if (font.height == 0) return nullptr;
  std::string file;
  int index = 0;
  if (!MatchFontFile(font, file, index)) return nullptr;
  auto face = std::make_unique<Face>();
  if (FT_Init_FreeType(&face->library) != 0) return nullptr;
  if (FT_New_Face(face->library, file.c_str(), index, &face->face) != 0) return nullptr;
  if (!FT_IS_SCALABLE(face->face)) return nullptr;
  FT_Size_RequestRec request{};
  // A negative height asks for the em size, a positive one for the cell height. The request is in
  // 1/64 pixel, so -16 becomes 1024; widening to 64 bits first keeps the smallest int32 from
  // overflowing in abs.
  request.type = font.height < 0 ? FT_SIZE_REQUEST_TYPE_NOMINAL : FT_SIZE_REQUEST_TYPE_CELL;
  request.height = static_cast<FT_Long>(std::abs(static_cast<int64_t>(font.height))) * 64;
  if (FT_Request_Size(face->face, &request) != 0) return nullptr;
  return std::unique_ptr<OutlineFont>(new OutlineFont(std::move(face)));
}

bool OutlineFont::GetOutlineTextMetrics(OutlineTextMetrics& metrics) const {
  const FT_Face face = face_->face;
  const FT_Fixed scale = face->size->metrics.y_scale;
  // FT_MulFix yields 1/64 pixels here. With 2048 units per em at 16 pixels the scale is 32768, one
  // half in 16.16, so 1900 units give 950 and round to 15.
  auto pixels = [&](FT_Long units) { return Round26Dot6(FT_MulFix(units, scale)); };
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    metrics.ascent = pixels(os2->sTypoAscender);
    metrics.descent = pixels(os2->sTypoDescender);
    metrics.lineGap = pixels(os2->sTypoLineGap);
    // The cell (Windows ascent and descent) less the em.
    metrics.internalLeading = pixels(os2->usWinAscent) + pixels(os2->usWinDescent) - face->size->metrics.y_ppem;
  } else {
    metrics.ascent = pixels(face->ascender);
    metrics.descent = pixels(face->descender);
    // Height is ascender minus descender plus gap, and descender is normally negative: 2300 - 1900
    // + -250 leaves a gap of 150.
    metrics.lineGap = pixels(face->height - face->ascender + face->descender);
    metrics.internalLeading = metrics.ascent - metrics.descent - face->size->metrics.y_ppem;
  }
  return true;
}

bool OutlineFont::GetDesignMetrics(FaceDesignMetrics& metrics) const {
  const FT_Face face = face_->face;
  if (face->units_per_EM == 0) return false;
  // These are unscaled font units, so the size chosen in Create has no effect on them. winDescent
  // counts downwards as positive, hence the sign change in the fallback below.
  metrics.unitsPerEm = face->units_per_EM;
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  metrics.ascender = hhea != nullptr ? hhea->Ascender : face->ascender;
  metrics.descender = hhea != nullptr ? hhea->Descender : face->descender;
  metrics.lineGap = hhea != nullptr ? hhea->Line_Gap : face->height - face->ascender + face->descender;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 != nullptr && os2->version != 0xFFFF) {
    metrics.winAscent = os2->usWinAscent;
    metrics.winDescent = os2->usWinDescent;
  } else {
    metrics.winAscent = metrics.ascender;
    metrics.winDescent = -metrics.descender;
  }
  return true;
}

// With a null buffer it returns the byte count; a second call with at least that much room copies
// the records. An outline without contours, such as a space, returns 0, and failure returns -1.
// The metrics are filled before the format and buffer checks, so they can be set even when -1
// comes back.
int64_t OutlineFont::GetGlyphOutline(char16_t code, GlyphMetrics& metrics, uint8_t* buffer, uint32_t bufferSize) {
  const FT_Face face = face_->face;
  if (FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return -1;
  const FT_GlyphSlot glyph = face->glyph;
  metrics.cellIncX = Round26Dot6(glyph->advance.x);
  metrics.cellIncY = Round26Dot6(glyph->advance.y);
  if (glyph->format != FT_GLYPH_FORMAT_OUTLINE) return -1;
  NativeOutlineWriter writer;
  const FT_Outline& outline = glyph->outline;
  int first = 0;
  for (int c = 0; c < outline.n_contours; ++c) {
    const int last = outline.contours[c];
    // Contour ends are inclusive and must rise within the points; at the first that does not, the
    // loop stops and keeps the contours written so far.
    if (last < first || last >= outline.n_points) break;
    writer.AddContour(outline, first, last);
    first = last + 1;
  }
  if (buffer == nullptr) return static_cast<int64_t>(writer.bytes.size());
  if (bufferSize < writer.bytes.size()) return -1;
  if (!writer.bytes.empty()) std::memcpy(buffer, writer.bytes.data(), writer.bytes.size());
  return static_cast<int64_t>(writer.bytes.size());
}

}  // namespace mirova::gdi
