// The immediate-mode, fixed-function-style drawing interface of the
// renderers: viewport, colours, lights, fog, clip planes, depth, blending,
// stencil, stipples, textures, matrix stacks, Begin/End primitives, vertex
// caches and read-back, in OpenGL's vocabulary. Lower layers draw and own
// textures only through it; the OpenGL layer implements it. GL enumerations
// keep their OpenGL values (as uint32_t, without a GL header here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/color.h"
#include "common/utils/gl/line_stipple_pattern.h"

namespace mirova::geometry {
class CMatrix4x4;
}
namespace mirova::imageutils {
class ImageRep;
}

namespace mirova::gl {

class IGLContext;
class VertexCache;

// Primitive modes of Begin, with OpenGL's values.
inline constexpr int32_t kLines = 1;
inline constexpr int32_t kLineLoop = 2;
inline constexpr int32_t kLineStrip = 3;
inline constexpr int32_t kTriangles = 4;
inline constexpr int32_t kTriangleFan = 6;
// Alpha test comparison of SetAlphaFunc, with OpenGL's value.
inline constexpr int32_t kAlphaGreater = 0x0204;

// Colours by value; matrices column-major (row r, column c at 4c + r); a
// texture handle is the GL name, negated for an alpha-only texture.
class IDrawingHelper {
 public:
  IDrawingHelper() = default;
  IDrawingHelper(const IDrawingHelper&) = delete;
  IDrawingHelper& operator=(const IDrawingHelper&) = delete;
  // Clears the current helper when it is this one.
  virtual ~IDrawingHelper();

  virtual const char* GetTypeName() const = 0;
  // Its GL resources go; it is not drawn with afterwards.
  virtual void ReleaseResources() = 0;
  virtual uint32_t GetError() = 0;
  virtual void SetViewport(int x, int y, int width, int height) = 0;
  virtual void GetViewport(int* x, int* y, int* width, int* height) const = 0;
  virtual void GetMaxViewportDims(int* width, int* height) const = 0;
  virtual utils::CColor GetLightAmbient() const = 0;
  virtual void SetLightAmbient(utils::CColor color) = 0;
  virtual utils::CColor GetLightDiffuse() const = 0;
  virtual void SetLightDiffuse(utils::CColor color) = 0;
  virtual geometry::CUnitVector3d GetLightDirection() const = 0;
  // Fixed in eye space under the current model-view, as fixed-function lights are.
  virtual void SetLightDirection(const geometry::CVector3d& direction) = 0;
  virtual utils::CColor GetSceneAmbient() const = 0;
  virtual void SetSceneAmbient(utils::CColor color) = 0;
  virtual bool IsLightingEnabled() const = 0;
  virtual void SetLightingEnabled(bool enabled) = 0;
  virtual bool IsLightEnabled() const = 0;
  virtual void SetLightEnabled(bool enabled) = 0;
  virtual utils::CColor GetMaterialAmbient() const = 0;
  virtual void SetMaterialAmbient(utils::CColor color) = 0;
  virtual utils::CColor GetMaterialDiffuse() const = 0;
  virtual void SetMaterialDiffuse(utils::CColor color) = 0;
  virtual uint32_t GetDrawBuffer() const = 0;
  virtual void SetDrawBuffer(uint32_t buffer) = 0;
  virtual bool IsXORMode() const = 0;
  virtual void SetXORMode(bool on) = 0;
  virtual double GetLineWidthScale() const = 0;
  virtual void SetLineWidthScale(double scale) = 0;
  virtual double GetLineWidth() const = 0;
  virtual void SetLineWidth(double width) = 0;
  virtual double GetLineStippleFactor() const = 0;
  virtual void SetLineStippleFactor(double factor) = 0;
  virtual double GetPolygonStippleScale() const = 0;
  virtual void SetPolygonStippleScale(double scale) = 0;
  virtual void Clear(uint32_t mask) = 0;
  virtual void Finish() = 0;
  virtual utils::CColor GetClearColor() const = 0;
  virtual void SetClearColor(utils::CColor color) = 0;
  virtual int GetClearStencil() const = 0;
  virtual void SetClearStencil(int value) = 0;
  virtual bool IsDepthTestEnabled() const = 0;
  virtual void SetDepthTestEnabled(bool enabled) = 0;
  virtual bool GetDepthMask() const = 0;
  virtual void SetDepthMask(bool mask) = 0;
  virtual uint32_t GetDepthFunc() const = 0;
  virtual void SetDepthFunc(uint32_t func) = 0;
  virtual const unsigned char* GetPolygonStipple() const = 0;
  // A 32 by 32 mask of 128 bytes, or null for none.
  virtual void SetPolygonStipple(const unsigned char* mask) = 0;
  virtual LineStipplePattern GetLineStipple() const = 0;
  virtual void SetLineStipple(LineStipplePattern pattern) = 0;
  virtual void GetAlphaFunc(uint32_t* func, float* reference) const = 0;
  // Function 0 turns the alpha test off.
  virtual void SetAlphaFunc(uint32_t func, float reference) = 0;
  virtual bool IsBlendEnabled() const = 0;
  virtual void SetBlendEnabled(bool enabled) = 0;
  virtual void GetBlendFunc(uint32_t* source, uint32_t* destination) const = 0;
  virtual void SetBlendFunc(uint32_t source, uint32_t destination) = 0;
  virtual void GetBlendFuncSeparate(uint32_t* sourceRGB, uint32_t* destinationRGB, uint32_t* sourceAlpha,
                                    uint32_t* destinationAlpha) const = 0;
  virtual void SetBlendFuncSeparate(uint32_t sourceRGB, uint32_t destinationRGB, uint32_t sourceAlpha,
                                    uint32_t destinationAlpha) = 0;
  virtual void GetColorMask(bool* red, bool* green, bool* blue, bool* alpha) const = 0;
  virtual void SetColorMask(bool red, bool green, bool blue, bool alpha) = 0;
  virtual utils::CColor GetColor() const = 0;
  virtual void Color(utils::CColor color) = 0;
  virtual void SetNormal(const geometry::CVector3d& normal) = 0;
  virtual void SetNormal(double x, double y, double z) = 0;
  virtual void SetPointSize(double size) = 0;
  virtual double GetPointSize() const = 0;
  virtual bool IsTexturingEnabled() const = 0;
  virtual void SetTexturingEnabled(bool enabled) = 0;
  virtual int GetTexture() const = 0;
  // Binds the texture named by the absolute value; a negative name (a
  // one-channel texture) is sampled as alpha only, so it draws in the
  // current colour.
  virtual void BindTexture(int handle) = 0;
  // A texture of the image's pixels; its name, negative for one-channel images.
  virtual int CreateTexture(const imageutils::ImageRep* pixels, bool mipmaps, bool linearFiltering,
                            bool repeatWrap) = 0;
  // Deletes the texture named by the absolute value of the handle.
  virtual void DeleteTexture(int handle) = 0;
  // Replace (on) or modulate (off) as the texture environment.
  virtual bool IsTextureReplaceMode() const = 0;
  virtual void SetTextureReplaceMode(bool on) = 0;
  // Texture coordinates s and t generated from the vertex position by the planes.
  virtual void EnableTexGen(const double sPlane[4], const double tPlane[4]) = 0;
  virtual void DisableTexGen() = 0;
  virtual int GetMaxTextureSize() const = 0;
  virtual int GetMaxRenderbufferSize() const = 0;
  virtual void Begin(uint32_t mode) = 0;
  virtual void End() = 0;
  virtual void Vertex(int x, int y) = 0;
  virtual void Vertex(double x, double y) = 0;
  virtual void Vertex(double x, double y, double z) = 0;
  virtual void Vertex(const geometry::CPoint3d& point) = 0;
  virtual void Normal(const geometry::CVector3d& normal) = 0;
  virtual void Normal(double x, double y, double z) = 0;
  virtual void TexCoord(const double st[2]) = 0;
  virtual void TexCoord(double s, double t, double q) = 0;
  virtual void TexCoord(double s, double t) = 0;
  virtual void TexCoord(double s) = 0;
  // Matrix modes GL_MODELVIEW, GL_PROJECTION and GL_TEXTURE; any other
  // value means the model-view stack.
  virtual void GetMatrix(uint32_t mode, double out[16]) const = 0;
  virtual void LoadMatrix(uint32_t mode, const double matrix[16]) = 0;
  virtual void LoadIdentity(uint32_t mode) = 0;
  virtual void PushMatrix(uint32_t mode) = 0;
  virtual void PopMatrix(uint32_t mode) = 0;
  virtual size_t GetMatrixStackDepth(uint32_t mode) const = 0;
  virtual void MultMatrix(uint32_t mode, const geometry::CMatrix4x4& matrix) = 0;
  virtual void Scale(uint32_t mode, double x, double y, double z) = 0;
  virtual void Translate(uint32_t mode, double x, double y, double z) = 0;
  // These two replace the top rather than multiply it.
  virtual void SetOrtho(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                        double farDistance) = 0;
  virtual void SetFrustum(uint32_t mode, double left, double right, double bottom, double top, double nearDistance,
                          double farDistance) = 0;
  virtual bool IsPolygonOffsetFillEnabled() const = 0;
  virtual void SetPolygonOffsetFillEnabled(bool enabled) = 0;
  virtual void GetPolygonOffset(float* factor, float* units) const = 0;
  virtual void SetPolygonOffset(float factor, float units) = 0;
  virtual uint32_t GetPolygonMode() const = 0;
  virtual void SetPolygonMode(uint32_t mode) = 0;
  // 0 when culling is off.
  virtual uint32_t GetCullFace() const = 0;
  virtual void SetCullFace(uint32_t face) = 0;
  virtual bool IsStencilTestEnabled() const = 0;
  virtual void SetStencilTestEnabled(bool enabled) = 0;
  // Triples are (stencil fail, depth pass, depth fail) both ways, so that
  // what a getter gives can go back to either setter.
  virtual void GetStencilOp(uint32_t* stencilFail, uint32_t* depthPass, uint32_t* depthFail) const = 0;
  virtual void SetStencilOp(uint32_t stencilFail, uint32_t depthPass, uint32_t depthFail) = 0;
  virtual void GetStencilOpSeparate(uint32_t face, uint32_t* stencilFail, uint32_t* depthPass,
                                    uint32_t* depthFail) const = 0;
  virtual void SetStencilOpSeparate(uint32_t face, uint32_t stencilFail, uint32_t depthPass, uint32_t depthFail) = 0;
  virtual void GetStencilFunc(uint32_t* func, int* reference, uint32_t* mask) const = 0;
  virtual void SetStencilFunc(uint32_t func, int reference, uint32_t mask) = 0;
  virtual uint32_t GetStencilMask() const = 0;
  virtual void SetStencilMask(uint32_t mask) = 0;
  virtual uint32_t GetFrontFace() const = 0;
  virtual void SetFrontFace(uint32_t face) = 0;
  virtual bool IsFogEnabled() const = 0;
  virtual void SetFogEnabled(bool enabled) = 0;
  virtual utils::CColor GetFogColor() const = 0;
  virtual void SetFogColor(utils::CColor color) = 0;
  virtual void GetFogRange(double* nearDistance, double* farDistance) const = 0;
  virtual void SetFogRange(double nearDistance, double farDistance) = 0;
  virtual void ReadPixels(uint32_t buffer, int x, int y, int width, int height, uint32_t format, uint32_t type,
                          void* pixels) = 0;
  virtual void SetAuxiliaryColor(utils::CColor color) = 0;
  virtual int GetPackAlignment() const = 0;
  virtual void SetPackAlignment(int alignment) = 0;
  virtual int GetPackRowLength() const = 0;
  virtual void SetPackRowLength(int length) = 0;
  virtual bool GetPackSkipRows() const = 0;
  virtual void SetPackSkipRows(bool skip) = 0;
  virtual bool GetPackSkipPixels() const = 0;
  virtual void SetPackSkipPixels(bool skip) = 0;
  // 1 wide lines while the process-wide wide-line switch is on (plain
  // otherwise), 2 plain lines, 3 wide lines.
  virtual int GetLineDrawMode() const = 0;
  virtual void SetLineDrawMode(int mode) = 0;
  virtual void DrawVertexCache(VertexCache* cache, int first, int count) = 0;
  virtual void DrawVertexCache(VertexCache* cache) = 0;
  virtual bool IsClipPlaneEnabled(int index) const = 0;
  virtual void SetClipPlaneEnabled(int index, bool enabled) = 0;
  // The plane as it was given.
  virtual void GetClipPlane(int index, double out[4]) const = 0;
  // Fixed in eye space under the current model-view.
  virtual void SetClipPlane(int index, const double plane[4]) = 0;
  virtual bool IsMultisampleEnabled() const = 0;
  virtual void SetMultisampleEnabled(bool enabled) = 0;
  virtual IGLContext* GetGLContext() const = 0;
};

// The process-wide current helper; null when none is set.
IDrawingHelper* GetDrawingHelper();
// Returns the previous helper.
IDrawingHelper* SetDrawingHelper(IDrawingHelper* helper);
// Deletes the texture through the current helper; false when there is none.
bool ReleaseTexture(int handle);

}  // namespace mirova::gl
