// The program of points and plain driver-rasterised lines: colour, alpha
// test, and the base's clip planes and fog.
#pragma once

#include <vector>

#include "common/gl/transform_clip_fog_shader.h"

namespace mirova::gl {

class LineShaderProgram : public TransformClipFogShader {
 public:
  LineShaderProgram() = default;
  ~LineShaderProgram() override;

  void ResetUniforms() override;
  void BindUniforms() override;
  void UploadUniforms() override;
  void InitializeUniforms() override;

  bool Compile();
  // `plain` leaves the clip planes and the fog out of both stages.
  bool CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                      const std::vector<AttributeBinding>* furtherBindings = nullptr, bool plain = false);

  Uniform1i alphaFunc;
  Uniform1f alphaRefValue;
};

}  // namespace mirova::gl
