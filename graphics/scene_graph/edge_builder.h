// Sorts a component's edges into edge groups and prepares their lines.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "graphics/scene_graph/node_builder.h"

class CEdge;

namespace vellomar::graphics {

class EdgeGroup;
class GroupsNode;

class EdgeBuilder : public KeyedBuilder<EdgeProperty, const CEdge*> {
 public:
  using KeyedBuilder::KeyedBuilder;

  // Skips an edge without both vertices; the edge works out whether it is a
  // profile again when next asked.
  void Add(CEdge* edge);
  // The key Add files the edge under, with the edge readied for its group
  // as Add readies it; nothing for an edge it skips.
  static std::optional<EdgeProperty> Accept(CEdge* edge);
  static EdgeProperty KeyOf(const CEdge* edge);
  // One group per key (image edge groups in an image definition), filled,
  // then added to the container in order: two steps, so that the groups can
  // be made while another core is at other work and announced in their
  // place among the component's containers.
  std::vector<std::unique_ptr<EdgeGroup>> MakeGroups();
  static void AddGroups(std::vector<std::unique_ptr<EdgeGroup>>& groups, GroupsNode& container);

  // The group's lines: each edge's start, then end, in item order.
  static void FillGroup(EdgeGroup& group);

  // Works out, for every edge of the groups, the face normals its profile
  // test needs, as the test itself would when first asked. The edges are
  // handed out in runs, so that threads that call WorkOut at once share
  // them: each returns when none is left to hand out.
  class ProfileRuns {
   public:
    explicit ProfileRuns(const std::vector<std::unique_ptr<EdgeGroup>>& groups);
    void WorkOut();

   private:
    std::vector<std::span<const CEdge* const>> runs_;
    std::atomic<size_t> taken_{0};
  };
};

}  // namespace vellomar::graphics
