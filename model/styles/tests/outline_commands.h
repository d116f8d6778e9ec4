// Reading an outline's path back in tests: its commands with their points.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/styles/qd_font_outline.h"

struct Command {
  int32_t command;
  std::vector<mirova::geometry::CPoint2d> points;
};

inline std::vector<Command> Commands(const CQdFontOutline& outline) {
  std::vector<Command> out;
  for (int32_t i = 0; i < outline.GetCommandCount(); ++i) {
    mirova::geometry::CPoint2d points[3];
    const int32_t command = outline.GetCommand(i, points);
    out.push_back({command, std::vector<mirova::geometry::CPoint2d>(
                                points, points + (command == CQdFontOutline::kCurveTo ? 3 : 1))});
  }
  return out;
}

// The points the path passes through: starts, line ends and curve ends.
inline std::vector<mirova::geometry::CPoint2d> OnCurvePoints(const CQdFontOutline& outline) {
  std::vector<mirova::geometry::CPoint2d> out;
  for (const Command& c : Commands(outline))
    if (c.command != CQdFontOutline::kClose) out.push_back(c.points.back());
  return out;
}

inline void ExpectPoint(const mirova::geometry::CPoint2d& actual, double x, double y) {
  EXPECT_NEAR(actual.x, x, 1e-9);
  EXPECT_NEAR(actual.y, y, 1e-9);
}
