/*
 * Builds one framebuffer object and keeps its names in the struct, so that Bind, Unbind, ReadImage
 * and Release work on what Create last stored. Create picks textures or renderbuffers once and
 * records the choice, which Release needs later. A nonzero framebuffer name marks the object as
 * existing. Create overwrites the names without deleting anything, so Release has to come before a
 * second Create.
 */
#include "common/gl/offscreen_framebuffer.h"

#include <GL/glew.h>

#include "common/gl/log_printf.h"
#include "common/gl/platform_caps_and_wars.h"
#include "common/gl/texture_utils.h"

namespace mirova::gl {

namespace {

// Leaves the new renderbuffer bound to GL_RENDERBUFFER.
GLuint CreateRenderbuffer(GLenum internalFormat, GLsizei width, GLsizei height) {
  GLuint renderbuffer = 0;
  glGenRenderbuffers(1, &renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
  return renderbuffer;
}

}  // namespace

bool OffscreenFramebuffer::Create(int32_t width, int32_t height, bool alpha, bool stencil, bool depth) {
  this->width = width;
  this->height = height;
  this->alpha = alpha;
  this->stencil = stencil;
  this->depth = depth;

  // GLEW loads this entry point at run time, so it is null where the driver lacks it, and calling
  // it then would crash.
  if (glGenFramebuffers == nullptr) return false;
  glGenFramebuffers(1, &framebuffer);
  if (framebuffer == 0) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);

  const GLenum colorFormat = alpha ? GL_RGBA : GL_RGB;
  // Kept in the object because the process-wide flag may differ by the time Release chooses a
  // delete function.
  textureBacked = PlatformCapabilitiesAndWorkarounds::GetProcessFboTextureBackingStore();
  if (textureBacked) {
    colorAttachment = CreateEmptyTexture(static_cast<GLint>(colorFormat), width, height, colorFormat, GL_FLOAT);
    // Depth and stencil share one packed image, 24 bits and 8 bits, so asking for either allocates
    // both; only the requested attachment points are connected below.
    if (stencil || depth) {
      depthStencilAttachment = CreateEmptyTexture(GL_DEPTH24_STENCIL8, width, height, GL_DEPTH_STENCIL,
                                                       GL_UNSIGNED_INT_24_8);
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorAttachment, 0);
    if (depth) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthStencilAttachment, 0);
    if (stencil) {
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthStencilAttachment, 0);
    }
  } else {
    colorAttachment = CreateRenderbuffer(colorFormat, width, height);
    if (stencil || depth) depthStencilAttachment = CreateRenderbuffer(GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorAttachment);
    if (depth) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencilAttachment);
    }
    if (stencil) {
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencilAttachment);
    }
  }

  // The framebuffer stays bound whether or not it is complete.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
  LogPrintf("Could not create framebuffers.\n");
  return false;
}

void OffscreenFramebuffer::Bind() const {
  if (framebuffer != 0) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void OffscreenFramebuffer::Unbind() const {
  if (framebuffer != 0) glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

imageutils::ImageRep* OffscreenFramebuffer::ReadImage() const {
  return ReadPixelsToImage(width, height, alpha ? 32 : 24, GL_COLOR_ATTACHMENT0);
}

void OffscreenFramebuffer::Release() {
  if (framebuffer == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLuint* attachment : {&colorAttachment, &depthStencilAttachment}) {
    if (*attachment == 0) continue;
    // Textures and renderbuffers have separate name spaces, so the wrong delete call could destroy
    // an unrelated object with the same number.
    if (textureBacked) {
      glDeleteTextures(1, attachment);
    } else {
      glDeleteRenderbuffers(1, attachment);
    }
    *attachment = 0;
  }
  glDeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
}

}  // namespace mirova::gl
