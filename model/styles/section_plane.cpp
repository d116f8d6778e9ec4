/*
 * Holds a cutting plane with its name and symbol, and caches the cut it makes through its parent
 * component. The setters call NotifyChanged() before they write, and a change of the plane itself
 * also drops the cached slice, which GetSlice() builds again on demand. Whether the plane is
 * active is decided by the parent component's active plane; activeIn_ is the link back that the
 * destructor follows. The bounds rectangle and the pick depth are working values that Serialize()
 * does not store, so they have to be brought up to date before use.
 */
#include "model/styles/section_plane.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/geometry/bounding_box3d.h"
#include "common/geometry/line3d.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/section_plane_slice.h"

// The class version in the record is 3, and Serialize() expects names only above version 2. A new
// stored field needs a higher number here and a matching test there.
MIROVA_IMPLEMENT_SERIAL(CSectionPlane, CDrawingElement, mirova::mfc::CRuntimeClass::kVersionable | 3)

using mirova::geometry::CBoundingBox2d;
using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

namespace {

// Marks that no hit is recorded. Being the largest double, it gives way to the first smaller
// distance passed to UpdatePickDepth().
constexpr double kNoPickDepth = std::numeric_limits<double>::max();
// Symbols show this many characters.
constexpr size_t kSymbolLength = 3;

CComponent* SectionPlaneComponentOf(CEntity* entity) { return entity != nullptr ? dynamic_cast<CComponent*>(entity) : nullptr; }

// The settings the view draws with, as the other elements read them.
const CRenderingOptions* SectionPlaneOptionsOf(IDesignView* view) {
  // A missing view or model view gives null, which the callers treat as the display setting being
  // off.
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

mirova_ustring Decimal(int32_t n) {
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 is enough.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  return mirova_ustring(digits);
}

}  // namespace

CPlane3d OffsetPlaneByTolerance(const CPlane3d& plane) {
  CPlane3d moved = plane;
  moved.Offset(kTolerance);
  return moved;
}

int CSectionPlane::GetType() const { return EntityType::kSectionPlane; }

CSectionPlane::CSectionPlane() = default;

// The slice is left out because each plane deletes its own, and a shared pointer would be deleted
// twice. The copy is not any component's active plane, so activeIn_ stays null as well.
CSectionPlane::CSectionPlane(const CSectionPlane& other)
    : CDrawingElement(other), plane_(other.plane_), name_(other.name_), symbol_(other.symbol_) {}

CSectionPlane::~CSectionPlane() {
  ClearSlice();
  // The link back is used instead of the parent, so the component is told even if the plane no
  // longer has a parent.
  if (activeIn_ != nullptr) activeIn_->ForgetSectionPlane(this);
}

// ---- the entity operations ----

void CSectionPlane::Serialize(CArchive& archive) {
  CDrawingElement::Serialize(archive);
  if (archive.IsStoring()) {
    archive << plane_;
    // Older file versions have no place for the names, so they are left out when saving to one.
    if (IsVersionAtLeast18(GetSaveFileVersion())) archive << name_ << symbol_;
    return;
  }
  // Everything is read into locals first, so a read that throws halfway leaves the plane and names
  // of this object as they were.
  CPlane3d plane;
  mirova_ustring name, symbol;
  const bool named = GetClassVersion(&classCSectionPlane) > 2;
  try {
    archive >> plane;
    if (named) archive >> name >> symbol;
  } catch (...) {
    DiscardElementOfFailedRead();
    throw;
  }
  plane_ = plane;
  name_ = std::move(name);
  symbol_ = std::move(symbol);
  // A record without names only sets the flag here; AssignDefaultNames() fills them in later, when
  // the caller supplies a number.
  defaultNamesPending_ = !named;
  // A section plane takes no material; one in the record would hold a use
  // that nothing gives back.
  if (GetMaterial() != nullptr) TakeReadMaterial(nullptr, false);
}

void CSectionPlane::Transform(const CTransform& transform) {
  if (transform.IsIdentity()) return;
  // This comes ahead of the write so that whatever it triggers still sees the old plane.
  NotifyChanged();
  plane_ = transform.TransformPlane(plane_);
  ClearSlice();
}

CEntity* CSectionPlane::Clone() { return new CSectionPlane(*this); }

void CSectionPlane::Swap(CEntity* other) {
  CDrawingElement::Swap(other);
  // For an entity of another class only the element part is exchanged.
  if (auto* plane = dynamic_cast<CSectionPlane*>(other)) {
    std::swap(plane_, plane->plane_);
    std::swap(name_, plane->name_);
    std::swap(symbol_, plane->symbol_);
  }
  ClearSlice();
}

int CSectionPlane::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  try {
    if (ValidityCheck::IsSettled(this, &classCSectionPlane, context, result)) return result;
    result = CDrawingElement::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return result;
    if (!plane_.IsValid()) {
      ValidityLog::AppendMessage("The plane for %s is not valid\n", GetDisplayName());
      // Serialize() does not read the bounds rectangle, so straight after a load it may not have
      // been computed yet and is not held against the plane.
      result = ValidityResult::kUnusable;
    } else if (mode != ValidityMode::kAfterLoad && !bounds_.IsValid()) {
      ValidityLog::AppendMessage("The bounds rectangle for %s is not valid\n", GetDisplayName());
      result = ValidityResult::kUnusable;
    }
  } catch (...) {
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

bool CSectionPlane::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  double depth = pickDepth_;
  if (depth == kNoPickDepth) {
    CPoint3d crossing;
    // A line that does not meet the plane returns false and leaves nearest and farthest untouched.
    if (!plane_.IntersectLine(eyeLine, crossing)) return false;
    depth = eyeLine.origin.Distance(crossing);
  }
  nearest = farthest = depth;
  return true;
}

void CSectionPlane::ExtendBounds(const CTransform& transform, CBoundingBox3d& box) {
  // The limits of an empty box are reversed, so its centre would mean nothing and the origin
  // stands in for it.
  const bool empty = box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax;
  const CPoint3d centre = empty ? CPoint3d() : box.GetCenter();
  // A plane has no end, so one point represents it. With the identity, a box from 0 to 10 on each
  // axis and the plane z = 20 add (5, 5, 20), which raises zmax to 20.
  box.Add(transform.TransformPlane(plane_).ProjectPoint(centre));
}

void CSectionPlane::ExtendBounds(CBoundingBox3d& box) { ExtendBounds(CTransform(), box); }

bool CSectionPlane::IsVisible(IDesignView* view) {
  if (!CDrawingElement::IsVisible(view)) return false;
  const CRenderingOptions* options = SectionPlaneOptionsOf(view);
  // Selection counts even without options, so a selected plane stays in sight while section planes
  // are switched off.
  return (options != nullptr && options->GetDisplaySectionPlanes()) || IsSelected();
}

bool CSectionPlane::CanHaveMaterial() const { return false; }

bool CSectionPlane::EraseFromComponent(CComponent* component) {
  if (g_activeModel != nullptr && g_activeModel->GetActiveSectionPlane() == this)
    g_activeModel->ActivateSectionPlane(nullptr);
  // The plane may also be active in its own component while another one is
  // being edited: that component must not keep an erased plane.
  if (CComponent* parent = SectionPlaneComponentOf(GetParent()); parent != nullptr && parent->GetActiveSectionPlane() == this)
    parent->SetActiveSectionPlane(nullptr);
  return CDrawingElement::EraseFromComponent(component);
}

// ---- the plane ----

void CSectionPlane::SetPlane(const CPlane3d& plane) {
  // Orientation matters because a reversed plane keeps the other side. The comparison is with the
  // stored plane, so a series of tiny moves is taken up once the total passes the tolerance.
  if (plane_.IsEqual(plane, true, kTolerance)) return;
  NotifyChanged();
  plane_ = plane;
  ClearSlice();
}

void CSectionPlane::SetPlaneAndNotify(const CPlane3d& plane, bool post) {
  SetPlane(plane);
  if (post) CNotificationCenter::GetInstance().Post(kSectionTransitionNotification, this);
}

// ---- names ----

void CSectionPlane::SetName(const mirova_ustring& name) {
  if (name == name_) return;
  NotifyChanged();
  name_ = name;
}

bool CSectionPlane::SetSymbol(const mirova_ustring& symbol) {
  // A symbol that is too long is still stored whole: "ABCD" returns false, and GetDisplaySymbol()
  // then gives "ABC".
  if (symbol != symbol_) {
    NotifyChanged();
    symbol_ = symbol;
  }
  return IsValidSymbol(symbol);
}

mirova_ustring CSectionPlane::GetDisplaySymbol() const { return symbol_.substr(0, kSymbolLength); }

bool CSectionPlane::IsValidSymbol(const mirova_ustring& symbol) { return symbol.size() <= kSymbolLength; }

void CSectionPlane::MakeDefaultNames(int32_t n, mirova_ustring& name, mirova_ustring& symbol) {
  symbol = Decimal(n);
  name = mirova::utils::GetString("Section") + mirova_ustring(u" ") + symbol;
}

int32_t CSectionPlane::AssignDefaultNames(int32_t n) {
  // The caller passes the result on to the next plane. Starting at 1 with a pending, a named and
  // another pending plane, the numbers given are 1 and 2 and the final result is 3.
  if (!defaultNamesPending_) return n;
  mirova_ustring name, symbol;
  MakeDefaultNames(n, name, symbol);
  NotifyChanged();
  name_ = std::move(name);
  symbol_ = std::move(symbol);
  defaultNamesPending_ = false;
  return n + 1;
}

// ---- activation ----

bool CSectionPlane::IsActive() const {
  const CComponent* parent = SectionPlaneComponentOf(GetParent());
  return parent != nullptr && parent->GetActiveSectionPlane() == this;
}

void CSectionPlane::Activate() {
  // The component has a single active plane, so this takes the place of whichever one was active
  // before.
  if (CComponent* parent = SectionPlaneComponentOf(GetParent())) parent->SetActiveSectionPlane(this);
}

void CSectionPlane::Deactivate() {
  // Without this test another plane's activation would be cleared. It also guarantees that the
  // parent below is not null.
  if (!IsActive()) return;
  SectionPlaneComponentOf(GetParent())->SetActiveSectionPlane(nullptr);
}

void CSectionPlane::ToggleActive() {
  if (IsActive()) {
    Deactivate();
  } else {
    Activate();
  }
}

bool CSectionPlane::IsCutShown(IDesignView* view) {
  const CRenderingOptions* options = SectionPlaneOptionsOf(view);
  return IsActive() && options != nullptr && options->GetDisplaySectionCuts();
}

bool CSectionPlane::GetVisibility(IDesignView* view, bool& visible, bool& cutShown) {
  // Both answers are worked out before they are combined, so cutShown is set even when the plane
  // is visible.
  visible = IsVisible(view);
  cutShown = IsCutShown(view);
  return visible || cutShown;
}

// ---- the cached cut ----

CSectionPlaneSlice* CSectionPlane::GetSlice(bool rebuild) {
  if (rebuild) {
    ClearSlice();
  } else if (slice_ != nullptr && !slice_->WasFilled()) {
    // A cut made unfilled is made again once filling is on; a filled one
    // serves an unfilled display as it is.
    const CVellomarModel* model = GetModel();
    const CRenderingOptions* options = model != nullptr ? model->GetRenderingOptions() : nullptr;
    if (options != nullptr && options->GetSectionCutFilled()) ClearSlice();
  }
  if (slice_ == nullptr) {
    slice_ = CSectionPlaneSlice::Create(SectionPlaneComponentOf(GetParent()));
    slice_->Build(this);
  }
  // The plane keeps ownership. The pointer is good only until the next ClearSlice(), which
  // Transform(), Swap() and a real change in SetPlane() also call.
  return slice_;
}

void CSectionPlane::EnsureSlice() {
  // This only makes sure that a slice exists; an unfilled one is kept even if filling has since
  // been turned on, unlike in GetSlice().
  if (slice_ == nullptr) GetSlice(false);
}

void CSectionPlane::ClearSlice() {
  delete slice_;
  // The null makes a repeated call harmless and tells GetSlice() to build anew.
  slice_ = nullptr;
}

// Moving the plane does not call this, so it has to be called again after the plane or the
// component's box has changed.
void CSectionPlane::UpdateBoundsRectangle() {
  CBoundingBox3d box;
  if (CComponent* parent = SectionPlaneComponentOf(GetParent())) box = parent->GetBounds();
  bounds_ = ProjectBox(box);
}

CBoundingBox2d CSectionPlane::ProjectBox(CBoundingBox3d box) const {
  if (box.xmin > box.xmax || box.ymin > box.ymax || box.zmin > box.zmax) box = CBoundingBox3d(0, 0, 0, 0, 0, 0);
  const CTransform toFrame = GetFrame().Inverse();
  CBoundingBox2d rectangle;
  // Projection keeps straight lines straight, so the corners alone bound the image of the whole
  // box. The projected points lie in the plane, where the local z is 0, so x and y are enough.
  for (int corner = 0; corner < 8; ++corner) {
    const CPoint3d local = toFrame.TransformPoint(plane_.ProjectPoint(box.GetCorner(corner)));
    rectangle.AddXY(local.x, local.y);
  }
  return rectangle;
}

// Only the origin and the z axis are given; the x and y directions are left to the CTransform
// constructor. Rectangles from ProjectBox() therefore make sense only together with this same
// frame.
CTransform CSectionPlane::GetFrame() const { return CTransform(plane_.GetPointOnPlane(), plane_.GetNormal()); }

void CSectionPlane::ResetPickDepth() { pickDepth_ = kNoPickDepth; }

void CSectionPlane::UpdatePickDepth(double distance) {
  // Hits may come in any order: after a reset, distances 7, 4 and 9 leave 4.
  if (distance < pickDepth_) pickDepth_ = distance;
}

CArchive& operator>>(CArchive& archive, CSectionPlane*& plane) {
  // The cast checks nothing at run time, so the type rests on the class handed to ReadObject().
  plane = static_cast<CSectionPlane*>(archive.ReadObject(CSectionPlane::GetThisClass()));
  return archive;
}
