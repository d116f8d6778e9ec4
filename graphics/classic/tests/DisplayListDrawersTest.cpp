// The display-list build without GL: models built in code are walked by the
// build's traversal into a sink, and the packets of each queue are read back
// with their class, colour, stipple, width and face-side state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/gl/vertex_cache.h"
#include "common/serialization/dib.h"
#include "common/utils/parallel_parts.h"
#include "common/utils/random.h"
#include "graphics/classic/build_display_lists_traversal.h"
#include "graphics/classic/edge_effects.h"
#include "graphics/classic/face_highlight_render_packet.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/definition_list.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/selection_set.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/custom_line_style.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"
#include "testsupport/NullDrawingHelper.h"

namespace vellomar::graphics {
namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::utils::CColor;

// A unit cube, in the root or in a definition placed by the caller.
struct DrawersModel : operationstest::Wall {
  DrawersModel() : Wall(false) {
    cubeDefinition = CComponentDefinition::CreateNamed(u"Cube", DefinitionKind::kComponent);
    root->GetDefinitionList()->Add(cubeDefinition);
    CVertex* v[8];
    for (int i = 0; i < 8; ++i) v[i] = new CVertex(CPoint3d(i & 1, (i >> 1) & 1, (i >> 2) & 1));
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}};
    for (const auto& side : sides)
      cubeFaces.push_back(operationstest::AddFace(cubeDefinition, {v[side[0]], v[side[1]], v[side[2]], v[side[3]]}));
  }
  CMaterial* AddMaterial(CColor color, double transparency = 0.0) {
    auto* material = new CMaterial;
    material->SetName(u"M" + mirova::utils::mirova_ustring(std::to_string(color.GetPacked())));
    material->SetColor(color);
    if (transparency > 0) {
      material->SetUseTransparency(true);
      material->SetTransparency(transparency);
    }
    root->GetMaterialManager()->AddMaterial(material);
    return material;
  }
  std::vector<CEdge*> WallEdges() const {
    std::vector<CEdge*> edges;
    face->GetOuterLoop()->ForEachEdge([&](CEdge* edge) {
      edges.push_back(edge);
      return true;
    });
    return edges;
  }
  CComponentDefinition* cubeDefinition = nullptr;
  std::vector<CFace*> cubeFaces;
};

CViewDefinition DrawersView() {
  CViewDefinition view;
  view.SetViewportSize(800, 600);
  view.SetCameraLookAt(CPoint3d(5, -20, 15), CPoint3d(5, 5, 0), CUnitVector3d(0, 0, 1));
  view.SetNearFar(1, 1000, true);
  return view;
}

// Textures made through it get one name.
struct DrawersHelper : mirova::testing::NullDrawingHelper {
  static constexpr int kTexture = 7;
  int CreateTexture(const mirova::imageutils::ImageRep*, bool, bool, bool) override { return kTexture; }
};

// One walk of the display-list build over the model as it stands.
struct DrawersWalk {
  explicit DrawersWalk(DrawersModel& model, const FrameParams& params = FrameParams()) {
    graph.SetModel(&model.model);
    graph.GetRegistry().Update();
    Walk(params);
  }
  void Walk(const FrameParams& params = FrameParams()) {
    sink.ClearAll();
    graph.BeginFrame(&helper, &view, params);
    traversal.Start(&graph, &sink);
    traversal.SetDrawBackEdges(backEdges);
    graph.Traverse(traversal);
    graph.GetInstancePath().PopFadeMode();
  }
  template <class Packet>
  std::vector<Packet*> Packets(int queue) {
    sink.GetQueue(queue).Settle();
    std::vector<Packet*> found;
    for (size_t i = 0; i < sink.GetQueue(queue).GetCount(); ++i)
      if (auto* packet = dynamic_cast<Packet*>(sink.GetQueue(queue).GetAt(i))) found.push_back(packet);
    return found;
  }

  bool backEdges = false;
  CViewDefinition view = DrawersView();
  DrawersHelper helper;
  SceneGraph graph;
  RenderPacketSink sink;
  BuildDisplayListsTraversal traversal;
};

TEST(DisplayListDrawers, EdgesGetTheirColourStippleAndWidthByTheTable) {
  struct Case {
    const char* name;
    std::function<void(DrawersModel&, CRenderingOptions&)> setUp;
    uint32_t color;  // 0: per-edge axis colours
    uint16_t stipple;
    double width;
    size_t packets;
  };
  const CColor foreground = CColor(0, 0, 0, 255);
  const Case cases[] = {
      {"plain", [](DrawersModel&, CRenderingOptions&) {}, foreground.GetPacked(), 0xFFFF, 1.0, 1},
      {"hidden, shown as hidden geometry",
       [](DrawersModel& m, CRenderingOptions& o) {
         for (CEdge* e : m.WallEdges()) e->SetHidden(true);
         o.SetDrawHiddenGeometry(true);
       },
       foreground.GetPacked(), 0x3333, 1.0, 1},
      {"hidden", [](DrawersModel& m, CRenderingOptions&) { for (CEdge* e : m.WallEdges()) e->SetHidden(true); },
       0, 0, 0, 0},
      {"on a hidden tag, even with hidden geometry shown",
       [](DrawersModel& m, CRenderingOptions& o) {
         CLayer* tag = m.Layers().CreateNamedLayer(u"Hidden");
         tag->SetHidden(true);
         for (CEdge* e : m.WallEdges()) e->SetLayer(tag);
         o.SetDrawHiddenGeometry(true);
       },
       0, 0, 0, 0},
      {"soft, silhouettes on: the wall's border edges are its profile",
       [](DrawersModel& m, CRenderingOptions& o) {
         for (CEdge* e : m.WallEdges()) e->SetFlagBit3(true);
         o.SetDrawSilhouettes(true);
       },
       foreground.GetPacked(), 0xFFFF, 3.0, 1},
      {"soft, silhouettes off", [](DrawersModel& m, CRenderingOptions&) { for (CEdge* e : m.WallEdges()) e->SetFlagBit3(true); },
       0, 0, 0, 0},
      {"selected: highlight, at least two wide",
       [](DrawersModel& m, CRenderingOptions&) {
         for (CEdge* e : m.WallEdges()) m.model.GetSelectionSet()->Add(e);
       },
       CColor(255, 255, 0, 255).GetPacked(), 0xFFFF, 2.0, 1},
      {"by axis", [](DrawersModel&, CRenderingOptions& o) { o.SetEdgeColorMode(2); }, 0, 0xFFFF, 1.0, 1},
      {"by material",
       [](DrawersModel& m, CRenderingOptions& o) {
         CMaterial* red = m.AddMaterial(CColor(200, 30, 30, 255));
         for (CEdge* e : m.WallEdges()) e->SetMaterial(red);
         o.SetEdgeColorMode(0);
       },
       CColor(200, 30, 30, 255).GetPacked(), 0xFFFF, 1.0, 1},
      {"by material, without one: the foreground", [](DrawersModel&, CRenderingOptions& o) { o.SetEdgeColorMode(0); },
       foreground.GetPacked(), 0xFFFF, 1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetForegroundColor(foreground);
    // Without edge effects the plain edge drawer takes the groups.
    options.SetDrawSilhouettes(false);
    c.setUp(model, options);
    DrawersWalk walk(model);
    const auto lines = walk.Packets<LinesRenderPacket>(PacketQueue::kEdges);
    ASSERT_EQ(lines.size(), c.packets);
    if (c.packets == 0) continue;
    const LinesRenderPacket* packet = lines[0];
    ASSERT_NE(packet->geometry, nullptr);
    EXPECT_EQ(packet->stipple.GetBits16(), c.stipple);
    EXPECT_DOUBLE_EQ(packet->width, c.width);
    if (c.color != 0) {
      EXPECT_EQ(packet->color.GetPacked(), c.color);
      continue;
    }
    // The wall's edges run along x and y: red and green from the axis cache.
    const mirova::gl::VertexCache& cache = *packet->geometry;
    ASSERT_EQ(cache.GetVertexCount(), 8u);
    std::vector<uint32_t> colours;
    for (size_t i = 0; i < cache.GetVertexCount(); i += 2) {
      const float* rgba = &cache.GetData()[i * cache.GetStride() + static_cast<size_t>(cache.GetColorOffset())];
      colours.push_back(CColor(rgba).GetPacked());
    }
    const uint32_t red = CColor::GetAccentRed(1.0).GetPacked(), green = CColor::GetAccentGreen(1.0).GetPacked();
    EXPECT_EQ(colours, (std::vector<uint32_t>{red, green, red, green}));
  }
}

TEST(DisplayListDrawers, TheAxisCacheKeepsOneEntryPerRotationAndFade) {
  struct Case {
    const char* name;
    std::function<void(DrawersModel&, CComponentInstance* first)> setUp;
    size_t entries;
    size_t owning;
  };
  const Case cases[] = {
      // The wall's one entry, and the cube's two: the moved instances share one.
      {"two moves and a turn", [](DrawersModel&, CComponentInstance*) {}, 3, 0},
      // The other instances of the one being edited fade: the moved one shares
      // the edited one's rotation but not its fade, a third cube entry.
      {"one instance open for editing",
       [](DrawersModel& m, CComponentInstance* first) {
         m.model.GetRenderingOptions()->SetShowActiveComponentContext(true);
         m.model.GetRenderingOptions()->SetInstanceFade(0.5);
         m.model.PushEditPath(first);
       },
       4, 0},
      // Their rotation follows the camera: each packet colours its own copy.
      {"facing the camera",
       [](DrawersModel& m, CComponentInstance*) { m.cubeDefinition->GetBehavior()->SetAlwaysFaceCamera(true); }, 1,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    model.model.GetRenderingOptions()->SetEdgeColorMode(2);
    model.model.GetRenderingOptions()->SetDrawSilhouettes(false);
    CComponentInstance* first = model.Place(model.cubeDefinition, model.root, operationstest::Move(2, 2));
    model.Place(model.cubeDefinition, model.root, operationstest::Move(4, 4));
    model.Place(model.cubeDefinition, model.root,
                CTransform::Translation(CVector3d(6, 6, 0)) *
                    CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.3));
    c.setUp(model, first);
    DrawersWalk walk(model);
    struct CountEdges : Visitor {
      size_t entries = 0;
      bool ShouldVisit(BaseNode*) override { return true; }
      void Visit(BaseNode* node) override {
        if (node->GetType() == NodeKind::kEdgeGroup)
          entries += static_cast<EdgeGroup*>(node)->GetAxisColorCache().size();
      }
    } counter;
    walk.graph.GetRegistry().VisitAllNodes(counter);
    EXPECT_EQ(counter.entries, c.entries);
    // Three cube instances and the wall.
    const auto lines = walk.Packets<LinesRenderPacket>(PacketQueue::kEdges);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                                [](const LinesRenderPacket* p) { return p->ownsGeometry; })),
              c.owning);
  }
}

TEST(DisplayListDrawers, FaceSidesGoToTheirQueuesWithTheirState) {
  struct Case {
    const char* name;
    double transparency;
    int sort;
    bool seeThroughSelected;
    CColor color;
    int queue;
    size_t sides;  // in that queue: the opaque default back side stays in queue 0
    bool depthMask;
    int alpha;
    // Blended materials test alpha when fully transparent, else not at all.
    uint32_t alphaFunc = 519;
    bool textured = false;
  };
  const Case cases[] = {
      {"opaque", 0.0, 0, false, CColor(200, 80, 40, 255), PacketQueue::kOpaqueFaces, 2, true, 255},
      // Only the fragments that are not fully transparent pass.
      {"fully transparent", 1.0, 0, false, CColor(200, 80, 40, 255), PacketQueue::kTransparentFaces, 1, false, 0,
       517},
      // White under the texture, which repeats once per its size.
      {"textured", 0.0, 0, false, CColor(200, 80, 40, 255), PacketQueue::kOpaqueFaces, 2, true, 255, 519, true},
      {"0.3 transparent", 0.3, 0, false, CColor(200, 80, 40, 255), PacketQueue::kTransparentFaces, 1, false, 178, 0},
      {"0.3 transparent, sorted", 0.3, 2, false, CColor(200, 80, 40, 255), PacketQueue::kTransparentFaces, 1, true,
       178, 0},
      {"selected, see-through", 0.0, 0, true, CColor(200, 80, 40, 255), PacketQueue::kTransparentFaces, 2, false, 153},
      {"selected, see-through, dark", 0.0, 0, true, CColor(20, 20, 20, 255), PacketQueue::kTransparentFaces, 2, false,
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    CMaterial* material = model.AddMaterial(c.color, c.transparency);
    if (c.textured) {
      std::vector<uint8_t> pixels(4 * 4 * 4, 255);
      auto* dib = new CDib;
      dib->CreateFromPixels(4, 4, 32, 0, pixels.data());
      material->SetTexture(new CTexture(u"t.png", dib, 2.0, 3.0));
      material->SetType(CMaterial::kTextured);
    }
    model.face->SetMaterial(material);
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetTransparencySort(c.sort);
    options.SetSeeThroughSelected(c.seeThroughSelected);
    if (c.seeThroughSelected) model.model.GetSelectionSet()->Add(model.face);
    DrawersWalk walk(model);
    const auto sides = walk.Packets<FaceSideRenderPacket>(c.queue);
    ASSERT_EQ(sides.size(), c.sides);
    // The back side first, then the front with the material.
    const FaceSideRenderPacket& front = *sides.back();
    // The camera sees the face's front: an opaque back side keeps its state
    // but sends no triangle to be culled; a blended side is always sent.
    EXPECT_FALSE(front.culledWhole);
    EXPECT_EQ(sides.front()->culledWhole, c.queue == PacketQueue::kOpaqueFaces);
    EXPECT_EQ(front.color.GetRed(), c.textured ? 255 : c.color.GetRed());
    EXPECT_EQ(front.color.GetBlue(), c.textured ? 255 : c.color.GetBlue());
    EXPECT_NEAR(front.color.GetAlpha(), c.alpha, 1);
    EXPECT_EQ(front.depthMask, c.depthMask);
    EXPECT_EQ(front.alphaFunc, c.alphaFunc);
    EXPECT_EQ(front.texture, c.textured ? DrawersHelper::kTexture : 0);
    if (c.textured) {
      EXPECT_DOUBLE_EQ(front.textureWidth, 2.0);
      EXPECT_DOUBLE_EQ(front.textureHeight, 3.0);
    }
    EXPECT_EQ(front.frontFace, 2305u);
    if (c.sides == 2) {
      EXPECT_EQ(sides[0]->frontFace, 2304u);
    }
    ASSERT_NE(front.geometry, nullptr);
    EXPECT_FALSE(front.ownsGeometry);
    // Texture coordinates only where a texture may use them. A side that
    // sends nothing points at the front's records, so that the back's are
    // never made; a side that is sent has records of its own.
    EXPECT_EQ(front.geometry->GetTextureCoordinateOffset() >= 0, c.textured);
    if (sides.front()->culledWhole) {
      EXPECT_EQ(sides.front()->geometry, front.geometry);
    } else if (c.sides == 2) {
      EXPECT_NE(sides.front()->geometry, front.geometry);
      EXPECT_EQ(sides.front()->geometry->GetVertexCount(), front.geometry->GetVertexCount());
    }
  }
}

TEST(DisplayListDrawers, NestedMirroredInstancesTurnTheWindingOncePerMirror) {
  struct Case {
    const char* name;
    bool outerMirrored, innerMirrored;
    uint32_t front, back;
  };
  const Case cases[] = {
      {"neither mirrored", false, false, 2305u, 2304u},
      {"the outer instance mirrored", true, false, 2304u, 2305u},
      {"the inner instance mirrored", false, true, 2304u, 2305u},
      {"both mirrored: turned back", true, true, 2305u, 2304u},
  };
  const CTransform mirror = CTransform::Scaling(-1, 1, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    CComponentDefinition* outer = CComponentDefinition::CreateNamed(u"Outer", DefinitionKind::kComponent);
    // Before the cube's definition: the teardown erases definitions in list
    // order, and an instance erased later still tells its definition.
    model.root->GetDefinitionList()->InsertBefore(outer, model.cubeDefinition);
    model.Place(model.cubeDefinition, outer, c.innerMirrored ? operationstest::Move(1, 0) * mirror : CTransform());
    model.Place(outer, model.root, c.outerMirrored ? operationstest::Move(4, 2) * mirror : operationstest::Move(2, 2));
    DrawersWalk walk(model);
    // The cube's six faces share one group: its back side, then its front.
    std::vector<FaceSideRenderPacket*> cube;
    for (FaceSideRenderPacket* side : walk.Packets<FaceSideRenderPacket>(PacketQueue::kOpaqueFaces))
      if (side->geometry != nullptr && side->geometry->GetVertexCount() >= 24) cube.push_back(side);
    ASSERT_EQ(cube.size(), 2u);
    EXPECT_EQ(cube[0]->frontFace, c.back);
    EXPECT_EQ(cube[1]->frontFace, c.front);
  }
}

TEST(DisplayListDrawers, SelectedFacesGetAHighlightThatOnlyTheProgramDraws) {
  DrawersModel model;
  model.model.GetSelectionSet()->Add(model.face);
  DrawersWalk walk(model);
  const auto highlights = walk.Packets<FaceHighlightRenderPacket>(PacketQueue::kFaceHighlights);
  ASSERT_EQ(highlights.size(), 1u);
  EXPECT_EQ(highlights[0]->GetColor(), model.model.GetRenderingOptions()->GetHighlightColor());
  ASSERT_NE(highlights[0]->GetFaces(), nullptr);
  EXPECT_GT(highlights[0]->GetFaces()->GetVertexCount(), 0u);
  struct NoDraws : mirova::testing::NullDrawingHelper {
    int draws = 0;
    void DrawVertexCache(mirova::gl::VertexCache*) override { ++draws; }
    void DrawVertexCache(mirova::gl::VertexCache*, int, int) override { ++draws; }
  } helper;
  highlights[0]->Draw(helper);
  EXPECT_EQ(helper.draws, 0);
  // Face mode 0 draws the sides only, face mode 1 the highlight only.
  FrameParams params;
  params.faceMode = 0;
  walk.Walk(params);
  EXPECT_EQ(walk.Packets<FaceSideRenderPacket>(PacketQueue::kOpaqueFaces).size(), 2u);
  EXPECT_TRUE(walk.Packets<FaceHighlightRenderPacket>(PacketQueue::kFaceHighlights).empty());
  params.faceMode = 1;
  walk.Walk(params);
  EXPECT_TRUE(walk.Packets<FaceSideRenderPacket>(PacketQueue::kOpaqueFaces).empty());
  EXPECT_EQ(walk.Packets<FaceHighlightRenderPacket>(PacketQueue::kFaceHighlights).size(), 1u);
}

// A 2 x 1 picture lying on the ground, seen from above or from below.
TEST(DisplayListDrawers, PicturesDrawTheSideTheCameraSeesLiftedByTheirOffset) {
  struct Case {
    const char* name;
    double eyeZ;
    bool seeThroughSelected;
    bool treatAsGlued;
    int queue;
    int offsetKind;
    CColor color;  // the side's material: red on the front, blue behind
    int alpha;
    uint32_t frontFace;
  };
  const CColor red(220, 30, 30, 255), blue(30, 30, 220, 255);
  const Case cases[] = {
      {"from above: the front, a loose picture", 15, false, false, PacketQueue::kOpaqueFaces, 2, red, 255, 2305u},
      {"from below: the back, a loose picture", -15, false, false, PacketQueue::kOpaqueFaces, 4, blue, 255, 2304u},
      {"from above, treated as glued", 15, false, true, PacketQueue::kOpaqueFaces, 4, red, 255, 2305u},
      {"selected, see-through", 15, true, false, PacketQueue::kTransparentFaces, 2, red, 153, 2305u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    CComponentDefinition* photo = CComponentDefinition::CreateNamed(u"Photo", DefinitionKind::kImage);
    model.root->GetDefinitionList()->Add(photo);
    CVertex* p[4] = {new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(2, 0, 0)), new CVertex(CPoint3d(2, 1, 0)),
                     new CVertex(CPoint3d(0, 1, 0))};
    CFace* face = operationstest::AddFace(photo, {p[0], p[1], p[2], p[3]});
    ASSERT_GT(face->GetNormal().z, 0.0);
    face->SetMaterial(model.AddMaterial(red));
    face->SetBackMaterial(model.AddMaterial(blue));
    auto* image = new CImage;
    model.root->AddEntity(image);
    photo->AddInstance(image);
    image->SetTransform(operationstest::Move(30, 0));
    image->SetTreatAsGlued(c.treatAsGlued);
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetSeeThroughSelected(c.seeThroughSelected);
    if (c.seeThroughSelected) model.model.GetSelectionSet()->Add(image);
    DrawersWalk walk(model);
    walk.view.SetCameraLookAt(CPoint3d(31, 0.5, c.eyeZ), CPoint3d(31, 0.5, 0), CUnitVector3d(0, 1, 0));
    walk.Walk();
    std::vector<FaceSideRenderPacket*> pictures;
    for (FaceSideRenderPacket* side : walk.Packets<FaceSideRenderPacket>(c.queue))
      if (side->polygonOffsetKind != 3) pictures.push_back(side);
    ASSERT_EQ(pictures.size(), 1u);
    const FaceSideRenderPacket& picture = *pictures[0];
    EXPECT_EQ(picture.polygonOffsetKind, c.offsetKind);
    EXPECT_EQ(picture.color.GetRed(), c.color.GetRed());
    EXPECT_EQ(picture.color.GetBlue(), c.color.GetBlue());
    EXPECT_NEAR(picture.color.GetAlpha(), c.alpha, 1);
    EXPECT_EQ(picture.frontFace, c.frontFace);
    EXPECT_EQ(picture.alphaRef, 0.0f);
    ASSERT_NE(picture.geometry, nullptr);
    EXPECT_FALSE(picture.ownsGeometry);
    EXPECT_GT(picture.geometry->GetVertexCount(), 0u);
  }
}

TEST(DisplayListDrawers, ComponentsSmallOnScreenOrSelectedGetBoxes) {
  struct Case {
    const char* name;
    float minComponentPixels;
    bool selectHidden;
    size_t boxes;
    uint16_t stipple;
    double width;
  };
  const Case cases[] = {
      {"drawn whole", 0.0f, false, 0, 0, 0},
      {"below the least size: its box", 500.0f, false, 1, 0xFFFF, 1.0},
      {"selected and hidden: a fine-dashed box", 0.0f, true, 1, 0x3333, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel m;
    CComponentInstance* instance = m.Place(m.cubeDefinition, m.root, operationstest::Move(2, 2));
    if (c.selectHidden) {
      instance->SetHidden(true);
      m.model.GetSelectionSet()->Add(instance);
    }
    FrameParams params;
    params.minComponentPixels = c.minComponentPixels;
    DrawersWalk walk(m, params);
    const auto boxes = walk.Packets<LinesRenderPacket>(PacketQueue::kLines);
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes == 0) continue;
    EXPECT_EQ(boxes[0]->stipple.GetBits16(), c.stipple);
    EXPECT_DOUBLE_EQ(boxes[0]->width, c.width);
    EXPECT_EQ(boxes[0]->geometry->GetVertexCount(), 24u);
    // A box in place of the contents: no cube faces recorded.
    if (c.minComponentPixels > 0) {
      EXPECT_EQ(walk.Packets<FaceSideRenderPacket>(PacketQueue::kOpaqueFaces).size(), 2u);
    }
  }
}

TEST(DisplayListDrawers, GuidePointCrossesOfAHundredGoPlainToTheirOwnQueue) {
  struct Case {
    int points;
    int queue;
    bool plain;
  };
  const Case cases[] = {{99, PacketQueue::kLines, false}, {100, PacketQueue::kOther, true}};
  for (const Case& c : cases) {
    DrawersModel model;
    for (int i = 0; i < c.points; ++i) model.root->AddEntity(new CConstructionPoint(CPoint3d(i % 10, i / 10, 0)));
    DrawersWalk walk(model);
    const auto crosses = walk.Packets<LinesRenderPacket>(c.queue);
    ASSERT_EQ(crosses.size(), 1u) << c.points;
    EXPECT_EQ(crosses[0]->plainLines, c.plain);
    EXPECT_EQ(crosses[0]->geometry->GetVertexCount(), static_cast<size_t>(4 * c.points));
    EXPECT_EQ(crosses[0]->color, model.model.GetRenderingOptions()->GetConstructionColor());
  }
}

TEST(DisplayListDrawers, GuideLinesAreDashedUnlessTheyHaveAPatternOfTheirOwn) {
  DrawersModel model;
  auto* plain = new CConstructionLine(CPoint3d(0, 30, 0), CPoint3d(1, 30, 0));
  auto* dotted = new CConstructionLine(CPoint3d(0, 31, 0), CPoint3d(1, 31, 0));
  dotted->SetStipple(mirova::gl::LineStipplePattern(0x00FF));
  model.root->AddEntity(plain);
  model.root->AddEntity(dotted);
  DrawersWalk walk(model);
  // The pattern is part of the group key: one packet per group.
  const auto lines = walk.Packets<InfiniteLineRenderPacket>(PacketQueue::kLines);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<uint16_t> stipples;
  for (const InfiniteLineRenderPacket* packet : lines)
    for (const auto& item : packet->GetLines()) stipples.push_back(item.stipple.GetBits16());
  std::sort(stipples.begin(), stipples.end());
  EXPECT_EQ(stipples, (std::vector<uint16_t>{0x00FF, 0x0F0F}));
  // Hidden guides are not drawn unless hidden geometry is shown.
  model.model.GetRenderingOptions()->SetHideConstructionGeometry(true);
  walk.Walk();
  EXPECT_TRUE(walk.Packets<InfiniteLineRenderPacket>(PacketQueue::kLines).empty());
}

TEST(DisplayListDrawers, BackEdgesAreFaintDashedCopies) {
  DrawersModel model;
  model.model.GetRenderingOptions()->SetDrawBackEdges(true);
  DrawersWalk walk(model);
  walk.backEdges = true;
  walk.Walk();
  const auto back = walk.Packets<LinesRenderPacket>(PacketQueue::kBackEdges);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0]->stipple.GetBits16(), 0x0F0F);
  EXPECT_EQ(back[0]->color.GetAlpha(), 102);
  EXPECT_DOUBLE_EQ(back[0]->width, 1.0);
}

}  // namespace
}  // namespace vellomar::graphics

namespace vellomar::graphics {
namespace {

TEST(EdgeEffects, DepthCueWidthsChangeAtEachBoundInSinglePrecision) {
  struct Case {
    int32_t setting;
    float depth;
    double width;
  };
  const Case cases[] = {{1, 0.0f, 1.0},      {2, 0.2499f, 3.0},   {3, 0.25f, 2.0},   {2, 0.5f, 1.0},
                        {10, 0.0499f, 10.0}, {10, 0.05f, 9.0},    {14, 0.59f, 2.0},  {10, 0.6f, 1.0},
                        {7, 0.169f, 6.0},    {7, 0.17f, 5.0},     {4, 0.1499f, 4.0}, {4, 0.35f, 2.0},
                        {9, 0.1f, 8.0},      {5, 0.4999f, 2.0}};
  for (const Case& c : cases)
    EXPECT_EQ(GetDepthCueWidth(c.setting, c.depth), c.width) << c.setting << " at " << c.depth;
}

TEST(EdgeEffects, StyleKeysOrderByColourFirstThenTheirOtherFields) {
  EdgeStyleKey a, b;
  a.color = 1;
  b.color = 2;
  b.width = 0.5;
  EXPECT_TRUE(a < b);
  b.color = 1;
  EXPECT_TRUE(b < a);
  b = a;
  b.isProfile = 1;
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
}

// Segments of styles that take turns each land in their own style's list in
// the order they came, whatever room the lists started with.
TEST(EdgeEffects, SegmentsOfAlternatingStylesKeepTheirOrderWithinEachStyle) {
  EdgeStyleKey thin, profile;
  profile.profileWidth = 3.0;
  profile.isProfile = 1;
  const EdgeStyleKey* styles[] = {&profile, &thin, &thin, &profile, &thin};
  for (size_t room : {size_t{0}, size_t{1}, size_t{5}}) {
    SCOPED_TRACE(room);
    EdgeSegmentMap map(room);
    for (size_t i = 0; i < std::size(styles); ++i)
      EdgeEffects::AddSegment(*styles[i], CPoint3d(double(i), 0.5, 0), CPoint3d(double(i), 1e-9, 1.0 / 3), map);
    ASSERT_EQ(map.size(), 2u);
    const std::vector<float> thinPoints = {1, 0.5f, 0, 1, 1e-9f, 1.0f / 3, 2, 0.5f, 0, 2, 1e-9f, 1.0f / 3,
                                           4, 0.5f, 0, 4, 1e-9f, 1.0f / 3};
    const std::vector<float> profilePoints = {0, 0.5f, 0, 0, 1e-9f, 1.0f / 3, 3, 0.5f, 0, 3, 1e-9f, 1.0f / 3};
    // Drawn in style order: the thin edges first.
    EXPECT_EQ(map.begin()->first, thin);
    EXPECT_EQ(map.begin()->second.points, thinPoints);
    EXPECT_EQ(std::next(map.begin())->second.points, profilePoints);
  }
}

// Given the group's lines, a style's segments that are bit for bit the
// current item's line are kept as numbers; from the first that is not, the
// style holds points, every segment in the order it came.
TEST(EdgeEffects, SegmentsThatAreTheGroupsOwnLinesAreKeptAsTheirNumbers) {
  mirova::gl::VertexCache lines;
  lines.Init(0, mirova::gl::kLines, false);
  const auto start = [](size_t i) { return CPoint3d(double(i), 0.0, 1.0 / 3); };
  const auto end = [](size_t i) { return CPoint3d(double(i), 2.0, 1.0 / 3); };
  for (size_t i = 0; i < 4; ++i)
    for (const CPoint3d& p : {start(i), end(i)})
      lines.AddPosition(float(p.x), float(p.y), float(p.z));
  const auto floats = [](const std::vector<std::pair<CPoint3d, CPoint3d>>& segments) {
    std::vector<float> out;
    for (const auto& [p, q] : segments)
      for (const CPoint3d& e : {p, q}) out.insert(out.end(), {float(e.x), float(e.y), float(e.z)});
    return out;
  };
  EdgeStyleKey thin, profile;
  profile.isProfile = 1;
  struct Added {
    size_t item;
    CPoint3d p, q;
  };
  struct Case {
    const char* name;
    std::vector<Added> added;
    std::vector<uint32_t> numbers;  // empty: held as points
  };
  const CPoint3d moved(0.0, 0.0, 1.0 / 3 + 1e-6);
  const std::vector<Case> cases = {
      {"the items' lines", {{0, start(0), end(0)}, {2, start(2), end(2)}, {3, start(3), end(3)}}, {0, 2, 3}},
      {"an extended edge between", {{0, start(0), end(0)}, {1, moved, end(1)}, {3, start(3), end(3)}}, {}},
      {"another item's line", {{1, start(0), end(0)}}, {}},
      {"minus zero for zero", {{3, CPoint3d(3, -0.0, 1.0 / 3), end(3)}}, {}},
      {"an item past the lines", {{4, start(4), end(4)}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EdgeSegmentMap map(4, &lines);
    std::vector<std::pair<CPoint3d, CPoint3d>> expected;
    for (const Added& a : c.added) {
      map.SetItem(a.item);
      EdgeEffects::AddSegment(thin, a.p, a.q, map);
      expected.emplace_back(a.p, a.q);
    }
    ASSERT_EQ(map.size(), 1u);
    const EdgeSegmentMap::Segments& segments = map.begin()->second;
    EXPECT_EQ(segments.numbers, c.numbers);
    EXPECT_EQ(segments.points.empty(), !c.numbers.empty());
    const std::vector<float> points = map.PointsOf(segments);
    EXPECT_EQ(points, floats(expected));
    // Bit for bit: minus zero stays minus zero.
    EXPECT_EQ(std::memcmp(points.data(), floats(expected).data(), points.size() * sizeof(float)), 0);
  }
}

// A large group's edges are worked out in runs on several threads, each
// run's segments of a style a packet of their own: in queue order the
// packets must draw what one pass's do, style for style and point for
// point, with profiles, line ends and depth cues mixing the styles along
// the group.
TEST(EdgeEffects, EdgesWorkedOutOnSeveralThreadsDrawThePacketsOfOnePass) {
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  // Consecutive packets that draw alike, joined.
  struct Drawn {
    uint32_t color;
    double width;
    double stippleFactorScale;
    mirova::gl::LineStipplePattern stipple;
    std::vector<float> points;
    bool DrawsAlike(const Drawn& other) const {
      return color == other.color && width == other.width && stippleFactorScale == other.stippleFactorScale &&
             stipple == other.stipple;
    }
    bool operator==(const Drawn&) const = default;
  };
  std::vector<std::vector<Drawn>> runs;
  for (size_t threads : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(threads);
    mirova::utils::SetParallelSettings({threads, 1});
    DrawersModel model;
    constexpr int kStripFaces = 300;
    std::vector<CVertex*> near, far;
    for (int i = 0; i <= kStripFaces; ++i) {
      near.push_back(new CVertex(CPoint3d(i * 0.05, 2 + (i % 3) * 0.5, (i % 2) * 0.3)));
      far.push_back(new CVertex(CPoint3d(i * 0.05, 4, (i % 4) * 0.2)));
    }
    for (int i = 0; i < kStripFaces; ++i)
      operationstest::AddFace(model.root, {near[i], near[i + 1], far[i + 1], far[i]});
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetDrawSilhouettes(true);
    options.SetSilhouetteWidth(3);
    options.SetDrawLineEnds(true);
    options.SetLineEndWidth(4);
    options.SetDrawDepthQue(true);
    options.SetDepthQueWidth(5);
    DrawersWalk walk(model);
    std::vector<Drawn>& drawn = runs.emplace_back();
    size_t packets = 0;
    size_t profiles = 0;
    size_t views = 0;
    for (const LinesRenderPacket* packet : walk.Packets<LinesRenderPacket>(PacketQueue::kEdges)) {
      const mirova::gl::VertexCache& cache = *packet->geometry;
      Drawn state{packet->color.GetPacked(), packet->width, packet->stippleFactorScale, packet->stipple, {}};
      if (drawn.empty() || !drawn.back().DrawsAlike(state)) drawn.push_back(state);
      for (size_t v = 0; v < cache.GetVertexCount(); ++v) {
        ASSERT_NE(cache.GetRecord(v), nullptr);
        drawn.back().points.insert(drawn.back().points.end(), cache.GetRecord(v), cache.GetRecord(v) + 3);
      }
      ++packets;
      if (packet->width >= 3.0) profiles += cache.GetVertexCount() / 2;
      views += cache.IsSegmentView() ? 1 : 0;
    }
    EXPECT_GT(drawn.size(), 2u);
    EXPECT_NE(profiles, 0u);
    // The edges' own styles are views of the group's lines; the line ends'
    // styles hold points of their own.
    EXPECT_GT(views, 0u);
    EXPECT_LT(views, packets);
    EXPECT_EQ(drawn, runs.front());
  }
  mirova::utils::SetParallelSettings(before);
}

// The edges of a group placed several times, worked out beside the walk
// while it goes on, come out in the queue as one thread lays them out: each
// instance's packets after its own matrix, with its own profiles. A walk
// whose queue is let go before anyone read it leaves nothing behind.
TEST(EdgeEffects, InstancesWorkedOutBesideTheWalkQueueWhatOneThreadQueues) {
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  // Each packet in queue order: a matrix, or a width and the lines' points,
  // a style's runs on several threads joined.
  using Queued = std::pair<std::vector<double>, std::vector<float>>;
  std::vector<std::vector<Queued>> runs;
  for (size_t threads : {size_t{1}, size_t{3}}) {
    SCOPED_TRACE(threads);
    mirova::utils::SetParallelSettings({threads, 1});
    DrawersModel model;
    CComponentDefinition* strip = CComponentDefinition::CreateNamed(u"Strip", DefinitionKind::kComponent);
    model.root->GetDefinitionList()->Add(strip);
    constexpr int kStripFaces = 200;
    std::vector<CVertex*> near, far;
    for (int i = 0; i <= kStripFaces; ++i) {
      near.push_back(new CVertex(CPoint3d(i * 0.05, 2 + (i % 3) * 0.5, (i % 2) * 0.3)));
      far.push_back(new CVertex(CPoint3d(i * 0.05, 4, (i % 4) * 0.2)));
    }
    for (int i = 0; i < kStripFaces; ++i) operationstest::AddFace(strip, {near[i], near[i + 1], far[i + 1], far[i]});
    model.Place(strip, model.root, operationstest::Move(1, 1));
    model.Place(strip, model.root,
                CTransform::Translation(CVector3d(3, -2, 1)) *
                    CTransform::Rotation(CPoint3d(0, 0, 0), CVector3d(0, 0, 1), 0.7));
    model.Place(strip, model.root, operationstest::Move(-4, 6));
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetDrawSilhouettes(true);
    options.SetSilhouetteWidth(3);
    DrawersWalk walk(model);
    // Let go unread, then walked again.
    walk.Walk();
    RenderPacketQueue& queue = walk.sink.GetQueue(PacketQueue::kEdges);
    size_t standIns = 0;
    for (size_t i = 0; i < queue.GetCount(); ++i) standIns += queue.GetAt(i)->IsPending() ? 1 : 0;
    EXPECT_EQ(standIns, threads > 1 ? 3u : 0u);
    queue.Settle();
    std::vector<Queued>& queued = runs.emplace_back();
    for (size_t i = 0; i < queue.GetCount(); ++i) {
      const RenderPacket* packet = queue.GetAt(i);
      ASSERT_FALSE(packet->IsPending());
      if (const auto* matrix = dynamic_cast<const MVMatrixRenderPacket*>(packet)) {
        queued.emplace_back(std::vector<double>(matrix->GetMatrix(), matrix->GetMatrix() + 16), std::vector<float>());
        continue;
      }
      const auto* lines = dynamic_cast<const LinesRenderPacket*>(packet);
      ASSERT_NE(lines, nullptr);
      if (queued.empty() || queued.back().first != std::vector<double>{lines->width})
        queued.emplace_back(std::vector<double>{lines->width}, std::vector<float>());
      std::vector<float>& points = queued.back().second;
      for (size_t v = 0; v < lines->geometry->GetVertexCount(); ++v)
        points.insert(points.end(), lines->geometry->GetRecord(v), lines->geometry->GetRecord(v) + 3);
    }
    const auto profiles = std::count_if(queued.begin(), queued.end(), [](const Queued& q) {
      return q.first.size() == 1 && q.first[0] >= 3.0;
    });
    EXPECT_GE(profiles, 3);
    EXPECT_EQ(queued, runs.front());
  }
  mirova::utils::SetParallelSettings(before);
}

// A walk that keeps its groups' profile answers from view to view draws,
// at each view of an orbit that swings back and forth, what a walk drawing
// the model for the first time draws there, with the edges worked out on
// several threads.
TEST(EdgeEffects, KeptProfileAnswersDrawWhatAFirstDrawDraws) {
  const mirova::utils::ParallelSettings before = mirova::utils::GetParallelSettings();
  mirova::utils::SetParallelSettings({3, 1});
  DrawersModel model;
  // A roof of 45-degree ridges: a ridge outlines it where the eye is further
  // from it along the roof than above it, which changes as the eye goes round.
  constexpr int kRidges = 200;
  std::vector<CVertex*> front, back;
  for (int i = 0; i <= kRidges; ++i) {
    front.push_back(new CVertex(CPoint3d(i * 0.1, 2, (i % 2) * 0.1)));
    back.push_back(new CVertex(CPoint3d(i * 0.1, 5, (i % 2) * 0.1)));
  }
  for (int i = 0; i < kRidges; ++i) operationstest::AddFace(model.root, {front[i], front[i + 1], back[i + 1], back[i]});
  CRenderingOptions& options = *model.model.GetRenderingOptions();
  options.SetDrawSilhouettes(true);
  options.SetSilhouetteWidth(3);
  // Each packet's width and points, in queue order.
  const auto drawn = [](DrawersWalk& walk) {
    std::vector<std::pair<double, std::vector<float>>> packets;
    for (const LinesRenderPacket* packet : walk.Packets<LinesRenderPacket>(PacketQueue::kEdges)) {
      std::vector<float>& points = packets.emplace_back(packet->width, std::vector<float>()).second;
      for (size_t v = 0; v < packet->geometry->GetVertexCount(); ++v)
        points.insert(points.end(), packet->geometry->GetRecord(v), packet->geometry->GetRecord(v) + 3);
    }
    return packets;
  };
  DrawersWalk kept(model);
  std::set<std::vector<float>> profileSets;
  for (int swing : {0, 2, 4, 6, 8, 10, 12, 14, 12, 9, 6, 3, 0, -3, -6, -9, -12, 40, 41, 42, 90}) {
    SCOPED_TRACE(swing);
    const double angle = (swing - 90) * M_PI / 180;
    const CPoint3d eye(10 + 8 * std::cos(angle), 3.5 + 8 * std::sin(angle), 3);
    kept.view.SetCameraLookAt(eye, CPoint3d(10, 3.5, 0), CUnitVector3d(0, 0, 1));
    kept.Walk();
    // Read before another graph of the model is built, as a frame's stages
    // read the edges the walk worked out.
    const auto keptDrawn = drawn(kept);
    DrawersWalk first(model);
    first.view = kept.view;
    first.Walk();
    const auto expected = drawn(first);
    ASSERT_EQ(keptDrawn, expected);
    std::vector<float> profiles;
    for (const auto& [width, points] : expected)
      if (width >= 3.0) profiles.insert(profiles.end(), points.begin(), points.end());
    profileSets.insert(profiles);
  }
  EXPECT_GT(profileSets.size(), 10u);
  mirova::utils::SetParallelSettings(before);
}

TEST(EdgeEffects, SoftProfilesGetFaintBackEdgeCopies) {
  DrawersModel model;
  for (CEdge* e : model.WallEdges()) e->SetFlagBit3(true);
  CRenderingOptions& options = *model.model.GetRenderingOptions();
  options.SetDrawSilhouettes(true);
  options.SetDrawBackEdges(true);
  DrawersWalk walk(model);
  const auto front = walk.Packets<LinesRenderPacket>(PacketQueue::kEdges);
  ASSERT_EQ(front.size(), 1u);
  EXPECT_TRUE(front[0]->ownsGeometry);
  EXPECT_EQ(front[0]->geometry->GetVertexCount(), 8u);
  const auto back = walk.Packets<LinesRenderPacket>(PacketQueue::kBackEdges);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NEAR(back[0]->color.GetAlpha(), 64, 1);
  EXPECT_DOUBLE_EQ(back[0]->width, 1.0);
  EXPECT_EQ(back[0]->stipple.GetBits16(), 0x0F0F);
  // With hidden geometry shown the copies are not needed.
  options.SetDrawHiddenGeometry(true);
  walk.Walk();
  EXPECT_TRUE(walk.Packets<LinesRenderPacket>(PacketQueue::kBackEdges).empty());
}

// Seen from straight above in a parallel view 20 high on 600 pixels: the
// wall's sides are 300 pixels long, every point at one depth.
TEST(EdgeEffects, ExtensionsAndLineEndsStopAtTheirLimits) {
  struct Case {
    const char* name;
    std::function<void(DrawersModel&, CRenderingOptions&)> setUp;
    // Window lengths of the segments, sorted: the edges, then their ends.
    std::vector<double> edges, ends;
  };
  const auto extend = [](int32_t pixels) {
    return [pixels](DrawersModel&, CRenderingOptions& o) {
      o.SetExtendLines(true);
      o.SetLineExtension(pixels);
    };
  };
  const auto ends = [](int32_t width) {
    return [width](DrawersModel&, CRenderingOptions& o) {
      o.SetDrawLineEnds(true);
      o.SetLineEndWidth(width);
    };
  };
  const std::vector<double> sides(4, 300.0);
  const Case cases[] = {
      {"extended five pixels past both corners", extend(5), std::vector<double>(4, 310.0), {}},
      {"an extension of more than half the side: none", extend(151), sides, {}},
      {"just under half the side", extend(149), std::vector<double>(4, 598.0), {}},
      {"a straight run of two edges: no neighbour across, no extension",
       [](DrawersModel& m, CRenderingOptions& o) {
         auto* middle = new CVertex(CPoint3d(25, 0, 0));
         m.root->AddEntity(new CEdge(new CVertex(CPoint3d(20, 0, 0)), middle));
         m.root->AddEntity(new CEdge(middle, new CVertex(CPoint3d(30, 0, 0))));
         o.SetExtendLines(true);
         o.SetLineExtension(5);
       },
       {150, 150, 310, 310, 310, 310},
       {}},
      {"line ends of one pixel: none", ends(1), sides, {}},
      {"line ends of six pixels at both ends of every side", ends(6), sides, std::vector<double>(8, 6.0)},
      {"line ends wider than a third of the side: a third", ends(200), sides, std::vector<double>(8, 100.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DrawersModel model;
    CRenderingOptions& options = *model.model.GetRenderingOptions();
    options.SetDrawSilhouettes(false);
    c.setUp(model, options);
    DrawersWalk walk(model);
    walk.view.SetCameraLookAt(CPoint3d(5, 5, 40), CPoint3d(5, 5, 0), CUnitVector3d(0, 1, 0));
    walk.view.SetPerspective(false);
    walk.view.SetHeight(20);
    walk.Walk();
    std::vector<double> edges, lineEnds;
    for (const LinesRenderPacket* packet : walk.Packets<LinesRenderPacket>(PacketQueue::kEdges)) {
      const mirova::gl::VertexCache& cache = *packet->geometry;
      // A line end's style is two wider than its edge's.
      std::vector<double>& into = packet->width > 2.5 ? lineEnds : edges;
      for (size_t i = 0; i + 1 < cache.GetVertexCount(); i += 2) {
        const float* p = cache.GetRecord(i);
        const float* q = cache.GetRecord(i + 1);
        const CPoint3d a = walk.graph.GetMatrixState().ModelToWindow(CPoint3d(p[0], p[1], p[2]));
        const CPoint3d b = walk.graph.GetMatrixState().ModelToWindow(CPoint3d(q[0], q[1], q[2]));
        into.push_back(std::hypot(b.x - a.x, b.y - a.y));
      }
    }
    std::sort(edges.begin(), edges.end());
    std::sort(lineEnds.begin(), lineEnds.end());
    ASSERT_EQ(edges.size(), c.edges.size());
    for (size_t i = 0; i < edges.size(); ++i) EXPECT_NEAR(edges[i], c.edges[i], 0.01) << i;
    ASSERT_EQ(lineEnds.size(), c.ends.size());
    for (size_t i = 0; i < lineEnds.size(); ++i) EXPECT_NEAR(lineEnds[i], c.ends[i], 0.01) << i;
  }
}

// With edges in their tags' line styles, each edge takes the dashes of its
// own tag's style, of the default tag's where it has no tag, and solid
// where its tag has no style; a run of edges of one tag and then another
// keeps each one's own.
TEST(EdgeEffects, EachEdgeTakesTheDashesOfItsOwnTagOrTheDefaultTag) {
  DrawersModel model;
  model.model.GetRenderingOptions()->SetLineStyleEdges(true);
  CLineStyleManager& styles = *model.model.GetLineStyleManager();
  CCustomLineStyle* dash = styles.FindStyleByName(u"Dash");
  CCustomLineStyle* dashDot = styles.FindStyleByName(u"Dash dot");
  ASSERT_NE(dash, nullptr);
  ASSERT_NE(dashDot, nullptr);
  CLayer* dashed = model.Layers().CreateNamedLayer(u"Dashed");
  dashed->SetLineStyle(dash);
  CLayer* plain = model.Layers().CreateNamedLayer(u"Plain");
  model.Layers().GetDefaultLayer()->SetLineStyle(dashDot);
  const std::vector<CEdge*> edges = model.WallEdges();
  ASSERT_EQ(edges.size(), 4u);
  edges[0]->SetLayer(dashed);
  edges[1]->SetLayer(plain);
  edges[2]->SetLayer(dashed);
  edges[3]->SetLayer(nullptr);
  DrawersWalk walk(model);
  walk.graph.BeginFrame(&walk.helper, &walk.view, FrameParams());
  EdgeEffects effects;
  ASSERT_TRUE(effects.Init(&model.model, &walk.graph.GetMatrixState(), &walk.graph.GetInstancePath()));
  const mirova::gl::LineStipplePattern solid(0xFFFF);
  const mirova::gl::LineStipplePattern expected[] = {dash->GetStipple().GetPatternKey(), solid,
                                                      dash->GetStipple().GetPatternKey(),
                                                      dashDot->GetStipple().GetPatternKey()};
  ASSERT_NE(expected[0], solid);
  ASSERT_NE(expected[3], expected[0]);
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < edges.size(); ++i) {
      const EdgeEffects::Record record = effects.Prepare(edges[i]);
      EXPECT_EQ(record.key.stipple, expected[i]) << "edge " << i << ", pass " << pass;
      const CCustomLineStyle* style = i == 3 ? dashDot : dash;
      if (expected[i] == solid) {
        EXPECT_EQ(record.key.width, 1.0);
      } else if (style->GetWidth().GetWidth() != 0.0) {
        EXPECT_EQ(record.key.width, style->GetWidth().GetWidth());
      }
    }
  walk.graph.GetInstancePath().PopFadeMode();
}

TEST(EdgeEffects, AJitteredSegmentBelowOnePixelAddsNothing) {
  DrawersModel model;
  DrawersWalk walk(model);
  walk.graph.BeginFrame(&walk.helper, &walk.view, FrameParams());
  EdgeEffects effects;
  ASSERT_TRUE(effects.Init(&model.model, &walk.graph.GetMatrixState(), &walk.graph.GetInstancePath()));
  EdgeSegmentMap map;
  effects.AddJittered(EdgeStyleKey(), CPoint3d(5, 5, 0), CPoint3d(5.0001, 5, 0), map);
  EXPECT_TRUE(map.empty());
  // A long one gives jittered copies of itself, every copy one segment.
  mirova::utils::SeedRandom(7);
  effects.AddJittered(EdgeStyleKey(), CPoint3d(0, 0, 0), CPoint3d(10, 0, 0), map);
  ASSERT_EQ(map.size(), 1u);
  // Three floats a point, two points a segment.
  const std::vector<float>& floats = map.begin()->second.points;
  EXPECT_GE(floats.size(), 6u);
  EXPECT_EQ(floats.size() % 6, 0u);
  walk.graph.GetInstancePath().PopFadeMode();
}

}  // namespace
}  // namespace vellomar::graphics
