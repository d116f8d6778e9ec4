// Sorts a component's faces into face groups and prepares their triangles
// for both sides.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "graphics/scene_graph/node_builder.h"
#include "graphics/scene_graph/triangle_facing.h"

class CComponent;
class CFace;

namespace vellomar::graphics {

class FaceGroup;
class GroupsNode;

class FaceBuilder : public KeyedBuilder<FaceProperty, const CFace*> {
 public:
  using KeyedBuilder::KeyedBuilder;

  // Skips a face without loops.
  void Add(CFace* face);
  // The key Add files the face under; nothing for a face it skips.
  static std::optional<FaceProperty> Accept(CFace* face);
  static FaceProperty KeyOf(const CFace* face);
  // One group per key (image face groups in an image definition), filled.
  // With `beside`, the triangles are cut on two cores at once where the
  // process may use two, into the records one thread would write: another
  // core starts cutting while this thread runs `alongside`, and this thread
  // joins in once that has ended; the other core runs `afterCutting` once
  // no face is left for it to cut. Every block the groups hold is still
  // taken here, on this thread's heap.
  void BuildGroups(GroupsNode& container, const std::function<void()>& alongside = {}, bool beside = false,
                   const std::function<void()>& afterCutting = {});

  // Both caches, named after the definition (when the component is one) and
  // the side's material, with the triangles of the group's faces; with each
  // side's texture coordinates when asked for, or when a material of the
  // group's own has a texture image.
  static void FillGroup(FaceGroup& group, const CComponent* component, bool textureCoordinates);

 private:
  // FillGroup's three steps: the names and the room for every corner (the
  // answer: whether the records hold texture coordinates), the triangles
  // written into that room and the bound of their facing (work for the
  // core that cuts, which reads the records while they are fresh), and
  // that facing set with the back's deferral.
  static bool BeginFill(FaceGroup& group, const CComponent* component, bool textureCoordinates);
  static TriangleFacing CutTriangles(FaceGroup& group, bool textured);
  // The groups' triangles cut by a task and this thread at once, each face
  // by one of them, and their facings: both take runs of faces in order (this
  // thread once `alongside` has ended), and the runs are written into the
  // caches in that order, a core's run straight into them when all before it
  // are in as it starts, else through a piece of its own that waits for them.
  // The task then runs `afterCutting`.
  static std::vector<TriangleFacing> CutTrianglesBeside(const std::vector<FaceGroup*>& groups,
                                                        const std::vector<bool>& textured,
                                                        const std::function<void()>& alongside,
                                                        const std::function<void()>& afterCutting);
  static void EndFill(FaceGroup& group, bool textured, const TriangleFacing& facing);
};

}  // namespace vellomar::graphics
