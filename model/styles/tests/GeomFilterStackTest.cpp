/*
 * Checks a stack of geometry filters in which a pushed filter is intersected with the one below
 * it, as for nested components. PushTransformed carries the top filter into the coordinates of a
 * placed instance, and each entry it adds is taken off by PopTransformed. A null entry means no
 * filtering and still counts in the depth, so pushes and pops stay paired.
 */
#include "model/styles/geom_filter_stack.h"

#include <gtest/gtest.h>

#include "common/geometry/transform.h"
#include "model/styles/geom_filter.h"

namespace {

using mirova::geometry::CGeomFilterAbovePlane;
using mirova::geometry::CGeomFilterCombined;
using mirova::geometry::CGeomFilterStack;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;

TEST(GeomFilterStackTest, NestedFiltersIntersect) {
  CGeomFilterStack stack;
  EXPECT_EQ(stack.GetTop(), nullptr);
  auto* xUp = new CGeomFilterAbovePlane(CPlane3d(1, 0, 0, 0));
  stack.Push(xUp);
  // The first filter has nothing to be combined with, so the very same object is on top.
  EXPECT_EQ(stack.GetTop(), xUp);
  stack.Push(new CGeomFilterAbovePlane(CPlane3d(0, 1, 0, 0)));
  ASSERT_NE(dynamic_cast<CGeomFilterCombined*>(stack.GetTop()), nullptr);
  EXPECT_TRUE(stack.GetTop()->TestPoint(CPoint3d(1, 1, 0)));
  EXPECT_FALSE(stack.GetTop()->TestPoint(CPoint3d(-1, 1, 0)));
  EXPECT_FALSE(stack.GetTop()->TestPoint(CPoint3d(1, -1, 0)));
  // A null filter (a component wholly inside) stops filtering until popped;
  // a filter pushed on it is taken as it is.
  stack.Push(nullptr);
  EXPECT_EQ(stack.GetTop(), nullptr);
  auto* zUp = new CGeomFilterAbovePlane(CPlane3d(0, 0, 1, 0));
  stack.Push(zUp);
  EXPECT_EQ(stack.GetTop(), zUp);
  stack.Pop();
  stack.Pop();
  stack.Pop();
  // The pops removed zUp, the null entry and the combined filter, so the original object must have
  // outlived the combination.
  EXPECT_EQ(stack.GetTop(), xUp);
  stack.Pop();
  EXPECT_TRUE(stack.IsEmpty());
  stack.Pop();
  EXPECT_TRUE(stack.IsEmpty());
}

TEST(GeomFilterStackTest, AnInstanceSeesTheFilterInItsOwnCoordinates) {
  CGeomFilterStack stack;
  // Nothing to carry into an instance on an empty stack.
  stack.PushTransformed(CTransform::Translation(CVector3d(5, 0, 0)));
  EXPECT_TRUE(stack.IsEmpty());

  stack.Push(new CGeomFilterAbovePlane(CPlane3d(1, 0, 0, -2)));  // x >= 2 in the world
  const CTransform placement = CTransform::Translation(CVector3d(5, 0, 0));
  // A move by 5 turns the world condition x >= 2 into x >= -3 in local coordinates.
  stack.PushTransformed(placement);
  ASSERT_EQ(stack.GetDepth(), 2);
  // Local x = -3 is world x = 2.
  EXPECT_TRUE(stack.GetTop()->TestPoint(CPoint3d(-2.9, 0, 0)));
  EXPECT_FALSE(stack.GetTop()->TestPoint(CPoint3d(-3.1, 0, 0)));
  stack.PushTransformed(CTransform::Translation(CVector3d(0, 0, 1)));
  stack.PopTransformed();
  stack.PopTransformed();
  // After both pops the world condition is back, and 2.1 lies just beyond its limit of 2.
  EXPECT_TRUE(stack.GetTop()->TestPoint(CPoint3d(2.1, 0, 0)));

  stack.Push(nullptr);
  stack.PushTransformed(placement);
  // The null top is carried along as a null entry: one filter, the null and its transformed copy
  // make three.
  EXPECT_EQ(stack.GetDepth(), 3);
  EXPECT_EQ(stack.GetTop(), nullptr);
  stack.Clear();
  EXPECT_TRUE(stack.IsEmpty());
}

}  // namespace
