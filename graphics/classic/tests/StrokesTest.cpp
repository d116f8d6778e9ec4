// Sketchy strokes on a recording helper against numpy's rendering of the
// stroke rules, vertex by vertex: dropout, fading, halos, extensions, depth
// cue and profile widths, the item buffer's gaps, both sample spacings, and
// strokes without prototype images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/serialization/dib.h"
#include "common/serialization/xml/npr_edge.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/npr_strokes.h"
#include "graphics/scene_graph/matrix_state.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "testsupport/RecordingDrawingHelper.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;

// The size is shared by the helper's viewport, the view and the description for the script. Its
// diagonal is 500 pixels (400 and 300 as the sides), the 500 by which the dropout length is
// multiplied. The item buffer of 200 x 150 is this size at scale 0.5.
constexpr int kStrokesWidth = 400;
constexpr int kStrokesHeight = 300;

// Records calls like its base, but fixes what the stroke code may ask about the window, so that
// the results depend on the scenario alone.
class StrokesTestHelper : public mirova::testing::RecordingDrawingHelper {
 public:
  void GetViewport(int* x, int* y, int* width, int* height) const override {
    *x = 0, *y = 0, *width = kStrokesWidth, *height = kStrokesHeight;
  }
  // The description in Run repeats this 1.5 as lineWidth; the two must change together.
  double GetLineWidth() const override { return 1.5; }
  // Only the alpha is recorded, because that is where fading shows.
  void Color(mirova::utils::CColor color) override { calls.push_back({"Color", {double(color.GetAlpha())}}); }
  // Reads as on whatever was set before, so an untextured stroke has to switch texturing off and
  // leaves a call to find.
  bool IsTexturingEnabled() const override { return true; }
};

// The scenarios fill this struct by position, so the order of the fields matters: a list ending in
// 90, 110, true sets gapFrom, gapTo and buffer. A new field belongs at the end, or every list
// needs a change.
struct StrokesScenario {
  const char* name;
  std::vector<CPoint3d> points;
  bool profile = false;
  bool depthCue = false;
  bool extend = false;
  bool halo = true;
  bool edgeStyleFlag = true;
  // Buffer image columns left without the polyline's identifier.
  int gapFrom = -1, gapTo = -1;
  bool buffer = false;
};

class StrokesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The camera looks along the z axis at the origin, so points with y = 0 fall on the middle of
    // the image, 150 pixels from its top and bottom.
    view_.SetCameraLookAt(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), mirova::geometry::CUnitVector3d(0, 1, 0));
    view_.SetViewportSize(kStrokesWidth, kStrokesHeight);
    view_.SetNearFar(1.0, 40.0, true);
    edge_.SetDropoutLength(0.05);
    edge_.SetFadeFactor(1.5);
    // The identifier along the image row of y = 0, three rows high.
    buffer_.Resize(ItemBufferSize{200, 150, 0.5});
  }

  // Runs the scenario; appends its recorded calls and its numpy description.
  void Run(const StrokesScenario& s, std::vector<std::string>& recorded, std::ostringstream& doc) {
    // A new helper for each run keeps the calls of one scenario apart. The edge and the buffer
    // belong to the fixture and carry over, so whatever differs between scenarios is set again
    // below.
    StrokesTestHelper helper;
    CRenderingOptions options;
    options.SetDrawDepthQue(s.depthCue);
    options.SetExtendLines(s.extend);
    options.SetLineExtension(5);
    edge_.SetUseHalo(s.halo);
    std::vector<std::vector<int>> pixels;
    // Wipes the identifiers of the scenario before. Bytes of 0xFF cannot be taken for the
    // identifier 130, 0, 0 written below.
    for (int64_t i = 0; i < buffer_.capacity; ++i) buffer_.pixels[static_cast<size_t>(i)] = 0xFF;
    // Row 75 is the middle of the 150 buffer rows, where y = 0 falls; one row on each side is
    // marked as well.
    for (int row = 74; row <= 76; ++row)
      for (int column = 0; column < buffer_.width; ++column) {
        // Both ends belong to the gap: 90 to 110 leaves out 21 columns, about window pixels 180 to
        // 221 at scale 0.5. The defaults of -1 match no column, so the rows are marked from end to
        // end.
        if (column >= s.gapFrom && column <= s.gapTo) continue;
        // Four bytes make a pixel, and the rows follow each other without padding.
        uint8_t* p = buffer_.pixels.get() + (row * buffer_.width + column) * 4;
        // The identifier has to equal context.counter below, with its low byte first.
        p[0] = 130, p[1] = 0, p[2] = 0;
        // The same pixel goes into the list for the script, so both sides test against one image.
        pixels.push_back({column, row, 130});
      }
    StrokeContext context;
    context.view = &view_;
    context.matrices = &matrices_;
    context.helper = &helper;
    // Without a buffer the marked pixels go unused: neither the context nor the description
    // receives them.
    context.itemBuffer = s.buffer ? &buffer_ : nullptr;
    context.counter = 130;
    context.edge = &edge_;
    context.options = &options;
    context.edgeStyleFlag = s.edgeStyleFlag;
    GenerateStrokes(context, s.points, s.profile, mirova::utils::CColor(10, 20, 30, 255));
    // Turns the recorded calls into short text lines, a letter and its numbers, in the form in
    // which the script's output is compared: C for the alpha, X for texturing off, T for a texture
    // coordinate, V for a vertex.
    for (const auto& call : helper.calls) {
      std::ostringstream line;
      line.precision(9);
      line << std::fixed;
      if (call.name == "Color") {
        line << "C " << int(call.args[0]);
      } else if (call.name == "SetTexturingEnabled" && call.args[0] == 0) {
        line << "X 0";
      } else if (call.name == "TexCoord") {
        line << "T " << call.args[0] << " " << int(call.args[1]);
      } else if (call.name == "Vertex") {
        line << "V " << call.args[0] << " " << call.args[1] << " " << call.args[2];
      } else {
        // Other calls are left out, so the script need not imitate matrix or state changes.
        continue;
      }
      recorded.push_back(line.str());
    }

    // Seventeen digits carry a double through text without loss, so the script computes from the
    // same inputs. Flags are printed as 0 or 1.
    doc.precision(17);
    doc << "{\"width_px\":" << kStrokesWidth << ",\"height\":" << kStrokesHeight << ",\"viewProjection\":[";
    for (int i = 0; i < 16; ++i) doc << (i ? "," : "") << view_.GetViewProjectionMatrix().a[i];
    // The eye, the line extension, the line width, the alpha and the counter are written as
    // literals here and repeat what SetUp, the helper and the context use. A change there needs
    // the same change in this text.
    doc << "],\"eye\":[0,0,10],\"near\":" << view_.GetNearPlane() << ",\"far\":" << view_.GetFarPlane()
        << ",\"dropout\":" << edge_.GetDropoutLength() << ",\"fade\":" << edge_.GetFadeFactor()
        << ",\"spacing\":" << StrokeSampleSpacing(s.edgeStyleFlag) << ",\"depthCue\":" << s.depthCue
        << ",\"profile\":" << s.profile << ",\"extendLines\":" << s.extend << ",\"lineExtension\":5"
        << ",\"useHalo\":" << s.halo << ",\"haloLength\":" << edge_.GetHaloLength()
        << ",\"lineWidth\":1.5,\"width\":" << edge_.GetWidth() << ",\"alpha\":1.0,\"counter\":130,\"points\":[";
    for (size_t i = 0; i < s.points.size(); ++i)
      doc << (i ? "," : "") << "[" << s.points[i].x << "," << s.points[i].y << "," << s.points[i].z << "]";
    doc << "]";
    // The key is absent when the scenario has no buffer.
    if (s.buffer) {
      doc << ",\"buffer\":{\"width\":200,\"height\":150,\"scale\":0.5,\"pad\":" << mirova::NPREdge::GetItemBufferCheckPad()
          << ",\"pixels\":[";
      for (size_t i = 0; i < pixels.size(); ++i)
        doc << (i ? "," : "") << "[" << pixels[i][0] << "," << pixels[i][1] << "," << pixels[i][2] << "]";
      doc << "]}";
    }
    doc << "}";
  }

  CViewDefinition view_;
  MatrixState matrices_;
  mirova::NPREdge edge_;
  ItemBuffer buffer_;
};

// Runs every scenario first, hands all descriptions to the script as one JSON array, then compares
// its lines with the recorded ones. A single Python run serves all the scenarios.
TEST_F(StrokesTest, StrokesMatchNumpyVertexByVertex) {
  // Model x of 1 is about 56 pixels here; L = 0.05 x 500 = 25, F = 37.5.
  const std::vector<StrokesScenario> scenarios = {
      {"a short edge drops out", {CPoint3d(-0.2, 0, 0), CPoint3d(0.2, 0, 0)}},
      {"a stroke between the dropout and the fade length fades", {CPoint3d(-0.28, 0, 0), CPoint3d(0.28, 0, 0)}},
      {"a long edge without a buffer is one stroke", {CPoint3d(-4, 0, 0), CPoint3d(4, 0, 0)}},
      {"a polyline turns at its joints, wider with depth and as a profile",
       {CPoint3d(-4, 0, 0), CPoint3d(0, 1, -5), CPoint3d(4, -1, 2)},
       true,
       true,
       true},
      {"a gap in the buffer splits the stroke, halos pull its inner ends back",
       {CPoint3d(-4, 0, 0), CPoint3d(4, 0, 0)}, false, false, false, true, true, 90, 110, true},
      {"the same at the slow spacing", {CPoint3d(-4, 0, 0), CPoint3d(4, 0, 0)}, false, false, false, true, false, 90,
       110, true},
      {"without halos and extended at the polyline's ends",
       {CPoint3d(-4, 0, 0), CPoint3d(4, 0, 0)}, false, false, true, false, true, 90, 110, true},
      {"a hidden short piece is no stroke", {CPoint3d(-4, 0, 0), CPoint3d(4, 0, 0)}, false, false, false, true, true,
       0, 120, true},
  };
  std::vector<std::vector<std::string>> recorded(scenarios.size());
  std::ostringstream doc;
  doc << "[";
  for (size_t i = 0; i < scenarios.size(); ++i) {
    if (i) doc << ",";
    Run(scenarios[i], recorded[i], doc);
  }
  doc << "]";
  const char* source = std::getenv("MIROVA_SOURCE_DIR");
  // Has to stop the test here, because building a std::string from a null pointer is undefined.
  ASSERT_NE(source, nullptr);
  const std::string script = std::string(source) + "/graphics/classic/tests/strokes_expected.py";
  // Running the script under the name __main__ executes its main section, as if it had been
  // started from the command line.
  const auto out =
      mirova::testing::RunPython("import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", doc.str());
  ASSERT_TRUE(out.has_value()) << "python3 with numpy is needed";
  std::vector<std::vector<std::string>> expected;
  std::istringstream lines(*out);
  std::string line;
  while (std::getline(lines, line)) {
    // A line that begins with "scenario" opens the next list; whatever comes before the first such
    // line is dropped.
    if (line.rfind("scenario", 0) == 0) {
      expected.emplace_back();
    } else if (!expected.empty()) {
      expected.back().push_back(line);
    }
  }
  // The loops below index both lists by the same numbers, so the sizes are asserted before any
  // element is read.
  ASSERT_EQ(expected.size(), scenarios.size());
  for (size_t i = 0; i < scenarios.size(); ++i) {
    SCOPED_TRACE(scenarios[i].name);
    ASSERT_EQ(recorded[i].size(), expected[i].size());
    for (size_t j = 0; j < expected[i].size(); ++j) {
      // The letter has to match exactly, the numbers within 1e-4. The expected line sets how many
      // numbers are read, and the recorded one must have at least as many.
      std::istringstream a(recorded[i][j]), b(expected[i][j]);
      std::string kindA, kindB;
      a >> kindA;
      b >> kindB;
      ASSERT_EQ(kindA, kindB) << "call " << j;
      double x = 0, y = 0;
      while (b >> y) {
        ASSERT_TRUE(a >> x);
        EXPECT_NEAR(x, y, 1e-4) << "call " << j << " " << expected[i][j] << " vs " << recorded[i][j];
      }
    }
  }
  // What the scenarios show, beyond agreeing with numpy.
  auto strokes = [&](size_t i) {
    int count = 0;
    // A stroke sets its colour once, so the C lines count the strokes.
    for (const std::string& call : recorded[i]) count += call[0] == 'C';
    return count;
  };
  // 0.4 model units are about 22 pixels, below the dropout length of 25.
  EXPECT_EQ(strokes(0), 0);
  ASSERT_EQ(strokes(1), 1);
  // 0.56 model units are about 31 pixels, between 25 and 37.5, so the alpha is neither zero nor
  // full. The substr skips the letter and the space.
  EXPECT_LT(std::stoi(recorded[1][0].substr(2)), 255);
  EXPECT_GT(std::stoi(recorded[1][0].substr(2)), 0);
  EXPECT_EQ(strokes(2), 1);
  // The gap in the middle leaves a visible piece on either side, at the fast and at the slow
  // spacing alike.
  EXPECT_EQ(strokes(4), 2);
  EXPECT_EQ(strokes(5), 2);
  // With columns 0 to 120 hidden, only the piece to their right is drawn.
  EXPECT_EQ(strokes(7), 1);
  // No prototypes: every stroke is drawn untextured.
  EXPECT_EQ(recorded[2][1], "X 0");
}

TEST_F(StrokesTest, TheEndHaloTakesAtMostHalfTheLastSegment) {
  StrokesTestHelper helper;
  CRenderingOptions options;
  StrokeContext context;
  context.view = &view_;
  context.matrices = &matrices_;
  context.helper = &helper;
  context.edge = &edge_;
  context.options = &options;
  // Calls EmitStroke directly, with points in pixels and one width for each point, so neither the
  // splitting by visibility nor the dropout of GenerateStrokes takes part.
  EmitStroke(context, {CPoint3d(0, 100, 0), CPoint3d(100, 100, 0), CPoint3d(104, 100, 0)}, {1, 1, 1}, 10, 20, false,
             true, false, mirova::utils::CColor(0, 0, 0, 255));
  const auto vertices = helper.Named("Vertex");
  ASSERT_GE(vertices.size(), 2u);
  // The halo of 6 pixels stops at the middle of the 4-pixel last segment.
  EXPECT_NEAR(vertices.back().args[0], 102.0, 1e-9);
  // The stroke runs along x, so the two vertices across its end have the same x.
  EXPECT_NEAR(vertices[vertices.size() - 2].args[0], 102.0, 1e-9);
}

TEST_F(StrokesTest, TheCounterAndTheLengthPickTheSamePrototypeEveryFrame) {
  // Two prototypes in each of the classes 32 and 128 pixels long.
  std::vector<CDib*> images;
  for (int i = 0; i < 4; ++i) {
    auto* dib = new CDib;
    const uint8_t pixels[] = {255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(dib->CreateFromPixels(2, 1, 32, 0, pixels));
    images.push_back(dib);
  }
  edge_.SetNumProtos(2);
  edge_.SetLengths({32, 128});
  // The images are ordered by length class, and by prototype within a class: 0 and 1 belong to 32,
  // 2 and 3 to 128.
  edge_.SetImages(images);
  CRenderingOptions options;
  for (int frame = 0; frame < 2; ++frame) {
    // The helper is new in each frame while edge_ stays, so textures that survive the first frame
    // must be held by the edge.
    StrokesTestHelper helper;
    StrokeContext context;
    context.view = &view_;
    context.matrices = &matrices_;
    context.helper = &helper;
    context.edge = &edge_;
    context.options = &options;
    context.counter = 5;
    // 100 pixels long: the 128 class; counter 5 is its second prototype.
    EmitStroke(context, {CPoint3d(0, 100, 0), CPoint3d(100, 100, 0)}, {1, 1}, 10, 20, false, false, false,
               mirova::utils::CColor(0, 0, 0, 255));
    // The first frame makes the textures of all four images, not just the one it draws with; the
    // second makes none.
    EXPECT_EQ(helper.Named("CreateTexture").size(), frame == 0 ? 4u : 0u);
    const auto bound = helper.Named("BindTexture");
    ASSERT_EQ(bound.size(), 1u);
    // Class 1 times 2 prototypes plus 5 % 2 gives index 3, the fourth image, whose texture has
    // handle 4.
    EXPECT_EQ(bound[0].args[0], 4.0);
    // The helper reports texturing as on already, so a textured stroke has nothing to switch.
    EXPECT_TRUE(helper.Named("SetTexturingEnabled").empty());
  }
  // The helpers that made the textures ended with their loop turns, so there is none to pass.
  edge_.ReleaseTextures(nullptr);
}

// The spacings are static and shared by the whole process, so the test saves them and puts them
// back for the tests that follow. Zero and a negative value both have to read as 1.
TEST(StrokeSpacingTest, SpacingsEditedBelowOnePixelCountAsOne) {
  const int32_t fast = mirova::NPREdge::GetItemBufferTestInterval();
  const int32_t slow = mirova::NPREdge::GetItemBufferTestIntervalSlow();
  mirova::NPREdge::SetItemBufferTestInterval(0);
  mirova::NPREdge::SetItemBufferTestIntervalSlow(-4);
  EXPECT_EQ(StrokeSampleSpacing(true), 1);
  EXPECT_EQ(StrokeSampleSpacing(false), 1);
  mirova::NPREdge::SetItemBufferTestInterval(fast);
  mirova::NPREdge::SetItemBufferTestIntervalSlow(slow);
  EXPECT_EQ(StrokeSampleSpacing(true), fast);
  EXPECT_EQ(StrokeSampleSpacing(false), slow);
}

}  // namespace
}  // namespace vellomar::graphics
