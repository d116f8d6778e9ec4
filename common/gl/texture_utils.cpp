/*
 * Turns images into GL 2D textures and reads frame buffer pixels back into images. An upload first
 * brings the pixels to a size and row layout GL can read, in a private copy when a change is
 * needed, and then creates, configures and fills the texture. Scope guards put back the texture
 * binding and pixel store alignment that this work changes, so callers find that state as they
 * left it. Everything that calls GL acts on the context current at that moment.
 */
#include "common/gl/texture_utils.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <memory>

#include "common/gl/typed_uniforms.h"
#include "common/utils/gl/texture_size.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

namespace {

// Puts an integer GL setting back as it was when the scope ends, also when
// it ends by an exception.
class ScopedPixelStore {
 public:
  // The old value is read before anything is set, because the destructor writes it back
  // unconditionally.
  ScopedPixelStore(GLenum name, GLint value) : name_(name) {
    glGetIntegerv(name_, &previous_);
    if (previous_ != value) glPixelStorei(name_, value);
  }
  ~ScopedPixelStore() { glPixelStorei(name_, previous_); }
  ScopedPixelStore(const ScopedPixelStore&) = delete;
  ScopedPixelStore& operator=(const ScopedPixelStore&) = delete;

 private:
  GLenum name_;
  GLint previous_ = 0;
};

// Integer division drops the remainder: 15 with alignment 4 gives 18 / 4 = 4, then 16, while 16
// stays 16. Expects a value that is not negative and a positive alignment.
GLint RoundUp(GLint value, GLint alignment) { return (value + alignment - 1) / alignment * alignment; }

// Errors left by earlier calls are drained first, so that the check after the query speaks of the
// query alone. Returns -1 when GL reports an error.
int32_t ReadDriverMaxTextureSize() {
  // Bounded: without a current context some dispatchers keep answering an error.
  for (int k = 0; k < 64 && glGetError() != GL_NO_ERROR; ++k) {
  }
  GLint size = -1;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  if (glGetError() != GL_NO_ERROR) return -1;
  return size;
}

}  // namespace

ScopedTextureBinding::ScopedTextureBinding() {
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  previous_ = previous;
}

// Binds on whichever unit is active now, so the active unit must be the same as at construction.
ScopedTextureBinding::~ScopedTextureBinding() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_)); }

// Colour pixels go up blue first, the order ReadPixelsToImage leaves after its red and blue swap.
uint32_t GetGLPixelFormat(const imageutils::ImageRep& image) {
  switch (image.GetPixelType()) {
    case imageutils::ImageRep::kRGB: return GL_BGR;
    case imageutils::ImageRep::kRGBA: return GL_BGRA;
    case imageutils::ImageRep::kGrey: return GL_RED;
    default: return GL_RGBA;
  }
}

uint32_t GetGLInternalFormat(const imageutils::ImageRep& image) {
  switch (image.GetPixelType()) {
    case imageutils::ImageRep::kRGB: return GL_RGB;
    case imageutils::ImageRep::kRGBA: return GL_RGBA;
    case imageutils::ImageRep::kGrey: return GL_RED;
    default: return GL_RGBA;
  }
}

uint32_t CreateTextureFromImage(const imageutils::ImageRep* image, bool mipmaps, bool linearFiltering,
                                bool repeatWrap) {
  if (image == nullptr || !image->IsValid()) return 0;

  std::unique_ptr<imageutils::ImageRep> copy;
  const imageutils::ImageRep* upload = image;
  // Resizing works on a copy; the caller's image is const and stays as it was.
  if (NeedsTextureResize(*image)) {
    copy = std::make_unique<imageutils::ImageRep>();
    if (!copy->CopyFrom(*image) || !ResizeForTexture(*copy)) return 0;
    upload = copy.get();
  }

  // GL reads rows of the tight length rounded up to the unpack alignment:
  // 1 describes tight rows, 4 rows padded to four bytes; any other padding
  // goes up from a tight copy.
  const GLint tightBytes = upload->GetWidth() * upload->GetBytesPerPixel();
  // Five RGB pixels make 15 tight bytes. Rows of 15 take alignment 1 and rows of 16 take 4, both
  // uploaded directly; rows of 20 also pick 4, but 15 rounds up to 16, not 20, so they need the
  // tight copy.
  GLint alignment = upload->GetRowBytes() % 4 != 0 ? 1 : 4;
  if (upload->GetRowBytes() != RoundUp(tightBytes, alignment)) {
    // A copy left by the resize is reused. Without one, upload is still the caller's image, so
    // copying that loses nothing.
    if (!copy) {
      copy = std::make_unique<imageutils::ImageRep>();
      if (!copy->CopyFrom(*image)) return 0;
    }
    if (!copy->RemoveRowPadding()) return 0;
    upload = copy.get();
    alignment = tightBytes % 4 != 0 ? 1 : 4;
  }

  ScopedTextureBinding binding;
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  const GLint filter = linearFiltering ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  // Magnification has no mipmap modes, so only this filter changes. With mipmaps, minification is
  // trilinear even when linearFiltering is false.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
  const GLint wrap = repeatWrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);

  ScopedPixelStore unpack(GL_UNPACK_ALIGNMENT, alignment);
  const auto internalFormat = static_cast<GLint>(GetGLInternalFormat(*upload));
  const GLenum format = GetGLPixelFormat(*upload);
  if (mipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, upload->GetWidth(), upload->GetHeight(), format,
                      GL_UNSIGNED_BYTE, upload->GetPixels());
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, upload->GetWidth(), upload->GetHeight(), 0, format,
                 GL_UNSIGNED_BYTE, upload->GetPixels());
  }
  return name;
}

void SetNearestClampParameters() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

uint32_t CreateEmptyTexture(int32_t internalFormat, int32_t width, int32_t height, uint32_t format, uint32_t type) {
  ScopedTextureBinding binding;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The null pointer allocates storage with undefined contents.
  glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, nullptr);
  // GL's default minification filter needs mipmaps; with level 0 alone the texture would be
  // incomplete until this sets a plain filter.
  SetNearestClampParameters();
  return texture;
}

void BindTextureOnUnit(int32_t unit, uint32_t texture) {
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  glBindTexture(GL_TEXTURE_2D, texture);
  glActiveTexture(GL_TEXTURE0);
}

void BindSamplerTexture(Uniform1i& sampler, int32_t unit, uint32_t texture) {
  // A sampler uniform takes the plain index, such as 3, where glActiveTexture takes GL_TEXTURE0 +
  // 3.
  sampler.Set(unit);
  BindTextureOnUnit(unit, texture);
}

void DeleteTexture(uint32_t name) {
  const GLuint texture = name;
  // GL ignores the name 0, so the result of a failed CreateTextureFromImage can be passed here.
  glDeleteTextures(1, &texture);
}

imageutils::ImageRep* ReadPixelsToImage(int32_t width, int32_t height, int32_t bitsPerPixel, uint32_t buffer) {
  auto image = std::make_unique<imageutils::ImageRep>();
  const bool rgb = bitsPerPixel == 24;
  image->Create(width, height, rgb ? imageutils::ImageRep::kRGB : imageutils::ImageRep::kRGBA);
  // A size no image can take reads nothing.
  if (!image->IsValid()) return nullptr;

  GLint previousReadBuffer = 0;
  if (buffer != 0) {
    glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    // Any other nonzero value leaves the current read buffer selected.
    if (buffer == GL_FRONT || buffer == GL_BACK || buffer == GL_COLOR_ATTACHMENT0) glReadBuffer(buffer);
  }
  {
    // Alignment 1 makes GL write rows back to back: five RGB pixels advance 15 bytes, where
    // alignment 4 would advance 16.
    ScopedPixelStore pack(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, rgb ? GL_RGB : GL_RGBA, GL_UNSIGNED_BYTE, image->GetPixels());
  }
  if (buffer != 0) glReadBuffer(static_cast<GLenum>(previousReadBuffer));
  // GL delivers the bottom row first and red first; these two steps give top row first and blue
  // first.
  image->FlipVertical();
  image->SwapRedBlue();
  return image.release();
}

void InstallDriverMaxTextureSizeReader() { SetDriverMaxTextureSizeReader(&ReadDriverMaxTextureSize); }

}  // namespace mirova::gl
