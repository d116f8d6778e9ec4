/*
 * Draws line and face-side geometry by two paths that read the same packet fields. Through the
 * drawing helper, a packet saves the state it changes and puts it back with guards when it
 * returns. Through a shader program, it chooses its way by the program's type, and face sides then
 * write the state cache and uniforms without restoring them, so whatever draws next must set its
 * own. On both paths a packet without geometry draws nothing, and so does one handed a program of
 * a type it does not know.
 */
#include "graphics/classic/geometry_render_packet.h"

#include <array>
#include <typeinfo>

#include "common/utils/scope_exit.h"
#include "common/geometry/matrix4x4.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/thin_line_shader_program.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "graphics/classic/matrix_state_saver.h"
#include "graphics/shadows/polygon_offset_kinds.h"

namespace vellomar::graphics {

namespace geometrypacketdetail {

constexpr uint32_t kTextureMatrixMode = 5890;
constexpr uint32_t kCullBack = 1029;
constexpr int kPlainLineDrawMode = 2;
constexpr uint32_t kFillPolygons = 6914;

// A static inside the function exists from the first call, however early a packet is built. It is
// returned by reference because SetDefaultLineColor writes through it.
mirova::utils::CColor& DefaultLineColor() {
  static mirova::utils::CColor color(0, 0, 0, 255);
  return color;
}

// All bits set lets every pixel through. The array is static, so packets may keep a bare pointer
// to it.
const std::array<uint8_t, 128>& NoStipple() {
  static const std::array<uint8_t, 128> mask = [] {
    std::array<uint8_t, 128> bits{};
    bits.fill(0xFF);
    return bits;
  }();
  return mask;
}

// GL_ALWAYS passes every fragment, but the programs' alpha test discards on
// any function it does not know: it goes to them as 0, no test at all.
uint32_t ProgramAlphaFunc(uint32_t func) { return func == 519 ? 0 : func; }

// Texture coordinates in model units repeat once per texture size, with t
// running down the image.
mirova::geometry::CMatrix4x4 TextureScaling(double width, double height) {
  // A texture 4 units wide and 2 high scales by 0.25 and -0.5, taking the point (4, 2) to (1, -1).
  // Neither size may be zero.
  return mirova::geometry::CMatrix4x4::Scaling(1.0 / width, -1.0 / height, 1.0);
}

}  // namespace geometrypacketdetail

GeometryRenderPacket::~GeometryRenderPacket() {
  if (ownsGeometry) delete geometry;
}

// Takes ownership: the destructor will delete the cache. Passing the cache already owned keeps it
// alive instead of leaving a dangling pointer, and a borrowed one is replaced without being
// deleted.
void GeometryRenderPacket::SetGeometry(mirova::gl::VertexCache* cache) {
  if (ownsGeometry && geometry != cache) delete geometry;
  geometry = cache;
  ownsGeometry = true;
}

mirova::utils::CColor GetDefaultLineColor() { return geometrypacketdetail::DefaultLineColor(); }
void SetDefaultLineColor(mirova::utils::CColor color) { geometrypacketdetail::DefaultLineColor() = color; }

const uint8_t* GetNoPolygonStipple() { return geometrypacketdetail::NoStipple().data(); }

// The default is read once, here, so a later SetDefaultLineColor reaches just the packets built
// after it.
LinesRenderPacket::LinesRenderPacket() : color(GetDefaultLineColor()) {}

void LinesRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  if (geometry == nullptr) return;
  const double savedWidthScale = helper.GetLineWidthScale();
  // The packet's width replaces the helper's scale, whereas stippleFactorScale below multiplies
  // the factor already there: 2 with a scale of 1.5 becomes 3.
  helper.SetLineWidthScale(width);
  mirova::utils::ScopeExit restoreWidth([&] { helper.SetLineWidthScale(savedWidthScale); });
  const mirova::gl::LineStipplePattern savedStipple = helper.GetLineStipple();
  helper.SetLineStipple(stipple);
  mirova::utils::ScopeExit restoreStipple([&] { helper.SetLineStipple(savedStipple); });
  const double savedFactor = helper.GetLineStippleFactor();
  helper.SetLineStippleFactor(savedFactor * stippleFactorScale);
  mirova::utils::ScopeExit restoreFactor([&] { helper.SetLineStippleFactor(savedFactor); });
  const mirova::utils::CColor savedColor = helper.GetColor();
  helper.Color(color);
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  if (plainLines) {
    const int savedMode = helper.GetLineDrawMode();
    helper.SetLineDrawMode(geometrypacketdetail::kPlainLineDrawMode);
    // This guard ends with the block, so the draw call must stand inside it to get the plain mode.
    mirova::utils::ScopeExit restoreMode([&] { helper.SetLineDrawMode(savedMode); });
    helper.DrawVertexCache(geometry);
  } else {
    helper.DrawVertexCache(geometry);
  }
}

void LinesRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  if (geometry == nullptr) return;
  if (auto* thin = dynamic_cast<mirova::gl::ThinLineShaderProgram*>(&program)) {
    // Width and stipple do not reach the thin program; colour is the one style it is given.
    mirova::gl::DrawThinLines(cache, *thin, *geometry, color);
    return;
  }
  auto* saaw = dynamic_cast<mirova::gl::SaawShaderProgram*>(&program);
  if (saaw == nullptr) return;
  mirova::gl::DrawSaawLines(cache, *saaw, *geometry, color, width, cache.GetLineWidth(), stipple,
                            cache.GetLineStippleFactor() * stippleFactorScale);
}

bool LinesRenderPacket::CanDrawThin() const {
  // What the wide program draws without a stipple texture.
  const bool solid =
      stipple == mirova::gl::LineStipplePattern(mirova::gl::LineStipplePattern::kSolid) || !stipple.IsValid();
  // The exact type is compared, so a derived packet, which may draw in its own way, never
  // qualifies. The width plays no part in the answer.
  return solid && typeid(*this) == typeid(LinesRenderPacket);
}

FaceSideRenderPacket::FaceSideRenderPacket() : polygonStipple(GetNoPolygonStipple()) {}

void FaceSideRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  if (geometry == nullptr) return;
  const bool savedLighting = helper.IsLightingEnabled();
  helper.SetLightingEnabled(lightingEnabled);
  mirova::utils::ScopeExit restoreLighting([&] { helper.SetLightingEnabled(savedLighting); });
  const uint32_t savedCull = helper.GetCullFace();
  helper.SetCullFace(cullFace);
  mirova::utils::ScopeExit restoreCull([&] { helper.SetCullFace(savedCull); });
  const uint32_t savedFront = helper.GetFrontFace();
  helper.SetFrontFace(frontFace);
  mirova::utils::ScopeExit restoreFront([&] { helper.SetFrontFace(savedFront); });
  const unsigned char* savedStipple = helper.GetPolygonStipple();
  helper.SetPolygonStipple(polygonStipple);
  mirova::utils::ScopeExit restoreStipple([&] { helper.SetPolygonStipple(savedStipple); });
  uint32_t savedAlphaFunc = 0;
  float savedAlphaRef = 0.0f;
  helper.GetAlphaFunc(&savedAlphaFunc, &savedAlphaRef);
  mirova::utils::ScopeExit restoreAlpha([&] { helper.SetAlphaFunc(savedAlphaFunc, savedAlphaRef); });
  const bool savedDepthMask = helper.GetDepthMask();
  helper.SetDepthMask(depthMask);
  mirova::utils::ScopeExit restoreDepthMask([&] { helper.SetDepthMask(savedDepthMask); });
  const bool savedOffsetFill = helper.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f;
  float savedUnits = 0.0f;
  helper.GetPolygonOffset(&savedFactor, &savedUnits);
  mirova::utils::ScopeExit restoreOffset([&] {
    helper.SetPolygonOffsetFillEnabled(savedOffsetFill);
    helper.SetPolygonOffset(savedFactor, savedUnits);
  });
  float factor = 0.0f;
  float units = 0.0f;
  GetPolygonOffsetForKind(polygonOffsetKind, factor, units);
  helper.SetPolygonOffsetFillEnabled(true);
  helper.SetPolygonOffset(factor, units);
  helper.SetAlphaFunc(geometrypacketdetail::ProgramAlphaFunc(alphaFunc), alphaRef);
  const mirova::utils::CColor savedColor = helper.GetColor();
  mirova::utils::ScopeExit restoreColor([&] { helper.Color(savedColor); });
  const bool savedTexturing = helper.IsTexturingEnabled();
  // Texturing goes back to its saved setting, but the binding goes to 0 and not to the earlier
  // texture, so later textured drawing must bind its own.
  mirova::utils::ScopeExit restoreTexturing([&] {
    helper.SetTexturingEnabled(savedTexturing);
    helper.BindTexture(0);
  });
  // Declared outside the block so that a pushed texture matrix lasts until the geometry is drawn.
  TextureMatrixStateSaver textureMatrix(&helper);
  if (texture != 0) {
    helper.SetTexturingEnabled(true);
    helper.BindTexture(texture);
    textureMatrix.Push();
    helper.MultMatrix(geometrypacketdetail::kTextureMatrixMode,
                      geometrypacketdetail::TextureScaling(textureWidth, textureHeight));
  }
  helper.Color(color);
  if (!SendsNothing()) helper.DrawVertexCache(geometry);
}

// The culledWhole flag counts only while back faces are culled; under any other cullFace value the
// triangles are sent whatever it says.
bool FaceSideRenderPacket::SendsNothing() const {
  return culledWhole && cullFace == geometrypacketdetail::kCullBack;
}

void FaceSideRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  if (geometry == nullptr) return;
  auto* face = dynamic_cast<mirova::gl::FaceShaderProgram*>(&program);
  if (face == nullptr) return;
  mirova::gl::FaceVertexAttribHelper* attributes = geometry->GetHelperOfFamily<mirova::gl::FaceVertexAttribHelper>();
  cache.SetCullFace(cullFace);
  cache.SetFrontFace(frontFace);
  cache.SetPolygonStipple(polygonStipple);
  cache.SetDepthMask(depthMask);
  float factor = 0.0f;
  float units = 0.0f;
  GetPolygonOffsetForKind(polygonOffsetKind, factor, units);
  // Only the amounts are set. Unlike Draw, this path leaves the offset's enable flag alone, so it
  // must already be on for them to count.
  cache.SetPolygonOffset(factor, units);
  face->lightingEnabled.Set(lightingEnabled ? 1 : 0);
  face->alphaFunc.Set(static_cast<int32_t>(geometrypacketdetail::ProgramAlphaFunc(alphaFunc)));
  face->alphaRefValue.Set(alphaRef);
  float rgba[4];
  attributes->color.SetConstant(color.ToFloat4(rgba));
  if (texture != 0) {
    face->textureMatrix.Set(geometrypacketdetail::TextureScaling(textureWidth, textureHeight).a);
    cache.SetTexturingEnabled(true);
  } else {
    cache.SetTexturingEnabled(false);
  }
  cache.SetTexture0(texture);
  // Read back from the cache, so it has to follow the texture and texturing calls above.
  face->texture0Enabled.Set(cache.GetTexture0() != 0 && cache.IsTexturingEnabled() ? 1 : 0);
  face->texture0AlphaOnly.Set(0);
  cache.BindPolygonStipple(*face);
  cache.Apply();
  face->UploadUniforms();
  // Returning here and not earlier means a packet that sends no triangles still leaves the cache
  // and uniforms as one that draws would.
  if (SendsNothing()) return;
  float modelViewProjection[16];
  face->ModelViewProjection().Get(modelViewProjection);
  int32_t viewport[4];
  cache.GetViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  // Outlined or dotted triangles light pixels off their centres: all are sent.
  const bool filled = cache.GetPolygonMode() == geometrypacketdetail::kFillPolygons;
  // Passing null in place of the matrix turns the sifting off.
  if (!face->IsFlatColor()) {
    attributes->DrawSifted(filled ? modelViewProjection : nullptr, viewport);
    return;
  }
  // DrawFlat returns false when it has not drawn the geometry, and DrawAll then sends every
  // triangle.
  if (!attributes->DrawFlat(filled ? modelViewProjection : nullptr, viewport)) attributes->DrawAll();
}

}  // namespace vellomar::graphics
