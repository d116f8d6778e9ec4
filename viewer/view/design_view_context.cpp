// The view's typed-value text, the model context that drawers and picks
// enter, and the model point under a pixel.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/geometry/bounding_box3d.h"
#include "model/components/component.h"
#include "model/components/component_instance.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/selection_set.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/view_definition.h"
#include "model/styles/section_plane.h"
#include "viewer/view/design_view.h"
#include "viewer/view/pick_helper.h"

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CVector3d;

namespace {

// Window virtual-key codes the typed text answers.
constexpr int kKeyBack = 8;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyDelete = 46;

}  // namespace

// --- the typed-value text ---------------------------------------------------------

void CDesignView::SetTypedText(const mirova::utils::mirova_ustring& text) {
  // The cursor goes behind the last character, so typing carries on from the new text: "12.5" puts
  // it at 4.
  typed_.text = text;
  typed_.cursor = static_cast<int>(text.size());
}

void CDesignView::ClearTypedText() {
  typed_.text.clear();
  typed_.cursor = 0;
  typed_.flag = 1;
}

bool CDesignView::InsertTypedChar(char16_t character) {
  // Codes below 32 are control characters, such as backspace (8) and Enter (13), and must not end
  // up in the text; false tells the caller that nothing was inserted.
  if (character < 32) return false;
  const int length = static_cast<int>(typed_.text.size());
  // The cursor runs from 0 to length; the clamp keeps begin() + cursor a valid iterator even if
  // the text was changed without it.
  typed_.cursor = std::clamp(typed_.cursor, 0, length);
  typed_.text.insert(typed_.text.begin() + typed_.cursor, character);
  ++typed_.cursor;
  return true;
}

// True means the text itself changed; a cursor move, a key with nothing to erase and an unknown
// key all return false.
bool CDesignView::HandleTypedKey(int key) {
  const int length = static_cast<int>(typed_.text.size());
  typed_.cursor = std::clamp(typed_.cursor, 0, length);
  switch (key) {
    case kKeyBack:
      if (typed_.cursor == 0) return false;
      // Back erases the character before the cursor and steps back with it: "12.5" with the cursor
      // at 4 loses index 3 and becomes "12." with the cursor at 3.
      typed_.text.erase(typed_.text.begin() + typed_.cursor - 1);
      --typed_.cursor;
      return true;
    case kKeyEnd:
      typed_.cursor = length;
      return false;
    case kKeyHome:
      typed_.cursor = 0;
      return false;
    case kKeyLeft:
      if (typed_.cursor > 0) --typed_.cursor;
      return false;
    case kKeyRight:
      if (typed_.cursor < length) ++typed_.cursor;
      return false;
    case kKeyDelete:
      if (typed_.cursor >= length) return false;
      typed_.text.erase(typed_.text.begin() + typed_.cursor);
      return true;
    default:
      return false;
  }
}

// --- the model context ----------------------------------------------------------

void CDesignView::BeginModelContext(bool keepPath) {
  // One slot holds the saved mode, so Begin and End pairs must not nest: an inner Begin would save
  // 3, and the outer End would then leave the view at 3. It is saved before the model check
  // because End puts it back with or without a model.
  savedDisplayMode_ = displayMode_;
  displayMode_ = 3;
  CVellomarModel* model = GetModel();
  if (model == nullptr) return;
  CComponent* root = model->GetRootComponent();
  CLayerManager* layers = root != nullptr ? root->GetLayerManager() : nullptr;
  // A layer is pushed even when it is null, since End pops one whenever there is a model.
  PushLayer(layers != nullptr ? layers->GetDefaultLayer() : nullptr);
  PushDrawStateFor(model);
  // End must get the same keepPath, or it pops transforms that were not pushed or leaves some
  // behind.
  if (keepPath) return;
  const CInstancePath& path = model->GetEditPath();
  for (int index = 0; index < path.GetInstanceCount(); ++index) {
    CComponentInstance* instance = path.GetInstance(index);
    if (instance == nullptr) continue;
    PushTransform(instance->GetEffectiveTransform(this));
    PushEditInstance(instance);
  }
}

void CDesignView::EndModelContext(bool keepPath) {
  CVellomarModel* model = GetModel();
  if (model != nullptr) {
    if (!keepPath) {
      const CInstancePath& path = model->GetEditPath();
      // The pops run backwards along the path and skip null instances just as Begin does, so the
      // counts match as long as the model and its edit path stay unchanged between the two calls.
      for (int index = path.GetInstanceCount() - 1; index >= 0; --index) {
        if (path.GetInstance(index) == nullptr) continue;
        PopTransform();
        PopEditInstance();
      }
    }
    PopDrawStateFor();
    PopLayer();
  }
  displayMode_ = savedDisplayMode_;
}

// --- picking ----------------------------------------------------------------------

bool CDesignView::GetViewCorners(ViewCorners& out) {
  return activePick_ != nullptr && activePick_->GetViewCorners(out);
}

CPoint3d CDesignView::PickPoint(int x, int y) {
  {
    // A hit by the helper wins. The block ends the helper's life before the fallback takes its own
    // ray.
    CPickHelper helper(this, x, y, 0);
    CPoint3d picked;
    if (helper.PickPoint(picked)) return picked;
  }
  const CLine3d line = GetPickRay(x, y);
  CBoundingBox3d box;
  if (CVellomarModel* model = GetModel()) {
    CComponent* component = model->GetRootComponent();
    if (model->GetActiveComponent() != nullptr && model->GetActiveComponent() != component)
      component = model->GetActiveComponent();
    if (component != nullptr) box = component->GetFreshBounds();
  }
  double depth = 0.0;
  // A box with xmin above xmax is empty; depth then stays 0 and the result is the ray's origin, as
  // the ground test below needs a crossing nearer than depth.
  if (box.xmin <= box.xmax) {
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
      const double t = line.GetParameter(box.GetCorner(corner));
      if (t <= 0.0) continue;
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
    // With no corner in front, lowest is still +infinity and highest -infinity, whose sum would be
    // NaN; both become 0 instead.
    if (highest < lowest) lowest = highest = 0.0;
    // Depth is the middle of the corners' range but at most the box's diagonal: corners from 90 to
    // 100 with a diagonal of 12 give min(95, 12) = 12.
    depth = std::min((lowest + highest) * 0.5, box.GetMin().Distance(box.GetMax()));
  }
  // The ground plane z = 0 is the nearest thing a pixel over empty ground
  // can mean.
  const double dz = line.direction.z;
  // A ray parallel to the ground has no crossing and would divide by zero. From z = 10 with
  // direction z = -0.5 the crossing is at 20, which replaces a depth of 35 but not one of 15.
  if (dz != 0.0) {
    const double ground = -line.origin.z / dz;
    if (ground > 0.0 && ground < depth) depth = ground;
  }
  return line.origin + line.direction * depth;
}

// --- display switches and selection ------------------------------------------------

void CDesignView::SetRenderMode(int mode) {
  CRenderingOptions* options = GetRenderingOptions();
  if (options == nullptr || options->GetRenderMode() == mode) return;
  options->SetRenderMode(mode);
  Invalidate(false);
}

void CDesignView::SetDrawHidden(bool on) {
  // The option is written first because RefreshHiddenState reads the options to decide what leaves
  // the selection.
  if (CRenderingOptions* options = GetRenderingOptions()) options->SetDrawHidden(on);
  RefreshHiddenState();
}

void CDesignView::SetDrawHiddenGeometry(bool on) {
  if (CRenderingOptions* options = GetRenderingOptions()) options->SetDrawHiddenGeometry(on);
  RefreshHiddenState();
}

void CDesignView::SetDrawHiddenObjects(bool on) {
  if (CRenderingOptions* options = GetRenderingOptions()) options->SetDrawHiddenObjects(on);
  RefreshHiddenState();
}

void CDesignView::RefreshHiddenState() {
  CVellomarModel* model = GetModel();
  CRenderingOptions* options = GetRenderingOptions();
  if (model != nullptr) {
    for (CSectionPlane* plane : model->CollectActiveSectionPlanes())
      if (plane != nullptr) plane->ClearSlice();
  }
  CSelectionSet* selection = model != nullptr ? model->GetSelectionSet() : nullptr;
  // With both hidden geometry and hidden objects drawn, nothing selected has dropped out of sight,
  // so the scan is skipped.
  if (selection != nullptr && options != nullptr &&
      !(options->GetDrawHiddenGeometry() && options->GetDrawHiddenObjects())) {
    // Remove changes the set, so the loop runs over a copy of its members.
    std::vector<CEntity*> members;
    selection->ToVector(members);
    for (CEntity* entity : members) {
      if (entity == nullptr || !entity->IsDrawingElement()) continue;
      auto* element = static_cast<CDrawingElement*>(entity);
      // Selected elements always count as visible, so their hidden flag and
      // what the options show decide.
      if (element->IsHiddenFlagSet() && element->IsHidden(this)) selection->Remove(element);
    }
  }
  Invalidate(false);
}

int CDesignView::GetRenderMode() {
  const CRenderingOptions* options = GetRenderingOptions();
  return options != nullptr ? options->GetRenderMode() : 0;
}

void CDesignView::ClearSelection() {
  CVellomarModel* model = GetModel();
  if (model != nullptr && model->GetSelectionSet() != nullptr) model->GetSelectionSet()->Clear();
  Invalidate(false);
}

void CDesignView::SelectAll() {
  CVellomarModel* model = GetModel();
  CSelectionSet* selection = model != nullptr ? model->GetSelectionSet() : nullptr;
  if (selection == nullptr) return;
  selection->Clear();
  {
    CSelAllPickHelper helper(this);
    helper.SelectAll(selection, model->GetActiveComponent(), nullptr, true);
  }
  Invalidate(false);
}

void CDesignView::SelectActiveComponentEntities() {
  CVellomarModel* model = GetModel();
  CSelectionSet* selection = model != nullptr ? model->GetSelectionSet() : nullptr;
  CComponent* active = model != nullptr ? model->GetActiveComponent() : nullptr;
  // Adds to the present selection without clearing it first, unlike SelectAll.
  if (selection != nullptr && active != nullptr)
    active->GetEntityList().ForEach([&](CDrawingElement* element) {
      if (element != nullptr) selection->Add(element);
    });
  Invalidate(false);
}

bool CDesignView::IsSingleFaceSelected() {
  CVellomarModel* model = GetModel();
  const CSelectionSet* selection = model != nullptr ? model->GetSelectionSet() : nullptr;
  return selection != nullptr && selection->Size() == 1 && selection->GetFirst() != nullptr &&
         selection->GetFirst()->GetType() == EntityType::kFace;
}

int CDesignView::GetReduction() { return GetLevelOfDetailHelper()->GetReduction(); }
