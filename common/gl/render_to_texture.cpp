/*
 * Builds and frees framebuffers whose colour and depth go to textures. Create makes the textures
 * and then attaches them through CreateFramebuffer; drawing happens between Bind and
 * UnbindFramebuffer. A GL name of 0 marks what is not owned, and both the release paths and the
 * borrowed depth texture rely on it.
 */
#include "common/gl/render_to_texture.h"

#include <GL/glew.h>

#include "common/gl/log_printf.h"
#include "common/gl/texture_utils.h"

namespace mirova::gl {

namespace {

void CreateTexture(TextureRecord& record, int32_t width, int32_t height, GLint internalFormat, GLenum format,
                   GLenum type) {
  record.width = width;
  record.height = height;
  record.texture = CreateEmptyTexture(internalFormat, width, height, format, type);
}

// GL takes a pointer to names, hence the copy. Zeroing the caller's variable is what turns a
// second Release into a no-op.
void DeleteFramebuffer(uint32_t& framebuffer) {
  const GLuint name = framebuffer;
  glDeleteFramebuffers(1, &name);
  framebuffer = 0;
}

}  // namespace

void RenderToTextureFBOBase::Release() {
  if (framebuffer == 0) return;
  DeleteFramebuffer(framebuffer);
  width = 0;
  height = 0;
}

// The base destructor frees nothing, so the release has to happen here, while the texture records
// still exist.
RenderToTextureFBOColorAndDepth::~RenderToTextureFBOColorAndDepth() { RenderToTextureFBOColorAndDepth::Release(); }

// The records are overwritten without a look at their old names, so release an earlier target
// before creating again.
bool RenderToTextureFBOColorAndDepth::Create(int32_t width, int32_t height) {
  CreateColorTexture(color, width, height);
  CreateDepthTexture(depth, width, height);
  return CreateFramebuffer(width, height, color.texture, depth.texture);
}

// The borrowed name is never stored in the depth record, whose texture stays 0; that is why
// Release passes it over.
bool RenderToTextureFBOColorAndDepth::CreateWithDepthTexture(int32_t width, int32_t height, uint32_t depthTexture) {
  CreateColorTexture(color, width, height);
  return CreateFramebuffer(width, height, color.texture, depthTexture);
}

bool RenderToTextureFBOColorAndDepth::CreateFramebuffer(int32_t width, int32_t height, uint32_t colorTexture,
                                                         uint32_t depthTexture) {
  this->width = width;
  this->height = height;
  GLuint name = 0;
  glGenFramebuffers(1, &name);
  framebuffer = name;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture, 0);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
  // The check concerns the bound framebuffer, so it has to come before the unbinding, which then
  // happens on failure too.
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status == GL_FRAMEBUFFER_COMPLETE) return true;
  LogPrintf("Could not create framebuffers.\n");
  return false;
}

void RenderToTextureFBOColorAndDepth::Bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer); }

void RenderToTextureFBOColorAndDepth::Release() {
  // The framebuffer goes first, so the textures are no longer attached when they are deleted. The
  // base returns early without a framebuffer, but the textures are still freed.
  RenderToTextureFBOBase::Release();
  DeleteTextureRecord(color);
  DeleteTextureRecord(depth);
}

// Binds nothing itself: call Bind first, or the pixels come from another framebuffer. After
// Release the size passed on is 0 x 0.
imageutils::ImageRep* RenderToTextureFBOColorAndDepth::ReadImage() const {
  return ReadPixelsToImage(width, height, 32, GL_COLOR_ATTACHMENT0);
}

void UnbindFramebuffer() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void CreateColorTexture(TextureRecord& record, int32_t width, int32_t height) {
  CreateTexture(record, width, height, GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE);
}

void CreateDepthTexture(TextureRecord& record, int32_t width, int32_t height) {
  CreateTexture(record, width, height, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT);
}

void DeleteTextureRecord(TextureRecord& record) {
  if (record.texture == 0) return;
  DeleteTexture(record.texture);
  // Clearing the whole record makes another call return at the test above.
  record = TextureRecord{};
}

void BindTextureRecord(const TextureRecord& record) { glBindTexture(GL_TEXTURE_2D, record.texture); }

void UnbindTexture() { glBindTexture(GL_TEXTURE_2D, 0); }

// The two parts are tested separately, so a texture whose framebuffer was never made is freed as
// well.
void ReleaseColorOnlyTarget(uint32_t& framebuffer, TextureRecord& color) {
  if (framebuffer != 0) DeleteFramebuffer(framebuffer);
  DeleteTextureRecord(color);
}

}  // namespace mirova::gl
