// The edges of a copy, one for each pair of vertices, made on first asking.
#pragma once

#include <map>
#include <utility>

class CEdge;
class CVertex;

class EdgeByVertexPairMap {
 public:
  // The edge between the two, either way round; a new edge from the vertex
  // with the smaller runtime id (the first given on equal ids) to the other
  // when there is none yet. The edges are not owned.
  CEdge* FindOrCreate(CVertex* a, CVertex* b);

 private:
  std::map<std::pair<CVertex*, CVertex*>, CEdge*> edges_;
};
