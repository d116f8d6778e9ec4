/*
 * Copies drawing state from a helper into the uniforms of a caller's program. Each loader first
 * runs LoadTransformAndFog, which sets the matrices and fog and hands back the projection, then
 * adds what its own program needs. Only the wide-line loader goes on to use that projection, to
 * derive the near distance.
 */
#include "common/gl/load_program_state.h"

#include <GL/glew.h>

#include "common/gl/face_shader_program.h"
#include "common/gl/line_shader_program.h"
#include "common/gl/saaw_shader_program.h"
#include "common/utils/gl/drawing_helper.h"

namespace mirova::gl {

namespace {

void LoadProgramStateSetColor(Uniform4f& uniform, const utils::CColor& color) {
  float rgba[4];
  uniform.Set(color.ToFloat4(rgba));
}

// Matrices and fog, which all three programs share; returns the projection.
void LoadTransformAndFog(const IDrawingHelper& helper, TransformClipFogShader& program, double projection[16]) {
  double modelView[16];
  helper.GetMatrix(GL_MODELVIEW, modelView);
  helper.GetMatrix(GL_PROJECTION, projection);
  program.SetMatrix(GL_MODELVIEW, modelView);
  program.SetMatrix(GL_PROJECTION, projection);
  const bool fog = helper.IsFogEnabled();
  program.FogEnabled().Set(fog ? 1 : 0);
  // The flag is written before this return, so fog left on by an earlier load is switched off;
  // colour and range are not updated in that case.
  if (!fog) return;
  LoadProgramStateSetColor(program.FogColor(), helper.GetFogColor());
  double nearDistance = 0, farDistance = 0;
  helper.GetFogRange(&nearDistance, &farDistance);
  program.FogNear().Set(static_cast<float>(nearDistance));
  program.FogFar().Set(static_cast<float>(farDistance));
}

}  // namespace

double NearDistanceOfProjection(const double projection[16]) {
  // Solves for the depth that maps to -1. Element 15 is 1 in a usual orthographic matrix and 0 in
  // a perspective one. With near 1 and far 3, the orthographic terms are -1 and -2, giving (-2 +
  // 1) / -1 = 1; the perspective terms are -2 and -3, giving -3 / (-2 - 1) = 1.
  if (projection[15] != 0) return (projection[14] + 1) / projection[10];
  return projection[14] / (projection[10] - 1);
}

void LoadFaceProgramState(const IDrawingHelper& helper, FaceShaderProgram& program) {
  double projection[16];
  LoadTransformAndFog(helper, program, projection);
  program.lightingEnabled.Set(helper.IsLightingEnabled() ? 1 : 0);
  program.lightEnabled.Set(0, helper.IsLightEnabled() ? 1 : 0);
  LoadProgramStateSetColor(program.lightAmbient, helper.GetLightAmbient());
  LoadProgramStateSetColor(program.lightDiffuse, helper.GetLightDiffuse());
  LoadProgramStateSetColor(program.sceneAmbient, helper.GetSceneAmbient());
  const geometry::CUnitVector3d direction = helper.GetLightDirection();
  program.lightDirection.Set(static_cast<float>(direction.x), static_cast<float>(direction.y),
                             static_cast<float>(direction.z));
}

void LoadLineProgramState(const IDrawingHelper& helper, LineShaderProgram& program) {
  double projection[16];
  // The alpha test uniforms are not touched, so they remain the caller's to set.
  LoadTransformAndFog(helper, program, projection);
}

void LoadSaawProgramState(const IDrawingHelper& helper, SaawShaderProgram& program) {
  double projection[16];
  LoadTransformAndFog(helper, program, projection);
  program.zNear.Set(static_cast<float>(NearDistanceOfProjection(projection)));
}

}  // namespace mirova::gl
