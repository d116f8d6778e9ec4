/*
 * Turns the groups of the scene graph into render packets and puts them in the sink's queues. Each
 * Draw reads the path, matrices and options of the walk through a DrawerContext, leaves early when
 * the group is hidden or culled, works out colour, width and stipple, and submits packets that
 * either share the group's geometry or own a cache made for the frame. The walk moves on before
 * the packets are drawn, so what they need is stored in them. Large groups with edge effects copy
 * the walk's state and are worked out on other cores, behind a packet that is settled later.
 */
#include "graphics/classic/display_list_drawers.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "common/gl/shader_attrib_helpers.h"
#include "common/gl/vertex_cache.h"
#include "common/utils/parallel_parts.h"
#include "common/utils/scope_exit.h"
#include "graphics/classic/edge_effects.h"
#include "graphics/classic/face_highlight_render_packet.h"
#include "graphics/classic/geometry_render_packet.h"
#include "graphics/classic/infinite_line_render_packet.h"
#include "graphics/scene_graph/base_traversal.h"
#include "graphics/scene_graph/component_node.h"
#include "graphics/scene_graph/group_node.h"
#include "graphics/scene_graph/instance_path_state.h"
#include "graphics/scene_graph/material_attr_cache.h"
#include "graphics/scene_graph/matrix_state.h"
#include "graphics/scene_graph/render_packet.h"
#include "graphics/scene_graph/scene_graph.h"
#include "graphics/scene_graph/section_clip_state.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/component.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/vertex.h"

namespace vellomar::graphics {

namespace displaylistdrawersdetail {

using mirova::utils::CColor;

// Builds the packet in the sink's pool for its type. No reference is taken here; a queue takes its
// own at Submit, so until then the packet is held by no one.
template <class Packet>
Packet* NewPacket(RenderPacketSink& sink) {
  return new (sink.GetPool(), Packet::kPoolIndex) Packet();
}

LinesRenderPacket* NewLines(RenderPacketSink& sink, CColor color, double width, double factor,
                            const mirova::gl::LineStipplePattern& stipple) {
  auto* packet = NewPacket<LinesRenderPacket>(sink);
  packet->color = color;
  packet->width = width;
  packet->stippleFactorScale = factor;
  packet->stipple = stipple;
  return packet;
}

CColor FadedIfNeeded(CColor color, const InstancePathState& path) {
  if (path.IsFaded()) path.ApplyFade(color);
  return color;
}

// The group's own layer wins over the one inherited along the path. The answer may be null, and
// callers test for it.
const CLayer* TagOf(const BaseProperty& property, const InstancePathState& path) {
  return property.layer != nullptr ? property.layer : path.GetLayer();
}

// Without a material this is the default colour. Callers read a packed value of 0 as no colour and
// go on to their next source.
CColor MaterialColorOf(const CMaterial* material) { return material != nullptr ? material->GetColor() : CColor(); }

// GL_CCW, a face side's front winding.
constexpr uint32_t kCounterClockwise = 2305;

// Both ends of a record, which may straddle two cache lines.
template <class T>
void PrefetchWhole(const T* record) {
  __builtin_prefetch(record);
  __builtin_prefetch(reinterpret_cast<const char*>(record) + sizeof(T) - 1);
}

// An edge's effects read its record, its two ends, and through each of its
// two uses the use's loop and that loop's face's plane: eight records, each
// found through the one before, strewn over a large model's heap, so that
// the walk over a million edges mostly waits for memory. Called for each
// edge in turn, this asks for what the edges a few places on will read, one
// link further down each chain the nearer the edge is, so that by its turn
// each edge finds its records in the caches. The chains are read only as
// far as they are already asked for: a missing link ends a chain.
void PrefetchEdgeChains(const std::vector<const CEdge*>& edges, size_t at, size_t to) {
  // At edge 100 this asks for the record of edge 120, the vertices and first use of 116, the loop
  // and partner of 112, the first plane and the partner's loop of 108, and the partner's plane of
  // 104. Each link is thus asked for four edges before it is followed.
  constexpr size_t kStep = 4;
  const auto ahead = [&](size_t links) -> const CEdge* {
    const size_t index = at + links * kStep;
    // Stops at the end of this run, so a run asks for nothing that belongs to the next one.
    return index < to ? edges[index] : nullptr;
  };
  if (const CEdge* edge = ahead(5)) PrefetchWhole(edge);
  if (const CEdge* edge = ahead(4)) {
    if (const CVertex* start = edge->GetStartVertex()) PrefetchWhole(&start->GetPosition());
    if (const CVertex* end = edge->GetEndVertex()) PrefetchWhole(&end->GetPosition());
    if (const CEdgeUse* use = edge->GetFirstUse()) PrefetchWhole(use);
  }
  if (const CEdge* edge = ahead(3)) {
    if (const CEdgeUse* use = edge->GetFirstUse()) {
      if (const CLoop* loop = use->GetLoop()) PrefetchWhole(loop);
      if (const CEdgeUse* partner = use->GetPartner()) PrefetchWhole(partner);
    }
  }
  if (const CEdge* edge = ahead(2)) {
    if (const CEdgeUse* use = edge->GetFirstUse()) {
      if (const CLoop* loop = use->GetLoop())
        if (const CFace* face = loop->GetFace()) PrefetchWhole(&face->GetPlane());
      if (const CEdgeUse* partner = use->GetPartner())
        if (const CLoop* loop = partner->GetLoop()) PrefetchWhole(loop);
    }
  }
  if (const CEdge* edge = ahead(1)) {
    if (const CEdgeUse* use = edge->GetFirstUse())
      if (const CEdgeUse* partner = use->GetPartner())
        if (const CLoop* loop = partner->GetLoop())
          if (const CFace* face = loop->GetFace()) PrefetchWhole(&face->GetPlane());
  }
}

}  // namespace displaylistdrawersdetail

// --- face sides -------------------------------------------------------------------

FaceSideState BuildFaceSideState(int32_t detailMask, const InstancePathState& path, const CRenderingOptions& options,
                                 const FaceGroup& group, int side, const MaterialAttr& material,
                                 const uint8_t* polygonStipple, bool shadowFlag) {
  // The alpha function and the depth mask are written only for blended or see-through sides; an
  // opaque one keeps the defaults of FaceSideState.
  FaceSideState state;
  const bool counterClockwise = path.IsFrontCounterClockwise();
  // Side 0 of a path that keeps the winding gets 2305, and side 1 gets 2304. A path that turns the
  // winding round swaps the two.
  state.frontFace = (side == 0) == counterClockwise ? 2305u : 2304u;
  // White leaves the texture's own colours as they are. A faded path takes the plain branch
  // instead, because the fade works on a colour and not on a texture.
  if (material.hasTexture != 0 && material.texture != nullptr && !path.IsFaded() && (detailMask & 0x2) != 0) {
    state.textured = true;
    state.color = mirova::utils::CColor(0xFFFFFFFFu);
    state.texture = static_cast<int>(material.texture->glTexture);
    state.textureWidth = material.texture->width;
    state.textureHeight = material.texture->height;
  } else {
    state.color = displaylistdrawersdetail::FadedIfNeeded(material.color, path);
  }
  state.polygonStipple = polygonStipple;
  bool blended = material.blended != 0;
  if (blended) {
    state.alphaFunc = material.fullyTransparent != 0 ? 517u : 0u;
    state.depthMask = material.writesDepth != 0;
  }
  // A selected side is made translucent. A colour darker than 40/255 gets alpha 0.25, whatever it
  // had before; a brighter opaque one gets 0.6, and a blended one of 0.8 comes down to 0.6. A
  // blended one of 0.3 is see-through enough and keeps both its alpha and its material's depth
  // mask. A textured side counts as white here.
  if (options.GetSeeThroughSelected() && (group.GetProperty().selected || path.IsSelectedInherited())) {
    bool translucent = true;
    if (state.color.Luminance(true) < 40.0 / 255.0)
      state.color.SetAlpha(0.25);
    else if (!blended)
      state.color.SetAlpha(0.6);
    else if (state.color.GetAlphaF() >= 0.6f)
      state.color.SetAlpha(0.6);
    else
      translucent = false;
    if (translucent) {
      state.depthMask = false;
      blended = true;
    }
  }
  if (blended) {
    // Comes after the see-through step, so that this sorting mode turns depth writing on again for
    // those sides too.
    if (options.GetTransparencySort() == 2) state.depthMask = true;
    state.transparent = true;
  } else {
    state.transparent = false;
    // Only an opaque side without a stipple can take part in the shadowed pass, and only when both
    // the group and the path receive shadows.
    if (shadowFlag && (polygonStipple == nullptr || polygonStipple == GetNoPolygonStipple()))
      state.alsoShadowedPass = group.GetProperty().receivesShadows && path.IsReceivingShadows();
  }
  return state;
}

void FaceDrawer::Draw(FaceGroup& group) {
  const DrawerContext context(*this);
  if (!context.IsValid()) return;
  // Mode 0 draws the sides alone, mode 1 the highlight alone, and any other mode both.
  const int32_t mode = context.Params().faceMode;
  if (mode != 1) {
    if (ShouldDraw(group.GetProperty()) && !IsGroupCulled(context.Graph(), group.GetFrontFaces().GetBounds())) {
      const uint8_t* stipple =
          HasHiddenLook(group.GetProperty(), context.Path()) ? GetHiddenFaceStipple() : GetNoPolygonStipple();
      DrawSide(group, 1, stipple);
      DrawSide(group, 0, stipple);
    }
    if (mode == 0) return;
  }
  RenderPacketSink* sink = context.Sink();
  // Only the group's own selection counts here, not one inherited from the path.
  if (sink == nullptr || !group.GetProperty().selected) return;
  mirova::utils::CColor highlight = context.Options().GetHighlightColor();
  if (context.Path().IsFaded()) context.Path().ApplyFade(highlight);
  sink->Submit(PacketQueue::kFaceHighlights, new (sink->GetPool(), FaceHighlightRenderPacket::kPoolIndex)
                                                 FaceHighlightRenderPacket(highlight, &group.GetFrontFaces()));
}

// Resolves the side's material, turns it into a FaceSideState and copies that into a packet. The
// state decides the queue: transparent sides go to the transparent queue alone, opaque ones to the
// opaque queue and, when they take shadows, to the shadowed one as well.
void FaceDrawer::DrawSide(FaceGroup& group, int side, const uint8_t* polygonStipple) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const FaceColorMode colorMode = FaceColorMode::FromOptions(context.Options());
  MaterialAttr* material =
      context.Path().ResolveFaceMaterial(context.Graph().GetMaterials(), &colorMode, &group.GetProperty(), side);
  // Without a material record there is no colour to draw with, so the side is left out.
  if (material == nullptr) return;
  const FaceSideState state = BuildFaceSideState(context.Params().detailMask, context.Path(), context.Options(),
                                                 group, side, *material, polygonStipple, shadowFlag_);
  auto* packet = displaylistdrawersdetail::NewPacket<FaceSideRenderPacket>(*sink);
  // An opaque side is drawn with the back faces culled: when every one of
  // its triangles turns the culled way on the screen, it would draw nothing.
  if (!state.transparent && !state.alsoShadowedPass) {
    // The sign is the turn that the triangles share on the screen, positive for counter-clockwise;
    // 0 gives no common turn and leaves the packet alone. With a winding of 1 and a frontFace of
    // 2304 the two disagree, and the packet is marked as wholly culled.
    const int winding = group.GetFacing().WindingOn(context.Graph().GetMatrixState().GetModelViewProjection());
    packet->culledWhole =
        winding != 0 && (winding > 0) != (state.frontFace == displaylistdrawersdetail::kCounterClockwise);
  }
  packet->frontFace = state.frontFace;
  packet->color = state.color;
  // A null pattern is replaced here, so the packet does not carry one on to the drawing.
  packet->polygonStipple = state.polygonStipple != nullptr ? state.polygonStipple : GetNoPolygonStipple();
  packet->alphaFunc = state.alphaFunc;
  packet->alphaRef = state.alphaRef;
  packet->depthMask = state.depthMask;
  if (state.textured) {
    packet->texture = state.texture;
    packet->textureWidth = state.textureWidth;
    packet->textureHeight = state.textureHeight;
  }
  // A side that sends nothing only needs a cache for its state: the front's
  // spares making the back's records (see FaceGroup::GetBackFaces).
  packet->SetSharedGeometry(side == 0 || packet->SendsNothing() ? &group.GetFrontFaces() : &group.GetBackFaces());
  if (state.transparent) {
    sink->Submit(PacketQueue::kTransparentFaces, packet);
    return;
  }
  if (state.alsoShadowedPass && sink->GetImmediateHelper() == nullptr) {
    // One packet in two queues: each holds its own reference.
    sink->Submit(PacketQueue::kShadowedFaces, packet);
  }
  sink->Submit(PacketQueue::kOpaqueFaces, packet);
}

// The stencil needs only the shape, so no material is resolved, and one packet with the front
// geometry and cullFace 0 stands for the whole group.
void FaceDrawerStencil::Draw(FaceGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr || !ShouldDraw(group.GetProperty())) return;
  auto* packet = displaylistdrawersdetail::NewPacket<FaceSideRenderPacket>(*sink);
  packet->cullFace = 0;
  packet->SetSharedGeometry(&group.GetFrontFaces());
  sink->Submit(PacketQueue::kStencilFaces, packet);
}

// --- edges ----------------------------------------------------------------------

mirova::gl::LineStipplePattern EdgeDrawerSimple::GetGroupStipple(const EdgeGroup& group) const {
  const DrawerContext context(*this);
  // The hidden look comes before softness, and softness before the pattern of the group's own
  // property. Solid is only the fallback handed to GetStipple.
  if (context.IsValid() && HasHiddenLook(group.GetProperty(), context.Path()))
    return mirova::gl::LineStipplePattern(DrawerStipple::kFineDashed);
  if (group.GetProperty().soft) return mirova::gl::LineStipplePattern(DrawerStipple::kDashed);
  return GetStipple(group.GetProperty(), mirova::gl::LineStipplePattern(DrawerStipple::kSolid));
}

// Draws the group's lines as they are, without profiles or other effects, in a single packet.
void EdgeDrawerSimple::Draw(EdgeGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const EdgeProperty& property = group.GetProperty();
  if (!ShouldDraw(property, false) || IsGroupCulled(context.Graph(), group.GetLines().GetBounds())) return;
  const mirova::utils::CColor color = GetEdgeColor(property);
  const mirova::gl::LineStipplePattern stipple = GetGroupStipple(group);
  const double w = GetLineWidth(property, 1.0);
  const double f = GetStippleFactor(property, 1.0);
  // This is a ratio and not a width: with w = 4 and r = 0.5 the packet is drawn 2 wide. The
  // stipple factor is worked out from the same ratio, so the two must change together.
  const double r = ClampWidthRatio(w, property.selected);
  const double width = r * w;
  const double factor = EffectiveStippleFactor(w, r, f);
  LinesRenderPacket* packet = nullptr;
  // A packed colour of 0 means that the group has no single colour. MakeLinesPacket then makes the
  // packet from the group, with full alpha, in place of the shared lines.
  if (color.GetPacked() != 0) {
    packet = displaylistdrawersdetail::NewLines(*sink, color, width, factor, stipple);
    packet->SetSharedGeometry(&group.GetLines());
  } else {
    packet = MakeLinesPacket(group, width, factor, stipple, 1.0f);
  }
  sink->Submit(PacketQueue::kEdges, packet);
}

// What a group's edge effects make, run by run; worked out beside the frame,
// they read the view and path as they stood when the group was drawn, since
// the walk goes on changing its own.
struct EdgeDrawerFancy::Work {
  // Filled only when the work runs beside the frame; otherwise the walk's own matrices and path
  // are used directly.
  std::optional<MatrixState> matrices;
  std::optional<InstancePathState> path;
  // One slot for each run, and each run writes only its own, so these two lists need no lock.
  std::vector<std::unique_ptr<EdgeSegmentMap>> maps;
  std::vector<size_t> recomputed;
  // Guards `ended` alone.
  std::mutex mutex;
  std::condition_variable changed;
  bool ended = false;

  void End() {
    {
      std::lock_guard lock(mutex);
      // Set under the lock, so that a thread between its test and its sleep in WaitForEnd cannot
      // miss the change.
      ended = true;
    }
    changed.notify_all();
  }
  void WaitForEnd() {
    // Returns at once when the work has already ended, so waiting more than once does no harm.
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return ended; });
  }
};

namespace displaylistdrawersdetail {

// A large group's edge effects worked out on other cores while the frame
// goes on: the faces are drawn meanwhile, and the group's packets take this
// one's place in the queue when the edges stage settles it.
class PendingEdgesPacket : public RenderPacket {
 public:
  using Finish = std::function<void(std::vector<RenderPacket*>& made)>;

  // The work goes to a task for another core, while `finish` is kept and runs on whichever thread
  // settles the packet.
  PendingEdgesPacket(std::function<void()> work, Finish finish)
      : finish_(std::move(finish)), task_(std::make_unique<mirova::utils::ParallelTask>(std::move(work))) {}
  // Waits for the work, which reads the group.
  ~PendingEdgesPacket() override {
    task_.reset();
    // Releases what Settle took references on and TakeMade has not handed over.
    for (RenderPacket* packet : made_) packet->Release();
  }

  bool IsPending() const override { return true; }
  void TakeMade(std::vector<RenderPacket*>& made) override {
    // The references pass to the caller along with the packets. The list is emptied so that the
    // destructor does not release them a second time; a second call adds nothing.
    Settle();
    made.insert(made.end(), made_.begin(), made_.end());
    made_.clear();
  }
  // Drawn where a reader did not settle the queue: the same packets in the
  // same order.
  void Draw(mirova::gl::IDrawingHelper& helper) override {
    Settle();
    for (RenderPacket* packet : made_) packet->Draw(helper);
  }
  void DrawWithProgram(mirova::gl::GLStateCache& cache, mirova::gl::ShaderProgram& program) override {
    Settle();
    for (RenderPacket* packet : made_) packet->DrawWithProgram(cache, program);
  }

 private:
  void Settle() {
    if (settled_) return;
    // Set before the wait: if the work or the finishing throws, a later call must not run
    // `finish_` again, since it moves the segments out of the maps.
    settled_ = true;
    task_->Wait();
    std::vector<RenderPacket*> made;
    try {
      finish_(made);
    } catch (...) {
      // Made and held by no one yet.
      for (RenderPacket* packet : made) delete packet;
      throw;
    }
    // References are taken only once all packets are made, which is why the handler above can
    // delete them directly.
    for (RenderPacket* packet : made) packet->AddRef();
    made_ = std::move(made);
  }

  Finish finish_;
  std::vector<RenderPacket*> made_;
  bool settled_ = false;
  // Declared last, so that the other members exist before the task does.
  std::unique_ptr<mirova::utils::ParallelTask> task_;
};

}  // namespace displaylistdrawersdetail

void EdgeDrawerFancy::Draw(EdgeGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const EdgeProperty& property = group.GetProperty();
  const CRenderingOptions& options = context.Options();
  InstancePathState& path = context.Path();
  // Edge type 1 is the one for which ClassicRenderer builds its item buffer; here only hidden or
  // soft groups go on.
  if (options.GetEdgeType() == 1 && !property.hidden && !path.IsHiddenInherited() && !property.soft) return;
  if (!ShouldDraw(property, false) || IsGroupCulled(context.Graph(), group.GetLines().GetBounds())) return;
  CVellomarModel* model = context.Graph().GetModel();
  MatrixState& matrices = context.Graph().GetMatrixState();
  // A trial on the drawing thread: if the effects cannot start for this model and view, nothing is
  // queued. Each run below sets up an object of its own.
  if (!EdgeEffects().Init(model, &matrices, &path)) return;
  // A group drawn again in the same frame (another instance of its
  // component) waits for its last draw's work, whose profiles it shares.
  std::erase_if(pending_, [&group](const std::pair<const EdgeGroup*, std::weak_ptr<Work>>& held) {
    const std::shared_ptr<Work> work = held.second.lock();
    if (work != nullptr && held.first == &group) work->WaitForEnd();
    // Entries whose work is gone are dropped in the same pass. The list holds weak pointers, so it
    // does not keep a finished group's segments in memory.
    return work == nullptr;
  });
  const std::vector<const CEdge*>& edges = group.GetItems();
  // A packed value of 0 means that each edge gets its own axis colour further down.
  const mirova::utils::CColor groupColor = GetEdgeColor(property);
  // An edge's segments hang on the edge and the view alone, so a large group
  // is cut into runs worked out at once on the cores, each into a map of its
  // own whose styles go out as packets of their own, in run order. An edge's
  // segments cost little next to the fresh pages a later run's lists take,
  // so the parallel settings count edges by the block: only groups of about
  // a million edges are split; and a group long enough for the drawing to
  // sift its lines is cut into runs that are too, so that each run's packet
  // sends only what may show.
  // Jittered edges draw random numbers in item order, so they stay on this
  // thread.
  constexpr size_t kEdgesPerItem = 64;
  // A group of 1,000,000 edges counts as 15,625 items when the number of runs is chosen.
  size_t parts = options.GetJitterEdges() ? 1 : mirova::utils::ParallelPartsFor(edges.size() / kEdgesPerItem);
  constexpr size_t kLeastSifted = mirova::gl::SaawVertexAttribHelper::kLeastSegmentsToSift;
  // The test keeps the quotient at 1 or more, so a group is never cut into zero runs.
  if (edges.size() >= kLeastSifted) parts = std::min(parts, edges.size() / kLeastSifted);
  // All runs share these matrices, so the caches are filled before the threads start and not by
  // several of them at once.
  if (parts > 1) matrices.FillCaches();
  // When hidden geometry is drawn, EdgeDrawerBackEdges takes the soft groups itself, so no copies
  // are made here.
  const bool backCopies = property.soft && options.GetDrawBackEdges() && !options.GetDrawHiddenGeometry();
  // Worked out beside the frame: a split group whose packets all go to the
  // edges queue and whose colours come from the group, not from each edge
  // (which the drawer's own state would decide).
  const bool beside = parts > 1 && !backCopies && groupColor.GetPacked() != 0 && sink->GetImmediateHelper() == nullptr;
  auto work = std::make_shared<Work>();
  if (beside) {
    work->matrices.emplace(matrices);
    work->path.emplace(path);
  }
  // Beside the frame these refer to the copies inside `work`, which the lambdas keep alive after
  // this call has returned. Otherwise they refer to the walk's own state, and the work ends before
  // the walk moves on.
  MatrixState& workMatrices = beside ? *work->matrices : matrices;
  InstancePathState& workPath = beside ? *work->path : path;
  // Sized before the runs start, so that no slot moves while another thread writes to its own.
  work->maps.resize(parts);
  work->recomputed.resize(parts);
  SteadyProfiles& steadyProfiles = group.GetSteadyProfiles();
  // Must follow the wait for the group's earlier draw above, because the profiles are shared
  // between draws. EndDraw closes this step once all runs are through.
  steadyProfiles.BeginDraw(workMatrices, edges.size(), group.GetLines().GetBounds());
  const auto findSegments = [work, &edges, &group, &steadyProfiles, model, groupColor, parts, &workMatrices,
                             &workPath, this]() {
    // Signals the end also when a run throws; without it the next draw of the same group would
    // wait forever.
    const mirova::utils::ScopeExit ended([&work] { work->End(); });
    mirova::utils::RunParallelParts(parts, [&](size_t part) {
      // Neighbouring runs meet exactly: 10 edges in 3 runs give 0 to 3, 3 to 6 and 6 to 10, so no
      // edge is lost or drawn twice.
      const size_t from = edges.size() * part / parts;
      const size_t to = edges.size() * (part + 1) / parts;
      // Every map's lists start with room for the whole group, taken as
      // address space only, so that none is copied over as it grows.
      work->maps[part] = std::make_unique<EdgeSegmentMap>(edges.size(), &group.GetLines());
      // The colour and the item are set on this object edge by edge, so runs cannot share one.
      EdgeEffects effects;
      effects.Init(model, &workMatrices, &workPath);
      effects.SetProfilesOnly(false);
      effects.SetSteadyProfiles(&steadyProfiles);
      for (size_t at = from; at < to; ++at) {
        displaylistdrawersdetail::PrefetchEdgeChains(edges, at, to);
        const CEdge* edge = edges[at];
        if (edge == nullptr) continue;
        mirova::utils::CColor color = groupColor;
        // Reached only while the walk is standing still, since a group colour of 0 rules out
        // working beside the frame. GetAxisColor may therefore use the drawer's state.
        if (color.GetPacked() == 0) color = displaylistdrawersdetail::FadedIfNeeded(GetAxisColor(edge), workPath);
        effects.SetColor(color);
        // The index counts in the whole group and not in the run, because the group's lines that
        // the segments may refer to are shared by all runs.
        effects.SetItem(at);
        work->maps[part]->SetItem(at);
        effects.AddEdge(const_cast<CEdge*>(edge), work->maps[part].get());
      }
      work->recomputed[part] = effects.GetRecomputedProfiles();
    });
    // Added up only after all runs have returned, so the counts need no lock.
    size_t recomputedProfiles = 0;
    for (const size_t count : work->recomputed) recomputedProfiles += count;
    steadyProfiles.EndDraw(recomputedProfiles);
  };
  // Copied by value, because makePackets may run after this Draw has returned and its `context` is
  // gone.
  const bool selected = property.selected;
  const double lineStippleFactor = context.Params().lineStippleFactor;
  // Only soft groups' profiles get faint copies.
  const mirova::gl::LineStipplePattern backStipple =
      backCopies ? GetStipple(property, mirova::gl::LineStipplePattern(DrawerStipple::kDashed))
                 : mirova::gl::LineStipplePattern(DrawerStipple::kDashed);
  // The packets, made on the drawing thread from the sink's pool: into
  // `made` when given, else submitted.
  const auto makePackets = [work, &group, sink, selected, backCopies, lineStippleFactor,
                            backStipple](std::vector<RenderPacket*>* made) {
    // A style's segments go out as one packet per run, in run order: the
    // same lines in the same order as one list of them, without copying a
    // large group's later runs onto the first on this thread while the
    // others wait.
    std::map<EdgeStyleKey, std::vector<EdgeSegmentMap::Segments*>> styles;
    // Pointers into the maps are collected here, not copies, so the maps must stay in place until
    // the packets below are made.
    for (const std::unique_ptr<EdgeSegmentMap>& map : work->maps)
      for (auto& [key, segments] : *map) styles[key].push_back(&segments);
    // Which segments go to which style follows the view (profiles, depth
    // cue), so these caches live for one frame: recording them into a
    // display list as well would only copy them once more. A style's
    // segments that are all the group's own lines are a view of those
    // lines.
    auto lineList = [&group](EdgeSegmentMap::Segments segments) {
      auto cache = std::make_unique<mirova::gl::VertexCache>();
      cache->Init(0, mirova::gl::kLines, true);
      // An empty point list marks a style whose segments are all lines of the group, named by
      // their numbers. Otherwise the points are moved into the cache.
      if (segments.points.empty())
        cache->ViewSegments(group.GetLines(), std::move(segments.numbers));
      else
        cache->TakePositions(std::move(segments.points));
      return cache;
    };
    const auto submit = [&](int queue, RenderPacket* packet) {
      if (made != nullptr)
        made->push_back(packet);
      else
        sink->Submit(queue, packet);
    };
    for (auto& [key, runs] : styles) {
      // A style without a width counts as 1 wide, which also keeps the division below valid.
      const double a = key.width == 0.0 ? 1.0 : key.width;
      const double r = ClampWidthRatio(a, selected);
      // The largest of the three factors applies, and the end factor is added on top. With a = 2,
      // factors 1, 3 and 1 and an end factor of 4, w is (2 * 3 + 4) / 2 = 5, and the line is drawn
      // 10 wide.
      const double w = (a * std::max({r, key.depthCueWidth, key.profileWidth}) + key.endFactor) / a;
      const double factor = EffectiveStippleFactor(a, w, key.stippleFactor);
      const bool backCopy = backCopies && key.isProfile != 0;
      for (EdgeSegmentMap::Segments* segments : runs) {
        auto* packet =
            displaylistdrawersdetail::NewLines(*sink, mirova::utils::CColor(key.color), w * a, factor, key.stipple);
        // The segments are used up here unless a faint copy follows. Then this packet gets a copy,
        // and the loop below moves the originals.
        packet->SetGeometry(lineList(backCopy ? EdgeSegmentMap::Segments(*segments) : std::move(*segments)).release());
        submit(PacketQueue::kEdges, packet);
      }
      // Only profile styles get the faint second set, at a width of 1 and in the queue for back
      // edges.
      if (!backCopy) continue;
      mirova::utils::CColor faint(key.color);
      faint.SetAlpha(0.25);
      for (EdgeSegmentMap::Segments* segments : runs) {
        auto* copy = displaylistdrawersdetail::NewLines(*sink, faint, 1.0, lineStippleFactor, backStipple);
        copy->SetGeometry(lineList(std::move(*segments)).release());
        submit(PacketQueue::kBackEdges, copy);
      }
    }
    // The lists have been moved out by now, so the packets can be made only once from the same
    // work.
    work->maps.clear();
  };
  // The usual way: the segments are found before this call returns, and the packets go straight to
  // the sink.
  if (!beside) {
    findSegments();
    makePackets(nullptr);
    return;
  }
  auto* pending = new displaylistdrawersdetail::PendingEdgesPacket(
      findSegments, [makePackets](std::vector<RenderPacket*>& made) { makePackets(&made); });
  // Noted so that another draw of this group waits for this work before it touches the shared
  // profiles.
  pending_.emplace_back(&group, work);
  sink->Submit(PacketQueue::kEdges, pending);
}

void EdgeDrawerBackEdges::Draw(EdgeGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const EdgeProperty& property = group.GetProperty();
  if (!ShouldDraw(property, false)) return;
  // With hidden geometry off, soft groups are left to EdgeDrawerFancy, which adds faint copies of
  // their profiles only.
  if (property.soft && !context.Options().GetDrawHiddenGeometry()) return;
  if (IsGroupCulled(context.Graph(), group.GetLines().GetBounds())) return;
  mirova::utils::CColor color = GetEdgeColor(property);
  LinesRenderPacket* packet = nullptr;
  if (color.GetPacked() != 0) {
    // The alpha is 0.4 whether the group has one colour or, in the other branch, colours of its
    // edges.
    color.SetAlpha(0.4);
    packet = displaylistdrawersdetail::NewLines(*sink, color, 1.0, 1.0,
                                                GetStipple(property, mirova::gl::LineStipplePattern(DrawerStipple::kDashed)));
    packet->SetSharedGeometry(&group.GetLines());
  } else {
    packet = MakeLinesPacket(group, 1.0, 1.0, mirova::gl::LineStipplePattern(DrawerStipple::kDashed), 0.4f);
  }
  sink->Submit(PacketQueue::kBackEdges, packet);
}

// --- guides ---------------------------------------------------------------------

mirova::utils::CColor GetGuideGroupColor(const BaseProperty& property, const InstancePathState& path,
                                         const CRenderingOptions& options) {
  mirova::utils::CColor color;
  // A selected group skips the tests for hiding below, so it is coloured even when it or its layer
  // is hidden. An answer with a packed value of 0 tells the callers to draw nothing.
  if (property.selected) {
    color = IsSelectionHighlightEnabled() && path.IsLockedInherited() ? options.GetLockedColor()
                                                                      : options.GetHighlightColor();
  } else {
    if (options.GetHideConstructionGeometry() || path.IsHiddenByFade()) return mirova::utils::CColor();
    if (property.hidden && !options.GetDrawHiddenGeometry()) return mirova::utils::CColor();
    const CLayer* tag = displaylistdrawersdetail::TagOf(property, path);
    if (tag != nullptr && tag->IsHidden()) return mirova::utils::CColor();
    // The first source that gives a colour wins: the inherited selection, then the layer's
    // material if colouring by layer is on, then the general construction colour.
    color = GetSelectionColor(false, path, options);
    if (color.GetPacked() == 0) {
      if (options.GetDisplayColorByLayer() && tag != nullptr)
        color = displaylistdrawersdetail::MaterialColorOf(tag->GetMaterial());
      if (color.GetPacked() == 0) color = options.GetConstructionColor();
    }
  }
  return displaylistdrawersdetail::FadedIfNeeded(color, path);
}

void ConstructionLineDrawer::Draw(ConstructionLineGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const InstancePathState& path = context.Path();
  const mirova::utils::CColor color = GetGuideGroupColor(group.GetProperty(), path, context.Options());
  if (color.GetPacked() == 0) return;
  MatrixState& matrices = context.Graph().GetMatrixState();
  std::vector<ClipPlaneEquation> planes;
  // The section planes and the matrix go into the packet, because by the time it is drawn the walk
  // has moved on to other values.
  for (const mirova::geometry::CPlane3d& plane : context.Graph().GetSectionClip().GetActivePlanes())
    planes.push_back({plane.a, plane.b, plane.c, plane.d});
  auto* packet = new (sink->GetPool(), InfiniteLineRenderPacket::kPoolIndex)
      InfiniteLineRenderPacket(matrices.GetModelViewProjection().a, std::move(planes));
  const bool hiddenLook = HasHiddenLook(group.GetProperty(), path);
  const mirova::gl::LineStipplePattern solid(DrawerStipple::kSolid);
  for (const CConstructionLine* line : group.GetItems()) {
    if (line == nullptr) continue;
    mirova::gl::LineStipplePattern stipple = line->GetStipple();
    // Lines without a pattern, or with a solid one, are dashed, more finely with the hidden look.
    // Any other pattern of a line's own is kept in both cases.
    if (stipple.GetCount() == 0 || stipple == solid)
      stipple = mirova::gl::LineStipplePattern(hiddenLook ? DrawerStipple::kFineDashed : DrawerStipple::kDashed);
    packet->AddLine(line->GetBoundedLine(), stipple, color, 1.0f);
  }
  sink->Submit(PacketQueue::kLines, packet);
}

void ConstructionPointDrawer::Draw(ConstructionPointGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const InstancePathState& path = context.Path();
  const mirova::utils::CColor color = GetGuideGroupColor(group.GetProperty(), path, context.Options());
  if (color.GetPacked() == 0) return;
  const bool hiddenLook = HasHiddenLook(group.GetProperty(), path);
  auto addPoint = [](mirova::gl::VertexCache& cache, const mirova::geometry::CPoint3d& p) {
    cache.AddPosition(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
  };
  // The line from each point's origin to the point is a dashed packet of its own, apart from the
  // crosses. Null points are skipped, so the room reserved may be more than is used.
  if (group.GetProperty().hasSecondPoint) {
    auto cache = std::make_unique<mirova::gl::VertexCache>();
    cache->Init(0, mirova::gl::kLines, false);
    cache->Reserve(group.GetItems().size() * 2);
    for (const CConstructionPoint* point : group.GetItems()) {
      if (point == nullptr) continue;
      addPoint(*cache, point->GetFromPosition());
      addPoint(*cache, point->GetPosition());
    }
    auto* packet = displaylistdrawersdetail::NewLines(
        *sink, color, 1.0, 1.0,
        mirova::gl::LineStipplePattern(hiddenLook ? DrawerStipple::kFineDashed : DrawerStipple::kDashed));
    packet->SetGeometry(cache.release());
    sink->Submit(PacketQueue::kLines, packet);
  }
  MatrixState& matrices = context.Graph().GetMatrixState();
  // The eye's x and y axes are carried into model space, so that the crosses face the viewer
  // however the model is turned.
  const mirova::geometry::CVector3d u = matrices.EyeToModelVector(mirova::geometry::CVector3d(1, 0, 0));
  const mirova::geometry::CVector3d v = matrices.EyeToModelVector(mirova::geometry::CVector3d(0, 1, 0));
  auto cache = std::make_unique<mirova::gl::VertexCache>();
  cache->Init(0, mirova::gl::kLines, false);
  cache->Reserve(group.GetItems().size() * 4);
  for (const CConstructionPoint* point : group.GetItems()) {
    if (point == nullptr) continue;
    const mirova::geometry::CPoint3d& p = point->GetPosition();
    // The model size of 3 pixels is worked out for each point, since in perspective it depends on
    // the distance. With an arm on each side a cross is about 6 pixels across.
    const double s = matrices.PixelsToModelSize(3, p);
    const mirova::geometry::CVector3d su(u.x * s, u.y * s, u.z * s), sv(v.x * s, v.y * s, v.z * s);
    addPoint(*cache, p - su);
    addPoint(*cache, p + su);
    addPoint(*cache, p - sv);
    addPoint(*cache, p + sv);
  }
  auto* crosses = displaylistdrawersdetail::NewLines(*sink, color, hiddenLook ? 1.0 : 2.0, 1.0,
                                                     mirova::gl::LineStipplePattern(DrawerStipple::kSolid));
  crosses->SetGeometry(cache.release());
  // Large groups skip the wide-line path.
  const bool many = group.GetItems().size() >= 100;
  crosses->plainLines = many;
  sink->Submit(many ? PacketQueue::kOther : PacketQueue::kLines, crosses);
}

// --- polylines and image edges ---------------------------------------------------------

void PolylineDrawer::Draw(PolylineGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const PolylineProperty& property = group.GetProperty();
  const InstancePathState& path = context.Path();
  const CRenderingOptions& options = context.Options();
  if (!GeometryGroupShouldDraw(property, path, options)) return;
  if (IsGroupCulled(context.Graph(), group.GetLines().GetBounds())) return;
  // The sources are tried in order, each only while the colour is still 0: selection, layer, the
  // group's material, the path's material and at last the foreground colour.
  mirova::utils::CColor color = GetSelectionColor(property.selected, path, options);
  if (color.GetPacked() == 0 && options.GetDisplayColorByLayer()) {
    const CLayer* tag = displaylistdrawersdetail::TagOf(property, path);
    if (tag != nullptr) color = displaylistdrawersdetail::MaterialColorOf(tag->GetMaterial());
  }
  if (color.GetPacked() == 0) color = displaylistdrawersdetail::MaterialColorOf(property.material);
  if (color.GetPacked() == 0) color = displaylistdrawersdetail::MaterialColorOf(path.GetMaterial());
  if (color.GetPacked() == 0) color = options.GetForegroundColor();
  // Applied last, so that the fade works on the colour whichever source it came from.
  color = displaylistdrawersdetail::FadedIfNeeded(color, path);
  const uint16_t stipple = HasHiddenLook(property, path) ? DrawerStipple::kFineDashed : DrawerStipple::kSolid;
  auto* packet = displaylistdrawersdetail::NewLines(*sink, color, 1.0, context.Params().lineStippleFactor,
                                                    mirova::gl::LineStipplePattern(stipple));
  packet->SetSharedGeometry(&group.GetLines());
  sink->Submit(PacketQueue::kEdges, packet);
}

void ImageEdgeDrawer::Draw(ImageEdgeGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const InstancePathState& path = context.Path();
  if (path.IsHiddenByFade()) return;
  const bool highlighting = IsSelectionHighlightEnabled();
  // The border marks a selection, so an unselected picture has none. A selection inherited from
  // the path counts only while selection highlighting is on; the picture's own counts in any case.
  if (!group.GetProperty().selected && !(highlighting && path.IsSelectedInherited())) return;
  const CRenderingOptions& options = context.Options();
  const mirova::utils::CColor color =
      highlighting && path.IsLockedInherited() ? options.GetLockedColor() : options.GetHighlightColor();
  if (color.GetPacked() == 0) return;
  const uint16_t stipple = path.IsHiddenInherited() ? DrawerStipple::kFineDashed : DrawerStipple::kSolid;
  auto* packet = displaylistdrawersdetail::NewLines(*sink, color, 2.0, context.Params().lineStippleFactor,
                                                    mirova::gl::LineStipplePattern(stipple));
  packet->SetSharedGeometry(&group.GetLines());
  sink->Submit(PacketQueue::kEdges, packet);
}

// --- image faces -----------------------------------------------------------------------

int ImageFaceDrawer::VisibleSide(const mirova::geometry::CMatrix4x4& modelViewProjection) {
  // z of the inverse transpose applied to (0, 0, 1, 0): the row-2, column-2
  // element of the inverse.
  mirova::geometry::CMatrix4x4 inverse;
  modelViewProjection.Invert(inverse);
  // Only the sign matters, and an exact 0 counts as side 1. The identity matrix has 1 in this
  // place and so answers side 1.
  return inverse.a[10] >= 0.0 ? 1 : 0;
}

void ImageFaceDrawer::Draw(ImageFaceGroup& group) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  const InstancePathState& path = context.Path();
  if (path.IsHiddenByFade()) return;
  const FaceProperty& property = group.GetProperty();
  // Only the side turned to the viewer is drawn, as one packet, whereas FaceDrawer sends both
  // sides.
  const int side = VisibleSide(context.Graph().GetMatrixState().GetModelViewProjection());

  // A picture glued on (or stuck to) something sits further out than a loose one.
  int offsetKind = 2;
  const CEntity* leaf = path.GetLeaf();
  if (leaf != nullptr && leaf->GetType() == EntityType::kImage) {
    std::vector<CRelationship*> relationships;
    if (static_cast<const CImage*>(leaf)->IsTreatedAsGlued()) {
      offsetKind = 4;
    } else {
      const bool referenced = leaf->CollectRelationshipsTo(relationships) > 0;
      if ((side == 0 && referenced) || (side == 1 && !referenced)) offsetKind = 4;
    }
  }

  const CMaterial* sideMaterial = side == 0 ? property.frontMaterial : property.backMaterial;
  MaterialAttr* record = context.Graph().GetMaterials().Get(const_cast<CMaterial*>(sideMaterial));
  // Without a record for this side's material nothing is drawn, even if the other side has one.
  if (record == nullptr) return;

  bool blended = record->blended != 0;
  uint32_t alphaFunc = blended && record->fullyTransparent != 0 ? 517u : 0u;
  bool depthMask = blended ? record->writesDepth != 0 : true;
  bool highlight = false;
  const CRenderingOptions& options = context.Options();
  if (options.GetSeeThroughSelected() && (property.selected || path.IsSelectedInherited())) {
    // Unlike BuildFaceSideState, this leaves the depth mask alone, so a picture with an opaque
    // material goes on writing depth while it is shown see-through.
    blended = true;
    highlight = true;
  }
  // This sorting mode has the last word on depth writing, as it has for ordinary faces.
  if (blended && options.GetTransparencySort() == 2) depthMask = true;

  auto* packet = displaylistdrawersdetail::NewPacket<FaceSideRenderPacket>(*sink);
  packet->polygonOffsetKind = offsetKind;
  packet->alphaFunc = alphaFunc;
  packet->alphaRef = 0.0f;
  packet->depthMask = depthMask;
  packet->polygonStipple = HasHiddenLook(property, path) ? GetHiddenFaceStipple() : GetNoPolygonStipple();
  const bool counterClockwise = path.IsFrontCounterClockwise();
  // The same rule as in BuildFaceSideState, written the other way round: side 0 with a
  // counter-clockwise path gives 2305, and side 1 gives 2304.
  packet->frontFace = (side == 1) != counterClockwise ? 2305u : 2304u;
  packet->SetSharedGeometry(side == 0 ? &group.GetFrontFaces() : &group.GetBackFaces());
  if (record->hasTexture != 0 && record->texture != nullptr) {
    packet->color = mirova::utils::CColor(0xFFFFFFFFu);
    packet->texture = static_cast<int>(record->texture->glTexture);
    packet->textureWidth = record->texture->width;
    packet->textureHeight = record->texture->height;
  } else {
    packet->color = record->color;
  }
  // Comes after the colour is chosen, because both branches above overwrite it together with its
  // alpha.
  if (highlight) packet->color.SetAlpha(0.6);

  if (blended) {
    sink->Submit(PacketQueue::kTransparentFaces, packet);
    return;
  }
  // The shadowed queue gets the same packet as well, under the conditions used for ordinary faces
  // except the one on the stipple. With an immediate helper the packet goes out once only.
  if (shadowFlag_ && property.receivesShadows && path.IsReceivingShadows() && sink->GetImmediateHelper() == nullptr)
    sink->Submit(PacketQueue::kShadowedFaces, packet);
  sink->Submit(PacketQueue::kOpaqueFaces, packet);
}

// --- component definitions ---------------------------------------------------------------

void BuildInstanceAxes(mirova::gl::VertexCache& cache, double length, const InstancePathState& path) {
  cache.Init(mirova::gl::kVertexCacheColors, mirova::gl::kLines, false);
  cache.Reserve(6);
  const double brightness = mirova::utils::CColor::GetAccentBrightness();
  const mirova::utils::CColor colors[3] = {mirova::utils::CColor::GetAccentRed(brightness),
                                           mirova::utils::CColor::GetAccentGreen(brightness),
                                           mirova::utils::CColor::GetAccentBlue(brightness)};
  for (int axis = 0; axis < 3; ++axis) {
    const mirova::utils::CColor color = displaylistdrawersdetail::FadedIfNeeded(colors[axis], path);
    float rgba[4];
    color.ToFloat4(rgba);
    const float end = static_cast<float>(length);
    // Each vertex takes the colour added just before its position, so both ends of an axis need
    // their own call. Three axes with two ends make up the 6 vertices reserved.
    cache.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    cache.AddPosition(0, 0, 0);
    cache.AddColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    cache.AddPosition(axis == 0 ? end : 0, axis == 1 ? end : 0, axis == 2 ? end : 0);
  }
}

bool ComponentDefinitionFullDrawer::ShouldDraw(const CComponent* /*definition*/) const {
  const DrawerContext context(*this);
  // Without a valid context there is no fade or option to ask, so the definition counts as drawn.
  if (!context.IsValid()) return true;
  return !(context.Path().GetFadeMode() == InstancePathState::kOtherInstance && context.Options().GetInstanceHidden());
}

bool ComponentDefinitionFullDrawer::DrawAsBox(const ComponentDefinitionNode& node) const {
  const DrawerContext context(*this);
  if (!context.IsValid()) return false;
  const float least = context.Params().minComponentPixels;
  CComponent* definition = node.GetComponent();
  // A limit of 0.001 or less turns the boxes off, and the component being edited is drawn in full
  // however small it is.
  if (least <= 0.001f || definition == nullptr || definition == context.Graph().GetModel()->GetActiveComponent())
    return false;
  const mirova::geometry::CBoundingBox3d bounds = definition->GetBounds();
  // A limit of 4.6 is rounded to 5 pixels, measured at the centre of the bounds. If 5 pixels there
  // span 2 units and the diagonal is 1.5, then 4 > 2.25 and a box is drawn. Comparing squares
  // saves a square root.
  const double size = context.Graph().GetMatrixState().PixelsToModelSize(static_cast<int32_t>(least + 0.5f),
                                                                         bounds.GetCenter());
  return size * size > bounds.GetDiagonalSquared();
}

void ComponentDefinitionFullDrawer::EmitBoxPacket(ComponentDefinitionNode& node, mirova::utils::CColor color,
                                                  double width, uint16_t stipple) {
  const DrawerContext context(*this);
  RenderPacketSink* sink = context.IsValid() ? context.Sink() : nullptr;
  if (sink == nullptr) return;
  auto* packet = displaylistdrawersdetail::NewLines(*sink, color, width, 1.0, mirova::gl::LineStipplePattern(stipple));
  // The box is the node's own shared geometry, so the packet makes no cache.
  packet->SetSharedGeometry(&node.GetBounds());
  sink->Submit(PacketQueue::kLines, packet);
}

void ComponentDefinitionFullDrawer::Draw(ComponentNode* node) {
  // A node of another kind, or a call without a context, goes to the basic drawer with no axes or
  // boxes.
  auto* definitionNode = dynamic_cast<ComponentDefinitionNode*>(node);
  const DrawerContext context(*this);
  if (definitionNode == nullptr || !context.IsValid()) {
    ComponentDefinitionBasicDrawer::Draw(node);
    return;
  }
  CComponent* definition = definitionNode->GetComponent();
  // Returning here skips the basic drawer as well, so the definition's contents do not appear
  // either.
  if (definition == nullptr || !ShouldDraw(definition)) return;
  const InstancePathState& path = context.Path();
  const CRenderingOptions& options = context.Options();
  CVellomarModel* model = context.Graph().GetModel();
  auto* leaf = dynamic_cast<CComponentInstance*>(path.GetLeaf());
  // Axes and selection box belong to an instance, so they need a path that ends in an instance of
  // this very definition.
  if (leaf != nullptr && static_cast<CComponent*>(leaf->GetDefinition()) == definition) {
    mirova::utils::CColor box;
    const bool highlighting = IsSelectionHighlightEnabled();
    if (leaf->IsSelected())
      box = leaf->IsLocked() || (highlighting && path.IsLockedInherited()) ? options.GetLockedColor()
                                                                          : options.GetHighlightColor();
    RenderPacketSink* sink = context.Sink();
    // Only instances placed directly in the component being edited show their axes; deeper ones do
    // not.
    if (options.GetDisplayInstanceAxes() && sink != nullptr &&
        leaf->GetParent() == static_cast<CEntity*>(model->GetActiveComponent())) {
      // Measured at the instance's origin, so the axes keep a length of about 25 pixels on the
      // screen at any zoom.
      const double length =
          context.Graph().GetMatrixState().PixelsToModelSize(25, mirova::geometry::CPoint3d(0, 0, 0));
      auto cache = std::make_unique<mirova::gl::VertexCache>();
      BuildInstanceAxes(*cache, length, path);
      auto* packet = displaylistdrawersdetail::NewLines(*sink, GetDefaultLineColor(), 3.0, 1.0,
                                                        mirova::gl::LineStipplePattern(DrawerStipple::kSolid));
      packet->SetGeometry(cache.release());
      sink->Submit(PacketQueue::kLines, packet);
    }
    // Queued before the size test below, so a selected instance keeps its highlight box even when
    // it is too small to be drawn in full.
    if (leaf->IsSelected() && box.GetPacked() != 0)
      EmitBoxPacket(*definitionNode, box, 2.0, leaf->IsHiddenFlagSet() ? DrawerStipple::kFineDashed : DrawerStipple::kSolid);
  }
  // The return leaves the basic drawer out, so one box in the foreground colour replaces
  // everything inside the component.
  if (DrawAsBox(*definitionNode)) {
    EmitBoxPacket(*definitionNode, options.GetForegroundColor(), 1.0, DrawerStipple::kSolid);
    return;
  }
  ComponentDefinitionBasicDrawer::Draw(node);
}

}  // namespace vellomar::graphics
