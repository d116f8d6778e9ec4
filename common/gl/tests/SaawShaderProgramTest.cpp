// Wide lines on Mesa's llvmpipe: the expansion of line caches into quads
// against records numpy builds, and the widths, anti-aliasing, colours,
// stipple and eye-plane guard of the drawn lines.
#include "common/gl/saaw_shader_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {

// With the identity matrices, window coordinate = (ndc + 1) * 32, so one pixel is 1/32 of a
// clip-space unit. The tests choose their positions from this: y = 0.25 / 32 lands at window y
// 32.25.
constexpr int kSize = 64;

// SetUp builds the context, the program and the state cache, in that order. Draw then renders one
// line cache and keeps it in lines_, so that a test can still ask its attribute helper how the
// segments were sent.
class SaawShaderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves out the test body, but GoogleTest still calls TearDown, which
    // therefore has to cope with a context_ that was never made.
    if (!testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(kSize, kSize, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    program_ = std::make_unique<SaawShaderProgram>();
    ASSERT_TRUE(program_->Compile()) << program_->GetInfoLog() << log_.Text();
    cache_ = std::make_unique<GLStateCache>(context_->GetCapabilities());
    cache_->SetShaderProgram(program_.get());
    // The viewport goes to the state cache and the size to the program as well. Both have to
    // describe the same 64 by 64 surface, or widths and rows counted in pixels would not come out
    // as the tests expect.
    cache_->SetViewport(0, 0, kSize, kSize);
    program_->SetViewportSize(kSize, kSize);
  }
  void TearDown() override {
    // The line cache goes first, while the context that holds its buffers or display list is still
    // there.
    lines_.reset();
    if (context_) {
      // GL puts off deleting a program that is current, so it is taken out of use before program_
      // is reset.
      ShaderProgram::Unuse();
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vao_);
    }
    // The state cache was given a bare pointer to the program, so it is dropped before the
    // program, and the context goes after everything that was made in it.
    cache_.reset();
    program_.reset();
    context_.reset();
    WGLUtils::Terminate();
  }

  // A line cache of the mode with window-free positions and, when given,
  // one colour per vertex.
  static std::unique_ptr<VertexCache> Lines(uint32_t mode, const std::vector<std::array<float, 3>>& positions,
                                            const std::vector<std::array<float, 4>>& colors = {},
                                            bool dynamic = false) {
    auto cache = std::make_unique<VertexCache>();
    cache->Init(colors.empty() ? 0 : kVertexCacheColors, mode, dynamic);
    for (size_t i = 0; i < positions.size(); ++i) {
      // Colours are looked up by the index of the position without a check, so a non-empty list
      // needs at least as many entries as there are positions. The colour goes in ahead of its
      // position, as in immediate-mode GL.
      if (!colors.empty()) cache->AddColor(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
      cache->AddPosition(positions[i][0], positions[i][1], positions[i][2]);
    }
    return cache;
  }

  // Takes over the cache, draws it in white over a cleared frame and returns the picture, which
  // the caller owns. The cache drawn before is destroyed, unless the caller passes lines_ itself
  // back in to draw it again.
  std::unique_ptr<imageutils::ImageRep> Draw(std::unique_ptr<VertexCache> lines, double width,
                                             LineStipplePattern stipple = LineStipplePattern(LineStipplePattern::kSolid)) {
    lines_ = std::move(lines);
    // A transparent black background makes any red or alpha read back later come from the line
    // alone.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawSaawLines(*cache_, *program_, *lines_, utils::CColor(255, 255, 255, 255), 1.0, width, std::move(stipple),
                  1.0);
    glFinish();
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  // Window rows (from the bottom) of column x whose red is over half.
  static std::vector<int> LitRows(const imageutils::ImageRep& image, int x) {
    // Image rows count from the top, so window row 16 is image row 47. Rows are gathered in
    // ascending order, which lets tests compare the result directly with a sorted list.
    std::vector<int> rows;
    for (int row = 0; row < kSize; ++row)
      if (image.GetPixelColor(x, kSize - 1 - row).GetRed() > 128) rows.push_back(row);
    return rows;
  }

  // Declared first, so it is already capturing when SetUp creates the context and compiles the
  // program, and it is destroyed after the other members.
  testing::GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  std::unique_ptr<SaawShaderProgram> program_;
  std::unique_ptr<GLStateCache> cache_;
  std::unique_ptr<VertexCache> lines_;
  GLuint vao_ = 0;
};

// The indexed corners make the same two triangles per segment, corner for
// corner, as six records in the order of the numpy reference, with a colour
// to each end and without.
TEST_F(SaawShaderProgramTest, ExpansionMatchesNumpyRecords) {
  const std::vector<std::array<float, 3>> positions = {{0, 0, 0}, {1, 2, 3}, {-4, 5, 0.5f}};
  // Colours are compared after reduction to bytes by flooring: 0.5 * 255 = 127.5 becomes 127 /
  // 255, where rounding would give 128 / 255. The values 0.1, 0.3 and 0.7 also fall near a half
  // and so tell the two apart.
  const std::vector<std::array<float, 4>> colors = {{0.1f, 0.5f, 1, 1}, {0.3f, 0.7f, 0.2f, 0.5f}, {1, 0, 0.9f, 0}};
  for (const bool colored : {true, false}) {
    SCOPED_TRACE(colored ? "colours" : "plain");
    const std::unique_ptr<VertexCache> loop =
        Lines(GL_LINE_LOOP, positions, colored ? colors : std::vector<std::array<float, 4>>{});
    const SaawVertexAttribHelper* helper = loop->GetSaawAttribHelper();
    ASSERT_NE(helper, nullptr);
    // A loop of three vertices closes into three segments. Each has four corner vertices and two
    // triangles, which makes 12 vertices and 18 indices.
    EXPECT_EQ(helper->GetExpandedVertexCount(), 12u);
    EXPECT_EQ(helper->GetIndexCount(), 18u);

    std::ostringstream input;
    for (const auto& p : positions) input << p[0] << ' ' << p[1] << ' ' << p[2] << ' ';
    if (colored)
      for (const auto& c : colors) input << c[0] << ' ' << c[1] << ' ' << c[2] << ' ' << c[3] << ' ';
    // The script writes six unshared records for each segment. A record holds the segment's start,
    // a colour if there is one, the corner signs and the segment's end; corners with x = -1 take
    // the colour of the start, the others that of the end.
    const auto output = mirova::testing::RunPython(R"(
import sys, numpy
v = numpy.array(sys.stdin.read().split(), dtype=numpy.float32)
p = v[:9].reshape(3, 3)
c = numpy.floor(numpy.clip(v[9:].reshape(-1, 4).astype(numpy.float64), 0, 1) * 255) / 255
corners = [(-1, 1), (-1, -1), (1, 1), (1, 1), (-1, -1), (1, -1)]
rows = []
for a, b in [(0, 1), (1, 2), (2, 0)]:
    for x, y in corners:
        color = [] if len(c) == 0 else c[a] if x < 0 else c[b]
        rows.append(numpy.concatenate([p[a], color, [x, y], p[b]]))
print(' '.join(repr(float(x)) for x in numpy.concatenate(rows)))
)",
                                                   input.str());
    ASSERT_TRUE(output.has_value());
    std::istringstream values(*output);
    const std::vector<float> expanded = helper->Expand();
    const std::vector<uint32_t> indices = helper->ExpandIndices();
    // Start position, corner signs and end position take 3 + 2 + 3 = 8 floats, and a colour adds
    // 4.
    const size_t recordFloats = colored ? 12 : 8;
    ASSERT_EQ(helper->GetRecordFloats(), recordFloats);
    ASSERT_EQ(expanded.size(), 12u * recordFloats);
    ASSERT_EQ(indices.size(), 18u);
    // Going through the indices compares what the triangles really use, corner by corner, so the
    // place of the shared vertices in the expanded array does not matter.
    for (size_t corner = 0; corner < indices.size(); ++corner) {
      ASSERT_LT(indices[corner], 12u);
      for (size_t i = 0; i < recordFloats; ++i) {
        double expected = 0;
        ASSERT_TRUE(values >> expected) << corner;
        EXPECT_NEAR(expanded[indices[corner] * recordFloats + i], expected, 1e-6)
            << "corner " << corner << " float " << i;
      }
    }
    double extra = 0;
    // The stream has to be used up; a value left over would mean that numpy made more records than
    // the helper.
    EXPECT_FALSE(values >> extra);
  }

  struct Case {
    uint32_t mode;
    size_t vertices;
    size_t expandedVertices;
  };
  // Five vertices of GL_LINES make two pairs and the odd one is dropped, so 2 * 4 = 8. A strip of
  // four makes three segments, so 12. Triangles, points and a loop of a single vertex have no
  // segments and expand to nothing.
  for (const Case& c : {Case{GL_LINES, 5, 8}, Case{GL_LINE_STRIP, 4, 12}, Case{GL_TRIANGLES, 3, 0},
                        Case{GL_POINTS, 4, 0}, Case{GL_LINE_LOOP, 1, 0}}) {
    // The vertices of a case all share one position, so segments of no length have to be expanded
    // and counted like others.
    const std::unique_ptr<VertexCache> cache =
        Lines(c.mode, std::vector<std::array<float, 3>>(c.vertices, std::array<float, 3>{1, 2, 3}));
    SaawVertexAttribHelper* built = cache->GetSaawAttribHelper();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->GetExpandedVertexCount(), c.expandedVertices) << c.mode << " of " << c.vertices;
    EXPECT_EQ(built->Expand().size(), c.expandedVertices * 8) << c.mode << " of " << c.vertices;
    EXPECT_EQ(built->GetIndexCount(), c.expandedVertices / 4 * 6) << c.mode << " of " << c.vertices;
    EXPECT_EQ(built->color.IsConstant(), true);
    built->DrawAll();  // nothing to draw is no fault
  }
}

// A display list records the corners piece by piece, and a dynamic cache
// gives them so at every draw (flushed between pieces), each piece's indices
// counting from its own first corner: the picture is the buffers' own, the
// segments of the first and of the last piece included.
TEST_F(SaawShaderProgramTest, PiecesRecordedOrDrawnFromMemoryDrawWhatTheBuffersDraw) {
  program_->antiAliased.Set(0);
  // Two full pieces and a third of two segments, so that both the step from piece to piece and a
  // piece that is not full are drawn.
  const size_t segments = 2 * SaawVertexAttribHelper::kSegmentsPerPiece + 2;
  std::vector<std::array<float, 3>> positions;
  // Adds a line over the whole width. The y of -0.5 + 0.25 / 32 is window y 16.25, where a line of
  // width 1 spans 15.75 to 16.75 and holds only the centre 16.5, in row 16.
  const auto across = [&](float y) {
    positions.push_back({-1, y, 0});
    positions.push_back({1, y, 0});
  };
  // Row 16 the first segment, row 48 the last; those between lie off to
  // the side, out of view.
  across(-0.5f + 0.25f / 32);
  // The loop leaves out two segments, the visible first and last, so the total is exactly the
  // count above. With x from 5 to 6 the fillers are clipped away.
  for (size_t i = 0; i + 2 < segments; ++i) {
    positions.push_back({5, 0, 0});
    positions.push_back({6, 0, 0});
  }
  across(0.5f + 0.25f / 32);
  const auto buffers = Draw(Lines(GL_LINES, positions), 1.0);
  SetDisplayListsEnabled(true);
  auto listed = Lines(GL_LINES, positions);
  const auto recorded = Draw(std::move(listed), 1.0);
  // The switch is not tied to one cache, so it is turned back off before the dynamic cache is
  // drawn and before the test ends.
  SetDisplayListsEnabled(false);
  // Without this check the pictures could agree simply because no display list had been used.
  ASSERT_TRUE(lines_->GetSaawAttribHelper()->UsesDisplayList());
  // The very same cache is handed back for a second draw, now with the switch off, so the picture
  // has to come from what the cache already holds.
  const auto replayed = Draw(std::move(lines_), 1.0);
  const auto streamed = Draw(Lines(GL_LINES, positions, {}, true), 1.0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(LitRows(*buffers, 20), (std::vector<int>{16, 48}));
  // Steps of 7 run from column 0 to column 63, so both edges of the window are among those
  // compared.
  for (int x = 0; x < kSize; x += 7) {
    EXPECT_EQ(LitRows(*recorded, x), LitRows(*buffers, x)) << x;
    EXPECT_EQ(LitRows(*replayed, x), LitRows(*buffers, x)) << x;
    EXPECT_EQ(LitRows(*streamed, x), LitRows(*buffers, x)) << x;
  }
}

// A large cache of segments drawn from client memory sends only the
// triangles of the quads that hold a pixel centre: the edges of a dense wavy mesh in perspective, most shorter than
// a pixel, some past the window's sides and some reaching behind the eye,
// come out pixel for pixel and depth for depth as the buffers draw every
// quad, aliased and anti-aliased, thin and wide, in one colour or in a
// colour to each end.
TEST_F(SaawShaderProgramTest, DenseSegmentsFromMemoryLeaveOutOnlyTrianglesThatLightNoPixel) {
  // Three edges for each of the 480 * 200 cells give 288000 segments, and the eight crossing the
  // eye plane are added to them.
  constexpr int kColumns = 480, kRows = 200;
  std::vector<std::array<float, 3>> positions;
  std::vector<std::array<float, 4>> colors;
  const auto at = [](int i, int j) -> std::array<float, 3> {
    // A step in x is 3.2 / 480, about 0.0067. In the nearest row, at z = -1.4, that is 0.0067 /
    // 1.4 * 32, or about 0.15 pixel. There the window ends at x = 1.4, so a mesh reaching 1.6 runs
    // past its sides.
    const float x = -1.6f + 3.2f * static_cast<float>(i) / kColumns;
    const float z = -1.4f - 2.5f * static_cast<float>(j) / kRows;
    return {x, -1.2f - 0.5f * (z + 1.4f) + 0.08f * std::sin(7 * x + 3 * z), z};
  };
  const auto add = [&](const std::array<float, 3>& p, const std::array<float, 3>& q) {
    positions.push_back(p);
    positions.push_back(q);
    // The size modulo 97 is 0 to 96, so the shade stays within 0 and 1 and changes from one
    // segment to the next. A wrong colour or a swapped end then shows in the pixels.
    const float shade = static_cast<float>(positions.size() % 97) / 96;
    colors.push_back({shade, 0.5f, 1 - shade, 1});
    colors.push_back({1 - shade, shade, 0.25f, 1});
  };
  for (int i = 0; i < kColumns; ++i)
    for (int j = 0; j < kRows; ++j) {
      add(at(i, j), at(i + 1, j));
      add(at(i, j), at(i, j + 1));
      add(at(i, j), at(i + 1, j + 1));
    }
  // These run from z = -1 in front of the eye to z = 1 behind it, where a plain division by w
  // would put the end in the wrong place.
  for (int k = 0; k < 8; ++k) add({-0.3f + 0.1f * k, -0.2f, -1.0f}, {0.2f * k - 0.7f, -0.15f, 1.0f});
  const size_t segments = positions.size() / 2;
  // The checks on the sifted counts below depend on the cache being large enough to be sifted at
  // all.
  ASSERT_GE(segments, SaawVertexAttribHelper::kLeastSegmentsToSift);

  // The near window is as wide as the near distance on each side, so a point projects simply to x
  // / -z and y / -z.
  program_->SetMatrix(GL_PROJECTION, geometry::CMatrix4x4::Frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 10).a);
  cache_->SetDepthTestEnabled(true);
  // Draws the same segments either from buffers or, when dynamic, from client memory. It returns
  // the raw colour bytes and fills depth, and leaves the cache in lines_ for its counts to be
  // read.
  const auto draw = [&](bool dynamic, bool colored, double width, std::vector<float>& depth) {
    lines_ = Lines(GL_LINES, positions, colored ? colors : std::vector<std::array<float, 4>>{}, dynamic);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawSaawLines(*cache_, *program_, *lines_, utils::CColor(255, 255, 255, 255), 1.0, width,
                  LineStipplePattern(LineStipplePattern::kSolid), 1.0);
    glFinish();
    depth.resize(kSize * kSize);
    glReadPixels(0, 0, kSize, kSize, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    std::vector<GLubyte> pixels(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  struct Case {
    const char* name;
    bool antiAliased;
    bool colored;
    double width;
  };
  const Case cases[] = {
      {"thin aliased, slanted ones thinner", false, false, 1.0},
      {"thin aliased, a colour to each end", false, true, 1.0},
      {"wide aliased", false, false, 3.0},
      {"thin anti-aliased", true, false, 1.0},
      {"wide anti-aliased, a colour to each end", true, true, 2.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_->antiAliased.Set(c.antiAliased ? 1 : 0);
    std::vector<float> allDepth, siftedDepth;
    const std::vector<GLubyte> all = draw(false, c.colored, c.width, allDepth);
    const std::vector<GLubyte> sifted = draw(true, c.colored, c.width, siftedDepth);
    // The counts belong to the draw from memory, which has to be the later of the two because
    // lines_ holds only the last cache drawn.
    const size_t sent = lines_->GetSaawAttribHelper()->GetSiftedSegmentCount();
    const size_t triangles = lines_->GetSaawAttribHelper()->GetSiftedTriangleCount();
    EXPECT_GT(sent, 0u);
    EXPECT_LT(sent, segments);
    EXPECT_LE(triangles, 2 * sent);
    // The driver is handed the triangles in batches it draws before the
    // next is sent, never more than a batch at a time.
    ASSERT_GT(triangles, 2 * SaawVertexAttribHelper::kTrianglesPerFlush);
    // This asks for equality and not just a limit: with more than two batches' worth of triangles,
    // at least one batch has to fill up completely.
    EXPECT_EQ(lines_->GetSaawAttribHelper()->GetMostTrianglesUnflushed(), SaawVertexAttribHelper::kTrianglesPerFlush);
    if (!c.antiAliased && c.width == 1.0) {
      EXPECT_LT(sent, segments / 2) << "most thin quads hold no centre";
      // Fewer than 1.5 triangles for each segment sent means that more of these segments were sent
      // with one triangle than with both.
      EXPECT_LT(triangles, 3 * sent / 2) << "most thin quads that light a pixel light it with one triangle";
    }
    size_t lit = 0;
    // At least a quarter of the 4096 pixels have to be lit, so that the comparison below is not
    // one of two nearly empty pictures.
    for (size_t i = 0; i < all.size(); i += 4) lit += all[i + 3] != 0 ? 1 : 0;
    EXPECT_GT(lit, static_cast<size_t>(kSize * kSize / 4));
    // Comparing inside EXPECT_TRUE keeps a failure to one message instead of a print of 16384
    // bytes.
    EXPECT_TRUE(all == sifted) << "a left-out quad lit a pixel";
    EXPECT_TRUE(allDepth == siftedDepth);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SaawShaderProgramTest, AliasedWidthsCoverWholeRows) {
  // Window y 32.25: a width of 2 covers the centres 31.5 and 32.5, a width
  // of 1 only 32.5.
  const float y = 0.25f / 32;
  program_->antiAliased.Set(0);
  // Aliased widths lose their fraction but never fall below 1: 2.7 draws as 2 and 0.6 as 1. A
  // width of 3 spans 30.75 to 33.75 and holds the centres 31.5, 32.5 and 33.5.
  for (const auto& [width, rows] :
       std::vector<std::pair<double, std::vector<int>>>{{2.7, {31, 32}}, {0.6, {32}}, {3.0, {31, 32, 33}}}) {
    const auto image = Draw(Lines(GL_LINES, {{-1, y, 0}, {1, y, 0}}), width);
    EXPECT_EQ(LitRows(*image, 20), rows) << width;
  }
}

TEST_F(SaawShaderProgramTest, AntiAliasedCrossSectionFollowsSmoothstep) {
  const float y = 0.25f / 32;
  const auto image = Draw(Lines(GL_LINES, {{-1, y, 0}, {1, y, 0}}), 5.0);
  // With half width 2.5 and filter radius 1 the quad reaches 3.5 from the line, and alpha is full
  // up to 1.5. For row 34, d = 34.5 - 32.25 = 2.25, so e = 0.357, t = 0.357 / 0.571 = 0.625 and
  // alpha is 0.684, or 174 as a byte.
  const auto output = mirova::testing::RunPython(R"(
import numpy
h, r = 2.5, 1.0
rows = numpy.arange(64)
d = numpy.abs(rows + 0.5 - 32.25)
e = 1 - 2 * d / (2 * r + 2 * h)
edge = 2 * r / (h + r)
t = numpy.clip(e / edge, 0, 1)
alpha = numpy.where(e < 0, 0, t * t * (3 - 2 * t))
print(' '.join(str(int(v)) for v in numpy.rint(alpha * 255)))
)");
  ASSERT_TRUE(output.has_value());
  std::istringstream values(*output);
  for (int row = 0; row < kSize; ++row) {
    int expected = 0;
    values >> expected;
    EXPECT_NEAR(image->GetPixelColor(20, kSize - 1 - row).GetAlpha(), expected, 2) << "row " << row;
  }
}

TEST_F(SaawShaderProgramTest, EndsCarryTheirColoursAndCullingComesBack) {
  program_->antiAliased.Set(0);
  // Back faces are culled when the draw starts, so the test covers both that the quad is still
  // seen and that the setting is the same afterwards.
  cache_->SetCullFace(GL_BACK);
  const float y = 0.25f / 32;
  const auto image = Draw(Lines(GL_LINES, {{-0.9f, y, 0}, {0.9f, y, 0}}, {{0, 0, 1, 1}, {1, 0, 0, 1}}), 3.0);
  // The line runs from window x 3.2 to 60.8. The centre 4.5 is about 0.02 of the way along, so
  // blue is near 249 and red near 6; column 59 is its mirror image.
  const utils::CColor start = image->GetPixelColor(4, kSize - 1 - 32);
  const utils::CColor end = image->GetPixelColor(59, kSize - 1 - 32);
  EXPECT_GT(start.GetBlue(), 230);
  EXPECT_LT(start.GetRed(), 25);
  EXPECT_GT(end.GetRed(), 230);
  EXPECT_LT(end.GetBlue(), 25);
  EXPECT_EQ(cache_->GetCullFace(), static_cast<uint32_t>(GL_BACK));
}

TEST_F(SaawShaderProgramTest, StippleRestartsAtEachSegmentStart) {
  program_->antiAliased.Set(0);
  const float y = 0.25f / 32;
  // Window x 0 to 28 and 35 to 63.
  const auto image = Draw(Lines(GL_LINES, {{-1, y, 0}, {-1 + 28.0f / 32, y, 0}, {-1 + 35.0f / 32, y, 0}, {1, y, 0}}),
                          2.0, LineStipplePattern(0x00FF));
  std::vector<int> first;
  std::vector<int> second;
  // The second segment starts at x = 35, so equal offsets have equal distances from their own
  // start. A pattern carried on from the first segment would begin the second at 28, in the gap
  // from 16 to 32.
  for (int offset = 0; offset < 27; ++offset) {
    first.push_back(image->GetPixelColor(offset, kSize - 1 - 32).GetRed() > 128);
    second.push_back(image->GetPixelColor(35 + offset, kSize - 1 - 32).GetRed() > 128);
  }
  EXPECT_EQ(first, second);
  EXPECT_EQ(first[2], 1);
  EXPECT_EQ(first[20], 0) << "dashes scaled by the width: 16 on, 16 off";
}

TEST_F(SaawShaderProgramTest, SegmentCrossingTheEyePlaneStartsAtTheNearPoint) {
  program_->antiAliased.Set(0);
  program_->SetMatrix(GL_PROJECTION, geometry::CMatrix4x4::Frustum(-0.1, 0.1, -0.1, 0.1, 0.1, 10).a);
  // From (0, -0.2, -1), at window y 25.6, to behind the eye: the line runs
  // from there down off the window.
  const auto image = Draw(Lines(GL_LINES, {{0, -0.2f, -1}, {0, -0.2f, 1}}), 3.0);
  std::vector<int> expected;
  for (int row = 0; row <= 25; ++row) expected.push_back(row);
  EXPECT_EQ(LitRows(*image, 32), expected);
}

TEST_F(SaawShaderProgramTest, UploadDerivesHalfWidthAndFilterRadius) {
  struct Case {
    bool antiAliased;
    float width;
    float half;
    float radius;
    int scaled;
  };
  // The half width is half of the width raised to at least 1, after the fraction is dropped for
  // aliased lines: 2.7 becomes 2 and then 1.0. The radius is the half width, but at most 1, so a
  // width of 5 gives 2.5 and 1.0.
  for (const Case& c : {Case{false, 2.7f, 1.0f, 1.0f, 1}, Case{false, 0.6f, 0.5f, 0.5f, 1},
                        Case{true, 0.6f, 0.5f, 0.5f, 0}, Case{true, 5.0f, 2.5f, 1.0f, 0}}) {
    program_->antiAliased.Set(c.antiAliased ? 1 : 0);
    program_->SetLineWidth(c.width);
    // The program has to be current before its uniforms are uploaded, and the mode and width have
    // to be set before that, since the derived values are read only after the upload.
    ASSERT_TRUE(program_->Use());
    program_->UploadUniforms();
    EXPECT_EQ(program_->lineHalfWidth.Get(), c.half) << c.width;
    EXPECT_EQ(program_->filterRadius.Get(), c.radius) << c.width;
    EXPECT_EQ(program_->scaleWidthWithOrientation.Get(), c.scaled) << c.width;
  }
}

}  // namespace
}  // namespace mirova::gl
