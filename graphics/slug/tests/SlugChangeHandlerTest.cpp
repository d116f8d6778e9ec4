// The scene-graph change handler on a null device: what each event acquires
// or releases in the resource context, what it writes, and when it marks
// the static stages for recording again.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/gl/vertex_cache.h"
#include "common/utils/app_folders.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "common/geometry/bounding_box2d.h"
#include "common/geometry/bounding_box3d.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/section_plane_display_data.h"
#include "graphics/scene_graph/section_plane_node.h"
#include "graphics/slug/slug_change_handler.h"
#include "graphics/slug/slug_resource_context.h"
#include "graphics/slug/tests/SlugTestSupport.h"
#include "model/components/layer.h"
#include "model/operations/tests/OperationsFixtures.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"
#include "model/styles/line_stipple.h"
#include "model/styles/line_width.h"
#include "model/styles/section_plane.h"

namespace vellomar::graphics {
namespace {

namespace rd = mirova::render_device;

// Wires a handler to a model and a resource context on a test device. Members are destroyed in
// reverse order, so the handler goes before the context and model it points to, and the context
// goes before its device.
struct HandlerFixture {
  HandlerFixture() {
    cache.SetShaderFolder(mirova::utils::JoinPath(mirova::utils::GetModuleFolder(), u"Shaders"));
    face = cache.CreateUniformLayouts(u"face_shader");
    edge = cache.CreateUniformLayouts(u"edge_shader");
    resources = std::make_unique<SlugResourceContext>(&device, *face, *edge, true);
    handler = std::make_unique<SlugSceneGraphChangeHandler>(&wall.model, resources.get());
    // Starts every test with the flag down, so a later IsChanged reflects only the events that the
    // test raises.
    handler->ClearChanged();
  }
  // Copies the record out of the uniform buffer at binding 0. A null set, a missing buffer or a
  // failed mapping yields a value-initialised record, so the caller's expectations are compared
  // with defaults instead of reading through null.
  template <class Record>
  Record Read(rd::IUniformSet* set) {
    Record record{};
    rd::IUniformBuffer* buffer = set != nullptr ? set->GetUniformBuffer(0) : nullptr;
    if (buffer != nullptr && buffer->Map() != nullptr) std::memcpy(&record, buffer->Map(), sizeof(Record));
    return record;
  }

  rd::ShaderLibraryCache cache;
  std::unique_ptr<rd::UniformLayoutDescList> face, edge;
  slugtest::KeepingDevice device{2};
  operationstest::Wall wall;
  std::unique_ptr<SlugResourceContext> resources;
  std::unique_ptr<SlugSceneGraphChangeHandler> handler;
};

TEST(SlugChangeHandler, EdgeGroupsTakeTheirBufferAndTheirLayersLineStyleWithItsColourAndWidth) {
  HandlerFixture f;
  ASSERT_NE(f.face, nullptr);
  // Declared before the layer so that it outlives it: the layer is given the style's address, and
  // that same address is the key looked up in lineStyleSets.
  CCustomLineStyle style(1, u"Thick", CLineWidth(4.0), CLineStipple(), 1.0, mirova::utils::CColor(255, 0, 0, 255));
  // A tag goes by Erase, which takes its colour material with it.
  std::unique_ptr<CLayer, void (*)(CLayer*)> layer(new CLayer, [](CLayer* tag) { tag->Erase(); });
  layer->SetLineStyle(&style);
  // The pass without a layer shows that the vertex buffer does not depend on a style, while the
  // line style set does.
  for (const bool withStyle : {false, true}) {
    SCOPED_TRACE(withStyle ? "with a line style" : "without");
    EdgeGroup group;
    // Two positions make one line segment, enough geometry for a buffer to be expected in the
    // cache.
    group.GetLines().Init(0, mirova::gl::kLines, false);
    group.GetLines().AddPosition(0, 0, 0);
    group.GetLines().AddPosition(1, 0, 0);
    group.GetProperty().layer = withStyle ? layer.get() : nullptr;
    f.handler->NodeAdded(&group);
    EXPECT_TRUE(f.handler->IsChanged());
    // The cache is keyed by the address of the group's line data, so the lookup needs the same
    // group object that was added.
    EXPECT_NE(f.resources->lineVertexBuffers.Find(&group.GetLines()), nullptr);
    rd::IUniformSet* set = f.resources->lineStyleSets.Find(&style);
    EXPECT_EQ(set != nullptr, withStyle);
    if (set != nullptr) {
      // The red 255 arrives as 1.0, since colours are written as fractions, while the width of 4.0
      // arrives unscaled. The default stipple leaves dashed at 0.
      const auto written = f.Read<LineStyleUniforms>(set);
      EXPECT_FLOAT_EQ(written.color[0], 1.0f);
      EXPECT_FLOAT_EQ(written.color[1], 0.0f);
      EXPECT_FLOAT_EQ(written.width, 4.0f);
      EXPECT_EQ(written.dashed, 0);
    }
    f.handler->NodeRemoved(&group);
    EXPECT_EQ(f.resources->lineVertexBuffers.Find(&group.GetLines()), nullptr);
    // This group was the style's one user, so its removal brings the use count from 1 to 0 and the
    // pool forgets the key.
    EXPECT_EQ(f.resources->lineStyleSets.Find(&style), nullptr);
    f.handler->ClearChanged();
  }
}

TEST(SlugChangeHandler, AComponentInstanceGroupReleasedOnlyMarksTheChange) {
  HandlerFixture f;
  FaceGroup faces;
  f.handler->NodeAdded(&faces);
  // The count is taken after the add instead of being assumed, so the test holds whether or not an
  // empty face group gets a buffer.
  const size_t buffers = f.resources->faceVertexBuffers.Size();
  // Without this, a mark left by adding the faces could satisfy the expectation below.
  f.handler->ClearChanged();
  ComponentInstanceGroup instances;
  f.handler->NodeRemoved(&instances);
  EXPECT_TRUE(f.handler->IsChanged());
  EXPECT_EQ(f.resources->faceVertexBuffers.Size(), buffers);
}

// Follows the pool's use count for one key: two creations raise it to 2, the first release leaves
// 1 and keeps the set, and the second reaches 0 and removes the entry.
TEST(SlugChangeHandler, AMaterialMadeTwiceKeepsOneSetUntilItsSecondRelease) {
  HandlerFixture f;
  MaterialAttr record;
  record.color = mirova::utils::CColor(51, 102, 153, 255);
  f.handler->OnMaterialAttrCreated(&record);
  rd::IUniformSet* set = f.resources->faceSetPoolA.Find(&record);
  ASSERT_NE(set, nullptr);
  // The colour changes between the two events to show that the second creation rewrites the shared
  // set: red goes from 51 / 255 = 0.2 to 1.0, and alpha becomes 128 / 255, about 0.502.
  record.color = mirova::utils::CColor(255, 0, 0, 128);
  f.handler->OnMaterialAttrCreated(&record);
  EXPECT_EQ(f.resources->faceSetPoolA.Find(&record), set);
  const auto written = f.Read<FaceStyleUniforms>(set);
  EXPECT_FLOAT_EQ(written.color[0], 1.0f);
  EXPECT_NEAR(written.color[3], 128 / 255.0f, 1e-6);
  EXPECT_EQ(written.textured, 0);
  EXPECT_EQ(written.materialFlag, 1);
  f.handler->OnMaterialAttrReleased(&record);
  EXPECT_EQ(f.resources->faceSetPoolA.Find(&record), set);
  f.handler->OnMaterialAttrReleased(&record);
  EXPECT_EQ(f.resources->faceSetPoolA.Find(&record), nullptr);
}

TEST(SlugChangeHandler, ATexturedMaterialIsWhiteOverItsTextureWithAThresholdOnlyForTransparentImages) {
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent image" : "opaque image");
    HandlerFixture f;
    MaterialAttr record;
    record.hasTexture = 1;
    record.texture = std::make_unique<TextureAttr>();
    record.texture->width = 2.0;
    record.texture->height = 3.0;
    auto* image = new mirova::imageutils::ImageRep;
    image->Create(2, 2, mirova::imageutils::ImageRep::kRGBA);
    // Four pixels of four bytes make 16, so every channel starts at 255. Clearing byte 3 then
    // makes just the first pixel transparent, which is enough to change the expected threshold.
    std::memset(image->GetPixels(), 255, 16);
    if (transparent) image->GetPixels()[3] = 0;
    record.texture->image = image;
    record.texture->ownsImage = 1;
    // The texture event comes before the material event because the material's set is expected to
    // refer to the texture already held in the cache.
    f.handler->OnTextureAttrCreated(record.texture.get());
    ASSERT_NE(f.resources->textures.Find(record.texture.get()), nullptr);
    EXPECT_EQ(record.texture->image, nullptr) << "the image is dropped once it is on the device";
    f.handler->OnMaterialAttrCreated(&record);
    rd::IUniformSet* set = f.resources->faceSetPoolA.Find(&record);
    ASSERT_NE(set, nullptr);
    const auto written = f.Read<FaceStyleUniforms>(set);
    EXPECT_FLOAT_EQ(written.color[0], 1.0f);
    EXPECT_EQ(written.textured, 1);
    // Index 1 takes the texture's height of 3.0, not its width of 2.0; the two differ so that a
    // swap would show.
    EXPECT_FLOAT_EQ(written.textureScale[1], 3.0f);
    EXPECT_FLOAT_EQ(written.alphaThreshold, transparent ? 1.0f / 255.0f : 0.0f);
    // Sampler binding 1 must hold the very texture object in the cache, not another one made from
    // the same image.
    EXPECT_EQ(set->GetSampler(1)->GetBinding().texture, f.resources->textures.Find(record.texture.get()));
    f.handler->OnTextureAttrReleased(record.texture.get());
    EXPECT_EQ(f.resources->textures.Find(record.texture.get()), nullptr);
  }
}

TEST(SlugChangeHandler, ASectionPlaneLabelTakesItsCoverageTextureAndStyleUntilReleased) {
  HandlerFixture f;
  ASSERT_NE(f.face, nullptr);
  CSectionPlane planes[2];
  // Only the first plane gets a symbol; the second stays unlabelled as the counterexample.
  ASSERT_TRUE(planes[0].SetSymbol(u"A"));
  SectionPlaneGroup group;
  mirova::geometry::CBoundingBox3d box;
  box.Add(mirova::geometry::CPoint3d(0, 0, 0));
  box.Add(mirova::geometry::CPoint3d(10, 10, 10));
  mirova::geometry::CBoundingBox2d rectangle;
  rectangle.Add(mirova::geometry::CPoint2d(0, 0));
  rectangle.Add(mirova::geometry::CPoint2d(10, 10));
  for (const CSectionPlane& plane : planes) {
    group.GetItems().emplace_back(nullptr, &plane, SectionPlaneProperty{});
    auto data = std::make_unique<SectionPlaneDisplayData>();
    data->Build(box, rectangle, mirova::geometry::CTransform(), plane.GetDisplaySymbol(), true);
    group.GetItems().back().SetDisplayData(std::move(data));
  }
  // The display data's address is the key in both labelTextures and faceSetPoolB, so these
  // pointers serve for the lookups before and after removal.
  const SectionPlaneDisplayData* labelled = group.GetItems()[0].GetDisplayData();
  const SectionPlaneDisplayData* plain = group.GetItems()[1].GetDisplayData();
  // The row comparison below needs real rows; with a height of 0, height - 1 would index row -1.
  ASSERT_GT(labelled->labelImage->GetHeight(), 0);
  f.handler->NodeAdded(&group);
  // Two planes are added but one texture is expected, since the plane without a symbol has no
  // label to upload.
  EXPECT_EQ(f.resources->labelTextures.Size(), 1u);
  EXPECT_EQ(f.resources->faceSetPoolB.Find(plain), nullptr);
  rd::IUniformSet* set = f.resources->faceSetPoolB.Find(labelled);
  ASSERT_NE(set, nullptr);
  const auto style = f.Read<FaceStyleUniforms>(set);
  EXPECT_EQ(style.textFlag, 1);
  EXPECT_FLOAT_EQ(style.alphaThreshold, 1.0f / 255.0f);
  // One byte of coverage a texel, rows as the image stores them.
  const slugtest::KeepingTexture* texture = f.device.last;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetDesc().format, rd::TextureFormat::R8);
  const mirova::imageutils::ImageRep& image = *labelled->labelImage;
  ASSERT_EQ(texture->GetDesc().width, static_cast<uint32_t>(image.GetWidth()));
  ASSERT_EQ(texture->bytes.size(), static_cast<size_t>(image.GetWidth() * image.GetHeight()));
  // Checks the first, middle and last rows, for example 0, 10 and 19 of a 20-row image. The
  // texture offset is row * width because its rows are tight, while GetRow finds the image's own
  // row; padding or a vertical flip would shift the bytes compared.
  for (int row : {0, image.GetHeight() / 2, image.GetHeight() - 1})
    EXPECT_EQ(std::memcmp(texture->bytes.data() + static_cast<size_t>(row) * image.GetWidth(), image.GetRow(row),
                          static_cast<size_t>(image.GetWidth())),
              0)
        << row;
  f.handler->NodeRemoved(&group);
  EXPECT_EQ(f.resources->faceSetPoolB.Find(labelled), nullptr);
  EXPECT_EQ(f.resources->labelTextures.Size(), 0u);
}

// Both models receive the same call with the same mode, so only the model's identity can explain a
// different outcome. The foreign model goes first because a mark set by the handler's own model
// would still be there and hide the result.
TEST(SlugChangeHandler, OnlyTheRenderingOptionsOfItsOwnModelMarkTheChange) {
  HandlerFixture f;
  operationstest::Wall other;
  other.model.GetRenderingOptions()->SetRenderMode(0);
  EXPECT_FALSE(f.handler->IsChanged());
  f.wall.model.GetRenderingOptions()->SetRenderMode(0);
  EXPECT_TRUE(f.handler->IsChanged());
}

}  // namespace
}  // namespace vellomar::graphics
