/*
 * Exercises the section plane entity itself: its equation and names, copying, storage, bounds,
 * visibility, activation, cached cut, validity checks and removal under undo. Most tests add
 * planes to a component of a small model, because activation, bounds and the cut depend on the
 * parent. Changing the equation or the active plane discards the cached cut, and the next request
 * builds a new one. Change counters and notification observers confirm that real changes are
 * announced and repeated values are not. Stored bytes are compared with records written
 * independently by Python.
 */
#include "model/styles/section_plane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/geometry/line3d.h"
#include "common/geometry/transform.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/tests/version_scopes.h"
#include "common/utils/notification_center.h"
#include "model/components/component_definition.h"
#include "model/components/component_instance.h"
#include "model/components/definition_list.h"
#include "model/core/tests/ChangeCounter.h"
#include "model/core/tests/TestModel.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/scenes/rendering_options.h"
#include "model/topology/edge.h"
#include "model/topology/section_plane_slice.h"
#include "model/topology/vertex.h"
#include "testsupport/TestSupport.h"

namespace {

using mirova::geometry::CBoundingBox3d;
using mirova::geometry::CLine3d;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::serialization::testing::Load;
using mirova::serialization::testing::ScopedFormatVersions;
using mirova::serialization::testing::ScopedGeneration;
using mirova::serialization::testing::Store;
using mirova::utils::mirova_ustring;
using testentities::ChangeCounter;
using testentities::TestModel;
using testentities::TestView;

// Counts one notification by name, keeping the last payload.
class Notices : public mirova::IObserver {
 public:
  // Registration uses this object's address, so the observer has to stay where it was built.
  // Deleting the copy operations below prevents a copy that was never registered.
  explicit Notices(const char* name) { CNotificationCenter::GetInstance().AddObserver(name, this); }
  // Without this the notification center would keep a pointer to a destroyed observer and call it
  // on the next post.
  ~Notices() override { CNotificationCenter::GetInstance().RemoveObserver(this); }
  Notices(const Notices&) = delete;
  Notices& operator=(const Notices&) = delete;
  void OnNotification(const char*, void* data) override {
    ++count;
    // The payload is borrowed from the sender and overwritten by the next notice. Tests compare
    // its address and do not read through it.
    payload = data;
  }
  int count = 0;
  void* payload = nullptr;
};

// The equation is set before the plane joins the component, so the plane is complete when it is
// added. The tests hand the object over to the component and do not delete it themselves.
CSectionPlane* AddPlane(CComponent* component, const CPlane3d& equation = CPlane3d()) {
  auto* plane = new CSectionPlane;
  plane->SetPlane(equation);
  component->AddEntity(plane);
  return plane;
}

TEST(SectionPlaneTest, NewPlanesAndTheirCopies) {
  CSectionPlane plane;
  EXPECT_EQ(plane.GetType(), 31);
  EXPECT_EQ(plane.GetPlane().c, 1.0);
  EXPECT_EQ(plane.GetPlane().d, 0.0);
  EXPECT_FALSE(plane.HasDefaultNamesPending());
  EXPECT_FALSE(plane.CanHaveMaterial());
  // Empty bounds are stored with xmin greater than xmax. A new plane has to start like that, since
  // no component has been measured yet.
  EXPECT_FALSE(plane.GetBoundsRectangle().xmin <= plane.GetBoundsRectangle().xmax);
  EXPECT_EQ(plane.GetPickDepth(), 0.0);
  EXPECT_STREQ(CSectionPlane::GetThisClass()->m_lpszClassName, "CSectionPlane");
  // The top bit of an MFC schema number is the versionable flag, so it is masked off and the
  // version itself is compared.
  EXPECT_EQ(CSectionPlane::GetThisClass()->m_wSchema & 0x7FFFFFFFu, 3u);

  TestModel m;
  CSectionPlane* source = AddPlane(m.root, CPlane3d(1, 0, 0, -2));
  source->SetName(u"Front");
  source->SetSymbol(u"F");
  // From here to the clone, the source collects state that belongs to this one object: pending
  // names, measured bounds, a cut and a reset pick depth. The copy must start without it while
  // keeping the equation and the names.
  source->SetDefaultNamesPending(true);
  source->UpdateBoundsRectangle();
  source->EnsureSlice();
  source->ResetPickDepth();
  std::unique_ptr<CSectionPlane> copy(static_cast<CSectionPlane*>(source->Clone()));
  EXPECT_EQ(copy->GetPlane().d, -2.0);
  EXPECT_EQ(copy->GetName(), mirova_ustring(u"Front"));
  EXPECT_EQ(copy->GetSymbol(), mirova_ustring(u"F"));
  EXPECT_FALSE(copy->HasSlice());
  EXPECT_FALSE(copy->HasDefaultNamesPending());
  EXPECT_EQ(copy->GetPickDepth(), 0.0);
  EXPECT_FALSE(copy->GetBoundsRectangle().xmin <= copy->GetBoundsRectangle().xmax);

  // A swap exchanges plane and names; the swapped plane's cut goes.
  CSectionPlane other;
  other.SetPlane(CPlane3d(0, 1, 0, 4));
  other.SetName(u"Back");
  // Swap works in both directions, so each side is checked for the other's values. The source
  // receives an empty symbol because other was never given one, and the cut made for its old
  // equation has to go.
  source->Swap(&other);
  EXPECT_EQ(source->GetPlane().b, 1.0);
  EXPECT_EQ(source->GetName(), mirova_ustring(u"Back"));
  EXPECT_TRUE(source->GetSymbol().empty());
  EXPECT_EQ(other.GetName(), mirova_ustring(u"Front"));
  EXPECT_EQ(other.GetPlane().a, 1.0);
  EXPECT_FALSE(source->HasSlice());
}

TEST(SectionPlaneTest, NamesAndSymbols) {
  TestModel m;
  CSectionPlane* plane = AddPlane(m.root);
  // The limit of three characters affects the return value and the display, not the storage. ABCD
  // is reported as not accepted, yet GetSymbol returns all four characters while GetDisplaySymbol
  // shows ABC.
  const struct {
    const char16_t* symbol;
    bool accepted;
    const char16_t* shown;
  } symbols[] = {{u"A", true, u"A"}, {u"ABC", true, u"ABC"}, {u"ABCD", false, u"ABC"}, {u"", true, u""}};
  for (const auto& c : symbols) {
    EXPECT_EQ(plane->SetSymbol(c.symbol), c.accepted);
    EXPECT_EQ(plane->GetSymbol(), mirova_ustring(c.symbol));
    EXPECT_EQ(plane->GetDisplaySymbol(), mirova_ustring(c.shown));
    EXPECT_EQ(CSectionPlane::IsValidSymbol(c.symbol), c.accepted);
  }
  {
    ChangeCounter changes;
    plane->SetName(u"North");
    plane->SetName(u"North");
    plane->SetSymbol(u"N");
    plane->SetSymbol(u"N");
    // Four calls produce two changes, one for the name and one for the symbol, because setting an
    // equal value announces nothing.
    EXPECT_EQ(changes.count, 2);
  }
  mirova_ustring name, symbol;
  CSectionPlane::MakeDefaultNames(12, name, symbol);
  EXPECT_EQ(name, mirova_ustring(u"Section 12"));
  EXPECT_EQ(symbol, mirova_ustring(u"12"));

  // Only a plane waiting for its names takes them, once.
  EXPECT_EQ(plane->AssignDefaultNames(3), 3);
  EXPECT_EQ(plane->GetName(), mirova_ustring(u"North"));
  plane->SetDefaultNamesPending(true);
  // The return value is the next number to hand out. A plane that takes the name returns 4 after
  // 3, while one that is not waiting returns its argument unchanged, so a caller can pass the
  // number along a list of planes.
  EXPECT_EQ(plane->AssignDefaultNames(3), 4);
  EXPECT_EQ(plane->GetName(), mirova_ustring(u"Section 3"));
  EXPECT_EQ(plane->GetSymbol(), mirova_ustring(u"3"));
  EXPECT_FALSE(plane->HasDefaultNamesPending());
  EXPECT_EQ(plane->AssignDefaultNames(4), 4);
}

// The records Python's struct writes for a plane x = 2 (persistent id
// 0x1234, casting and receiving shadows, no material, no tag) named "Front"
// and "F": generation 17000, then 18000.
std::vector<std::string> SectionPlanePythonRecords() {
  // The element part takes 2 + 3 + 2 + 6 + 2 = 15 bytes and the equation four doubles, 32 bytes,
  // which makes 47. The second record adds 14 bytes for Front and 6 for F: a three-byte marker, a
  // length byte and two bytes per character.
  return mirova::testing::HexLines(mirova::testing::RunPython(R"(
import struct
def text(s):
    return b'\xff\xfe\xff' + struct.pack('<B', len(s)) + s.encode('utf-16-le')
null = struct.pack('<H', 0)
element = null + struct.pack('<BBB', 0b11, 0x34, 0x12) + null + struct.pack('<BBBBBB', 0, 1, 1, 0, 0, 0) + null
plane = struct.pack('<dddd', 1.0, 0.0, 0.0, -2.0)
for record in [element + plane, element + plane + text('Front') + text('F')]:
    print(record.hex())
)"));
}

std::unique_ptr<CSectionPlane> ReadPlane(const std::string& bytes, int32_t generation) {
  // The version scope has to be open while the archive is read, since it tells Serialize which
  // form to expect. It closes when the function returns.
  ScopedFormatVersions versions(generation);
  std::unique_ptr<CSectionPlane> plane(new CSectionPlane);
  Load(bytes, [&](CArchive& archive) { plane->Serialize(archive); });
  return plane;
}

TEST(SectionPlaneTest, StoredFormsOfBothGenerationsAndDefaultNaming) {
  const std::vector<std::string> expected = SectionPlanePythonRecords();
  ASSERT_EQ(expected.size(), 2u);
  TestModel m;
  CSectionPlane* plane = AddPlane(m.root, CPlane3d(1, 0, 0, -2));
  plane->SetName(u"Front");
  plane->SetSymbol(u"F");
  // The Python records carry this identifier, so the plane needs the same one for the bytes to
  // match.
  plane->SetPersistentId(0x1234);
  const int32_t generations[] = {17000, 18000};
  for (size_t i = 0; i < 2; ++i) {
    ScopedGeneration generation(generations[i]);
    // The same plane is written under both generations. The older form simply ends after the
    // equation, so the names are lost on the way.
    EXPECT_EQ(Store([&](CArchive& archive) { plane->Serialize(archive); }), expected[i]) << generations[i];
  }

  // 18000 keeps the names.
  const auto named = ReadPlane(expected[1], 18000);
  EXPECT_EQ(named->GetName(), mirova_ustring(u"Front"));
  EXPECT_EQ(named->GetSymbol(), mirova_ustring(u"F"));
  EXPECT_FALSE(named->HasDefaultNamesPending());
  EXPECT_EQ(named->GetPlane().a, 1.0);
  EXPECT_EQ(named->GetPlane().d, -2.0);

  // 17000 has none: the model numbers such planes in entity order.
  CComponent* holder = m.root;
  std::vector<CSectionPlane*> read;
  for (int k = 0; k < 2; ++k) {
    // Ownership passes from the unique pointer to the component that receives the plane just
    // below.
    CSectionPlane* unnamed = ReadPlane(expected[0], 17000).release();
    EXPECT_TRUE(unnamed->GetName().empty());
    EXPECT_TRUE(unnamed->GetSymbol().empty());
    EXPECT_TRUE(unnamed->HasDefaultNamesPending());
    holder->AddEntity(unnamed);
    read.push_back(unnamed);
  }
  // Numbering starts at 1 and the two waiting planes take 1 and 2, so the next free number is 3.
  // The plane named Front comes first in the component but is not waiting, so it keeps its name
  // and uses up no number.
  EXPECT_EQ(m.model.NumberSectionPlanes(m.root, 1), 3);
  EXPECT_EQ(read[0]->GetName(), mirova_ustring(u"Section 1"));
  EXPECT_EQ(read[1]->GetName(), mirova_ustring(u"Section 2"));
  EXPECT_EQ(read[1]->GetSymbol(), mirova_ustring(u"2"));
  EXPECT_EQ(plane->GetName(), mirova_ustring(u"Front"));
}

TEST(SectionPlaneTest, AMaterialInTheRecordIsDropped) {
  TestModel m;
  CSectionPlane source;
  source.SetPlane(CPlane3d(0, 0, 1, -1));
  source.SetPersistentId(0x1234);
  std::string bytes;
  {
    ScopedGeneration generation(18000);
    bytes = Store([&](CArchive& archive) { source.Serialize(archive); });
  }
  // The element part of an older version: a colour (which becomes the
  // model's colour material), the hidden flag and the tag, in place of the
  // material reference, six flags and the tag.
  const size_t base = 5, element = base + 2 + 6 + 2;
  // The first 5 bytes stay as they are, bytes 5 to 14 are replaced by four colour bytes and three
  // zero bytes, and everything from byte 15 on, the equation and the names, is copied over.
  const std::string colour = bytes.substr(0, base) + std::string("\x10\x20\x30\xff", 4) + std::string(3, '\0') +
                             bytes.substr(element);
  // The override applies to the CDrawingElement part alone. The plane's own part is still read in
  // the form of generation 18000, which matches the bytes copied from the new record.
  ScopedFormatVersions versions(18000, {{"CDrawingElement", 4}});
  std::unique_ptr<CSectionPlane> read(new CSectionPlane);
  Load(colour, [&](CArchive& archive) { read->Serialize(archive); });
  // The colour would have become a material on other elements, but a section plane cannot have
  // one. The equation check that follows shows the reader stayed in step with the bytes.
  EXPECT_EQ(read->GetMaterial(), nullptr);
  EXPECT_EQ(read->GetPlane().d, -1.0);
}

TEST(SectionPlaneTest, TransformsAndPlaneChanges) {
  TestModel m;
  CSectionPlane* plane = AddPlane(m.root, CPlane3d(0, 0, 1, 0));
  plane->EnsureSlice();
  {
    ChangeCounter changes;
    // An identity transform leaves the equation as it was, so there is no notice and the cut
    // survives.
    plane->Transform(CTransform());
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(plane->HasSlice());
    // The shift of 0.0005 is below the tolerance, so the plane counts as the same one and its cut
    // is still good.
    plane->SetPlane(CPlane3d(0, 0, 1, 0.0005));
    EXPECT_EQ(changes.count, 0);
    EXPECT_TRUE(plane->HasSlice());
    // The reversed plane is a change.
    plane->SetPlane(CPlane3d(0, 0, -1, 0));
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(plane->HasSlice());
  }
  // The orientation is restored and the cut rebuilt, so the next block starts from a known plane
  // and has a cut to lose.
  plane->SetPlane(CPlane3d(0, 0, 1, 0));
  plane->EnsureSlice();
  {
    ChangeCounter changes;
    plane->Transform(CTransform::Translation(CVector3d(0, 0, 3)));
    EXPECT_EQ(changes.count, 1);
    EXPECT_FALSE(plane->HasSlice());
    // Moving the plane z = 0 up by 3 gives z - 3 = 0, so d becomes -3.
    EXPECT_NEAR(plane->GetPlane().d, -3.0, 1e-12);
  }
  // "Section Transition" follows every SetPlaneAndNotify with post, changed
  // or not.
  Notices transitions(kSectionTransitionNotification);
  plane->SetPlaneAndNotify(plane->GetPlane(), true);
  plane->SetPlaneAndNotify(CPlane3d(0, 0, 1, -4), false);
  plane->SetPlaneAndNotify(CPlane3d(0, 0, 1, -5), true);
  // Three calls were made and two asked for the post. The first of those passed the current
  // equation, so the notice does not depend on a change.
  EXPECT_EQ(transitions.count, 2);
  EXPECT_EQ(transitions.payload, plane);
  EXPECT_EQ(plane->GetPlane().d, -5.0);

  const CPlane3d offset = plane->GetOffsetPlane();
  // The offset takes 0.001 from d, which moves the plane forward along its normal: from z = 5 to z
  // = 5.001.
  EXPECT_NEAR(offset.d, -5.001, 1e-12);
  EXPECT_NEAR(OffsetPlaneByTolerance(CPlane3d(1, 0, 0, 0)).d, -0.001, 1e-15);
}

TEST(SectionPlaneTest, DepthsAndBounds) {
  CSectionPlane plane;
  plane.SetPlane(CPlane3d(0, 0, 1, -2));  // z = 2
  plane.ResetPickDepth();
  const CLine3d down(CPoint3d(1, 1, 10), CUnitVector3d(0, 0, -1));
  double nearest = 0, farthest = 0;
  ASSERT_TRUE(plane.GetDepthRange(down, nearest, farthest));
  // The ray starts at z = 10 and meets the plane at z = 2, 8 units on. A plane is crossed at one
  // point, so the nearest and farthest depths agree.
  EXPECT_NEAR(nearest, 8.0, 1e-12);
  EXPECT_EQ(nearest, farthest);
  // This ray runs parallel to the plane and meets it nowhere. No pick depth has been recorded
  // since the reset either, so there is nothing to report.
  EXPECT_FALSE(plane.GetDepthRange(CLine3d(CPoint3d(0, 0, 5), CUnitVector3d(1, 0, 0)), nearest, farthest));
  plane.UpdatePickDepth(6.5);
  // The smaller depth wins, so 7.0 does not replace 6.5. The same parallel ray now succeeds
  // because the recorded pick depth stands in for a crossing.
  plane.UpdatePickDepth(7.0);
  ASSERT_TRUE(plane.GetDepthRange(CLine3d(CPoint3d(0, 0, 5), CUnitVector3d(1, 0, 0)), nearest, farthest));
  EXPECT_EQ(nearest, 6.5);

  CBoundingBox3d box(0, 2, 0, 2, 0, 0);
  plane.ExtendBounds(box);
  EXPECT_EQ(box.zmax, 2.0);
  EXPECT_EQ(box.xmax, 2.0);
  CBoundingBox3d empty;
  // An empty box shows exactly what is added: the origin's projection onto the plane, (0, 0, 2),
  // which the translation moves to (0, 0, 3). It is a single point, so minimum and maximum x are
  // both 0.
  plane.ExtendBounds(CTransform::Translation(CVector3d(0, 0, 1)), empty);
  EXPECT_EQ(empty.GetMin().z, 3.0);
  EXPECT_EQ(empty.GetMin().x, 0.0);
  EXPECT_EQ(empty.GetMax().x, 0.0);
}

TEST(SectionPlaneTest, TheBoundsRectangleOfACubeCutObliquely) {
  TestModel m;
  // An edge along the cube's diagonal is enough, since its two ends span the same box as the whole
  // cube.
  m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 1, 1))));
  CPlane3d oblique;
  oblique.Set(1, 1, 1, -1.5);  // through the cube's centre
  CSectionPlane* plane = AddPlane(m.root, oblique);
  plane->UpdateBoundsRectangle();
  // The plane's frame is centred on the cube; its x axis is z x n, along
  // (-1, 1, 0). The corners project onto a regular hexagon of circumradius
  // sqrt(2/3), whose extent is sqrt(1/2) along x and sqrt(2/3) along y.
  const auto& r = plane->GetBoundsRectangle();
  EXPECT_NEAR(r.xmin, -std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(r.xmax, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(r.ymin, -std::sqrt(2.0 / 3.0), 1e-9);
  EXPECT_NEAR(r.ymax, std::sqrt(2.0 / 3.0), 1e-9);

  // A component with nothing to bound gives the origin's projection.
  auto* alone = new CComponentDefinition;
  m.root->GetDefinitionList()->Add(alone);
  CSectionPlane* lone = AddPlane(alone, CPlane3d(0, 0, 1, -2));
  lone->UpdateBoundsRectangle();
  // With nothing to measure, the rectangle shrinks to a point. That is still different from the
  // empty bounds of a new plane, where the minimum exceeds the maximum.
  EXPECT_EQ(lone->GetBoundsRectangle().xmin, lone->GetBoundsRectangle().xmax);
  EXPECT_EQ(lone->GetBoundsRectangle().ymin, lone->GetBoundsRectangle().ymax);
}

TEST(SectionPlaneTest, Visibility) {
  TestModel m;
  CSectionPlane* plane = AddPlane(m.root);
  CSectionPlane* other = AddPlane(m.root);
  TestView view;
  // Mode 1 shows the plane, mode 2 lets the active plane cut, and mode 3 does both. Selection
  // shows a plane even in mode 0, but it does not make the plane cut.
  const struct {
    int32_t mode;
    bool selected;
    bool active;
    bool visible;
    bool cut;
  } cases[] = {
      {0, false, true, false, false}, {1, false, false, true, false}, {2, false, true, false, true},
      {2, false, false, false, false}, {0, true, false, true, false},  {3, false, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mode << c.selected << c.active);
    view.options.SetSectionDisplayMode(c.mode);
    plane->SetSelectedBit(c.selected);
    // Rows without the active flag activate the other plane. The component then still has an
    // active plane, just not the one being tested.
    m.root->SetActiveSectionPlane(c.active ? plane : other);
    EXPECT_EQ(plane->IsActive(), c.active);
    // With options passed in, the component returns its active plane only where the display mode
    // lets it cut. In mode 1 or 0 this comparison is false.
    EXPECT_EQ(m.root->GetActiveSectionPlane(&view.options) == plane, c.cut);
    bool visible = false, cut = false;
    EXPECT_EQ(plane->GetVisibility(&view, visible, cut), c.visible || c.cut);
    EXPECT_EQ(visible, c.visible);
    EXPECT_EQ(cut, c.cut);
  }
  view.options.SetSectionDisplayMode(1);
  // Selection alone makes a plane visible, so it is cleared first. The hidden flag is then the one
  // reason left for the answer in mode 1.
  plane->SetSelectedBit(false);
  plane->SetHidden(true);
  EXPECT_FALSE(plane->IsVisible(&view));
}

TEST(SectionPlaneTest, ActivationGoesThroughTheComponent) {
  TestModel m;
  CSectionPlane* first = AddPlane(m.root);
  CSectionPlane* second = AddPlane(m.root);
  Notices activated(kSectionPlaneActivatedNotification);
  first->ToggleActive();
  EXPECT_TRUE(first->IsActive());
  // The notice carries the component whose active plane changed, not the plane.
  EXPECT_EQ(activated.payload, m.root);
  second->Activate();
  // A component has at most one active plane, so activating the second switches off the first
  // without a separate call.
  EXPECT_FALSE(first->IsActive());
  EXPECT_EQ(m.model.GetActiveSectionPlane(), second);
  const int posted = activated.count;
  second->Activate();  // already active: nothing
  first->Deactivate();  // not active: nothing
  EXPECT_EQ(activated.count, posted);
  second->ToggleActive();
  EXPECT_EQ(m.root->GetActiveSectionPlane(), nullptr);
  CSectionPlane loose;
  // Activity is recorded in the parent component. A plane without a parent has nowhere to record
  // it, so the call has no effect.
  loose.Activate();
  EXPECT_FALSE(loose.IsActive());
}

// Counts the slices made and computed.
struct CountingSlice : CSectionPlaneSlice {
  explicit CountingSlice(CComponent* component) : CSectionPlaneSlice(component) { ++made; }
  void Build(CSectionPlane* plane) override {
    ++computed;
    // The base class still computes the cut, so the slices behave normally and the counters are
    // the only addition.
    CSectionPlaneSlice::Build(plane);
  }
  static CSectionPlaneSlice* Make(CComponent* component) { return new CountingSlice(component); }
  static inline int made = 0;
  static inline int computed = 0;
};

class SliceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are static and outlive a test, so they return to zero before the counting
    // factory is installed.
    CountingSlice::made = CountingSlice::computed = 0;
    previous_ = CSectionPlaneSlice::SetFactory(&CountingSlice::Make);
  }
  void TearDown() override { CSectionPlaneSlice::SetFactory(previous_); }

 private:
  CSectionPlaneSlice::Factory previous_ = nullptr;
};

TEST_F(SliceTest, TheCutIsMadeOnceAndAgainOnlyWhenStale) {
  TestModel m;
  CRenderingOptions& options = *m.model.GetRenderingOptions();
  // Filling is switched off first, so the first slice is built unfilled and can become stale later
  // in the test.
  options.SetSectionCutFilled(false);
  CSectionPlane* plane = AddPlane(m.root);
  // Passing false allows a cached cut to be reused, while true forces a new one, as the rise of
  // the counter from 1 to 2 shows below.
  CSectionPlaneSlice* slice = plane->GetSlice(false);
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(slice->GetComponent(), m.root);
  EXPECT_FALSE(slice->WasFilled());
  EXPECT_EQ(plane->GetSlice(false), slice);
  EXPECT_EQ(CountingSlice::made, 1);
  EXPECT_EQ(CountingSlice::computed, 1);

  plane->GetSlice(true);
  EXPECT_EQ(CountingSlice::made, 2);

  // Filling turned on makes the unfilled cut stale; turned off, the filled
  // cut serves.
  options.SetSectionCutFilled(true);
  CSectionPlaneSlice* filled = plane->GetSlice(false);
  EXPECT_EQ(CountingSlice::made, 3);
  EXPECT_TRUE(filled->WasFilled());
  options.SetSectionCutFilled(false);
  // A filled cut holds what an unfilled view needs, so the same object is returned and the count
  // stays at 3.
  EXPECT_EQ(plane->GetSlice(false), filled);
  EXPECT_EQ(CountingSlice::made, 3);

  // Activation drops the cuts of both planes.
  CSectionPlane* other = AddPlane(m.root);
  other->EnsureSlice();
  plane->Activate();
  other->Activate();
  EXPECT_FALSE(plane->HasSlice());
  EXPECT_FALSE(other->HasSlice());
  other->EnsureSlice();
  other->ClearSlice();
  EXPECT_FALSE(other->HasSlice());
  // The three slices so far plus the two EnsureSlice calls on the other plane make 5. Activation,
  // ClearSlice and HasSlice do not build any.
  EXPECT_EQ(CountingSlice::made, 5);
}

TEST(SectionPlaneTest, ValidityChecks) {
  TestModel m;
  CComponent* holder = m.root;
  m.root->AddEntity(new CEdge(new CVertex(CPoint3d(0, 0, 0)), new CVertex(CPoint3d(1, 1, 1))));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The mode matters for the bounds: the same overflowing rectangle is unusable in a report but is
  // not looked at after loading. A plane whose bounds were never updated has an empty rectangle,
  // and that passes.
  const struct {
    const char* name;
    CPlane3d plane;
    bool boundsUpdated;
    bool badBounds;
    int mode;
    int result;
    const char* message;
  } cases[] = {
      {"sound", CPlane3d(0, 0, 1, 0), true, false, ValidityMode::kReport, ValidityResult::kValid, nullptr},
      {"fresh bounds are empty, which is valid", CPlane3d(0, 0, 1, 0), false, false, ValidityMode::kReport,
       ValidityResult::kValid, nullptr},
      {"plane not finite", CPlane3d(0, 0, 1, nan), false, false, ValidityMode::kReport, ValidityResult::kUnusable,
       "The plane for"},
      {"bounds not finite", CPlane3d(0.6, 0.8, 0, 0), true, true, ValidityMode::kReport, ValidityResult::kUnusable,
       "The bounds rectangle for"},
      {"bounds not checked after loading", CPlane3d(0.6, 0.8, 0, 0), true, true, ValidityMode::kAfterLoad,
       ValidityResult::kValid, nullptr},
  };
  uint64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* plane = new CSectionPlane;
    holder->AddEntity(plane);
    plane->SetPersistentId(++id);
    plane->SetPlane(c.plane);
    // Coordinates near the largest double overflow in the plane's frame.
    if (c.badBounds)
      m.root->AddEntity(new CEdge(new CVertex(CPoint3d(1.7e308, 0, 0)), new CVertex(CPoint3d(0, -1.7e308, 0))));
    // The direction (-0.8, 0.6, 0) lies in the plane with normal (0.6, 0.8, 0). Its product with
    // the box corner (1.7e308, -1.7e308, 0) is about -2.38e308, past the largest double of about
    // 1.8e308.
    if (c.boundsUpdated) plane->UpdateBoundsRectangle();
    ValidityLog::Clear();
    // Results are stored in the context by plane address. A new context for each row keeps an
    // earlier answer from being taken for this plane's.
    ValidityContext context;
    EXPECT_EQ(plane->CheckValidity(c.mode, &context), c.result);
    EXPECT_EQ(context.results.at(plane), c.result);
    if (c.message != nullptr) {
      EXPECT_NE(ValidityLog::GetText().ToUtf8().find(c.message), std::string::npos) << ValidityLog::GetText().ToUtf8();
    } else {
      EXPECT_FALSE(ValidityLog::HasText()) << ValidityLog::GetText().ToUtf8();
    }
    // A second look in the same run answers the recorded result.
    ValidityLog::Clear();
    // The equation is spoiled after the first check. Getting the old result again, with nothing
    // logged, shows that the answer comes from the context and the plane is not examined twice.
    plane->SetPlane(CPlane3d(0, 0, 1, nan));
    EXPECT_EQ(plane->CheckValidity(c.mode, &context), c.result);
    EXPECT_FALSE(ValidityLog::HasText());
    // Removing the plane leaves the next row with a new one. The edge with huge coordinates stays
    // in the root, which does no harm to the rows that come after it.
    holder->EraseEntity(plane);
  }
  // The log is shared between tests, so the text of the last row is cleared here.
  ValidityLog::Clear();
}

TEST(SectionPlaneTest, ErasingAnActivePlaneLeavesNoComponentPointingAtIt) {
  TestModel m(true);
  // Declared after the model, so recording ends before the model is destroyed. The undo steps
  // below depend on it being active.
  UndoRecordingEnabler recording;
  CUndoManager& undo = *m.model.GetUndoManager();
  auto* definition = new CComponentDefinition;
  m.root->GetDefinitionList()->Add(definition);
  auto* instance = new CComponentInstance;
  definition->AddInstance(instance);
  m.root->AddEntity(instance);
  CSectionPlane* rootPlane = AddPlane(m.root);
  CSectionPlane* inside = AddPlane(definition);
  // Each component keeps its own active plane, so the root and the definition can both have one at
  // the same time.
  rootPlane->Activate();
  inside->Activate();
  ASSERT_EQ(definition->GetActiveSectionPlane(), inside);

  // The root is being edited; the definition's plane goes all the same.
  Notices activated(kSectionPlaneActivatedNotification);
  undo.StartOperation(1, u"Erase");
  EXPECT_TRUE(inside->EraseFromComponent(definition));
  undo.CommitOperation();
  EXPECT_EQ(definition->GetActiveSectionPlane(), nullptr);
  // One erase sends one notice, and its payload is the definition, the component that lost its
  // active plane. The root's plane stays active.
  EXPECT_EQ(activated.count, 1);
  EXPECT_EQ(activated.payload, definition);
  EXPECT_EQ(m.model.GetActiveSectionPlane(), rootPlane);
  // Undo brings the plane back (a component's snapshot carries no active
  // plane, so it comes back inactive); redo erases it again.
  undo.Undo();
  // Undo returns the same object, not a copy, so the undo history has to keep the erased plane
  // alive until it is cleared.
  EXPECT_EQ(inside->GetParent(), definition);
  undo.Redo();
  EXPECT_EQ(definition->GetActiveSectionPlane(), nullptr);
  // Dropping the history deletes the erased plane; nothing may touch it.
  undo.ClearHistory();
  EXPECT_EQ(definition->GetActiveSectionPlane(), nullptr);
  CSectionPlane* later = AddPlane(definition);
  later->Activate();
  // A new plane can become active after the old one was deleted. Activation has to replace the
  // previous plane, so a leftover pointer in the definition would be touched here.
  EXPECT_EQ(definition->GetActiveSectionPlane(), later);

  // The plane of the component being edited: the model's active plane goes.
  undo.StartOperation(1, u"Erase");
  EXPECT_TRUE(rootPlane->EraseFromComponent(m.root));
  undo.CommitOperation();
  EXPECT_EQ(m.model.GetActiveSectionPlane(), nullptr);
  // Clearing the history releases the erased root plane while the model still exists, after the
  // check that the model no longer refers to it.
  undo.ClearHistory();
}

}  // namespace
