// Where GL maps a draw's points in the window, and whether what it draws
// there may hold the centre of one of the viewport's pixels: a primitive
// without one lights no pixel and writes no depth when drawn one-sampled and
// filled, so a draw may leave it out.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace mirova::gl {

// The sifting of dense meshes maps millions of points a frame and answers
// for a million quads, so two points, or four quads, share the lanes of one
// register. Each lane takes the float operations of GL's mapping and of the
// tests one at a time in the order written, and a packed multiply, add,
// divide or root rounds each lane as its single form does: a point lands
// where the same arithmetic on one coordinate at a time puts it, bit for
// bit, and no answer depends on the packing.
class PixelCentreSieve {
 public:
  // What stands for a window coordinate ToWindow gave up on.
  static constexpr float kFar = 16384.0f;
  // Far above what float arithmetic, here and in the driver, and the
  // driver's sub-pixel snapping can move a point within kFar of the origin:
  // the margin of a primitive whose corners the sieve knows only roughly.
  static constexpr float kMargin = 1.0f / 32.0f;
  // The margin of a primitive whose corners the sieve places where the
  // driver does, a face's triangle or a quad of exactly known width, grows
  // with how far they lie from the window's origin and the viewport's
  // centre, as the rounding of their window positions does: twice the most
  // the driver's snapping to 1/256 of a pixel moves a corner, and 2^-18 of
  // that reach, about ten times the seven roundings of at most 2^-24 of it
  // each that place a corner, here and in the driver. On screen it is about
  // a hundredth of a pixel, a quarter of kMargin; in the band between the
  // two lie a fifth of the triangles a dense mesh's thin edges would send,
  // and a quarter of those its faces would.
  static constexpr float kSnapMargin = 1.0f / 256.0f;
  static constexpr float kRoundingMargin = 1.0f / 262144.0f;

  // `m` the draw's model-view-projection, column-major; `viewport` x, y,
  // width, height.
  PixelCentreSieve(const float* m, const int32_t* viewport)
      : column0_(_mm_loadu_ps(m)),
        column1_(_mm_loadu_ps(m + 4)),
        column2_(_mm_loadu_ps(m + 8)),
        column3_(_mm_loadu_ps(m + 12)) {
    for (int column = 0; column < 4; ++column) {
      rowX_[column] = _mm_set1_ps(m[4 * column]);
      rowY_[column] = _mm_set1_ps(m[4 * column + 1]);
      rowW_[column] = _mm_set1_ps(m[4 * column + 3]);
    }
    const float halfWidth = 0.5f * static_cast<float>(viewport[2]);
    const float halfHeight = 0.5f * static_cast<float>(viewport[3]);
    const float x0 = static_cast<float>(viewport[0]) + halfWidth;
    const float y0 = static_cast<float>(viewport[1]) + halfHeight;
    halfSize_ = _mm_setr_ps(halfWidth, halfHeight, halfWidth, halfHeight);
    origin_ = _mm_setr_ps(x0, y0, x0, y0);
    const float firstColumn = static_cast<float>(viewport[0]), firstRow = static_cast<float>(viewport[1]);
    const float lastColumn = static_cast<float>(viewport[0] + viewport[2] - 1);
    const float lastRow = static_cast<float>(viewport[1] + viewport[3] - 1);
    firstCentres_ = _mm_setr_ps(firstColumn, firstRow, firstColumn, firstRow);
    lastCentres_ = _mm_setr_ps(lastColumn, lastRow, lastColumn, lastRow);
    centreReach_ = _mm_set1_ps(std::max(std::fabs(x0), std::fabs(y0)));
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
    const __m128 mapped = _mm_add_ps(origin_, _mm_mul_ps(_mm_mul_ps(halfSize_, _mm_movelh_ps(clipP, clipQ)), toWindow));
    const __m128 far = _mm_set1_ps(kFar);
    const __m128 near = _mm_and_ps(_mm_cmpgt_ps(w, _mm_setzero_ps()), _mm_cmplt_ps(Signless(mapped), far));
    // Both coordinates of a point, or neither.
    const __m128 whole = _mm_and_ps(near, _mm_shuffle_ps(near, near, _MM_SHUFFLE(2, 3, 0, 1)));
    window = _mm_or_ps(_mm_and_ps(whole, mapped), _mm_andnot_ps(whole, far));
    const int lanes = _mm_movemask_ps(whole);
    return (lanes & 1) | ((lanes >> 1) & 2);
  }

  // Triangles handed to TrianglesMayLight at once, one to a lane.
  static constexpr size_t kTriangleLanes = 4;

  // The window positions of four points, one to a lane, each as ToWindow
  // maps it, from their coordinates `x`, `y` and `z`, into `windowX` and
  // `windowY`. Bit i of the answer is set where lane i was mapped.
  int ToWindow(__m128 x, __m128 y, __m128 z, __m128& windowX, __m128& windowY) const {
    const auto clip = [&](const __m128* row) {
      return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(row[0], x), _mm_mul_ps(row[1], y)), _mm_mul_ps(row[2], z)),
                        row[3]);
    };
    const __m128 w = clip(rowW_);
    const __m128 toWindow = _mm_div_ps(_mm_set1_ps(1.0f), w);
    const __m128 mappedX =
        _mm_add_ps(Broadcast(origin_, 0), _mm_mul_ps(_mm_mul_ps(Broadcast(halfSize_, 0), clip(rowX_)), toWindow));
    const __m128 mappedY =
        _mm_add_ps(Broadcast(origin_, 1), _mm_mul_ps(_mm_mul_ps(Broadcast(halfSize_, 1), clip(rowY_)), toWindow));
    const __m128 far = _mm_set1_ps(kFar);
    const __m128 whole =
        _mm_and_ps(_mm_cmpgt_ps(w, _mm_setzero_ps()),
                   _mm_and_ps(_mm_cmplt_ps(Signless(mappedX), far), _mm_cmplt_ps(Signless(mappedY), far)));
    windowX = Select(whole, mappedX, far);
    windowY = Select(whole, mappedY, far);
    return _mm_movemask_ps(whole);
  }

  // Whether a triangle may light a pixel, given its corners' window
  // positions as ToWindow gives them, `ab` (ax, ay, bx, by) and `cc` (cx,
  // cy, cx, cy); TrianglesMayLight's answer for one.
  bool TriangleMayLight(__m128 ab, __m128 cc) const {
    const __m128 corners[6] = {Broadcast(ab, 0), Broadcast(ab, 1), Broadcast(ab, 2),
                               Broadcast(ab, 3), Broadcast(cc, 0), Broadcast(cc, 1)};
    return (TrianglesMayLight(corners) & 1) != 0;
  }

  // Whether each of four triangles, one to a lane, may light a pixel, as
  // bit i of the answer for lane i: `corners` holds the window positions of
  // their corners, as ToWindow gives them, ax, ay, bx, by, cx, cy. One that
  // reaches kFar is the driver's to clip, and kept. Where its bounds,
  // widened by the snapped margin, span at most two columns and two rows,
  // as a dense mesh's triangles seen from afar do, each centre of the
  // viewport there is tested against the three sides moved out by that
  // margin: most of those triangles hold a centre only in their bounds.
  // Larger bounds most likely hold one in the triangle too, and are kept. No
  // lane's answer depends on the others'.
  int TrianglesMayLight(const __m128* corners) const {
    const __m128 far = _mm_set1_ps(kFar);
    const __m128 xs[3] = {corners[0], corners[2], corners[4]};
    const __m128 ys[3] = {corners[1], corners[3], corners[5]};
    __m128 given = _mm_setzero_ps();
    for (const __m128 corner : xs) given = _mm_or_ps(given, _mm_cmpeq_ps(corner, far));
    // As std::min({a, b, c}) and std::max({a, b, c}) take them.
    const __m128 lowX = _mm_min_ps(xs[2], _mm_min_ps(xs[1], xs[0]));
    const __m128 highX = _mm_max_ps(xs[2], _mm_max_ps(xs[1], xs[0]));
    const __m128 lowY = _mm_min_ps(ys[2], _mm_min_ps(ys[1], ys[0]));
    const __m128 highY = _mm_max_ps(ys[2], _mm_max_ps(ys[1], ys[0]));
    // The driver moves each coordinate of a corner by less than the margin,
    // with room to spare for the two roundings of at most 2^-24 of the reach
    // that widen the bounds below: a centre the driver's triangle holds lies
    // in our bounds widened by it. It is the same blend of the driver's
    // corners as a point of ours is of ours, so it also lies less than the
    // margin from that point in x and in y.
    const __m128 margin = SnappedMargin(
        _mm_max_ps(_mm_max_ps(Signless(lowX), Signless(highX)), _mm_max_ps(Signless(lowY), Signless(highY))));
    const __m128 firstX = FirstCentre(lowX, Broadcast(firstCentres_, 0), margin);
    const __m128 lastX = LastCentre(highX, Broadcast(lastCentres_, 0), margin);
    const __m128 firstY = FirstCentre(lowY, Broadcast(firstCentres_, 1), margin);
    const __m128 lastY = LastCentre(highY, Broadcast(lastCentres_, 1), margin);
    const __m128 some = _mm_and_ps(_mm_cmple_ps(firstX, lastX), _mm_cmple_ps(firstY, lastY));
    // Bounds that span more before the viewport cuts them are kept: the
    // sides' tests below are sure only over a few pixels. Those tested span
    // less than three pixels each way, and twice the margin, at most about a
    // quarter of a pixel within kFar; the smaller it is, the fewer are kept.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 nearFar = Negative(far);
    const __m128 spannedX = _mm_sub_ps(LastCentre(highX, far, margin), FirstCentre(lowX, nearFar, margin));
    const __m128 spannedY = _mm_sub_ps(LastCentre(highY, far, margin), FirstCentre(lowY, nearFar, margin));
    const __m128 wide = _mm_or_ps(_mm_cmpgt_ps(spannedX, one), _mm_cmpgt_ps(spannedY, one));
    const int kept = _mm_movemask_ps(_mm_or_ps(given, _mm_and_ps(some, wide)));
    const int tested = _mm_movemask_ps(_mm_andnot_ps(_mm_or_ps(given, wide), some));
    if (tested == 0) return kept;
    // A centre inside is on the same side of all three sides, the left for
    // a triangle wound one way and the right for the other. The cross
    // product of a side (dx, dy) and the centre's offset from its start
    // moves by at most |dx| |vy| + |dy| |vx| when the centre moves by
    // (vx, vy): the margin, scaled by the sum of the side's two spans, covers
    // a centre that lies, in x and in y, less than the margin from the
    // triangle, whichever way the driver's corners wind it. Over a few pixels
    // each difference is within a float of a few pixels and the product
    // within a few millionths: the sieve's own rounding, besides the
    // margin, which kSideRounding covers however short the side.
    constexpr float kSideRounding = 1.0f / 4096.0f;
    __m128 dx[3], dy[3], reach[3];
    for (int side = 0; side < 3; ++side) {
      const int next = side == 2 ? 0 : side + 1;
      dx[side] = _mm_sub_ps(xs[next], xs[side]);
      dy[side] = _mm_sub_ps(ys[next], ys[side]);
      reach[side] = _mm_add_ps(_mm_mul_ps(margin, _mm_add_ps(Signless(dx[side]), Signless(dy[side]))),
                               _mm_set1_ps(kSideRounding));
    }
    // The up to four centres, one at a time; where the bounds hold one
    // column (or row), the second tests the first again.
    const __m128 spanX = _mm_sub_ps(lastX, firstX), spanY = _mm_sub_ps(lastY, firstY);
    const int columns = _mm_movemask_ps(_mm_cmpgt_ps(spanX, _mm_setzero_ps())) & tested;
    const int rows = _mm_movemask_ps(_mm_cmpgt_ps(spanY, _mm_setzero_ps())) & tested;
    const __m128 half = _mm_set1_ps(0.5f);
    __m128 inside = _mm_setzero_ps();
    for (int centre = 0; centre < 4; ++centre) {
      const bool nextColumn = (centre & 1) != 0, nextRow = (centre & 2) != 0;
      if ((nextColumn && columns == 0) || (nextRow && rows == 0)) continue;
      const __m128 x = _mm_add_ps(nextColumn ? _mm_add_ps(firstX, _mm_min_ps(one, spanX)) : firstX, half);
      const __m128 y = _mm_add_ps(nextRow ? _mm_add_ps(firstY, _mm_min_ps(one, spanY)) : firstY, half);
      __m128 left = _mm_castsi128_ps(_mm_set1_epi32(-1));
      __m128 right = left;
      for (int side = 0; side < 3; ++side) {
        const __m128 cross =
            _mm_sub_ps(_mm_mul_ps(dx[side], _mm_sub_ps(y, ys[side])), _mm_mul_ps(dy[side], _mm_sub_ps(x, xs[side])));
        left = _mm_and_ps(left, _mm_cmpge_ps(cross, Negative(reach[side])));
        right = _mm_and_ps(right, _mm_cmple_ps(cross, reach[side]));
      }
      inside = _mm_or_ps(inside, _mm_or_ps(left, right));
    }
    return kept | (_mm_movemask_ps(inside) & tested);
  }

  // The two triangles of a segment's quad, as QuadTriangles answers.
  static constexpr int kFirstTriangle = 1, kSecondTriangle = 2, kWholeQuad = kFirstTriangle | kSecondTriangle;

  // Segments handed to QuadTriangles at once, one to a lane.
  static constexpr size_t kQuadLanes = 4;

  // A segment's quad is the rectangle of its ends in the window, as
  // ToWindow maps them, each moved `halfWidth` both ways across it, and
  // lights the pixels whose centres it holds. Its diagonal from corner 1
  // (start, right side) to corner 2 (end, left side) parts its two
  // triangles, 0-1-2 on corner 0's side and 2-1-3 on corner 3's: a triangle
  // that holds no centre lights nothing and writes no depth, and a quad that
  // short of a pixel, as most of a dense mesh's edges are, lights only one.
  // `answers` gets which of the two may light a pixel, kFirstTriangle,
  // kSecondTriangle, both or none, for each of kQuadLanes segments whose
  // `ends` (px, py, qx, qy) are given; a segment whose bit of `mapped` is
  // clear (an end ToWindow gave up on), too short to have a direction, or
  // whose bounds hold many centres, is sent whole. A quad whose width
  // `halfWidth` only bounds (not `exactWidth`) has its diagonal off the
  // bound's, and keeps the wider kMargin.
  //
  // Each segment takes a lane of its own through every step, the centres of
  // its bounds one at a time in the order of their rows, so that a lane's
  // answer never depends on its neighbours; and the sieve branches on none
  // of them, whose answers follow no pattern along a mesh's edges.
  void QuadTriangles(const __m128* ends, int mapped, float halfWidth, bool thinnerSlanted, bool exactWidth,
                     int* answers) const {
    // Beyond that many centres in its bounds a quad most likely lights one.
    constexpr float kMostCentres = 16;
    __m128 px = ends[0], py = ends[1], qx = ends[2], qy = ends[3];
    _MM_TRANSPOSE4_PS(px, py, qx, qy);
    const __m128 dx = _mm_sub_ps(qx, px), dy = _mm_sub_ps(qy, py);
    const __m128 squared = _mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy));
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 margin =
        exactWidth
            ? SnappedMargin(_mm_max_ps(_mm_max_ps(Signless(px), Signless(py)), _mm_max_ps(Signless(qx), Signless(qy))))
            : _mm_set1_ps(kMargin);
    const __m128 width = _mm_set1_ps(halfWidth);
    // The bounds, each end's lower and higher coordinate as std::min and
    // std::max take them, widened.
    const __m128 i0 = FirstCentre(_mm_sub_ps(_mm_min_ps(qx, px), width),
                                  _mm_shuffle_ps(firstCentres_, firstCentres_, 0x00), margin);
    const __m128 i1 = LastCentre(_mm_add_ps(_mm_max_ps(qx, px), width),
                                 _mm_shuffle_ps(lastCentres_, lastCentres_, 0x00), margin);
    const __m128 j0 = FirstCentre(_mm_sub_ps(_mm_min_ps(qy, py), width),
                                  _mm_shuffle_ps(firstCentres_, firstCentres_, 0x55), margin);
    const __m128 j1 = LastCentre(_mm_add_ps(_mm_max_ps(qy, py), width),
                                 _mm_shuffle_ps(lastCentres_, lastCentres_, 0x55), margin);
    const __m128 some = _mm_and_ps(_mm_cmple_ps(i0, i1), _mm_cmple_ps(j0, j1));
    // Bounds without a centre count one column and none in all.
    const __m128 columns = Select(some, _mm_add_ps(_mm_sub_ps(i1, i0), one), one);
    const __m128 centres = _mm_and_ps(some, _mm_mul_ps(columns, _mm_add_ps(_mm_sub_ps(j1, j0), one)));
    const int sieved = mapped & _mm_movemask_ps(_mm_cmpgt_ps(squared, _mm_mul_ps(margin, margin))) &
                       ~_mm_movemask_ps(_mm_cmpgt_ps(centres, _mm_set1_ps(kMostCentres)));
    // Distances along and across the segment scaled by its length, so that
    // a thin slanted line, whose half width the program scales by the
    // cosine of its slant from its long axis (the long side over the
    // length), needs no root. The margin takes the sum of the sides for the
    // length, which is never less.
    const __m128 sides = _mm_add_ps(Signless(dx), Signless(dy));
    const __m128 alongMargin = _mm_mul_ps(margin, sides);
    const __m128 slanted = thinnerSlanted ? _mm_andnot_ps(_mm_or_ps(_mm_cmpeq_ps(dx, zero), _mm_cmpeq_ps(dy, zero)),
                                                          _mm_castsi128_ps(_mm_set1_epi32(-1)))
                                          : zero;
    const __m128 across = Select(slanted, _mm_mul_ps(width, _mm_max_ps(Signless(dy), Signless(dx))),
                                 _mm_mul_ps(width, _mm_sqrt_ps(squared)));
    // A centre's side of the diagonal, scaled as above and once more by the
    // squared length: (across + h) squared - 2 h along is the distance from
    // the diagonal times the squared length times the diagonal's length,
    // which the sides and the two half widths bound.
    const __m128 diagonalMargin =
        _mm_mul_ps(_mm_mul_ps(margin, squared), _mm_add_ps(sides, _mm_mul_ps(_mm_set1_ps(2.0f), width)));
    const __m128 alongLow = Negative(alongMargin);
    const __m128 alongHigh = _mm_add_ps(squared, alongMargin);
    const __m128 sideHigh = _mm_add_ps(across, alongMargin);
    const __m128 twoWidths = _mm_mul_ps(_mm_set1_ps(2.0f), across);
    const __m128 firstSide = Negative(diagonalMargin);
    // The lanes sent whole go round no more.
    const __m128 rounds = _mm_and_ps(LaneMask(sieved), centres);
    const __m128 halves = _mm_max_ps(rounds, _mm_movehl_ps(rounds, rounds));
    const float most = _mm_cvtss_f32(_mm_max_ps(halves, _mm_shuffle_ps(halves, halves, 1)));
    __m128 column = zero, row = zero, first = zero, second = zero;
    for (float k = 0; k < most; ++k) {
      const __m128 rx = _mm_sub_ps(_mm_add_ps(_mm_add_ps(i0, column), half), px);
      const __m128 ry = _mm_sub_ps(_mm_add_ps(_mm_add_ps(j0, row), half), py);
      const __m128 along = _mm_add_ps(_mm_mul_ps(rx, dx), _mm_mul_ps(ry, dy));
      const __m128 side = _mm_sub_ps(_mm_mul_ps(dx, ry), _mm_mul_ps(dy, rx));
      const __m128 outside =
          _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(along, alongLow), _mm_cmpgt_ps(along, alongHigh)),
                    _mm_or_ps(_mm_cmpgt_ps(Signless(side), sideHigh), _mm_cmpge_ps(_mm_set1_ps(k), rounds)));
      const __m128 diagonal = _mm_sub_ps(_mm_mul_ps(_mm_add_ps(side, across), squared), _mm_mul_ps(twoWidths, along));
      first = _mm_or_ps(first, _mm_andnot_ps(outside, _mm_cmpge_ps(diagonal, firstSide)));
      second = _mm_or_ps(second, _mm_andnot_ps(outside, _mm_cmple_ps(diagonal, diagonalMargin)));
      // The next centre: along the row, or at the start of the next.
      column = _mm_add_ps(column, one);
      const __m128 wrap = _mm_cmpge_ps(column, columns);
      column = _mm_andnot_ps(wrap, column);
      row = _mm_add_ps(row, _mm_and_ps(wrap, one));
    }
    const int firsts = _mm_movemask_ps(first), seconds = _mm_movemask_ps(second);
    for (size_t lane = 0; lane < kQuadLanes; ++lane)
      answers[lane] = (sieved >> lane & 1) == 0 ? kWholeQuad
                                                : ((firsts >> lane & 1) != 0 ? kFirstTriangle : 0) |
                                                      ((seconds >> lane & 1) != 0 ? kSecondTriangle : 0);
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

  // Lane `lane` of `v` in every lane.
  static __m128 Broadcast(__m128 v, int lane) {
    switch (lane) {
      case 0:
        return _mm_shuffle_ps(v, v, 0x00);
      case 1:
        return _mm_shuffle_ps(v, v, 0x55);
      case 2:
        return _mm_shuffle_ps(v, v, 0xAA);
      default:
        return _mm_shuffle_ps(v, v, 0xFF);
    }
  }
  static __m128 Signless(__m128 v) { return _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff))); }
  static __m128 Negative(__m128 v) {
    return _mm_xor_ps(v, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(0x80000000u))));
  }
  // kSnapMargin and kRoundingMargin's margin of corners whose coordinates
  // lie at most `farthest` from the window's origin.
  __m128 SnappedMargin(__m128 farthest) const {
    return _mm_add_ps(_mm_set1_ps(kSnapMargin),
                      _mm_mul_ps(_mm_set1_ps(kRoundingMargin), _mm_add_ps(farthest, centreReach_)));
  }
  // std::ceil, as -floor(-x) is exactly.
  static __m128 Ceil(__m128 v) { return Negative(Floor(Negative(v))); }
  // `yes` where `mask` is set, else `no`.
  static __m128 Select(__m128 mask, __m128 yes, __m128 no) {
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
  }
  // All of lane i set where bit i of `bits` is.
  static __m128 LaneMask(int bits) {
    const __m128i lanes = _mm_setr_epi32(1, 2, 4, 8);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), lanes), lanes));
  }

  // A primitive lights a pixel only where the pixel's centre (i + 0.5,
  // j + 0.5) lies inside it, and only in the viewport; none lies inside
  // when none of the viewport's lies in its bounds, widened by the margin.
  // The first column (or row) from `from` whose centre lies past `low`
  // less the margin, ceil(low - margin - 0.5); and the last up to `to`
  // whose centre lies short of `high` and the margin.
  static __m128 FirstCentre(__m128 low, __m128 from, __m128 margin) {
    const __m128 lowest = _mm_sub_ps(_mm_sub_ps(low, margin), _mm_set1_ps(0.5f));
    // As std::max(first, from) takes them.
    return _mm_max_ps(from, Ceil(lowest));
  }
  static __m128 LastCentre(__m128 high, __m128 to, __m128 margin) {
    const __m128 highest = _mm_sub_ps(_mm_add_ps(high, margin), _mm_set1_ps(0.5f));
    // As std::min(last, to) takes them.
    return _mm_min_ps(to, Floor(highest));
  }

  // The viewport's first column and row, and its last, each twice.
  __m128 firstCentres_, lastCentres_;
  __m128 column0_, column1_, column2_, column3_;
  // The rows of x, y and w of the matrix, each element in every lane.
  __m128 rowX_[4], rowY_[4], rowW_[4];
  __m128 halfSize_, origin_;
  // The larger of the viewport centre's coordinates, in every lane.
  __m128 centreReach_;
};

}  // namespace mirova::gl
