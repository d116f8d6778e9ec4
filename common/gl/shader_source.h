// The assembly of GLSL program texts: a version line, the stage's shared
// defines, the shared function library and the program's own pieces.
#pragma once

#include <string>
#include <vector>

namespace mirova::gl {

enum ShaderStage { kShaderStageVertex = 0, kShaderStageFragment = 1 };

// The index of "#version 140\n" in the table of version lines, the one every
// program of the drawing path is written for.
int GetShaderVersionIndex();

// The version line of the index followed by every piece in order. The stage
// takes no part yet. An index outside the table gives no version line.
std::string BuildShaderSource(ShaderStage stage, int versionIndex, const std::vector<std::string>& pieces);
std::string BuildVertexShaderSource(const std::vector<std::string>& pieces);
std::string BuildVertexShaderSource(const std::string& text);
std::string BuildFragmentShaderSource(const std::vector<std::string>& pieces);
std::string BuildFragmentShaderSource(const std::string& text);

// The macros every program text of the stage is written against (VTX_IN,
// FRAG_IN, TEXTURE_2D, OUTPUT_FRAG_COLOR …); built once per process. Empty
// for a stage outside the two.
const std::string& GetShaderStandardDefines(ShaderStage stage);
// The shared GLSL functions of the stage (transforms and lighting for
// vertices; alpha test, texturing, stipple and fog for fragments).
const std::string& GetShaderStandardLibrary(ShaderStage stage);

}  // namespace mirova::gl
