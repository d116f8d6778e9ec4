/*
 * Holds the display state shared by model elements: a word of flag bits, an optional material and
 * an optional layer, and derives from them what is visible and in which colour. Persistent setters
 * skip equal values and call NotifyChanged before writing, while selection and transient bits are
 * written directly. Null references have a meaning: GetLayer falls back to the default layer, and
 * GetEffectiveMaterial to what the view supplies. Holding a material goes with AddUse and DropUse,
 * so replacing, erasing and reading must keep the two in step. Serialize reads layouts up to class
 * version 9, and CheckElementPart verifies or repairs the references.
 */
#include "model/core/drawing_element.h"

#include <utility>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/color.h"
#include "model/components/component.h"
#include "model/components/instance_path.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/bounded_line3d.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// The 9 is the newest layout Serialize knows: its last version test, for the locked byte, is
// version >= 9. Changing the stored fields means raising this number and adding a branch for it
// there, or existing files will be read out of step.
MIROVA_IMPLEMENT_SERIAL(CDrawingElement, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 9)

// Edges and faces build on this part: with it at 32 bytes, each fits a pool
// block of 80.
static_assert(sizeof(CDrawingElement) <= 32);

namespace {

CLayerManager* DrawingElementLayerManagerOf(const CVellomarModel* model) {
  const CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetLayerManager() : nullptr;
}

IModelView* DrawingElementModelViewOf(IDesignView* view) { return view != nullptr ? view->GetModelView() : nullptr; }

const CRenderingOptions* DrawingElementOptionsOf(IDesignView* view) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

// Any entity of the view's instance path, leaf first, with a display bit set.
bool PathHasFlag(IDesignView* view, uint32_t mask) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  if (modelView == nullptr) return false;
  const CInstancePath& path = *modelView->GetEditPath();
  // Starts at the count itself and goes down to 0, so a path with two instances looks at entities
  // 2, 1 and 0. Null entries and entities that are not drawing elements are passed over, which is
  // what makes the cast below valid.
  for (int index = path.GetInstanceCount(); index >= 0; --index) {
    CEntity* entity = path.GetEntityAt(index);
    if (entity != nullptr && entity->IsDrawingElement() &&
        (static_cast<CDrawingElement*>(entity)->GetDisplayFlags() & mask) != 0)
      return true;
  }
  return false;
}

// Consumes exactly one byte and takes each nonzero value as true, so the archive position moves on
// by the same amount whatever the flag is.
bool ReadFlagByte(CArchive& archive) {
  uint8_t value = 0;
  archive >> value;
  return value != 0;
}

}  // namespace

// A new element goes on the active model's current layer. The default layer is stored as null, as
// SetLayer does, so HasNoLayer is true for an element created while the default layer is current.
// With no model, root or manager the field also stays null.
CDrawingElement::CDrawingElement() {
  CLayerManager* manager = DrawingElementLayerManagerOf(g_activeModel);
  CLayer* current = manager != nullptr ? manager->GetCurrentLayer() : nullptr;
  if (current != nullptr && !current->IsDefaultLayer()) layer_ = current;
}

// Just the persistent flag bits are taken over; the copy starts with the other bits clear. The
// persistent id is carried along, so the copy has the same one as its source until something
// changes it.
CDrawingElement::CDrawingElement(const CDrawingElement& other)
    : CEntity(other),
      flags_(other.flags_ & DisplayFlag::kPersistent),
      persistentId_(other.persistentId_),
      material_(other.material_),
      layer_(other.layer_) {}

// Copies the CDrawingElement part alone, so a subclass with its own data needs its own Clone to
// avoid being sliced.
CEntity* CDrawingElement::Clone() { return new CDrawingElement(*this); }

bool CDrawingElement::TakesPersistentId() const { return true; }
bool CDrawingElement::IsDrawingElement() const { return true; }
int CDrawingElement::GetType() const { return EntityType::kDrawingElement; }

// An element not yet placed in a model falls back to the active one, so the manager lookups below
// also work before insertion. The result is still null when there is no active model.
CVellomarModel* CDrawingElement::GetOwningModel() const {
  CVellomarModel* model = GetModel();
  return model != nullptr ? model : g_activeModel;
}

CLayerManager* CDrawingElement::GetLayerManager() const { return DrawingElementLayerManagerOf(GetOwningModel()); }

CMaterialManager* CDrawingElement::GetMaterialManager() const {
  const CVellomarModel* model = GetOwningModel();
  const CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
  return root != nullptr ? root->GetMaterialManager() : nullptr;
}

// Returns early when the bits already agree, so setting a flag to its present value causes no
// notification. NotifyChanged comes before the write and therefore still finds the old flags. For
// a mask of several bits, one set bit counts as on, so pass one bit at a time.
void CDrawingElement::SetFlag(uint32_t mask, bool on) {
  if (((flags_ & mask) != 0) == on) return;
  NotifyChanged(true);
  flags_ = on ? flags_ | mask : flags_ & ~mask;
}

void CDrawingElement::SetHidden(bool hidden) { SetFlag(DisplayFlag::kHidden, hidden); }

// The header is added just when the report is still empty: two elements marked with one report
// give the header once, followed by two indented name lines. The hidden flag is cleared so that
// the element's own flag cannot keep the marked difference out of sight.
void CDrawingElement::MarkDifferent(CLayer* diffTag, mirova_ustring* report, const mirova_ustring& header) {
  if (report != nullptr) {
    if (report->empty()) *report += header;
    *report += u"   ";
    *report += GetDisplayName();
    *report += u"\n";
  }
  SetHidden(false);
  SetLayer(diffTag);
}
void CDrawingElement::SetFlagBit1(bool on) { SetFlag(DisplayFlag::kCastsShadows, on); }
void CDrawingElement::SetFlagBit2(bool on) { SetFlag(DisplayFlag::kReceivesShadows, on); }
void CDrawingElement::SetFlagBit3(bool on) { SetFlag(DisplayFlag::kSoft, on); }
void CDrawingElement::SetSmooth(bool on) { SetFlag(DisplayFlag::kSmooth, on); }
void CDrawingElement::SetFlagBits3And4(bool soft, bool smooth) {
  SetFlagBit3(soft);
  SetSmooth(smooth);
}
void CDrawingElement::SetFlagBit5(bool on) { SetFlag(DisplayFlag::kLocked, on); }

// Selection bypasses SetFlag, so changing it sends no change notification.
void CDrawingElement::SetSelectedBit(bool selected) {
  flags_ = selected ? flags_ | DisplayFlag::kSelected : flags_ & ~DisplayFlag::kSelected;
}

void CDrawingElement::SetTransientBits(uint32_t mask, bool on) {
  // Limits the caller's mask to transient bits; without this a stray persistent bit would be
  // changed with no notification.
  mask &= DisplayFlag::kTransient;
  flags_ = on ? flags_ | mask : flags_ & ~mask;
}

void CDrawingElement::SetAuxMark(bool mark) {
  flags_ = mark ? flags_ | kAuxBit : flags_ & static_cast<uint16_t>(~kAuxBit);
}

// The base draws, bounds and picks nothing; the geometric classes do.
void CDrawingElement::ReleaseDrawingCache(mirova::gl::IDrawingHelper* /*helper*/) {}
void CDrawingElement::DrawAnnotation(IDesignView* /*view*/) {}

// False means there is no depth range; both outputs are still set to zero, so a caller that
// ignores the result does not read uninitialised values.
bool CDrawingElement::GetDepthRange(const mirova::geometry::CLine3d& /*eyeLine*/, double& nearest,
                                    double& farthest) {
  nearest = 0.0;
  farthest = 0.0;
  return false;
}

// Takes the eye line from the view's corners and hands over to the overload above, so a subclass
// has just that one to implement. A missing view, or one without corners, gives zeros and false.
bool CDrawingElement::GetDepthRange(IDesignView* view, double& nearest, double& farthest) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  IModelView::ViewCorners corners;
  if (modelView == nullptr || !modelView->GetViewCorners(corners)) {
    nearest = farthest = 0.0;
    return false;
  }
  return GetDepthRange(corners.eyeLine, nearest, farthest);
}

void CDrawingElement::ExtendBounds(const mirova::geometry::CTransform& /*transform*/,
                                   mirova::geometry::CBoundingBox3d& /*box*/) {}

// Uses a default-constructed transform and forwards to the two-argument overload, where a
// geometric class adds its extent. GetBounds comes through here as well, so for this base class it
// returns the box as constructed.
void CDrawingElement::ExtendBounds(mirova::geometry::CBoundingBox3d& box) {
  ExtendBounds(mirova::geometry::CTransform(), box);
}

bool CDrawingElement::PassesGeomFilter(mirova::geometry::IGeomFilter* /*filter*/) { return true; }

mirova::geometry::CBoundingBox3d CDrawingElement::GetBounds() {
  mirova::geometry::CBoundingBox3d box;
  ExtendBounds(box);
  return box;
}

int CDrawingElement::Pick(IPickHelper* /*picker*/, int /*mode*/) { return 0; }

bool CDrawingElement::IntersectRay(const mirova::geometry::CRay3d& /*ray*/, IDesignView* /*view*/,
                                   mirova::geometry::CPoint3d& /*hit*/, double& /*distance*/, bool /*skipHidden*/) {
  return false;
}

// Turns a line with optional ends into one or two rays for the other overload. No view is passed
// on, the path is left untouched, and the distance found is dropped: callers get the hit point
// alone.
bool CDrawingElement::IntersectRay(const mirova::geometry::CBoundedLine3d& line, double /*scale*/,
                                   mirova::geometry::CPoint3d& hit, CInstancePath& /*path*/, uint8_t flag) {
  using mirova::geometry::CRay3d;
  const bool skipHidden = flag != 0;
  double distance = 0.0;
  if (line.IsStartBounded()) {
    mirova::geometry::CPoint3d from;
    line.GetStartPoint(from);
    // The ray begins at the start point, so its length is the difference of the two parameters: a
    // start of 2 and an end of 5 give 3.
    const double end = line.IsEndBounded() ? line.end - line.start : CRay3d::kUnbounded;
    return IntersectRay(CRay3d(from, line.direction, end), nullptr, hit, distance, skipHidden);
  }
  // Open backwards: the half line behind the origin, then the one ahead of
  // it (up to the end when bounded; an end behind the origin leaves only the
  // part behind, from the end point).
  if (line.IsEndBounded() && line.end < 0.0) {
    mirova::geometry::CPoint3d to;
    line.GetEndPoint(to);
    // With an end of -4 the ray starts at the point for -4 and runs away from the origin. Starting
    // at the origin instead would accept hits between 0 and -4, which lie beyond the line's end.
    return IntersectRay(CRay3d(to, -line.direction), nullptr, hit, distance, skipHidden);
  }
  // The part behind the origin is tried first and its hit ends the search, even if the part ahead
  // would have one closer to the origin.
  if (IntersectRay(CRay3d(line.origin, -line.direction), nullptr, hit, distance, skipHidden)) return true;
  const double end = line.IsEndBounded() ? line.end : CRay3d::kUnbounded;
  return IntersectRay(CRay3d(line.origin, line.direction, end), nullptr, hit, distance, skipHidden);
}

bool CDrawingElement::IsOnSelectedPath(IDesignView* view) { return PathHasFlag(view, DisplayFlag::kSelected); }

bool CDrawingElement::CanHaveMaterial() const { return true; }
CMaterial* CDrawingElement::GetMaterial() const { return material_; }

// Setting a material on a class that cannot have one still releases the old one and leaves the
// field null. The field is emptied before DropUse runs, so it no longer points at the old material
// during that call.
void CDrawingElement::SetMaterial(CMaterial* material) {
  if (material == material_) return;
  NotifyChanged(true);
  if (material_ != nullptr) std::exchange(material_, nullptr)->DropUse(true);
  if (!CanHaveMaterial()) return;
  material_ = material;
  if (material_ != nullptr) material_->AddUse(true);
}

// In colour-by-layer mode the element's own material is ignored and the layer's is used. An
// element on the default layer takes the view's current layer instead, if there is one. Otherwise
// the element's own material wins over the view's current material. The result may be null, which
// GetDisplayColor covers with a default colour.
CMaterial* CDrawingElement::GetEffectiveMaterial(IDesignView* view) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  const CRenderingOptions* options = DrawingElementOptionsOf(view);
  if (options != nullptr && options->GetDisplayColorByLayer()) {
    CLayer* layer = GetLayer();
    if ((layer == nullptr || layer->IsDefaultLayer()) && modelView != nullptr && modelView->GetCurrentLayer() != nullptr)
      layer = modelView->GetCurrentLayer();
    return layer != nullptr ? layer->GetMaterial() : nullptr;
  }
  if (material_ != nullptr) return material_;
  return modelView != nullptr ? modelView->GetCurrentMaterial() : nullptr;
}

bool CDrawingElement::HasNoLayer() const { return layer_ == nullptr; }

// Never hands out the null that stands for the default layer unless no layer manager can be found;
// HasNoLayer tests the raw field.
CLayer* CDrawingElement::GetLayer() const {
  if (layer_ != nullptr) return layer_;
  CLayerManager* manager = GetLayerManager();
  return manager != nullptr ? manager->GetDefaultLayer() : nullptr;
}

void CDrawingElement::SetLayer(CLayer* layer) {
  // Keeps one representation for the default layer. Passing it to an element whose field is
  // already null is then no change and sends no notification.
  if (layer != nullptr && layer->IsDefaultLayer()) layer = nullptr;
  if (layer == layer_) return;
  NotifyChanged(true);
  layer_ = layer;
}

// An element with its own layer ignores the view. One without follows the view's current layer,
// and the model's default layer is asked last. If none of them is found the element counts as not
// hidden by layer.
bool CDrawingElement::IsLayerHidden(IDesignView* view) {
  if (layer_ != nullptr) return layer_->IsHidden();
  IModelView* modelView = DrawingElementModelViewOf(view);
  if (modelView != nullptr && modelView->GetCurrentLayer() != nullptr) return modelView->GetCurrentLayer()->IsHidden();
  CLayerManager* manager = GetLayerManager();
  CLayer* defaultLayer = manager != nullptr ? manager->GetDefaultLayer() : nullptr;
  return defaultLayer != nullptr && defaultLayer->GetHiddenFlag();
}

// Component instances, groups and section planes follow the option for hidden objects; other types
// follow the one for hidden geometry. Without options nothing hidden is shown.
bool CDrawingElement::ShowsHidden(const CRenderingOptions* options) const {
  if (options == nullptr) return false;
  const int type = GetType();
  const bool object = type == EntityType::kComponentInstance || type == EntityType::kGroup ||
                      type == EntityType::kSectionPlane;
  return object ? options->GetDrawHiddenObjects() : options->GetDrawHiddenGeometry();
}

// The view option can override the element's own hidden flag but not its layer: a flagged edge in
// a view that draws hidden geometry is still hidden if its layer is. Without a view the flag
// decides alone.
bool CDrawingElement::IsHidden(IDesignView* view) {
  if (!IsHiddenFlagSet()) return IsLayerHidden(view);
  if (view == nullptr) return true;
  if (ShowsHidden(DrawingElementOptionsOf(view))) return IsLayerHidden(view);
  return true;
}

// The order sets the priority: hiding by the edit context beats selection, and selection beats the
// hidden flag and the layer. A selected element on a hidden layer therefore stays visible.
bool CDrawingElement::IsVisible(IDesignView* view) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  if (modelView != nullptr && modelView->IsHiddenByEditContext(this)) return false;
  if (IsSelected()) return true;
  return !IsHidden(view);
}

bool CDrawingElement::EraseFromComponent(CComponent* component) {
  return component != nullptr && component->EraseEntity(this);
}

// Goes through the setters, so each value that differs is notified and the material use counts
// stay right. The locked bit is not among those copied here.
void CDrawingElement::CopyDisplayFlags(const CDrawingElement* source) {
  if (source == nullptr) return;
  for (uint32_t mask : {DisplayFlag::kHidden, DisplayFlag::kCastsShadows, DisplayFlag::kReceivesShadows,
                        DisplayFlag::kSoft})
    SetFlag(mask, (source->flags_ & mask) != 0);
  SetSmooth(source->IsSmooth());
  SetMaterial(source->GetMaterial());
  // GetLayer turns a null field into the default layer and SetLayer turns that back into null, so
  // a source without a layer leaves this element without one too.
  SetLayer(source->GetLayer());
  SetAuxMark(source->GetAuxFlags() != 0);
  flags_ = (flags_ & ~DisplayFlag::kSolidOperation) | (source->flags_ & DisplayFlag::kSolidOperation);
  CopyAttributes(const_cast<CDrawingElement*>(source), false);
}

void CDrawingElement::Explode(IDesignView* /*view*/, CEntitySet* /*created*/) {}
bool CDrawingElement::CanExplode() const { return false; }
void CDrawingElement::ReleaseAllDrawingCaches() { ReleaseDrawingCache(nullptr); }
void CDrawingElement::ReleaseRelatedDrawingCaches() {}

void CDrawingElement::ApplyColor(IDesignView* view, CColor color) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  // A packed value of zero means no colour is given, and the model view keeps the colour it had.
  if (color.GetPacked() != 0 && modelView != nullptr) modelView->SetColor(color);
}

void CDrawingElement::ApplyDisplayColor(IDesignView* view) { ApplyColor(view, GetDisplayColor(view)); }

CColor CDrawingElement::GetDefaultColor(const CRenderingOptions* options) {
  return options != nullptr ? options->GetForegroundColor() : CRenderingOptions::GetDefaultForegroundColor();
}

// Highlighting comes first, for a selected element or, where enabled, one below a selected path
// entity; a lock on either the element or the path switches to the locked colour. Next comes the
// effective material. If the result still packs to zero, as when highlighting finds no options to
// ask, the default foreground colour is used.
CColor CDrawingElement::GetDisplayColor(IDesignView* view) {
  CColor color;
  const CRenderingOptions* options = DrawingElementOptionsOf(view);
  if (UsesHighlightColor() &&
      (IsSelected() || (IsSelectionHighlightEnabled() && IsOnSelectedPath(view)))) {
    const bool locked = IsLocked() || IsOnLockedPath(view);
    if (options != nullptr) color = locked ? options->GetLockedColor() : options->GetHighlightColor();
  } else if (CMaterial* material = GetEffectiveMaterial(view)) {
    color = material->GetDisplayColor();
  }
  if (color.GetPacked() == 0) color = GetDefaultColor(options);
  return color;
}

bool CDrawingElement::UsesHighlightColor() const { return true; }

bool CDrawingElement::IsOnHiddenPath(IDesignView* view) { return PathHasFlag(view, DisplayFlag::kHidden); }
bool CDrawingElement::IsOnLockedPath(IDesignView* view) { return PathHasFlag(view, DisplayFlag::kLocked); }

bool CDrawingElement::IsInFadedContext(IDesignView* view) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  return modelView != nullptr && modelView->GetDrawState() > 1;
}

// Draw state 3 blends toward the background by the inactive fade and state 2 by the instance fade;
// in other states the colour is left as it is.
void CDrawingElement::BlendFadedColor(IDesignView* view, CColor& color) {
  IModelView* modelView = DrawingElementModelViewOf(view);
  const CRenderingOptions* options = DrawingElementOptionsOf(view);
  if (modelView == nullptr || options == nullptr) return;
  const int kind = modelView->GetDrawState();
  if (kind != 2 && kind != 3) return;
  color.Blend(options->GetBackgroundColor(), kind == 3 ? options->GetInactiveFade() : options->GetInstanceFade());
}

// A zero colour is ignored and does not remove the present material. An equal plain colour returns
// before any notification or use change. Serialize passes false for notify, as it is filling in an
// element rather than editing one.
void CDrawingElement::SetMaterialColor(CColor color, bool notify) {
  if (color.GetPacked() == 0 || !CanHaveMaterial()) return;
  if (material_ != nullptr && material_->IsPlainColor() && material_->GetColor() == color) return;
  // The colour materials of loaded and set colours come from the active model.
  CMaterialManager* manager = GetActiveMaterialManager();
  if (notify) NotifyChanged(true);
  if (material_ != nullptr) std::exchange(material_, nullptr)->DropUse(true);
  material_ = manager != nullptr ? manager->GetOrCreateColorMaterial(color) : nullptr;
  if (material_ != nullptr) material_->AddUse(true);
}

CColor CDrawingElement::GetMaterialColor() const {
  if (material_ == nullptr) return CColor();
  return material_->IsPlainColor() ? material_->GetColor() : material_->GetDisplayColor();
}

// The pointer is cleared when the release erased the material, since it would dangle. Otherwise
// the use is dropped but the field still names the material.
void CDrawingElement::Erase() {
  if (material_ != nullptr && ReleaseMaterialUse(material_, true)) material_ = nullptr;
  CEntity::Erase();
}

// Returns true when the material itself was erased, and the caller must then forget its pointer.
// That takes a material marked as read unlisted, with no parent and no uses left: with two users,
// the first release returns false and the second may erase it. While an undo operation is
// recording the material is kept.
bool CDrawingElement::ReleaseMaterialUse(CMaterial* material, bool notify) {
  if (material == nullptr) return false;
  material->DropUse(notify);
  if (!material->IsReadUnlisted() || material->GetParent() != nullptr || material->GetUseCount() > 0) return false;
  if (IsUndoRecording() && GetOpenUndoOperation() != nullptr) return false;
  material->Erase();
  return true;
}

// Expects another drawing element, as the cast is unchecked. Persistent bits, material and layer
// trade places, while the remaining bits stay with their object. Use counts need no change,
// because each material still has as many holders as before.
void CDrawingElement::Swap(CEntity* other) {
  CEntity::Swap(other);
  auto* element = static_cast<CDrawingElement*>(other);
  const uint32_t mine = flags_ & DisplayFlag::kPersistent;
  flags_ = (flags_ & ~DisplayFlag::kPersistent) | (element->flags_ & DisplayFlag::kPersistent);
  element->flags_ = (element->flags_ & ~DisplayFlag::kPersistent) | mine;
  std::swap(material_, element->material_);
  std::swap(layer_, element->layer_);
  flags_ &= ~DisplayFlag::kTransient;
}

void CDrawingElement::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    archive.WriteObject(material_);
    // The order of this list is part of the file format and must match the readBit calls below.
    for (uint32_t mask : {DisplayFlag::kHidden, DisplayFlag::kCastsShadows, DisplayFlag::kReceivesShadows,
                          DisplayFlag::kSoft, DisplayFlag::kSmooth})
      archive << static_cast<uint8_t>((flags_ & mask) != 0 ? 1 : 0);
    // Left out for older target file versions; the reading side expects this byte from class
    // version 9 on.
    if (IsVersionAtLeast5(GetSaveFileVersion())) archive << static_cast<uint8_t>(IsLocked() ? 1 : 0);
    archive.WriteObject(layer_);
    return;
  }
  const uint32_t version = GetClassVersion(&classCDrawingElement);
  try {
    // Versions 0, 1, 3 and 4 begin with a plain colour, which becomes a colour material; from 5 on
    // a material object is stored. Version 2 has neither at this point, so nothing may be read for
    // it here.
    if (version == 0 || version == 1 || version == 3 || version == 4) {
      CColor color;
      archive >> color;
      if (color.GetPacked() == 0)
        material_ = nullptr;
      else
        SetMaterialColor(color, false);
    } else if (version >= 5) {
      CMaterial* material = nullptr;
      archive >> material;
      material_ = material;
      if (material_ != nullptr) material_->AddUse(false);
      // Ask this before the next archive read, as it concerns the last one. A material that
      // arrived here in full, not as a reference to one already read, is marked so that
      // ReleaseMaterialUse can erase it if it ends up without parent or users.
      if (material_ != nullptr && !archive.LastReadWasReference()) material_->SetReadUnlisted(true);
    }
    // Version 0 ends after the colour. As examples, version 4 goes on with the hidden byte and the
    // layer, and version 7 with hidden, the two shadow bytes, soft and the layer.
    if (version >= 1) {
      auto readBit = [&](uint32_t mask) { flags_ = ReadFlagByte(archive) ? flags_ | mask : flags_ & ~mask; };
      readBit(DisplayFlag::kHidden);
      if (version >= 6) {
        readBit(DisplayFlag::kCastsShadows);
        readBit(DisplayFlag::kReceivesShadows);
      }
      if (version >= 7) readBit(DisplayFlag::kSoft);
      if (version >= 8) readBit(DisplayFlag::kSmooth);
      if (version >= 9) readBit(DisplayFlag::kLocked);
      // Files before version 8 have no smooth byte, so smooth follows soft: a version 7 element
      // read as soft becomes smooth as well.
      if (version < 8) flags_ = IsSoft() ? flags_ | DisplayFlag::kSmooth : flags_ & ~DisplayFlag::kSmooth;
      if (version == 2 && ReadFlagByte(archive)) {
        // Older files kept a material here that was never attached.
        CMaterial* unattached = nullptr;
        // The object has to be read although it is not used, or whatever follows in the archive
        // would be read from the wrong position.
        archive >> unattached;
      }
      if (version >= 4) {
        CLayer* layer = nullptr;
        archive >> layer;
        layer_ = layer;
      }
    }
  } catch (...) {
    // The archive deletes an element it fails to read.
    DiscardElementOfFailedRead();
    throw;
  }
  // These bits describe a running session's work, so an element fresh from the archive starts
  // without them.
  flags_ &= ~(DisplayFlag::kSelected | DisplayFlag::kSolidOperation | DisplayFlag::kVisitMark);
}

// The new material gains its use before the old one is released, and the field already holds the
// new one when the old may be erased. Nothing is notified, in line with the reading code.
void CDrawingElement::TakeReadMaterial(CMaterial* material, bool fresh) {
  if (material == material_) return;
  CMaterial* old = std::exchange(material_, material);
  if (material_ != nullptr) {
    material_->AddUse(false);
    if (fresh) material_->SetReadUnlisted(true);
  }
  ReleaseMaterialUse(old, false);
}

// Gives back the use taken during the read, so the material does not go on counting an element
// that is about to be deleted. The layer has no use count here and is just cleared.
void CDrawingElement::DiscardElementOfFailedRead() {
  ReleaseMaterialUse(std::exchange(material_, nullptr), false);
  layer_ = nullptr;
  DiscardAttributesOfFailedRead();
}

int CDrawingElement::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCDrawingElement, context, result)) return result;
  return CheckElementPart(mode, context);
}

int CDrawingElement::CheckElementPart(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    result = CheckEntityPart(mode, context);
    // The wider checks come first: if the entity part fails, the material and layer are not looked
    // at, and its result is reported for this element.
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    CEntity* parent = GetParent();
    if (parent != nullptr && !parent->IsKindOf(&CEntity::classCEntity)) {
      ValidityLog::AppendMessage("The parent of %s is not a CEntity\n", GetDisplayName());
      ValidityNumbering::SetResult(context, parent, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    if (material_ != nullptr && !material_->IsKindOf(&CMaterial::classCMaterial)) {
      ValidityLog::AppendMessage("The material for %s is not a CMaterial\n", GetDisplayName());
      ValidityNumbering::SetResult(context, material_, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    if (layer_ != nullptr && !layer_->IsKindOf(&CLayer::classCLayer)) {
      ValidityLog::AppendMessage("The layer for %s is not a CLayer\n", GetDisplayName());
      ValidityNumbering::SetResult(context, layer_, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    // Most elements carry neither a material nor a tag: the model's
    // managers are looked for only when there is a reference to hold.
    if (context != nullptr && (material_ != nullptr || layer_ != nullptr)) {
      // Uses GetModel and not GetOwningModel: an element outside a model must not be measured
      // against the active model's managers. Without a model both managers are null and the
      // references pass.
      const CVellomarModel* model = GetModel();
      const CComponent* root = model != nullptr ? model->GetRootComponent() : nullptr;
      // A reference the model's manager does not hold is cleared in repair
      // mode; a manager of the wrong class is fatal.
      auto checkHeld = [&](CEntity*& field, CEntity* manager, const mirova::mfc::CRuntimeClass* managerClass,
                           const char* wrongManager, bool held, const char* notHeld) {
        // False is returned for a manager of the wrong class and makes the caller stop. A
        // reference that is not held returns true, so the layer is still checked after a bad
        // material; outside repair mode the result becomes fixable.
        if (field == nullptr || manager == nullptr) return true;
        if (!manager->IsKindOf(managerClass)) {
          ValidityLog::AppendMessage(wrongManager, GetDisplayName());
          ValidityNumbering::SetResult(context, manager, ValidityResult::kFatal);
          result = ValidityResult::kFatal;
          return false;
        }
        if (held) return true;
        ValidityLog::AppendMessage(notHeld, GetDisplayName());
        if (ValidityCheck::ReportFixed(mode)) {
          NotifyChanged(true);
          field = nullptr;
        } else {
          result = CombineValidityResults(result, ValidityResult::kFixable);
        }
        return true;
      };
      CMaterialManager* materials = root != nullptr ? root->GetMaterialManager() : nullptr;
      CEntity* material = material_;
      const bool materialsOk = checkHeld(material, materials, &CMaterialManager::classCMaterialManager,
                                         "The model's material manager (accessed from %s) is not a CMaterialManager\n",
                                         materials != nullptr && materials->OwnsMaterial(material_),
                                         "The material for %s not valid");
      // Stored only when the repair cleared it: a check that changes nothing
      // writes nothing, so that threads may check shared edges at once.
      if (material != material_) material_ = static_cast<CMaterial*>(material);
      if (!materialsOk) return ValidityNumbering::Report(this, result, context);
      CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
      CEntity* layer = layer_;
      const bool layersOk = checkHeld(layer, layers, &CLayerManager::classCLayerManager,
                                      "The model's layer manager (accessed from %s) is not a CLayerManager\n",
                                      layers != nullptr && layers->Contains(layer_), "The layer for %s not valid");
      if (layer != layer_) layer_ = static_cast<CLayer*>(layer);
      if (!layersOk) return ValidityNumbering::Report(this, result, context);
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  // A valid element of a derived type returns without a report from this part. Failures, and plain
  // drawing elements, are reported here.
  if (result == ValidityResult::kValid && GetType() != EntityType::kDrawingElement) return result;
  return ValidityNumbering::Report(this, result, context);
}

void ReadDrawingElementRef(CArchive& archive, CDrawingElement*& element) {
  element = static_cast<CDrawingElement*>(archive.ReadObject(&CDrawingElement::classCDrawingElement));
}
