// The fixed-function pipeline as the shader drawing helper emulates it: the
// face, line and wide-line programs, the model-view, projection and texture
// matrix stacks, the current normal and colour, and the fog, clip-plane and
// light settings forwarded to the programs' uniforms.
#pragma once

#include <cstdint>
#include <memory>

#include "common/geometry/matrix_stack.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/color.h"

namespace mirova::gl {

class FaceShaderProgram;
class FaceVertexAttribHelper;
class LineVertexAttribHelper;
class SaawVertexAttribHelper;
class VertexCache;
class GLStateCache;
class IGLContext;
class LineShaderProgram;
class SaawShaderProgram;
class ShaderProgram;

class FixedFunctionStateES2 {
 public:
  explicit FixedFunctionStateES2(IGLContext& context);
  ~FixedFunctionStateES2();
  FixedFunctionStateES2(const FixedFunctionStateES2&) = delete;
  FixedFunctionStateES2& operator=(const FixedFunctionStateES2&) = delete;

  // Process-wide: line draw mode 1 draws wide lines while the first is on;
  // the second makes wide lines blend without writing depth.
  static void SetUseWideLines(bool on);
  static bool GetUseWideLines();
  static void SetAntiAliasWideLines(bool on);
  static bool GetAntiAliasWideLines();

  // Makes all three and builds the face program; the line and wide-line
  // programs are built at their first preparation or draw (a draw with one
  // that does not build draws nothing). Whether the face program built.
  bool CreatePrograms();
  void DeletePrograms();

  FaceShaderProgram* GetFaceProgram() const { return face_.get(); }
  LineShaderProgram* GetLineProgram() const { return line_.get(); }
  SaawShaderProgram* GetSaawProgram() const { return saaw_.get(); }

  // The stack a matrix mode names: GL_PROJECTION and GL_TEXTURE their own,
  // anything else the model-view stack.
  geometry::CMatrixStack& GetStack(uint32_t matrixMode);
  geometry::CMatrixStack& GetModelViewStack() { return modelView_; }
  geometry::CMatrixStack& GetProjectionStack() { return projection_; }
  geometry::CMatrixStack& GetTextureStack() { return texture_; }
  // After a top of the mode's stack changed.
  void MarkStackDirty(uint32_t matrixMode);
  void MarkMatricesDirty() { matricesStale_ = true; }
  void MarkTextureMatrixDirty() { textureMatrixStale_ = true; }
  bool AreMatricesStale() const { return matricesStale_; }
  bool IsTextureMatrixStale() const { return textureMatrixStale_; }

  // Send the stack tops to the programs when they changed since last time.
  void ApplyMatrices();
  void ApplyTextureMatrix();

  // The program of a primitive mode under the line draw mode; null for
  // modes and line draw modes that draw nothing.
  ShaderProgram* SelectProgram(int32_t primitiveMode) const;
  void PrepareFaceProgram();
  void PrepareLineProgram();
  void PrepareSaawProgram();
  void PrepareProgram(ShaderProgram* program);
  // After a draw with the wide-line program: blending and depth writes as
  // they were before it.
  void FinishProgram(ShaderProgram* program);

  // The cache's helper for one program family, made and built when the
  // cache has none or one of another family, with the current normal and
  // colour as the constants of what the cache lacks.
  FaceVertexAttribHelper* PrepareFaceAttributes(VertexCache& cache);
  LineVertexAttribHelper* PrepareLineAttributes(VertexCache& cache);
  SaawVertexAttribHelper* PrepareSaawAttributes(VertexCache& cache);
  // Draws with the given program, or with the one the mode selects when
  // none is given. Wide lines are drawn whole, from their expansion.
  void DrawVertexCache(VertexCache* cache, int32_t first, int32_t count, int32_t primitiveMode,
                       ShaderProgram* program);

  // The plane is taken under the current model-view top.
  void SetClipPlane(int32_t index, const double* plane);
  void EnableClipPlane(int32_t index, bool enabled);
  bool IsClipPlaneEnabled(int32_t index) const;
  void SetFogEnabled(bool enabled);
  void SetFogColor(const utils::CColor& color);
  void SetFogRange(double nearDistance, double farDistance);
  bool IsFogEnabled() const;
  utils::CColor GetFogColor() const;
  void GetFogRange(double& nearDistance, double& farDistance) const;
  void SetLightAmbient(const utils::CColor& color);
  void SetLightDiffuse(const utils::CColor& color);
  void SetSceneAmbient(const utils::CColor& color);
  utils::CColor GetLightAmbient() const;
  utils::CColor GetLightDiffuse() const;
  utils::CColor GetSceneAmbient() const;
  void SetLightDirection(double x, double y, double z);
  geometry::CUnitVector3d GetLightDirection() const;
  void SetLightEnabled(bool enabled);
  bool IsLightEnabled() const;
  void SetLightingEnabled(bool enabled);
  bool IsLightingEnabled() const;
  void SetTextureModulate(bool modulate);
  bool IsTextureModulate() const;

  void SetCurrentColor(const utils::CColor& color) { currentColor_ = color; }
  const utils::CColor& GetCurrentColor() const { return currentColor_; }
  void SetCurrentNormal(float x, float y, float z);
  const float* GetCurrentNormal() const { return currentNormal_; }
  void SetLineDrawMode(int32_t mode) { lineDrawMode_ = mode; }
  int32_t GetLineDrawMode() const { return lineDrawMode_; }

 private:
  GLStateCache& StateCache() const;
  // Program current, matrices sent, alpha test copied: the start shared by
  // the three preparations.
  template <class Program>
  GLStateCache& StartPreparation(Program& program);
  template <class F>
  void ForEachProgram(F&& f);
  template <class Program>
  static bool BuildOnFirstUse(Program& program);

  IGLContext& context_;
  std::unique_ptr<FaceShaderProgram> face_;
  std::unique_ptr<LineShaderProgram> line_;
  std::unique_ptr<SaawShaderProgram> saaw_;
  bool matricesStale_ = true;
  bool textureMatrixStale_ = true;
  geometry::CMatrixStack modelView_;
  geometry::CMatrixStack projection_;
  geometry::CMatrixStack texture_;
  float currentNormal_[3] = {0, 1, 0};
  utils::CColor currentColor_{255, 255, 255, 255};
  int32_t lineDrawMode_ = 1;
  bool savedBlendEnabled_ = false;
  bool savedDepthMask_ = true;
};

}  // namespace mirova::gl
