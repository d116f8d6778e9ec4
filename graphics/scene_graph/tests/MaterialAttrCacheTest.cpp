// The material attribute cache: records by rendering options and material,
// their release on change notices (queued until the next flush), and textures
// without a drawing helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/serialization/dib.h"
#include "common/utils/image/image_rep.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/tests/MaterialTestModel.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/tests/TestModel.h"
#include "model/scenes/rendering_options.h"

namespace vellomar::graphics {
namespace {

using mirova::utils::CColor;

using testing::MaterialModel;
using testing::RecordingListener;

// The options change while the cache holds records, so each change is followed by Clear() before
// the next read. The pointers front, back, brick and glass belong to the records before the first
// Clear() and are not used after it.
TEST(MaterialAttrCache, RecordsFollowTheRenderingOptions) {
  MaterialModel p;
  p.Options().SetBackgroundColor(CColor(10, 20, 30, 255));
  MaterialAttrCache cache;
  cache.AttachModel(&p.m.model);
  EXPECT_EQ(cache.Get(nullptr), nullptr);

  const MaterialAttr* front = cache.GetDefault(1);
  const MaterialAttr* back = cache.GetDefault(0);
  EXPECT_EQ(front->color, p.Options().GetFaceFrontColor());
  EXPECT_EQ(back->color, p.Options().GetFaceBackColor());
  EXPECT_EQ(front->blended, 0);
  EXPECT_EQ(front->writesDepth, 1);
  EXPECT_TRUE(front->name.empty());
  // The same address, not just equal contents: a second request must find the record that the
  // first one built.
  EXPECT_EQ(cache.GetDefault(1), front);

  const MaterialAttr* brick = cache.Get(p.brick);
  EXPECT_EQ(brick->name.ToUtf8(), "Brick");
  EXPECT_EQ(brick->color, CColor(200, 80, 60, 255));
  EXPECT_EQ(brick->blended, 0);
  EXPECT_EQ(cache.Get(p.brick), brick);
  const MaterialAttr* glass = cache.Get(p.glass);
  EXPECT_EQ(glass->color.GetAlpha(), 153);  // 0.6 of 255
  EXPECT_EQ(glass->blended, 1);
  // A translucent record is blended and leaves the depth buffer alone, so that what lies behind it
  // can still be drawn.
  EXPECT_EQ(glass->writesDepth, 0);
  EXPECT_EQ(glass->fullyTransparent, 0);

  // Model transparency: every alpha times 0.5, or the face factor with sort 2.
  for (auto [sort, factor] : {std::pair{0, 0.5}, std::pair{2, 0.65}}) {
    p.Options().SetModelTransparency(true);
    p.Options().SetTransparencySort(sort);
    // Records keep the alpha they were built with, so they are dropped here to be rebuilt with the
    // new factor.
    cache.Clear();
    EXPECT_DOUBLE_EQ(cache.GetModelAlphaFactor(), factor);
    for (int index : {0, 1}) {
      // Both defaults are opaque at factor 1, yet the factor alone must make them blended and stop
      // their depth writes.
      EXPECT_NEAR(cache.GetDefault(index)->color.GetAlpha(), 255 * factor, 1) << index;
      EXPECT_EQ(cache.GetDefault(index)->blended, 1);
      EXPECT_EQ(cache.GetDefault(index)->writesDepth, 0);
    }
    EXPECT_NEAR(cache.Get(p.brick)->color.GetAlpha(), 255 * factor, 1);
    // The material's own opacity and the model factor multiply: 255 * 0.6 * 0.5 is 76.5, and with
    // 0.65 it is 99.45. The tolerance of 1 leaves the rounding direction open.
    EXPECT_NEAR(cache.Get(p.glass)->color.GetAlpha(), 255 * 0.6 * factor, 1);
    EXPECT_EQ(cache.Get(p.brick)->blended, 1);
  }
  // Must be off before the hidden-line checks, which expect the unscaled alphas 255 and 153. The
  // sort stays at 2 and has no effect without model transparency.
  p.Options().SetModelTransparency(false);

  // Hidden line: the background colour, each record keeping its own alpha.
  p.Options().SetRenderMode(1);
  cache.Clear();
  EXPECT_EQ(cache.GetDefault(1)->color, CColor(10, 20, 30, 255));
  EXPECT_EQ(cache.Get(p.brick)->color, CColor(10, 20, 30, 255));
  EXPECT_EQ(cache.Get(p.glass)->color, CColor(10, 20, 30, 153));
  // The wood material does have a texture; this render mode leaves it out of the record.
  EXPECT_EQ(cache.Get(p.wood)->hasTexture, 0);
}

TEST(MaterialAttrCache, ChangeNoticesQueueRecordsUntilTheNextFlush) {
  // What a notice should queue. kAll means the three material records and both defaults, kDefaults
  // only the two defaults, and the last two a single material's record.
  enum Released { kNone, kDefaults, kAll, kBrick, kTagColour };
  struct Case {
    const char* what;
    int renderMode;
    // Takes the cache and model as arguments because the table is built before either exists;
    // every case makes its own pair.
    std::function<void(MaterialAttrCache&, MaterialModel&)> notice;
    Released released;
  };
  // These three helpers wrap a change code in a call that goes straight to the cache's handler, so
  // a case tests the handler's choice without changing the model itself.
  auto options = [](int32_t code) {
    return [code](MaterialAttrCache& cache, MaterialModel& p) {
      cache.OnRenderingOptionsChange(RenderingOptionsChange{code, &p.Options()});
    };
  };
  auto material = [](int32_t code) {
    return [code](MaterialAttrCache& cache, MaterialModel& p) {
      cache.OnMaterialChange(MaterialNotificationPayload{code, p.brick, {}});
    };
  };
  auto layer = [](int32_t code) {
    return [code](MaterialAttrCache& cache, MaterialModel& p) {
      cache.OnLayerChange(LayerChangedPayload{code, p.m.Layers().GetDefaultLayer(), &p.m.model});
    };
  };
  // Code 12 appears twice because its effect depends on the render mode: records take the
  // background colour only in hidden line, so a shaded view has nothing to rebuild.
  const Case cases[] = {
      {"RenderMode", 2, options(1), kAll},
      {"Texture", 2, options(3), kAll},
      {"BackgroundColor in hidden line", 1, options(12), kAll},
      {"BackgroundColor when shaded", 2, options(12), kNone},
      {"TransparencySort", 2, options(32), kAll},
      {"face colours", 2, options(40), kDefaults},
      {"ModelTransparency", 2, options(42), kAll},
      {"MaterialTransparency", 2, options(43), kAll},
      {"face factor", 2, options(61), kAll},
      {"fog colour", 2, options(23), kNone},
      {"material 1", 2, material(1), kBrick},
      {"material 2", 2, material(2), kBrick},
      {"material 3", 2, material(3), kNone},
      {"material 4", 2, material(4), kBrick},
      {"material 6", 2, material(6), kNone},
      {"tag removed", 2, layer(1), kTagColour},
      {"tag renamed", 2, layer(8), kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh model, listener and cache per case keep one case's queue out of the next. The
    // listener is declared before the cache and so outlives it.
    MaterialModel p;
    p.Options().SetRenderMode(c.renderMode);
    RecordingListener listener;
    MaterialAttrCache cache;
    cache.SetListener(&listener);
    cache.AttachModel(&p.m.model);
    CMaterial* tagColour = p.m.Layers().GetDefaultLayer()->GetMaterial();
    // The default tag's material gets a record too, so that the tag cases can show that just this
    // one is released.
    std::vector<std::pair<CMaterial*, MaterialAttr*>> records;
    for (CMaterial* m : {p.brick, p.glass, tagColour}) records.emplace_back(m, cache.Get(m));
    std::sort(records.begin(), records.end());  // the cache's key order
    MaterialAttr* defaults[2] = {cache.GetDefault(0), cache.GetDefault(1)};
    // Three materials and two defaults make five creations. The list is then cleared, so that
    // whatever it holds later came from the notice or the flush.
    ASSERT_EQ(listener.calls.size(), 5u);
    EXPECT_EQ(listener.calls.front().first, "record created");
    listener.calls.clear();

    c.notice(cache, p);
    // Built in the order in which the flush must report: material records by ascending key, then
    // default 0, then default 1. The loop after the flush compares index by index, so order
    // matters as much as content.
    std::vector<const void*> expected;
    if (c.released == kAll)
      for (auto& [m, record] : records) expected.push_back(record);
    if (c.released == kAll || c.released == kDefaults) expected.insert(expected.end(), {defaults[0], defaults[1]});
    for (auto& [m, record] : records)
      if ((c.released == kBrick && m == p.brick) || (c.released == kTagColour && m == tagColour))
        expected.push_back(record);

    // Queued, not yet freed: the records still read, and nobody was told.
    EXPECT_EQ(cache.GetPendingCount(), expected.size());
    // The value hardly matters; the read itself touches each queued record, which a memory checker
    // would report had the record been freed already.
    for (const void* record : expected) EXPECT_GE(static_cast<const MaterialAttr*>(record)->writesDepth, 0);
    EXPECT_TRUE(listener.calls.empty());
    // A queued record has already left the lookup, although its memory lives on until the flush.
    EXPECT_EQ(cache.HasRecord(p.brick), c.released != kAll && c.released != kBrick);

    cache.FlushPending();
    // Fatal on a mismatch, because the loop below indexes calls by the expected count.
    ASSERT_EQ(listener.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(listener.calls[i].first, "record released");
      EXPECT_EQ(listener.calls[i].second, expected[i]);
    }
    EXPECT_EQ(cache.GetPendingCount(), 0u);
    // A released record is built afresh on the next use.
    if (c.released == kBrick || c.released == kAll) {
      // The new address is not compared with the old one, since the allocator may hand out the
      // same memory again.
      EXPECT_NE(cache.Get(p.brick), nullptr);
    }
    cache.SetListener(nullptr);
  }
}

TEST(MaterialAttrCache, RemovingAMaterialWithoutARecordDoesNothing) {
  MaterialModel p;
  MaterialAttrCache cache;
  cache.AttachModel(&p.m.model);
  cache.Get(p.glass);
  // Only glass was requested, so brick has nothing to release. Neither this call nor the null one
  // may queue anything or disturb the glass record.
  cache.RemoveMaterial(p.brick);
  cache.QueueRelease(nullptr);
  EXPECT_EQ(cache.GetPendingCount(), 0u);
  EXPECT_EQ(cache.GetRecordCount(), 1u);
}

TEST(MaterialAttrCache, WithoutADrawingHelperTexturesHaveNoGLName) {
  MaterialModel p;
  RecordingListener listener;
  const MaterialAttrCache::Options keep{1, 1};
  MaterialAttrCache cache(&keep);
  cache.SetListener(&listener);
  cache.AttachModel(&p.m.model);
  const MaterialAttr* wood = cache.Get(p.wood);
  ASSERT_EQ(wood->hasTexture, 1);
  ASSERT_NE(wood->texture, nullptr);
  EXPECT_EQ(wood->texture->glTexture, 0u);
  // The size is the 2.0 by 3.0 given to the texture, not the bitmap's 4 by 4 pixels.
  EXPECT_DOUBLE_EQ(wood->texture->width, 2.0);
  EXPECT_DOUBLE_EQ(wood->texture->height, 3.0);
  // The listener makes its own texture from the image, which stays with the record.
  ASSERT_NE(wood->texture->image, nullptr);
  EXPECT_EQ(wood->texture->image->GetWidth(), 4);
  ASSERT_EQ(listener.calls.size(), 2u);
  // The texture is announced first, so a listener already knows it when the record that refers to
  // it arrives.
  EXPECT_EQ(listener.calls[0].first, "texture created");
  EXPECT_EQ(listener.calls[1].first, "record created");

  // A texture whose bitmap holds no image gives a plain colour record.
  p.wood->GetTexture()->SetDib(nullptr);
  // Without this, Get() would return the record built while the bitmap was still there.
  cache.Clear();
  EXPECT_EQ(cache.Get(p.wood)->hasTexture, 0);
  EXPECT_EQ(cache.Get(p.wood)->texture, nullptr);
  cache.SetListener(nullptr);
}

}  // namespace
}  // namespace vellomar::graphics
