// One-pixel lines from the wide-line helper's buffer on Mesa's llvmpipe:
// every line mode's segments once, the colours of their ends, and the wide
// lines of the same cache unchanged around them.
#include "common/gl/thin_line_shader_program.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "common/gl/gl_state_cache.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/vertex_attrib_helper.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "testsupport/TestSupport.h"

namespace mirova::gl {
namespace {
namespace thinlines {

constexpr int kSize = 64;

// The centre of window pixel p along an axis, under identity matrices.
float Centre(int p) { return (static_cast<float>(p) + 0.5f) / (kSize / 2) - 1.0f; }

class ThinLineShaderProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(WGLUtils::Initialize());
    context_ = CreateOffScreenGLContext(kSize, kSize, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context_, nullptr) << log_.Text();
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    thin_ = std::make_unique<ThinLineShaderProgram>();
    ASSERT_TRUE(thin_->Compile()) << thin_->GetInfoLog() << log_.Text();
    wide_ = std::make_unique<SaawShaderProgram>();
    ASSERT_TRUE(wide_->Compile()) << wide_->GetInfoLog() << log_.Text();
    wide_->antiAliased.Set(0);
    wide_->SetViewportSize(kSize, kSize);
    cache_ = std::make_unique<GLStateCache>(context_->GetCapabilities());
    cache_->SetViewport(0, 0, kSize, kSize);
  }
  void TearDown() override {
    SetDisplayListsEnabled(false);
    SetFacesFromClientMemory(false);
    if (context_) {
      ShaderProgram::Unuse();
      glBindVertexArray(0);
      glDeleteVertexArrays(1, &vao_);
    }
    cache_.reset();
    thin_.reset();
    wide_.reset();
    context_.reset();
    WGLUtils::Terminate();
  }

  static std::unique_ptr<VertexCache> Lines(uint32_t mode, const std::vector<std::array<int, 2>>& pixels,
                                            const std::vector<std::array<float, 4>>& colors = {}) {
    auto cache = std::make_unique<VertexCache>();
    cache->Init(colors.empty() ? 0 : kVertexCacheColors, mode, false);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (!colors.empty()) cache->AddColor(colors[i][0], colors[i][1], colors[i][2], colors[i][3]);
      cache->AddPosition(Centre(pixels[i][0]), Centre(pixels[i][1]), 0);
    }
    return cache;
  }

  std::unique_ptr<imageutils::ImageRep> Draw(VertexCache& lines, bool thin, ThinLineShaderProgram* program = nullptr) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const utils::CColor white(255, 255, 255, 255);
    if (thin) {
      if (program == nullptr) program = thin_.get();
      cache_->SetShaderProgram(program);
      DrawThinLines(*cache_, *program, lines, white);
    } else {
      cache_->SetShaderProgram(wide_.get());
      DrawSaawLines(*cache_, *wide_, lines, white, 1.0, 3.0, LineStipplePattern(LineStipplePattern::kSolid), 1.0);
    }
    glFinish();
    return std::unique_ptr<imageutils::ImageRep>(context_->ReadImage());
  }

  static bool Lit(const imageutils::ImageRep& image, int x, int y) {
    return image.GetPixelColor(x, kSize - 1 - y).GetRed() > 128;
  }

  static std::vector<uint32_t> Pixels(const imageutils::ImageRep& image) {
    std::vector<uint32_t> out;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) out.push_back(image.GetPixelColor(x, y).GetPacked());
    return out;
  }

  // Short slanted segments over the whole window, most under a pixel, as a
  // mesh seen from afar has them; in a cache with colours, each end in one
  // of a few.
  static void AddSlantedSegments(VertexCache& lines, size_t segments) {
    const bool colours = lines.GetColorOffset() >= 0;
    lines.Reserve(2 * segments);
    for (size_t i = 0; i < segments; ++i) {
      const float x = Centre(static_cast<int>(i * 7 % kSize)) + 0.003f * static_cast<float>(i % 11);
      const float y = Centre(static_cast<int>(i * 13 / kSize % kSize)) - 0.002f * static_cast<float>(i % 5);
      if (colours) lines.AddColor(1.0f, static_cast<float>(i % 3) / 2.0f, 0.2f, 1.0f);
      lines.AddPosition(x, y, 0);
      if (colours) lines.AddColor(1.0f, 0.6f, static_cast<float>(i % 5) / 4.0f, 1.0f);
      lines.AddPosition(x + 0.01f * static_cast<float>(i % 9), y + 0.04f * static_cast<float>(i % 4), 0);
    }
  }

  testing::GraphicsLogCapture log_;
  std::unique_ptr<OffScreenGLContext> context_;
  std::unique_ptr<ThinLineShaderProgram> thin_;
  std::unique_ptr<SaawShaderProgram> wide_;
  std::unique_ptr<GLStateCache> cache_;
  GLuint vao_ = 0;
};

// The square's corners as pairs, a strip and a loop: row 30 and column 30
// cross exactly the sides each mode has, one pixel each.
TEST_F(ThinLineShaderProgramTest, EveryLineModeDrawsItsSegmentsOnePixelWide) {
  const std::vector<std::array<int, 2>> square = {{8, 8}, {55, 8}, {55, 55}, {8, 55}};
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<int> litInRow30;     // columns
    std::vector<int> litInColumn30;  // rows
  };
  const Case cases[] = {
      {"pairs: bottom and top", GL_LINES, {}, {8, 55}},
      {"strip: bottom, right, top", GL_LINE_STRIP, {55}, {8, 55}},
      {"loop: all four sides", GL_LINE_LOOP, {8, 55}, {8, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<VertexCache> lines = Lines(c.mode, square);
    const auto image = Draw(*lines, true);
    std::vector<int> row, column;
    for (int i = 0; i < kSize; ++i) {
      if (Lit(*image, i, 30)) row.push_back(i);
      if (Lit(*image, 30, i)) column.push_back(i);
    }
    EXPECT_EQ(row, c.litInRow30);
    EXPECT_EQ(column, c.litInColumn30);
  }
}

// A star whose four arms start at its centre: eight records, five distinct
// points. The one-pixel draw goes through them, every arm shows, and the
// wide lines drawn after it are the ones drawn before.
TEST_F(ThinLineShaderProgramTest, SegmentsSharingEndsAreDrawnThroughTheirDistinctPoints) {
  const std::unique_ptr<VertexCache> lines =
      Lines(GL_LINES, {{32, 32}, {8, 32}, {32, 32}, {56, 32}, {32, 32}, {32, 8}, {32, 32}, {32, 56}});
  const auto wideBefore = Draw(*lines, false);
  const auto thin = Draw(*lines, true);
  const auto* helper = dynamic_cast<const SaawVertexAttribHelper*>(lines->GetHelper());
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->GetEndPointCount(), 5u);
  EXPECT_EQ(helper->GetEndPointIndexCount(), 8u);
  for (const int at : {12, 28, 36, 52}) {
    EXPECT_TRUE(Lit(*thin, at, 32)) << "row 32, column " << at;
    EXPECT_TRUE(Lit(*thin, 32, at)) << "column 32, row " << at;
    EXPECT_FALSE(Lit(*thin, at, 31)) << "one pixel wide";
  }
  EXPECT_FALSE(Lit(*thin, 20, 20));
  const auto wideAfter = Draw(*lines, false);
  int differing = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      differing += wideBefore->GetPixelColor(x, y).GetPacked() != wideAfter->GetPixelColor(x, y).GetPacked();
  EXPECT_EQ(differing, 0);
}

// With and without display lists: the thin lines come from the helper the
// wide lines built, which stays, and the wide picture after them is the
// one before.
TEST_F(ThinLineShaderProgramTest, EndsKeepTheirColoursAndTheWideLinesOfTheCacheStayAsTheyWere) {
  for (const bool displayLists : {false, true}) {
    SCOPED_TRACE(displayLists ? "display lists" : "buffers");
    SetDisplayListsEnabled(displayLists);
    const std::unique_ptr<VertexCache> lines = Lines(GL_LINES, {{4, 20}, {59, 40}, {4, 50}, {59, 50}},
                                                     {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}});
    const auto wideBefore = Draw(*lines, false);
    const VertexAttribHelper* helper = lines->GetHelper();
    ASSERT_NE(helper, nullptr);
    const auto thin = Draw(*lines, true);
    EXPECT_EQ(lines->GetHelper(), helper);
    // The lit pixel of a column; a GL line leaves out its last pixel.
    auto litIn = [&](int x) {
      utils::CColor found;
      for (int y = 0; y < 45; ++y) {
        const utils::CColor pixel = thin->GetPixelColor(x, kSize - 1 - y);
        if (pixel.GetRed() > 128 || pixel.GetBlue() > 128) found = pixel;
      }
      return found;
    };
    const utils::CColor start = litIn(4);
    const utils::CColor end = litIn(58);
    EXPECT_GT(start.GetBlue(), 230);
    EXPECT_LT(start.GetRed(), 25);
    EXPECT_GT(end.GetRed(), 230);
    EXPECT_LT(end.GetBlue(), 25);
    int litInColumn = 0;
    for (int y = 0; y < kSize; ++y) litInColumn += thin->GetPixelColor(30, y).GetGreen() > 128 ? 1 : 0;
    EXPECT_EQ(litInColumn, 1);
    const auto wideAfter = Draw(*lines, false);
    ASSERT_EQ(wideBefore->GetWidth(), wideAfter->GetWidth());
    int wideGreen = 0, differing = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        wideGreen += x == 30 && wideAfter->GetPixelColor(x, y).GetGreen() > 128 ? 1 : 0;
        differing += wideBefore->GetPixelColor(x, y).GetPacked() != wideAfter->GetPixelColor(x, y).GetPacked();
      }
    EXPECT_EQ(wideGreen, 3);
    EXPECT_EQ(differing, 0);
  }
}

// Without fog and clip planes the plain variant, which leaves both out,
// lights the pixels the full program lights, in the same colours.
TEST_F(ThinLineShaderProgramTest, ThePlainVariantDrawsThePixelsOfTheFullOne) {
  ThinLineShaderProgram plain;
  plain.SetPlain(true);
  ASSERT_TRUE(plain.Compile()) << plain.GetInfoLog() << log_.Text();
  const std::unique_ptr<VertexCache> lines[] = {
      Lines(GL_LINES, {{4, 20}, {59, 40}, {4, 50}, {59, 47}, {10, 2}, {20, 61}},
            {{0, 0, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 1, 0.5f, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}}),
      Lines(GL_LINE_LOOP, {{8, 8}, {55, 13}, {50, 55}, {3, 40}})};
  for (const std::unique_ptr<VertexCache>& cache : lines) {
    const auto full = Draw(*cache, true);
    const auto plainImage = Draw(*cache, true, &plain);
    int lit = 0, differing = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        lit += full->GetPixelColor(x, y).GetPacked() != 0 ? 1 : 0;
        differing += full->GetPixelColor(x, y).GetPacked() != plainImage->GetPixelColor(x, y).GetPacked();
      }
    EXPECT_GT(lit, 100);
    EXPECT_EQ(differing, 0);
  }
}

// A view of some of a cache's segments, out of order and one twice, draws
// pixel for pixel what a cache holding copies of them draws: one pixel
// wide, and wide from buffers, from a display list or, past the size at
// which quads are sifted, from client memory.
TEST_F(ThinLineShaderProgramTest, AViewOfSomeSegmentsDrawsWhatACopyOfThemDraws) {
  VertexCache source;
  source.Init(0, GL_LINES, false);
  constexpr size_t kSegments = SaawVertexAttribHelper::kLeastSegmentsToSift + 20000;
  AddSlantedSegments(source, kSegments);
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < kSegments; ++i)
    if (i % 23 != 0) numbers.push_back(static_cast<uint32_t>(i));
  std::swap(numbers[5], numbers[numbers.size() - 3]);
  numbers.push_back(numbers[100]);
  const auto make = [&](bool view, bool dynamic) {
    auto lines = std::make_unique<VertexCache>();
    lines->Init(0, GL_LINES, dynamic);
    if (view) {
      EXPECT_TRUE(lines->ViewSegments(source, numbers));
      return lines;
    }
    lines->Reserve(2 * numbers.size());
    for (const uint32_t n : numbers)
      for (size_t end = 0; end < 2; ++end) {
        const float* p = source.GetRecord(2 * n + end);
        lines->AddPosition(p[0], p[1], p[2]);
      }
    return lines;
  };
  struct Case {
    const char* name;
    bool dynamic;
    bool displayLists;
  };
  const Case cases[] = {{"buffers", false, false}, {"display list", false, true}, {"client memory", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDisplayListsEnabled(c.displayLists);
    for (const bool thin : {false, true}) {
      SCOPED_TRACE(thin ? "one pixel wide" : "wide");
      const std::unique_ptr<VertexCache> copy = make(false, c.dynamic);
      const std::unique_ptr<VertexCache> view = make(true, c.dynamic);
      // The one-pixel draw takes the helper the wide draw built.
      if (thin) {
        Draw(*copy, false);
        Draw(*view, false);
      }
      const auto copiedImage = Draw(*copy, thin);
      const std::vector<uint32_t> copied = Pixels(*copiedImage);
      const std::vector<uint32_t> viewed = Pixels(*Draw(*view, thin));
      int lit = 0;
      for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) lit += Lit(*copiedImage, x, y) ? 1 : 0;
      EXPECT_GT(lit, kSize * 4);
      EXPECT_TRUE(viewed == copied);
      if (c.dynamic && !thin) {
        const auto* helper = dynamic_cast<const SaawVertexAttribHelper*>(view->GetHelper());
        ASSERT_NE(helper, nullptr);
        EXPECT_GT(helper->GetSiftedSegmentCount(), 0u) << "sifted from client memory";
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Where faces are drawn from client memory, a cache without colours too
// large for its expansion to be worth a buffer keeps none: its wide lines
// are sifted from its records and its one-pixel lines still go through its
// distinct end points, each picture the one its buffers draw. A small cache
// keeps them, and so does one with colours.
TEST_F(ThinLineShaderProgramTest, ALargeCacheOnTheProcessorDrawsWithoutBuffersWhatItsBuffersDraw) {
  struct Case {
    const char* name;
    size_t segments;
    bool colours;
    bool buffers;
  };
  constexpr size_t kLarge = SaawVertexAttribHelper::kLeastSegmentsToSift;
  const Case cases[] = {
      {"large", kLarge, false, false}, {"large with colours", kLarge, true, true}, {"small", 5000, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool thin : {false, true}) {
      SCOPED_TRACE(thin ? "one pixel wide" : "wide");
      std::vector<uint32_t> drawn[2];
      for (const bool fromClientMemory : {false, true}) {
        SetFacesFromClientMemory(fromClientMemory);
        VertexCache lines;
        lines.Init(c.colours ? kVertexCacheColors : 0, GL_LINES, false);
        AddSlantedSegments(lines, c.segments);
        // The one-pixel draw takes the helper the wide draw built.
        if (thin) Draw(lines, false);
        drawn[fromClientMemory] = Pixels(*Draw(lines, thin));
        if (!fromClientMemory) continue;
        const auto* helper = dynamic_cast<const SaawVertexAttribHelper*>(lines.GetHelper());
        ASSERT_NE(helper, nullptr);
        if (thin) {
          EXPECT_EQ(helper->GetEndPointIndexCount(), c.colours ? 0 : 2 * c.segments);
        } else {
          EXPECT_EQ(helper->GetSiftedSegmentCount() > 0, !c.buffers);
        }
      }
      int lit = 0;
      for (const uint32_t pixel : drawn[0]) lit += pixel != 0 ? 1 : 0;
      EXPECT_GT(lit, kSize * 4);
      EXPECT_TRUE(drawn[1] == drawn[0]);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace thinlines
}  // namespace
}  // namespace mirova::gl
