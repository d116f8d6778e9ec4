/*
 * Checks the stacks of CDrawingBase: transforms, the eye and view direction taken into each frame,
 * filters and section planes. Pushing a transform also adds a level to the eye stacks, to a filter
 * stack that is not empty and to every section plane already pushed, and popping takes those
 * levels away again. Matrix results are compared with numpy, filters by sampling points, ownership
 * by counting live objects, and the depths by a long random run against simple counters.
 */
#include "viewer/view/drawing_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/transform.h"
#include "model/styles/geom_filter.h"
#include "model/styles/section_plane.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CGeomFilterAbovePlane;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::geometry::IGeomFilter;

// Scales first, then rotates about the origin, then shifts, since the rightmost factor acts first
// on a point. The axis may have any length but zero, because it is divided by its length.
CTransform Placement(double angle, const CVector3d& axis, double sx, double sy, double sz, const CVector3d& shift) {
  const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  return CTransform::Translation(shift) * CTransform::Rotation(CPoint3d(), axis / length, angle) *
         CTransform::Scaling(sx, sy, sz);
}

// The script reads these sixteen numbers row by row and then transposes, which undoes the
// column-major order. Precision is left to the caller's stream.
void Write(std::ostream& out, const CTransform& t) {
  double a[16];
  t.GetColumnMajor(a);
  for (double value : a) out << value << ' ';
  out << '\n';
}

// Reads the next twelve numbers from the stream, so calls must follow the order in which the
// script prints.
void ExpectMatrix(const CTransform& actual, std::istream& expected, const char* what) {
  double a[16];
  actual.GetColumnMajor(a);
  // Indices 3, 7, 11 and 15 are the bottom row of a column-major matrix; the script leaves that
  // row out as well.
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
    double value = 0;
    // A fatal assertion in a helper leaves only the helper, so the calling test carries on.
    ASSERT_TRUE(expected >> value) << what;
    EXPECT_NEAR(a[i], value, 1e-9) << what << " entry " << i;
  }
}

void ExpectTriple(double x, double y, double z, std::istream& expected, const char* what) {
  double e[3] = {};
  ASSERT_TRUE(expected >> e[0] >> e[1] >> e[2]) << what;
  EXPECT_NEAR(x, e[0], 1e-9) << what;
  EXPECT_NEAR(y, e[1], 1e-9) << what;
  EXPECT_NEAR(z, e[2], 1e-9) << what;
}

// numpy: the cumulative products of two placements, their inverses, and the
// world eye and view direction taken into each frame.
const char* kStacksScript = R"(
import sys, numpy as np
v = [float(x) for x in sys.stdin.read().split()]
a = np.array(v[0:16]).reshape(4, 4).T
b = np.array(v[16:32]).reshape(4, 4).T
eye = np.array(v[32:35] + [1.0])
direction = np.array(v[35:38] + [0.0])
def matrix(m):
    print(' '.join(repr(float(m[r, c])) for c in range(4) for r in range(3)))
for top in (a, a @ b):
    inverse = np.linalg.inv(top)
    matrix(top)
    matrix(inverse)
    print(' '.join(repr(float(x)) for x in (inverse @ eye)[:3]))
    print(' '.join(repr(float(x)) for x in (inverse @ direction)[:3]))
)";

// The second placement mirrors x and scales unevenly, so an inverse that merely transposed the
// rotation would fail. The direction is not of unit length and the script does not normalise it,
// so the local direction must be the plain linear image.
TEST(DrawingBase, TwoPushedTransformsCompose) {
  const CTransform a = Placement(0.7, {1, 2, 3}, 2.0, 0.5, 1.5, {10, -4, 2});
  const CTransform b = Placement(-1.9, {0, 1, -1}, -1.0, 3.0, 0.25, {-3, 7, 0.5});
  const CPoint3d eye(5, -20, 12);
  const CVector3d direction(-0.2, 0.9, -0.4);
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged; the default six would lose far more
  // than the 1e-9 tolerance allows.
  input.precision(17);
  Write(input, a);
  Write(input, b);
  input << eye.x << ' ' << eye.y << ' ' << eye.z << ' ' << direction.x << ' ' << direction.y << ' ' << direction.z;
  const auto output = mirova::testing::RunPython(kStacksScript, input.str());
  ASSERT_TRUE(output.has_value()) << "numpy did not run";
  std::istringstream expected(*output);

  CDrawingBase base;
  base.SetEye(eye, direction);
  // Each pass consumes 30 numbers: two matrices of 12, then the eye and the direction. The first
  // pass compares with a, the second with a times b, so b acts inside the frame of a.
  for (const CTransform* t : {&a, &b}) {
    base.PushTransform(*t);
    ExpectMatrix(base.GetTransform(), expected, "transform");
    ExpectMatrix(base.GetInverseTransform(), expected, "inverse");
    const CPoint3d localEye = base.GetLocalEyePoint();
    ExpectTriple(localEye.x, localEye.y, localEye.z, expected, "local eye");
    const CVector3d localDirection = base.GetLocalViewDirection();
    ExpectTriple(localDirection.x, localDirection.y, localDirection.z, expected, "local direction");
  }
  // The world eye stays below the transformed ones.
  EXPECT_EQ(base.GetEyePoint(), eye);
  EXPECT_EQ(base.GetViewDirection().x, direction.x);
  base.PopTransform();
  base.PopTransform();
  EXPECT_TRUE(base.GetTransform().IsIdentity());
  EXPECT_EQ(base.GetLocalEyePoint(), eye);
}

// Pops on empty stacks must do nothing, and the getters then answer identity, origin, direction z
// of 1 and no filter.
TEST(DrawingBase, EmptyStacksAnswerTheDefaultsAndIgnorePops) {
  CDrawingBase base;
  base.PopTransform();
  base.PopFilter();
  base.PopSectionPlane();
  EXPECT_FALSE(base.HasTransform());
  EXPECT_TRUE(base.GetTransform().IsIdentity());
  EXPECT_TRUE(base.GetInverseTransform().IsIdentity());
  EXPECT_EQ(base.GetLocalEyePoint(), CPoint3d());
  EXPECT_EQ(base.GetLocalViewDirection().z, 1.0);
  EXPECT_EQ(base.GetEyePoint(), CPoint3d());
  EXPECT_EQ(base.GetViewDirection().z, 1.0);
  EXPECT_EQ(base.GetFilter(), nullptr);
  EXPECT_EQ(base.GetSectionClipper()->GetEntryCount(), 0);

  // An unbalanced pop leaves the world eye and the outermost filter alone.
  base.SetEye(CPoint3d(1, 2, 3), CVector3d(0, 1, 0));
  // PopTransform normally drops a filter level too. With no transform pushed it must leave this
  // one, and the eye depth stays at its base level of 1.
  base.PushFilter(new CGeomFilterAbovePlane(CPlane3d(0, 0, 1, 0)));
  base.PopTransform();
  EXPECT_EQ(base.GetEyePoint(), CPoint3d(1, 2, 3));
  EXPECT_EQ(base.GetEyeDepth(), 1);
  EXPECT_NE(base.GetFilter(), nullptr);
}

// A point p in the local frame must pass the local filter exactly when its world image t(p) passes
// the original one.
TEST(DrawingBase, AFilterTestsInTheTransformedFrameAsItsOriginalDoesInTheWorld) {
  CDrawingBase base;
  // The slanted half-space x + 2y - z > 3, and an inside volume.
  auto* slanted = new CGeomFilterAbovePlane(CPlane3d(1 / std::sqrt(6.0), 2 / std::sqrt(6.0), -1 / std::sqrt(6.0),
                                                     -3 / std::sqrt(6.0)));
  // The base takes over the pushed filter, so the comparison uses a separate copy owned by the
  // test.
  std::unique_ptr<IGeomFilter> reference(slanted->Clone());
  base.PushFilter(slanted);
  const CTransform t = Placement(1.1, {2, -1, 1}, 1.5, 0.75, 2.0, {4, 1, -3});
  base.PushTransform(t);
  IGeomFilter* local = base.GetFilter();
  ASSERT_NE(local, nullptr);
  EXPECT_NE(local, slanted);
  // The fixed seed gives the same points on every run with a given library.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(-10, 10);
  int passes = 0;
  for (int i = 0; i < 500; ++i) {
    const CPoint3d p(coordinate(rng), coordinate(rng), coordinate(rng));
    const bool expected = reference->TestPoint(t.TransformPoint(p));
    EXPECT_EQ(local->TestPoint(p), expected) << p.x << ' ' << p.y << ' ' << p.z;
    passes += expected ? 1 : 0;
  }
  // Both outcomes must be well represented among the 500 points; otherwise a filter that gave one
  // constant answer could pass.
  EXPECT_GT(passes, 50);
  EXPECT_LT(passes, 450);
  base.PopTransform();
  // The very same object is on top again, not another copy.
  EXPECT_EQ(base.GetFilter(), slanted);
}

// A null filter is a real level that hides the filters below it, so it must be popped like any
// other.
TEST(DrawingBase, NullFiltersSwitchFilteringOffUntilPopped) {
  CDrawingBase base;
  auto* filter = new CGeomFilterAbovePlane(CPlane3d(0, 0, 1, 0));
  base.PushFilter(filter);
  base.PushFilter(nullptr);
  EXPECT_EQ(base.GetFilter(), nullptr);
  // A transform level over a null top is null too.
  base.PushTransform(CTransform::Translation({1, 0, 0}));
  EXPECT_EQ(base.GetFilter(), nullptr);
  // The three levels are the filter, the null and the one added by the transform. The two pops
  // below remove the last two and uncover the filter.
  EXPECT_EQ(base.GetFilterDepth(), 3);
  base.PopTransform();
  base.PopFilter();
  EXPECT_EQ(base.GetFilter(), filter);

  // Without any filter a transform level adds none.
  CDrawingBase bare;
  bare.PushTransform(CTransform::Translation({1, 0, 0}));
  EXPECT_EQ(bare.GetFilterDepth(), 0);
}

// Counts the filters alive, clones included.
class CountingFilter : public CGeomFilterAbovePlane {
 public:
  // The counter is held by reference and must outlive every filter, so the test declares it
  // outside the base's scope.
  explicit CountingFilter(int& alive) : CGeomFilterAbovePlane(CPlane3d(0, 0, 1, 0)), alive_(alive) { ++alive_; }
  ~CountingFilter() override { --alive_; }
  // Cloning goes through the counting constructor, so copies made inside the base are counted too.
  IGeomFilter* Clone() const override { return new CountingFilter(alive_); }

 private:
  int& alive_;
};

TEST(DrawingBase, EveryFilterIsDeletedOnce) {
  int alive = 0;
  {
    CDrawingBase base;
    // The live count runs 1 after this push, 3 after the second, which combines the new filter
    // with a clone of the first, and 5 once the transform level clones both. Each pop then frees
    // only what its own level holds.
    base.PushFilter(new CountingFilter(alive));
    base.PushFilter(new CountingFilter(alive));  // with a clone of the first
    EXPECT_EQ(alive, 3);
    ASSERT_NE(dynamic_cast<mirova::geometry::CGeomFilterCombined*>(base.GetFilter()), nullptr);
    base.PushTransform(CTransform::Translation({0, 0, 5}));  // a clone of both
    EXPECT_EQ(alive, 5);
    base.PopTransform();
    EXPECT_EQ(alive, 3);
    base.PopFilter();
    EXPECT_EQ(alive, 1);
    // Two levels are in place again when ClearFilters runs, so it has to free the whole stack and
    // not just the top.
    base.PushFilter(new CountingFilter(alive));
    base.ClearFilters();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(base.GetFilterDepth(), 0);
    // Left on the stack on purpose, so that the destructor has something to free.
    base.PushFilter(new CountingFilter(alive));
  }
  EXPECT_EQ(alive, 0);
}

TEST(DrawingBase, SectionCuttingSwitchesTheClipperOff) {
  CDrawingBase base;
  CSectionPlane plane;
  plane.SetPlane(CPlane3d(0, 0, 1, 0));
  base.PushSectionPlane(&plane);
  // The point at z = -1 lies below the plane z = 0 and is clipped. It becomes visible while
  // cutting is on, because the clipper is then disabled.
  EXPECT_FALSE(base.GetSectionClipper()->IsPointVisible(CPoint3d(0, 0, -1)));
  base.SetSectionCutting(true);
  EXPECT_TRUE(base.IsSectionCutting());
  EXPECT_TRUE(base.GetSectionClipper()->IsDisabled());
  EXPECT_TRUE(base.GetSectionClipper()->IsPointVisible(CPoint3d(0, 0, -1)));
  base.SetSectionCutting(false);
  EXPECT_FALSE(base.GetSectionClipper()->IsDisabled());
  base.PopSectionPlane();
  EXPECT_EQ(base.GetSectionClipper()->GetEntryCount(), 0);
}

// Random pushes and pops against a model of the expected depths.
TEST(DrawingBase, TheStacksKeepTheirInvariantsUnderAnySequence) {
  std::mt19937 rng(2024);
  // Four of the eight outcomes push and four pop, so depths wander near zero and pops on empty
  // stacks come up often.
  std::uniform_int_distribution<int> pick(0, 7);
  std::uniform_real_distribution<double> unit(-1, 1);
  // The base receives bare pointers, so the planes live here until the test ends, even after being
  // popped. Growing the vector moves the owners but not the planes.
  std::vector<std::unique_ptr<CSectionPlane>> planes;
  CDrawingBase base;
  base.SetEye(CPoint3d(3, 4, 5), CVector3d(0, 0, -1));
  int transforms = 0;
  int filters = 0;
  // The transformed copies each section plane should carry.
  std::vector<size_t> planeLevels;
  for (int step = 0; step < 2000; ++step) {
    switch (pick(rng)) {
      case 0:
      case 1:
        // The offsets keep the axis z and all scales between 0.5 and 2.5, so the axis is never
        // zero and the matrix can always be inverted.
        base.PushTransform(Placement(3 * unit(rng), {unit(rng), unit(rng), 1.5 + unit(rng)}, 1.5 + unit(rng),
                                     1.5 + unit(rng), 1.5 + unit(rng), {5 * unit(rng), 5 * unit(rng), 5 * unit(rng)}));
        // An empty filter stack gains no level from a transform, but one whose top is null does.
        if (filters > 0) ++filters;
        ++transforms;
        for (size_t& levels : planeLevels) ++levels;
        break;
      case 2:
      case 3:
        base.PopTransform();
        if (transforms > 0) {
          --transforms;
          // The pop drops the top filter level whatever pushed it. A transform, then a filter,
          // then PopTransform leaves no filter, because levels are counted and not paired.
          if (filters > 0) --filters;
          for (size_t& levels : planeLevels)
            if (levels > 0) --levels;
        }
        break;
      case 4:
        // About 35 percent of these pushes are null, and they count as levels like the rest.
        base.PushFilter(unit(rng) > 0.3 ? nullptr : new CGeomFilterAbovePlane(CPlane3d(0, 0, 1, unit(rng))));
        ++filters;
        break;
      case 5:
        base.PopFilter();
        if (filters > 0) --filters;
        break;
      case 6:
        planes.push_back(std::make_unique<CSectionPlane>());
        planes.back()->SetPlane(CPlane3d(0, 1, 0, unit(rng)));
        base.PushSectionPlane(planes.back().get());
        // A new plane starts with no transformed copies even when transforms are already pushed.
        // Later pops can therefore outnumber its copies, which is why the count above stops at
        // zero.
        planeLevels.push_back(0);
        break;
      default:
        base.PopSectionPlane();
        if (!planeLevels.empty()) planeLevels.pop_back();
        break;
    }
    SCOPED_TRACE(step);
    ASSERT_EQ(base.GetTransformDepth(), transforms);
    ASSERT_EQ(base.HasTransform(), transforms > 0);
    ASSERT_EQ(base.GetEyeDepth(), transforms + 1);
    ASSERT_EQ(base.GetViewDirectionDepth(), transforms + 1);
    ASSERT_EQ(base.GetFilterDepth(), filters);
    // The tolerance is looser than in the numpy test because rounding error builds up over many
    // stacked products.
    ASSERT_TRUE((base.GetTransform() * base.GetInverseTransform()).IsEqual(CTransform(), 1e-6));
    ASSERT_EQ(base.GetEyePoint(), CPoint3d(3, 4, 5));
    // Taking the local eye back through the current transform must give the world eye at any
    // depth.
    const CPoint3d eye = base.GetTransform().TransformPoint(base.GetLocalEyePoint());
    ASSERT_NEAR(eye.x, 3, 1e-6);
    ASSERT_NEAR(eye.z, 5, 1e-6);
    const CSectionClipper& clipper = *base.GetSectionClipper();
    ASSERT_EQ(clipper.GetEntryCount(), static_cast<int>(planeLevels.size()));
    // Entries are compared in push order, with index 0 the oldest plane.
    for (int i = 0; i < clipper.GetEntryCount(); ++i)
      ASSERT_EQ(clipper.GetEntry(i).stack.size(), planeLevels[static_cast<size_t>(i)]);
  }
}

}  // namespace
