// Loading a drawing helper's matrices, lighting and fog into a caller's own
// instance of the face, line or wide-line program, so that geometry drawn
// with it matches what the helper draws. The drawing helper itself knows
// nothing of the programs.
#pragma once

namespace mirova::gl {

class FaceShaderProgram;
class IDrawingHelper;
class LineShaderProgram;
class SaawShaderProgram;

// Matrices, lighting and fog.
void LoadFaceProgramState(const IDrawingHelper& helper, FaceShaderProgram& program);
// Matrices and fog.
void LoadLineProgramState(const IDrawingHelper& helper, LineShaderProgram& program);
// Matrices, fog and the near-plane distance of the projection.
void LoadSaawProgramState(const IDrawingHelper& helper, SaawShaderProgram& program);

// The distance of the near plane of a column-major projection, orthographic
// or perspective.
double NearDistanceOfProjection(const double projection[16]);

}  // namespace mirova::gl
