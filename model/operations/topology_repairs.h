// Small repairs of a component's topology: spikes in a face's outer loop,
// the faces common to a list of edges, geometry shared with other
// components, and faces turned against their neighbours.
#pragma once

#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

class CComponent;
class CEdge;
class CEntitySet;
class CFace;
class CVertex;

// Removes every place where the outer loop runs out along a line and
// straight back, splitting the longer edge where the two differ in length.
// Answers whether the loop keeps more than two uses; false without an outer
// loop.
bool RemoveLoopSpikes(CFace* face, CComponent* component);

// The faces bounded by every one of the edges, in the first edge's ring
// order; answers their number. With count below 1 `out` is left alone.
int CollectFacesCommonToEdges(int count, CEdge* const* edges, std::vector<CFace*>& out);

// Gives the component its own vertices and edges where its faces run along
// edges of other components or its edges meet theirs; the faces' uses move
// onto the new edges. Answers whether anything was separated.
bool SeparateSharedGeometry(CComponent* component);
// Some edge at the vertex belongs to another component.
bool VertexHasForeignEdge(CVertex* vertex, CComponent* component);
// The active model's root and each of its definitions, under one undo
// operation when there is an undo manager; false without an active model.
bool SeparateSharedGeometryOfAll(int kind, const mirova::utils::mirova_ustring& name);

// Turns faces of the set over so that neighbours across edges of exactly two
// uses agree, patch by connected patch; each patch keeps the orientation of
// the first face taken from it.
void OrientFacesConsistently(const CEntitySet& faces);
void OrientFacesOfComponent(CComponent* component);
