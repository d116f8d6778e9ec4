/*
 * Tests the texture coordinates of a face: an attribute with one mapping for the front and one for
 * the back, each made of a matrix, a projection direction and optional pins. Placement tests hand
 * pin points to PositionMaterial and check the resulting matrix with a separate numpy calculation
 * or through the face's texture projection. Others follow the attribute through transforms,
 * copying, undo, validity repair and archives, where records of older class versions are built in
 * Python. Throughout, texture points are scaled by the texture's size and model points are given
 * in axes derived from the plane normal.
 */
#include "model/topology/face_texture_coords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/core/attribute_container.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/topology/face_texture_projection.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::TexturePin;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPoint2d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::CauseOf;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedClassVersions;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using testentities::TestModel;
using namespace topologytest;

// Unequal on purpose for the checks: with equal sizes, a matrix that mixed up the two texture
// directions' scales could still pass.
constexpr double kXScale = 2.0, kYScale = 3.0;

// A material whose texture repeats every 2 by 3 units, erased after the
// faces that use it.
struct TexturedMaterial {
  // The member initializer of material runs before this body although it is declared further down,
  // so the pointer is already set here. Passing false gives a material without a texture, which
  // the refusal tests need.
  explicit TexturedMaterial(bool withTexture = true) {
    if (withTexture) material->SetTexture(new CTexture(u"brick.png", nullptr, kXScale, kYScale));
  }
  // Locals are destroyed in reverse order, so a test must declare this before the faces that use
  // the material.
  ~TexturedMaterial() { material->Erase(); }
  CMaterial* material = new CMaterial;
};

// (u / w, v / w) of a model point on one side.
CPoint2d TextureAt(const CFace* face, bool front, const CPoint3d& p) {
  // The division matters for a side placed by four pins, whose third coordinate varies over the
  // face. For an affine side it is 1 and changes nothing.
  FaceTextureProjection projection;
  face->GetTextureProjection(front, projection);
  CPoint3d h;
  projection.MapPoint(p, h);
  return CPoint2d(h.x / h.z, h.y / h.z);
}

// The face's plane coordinates of a point.
CPoint2d PlanePoint(const CUnitVector3d& normal, const CPoint3d& p) {
  // The axes follow from the normal alone, so a face whose normal changes gets new plane
  // coordinates even for a point that stayed put. The two dot products drop the distance along the
  // normal.
  CUnitVector3d x, y;
  CUnitVector3d::GetArbitraryAxes(normal, x, y);
  return CPoint2d(x.x * p.x + x.y * p.y + x.z * p.z, y.x * p.x + y.y * p.y + y.z * p.z);
}

// A 4 x 3 rectangle in the plane through (1, 2, 3) with normal (1, 2, 2) / 3.
struct TiltedQuad : Topology {
  TiltedQuad() {
    // The corners run counterclockwise seen from the tip of the normal, because e2 in At is the
    // normal crossed with e1.
    for (const auto& [a, b] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}, {0.0, 3.0}}) {
      const CPoint3d p = At(a, b);
      corners.push_back(Vertex(p.x, p.y, p.z));
    }
    face = Face(corners);
  }
  // Both axes are unit vectors in the plane, so a and b are true distances from (1, 2, 3). At(4,
  // 0) is (1 + 8/√5, 2 - 4/√5, 3), about (4.578, 0.211, 3). Values beyond 4 and 3 give points of
  // the same plane outside the rectangle.
  static CPoint3d At(double a, double b) {
    const CVector3d e1(2 / std::sqrt(5.0), -1 / std::sqrt(5.0), 0);
    const CVector3d n(1 / 3.0, 2 / 3.0, 2 / 3.0);
    const CVector3d e2(n.y * e1.z - n.z * e1.y, n.z * e1.x - n.x * e1.z, n.x * e1.y - n.y * e1.x);
    return CPoint3d(1 + a * e1.x + b * e2.x, 2 + a * e1.y + b * e2.y, 3 + a * e1.z + b * e2.z);
  }
  std::vector<CVertex*> corners;
  CFace* face;
};

// Each pin's scaled texture point must land on its plane point; numpy does
// the plane frame and the division on its own.
TEST(FaceTextureCoordsTest, PositionMaterialCarriesEveryPinOntoItsPoint) {
  // The uvs are in repeats of the texture, before scaling by its size: (0.5, 0.25) stands for the
  // scaled point (1, 0.75). A case with ok false expects a refusal that leaves nothing on the
  // face.
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> at;  // in the quad's own frame
    std::vector<CPoint2d> uvs;
    bool projected;
    bool ok;
  };
  // The fourth of the four pins sits at (4.5, 3.5), not at (4, 3), where the other three would put
  // it; that offset is what forces a perspective matrix. The refused cases have pins on one line,
  // pins only 0.0001 apart, and one pin more than the four that can be solved.
  const Case cases[] = {
      {"one pin", {{1, 1}}, {{0.5, 0.25}}, false, true},
      {"two pins", {{0, 0}, {2, 1}}, {{0, 0}, {1, 0}}, false, true},
      {"two pins clockwise", {{0, 0}, {2, 1}}, {{0, 0}, {0, 1}}, false, true},
      {"three pins", {{0, 0}, {2, 0}, {0, 3}}, {{0, 0}, {1, 0.2}, {0.1, 1}}, false, true},
      {"three pins projected", {{0, 0}, {2, 0}, {0, 3}}, {{0, 0}, {1, 0}, {0, 1}}, true, true},
      {"four pins", {{0, 0}, {4, 0}, {0, 3}, {4.5, 3.5}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false, true},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 0}, {0, 1}}, false, false},
      {"coincident", {{1, 1}, {1, 1.0001}}, {{0, 0}, {1, 0}}, false, false},
      {"five", {{0, 0}, {4, 0}, {0, 3}, {4, 3}, {2, 2}}, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 0.5}}, false, false},
  };
  // Neither of unit length nor parallel to the quad's normal, so a result computed in the face's
  // own plane would not pass the projected case.
  const CVector3d projectionDirection(0.2, -0.3, 0.9);
  std::ostringstream input;
  // Seventeen digits carry a double through text unchanged. The default of six would lose far more
  // than the 1e-9 the check allows.
  input << std::setprecision(17);
  std::vector<CMatrix3x3> matrices;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexturedMaterial brick;
    TiltedQuad quad;
    std::vector<CPoint3d> points;
    for (const auto& [a, b] : c.at) points.push_back(TiltedQuad::At(a, b));
    const TextureProjectionDirection projection{projectionDirection, true};
    const bool done = CFaceTextureCoords::PositionMaterial(quad.face, brick.material, true, static_cast<int>(points.size()),
                                                           points.data(), c.uvs.data(), c.projected ? &projection : nullptr);
    ASSERT_EQ(done, c.ok);
    CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(quad.face);
    // A refusal must come before anything is stored: neither the attribute nor the material may be
    // left on the face.
    if (!c.ok) {
      EXPECT_EQ(coords, nullptr);
      EXPECT_EQ(quad.face->GetMaterial(), nullptr);
      continue;
    }
    ASSERT_NE(coords, nullptr);
    EXPECT_EQ(coords->GetFace(), quad.face);
    EXPECT_EQ(quad.face->GetMaterial(), brick.material);
    EXPECT_TRUE(coords->IsSideEmpty(false));
    const FaceTextureMapping& front = coords->GetFrontMapping();
    // The value 1 marks a side with a matrix and 2 one with a projection, so a projected placement
    // has 3. The pins are used to solve the matrix but are not stored with it.
    EXPECT_EQ(front.GetFlags(), c.projected ? 3u : 1u);
    EXPECT_TRUE(front.GetPins().empty());
    // The nine values are stored by columns: 0, 1, 3 and 4 hold the linear part, 6 and 7 the
    // translation, 2 and 5 the perspective terms.
    const CMatrix3x3& m = front.GetMatrix();
    if (points.size() == 1) {
      // Size and orientation kept: only a translation.
      for (int i : {0, 4}) EXPECT_DOUBLE_EQ(m.m[i], 1.0);
      for (int i : {1, 3}) EXPECT_DOUBLE_EQ(m.m[i], 0.0);
    }
    // With a projection the plane axes come from its direction instead of the face normal. Neither
    // vector needs unit length here, as the script normalizes it.
    const CVector3d n = c.projected ? projectionDirection : CVector3d(1, 2, 2);
    // One line per accepted case: the normal, the pin count k, five numbers for each pin (x, y, z,
    // u, v) and nine for the matrix, 13 + 5k in all. The slices in the script depend on this
    // order.
    input << n.x << ' ' << n.y << ' ' << n.z << ' ' << points.size();
    for (size_t i = 0; i < points.size(); ++i)
      input << ' ' << points[i].x << ' ' << points[i].y << ' ' << points[i].z << ' ' << c.uvs[i].x << ' ' << c.uvs[i].y;
    for (double v : m.m) input << ' ' << v;
    input << '\n';
    matrices.push_back(m);
  }
  // The script rebuilds the plane axes with cross products, taking z as reference, or y when the
  // normal lies along z. It scales each uv, applies the matrix, divides by the third coordinate
  // and compares the result with the pin's plane point. The transpose is needed because numpy
  // fills rows while the matrix is stored by columns. Each output line holds the largest error,
  // the determinant of the linear part and the size of the perspective terms.
  const std::string script = R"(
import sys
import numpy as np
sx, sy = )" + std::to_string(kXScale) + ", " + std::to_string(kYScale) + R"(
for line in sys.stdin:
    v = [float(x) for x in line.split()]
    n = np.array(v[0:3]); n /= np.linalg.norm(n)
    k = int(v[3])
    pts = np.array(v[4:4 + 5 * k]).reshape(k, 5)
    m = np.array(v[4 + 5 * k:13 + 5 * k]).reshape(3, 3).T
    ref = np.array([0.0, 1.0, 0.0]) if np.allclose(np.abs(n), [0, 0, 1], atol=1e-3) else np.array([0.0, 0.0, 1.0])
    x = np.cross(ref, n); x /= np.linalg.norm(x)
    y = np.cross(n, x)
    err = 0.0
    for p in pts:
        h = m @ np.array([sx * p[3], sy * p[4], 1.0])
        err = max(err, np.abs(h[:2] / h[2] - [x @ p[:3], y @ p[:3]]).max())
    print(err, np.linalg.det(m[:2, :2]), abs(m[2, 0]) + abs(m[2, 1]))
)";
  const auto output = mirova::testing::RunPython(script, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream results(*output);
  int row = 0;
  // Refused cases wrote no input line, so they are skipped here as well; otherwise the results
  // would be matched with the wrong case.
  for (const Case& c : cases) {
    if (!c.ok) continue;
    SCOPED_TRACE(c.name);
    double error = 0, det = 0, perspective = 0;
    ASSERT_TRUE(results >> error >> det >> perspective);
    EXPECT_LT(error, 1e-9);
    // A similarity keeps the texture's handedness whichever way the points turn.
    if (c.at.size() == 2) {
      EXPECT_GT(det, 0);
    }
    // Up to three pins are solved by an affine matrix, so perspective terms may appear with four
    // pins only.
    EXPECT_EQ(perspective > 1e-9, c.at.size() == 4);
    ++row;
  }
  // Guards against the two loops disagreeing on how many cases were accepted.
  EXPECT_EQ(row, static_cast<int>(matrices.size()));
}

TEST(FaceTextureCoordsTest, PositionMaterialNeedsATexture) {
  TexturedMaterial plain(false);
  TiltedQuad quad;
  const CPoint3d at = TiltedQuad::At(1, 1);
  const CPoint2d uv(0, 0);
  EXPECT_FALSE(CFaceTextureCoords::PositionMaterial(quad.face, plain.material, true, 1, &at, &uv, nullptr));
  EXPECT_FALSE(CFaceTextureCoords::PositionMaterial(quad.face, nullptr, true, 1, &at, &uv, nullptr));
  EXPECT_FALSE(CFaceTextureCoords::PositionMaterial(quad.face, plain.material, true, 0, &at, &uv, nullptr));
  // The refused calls must leave no trace, not even an empty attribute container created on the
  // way.
  EXPECT_EQ(quad.face->GetMaterial(), nullptr);
  EXPECT_EQ(quad.face->GetAttributeContainer(), nullptr);
}

// A face positioned on both sides (the front by four pins, the back by three
// along a projection), with pins kept on the front, moved and mirrored: every
// corner keeps its texture coordinates and the pins stay on their points.
TEST(FaceTextureCoordsTest, TextureStaysOnTheFaceThroughTransforms) {
  // The fixed seed makes a failure repeatable with the same build. The checks hold for whatever
  // rigid moves come out, so they don't depend on particular numbers.
  std::mt19937 rng(55116);
  std::uniform_real_distribution<double> unit(-1, 1), angle(-3.1, 3.1), offset(-20, 20);
  std::vector<CTransform> moves;
  // Rotations about random points and axes tilt the plane, so the axes derived from its normal
  // change as well and the matrix can't simply be kept.
  for (int k = 0; k < 8; ++k) {
    CVector3d axis(unit(rng), unit(rng), unit(rng));
    axis.Normalize();
    CTransform move = CTransform::Rotation(CPoint3d(unit(rng), unit(rng), unit(rng)), axis, angle(rng));
    moves.push_back(CTransform::Translation(CVector3d(offset(rng), offset(rng), offset(rng))) * move);
  }
  moves.push_back(CTransform::Translation(CVector3d(3, -4, 5)));
  // Mirrors reverse handedness, which the rotations and translations above cannot do.
  moves.push_back(CTransform::Scaling(1, 1, -1));
  moves.push_back(CTransform::Scaling(-1, 1, 1) * moves[0]);
  // A stretch keeps what lies along the face; a projection across it would
  // need the direction carried as a plane normal, so only the front is held.
  moves.push_back(CTransform::Scaling(2, 0.5, 3) * moves[1]);
  // The index is taken from the size, so the stretch must stay the last move added: here entry 11
  // of 12.
  const size_t stretch = moves.size() - 1;

  for (size_t k = 0; k < moves.size(); ++k) {
    SCOPED_TRACE(k);
    TexturedMaterial brick;
    TiltedQuad quad;
    // The back placement below reads just the first three entries of both arrays. The fourth, off
    // the parallelogram of the others, gives the front a perspective matrix, so the transform is
    // also tried on that harder kind.
    const CPoint3d frontAt[] = {TiltedQuad::At(0, 0), TiltedQuad::At(4, 0), TiltedQuad::At(0, 3), TiltedQuad::At(4.5, 3.5)};
    const CPoint2d frontUv[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    ASSERT_TRUE(CFaceTextureCoords::PositionMaterial(quad.face, brick.material, true, 4, frontAt, frontUv, nullptr));
    const TextureProjectionDirection along{CVector3d(0.3, 0.4, 0.87), true};
    ASSERT_TRUE(CFaceTextureCoords::PositionMaterial(quad.face, brick.material, false, 3, frontAt, frontUv, &along));
    CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(quad.face);
    std::vector<TexturePin> pins;
    // PositionMaterial keeps no pins, so they are rebuilt here in the form a mapping stores: the
    // scaled texture point, (2, 3) for uv (1, 1), and the model point in the face's plane
    // coordinates.
    for (int i = 0; i < 4; ++i) {
      pins.push_back({CPoint2d(kXScale * frontUv[i].x, kYScale * frontUv[i].y),
                      PlanePoint(quad.face->GetNormal(), frontAt[i])});
    }
    coords->SetFrontPins(pins);

    // The inner point is not a pin, so it shows that the mapping holds between the pins too. The
    // probes are copied as positions before the vertices move.
    std::vector<CPoint3d> probes;
    for (CVertex* v : quad.corners) probes.push_back(v->GetPosition());
    probes.push_back(TiltedQuad::At(1.5, 2.5));
    std::vector<CPoint2d> before[2];
    for (const CPoint3d& p : probes)
      for (int side = 0; side < 2; ++side) before[side].push_back(TextureAt(quad.face, side == 0, p));

    const CTransform& move = moves[k];
    // The face and its corners are moved by separate calls and need the same transform, or the
    // corners would no longer lie in the plane whose normal is read below.
    quad.face->Transform(move);
    for (CVertex* v : quad.corners) v->Transform(move);
    for (size_t i = 0; i < probes.size(); ++i) {
      // Side 0 is the front and side 1 the back; the stretch is compared on the front alone.
      for (int side = 0; side < (k == stretch ? 1 : 2); ++side) {
        const CPoint2d after = TextureAt(quad.face, side == 0, move.TransformPoint(probes[i]));
        EXPECT_NEAR(after.x, before[side][i].x, 1e-9) << "side " << side << " point " << i;
        EXPECT_NEAR(after.y, before[side][i].y, 1e-9) << "side " << side << " point " << i;
      }
    }
    // A pin's model point is in plane coordinates, so the expected value uses the normal after the
    // move. Its texture point must stay as it was.
    const std::vector<TexturePin>& moved = coords->GetFrontMapping().GetPins();
    ASSERT_EQ(moved.size(), 4u);
    for (int i = 0; i < 4; ++i) {
      const CPoint2d expected = PlanePoint(quad.face->GetNormal(), move.TransformPoint(frontAt[i]));
      EXPECT_NEAR(moved[i].modelPoint.x, expected.x, 1e-9);
      EXPECT_NEAR(moved[i].modelPoint.y, expected.y, 1e-9);
      EXPECT_EQ(moved[i].texturePoint.x, pins[i].texturePoint.x);
    }
  }
}

// A mapping with a matrix and no projection. Different factors for the two sides let a test tell
// them apart.
FaceTextureMapping Scaled(double s) {
  FaceTextureMapping mapping;
  mapping.SetMatrix(CMatrix3x3::Scaling(s, s), true);
  return mapping;
}

// The first SetSideMapping creates the attribute and the second must return the same one. Removing
// the front leaves it in place, since the back still holds a matrix.
TEST(FaceTextureCoordsTest, TheAttributeGoesWithItsLastSide) {
  Square s;
  CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(s.face, true, Scaled(2));
  ASSERT_EQ(coords, CFaceTextureCoords::FromEntity(s.face));
  EXPECT_EQ(CFaceTextureCoords::SetSideMapping(s.face, false, Scaled(3)), coords);
  CFaceTextureCoords::RemoveSideMapping(s.face, true);
  EXPECT_EQ(CFaceTextureCoords::FromEntity(s.face), coords);
  EXPECT_TRUE(coords->IsSideEmpty(true));
  // Only the back was left: resetting it lets the attribute and its list go.
  Notices notices;
  CFaceTextureCoords::RemoveSideMapping(s.face, false);
  EXPECT_EQ(CFaceTextureCoords::FromEntity(s.face), nullptr);
  EXPECT_EQ(s.face->GetAttributeContainer(), nullptr);
  EXPECT_EQ(notices.deleted.size(), 2u);
  // Removing a side from a face that no longer has the attribute must do nothing, and a null
  // entity is answered with null.
  CFaceTextureCoords::RemoveSideMapping(s.face, false);
  EXPECT_EQ(CFaceTextureCoords::FromEntity(nullptr), nullptr);
}

TEST(FaceTextureCoordsTest, ACopyForAnotherFaceLeavesThePinsBehind) {
  TwoFaces f;
  CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(f.left, true, Scaled(2));
  coords->SetBackProjection(CVector3d(0, 0, 1), true);
  const std::vector<TexturePin> pins = {{CPoint2d(0, 0), CPoint2d(1, 1)}, {CPoint2d(1, 0), CPoint2d(3, 1)}};
  coords->SetFrontPins(pins);
  coords->SetBackPins(pins);
  // The target face has no attribute yet, so the copy must come as a separate object with a single
  // user, bound to the target face.
  f.right->CopyAttributes(f.left, false);
  CFaceTextureCoords* copy = CFaceTextureCoords::FromEntity(f.right);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, coords);
  EXPECT_EQ(copy->GetFace(), f.right);
  EXPECT_EQ(copy->GetUseCount(), 1);
  // Mapping equality does not look at pins: these comparisons succeed although the source has two
  // pins per side and the copy none. Tests that care about pins have to compare them separately.
  EXPECT_TRUE(copy->GetFrontMapping() == coords->GetFrontMapping());
  EXPECT_TRUE(copy->GetBackMapping() == coords->GetBackMapping());
  EXPECT_TRUE(copy->GetFrontMapping().GetPins().empty());
  EXPECT_TRUE(copy->GetBackMapping().GetPins().empty());
  EXPECT_EQ(coords->GetFrontMapping().GetPins().size(), 2u);
  EXPECT_EQ(coords->GetBackMapping().GetPins().size(), 2u);
}

// Undo restores both sides through the attribute's clone and exchange.
TEST(FaceTextureCoordsTest, UndoRestoresBothSides) {
  TestModel model(true);
  CUndoManager& undo = *model.model.GetUndoManager();
  {
    Square s;
    CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(s.face, true, Scaled(2));
    coords->SetBackProjection(CVector3d(0, 1, 0), true);
    // Copies, not references: the attribute is changed in place below, and references would show
    // the new values and make the comparison after Undo pointless.
    const FaceTextureMapping front = coords->GetFrontMapping(), back = coords->GetBackMapping();
    undo.StartOperation(1, u"Texture");
    // After the swap the front holds what was the back, its projection and one pin, and the back
    // holds the rotated matrix. The translation is then composed onto that new front. One
    // operation thus touches the matrix, projection and pins of both sides.
    coords->SetFrontMatrix(CMatrix3x3::Rotation(0.5));
    coords->SetBackPins({{CPoint2d(0, 0), CPoint2d(1, 1)}});
    coords->SwapSides();
    coords->ComposeFrontMatrix(CMatrix3x3::Translation(1, 2));
    undo.CommitOperation();
    const FaceTextureMapping changedFront = coords->GetFrontMapping(), changedBack = coords->GetBackMapping();
    EXPECT_FALSE(changedFront == front);
    undo.Undo();
    EXPECT_TRUE(coords->GetFrontMapping() == front);
    EXPECT_TRUE(coords->GetBackMapping() == back);
    // Checked on its own because equality ignores pins. The single pin expected after Redo is the
    // one that SwapSides brought over from the back.
    EXPECT_TRUE(coords->GetFrontMapping().GetPins().empty());
    undo.Redo();
    EXPECT_TRUE(coords->GetFrontMapping() == changedFront);
    EXPECT_TRUE(coords->GetBackMapping() == changedBack);
    EXPECT_EQ(coords->GetFrontMapping().GetPins().size(), 1u);
    // The history is cleared while the square still exists; the block destroys it before the model
    // and its undo manager.
    undo.ClearHistory();
  }
}

TEST(FaceTextureCoordsTest, SideSettersKeepFlagsAndInverse) {
  CFaceTextureCoords coords;
  Notices notices;
  // A zero direction on a side that has none changes nothing, so no notice may be sent.
  coords.SetFrontProjection(CVector3d(), false);
  EXPECT_EQ(notices.ChangesOf(&coords), 0);
  coords.SetFrontProjection(CVector3d(0, 0, 1), true);
  // The direction differs by 0.0005, which counts as equal, so the notice count stays at 1.
  coords.SetFrontProjection(CVector3d(0, 0, 1.0005), true);
  EXPECT_EQ(notices.ChangesOf(&coords), 1);
  EXPECT_EQ(coords.GetFrontMapping().GetFlags(), 2u);
  // Composing does nothing on an empty side or with the identity.
  coords.ComposeBackMatrix(CMatrix3x3::Scaling(2, 2));
  // The side has a projection and so is not empty, but the identity would not alter it. Neither of
  // these two calls may add a notice.
  coords.ComposeFrontMatrix(CMatrix3x3());
  EXPECT_EQ(notices.ChangesOf(&coords), 1);
  EXPECT_TRUE(coords.IsSideEmpty(false));
  // Composing gives a side that had just a projection a matrix too, so its flags go from 2 to 3.
  coords.ComposeFrontMatrix(CMatrix3x3::Scaling(2, 4));
  coords.ComposeFrontMatrix(CMatrix3x3::Translation(1, 0));
  EXPECT_EQ(coords.GetFrontMapping().GetFlags(), 3u);
  // side x given: the translation acts first, then the scaling.
  CPoint3d p(0, 0, 1);
  // The origin moves to x = 1 and is then doubled to 2. In the other order the result would be 1.
  coords.GetFrontMapping().GetMatrix().TransformPoint(p);
  EXPECT_DOUBLE_EQ(p.x, 2.0);
  // The stored inverse must follow each composition; it takes x = 2 back to 0.
  coords.GetFrontMapping().GetInverse().TransformPoint(p);
  EXPECT_NEAR(p.x, 0.0, 1e-15);
  coords.SwapSides();
  EXPECT_TRUE(coords.IsSideEmpty(true));
  EXPECT_EQ(coords.GetBackMapping().GetFlags(), 3u);
}

// The NaN makes the front invalid while the back is sound. The check after loading accepts it and
// leaves it alone, the report finds it fixable and logs it, and the repair resets that side only.
TEST(FaceTextureCoordsTest, TheCheckResetsAnInvalidSide) {
  CFaceTextureCoords coords;
  coords.SetFrontMatrix(CMatrix3x3::Scaling(NAN, 1));
  coords.SetBackMatrix(CMatrix3x3::Scaling(2, 2));
  {
    ValidityContext context;
    EXPECT_EQ(coords.CheckValidity(ValidityMode::kAfterLoad, &context), ValidityResult::kValid);
  }
  {
    ValidityContext context;
    EXPECT_EQ(coords.CheckValidity(ValidityMode::kReport, &context), ValidityResult::kFixable);
  }
  EXPECT_NE(ValidityLog::GetText().ToUtf8().find("texture coordinates for"), std::string::npos);
  ValidityContext context;
  EXPECT_EQ(coords.CheckValidity(ValidityMode::kRepair, &context), ValidityResult::kValid);
  EXPECT_TRUE(coords.IsSideEmpty(true));
  EXPECT_FALSE(coords.IsSideEmpty(false));
  // The log is shared through static calls, so its text would otherwise still be there for a later
  // test.
  ValidityLog::Clear();
}

// --- archive ------------------------------------------------------------------

// One record with an entity part of no fields, the attribute's int32, then
// the fields of the class version asked for, and a 'Z' after it.
const char* const kRecord = R"(
import struct, sys
version, name = sys.stdin.read().split()
version = int(version)
out = struct.pack('<HHH', 0xFFFF, 0, 18) + b'CFaceTextureCoords'
out += struct.pack('<i', 0)
front = (2, 0, 0, 0, 2, 0, 5, 6, 1)
out += struct.pack('<9d', *front)
if version >= 1:
    out += struct.pack('<3d', *((0, 0, 1) if name == 'projected' else (0, 0, 0)))
if version >= 2:
    out += struct.pack('<9d', 1, 0, 0, 0, 1, 0, 0, 0, 1) + struct.pack('<3d', 0, 0, 0)
if version >= 3:
    if name == 'huge':
        out += struct.pack('<i', 0x7fffffff)
    elif name == 'negative':
        out += struct.pack('<i', -1)
    else:
        out += struct.pack('<i', 1) + struct.pack('<4d', 1, 2, 3, 4) + struct.pack('<i', 0)
if version >= 4:
    out += struct.pack('<ii', 7, 0)
print((out + b'Z').hex())
)";

// Builds a record in Python and reads it as the given class version. Version 0 holds the front
// matrix; 1 adds the front projection, 2 the back side, 3 the pins and 4 the flags. With cause
// set, reading is expected to fail and the result stays null. Otherwise the caller gets an object
// it must erase.
CFaceTextureCoords* ReadRecord(int version, const std::string& name, int* cause = nullptr) {
  const auto hex = mirova::testing::RunPython(kRecord, std::to_string(version) + " " + name);
  EXPECT_TRUE(hex.has_value());
  const std::string bytes = FromHex(hex.value_or(""));
  // The record's own schema word is 0 whatever the version, so the version to read has to be set
  // here, before loading.
  ScopedClassVersions versions({{"CEntity", 0}, {"CAttribute", 0}, {"CFaceTextureCoords", version}});
  CFaceTextureCoords* coords = nullptr;
  const auto read = [&](CArchive& archive) {
    archive >> coords;
    // The byte after the record shows that the reader took exactly the fields of that version: one
    // field too few or too many and this would not be 'Z'.
    uint8_t after = 0;
    archive >> after;
    EXPECT_EQ(after, 'Z');
  };
  if (cause != nullptr) {
    *cause = CauseOf(bytes, read);
  } else {
    Load(bytes, read);
  }
  return coords;
}

TEST(FaceTextureCoordsTest, OlderRecordsReadWithTheirFlagsDerived) {
  struct Case {
    int version;
    const char* name;
    uint32_t frontFlags;
    size_t pins;
  };
  // Below version 4 the flags are derived: 1 for the matrix, plus 2 for a projection that is not
  // zero. Version 4 reads them from the record, which is why 7 comes back even though the plain
  // record's projection is zero.
  const Case cases[] = {
      {0, "plain", 1, 0}, {1, "projected", 3, 0}, {2, "plain", 1, 0},
      {2, "projected", 3, 0}, {3, "plain", 1, 1}, {4, "plain", 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + c.name);
    CFaceTextureCoords* coords = ReadRecord(c.version, c.name);
    ASSERT_NE(coords, nullptr);
    const FaceTextureMapping& front = coords->GetFrontMapping();
    EXPECT_EQ(front.GetFlags(), c.frontFlags);
    // From version 2 on the record does hold a back, with an identity matrix and a zero
    // projection; that must count as an empty side.
    EXPECT_EQ(coords->GetBackMapping().GetFlags(), 0u);
    EXPECT_TRUE(coords->IsSideEmpty(false));
    // The inverse is rebuilt from the matrix: (5, 6) goes back to the origin.
    CPoint3d p(5, 6, 1);
    front.GetInverse().TransformPoint(p);
    EXPECT_NEAR(p.x, 0, 1e-15);
    EXPECT_NEAR(p.y, 0, 1e-15);
    EXPECT_EQ(front.GetPins().size(), c.pins);
    // The pin is written as 1, 2, 3, 4, texture point first, so the model point is (3, 4).
    if (c.pins == 1) {
      EXPECT_EQ(front.GetPins()[0].modelPoint.y, 4.0);
    }
    EXPECT_EQ(front.GetProjection().z, std::string(c.name) == "projected" ? 1.0 : 0.0);
    coords->Erase();
  }
  // The pin count is 0x7fffffff or -1 with no pins behind it. Reading must fail and hand back no
  // object; version 4 is used because the count exists from version 3 on.
  for (const char* damaged : {"huge", "negative"}) {
    SCOPED_TRACE(damaged);
    int cause = -1;
    EXPECT_EQ(ReadRecord(4, damaged, &cause), nullptr);
    EXPECT_NE(cause, -1);
  }
}

TEST(FaceTextureCoordsTest, RoundTripsAndTheOldestGenerationKeepsOnlyTheAttribute) {
  CFaceTextureCoords coords;
  coords.SetFrontMatrix(CMatrix3x3::Rotation(0.3));
  coords.SetFrontPins({{CPoint2d(1, 2), CPoint2d(3, 4)}, {CPoint2d(5, 6), CPoint2d(7, 8)}});
  coords.SetBackProjection(CVector3d(0, 1, 0), true);
  {
    ScopedGeneration generation(3000);
    // The qualified call bypasses the override and writes the base class part alone. At this
    // generation the full Serialize must give the same bytes, so both sides are dropped.
    const auto attributePart = Store([&](CArchive& archive) { coords.CAttribute::Serialize(archive); });
    EXPECT_EQ(Store([&](CArchive& archive) { coords.Serialize(archive); }), attributePart);
  }
  for (int32_t code : {4000, 21000}) {
    SCOPED_TRACE(code);
    ScopedGeneration generation(code);
    ScopedFormatVersions versions(code);
    const std::string bytes = Store([&](CArchive& archive) { archive.WriteObject(&coords); });
    CFaceTextureCoords* read = nullptr;
    Load(bytes, [&](CArchive& archive) { archive >> read; });
    ASSERT_NE(read, nullptr);
    for (bool front : {true, false}) {
      const FaceTextureMapping& a = coords.GetSide(front);
      const FaceTextureMapping& b = read->GetSide(front);
      EXPECT_TRUE(a == b);
      // Tolerance zero: the matrix comes back bit for bit, so the inverse must agree exactly. The
      // pins are compared below because equality leaves them out.
      EXPECT_TRUE(CMatrix3x3::IsEqual(a.GetInverse(), b.GetInverse(), 0));
      ASSERT_EQ(a.GetPins().size(), b.GetPins().size());
      for (size_t i = 0; i < a.GetPins().size(); ++i) {
        EXPECT_EQ(a.GetPins()[i].texturePoint.y, b.GetPins()[i].texturePoint.y);
        EXPECT_EQ(a.GetPins()[i].modelPoint.x, b.GetPins()[i].modelPoint.x);
      }
    }
    read->Erase();
  }
}

// The attribute travels in the face's attribute list and comes back on the
// face that was read.
TEST(FaceTextureCoordsTest, AFaceReadBackKeepsItsMapping) {
  // Both scopes last for the whole test, so the face is stored and loaded under the same format.
  ScopedGeneration generation(21000);
  ScopedFormatVersions versions(21000);
  std::string bytes;
  // Held by value outside the block, as the square and its attribute are gone before the face is
  // loaded.
  FaceTextureMapping stored;
  {
    Square s;
    CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(s.face, false, Scaled(4));
    coords->SetBackProjection(CVector3d(1, 0, 0), true);
    stored = coords->GetBackMapping();
    bytes = Store([&](CArchive& archive) { archive.WriteObject(s.face); });
  }
  CFace* face = nullptr;
  Load(bytes, [&](CArchive& archive) { archive >> face; });
  ASSERT_NE(face, nullptr);
  CFaceTextureCoords* read = CFaceTextureCoords::FromEntity(face);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetFace(), face);
  EXPECT_EQ(read->GetUseCount(), 1);
  EXPECT_TRUE(read->IsSideEmpty(true));
  EXPECT_TRUE(read->GetBackMapping() == stored);
  // The edges are collected first because the loop can't be walked once the face is erased. The
  // callback returns true to go on to the next edge.
  std::vector<CEdge*> edges;
  face->GetOuterLoop()->ForEachEdge([&](CEdge* edge) { return edges.push_back(edge), true; });
  face->Erase();
  for (CEdge* edge : edges) edge->Erase();
}

// --- texture projection -----------------------------------------------------------

TEST(FaceTextureCoordsTest, TheProjectionOfEachKindOfSide) {
  // Untextured in z = 0: (x, y, 0) maps to (x, y, 1).
  Square s;
  FaceTextureProjection plain;
  s.face->GetTextureProjection(true, plain);
  EXPECT_FALSE(plain.hasMatrix);
  CPoint3d out;
  plain.MapPoint(CPoint3d(3, -2, 0), out);
  EXPECT_EQ(out, CPoint3d(3, -2, 1));

  // Only a projection along y: the texture lies along the xz plane whatever
  // the face normal; x = z cross y = -x, y = (0, 0, 1).
  TiltedQuad quad;
  // Even an empty mapping creates the attribute, which is then given its projection.
  CFaceTextureCoords* coords = CFaceTextureCoords::SetSideMapping(quad.face, false, FaceTextureMapping());
  coords->SetBackProjection(CVector3d(0, 1, 0), true);
  FaceTextureProjection along;
  quad.face->GetTextureProjection(false, along);
  // A projection alone sets hasMatrix, though this side was never given a matrix.
  EXPECT_TRUE(along.hasMatrix);
  EXPECT_FALSE(along.projective);
  along.MapPoint(CPoint3d(1, 2, 3), out);
  EXPECT_NEAR(out.x, -1, 1e-15);
  EXPECT_NEAR(out.y, 3, 1e-15);
  EXPECT_EQ(out.z, 1);
  // The front is still empty and lies along the face.
  FaceTextureProjection front;
  quad.face->GetTextureProjection(true, front);
  EXPECT_FALSE(front.hasMatrix);
  // The product with (1, 2, 2) is zero when the u axis lies in the face.
  EXPECT_NEAR(front.rowU[0] + 2 * front.rowU[1] + 2 * front.rowU[2], 0, 1e-15);

  // A quad-to-quad matrix is projective; an affine one ends in 1.
  CMatrix3x3 quadToQuad;
  // With storage by columns, 0.1 and 0.05 land in the bottom row, so the third coordinate is 1 +
  // 0.1x + 0.05y and varies over the plane.
  const double perspective[9] = {1, 0, 0.1, 0, 1, 0.05, 0, 0, 1};
  std::copy(perspective, perspective + 9, quadToQuad.m);
  coords->SetFrontMatrix(quadToQuad);
  quad.face->GetTextureProjection(true, front);
  EXPECT_TRUE(front.projective);
  CMatrix3x3 affine = CMatrix3x3::Rotation(0.4);
  // Scaling all nine entries leaves a homogeneous mapping unchanged, but the last one becomes 4.
  // The projection must bring it back to 1 and still see the matrix as affine.
  for (double& v : affine.m) v *= 4;
  coords->SetFrontMatrix(affine);
  quad.face->GetTextureProjection(true, front);
  EXPECT_FALSE(front.projective);
  EXPECT_EQ(front.matrix.m[8], 1.0);
}

// While an instance is open, its untextured faces keep the texture they have
// inside the definition: a rotated placement turns their texture axes, a
// translated one only shifts them.
TEST(FaceTextureCoordsTest, AnOpenInstanceKeepsItsFacesTextureFromTheDefinition) {
  struct Case {
    const char* name;
    CTransform placement;
    bool axesTurn;
  };
  const Case cases[] = {
      {"rotated", CTransform::Rotation(CPoint3d(1, 0, 0), CVector3d(1, 0, 0), 1.2), true},
      {"translated", CTransform::Translation(CVector3d(5, -3, 2)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel model;
    auto* definition = new CComponentDefinition;
    auto* instance = new CComponentInstance;
    model.root->GetDefinitionList()->Add(definition);
    definition->AddInstance(instance);
    model.root->AddEntity(instance);
    TiltedQuad quad;
    // The face is merely linked to the definition as its parent; the link is taken away at the end
    // of the pass, before the quad is destroyed.
    CEntity::SetParent(quad.face, definition);
    const std::vector<CPoint3d> local = {TiltedQuad::At(0, 0), TiltedQuad::At(4, 1), TiltedQuad::At(2, 3)};
    std::vector<CPoint2d> inside;
    for (const CPoint3d& p : local) inside.push_back(TextureAt(quad.face, true, p));
    // Opening puts the definition's content where the instance stands.
    quad.face->Transform(c.placement);
    FaceTextureProjection closed, open;
    // Taken after the move but before the edit path is set, so it shows the axes the placed face
    // would have by its own normal.
    quad.face->GetTextureProjection(true, closed);
    definition->SetEditTransform(c.placement);
    model.model.PushEditPath(instance);
    quad.face->GetTextureProjection(true, open);
    EXPECT_FALSE(open.hasMatrix);
    for (size_t i = 0; i < local.size(); ++i) {
      const CPoint2d at = TextureAt(quad.face, true, c.placement.TransformPoint(local[i]));
      EXPECT_NEAR(at.x, inside[i].x, 1e-12);
      EXPECT_NEAR(at.y, inside[i].y, 1e-12);
    }
    double turned = 0;
    // Only the first three entries of each row are compared, so a mere shift does not count as a
    // turn. A translation leaves the normal, and with it the axes, as they were.
    for (int i = 0; i < 3; ++i) turned += std::fabs(open.rowU[i] - closed.rowU[i]) + std::fabs(open.rowV[i] - closed.rowV[i]);
    EXPECT_EQ(turned > 1e-6, c.axesTurn);
    // A textured side is not affected by the edit context.
    CFaceTextureCoords::SetSideMapping(quad.face, true, Scaled(2));
    quad.face->GetTextureProjection(true, open);
    // The rows are back to the face's own axes, and the scale of 2 does not show in them.
    EXPECT_NEAR(open.rowU[0], closed.rowU[0], 1e-15);
    model.model.PopEditPath();
    CEntity::SetParent(quad.face, nullptr);
  }
}

// --- one mapping for several faces ------------------------------------------------

TEST(FaceTextureCoordsTest, ApplyMaterialToFacesSharesOneMapping) {
  TestModel model;
  TexturedMaterial brick;
  TexturedMaterial plain(false);
  Cube cube;
  // Three faces go into the root; the others stay outside to show that the call reaches only what
  // the root holds.
  std::vector<CFace*> faces(cube.faces.begin(), cube.faces.begin() + 3);
  for (CFace* face : faces) model.root->AddEntity(face);
  // The corners lie in z = 0, so the shared projection is (0, 0, 1) and plane coordinates equal x
  // and y. The last corner is (5, 3), not (4, 2), so the mapping has perspective: uv (1, 1) scales
  // to (2, 3) and must land on (5, 3) after the division.
  const CPoint3d corners[4] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}, {5, 3, 0}};
  const CPoint2d uvs[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  EXPECT_FALSE(CFaceTextureCoords::ApplyMaterialToFaces(model.root, plain.material, corners, uvs));
  EXPECT_EQ(CFaceTextureCoords::FromEntity(faces[0]), nullptr);
  ASSERT_TRUE(CFaceTextureCoords::ApplyMaterialToFaces(model.root, brick.material, corners, uvs));
  // A reference into the first face's attribute, so that attribute must stay alive while the other
  // faces are compared with it.
  const FaceTextureMapping& first = CFaceTextureCoords::FromEntity(faces[0])->GetFrontMapping();
  EXPECT_EQ(first.GetFlags(), 3u);
  EXPECT_EQ(first.GetProjection(), CVector3d(0, 0, 1));
  for (int i = 0; i < 4; ++i) {
    CPoint3d p(kXScale * uvs[i].x, kYScale * uvs[i].y, 1);
    first.GetMatrix().TransformPoint(p);
    EXPECT_NEAR(p.x / p.z, corners[i].x, 1e-9);
    EXPECT_NEAR(p.y / p.z, corners[i].y, 1e-9);
  }
  for (CFace* face : faces) {
    EXPECT_EQ(face->GetMaterial(), brick.material);
    CFaceTextureCoords* coords = CFaceTextureCoords::FromEntity(face);
    ASSERT_NE(coords, nullptr);
    EXPECT_TRUE(coords->GetFrontMapping() == first);
    EXPECT_TRUE(coords->IsSideEmpty(false));
  }
  EXPECT_EQ(CFaceTextureCoords::FromEntity(cube.faces[3]), nullptr);
  // The faces belong to the cube fixture, so they are taken out of the root before either is
  // destroyed.
  for (CFace* face : faces) model.root->RemoveEntity(face);
}

}  // namespace
