// Where GL maps a draw's points in the window, and whether what it draws
// there may hold the centre of one of the viewport's pixels: a primitive
// without one lights no pixel and writes no depth when drawn one-sampled and
// filled, so a draw may leave it out.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace mirova::gl {

// The sifting of dense meshes maps millions of points a frame, so two
// points share the lanes of one register. Each lane takes the float
// operations of GL's mapping one at a time in the order written, and a
// packed multiply, add or divide rounds each lane as its single form does:
// a point lands where the same arithmetic on one coordinate at a time puts
// it, bit for bit, and the answers never depend on the packing.
class PixelCentreSieve {
 public:
  // What stands for a window coordinate ToWindow gave up on.
  static constexpr float kFar = 16384.0f;
  // Far above what float arithmetic, here and in the driver, and the
  // driver's sub-pixel snapping can move a point within kFar of the origin.
  static constexpr float kMargin = 1.0f / 32.0f;

  // `m` the draw's model-view-projection, column-major; `viewport` x, y,
  // width, height.
  PixelCentreSieve(const float* m, const int32_t* viewport)
      : column0_(_mm_loadu_ps(m)),
        column1_(_mm_loadu_ps(m + 4)),
        column2_(_mm_loadu_ps(m + 8)),
        column3_(_mm_loadu_ps(m + 12)) {
    const float halfWidth = 0.5f * static_cast<float>(viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(viewport[3]);
    const float x0 = static_cast<float>(viewport[0]) + halfWidth;
    const float y0 = static_cast<float>(viewport[1]) + halfHeight;
    halfSize_ = _mm_setr_ps(halfWidth, halfHeight, halfWidth, halfHeight);
    origin_ = _mm_setr_ps(x0, y0, x0, y0);
    // The bounds of no consequence in the lanes they do not bound.
    constexpr float kEndless = std::numeric_limits<float>::infinity();
    firstCentres_ = _mm_setr_ps(static_cast<float>(viewport[0]), static_cast<float>(viewport[1]), -kEndless, -kEndless);
    lastCentres_ = _mm_setr_ps(kEndless, kEndless, static_cast<float>(viewport[0] + viewport[2] - 1),
                               static_cast<float>(viewport[1] + viewport[3] - 1));
  }

  // The window positions of `p` and `q`, (px, py, qx, qy), as GL maps clip
  // space: x' = x0 + (x/w + 1) width/2, each clip coordinate summed over
  // the matrix's columns left to right, then taken as x0 + width/2 * x * 1/w.
  // A point behind the eye (w <= 0), or so far out that float rounding could
  // reach the margin, stands at (kFar, kFar): what is drawn through it is
  // the driver's to clip. Bit 0 of the answer is set where p was mapped,
  // bit 1 where q was.
  int ToWindow(const float* p, const float* q, __m128& window) const {
    const __m128 clipP = ToClip(p);
    const __m128 clipQ = ToClip(q);
    const __m128 w = _mm_shuffle_ps(clipP, clipQ, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128 toWindow = _mm_div_ps(_mm_set1_ps(1.0f), w);
    const __m128 mapped =
        _mm_add_ps(origin_, _mm_mul_ps(_mm_mul_ps(halfSize_, _mm_movelh_ps(clipP, clipQ)), toWindow));
    const __m128 far = _mm_set1_ps(kFar);
    const __m128 near = _mm_and_ps(_mm_cmpgt_ps(w, _mm_setzero_ps()), _mm_cmplt_ps(Signless(mapped), far));
    // Both coordinates of a point, or neither.
    const __m128 whole = _mm_and_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(2, 3, 0, 1)));
    window = _mm_or_ps(_mm_and_ps(whole, mapped), _mm_andnot_ps(whole, far));
    const int lanes = _mm_movemask_ps(whole);
    return (lanes & 1) | ((lanes >> 1) & 2);
  }

  // Whether a triangle may light a pixel, given its corners' window
  // positions as ToWindow gives them, `ab` (ax, ay, bx, by) and `cc` (cx,
  // cy, cx, cy): one that reaches kFar is the driver's to clip, and kept.
  bool TriangleMayLight(__m128 ab, __m128 cc) const {
    const __m128 far = _mm_set1_ps(kFar);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(ab, far), _mm_cmpeq_ps(cc, far))) != 0) return true;
    // As std::min({a, b, c}) and std::max({a, b, c}) take them.
    const __m128 b = _mm_movehl_ps(ab, ab);
    const __m128 low = _mm_min_ps(cc, _mm_min_ps(b, ab));
    const __m128 high = _mm_max_ps(cc, _mm_max_ps(b, ab));
    __m128 range;
    return CentresIn(_mm_movelh_ps(low, high), range);
  }

  // The two triangles of a segment's quad, as QuadTriangles answers.
  static constexpr int kFirstTriangle = 1, kSecondTriangle = 2, kWholeQuad = kFirstTriangle | kSecondTriangle;

  // A segment's quad is the rectangle of its ends in the window, `ends`
  // (px, py, qx, qy) as ToWindow maps them, each moved `halfWidth` both ways across it, and lights
  // the pixels whose centres it holds. Its diagonal from corner 1 (start,
  // right side) to corner 2 (end, left side) parts its two triangles, 0-1-2
  // on corner 0's side and 2-1-3 on corner 3's: a triangle that holds no
  // centre lights nothing and writes no depth, and a quad that short of a
  // pixel, as most of a dense mesh's edges are, lights only one. The answer
  // is which of the two may light a pixel: kFirstTriangle, kSecondTriangle,
  // both or none. A segment too short to have a direction, or whose bounds
  // hold many centres, is sent whole.
  int QuadTriangles(__m128 ends, float halfWidth, bool thinnerSlanted) const {
    // Beyond that many centres in its bounds a quad most likely lights one.
    constexpr float kMostCentres = 16;
    const __m128 start = ends;
    const __m128 end = _mm_movehl_ps(ends, ends);
    const __m128 along = _mm_sub_ps(end, start);
    const float px = _mm_cvtss_f32(start), py = _mm_cvtss_f32(_mm_shuffle_ps(start, start, 1));
    const float dx = _mm_cvtss_f32(along), dy = _mm_cvtss_f32(_mm_shuffle_ps(along, along, 1));
    const float squared = dx * dx + dy * dy;
    if (!(squared > kMargin * kMargin)) return kWholeQuad;
    // Each end's lower and higher coordinate as std::min and std::max take
    // them, then widened: x - (-h) is x + h exactly.
    const __m128 bounds = _mm_movelh_ps(_mm_min_ps(end, start), _mm_max_ps(end, start));
    __m128 range;
    if (!CentresIn(_mm_sub_ps(bounds, _mm_setr_ps(halfWidth, halfWidth, -halfWidth, -halfWidth)), range)) return 0;
    const float i0 = _mm_cvtss_f32(range), j0 = _mm_cvtss_f32(_mm_shuffle_ps(range, range, 1));
    const float i1 = _mm_cvtss_f32(_mm_shuffle_ps(range, range, 2)), j1 = _mm_cvtss_f32(_mm_shuffle_ps(range, range, 3));
    const float columns = i1 - i0 + 1;
    const float centres = columns * (j1 - j0 + 1);
    if (centres > kMostCentres) return kWholeQuad;
    // Distances along and across the segment scaled by its length, so that
    // a thin slanted line, whose half width the program scales by the
    // cosine of its slant from its long axis (the long side over the
    // length), needs no root. The margin takes the sum of the sides for the
    // length, which is never less.
    const float sides = std::fabs(dx) + std::fabs(dy);
    const float margin = kMargin * sides;
    float across = 0.0f;
    if (thinnerSlanted && dx != 0.0f && dy != 0.0f)
      across = halfWidth * std::max(std::fabs(dx), std::fabs(dy));
    else
      across = halfWidth * std::sqrt(squared);
    // A centre's side of the diagonal, scaled as above and once more by the
    // squared length: (across + h) squared - 2 h along is the distance from
    // the diagonal times the squared length times the diagonal's length,
    // which the sides and the two half widths bound.
    const float diagonalMargin = kMargin * squared * (sides + 2.0f * halfWidth);
    // The centres four at a time in the order of their rows, each lane
    // rounded as one float operation at a time rounds: the bounds of an edge
    // shorter than a pixel or two hold four centres or fewer, and their
    // answers then come without a branch on any of them.
    const __m128 perRow = _mm_set1_ps(columns);
    const __m128 firstColumn = _mm_set1_ps(i0);
    const __m128 firstRow = _mm_set1_ps(j0);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 startX = _mm_set1_ps(px);
    const __m128 startY = _mm_set1_ps(py);
    const __m128 alongX = _mm_set1_ps(dx);
    const __m128 alongY = _mm_set1_ps(dy);
    const __m128 alongLow = _mm_set1_ps(-margin);
    const __m128 alongHigh = _mm_set1_ps(squared + margin);
    const __m128 sideHigh = _mm_set1_ps(across + margin);
    const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 width = _mm_set1_ps(across);
    const __m128 length = _mm_set1_ps(squared);
    const __m128 twoWidths = _mm_set1_ps(2.0f * across);
    const __m128 firstSide = _mm_set1_ps(-diagonalMargin);
    const __m128 secondSide = _mm_set1_ps(diagonalMargin);
    int first = 0, second = 0;
    for (float k = 0; k < centres; k += 4) {
      // Small whole numbers: the quotient truncated is the row, exactly.
      const __m128 centre = _mm_add_ps(_mm_set1_ps(k), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
      const __m128 row = _mm_cvtepi32_ps(_mm_cvttps_epi32(_mm_div_ps(centre, perRow)));
      const __m128 column = _mm_sub_ps(centre, _mm_mul_ps(row, perRow));
      const __m128 rx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(firstColumn, column), half), startX);
      const __m128 ry = _mm_sub_ps(_mm_add_ps(_mm_add_ps(firstRow, row), half), startY);
      const __m128 along = _mm_add_ps(_mm_mul_ps(rx, alongX), _mm_mul_ps(ry, alongY));
      const __m128 side = _mm_sub_ps(_mm_mul_ps(alongX, ry), _mm_mul_ps(alongY, rx));
      const __m128 outside =
          _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(along, alongLow), _mm_cmpgt_ps(along, alongHigh)),
                    _mm_or_ps(_mm_cmpgt_ps(_mm_and_ps(side, signless), sideHigh),
                              _mm_cmpge_ps(centre, _mm_set1_ps(centres))));
      const __m128 diagonal = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(side, width), length), _mm_mul_ps(twoWidths, along));
      first |= _mm_movemask_ps(_mm_andnot_ps(outside, _mm_cmpge_ps(diagonal, firstSide)));
      second |= _mm_movemask_ps(_mm_andnot_ps(outside, _mm_cmple_ps(diagonal, secondSide)));
    }
    return (first != 0 ? kFirstTriangle : 0) | (second != 0 ? kSecondTriangle : 0);
  }

  // std::floor of each lane, without the rounding instructions that
  // baseline x86-64 lacks: the truncation of a float under 2^23 is exact,
  // one less where it rose, and takes the float's sign so that -0.5 gives
  // -1 and -0 stays -0; a larger one (or NaN) is its own floor.
  static __m128 Floor(__m128 v) {
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    const __m128 lowered = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), _mm_set1_ps(1.0f)));
    const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u)));
    const __m128 signed_ = _mm_or_ps(lowered, _mm_and_ps(v, sign));
    const __m128 whole = _mm_cmpnlt_ps(Signless(v), _mm_set1_ps(8388608.0f));
    return _mm_or_ps(_mm_and_ps(whole, v), _mm_andnot_ps(whole, signed_));
  }

 private:
  // ((m0 p0 + m4 p1) + m8 p2) + m12 in x, and so on in y, z and w.
  __m128 ToClip(const float* p) const {
    const __m128 sum = _mm_add_ps(_mm_mul_ps(column0_, _mm_set1_ps(p[0])), _mm_mul_ps(column1_, _mm_set1_ps(p[1])));
    return _mm_add_ps(_mm_add_ps(sum, _mm_mul_ps(column2_, _mm_set1_ps(p[2]))), column3_);
  }

  static __m128 Signless(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }

  // The columns and rows of the viewport's pixel centres that lie in `box`
  // (x low, y low, x high, y high), widened by the margin, as `range` (first
  // column, first row, last column, last row); false where none does. A
  // centre i + 0.5 lies there from ceil(low - margin - 0.5) to floor(high +
  // margin - 0.5), and ceil(x) is -floor(-x) exactly.
  bool CentresIn(__m128 box, __m128& range) const {
    const __m128 lowSide = _mm_castsi128_ps(_mm_setr_epi32(static_cast<int32_t>(0x80000000u),
                                                           static_cast<int32_t>(0x80000000u), 0, 0));
    const __m128 shifted =
        _mm_sub_ps(_mm_sub_ps(box, _mm_setr_ps(kMargin, kMargin, -kMargin, -kMargin)), _mm_set1_ps(0.5f));
    const __m128 rounded = _mm_xor_ps(Floor(_mm_xor_ps(shifted, lowSide)), lowSide);
    // As std::max(first, from) and std::min(last, to) take them.
    range = _mm_min_ps(lastCentres_, _mm_max_ps(firstCentres_, rounded));
    return (_mm_movemask_ps(_mm_cmple_ps(range, _mm_movehl_ps(range, range))) & 3) == 3;
  }

  __m128 column0_, column1_, column2_, column3_;
  __m128 halfSize_, origin_;
  __m128 firstCentres_, lastCentres_;
};

}  // namespace mirova::gl
