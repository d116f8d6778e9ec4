// The base of the programs that draw model geometry with fixed-function
// conventions: model-view and projection matrices by matrix mode, six user
// clip planes kept in eye space, linear fog and the current colour.
#pragma once

#include <string>
#include <vector>

#include "common/gl/shader_program.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::gl {

class TransformClipFogShader : public ShaderProgram {
 public:
  static constexpr int kClipPlaneCount = 6;
  // The piece define by which each primitive takes its provoking corner's
  // colour, set up once rather than interpolated.
  static constexpr const char* kFlatColorDefine = "#define FLAT_COLOR\n";

  TransformClipFogShader();
  ~TransformClipFogShader() override = 0;

  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;
  // GL_MODELVIEW or GL_PROJECTION; any other mode leaves the output as it is.
  virtual void GetMatrix(uint32_t mode, float* values) const;
  virtual void SetMatrix(uint32_t mode, const double* values);
  virtual void SetMatrix(uint32_t mode, const float* values);

  // a_Vertex at 0 and a_Color at 1, then the further bindings; the shared
  // pieces go between the standard library and each body. `pieceDefines`
  // come before the pieces: FLAT_COLOR there makes the colour flat, each
  // primitive taking its provoking vertex's.
  bool Build(const std::string& vertexBody, const std::string& fragmentBody,
             const std::vector<AttributeBinding>* furtherBindings = nullptr, const std::string& pieceDefines = {});
  // The plane is given under the current model-view and fixed in eye space
  // from then on, as fixed-function clip planes are. Only on a built program.
  void SetClipPlane(int32_t index, const double* plane);
  void UpdateModelViewProjection();
  void UpdateInverseModelView();

  // The shared GLSL pieces, built once per process.
  static const std::string& GetVertexPiece();
  static const std::string& GetFragmentPiece();

  UniformMatrix4f& ModelViewProjection() { return modelViewProjection_; }
  UniformMatrix4f& ModelView() { return modelView_; }
  Uniform1i& ClipPlanesEnabled() { return clipPlanesEnabled_; }
  Uniform1iArray& ClipPlaneEnabled() { return clipPlaneEnabled_; }
  Uniform4fArray& ClipPlanes() { return clipPlanes_; }
  Uniform1i& FogEnabled() { return fogEnabled_; }
  Uniform4f& FogColor() { return fogColor_; }
  Uniform1f& FogNear() { return fogNear_; }
  Uniform1f& FogFar() { return fogFar_; }
  Uniform4f& CurrentColor() { return currentColor_; }

 protected:
  UniformMatrix4f modelViewProjection_;
  UniformMatrix4f modelView_;
  Uniform1i clipPlanesEnabled_;
  Uniform1iArray clipPlaneEnabled_;
  Uniform4fArray clipPlanes_;
  Uniform1i fogEnabled_;
  Uniform4f fogColor_;
  Uniform1f fogNear_;
  Uniform1f fogFar_;
  Uniform4f currentColor_;
  bool modelViewProjectionStale_ = true;
  bool inverseModelViewStale_ = true;
  float projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double inverseTransposeModelView_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  // The ten uniforms with their GLSL names, in upload order.
  template <class F>
  void ForEachUniform(F&& f);
};

}  // namespace mirova::gl
