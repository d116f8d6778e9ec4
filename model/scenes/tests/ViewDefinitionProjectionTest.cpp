// The view definition's matrices and screen conversions against independent
// counterparts: numpy's glFrustum and glOrtho matrices and GLU's gluProject
// and gluUnProject (pure functions, no GL context), for random definitions.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/scenes/view_definition.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Reads one record per sample: five scalars (own-bounds flag, perspective flag, field of view,
// height, aspect), eye, target, up, six bounds, viewport, the 16 projection elements, then a point
// count and the points. It answers with the projection difference on one line, then six numbers
// per point: GLU's window position and the point unprojected from it. Tokens are taken purely by
// position, so any change to this order must be made in the test's writing and reading loops too.
const char* const kCounterpart = R"(
import ctypes, sys
import numpy as np

glu = ctypes.CDLL('libGLU.so.1')
D, P = ctypes.c_double, ctypes.POINTER
for function in (glu.gluProject, glu.gluUnProject):
    function.argtypes = [D, D, D, P(D), P(D), P(ctypes.c_int), P(D), P(D), P(D)]
    function.restype = ctypes.c_int

def frustum(l, r, b, t, n, f):  # glFrustum
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0], [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(f + n) / (f - n), -2 * f * n / (f - n)], [0, 0, -1, 0]])

def ortho(l, r, b, t, n, f):  # glOrtho
    return np.array([[2 / (r - l), 0, 0, -(r + l) / (r - l)], [0, 2 / (t - b), 0, -(t + b) / (t - b)],
                     [0, 0, -2 / (f - n), -(f + n) / (f - n)], [0, 0, 0, 1]])

def look_at(eye, target, up):  # gluLookAt
    f = (target - eye) / np.linalg.norm(target - eye)
    s = np.cross(f, up)
    s /= np.linalg.norm(s)
    u = np.cross(s, f)
    rotation = np.identity(4)
    rotation[0, :3], rotation[1, :3], rotation[2, :3] = s, u, -f
    translation = np.identity(4)
    translation[:3, 3] = -eye
    return rotation @ translation

def column_major(m):
    return (D * 16)(*m.T.flatten())

tokens = sys.stdin.read().split()
position = 0
def take(n=1):
    global position
    values = [float(v) for v in tokens[position:position + n]]
    position += n
    return values

out = []
while position < len(tokens):
    own_bounds, perspective, fov, height, aspect = take(5)
    eye, target, up = np.array(take(3)), np.array(take(3)), np.array(take(3))
    l, r, b, t, n, f = take(6)
    viewport = [int(v) for v in take(4)]
    ours = np.array(take(16)).reshape(4, 4).T
    if own_bounds:  # the plain views: bounds from the field of view or the height
        t = n * np.tan(np.radians(fov) / 2) if perspective else height / 2
        b, r = -t, t * aspect
        l = -r
    projection = frustum(l, r, b, t, n, f) if perspective else ortho(l, r, b, t, n, f)
    out.append('%.17g' % (np.abs(projection - ours).max() / np.abs(projection).max()))
    model, proj, view = column_major(look_at(eye, target, up)), column_major(projection), (ctypes.c_int * 4)(*viewport)
    for _ in range(int(take()[0])):
        point = take(3)
        x, y, z = D(), D(), D()
        assert glu.gluProject(*point, model, proj, view, ctypes.byref(x), ctypes.byref(y), ctypes.byref(z))
        back = [D(), D(), D()]
        assert glu.gluUnProject(x.value, y.value, z.value, model, proj, view, *(ctypes.byref(v) for v in back))
        out.append('%.17g %.17g %.17g %.17g %.17g %.17g' % (x.value, y.value, z.value, *(v.value for v in back)))
print('\n'.join(out))
)";

// For the first two kinds the script works out the side bounds itself. The other three use the
// bounds reported by GetFrustum, so there only the matrix built from them is checked
// independently. kKindCount must stay last, as the test cycles through the kinds with it.
enum Kind { kPerspective, kParallel, kPanned, kExplicit, kPannedParallel, kKindCount };

// The view is kept with its points because the test goes through the samples twice, once to write
// the script's input and once to compare the answers.
struct ViewDefinitionProjectionSample {
  Kind kind;
  CViewDefinition view;
  std::vector<CPoint3d> points;
};

// The standard leaves the distribution's algorithm to the library, so one seed can give different
// samples on different platforms.
double Uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}

CPoint3d RandomPoint(std::mt19937& random, double extent) {
  return {Uniform(random, -extent, extent), Uniform(random, -extent, extent), Uniform(random, -extent, extent)};
}

// Builds a random view of the given kind and seven points that lie in front of its camera.
ViewDefinitionProjectionSample MakeSample(std::mt19937& random, Kind kind) {
  ViewDefinitionProjectionSample sample{kind, CViewDefinition(), {}};
  CViewDefinition& view = sample.view;
  const CPoint3d eye = RandomPoint(random, 50);
  const CUnitVector3d direction(RandomPoint(random, 1) - CPoint3d());
  const double distance = Uniform(random, 20, 100);
  // The target is at least 20 from the eye, which leaves room for the sample points around it.
  view.SetCameraLookAt(eye, eye + direction * distance, CUnitVector3d(RandomPoint(random, 1) - CPoint3d()));
  view.SetViewport(static_cast<int>(Uniform(random, 0, 50)), static_cast<int>(Uniform(random, 0, 50)),
                   static_cast<int>(Uniform(random, 200, 1200)), static_cast<int>(Uniform(random, 150, 900)));
  view.SetNearFar(Uniform(random, 0.5, 5), Uniform(random, 300, 2000), true);
  view.SetFOV(Uniform(random, 10, 90));
  if (kind == kParallel || kind == kPannedParallel) {
    view.SetPerspective(false);
    view.SetHeight(Uniform(random, 1, 100));
  }
  if (kind == kPanned || kind == kPannedParallel) {
    view.SetImagePanZoom(true, Uniform(random, 0.5, 2), Uniform(random, -0.5, 0.5), Uniform(random, -0.5, 0.5));
  }
  if (kind == kExplicit) {
    // Scaling by the near distance keeps each side between about 11 and 45 degrees off the axis
    // whatever near was drawn, so near and far must be set first. The four sides are drawn
    // separately, which makes the frustum off-centre, and their opposite signs keep its width and
    // height above zero.
    const double n = view.GetNearPlane();
    view.SetExplicitFrustum(true, -n * Uniform(random, 0.2, 1), n * Uniform(random, 0.2, 1),
                            -n * Uniform(random, 0.2, 1), n * Uniform(random, 0.2, 1));
  }
  const CCamera& camera = view.GetCamera();
  // Each point is at most 5 * sqrt(3), about 8.7, from the target. Its depth is therefore between
  // about 11.3 and 108.7, inside the near limit of at most 5 and the far limit of at least 300.
  for (int i = 0; i < 6; ++i) {
    sample.points.push_back(camera.Target + (RandomPoint(random, 5) - CPoint3d()));
  }
  sample.points.push_back(camera.Target);
  return sample;
}

TEST(ViewDefinitionProjection, AgreesWithGluAndNumpy) {
  std::mt19937 random(20260313);
  std::vector<ViewDefinitionProjectionSample> samples;
  // Forty samples over five kinds give eight of each.
  for (int i = 0; i < 40; ++i) {
    samples.push_back(MakeSample(random, static_cast<Kind>(i % kKindCount)));
  }
  std::ostringstream input;
  // Seventeen significant digits carry a double through text unchanged, which the 1e-12 comparison
  // below needs.
  input.precision(17);
  for (const ViewDefinitionProjectionSample& sample : samples) {
    const CViewDefinition& view = sample.view;
    const CCamera& camera = view.GetCamera();
    double l, r, b, t, n, f;
    view.GetFrustum(l, r, b, t, n, f);
    // With this flag set the script overwrites the left, right, bottom and top sent below, but
    // still uses near and far.
    const bool ownBounds = sample.kind == kPerspective || sample.kind == kParallel;
    input << ownBounds << ' ' << camera.Perspective << ' ' << camera.FOV << ' ' << camera.Height << ' '
          << view.GetAspect() << '\n';
    for (const CPoint3d& p : {camera.Eye, camera.Target}) {
      input << p.x << ' ' << p.y << ' ' << p.z << ' ';
    }
    input << camera.Up.x << ' ' << camera.Up.y << ' ' << camera.Up.z << '\n';
    input << l << ' ' << r << ' ' << b << ' ' << t << ' ' << n << ' ' << f << '\n';
    input << view.GetViewportX() << ' ' << view.GetViewportY() << ' ' << view.GetViewportWidth() << ' '
          << view.GetViewportHeight() << '\n';
    // The elements go out column by column; the script reshapes and transposes them before
    // comparing.
    for (double v : view.GetProjection().a) {
      input << v << ' ';
    }
    input << '\n' << sample.points.size() << '\n';
    for (const CPoint3d& p : sample.points) {
      input << p.x << ' ' << p.y << ' ' << p.z << '\n';
    }
  }
  const auto output = mirova::testing::RunPython(kCounterpart, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  for (const ViewDefinitionProjectionSample& sample : samples) {
    SCOPED_TRACE(sample.kind);
    const CViewDefinition& view = sample.view;
    double projectionDifference = 1;
    ASSERT_TRUE(results >> projectionDifference);
    // The difference is relative to the largest element of the expected matrix.
    EXPECT_LT(projectionDifference, 1e-12);
    // GLU's y includes the viewport's y offset while this height does not: with offset 20 and
    // height 300, the bottom edge has gy 20 and screen y 280.
    const double height = view.GetViewportHeight();
    for (const CPoint3d& p : sample.points) {
      double gx, gy, gz, ux, uy, uz;
      ASSERT_TRUE(results >> gx >> gy >> gz >> ux >> uy >> uz);
      CPoint3d screen;
      EXPECT_TRUE(view.WorldToScreen(p, screen));
      EXPECT_NEAR(screen.x, gx, 1e-7);
      EXPECT_NEAR(screen.y, height - gy, 1e-7);  // window y runs down from the viewport's top
      EXPECT_NEAR(screen.z, gz, 1e-9);
      CPoint3d model;
      // Starting from GLU's window position rather than our own keeps an error in WorldToScreen
      // from cancelling out here.
      EXPECT_TRUE(view.ScreenToModel(CPoint3d(gx, height - gy, gz), model));
      // The tolerance grows with the coordinates: a point at (100, 50, 20) is allowed 1.71e-5.
      const double scale = 1e-7 * (1 + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
      EXPECT_NEAR(model.x, ux, scale);
      EXPECT_NEAR(model.y, uy, scale);
      EXPECT_NEAR(model.z, uz, scale);
      EXPECT_NEAR(model.x, p.x, scale);
      EXPECT_NEAR(model.y, p.y, scale);
      EXPECT_NEAR(model.z, p.z, scale);
    }
  }
}

// A matrix set directly replaces the projection without changing the camera's own settings, so
// Update brings back the projection those settings describe.
TEST(ViewDefinitionProjection, DirectMatricesHoldUntilTheNextUpdate) {
  CViewDefinition view;
  view.SetViewportSize(400, 300);
  view.SetPerspectiveMatrix(-1, 2, -0.5, 1.5, 0.5, 80);
  const CMatrix4x4 frustum = CMatrix4x4::Frustum(-1, 2, -0.5, 1.5, 0.5, 80);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(view.GetProjection().a[i], frustum.a[i]) << i;
  }
  EXPECT_TRUE(view.IsProjectionChanged());
  // The view-projection follows the direct matrix.
  CMatrix4x4 viewMatrix, expected;
  view.GetViewMatrix(viewMatrix);
  // Multiply writes the product into its first argument.
  frustum.Multiply(expected, viewMatrix);
  for (int i = 0; i < 16; ++i) {
    EXPECT_DOUBLE_EQ(view.GetViewProjectionMatrix().a[i], expected.a[i]) << i;
  }
  view.SetOrthoMatrix(-3, 3, -2, 2, 1, 9);
  EXPECT_EQ(view.GetProjection().a[15], 1.0);
  EXPECT_EQ(view.GetProjection().a[12], 0.0);
  // Depth scale is -2 / (far - near), here -2 / (9 - 1). Element 12 above is zero because -3 and 3
  // are symmetric.
  EXPECT_DOUBLE_EQ(view.GetProjection().a[10], -0.25);
  view.Update();
  EXPECT_EQ(view.GetProjection().a[11], -1.0);  // a perspective frustum again
}

}  // namespace
