/*
 * Keeps a face as a plane and a list of loops, the outer one at index 0 and the holes after it,
 * each loop pointing back to its face. The back material and the bounding box live in shared
 * stores outside the object, which keeps it small; a class bit and a slot number tell whether
 * there is an entry. Editing methods such as SetPlane and AddLoop call NotifyChanged before the
 * change and ResetBounds after it, and the box is computed again when asked for. StoreBackMaterial
 * only records the pointer, so its callers keep the material's use count themselves.
 */
#include "model/topology/face.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "common/geometry/plane_fitting.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/slot_store.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/component.h"
#include "model/components/material.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/entity_set.h"
#include "model/core/entity_side_table.h"
#include "model/core/entity_type.h"
#include "model/core/vellomar_model.h"
#include "model/operations/face_projection2d.h"
#include "model/operations/smooth_normal_table.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face_texture_coords.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/loop.h"
#include "model/topology/point_procs.h"
#include "model/topology/topology_enumerators.h"
#include "model/topology/vertex.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::CColor;

// Version 3 is the layout Serialize writes. ReadBackMaterial tells the older layouts apart by this
// number, so a change to what is written needs a new number and a branch there.
MIROVA_IMPLEMENT_SERIAL(CFace, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 3)

// Millions of these make a large model: a field added here costs a whole
// pool block per object once the size passes a multiple of 8.
static_assert(sizeof(CFace) <= 80);

namespace {

// The back materials of the faces that have one.
EntitySideTable<CMaterial*>& HeldBackMaterials() {
  // Never destroyed: faces may still go while the process exits.
  static auto* held = new EntitySideTable<CMaterial*>;
  return *held;
}

mirova::utils::SlotStore<CBoundingBox3d>& FaceBoundsStore() {
  // Never destroyed: faces may still go while the process exits.
  static auto* boxes = new mirova::utils::SlotStore<CBoundingBox3d>;
  return *boxes;
}

CVector3d FaceAsVector(const mirova::geometry::CUnitVector3d& u) { return CVector3d(u.x, u.y, u.z); }

// Rendering modes the face tests.
constexpr int32_t kHiddenLineMode = 0;
constexpr int32_t kShadedMode = 1;
constexpr int32_t kMonochromeMode = 5;

const CRenderingOptions* FaceOptionsOf(IDesignView* view) {
  // Without a view or a model view there are no options, and callers must be ready for null.
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

// The program that wrote the file being read is older than 7.1.
bool IsReadFromBefore71() {
  if (g_activeModel == nullptr) return false;
  const CVersionInfo& version = g_activeModel->GetVersionInfo();
  // 6.9 and 7.0 count as older, 7.1 does not; without an active model the answer is false.
  return version.GetMajor() < 7 || (version.GetMajor() == 7 && version.GetMinor() == 0);
}

}  // namespace

// The outer loop must not be null. Its direction is taken as given and the plane is turned to
// suit, so that the loop runs counterclockwise about the normal.
CFace::CFace(const CPlane3d& plane, CLoop* outer) : plane_(plane) {
  PushLoopEntry(outer);
  outer->SetFace(this);
  if (!outer->IsCounterClockwise(FaceAsVector(plane_.GetNormal()))) plane_.Reverse();
}

// Here the plane is taken as it comes, with no check against the direction of the edges.
CFace::CFace(int count, CEdge* const* edges, const CPlane3d& plane) : plane_(plane) {
  PushLoopEntry(new CLoop(edges, count, this));
}

// The copy lists the same loops as the source, without cloning them or changing the face they
// point to. The box is not copied, and no use of the back material is counted.
CFace::CFace(const CFace& source) : CDrawingElement(source), plane_(source.plane_), loops_(source.loops_) {
  StoreBackMaterial(source.GetBackMaterial());
}

CFace::~CFace() {
  FaceBoundsStore().Release(bounds_);
  // The table is keyed by address: an entry left behind would pass to the next face built at the
  // same place.
  StoreBackMaterial(nullptr);
}

CMaterial* CFace::FindBackMaterial() const { return HeldBackMaterials().Find(this); }

void CFace::StoreBackMaterial(CMaterial* material) {
  // The bit tells whether the table has an entry, so clearing a face that has none costs no
  // lookup.
  if (material == nullptr && (GetClassBits() & kBackMaterialAside) == 0) return;
  HeldBackMaterials().Store(this, material);
  // The remaining class bits belong to others and must come through unchanged.
  const uint8_t others = static_cast<uint8_t>(GetClassBits() & ~kBackMaterialAside);
  SetClassBits(material != nullptr ? static_cast<uint8_t>(others | kBackMaterialAside) : others);
}

size_t CFace::GetBackMaterialsHeld() { return HeldBackMaterials().Size(); }

void CFace::PushLoopEntry(CLoop* loop) {
  // The first entry asks for room for just one loop, so that a face without holes does not pay for
  // spare slots.
  if (loops_.GetCapacity() == 0) loops_.SetCapacity(1);
  loops_.Add(loop);
}

void CFace::Serialize(CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    // The plane goes first because ReadLoops needs its normal for the convex flags.
    archive << plane_;
    archive << static_cast<int32_t>(loops_.GetCount());
    for (int index = 0; index < loops_.GetCount(); ++index) archive.WriteObject(GetLoopAt(index));
    archive.WriteObject(GetBackMaterial());
    return;
  }
  // Runs parallel to loops_: true where the loop itself was read here, false where the archive
  // gave back one it had read before.
  std::vector<bool> fresh;
  try {
    archive >> plane_;
    ReadLoops(archive, fresh);
    ReadBackMaterial(archive);
  } catch (...) {
    // The archive deletes the face: the loops read for it go, the others
    // forget it.
    for (int index = loops_.GetCount() - 1; index >= 0; --index) {
      CLoop* loop = GetLoopAt(index);
      loop->SetFace(nullptr);
      if (fresh[index]) {
        loop->DiscardRingOfFailedRead();
        loop->Erase();
      }
    }
    loops_.SetCapacity(0);
    DiscardElementOfFailedRead();
    throw;
  }
}

void CFace::ReadLoops(CArchive& archive, std::vector<bool>& fresh) {
  int32_t count = 0;
  archive >> count;
  // The list holds at most 65535; anything else is damage, not a big face.
  if (count < 0 || count > ShortPtrArray::kMaxCount) archive.ThrowException(CArchiveException::genericException);
  const CVector3d normal = FaceAsVector(plane_.GetNormal());
  for (int32_t index = 0; index < count; ++index) {
    CLoop* loop = nullptr;
    archive >> loop;
    // LastReadWasReference speaks of the latest read, so it is asked before anything else is read.
    const bool readHere = loop != nullptr && !archive.LastReadWasReference();
    // A loop belongs to one face, once.
    if (loop == nullptr || loop->GetFace() != nullptr) {
      // This loop is not in the list yet, so the cleanup in Serialize would not find it and it has
      // to be discarded here.
      if (readHere) {
        loop->DiscardRingOfFailedRead();
        loop->Erase();
      }
      archive.ThrowException(CArchiveException::genericException);
    }
    PushLoopEntry(loop);
    // Pushed together with the list entry, as the cleanup looks up both by the same index.
    fresh.push_back(readHere);
    loop->SetFace(this);
    loop->UpdateConvexFlag(normal, false);
  }
}

void CFace::ReadBackMaterial(CArchive& archive) {
  const uint32_t version = GetClassVersion(&classCFace);
  CMaterial* back = nullptr;
  // Version 1 has a flag and, when it is set, a material for the whole face; version 2 has nothing
  // here. In both the back takes the front's material. From version 3 on the back material is
  // stored by itself, null included.
  if (version <= 2) {
    if (version == 1) {
      int32_t hasOwn = 0;
      archive >> hasOwn;
      if (hasOwn != 0) {
        CMaterial* own = nullptr;
        archive >> own;
        TakeReadMaterial(own, own != nullptr && !archive.LastReadWasReference());
      }
    }
    back = GetMaterial();
  } else {
    archive >> back;
  }
  StoreBackMaterial(back);
  if (back != nullptr) back->AddUse(false);
  // The version test matters: in the older layouts the back was not read from the archive, so the
  // last read says nothing about it.
  if (version > 2 && back != nullptr && !archive.LastReadWasReference()) back->SetReadUnlisted(true);
  if (!IsReadFromBefore71()) return;
  // Older programs drew a transparent material on both sides.
  CMaterial* front = GetMaterial();
  if (back == nullptr && front != nullptr && front->IsTransparent()) {
    StoreBackMaterial(front);
    front->AddUse(false);
  } else if (front == nullptr && back != nullptr && back->IsTransparent()) {
    SetMaterial(back);
  }
}

void CFace::Erase() {
  NotifyChanged(true);
  // The table entry goes here only when ReleaseMaterialUse answers true; otherwise it stays until
  // the destructor clears it.
  if (CMaterial* back = GetBackMaterial(); back != nullptr && ReleaseMaterialUse(back, true)) StoreBackMaterial(nullptr);
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->Erase();
    // The slot is emptied at once, so that nothing reaches an erased loop through the list.
    loops_.SetAt(index, nullptr);
  }
  loops_.SetCapacity(0);
  CDrawingElement::Erase();
}

bool CFace::CollectForErase(CEntitySet* set) {
  // When the base class answers false the loops are not asked. EntitySetTransformer uses this same
  // walk to find what moves along with a face.
  if (!CDrawingElement::CollectForErase(set)) return false;
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->CollectForErase(set);
  }
  return true;
}

// Moves the plane, the texture mappings and the loop directions, but not the vertices: those are
// entities of their own and have to be transformed separately.
void CFace::Transform(const CTransform& transform) {
  NotifyChanged(true);
  // The mappings are kept in coordinates of the plane before the move.
  if (CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(this)) coords->TransformMappings(transform, plane_);
  plane_ = transform.TransformPlane(plane_);
  // A mirror turns the running direction round. Mirrored in x, the counterclockwise corners (0,0),
  // (1,0), (1,1) become (0,0), (-1,0), (-1,1), which run clockwise about the same normal;
  // reversing the loops restores the rule.
  if (transform.IsMirrored()) {
    for (int index = 0; index < loops_.GetCount(); ++index) {
      if (CLoop* loop = GetLoopAt(index)) loop->Reverse();
    }
  }
  ResetBounds();
}

CEntity* CFace::Clone() { return new CFace(*this); }

void CFace::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  auto* face = static_cast<CFace*>(other);
  // The boxes are emptied on both sides rather than exchanged, and each is computed again on
  // demand.
  ResetBounds();
  face->ResetBounds();
  std::swap(plane_, face->plane_);
  loops_.Swap(face->loops_);
  // Held in a local because the next store overwrites it. No use is counted, as the two materials
  // merely change holders.
  CMaterial* back = GetBackMaterial();
  StoreBackMaterial(face->GetBackMaterial());
  face->StoreBackMaterial(back);
}

int CFace::GetType() const { return EntityType::kFace; }

void CFace::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  // The outer loop is enough: holes lie inside it and cannot widen the box.
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return;
  CAccumulateExtents extents(&box, &transform);
  outer->ForEachVertexPosition(extents);
}

void CFace::ComputeBounds() {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr || HasCachedBounds()) return;
  CBoundingBox3d box;
  CAccumulateExtents extents(&box);
  outer->ForEachVertexPosition(extents);
  // A slot taken earlier is filled again; slot number 0 means that none was taken yet.
  if (bounds_ != 0) {
    FaceBoundsStore().At(bounds_) = box;
  } else {
    bounds_ = FaceBoundsStore().Take(box);
  }
}

void CFace::ExtendBounds(CBoundingBox3d& box) {
  const CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return;
  if (HasCachedBounds()) {
    box.Add(FaceBoundsStore().At(bounds_));
    return;
  }
  // The same box as through the cache, whose minima and maxima are those of
  // the points; a whole model's bounds would otherwise hold one for every
  // face.
  CAccumulateExtents extents(&box);
  outer->ForEachVertexPosition(extents);
}

// A face without an outer loop and without a slot answers the shared empty box. Otherwise the
// reference points into the store, so copy the box to keep its values across an edit.
const CBoundingBox3d& CFace::GetCachedBounds() {
  ComputeBounds();
  static const CBoundingBox3d kEmpty;
  return bounds_ != 0 ? FaceBoundsStore().At(bounds_) : kEmpty;
}

bool CFace::HasCachedBounds() const {
  if (bounds_ == 0) return false;
  const CBoundingBox3d& box = FaceBoundsStore().At(bounds_);
  // A slot can be held and yet be stale: an emptied box has its minimum above its maximum, which
  // reads here as not cached.
  return box.xmin <= box.xmax;
}

// Marks the box stale but keeps the slot for the next computation. It needs a slot, so bounds_
// must not be 0.
void CFace::EmptyHeldBounds() { FaceBoundsStore().At(bounds_) = CBoundingBox3d(); }

bool CFace::IsVisible(IDesignView* view) {
  if (!CDrawingElement::IsVisible(view)) return false;
  const CRenderingOptions* options = FaceOptionsOf(view);
  // In hidden line mode a face shows only while it is selected. Without options the answer of the
  // base class stands.
  if (options == nullptr || options->GetRenderMode() != kHiddenLineMode) return true;
  return IsSelected();
}

void CFace::CopyDisplayFlags(const CDrawingElement* source) {
  CDrawingElement::CopyDisplayFlags(source);
  if (source == nullptr || source->GetType() != EntityType::kFace) return;
  CMaterial* back = static_cast<const CFace*>(source)->GetBackMaterial();
  CMaterial* mine = GetBackMaterial();
  // With equal back materials there is nothing to announce and the use counts stay as they are.
  if (back == mine) return;
  NotifyChanged(true);
  if (mine != nullptr) mine->DropUse(true);
  StoreBackMaterial(back);
  if (back != nullptr) back->AddUse(true);
}

// Chooses by rendering mode: monochrome gives no material, colour by layer gives the layer's, and
// otherwise the side's own material counts, then the view's current one. `source` may be null; it
// receives which of these applied.
CMaterial* CFace::GetSideMaterial(IDesignView* view, bool front, int* source) {
  int found = SideMaterialSource::kNone;
  CMaterial* material = nullptr;
  const CRenderingOptions* options = FaceOptionsOf(view);
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (options != nullptr && options->GetRenderMode() == kMonochromeMode) {
    // Drawn without materials.
  } else if (options != nullptr && options->GetDisplayColorByLayer()) {
    auto ownTag = [](const CDrawingElement* element) -> CLayer* {
      if (element == nullptr || element->HasNoLayer()) return nullptr;
      CLayer* layer = element->GetLayer();
      return layer != nullptr && !layer->IsDefaultLayer() ? layer : nullptr;
    };
    CLayer* layer = ownTag(this);
    // A face on the default layer takes the layer of the innermost instance on the edit path, and
    // failing that the view's current layer. The source is kLayer even when no layer or no
    // material comes out of it.
    if (layer == nullptr && modelView != nullptr) {
      const CInstancePath& path = *modelView->GetEditPath();
      layer = ownTag(path.GetInstance(path.GetInstanceCount() - 1));
    }
    if (layer == nullptr && modelView != nullptr && modelView->GetCurrentLayer() != nullptr)
      layer = modelView->GetCurrentLayer();
    material = layer != nullptr ? layer->GetMaterial() : nullptr;
    found = SideMaterialSource::kLayer;
  } else {
    found = SideMaterialSource::kOwn;
    material = front ? GetMaterial() : GetBackMaterial();
    if (material == nullptr) {
      material = modelView != nullptr ? modelView->GetCurrentMaterial() : nullptr;
      found = SideMaterialSource::kInherited;
    }
  }
  if (source != nullptr) *source = found;
  return material;
}

CColor CFace::GetSideColor(IDesignView* view, bool front) {
  const CRenderingOptions* options = FaceOptionsOf(view);
  if (options == nullptr) return CColor();
  CColor color = front ? options->GetFaceFrontColor() : options->GetFaceBackColor();
  const CMaterial* material = GetSideMaterial(view, front);
  const int32_t mode = options->GetRenderMode();
  if (mode != kMonochromeMode) {
    if (mode == kShadedMode || (mode == kHiddenLineMode && IsSelected())) {
      const CColor background = options->GetBackgroundColor();
      if (IsHiddenFlagSet()) {
        // The grey is picked to stand off from the background: a value of 0.3 gives 64, one of 0.5
        // or more gives 192.
        const int grey = background.GetValueF() < 0.5f ? 64 : 192;
        color = CColor(grey, grey, grey, 255);
      } else {
        color = background;
      }
    } else if (material != nullptr) {
      color = material->GetDisplayColor();
    }
  }
  const bool transparent = material != nullptr && material->GetUseTransparency();
  // A transparency of 0.75 leaves an opacity of 0.25. Model transparency makes that an alpha of 31
  // (0.25 * 127, cut off), and material transparency alone makes it 63. An opaque face gets 127 in
  // the first case and 255 in the second.
  const double opacity = transparent ? 1.0 - material->GetTransparency() : 1.0;
  int alpha = 255;
  if (options->GetModelTransparency()) {
    alpha = static_cast<int>(opacity * 127);
  } else if (options->GetMaterialTransparency() && transparent) {
    alpha = static_cast<int>(opacity * 255);
  }
  color.SetAlpha(alpha);
  return color;
}

void CFace::SetPlane(const CPlane3d& plane) {
  NotifyChanged(true);
  plane_ = plane;
  ResetBounds();
}

// Turns the normal alone. The loops keep their direction, so this is for a plane that disagrees
// with its outer loop; Reverse turns both.
void CFace::ReversePlane() {
  NotifyChanged(true);
  plane_.Reverse();
}

// Plane and loops turn together, so the outer loop still runs counterclockwise about the new
// normal. The points do not change, and the box stays valid.
void CFace::Reverse() {
  NotifyChanged(true);
  plane_.Reverse();
  SetAuxMark(!IsSideFlagSet());
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->Reverse();
  }
  NotifyReferrers(this, 7, this);
}

bool CFace::RecomputePlane(CPlane3d* out, bool store) {
  CLoop* outer = GetOuterLoop();
  if (outer == nullptr) return false;
  std::vector<CPoint3d> points;
  points.reserve(16);
  outer->ForEachEdgeUse([&](CEdgeUse* use) {
    if (const CVertex* vertex = use->GetStartVertex()) points.push_back(vertex->GetPosition());
    // True keeps the walk over the edge uses going.
    return true;
  });
  // Three points are the fewest that can fix a plane; below that nothing is stored and `out` is
  // not written.
  if (points.size() < 3) return false;
  const CPlane3d start = plane_;
  CPlane3d fitted = start;
  const bool fits = mirova::geometry::FitPlaneToPoints(fitted, static_cast<int>(points.size()), points.data());
  if (store) {
    if (fits) {
      NotifyChanged(true);
      plane_ = fitted;
    }
    // A fit may come out with its normal on either side, so the outer loop's direction decides.
    // This is checked even when the fit failed and the old plane stays.
    if (!outer->IsCounterClockwise(FaceAsVector(plane_.GetNormal()))) ReversePlane();
    ResetBounds();
  }
  // Without a fit the caller gets the plane as it was on entry.
  if (out != nullptr) *out = fits ? fitted : start;
  return fits;
}

// Null for an index out of range, but a slot in range can hold null as well, so callers test the
// result either way.
CLoop* CFace::GetLoopAt(int index) const {
  if (index < 0 || index >= loops_.GetCount()) return nullptr;
  return static_cast<CLoop*>(loops_.GetAt(index));
}

int CFace::GetEdgeCount() const {
  int count = 0;
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (const CLoop* loop = GetLoopAt(index)) count += static_cast<int>(loop->GetEdgeUseCount());
  }
  return count;
}

// Needs an outer loop whose first edge use has a start vertex; none of the steps is checked.
CPoint3d CFace::GetFirstVertexPoint() const { return GetOuterLoop()->GetFirstEdgeUse()->GetStartVertex()->GetPosition(); }

// The caller owns the enumerator. It works on the face's own list, so the loops should not be
// changed while it runs.
CEnumLoop* CFace::NewLoopEnumerator() const { return new CEnumLoopArray(&loops_); }

mirova::geometry::CVector3d CFace::GetVertexNormal(const CEdgeUse* use) {
  // A parent that is a component supplies the normal recorded for this edge use. A face without
  // such a parent, or without a parent at all, answers its plane's normal.
  if (auto* component = dynamic_cast<CComponent*>(GetParent())) return component->GetExtraRecord()->GetNormal(use);
  const mirova::geometry::CUnitVector3d normal = GetNormal();
  return {normal.x, normal.y, normal.z};
}

CEnumEdgeUse* CFace::NewEdgeUseEnumerator() const { return new CEnumEdgeUseFace(&loops_); }

CEnumEdge* CFace::NewEdgeEnumerator() const { return new CEnumEdgeFace(&loops_); }

CEnumVertex* CFace::NewVertexEnumerator() const { return new CEnumVertexFace(&loops_); }

// Appends the loop as it is: unlike AddInnerLoop, it neither checks the direction nor sets the
// outer flag. False means a null loop or a full list, with nothing changed.
bool CFace::AddLoop(CLoop* loop) {
  if (loop == nullptr || loops_.GetCount() >= ShortPtrArray::kMaxCount) return false;
  NotifyChanged(true);
  PushLoopEntry(loop);
  if (loop->GetFace() != this) loop->SetFace(this);
  ResetBounds();
  return true;
}

bool CFace::AddInnerLoop(CLoop* loop) {
  if (loop == nullptr || loops_.GetCount() >= ShortPtrArray::kMaxCount) return false;
  NotifyChanged(true);
  // A loop that already bounds another face means that face fills the hole. It keeps its loop, and
  // this face gets a copy, since a loop belongs to one face.
  CFace* filling = loop->GetFace() != nullptr && loop->GetFace() != this ? loop->GetFace() : nullptr;
  if (filling != nullptr) {
    loop = new CLoop(loop);
    // The filling is turned to look the same way as the face around it.
    if (filling->GetNormal() != GetNormal()) filling->Reverse();
  }
  const CVector3d normal = FaceAsVector(GetNormal());
  loop->SetFace(this);
  // A hole runs clockwise about the normal, opposite to the outer loop.
  if (loop->IsCounterClockwise(normal)) loop->Reverse();
  loop->SetOuter(false);
  PushLoopEntry(loop);
  ResetBounds();
  if (filling != nullptr) {
    // Both materials are noted before CopyDisplayFlags, which may replace them, and are put back
    // where the filling had its own. A filling with a front material but no back one keeps its
    // front and takes this face's back.
    CMaterial* front = filling->GetMaterial();
    CMaterial* back = filling->GetBackMaterial();
    filling->CopyDisplayFlags(this);
    TransferRelationships(filling);
    if (back != nullptr && filling->GetBackMaterial() != back) {
      filling->NotifyChanged(true);
      if (CMaterial* replaced = filling->GetBackMaterial()) replaced->DropUse(true);
      filling->StoreBackMaterial(back);
      back->AddUse(true);
    }
    if (front != nullptr) filling->SetMaterial(front);
  }
  return true;
}

void CFace::RemoveLoop(CLoop* loop, bool erase) {
  NotifyChanged(true);
  loops_.Remove(loop);
  ResetBounds();
  if (loop == nullptr) return;
  if (erase) {
    loop->Erase();
  } else {
    // Without erasing, the loop lives on with no face, and the caller has to deal with it.
    loop->SetFace(nullptr);
  }
}

void CFace::RemoveInnerLoops() {
  if (loops_.GetCount() < 2) return;
  NotifyChanged(true);
  // Taken from the end, so index 0, the outer loop, is never touched. Each entry leaves the list
  // before its loop is erased.
  while (loops_.GetCount() > 1) {
    CLoop* last = GetLoopAt(loops_.GetCount() - 1);
    loops_.RemoveAt(loops_.GetCount() - 1);
    if (last != nullptr) last->Erase();
  }
  ResetBounds();
}

void CFace::SetOuterLoop(CLoop* loop) {
  // Setting the same loop again must stop here: further down it would count as the replaced loop
  // and lose its face.
  if (!loops_.IsEmpty() && GetLoopAt(0) == loop) return;
  NotifyChanged(true);
  CLoop* replaced = GetOuterLoop();
  if (loops_.IsEmpty()) {
    PushLoopEntry(loop);
  } else {
    loops_.SetAt(0, loop);
  }
  if (loop != nullptr) loop->SetFace(this);
  // The replaced loop is detached, not erased. Setting null leaves an empty slot at index 0, so
  // the holes keep their places.
  if (replaced != nullptr) replaced->SetFace(nullptr);
  ResetBounds();
}

void CFace::RefreshConvexFlags() {
  const CVector3d normal = FaceAsVector(GetNormal());
  for (int index = 0; index < loops_.GetCount(); ++index) {
    if (CLoop* loop = GetLoopAt(index)) loop->UpdateConvexFlag(normal, false);
  }
}

void CFace::SetBackMaterial(CMaterial* material) {
  CMaterial* replaced = GetBackMaterial();
  // Stopping here also keeps a material from dropping its last use just before getting it back.
  if (material == replaced) return;
  NotifyChanged(true);
  if (replaced != nullptr) replaced->DropUse(true);
  StoreBackMaterial(material);
  if (material != nullptr) material->AddUse(true);
}

bool CFace::IsSideTextured(bool front) const {
  const CMaterial* material = front ? GetMaterial() : GetBackMaterial();
  return material != nullptr && material->GetTexture() != nullptr;
}

namespace {

// The row r(p) = a . p + d carried through the move: r'(T p) = r(p).
void CarryRow(double (&row)[4], const CTransform& transform) {
  const CTransform back = transform.Inverse();
  const auto at = [&](const CPoint3d& p) {
    const CPoint3d q = back.TransformPoint(p);
    return row[0] * q.x + row[1] * q.y + row[2] * q.z + row[3];
  };
  const double d = at(CPoint3d(0, 0, 0));
  const double a = at(CPoint3d(1, 0, 0)) - d, b = at(CPoint3d(0, 1, 0)) - d, c = at(CPoint3d(0, 0, 1)) - d;
  row[0] = a, row[1] = b, row[2] = c, row[3] = d;
}

void SetAxisRows(const mirova::geometry::CUnitVector3d& normal, FaceTextureProjection& out) {
  mirova::geometry::CUnitVector3d x, y;
  mirova::geometry::CUnitVector3d::GetArbitraryAxes(normal, x, y);
  const double u[4] = {x.x, x.y, x.z, 0.0}, v[4] = {y.x, y.y, y.z, 0.0};
  std::copy(u, u + 4, out.rowU);
  std::copy(v, v + 4, out.rowV);
}

}  // namespace

void CFace::GetTextureProjection(bool front, FaceTextureProjection& out) const {
  const CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(this);
  // Coordinates that hold nothing for this side count as none, and the plain projection below
  // applies.
  if (coords != nullptr && coords->IsSideEmpty(front)) coords = nullptr;
  out = FaceTextureProjection();
  if (coords != nullptr) {
    const FaceTextureMapping& side = coords->GetSide(front);
    const CVector3d& projection = side.GetProjection();
    // The flag alone is not enough, as a zero vector gives no direction to project along; the
    // face's normal is used then.
    const bool projected = (side.GetFlags() & FaceTextureMapping::kProjectionSet) != 0 &&
                           (projection.x != 0.0 || projection.y != 0.0 || projection.z != 0.0);
    SetAxisRows(projected ? mirova::geometry::CUnitVector3d(projection) : GetNormal(), out);
    out.hasMatrix = true;
    out.matrix = side.GetInverse();
    out.projective = !out.matrix.IsAffine2D();
    // A projective matrix is handed over as it is and marked by the flag.
    if (!out.projective) out.matrix.Normalize();
    return;
  }
  SetAxisRows(GetNormal(), out);
  // While an instance is open, its definition's faces stand where the
  // instance puts them; their texture stays where it lies inside the
  // definition.
  const CVellomarModel* model = GetModel();
  if (model == nullptr || model->GetActiveInstance() == nullptr) return;
  const CComponent* active = model->GetActiveComponent();
  // Only faces directly in the active component are moved by its placement; others keep the plain
  // axes set above.
  if (active == nullptr || GetParent() != active) return;
  const CTransform& placement = active->GetAxesTransform();
  // The axes depend on the normal, so they are chosen from the normal inside the definition and
  // then carried out by the placement. A point thus reads the same u and v as it does within the
  // definition.
  SetAxisRows(placement.Inverse().TransformPlane(plane_).GetNormal(), out);
  CarryRow(out.rowU, placement);
  CarryRow(out.rowV, placement);
}

bool CFace::LiesWithinFace(CFace* other) const {
  // The planes are compared first, because classifying points in the other face's 2D projection
  // says nothing about their distance from it.
  if (other == nullptr || !plane_.IsEqual(other->GetPlane(), false, mirova::geometry::kTolerance)) return false;
  const FaceProjection2d projection(other);
  // Inside the other's box, inside its outer loop and outside every hole is
  // exactly what a point classified as inside the whole face means; a vertex
  // shared with the other face classifies on its boundary and fails.
  std::unique_ptr<CEnumVertex> vertices(NewVertexEnumerator());
  CVertex* vertex = nullptr;
  while (vertices->Next(vertex)) {
    if (vertex == nullptr || projection.ClassifyPoint(vertex->GetPosition()) != FacePoint::kInside) return false;
  }
  return true;
}

// Spreads from this face to its neighbours with a stack instead of recursion, so a large surface
// cannot exhaust the call stack. The set receives both the faces and the edges crossed.
void CFace::CollectSurface(CEntitySet& surface) {
  std::vector<CFace*> pending{this};
  surface.Insert(this);
  while (!pending.empty()) {
    CFace* face = pending.back();
    pending.pop_back();
    for (int index = 0; index < face->GetLoopCount(); ++index) {
      const CLoop* loop = face->GetLoopAt(index);
      if (loop == nullptr) continue;
      loop->ForEachEdgeUse([&](CEdgeUse* use) {
        CEdge* edge = use->GetEdge();
        // An edge is crossed only when its bit is set and exactly two uses meet there; a border
        // edge with one use, or one with three, ends the surface.
        if (edge != nullptr && edge->GetFlagBit3() && edge->GetUseCount() == 2) {
          surface.Insert(edge);
          CEnumFaceEdge neighbours(edge);
          CFace* neighbour = nullptr;
          while (neighbours.Next(neighbour))
            if (neighbour != nullptr && surface.Insert(neighbour)) pending.push_back(neighbour);
        }
        return true;
      });
    }
  }
}

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CFace*& face) {
  // The expected class is handed to ReadObject, and the cast relies on the object being of that
  // class.
  face = static_cast<CFace*>(archive.ReadObject(&CFace::classCFace));
  return archive;
}
