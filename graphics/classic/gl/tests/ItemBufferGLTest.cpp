// The edge item buffer of a cube on Mesa, pixel by pixel: faces black, the
// background white, every visible edge in an identifier of its own along the
// line numpy projects, hidden identifiers nowhere; in x-ray every edge shows.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "common/serialization/dib.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/xml_variant.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/classic_renderer.h"
#include "graphics/classic/item_buffer.h"
#include "graphics/classic/tests/ClassicTestSupport.h"
#include "graphics/classic/renderer.h"
#include "graphics/scene_graph/frame_params.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/style.h"
#include "model/styles/style_manager.h"
#include "model/topology/edge.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;

// Renders a unit cube and compares the edge item buffer, and later the sketchy strokes drawn over
// the cube, with edge lines computed by a Python script. SetUp builds the cube and the renderer,
// Frame draws, Expected passes the view's matrices to the script and reads the lines back, and
// IdsNear collects the identifiers found at their samples. Expected, Pixel and IdsNear read the
// buffer of the latest frame, so a frame must be rendered first. The members soft_ and eye_ tell
// the script how the scene is set up and have to be changed together with the edge flags and the
// camera.
class ItemBufferGLTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 400;
  static constexpr int kHeight = 300;

  void SetUp() override {
    if (!mirova::gl::testing::HasXDisplay()) GTEST_SKIP() << "needs an X display";
    ASSERT_TRUE(mirova::gl::WGLUtils::Initialize());
    std::unique_ptr<mirova::gl::OffScreenGLContext> context =
        mirova::gl::CreateOffScreenGLContext(kWidth, kHeight, 24, 8, 8, 24, 0, 0);
    ASSERT_NE(context, nullptr) << log_.Text();
    CVertex** v = corners_;
    // Bits 0, 1 and 2 of the index are x, y and z: corner 5, binary 101, is (1, 0, 1).
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    CComponent* root = model_.m.root;
    // Each loop runs counter-clockwise seen from outside the cube. Here 0, 2, 3, 1 gives a normal
    // along -z, out of the bottom. The faces share their corner vertices, so neighbours meet in
    // the same two corners.
    operationstest::AddFace(root, {v[0], v[2], v[3], v[1]});
    operationstest::AddFace(root, {v[4], v[5], v[7], v[6]});
    operationstest::AddFace(root, {v[0], v[1], v[5], v[4]});
    operationstest::AddFace(root, {v[1], v[3], v[7], v[5]});
    operationstest::AddFace(root, {v[3], v[2], v[6], v[7]});
    operationstest::AddFace(root, {v[2], v[0], v[4], v[6]});
    model_->GetRenderingOptions()->SetEdgeType(1);
    renderer_ = std::make_unique<ClassicRenderer>();
    renderer_->SetViewStages(nullptr, nullptr, nullptr);
    renderer_->SetGLContext(context.release());
    renderer_->SetModel(model_.get());
    renderer_->GetViewDefinition().SetCameraLookAt(kEye, CPoint3d(0.5, 0.5, 0.5), CUnitVector3d(0, 0, 1));
    renderer_->GetViewDefinition().SetViewportSize(kWidth, kHeight);
  }
  void TearDown() override {
    // Null when SetUp skipped or stopped early. Otherwise the renderer goes first, while the
    // window system layer is still up.
    if (renderer_ != nullptr) {
      renderer_.reset();
      mirova::gl::WGLUtils::Terminate();
    }
  }

  void Frame(int detailMask = -1) {
    FrameParams params;
    // The default of -1 sets every detail bit.
    params.detailMask = detailMask;
    renderer_->Render(params, nullptr, nullptr, 1);
  }
  uint32_t Pixel(int x, int y) const {
    const ItemBuffer& buffer = *renderer_->GetItemBuffer();
    // Rows are packed without padding, four bytes to a pixel. The first byte becomes the low one
    // and the fourth is ignored. The position is not range checked, so x and y must lie inside the
    // buffer.
    const uint8_t* p = buffer.pixels.get() + (static_cast<int64_t>(y) * buffer.width + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16);
  }
  // numpy's lines: visible flag and three samples (buffer pixels, y up).
  struct Line {
    bool visible = false;
    double x[3] = {}, y[3] = {};
    // From the samples to the nearest other visible edge.
    double clearance = 0;
  };
  // In buffer pixels, or in viewport pixels when `viewport`.
  std::vector<Line> Expected(bool xray, bool viewport = false) {
    const ItemBuffer& buffer = *renderer_->GetItemBuffer();
    // The item buffer is smaller than the view (200 x 150 for 400 x 300), so the same edge has
    // other pixel coordinates in each.
    const int width = viewport ? kWidth : buffer.width;
    const int height = viewport ? kHeight : buffer.height;
    const CViewDefinition& view = renderer_->GetViewDefinition();
    mirova::geometry::CMatrix4x4 viewMatrix;
    view.GetViewMatrix(viewMatrix);
    std::ostringstream doc;
    // Seventeen significant digits carry a double through text unchanged, so the script works with
    // the very matrices the renderer used.
    doc.precision(17);
    doc << "{\"width\":" << width << ",\"height\":" << height << ",\"xray\":" << (xray ? "true" : "false") << ",\"soft\":" << (soft_ ? "true" : "false")
        << ",\"eye\":[" << eye_.x << "," << eye_.y << "," << eye_.z << "],\"projection\":[";
    for (int i = 0; i < 16; ++i) doc << (i ? "," : "") << view.GetProjection().a[i];
    doc << "],\"view\":[";
    for (int i = 0; i < 16; ++i) doc << (i ? "," : "") << viewMatrix.a[i];
    doc << "]}";
    const char* source = std::getenv("MIROVA_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    // With the variable unset the expectation above has already failed; the fallback only keeps a
    // null pointer out of std::string.
    const std::string script = std::string(source ? source : ".") + "/graphics/classic/gl/tests/item_buffer_expected.py";
    const auto out =
        mirova::testing::RunPython("import runpy\nrunpy.run_path('" + script + "', run_name='__main__')\n", doc.str());
    EXPECT_TRUE(out.has_value()) << "python3 with numpy is needed";
    std::vector<Line> lines;
    // A failed run leaves this text empty and the result without lines, which the callers' counts
    // then catch.
    std::istringstream in(out.value_or(""));
    int visible = 0;
    // Eight numbers make a line: the flag, three x y pairs and the clearance. The loop ends when
    // no further flag can be read.
    while (in >> visible) {
      Line line;
      line.visible = visible != 0;
      for (int i = 0; i < 3; ++i) in >> line.x[i] >> line.y[i];
      in >> line.clearance;
      lines.push_back(line);
    }
    return lines;
  }
  // The identifiers in the 3 x 3 window around a sample.
  std::set<uint32_t> IdsNear(double x, double y) const {
    std::set<uint32_t> ids;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // The cast picks the pixel that contains the sample. Since Pixel checks no range, samples
        // must lie at least one pixel inside the border.
        const uint32_t id = Pixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy);
        // Black faces fall below the first identifier, but the white background is above it and
        // needs its own test.
        if (id >= kFirstItemBufferId && id != 0xFFFFFF) ids.insert(id);
      }
    return ids;
  }

  // Beyond x = 1, below y = 0 and above z = 1, so exactly three faces are turned to the eye: those
  // at x = 1, y = 0 and z = 1.
  static inline const CPoint3d kEye{3, -4, 2};
  CVertex* corners_[8] = {};
  bool soft_ = false;
  CPoint3d eye_ = kEye;
  mirova::gl::testing::GraphicsLogCapture log_;
  testing::HeldModel model_;
  // Declared after the model, so it would be destroyed before it even without TearDown.
  std::unique_ptr<ClassicRenderer> renderer_;
};

TEST_F(ItemBufferGLTest, VisibleEdgesLeaveTheirOwnIdentifiersWhereNumpyProjectsThem) {
  for (const bool xray : {false, true}) {
    SCOPED_TRACE(xray ? "x-ray" : "solid");
    model_->GetRenderingOptions()->SetModelTransparency(xray);
    Frame();
    const ItemBuffer& buffer = *renderer_->GetItemBuffer();
    // The 400 x 300 view at a scale of 0.5.
    ASSERT_EQ(buffer.width, 200);
    ASSERT_EQ(buffer.height, 150);
    ASSERT_DOUBLE_EQ(buffer.scale, 0.5);
    // What the picture holds: white, black (not in x-ray) and identifiers.
    std::map<uint32_t, int> counts;
    for (int y = 0; y < buffer.height; ++y)
      for (int x = 0; x < buffer.width; ++x) ++counts[Pixel(x, y)];
    EXPECT_GT(counts[0xFFFFFF], buffer.width * buffer.height / 2);
    // Solid faces are drawn black and hide what lies behind them; in x-ray no black pixel may be
    // left at all.
    if (xray)
      EXPECT_EQ(counts.count(0), 0u);
    else
      EXPECT_GT(counts[0], 500);
    std::set<uint32_t> pictured;
    for (const auto& [value, count] : counts)
      if (value != 0 && value != 0xFFFFFF) pictured.insert(value);
    // Twelve edges can take at most twelve identifiers in a row, so a value outside that range is
    // no edge's.
    for (uint32_t id : pictured) {
      EXPECT_GE(id, static_cast<uint32_t>(kFirstItemBufferId));
      EXPECT_LT(id, static_cast<uint32_t>(kFirstItemBufferId + 12));
    }

    const std::vector<Line> lines = Expected(xray);
    ASSERT_EQ(lines.size(), 12u);
    std::set<uint32_t> found;
    int visibleLines = 0;
    for (size_t e = 0; e < lines.size(); ++e) {
      const Line& line = lines[e];
      // Near a corner or a crossing a window can also catch a neighbour's identifier, so only
      // those present in all three windows count. Windows holding {128, 129}, {128} and {128, 131}
      // leave {128}.
      std::set<uint32_t> common;
      bool first = true;
      for (int i = 0; i < 3; ++i) {
        const std::set<uint32_t> ids = IdsNear(line.x[i], line.y[i]);
        if (first) {
          common = ids;
        } else {
          std::set<uint32_t> both;
          for (uint32_t id : ids)
            if (common.count(id)) both.insert(id);
          common = both;
        }
        first = false;
      }
      if (line.visible) {
        ++visibleLines;
        // One identifier runs along the whole line, and no other line has it.
        EXPECT_EQ(common.size(), 1u) << "edge " << e;
        // The insertion fails when an earlier line has already claimed the identifier.
        for (uint32_t id : common) EXPECT_TRUE(found.insert(id).second) << "edge " << e << " shares " << id;
      } else {
        // A visible edge may cross one of the samples of a hidden one; that is no failure unless
        // it shows at all three.
        EXPECT_TRUE(common.empty()) << "hidden edge " << e;
      }
    }
    // In the solid picture the three edges that meet at (0, 1, 0), the corner farthest from the
    // eye, are hidden.
    EXPECT_EQ(visibleLines, xray ? 12 : 9);
    // Hidden edges drew their identifiers under the faces: nowhere to be seen.
    EXPECT_EQ(pictured, found);
  }
}

TEST_F(ItemBufferGLTest, SoftEdgesLeaveIdentifiersOnlyWhereTheyOutlineTheCube) {
  // Tries all 28 pairs of corners. Twelve are joined by an edge; the other 16 are diagonals and
  // are passed over.
  for (int a = 0; a < 8; ++a)
    for (int b = a + 1; b < 8; ++b)
      if (CEdge* edge = corners_[a]->FindEdgeTo(corners_[b])) edge->SetFlagBit3(true);
  soft_ = true;
  Frame();
  std::set<uint32_t> pictured;
  const ItemBuffer& buffer = *renderer_->GetItemBuffer();
  for (int y = 0; y < buffer.height; ++y)
    for (int x = 0; x < buffer.width; ++x)
      if (Pixel(x, y) != 0 && Pixel(x, y) != 0xFFFFFF) pictured.insert(Pixel(x, y));
  const std::vector<Line> lines = Expected(false);
  std::set<uint32_t> found;
  int outlines = 0;
  for (size_t e = 0; e < lines.size(); ++e) {
    // One sample is enough here: where an outline edge runs there must be a single identifier, and
    // elsewhere none.
    const std::set<uint32_t> ids = IdsNear(lines[e].x[1], lines[e].y[1]);
    if (lines[e].visible) {
      ++outlines;
      EXPECT_EQ(ids.size(), 1u) << "edge " << e;
      found.insert(ids.begin(), ids.end());
    } else {
      EXPECT_TRUE(ids.empty()) << "edge " << e;
    }
  }
  // Of the nine edges in sight, the three that meet at (1, 0, 1) lie between two faces that both
  // face the eye. That leaves six on the outline.
  EXPECT_EQ(outlines, 6);
  EXPECT_EQ(found, pictured);
  // Only the drawn edges took identifiers: 128 up to 133.
  ASSERT_FALSE(pictured.empty());
  EXPECT_EQ(*pictured.begin(), static_cast<uint32_t>(kFirstItemBufferId));
  EXPECT_EQ(*pictured.rbegin(), static_cast<uint32_t>(kFirstItemBufferId + 5));
}

TEST_F(ItemBufferGLTest, WithoutTheDetailBitOrWithPreferencesAskingForNothingNoBufferIsBuilt) {
  // 0x7F clears bit 7 and everything above it, and with that no buffer is made. The width of 0
  // also shows that SetUp built none.
  Frame(0x7F);
  EXPECT_EQ(renderer_->GetItemBuffer()->width, 0);
  // This limit is shared beyond this test, so it is saved and put back before the last frame.
  const int32_t maxSize = mirova::NPREdge::GetItemBufferMaxSize();
  mirova::NPREdge::SetItemBufferMaxSize(0);
  Frame();
  EXPECT_FALSE(renderer_->GetItemBuffer()->IsPresent());
  mirova::NPREdge::SetItemBufferMaxSize(maxSize);
  // The same renderer has to pick the buffer up again once the limit allows it.
  Frame();
  EXPECT_TRUE(renderer_->GetItemBuffer()->IsPresent());
  // The frame after the buffer draws with its own matrices and viewport.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A viewport left over from the smaller item buffer pass would show up here as 200 x 150.
  EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), (std::vector<GLint>{0, 0, kWidth, kHeight}));
}

// Sketchy strokes over the same cube: a style with a stroke definition of
// one 64 x 16 prototype made here.
class SketchyEdgesGLTest : public ItemBufferGLTest {
 protected:
  void SetUp() override {
    ItemBufferGLTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function only, so the derived
    // one has to stop by itself.
    if (renderer_ == nullptr) return;
    CQdxStyleManager* styles = model_->GetStyleManager();
    ASSERT_NE(styles, nullptr);
    // The manager takes the style and draws with its working copy.
    styles->SetActiveStyle(new CQdxStyle(u"Sketchy"), false);
    CQdxStyle* style = styles->GetActiveStyle();
    ASSERT_NE(style, nullptr);
    auto* edge = new mirova::NPREdge;
    // The count, the length list and the image list all describe the same single prototype, 64
    // pixels long.
    edge->SetNumProtos(1);
    edge->SetLengths({64});
    std::vector<uint8_t> pixels(64 * 16 * 4, 255);
    auto* dib = new CDib;
    ASSERT_TRUE(dib->CreateFromPixels(64, 16, 32, 0, pixels.data()));
    edge->SetImages({dib});
    style->GetStyle().SetProperty(mirova::Style::kNPREdge, mirova::XmlVariant(edge));
    model_->GetRenderingOptions()->SetEdgeDisplayMode(1);
    // A view in which the hidden edges lie well apart from the visible ones.
    eye_ = CPoint3d(2.5, -1.5, 2.2);
    renderer_->GetViewDefinition().SetCameraLookAt(eye_, CPoint3d(0.5, 0.5, 0.5), CUnitVector3d(0, 0, 1));
  }
  std::unique_ptr<mirova::imageutils::ImageRep> Picture(int detailMask) {
    FrameParams params;
    params.detailMask = detailMask;
    // Both pictures start from the same white, so the background cannot add to their difference.
    const mirova::utils::CColor clear(255, 255, 255, 255);
    renderer_->Render(params, nullptr, &clear, 1);
    return renderer_->GetRenderedImage();
  }
};

TEST_F(SketchyEdgesGLTest, StrokesFollowTheVisibleEdgesOnly) {
  // Without the detail bit neither the buffer nor the strokes are made.
  const std::unique_ptr<mirova::imageutils::ImageRep> plain = Picture(0x7F);
  // The statistics are those of the latest frame, so they are fetched again after the second
  // picture.
  FrameStatistics statistics;
  renderer_->GetFrameStatistics(statistics);
  EXPECT_EQ(statistics.stageSeconds[StageEntry::kNPREdges], 0.0);
  EXPECT_FALSE(renderer_->GetItemBuffer()->IsPresent());

  const std::unique_ptr<mirova::imageutils::ImageRep> sketchy = Picture(-1);
  ASSERT_TRUE(renderer_->GetItemBuffer()->IsPresent());
  renderer_->GetFrameStatistics(statistics);
  EXPECT_GT(statistics.stageSeconds[StageEntry::kNPREdges], 0.0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(sketchy, nullptr);
  // Stroke pixels: where the two pictures differ (image rows from the top).
  auto stroked = [&](double x, double y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // Samples count y from the bottom and image rows from the top: y = 0 is row 299.
        const int column = static_cast<int>(x) + dx, row = kHeight - 1 - (static_cast<int>(y) + dy);
        // Part of a window may lie outside the picture, unlike in IdsNear, and is passed over.
        if (column < 0 || row < 0 || column >= kWidth || row >= kHeight) continue;
        if (plain->GetPixelColor(column, row) != sketchy->GetPixelColor(column, row)) return true;
      }
    return false;
  };
  int strokedPixels = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) strokedPixels += plain->GetPixelColor(x, y) != sketchy->GetPixelColor(x, y);
  // Guards against two nearly equal pictures, in which the hidden edges would pass for want of
  // strokes.
  EXPECT_GT(strokedPixels, 500);

  // The pictures have the size of the view, so the samples are asked for in viewport pixels.
  const std::vector<Line> lines = Expected(false, true);
  ASSERT_EQ(lines.size(), 12u);
  int hiddenChecked = 0;
  for (size_t e = 0; e < lines.size(); ++e) {
    const Line& line = lines[e];
    for (int i = 0; i < 3; ++i) {
      if (line.visible) {
        EXPECT_TRUE(stroked(line.x[i], line.y[i])) << "visible edge " << e << " sample " << i;
      } else if (line.clearance > 16.0) {
        // Far enough from every visible edge that no stroke of theirs reaches.
        EXPECT_FALSE(stroked(line.x[i], line.y[i])) << "hidden edge " << e << " sample " << i;
        // Hidden edges too close to a visible one are left unchecked, so the tally makes sure that
        // at least one sample was tested.
        ++hiddenChecked;
      }
    }
  }
  EXPECT_GT(hiddenChecked, 0);
}

}  // namespace
}  // namespace vellomar::graphics
