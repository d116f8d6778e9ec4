// The matrix state of a walk, against Eigen's products and inverses for a
// perspective and a parallel camera with instance transforms pushed in turn,
// and against the view definition's own projection to the screen.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/near_far_switch.h"
#include "model/scenes/view_definition.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using Matrix = Eigen::Matrix4d;

// Used both for the view's viewport and for the expected viewport matrix, which must agree.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Eigen matrices are column-major by default, so the sixteen doubles map directly, with the
// translation in elements 12 to 14.
Matrix ToEigen(const double* a) { return Eigen::Map<const Matrix>(a); }
Matrix ToEigen(const CMatrix4x4& m) { return ToEigen(m.a); }
Matrix ToEigen(const CTransform& t) {
  CMatrix4x4 m;
  t.GetColumnMajor(m.a);
  return ToEigen(m);
}

void ExpectNear(const Matrix& expected, const CMatrix4x4& actual, double tolerance = 1e-9) {
  const Matrix got = ToEigen(actual);
  // The tolerance grows with the largest expected entry but does not drop below its absolute
  // value: with a largest entry of 400, 1e-9 allows 4e-7. A tolerance of 0 demands exact equality.
  const double scale = std::max(1.0, expected.cwiseAbs().maxCoeff());
  EXPECT_LE((expected - got).cwiseAbs().maxCoeff(), tolerance * scale) << "expected\n" << expected << "\ngot\n" << got;
}

CViewDefinition MakeView(bool perspective) {
  CViewDefinition view;
  view.SetViewportSize(kWidth, kHeight);
  // The eye looks at the origin from a slanted direction, so no axis of the view lines up with a
  // model axis and swapped rows or signs show up in the products.
  view.SetCameraLookAt(CPoint3d(10, -20, 5), CPoint3d(0, 0, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(1, 500, true);
  if (!perspective) {
    view.SetPerspective(false);
    view.SetHeight(30);
  }
  return view;
}

// Instance placements pushed in turn: a turned and moved one, a scaled one,
// and a mirror.
std::vector<CTransform> Placements() {
  CTransform turned = CTransform::Rotation(CPoint3d(1, 2, 0), CVector3d(0, 0, 1), 0.6);
  turned = CTransform::Translation(CVector3d(3, -1, 2)) * turned;
  // The uneven scaling makes the product's inverse differ from that of a rigid motion, and the
  // mirror flips its handedness, so shortcuts that hold only for rotations would fail.
  return {turned, CTransform::Scaling(2, 0.5, 1.5), CTransform::Scaling(-1, 1, 1)};
}

Matrix Viewport() {
  Matrix v = Matrix::Identity();
  // Maps the clip range -1 to 1 onto pixels and depth: x = -1 gives -400 + 400 = 0, x = 1 gives
  // 800, and z runs from 0 to 1.
  v(0, 0) = kWidth / 2.0;
  v(1, 1) = kHeight / 2.0;
  v(2, 2) = 0.5;
  v(0, 3) = kWidth / 2.0;
  v(1, 3) = kHeight / 2.0;
  v(2, 3) = 0.5;
  return v;
}

class MatrixStateTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    view_ = MakeView(GetParam());
    // A fatal failure here keeps the test body from running on an uninitialised state.
    ASSERT_TRUE(state_.InitFromViewDefinition(view_));
    CMatrix4x4 viewMatrix;
    view_.GetViewMatrix(viewMatrix);
    projection_ = ToEigen(view_.GetProjection());
    base_ = ToEigen(viewMatrix);
  }
  // The setting is static and outlasts the fixture, so it is reset even when a test that turned it
  // on stops early.
  void TearDown() override { NearFarPlaneEstimator::SetUseAccurateNearFarPlanes(false); }

  CViewDefinition view_;
  MatrixState state_;
  Matrix projection_;
  Matrix base_;
};

TEST_P(MatrixStateTest, ProductsFollowEveryPushedTransform) {
  const std::vector<CPoint3d> points = {CPoint3d(0, 0, 0), CPoint3d(1.5, -2, 3), CPoint3d(-4, 1, 0.5)};
  Matrix top = Matrix::Identity();
  for (const CTransform& placement : Placements()) {
    state_.PushTransform(placement);
    // New placements multiply on the right, so the innermost one acts on a local point first, as
    // with nested instances.
    top = top * ToEigen(placement);
    SCOPED_TRACE(state_.GetTransformDepth());
    const Matrix modelView = base_ * top;
    ExpectNear(modelView, state_.GetModelView());
    // Inverting magnifies rounding errors, hence the looser tolerance.
    ExpectNear(modelView.inverse(), state_.GetInverseModelView(), 1e-8);
    ExpectNear(projection_ * modelView, state_.GetModelViewProjection());
    ExpectNear(Viewport() * projection_ * modelView, state_.GetWindowMatrix());

    for (const CPoint3d& p : points) {
      const Eigen::Vector4d local(p.x, p.y, p.z, 1.0);
      const Eigen::Vector4d model = top * local;
      const Eigen::Vector4d eye = modelView * local;
      const CPoint3d gotEye = state_.ModelToEyePoint(p);
      EXPECT_NEAR(gotEye.x, eye.x(), 1e-9);
      EXPECT_NEAR(gotEye.z, eye.z(), 1e-9);
      const CPoint3d back = state_.EyeToModelPoint(gotEye);
      EXPECT_NEAR(back.x, p.x, 1e-8);
      EXPECT_NEAR(back.y, p.y, 1e-8);
      EXPECT_NEAR(back.z, p.z, 1e-8);
      const CPoint3d placed = state_.LocalToModelPoint(p);
      // Compared with the placements alone: this conversion leaves the view matrix out, unlike
      // ModelToEyePoint.
      EXPECT_NEAR(placed.y, model.y(), 1e-9);

      // The window point is the view definition's screen point of the model
      // point, with y counted from the bottom.
      CPoint3d screen;
      ASSERT_TRUE(view_.WorldToScreen(CPoint3d(model.x(), model.y(), model.z()), screen));
      const CPoint3d window = state_.ModelToWindow(p);
      EXPECT_NEAR(window.x, screen.x, 1e-6);
      // Screen y counts down from the top edge, so a screen y of 100 is a window y of 500.
      EXPECT_NEAR(window.y, kHeight - screen.y, 1e-6);
      EXPECT_NEAR(window.z, screen.z, 1e-9);
    }

    // The eye and its axes, in the pushed frame.
    const Matrix inverse = modelView.inverse();
    // The inverse model-view takes eye coordinates to the pushed frame, so its last column is the
    // eye's position, column 1 its up axis and column 2 its z axis.
    const CPoint3d eye = state_.GetEyePosition();
    EXPECT_NEAR(eye.x, inverse(0, 3), 1e-8);
    EXPECT_NEAR(eye.z, inverse(2, 3), 1e-8);
    // The axes are compared with the raw columns, so under a scaled placement they are not of unit
    // length.
    const CVector3d z = state_.GetEyeZAxis();
    EXPECT_NEAR(z.y, inverse(1, 2), 1e-8);
    const CVector3d up = state_.GetEyeUpAxis();
    EXPECT_NEAR(up.x, inverse(0, 1), 1e-8);
  }
  // Out of every placement again, the eye stands where the view alone puts it.
  const size_t depth = state_.GetTransformDepth();
  // Three placements on top of the base entry are popped again. The eye was last read in the
  // innermost frame, so a stale cached position would show below.
  for (size_t i = 0; i < Placements().size(); ++i) state_.PopTransform();
  ASSERT_EQ(state_.GetTransformDepth(), depth - Placements().size());
  const Matrix inverse = base_.inverse();
  const CPoint3d eye = state_.GetEyePosition();
  EXPECT_NEAR(eye.x, inverse(0, 3), 1e-8);
  EXPECT_NEAR(eye.y, inverse(1, 3), 1e-8);
  EXPECT_NEAR(eye.z, inverse(2, 3), 1e-8);
}

TEST_P(MatrixStateTest, FrustumPlanesInBothForms) {
  state_.PushTransform(Placements()[0]);
  const Matrix modelView = base_ * ToEigen(Placements()[0]);
  const Matrix mvp = projection_ * modelView;
  // A point is inside when -w <= x <= w, that is w + x >= 0 and w - x >= 0, and likewise for y and
  // z. Each plane is therefore the fourth row plus or minus another row. As the rows include the
  // model-view, the planes are in the pushed frame; they are not normalised.
  const Eigen::RowVector4d expected[6] = {mvp.row(3) + mvp.row(0), mvp.row(3) - mvp.row(0),
                                          mvp.row(3) + mvp.row(1), mvp.row(3) - mvp.row(1),
                                          mvp.row(3) + mvp.row(2), mvp.row(3) - mvp.row(2)};
  NearFarPlaneEstimator::SetUseAccurateNearFarPlanes(false);
  state_.InvalidateCaches();
  const mirova::gl::Frustum& six = state_.GetFrustum();
  EXPECT_EQ(six.farPlaneAbsent, 0);
  for (int i = 0; i < 6; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(six.planes[i][c], expected[i](c), 1e-9) << i << "," << c;

  // With the accurate near and far planes the near plane gives the distance in
  // front of the eye, and there is no far plane.
  NearFarPlaneEstimator::SetUseAccurateNearFarPlanes(true);
  // The static switch changes how the frustum is built without touching this state, so the frustum
  // computed above has to be discarded by hand.
  state_.InvalidateCaches();
  const mirova::gl::Frustum& eyePlanes = state_.GetFrustum();
  EXPECT_EQ(eyePlanes.farPlaneAbsent, 1);
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(eyePlanes.planes[i][c], expected[i](c), 1e-9);
  for (int c = 0; c < 4; ++c) {
    // The eye looks along its negative z axis, so the negated third row of the model-view yields
    // the distance in front: a point at eye z = -12 gives 12. The unused sixth plane is all zeros.
    EXPECT_NEAR(eyePlanes.planes[4][c], -modelView(2, c), 1e-12);
    EXPECT_EQ(eyePlanes.planes[5][c], 0.0);
  }
  const Eigen::Vector4d p(1, 2, 3, 1);
  EXPECT_NEAR(Eigen::RowVector4d(eyePlanes.planes[4]).dot(p), -(modelView * p).z(), 1e-9);
}

TEST_P(MatrixStateTest, PixelSizeRowAndPixelSizes) {
  const std::vector<CPoint3d> points = {CPoint3d(0, 0, 0), CPoint3d(5, 5, -2), CPoint3d(-8, 3, 1)};
  // The row as the window matrix defines it.
  const Matrix window = Viewport() * projection_;
  const Matrix w = window * base_;
  // The first two rows tell how many pixels a model unit covers before the division by w, and the
  // longer one is taken. Dividing the w row by that length gives model units per pixel: at w = 1
  // and 20 pixels per unit, a pixel measures 0.05.
  const double length = std::sqrt(std::max(w.row(0).head<3>().squaredNorm(), w.row(1).head<3>().squaredNorm()));
  const Eigen::RowVector4d row = w.row(3) / length;
  const double* got = state_.GetPixelSizeRow();
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], row(c), 1e-12);

  state_.SetPixelScale(2.0);
  for (const CPoint3d& p : points) {
    const double size = state_.PixelsToModelSize(3, p);
    // Three pixels at a pixel scale of 2 count as six, which is also why the reference below asks
    // for 6.
    EXPECT_NEAR(size, row.dot(Eigen::Vector4d(p.x, p.y, p.z, 1.0)) * 6.0, 1e-9);
    // It measures what the view definition measures: exactly in a parallel
    // view, up to the slant of the frustum's sides in a perspective one.
    const double reference = view_.PixelsToModelLength(6, p);
    EXPECT_NEAR(size / reference, 1.0, GetParam() ? 0.1 : 1e-6);
  }
  if (GetParam()) {
    // This point is the eye position times -0.5, so it lies on the line of sight behind the origin
    // at 1.5 times the distance. Pixels cover more there in perspective, while in a parallel view
    // w is the same everywhere.
    EXPECT_GT(state_.PixelsToModelSize(1, CPoint3d(-5, 10, -2.5)), state_.PixelsToModelSize(1, CPoint3d(0, 0, 0)));
  } else {
    EXPECT_NEAR(state_.PixelsToModelSize(1, CPoint3d(-5, 10, -2.5)), state_.PixelsToModelSize(1, CPoint3d(0, 0, 0)),
                1e-12);
  }
}

TEST_P(MatrixStateTest, DepthFractionAndProjectionKind) {
  EXPECT_EQ(state_.IsPerspective(), GetParam());
  for (float distance : {1.0f, 3.5f, 250.0f, 500.0f})
    EXPECT_NEAR(state_.DepthFraction(distance), (distance - 1.0f) / 499.0f, 1e-5) << distance;
}

TEST_P(MatrixStateTest, PushThenPopRestoresTheProducts) {
  // Held by value, so that the push cannot change what the restored products are compared with.
  const CMatrix4x4 mv = state_.GetModelView();
  const CMatrix4x4 window = state_.GetWindowMatrix();
  const double row = state_.GetPixelSizeRow()[3];
  state_.PushTransform(Placements()[1]);
  // Shows that the push really changed the product; otherwise the exact comparisons after the pop
  // would prove nothing.
  EXPECT_NE(state_.GetWindowMatrix().a[0], window.a[0]);
  state_.PopTransform();
  ExpectNear(ToEigen(mv), state_.GetModelView(), 0.0);
  ExpectNear(ToEigen(window), state_.GetWindowMatrix(), 0.0);
  EXPECT_EQ(state_.GetPixelSizeRow()[3], row);
  EXPECT_EQ(state_.GetTransformDepth(), 1u);
}

TEST_P(MatrixStateTest, ASingularModelViewInvertsToTheIdentity) {
  // Scaling by zero leaves no inverse, and the identity stands in for the infinities a division by
  // the zero determinant would give.
  state_.PushTransform(CTransform::Scaling(0, 0, 0));
  ExpectNear(Matrix::Identity(), state_.GetInverseModelView(), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Projections, MatrixStateTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Perspective" : "Parallel"; });

TEST(MatrixState, FreshStateAndViewportChecks) {
  MatrixState state;
  ExpectNear(Matrix::Identity(), state.GetModelViewProjection(), 0.0);
  // A zero width is refused, yet the height passed with it is kept, so a false result does not
  // mean an unchanged state.
  EXPECT_FALSE(state.SetViewport(CMatrix4x4(), CMatrix4x4(), 0, 10));
  EXPECT_EQ(state.GetViewportHeight(), 10);  // stored anyway
  EXPECT_TRUE(state.SetViewport(CMatrix4x4(), CMatrix4x4(), 4, 2));
  // The window of the identity maps the clip cube onto the pixels.
  const CPoint3d corner = state.ModelToWindow(CPoint3d(1, 1, 1));
  EXPECT_DOUBLE_EQ(corner.x, 4);
  EXPECT_DOUBLE_EQ(corner.y, 2);
  EXPECT_DOUBLE_EQ(corner.z, 1);
}

TEST(MatrixState, HomogeneousDivisionByAVanishingW) {
  MatrixState state;
  CMatrix4x4 flat;
  flat.a[15] = 0.0;  // w = 0 for every point
  state.SetViewport(flat, CMatrix4x4(), 2, 2);
  // The zero w is replaced by 1e-10, and the division precedes the viewport step: 1 * 1 + 1 = 2.
  // Applying the window matrix first would multiply the offset by w = 0 and give 1.
  const CPoint3d window = state.ModelToWindow(CPoint3d(1e-10, 0, 0));
  // x / 1e-10 = 1, then half the width and its offset.
  EXPECT_NEAR(window.x, 2.0, 1e-9);
}

// Answers a viewport and the two matrices.
class MatrixHelper : public mirova::testing::NullDrawingHelper {
 public:
  void GetViewport(int* x, int* y, int* width, int* height) const override {
    *x = 5;
    *y = 7;
    *width = 320;
    *height = 200;
  }
  void GetMatrix(uint32_t mode, double out[16]) const override {
    // Mode 5889 selects the projection and every other mode the model-view. Both are copied out in
    // the column-major order they are stored in.
    const CMatrix4x4& m = mode == 5889 ? projection : modelView;
    std::copy(m.a, m.a + 16, out);
  }
  CMatrix4x4 projection = CMatrix4x4::Frustum(-1, 1, -0.5, 0.5, 1, 100);
  CMatrix4x4 modelView = CMatrix4x4::Translation(0, 0, -10);
};

TEST(MatrixState, InitFromDrawingHelper) {
  MatrixHelper helper;
  // The expected product comes from the helper's own matrices, projection on the left, so swapped
  // modes or a swapped order would be noticed.
  const CMatrix4x4 projection = helper.projection;
  const CMatrix4x4 modelView = helper.modelView;
  MatrixState state;
  ASSERT_TRUE(state.InitFromDrawingHelper(helper));
  EXPECT_EQ(state.GetViewportWidth(), 320);
  ExpectNear(ToEigen(projection) * ToEigen(modelView), state.GetModelViewProjection());
  // The kind of projection has to be recognised from the matrix itself, as the helper hands over
  // no camera.
  EXPECT_TRUE(state.IsPerspective());
}

}  // namespace
}  // namespace vellomar::graphics
