/*
 * Draws a section plane's outline, corner symbols, label and face from one shared display data
 * object. Each packet can draw through a drawing helper or through a shader program; either way it
 * switches its clip plane off, enters the plane's frame and undoes its state changes through scope
 * objects. Symbols sit at up to four corners of the face: FacingAxis picks a side from the view,
 * Placement builds the frame at a corner, and FacingRotation turns the label and the diameter
 * upright. All three must work with the same axis within one draw, or the turn would belong to
 * another frame.
 */
#include "graphics/classic/section_plane_packets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "common/utils/scope_exit.h"
#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix4x4.h"
#include "common/geometry/unit_vector3d.h"
#include "common/gl/face_shader_program.h"
#include "common/gl/gl_state_cache.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/saaw_shader_program.h"
#include "common/gl/transform_clip_fog_shader.h"
#include "common/gl/texture_utils.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/gl/drawing_helper.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/image/image_rep.h"
#include "graphics/classic/placed_transform.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "graphics/scene_graph/section_plane_display_data.h"

namespace vellomar::graphics {

namespace sectionplanepacketsdetail {

using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;

constexpr uint32_t kTextureMatrix = 5890;
constexpr uint32_t kGreater = 516;
const CVector3d kUp(0, 0, 1);

double DotOf(const CVector3d& a, const CVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
CVector3d Of(const CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

// The frame with origin o, z along the unit vector z and the arbitrary x and y.
CTransform FrameAbout(const CPoint3d& origin, const CVector3d& z) {
  // The x and y axes follow from z alone. Placement and FacingRotation both build their frames
  // here from the same axis, which is why a turn worked out in one fits the other.
  CUnitVector3d x;
  CUnitVector3d y;
  CUnitVector3d::GetArbitraryAxes(CUnitVector3d(z.x, z.y, z.z), x, y);
  return CTransform(Of(x), Of(y), z, origin);
}

using ::vellomar::graphics::PushedTransform;

// Draws the cache at the four symbol placements, turned by F when given.
void DrawAtPlacements(mirova::gl::IDrawingHelper& helper, const SectionPlaneDisplayData& data,
                      const CVector3d& view, mirova::gl::VertexCache& cache, const CTransform* facing) {
  const CVector3d axis = SectionPlaneSymbols::FacingAxis(view);
  // A face with fewer than four vertices gets fewer symbols, and an empty one gets none; without
  // the limit, Placement would read past the vertex data.
  const int corners = static_cast<int>(std::min<size_t>(4, data.face.GetVertexCount()));
  for (int i = 0; i < corners; ++i) {
    const CTransform placement = SectionPlaneSymbols::Placement(data.face, i, axis, data.symbolRadius);
    // The product applies the turn first, inside the symbol's own frame, and the placement after
    // it. Each pushed transform ends with its loop pass, so the placements do not pile up on one
    // another.
    const PushedTransform pushed(helper, facing != nullptr ? placement * *facing : placement);
    helper.DrawVertexCache(&cache);
  }
}

using ::vellomar::graphics::ProgramTransform;

// The wide-line program anti-aliased for the packet's draw, as it was after.
class AntiAliasedLines {
 public:
  // Holds a reference, so the program must outlive this object. Copying is deleted because a
  // second destructor would write the saved value again, possibly after someone else had changed
  // it.
  explicit AntiAliasedLines(mirova::gl::SaawShaderProgram& program) : program_(program) {
    saved_ = program_.antiAliased.Get();
    program_.antiAliased.Set(1);
  }
  ~AntiAliasedLines() { program_.antiAliased.Set(saved_); }
  AntiAliasedLines(const AntiAliasedLines&) = delete;
  AntiAliasedLines& operator=(const AntiAliasedLines&) = delete;

 private:
  mirova::gl::SaawShaderProgram& program_;
  int32_t saved_ = 0;
};

// Draws the line cache at the four symbol placements through the wide-line
// program, turned by F when given.
void DrawLinesAtPlacements(mirova::gl::GLStateCache& cache, mirova::gl::SaawShaderProgram& program,
                           const SectionPlaneDisplayData& data, const CVector3d& view, mirova::gl::VertexCache& lines,
                           const CTransform* facing, const mirova::utils::CColor& color, double width) {
  const CVector3d axis = SectionPlaneSymbols::FacingAxis(view);
  const int corners = static_cast<int>(std::min<size_t>(4, data.face.GetVertexCount()));
  for (int i = 0; i < corners; ++i) {
    const CTransform placement = SectionPlaneSymbols::Placement(data.face, i, axis, data.symbolRadius);
    // As in DrawAtPlacements, the turn comes before the placement, but here the transform is set
    // on the program. It has to be in place before the lines are drawn and ends with the loop
    // pass.
    const ProgramTransform placed(program, facing != nullptr ? placement * *facing : placement);
    // The full 16-bit pattern keeps symbol lines solid, including those of a ghosted plane.
    mirova::gl::DrawSaawLines(cache, program, lines, color, width, cache.GetLineWidth(),
                              mirova::gl::LineStipplePattern(0xFFFF), cache.GetLineStippleFactor());
  }
}

// The diameter every symbol shows, in plane units.
void FillDiameter(mirova::gl::VertexCache& diameter, double radius) {
  // The line runs along the symbol's local x axis through its centre: radius 2 gives (-2, 0, 0) to
  // (2, 0, 0). FacingRotation later decides which way that axis lies on screen.
  diameter.Init(0, mirova::gl::kLines, false);
  diameter.AddPosition(static_cast<float>(-radius), 0.0f, 0.0f);
  diameter.AddPosition(static_cast<float>(radius), 0.0f, 0.0f);
}

// The label's texture, made on the current context at first use and kept in
// the display data, which deletes it; negated for an alpha-only image, as the
// drawing helper and the state cache take such textures. 0 without a label.
int LabelTexture(SectionPlaneDisplayData* data) {
  // A result of 0 tells the callers to skip the label. Any other result means that data and its
  // image exist and that the height is positive, which FillLabelQuad relies on when it divides by
  // it.
  if (data == nullptr || data->labelImage == nullptr || !data->labelImage->IsValid() ||
      data->labelImage->GetHeight() <= 0)
    return 0;
  // Made here rather than through a drawing helper: the program path has
  // none, and a helper's negated name would reach the display data's delete.
  if (data->labelTexture == 0)
    data->labelTexture = mirova::gl::CreateTextureFromImage(data->labelImage.get(), false, true, false);
  const auto name = static_cast<int>(data->labelTexture);
  // Only the returned value is negated, and the stored name stays positive. A one-byte image with
  // texture 7 is returned as -7, and the program path reads the format back from that sign.
  return data->labelImage->GetBytesPerPixel() == 1 ? -name : name;
}

// The label quad standing on the symbol's diameter, texture upright.
void FillLabelQuad(mirova::gl::VertexCache& quad, const SectionPlaneDisplayData& data) {
  double width = 0, height = 0;
  SectionPlaneSymbols::LabelSize(data.symbolRadius,
                                 double(data.labelImage->GetWidth()) / data.labelImage->GetHeight(), width, height);
  quad.Init(mirova::gl::kVertexCacheTextureCoordinates, mirova::gl::kTriangleFan, false);
  // The corners serve as texture coordinates and, scaled, as positions. Subtracting 0.5 centres
  // the quad on the diameter, while y starts at 0 so that the label rests on it: width 4 and
  // height 2 give x from -2 to 2 and y from 0 to 2.
  const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& c : corners) {
    quad.AddTextureCoordinate(c, 2);
    quad.AddPosition(static_cast<float>((c[0] - 0.5) * width), static_cast<float>(c[1] * height), 0.0f);
  }
}

}  // namespace sectionplanepacketsdetail

namespace SectionPlaneSymbols {

// Picks whichever of the plane's four axis directions, x or y with either sign, faces the viewer
// most directly; the z part of the view is ignored. A view of (0.8, 0.3, -0.5) is mainly along x,
// so the result is (-1, 0, 0), against the view. On a tie, y wins: looking straight down the
// normal, (0, 0, -1), gives (0, -1, 0), so the result is never a zero vector.
mirova::geometry::CVector3d FacingAxis(const mirova::geometry::CVector3d& view) {
  const bool alongX = std::abs(view.x) > std::abs(view.y);
  const double component = alongX ? view.x : view.y;
  const double sign = component >= 0 ? -1.0 : 1.0;
  return alongX ? mirova::geometry::CVector3d(sign, 0, 0) : mirova::geometry::CVector3d(0, sign, 0);
}

// Gives a turn about the symbol's local z axis, in quarter steps, that brings its y axis as near
// as possible to the camera's up direction. Snapping to quarters keeps the label aligned with the
// frame from FrameAbout. The axis must be the one passed to Placement.
mirova::geometry::CTransform FacingRotation(const mirova::geometry::CVector3d& up,
                                            const mirova::geometry::CVector3d& axis) {
  using sectionplanepacketsdetail::DotOf;
  using sectionplanepacketsdetail::kUp;
  const mirova::geometry::CTransform frame = sectionplanepacketsdetail::FrameAbout({0, 0, 0}, axis);
  // Up is expressed in the symbol's frame before it is compared, because the turn is applied
  // inside that frame.
  const mirova::geometry::CVector3d local = frame.Inverse().TransformVector(up);
  // The axis is a unit vector along x or y, so s and t are perpendicular unit vectors in the local
  // xy plane. With their opposites they are the four candidates for the new y axis.
  const mirova::geometry::CVector3d s = kUp.Cross(axis);
  const mirova::geometry::CVector3d t = kUp.Cross(s);
  // With axis (0, -1, 0), s is (1, 0, 0) and t is (0, 1, 0). A local up of (0.2, -0.9, 0.1) scores
  // 0.2 against s and -0.9 against t, so t is taken and then flipped to (0, -1, 0), which makes a
  // half turn. If both scores are 0, t is still taken, so the result stays a proper rotation.
  mirova::geometry::CVector3d y = std::abs(DotOf(s, local)) > std::abs(DotOf(t, local)) ? s : t;
  if (DotOf(y, local) <= 0) y = -y;
  // Taking x as y cross z keeps the frame right-handed; the opposite order would mirror the label.
  return mirova::geometry::CTransform(y.Cross(kUp), y, kUp, mirova::geometry::CPoint3d(0, 0, 0));
}

// Gives the frame of the symbol at one corner: z along the axis, origin one radius to the side of
// the corner, away from the middle of the face. The corner must be below the face's vertex count,
// which the callers ensure.
mirova::geometry::CTransform Placement(const mirova::gl::VertexCache& face, int corner,
                                       const mirova::geometry::CVector3d& axis, double radius) {
  using sectionplanepacketsdetail::DotOf;
  // The stride and the position offset count floats here, since they index the float array
  // directly.
  const float* v = &face.GetData()[static_cast<size_t>(corner) * face.GetStride() +
                                   static_cast<size_t>(face.GetPositionOffset())];
  const mirova::geometry::CVector3d c(v[0], v[1], v[2]);
  const mirova::geometry::CPoint3d centre = face.GetBounds().GetCenter();
  const mirova::geometry::CVector3d m(centre.x, centre.y, centre.z);
  mirova::geometry::CVector3d n = sectionplanepacketsdetail::kUp.Cross(axis) * radius;
  // The sideways step is reversed when it points towards the centre. For a face from (0, 0) to
  // (10, 6), axis (0, -1, 0) and radius 2, the step is (2, 0, 0). Corner (0, 0) scores 0 against
  // 10 for the centre, so the step flips and the origin is (-2, 0, 0); corner (10, 0) scores 20,
  // and its origin is (12, 0, 0).
  if (DotOf(n, c) < DotOf(n, m)) n = -n;
  return sectionplanepacketsdetail::FrameAbout(mirova::geometry::CPoint3d(c.x + n.x, c.y + n.y, c.z + n.z), axis);
}

void LabelSize(double radius, double aspect, double& width, double& height) {
  // At the widest ratio the label's upper corners just reach the symbol's radius. For radius 10
  // and aspect 2, the height is 7.07 and the width 14.14, so a corner at (7.07, 7.07) is 10 from
  // the centre. A wider image is squeezed to ratio 2, and a narrower one keeps its shape.
  height = radius / std::sqrt(2.0);
  width = std::min(aspect, 2.0) * height;
}

}  // namespace SectionPlaneSymbols

void SectionPlaneLinesRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  if (data == nullptr) return;
  const ClipPlaneDisabler off(&helper, clipIndex);
  const sectionplanepacketsdetail::PushedTransform frame(helper, data->planeFrame);
  const mirova::utils::CColor savedColor = helper.GetColor();
  const mirova::gl::LineStipplePattern savedStipple = helper.GetLineStipple();
  const double savedWidth = helper.GetLineWidthScale();
  // Declared after the clip and frame guards, so it runs first on leaving: the helper's settings
  // go back before the transform and the clip plane do.
  const mirova::utils::ScopeExit restore([&] {
    helper.SetLineWidthScale(savedWidth);
    helper.SetLineStipple(savedStipple);
    helper.Color(savedColor);
  });
  helper.Color(color);
  // The pattern 0x3333 alternates two bits on with two off. It applies to the outline of a ghosted
  // plane only; the pattern is made solid again before the symbols are drawn.
  if (ghosted) helper.SetLineStipple(mirova::gl::LineStipplePattern(0x3333));
  helper.SetLineWidthScale(2.0);
  helper.DrawVertexCache(&data->outline);
  if (ghosted) helper.SetLineStipple(mirova::gl::LineStipplePattern(0xFFFF));
  sectionplanepacketsdetail::DrawAtPlacements(helper, *data, view, data->symbolLines, nullptr);
}

void SectionPlaneLinesRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache,
                                                    mirova::gl::ShaderProgram& program) {
  auto* saaw = dynamic_cast<mirova::gl::SaawShaderProgram*>(&program);
  // Any program other than the wide-line one draws nothing.
  if (data == nullptr || saaw == nullptr) return;
  const ClipPlaneDisabler off(saaw, clipIndex);
  const sectionplanepacketsdetail::ProgramTransform frame(*saaw, data->planeFrame);
  const sectionplanepacketsdetail::AntiAliasedLines smooth(*saaw);
  // Colour, width and pattern go in as arguments here, so unlike the helper path there are no such
  // settings to put back.
  mirova::gl::DrawSaawLines(cache, *saaw, data->outline, color, 2.0, cache.GetLineWidth(),
                            mirova::gl::LineStipplePattern(ghosted ? 0x3333 : 0xFFFF), cache.GetLineStippleFactor());
  sectionplanepacketsdetail::DrawLinesAtPlacements(cache, *saaw, *data, view, data->symbolLines, nullptr, color, 2.0);
}

void SectionPlaneSymbolFillRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  // Only an active plane has its symbols filled; for an inactive one the lines packet still draws
  // them as outlines.
  if (data == nullptr || !active) return;
  const ClipPlaneDisabler off(&helper, clipIndex);
  const sectionplanepacketsdetail::PushedTransform frame(helper, data->planeFrame);
  const mirova::utils::CColor savedColor = helper.GetColor();
  const bool savedFill = helper.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  helper.GetPolygonOffset(&savedFactor, &savedUnits);
  const mirova::utils::ScopeExit restore([&] {
    helper.SetPolygonOffset(savedFactor, savedUnits);
    helper.SetPolygonOffsetFillEnabled(savedFill);
    helper.Color(savedColor);
  });
  helper.Color(color);
  helper.SetPolygonOffsetFillEnabled(true);
  // A positive offset pushes the fill slightly back in depth, so that the lines lying in the same
  // plane are not broken up by it.
  helper.SetPolygonOffset(1.0f, 1.0f);
  sectionplanepacketsdetail::DrawAtPlacements(helper, *data, view, data->symbolFill, nullptr);
}

void SectionPlaneSymbolFillRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache,
                                                         mirova::gl::ShaderProgram& program) {
  auto* face = dynamic_cast<mirova::gl::FaceShaderProgram*>(&program);
  if (data == nullptr || !active || face == nullptr || data->symbolFill.GetVertexCount() == 0) return;
  mirova::gl::FaceVertexAttribHelper* attributes =
      data->symbolFill.GetHelperOfFamily<mirova::gl::FaceVertexAttribHelper>();
  // Checked before any state is touched, so leaving here needs no clean-up.
  if (attributes == nullptr) return;
  const ClipPlaneDisabler off(face, clipIndex);
  const sectionplanepacketsdetail::ProgramTransform frame(*face, data->planeFrame);
  const bool savedFill = cache.IsPolygonOffsetFillEnabled();
  float savedFactor = 0.0f, savedUnits = 0.0f;
  cache.GetPolygonOffset(savedFactor, savedUnits);
  const int32_t savedLighting = face->lightingEnabled.Get();
  const int32_t savedTexture = face->texture0Enabled.Get();
  const mirova::utils::ScopeExit restore([&] {
    face->texture0Enabled.Set(savedTexture);
    face->lightingEnabled.Set(savedLighting);
    cache.SetPolygonOffset(savedFactor, savedUnits);
    cache.SetPolygonOffsetFillEnabled(savedFill);
  });
  cache.SetPolygonOffsetFillEnabled(true);
  cache.SetPolygonOffset(1.0f, 1.0f);
  // The fill shows the packet's plain colour, so the lighting and texturing left by earlier draws
  // are turned off.
  face->lightingEnabled.Set(0);
  face->texture0Enabled.Set(0);
  float rgba[4];
  attributes->color.SetConstant(color.ToFloat4(rgba));
  const mirova::geometry::CVector3d axis = SectionPlaneSymbols::FacingAxis(view);
  const int corners = static_cast<int>(std::min<size_t>(4, data->face.GetVertexCount()));
  for (int i = 0; i < corners; ++i) {
    // The order matters: the placement must be on the program before the uniforms are uploaded,
    // and both must precede the draw. Doing this once before the loop would put all the symbols in
    // one place.
    const sectionplanepacketsdetail::ProgramTransform placed(
        *face, SectionPlaneSymbols::Placement(data->face, i, axis, data->symbolRadius));
    cache.Apply();
    face->UploadUniforms();
    attributes->DrawAll();
  }
}

void SectionPlaneSymbolLineRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  if (data == nullptr) return;
  const ClipPlaneDisabler off(&helper, clipIndex);
  const sectionplanepacketsdetail::PushedTransform frame(helper, data->planeFrame);
  // The diameter is built anew for each draw and lives on the stack, so it has to stay in scope
  // until the last placement is drawn.
  mirova::gl::VertexCache diameter;
  sectionplanepacketsdetail::FillDiameter(diameter, data->symbolRadius);
  const mirova::utils::CColor savedColor = helper.GetColor();
  const mirova::utils::ScopeExit restore([&] { helper.Color(savedColor); });
  helper.Color(color);
  // The label packet uses the same turn from the same view and up, which is what keeps the label
  // resting on this line.
  const mirova::geometry::CTransform facing =
      SectionPlaneSymbols::FacingRotation(up, SectionPlaneSymbols::FacingAxis(view));
  sectionplanepacketsdetail::DrawAtPlacements(helper, *data, view, diameter, &facing);
}

void SectionPlaneSymbolLineRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache,
                                                         mirova::gl::ShaderProgram& program) {
  auto* saaw = dynamic_cast<mirova::gl::SaawShaderProgram*>(&program);
  if (data == nullptr || saaw == nullptr) return;
  const ClipPlaneDisabler off(saaw, clipIndex);
  const sectionplanepacketsdetail::ProgramTransform frame(*saaw, data->planeFrame);
  const sectionplanepacketsdetail::AntiAliasedLines smooth(*saaw);
  mirova::gl::VertexCache diameter;
  sectionplanepacketsdetail::FillDiameter(diameter, data->symbolRadius);
  // The width passed below is the inverse of the frame's line width, so the two cancel: a line
  // width of 2 gives 0.5. The lower bound of 1e-6 keeps a line width of 0 from causing a division
  // by zero.
  const mirova::geometry::CTransform facing =
      SectionPlaneSymbols::FacingRotation(up, SectionPlaneSymbols::FacingAxis(view));
  // Width 1 means one pixel, whatever the frame's line width.
  sectionplanepacketsdetail::DrawLinesAtPlacements(cache, *saaw, *data, view, diameter, &facing, color,
                                                   1.0 / std::max(cache.GetLineWidth(), 1e-6));
}

void SectionPlaneSymbolTextRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  // Comes first because it also covers null data and unusable images; the lines below dereference
  // data without another check.
  const int texture = sectionplanepacketsdetail::LabelTexture(data);
  if (texture == 0) return;
  const ClipPlaneDisabler off(&helper, clipIndex);
  const sectionplanepacketsdetail::PushedTransform frame(helper, data->planeFrame);
  mirova::gl::VertexCache quad;
  sectionplanepacketsdetail::FillLabelQuad(quad, *data);
  const mirova::utils::CColor savedColor = helper.GetColor();
  const bool savedTexturing = helper.IsTexturingEnabled();
  const bool savedReplaced = helper.IsTextureReplaceMode();
  uint32_t savedAlphaFunc = 0;
  float savedAlphaRef = 0.0f;
  helper.GetAlphaFunc(&savedAlphaFunc, &savedAlphaRef);
  const bool savedBlend = helper.IsBlendEnabled();
  uint32_t savedSource = 0, savedDestination = 0;
  helper.GetBlendFunc(&savedSource, &savedDestination);
  const mirova::utils::ScopeExit restore([&] {
    helper.SetBlendFunc(savedSource, savedDestination);
    helper.SetBlendEnabled(savedBlend);
    helper.SetAlphaFunc(savedAlphaFunc, savedAlphaRef);
    helper.SetTextureReplaceMode(savedReplaced);
    // Texture 0 is bound on the way out, rather than the texture that was bound before, so the
    // label's texture does not stay attached.
    helper.BindTexture(0);
    helper.SetTexturingEnabled(savedTexturing);
    helper.Color(savedColor);
  });
  helper.Color(color);
  helper.SetTexturingEnabled(true);
  helper.BindTexture(texture);
  helper.SetTextureReplaceMode(true);
  // Fragments with zero alpha are dropped altogether, so the empty parts of the label leave no
  // depth behind; blending takes care of the partly covered edges.
  helper.SetAlphaFunc(sectionplanepacketsdetail::kGreater, 0.0f);
  helper.SetBlendEnabled(true);
  const mirova::geometry::CTransform facing =
      SectionPlaneSymbols::FacingRotation(up, SectionPlaneSymbols::FacingAxis(view));
  sectionplanepacketsdetail::DrawAtPlacements(helper, *data, view, quad, &facing);
}

void SectionPlaneSymbolTextRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache,
                                                         mirova::gl::ShaderProgram& program) {
  auto* face = dynamic_cast<mirova::gl::FaceShaderProgram*>(&program);
  if (face == nullptr) return;
  const int texture = sectionplanepacketsdetail::LabelTexture(data);
  if (texture == 0) return;
  mirova::gl::VertexCache quad;
  sectionplanepacketsdetail::FillLabelQuad(quad, *data);
  mirova::gl::FaceVertexAttribHelper* attributes = quad.GetHelperOfFamily<mirova::gl::FaceVertexAttribHelper>();
  const ClipPlaneDisabler off(face, clipIndex);
  const sectionplanepacketsdetail::ProgramTransform frame(*face, data->planeFrame);
  const bool savedTexturing = cache.IsTexturingEnabled();
  const int32_t savedTexture = cache.GetTexture0();
  const bool savedBlend = cache.IsBlendEnabled();
  float savedTextureMatrix[16] = {};
  // The matrix is saved because the label needs an identity one: its coordinates already run from
  // 0 to 1, and a transform left by another draw would shift or scale the image.
  face->GetMatrix(sectionplanepacketsdetail::kTextureMatrix, savedTextureMatrix);
  const int32_t savedLighting = face->lightingEnabled.Get();
  const int32_t savedTextureEnabled = face->texture0Enabled.Get();
  const int32_t savedAlphaOnly = face->texture0AlphaOnly.Get();
  const int32_t savedEnvMode = face->textureEnvMode.Get();
  const int32_t savedAlphaFunc = face->alphaFunc.Get();
  const float savedAlphaRef = face->alphaRefValue.Get();
  // Puts the program and cache values back in the reverse of the order in which they were saved,
  // before the frame and the clip plane are restored.
  const mirova::utils::ScopeExit restore([&] {
    face->alphaRefValue.Set(savedAlphaRef);
    face->alphaFunc.Set(savedAlphaFunc);
    face->textureEnvMode.Set(savedEnvMode);
    face->texture0AlphaOnly.Set(savedAlphaOnly);
    face->texture0Enabled.Set(savedTextureEnabled);
    face->lightingEnabled.Set(savedLighting);
    face->SetMatrix(sectionplanepacketsdetail::kTextureMatrix, savedTextureMatrix);
    cache.SetBlendEnabled(savedBlend);
    cache.SetTexture0(savedTexture);
    cache.SetTexturingEnabled(savedTexturing);
  });
  cache.SetTexturingEnabled(true);
  cache.SetTexture0(texture);
  cache.SetBlendEnabled(true);
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  face->SetMatrix(sectionplanepacketsdetail::kTextureMatrix, identity);
  // The quad has no normals: its colour is the packet's, unlit.
  face->lightingEnabled.Set(0);
  face->texture0Enabled.Set(1);
  // The sign from LabelTexture carries the image format: -7 marks an alpha-only texture and sets
  // 1, while 7 sets 0.
  face->texture0AlphaOnly.Set(texture < 0 ? 1 : 0);
  // The texture's colour replaces the vertex colour.
  face->textureEnvMode.Set(0);
  face->alphaFunc.Set(static_cast<int32_t>(sectionplanepacketsdetail::kGreater));
  face->alphaRefValue.Set(0.0f);
  float rgba[4];
  attributes->color.SetConstant(color.ToFloat4(rgba));
  const mirova::geometry::CVector3d axis = SectionPlaneSymbols::FacingAxis(view);
  const mirova::geometry::CTransform facing = SectionPlaneSymbols::FacingRotation(up, axis);
  const int corners = static_cast<int>(std::min<size_t>(4, data->face.GetVertexCount()));
  for (int i = 0; i < corners; ++i) {
    // Unlike the fill's loop, this one multiplies in the upright turn. The uniforms are uploaded
    // on every pass because each placement changes the transform.
    const sectionplanepacketsdetail::ProgramTransform placed(
        *face, SectionPlaneSymbols::Placement(data->face, i, axis, data->symbolRadius) * facing);
    cache.Apply();
    face->UploadUniforms();
    attributes->DrawAll();
  }
}

void SectionPlaneFaceRenderPacket::Draw(mirova::gl::IDrawingHelper& helper) {
  if (data == nullptr) return;
  const ClipPlaneDisabler off(&helper, clipIndex);
  // The face's vertices are in plane coordinates, so the frame has to be in place before the base
  // class draws them.
  const sectionplanepacketsdetail::PushedTransform frame(helper, data->planeFrame);
  FaceSideRenderPacket::Draw(helper);
}

void SectionPlaneFaceRenderPacket::DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) {
  auto* shader = dynamic_cast<mirova::gl::TransformClipFogShader*>(&program);
  // Without a suitable program or data the face is skipped entirely, because there would be
  // nothing to carry the plane's frame.
  if (data == nullptr || shader == nullptr) return;
  const sectionplanepacketsdetail::ProgramTransform frame(*shader, data->planeFrame);
  const ClipPlaneDisabler off(shader, clipIndex);
  // A peel finds each layer by its depth: a face that writes none is taken
  // for lying behind everything and never shows.
  const bool savedDepthMask = depthMask;
  // The mask is changed on the packet itself and put back however the draw ends, so a later draw
  // of the same packet starts from the value its creator set.
  const mirova::utils::ScopeExit restore([&] { depthMask = savedDepthMask; });
  if (depthPeeled) depthMask = true;
  FaceSideRenderPacket::DrawWithProgram(cache, program);
}

}  // namespace vellomar::graphics
