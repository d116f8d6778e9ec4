// The edges of a copy, one for each pair of vertices, made on first asking.
#pragma once

#include <functional>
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
  using Key = std::pair<CVertex*, CVertex*>;
  // By identity, first vertex first: std::less gives pointers a total order.
  struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
      if (a.first != b.first) return std::less<CVertex*>()(a.first, b.first);
      return std::less<CVertex*>()(a.second, b.second);
    }
  };
  std::map<Key, CEdge*, KeyLess> edges_;
};
