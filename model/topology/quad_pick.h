// The pick of a flat quadrilateral (the screen-facing quad of a text label)
// as if it were a face of the element it stands for: what a view's pick
// helper answers for IPickHelper::PickQuad.
#pragma once

namespace mirova::geometry {
class CPoint3d;
}
class CEntity;
class IPickHelper;

// Select-all tests the corners as the helper's section planes leave the
// quad's edges and answers 1; the other modes pick a temporary face on the
// corners and answer its pick result, with every hit recorded on the
// element. Uses process-wide vertices and edges: one thread at a time.
int PickQuadAsFace(IPickHelper* helper, CEntity* element, const mirova::geometry::CPoint3d corners[4]);
