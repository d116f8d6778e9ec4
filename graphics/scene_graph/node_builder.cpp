// The grouping keys, the per-kind builders' filing and group making, and the
// component builder's walk.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/matrix3x3.h"
#include "common/geometry/transform.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"
#include "graphics/scene_graph/component_builder.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/edge_builder.h"
#include "graphics/scene_graph/face_builder.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/node_registry.h"
#include "graphics/scene_graph/polyline_builder.h"
#include "graphics/scene_graph/section_cut.h"
#include "graphics/scene_graph/section_plane_builder.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/construction_line.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/construction_point.h"
#include "model/components/polyline3d.h"
#include "model/core/entity_type.h"
#include "model/core/ordered_set_iterator.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/section_plane.h"
#include "model/styles/text.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/face_texture_coords.h"

namespace vellomar::graphics {

namespace {

// -1, 0 or 1 by the entities' runtime numbers; null counts as 0.
int BuilderCompareEntity(const CEntity* a, const CEntity* b) {
  // Comparing numbers instead of addresses keeps the order of the groups independent of where
  // entities lie in memory. The unsigned values are compared, not subtracted, so a large
  // difference cannot wrap round: 7 against 12 gives -1, and null against 12 gives -1 as well.
  const uint32_t x = a != nullptr ? static_cast<uint32_t>(a->GetRuntimeId()) : 0;
  const uint32_t y = b != nullptr ? static_cast<uint32_t>(b->GetRuntimeId()) : 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// False sorts before true.
int BuilderCompareFlag(bool a, bool b) { return static_cast<int>(a) - static_cast<int>(b); }

// Layer, hidden, selected: the tail of the head every key shares.
int BuilderCompareTail(const BaseProperty& a, const BaseProperty& b) {
  // A result other than 0 settles the order and returns at once; the next field counts only
  // between equals.
  if (int c = BuilderCompareEntity(a.layer, b.layer)) return c;
  if (int c = BuilderCompareFlag(a.hidden, b.hidden)) return c;
  return BuilderCompareFlag(a.selected, b.selected);
}

int BuilderCompareHead(const BaseProperty& a, const BaseProperty& b) {
  // Faces skip this step and use the tail directly, because they carry a front and a back material
  // in place of the one compared here.
  if (int c = BuilderCompareEntity(a.material, b.material)) return c;
  return BuilderCompareTail(a, b);
}

bool BuilderIsImageDefinition(const CComponent* component) {
  // The type is checked before the cast, since a component need not be a definition.
  return component != nullptr && component->GetType() == EntityType::kComponentDefinition &&
         static_cast<const CComponentDefinition*>(component)->GetKind() == DefinitionKind::kImage;
}

// A side's texture is projective when the face's coordinates attribute holds
// a mapping for it whose matrix is not a plain 2D affine one.
bool BuilderIsProjective(const FaceTextureMapping& mapping) {
  // The matrix is looked at only for a mapping that is not empty.
  return !mapping.IsEmpty() && !mapping.GetMatrix().IsAffine2D();
}

bool ProfilesAsked(const NodeRegistry* registry) {
  // A missing registry, model or options object counts as silhouettes being off.
  const CVellomarModel* model = registry != nullptr ? registry->GetModel() : nullptr;
  const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
  return options != nullptr && options->GetDrawSilhouettes();
}

}  // namespace

// The face and edge builders reach this from several threads at once during the parallel filing,
// so it must go on doing nothing but reading the element.
BaseProperty MakeBaseProperty(const CDrawingElement* element) {
  BaseProperty property;
  property.material = element->GetMaterial();
  property.layer = element->HasNoLayer() ? nullptr : element->GetLayer();
  property.hidden = (element->GetDisplayFlags() & DisplayFlag::kHidden) != 0;
  property.selected = (element->GetDisplayFlags() & DisplayFlag::kSelected) != 0;
  return property;
}

// Two keys of which neither is less count as the same key. A field added to a property therefore
// needs a line in its comparison, or items that differ in that field alone can no longer be told
// apart.
bool PropertyLess::operator()(const ComponentInstanceProperty& a, const ComponentInstanceProperty& b) const {
  if (int c = BuilderCompareHead(a, b)) return c < 0;
  if (int c = BuilderCompareFlag(a.receivesShadows, b.receivesShadows)) return c < 0;
  if (int c = BuilderCompareFlag(a.locked, b.locked)) return c < 0;
  return BuilderCompareFlag(a.mirrored, b.mirrored) < 0;
}

bool PropertyLess::operator()(const FaceProperty& a, const FaceProperty& b) const {
  // The two materials come first, then whether each side's texture is projective, then the shared
  // tail. The inherited material field is left out, as FaceBuilder::KeyOf does not fill it.
  if (int c = BuilderCompareEntity(a.frontMaterial, b.frontMaterial)) return c < 0;
  if (int c = BuilderCompareEntity(a.backMaterial, b.backMaterial)) return c < 0;
  if (int c = BuilderCompareFlag(a.frontTextureProjective, b.frontTextureProjective)) return c < 0;
  if (int c = BuilderCompareFlag(a.backTextureProjective, b.backTextureProjective)) return c < 0;
  if (int c = BuilderCompareTail(a, b)) return c < 0;
  return BuilderCompareFlag(a.receivesShadows, b.receivesShadows) < 0;
}

bool PropertyLess::operator()(const EdgeProperty& a, const EdgeProperty& b) const {
  if (int c = BuilderCompareHead(a, b)) return c < 0;
  // Edges that are not soft come before soft ones with the same head.
  return BuilderCompareFlag(a.soft, b.soft) < 0;
}

bool PropertyLess::operator()(const PolylineProperty& a, const PolylineProperty& b) const {
  return BuilderCompareHead(a, b) < 0;
}

bool PropertyLess::operator()(const ConstructionLineProperty& a, const ConstructionLineProperty& b) const {
  if (int c = BuilderCompareHead(a, b)) return c < 0;
  // Descending: the larger pattern first.
  return b.stipple < a.stipple;
}

bool PropertyLess::operator()(const ConstructionPointProperty& a, const ConstructionPointProperty& b) const {
  if (int c = BuilderCompareHead(a, b)) return c < 0;
  // Descending: points with a second point first.
  return BuilderCompareFlag(b.hasSecondPoint, a.hasSecondPoint) < 0;
}

bool PropertyLess::operator()(const SectionPlaneProperty& a, const SectionPlaneProperty& b) const {
  if (int c = BuilderCompareHead(a, b)) return c < 0;
  // Among planes with the same head, the inactive ones come first.
  return BuilderCompareFlag(a.active, b.active) < 0;
}

// --- per-kind builders -----------------------------------------------------

EdgeProperty EdgeBuilder::KeyOf(const CEdge* edge) {
  EdgeProperty key;
  // Assigning through the base copies the shared head and leaves the edge's own field for the next
  // line. The key depends on the edge alone, which matters because FileStretches is handed this
  // function to work keys out anew.
  static_cast<BaseProperty&>(key) = MakeBaseProperty(edge);
  key.soft = (edge->GetDisplayFlags() & DisplayFlag::kSoft) != 0;
  return key;
}

std::optional<EdgeProperty> EdgeBuilder::Accept(CEdge* edge) {
  // An edge without both end vertices has no line to draw and is left out of the groups.
  if (edge == nullptr || edge->GetStartVertex() == nullptr || edge->GetEndVertex() == nullptr) return std::nullopt;
  // The one write made to an edge during filing. It must come before ProfileRuns::WorkOut, which
  // looks at the profile state to decide what to compute. In the parallel filing each record
  // belongs to one part, so two threads do not reset the same edge.
  edge->ResetProfileState();
  return KeyOf(edge);
}

void EdgeBuilder::Add(CEdge* edge) {
  // The way in for edges filed one at a time; the parallel filing calls Accept itself and notes
  // the key in a stretch.
  if (const std::optional<EdgeProperty> key = Accept(edge)) File(*key, edge);
}

EdgeBuilder::ProfileRuns::ProfileRuns(const std::vector<std::unique_ptr<EdgeGroup>>& groups) {
  // Long enough that taking one costs nothing beside its work, short enough
  // that a thread that comes late still finds a share.
  constexpr size_t kRunEdges = 4096;
  for (const std::unique_ptr<EdgeGroup>& group : groups) {
    // The runs are views into the group's own item list, not copies, so the groups must live on
    // with their items unchanged until the work on the runs is over.
    const std::span<const CEdge* const> edges(group->GetItems());
    // A group of 10000 edges gives runs of 4096, 4096 and 1808. No run crosses into another group,
    // and an empty group gives none.
    for (size_t at = 0; at < edges.size(); at += kRunEdges)
      runs_.push_back(edges.subspan(at, std::min(kRunEdges, edges.size() - at)));
  }
}

void EdgeBuilder::ProfileRuns::WorkOut() {
  // Each fetch_add hands out a different index, so two threads calling this at once never work on
  // the same run. A thread leaves when its index is past the end. Its return means that no run is
  // left to take; another thread may still be busy with its last one.
  for (size_t run = taken_.fetch_add(1); run < runs_.size(); run = taken_.fetch_add(1))
    for (const CEdge* edge : runs_[run])
      if (edge->GetProfileState() == CEdge::kProfileStateStale) const_cast<CEdge*>(edge)->ComputeProfileNormals();
}

std::vector<std::unique_ptr<EdgeGroup>> EdgeBuilder::MakeGroups() {
  const bool image = BuilderIsImageDefinition(component_);
  std::vector<std::unique_ptr<EdgeGroup>> groups;
  // The groups stay with the caller and no container is touched, which lets this work go on while
  // the faces are still being cut and the edge groups be announced later.
  for (auto& [key, edges] : groups_) {
    groups.emplace_back(image ? new ImageEdgeGroup(registry_) : new EdgeGroup(registry_));
    // Key and items go in before FillGroup, which is handed nothing but the group and so has to
    // find them there.
    groups.back()->GetProperty() = key;
    groups.back()->GetItems() = Fitted(edges);
    FillGroup(*groups.back());
  }
  return groups;
}

void EdgeBuilder::AddGroups(std::vector<std::unique_ptr<EdgeGroup>>& groups, GroupsNode& container) {
  // The release gives up ownership to the container. What stays in the list are null pointers,
  // which the clear below removes.
  for (std::unique_ptr<EdgeGroup>& group : groups) container.AddChild(group.release());
  groups.clear();
}

FaceProperty FaceBuilder::KeyOf(const CFace* face) {
  FaceProperty key;
  const BaseProperty head = MakeBaseProperty(face);
  // Copies the head field by field without its material, since the face's material is stored as
  // the front one.
  key.layer = head.layer;
  key.hidden = head.hidden;
  key.selected = head.selected;
  key.frontMaterial = face->GetMaterial();
  key.backMaterial = face->GetBackMaterial();
  // A face without the attribute keeps the defaults of the two projective flags.
  if (const CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(face)) {
    key.frontTextureProjective = BuilderIsProjective(coords->GetFrontMapping());
    key.backTextureProjective = BuilderIsProjective(coords->GetBackMapping());
  }
  key.receivesShadows = (face->GetDisplayFlags() & DisplayFlag::kReceivesShadows) != 0;
  return key;
}

std::optional<FaceProperty> FaceBuilder::Accept(CFace* face) {
  // A face with no loops has no outline to fill, so it gets no key and no place in a group.
  if (face == nullptr || face->GetLoopCount() == 0) return std::nullopt;
  return KeyOf(face);
}

void FaceBuilder::Add(CFace* face) {
  if (const std::optional<FaceProperty> key = Accept(face)) File(*key, face);
}

// Works in three passes: every group is made and begun, then the triangles are cut, then every
// group is finished and handed over. The two callbacks are passed on only when `beside` is true;
// otherwise they are ignored, and the caller must do that work itself.
void FaceBuilder::BuildGroups(GroupsNode& container, const std::function<void()>& alongside, bool beside,
                              const std::function<void()>& afterCutting) {
  const bool image = BuilderIsImageDefinition(component_);
  // An image's faces always show its picture.
  const bool textureCoordinates = image || registry_ == nullptr || registry_->FacesMayBeTextured();
  // With two cores cutting, the other core writes into room taken here
  // (through at most a run's piece of its own): the blocks come from this
  // thread's heap, where the ones the model's load let go are reused, and
  // not from a heap of the other thread's own that would add to the
  // process's peak.
  std::vector<std::unique_ptr<FaceGroup>> groups;
  // This list, `textured` and `facings` run parallel to `groups`: entry i of each belongs to group
  // i. The raw pointers stay good while `groups` grows, because growing moves the owning pointers
  // and not the groups themselves.
  std::vector<FaceGroup*> filled;
  // A vector<bool> packs its flags into shared words, so it is filled completely before a second
  // thread starts cutting.
  std::vector<bool> textured;
  for (auto& [key, faces] : groups_) {
    groups.emplace_back(image ? new ImageFaceGroup(registry_) : new FaceGroup(registry_));
    groups.back()->GetProperty() = key;
    groups.back()->GetItems() = Fitted(faces);
    filled.push_back(groups.back().get());
    // Beginning all groups before any cutting is what takes the room on this thread; the answer
    // says whether the group carries texture coordinates and is needed again by the cutting and by
    // EndFill.
    textured.push_back(BeginFill(*groups.back(), component_, textureCoordinates));
  }
  std::vector<TriangleFacing> facings;
  if (beside) {
    facings = CutTrianglesBeside(filled, textured, alongside, afterCutting);
  } else {
    for (size_t i = 0; i < groups.size(); ++i) facings.push_back(CutTriangles(*groups[i], textured[i]));
  }
  // The groups join the container in key order, whichever thread cut them, and not before all the
  // cutting is done.
  for (size_t i = 0; i < groups.size(); ++i) {
    EndFill(*groups[i], textured[i], facings[i]);
    container.AddChild(groups[i].release());
  }
}

void PolylineBuilder::Add(CPolyline3d* polyline) {
  if (polyline == nullptr) return;
  PolylineProperty key;
  // A polyline's key is the shared head alone, so polylines with equal material, layer, hidden and
  // selected state share a group.
  static_cast<BaseProperty&>(key) = MakeBaseProperty(polyline);
  File(key, polyline);
}

void PolylineBuilder::BuildGroups(GroupsNode& container) {
  for (auto& [key, polylines] : groups_) {
    auto group = std::make_unique<PolylineGroup>(registry_);
    group->GetProperty() = key;
    group->GetItems() = Fitted(polylines);
    FillGroup(*group);
    container.AddChild(group.release());
  }
}

bool ComponentInstanceBuilder::Add(CComponentInstance* instance) {
  // An instance without a definition has nothing to place. The false answer keeps Build from
  // listing it among the instances.
  if (instance == nullptr || instance->GetDefinition() == nullptr) return false;
  ComponentInstanceProperty key;
  static_cast<BaseProperty&>(key) = MakeBaseProperty(instance);
  const uint32_t flags = instance->GetDisplayFlags();
  key.receivesShadows = (flags & DisplayFlag::kReceivesShadows) != 0;
  key.locked = (flags & DisplayFlag::kLocked) != 0;
  // A mirroring transform reverses the winding of the faces it places, so mirrored instances are
  // kept apart from the others.
  key.mirrored = instance->GetTransform().IsMirrored();
  ComponentInstanceNode node(registry_, instance, key);
  // The registry is told before the node is moved into its group, because the local is left in a
  // moved-from state afterwards.
  if (registry_ != nullptr) registry_->NotifyNodeAdded(&node);
  File(key, std::move(node));
  return true;
}

void ComponentInstanceBuilder::BuildGroups(GroupsNode& container) {
  // Unlike the edge and polyline groups, these need no filling step: the nodes made in Add are all
  // they hold.
  for (auto& [key, nodes] : groups_) {
    auto group = std::make_unique<ComponentInstanceGroup>(registry_);
    group->GetProperty() = key;
    group->GetItems() = Fitted(nodes);
    container.AddChild(group.release());
  }
}

void ConstructionLineBuilder::Add(CConstructionLine* line) {
  if (line == nullptr) return;
  ConstructionLineProperty key;
  static_cast<BaseProperty&>(key) = MakeBaseProperty(line);
  // The pattern is part of the key, so a group holds lines of a single pattern.
  key.stipple = line->GetStipple();
  File(key, line);
}

void ConstructionLineBuilder::BuildGroups(GroupsNode& container) {
  for (auto& [key, lines] : groups_) {
    auto group = std::make_unique<ConstructionLineGroup>(registry_);
    group->GetProperty() = key;
    group->GetItems() = Fitted(lines);
    container.AddChild(group.release());
  }
}

void ConstructionPointBuilder::Add(CConstructionPoint* point) {
  if (point == nullptr) return;
  ConstructionPointProperty key;
  static_cast<BaseProperty&>(key) = MakeBaseProperty(point);
  // Points with and without a second position go to different groups even when the rest of their
  // keys agree.
  key.hasSecondPoint = point->HasFromPosition();
  File(key, point);
}

void ConstructionPointBuilder::BuildGroups(GroupsNode& container) {
  for (auto& [key, points] : groups_) {
    auto group = std::make_unique<ConstructionPointGroup>(registry_);
    group->GetProperty() = key;
    group->GetItems() = Fitted(points);
    container.AddChild(group.release());
  }
}

void SectionPlaneBuilder::Add(CSectionPlane* plane) {
  if (plane == nullptr) return;
  SectionPlaneProperty key;
  static_cast<BaseProperty&>(key) = MakeBaseProperty(plane);
  key.active = plane->IsActive();
  File(key, SectionPlaneNode(registry_, plane, key));
  // With several active planes, the one added last is kept for the cut.
  if (key.active) activePlane_ = plane;
}

void SectionPlaneBuilder::BuildGroups(SectionPlaneGroups& container) {
  for (auto& [key, nodes] : groups_) {
    auto group = std::make_unique<SectionPlaneGroup>(registry_);
    group->GetProperty() = key;
    group->GetItems() = Fitted(nodes);
    // The display data is built after the nodes have reached their place in the group, so the
    // address passed on is the one each node has there.
    for (SectionPlaneNode& node : group->GetItems()) BuildDisplayData(&node);
    container.AddChild(group.release());
  }
  // Without an active plane the container is given no cut. This is why the method takes the more
  // specific container type.
  if (activePlane_ != nullptr) container.SetCut(std::make_unique<SectionCut>(registry_, activePlane_));
}

void TextBuilder::Add(CText* text) {
  // An empty text would draw nothing and is not counted.
  if (text == nullptr || text->GetText().empty()) return;
  texts_.push_back(text);
  // Counted by hand, since texts go into a plain list and not through File; Build asks for the
  // count before making groups.
  ++count_;
}

void TextBuilder::BuildGroups(GroupsNode& container) {
  // Each text gets a group of its own, in the order of adding, even when two texts have equal
  // properties.
  for (const CText* text : texts_) {
    auto group = std::make_unique<TextGroup>(registry_);
    group->GetProperty() = MakeBaseProperty(text);
    group->GetItems().push_back(text);
    container.AddChild(group.release());
  }
}

// --- the component ---------------------------------------------------------

void ComponentBuilder::Build(ComponentNode& node) {
  // Runs in two stages: every entity is first filed with the builder for its kind, then the
  // builders make their groups and add them to the node's containers. A node without a component
  // is left as it is.
  component_ = node.GetComponent();
  if (component_ == nullptr) return;
  ComponentInstanceBuilder instances(registry_, component_);
  FaceBuilder faces(registry_, component_);
  EdgeBuilder edges(registry_, component_);
  PolylineBuilder polylines(registry_, component_);
  ConstructionLineBuilder lines(registry_, component_);
  ConstructionPointBuilder points(registry_, component_);
  SectionPlaneBuilder planes(registry_, component_);
  TextBuilder texts(registry_, component_);

  // Shared by the leftovers of the parallel filing and by the plain walk. It must stay on the
  // calling thread, because adding an instance notifies the registry.
  const auto file = [&](CDrawingElement* entity) {
    switch (entity->GetType()) {
      case EntityType::kComponentInstance:
      case EntityType::kGroup:
      case EntityType::kImage: {
        // Groups and images are handled as component instances too, so the three types share this
        // cast.
        auto* instance = static_cast<CComponentInstance*>(entity);
        // Only instances that were accepted are remembered, so the list matches the nodes made.
        if (instances.Add(instance)) instances_.push_back(instance);
        break;
      }
      case EntityType::kConstructionLine:
        lines.Add(static_cast<CConstructionLine*>(entity));
        break;
      case EntityType::kConstructionPoint:
        points.Add(static_cast<CConstructionPoint*>(entity));
        break;
      case EntityType::kEdge:
        edges.Add(static_cast<CEdge*>(entity));
        break;
      case EntityType::kFace:
        faces.Add(static_cast<CFace*>(entity));
        break;
      case EntityType::kPolyline3d:
        polylines.Add(static_cast<CPolyline3d*>(entity));
        break;
      case EntityType::kSectionPlane:
        planes.Add(static_cast<CSectionPlane*>(entity));
        break;
      case EntityType::kText:
        texts.Add(static_cast<CText*>(entity));
        break;
      // Entities of other types are passed over without a group.
      default:
        break;
    }
  };
  {
    OrderedSet<CDrawingElement*>& entities = component_->GetEntityList();
    OrderedSetGuard<CDrawingElement*> held(&entities);
    // The faces and edges, nearly all of a large component's entities, are
    // filed in parts on the cores the process may use, each part into
    // builders of its own that are then joined in walk order; the rest are
    // filed here afterwards, in walk order, as the instances announce their
    // nodes. The walk goes on past the parts for anything added meanwhile.
    const size_t records = entities.RecordCount();
    const size_t parts = mirova::utils::ParallelPartsFor(records);
    // With a single part this stays 0 and the walk below files everything.
    size_t start = 0;
    if (parts > 1) {
      std::vector<FaceBuilder::Stretch> faceStretches;
      std::vector<EdgeBuilder::Stretch> edgeStretches;
      // Splits the records without gap or overlap: 10 records in 3 parts start at 0, 3 and 6 and
      // end at 10, giving parts of 3, 3 and 4.
      const auto first = [&](size_t part) { return records * part / parts; };
      for (size_t part = 0; part < parts; ++part) {
        // Each stretch is made for the number of records in its part, and Note is given the offset
        // within the part, so the offsets stay below that number.
        faceStretches.emplace_back(first(part + 1) - first(part));
        edgeStretches.emplace_back(first(part + 1) - first(part));
      }
      // One list for each part, so the threads do not write to the same one.
      std::vector<std::vector<CDrawingElement*>> rest(parts);
      mirova::utils::RunParallelParts(parts, [&](size_t part) {
        for (size_t i = first(part); i < first(part + 1); ++i) {
          const OrderedSet<CDrawingElement*>::Record record = entities.RecordAt(i);
          // Removed entries still take up a record, so they are skipped here but keep their place
          // in the numbering.
          if (record.removed || record.key == nullptr) continue;
          const int type = record.key->GetType();
          if (type == EntityType::kFace) {
            if (const std::optional<FaceProperty> key = FaceBuilder::Accept(static_cast<CFace*>(record.key)))
              faceStretches[part].Note(i - first(part), *key);
          } else if (type == EntityType::kEdge) {
            if (const std::optional<EdgeProperty> key = EdgeBuilder::Accept(static_cast<CEdge*>(record.key)))
              edgeStretches[part].Note(i - first(part), *key);
          } else {
            rest[part].push_back(record.key);
          }
        }
      });
      // The records hold the items; the entities themselves are not read
      // again.
      const auto itemAt = [&](size_t part, size_t record) { return entities.RecordAt(first(part) + record).key; };
      // A part and an offset lead back to a record through the start of the part: with 10 records
      // in 3 parts, offset 2 of part 1 is record 5. The records must therefore not shift between
      // the parallel pass and this call.
      faces.FileStretches(
          faceStretches, [&](size_t part, size_t record) { return static_cast<const CFace*>(itemAt(part, record)); },
          [](const CFace* face) { return FaceBuilder::KeyOf(face); });
      edges.FileStretches(
          edgeStretches, [&](size_t part, size_t record) { return static_cast<const CEdge*>(itemAt(part, record)); },
          [](const CEdge* edge) { return EdgeBuilder::KeyOf(edge); });
      // Going through the parts in order, and each in its own order, gives the walk order again.
      for (const std::vector<CDrawingElement*>& part : rest)
        for (CDrawingElement* entity : part) file(entity);
      // The walk starts behind the records already handled; starting at 0 would file them all
      // twice.
      start = records;
    }
    OrderedSetGuard<CDrawingElement*> walk(&entities, start);
    CDrawingElement* entity = nullptr;
    while (walk.Next(entity))
      if (entity != nullptr) file(entity);
  }

  // A frame that draws silhouettes asks every edge whether it is a profile,
  // and the first asking works out the edge's face normals. That work needs
  // the faces alone, so this thread makes the edge groups and then does it
  // while another core starts cutting the faces into triangles, and a large
  // model's first frame finds it done. Whichever core runs out of its own
  // work first shares the other's: the cutting core takes runs of the edges
  // left once the faces are cut, this thread runs of the faces left once the
  // edges are done. The edge groups are still announced after the face
  // groups.
  if (instances.GetCount() != 0) instances.BuildGroups(*node.GetContainer(ContainerIndex::kInstances));
  // Declared outside the block below because the groups made during the cutting are still needed
  // after it, and because the profile runs point into their item lists.
  std::vector<std::unique_ptr<EdgeGroup>> edgeGroups;
  bool edgeGroupsMade = false;
  if (faces.GetCount() != 0) {
    // Both conditions are needed: silhouettes are drawn, and there are enough edges for more than
    // one part. Otherwise the normals are left to be worked out when an edge is first asked.
    const bool profiles =
        ProfilesAsked(registry_) && mirova::utils::ParallelPartsFor(static_cast<size_t>(edges.GetCount())) > 1;
    // Either reason is enough. With many faces but no profiles wanted, the work alongside is just
    // making the edge groups.
    const bool beside = profiles || mirova::utils::ParallelPartsFor(static_cast<size_t>(faces.GetCount())) > 1;
    // Empty until the edge groups exist, then built in place. It is declared before the callbacks
    // that refer to it and outlives the call to BuildGroups.
    std::optional<EdgeBuilder::ProfileRuns> profileRuns;
    // Set once the runs are made; a cutting core that finds it unset has no
    // share to take.
    std::atomic<EdgeBuilder::ProfileRuns*> openRuns{nullptr};
    std::function<void()> alongside;
    std::function<void()> afterCutting;
    if (beside) {
      alongside = [&] {
        edgeGroups = edges.MakeGroups();
        // Records that the callback has run, so the groups are not made a second time after the
        // faces.
        edgeGroupsMade = true;
        if (!profiles) return;
        profileRuns.emplace(edgeGroups);
        // The release pairs with the acquire in `afterCutting`: a thread that sees the pointer
        // also sees the finished runs behind it. Publishing comes before this thread's own
        // WorkOut, so that the other can join while runs are left.
        openRuns.store(&*profileRuns, std::memory_order_release);
        profileRuns->WorkOut();
      };
      afterCutting = [&] {
        if (EdgeBuilder::ProfileRuns* runs = openRuns.load(std::memory_order_acquire)) runs->WorkOut();
      };
    }
    faces.BuildGroups(*node.GetContainer(ContainerIndex::kFaces), alongside, beside, afterCutting);
  }
  if (edges.GetCount() != 0) {
    // Covers the cases in which the callback did not run: a component without faces, or one cut on
    // a single thread.
    if (!edgeGroupsMade) edgeGroups = edges.MakeGroups();
    EdgeBuilder::AddGroups(edgeGroups, *node.GetContainer(ContainerIndex::kEdges));
  }
  // The remaining kinds are built one after the other on this thread, and a kind with no items
  // does not ask for its container.
  if (polylines.GetCount() != 0) polylines.BuildGroups(*node.GetContainer(ContainerIndex::kPolylines));
  if (lines.GetCount() != 0) lines.BuildGroups(*node.GetContainer(ContainerIndex::kConstructionLines));
  if (points.GetCount() != 0) points.BuildGroups(*node.GetContainer(ContainerIndex::kConstructionPoints));
  // The container at this index has to be a SectionPlaneGroups, since the cast is not checked and
  // BuildGroups may set a cut on it.
  if (planes.GetCount() != 0)
    planes.BuildGroups(*static_cast<SectionPlaneGroups*>(node.GetContainer(ContainerIndex::kSectionPlanes)));
  if (texts.GetCount() != 0) texts.BuildGroups(*node.GetContainer(ContainerIndex::kTexts));
}

void ComponentBuilder::BuildBounds(ComponentDefinitionNode& node) {
  // Pairs of corner numbers, one for each of the box's 12 edges. The two numbers of a pair differ
  // in a single bit: by 1 in the first four pairs, by 2 in the next four and by 4 in the last
  // four.
  static constexpr int kCorners[24] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 2, 1, 3, 4, 6, 5, 7, 0, 4, 1, 5, 2, 6, 3, 7};
  mirova::gl::VertexCache& cache = node.GetBounds();
  // Clearing first makes a repeated call replace the old outline instead of adding to it.
  cache.Clear();
  cache.Init(0, mirova::gl::kLines, false);
  // Twelve lines with two ends each; this must match the length of the corner table.
  cache.Reserve(24);
  const mirova::geometry::CBoundingBox3d box = node.GetComponent()->GetBounds();
  // Corners are repeated for each line that meets them, as separate lines share no vertices
  // without an index list.
  for (int corner : kCorners) {
    const mirova::geometry::CPoint3d p = box.GetCorner(corner);
    cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  }
}

}  // namespace vellomar::graphics
