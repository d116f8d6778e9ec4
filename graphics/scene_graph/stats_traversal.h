// Counts what the scene graph holds (or what a walk from the root meets,
// with instances followed into their definitions) for the statistics report.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/scene_graph/base_traversal.h"

namespace vellomar::graphics {

class StatsTraversal : public BaseTraversal {
 public:
  explicit StatsTraversal(bool followInstances = false) : followInstances_(followInstances) {}

  void Visit(BaseNode* node) override;
  void Reset();
  void SetFollowInstances(bool follow) { followInstances_ = follow; }
  // Three lines: edges, faces, components; averages are integer quotients
  // (0 without arrays).
  std::string GetReport() const;

  int32_t faces = 0;
  int32_t triangles = 0;
  int32_t faceArrays = 0;
  int32_t faceMin = 0;
  int32_t faceMax = 0;
  int32_t edges = 0;
  int32_t edgeArrays = 0;
  int32_t edgeMin = 0;
  int32_t edgeMax = 0;
  int32_t components = 0;
  int32_t instances = 0;
  int32_t leafComponents = 0;
  int32_t nodes = 0;

 private:
  bool followInstances_;
};

}  // namespace vellomar::graphics
