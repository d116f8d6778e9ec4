// Screen effects: post-processing passes, each a fragment program drawn
// over the whole viewport, that read copies of the colour buffer (now and
// before the first pass), of the depth buffer with the camera matrices, and
// named parameters, images among them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/shader_program.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::utils {
class CColor;
}

namespace mirova::gl {

class GLStateCache;

// The texture units of a pass: its copies count up from the first; the
// chain's images come after the last copy, so that no pass rebinds them.
inline constexpr int32_t kFirstEffectCopyUnit = 3;
inline constexpr int32_t kEffectCopyUnits = 3;
inline constexpr int32_t kFirstEffectImageUnit = kFirstEffectCopyUnit + kEffectCopyUnits;

// The sampler of an image parameter, "s_" + name + "Tex", and its size,
// "u_" + name + "Size".
std::string MakeEffectSamplerName(const std::string& name);
std::string MakeEffectSizeName(const std::string& name);

// One pass: the groups of the copies it reads, and its parameters.
class ScreenEffectShaderProgram : public BaseShaderProgram {
 public:
  explicit ScreenEffectShaderProgram(std::string fragmentText);
  ~ScreenEffectShaderProgram() override;

  // Only the groups whose flag is set, then every parameter.
  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  // Samplers 0 and sizes (0, 0) of the groups in use; matrices and planes
  // are left alone.
  void InitializeUniforms() override;
  // Declares a_Vertex and passes it on: the quad is already in clip space.
  virtual std::string GetVertexSource() const;
  virtual std::string GetFragmentSource() const { return fragmentSource; }

  void AddIntParameter(const std::string& name, int32_t value);
  void AddFloatParameter(const std::string& name, float value);
  void AddSizeParameter(const std::string& name, int32_t width, int32_t height);
  void AddColorParameter(const std::string& name, const utils::CColor& color);
  // The first parameter of exactly that name; null for none.
  TypedUniformBase* FindParameter(const std::string& name) const;
  // False for an unknown name or a parameter of another type.
  bool SetIntParameter(const std::string& name, int32_t value);
  bool SetFloatParameter(const std::string& name, float value);
  bool SetSizeParameter(const std::string& name, int32_t width, int32_t height);
  bool SetColorParameter(const std::string& name, const utils::CColor& color);

  void BindColorTexture(int32_t unit, uint32_t texture);
  void BindOriginalColorTexture(int32_t unit, uint32_t texture);
  void BindDepthTexture(int32_t unit, uint32_t texture);
  void SetDepthUniforms(const float* projectionMatrix, const float* inverseProjectionMatrix, float nearPlane,
                        float farPlane);

  std::string fragmentSource;
  bool usesColor = true;
  bool usesOriginalColor = false;
  bool usesDepth = false;
  bool colorMipmaps = false;
  bool depthMipmaps = false;
  Uniform1i colorTex;
  Uniform2f colorSize;
  Uniform1i originalColorTex;
  Uniform2f originalColorSize;
  Uniform1i depthTex;
  Uniform2f depthSize;
  UniformMatrix4f projection;
  UniformMatrix4f inverseProjection;
  Uniform1f nearPlaneDepth;
  Uniform1f farPlaneDepth;
  UniformMatrix4f view;
  UniformMatrix4f inverseView;
  std::vector<std::string> parameterNames;
  std::vector<std::unique_ptr<TypedUniformBase>> parameters;

 private:
  template <class F>
  void ForEachUniform(F&& f);
  template <class Uniform>
  Uniform* FindParameterOf(const std::string& name) const;
};

// An image parameter of a chain and its texture.
class EffectTexture {
 public:
  EffectTexture(const imageutils::ImageRep* image, int32_t unit) : image(image), unit(unit) {}
  // Deletes the texture; the context must be current when there is one.
  ~EffectTexture();
  EffectTexture(const EffectTexture&) = delete;
  EffectTexture& operator=(const EffectTexture&) = delete;

  // Linear, repeating, without mipmaps; false without an image or when the
  // upload fails.
  bool Upload();
  void Bind() const { BindTexture(texture); }
  void BindTexture(uint32_t name) const;
  void Unbind() const { BindTexture(0); }

  const imageutils::ImageRep* image;
  uint32_t texture = 0;
  int32_t unit;
};

// The copies of the read buffer from window position (0, 0) that the passes
// sample, nearest filtered and clamped; each a new texture, its name
// returned, the active unit's binding kept.
uint32_t CopyColorToTexture(int32_t width, int32_t height, bool mipmaps);
uint32_t CopyDepthToTexture(int32_t width, int32_t height, bool mipmaps);

class ScreenEffectChain {
 public:
  ScreenEffectChain();
  // Frees the passes, the textures and the quad; the context must be current
  // when any of them holds GL objects.
  ~ScreenEffectChain();
  ScreenEffectChain(const ScreenEffectChain&) = delete;
  ScreenEffectChain& operator=(const ScreenEffectChain&) = delete;

  // False for an empty text.
  bool AddPass(const std::string& fragmentText, bool usesColor, bool usesOriginalColor, bool usesDepth,
               bool colorMipmaps, bool originalColorMipmaps, bool depthMipmaps);
  // A pass of the colour copy alone, compiled at once.
  bool AddSimplePass(const std::string& fragmentText, std::string& errorText);
  // On failure the error text gets the program's log and then its fragment
  // text with line numbers.
  bool CompilePass(std::string& errorText, int32_t passIndex);

  // False for a pass index out of range.
  bool AddIntParameter(const std::string& name, int32_t value, int32_t passIndex);
  bool AddFloatParameter(const std::string& name, float value, int32_t passIndex);
  bool AddColorParameter(const std::string& name, const utils::CColor& color, int32_t passIndex);
  // The image (not owned; it must outlive the chain's use of it) becomes a
  // chain texture on a unit of its own, and the pass gets its sampler and
  // size parameters. False when the upload fails.
  bool AddTextureParameter(const std::string& name, const imageutils::ImageRep* image, int32_t passIndex);
  // An unknown name changes nothing and gives false.
  bool SetIntParameter(const std::string& name, int32_t value, int32_t passIndex);
  bool SetFloatParameter(const std::string& name, float value, int32_t passIndex);
  bool SetColorParameter(const std::string& name, const utils::CColor& color, int32_t passIndex);
  bool SetTextureSizeParameter(const std::string& name, const imageutils::ImageRep* image, int32_t passIndex);

  // Column-major; the inverses are computed here.
  void SetProjection(const double* projectionMatrix, double nearPlane, double farPlane);
  void SetView(const double* viewMatrix);

  // Runs the passes over the state cache's viewport. Depth test and depth
  // writes are off meanwhile and restored afterwards.
  void Render(GLStateCache& stateCache);

  void Clear();
  void ClearPasses();
  void ClearTextures();

  ScreenEffectShaderProgram* GetPass(int32_t passIndex) const;
  int32_t GetPassCount() const { return static_cast<int32_t>(passes_.size()); }
  const std::vector<std::unique_ptr<EffectTexture>>& GetTextures() const { return textures_; }
  bool NeedsOriginalColor() const { return needsOriginalColor_; }
  bool NeedsOriginalColorMipmaps() const { return originalColorMipmaps_; }
  bool NeedsDepth() const { return needsDepth_; }

 private:
  void RenderPass(GLStateCache& stateCache, ScreenEffectShaderProgram& pass, int32_t width, int32_t height,
                  uint32_t originalColor);

  std::vector<std::unique_ptr<ScreenEffectShaderProgram>> passes_;
  std::vector<std::unique_ptr<EffectTexture>> textures_;
  QuadVertexAttribHelper quad_{-1, 1, -1, 1, 0};
  bool needsOriginalColor_ = false;
  bool originalColorMipmaps_ = false;
  bool needsDepth_ = false;
  float projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseProjection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float nearPlane_ = 0.0f;
  float farPlane_ = 0.0f;
  float view_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float inverseView_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

}  // namespace mirova::gl
