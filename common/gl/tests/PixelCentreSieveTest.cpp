// The sieve's packed arithmetic against the same arithmetic one float at a
// time: the same bits for every point and the same answer for every
// triangle, however awkward the numbers.
#include "common/gl/pixel_centre_sieve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

// Named apart: these helpers share a unity build with other tests' own.
namespace mirova::gl::pixelcentresievetest {
namespace {

constexpr float kFar = PixelCentreSieve::kFar;
// The model-view-projection that leaves every point where it is.
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Window {
  float x, y;
  bool mapped;
};

// GL's mapping of `p` as the sieve promises it, one operation at a time.
Window MapOneByOne(const float* m, const int32_t* viewport, const float* p) {
  const float halfWidth = 0.5f * static_cast<float>(viewport[2]);
  const float halfHeight = 0.5f * static_cast<float>(viewport[3]);
  const float x0 = static_cast<float>(viewport[0]) + halfWidth;
  const float y0 = static_cast<float>(viewport[1]) + halfHeight;
  const float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
  const float toWindow = 1.0f / w;
  const float x = x0 + halfWidth * (m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12]) * toWindow;
  const float y = y0 + halfHeight * (m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13]) * toWindow;
  return {x, y, w > 0.0f && std::fabs(x) < kFar && std::fabs(y) < kFar};
}

// Whether a box holds one of the viewport's pixel centres, widened by
// `margin`.
bool HoldsCentreOneByOne(const int32_t* viewport, float margin, float xLow, float xHigh, float yLow, float yHigh) {
  const auto centres = [margin](float low, float high, int32_t from, int32_t count) {
    const float first = std::max(std::ceil(low - margin - 0.5f), static_cast<float>(from));
    const float last = std::min(std::floor(high + margin - 0.5f), static_cast<float>(from + count - 1));
    return first <= last;
  };
  return centres(xLow, xHigh, viewport[0], viewport[2]) && centres(yLow, yHigh, viewport[1], viewport[3]);
}

std::array<float, 4> Lanes(__m128 v) {
  std::array<float, 4> lanes;
  _mm_storeu_ps(lanes.data(), v);
  return lanes;
}

// A small deterministic spread of floats over many magnitudes and both signs.
class Numbers {
 public:
  float Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    const auto bits = static_cast<uint32_t>(state_ >> 32);
    const float unit = static_cast<float>(bits & 0xffffff) / 16777216.0f;
    const float scale = std::ldexp(1.0f, static_cast<int>((bits >> 24) % 32) - 12);
    return (bits & 0x80000000u) != 0 ? -unit * scale : unit * scale;
  }

 private:
  uint64_t state_ = 12345;
};

// Points near the eye plane, far off to the side, tiny and huge, behind the
// eye, and a hair's breadth from kFar on either side, through a perspective
// view and a flat one, come out as the one-by-one mapping puts them, bit for
// bit, in pairs and in fours; a point that mapping gives up on stands at
// kFar.
TEST(PixelCentreSieveTest, ToWindowMapsEachPointAsOneOperationAtATime) {
  const float perspective[16] = {1.7320508f, 0.0f,       0.0f,        0.0f,       0.0f,   1.2990381f,
                                 0.34202015f, -0.9396926f, 0.1f,        -0.48296f, -1.002f, -0.9396926f,
                                 -0.3f,       0.75f,      -0.2002002f, 2.5f};
  const float flat[16] = {0.01f, 0, 0, 0, 0, 0.0125f, 0, 0, 0, 0, -0.001f, 0, -0.33f, 0.1f, 0, 1};
  const int32_t viewports[][4] = {{0, 0, 833, 823}, {-7, 13, 64, 48}, {0, 0, 2, 2}};
  std::vector<std::array<float, 3>> points = {
      {0, 0, 0},
      {-0.0f, -0.0f, -0.0f},
      {1e-40f, -1e-40f, 1e-42f},
      {1e30f, -1e30f, 1e30f},
      {-3e38f, 3e38f, 1},
      {0.5f, 0.25f, -2.5f},
      {16383.0f, 0, 0},
      {std::nextafter(16383.0f, 0.0f), 0, 0},
      {0, std::nextafter(16383.0f, 20000.0f), 0},
      {-16385.0f, std::nextafter(-16385.0f, 0.0f), 0},
      {std::nextafter(-16385.0f, 0.0f), -16385.0f, 0},
  };
  Numbers numbers;
  for (int i = 0; i < 4000; ++i) points.push_back({numbers.Next(), numbers.Next(), numbers.Next()});
  // Points around the perspective view's eye plane, w a little either side
  // of 0, where 1/w is huge or infinite.
  for (int k = -20; k <= 20; ++k) {
    const float z = (2.5f + 0.3f * static_cast<float>(k) * 1e-7f) / 0.9396926f;
    points.push_back({0.25f * static_cast<float>(k), 0.0f, z});
    points.push_back({0.0f, 0.0f, 2.5f / 0.9396926f});
  }
  size_t mapped = 0, unmapped = 0;
  for (const float* m : {perspective, flat, kIdentity}) {
    for (const int32_t* viewport : viewports) {
      const PixelCentreSieve sieve(m, viewport);
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        const float* p = points[i].data();
        const float* q = points[i + 1].data();
        __m128 window;
        const int answer = sieve.ToWindow(p, q, window);
        const std::array<float, 4> lanes = Lanes(window);
        // The four-point form, with the pair in the lanes of each parity.
        __m128 fourX, fourY;
        const int fourAnswer = sieve.ToWindow(_mm_setr_ps(p[0], q[0], p[0], q[0]), _mm_setr_ps(p[1], q[1], p[1], q[1]),
                                              _mm_setr_ps(p[2], q[2], p[2], q[2]), fourX, fourY);
        const std::array<float, 4> xs = Lanes(fourX), ys = Lanes(fourY);
        for (int k = 0; k < 2; ++k) {
          const Window expected = MapOneByOne(m, viewport, k == 0 ? p : q);
          SCOPED_TRACE(::testing::Message() << "point " << i + k << " viewport width " << viewport[2]);
          EXPECT_EQ((answer >> k & 1) != 0, expected.mapped);
          const float x = expected.mapped ? expected.x : kFar;
          const float y = expected.mapped ? expected.y : kFar;
          EXPECT_EQ(std::bit_cast<uint32_t>(lanes[2 * k]), std::bit_cast<uint32_t>(x)) << lanes[2 * k] << " " << x;
          EXPECT_EQ(std::bit_cast<uint32_t>(lanes[2 * k + 1]), std::bit_cast<uint32_t>(y))
              << lanes[2 * k + 1] << " " << y;
          for (int lane = k; lane < 4; lane += 2) {
            EXPECT_EQ((fourAnswer >> lane & 1) != 0, expected.mapped);
            EXPECT_EQ(std::bit_cast<uint32_t>(xs[lane]), std::bit_cast<uint32_t>(x)) << xs[lane] << " " << x;
            EXPECT_EQ(std::bit_cast<uint32_t>(ys[lane]), std::bit_cast<uint32_t>(y)) << ys[lane] << " " << y;
          }
          ++(expected.mapped ? mapped : unmapped);
        }
      }
    }
  }
  EXPECT_GT(mapped, 10000u);
  EXPECT_GT(unmapped, 1000u);
}

// Whole numbers and the halves between them, either side of zero, the
// smallest and largest floats, the ends of the range where floats are whole
// and infinity: the floor of every lane is std::floor's, sign of zero
// included.
TEST(PixelCentreSieveTest, FloorIsTheStandardFloor) {
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  std::vector<float> values = {0.0f,      -0.0f,       1e-40f,      -1e-40f,     0.99999994f, -0.99999994f,
                               8388607.5f, -8388607.5f, 8388608.0f, -8388608.0f, 8388609.0f,  -8388609.0f,
                               1e30f,     -1e30f,      kInfinity,   -kInfinity,  2147483648.0f, -2147483904.0f};
  for (int k = -4000; k <= 4000; ++k) values.push_back(static_cast<float>(k) / 8.0f);
  Numbers numbers;
  for (int i = 0; i < 4000; ++i) values.push_back(numbers.Next());
  while (values.size() % 4 != 0) values.push_back(0.5f);
  for (size_t i = 0; i < values.size(); i += 4) {
    const std::array<float, 4> floors = Lanes(PixelCentreSieve::Floor(_mm_loadu_ps(&values[i])));
    for (size_t k = 0; k < 4; ++k)
      EXPECT_EQ(std::bit_cast<uint32_t>(floors[k]), std::bit_cast<uint32_t>(std::floor(values[i + k])))
          << values[i + k];
  }
}

// Where a triangle stands against the viewport's pixel centres, worked out
// in double from the window positions given: `near` when a centre lies in
// it or within `reach` of it in x and in y, where the driver's own corners,
// each as far off, may put it inside, so that it must be kept; `clear` when,
// for either winding, every centre lies more than `clearance` outside one of
// its sides of a tenth of a pixel or more, so that the sides' test must
// leave it out.
struct Standing {
  bool near;
  bool clear;
};
Standing StandingOf(const int32_t* viewport, const float (&corners)[3][2], double reach, double clearance) {
  Standing standing{false, true};
  for (int32_t row = viewport[1]; row < viewport[1] + viewport[3]; ++row) {
    for (int32_t column = viewport[0]; column < viewport[0] + viewport[2]; ++column) {
      const double px = column + 0.5, py = row + 0.5;
      double crosses[3], lengths[3], nearest = std::numeric_limits<double>::max();
      for (int side = 0; side < 3; ++side) {
        const double ax = corners[side][0], ay = corners[side][1];
        const double dx = corners[(side + 1) % 3][0] - ax, dy = corners[(side + 1) % 3][1] - ay;
        crosses[side] = dx * (py - ay) - dy * (px - ax);
        lengths[side] = std::hypot(dx, dy);
        // The larger of the x and y distances from the centre to a point
        // of the side is convex and straight between kinks: least at an
        // end, where one distance is nil, or where the two are equal.
        const double ex = px - ax, ey = py - ay;
        const std::pair<double, double> breaks[] = {{ex, dx}, {ey, dy}, {ex - ey, dx - dy}, {ex + ey, dx + dy}};
        const auto distance = [&](double t) { return std::max(std::fabs(ex - t * dx), std::fabs(ey - t * dy)); };
        nearest = std::min({nearest, distance(0.0), distance(1.0)});
        for (const auto& [numerator, denominator] : breaks)
          if (denominator != 0) nearest = std::min(nearest, distance(std::clamp(numerator / denominator, 0.0, 1.0)));
      }
      const bool inside = (crosses[0] >= 0 && crosses[1] >= 0 && crosses[2] >= 0) ||
                          (crosses[0] <= 0 && crosses[1] <= 0 && crosses[2] <= 0);
      standing.near = standing.near || inside || nearest <= reach;
      for (const double winding : {1.0, -1.0}) {
        bool outside = false;
        for (int side = 0; side < 3; ++side)
          outside = outside || (lengths[side] >= 0.1 && winding * crosses[side] < -clearance * lengths[side]);
        standing.clear = standing.clear && outside;
      }
    }
  }
  return standing;
}

bool MayLight(const PixelCentreSieve& sieve, const float (&c)[3][2]) {
  return sieve.TriangleMayLight(_mm_setr_ps(c[0][0], c[0][1], c[1][0], c[1][1]),
                                _mm_setr_ps(c[2][0], c[2][1], c[2][0], c[2][1]));
}

// Small triangles whose bounds end on, just short of and just past the
// reach of the driver's corners around a pixel centre, in a viewport near
// the window's origin and one far from it, and at their edges: those that
// hold a centre or come within that reach of one may light a pixel, in
// either winding and whichever corner comes first. The reach is the most
// the driver's snapping to 1/256 of a pixel moves a corner, and seven
// roundings here and seven in the driver of at most 2^-24 of how far the
// corners and the viewport's centre lie from the origin. Those whose bounds,
// widened by a few times that, hold no centre, and those that leave every
// centre as far outside a side, may not, as the many triangles of a dense
// mesh seen from afar that hold one only in their bounds. Triangles with a
// corner the mapping gave up on are kept.
TEST(PixelCentreSieveTest, TriangleMayLightWhereItMayHoldACentre) {
  constexpr double kSnapping = 1.0 / 512.0;
  struct Case {
    int32_t viewport[4];
    // Beyond the reach, where the sieve must leave a triangle out.
    float clearance;
  };
  const Case cases[] = {{{3, -2, 17, 11}, 1.0f / 64.0f}, {{8000, 5000, 17, 11}, 1.0f / 8.0f}};
  for (const Case& c : cases) {
    const int32_t* viewport = c.viewport;
    SCOPED_TRACE(::testing::Message() << "viewport at " << viewport[0] << ", " << viewport[1]);
    const PixelCentreSieve sieve(kIdentity, viewport);
    // No corner lies farther from the origin than a few pixels past the
    // viewport's far corner.
    const double farthest = std::max(viewport[0] + viewport[2], viewport[1] + viewport[3]) + 4;
    const double centre = std::max(viewport[0] + 0.5 * viewport[2], viewport[1] + 0.5 * viewport[3]);
    const double reach = kSnapping + 14 * std::ldexp(farthest + centre, -24);
    size_t near = 0, clear = 0, unbounded = 0;
    const auto check = [&](const float (&t)[3][2]) {
      const float xLow = std::min({t[0][0], t[1][0], t[2][0]}), xHigh = std::max({t[0][0], t[1][0], t[2][0]});
      const float yLow = std::min({t[0][1], t[1][1], t[2][1]}), yHigh = std::max({t[0][1], t[1][1], t[2][1]});
      const Standing standing = StandingOf(viewport, t, reach, c.clearance);
      const bool mayLight = MayLight(sieve, t);
      if (!HoldsCentreOneByOne(viewport, c.clearance, xLow, xHigh, yLow, yHigh)) {
        EXPECT_FALSE(mayLight);
        ++unbounded;
      } else if (standing.near) {
        EXPECT_TRUE(mayLight) << t[0][0] << " " << t[0][1] << ", " << t[1][0] << " " << t[1][1] << ", " << t[2][0]
                              << " " << t[2][1];
        ++near;
      } else if (standing.clear) {
        EXPECT_FALSE(mayLight);
        ++clear;
      }
    };
    // Offsets of the bounds from a centre: on the reach and a float either
    // side of it, before the centre and past it, and a little farther.
    const auto on = static_cast<float>(reach);
    const float offsets[] = {-0.5f,
                             -0.25f - c.clearance,
                             std::nextafter(-0.25f - on, -1.0f),
                             -0.25f - on,
                             std::nextafter(-0.25f - on, 1.0f),
                             -on,
                             0.0f,
                             std::nextafter(on, 0.0f),
                             on,
                             std::nextafter(on, 1.0f),
                             c.clearance,
                             0.3f};
    const float columns[] = {-1, 0, 1, 4, 9, 16, 17};
    const float rows[] = {-1, 0, 5, 10, 11};
    for (const float column : columns) {
      for (const float row : rows) {
        const float cx = static_cast<float>(viewport[0]) + column + 0.5f;
        const float cy = static_cast<float>(viewport[1]) + row + 0.5f;
        for (const float left : offsets)
          for (const float below : offsets) {
            // Right triangles over bounds from (cx + left, cy + below) to a
            // quarter of a pixel on, the right angle in each corner, wound
            // both ways.
            const float x0 = cx + left, y0 = cy + below, x1 = x0 + 0.25f, y1 = y0 + 0.25f;
            const float corners[][3][2] = {{{x0, y0}, {x1, y0}, {x0, y1}}, {{x1, y1}, {x0, y1}, {x1, y0}},
                                           {{x0, y1}, {x1, y1}, {x0, y0}}, {{x1, y0}, {x0, y0}, {x1, y1}},
                                           {{x0, y0}, {x0, y1}, {x1, y0}}, {{x1, y1}, {x1, y0}, {x0, y1}}};
            for (const auto& t : corners) check(t);
          }
      }
    }
    // Triangles from a fiftieth of a pixel to a pixel and a half across, at
    // any place in and around the viewport, each corner first in turn.
    uint64_t state = 2024;
    const auto uniform = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<float>(static_cast<uint32_t>(state >> 40)) / 16777216.0f;
    };
    for (int i = 0; i < 5000; ++i) {
      const float size = std::ldexp(1.5f, -(i % 7));
      const float x = static_cast<float>(viewport[0]) - 2.0f + 21.0f * uniform();
      const float y = static_cast<float>(viewport[1]) - 2.0f + 15.0f * uniform();
      float t[3][2];
      for (auto& corner : t) {
        corner[0] = x + size * uniform();
        corner[1] = y + size * uniform();
      }
      for (int turn = 0; turn < 3; ++turn) {
        const float turned[3][2] = {{t[turn][0], t[turn][1]},
                                    {t[(turn + 1) % 3][0], t[(turn + 1) % 3][1]},
                                    {t[(turn + 2) % 3][0], t[(turn + 2) % 3][1]}};
        check(turned);
      }
    }
    EXPECT_GT(near, 1000u);
    EXPECT_GT(clear, 1000u);
    EXPECT_GT(unbounded, 1000u);
  }
  // Far outside the viewport, but a corner the mapping gave up on: kept.
  const int32_t viewport[4] = {3, -2, 17, 11};
  const PixelCentreSieve sieve(kIdentity, viewport);
  const __m128 outside = _mm_setr_ps(-500.0f, -500.0f, -499.0f, -500.0f);
  EXPECT_FALSE(sieve.TriangleMayLight(outside, _mm_setr_ps(-500.0f, -499.0f, -500.0f, -499.0f)));
  EXPECT_TRUE(sieve.TriangleMayLight(outside, _mm_set1_ps(kFar)));
  EXPECT_TRUE(sieve.TriangleMayLight(_mm_setr_ps(kFar, kFar, -499.0f, -500.0f), _mm_setr_ps(-500, -499, -500, -499)));
}

// Triangles of every size about the viewport, some with a corner the
// mapping gave up on: each one's answer is the same in a group of four as
// alone, in every lane.
TEST(PixelCentreSieveTest, TrianglesMayLightAnswersEachLaneAsIfAlone) {
  const int32_t viewport[4] = {-3, 2, 40, 30};
  const PixelCentreSieve sieve(kIdentity, viewport);
  constexpr size_t kLanes = PixelCentreSieve::kTriangleLanes;
  Numbers numbers;
  std::vector<std::array<float, 6>> triangles;
  for (int i = 0; i < 4000; ++i) {
    const float x = -6.0f + 48.0f * std::fabs(numbers.Next()) / 8192.0f;
    const float y = 46.0f * std::fabs(numbers.Next()) / 8192.0f;
    const float size = std::ldexp(1.0f, i % 7 - 4);
    std::array<float, 6> corners;
    for (size_t k = 0; k < corners.size(); k += 2) {
      corners[k] = x + size * numbers.Next() / 4096.0f;
      corners[k + 1] = y + size * numbers.Next() / 4096.0f;
    }
    if (i % 17 == 0) corners[2 * (i % 3)] = corners[2 * (i % 3) + 1] = kFar;
    triangles.push_back(corners);
  }
  std::vector<int> alone(triangles.size());
  size_t lit = 0;
  for (size_t i = 0; i < triangles.size(); ++i) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      __m128 corners[6];
      for (size_t k = 0; k < 6; ++k) {
        float values[kLanes] = {};
        values[lane] = triangles[i][k];
        corners[k] = _mm_loadu_ps(values);
      }
      const int answer = sieve.TrianglesMayLight(corners) >> lane & 1;
      if (lane == 0) alone[i] = answer;
      EXPECT_EQ(answer, alone[i]) << i << " in lane " << lane;
    }
    lit += static_cast<size_t>(alone[i]);
  }
  EXPECT_GT(lit, 200u);
  EXPECT_LT(lit, triangles.size() - 200);
  for (size_t first = 0; first + kLanes <= triangles.size(); first += kLanes) {
    __m128 corners[6];
    for (size_t k = 0; k < 6; ++k)
      corners[k] = _mm_setr_ps(triangles[first][k], triangles[first + 1][k], triangles[first + 2][k],
                               triangles[first + 3][k]);
    const int answers = sieve.TrianglesMayLight(corners);
    for (size_t lane = 0; lane < kLanes; ++lane) EXPECT_EQ(answers >> lane & 1, alone[first + lane]) << first + lane;
  }
}

// Quads of known answers, each alone in a group: a short edge across a row
// of centres lights one, one between rows none, one whose side passes a
// centre by more than the quad's margin none, and one that passes it by
// less than the driver's snapping may move a corner one; an edge too short to have a
// direction, one with an end the mapping gave up on and one whose bounds
// hold many centres are sent whole.
TEST(PixelCentreSieveTest, QuadTrianglesAnswersEachQuad) {
  const int32_t viewport[4] = {0, 0, 16, 16};
  const PixelCentreSieve sieve(kIdentity, viewport);
  enum Sent { kNone, kOne, kWhole };
  struct Case {
    const char* name;
    std::array<float, 4> ends;
    bool mapped;
    float halfWidth;
    Sent sent;
    bool exactWidth = true;
  };
  const Case cases[] = {
      {"across a row of centres, off the diagonal", {2.3f, 3.5f, 2.9f, 3.5f}, true, 0.5f, kOne},
      {"between rows", {2.6f, 3.1f, 2.9f, 3.1f}, true, 0.25f, kNone},
      {"a centre a fiftieth of a pixel past its side", {2.3f, 3.23f, 2.9f, 3.23f}, true, 0.25f, kNone},
      {"the same, of a bounded width", {2.3f, 3.23f, 2.9f, 3.23f}, true, 0.25f, kOne, false},
      {"a centre within the driver's snapping of its side", {2.3f, 3.248f, 2.9f, 3.248f}, true, 0.25f, kOne},
      {"outside the viewport", {-3.0f, 3.5f, -2.5f, 3.5f}, true, 0.5f, kNone},
      {"too short", {2.5f, 3.5f, 2.5f, 3.5f}, true, 0.5f, kWhole},
      {"an end given up on", {kFar, kFar, 2.5f, 3.5f}, false, 0.5f, kWhole},
      {"many centres", {1.0f, 1.0f, 12.0f, 12.0f}, true, 1.0f, kWhole},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const __m128 ends[PixelCentreSieve::kQuadLanes] = {_mm_loadu_ps(c.ends.data()), _mm_setzero_ps(),
                                                       _mm_setzero_ps(), _mm_setzero_ps()};
    int answers[PixelCentreSieve::kQuadLanes] = {};
    sieve.QuadTriangles(ends, c.mapped ? 1 : 0, c.halfWidth, false, c.exactWidth, answers);
    const Sent sent = answers[0] == 0                            ? kNone
                      : answers[0] == PixelCentreSieve::kWholeQuad ? kWhole
                                                                   : kOne;
    EXPECT_EQ(sent, c.sent) << answers[0];
    for (size_t lane = 1; lane < PixelCentreSieve::kQuadLanes; ++lane)
      EXPECT_EQ(answers[lane], PixelCentreSieve::kWholeQuad);
  }
}

// Edges of every length and slant, some unmapped, some at the viewport's
// edges, thin and wide, slanted ones thinner or not, of exact and bounded
// widths: each quad's answer is the same in a group of four as alone, and
// in every lane.
TEST(PixelCentreSieveTest, QuadTrianglesAnswerEachLaneAsIfAlone) {
  const int32_t viewport[4] = {-3, 2, 40, 30};
  const PixelCentreSieve sieve(kIdentity, viewport);
  constexpr size_t kLanes = PixelCentreSieve::kQuadLanes;
  Numbers numbers;
  std::vector<std::array<float, 4>> ends;
  std::vector<int> mapped;
  for (int i = 0; i < 4000; ++i) {
    const float x = -6.0f + 48.0f * std::fabs(numbers.Next()) / 8192.0f;
    const float y = 46.0f * std::fabs(numbers.Next()) / 8192.0f;
    const float length = i % 5 == 0 ? 0.0f : std::ldexp(1.0f, i % 7 - 4);
    const float slant = numbers.Next();
    const float dx = i % 11 == 0 ? 0.0f : length * std::cos(slant);
    const float dy = i % 13 == 0 ? 0.0f : length * std::sin(slant);
    ends.push_back({std::round(x * 4) / 4, std::round(y * 4) / 4 + 0.5f, x + dx, y + dy});
    mapped.push_back(i % 17 == 0 ? 0 : 1);
  }
  for (const float halfWidth : {0.5f, 1.5f}) {
    for (const auto& [thinnerSlanted, exactWidth] :
         std::vector<std::pair<bool, bool>>{{false, true}, {true, true}, {false, false}}) {
      SCOPED_TRACE(::testing::Message() << "half width " << halfWidth << (thinnerSlanted ? " thinner slanted" : "")
                                        << (exactWidth ? "" : " bounded"));
      std::vector<int> alone(ends.size());
      size_t counts[PixelCentreSieve::kWholeQuad + 1] = {};
      for (size_t i = 0; i < ends.size(); ++i) {
        for (size_t lane = 0; lane < kLanes; ++lane) {
          __m128 group[kLanes] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
          group[lane] = _mm_loadu_ps(ends[i].data());
          int answers[kLanes] = {};
          sieve.QuadTriangles(group, mapped[i] << lane, halfWidth, thinnerSlanted, exactWidth, answers);
          if (lane == 0) alone[i] = answers[0];
          EXPECT_EQ(answers[lane], alone[i]) << i << " in lane " << lane;
        }
        ++counts[alone[i]];
      }
      for (const size_t count : counts) EXPECT_GT(count, 10u);
      for (size_t first = 0; first + kLanes <= ends.size(); first += kLanes) {
        __m128 group[kLanes];
        int bits = 0;
        for (size_t lane = 0; lane < kLanes; ++lane) {
          group[lane] = _mm_loadu_ps(ends[first + lane].data());
          bits |= mapped[first + lane] << lane;
        }
        int answers[kLanes] = {};
        sieve.QuadTriangles(group, bits, halfWidth, thinnerSlanted, exactWidth, answers);
        for (size_t lane = 0; lane < kLanes; ++lane) EXPECT_EQ(answers[lane], alone[first + lane]) << first + lane;
      }
    }
  }
}

}  // namespace
}  // namespace mirova::gl::pixelcentresievetest
