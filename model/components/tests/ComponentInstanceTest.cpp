/*
 * Exercises component instances through a small model fixture: placement edits, turns toward the
 * camera, visibility, glue, pictures, undo, archive records and validity checks. Where a result is
 * numeric or a byte layout, the inputs are gathered first and sent as rows to an embedded Python
 * script in one run, and its output is read back in the same order the inputs were written.
 * Reading therefore has to stay in step with writing: a skipped or extra value shifts every later
 * comparison. The remaining tests build a specific state in the fixture and check the answers
 * against values worked out by hand.
 */
#include "model/components/component_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "model/components/component_behavior.h"
#include "model/components/component_definition.h"
#include "model/components/definition_list.h"
#include "model/components/material.h"
#include "model/components/texture.h"
#include "model/components/tests/ComponentNotices.h"
#include "model/core/relationship.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/scenes/camera.h"
#include "model/topology/edge.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"
#include "testsupport/ThrownException.h"

namespace {

using componenttest::ComponentNotices;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using testentities::TestModel;

// Test model with shortcuts for building component scenes. Undo is off unless asked for, so only a
// test that needs a history pays for one.
struct ComponentInstanceDefinitions : TestModel {
  explicit ComponentInstanceDefinitions(bool withUndo = false) : TestModel(withUndo) {}
  CDefinitionList& List() const { return *root->GetDefinitionList(); }
  // The new definition goes straight into the model's list, which owns it from then on; callers
  // keep a plain pointer and do not delete it.
  CComponentDefinition* Define(const char16_t* name, int32_t kind = DefinitionKind::kComponent) {
    CComponentDefinition* definition = CComponentDefinition::CreateNamed(name, kind);
    List().Add(definition);
    return definition;
  }
  // The definition's kind decides the class of the instance, so the result for a kImage definition
  // may be cast to CImage. The instance joins its holder first, then its definition, and gets its
  // placement last, when both links exist.
  CComponentInstance* Place(CComponentDefinition* definition, CComponent* holder,
                            const CTransform& placement = CTransform()) {
    CComponentInstance* instance = definition->GetKind() == DefinitionKind::kImage ? new CImage : new CComponentInstance;
    holder->AddEntity(instance);
    definition->AddInstance(instance);
    instance->SetTransform(placement);
    return instance;
  }
  // A unit square face in the plane z = height, with its edges, in the holder.
  CFace* Square(CComponent* holder, double height) {
    // The corners run counter-clockwise seen from above, which fits the upward normal of the
    // face's plane.
    CVertex* v[4] = {new CVertex(CPoint3d(0, 0, height)), new CVertex(CPoint3d(1, 0, height)),
                     new CVertex(CPoint3d(1, 1, height)), new CVertex(CPoint3d(0, 1, height))};
    CEdge* edges[4];
    for (int i = 0; i < 4; ++i) {
      // The modulo closes the loop: edge 3 runs from v[3] back to v[0], and neighbouring edges
      // share their vertex objects.
      edges[i] = new CEdge(v[i], v[(i + 1) % 4]);
      holder->AddEntity(edges[i]);
    }
    // The plane reads z - height = 0, hence the negative last coefficient: height 2 gives (0, 0,
    // 1, -2).
    auto* face = new CFace(4, edges, CPlane3d(0, 0, 1, -height));
    holder->AddEntity(face);
    return face;
  }
  // The host comes first in the relationship and the glued instance second; the relationship map
  // takes the new object.
  void Glue(CEntity* host, CComponentInstance* instance) {
    root->GetRelationshipMap()->AddRelationship(new CRelationship(host, instance));
  }
};

// A view with a camera, a transform above what it draws and an edit path.
class CameraView : public testentities::TestView {
 public:
  // The overrides hand out the public fields themselves, so a test can change the camera or the
  // edit path between two calls and the next call sees the new state.
  CCamera* GetCamera() override { return &camera; }
  const CInstancePath* GetActiveEditPath() const override { return &editPath; }
  const CTransform& GetTransform() const override { return transform; }
  const CTransform& GetInverseTransform() const override { return inverse; }

  CCamera camera;
  CTransform transform;
  CTransform inverse;
  CInstancePath editPath;
};

// The three columns and the origin, as numpy prints them.
std::string Columns(const CTransform& t) {
  // Entries 3, 7, 11 and 15 of the column-major array are the bottom row and are left out, which
  // leaves twelve numbers. Seventeen significant digits let a double survive the trip through text
  // unchanged. Each number is followed by a space, so further values can be appended to the row
  // directly.
  double a[16];
  t.GetColumnMajor(a);
  std::ostringstream out;
  out.precision(17);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) out << a[i] << ' ';
  return out.str();
}

// Takes exactly twelve numbers from the stream, in the order Columns writes them, and leaves the
// stream at whatever follows. A failed read ends only this helper, not the calling test.
void ExpectColumns(const CTransform& actual, std::istream& expected, double tolerance) {
  double a[16];
  actual.GetColumnMajor(a);
  for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}) {
    double value = 0;
    ASSERT_TRUE(expected >> value);
    EXPECT_NEAR(a[i], value, tolerance) << "entry " << i;
  }
}

// A placement with shear, scale and, on request, a mirror.
CTransform RandomPlacement(std::mt19937& rng, bool mirrored, bool sheared) {
  // The offset of 1.5 keeps the z part of the axis at 0.5 or more, so its length is never zero and
  // the division below is sound. The scale factors start at 0.3, so no axis is flattened.
  std::uniform_real_distribution<double> unit(-1, 1), scale(0.3, 3), shift(-20, 20);
  const CVector3d axis(unit(rng), unit(rng), unit(rng) + 1.5);
  const CVector3d unitAxis = axis / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
  // Negating just one of the three factors makes the determinant negative, which is what turns the
  // placement into a mirror.
  CTransform t = CTransform::Rotation(CPoint3d(), unitAxis, 3 * unit(rng)) *
                 CTransform::Scaling(mirrored ? -scale(rng) : scale(rng), scale(rng), scale(rng));
  if (sheared) {
    // Column-major with ones on the diagonal and zeros on one side of it, so the determinant stays
    // 1: the shear skews the axes but can neither flatten the placement nor undo its mirroring.
    const double shear[16] = {1, 0, 0, 0, 0.3 * unit(rng), 1, 0, 0, 0.3 * unit(rng), 0.3 * unit(rng), 1, 0,
                              0, 0, 0, 1};
    t = t * CTransform(shear);
  }
  // The translation is multiplied on the left and so acts last; the random shift becomes the
  // origin without being rotated or scaled.
  return CTransform::Translation(CVector3d(shift(rng), shift(rng), shift(rng))) * t;
}

// The z part of the normal lies between 0.2 and 2.2, so the normal cannot vanish.
CPlane3d RandomPlane(std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(-1, 1);
  CPlane3d plane;
  plane.Set(unit(rng), unit(rng), unit(rng) + 1.2, 5 * unit(rng));
  return plane;
}

// Reference for the four placement edits. A row holds the operation, the three columns, the origin
// and the parameters. Operation 0 gives the columns new lengths; 1 makes them unit length and
// negates x when mirrored; 2 keeps the x direction, squares up y and z around it and retains
// lengths and handedness; 3 moves the origin along a direction onto a plane and rebuilds the axes
// from whichever of projected x and y came out longer. The plane's normal becomes the z column as
// given, so it must arrive with unit length.
const char* kEditsScript = R"(
import sys, numpy as np
def unit(v): return v / np.linalg.norm(v)
for row in sys.stdin:
    v = [float(x) for x in row.split()]
    op = int(v[0]); M = np.array(v[1:10]).reshape(3, 3).T; O = np.array(v[10:13]); p = v[13:]
    f = np.linalg.norm(M, axis=0)
    mirrored = np.linalg.det(M) < 0
    if op == 0:
        R = M @ np.diag(np.array(p[0:3]) / f)
    elif op == 1:
        R = M / f
        if mirrored: R[:, 0] *= -1
    elif op == 2:
        x, y = unit(M[:, 0]), unit(M[:, 1])
        z = unit(np.cross(y, x) if mirrored else np.cross(x, y))
        y = unit(np.cross(x, z) if mirrored else np.cross(z, x))
        R = np.column_stack([x, y, z]) @ np.diag(f)
    else:
        d = unit(np.array(p[0:3])); ref = np.array(p[3:6]); n = np.array(p[7:10]); off = p[10]
        hit = lambda q: q - ((n @ q + off) / (n @ d)) * d
        O2 = hit(O); px = hit(O + unit(M[:, 0])) - O2; py = hit(O + unit(M[:, 1])) - O2
        z = -n if unit(M[:, 2]) @ ref < 0 else n
        if px @ px >= py @ py:
            x = unit(px); y = unit(np.cross(z, x))
        else:
            y = unit(py); x = unit(np.cross(y, z))
        R = np.column_stack([x, y, z]) @ np.diag(f); O = O2
    print(' '.join(repr(float(a)) for a in [*R[:, 0], *R[:, 1], *R[:, 2], *O]))
)";

TEST(ComponentInstanceTest, PlacementEditsAgreeWithNumpy) {
  ComponentInstanceDefinitions m;
  CComponentDefinition* definition = m.Define(u"Box");
  // The fixed seed makes every run produce the same sequence of draws, but inserting or reordering
  // a draw changes all the cases after it.
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> scale(0.2, 4), unit(-1, 1);
  struct Edit {
    int op;
    CTransform start;
    std::vector<double> params;
  };
  std::vector<Edit> edits;
  std::ostringstream input;
  input.precision(17);
  for (int i = 0; i < 120; ++i) {
    // The operation repeats every four rounds and mirroring switches every four, so each operation
    // gets 15 plain and 15 mirrored placements out of 120. For example, i = 6 is operation 2
    // mirrored. Operation 1 starts without shear, so dividing the columns by their lengths leaves
    // perpendicular axes.
    const int op = i % 4;
    Edit edit{op, RandomPlacement(rng, i % 8 >= 4, op != 1), {}};
    if (op == 0) edit.params = {scale(rng), scale(rng), scale(rng)};
    if (op == 3) {
      CVector3d direction;
      CPlane3d reference, plane;
      // Draws again until the direction is clearly oblique to both planes. Nearly along the target
      // plane, the script would divide by a number close to zero; along the reference plane, the
      // edit leaves the placement alone, which the script does not model.
      do {
        direction = CVector3d(unit(rng), unit(rng), unit(rng) + 1.1);
        reference = RandomPlane(rng);
        plane = RandomPlane(rng);
      } while (std::fabs(CUnitVector3d(direction).x * plane.a + CUnitVector3d(direction).y * plane.b +
                         CUnitVector3d(direction).z * plane.c) < 0.2 ||
               std::fabs(CUnitVector3d(direction).x * reference.a + CUnitVector3d(direction).y * reference.b +
                         CUnitVector3d(direction).z * reference.c) < 0.2);
      // The order is fixed by the script's slices: direction at 0 to 2, reference normal at 3 to
      // 5, target normal at 7 to 9 and its offset at 10. The reference offset at 6 is sent but not
      // used there.
      edit.params = {direction.x, direction.y, direction.z, reference.a, reference.b, reference.c, reference.d,
                     plane.a,     plane.b,     plane.c,     plane.d};
    }
    input << op << ' ' << Columns(edit.start);
    for (double p : edit.params) input << p << ' ';
    input << '\n';
    edits.push_back(edit);
  }
  const auto output = mirova::testing::RunPython(kEditsScript, input.str());
  // Stops here when Python gave no result, since the optional is dereferenced next.
  ASSERT_TRUE(output.has_value());
  std::istringstream expected(*output);
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.op);
    // Each edit works on an instance of its own, so no result carries over into the next case.
    CComponentInstance* instance = m.Place(definition, m.root, edit.start);
    const std::vector<double>& p = edit.params;
    switch (edit.op) {
      case 0:
        instance->SetScaleFactors(p[0], p[1], p[2]);
        break;
      case 1:
        instance->ResetScale();
        // Holds for the mirrored starts too: negating one axis of a mirrored frame makes it
        // right-handed again.
        EXPECT_FALSE(instance->GetTransform().IsMirrored());
        break;
      case 2:
        instance->MakeOrthogonal();
        break;
      default:
        EXPECT_TRUE(instance->ProjectOntoPlane(CVector3d(p[0], p[1], p[2]), CPlane3d(p[3], p[4], p[5], p[6]),
                                               CPlane3d(p[7], p[8], p[9], p[10])));
        break;
    }
    ExpectColumns(instance->GetTransform(), expected, 1e-9);
  }
}

TEST(ComponentInstanceTest, PlacementEditsThatChangeNothingOrRefuse) {
  ComponentInstanceDefinitions m;
  CComponentDefinition* definition = m.Define(u"Box");
  // Three different scale factors, so a swapped or altered axis would show in the comparisons with
  // the start.
  const CTransform start = CTransform::Translation(CVector3d(1, 2, 3)) * CTransform::Scaling(2, 3, 4);
  CComponentInstance* instance = m.Place(definition, m.root, start);
  // A direction that runs along the reference plane leaves the placement.
  EXPECT_TRUE(instance->ProjectOntoPlane(CVector3d(1, 0, 0), CPlane3d(0, 0, 1, 0), CPlane3d(1, 0, 0, -5)));
  EXPECT_TRUE(instance->GetTransform().IsEqual(start, 1e-12));
  // One that never meets the target plane refuses.
  EXPECT_FALSE(instance->ProjectOntoPlane(CVector3d(0, 0, 1), CPlane3d(0, 0, 1, 0), CPlane3d(1, 0, 0, -5)));
  EXPECT_TRUE(instance->GetTransform().IsEqual(start, 1e-12));
  // A flattened axis cannot be scaled back; nothing non-finite is stored.
  instance->SetTransform(CTransform::Scaling(0, 1, 1));
  // The x column has length zero and so no direction that a factor of 2 could stretch. The call
  // has to leave x at zero and must not divide by its length.
  instance->SetScaleFactors(2, 2, 2);
  EXPECT_TRUE(instance->GetTransform().IsValid());
  EXPECT_NEAR(instance->GetTransform().GetXScale(), 0, 1e-12);
  instance->SetUniformScale(1);
  // Moved by a transform: the new placement is transform * placement.
  instance->SetTransform(start);
  // The rotation's centre is away from the origin, so the move has a translation part as well and
  // the order of the product matters.
  const CTransform move = CTransform::Rotation(CPoint3d(1, 1, 1), CVector3d(0, 0, 1), 1.0);
  instance->Transform(move);
  EXPECT_TRUE(instance->GetTransform().IsEqual(move * start, 1e-12));
  // AxesFromNormal falls back when the preferred axis runs along z.
  CUnitVector3d x, y;
  // The last input runs along the normal here, so y comes from the second argument, (0, 1, 0), and
  // x is (1, 0, 0).
  CComponentInstance::AxesFromNormal(CUnitVector3d(0, 0, 1), CUnitVector3d(0, 1, 0), CUnitVector3d(0, 0, -1), x, y);
  EXPECT_NEAR(x.x, 1, 1e-12);
  EXPECT_NEAR(y.y, 1, 1e-12);
  // Now the last input is perpendicular to the normal and becomes y itself. With y = (1, 0, 0) and
  // z = (0, 0, 1), x = y cross z = (0, -1, 0).
  CComponentInstance::AxesFromNormal(CUnitVector3d(0, 0, 1), CUnitVector3d(0, 1, 0), CUnitVector3d(1, 0, 0), x, y);
  EXPECT_NEAR(x.y, -1, 1e-12);
  EXPECT_NEAR(y.x, 1, 1e-12);
}

// Reference for the turn toward the camera. A row holds the placement, the view transform and the
// direction; the view's origin, values 21 to 23, is skipped because only directions matter. In
// view space the placement's y axis and the direction are both flattened perpendicular to the z
// axis, and the angle between them is brought into 0 to 2 pi, then negated for a mirrored view.
// The turn is applied about the placement's own z axis and leaves the origin alone. The angle
// follows the twelve placement numbers.
const char* kFacingScript = R"(
import sys, math, numpy as np
def unit(v): return v / np.linalg.norm(v)
def rot(axis, a):
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    return np.eye(3) + math.sin(a) * k + (1 - math.cos(a)) * (k @ k)
for row in sys.stdin:
    v = [float(x) for x in row.split()]
    T = np.array(v[0:9]).reshape(3, 3).T; O = np.array(v[9:12])
    V = np.array(v[12:21]).reshape(3, 3).T; d = np.array(v[24:27])
    tz = unit(T[:, 2]); zp = unit(V @ tz); yp = V @ unit(T[:, 1])
    u = unit(yp - (yp @ zp) * zp); w = unit(d - (d @ zp) * zp)
    a = math.atan2(zp @ np.cross(u, w), u @ w) % (2 * math.pi)
    if np.linalg.det(V) < 0: a = -a
    R = rot(tz, a)
    print(' '.join(repr(float(x)) for x in [*(R @ T)[:, 0], *(R @ T)[:, 1], *(R @ T)[:, 2], *O]), a)
)";

TEST(ComponentInstanceTest, FaceCameraTurnAgreesWithNumpy) {
  ComponentInstanceDefinitions m;
  CComponentDefinition* definition = m.Define(u"Tree");
  // The setting lives on the definition, so it holds for each instance placed from it.
  definition->GetBehavior()->SetAlwaysFaceCamera(true);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  struct Turn {
    CTransform placement;
    CTransform view;
    CUnitVector3d direction;
  };
  std::vector<Turn> turns;
  std::ostringstream input;
  input.precision(17);
  for (int i = 0; i < 40; ++i) {
    // Placements rotated about z only: what face-camera components are.
    Turn turn{CTransform::Translation(CVector3d(5 * unit(rng), 5 * unit(rng), unit(rng))) *
                  CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 3 * unit(rng)),
              CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 3 * unit(rng)),
              CUnitVector3d(unit(rng), unit(rng), 0.5 * unit(rng))};
    // Every second view is mirrored, which gives 20 cases of each handedness.
    if (i % 2 == 1) turn.view = turn.view * CTransform::Scaling(-1, 1, 1);
    input << Columns(turn.placement) << Columns(turn.view) << turn.direction.x << ' ' << turn.direction.y << ' '
          << turn.direction.z << '\n';
    turns.push_back(turn);
  }
  const auto output = mirova::testing::RunPython(kFacingScript, input.str());
  ASSERT_TRUE(output.has_value());
  std::istringstream expected(*output);
  CComponentInstance* instance = m.Place(definition, m.root);
  for (const Turn& turn : turns) {
    instance->SetTransform(turn.placement);
    // Uses up the first twelve numbers of the row. The angle read below is the thirteenth and has
    // to be consumed even if it were not checked, or the next row would start one value late.
    ExpectColumns(instance->GetFacingTransform(turn.direction, turn.view), expected, 1e-9);
    double angle = 0;
    ASSERT_TRUE(expected >> angle);
    // A mirrored view turns the other way.
    EXPECT_EQ(angle < 0, turn.view.IsMirrored());
  }
}

// The turn needs a view, a definition that faces the camera, a look direction that is not along z,
// and an edit path that does not run through the same definition. Each case below takes away one
// of these and expects the stored placement.
TEST(ComponentInstanceTest, EffectiveTransformKeepsTheStoredPlacementWhenNoTurnIsWanted) {
  ComponentInstanceDefinitions m;
  CComponentDefinition* tree = m.Define(u"Tree");
  tree->GetBehavior()->SetAlwaysFaceCamera(true);
  CComponentDefinition* box = m.Define(u"Box");
  const CTransform placement = CTransform::Translation(CVector3d(3, 4, 0));
  CComponentInstance* facing = m.Place(tree, m.root, placement);
  CComponentInstance* plain = m.Place(box, m.root, placement);
  CComponentInstance* other = m.Place(tree, m.root);
  CameraView view;
  // The camera looks diagonally across the ground plane, not along the tree's own y axis, so there
  // is a real turn to find.
  view.camera = CCamera(CPoint3d(0, -10, 0), CUnitVector3d(1, 1, 0), CUnitVector3d(0, 0, 1));

  const CTransform turned = facing->GetEffectiveTransform(&view);
  EXPECT_FALSE(turned.IsEqual(placement, 1e-6));
  // The origin stays where it was.
  EXPECT_NEAR(turned.GetOrigin().x, 3, 1e-12);
  EXPECT_NEAR(turned.GetOrigin().y, 4, 1e-12);
  EXPECT_TRUE(facing->GetEffectiveTransform(nullptr).IsEqual(placement, 1e-12));
  EXPECT_TRUE(plain->GetEffectiveTransform(&view).IsEqual(placement, 1e-12));
  // Looking straight down the z axis.
  CameraView down;
  // Looking along the turning axis leaves nothing of the direction perpendicular to it, so no
  // angle is defined.
  down.camera = CCamera(CPoint3d(0, 0, 10), CUnitVector3d(0, 0, -1), CUnitVector3d(0, 1, 0));
  EXPECT_TRUE(facing->GetEffectiveTransform(&down).IsEqual(placement, 1e-12));
  // Editing inside another instance of the same definition.
  view.editPath.Push(other);
  EXPECT_TRUE(facing->GetEffectiveTransform(&view).IsEqual(placement, 1e-12));
  // Paths in the view turn with it.
  CInstancePath path;
  path.Push(facing);
  // The path is emptied first; with the other tree still on it, the turn would stay suppressed as
  // in the case before.
  view.editPath = CInstancePath();
  EXPECT_TRUE(path.GetTransformInView(&view).IsEqual(turned, 1e-12));
}

// A hidden instance still shows while it is on the path being edited, so that the user can see
// what is open.
TEST(ComponentInstanceTest, VisibilityOnTheEditPath) {
  ComponentInstanceDefinitions m;
  CComponentInstance* instance = m.Place(m.Define(u"Box"), m.root);
  instance->SetHidden(true);
  CameraView view;
  EXPECT_FALSE(instance->IsVisible(&view));
  view.editPath.Push(instance);
  EXPECT_TRUE(instance->IsVisible(&view));
  // Without a path of its own the view shows the model's.
  testentities::TestView plain;
  EXPECT_FALSE(instance->IsVisible(&plain));
  m.model.GetEditPath().Push(instance);
  EXPECT_TRUE(instance->IsVisible(&plain));
  // The model's path still holds a pointer to the instance, so it is emptied before the fixture
  // goes away.
  m.model.GetEditPath() = CInstancePath();
}

TEST(ComponentInstanceTest, PropertiesGlueAndImages) {
  ComponentInstanceDefinitions m;
  CComponentDefinition* definition = m.Define(u"Window");
  CComponentInstance* instance = m.Place(definition, m.root);
  // A clone shares the GUID of its source but is not entered among the definition's instances, and
  // it has no holder either, so the test deletes it itself.
  CComponentInstance* copy = static_cast<CComponentInstance*>(instance->Clone());
  EXPECT_EQ(copy->GetGuid(), instance->GetGuid());
  EXPECT_NE(CComponentInstance().GetGuid(), instance->GetGuid());
  EXPECT_FALSE(definition->HasInstance(copy));
  delete copy;

  // Blanks and tabs are trimmed at both ends; the space inside the name stays.
  instance->SetName(u"  Left pane \t");
  EXPECT_EQ(instance->GetName(), mirova_ustring(u"Left pane"));

  // A rigid placement that drifted comes back orthonormal.
  CTransform drifted = CTransform::Rotation(CPoint3d(), CVector3d(0, 0, 1), 0.3);
  // Writing matrix entries directly leaves the flags stale, so UpdateFlags has to run before the
  // transform is used. The drift is small enough that it still counts as rigid, and the assertion
  // secures this, because the clean-up below is expected of rigid placements.
  drifted.m[0] += 2e-4;
  drifted.m[3] -= 1e-4;
  drifted.UpdateFlags();
  ASSERT_TRUE(drifted.isRigid);
  instance->SetTransform(drifted);
  EXPECT_TRUE(instance->GetTransform().IsOrthonormal());
  EXPECT_NEAR(instance->GetTransform().GetXScale(), 1, 1e-12);

  EXPECT_TRUE(instance->IsOnlyInstance());
  EXPECT_TRUE(instance->CanExplode());
  EXPECT_TRUE(instance->CanHaveMaterial());
  // The setting on the definition alone changes both answers; the instance itself is untouched.
  definition->SetConfigurableComponent(true);
  EXPECT_FALSE(instance->CanExplode());
  EXPECT_FALSE(instance->CanHaveMaterial());

  CPlane3d plane;
  CEntity* host = nullptr;
  // Without a glue relationship the query fails, the host stays null and the plane's c is exactly
  // 1, as the zero tolerance demands.
  EXPECT_FALSE(instance->IsGlued());
  EXPECT_FALSE(instance->GetGluePlane(plane, host));
  EXPECT_EQ(host, nullptr);
  EXPECT_NEAR(plane.c, 1, 0);
  // Host and instance both end up at z = 2, so the glue plane is z - 2 = 0, which gives c = 1 and
  // d = -2.
  CFace* face = m.Square(m.root, 2);
  m.Glue(face, instance);
  instance->SetTransform(CTransform::Translation(CVector3d(0, 0, 2)));
  EXPECT_TRUE(instance->IsGlued());
  EXPECT_TRUE(instance->GetGluePlane(plane, host));
  EXPECT_EQ(host, face);
  EXPECT_NEAR(plane.c, 1, 1e-12);
  EXPECT_NEAR(plane.d, -2, 1e-12);

  // The parts of a picture: the texture's scale, truncated.
  CComponentDefinition* picture = m.Define(u"Photo", DefinitionKind::kImage);
  auto* image = static_cast<CImage*>(m.Place(picture, m.root));
  // An image whose definition has no face yet answers with null and a width of zero.
  EXPECT_EQ(image->GetImageFace(), nullptr);
  EXPECT_EQ(image->GetPixelWidth(), 0);
  CFace* canvas = m.Square(picture, 0);
  auto* material = new CMaterial;
  auto* texture = new CTexture;
  texture->SetXScale(640.7);
  texture->SetYScale(480.2);
  material->SetTexture(texture);
  canvas->SetMaterial(material);
  EXPECT_EQ(image->GetImageFace(), canvas);
  EXPECT_EQ(image->GetImageMaterial(), material);
  EXPECT_EQ(image->GetImageTexture(), texture);
  EXPECT_EQ(image->GetPixelWidth(), 640);
  EXPECT_EQ(image->GetPixelHeight(), 480);
  // A scale too large for the integer result is clamped to INT32_MAX; converting 1e300 directly
  // would be undefined behaviour.
  texture->SetXScale(1e300);
  EXPECT_EQ(image->GetPixelWidth(), INT32_MAX);
  // The face lets go of the material before it is erased, so it keeps no pointer to a dead object.
  canvas->SetMaterial(nullptr);
  material->Erase();
}

TEST(ComponentInstanceTest, ErasingInsideAnOperationAndUndoing) {
  // This test needs the undo manager, so the fixture is built with undo on and recording is
  // enabled before anything is created.
  ComponentInstanceDefinitions m(true);
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  CComponentDefinition* definition = m.Define(u"Chair");
  CComponentInstance* instance = m.Place(definition, m.root);
  // Created after the instance was placed, so the first notice it collects comes from the erase.
  ComponentNotices notices;
  undo.StartOperation(1, u"Erase");
  m.root->EraseEntity(instance);
  undo.CommitOperation();
  ASSERT_FALSE(notices.posts.empty());
  EXPECT_EQ(notices.posts.front().code, ComponentNotice::kInstanceRemoved);
  EXPECT_EQ(notices.posts.front().instance, instance);
  EXPECT_EQ(definition->GetInstanceCount(), 0);
  undo.Undo();
  EXPECT_EQ(definition->GetInstanceCount(), 1);
  // Undo brings back the same object, not a copy: the old pointer is valid again and linked to
  // both its definition and its holder.
  EXPECT_EQ(definition->GetInstance(0), instance);
  EXPECT_EQ(instance->GetDefinition(), definition);
  EXPECT_TRUE(m.root->Contains(instance));
  undo.ClearHistory();
}

// The instance part of a record after its drawing-element part: what a
// program of each class version wrote, put together by Python. The placement
// is a quarter turn about z at (4, 5, 6), scaled by k; the definition
// reference is null.
const char* kRecordScript = R"(
import struct, sys, uuid
for row in sys.stdin:
    version, flag, name, guid, k = row.split()
    version, flag, k = int(version), int(flag), float(k)
    out = struct.pack('<H', 0)
    out += struct.pack('<13d', 0, -k, 0, k, 0, 0, 0, 0, k, 4, 5, 6, 1)
    if version < 2: out += struct.pack('<i', 77)
    if version in (1, 2):
        out += struct.pack('<i', flag)
        if flag: out += struct.pack('<H', 0)
    if version > 3: out += b'\xff\xfe\xff' + struct.pack('<B', len(name)) + name.encode('utf-16-le')
    if version > 4: out += uuid.UUID(guid).bytes_le
    print(out.hex())
)";

// Returns one byte string for each input row. If Python gives no result the list is empty, so
// callers compare its size with the number of rows before indexing it. The hex form keeps zero
// bytes and line ends in the records from disturbing the text output.
std::vector<std::string> PythonTails(const std::string& input) {
  const auto output = mirova::testing::RunPython(kRecordScript, input);
  std::vector<std::string> tails;
  if (!output) return tails;
  std::istringstream lines(*output);
  std::string hex;
  while (lines >> hex) {
    std::string bytes;
    // Two hex digits make one byte: "0a" becomes 10. The bound i + 1 < size ignores a lone last
    // digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    tails.push_back(bytes);
  }
  return tails;
}

// Lower case with dashes, because it is compared with the text form that the GUID itself gives.
const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(ComponentInstanceTest, ReadsEveryClassVersion) {
  TestModel m;
  struct Case {
    int version;
    int materialFlag;
    bool name;
    bool guid;
  };
  // Version 2 appears with the material flag off and on, since the flag decides whether a
  // reference follows it in the record. Names are stored from version 4 on and GUIDs from version
  // 5.
  const Case cases[] = {{1, 0, false, false}, {2, 0, false, false}, {2, 1, false, false},
                        {4, 0, true, false},  {5, 0, true, true},   {6, 0, true, true}};
  std::ostringstream input;
  // Every row carries a name and a GUID, as the script splits it into five fields; it writes them
  // out only for versions that store them.
  for (const Case& c : cases) input << c.version << ' ' << c.materialFlag << " Door " << kGuid << " 1\n";
  const std::vector<std::string> tails = PythonTails(input.str());
  ASSERT_EQ(tails.size(), std::size(cases));
  CDrawingElement element;
  std::string head;
  {
    // The drawing-element part comes from a real element and is shared by all cases. The scope
    // closes before the loop sets up its own versions.
    ScopedGeneration generation(21000);
    head = Store([&](mirova::mfc::CArchive& archive) { element.Serialize(archive); });
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.version);
    // Only this class's version differs from case to case; the generation matches the one the head
    // was written under.
    ScopedFormatVersions versions(21000, {{"CComponentInstance", c.version}});
    auto* read = new CComponentInstance;
    // The GUID given at construction is kept aside, because it must survive a record that holds
    // none.
    const mirova::utils::Guid fresh = read->GetGuid();
    Load(head + tails[i], [&](mirova::mfc::CArchive& archive) {
      read->Serialize(archive);
      uint8_t extra = 0;
      // One more byte has to fail to read, which shows that the record was consumed to its end. A
      // field skipped for some version would leave bytes behind.
      EXPECT_NE(mirova::testing::ThrownCause<mirova::mfc::CArchiveException>([&] { archive >> extra; }), -1);
    });
    EXPECT_EQ(read->GetDefinition(), nullptr);
    // With k = 1 the quarter turn takes the x axis to (0, 1, 0), and the origin is (4, 5, 6).
    EXPECT_NEAR(read->GetTransform().GetXAxis().y, 1, 1e-15);
    EXPECT_NEAR(read->GetTransform().GetOrigin().z, 6, 1e-15);
    EXPECT_EQ(read->GetName(), mirova_ustring(c.name ? u"Door" : u""));
    EXPECT_EQ(read->GetGuid().ToUtf8String() == kGuid, c.guid) << read->GetGuid().ToUtf8String();
    if (!c.guid) {
      EXPECT_EQ(read->GetGuid(), fresh);
    }
    // Read without a definition: the check says so.
    ValidityLog::Clear();
    EXPECT_EQ(read->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kFatal);
    EXPECT_NE(ValidityLog::GetText().ToUtf8().find("The definition for"), std::string::npos);
    ValidityLog::Clear();
    read->Erase();
  }
}

TEST(ComponentInstanceTest, StoredFormByGeneration) {
  TestModel m;
  auto* instance = new CComponentInstance;
  instance->SetName(u"Door");
  // Column-major form of the placement the script writes for k = 2: x is (0, 2, 0), y is (-2, 0,
  // 0), z is (0, 0, 2).
  const double placement[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 4, 5, 6, 1};
  instance->SetTransform(CTransform(placement));
  std::ostringstream input;
  // Generations 3000 and 4000 write class version 3, 5000 to 13000 version
  // 4, 14000 on versions 5 and 6: the stored fields are the same.
  const std::string guid = instance->GetGuid().ToUtf8String();
  // The script gets the instance's own GUID, since the constructor picks a new one on each run and
  // a fixed text could not match.
  for (int version : {3, 4, 5}) input << version << " 0 Door " << guid << " 2\n";
  const std::vector<std::string> tails = PythonTails(input.str());
  ASSERT_EQ(tails.size(), 3u);
  CDrawingElement element;
  const int generations[] = {3000, 5000, 14000};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(generations[i]);
    ScopedGeneration generation(generations[i]);
    // The head is stored anew for each generation, under the same scope as the instance. It can
    // stand for the instance's own first part because name and placement belong to the part after
    // it.
    const std::string head = Store([&](mirova::mfc::CArchive& archive) { element.Serialize(archive); });
    const std::string bytes = Store([&](mirova::mfc::CArchive& archive) { instance->Serialize(archive); });
    EXPECT_EQ(bytes, head + tails[i]);
  }
  instance->Erase();
}

TEST(ComponentInstanceTest, ValidityCheck) {
  // Each value names the one defect that is built into an otherwise sound model.
  enum Setup { kNoDefinition, kNoParent, kUnlisted, kOutsideList, kNonFinite, kOffGlue, kParallelAxis, kRedundant };
  struct Case {
    const char* what;
    Setup setup;
    int report;  // the answer in mode 0
    const char* message;
  };
  const Case cases[] = {
      {"no definition", kNoDefinition, ValidityResult::kFatal, "The definition for"},
      {"no parent", kNoParent, ValidityResult::kUnusable, "Parent for"},
      {"unlisted instance", kUnlisted, ValidityResult::kFixable, "was not found in"},
      {"definition outside the list", kOutsideList, ValidityResult::kFixable, "is not in the definition list"},
      {"non-finite placement", kNonFinite, ValidityResult::kUnusable, "The transformation for"},
      {"off the glue plane", kOffGlue, ValidityResult::kFixable, "not on or parallel to glue plane"},
      {"y axis along the face normal", kParallelAxis, ValidityResult::kFixable, "not on or parallel to glue plane"},
      {"redundant relationship", kRedundant, ValidityResult::kFixable, "Detected redundant"},
  };
  for (const Case& c : cases) {
    // Both modes run on a model built afresh, because a repair changes what a later check would
    // find.
    for (int mode : {ValidityMode::kReport, ValidityMode::kRepair}) {
      SCOPED_TRACE(std::string(c.what) + (mode == ValidityMode::kRepair ? " repaired" : " reported"));
      ComponentInstanceDefinitions m;
      CComponentDefinition* definition = m.Define(u"Box");
      // Stays out of the way except in the case where it takes over the name of the removed
      // definition.
      CComponentDefinition* taken = m.Define(u"Loose");
      CComponentInstance* instance = m.Place(definition, m.root);
      CFace* face = nullptr;
      CRelationship* redundant = nullptr;
      switch (c.setup) {
        case kNoDefinition:
          // Cuts the link from the instance to its definition, unlike ForgetInstance below, after
          // which the instance still knows its definition but is no longer listed there.
          definition->RemoveInstance(instance);
          break;
        case kNoParent:
          m.root->RemoveEntity(instance);
          break;
        case kUnlisted:
          definition->ForgetInstance(instance);
          break;
        case kOutsideList:
          // Out of the list, and its name is taken meanwhile.
          m.List().Remove(definition);
          taken->SetName(u"Box");
          break;
        case kNonFinite: {
          CTransform broken;
          // The origin is written directly, which does not update the flags, so the identity flag
          // is cleared by hand to keep the NaN from being passed over.
          broken.origin.x = std::nan("");
          broken.isIdentity = false;
          instance->SetTransform(broken);
          break;
        }
        case kOffGlue:
        case kParallelAxis:
          face = m.Square(m.root, 2);
          m.Glue(face, instance);
          // Tilted and lifted; or standing up with its y axis along z.
          instance->SetTransform(c.setup == kOffGlue
                                     ? CTransform::Translation(CVector3d(0, 0, 3)) *
                                           CTransform::Rotation(CPoint3d(), CVector3d(1, 0, 0), 0.2)
                                     : CTransform(CVector3d(1, 0, 0), CVector3d(0, 0, 1), CVector3d(0, -1, 0),
                                                  CPoint3d(0.5, 0.5, 7)));
          break;
        case kRedundant:
          // This host lies at z = 0, where the untouched instance already is, so the placement
          // raises no complaint of its own. The second host at z = 5 makes the relationship
          // redundant.
          face = m.Square(m.root, 0);
          m.Glue(face, instance);
          redundant = new CRelationship(m.Square(m.root, 5), instance);
          m.root->GetRelationshipMap()->AddRelationship(redundant);
          break;
      }
      ValidityLog::Clear();
      const int result = instance->CheckValidity(mode, nullptr);
      // The message is expected in both modes: a repair is logged as well.
      EXPECT_NE(ValidityLog::GetText().ToUtf8().find(c.message), std::string::npos) << ValidityLog::GetText().ToUtf8();
      ValidityLog::Clear();
      if (mode == ValidityMode::kReport) {
        EXPECT_EQ(result, c.report);
      } else {
        // A non-finite placement is the one defect that may remain after a repair.
        EXPECT_TRUE(instance->GetTransform().IsValid() || c.setup == kNonFinite);
        switch (c.setup) {
          case kUnlisted:
            EXPECT_TRUE(definition->HasInstance(instance));
            EXPECT_EQ(result, ValidityResult::kValid);
            break;
          case kOutsideList:
            EXPECT_TRUE(m.List().Contains(definition));
            // The name was taken while the definition was out of the list, so putting it back
            // gives it a number: Box becomes Box#1.
            EXPECT_EQ(definition->GetName(), mirova_ustring(u"Box#1"));
            break;
          case kOffGlue:
          case kParallelAxis: {
            const CTransform& t = instance->GetTransform();
            EXPECT_EQ(result, ValidityResult::kValid);
            // The repair drops the origin onto the face's plane, from z = 3 or 7 to z = 2, and
            // stands the z axis along the normal in either sense.
            EXPECT_NEAR(t.GetOrigin().z, 2, 1e-12);
            EXPECT_TRUE(t.GetZAxis().IsParallelTo(CUnitVector3d(0, 0, 1)));
            EXPECT_TRUE(t.IsOrthonormal());
            // Checked again, nothing is left.
            EXPECT_EQ(instance->CheckValidity(ValidityMode::kReport, nullptr), ValidityResult::kValid);
            break;
          }
          case kRedundant: {
            std::vector<CRelationship*> left;
            EXPECT_EQ(instance->CollectRelationshipsTo(left), 1);
            EXPECT_EQ(result, ValidityResult::kValid);
            break;
          }
          default:
            // What is left here is a missing definition, a missing parent and a non-finite
            // placement. Repair mode cannot mend these and answers the same as report mode.
            EXPECT_EQ(result, c.report);
            break;
        }
      }
      ValidityLog::Clear();
      // Links the instance to its holder again, so that it is torn down together with the model.
      if (c.setup == kNoParent) m.root->AddEntity(instance);
      // The list owns its definitions: one left outside it goes with it.
      if (!m.List().Contains(definition)) m.List().Add(definition);
      if (c.setup == kNoDefinition || c.setup == kNoParent) instance->SetTransform(CTransform());
    }
  }
}

}  // namespace
