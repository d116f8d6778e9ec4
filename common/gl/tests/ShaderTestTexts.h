// Program texts of the tests: a body put behind the shared defines and GLSL
// library of its stage, a program without uniforms, and the vertex body that
// takes a position and a colour.
#pragma once

#include <string>

#include "common/gl/shader_program.h"
#include "common/gl/shader_source.h"

namespace mirova::gl::testing {

inline std::string VertexText(const std::string& body) {
  return BuildVertexShaderSource(
      {GetShaderStandardDefines(kShaderStageVertex), GetShaderStandardLibrary(kShaderStageVertex), body});
}
inline std::string FragmentText(const std::string& body) {
  return BuildFragmentShaderSource(
      {GetShaderStandardDefines(kShaderStageFragment), GetShaderStandardLibrary(kShaderStageFragment), body});
}

// Bind "position" and "color" to where the test wants them.
inline constexpr const char* kPositionColorVertexBody =
    "VTX_IN vec3 position;\n"
    "VTX_IN vec4 color;\n"
    "VTX_OUT vec4 vColor;\n"
    "void main() { vColor = color; gl_Position = vec4(position, 1.0); }\n";

class PlainProgram : public BaseShaderProgram {
 public:
  void ResetUniforms() override {}
  void BindUniforms() override {}
  void UploadUniforms() override {}
};

}  // namespace mirova::gl::testing
