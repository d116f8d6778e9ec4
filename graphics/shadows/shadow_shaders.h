// The small GLSL programs of the shadow drawers, the scope savers that put
// back the GL state the drawers touch, and the helpers that load a shadow
// program's uniforms from the drawing helper.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/gl/shader_program.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::gl {
class GLStateCache;
class IDrawingHelper;
}  // namespace mirova::gl

namespace vellomar::graphics {

// A model-view-projection matrix and a constant colour; opaque red until a
// drawer sets its colour.
class ShadowShader : public mirova::gl::ShaderProgram {
 public:
  ShadowShader();
  ~ShadowShader() override;

  void ResetUniforms() override;
  // After each link.
  virtual void LookUpUniforms();
  void BindUniforms() override { LookUpUniforms(); }
  // Sends the dirty uniforms that have a location.
  void UploadUniforms() override;
  virtual void SetDefaults();
  void InitializeUniforms() override { SetDefaults(); }
  using mirova::gl::ShaderProgram::Build;
  // Compiles and links the program's own texts.
  virtual bool Build() = 0;
  // True once a GL program exists; else builds it (dropping what a failed
  // build left) and answers whether that worked.
  bool IsUsable();

  mirova::gl::UniformMatrix4f modelViewProjection;
  mirova::gl::Uniform4f constantColor;

 protected:
  // Both stage texts over the shared defines and library, a_Vertex at 0.
  bool BuildFromSources(const char* vertexSource, const char* fragmentSource);
  void RegisterUniform(mirova::gl::TypedProgramVariableBase* uniform, const char* name) {
    uniforms_.emplace_back(uniform, name);
  }

 private:
  // In member order.
  std::vector<std::pair<mirova::gl::TypedProgramVariableBase*, const char*>> uniforms_;
};

// The stencil volumes and the Z-pass+ caps.
class ShadowVolumesShader : public ShadowShader {
 public:
  bool Build() override;
};

// The ground shadows: adds the model-view matrix and fog, the eye depth
// divided by w since the planar shadow matrix is projective.
class ShadowGroundShader : public ShadowShader {
 public:
  ShadowGroundShader();
  void SetDefaults() override;
  bool Build() override;

  mirova::gl::UniformMatrix4f modelView;
  mirova::gl::Uniform1i fogEnabled;
  mirova::gl::Uniform4f fogColor;
  mirova::gl::Uniform1f fogNear;
  mirova::gl::Uniform1f fogFar;
};

// Restores the state cache's current program when it goes.
class ShaderProgramRestorer {
 public:
  explicit ShaderProgramRestorer(mirova::gl::GLStateCache& cache);
  ~ShaderProgramRestorer();
  ShaderProgramRestorer(const ShaderProgramRestorer&) = delete;
  ShaderProgramRestorer& operator=(const ShaderProgramRestorer&) = delete;

 private:
  mirova::gl::GLStateCache& cache_;
  mirova::gl::ShaderProgram* saved_;
};

namespace ShadowDrawerUtils {

// Saves the stencil test, function and both faces' operations; restores
// them in the same order.
class StencilBufferStateSaver {
 public:
  explicit StencilBufferStateSaver(mirova::gl::IDrawingHelper* helper);
  virtual ~StencilBufferStateSaver();
  StencilBufferStateSaver(const StencilBufferStateSaver&) = delete;
  StencilBufferStateSaver& operator=(const StencilBufferStateSaver&) = delete;

  // Stencil-fail and depth-fail keep; depth-pass wraps up or down.
  void SetDepthPassIncrement();
  void SetDepthPassDecrement();

 protected:
  mirova::gl::IDrawingHelper* helper_;

 private:
  bool stencilTest_;
  uint32_t stencilFunc_ = 0;
  uint32_t front_[3] = {0, 0, 0};
  uint32_t back_[3] = {0, 0, 0};
  int stencilRef_ = 0;
  uint32_t stencilMask_ = 0;
};

// Adds the depth mask and function, the colour mask and the front face,
// restored before the stencil state.
class FullShadowsStateSaver : public StencilBufferStateSaver {
 public:
  explicit FullShadowsStateSaver(mirova::gl::IDrawingHelper* helper);
  ~FullShadowsStateSaver() override;

  // For the stencil pass: colour and depth writes off, the stencil test on
  // and always passing, counter-clockwise front faces. Restores nothing
  // itself.
  void SetUpStencilOnly();

 private:
  bool depthMask_;
  uint32_t depthFunc_;
  bool colorMask_[4] = {true, true, true, true};
  uint32_t frontFace_;
};

}  // namespace ShadowDrawerUtils

// Turns alpha blending on with depth writes off; restores all three.
class BlendStateSaver {
 public:
  explicit BlendStateSaver(mirova::gl::IDrawingHelper* helper);
  ~BlendStateSaver();
  BlendStateSaver(const BlendStateSaver&) = delete;
  BlendStateSaver& operator=(const BlendStateSaver&) = delete;

 private:
  mirova::gl::IDrawingHelper* helper_;
  bool blendEnabled_;
  uint32_t blendSrc_ = 0;
  uint32_t blendDst_ = 0;
  bool depthMask_;
};

// result = a x b, 4x4 column-major; result may not alias a or b.
void MultiplyMatrix4f(const float a[16], const float b[16], float result[16]);

// u_ModelViewProjectionMatrix from the helper's projection and model-view,
// u_ConstantColor from its colour.
void ApplyShadowShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowShader& shader);
// Adds the model-view matrix and the helper's fog.
void ApplyShadowGroundShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowGroundShader& shader);
void ApplyShadowVolumesShaderUniforms(mirova::gl::IDrawingHelper& helper, ShadowVolumesShader& shader);

}  // namespace vellomar::graphics
