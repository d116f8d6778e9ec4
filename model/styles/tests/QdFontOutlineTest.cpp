#include "model/styles/qd_font_outline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "model/styles/qd_font_outline_pc.h"
#include "model/styles/tests/outline_commands.h"
#include "testsupport/RecordingDrawingHelper.h"

namespace {

using mirova::geometry::CPoint2d;
using mirova::testing::RecordingDrawingHelper;

// Keeps what a path draws as text: "M x y", "L x y", "C x y".
class LoggingDrawer : public CQdFontOutline::IDrawer {
 public:
  void MoveTo(const CPoint2d& p) override { Log("M", p); }
  bool LineTo(const CPoint2d& p) override {
    Log("L", p);
    return true;
  }
  void Close(const CPoint2d& p) override { Log("C", p); }
  std::vector<std::string> log;

 private:
  void Log(const char* what, const CPoint2d& p) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %g %g", what, p.x, p.y);
    log.push_back(line);
  }
};

TEST(QdFontOutlineTest, PathCommandsPointsAndBounds) {
  CQdFontOutlinePC outline;
  outline.ClosePath();  // before any contour: nothing
  EXPECT_EQ(outline.GetCommandCount(), 0);
  outline.MoveTo({0, 0});
  outline.LineTo({4, 0});
  outline.CurveTo({4, 2}, {2, 3}, {0, 3});
  outline.ClosePath();
  outline.MoveTo({10, -1});
  outline.ClosePath();
  const auto commands = Commands(outline);
  ASSERT_EQ(commands.size(), 6u);
  const int32_t kinds[] = {0, 1, 2, 3, 0, 3};
  for (size_t i = 0; i < commands.size(); ++i) EXPECT_EQ(commands[i].command, kinds[i]);
  ExpectPoint(commands[2].points[1], 2, 3);
  ExpectPoint(commands[3].points[0], 0, 0);  // a close names its contour's start
  ExpectPoint(commands[5].points[0], 10, -1);
  CPoint2d points[3] = {{7, 7}};
  EXPECT_EQ(outline.GetCommand(6, points), CQdFontOutline::kClose);
  ExpectPoint(points[0], 0, 0);
  EXPECT_EQ(outline.GetCommand(-1, points), CQdFontOutline::kClose);

  const auto bounds = outline.GetBounds();
  EXPECT_EQ(bounds.xmin, 0);
  EXPECT_EQ(bounds.xmax, 10);
  EXPECT_EQ(bounds.ymin, -1);
  EXPECT_EQ(bounds.ymax, 3);

  CQdFontOutlinePC copy = outline;
  EXPECT_TRUE(copy.IsEqual(outline, 0.0));
  copy.Scale(1.0 + 1e-4);
  EXPECT_TRUE(copy.IsEqual(outline, 0.01));
  EXPECT_FALSE(copy.IsEqual(outline, 1e-6));
  copy.Scale(2.0);
  EXPECT_EQ(copy.GetBounds().xmax, 10 * (1.0 + 1e-4) * 2.0);
  copy.ClosePath();
  EXPECT_FALSE(copy.IsEqual(outline, 1.0));  // one command more

  outline.Clear();
  EXPECT_EQ(outline.GetCommandCount(), 0);
  EXPECT_TRUE(outline.GetPoints().empty());
  outline.ClosePath();  // the old contour is gone too
  EXPECT_EQ(outline.GetCommandCount(), 0);
}

TEST(QdFontOutlineTest, DrawFlattensCurvesWithoutRepeatingTheContourStart) {
  // A half circle back to the start: its last flattened point is the start,
  // which the close draws instead.
  CQdFontOutlinePC outline;
  outline.MoveTo({0, 0});
  outline.LineTo({10, 0});
  outline.CurveTo({10, 10}, {0, 10}, {0, 0});
  outline.ClosePath();
  LoggingDrawer drawer;
  outline.Draw(drawer, 0.5);
  ASSERT_GE(drawer.log.size(), 5u);
  EXPECT_EQ(drawer.log.front(), "M 0 0");
  EXPECT_EQ(drawer.log[1], "L 10 0");
  EXPECT_EQ(drawer.log.back(), "C 0 0");
  for (size_t i = 2; i + 1 < drawer.log.size(); ++i) {
    EXPECT_EQ(drawer.log[i][0], 'L');
    EXPECT_NE(drawer.log[i], "L 0 0");
    EXPECT_NE(drawer.log[i], "L 10 0");  // the curve's own start is not repeated
  }
  // A finer tolerance gives more lines along the same curve.
  LoggingDrawer fine;
  outline.Draw(fine, 0.01);
  EXPECT_GT(fine.log.size(), drawer.log.size());

  // A curve that ends elsewhere draws its end point.
  CQdFontOutlinePC open;
  open.MoveTo({0, 0});
  open.CurveTo({1, 1}, {2, 1}, {3, 0});
  LoggingDrawer openDrawer;
  open.Draw(openDrawer, 0.5);
  EXPECT_EQ(openDrawer.log.back(), "L 3 0");
}

TEST(QdFontOutlineTest, LinesDrawerDrawsClosedStripsAndNeverNestsThem) {
  RecordingDrawingHelper helper;
  CQdFontOutlinePC empty;
  {
    CQdFontOutlineDrawerGLLines drawer(helper);
    empty.Draw(drawer, 0.5);
  }
  EXPECT_TRUE(helper.calls.empty());

  // A contour left open (a glyph read only in part) ends before the next one
  // begins, and at the end of drawing.
  CQdFontOutlinePC outline;
  outline.MoveTo({0, 0});
  outline.LineTo({1, 0});
  outline.LineTo({1, 1});
  outline.ClosePath();
  outline.MoveTo({5, 5});
  outline.LineTo({6, 5});
  outline.MoveTo({8, 8});
  outline.LineTo({9, 8});
  {
    CQdFontOutlineDrawerGLLines drawer(helper);
    outline.Draw(drawer, 0.5);
  }
  const std::vector<std::string> expected = {"Begin", "Vertex", "Vertex", "Vertex", "Vertex", "End",
                                             "Begin", "Vertex", "Vertex", "End",    "Begin",  "Vertex",
                                             "Vertex", "End"};
  EXPECT_EQ(helper.Names(), expected);
  EXPECT_EQ(helper.calls[0].args[0], double(mirova::gl::kLineStrip));
  EXPECT_EQ(helper.calls[4].args, (std::vector<double>{0, 0, 0}));  // closed back to the start
}

}  // namespace
