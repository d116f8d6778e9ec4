// The resource context's retirement and pools, the global sets, the
// highlight table against colorsys, the text and image conversions and the
// line-to-quad expansion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "common/gl/vertex_cache.h"
#include "common/render_device/shader_library_cache.h"
#include "common/utils/app_folders.h"
#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/slug/slug_render_stage.h"
#include "graphics/slug/slug_resource_context.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;
using slugtest::KeepingDevice;

// Both layout lists are read from the Shaders folder beside the test module, so the folder has to
// be set before the first layout is asked for.
struct Layouts {
  Layouts() {
    cache.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
    face = cache.CreateUniformLayouts(u"face_shader");
    edge = cache.CreateUniformLayouts(u"edge_shader");
  }
  rd::ShaderLibraryCache cache;
  std::unique_ptr<rd::UniformLayoutDescList> face, edge;
};

// Counts its live instances through a counter owned by the test, so the counter must outlive every
// Probe that points at it.
struct Probe {
  explicit Probe(int* alive) : alive(alive) { ++*alive; }
  ~Probe() { --*alive; }
  int* alive;
};

TEST(SlugResources, RetiredObjectsLiveUntilTheirFrameSlotComesRound) {
  KeepingDevice device(2);
  // Declared ahead of the cache, so it is destroyed after it: probes still held when the cache
  // goes can decrement a valid counter.
  int alive = 0;
  int key = 0;
  // The factory runs only when a key has no object yet, which makes the live count a measure of
  // how many objects were really built.
  SlugGpuObjectCache<int, Probe> cache(&device, [&alive](rd::IRenderDevice*, const int*) {
    return std::make_unique<Probe>(&alive);
  });
  ASSERT_NE(cache.Get(&key), nullptr);
  EXPECT_EQ(cache.Get(&key), cache.Find(&key));
  EXPECT_EQ(alive, 1);
  cache.Retire(&key);  // in slot 0
  EXPECT_EQ(cache.Find(&key), nullptr);
  cache.BeginFrame();  // slot 1
  EXPECT_EQ(alive, 1);
  cache.BeginFrame();  // slot 0 again
  EXPECT_EQ(alive, 0);
  // With an empty cache, Get, Retire and Get again leave one retired and one current probe for the
  // same key. ReleaseAll must drop both at once, without waiting for a frame to begin.
  cache.Get(&key);
  cache.Retire(&key);
  cache.Get(&key);
  cache.ReleaseAll();
  EXPECT_EQ(alive, 0);
}

TEST(SlugResources, PoolsGrowByTheirCapacityAndRecycleReleasedSetsAfterAFrameCycle) {
  Layouts layouts;
  ASSERT_NE(layouts.face, nullptr);
  KeepingDevice device(2);
  // The pool hands out sets for entry 2 of the face layouts and allocates them 100 at a time.
  SlugUniformSetPool pool(&device, (*layouts.face)[2], 100);
  // Only the addresses serve as keys, so the values are left unset. There is one key more than a
  // single allocation can hold.
  int keys[101];
  rd::IUniformSet* first = pool.Take(&keys[0]);
  // Uses are counted per key: this second Take returns the same set but means that two Release
  // calls are needed before the key is forgotten.
  EXPECT_EQ(pool.Take(&keys[0]), first);  // a second use of the same key
  for (int i = 1; i < 100; ++i) pool.Take(&keys[i]);
  EXPECT_EQ(pool.AllocationCount(), 1u);
  EXPECT_EQ(pool.FreeCount(), 0u);
  // The 101st distinct key finds no free set. A second block of 100 is allocated and one of it is
  // taken at once, which leaves 99 free.
  pool.Take(&keys[100]);
  EXPECT_EQ(pool.AllocationCount(), 2u);
  EXPECT_EQ(pool.FreeCount(), 99u);
  pool.Release(&keys[0]);
  EXPECT_EQ(pool.Find(&keys[0]), first);  // still one use
  pool.Release(&keys[0]);
  EXPECT_EQ(pool.Find(&keys[0]), nullptr);
  // The released set is held back for a full cycle of the two slots: the first BeginFrame leaves
  // 99 free, the second returns it and makes 100.
  pool.BeginFrame();
  EXPECT_EQ(pool.FreeCount(), 99u);
  pool.BeginFrame();
  EXPECT_EQ(pool.FreeCount(), 100u);
  // Drops both allocations even though 100 keys still hold a set.
  pool.ReleaseAll();
  EXPECT_EQ(pool.AllocationCount(), 0u);
}

TEST(SlugResources, GlobalSetsAreNamedPerFrameSlotAndTheHighlightTableIsRetiredNotDestroyed) {
  Layouts layouts;
  KeepingDevice device(2);
  SlugResourceContext context(&device, *layouts.face, *layouts.edge, true);
  // Makes one global set per frame slot, each carrying the slot's index at the end of its name.
  context.CreateGlobalUniformSets(layouts.cache);
  ASSERT_EQ(context.globalSets.size(), 2u);
  EXPECT_EQ(context.globalSets[0]->GetName().ToUtf8(), "GlobalUniformSetAllocation_Image0");
  EXPECT_EQ(context.globalSets[1]->GetName().ToUtf8(), "GlobalUniformSetAllocation_Image1");
  ASSERT_NE(context.fullScreenQuad, nullptr);
  EXPECT_EQ(context.fullScreenQuad->GetIndexDataSize(), 12u);

  context.RefreshHighlightTable({1, 0, 0});
  rd::ITexture* first = context.GetHighlightTable();
  // The same colour again must keep the existing texture, so a refresh repeated with an unchanged
  // highlight costs no new table.
  context.RefreshHighlightTable({1, 0, 0});
  EXPECT_EQ(context.GetHighlightTable(), first);
  EXPECT_EQ(device.aliveTextures, 1);
  // A change in one component is enough for a new table. The sampler sets of both slots must name
  // it straight away, while the old texture stays alive beside it.
  context.RefreshHighlightTable({1, 0, 0.5f});
  EXPECT_NE(context.GetHighlightTable(), first);
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_EQ(context.GetGlobalSamplerSet(i)->GetSampler(0)->GetBinding().texture, context.GetHighlightTable());
  // The old table may still be sampled by the frame in flight.
  EXPECT_EQ(device.aliveTextures, 2);
  // The old table was retired in slot 0. The first call moves to slot 1 and must leave it alone;
  // the second comes back to slot 0 and frees it.
  context.BeginFrame();
  EXPECT_EQ(device.aliveTextures, 2);
  context.BeginFrame();
  EXPECT_EQ(device.aliveTextures, 1);
}

// Writes two lowercase digits per byte, high half first, the form Python's bytes.fromhex reads; 10
// becomes "0a".
std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(SlugResources, HighlightTableMatchesColorsys) {
  Layouts layouts;
  KeepingDevice device(1);
  SlugResourceContext context(&device, *layouts.face, *layouts.edge, false);
  // The first colour has hue 0, saturation 0.25 and value 1; the second has hue 220 degrees,
  // saturation 0.75 and value 0.8, so both ends of the hue formula's colour order are used.
  for (const std::array<float, 3>& highlight : {std::array<float, 3>{1.0f, 0.75f, 0.75f}, {0.2f, 0.4f, 0.8f}}) {
    context.RefreshHighlightTable(highlight);
    ASSERT_NE(device.last, nullptr);
    // 32 x 32 x 32 entries of four bytes each.
    ASSERT_EQ(device.last->bytes.size(), 131072u);
    EXPECT_EQ(device.last->GetDesc().dimension, 1u);
    // The stream prints short decimals, so 0.2f reaches the script as 0.2 and is read there as the
    // nearest double, not as the float's exact value.
    std::ostringstream h;
    h << highlight[0] << ", " << highlight[1] << ", " << highlight[2];
    // Recomputes each entry in Python and prints the largest byte difference. Red runs fastest,
    // then green, then blue: x = 1, y = 2, z = 3 lies at 3 * 4096 + (2 * 32 + 1) * 4 = 12548. Hue
    // is compared in degrees, so only hues less than one degree apart match at all. Greys and
    // white never match, while black counts as having hue 0.
    const std::string script =
        "import colorsys, sys\n"
        "def hsv(c):\n"
        "    h, s, v = colorsys.rgb_to_hsv(*c)\n"
        "    return h * 360.0, s, v, not (max(c) == min(c) and max(c) > 0)\n"
        "def clamp(x): return min(1.0, max(0.0, x))\n"
        "H = hsv((" + h.str() + "))\n"
        "table = bytes.fromhex(sys.stdin.read().strip())\n"
        "worst = 0\n"
        "for z in range(32):\n"
        "  for y in range(32):\n"
        "    for x in range(32):\n"
        "      c = hsv((x / 31.0, y / 31.0, z / 31.0))\n"
        "      hue = max(0.0, 1 - abs(c[0] - H[0])) if c[3] and H[3] else 0.0\n"
        "      m = hue * max(0.0, 1 - abs(c[1] - H[1]))\n"
        "      s = clamp(c[1] + (1 - c[1]) * c[2] * 0.25 + (1 - c[2]) - 0.75 * m)\n"
        "      v = clamp(c[2] + 0.5 * (1 - c[2]) + 0.5 * m)\n"
        "      rgb = colorsys.hsv_to_rgb(min(max(H[0], 0), 360) / 360.0, s, v)\n"
        "      o = z * 4096 + (y * 32 + x) * 4\n"
        "      for k in range(3): worst = max(worst, abs(table[o + k] - int(rgb[k] * 255)))\n"
        "      worst = max(worst, abs(table[o + 3] - 255))\n"
        "print(worst)\n";
    // Single against double precision may move a truncated byte by one.
    EXPECT_EQ(mirova::testing::RunPython(script, Hex(device.last->bytes)).value_or(""), "0\n");
  }
  // The highlight colour itself matches fully: value +0.5, saturation -0.75.
  const auto self = SmartHighlightColor({0.4f, 0.2f, 0.2f}, {0.4f, 0.2f, 0.2f});
  // hsv (0, 0.5, 0.4) -> saturation 0.5 + 0.5 * 0.4 * 0.25 + 0.6 - 0.75 = 0.4, value 1.
  EXPECT_NEAR(self[0], 1.0f, 1e-6);
  // The value would be 0.4 + 0.5 * 0.6 + 0.5 = 1.2 and is clamped to 1. At hue 0 red equals the
  // value, and green and blue are 1 * (1 - 0.4) = 0.6.
  EXPECT_NEAR(self[1], 0.6f, 1e-6);
  EXPECT_NEAR(self[2], 0.6f, 1e-6);
}

TEST(SlugResources, TextCoverageHonoursPixelSizeAndRowStride) {
  KeepingDevice device(1);
  struct Case {
    int32_t bitsPerPixel;
    int32_t stride;
  };
  // Three pixels take 9 bytes at 24 bits and 12 at 32 bits, so the strides leave 3 and 4 bytes of
  // padding after each row.
  for (const Case c : {Case{24, 12}, Case{32, 16}}) {
    const int32_t bytesPerPixel = c.bitsPerPixel / 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(c.stride) * 2, 0x77);  // padding that must not be read
    const uint8_t colours[6][3] = {{0, 0, 0}, {255, 255, 255}, {10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    // Copies three bytes per pixel, so at 32 bits the fourth keeps its 0x77 and must not affect
    // the result either. At 24 bits, pixel 4 is row 1, column 1 and starts at byte 12 + 3 = 15.
    for (int i = 0; i < 6; ++i) std::memcpy(&pixels[(i / 3) * c.stride + (i % 3) * bytesPerPixel], colours[i], 3);
    std::unique_ptr<rd::ITexture> result;
    SlugResourceCreation::SlugTextToImageCallback sink(&device, &result);
    sink.OnImage(3, 2, pixels.data(), c.bitsPerPixel, c.stride, 1.0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetDesc().format, rd::TextureFormat::R8);
    // Coverage is 255 minus the brightness, so black gives 255 and white 0. The numbers fit
    // weights of 0.30, 0.59 and 0.11: red 200 has brightness 60 and gives 195, green 118 and 137,
    // blue 22 and 233.
    const std::vector<uint8_t> expected = {255, 0, 237, 195, 137, 233};
    EXPECT_EQ(static_cast<slugtest::KeepingTexture*>(result.get())->bytes, expected) << c.bitsPerPixel;
  }
  std::unique_ptr<rd::ITexture> result;
  SlugResourceCreation::SlugTextToImageCallback sink(&device, &result);
  // Smaller than either image claims to be, so the sink has to refuse from the sizes alone, before
  // it reads a pixel.
  const uint8_t few[4] = {};
  sink.OnImage(3, 1, few, 16, 6, 1.0);  // a pixel size it cannot read
  sink.OnImage(3, 1, few, 32, 4, 1.0);  // rows shorter than their pixels
  EXPECT_EQ(result, nullptr);
}

TEST(SlugResources, RenderedTextBecomesACoverageTexture) {
  KeepingDevice device(1);
  TextRenderer::FontDescription font;
  font.faceName = u"DejaVu Sans";
  font.height = 20;
  std::unique_ptr<rd::ITexture> texture = CreateTextTexture(&device, u"Slug", font);
  ASSERT_NE(texture, nullptr);
  const rd::TextureDesc& desc = texture->GetDesc();
  EXPECT_EQ(desc.format, rd::TextureFormat::R8);
  const auto& bytes = static_cast<slugtest::KeepingTexture*>(texture.get())->bytes;
  // One byte per texel with no padding between rows.
  ASSERT_EQ(bytes.size(), size_t{desc.width} * desc.height);
  // Black letters on white: covered and uncovered texels both occur.
  EXPECT_NE(std::count(bytes.begin(), bytes.end(), uint8_t{255}), 0);
  EXPECT_NE(std::count(bytes.begin(), bytes.end(), uint8_t{0}), 0);
  // Empty text yields no texture at all, so callers must be ready for null.
  EXPECT_EQ(CreateTextTexture(&device, u"", font), nullptr);
}

TEST(SlugResources, StippleTexturesAreMadeOncePerPatternAndScale) {
  KeepingDevice device(1);
  LineStippleTextureCache cache(&device);
  // The low eight bits are set, and the drawn steps below come first, so the lowest bit is step 0.
  const mirova::gl::LineStipplePattern pattern(0x00FF);
  const auto first = cache.GetTexture(pattern, 1.0, 1.0);
  ASSERT_NE(first.texture, nullptr);
  EXPECT_EQ(first.value, 16);
  EXPECT_EQ(cache.GetTexture(pattern, 1.0, 1.0).texture, first.texture);
  // The scale is part of the cache key. The first texture must survive this call, as its bytes are
  // read next.
  EXPECT_NE(cache.GetTexture(pattern, 2.0, 1.0).texture, first.texture);
  const auto& bytes = static_cast<slugtest::KeepingTexture*>(first.texture)->bytes;
  ASSERT_EQ(bytes.size(), 32u);
  // Steps 0 to 7 drawn, 8 to 15 left out, in both rows.
  for (int row = 0; row < 2; ++row)
    for (int step = 0; step < 16; ++step) EXPECT_EQ(bytes[row * 16 + step], step < 8 ? 255 : 0) << step;
}

TEST(SlugResources, ImagesBecomeBgraRowsScaledToTheLimit) {
  using mirova::imageutils::ImageRep;
  ImageRep grey, rgb, rgba, wide;
  grey.Create(1, 2, ImageRep::kGrey);
  grey.GetRow(0)[0] = 10;
  grey.GetRow(1)[0] = 200;
  // Colours set through the image, whatever order it keeps its bytes in;
  // the texture holds blue, green, red, alpha.
  rgb.Create(3, 1, ImageRep::kRGB);  // odd width: the rows may be padded
  // Blue differs in each pixel, so a swapped channel or a row read from the wrong place shows up
  // in the result.
  for (int x = 0; x < 3; ++x) rgb.SetPixelColor(x, 0, mirova::utils::CColor(200, 50, x + 1, 255));
  rgba.Create(1, 1, ImageRep::kRGBA);
  rgba.SetPixelColor(0, 0, mirova::utils::CColor(1, 2, 3, 4));
  struct Case {
    const ImageRep* image;
    std::vector<uint8_t> expected;
  };
  // Grey is repeated into the three colour channels. Images without alpha get 255, while the RGBA
  // image keeps its own 4.
  const Case cases[] = {
      {&grey, {10, 10, 10, 255, 200, 200, 200, 255}},
      {&rgb, {1, 50, 200, 255, 2, 50, 200, 255, 3, 50, 200, 255}},
      {&rgba, {3, 2, 1, 4}},
  };
  for (const Case& c : cases) {
    const SlugBgraImage out = ConvertToBgra8(*c.image, 64);
    EXPECT_EQ(out.width, static_cast<uint32_t>(c.image->GetWidth()));
    EXPECT_EQ(out.pixels, c.expected) << c.image->GetPixelType();
  }
  // Model-file images go up the same way, never as R8.
  KeepingDevice device(1);
  TextureAttr attr;
  attr.image = &rgb;
  std::unique_ptr<rd::ITexture> texture = MakeAttributeTexture(&device, &attr);
  // Cleared before the assertion below, which would leave the test early with the attribute still
  // pointing at a local image.
  attr.image = nullptr;  // the test owns the image
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDesc().format, rd::TextureFormat::BGRA8);
  EXPECT_EQ(static_cast<slugtest::KeepingTexture*>(texture.get())->bytes, cases[1].expected);
  wide.Create(40, 10, ImageRep::kRGB);
  // The longer side is brought to the limit and the shape kept: 40 x 10 scales by 16 / 40 to 16 x
  // 4.
  const SlugBgraImage scaled = ConvertToBgra8(wide, 16);
  EXPECT_EQ(scaled.width, 16u);
  EXPECT_EQ(scaled.height, 4u);
  EXPECT_EQ(scaled.pixels.size(), 16u * 4 * 4);
  EXPECT_TRUE(ConvertToBgra8(ImageRep(), 16).pixels.empty());
}

TEST(SlugResources, FaceCachesWithoutNormalsOrCoordinatesGetTheDefaults) {
  KeepingDevice device(1);
  mirova::gl::VertexCache positions;
  positions.Init(0, mirova::gl::kTriangles, mirova::gl::kVertexCacheIndices16, false);
  for (int i = 0; i < 3; ++i) positions.AddPosition(static_cast<float>(i), 2.0f, 3.0f);
  for (uint32_t index : {0u, 1u, 2u}) positions.AddIndex16(index);
  ASSERT_NE(MakeFaceVertexBuffer(&device, &positions), nullptr);
  // Nine floats of four bytes: three each for normal, texture coordinate and position. Three
  // vertices make the 27 floats below, and the slice from 9 to 18 is the second vertex.
  EXPECT_EQ(device.lastStride, 36u);
  EXPECT_EQ(device.lastIndexCount, 3u);
  const std::vector<float> floats = device.LastVertexFloats();
  ASSERT_EQ(floats.size(), 27u);
  // Normal, texture coordinate, position.
  EXPECT_EQ(std::vector<float>(floats.begin() + 9, floats.begin() + 18),
            (std::vector<float>{0, 0, 1, 0, 0, 1, 1, 2, 3}));

  mirova::gl::VertexCache complete;
  complete.Init(mirova::gl::kVertexCacheNormals | mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangles,
                false);
  const float st[3] = {0.5f, 0.25f, 1.0f};
  complete.AddNormal(1, 0, 0);
  complete.AddTextureCoordinate(st, 3);
  complete.AddPosition(7, 8, 9);
  MakeFaceVertexBuffer(&device, &complete);
  EXPECT_EQ(device.LastVertexFloats(), (std::vector<float>{1, 0, 0, 0.5f, 0.25f, 1, 7, 8, 9}));
}

TEST(SlugStages, LinesExpandIntoSixVerticesPerSegment) {
  struct Case {
    int32_t mode;
    int vertices;
    size_t segments;
  };
  // An odd vertex count for separate lines gives nothing, not even the complete pairs. A loop has
  // as many segments as vertices, a strip one fewer, and a mode that is not a line mode gives an
  // empty result.
  const Case cases[] = {{mirova::gl::kLines, 4, 2},    {mirova::gl::kLines, 3, 0},     {mirova::gl::kLines, 1, 0},
                        {mirova::gl::kLineLoop, 3, 3}, {mirova::gl::kLineLoop, 1, 0},  {mirova::gl::kLineStrip, 4, 3},
                        {mirova::gl::kLineStrip, 1, 0}, {mirova::gl::kTriangles, 6, 0}};
  for (const Case& c : cases) {
    mirova::gl::VertexCache lines;
    lines.Init(0, static_cast<uint32_t>(c.mode), false);
    // Vertex i sits at (i, 10 * i, 1), so a coordinate found in the output tells which input
    // vertex it came from.
    for (int i = 0; i < c.vertices; ++i) lines.AddPosition(static_cast<float>(i), static_cast<float>(10 * i), 1.0f);
    const auto quads = ExpandLinesToQuads(lines);
    ASSERT_EQ(quads->GetVertexCount(), c.segments * 6) << c.mode << " " << c.vertices;
    EXPECT_EQ(quads->GetMode(), static_cast<uint32_t>(mirova::gl::kTriangles));
    if (c.segments == 0) continue;
    const auto& data = quads->GetData();
    const size_t stride = quads->GetStride();
    const auto at = [&](size_t vertex, int32_t offset, int k) { return data[vertex * stride + offset + k]; };
    // Two triangles sharing the diagonal from (0, 0) to (1, 1).
    const float corners[6][3] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}};
    for (size_t v = 0; v < 6; ++v)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(at(v, quads->GetTextureCoordinateOffset(), k), corners[v][k]);
    // The last segment: start in the position, end in the normal.
    const size_t last = (c.segments - 1) * 6;
    // Separate lines use two vertices per segment, so the second of two starts at vertex 2. In
    // strips and loops segment n starts at vertex n.
    const float start = c.mode == mirova::gl::kLines ? static_cast<float>(2 * (c.segments - 1))
                                                     : static_cast<float>(c.segments - 1);
    // The closing segment of a loop ends at vertex 0 again.
    const float end = c.mode == mirova::gl::kLineLoop ? 0.0f : start + 1;
    EXPECT_EQ(at(last, quads->GetPositionOffset(), 0), start) << c.mode;
    EXPECT_EQ(at(last, quads->GetNormalOffset(), 0), end) << c.mode;
    EXPECT_EQ(at(last, quads->GetNormalOffset(), 1), 10 * end) << c.mode;
  }
}

}  // namespace
}  // namespace vellomar::graphics
