// The Slug drawing helper on the tracing device over a null device, attached
// to a primary list: what its primitives draw, the state it answers with,
// its textures and pipelines, the uniform blocks it writes, and that tool
// drawing frame after frame holds a bounded number of objects.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/app_folders.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "graphics/slug/slug_drawing_helper.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;
using mirova::utils::CColor;

// Only uniformValues is switched on here, the other capabilities keep their defaults. With it the
// trace holds SetUniformValues records, which the transform test reads for the normal matrix of
// each draw.
rd::DeviceCapabilities PerDrawValueCaps() {
  rd::DeviceCapabilities caps;
  caps.uniformValues = true;
  return caps;
}

// A helper over a tracing device, attached to a primary list of frame 0.
struct TracedHelper {
  // The helper gets the addresses of the device and libraries members, so a TracedHelper has to
  // stay where it was built. Both exist by the time the body runs, because the helper is made
  // there and not in the initializer list.
  explicit TracedHelper(rd::DeviceCapabilities caps = PerDrawValueCaps(), uint32_t frames = 2)
      : device(std::make_unique<slugtest::FakeDevice>(frames, caps)) {
    libraries.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
    helper = std::make_unique<SlugDrawingHelper>(&device, &libraries);
    list = device.CreatePrimaryCommandList(0);
    helper->AttachCommandList(list.get(), {});
  }
  // The helper still has the list attached, so it goes first. Left to the language, members would
  // be destroyed in reverse order of declaration, which puts the list before the helper. The
  // device and libraries, declared earlier, outlive both.
  ~TracedHelper() {
    helper.reset();
    list.reset();
  }
  // Each point goes in as one vertex between Begin and End, in the given order. An empty vector is
  // allowed and gives a bare Begin and End pair.
  void Primitive(uint32_t mode, const std::vector<std::array<double, 3>>& points) {
    helper->Begin(mode);
    for (const auto& p : points) helper->Vertex(p[0], p[1], p[2]);
    helper->End();
  }
  // The output of `body` run over the decoded records (`records`), with
  // `leaf(record, tag)` giving a record's first child of that tag.
  std::string Decode(const std::string& body) {
    const auto path = folder / "helper.trace";
    {
      // The inner scope closes the stream, and so flushes it, before Python opens the same path.
      // Binary mode keeps the trace bytes from being altered as line ends.
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(device.GetWriter().GetData()),
                static_cast<std::streamsize>(device.GetWriter().GetBytesWritten()));
    }
    // The body comes last, so it can use both records and leaf. leaf raises an error when a record
    // has no child of the tag, so a body should pick its records by call name first.
    const std::string script = slugtest::DecoderPrelude() +
                               "records = trace_decode.decode(open('" + path.string() + "', 'rb').read())\n"
                               "def leaf(r, tag):\n"
                               "    return next(c for c in r['children'] if c['tag'] == tag)\n" +
                               body;
    // A run without a result becomes a text that no test expects, so a broken script shows up as a
    // failed comparison and not as an empty answer.
    return mirova::testing::RunPython(script).value_or("python failed");
  }
  // The vertex counts and first vertices of the draws, as "count@first" words.
  std::string Draws() {
    // Python's print ends the line, so the result carries a newline even when there are no draws.
    // Expected texts need that newline too: "24@0 6@0\n" for two draws, "\n" for none.
    return Decode(
        "print(' '.join('%d@%d' % (leaf(r, 3510)['value'], leaf(r, 3514)['value']) for r in records "
        "if r['call'] == 'Draw'))\n");
  }

  mirova::testing::TempDir folder;
  rd::TracingRenderDevice device;
  rd::ShaderLibraryCache libraries;
  std::unique_ptr<SlugDrawingHelper> helper;
  std::unique_ptr<rd::IPrimaryCommandList> list;
};

// The points zigzag: x counts up and y alternates between 0 and 1, so Points(3) is (0,0), (1,1),
// (2,0). Neighbours never coincide and three in a row are never on one line, so neither segments
// nor triangles are degenerate.
std::vector<std::array<double, 3>> Points(int n) {
  std::vector<std::array<double, 3>> points;
  for (int i = 0; i < n; ++i) points.push_back({static_cast<double>(i), static_cast<double>(i % 2), 0.0});
  return points;
}

// The expected text is the primitive's own draw, if it makes one, followed by the draw of the
// closing line list. A primitive that draws nothing leaves just "6@0". An odd line list counts as
// one of these: five points give no draw at all, not two segments.
TEST(SlugDrawingHelper, PrimitivesDrawTheirExpandedVertexCountsAndEndEmptiesTheCache) {
  struct Case {
    uint32_t mode;
    int vertices;
    std::string draws;
  };
  // After each primitive a two-point line list (6 vertices) shows that End
  // left nothing behind in the cache.
  const Case cases[] = {
      {3, 5, "24@0 6@0"},  // strip: four segments of six
      {1, 6, "18@0 6@0"},  // list: three segments, three per vertex
      {2, 4, "24@0 6@0"},  // loop: four segments
      {1, 5, "6@0"},       // list of an odd count: no segment
      {3, 1, "6@0"},       {2, 1, "6@0"}, {1, 1, "6@0"},
      {0, 3, "6@0"},       // points
      {7, 4, "6@0"},       // quads
      {4, 6, "6@0 6@0"},   // two triangles
  };
  // A fresh helper for each case starts an empty trace, so the draws of one case can't be counted
  // in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " vertices " << c.vertices);
    TracedHelper t;
    t.Primitive(c.mode, Points(c.vertices));
    // Points left over from the first primitive would join these two and change the count or
    // suppress the draw, so the last word would no longer be "6@0".
    t.Primitive(1, Points(2));
    EXPECT_EQ(t.Draws(), c.draws + "\n");
  }
}

// Both ways of drawing are tried after the detach: Begin to End, and a vertex cache handed in from
// outside. The lone newline also proves that the trace was decoded, since a failed script would
// answer with other text.
TEST(SlugDrawingHelper, NothingIsDrawnWithoutACommandList) {
  TracedHelper t;
  t.helper->DetachCommandList();
  t.Primitive(3, Points(5));
  mirova::gl::VertexCache cache;
  cache.Init(0, 1, false);
  cache.AddPosition(0, 0, 0);
  cache.AddPosition(1, 0, 0);
  t.helper->DrawVertexCache(&cache);
  EXPECT_EQ(t.Draws(), "\n");
}

// A strip takes its triangles from each run of three vertices, so A B D C gives ABD and BDC, which
// together cover the quad. In the order A B C D the triangles ABC and BCD would overlap and leave
// a part open. This test needs the vertex contents, hence the keeping device in place of the
// traced helper.
TEST(SlugDrawingHelper, AFourVertexFanIsDrawnAsTheStripABDC) {
  slugtest::KeepingDevice device(1);
  rd::ShaderLibraryCache libraries;
  libraries.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
  SlugDrawingHelper helper(&device, &libraries);
  auto list = device.CreatePrimaryCommandList(0);
  helper.AttachCommandList(list.get(), {});
  helper.Begin(6);
  // The four x values act as labels for A to D. The points lie on one line, which doesn't matter
  // because the test looks at their order and not at a picture.
  for (double x : {10.0, 20.0, 30.0, 40.0}) helper.Vertex(x, 0.0, 0.0);
  helper.End();
  // Normal, texture coordinate, position: nine floats a vertex.
  const std::vector<float> floats = device.LastVertexFloats();
  ASSERT_EQ(floats.size(), 36u);
  std::vector<float> xs;
  // Six floats of normal and texture coordinate come before the position, so x is at v * 9 + 6:
  // indices 6, 15, 24 and 33.
  for (size_t v = 0; v < 4; ++v) xs.push_back(floats[v * 9 + 6]);
  EXPECT_EQ(xs, (std::vector<float>{10, 20, 40, 30}));
}

TEST(SlugDrawingHelper, AnswersWithItsStateAndFixedValues) {
  TracedHelper t;
  SlugDrawingHelper& h = *t.helper;
  EXPECT_STREQ(h.GetTypeName(), "kSlugDrawingHelper");
  EXPECT_EQ(h.GetDepthFunc(), 513u);
  EXPECT_FALSE(h.IsDepthTestEnabled());
  EXPECT_TRUE(h.GetDepthMask());
  EXPECT_FALSE(h.IsBlendEnabled());
  uint32_t s = 0, d = 0, sa = 0, da = 0;
  h.GetBlendFunc(&s, &d);
  EXPECT_EQ(std::make_pair(s, d), std::make_pair(770u, 771u));
  // The getter doesn't simply echo the setter: a source factor of 774 reads back as 775, while the
  // destination factor 0 is kept.
  h.SetBlendFunc(774, 0);
  h.GetBlendFunc(&s, &d);
  EXPECT_EQ(std::make_pair(s, d), std::make_pair(775u, 0u));
  // The separate alpha factors aren't kept. 1 and 0 go in, and the getter answers with the colour
  // factors 770 and 771 for alpha as well.
  h.SetBlendFuncSeparate(770, 771, 1, 0);
  h.GetBlendFuncSeparate(&s, &d, &sa, &da);
  EXPECT_EQ(std::vector<uint32_t>({s, d, sa, da}), std::vector<uint32_t>({770, 771, 770, 771}));
  // 511 reads back as 519, while its neighbour 512 is returned as set, so the pair pins the lower
  // end of the accepted values.
  h.SetDepthFunc(511);
  EXPECT_EQ(h.GetDepthFunc(), 519u);
  h.SetDepthFunc(512);
  EXPECT_EQ(h.GetDepthFunc(), 512u);
  EXPECT_EQ(h.GetDrawBuffer(), 1029u);
  EXPECT_EQ(h.GetFrontFace(), 2305u);
  EXPECT_EQ(h.GetPolygonMode(), 6914u);
  EXPECT_EQ(h.GetCullFace(), 1029u);
  EXPECT_TRUE(h.IsXORMode());
  int w = 0, ht = 0;
  h.GetMaxViewportDims(&w, &ht);
  EXPECT_EQ(std::make_pair(w, ht), std::make_pair(4096, 4096));
  // Getters the helper cannot answer leave their arguments alone.
  uint32_t func = 99;
  float reference = 7;
  h.GetAlphaFunc(&func, &reference);
  EXPECT_EQ(func, 99u);
  EXPECT_EQ(reference, 7.0f);
  for (uint32_t mode : {5888u, 5889u, 1234u}) EXPECT_EQ(h.GetMatrixStackDepth(mode), 1u);
}

TEST(SlugDrawingHelper, TextureIdsAreReusedLastFreedFirstAndANewViewportRetiresThePipelines) {
  TracedHelper t;
  SlugDrawingHelper& h = *t.helper;
  mirova::imageutils::ImageRep image;
  ASSERT_TRUE(image.CreateFilled(2, 2, CColor(255, 0, 0, 255)));
  EXPECT_EQ(h.CreateTexture(&image, false, false, false), 1);
  EXPECT_EQ(h.CreateTexture(&image, false, false, false), 2);
  EXPECT_EQ(h.CreateTexture(&image, false, false, false), 3);
  h.DeleteTexture(2);
  h.DeleteTexture(2);  // unknown by now: must not free the id twice
  EXPECT_EQ(h.CreateTexture(&image, false, false, false), 2);
  // A second release of id 2 would have handed out 2 again here. The new id 4 shows that the free
  // list was empty after one reuse.
  EXPECT_EQ(h.CreateTexture(&image, false, false, false), 4);

  // Pipelines are counted as drawing needs them: one for the lines and one for the triangles make
  // two. Setting the same size again keeps them, and the next line draw reuses its own. One pixel
  // more in width moves both from the live count to the retired count.
  h.SetViewport(0, 0, 64, 48);
  t.Primitive(1, Points(2));
  t.Primitive(4, Points(3));
  EXPECT_EQ(h.GetUsage().pipelines, 2u);
  h.SetViewport(0, 0, 64, 48);
  EXPECT_EQ(h.GetUsage().pipelines, 2u);
  t.Primitive(1, Points(2));
  EXPECT_EQ(h.GetUsage().pipelines, 2u);
  EXPECT_EQ(h.GetUsage().retiredPipelines, 0u);
  h.SetViewport(0, 0, 65, 48);
  EXPECT_EQ(h.GetUsage().pipelines, 0u);
  EXPECT_EQ(h.GetUsage().retiredPipelines, 2u);
}

// std::to_string writes six decimals, enough for the matrices used here, such as -1.02. Much
// smaller values would lose digits or become zero in the script.
std::string HelperNumbers(const double* values, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(values[i]);
  return out;
}

// Two draws are made, the second under a pushed translate and scale. The 312-byte block must be
// written once and keep the view from before the push, while each draw brings its own model and
// normal matrix through SetUniformValues.
TEST(SlugDrawingHelper, TransformBlockHoldsTheStackTopsAndAPushedTranslateOnlyMovesThePerDrawNormalMatrix) {
  TracedHelper t;
  SlugDrawingHelper& h = *t.helper;
  const double view[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, -3, -40, 1};
  const double projection[16] = {1.5, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.02, -1, 0, 0, -2.02, 0};
  h.SetViewport(0, 0, 640, 480);
  h.SetNearFar(1, 100);
  h.LoadMatrix(5888, view);
  h.LoadMatrix(5889, projection);
  h.SetLightingEnabled(true);
  h.SetLightEnabled(true);
  h.SetLightDiffuse(CColor(255, 0, 0, 255));
  h.SetLightDirection(mirova::geometry::CVector3d(0, 0, 1));
  t.Primitive(1, Points(2));
  h.PushMatrix(5888);
  h.Translate(5888, 1, 2, 3);
  h.Scale(5888, 2, 2, 2);
  t.Primitive(1, Points(2));
  // The texture stack takes every other mode and leaves the others alone.
  h.Translate(1234, 5, 0, 0);
  double texture[16], modelView[16];
  h.GetMatrix(1234, texture);
  h.GetMatrix(5888, modelView);
  EXPECT_EQ(texture[12], 5.0);
  EXPECT_EQ(modelView[12], 2.0 + 1 * 0 + 2 * 0 + 3 * 1);  // view x row: 0, 0, 1
  // The arrays are column by column and numpy fills rows, hence each reshape is followed by .T.
  // The light has w = 0, so the view's translation drops out and (0,0,1) becomes (1,0,0,0). Normal
  // matrices are compared with the inverse transpose of the model view, V alone for the first draw
  // and V @ T @ S for the second. The script prints the names of the failed checks, so the
  // assertion message tells which value is off.
  const std::string script =
      "import numpy as np, struct\n"
      "V = np.array([" + HelperNumbers(view, 16) + "]).reshape(4, 4).T\n"
      "P = np.array([" + HelperNumbers(projection, 16) + "]).reshape(4, 4).T\n"
      "blocks = [bytes.fromhex(leaf(r, 3303)['hex']) for r in records if r['call'] == 'Unmap' and leaf(r, 3303)['size'] == 312]\n"
      "values = [bytes.fromhex(leaf(r, 3504)['hex']) for r in records if r['call'] == 'SetUniformValues']\n"
      "b = blocks[-1]\n"
      "f = np.frombuffer(b, dtype='<f4')\n"
      "T = np.eye(4); T[0:3, 3] = [1, 2, 3]\n"
      "S = np.diag([2.0, 2.0, 2.0, 1.0])\n"
      "def normal(v):\n"
      "    return np.frombuffer(v, dtype='<f4')[16:32].reshape(4, 4).T\n"
      "checks = {\n"
      " 'one block': len(blocks) == 1,\n"
      " 'vp': np.allclose(f[0:16].reshape(4, 4).T, P @ V, atol=1e-5),\n"
      " 'mv': np.allclose(f[16:32].reshape(4, 4).T, V, atol=1e-6),\n"
      " 'light': np.allclose(f[32:36], (V @ [0, 0, 1, 0]), atol=1e-6),\n"
      " 'diffuse': np.allclose(f[44:48], [1, 0, 0, 1]),\n"
      " 'viewport': struct.unpack_from('<2i', b, 288) == (640, 480),\n"
      " 'nearFar': np.allclose(f[74:76], [1, 100]),\n"
      " 'model': np.allclose(np.frombuffer(values[1], dtype='<f4')[0:16], np.eye(4).T.reshape(16)),\n"
      " 'normal0': np.allclose(normal(values[0]), np.linalg.inv(V).T, atol=1e-5),\n"
      " 'normal1': np.allclose(normal(values[1]), np.linalg.inv(V @ T @ S).T, atol=1e-5),\n"
      "}\n"
      "bad = [k for k, v in checks.items() if not v]\n"
      "print(' '.join(bad) if bad else 'ok')\n";
  EXPECT_EQ(t.Decode(script), "ok\n");
}

// The line width in the block is the product of width and scale, 3 * 2 = 6. The colour and width
// are exact in a float, so the printed text can be compared as it stands. The last 28-byte block
// is taken, the one in force at the draw.
TEST(SlugDrawingHelper, LineStyleBlockIsSolidForTheFullAndTheEmptyPattern) {
  struct Case {
    uint16_t bits;
    int stippled;
  };
  for (const Case& c : {Case{0xFFFF, 0}, Case{0x0000, 0}, Case{0x00FF, 1}}) {
    SCOPED_TRACE(c.bits);
    TracedHelper t;
    t.helper->SetLineStipple(mirova::gl::LineStipplePattern(c.bits));
    t.helper->SetLineWidth(3);
    t.helper->SetLineWidthScale(2);
    t.helper->Color(CColor(0, 0, 255, 255));
    t.Primitive(1, Points(2));
    EXPECT_EQ(t.Decode("import struct\n"
                       "b = [bytes.fromhex(leaf(r, 3303)['hex']) for r in records if r['call'] == 'Unmap' and "
                       "leaf(r, 3303)['size'] == 28][-1]\n"
                       "print(struct.unpack_from('<4f', b, 0), struct.unpack_from('<f', b, 16)[0], "
                       "struct.unpack_from('<i', b, 24)[0])\n"),
              "(0.0, 0.0, 1.0, 1.0) 6.0 " + std::to_string(c.stippled) + "\n");
  }
}

// Tool drawing every frame must reach a steady state: what one frame retires
// goes when its slot comes round, and the pooled sets come back to be reused.
TEST(SlugDrawingHelper, AThousandFramesOfToolDrawingHoldABoundedNumberOfObjects) {
  // Both ways of passing per-draw values are run, as the device with default capabilities has to
  // do without SetUniformValues and must stay bounded too.
  for (bool perDrawValues : {true, false}) {
    SCOPED_TRACE(perDrawValues);
    slugtest::FakeDevice device(2, perDrawValues ? PerDrawValueCaps() : rd::DeviceCapabilities{});
    rd::ShaderLibraryCache libraries;
    libraries.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
    SlugDrawingHelper helper(&device, &libraries);
    auto list = device.CreatePrimaryCommandList(0);
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SlugDrawingHelper::Usage usage;
    for (int frame = 0; frame < 1000; ++frame) {
      helper.BeginFrame();
      helper.SetViewport(0, 0, 64, 48);
      // The far distance differs in every frame and the colour differs from one frame to the next,
      // so the uniform data keeps changing and the bounds can't be met just by drawing the same
      // thing again.
      helper.SetNearFar(1, 100 + frame);
      helper.LoadMatrix(5888, identity);
      helper.LoadMatrix(5889, identity);
      helper.AttachCommandList(list.get(), {});
      helper.Color(CColor(frame % 256, 0, 0, 255));
      helper.Begin(3);
      for (int i = 0; i < 3; ++i) helper.Vertex(i, 0.0, 0.0);
      helper.End();
      helper.Begin(4);
      for (int i = 0; i < 3; ++i) helper.Vertex(i, i % 2, 0.0);
      helper.End();
      helper.DetachCommandList();
      usage = helper.GetUsage();
      // The limits are checked in each frame and not just at the end, so a passing peak is caught
      // as well, and the assertion stops at the first frame that exceeds one.
      ASSERT_LE(usage.retiredVertexBuffers, 4u) << "frame " << frame;
      ASSERT_LE(usage.uniformSetAllocations, 5u) << "frame " << frame;
    }
    // The viewport is set to the same size in each frame, so the strip and the triangles keep
    // their two pipelines and none is retired.
    EXPECT_EQ(usage.pipelines, 2u);
    EXPECT_EQ(usage.retiredPipelines, 0u);
  }
}

TEST(SlugDrawingHelper, GreyAndPaddedRgbImagesUploadAsBgra) {
  slugtest::KeepingDevice device(1);
  rd::ShaderLibraryCache libraries;
  SlugDrawingHelper helper(&device, &libraries);
  struct Case {
    mirova::imageutils::ImageRep::PixelType type;
    int32_t padding;
    std::vector<uint8_t> source;
    std::vector<uint8_t> texels;
  };
  // Three pixels a row, two rows, each row padded with bytes that must not
  // show up in the texture.
  const Case cases[] = {
      {mirova::imageutils::ImageRep::kGrey, 1, {10, 20, 30, 0xEE, 40, 50, 60, 0xEE},
       {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255, 50, 50, 50, 255, 60, 60, 60, 255}},
      {mirova::imageutils::ImageRep::kRGB, 3,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0xEE, 0xEE, 0xEE},
       {}},
  };
  // The source rows are 3 + 1 = 4 bytes for grey and 9 + 3 = 12 for RGB, while the upload must be
  // 3 * 2 * 4 = 24 bytes without gaps. A 0xEE among the texels would mean that padding was read as
  // pixels.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    mirova::imageutils::ImageRep image;
    image.CreateFromPixels(3, 2, c.type, c.padding, c.source.data());
    ASSERT_NE(image.GetPixels(), nullptr);
    // Colour images: each texel is the image's own colour of the pixel, blue first.
    std::vector<uint8_t> texels = c.texels;
    // An empty list in the case means that the expected texels come from the image itself. This
    // way the test doesn't depend on the channel order in which the image reads its RGB source.
    if (texels.empty())
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
          const mirova::utils::CColor color = image.GetPixelColor(x, y);
          texels.insert(texels.end(), {static_cast<uint8_t>(color.GetBlue()), static_cast<uint8_t>(color.GetGreen()),
                                       static_cast<uint8_t>(color.GetRed()), static_cast<uint8_t>(color.GetAlpha())});
        }
    ASSERT_GT(helper.CreateTexture(&image, false, false, false), 0);
    ASSERT_NE(device.last, nullptr);
    EXPECT_EQ(device.last->GetDesc().format, rd::TextureFormat::BGRA8);
    EXPECT_EQ(device.last->bytes, texels);
  }
}

// The translation put on the single matrix must survive the pop: element 13, the y offset, stays
// 2, where a reset to identity would give 0. The push and pop that follow show that the stack
// still works normally afterwards. Mode 1234 stands for the texture stack, which takes modes other
// than 5888 and 5889.
TEST(SlugDrawingHelper, PoppingTheLastMatrixKeepsIt) {
  TracedHelper t;
  SlugDrawingHelper& h = *t.helper;
  for (uint32_t mode : {5888u, 5889u, 1234u}) {
    h.Translate(mode, 1, 2, 3);
    h.PopMatrix(mode);
    EXPECT_EQ(h.GetMatrixStackDepth(mode), 1u);
    double top[16];
    h.GetMatrix(mode, top);
    EXPECT_EQ(top[13], 2.0);
    h.PushMatrix(mode);
    h.PopMatrix(mode);
    EXPECT_EQ(h.GetMatrixStackDepth(mode), 1u);
  }
}

}  // namespace
}  // namespace vellomar::graphics
