// The program of wide anti-aliased lines: every segment a screen-aligned
// quad whose width is in pixels, with edge-function anti-aliasing, thinned
// slanted thin lines, a window-space stipple texture and a guard against
// segments that cross the eye plane. DrawSaawLines draws a line cache with it.
#pragma once

#include <vector>

#include "common/gl/transform_clip_fog_shader.h"
#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::utils {
class CColor;
}

namespace mirova::gl {

class GLStateCache;
class VertexCache;

class SaawShaderProgram : public TransformClipFogShader {
 public:
  SaawShaderProgram() = default;
  ~SaawShaderProgram() override;

  void ResetUniforms() override;
  void BindUniforms() override;
  // Derives the half width, the filter radius and the orientation scaling
  // from the line width first.
  void UploadUniforms() override;
  void InitializeUniforms() override;

  bool Compile();
  // The plain variant draws solid, aliased lines without clip planes or fog
  // (it ignores those switches), and sets up far fewer values a corner.
  // Stored only while the program is not linked.
  void SetPlain(bool plain);
  // Each quad takes one corner's colour rather than interpolating its
  // corners': the same pixels for segments of one colour, and less for the
  // driver to set up. Stored only while the program is not linked.
  void SetFlatColor(bool flatColor);
  bool IsFlatColor() const { return flatColor_; }
  bool CompileSources(const std::string& vertexMain, const std::string& fragmentMain,
                      const std::vector<AttributeBinding>* furtherBindings = nullptr);
  // Pixels; reaches the uniforms at the next upload.
  void SetLineWidth(float width) { lineWidth_ = width; }
  float GetLineWidth() const { return lineWidth_; }
  // The stipple texture of the pattern at the width on texture unit 2, or
  // stippling off for a solid pattern.
  void ApplyLineStipple(GLStateCache& stateCache, LineStipplePattern stipple, double factor, double width);
  void SetViewportSize(float width, float height) { viewportHalfSize.Set(width / 2, height / 2); }
  // At most the half width, in pixels, of the quads the uploaded uniforms
  // draw; `thinnerSlanted` where a slanted quad is made thinner, by the
  // larger of its segment's sides on screen over its length, and `exact`
  // where the quads are that wide rather than at most.
  float GetQuadHalfWidth(bool& thinnerSlanted, bool& exact) const;

  Uniform1i sampler2;
  Uniform1i lineStippleEnabled;
  Uniform1i antiAliased;
  Uniform1i msaa;
  Uniform1i alphaFunc;
  Uniform1f alphaRefValue;
  Uniform2f textureSize;
  Uniform1f filterRadius;
  Uniform1f zNear;
  Uniform1f lineHalfWidth;
  Uniform2f viewportHalfSize;
  Uniform1i scaleWidthWithOrientation;

 private:
  template <class F>
  void ForEachOwnUniform(F&& f);

  float lineWidth_ = 2.0f;
  bool plain_ = false;
  bool flatColor_ = false;
};

// Draws the line cache as wide lines with the program, which must already
// be the state cache's current program with its matrices, viewport size and
// anti-aliasing switches set. Culling is off for the draw and restored
// afterwards, also when the draw throws.
void DrawSaawLines(GLStateCache& stateCache, SaawShaderProgram& program, VertexCache& cache,
                   const utils::CColor& color, double widthFactor, double lineWidth, LineStipplePattern stipple,
                   double stippleFactor);

}  // namespace mirova::gl
