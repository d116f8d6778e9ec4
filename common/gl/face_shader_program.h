// The program that draws triangles as the fixed-function pipeline would: one
// directional light, texture unit 0 with its matrix, modulate or replace,
// alpha-only textures, the alpha test, a window-space polygon stipple, and
// the base's clip planes and fog.
#pragma once

#include <vector>

#include "common/gl/transform_clip_fog_shader.h"

namespace mirova::gl {

class FaceShaderProgram : public TransformClipFogShader {
 public:
  FaceShaderProgram() = default;
  ~FaceShaderProgram() override;

  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;
  // GL_TEXTURE reaches the texture matrix; the other two modes the base,
  // and they make the normal matrix stale.
  void GetMatrix(uint32_t mode, float* values) const override;
  void SetMatrix(uint32_t mode, const double* values) override;
  void SetMatrix(uint32_t mode, const float* values) override;

  bool Compile();
  bool CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                      const std::vector<AttributeBinding>* furtherBindings = nullptr);
  // Only before the program is linked; without it the clip-distance code is
  // left out of both stages.
  void SetWithClipping(bool withClipping);
  bool IsWithClipping() const { return withClipping_; }
  // Likewise; without them texture 0 and fog are ignored, whatever their
  // switches say.
  void SetWithTextureAndFog(bool withTextureAndFog);
  // Likewise; with it each triangle takes its provoking vertex's colour,
  // which suits triangles whose corners carry one normal.
  void SetFlatColor(bool flatColor);
  bool IsFlatColor() const { return flatColor_; }
  // The transpose of the inverse of the model-view's upper 3x3; a matrix
  // that is (nearly) singular keeps the previous one.
  void UpdateNormalMatrix();

  UniformMatrix3f normalMatrix;
  Uniform1i lightingEnabled;
  Uniform1iArray lightEnabled;
  Uniform3f lightDirection;
  Uniform4f lightAmbient;
  Uniform4f lightDiffuse;
  Uniform4f sceneAmbient;
  UniformMatrix4f textureMatrix;
  Uniform1i texture0Enabled;
  Uniform1i texture0AlphaOnly;
  Uniform1i textureEnvMode;
  Uniform1i sampler0;
  Uniform1i sampler2;
  Uniform1i polyStippleEnabled;
  Uniform1f stippleScale;
  Uniform1i alphaFunc;
  Uniform1f alphaRefValue;
  Uniform3f currentNormal;

 private:
  template <class F>
  void ForEachOwnUniform(F&& f);

  bool normalMatrixStale_ = true;
  bool withClipping_ = true;
  bool withTextureAndFog_ = true;
  bool flatColor_ = false;
};

}  // namespace mirova::gl
