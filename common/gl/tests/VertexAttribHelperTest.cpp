// Vertex caches drawn through attribute helpers on Mesa's llvmpipe, checked
// by the pixels read back, and programs matched against helper attributes.
#include "common/gl/vertex_attrib_helper.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/shader_program.h"
#include "common/gl/tests/GLWindowContext.h"
#include "common/gl/tests/ShaderTestTexts.h"
#include "common/gl/vertex_cache.h"

namespace mirova::gl {
namespace {

// Draws small triangles through attribute helpers and checks single pixels, with vertices coming
// from a buffer, a display list or the cache's own records. The fixture puts a program in use that
// passes a colour through; a test fills a VertexCache, gives it a helper and draws through the
// cache, which hands the work to that helper. The switches for display lists and client memory are
// process-wide and matter when a helper is made, so they are set around that moment and put back.
// A constant colour set on a helper reaches GL with the next draw.
constexpr const char* kVertexAttribHelperFragmentBody =
    "FRAG_IN vec4 vColor;\n"
    "void main() { OUTPUT_FRAG_COLOR = vColor; }\n";

class VertexAttribHelperTestProgram : public testing::PlainProgram {
 public:
  // Puts the shared shader preamble around both bodies. The bindings fix the attribute locations,
  // which have to agree with those the helpers use: position at 0, color at 1.
  bool BuildFrom(const char* vertexBody, std::vector<AttributeBinding> bindings) {
    return Build(testing::VertexText(vertexBody).c_str(), testing::FragmentText(kVertexAttribHelperFragmentBody).c_str(),
                 std::move(bindings));
  }
};

// Positions from the array at location 0, one constant colour at location 1.
class TestHelper : public VertexAttribHelper {
 public:
  explicit TestHelper(const VertexCache& cache) : VertexAttribHelper(cache) {
    // The cache counts its offset in floats and SetArray wants bytes, hence the factor 4:
    // positions that start at the fourth float have offset 3 and so 12 bytes.
    Register(static_cast<int64_t>(cache.GetPositionOffset()) * 4);
  }
  // Takes bare positions, three floats to a vertex, so the stride is 12 bytes and the offset 0.
  TestHelper(uint32_t mode, size_t vertexCount, const float* vertexData, size_t indexCount, const uint32_t* indexData)
      : VertexAttribHelper(mode, vertexCount, 3 * sizeof(float), vertexData, indexCount, indexData) {
    Register(0);
  }

  // Reads 0 when the helper holds no buffer, which is how the tests tell a buffer from a list or
  // from client memory.
  uint32_t VertexBufferName() const { return vertexBuffer_ != nullptr ? vertexBuffer_->name : 0; }

  VertexAttribute3f position{0};
  VertexAttribute4f color{1};

 private:
  // Runs in the constructor bodies, once the base class has its stride_. The attributes are handed
  // over by address and are members of the helper itself.
  void Register(int64_t positionOffset) {
    position.SetArray(positionOffset, static_cast<int32_t>(stride_));
    color.source = VertexAttributeBase::kSourceConstant;
    AddAttribute(&position);
    AddAttribute(&color);
  }
};

// Turns the process-wide switch on for one test.
class DisplayListsOn {
 public:
  DisplayListsOn() { SetDisplayListsEnabled(true); }
  // Done in a destructor because a failed ASSERT leaves the test early; otherwise the switch would
  // stay on for the tests after it.
  ~DisplayListsOn() { SetDisplayListsEnabled(false); }
};

using VertexAttribHelperRgba = std::array<uint8_t, 4>;
constexpr VertexAttribHelperRgba kBlack = {0, 0, 0, 255};
constexpr VertexAttribHelperRgba kRed = {255, 0, 0, 255};
constexpr VertexAttribHelperRgba kGreen = {0, 255, 0, 255};
// Float forms of kRed and kGreen for setting the attribute; 1.0 is read back as 255.
constexpr float kRedF[4] = {1, 0, 0, 1};
constexpr float kGreenF[4] = {0, 1, 0, 1};

// The lower-left and the upper-right corner triangles of the view.
constexpr float kLowerLeft[9] = {-1, -1, 0, 0, -1, 0, -1, 0, 0};
constexpr float kUpperRight[9] = {1, 1, 0, 0, 1, 0, 1, 0, 0};

class VertexAttribHelperTest : public testing::OffScreenContextTest {
 protected:
  void SetUp() override {
    OffScreenContextTest::SetUp();
    // The base may have skipped or failed for want of a context. Building a program without one
    // would go wrong, so nothing more is done.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(program_.BuildFrom(testing::kPositionColorVertexBody, {{"position", 0}, {"color", 1}}))
        << program_.GetInfoLog();
    ASSERT_TRUE(program_.Use());
    ClearFrame();
  }
  void TearDown() override {
    // GL objects have to be deleted while the context still exists, so the program goes before the
    // base class tears down.
    program_.Release();
    OffScreenContextTest::TearDown();
  }

  static void ClearFrame() {
    // Opaque, to match kBlack's alpha of 255.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  static VertexAttribHelperRgba Pixel(int x, int y) {
    VertexAttribHelperRgba rgba{};
    // GL counts y from the bottom, so (0, 0) is the lower-left pixel.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  // Pixels (0,0) and (1,1) lie in the lower-left triangle, (2,2) and (5,5)
  // in neither, (6,6) and (7,7) in the upper-right one.
  static void ExpectCorners(const VertexAttribHelperRgba& lowerLeft, const VertexAttribHelperRgba& upperRight) {
    // Across eight pixels one is 0.25 wide. The centre of (1, 1) lies at (-0.625, -0.625); the sum
    // -1.25 is below the long edge's -1, so it is covered. For (2, 2) the sum is -0.75, outside.
    EXPECT_EQ(Pixel(0, 0), lowerLeft);
    EXPECT_EQ(Pixel(1, 1), lowerLeft);
    EXPECT_EQ(Pixel(2, 2), kBlack);
    EXPECT_EQ(Pixel(5, 5), kBlack);
    EXPECT_EQ(Pixel(6, 6), upperRight);
    EXPECT_EQ(Pixel(7, 7), upperRight);
  }
  static void Fill(VertexCache& cache, const float* triangle) {
    for (int i = 0; i < 3; ++i) cache.AddPosition(triangle[3 * i], triangle[3 * i + 1], triangle[3 * i + 2]);
  }
  // Builds the cache's helper with the constant colour.
  static TestHelper* MakeHelper(VertexCache& cache, const float* color) {
    auto helper = std::make_unique<TestHelper>(cache);
    helper->color.SetConstant(color);
    helper->Build();
    // Taken before the move, which leaves the unique_ptr empty. The cache owns the helper from
    // then on, so the returned pointer is good just as long as the cache keeps it.
    TestHelper* built = helper.get();
    cache.SetHelper(std::move(helper));
    return built;
  }
  // A face cache of `triangles` copies of the lower-left triangle, facing
  // the viewer, and its face helper, made with faces drawn from client
  // memory or not, drawing in red.
  static FaceVertexAttribHelper* LowerLeftFaces(VertexCache& cache, size_t triangles, bool fromClientMemory) {
    cache.Init(kVertexCacheNormals, GL_TRIANGLES, false);
    cache.Reserve(3 * triangles);
    for (size_t triangle = 0; triangle < triangles; ++triangle)
      for (int i = 0; i < 3; ++i) {
        cache.AddNormal(0, 0, 1);
        cache.AddPosition(kLowerLeft[3 * i], kLowerLeft[3 * i + 1], kLowerLeft[3 * i + 2]);
      }
    // On just while GetHelperOfFamily makes the helper. It is switched back before any draw, so
    // the helper must remember the choice.
    SetFacesFromClientMemory(fromClientMemory);
    auto* helper = cache.GetHelperOfFamily<FaceVertexAttribHelper>();
    SetFacesFromClientMemory(false);
    helper->color.SetConstant(kRedF);
    return helper;
  }
  // A cache holding the lower-left triangle, with its helper built.
  static TestHelper* LowerLeftCache(VertexCache& cache, bool dynamic) {
    cache.Init(0, GL_TRIANGLES, dynamic);
    Fill(cache, kLowerLeft);
    return MakeHelper(cache, kRedF);
  }

  VertexAttribHelperTestProgram program_;
};

TEST_F(VertexAttribHelperTest, DrawsACacheOfTwoTriangles) {
  VertexCache cache;
  cache.Init(kVertexCacheColors, GL_TRIANGLES, false);  // the colours stay unread
  Fill(cache, kLowerLeft);
  Fill(cache, kUpperRight);
  const TestHelper* helper = MakeHelper(cache, kRedF);
  // The colour records widen the stride without being used, so correct corners also show that
  // positions are found by offset and stride.
  EXPECT_TRUE(helper->IsBuilt());
  EXPECT_FALSE(helper->UsesDisplayList());
  EXPECT_TRUE(program_.MatchesAttributes(helper->GetAttributes()));
  cache.DrawAll();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectCorners(kRed, kRed);

  // Only the second triangle.
  ClearFrame();
  // First vertex 3, three vertices: the first triangle is skipped.
  cache.Draw(GL_TRIANGLES, 3, 3);
  ExpectCorners(kBlack, kRed);
}

TEST_F(VertexAttribHelperTest, IndexedQuadFillsThroughDrawAll) {
  const float corners[12] = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0};
  // Two triangles share the diagonal from corner 0 to corner 2, so four vertices are enough for
  // six indices.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  for (const bool lists : {false, true}) {
    // The switch is on during construction alone and off again before Build, yet lists are
    // expected in the second pass: a helper settles this in its constructor.
    SetDisplayListsEnabled(lists);
    TestHelper helper(GL_TRIANGLES, 4, corners, 6, indices);
    SetDisplayListsEnabled(false);
    helper.color.SetConstant(kGreenF);
    helper.Build();
    // Twice: a list's replay draws without the buffers it was recorded from.
    for (int draw = 0; draw < 2; ++draw) {
      ClearFrame();
      helper.DrawAll();
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      for (int i = 2; i <= 5; ++i) {
        // The quad reaches from -0.5 to 0.5, pixels 2 to 5. One diagonal runs along the shared
        // edge and the other crosses both triangles, so a missing half would show.
        EXPECT_EQ(Pixel(i, i), kGreen) << i << " lists " << lists << " draw " << draw;
        EXPECT_EQ(Pixel(i, 7 - i), kGreen) << i << " lists " << lists << " draw " << draw;
      }
      EXPECT_EQ(Pixel(0, 0), kBlack);
      EXPECT_EQ(Pixel(7, 7), kBlack);
      EXPECT_EQ(Pixel(1, 6), kBlack);
    }
    // After the draws a helper with a list holds no vertex buffer, and one without a list still
    // has its own.
    EXPECT_EQ(helper.VertexBufferName() == 0, lists);
  }
}

TEST_F(VertexAttribHelperTest, AListOverACacheIsRecordedFromItsRecordsAndReplayedInTheNewConstant) {
  // Declared before the cache, so it is destroyed after it and the switch stays on for the cache's
  // whole life.
  const DisplayListsOn on;
  VertexCache cache;
  TestHelper* helper = LowerLeftCache(cache, false);
  ASSERT_TRUE(helper->UsesDisplayList());
  ASSERT_TRUE(helper->IsBuilt());
  // No buffer: the cache's records are there until the list is made.
  EXPECT_EQ(helper->VertexBufferName(), 0u);
  // The first draw is what records the list, reading the vertices from the cache's records.
  cache.Draw(GL_TRIANGLES, 0, 3);
  EXPECT_NE(helper->GetDisplayList(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectCorners(kRed, kBlack);

  // The colour is not frozen into the list: the new constant is set in GL before the replay, so
  // the same list draws green.
  helper->color.SetConstant(kGreenF);
  ClearFrame();
  // A count of 0 still has to bring back the triangle, since the list is replayed as it was
  // recorded.
  cache.Draw(GL_TRIANGLES, 0, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectCorners(kGreen, kBlack);
}

TEST_F(VertexAttribHelperTest, ADynamicCacheIsDrawnFromItsRecordsEveryTime) {
  const DisplayListsOn on;
  VertexCache cache;
  TestHelper* helper = LowerLeftCache(cache, true);
  // A dynamic cache does without a list even with the switch on; a recorded list would keep
  // showing the old vertices.
  EXPECT_FALSE(helper->UsesDisplayList());
  EXPECT_EQ(helper->VertexBufferName(), 0u);
  cache.DrawAll();
  ExpectCorners(kRed, kBlack);
  // What the records hold at the draw is what is drawn.
  std::copy(kUpperRight, kUpperRight + 9, const_cast<float*>(cache.GetData().data()));
  // Without the clear, the red triangle of the first draw would still fill the lower-left corner.
  ClearFrame();
  cache.DrawAll();
  EXPECT_EQ(helper->GetDisplayList(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectCorners(kBlack, kRed);
}

// Where faces are drawn from client memory, a face cache's helper makes no
// buffer: each draw reads the records as they are then. Otherwise the buffer
// filled at Build is what is drawn.
TEST_F(VertexAttribHelperTest, FacesFromClientMemoryAreDrawnFromTheirRecordsAtEachDraw) {
  for (const bool fromClientMemory : {false, true}) {
    SCOPED_TRACE(fromClientMemory ? "from client memory" : "from a buffer");
    VertexCache cache;
    LowerLeftFaces(cache, 1, fromClientMemory);
    ClearFrame();
    cache.DrawAll();
    ExpectCorners(kRed, kBlack);
    // Writes to the records behind the cache's back, so nothing tells the helper that the data
    // changed.
    auto* records = const_cast<float*>(cache.GetData().data());
    // A record is six floats, the normal first and then the position, so the position of vertex 1
    // starts at float 6 * 1 + 3 = 9.
    for (int i = 0; i < 3; ++i) std::copy(kUpperRight + 3 * i, kUpperRight + 3 * i + 3, records + 6 * i + 3);
    ClearFrame();
    cache.DrawAll();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The buffer was filled before the records changed, so it still draws the old corner.
    if (fromClientMemory) ExpectCorners(kBlack, kRed);
    else ExpectCorners(kRed, kBlack);
  }
}

TEST_F(VertexAttribHelperTest, EmptyCacheBuildsAndDrawsNothing) {
  const DisplayListsOn on;
  VertexCache cache;
  cache.Init(0, GL_TRIANGLES, false);
  TestHelper* helper = MakeHelper(cache, kRedF);
  // With no vertices Build leaves the helper unbuilt, and both kinds of draw must then return
  // without a list, a buffer or a GL error. Lists are on so that recording an empty one would be
  // noticed.
  EXPECT_FALSE(helper->IsBuilt());
  cache.DrawAll();
  cache.Draw(GL_TRIANGLES, 0, 3);
  EXPECT_EQ(helper->GetDisplayList(), 0u);
  EXPECT_EQ(helper->VertexBufferName(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  ExpectCorners(kBlack, kBlack);
}

TEST_F(VertexAttribHelperTest, ReleaseDeletesOnceAndBuildStartsAgain) {
  // Without lists the helper owns a buffer, with them a list.
  for (const bool lists : {false, true}) {
    SetDisplayListsEnabled(lists);
    VertexCache cache;
    TestHelper* helper = LowerLeftCache(cache, false);
    SetDisplayListsEnabled(false);
    ClearFrame();
    // Needed before the names are read, because a list does not exist until the first draw.
    cache.DrawAll();
    const GLuint buffer = helper->VertexBufferName();
    const GLuint list = helper->GetDisplayList();
    ASSERT_NE(lists ? list : buffer, 0u) << lists;
    helper->Release();
    // The second call must find nothing left to delete; deleting an old name again could hit an
    // object that has since been given the same number.
    helper->Release();
    EXPECT_FALSE(helper->IsBuilt());
    EXPECT_EQ(helper->GetDisplayList(), 0u);
    EXPECT_EQ(helper->VertexBufferName(), 0u);
    // Just one of the two names is set in each pass, so the other is not asked about.
    if (buffer != 0) {
      EXPECT_EQ(glIsBuffer(buffer), GL_FALSE);
    }
    if (list != 0) {
      EXPECT_EQ(glIsList(list), GL_FALSE);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Drawn after the release: nothing. Built again: drawn again.
    ClearFrame();
    cache.DrawAll();
    ExpectCorners(kBlack, kBlack);
    // The same helper starts again from the cache, which still holds the records. No clear is
    // needed after this, as the frame was just found black.
    helper->Build();
    cache.DrawAll();
    ExpectCorners(kRed, kBlack);
  }
}

TEST_F(VertexAttribHelperTest, ConstantReachesGLAtTheNextDraw) {
  VertexCache cache;
  TestHelper* helper = LowerLeftCache(cache, false);
  cache.DrawAll();
  helper->color.SetConstant(kGreenF);
  std::array<float, 4> current{};
  // Asks GL for the current value of attribute 1, the colour. It is still red, because SetConstant
  // changes the helper alone.
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, current.data());
  EXPECT_EQ(current, (std::array<float, 4>{1, 0, 0, 1}));
  ExpectCorners(kRed, kBlack);
  cache.DrawAll();
  glGetVertexAttribfv(1, GL_CURRENT_VERTEX_ATTRIB, current.data());
  EXPECT_EQ(current, (std::array<float, 4>{0, 1, 0, 1}));
  ExpectCorners(kGreen, kBlack);
  EXPECT_TRUE(helper->color.IsConstantEqual(kGreenF));
  EXPECT_FALSE(helper->color.IsConstantEqual(kRedF));
  // Compared with its own stored constant, so the refusal can come just from the attribute being
  // an array.
  EXPECT_FALSE(helper->position.IsConstantEqual(helper->position.GetConstant()));  // an array
}

TEST_F(VertexAttribHelperTest, ProgramMatchesHelperAttributes) {
  VertexAttribute3f position0(0);
  VertexAttribute4f color1(1);
  VertexAttribute3f color3Components(1);
  VertexAttribute4f color2(2);
  VertexAttribute1f scalar1(1);
  struct Case {
    const char* label;
    // Points at the attributes declared above, which outlive the table.
    std::vector<VertexAttributeBase*> attributes;
    bool matches;
  };
  // Each attribute of the program needs a helper attribute with the same location and number of
  // components. Order does not matter and surplus helper attributes are ignored, so the second
  // case matches, while {color1} alone fails because nothing serves position.
  const Case cases[] = {
      {"all matched", {&position0, &color1}, true},
      {"in any order, with extras", {&color2, &color1, &position0}, true},
      {"vec4 against 3 components", {&position0, &color3Components}, false},
      {"vec4 against 1 component", {&position0, &scalar1}, false},
      {"wrong location", {&position0, &color2}, false},
      {"one attribute unmatched", {&position0}, false},
      {"one helper attribute for two", {&color1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(program_.MatchesAttributes(c.attributes), c.matches) << c.label;

  VertexAttribHelperTestProgram none;
  // Reads no attributes, so there is nothing to satisfy: it matches an empty list as well as one
  // with a surplus position.
  ASSERT_TRUE(none.BuildFrom("void main() { gl_Position = vec4(0.0); }\n", {}));
  EXPECT_TRUE(none.GetAttributes().empty());
  EXPECT_TRUE(none.MatchesAttributes({}));
  EXPECT_TRUE(none.MatchesAttributes({&position0}));
}

}  // namespace
}  // namespace mirova::gl
