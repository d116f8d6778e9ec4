// Boxes culled by frustums of perspective, orthographic and infinite-far
// matrices, against numpy classifying each box from its eight corners.
#include "common/gl/frustum.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// Each line: kind (0 finite, 1 infinite far), the projection times
// model-view and the model-view (16 doubles each, column-major), the box
// (xmin xmax ymin ymax zmin zmax) and the class: 1 every corner inside every
// plane, -1 every corner outside one plane, else 0.
constexpr const char* kScript = R"(
import numpy as np
rng = np.random.default_rng(106)

def frustum(l, r, b, t, n, f):
    return np.array([[2*n/(r-l), 0, (r+l)/(r-l), 0], [0, 2*n/(t-b), (t+b)/(t-b), 0],
                     [0, 0, -(f+n)/(f-n), -2*f*n/(f-n)], [0, 0, -1, 0]])

def ortho(l, r, b, t, n, f):
    return np.array([[2/(r-l), 0, 0, -(r+l)/(r-l)], [0, 2/(t-b), 0, -(t+b)/(t-b)],
                     [0, 0, -2/(f-n), -(f+n)/(f-n)], [0, 0, 0, 1]])

def infinite(l, r, b, t, n):
    return np.array([[2*n/(r-l), 0, (r+l)/(r-l), 0], [0, 2*n/(t-b), (t+b)/(t-b), 0],
                     [0, 0, -1, -2*n], [0, 0, -1, 0]])

def modelview():
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    if np.linalg.det(q) < 0:
        q[:, 0] = -q[:, 0]
    m = np.eye(4)
    m[:3, :3] = q
    m[:3, 3] = [rng.uniform(-3, 3), rng.uniform(-3, 3), -30]
    return m

def flat(m):
    return ' '.join(repr(float(v)) for v in m.flatten(order='F'))

for case in range(300):
    kind = case % 3
    l, b = rng.uniform(-2, -0.2, 2)
    r, t = rng.uniform(0.2, 2, 2)
    n = rng.uniform(0.5, 2)
    if kind == 0:
        p = frustum(l, r, b, t, n, rng.uniform(30, 60))
    elif kind == 1:
        p = ortho(l * 15, r * 15, b * 15, t * 15, n, rng.uniform(30, 60))
    else:
        p = infinite(l, r, b, t, n)
    mv = modelview()
    pm = p @ mv
    c = rng.uniform(-30, 30, 3)
    h = rng.uniform(0.1, 8, 3)
    lo, hi = c - h, c + h
    corners = np.array([[x, y, z, 1] for x in (lo[0], hi[0]) for y in (lo[1], hi[1]) for z in (lo[2], hi[2])]).T
    clip = pm @ corners
    x, y, z, w = clip
    values = [w + x, w - x, w + y, w - y]
    if kind == 2:
        values.append(-(mv @ corners)[2])
    else:
        values += [w + z, w - z]
    values = np.array(values)
    if (values < 0).all(axis=1).any():
        expected = -1
    elif (values > 0).all():
        expected = 1
    else:
        expected = 0
    box = [lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]]
    print(1 if kind == 2 else 0, flat(pm), flat(mv), ' '.join(repr(float(v)) for v in box), expected)
)";

TEST(FrustumTest, ClassifiesBoxesAsTheirCornersSay) {
  const auto output = mirova::testing::RunPython(kScript);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  int seen[3] = {0, 0, 0};
  int cases = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    int infiniteFar = 0;
    double m[16], m2[16];
    geometry::CBoundingBox3d box;
    int expected = 0;
    in >> infiniteFar;
    for (double& v : m) in >> v;
    for (double& v : m2) in >> v;
    in >> box.xmin >> box.xmax >> box.ymin >> box.ymax >> box.zmin >> box.zmax >> expected;
    ASSERT_FALSE(in.fail()) << line;
    Frustum frustum;
    if (infiniteFar != 0) {
      frustum.SetFromMatrixInfiniteFar(m, m2);
      EXPECT_EQ(frustum.farPlaneAbsent, 1);
    } else {
      frustum.SetFromMatrix(m);
      EXPECT_EQ(frustum.farPlaneAbsent, 0);
    }
    EXPECT_EQ(frustum.ClassifyBox(box), expected) << line;
    ++seen[expected + 1];
    ++cases;
  }
  EXPECT_EQ(cases, 300);
  // Every answer is exercised.
  for (int count : seen) EXPECT_GE(count, 20);
}

// glFrustum(-1, 1, -1, 1, 1, far) and its infinite-far form, column-major.
void Perspective(double far, bool infiniteFar, double* m) {
  const double values[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(far + 1) / (far - 1), -1, 0, 0, -2 * far / (far - 1), 0};
  for (int i = 0; i < 16; ++i) m[i] = values[i];
  if (infiniteFar) {
    m[10] = -1;
    m[14] = -2;
  }
}

TEST(FrustumTest, InfiniteFarKeepsDistantBoxesAndSkipsTheFarPlane) {
  constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const geometry::CBoundingBox3d distant(-1, 1, -1, 1, -1e6 - 1, -1e6 + 1);
  double m[16];
  Frustum frustum;
  Perspective(100, false, m);
  frustum.SetFromMatrix(m);
  EXPECT_EQ(frustum.ClassifyBox(distant), -1);

  Perspective(100, true, m);
  frustum.SetFromMatrixInfiniteFar(m, kIdentity);
  EXPECT_EQ(frustum.ClassifyBox(distant), 1);
  for (double v : frustum.planes[Frustum::kFar]) EXPECT_EQ(v, 0.0);
  // The near plane is the eye's z = 0 plane: boxes behind the eye are out.
  EXPECT_EQ(frustum.ClassifyBox({-1, 1, -1, 1, 1, 2}), -1);
  // Side planes only: the rest stays as it was.
  Frustum sides = frustum;
  sides.SetSidePlanes(kIdentity);
  EXPECT_EQ(sides.farPlaneAbsent, 1);
  EXPECT_EQ(sides.planes[Frustum::kNear][2], frustum.planes[Frustum::kNear][2]);
  EXPECT_EQ(sides.planes[Frustum::kLeft][0], 1.0);
  EXPECT_EQ(sides.planes[Frustum::kLeft][3], 1.0);
}

TEST(FrustumTest, TouchingAPlaneIsAcross) {
  constexpr double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Frustum frustum;
  frustum.SetFromMatrix(kIdentity);  // the cube from -1 to 1
  struct Case {
    geometry::CBoundingBox3d box;
    int expected;
  };
  const Case cases[] = {
      {{-0.5, 0.5, -0.5, 0.5, -0.5, 0.5}, 1},
      {{0.5, 1.0, -0.5, 0.5, -0.5, 0.5}, 0},   // touches the right plane
      {{-0.5, 0.5, -1.0, -0.5, -0.5, 0.5}, 0}, // touches the bottom plane
      {{0.5, 1.5, -0.5, 0.5, -0.5, 0.5}, 0},
      {{1.5, 2.0, -0.5, 0.5, -0.5, 0.5}, -1},
      {{-0.5, 0.5, -0.5, 0.5, 1.5, 2.0}, -1},  // beyond the far plane
  };
  for (const Case& c : cases) EXPECT_EQ(frustum.ClassifyBox(c.box), c.expected) << c.box.xmin << " " << c.box.ymin;
}

}  // namespace
}  // namespace mirova::gl
