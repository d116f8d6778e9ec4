// The general program that emulates the fixed-function pipeline for faces
// and lines alike: the face program's lighting, texturing, alpha test,
// polygon stipple, clip planes and fog, with clipping always compiled in and
// room for a line stipple where a driver cannot stipple lines itself.
#pragma once

#include <string>
#include <vector>

#include "common/gl/face_shader_program.h"

namespace mirova::gl {

class UberVertexAttribHelper;
class VertexCache;

class UberShader : public FaceShaderProgram {
 public:
  UberShader() = default;
  ~UberShader() override;

  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;

  bool Compile();
  // The library texts come before each main; a_Normal is bound to 2 and
  // a_TexCoord0 to 3 ahead of the further bindings.
  bool CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                      const std::vector<AttributeBinding>* furtherBindings = nullptr);
  // The cache's attribute helper, made and built on its first draw, with the
  // current normal and colour as constants for what the cache lacks.
  UberVertexAttribHelper* PrepareAttributes(VertexCache& cache);

  // The texts that define UberShaderShadeVertex() and
  // UberShaderShadeFragment(); built once per process.
  static const std::string& GetVertexLibrary();
  static const std::string& GetFragmentLibrary();

  Uniform1i lineStippleEnabled;

 private:
  // Clipping is part of every Uber program.
  using FaceShaderProgram::SetWithClipping;
};

}  // namespace mirova::gl
