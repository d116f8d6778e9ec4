// The material attribute cache's GL textures, made and freed through the
// drawing helper of an off-screen context on the test display.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/gl/tests/GLWindowContext.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/tests/MaterialTestModel.h"

namespace vellomar::graphics {
namespace {

using testing::MaterialModel;
using testing::RecordingListener;

// Each test gets a cache on the off-screen context's drawing helper, with a listener that records
// the releases it reports. TearDown undoes this in reverse.
class MaterialAttrCacheGLTest : public mirova::gl::testing::OffScreenContextTest {
 protected:
  void SetUp() override {
    OffScreenContextTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // here before context_ is used.
    if (IsSkipped() || HasFatalFailure()) return;
    helper_ = context_->GetDrawingHelper();
    ASSERT_NE(helper_, nullptr);
    cache_ = std::make_unique<MaterialAttrCache>();
    cache_->AttachModel(&p_.m.model);
    cache_->SetListener(&listener_);
    cache_->SetDrawingHelper(helper_);
    cache_->FlushPending();
  }
  void TearDown() override {
    // The listener is detached first, so destroying the cache records nothing. The cache goes
    // before the base teardown, while the context is still the fixture's to use.
    if (cache_) cache_->SetListener(nullptr);
    cache_.reset();
    OffScreenContextTest::TearDown();
  }

  // The alpha bytes of the texture's level 0.
  static std::vector<int> TexelAlphas(GLuint texture) {
    // Leaves the texture bound to GL_TEXTURE_2D.
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<uint8_t> texels(static_cast<size_t>(width * height * 4));
    // Rows are packed without padding, so the read fills exactly width * height * 4 bytes. A 2x2
    // texture gives 16 bytes, with alphas at 3, 7, 11 and 15.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    std::vector<int> alphas;
    for (size_t i = 3; i < texels.size(); i += 4) alphas.push_back(texels[i]);
    return alphas;
  }

  MaterialModel p_;
  RecordingListener listener_;
  mirova::gl::IDrawingHelper* helper_ = nullptr;
  std::unique_ptr<MaterialAttrCache> cache_;
};

TEST_F(MaterialAttrCacheGLTest, ATexturedMaterialMakesATextureThatGoesWithTheNextFlush) {
  const MaterialAttr* wood = cache_->Get(p_.wood);
  ASSERT_EQ(wood->hasTexture, 1);
  const GLuint name = wood->texture->glTexture;
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  EXPECT_EQ(wood->texture->image, p_.wood->GetTextureImage());  // the texture's own image, not copied
  EXPECT_EQ(wood->texture->ownsImage, 0);

  // Both addresses are taken before the removal; after the flush they are only compared, not read
  // through.
  const TextureAttr* texture = wood->texture.get();
  cache_->RemoveMaterial(p_.wood);
  EXPECT_TRUE(glIsTexture(name));  // still drawn with in this frame
  // Emptied here so that the two calls counted below come from the flush alone: the texture first,
  // then its record.
  listener_.calls.clear();
  cache_->FlushPending();
  EXPECT_FALSE(glIsTexture(name));
  ASSERT_EQ(listener_.calls.size(), 2u);
  EXPECT_EQ(listener_.calls[0], std::make_pair(std::string("texture released"), static_cast<const void*>(texture)));
  EXPECT_EQ(listener_.calls[1], std::make_pair(std::string("record released"), static_cast<const void*>(wood)));
}

TEST_F(MaterialAttrCacheGLTest, ModelTransparencyScalesTheTexelAlpha) {
  // Without transparency the image uploads as it is.
  for (int alpha : TexelAlphas(cache_->Get(p_.wood)->texture->glTexture)) EXPECT_EQ(alpha, 255);

  p_.wood->SetUseTransparency(true);
  p_.wood->SetTransparency(0.2);  // the texture's alpha byte becomes 204
  struct Case {
    bool model;
    int sort;
    int expected;
  };
  // With model transparency off, 255 * (1 - 0.2) = 204 remains. With it on, sort 0 halves that to
  // 102, while sort 2 gives 132.
  const Case cases[] = {{false, 0, 204}, {true, 0, 102}, {true, 2, 132}};
  for (const Case& c : cases) {
    p_.Options().SetModelTransparency(c.model);
    p_.Options().SetTransparencySort(c.sort);
    // Released and flushed so that Get builds the texture again under the options just set.
    cache_->ReleaseAll();
    cache_->FlushPending();
    const MaterialAttr* wood = cache_->Get(p_.wood);
    ASSERT_NE(wood->texture, nullptr);
    const std::vector<int> alphas = TexelAlphas(wood->texture->glTexture);
    // Without texels the loop below would pass without checking anything.
    ASSERT_FALSE(alphas.empty());
    for (int alpha : alphas) EXPECT_NEAR(alpha, c.expected, 1) << c.model << " " << c.sort;
    // Holds in the first case too, where only the material's own transparency applies.
    EXPECT_EQ(wood->blended, 1);
  }
}

}  // namespace
}  // namespace vellomar::graphics
