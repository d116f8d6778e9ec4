// A stand-alone program that draws geometry in one colour: positions
// through one matrix, nothing else.
#pragma once

#include "common/gl/shader_program.h"
#include "common/gl/typed_uniforms.h"

namespace mirova::gl {

class SolidColorShader : public ShaderProgram {
 public:
  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  // Identity and opaque red.
  void InitializeUniforms() override;

  bool Compile();
  // a_Vertex through u_ModelViewMatrix and nothing more, for programs that
  // draw in clip space.
  static const char* GetVertexText();

  UniformMatrix4f modelViewMatrix;
  Uniform4f color;
};

}  // namespace mirova::gl
