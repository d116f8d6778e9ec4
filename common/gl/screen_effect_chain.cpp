/*
 * Runs a list of fragment shaders over the finished picture, each drawn as a quad whose result is
 * the next one's input. Passes are added first, then given parameters and compiled; Render copies
 * the framebuffer into textures, binds them and draws pass by pass. The chain owns the passes and
 * the textures of extra images, while the framebuffer copies live only for a pass or for one
 * Render. The flags saying which inputs a pass uses decide both which uniforms it has and which
 * copies are made for it.
 */
#include "common/gl/screen_effect_chain.h"

#include <GL/glew.h>

#include "common/geometry/matrix4x4.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/texture_utils.h"
#include "common/utils/color.h"
#include "common/utils/image/image_rep.h"

namespace mirova::gl {

namespace {

// The corners are taken as clip coordinates already, so no matrix is involved.
constexpr const char* kVertexSource =
    "VTX_IN vec4 a_Vertex;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = a_Vertex;\n"
    "}\n";

// Copies from the framebuffer bound for reading, starting at its lower left corner, and hands the
// texture to the caller to delete. The scoped binding is there so that the caller's texture
// binding outlasts the copy.
uint32_t CopyToTexture(GLint internalFormat, int32_t width, int32_t height, bool mipmaps) {
  ScopedTextureBinding binding;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Copy and screen have the same size, so nearest sampling returns pixels unblended; the blended
  // filter is used only when smaller levels exist to be read.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  // Clamping makes a blur that reaches past the border read the border pixel instead of one from
  // the opposite side.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLenum>(internalFormat), 0, 0, width, height, 0);
  // Has to follow the copy, as the smaller levels are computed from level 0.
  if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
  return texture;
}

void ToFloats(const double* values, float* floats) {
  for (int i = 0; i < 16; ++i) floats[i] = static_cast<float>(values[i]);
}

// The matrix and its inverse, which stays the identity for a singular one.
void StoreWithInverse(const double* values, float* matrix, float* inverse) {
  geometry::CMatrix4x4 source;
  for (int i = 0; i < 16; ++i) source.a[i] = values[i];
  geometry::CMatrix4x4 inverted;
  source.Invert(inverted);
  ToFloats(values, matrix);
  ToFloats(inverted.a, inverse);
}

}  // namespace

// An image added as "Noise" is read in the shader as s_NoiseTex, and its size as u_NoiseSize, the
// same pattern the built-in colour and depth inputs follow.
std::string MakeEffectSamplerName(const std::string& name) { return "s_" + name + "Tex"; }

std::string MakeEffectSizeName(const std::string& name) { return "u_" + name + "Size"; }

ScreenEffectShaderProgram::ScreenEffectShaderProgram(std::string fragmentText)
    : fragmentSource(std::move(fragmentText)) {}

ScreenEffectShaderProgram::~ScreenEffectShaderProgram() = default;

// The one list behind reset, binding and upload. It depends on the usage flags, so these must be
// set before the program is compiled; an input left out here is neither looked up nor sent.
template <class F>
void ScreenEffectShaderProgram::ForEachUniform(F&& f) {
  if (usesColor) {
    f(colorTex, "s_ColorTex");
    f(colorSize, "u_ColorSize");
  }
  if (usesOriginalColor) {
    f(originalColorTex, "s_OriginalColorTex");
    f(originalColorSize, "u_OriginalColorSize");
  }
  if (usesDepth) {
    f(depthTex, "s_DepthTex");
    f(depthSize, "u_DepthSize");
    f(projection, "u_ProjectionMatrix");
    f(inverseProjection, "u_InverseProjectionMatrix");
    f(nearPlaneDepth, "u_NearPlaneDepth");
    f(farPlaneDepth, "u_FarPlaneDepth");
    f(view, "u_ViewMatrix");
    f(inverseView, "u_InverseViewMatrix");
  }
  // Names and uniforms are parallel arrays, matched by index alone.
  for (size_t i = 0; i < parameters.size(); ++i) f(*parameters[i], parameterNames[i].c_str());
}

void ScreenEffectShaderProgram::ResetUniforms() {
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Reset(); });
}

// Covers the parameters present at this moment; one added afterwards has no place in the program
// until the uniforms are bound again.
void ScreenEffectShaderProgram::BindUniforms() {
  const uint32_t program = programId_;
  ForEachUniform([program](TypedProgramVariableBase& uniform, const char* name) { uniform.Bind(program, name); });
}

void ScreenEffectShaderProgram::UploadUniforms() {
  ForEachUniform([](TypedProgramVariableBase& uniform, const char*) { uniform.Apply(); });
}

// The custom parameters are left out because they received their values when added. Matrices and
// plane distances are missing too: RenderPass sets them before each upload.
void ScreenEffectShaderProgram::InitializeUniforms() {
  const auto initialize = [](Uniform1i& sampler, Uniform2f& size) {
    sampler.Set(0);
    size.Set(0.0f, 0.0f);
  };
  if (usesColor) initialize(colorTex, colorSize);
  if (usesOriginalColor) initialize(originalColorTex, originalColorSize);
  if (usesDepth) initialize(depthTex, depthSize);
}

std::string ScreenEffectShaderProgram::GetVertexSource() const { return kVertexSource; }

// Like the other Add methods, pushes one name and one uniform, which keeps the two arrays equally
// long. Names are not checked for duplicates: a second entry is stored, but the setters reach only
// the first.
void ScreenEffectShaderProgram::AddIntParameter(const std::string& name, int32_t value) {
  auto uniform = std::make_unique<Uniform1i>();
  uniform->Set(value);
  parameterNames.push_back(name);
  parameters.push_back(std::move(uniform));
}

void ScreenEffectShaderProgram::AddFloatParameter(const std::string& name, float value) {
  auto uniform = std::make_unique<Uniform1f>();
  uniform->Set(value);
  parameterNames.push_back(name);
  parameters.push_back(std::move(uniform));
}

void ScreenEffectShaderProgram::AddSizeParameter(const std::string& name, int32_t width, int32_t height) {
  auto uniform = std::make_unique<Uniform2f>();
  uniform->Set(width, height);
  parameterNames.push_back(name);
  parameters.push_back(std::move(uniform));
}

void ScreenEffectShaderProgram::AddColorParameter(const std::string& name, const utils::CColor& color) {
  auto uniform = std::make_unique<Uniform4f>();
  float rgba[4];
  uniform->Set(color.ToFloat4(rgba));
  parameterNames.push_back(name);
  parameters.push_back(std::move(uniform));
}

TypedUniformBase* ScreenEffectShaderProgram::FindParameter(const std::string& name) const {
  for (size_t i = 0; i < parameterNames.size(); ++i)
    if (parameterNames[i] == name) return parameters[i].get();
  return nullptr;
}

// The cast gives null for an unknown name and for a uniform of another type alike, so setting a
// float on an integer parameter returns false and leaves its value as it was.
template <class Uniform>
Uniform* ScreenEffectShaderProgram::FindParameterOf(const std::string& name) const {
  return dynamic_cast<Uniform*>(FindParameter(name));
}

bool ScreenEffectShaderProgram::SetIntParameter(const std::string& name, int32_t value) {
  auto* uniform = FindParameterOf<Uniform1i>(name);
  if (uniform == nullptr) return false;
  uniform->Set(value);
  return true;
}

bool ScreenEffectShaderProgram::SetFloatParameter(const std::string& name, float value) {
  auto* uniform = FindParameterOf<Uniform1f>(name);
  if (uniform == nullptr) return false;
  uniform->Set(value);
  return true;
}

bool ScreenEffectShaderProgram::SetSizeParameter(const std::string& name, int32_t width, int32_t height) {
  auto* uniform = FindParameterOf<Uniform2f>(name);
  if (uniform == nullptr) return false;
  uniform->Set(width, height);
  return true;
}

bool ScreenEffectShaderProgram::SetColorParameter(const std::string& name, const utils::CColor& color) {
  auto* uniform = FindParameterOf<Uniform4f>(name);
  if (uniform == nullptr) return false;
  float rgba[4];
  uniform->Set(color.ToFloat4(rgba));
  return true;
}

void ScreenEffectShaderProgram::BindColorTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(colorTex, unit, texture);
}

void ScreenEffectShaderProgram::BindOriginalColorTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(originalColorTex, unit, texture);
}

void ScreenEffectShaderProgram::BindDepthTexture(int32_t unit, uint32_t texture) {
  BindSamplerTexture(depthTex, unit, texture);
}

// Only stores the values; they reach GL with the pass's next UploadUniforms.
void ScreenEffectShaderProgram::SetDepthUniforms(const float* projectionMatrix, const float* inverseProjectionMatrix,
                                                 float nearPlane, float farPlane) {
  projection.Set(projectionMatrix);
  inverseProjection.Set(inverseProjectionMatrix);
  nearPlaneDepth.Set(nearPlane);
  farPlaneDepth.Set(farPlane);
}

// Deletes a GL object, so the context must be current when the chain's textures go.
EffectTexture::~EffectTexture() {
  if (texture != 0) DeleteTexture(texture);
}

// Reads the image through the stored pointer, so the image must still exist. A repeated upload
// deletes the previous texture first, and a failed one leaves the name at 0.
bool EffectTexture::Upload() {
  if (image == nullptr) return false;
  if (texture != 0) DeleteTexture(texture);
  texture = CreateTextureFromImage(image, false, true, true);
  return texture != 0;
}

void EffectTexture::BindTexture(uint32_t name) const { BindTextureOnUnit(unit, name); }

uint32_t CopyColorToTexture(int32_t width, int32_t height, bool mipmaps) {
  return CopyToTexture(GL_RGBA, width, height, mipmaps);
}

// Needs a framebuffer that has a depth buffer, or GL refuses the copy.
uint32_t CopyDepthToTexture(int32_t width, int32_t height, bool mipmaps) {
  return CopyToTexture(GL_DEPTH_COMPONENT24, width, height, mipmaps);
}

ScreenEffectChain::ScreenEffectChain() = default;

ScreenEffectChain::~ScreenEffectChain() = default;

// The bounds check that the other methods taking an index rely on: null for a negative index, for
// one past the end and for an empty chain.
ScreenEffectShaderProgram* ScreenEffectChain::GetPass(int32_t passIndex) const {
  if (passIndex < 0 || passIndex >= GetPassCount()) return nullptr;
  return passes_[static_cast<size_t>(passIndex)].get();
}

bool ScreenEffectChain::AddPass(const std::string& fragmentText, bool usesColor, bool usesOriginalColor,
                                bool usesDepth, bool colorMipmaps, bool originalColorMipmaps, bool depthMipmaps) {
  if (fragmentText.empty()) return false;
  auto pass = std::make_unique<ScreenEffectShaderProgram>(fragmentText);
  pass->usesColor = usesColor;
  pass->usesOriginalColor = usesOriginalColor;
  pass->usesDepth = usesDepth;
  pass->colorMipmaps = colorMipmaps;
  pass->depthMipmaps = depthMipmaps;
  passes_.push_back(std::move(pass));
  // The original picture is copied once for all passes, so its needs are collected in the chain
  // instead of the pass: if one pass wants it plain and another with mipmaps, both get the
  // mipmapped copy.
  if (usesOriginalColor) {
    needsOriginalColor_ = true;
    if (originalColorMipmaps) originalColorMipmaps_ = true;
  }
  if (usesDepth) needsDepth_ = true;
  return true;
}

bool ScreenEffectChain::AddSimplePass(const std::string& fragmentText, std::string& errorText) {
  // The pass stays in the chain even if it then fails to compile; Render skips it because it is
  // not linked.
  if (!AddPass(fragmentText, true, false, false, false, false, false)) return false;
  // The pass just added: the first one of the one-pass chains this serves.
  return CompilePass(errorText, GetPassCount() - 1);
}

bool ScreenEffectChain::CompilePass(std::string& errorText, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr) return false;
  // A pass compiled before is compiled anew.
  pass->Release();
  if (pass->CompileWithPreamble(pass->GetVertexSource(), pass->GetFragmentSource())) return true;
  // Messages are appended, so a caller can compile several passes and collect all errors in one
  // string. The source follows the log.
  errorText += pass->GetInfoLog();
  errorText += pass->GetFragmentShaderSource(true);
  return false;
}

bool ScreenEffectChain::AddIntParameter(const std::string& name, int32_t value, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr) return false;
  pass->AddIntParameter(name, value);
  return true;
}

bool ScreenEffectChain::AddFloatParameter(const std::string& name, float value, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr) return false;
  pass->AddFloatParameter(name, value);
  return true;
}

bool ScreenEffectChain::AddColorParameter(const std::string& name, const utils::CColor& color, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr) return false;
  pass->AddColorParameter(name, color);
  return true;
}

// The image becomes a texture held by the chain plus two parameters in the pass, its sampler and
// its size.
bool ScreenEffectChain::AddTextureParameter(const std::string& name, const imageutils::ImageRep* image,
                                            int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr || image == nullptr) return false;
  // The unit must be taken before the texture is pushed, so the first image gets
  // kFirstEffectImageUnit and the second the next one. Counting runs over the whole chain, so
  // images of different passes do not share a unit.
  const auto unit = static_cast<int32_t>(kFirstEffectImageUnit + textures_.size());
  textures_.push_back(std::make_unique<EffectTexture>(image, unit));
  const bool uploaded = textures_.back()->Upload();
  // The parameters are added even when the upload failed; the result reports the failure.
  pass->AddIntParameter(MakeEffectSamplerName(name), unit);
  pass->AddSizeParameter(MakeEffectSizeName(name), image->GetWidth(), image->GetHeight());
  return uploaded;
}

bool ScreenEffectChain::SetIntParameter(const std::string& name, int32_t value, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  return pass != nullptr && pass->SetIntParameter(name, value);
}

bool ScreenEffectChain::SetFloatParameter(const std::string& name, float value, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  return pass != nullptr && pass->SetFloatParameter(name, value);
}

bool ScreenEffectChain::SetColorParameter(const std::string& name, const utils::CColor& color, int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  return pass != nullptr && pass->SetColorParameter(name, color);
}

// Updates only the size the shader sees; the texture's contents stay as uploaded.
bool ScreenEffectChain::SetTextureSizeParameter(const std::string& name, const imageutils::ImageRep* image,
                                                int32_t passIndex) {
  ScreenEffectShaderProgram* pass = GetPass(passIndex);
  if (pass == nullptr || image == nullptr) return false;
  return pass->SetSizeParameter(MakeEffectSizeName(name), image->GetWidth(), image->GetHeight());
}

// Kept in the chain and handed to every pass that reads depth, so it must be called before Render
// whenever the camera changes. The inverse is computed once here instead of once per pass.
void ScreenEffectChain::SetProjection(const double* projectionMatrix, double nearPlane, double farPlane) {
  StoreWithInverse(projectionMatrix, projection_, inverseProjection_);
  nearPlane_ = static_cast<float>(nearPlane);
  farPlane_ = static_cast<float>(farPlane);
}

void ScreenEffectChain::SetView(const double* viewMatrix) { StoreWithInverse(viewMatrix, view_, inverseView_); }

// The passes cover the current viewport's size. Depth test and depth mask are saved, changed for
// the quads and put back at the end, so the caller finds them as they were.
void ScreenEffectChain::Render(GLStateCache& stateCache) {
  int32_t x = 0, y = 0, width = 0, height = 0;
  stateCache.GetViewport(x, y, width, height);
  const bool depthTest = stateCache.IsDepthTestEnabled();
  // The quad must not be hidden by the scene's depth, and that depth must survive for later passes
  // that copy it.
  stateCache.SetDepthTestEnabled(false);
  const bool depthMask = stateCache.GetDepthMask();
  stateCache.SetDepthMask(false);

  for (const auto& texture : textures_) texture->Bind();
  // Taken before the first pass, because each pass that draws replaces the picture in the
  // framebuffer.
  const uint32_t originalColor = needsOriginalColor_ ? CopyColorToTexture(width, height, originalColorMipmaps_) : 0;
  // The order of adding is the order of drawing: a pass using colour copies what the one before it
  // left.
  for (const auto& pass : passes_) RenderPass(stateCache, *pass, width, height, originalColor);

  for (const auto& texture : textures_) texture->Unbind();
  if (originalColor != 0) DeleteTexture(originalColor);
  stateCache.SetDepthMask(depthMask);
  stateCache.SetDepthTestEnabled(depthTest);
}

void ScreenEffectChain::RenderPass(GLStateCache& stateCache, ScreenEffectShaderProgram& pass, int32_t width,
                                   int32_t height, uint32_t originalColor) {
  // A pass that did not link would draw with whatever program GL has.
  if (!pass.IsLinked()) return;
  // Units are handed out without gaps to the inputs in use: with all three, depth is on the third
  // unit; with colour and depth only, on the second.
  int32_t unit = kFirstEffectCopyUnit;
  uint32_t colorCopy = 0;
  uint32_t depthCopy = 0;
  if (pass.usesColor) {
    // Both copies have to be made before the clear below, which wipes the colour they would read.
    colorCopy = CopyColorToTexture(width, height, pass.colorMipmaps);
    pass.BindColorTexture(unit++, colorCopy);
    pass.colorSize.Set(width, height);
  }
  if (pass.usesOriginalColor) {
    // This texture is shared between the passes, so it is only bound here and deleted by Render.
    pass.BindOriginalColorTexture(unit++, originalColor);
    pass.originalColorSize.Set(width, height);
  }
  if (pass.usesDepth) {
    depthCopy = CopyDepthToTexture(width, height, pass.depthMipmaps);
    pass.BindDepthTexture(unit, depthCopy);
    pass.depthSize.Set(width, height);
    pass.SetDepthUniforms(projection_, inverseProjection_, nearPlane_, farPlane_);
    pass.view.Set(view_);
    pass.inverseView.Set(inverseView_);
  }
  // Pixels that the shader discards show the clear colour, not the previous picture.
  GLStateCache::Clear(GL_COLOR_BUFFER_BIT);

  ShaderProgram* previous = stateCache.GetShaderProgram();
  stateCache.SetShaderProgram(&pass);
  // The pass's program has to be in use before its uniforms are uploaded.
  stateCache.Apply();
  pass.UploadUniforms();
  quad_.Build();
  quad_.DrawAll();

  // Copies belong to this pass alone and go once it has drawn; 0 means the pass did not ask for
  // one.
  if (colorCopy != 0) DeleteTexture(colorCopy);
  if (depthCopy != 0) DeleteTexture(depthCopy);
  stateCache.SetShaderProgram(previous);
}

// Frees GL objects of all three kinds, programs, textures and the quad, so it needs the context
// current.
void ScreenEffectChain::Clear() {
  ClearPasses();
  ClearTextures();
  quad_.Release();
}

// The flags sum up the passes, so they go with them; a leftover one would make Render copy the
// original colour for nobody.
void ScreenEffectChain::ClearPasses() {
  passes_.clear();
  needsOriginalColor_ = false;
  originalColorMipmaps_ = false;
  needsDepth_ = false;
}

// Unit numbers start over after this, while passes that are kept still hold the old numbers in
// their sampler parameters; clear the passes too, or add the images again in the same order.
void ScreenEffectChain::ClearTextures() { textures_.clear(); }

}  // namespace mirova::gl
