// How an edge shows itself to views and picks: the profile test, visibility,
// colour, depth, picking and ray intersection, and the stretching of drawn
// ends along a straight continuation.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/ray3d.h"
#include "common/geometry/segment_algorithms.h"
#include "common/geometry/tolerance.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "model/components/layer.h"
#include "model/core/design_view.h"
#include "model/core/entity_side_table.h"
#include "model/scenes/camera.h"
#include "model/scenes/rendering_options.h"
#include "model/styles/custom_line_style.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

using mirova::geometry::CLine3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CRay3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::geometry::kTolerance;
using mirova::geometry::kToleranceSquared;
using mirova::utils::CColor;

namespace {

double EdgeDisplayDot(const CVector3d& u, const CVector3d& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

const CRenderingOptions* OptionsOf(IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  return modelView != nullptr ? modelView->GetRenderingOptions() : nullptr;
}

// The normal of the use's face, turned round for a reversed use.
CVector3d UseNormal(const CEdgeUse* use) {
  const CFace* face = use->GetFace();
  const CUnitVector3d n = face != nullptr ? face->GetNormal() : CUnitVector3d::FromRaw(0, 0, 1);
  return use->IsReversed() ? CVector3d(-n.x, -n.y, -n.z) : CVector3d(n.x, n.y, n.z);
}

// Pseudo-angles of the other faces round the edge run from 0 to 4; 5 is
// beyond any of them.
constexpr double kNoKey = 5.0;
constexpr double kHalfTurnKey = 2.0;
// |cos| of 45 degrees: an edge closer than that to the view direction is
// seen nearly end on.
constexpr double kEndOnCosine = 0.707;

struct EdgeNormalPair {
  CVector3d first{0, 0, 1};
  CVector3d second{0, 0, 1};
  // Bit for bit: a pair is dropped from the table only when it reads back
  // the same.
  bool operator==(const EdgeNormalPair& other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};

// An edge between two faces, nearly every edge of a large model, holds no
// pair: its pair is its two uses' normals, read from their faces when asked
// (the same values the walk found, to the bit), so that a million edges do
// not hold 48 bytes each beside the faces that already hold the normals.
// The few others hold theirs here.
EntitySideTable<EdgeNormalPair>& HeldNormalPairs() {
  // Never destroyed: edges may still go while the process exits.
  static auto* pairs = new EntitySideTable<EdgeNormalPair>;
  return *pairs;
}

EdgeNormalPair PairHeldBy(const CEntity* edge, bool held) {
  return held ? HeldNormalPairs().Find(edge) : EdgeNormalPair{};
}

// The shadow votes of edges around which more faces vote one way than a
// byte counts.
EntitySideTable<int16_t>& ShadowVotesAside() {
  static auto* votes = new EntitySideTable<int16_t>;
  return *votes;
}

// The use around the edge after `use`; the use itself when the ring has
// lost its other uses since the pair was found.
const CEdgeUse* OtherUse(const CEdgeUse* use) {
  const CEdgeUse* other = use->GetPartner();
  return other != nullptr ? other : use;
}

// The two normals the profile test compares: the two uses' faces' where
// the edge reads its pair from them, else the pair held for it. The second
// is read only when asked, as the first settles most edges.
class ProfileNormals {
 public:
  ProfileNormals(const CEntity* edge, const CEdgeUse* firstOfTwoUses, bool heldAside)
      : use_(firstOfTwoUses), pair_(use_ != nullptr ? EdgeNormalPair{} : PairHeldBy(edge, heldAside)) {}
  CVector3d First() const { return use_ != nullptr ? UseNormal(use_) : pair_.first; }
  CVector3d Second() const { return use_ != nullptr ? UseNormal(OtherUse(use_)) : pair_.second; }

 private:
  const CEdgeUse* use_;
  EdgeNormalPair pair_;
};

// The pair's two normals read already, for a caller that needs both.
struct NormalsAsRead {
  CVector3d first;
  CVector3d second;
  const CVector3d& First() const { return first; }
  const CVector3d& Second() const { return second; }
};

// CEdge::IsProfileAlongRay of `ray` against the pair of a two-face edge.
template <typename Normals>
std::optional<bool> ProfileAlongRay(const CVector3d& ray, const Normals& normals) {
  // IsProfile of the unit ray v = ray / |ray| asks whether either face is
  // within the tolerance of edge-on, |v . n| below |v| x tolerance, and
  // otherwise whether the two normals lie on one side of v. Both sides of
  // each comparison scale by |ray| squared, so the unscaled ray answers the
  // same, up to a rounding of a few parts in 10^16 of either side: only a
  // comparison within a part in 10^9 of a tie is left to the scaled ray.
  // Past the tolerance the products' signs are the dot products' signs.
  constexpr double kTie = 1e-9;
  // Far from the ends of the doubles' range, where rounding is relative.
  const double h = EdgeDisplayDot(ray, ray) * kToleranceSquared;
  if (!(h > 1e-250 && h < 1e250)) return std::nullopt;
  const auto side = [&](const CVector3d& normal, double& dot) -> std::optional<bool> {
    dot = EdgeDisplayDot(ray, normal);
    const double squared = dot * dot;
    if (squared < h * (1.0 - kTie)) return true;
    if (squared > h * (1.0 + kTie)) return false;
    return std::nullopt;
  };
  double first = 0.0;
  const std::optional<bool> firstEdgeOn = side(normals.First(), first);
  if (!firstEdgeOn) return std::nullopt;
  if (*firstEdgeOn) return true;
  double second = 0.0;
  const std::optional<bool> secondEdgeOn = side(normals.Second(), second);
  if (!secondEdgeOn) return std::nullopt;
  if (*secondEdgeOn) return true;
  return first * second > 0.0;
}

// CEdge::GetProfileSteadiness of `ray` against the pair of an edge whose
// answer the view decides.
template <typename Normals>
double SteadinessAlong(const CVector3d& ray, double reach, const Normals& normals) {
  // Each face's dot product with the ray moves by at most the move times the
  // normal's length, and the ray's length by at most the move, so a face
  // that is clear of edge-on by c stays so for a move below c over the sum
  // of the two. What is left clear covers the rounding of the moved ray and
  // of the test's products, a few parts in 10^16 of the ray and of the
  // points it is the difference of, many times over.
  constexpr double kRounding = 1e-8;
  const double length = std::sqrt(EdgeDisplayDot(ray, ray));
  const double margin = length * kTolerance + kRounding * (length + reach);
  double room = HUGE_VAL;
  for (const CVector3d& normal : {normals.First(), normals.Second()}) {
    const double size = std::sqrt(EdgeDisplayDot(normal, normal));
    // Far from unit length the products' rounding is no longer bounded so.
    if (!(size > 0.5 && size < 2.0)) return 0.0;
    const double clear = std::abs(EdgeDisplayDot(ray, normal)) - margin;
    if (!(clear > 0.0)) return 0.0;
    room = std::min(room, clear / (size + kTolerance + 3.0 * kRounding));
  }
  return room;
}

}  // namespace

CEdge::~CEdge() {
  if (GetPairSource() == kPairHeldAside) HeldNormalPairs().Erase(this);
  if (classByte_ == kVotesAside) ShadowVotesAside().Erase(this);
}

void CEdge::StoreNormalPair(const CVector3d& first, const CVector3d& second) {
  HeldNormalPairs().Store(this, EdgeNormalPair{first, second});
  SetPairSource(kPairHeldAside);
}

void CEdge::TakeNormalPairFromUses(bool swapped) {
  if (GetPairSource() == kPairHeldAside) HeldNormalPairs().Erase(this);
  SetPairSource(swapped ? kPairOfTheUsesSwapped : kPairOfTheUses);
}

size_t CEdge::GetHeldNormalPairCount() { return HeldNormalPairs().Size(); }

void CEdge::SetShadowVotes(int16_t votes) {
  if (votes > kVotesAside && votes <= INT8_MAX) {
    if (classByte_ == kVotesAside) ShadowVotesAside().Erase(this);
    classByte_ = static_cast<int8_t>(votes);
  } else {
    ShadowVotesAside().Store(this, votes);
    classByte_ = kVotesAside;
  }
}

int16_t CEdge::FindVotesAside() const { return ShadowVotesAside().Find(this); }

CVector3d CEdge::GetFirstNormal() const {
  const CEdgeUse* use = firstUse_;
  const PairSource source = GetPairSource();
  if (source == kNoPair || source == kPairHeldAside || use == nullptr)
    return PairHeldBy(this, source == kPairHeldAside).first;
  return UseNormal(source == kPairOfTheUses ? use : OtherUse(use));
}

CVector3d CEdge::GetSecondNormal() const {
  const CEdgeUse* use = firstUse_;
  const PairSource source = GetPairSource();
  if (source == kNoPair || source == kPairHeldAside || use == nullptr)
    return PairHeldBy(this, source == kPairHeldAside).second;
  return UseNormal(source == kPairOfTheUses ? OtherUse(use) : use);
}

bool CEdge::GetDepthRange(const CLine3d& eyeLine, double& nearest, double& farthest) {
  nearest = farthest = 0.0;
  if (start_ == nullptr || end_ == nullptr) return false;
  CPoint3d onEye;
  CPoint3d onEdge;
  if (!mirova::geometry::ClosestPointsOfLines(eyeLine, GetLine(), onEye, onEdge)) return false;
  nearest = farthest = onEye.Distance(eyeLine.origin);
  return true;
}

bool CEdge::IsVisible(IDesignView* view) {
  if (!CDrawingElement::IsVisible(view) || start_ == nullptr || end_ == nullptr) return false;
  if (IsSelected()) return true;
  const CRenderingOptions* options = OptionsOf(view);
  return options == nullptr ||
         !(options->GetRenderMode() > 1 && options->GetEdgeDisplayMode() == 0 && !options->GetDrawSilhouettes());
}

int32_t CEdge::ComputeProfileNormals() {
  // Every edge of a large model comes here once for its first frame, nearly
  // all of them between two faces: their uses stay on the stack.
  std::array<CEdgeUse*, 4> few;
  std::vector<CEdgeUse*> many;
  size_t count = 0;
  for (CEdgeUse* use = firstUse_; use != nullptr && count < static_cast<size_t>(kMaxRingWalk); ++count) {
    if (count < few.size()) {
      few[count] = use;
    } else {
      if (many.empty()) many.assign(few.begin(), few.end());
      many.push_back(use);
    }
    use = use->GetPartner();
    if (use == firstUse_) {
      ++count;
      break;
    }
  }
  const std::span<CEdgeUse* const> uses = count <= few.size() ? std::span<CEdgeUse* const>(few.data(), count)
                                                              : std::span<CEdgeUse* const>(many);
  if (uses.size() < 2 || start_ == nullptr || end_ == nullptr) return SetProfileState(kProfileStateSingle);
  const CUnitVector3d along(start_->GetPosition(), end_->GetPosition());
  const CVector3d d(along.x, along.y, along.z);
  if (uses.size() == 2) {
    // An edge between two faces, nearly every edge of a large model: each
    // normal is read once, for both uses' turns of the walk below. The
    // second use's turn takes the same two normals the other way round,
    // which turns the cross product and its side over to the bit (a side of
    // 0 is ahead either way) and leaves their dot product as it is.
    const CVector3d first = UseNormal(uses[0]);
    const CVector3d second = UseNormal(uses[1]);
    const double v = EdgeDisplayDot(second, first);
    const double side = EdgeDisplayDot(d, first.Cross(second));
    const auto paired = [v](bool ahead) {
      const double key = ahead ? 1.0 - v : v + 3.0;
      return key > kHalfTurnKey && key < kNoKey;
    };
    for (const bool swapped : {false, true}) {
      if (paired((swapped ? -side : side) >= 0.0)) {
        TakeNormalPairFromUses(swapped);
        return SetProfileState(kProfileStateNew);
      }
    }
    return SetProfileState(kProfileStateNone);
  }
  for (const CEdgeUse* p : uses) {
    const CVector3d n = UseNormal(p);
    double best = kNoKey;
    CVector3d second;
    for (const CEdgeUse* e : uses) {
      if (e == p) continue;
      const CVector3d m = UseNormal(e);
      const double v = EdgeDisplayDot(m, n);
      const double key = EdgeDisplayDot(d, n.Cross(m)) >= 0.0 ? 1.0 - v : v + 3.0;
      if (key < best) {
        best = key;
        second = m;
      }
      if (best <= kHalfTurnKey) break;
    }
    if (best > kHalfTurnKey && best < kNoKey) {
      if (uses.size() == 2)
        TakeNormalPairFromUses(p != uses[0]);
      else
        StoreNormalPair(n, second);
      return SetProfileState(kProfileStateNew);
    }
  }
  return SetProfileState(kProfileStateNone);
}

std::optional<bool> CEdge::IsProfileWhateverTheView() {
  if (GetProfileState() == kProfileStateStale) ComputeProfileNormals();
  const int32_t state = GetProfileState();
  if (state == kProfileStateSingle) return true;
  if (state == kProfileStateNone) return false;
  return std::nullopt;
}

bool CEdge::IsProfile(const CVector3d& view) {
  if (const std::optional<bool> answer = IsProfileWhateverTheView()) return *answer;
  const double h = EdgeDisplayDot(view, view) * kToleranceSquared;
  // The answer is the same whichever normal comes first.
  const ProfileNormals normals(this, UseOfThePair(), GetPairSource() == kPairHeldAside);
  const double first = EdgeDisplayDot(view, normals.First());
  if (h > first * first) return true;
  const double second = EdgeDisplayDot(view, normals.Second());
  if (h > second * second) return true;
  return first * second > 0.0;
}

std::optional<bool> CEdge::IsProfileAlongRay(const CVector3d& ray) {
  if (GetProfileState() == kProfileStateStale) ComputeProfileNormals();
  if (GetProfileState() == kProfileStateSingle || GetProfileState() == kProfileStateNone) return std::nullopt;
  return ProfileAlongRay(ray, ProfileNormals(this, UseOfThePair(), GetPairSource() == kPairHeldAside));
}

double CEdge::GetProfileSteadiness(const CVector3d& ray, double reach) {
  if (GetProfileState() == kProfileStateStale) ComputeProfileNormals();
  if (GetProfileState() != kProfileStateNew) return 0.0;
  return SteadinessAlong(ray, reach, ProfileNormals(this, UseOfThePair(), GetPairSource() == kPairHeldAside));
}

std::optional<bool> CEdge::IsProfileAlongRay(const CVector3d& ray, double reach, double& steadiness) {
  steadiness = 0.0;
  if (GetProfileState() == kProfileStateStale) ComputeProfileNormals();
  if (GetProfileState() == kProfileStateSingle || GetProfileState() == kProfileStateNone) return std::nullopt;
  const ProfileNormals read(this, UseOfThePair(), GetPairSource() == kPairHeldAside);
  const NormalsAsRead normals{read.First(), read.Second()};
  if (GetProfileState() == kProfileStateNew) steadiness = SteadinessAlong(ray, reach, normals);
  return ProfileAlongRay(ray, normals);
}

bool CEdge::IsProfileInContext(IDesignView* view) {
  if (GetUseCount() < 2) return true;
  ComputeProfileNormals();
  const CCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
  if (camera == nullptr) return GetProfileState() == kProfileStateSingle;
  // The camera lives in model space; the edge in the frame being drawn.
  IModelView* modelView = view->GetModelView();
  const CTransform* model = modelView != nullptr ? modelView->GetModelTransform() : nullptr;
  const CTransform back = model != nullptr ? model->Inverse() : CTransform();
  if (camera->Perspective) return IsProfile(GetMidpoint() - back.TransformPoint(camera->Eye));
  const CUnitVector3d direction = camera->GetDirection();
  return IsProfile(back.TransformVector(CVector3d(direction.x, direction.y, direction.z)));
}

void CEdge::ExtendEndsAlongNeighbours(CPoint3d& a, CPoint3d& b, IDesignView* view) {
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  const CCamera* camera = view != nullptr ? view->GetCamera() : nullptr;
  if (modelView == nullptr || camera == nullptr || start_ == nullptr || end_ == nullptr) return;
  const int pixels = modelView->GetEdgeExtensionPixels();
  if (pixels <= 0) return;
  const CVector3d span = b - a;
  const double length = std::sqrt(EdgeDisplayDot(span, span));
  const CUnitVector3d along(start_->GetPosition(), end_->GetPosition());
  CVector3d seen(along.x, along.y, along.z);
  if (const CTransform* model = modelView->GetModelTransform()) seen = model->TransformVector(seen);
  seen.Normalize();
  const CUnitVector3d direction = camera->GetDirection();
  if (std::abs(seen.x * direction.x + seen.y * direction.y + seen.z * direction.z) > kEndOnCosine) return;
  if (length < modelView->ScaledPixelsToModel(2.0 * pixels, a)) return;
  // The first other edge at the vertex running the same line, not a piece
  // of this edge's curve.
  auto continues = [&](const CVertex* vertex) {
    if (vertex->GetEdgeCount() < 2) return false;
    for (int index = 0; index < vertex->GetEdgeCount(); ++index) {
      const CEdge* other = vertex->GetEdgeAt(index);
      if (other == nullptr || other == this || (curve_ != nullptr && other->GetCurve() == curve_)) continue;
      if (other->GetStartVertex() == nullptr || other->GetEndVertex() == nullptr) continue;
      const CUnitVector3d otherAlong(other->GetStartVertex()->GetPosition(), other->GetEndVertex()->GetPosition());
      if (otherAlong.IsParallelTo(along)) return true;
    }
    return false;
  };
  auto offsetAt = [&](const CPoint3d& at) {
    const CVector3d pixel = modelView->PixelsToModelVector(pixels, at);
    return CVector3d(pixel.x * along.x, pixel.y * along.y, pixel.z * along.z);
  };
  auto fits = [&](const CVector3d& offset) { return std::sqrt(EdgeDisplayDot(offset, offset)) <= length / 2.0; };
  if ((curve_ == nullptr || IsFirstEdgeOfCurve()) && continues(start_)) {
    const CVector3d offset = offsetAt(a);
    if (fits(offset)) a -= offset;
  }
  if ((curve_ == nullptr || IsLastEdgeOfCurve()) && continues(end_)) {
    const CVector3d offset = offsetAt(b);
    if (fits(offset)) b += offset;
  }
}

int CEdge::Pick(IPickHelper* picker, int /*mode*/) {
  if (picker == nullptr || start_ == nullptr || end_ == nullptr) return 0;
  if (!picker->PicksRegardlessOfDisplay() && !IsSelected()) {
    IDesignView* view = picker->GetView();
    const CRenderingOptions* options = OptionsOf(view);
    const bool hiddenSoft = options != nullptr && !options->GetDrawHiddenGeometry() && options->GetHideSoftEdges() &&
                            IsSoft();
    if (hiddenSoft && !IsProfileInContext(view) &&
        !(picker->IsContextQuery() && picker->GetContextPickKind() == IPickHelper::kContextPickKind))
      return 0;
  }
  if (!picker->AcceptsElement(this)) return 0;
  return picker->TestSegment(start_->GetPosition(), end_->GetPosition());
}

bool CEdge::IntersectRay(const CRay3d& ray, IDesignView* view, CPoint3d& hit, double& distance, bool skipHidden) {
  if (skipHidden && IsHidden(view)) return false;
  if (start_ == nullptr || end_ == nullptr) return false;
  const CLine3d line(ray.origin, ray.direction);
  CPoint3d nearest;
  mirova::geometry::ClosestPointOnSegment(start_->GetPosition(), end_->GetPosition(), line, ray.direction, nearest);
  if (!(nearest.DistanceToLine(line) < kTolerance)) return false;
  const double t = line.GetParameter(nearest);
  if (t <= -kTolerance) return false;
  if (ray.IsEndBounded() && t - ray.end >= kTolerance) return false;
  hit = nearest;
  distance = t;
  return true;
}

CColor CEdge::GetDisplayColor(IDesignView* view) {
  const CRenderingOptions* options = OptionsOf(view);
  const int32_t mode = options != nullptr ? options->GetEdgeColorMode() : 0;
  IModelView* modelView = view != nullptr ? view->GetModelView() : nullptr;
  if (mode == 1) {
    const CLayer* layer = GetLayer();
    const CCustomLineStyle* style = layer != nullptr ? layer->GetLineStyle() : nullptr;
    if (style == nullptr && modelView != nullptr) style = modelView->GetDefaultLineStyle();
    const CColor color = style != nullptr ? style->GetColor() : CColor();
    return color.GetPacked() != 0 ? color : options->GetForegroundColor();
  }
  if (mode == 2 && modelView != nullptr && start_ != nullptr && end_ != nullptr)
    return modelView->GetColorForLine(start_->GetPosition(), end_->GetPosition());
  return CDrawingElement::GetDisplayColor(view);
}
