// The stages on the tracing device over a null device: which stages the
// rendering options switch off, the design axes and guides clipped to the
// view and guides to the section planes, the section-plane symbols and
// labels, and the clipping itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/geometry/matrix4x4.h"
#include "common/utils/color.h"
#include "graphics/scene_graph/frame_params.h"
#include "graphics/slug/slug_background_stage.h"
#include "graphics/scene_graph/tests/SceneTestModel.h"
#include "graphics/slug/slug_renderer.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "common/geometry/transform.h"
#include "model/components/component_definition.h"
#include "model/components/construction_line.h"
#include "model/components/definition_list.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/qd_font.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/bounded_line3d.h"
#include "graphics/slug/slug_resource_context.h"
#include "testsupport/TestSupport.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;
using mirova::geometry::CMatrix4x4;
using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::utils::CColor;

std::unique_ptr<SlugRenderer> MakeNullRenderer() {
  SlugDeviceRequest request;
  request.deviceType = RenderDeviceType::kDX12;
  request.tracing = 1;
  return std::make_unique<SlugRenderer>(request, [](const rd::RenderDeviceDesc&) {
    return std::make_unique<rd::TracingRenderDevice>(
        std::make_unique<slugtest::FakeDevice>(1, slugtest::SecondaryListCaps(), rd::RenderDeviceType::Null));
  });
}

// The wall (10 x 10 in z = 0) seen from above its middle.
struct StagedWall : operationstest::Wall {
  StagedWall() : Wall(false) { model.AddRef(); }

  SlugRenderer& Renderer() {
    if (renderer == nullptr) {
      renderer = MakeNullRenderer();
      renderer->CreateDeviceResources();
      renderer->AttachSurface(&surface);
      renderer->GetViewDefinition().SetViewportSize(64, 48);
      renderer->GetViewDefinition().SetCameraLookAt(eye, target, CUnitVector3d(0, 1, 0));
      renderer->SetModel(&model);
    }
    return *renderer;
  }
  // A plane across the wall at x = 5, the root's active one.
  CSectionPlane* AddActivePlane() {
    auto* plane = new CSectionPlane;
    plane->SetPlane(mirova::geometry::CPlane3d(1, 0, 0, -5));
    root->AddEntity(plane);
    root->SetActiveSectionPlane(plane);
    return plane;
  }
  void Frame() {
    const CColor grey(128, 128, 128, 255);
    Renderer().Render(FrameParams{}, nullptr, &grey, 0);
  }
  SlugRenderStage* Stage(const char16_t* name) {
    for (SlugRenderStage* stage : Renderer().GetStages())
      if (stage->GetName() == mirova::utils::mirova_ustring(name)) return stage;
    return nullptr;
  }
  BackgroundRenderStage& Background() { return *dynamic_cast<BackgroundRenderStage*>(Stage(u"Background")); }

  CPoint3d eye{5, 5, 30};
  CPoint3d target{5, 5, 0};
  slugtest::TestSurface surface{64, 48};
  std::unique_ptr<SlugRenderer> renderer;
};

TEST(SlugStages, RenderModeAndEdgeDisplayModeSwitchTheirStagesOff) {
  struct Case {
    int32_t renderMode, edgeMode;
    bool polygons, lines;
  };
  const Case cases[] = {{2, 1, true, true}, {0, 1, false, true}, {2, 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "RenderMode " << c.renderMode << " EdgeDisplayMode " << c.edgeMode);
    StagedWall wall;
    wall.model.GetRenderingOptions()->SetRenderMode(c.renderMode);
    wall.model.GetRenderingOptions()->SetEdgeDisplayMode(c.edgeMode);
    wall.Frame();
    ASSERT_NE(wall.Stage(u"Lines"), nullptr);
    EXPECT_EQ(wall.Stage(u"Polygons")->IsEnabled(), c.polygons);
    EXPECT_EQ(wall.Stage(u"TransparentPolygons")->IsEnabled(), c.polygons);
    EXPECT_EQ(wall.Stage(u"Lines")->IsEnabled(), c.lines);
    for (const char16_t* always : {u"Background", u"Text", u"ToolDrawing", u"PostProcessing"})
      EXPECT_TRUE(wall.Stage(always)->IsEnabled());
  }
}

TEST(SlugStages, DesignAxesDrawOnlyTheHalvesInsideTheViewAndNothingWhenOff) {
  struct Case {
    bool display;
    CPoint3d eye, target;
    size_t buffers;
  };
  // From above the wall all six half-axes cross the view (the z ones end-on
  // as points, still inside); looking away from the origin along +x from
  // far out, only +x lies ahead, and the other five lie behind or beside.
  const Case cases[] = {
      {false, {5, 5, 30}, {5, 5, 0}, 0},
      {true, {5, 5, 30}, {5, 5, 0}, 6},
      {true, {1000, 0.5, 0.5}, {2000, 0.5, 0.5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "display " << c.display << " eye x " << c.eye.x);
    StagedWall wall;
    wall.model.GetRenderingOptions()->SetDisplayDesignAxes(c.display);
    wall.eye = c.eye;
    wall.target = c.target;
    wall.Frame();
    EXPECT_EQ(wall.Background().AxisBufferCount(0), c.buffers);
  }
}

TEST(SlugStages, GuidesGiveTwoRaysOneRayOrOneSegmentEachAndNothingOutsideTheView) {
  StagedWall wall;
  wall.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  wall.root->AddEntity(new CConstructionLine(CPoint3d(5, 5, 0), CUnitVector3d(1, 0, 0)));
  wall.root->AddEntity(new CConstructionLine(
      mirova::geometry::CBoundedLine3d::FromOriginDirection(CPoint3d(5, 6, 0), CUnitVector3d(1, 0, 0), false, true)));
  wall.root->AddEntity(new CConstructionLine(CPoint3d(4, 4, 0), CPoint3d(6, 4, 0)));
  // Far outside the view: nothing drawn, no buffer kept.
  wall.root->AddEntity(new CConstructionLine(CPoint3d(500, 500, 0), CPoint3d(501, 500, 0)));
  wall.Frame();
  EXPECT_EQ(wall.Background().GuideBufferCount(0), 4u);
  wall.Frame();
  EXPECT_EQ(wall.Background().GuideBufferCount(0), 4u) << "a frame's guides replace those of the slot's last frame";
}

// With the faces off, the only indexed draws are the text stage's quads.
TEST(SlugStages, ALabelDrawsOneQuadAndAFontSizedInModelUnitsNothing) {
  for (const bool worldSize : {false, true}) {
    SCOPED_TRACE(worldSize ? "font in model units" : "font in points");
    mirova::testing::TempDir folder;
    StagedWall wall;
    wall.model.GetRenderingOptions()->SetRenderMode(0);
    auto* text = new CText(u"North", 0.0, 0.0);
    wall.root->AddEntity(text);
    CQdFont* font = text->GetFont();
    ASSERT_NE(font, nullptr);
    font->SetUseWorldSize(worldSize);
    wall.Frame();
    wall.Frame();
    const auto path = folder / "text.trace";
    ASSERT_TRUE(wall.Renderer().SaveTrace(mirova::utils::mirova_ustring(path.string())));
    const auto counts = slugtest::CallCountsPerFrame(path, {"DrawIndexed"});
    ASSERT_GE(counts.size(), 2u);
    EXPECT_EQ(counts[1], worldSize ? "DrawIndexed=0" : "DrawIndexed=1");
    EXPECT_EQ(wall.Renderer().GetResources()->textTextures.Size(), worldSize ? 0u : 1u);
  }
}

// Draw and DrawIndexed calls of the test scene's first frame under a
// section display mode and a filled flag.
int SceneDraws(int32_t sectionDisplay, bool filled) {
  mirova::testing::TempDir folder;
  testing::SceneTestModel scene;
  scene.model.AddRef();
  scene.model.GetRenderingOptions()->SetSectionDisplayMode(sectionDisplay);
  scene.model.GetRenderingOptions()->SetSectionCutFilled(filled);
  scene.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  auto renderer = MakeNullRenderer();
  renderer->CreateDeviceResources();
  slugtest::TestSurface surface(64, 48);
  renderer->AttachSurface(&surface);
  renderer->GetViewDefinition().SetViewportSize(64, 48);
  renderer->GetViewDefinition().SetCameraLookAt(CPoint3d(12, 20, 150), CPoint3d(12, 20, 0), CUnitVector3d(0, 1, 0));
  renderer->SetModel(&scene.model);
  const CColor grey(128, 128, 128, 255);
  renderer->Render(FrameParams{}, nullptr, &grey, 0);
  const auto path = folder / "sections.trace";
  if (!renderer->SaveTrace(mirova::utils::mirova_ustring(path.string()))) return -1;
  const auto counts = slugtest::CallCountsPerFrame(path, {"Draw", "DrawIndexed"});
  int draws = 0, indexed = 0;
  if (counts.empty() || std::sscanf(counts[0].c_str(), "Draw=%d DrawIndexed=%d", &draws, &indexed) != 2) return -1;
  return draws + indexed;
}

// The test scene's box carries an active section plane that cuts it: its
// outline and symbols (lines stage) and filled symbols (polygons stage)
// follow "DisplaySectionPlanes"; the cut's lines follow "DisplaySectionCuts"
// and its fill that and "SectionCutFilled" together.
TEST(SlugStages, SectionPlanesAndCutsAreDrawnOnlyAsTheirOptionsSay) {
  const int nothing = SceneDraws(0, true);
  const int planes = SceneDraws(kSectionDisplayPlanes, true);
  const int cutLines = SceneDraws(kSectionDisplayCuts, false);
  const int cutFilled = SceneDraws(kSectionDisplayCuts, true);
  ASSERT_GE(nothing, 0);
  // Each plane: an outline and two symbol caches at four corners, and the
  // filled symbols at the four corners of the active plane.
  EXPECT_GE(planes - nothing, 9);
  EXPECT_GT(cutLines, nothing);
  EXPECT_GT(cutFilled, cutLines);
  EXPECT_EQ(SceneDraws(0, false), nothing) << "the fill needs the cuts shown";
}

// A section plane cutting the wall, with its label: the wall's face is
// drawn under the plane's clip record, the plane's filled symbols and labels
// (four each) under the empty bottom record.
TEST(SlugStages, SectionPlaneSymbolsAndLabelsBindTheEmptyClipRecord) {
  mirova::testing::TempDir folder;
  StagedWall wall;
  CSectionPlane* plane = wall.AddActivePlane();
  ASSERT_TRUE(plane->SetSymbol(u"A"));
  wall.model.GetRenderingOptions()->SetSectionDisplayMode(kSectionDisplayPlanes | kSectionDisplayCuts);
  wall.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  wall.Frame();
  const auto path = folder / "labels.trace";
  ASSERT_TRUE(wall.Renderer().SaveTrace(mirova::utils::mirova_ustring(path.string())));
  EXPECT_EQ(wall.Renderer().GetResources()->labelTextures.Size(), 1u);
  // Per draw of the first frame on "face_shader"'s clip set (6): the draw
  // call, its vertex or index count and the number of clip planes in force.
  const std::string script = slugtest::DecoderPrelude() +
                             "import struct\n"
                             "records = trace_decode.decode(open('" + path.string() + "', 'rb').read())\n"
                             "def leaves(entry):\n"
                             "    if 'children' in entry:\n"
                             "        for child in entry['children']: yield from leaves(child)\n"
                             "    else: yield entry\n"
                             "clip = {}\n"
                             "for r in records:\n"
                             "    call = r.get('call')\n"
                             "    if call == 'Present': break\n"
                             "    found = list(leaves(r))\n"
                             "    lists = [l['id'] for l in found if l.get('object') in ('secondary command list', 'primary command list')]\n"
                             "    where = lists[0] if lists else None\n"
                             "    ints = [l['value'] for l in found if isinstance(l.get('value'), int)]\n"
                             "    if call == 'SetUniformValues' and 6 in ints:\n"
                             "        data = bytes.fromhex([l['hex'] for l in found if l['tag'] == 3504][0])\n"
                             "        clip[where] = struct.unpack_from('<i', data, 96)[0]\n"
                             "    if call in ('Draw', 'DrawIndexed') and where in clip:\n"
                             "        print(call, ints[0], clip[where])\n";
  const std::optional<std::string> output = mirova::testing::RunPython(script);
  ASSERT_TRUE(output.has_value());
  std::istringstream lines(*output);
  std::string call;
  int count = 0, planes = 0, labels = 0, clippedLabels = 0, cutDraws = 0;
  while (lines >> call >> count >> planes) {
    if (call == "DrawIndexed" && count == 6) {
      ++labels;
      clippedLabels += planes != 0;
    }
    cutDraws += planes != 0;
  }
  EXPECT_EQ(labels, 4) << *output;
  EXPECT_EQ(clippedLabels, 0) << *output;
  EXPECT_GT(cutDraws, 0) << *output;
}

// Every draw of a trace's first frame with the records in force on its
// list at that moment: the instance record of set `instanceSet` (its model
// matrix, column-major) and the clip record of set `clipSet`.
struct TracedDraw {
  std::string call;
  int count = 0;
  int list = 0;
  double model[16] = {};
  int clipCount = -1;
  double plane[4] = {};
};

std::vector<TracedDraw> TracedDraws(const std::filesystem::path& trace, int instanceSet, int clipSet) {
  const std::string script =
      slugtest::DecoderPrelude() +
      "import struct\n"
      "records = trace_decode.decode(open('" + trace.string() + "', 'rb').read())\n"
      "def leaves(entry):\n"
      "    if 'children' in entry:\n"
      "        for child in entry['children']: yield from leaves(child)\n"
      "    else: yield entry\n"
      "model, clip = {}, {}\n"
      "for r in records:\n"
      "    call = r.get('call')\n"
      "    if call == 'Present': break\n"
      "    found = list(leaves(r))\n"
      "    lists = [l['id'] for l in found if l.get('object') in ('secondary command list', 'primary command list')]\n"
      "    where = lists[0] if lists else 0\n"
      "    if call == 'SetUniformValues':\n"
      "        index = [l['value'] for l in found if l['tag'] == 3501][0]\n"
      "        data = bytes.fromhex([l['hex'] for l in found if l['tag'] == 3504][0])\n"
      "        if index == " + std::to_string(instanceSet) + ": model[where] = struct.unpack_from('<16f', data, 0)\n"
      "        if index == " + std::to_string(clipSet) + ":\n"
      "            clip[where] = (struct.unpack_from('<i', data, 96)[0],) + struct.unpack_from('<4f', data, 0)\n"
      "    if call in ('Draw', 'DrawIndexed'):\n"
      "        count = [l['value'] for l in found if l['tag'] == 3510][0]\n"
      "        m = model.get(where, (0.0,) * 16)\n"
      "        c = clip.get(where, (-1, 0.0, 0.0, 0.0, 0.0))\n"
      "        print(call, count, where, ' '.join(repr(v) for v in m), ' '.join(repr(v) for v in c))\n";
  std::vector<TracedDraw> draws;
  const std::optional<std::string> output = mirova::testing::RunPython(script);
  if (!output) return draws;
  std::istringstream lines(*output);
  TracedDraw draw;
  while (lines >> draw.call >> draw.count >> draw.list) {
    for (double& v : draw.model) lines >> v;
    lines >> draw.clipCount;
    for (double& v : draw.plane) lines >> v;
    draws.push_back(draw);
  }
  return draws;
}

// Guides are cut by the section planes in force, as the model is, and a
// guide inside a component stands where its instance puts it; the sky is
// drawn before any of them.
TEST(SlugStages, GuidesAreClippedBySectionPlanesAndPlacedByTheirInstance) {
  mirova::testing::TempDir folder;
  StagedWall wall;
  CRenderingOptions& options = *wall.model.GetRenderingOptions();
  options.SetRenderMode(0);
  options.SetEdgeDisplayMode(0);
  options.SetDisplayDesignAxes(false);
  wall.AddActivePlane();
  wall.root->AddEntity(new CConstructionLine(CPoint3d(1, 2, 0.1), CPoint3d(9, 2, 0.1)));
  CComponentDefinition* post = CComponentDefinition::CreateNamed(u"Post", DefinitionKind::kComponent);
  wall.root->GetDefinitionList()->Add(post);
  post->AddEntity(new CConstructionLine(CPoint3d(1, 0, 0.1), CPoint3d(6, 0, 0.1)));
  wall.Place(post, wall.root, mirova::geometry::CTransform::Translation(mirova::geometry::CVector3d(2, 3, 0)));
  wall.Frame();
  const auto path = folder / "guides.trace";
  ASSERT_TRUE(wall.Renderer().SaveTrace(mirova::utils::mirova_ustring(path.string())));
  const std::vector<TracedDraw> draws = TracedDraws(path, BackgroundRenderStage::kInstanceSet,
                                                    BackgroundRenderStage::kClipSet);
  // The background's list is the one that draws the sky.
  int background = -1;
  for (const TracedDraw& draw : draws)
    if (draw.call == "Draw" && draw.count == static_cast<int>(BackgroundRenderStage::kSkyVertexCount))
      background = draw.list;
  std::vector<std::pair<double, double>> placed;
  for (const TracedDraw& draw : draws) {
    if (draw.list != background || draw.count == static_cast<int>(BackgroundRenderStage::kSkyVertexCount)) continue;
    EXPECT_EQ(draw.clipCount, 1);
    // The plane as the walk hands it on, a hair past the plane itself.
    EXPECT_NEAR(std::abs(draw.plane[0]), 1.0, 1e-6);
    EXPECT_NEAR(std::abs(draw.plane[3]), 5.0, 0.01);
    placed.emplace_back(draw.model[12], draw.model[13]);
  }
  std::sort(placed.begin(), placed.end());
  const std::vector<std::pair<double, double>> expected = {{0.0, 0.0}, {2.0, 3.0}};
  EXPECT_EQ(placed, expected);
}

// A vertical section plane seen from above: each symbol's diameter, like
// the label standing on it, runs along the screen's right (world x here),
// whichever way the symbol itself is turned.
TEST(SlugStages, SectionPlaneSymbolDiametersLieUnderTheirLabelsAlongTheScreen) {
  mirova::testing::TempDir folder;
  StagedWall wall;
  CSectionPlane* plane = wall.AddActivePlane();
  ASSERT_TRUE(plane->SetSymbol(u"A"));
  wall.model.GetRenderingOptions()->SetSectionDisplayMode(kSectionDisplayPlanes);
  wall.model.GetRenderingOptions()->SetDisplayDesignAxes(false);
  wall.Frame();
  const auto path = folder / "diameters.trace";
  ASSERT_TRUE(wall.Renderer().SaveTrace(mirova::utils::mirova_ustring(path.string())));
  // The x column of a draw's model matrix, made unit.
  const auto xAxis = [](const TracedDraw& draw) {
    const double length = std::hypot(draw.model[0], draw.model[1], draw.model[2]);
    return std::array<double, 3>{draw.model[0] / length, draw.model[1] / length, draw.model[2] / length};
  };
  int diameters = 0;
  // Lines stage: the list other than the sky's with instance values at set
  // 3; a diameter is one segment, six vertices.
  const std::vector<TracedDraw> lineDraws = TracedDraws(path, 3, 4);
  int background = -1;
  for (const TracedDraw& draw : lineDraws)
    if (draw.call == "Draw" && draw.count == static_cast<int>(BackgroundRenderStage::kSkyVertexCount))
      background = draw.list;
  for (const TracedDraw& draw : lineDraws)
    if (draw.call == "Draw" && draw.count == 6 && draw.list != background && draw.model[15] == 1.0) {
      ++diameters;
      EXPECT_GT(std::abs(xAxis(draw)[0]), 0.999) << xAxis(draw)[0] << " " << xAxis(draw)[1] << " " << xAxis(draw)[2];
    }
  EXPECT_EQ(diameters, 4);
  int labels = 0;
  // Polygon stage: instance set 5; a label is the indexed quad, reading left to right.
  for (const TracedDraw& draw : TracedDraws(path, 5, 6))
    if (draw.call == "DrawIndexed" && draw.count == 6) {
      ++labels;
      EXPECT_GT(xAxis(draw)[0], 0.999) << xAxis(draw)[0] << " " << xAxis(draw)[1] << " " << xAxis(draw)[2];
    }
  EXPECT_EQ(labels, 4);
}

TEST(SlugStages, ClippingKeepsThePartOfASegmentOrRayInsideTheView) {
  CViewDefinition view;
  view.SetViewportSize(100, 100);
  view.SetCameraLookAt(CPoint3d(0, 0, 10), CPoint3d(0, 0, 0), CUnitVector3d(0, 1, 0));
  CMatrix4x4 viewMatrix, viewProjection;
  view.GetViewMatrix(viewMatrix);
  view.GetProjection().Multiply(viewProjection, viewMatrix);
  struct Case {
    const char* what;
    double a[4], b[4];
    bool inside;
  };
  const Case cases[] = {
      {"segment across the view", {-1000, 0, 0, 1}, {1000, 0, 0, 1}, true},
      {"segment beside the view", {1000, 0, 0, 1}, {2000, 0, 0, 1}, false},
      {"ray from the middle outwards", {0, 0, 0, 1}, {1, 0, 0, 0}, true},
      {"ray from outside further out", {1000, 0, 0, 1}, {1, 0, 0, 0}, false},
      {"ray behind the eye", {0, 0, 20, 1}, {0, 0, 1, 0}, false},
  };
  for (const Case& c : cases) {
    CPoint3d start, end;
    EXPECT_EQ(ClipToFrustum(viewProjection, c.a, c.b, start, end), c.inside) << c.what;
    if (!c.inside) continue;
    // Both ends lie inside the view, within its edges.
    for (const CPoint3d& p : {start, end}) {
      mirova::geometry::CHomogeneous4d h{p.x, p.y, p.z, 1.0};
      viewProjection.TransformInPlace(h);
      EXPECT_LE(std::abs(h.x / h.w), 1.0 + 1e-6) << c.what;
      EXPECT_LE(std::abs(h.y / h.w), 1.0 + 1e-6) << c.what;
    }
    EXPECT_GT(std::abs(end.x - start.x), 1.0) << c.what;
  }
}

}  // namespace
}  // namespace vellomar::graphics
