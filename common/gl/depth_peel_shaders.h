// The programs of depth peeling: faces and wide lines of one layer, which
// discard what earlier layers already hold, and the blend program that lays
// one layer onto the frame, depth-tested against the opaque scene.
#pragma once

#include <cstdint>

#include "common/gl/face_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_program.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::gl {

// What both layer programs add to their base program: the depth test
// against the previous layer.
template <class Base>
class DepthPeelLayerProgram : public Base {
 public:
  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;
  // Points "s_TransparentDepthTex" at the unit and binds the texture there.
  void BindTexture(int32_t unit, uint32_t texture);

  Uniform1i performTransparentDepthTest;
  Uniform1i transparentDepthTex;
  Uniform2f texSize;

 private:
  template <class F>
  void ForEachLayerUniform(F&& f);
};

extern template class DepthPeelLayerProgram<FaceShaderProgram>;
extern template class DepthPeelLayerProgram<SaawShaderProgram>;

class OITSimpleDepthPeelLayerShader : public DepthPeelLayerProgram<FaceShaderProgram> {
 public:
  bool Compile();
};

class OITSimpleDepthPeelLayerLineShader : public DepthPeelLayerProgram<SaawShaderProgram> {
 public:
  bool Compile();
};

class OITSimpleDepthPeelLayerBlendShader : public BaseShaderProgram {
 public:
  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;

  bool Compile();
  void BindColorTexture(int32_t unit, uint32_t texture);
  void BindTransparentDepthTexture(int32_t unit, uint32_t texture);

  UniformMatrix4f modelViewMatrix;
  Uniform1i colorTex;
  Uniform1i transparentDepthTex;
  Uniform2f texSize;

 private:
  template <class F>
  void ForEachUniform(F&& f);
};

}  // namespace mirova::gl
