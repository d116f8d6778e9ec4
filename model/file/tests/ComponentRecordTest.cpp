/*
 * Checks the tagged record of a component in both directions: what writing puts out, and what
 * reading makes of whole, odd and broken records. Fixture topology is numbered, written and read
 * back into a fresh component, and both sides are turned into text, so that one string comparison
 * covers ids, links, flags and order. Other records are put together tag by tag with Body. Where
 * several components come from one reader, that reader carries the known and the forgotten ids
 * from record to record, so the records have to be read in the order they were written. Refusals
 * arrive as TaggedArchiveException, and the tests compare the message itself.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/geometry/plane3d.h"
#include "common/geometry/point3d.h"
#include "common/serialization/tagged_archive_exception.h"
#include "model/components/component.h"
#include "model/components/layer.h"
#include "model/components/material.h"
#include "model/core/active_model.h"
#include "model/core/drawing_element.h"
#include "model/core/ordered_set.h"
#include "model/core/vellomar_model.h"
#include "model/file/component_entity_reader.h"
#include "model/file/component_entity_writer.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/component_record_bytes.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/loop.h"
#include "model/topology/tests/CurveFixtures.h"
#include "model/topology/tests/TopologyFixtures.h"
#include "model/topology/vertex.h"
#include "testsupport/ThreadsScope.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::tagged_archive::TaggedArchiveException;
using recordbytes::Body;
using topologytest::Topology;
using ComponentRecordBytes = std::vector<uint8_t>;

// Two lowercase digits a byte, the high half first, so byte 0x0d becomes "0d" and byte n starts at
// character 2n. Comparing strings instead of byte vectors lets a failure print something that can
// be read.
std::string ComponentRecordHex(const ComponentRecordBytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Deletes a component made for a test, with what it holds.
struct ComponentEraser {
  // The component is let go through Erase instead of delete. A unique_ptr calls its deleter only
  // for a non-null pointer, so no check is needed here.
  void operator()(CComponent* component) const { component->Erase(); }
};
using Component = std::unique_ptr<CComponent, ComponentEraser>;

Component NewComponent() { return Component(new CComponent); }

// A component read from the reader's next record.
Component ReadNextComponent(QdxTaggedArchiveReader& reader) {
  // One call takes one record, so calls on the same reader must follow the order of the records.
  // If the read throws, the unique_ptr still erases the half-read component.
  Component component = NewComponent();
  component->ReadRootEntitiesTagged(reader);
  return component;
}

// Ids for every vertex, curve, edge and face of the fixture, in that order
// from `first`; the edges and faces become the component's elements.
void Number(Topology& topology, CComponent& component, uint64_t first = 1) {
  uint64_t id = first;
  // For two vertices, one edge without a curve and one face, counting from 1 gives the vertices 1
  // and 2, the edge 3 and the face 4. Tests that spell out ids rely on this order.
  for (CVertex* vertex : topology.vertices) vertex->SetPersistentId(id++);
  // Several edges may share one curve. The check for id 0 numbers it at the first edge that names
  // it and passes over it at the others; without it the curve would use up an id for each edge.
  for (CEdge* edge : topology.edges)
    if (CCurve* curve = edge->GetCurve(); curve != nullptr && curve->GetPersistentId() == 0) curve->SetPersistentId(id++);
  for (CEdge* edge : topology.edges) edge->SetPersistentId(id++);
  for (CFace* face : topology.faces) face->SetPersistentId(id++);
  // Edges are added before faces, so the first face stands in the element list right behind the
  // last edge: at index 4 for a square, at index 3 for a triangle. Tests fetch the face by that
  // index.
  for (CEdge* edge : topology.edges) component.Add(edge);
  for (CFace* face : topology.faces) {
    // Describe prints each loop's convexity, so the flags are brought up to date before a test
    // takes the text it expects.
    face->RefreshConvexFlags();
    component.Add(face);
  }
}

// The writer starts with no ids registered. A test whose elements use materials or a layer
// registers those ids on a writer of its own instead of calling this.
ComponentRecordBytes ComponentRecordWrite(CComponent& component) {
  QdxTaggedArchiveWriter writer;
  component.Write(writer);
  return writer.TakeOutput();
}

// prepare runs after the reader is made and before the record is read, which is the moment to
// register objects that the record names but does not hold, such as materials. An exception from
// the read passes through to the caller, and the component stays with its owner.
void ComponentRecordRead(CComponent& component, ComponentRecordBytes bytes, const std::function<void(QdxTaggedArchiveReader&)>& prepare = {}) {
  QdxTaggedArchiveReader reader(bytes);
  if (prepare) prepare(reader);
  component.ReadRootEntitiesTagged(reader);
}

// An end that is missing prints as 0, so a curve without its first or last edge still gives a line
// to compare. Numbers go out with the stream's default six significant digits: a difference in the
// last bits of an arc does not show here, and tests that care compare the values themselves.
std::string CurveText(const CCurve* curve) {
  std::ostringstream out;
  out << " curve " << curve->GetPersistentId() << " count " << curve->GetEdgeCount() << " polygon " << curve->IsPolygon();
  out << " ends " << (curve->GetFirstEdge() != nullptr ? curve->GetFirstEdge()->GetPersistentId() : 0) << " "
      << (curve->GetLastEdge() != nullptr ? curve->GetLastEdge()->GetPersistentId() : 0);
  if (auto* arc = dynamic_cast<const CArcCurve*>(curve)) {
    const auto& a = arc->GetArc();
    out << " arc " << a.center.x << "," << a.center.y << "," << a.center.z << " x " << a.xAxis.x << "," << a.xAxis.y
        << "," << a.xAxis.z << " plane " << a.plane.a << "," << a.plane.b << "," << a.plane.c << "," << a.plane.d
        << " r " << a.radius << " " << a.startAngle << ".." << a.endAngle;
  }
  return out.str();
}

// Both the id and the position are printed, so a link to the wrong vertex shows even where two
// vertices lie at the same point, and so does a vertex that kept its id but moved.
std::string Pos(const CVertex* vertex) {
  std::ostringstream out;
  const CPoint3d& p = vertex->GetPosition();
  out << vertex->GetPersistentId() << "(" << p.x << "," << p.y << "," << p.z << ")";
  return out.str();
}

// The component as text: each element in order with its id and saved flags;
// an edge with its ends and its ring of uses (face id and direction); a face
// with its plane and loops (kind, convexity and the uses' edges in ring
// order). Broken links show as "!".
std::string Describe(CComponent& component) {
  // The elements are copied out first and printed in list order, so two components with the same
  // elements in a different order give different texts.
  std::vector<CDrawingElement*> elements;
  component.GetEntityList().CopyToVector(elements);
  std::ostringstream out;
  for (CDrawingElement* element : elements) {
    // Only the saved bits are printed. The others do not travel in the record, and printing them
    // could make a faithful copy look different.
    out << element->GetPersistentId() << " flags " << (element->GetDisplayFlags() & DisplayFlag::kPersistent);
    if (element->GetParent() != &component) out << " !parent";
    if (auto* edge = dynamic_cast<CEdge*>(element)) {
      out << " edge " << Pos(edge->GetStartVertex()) << "->" << Pos(edge->GetEndVertex()) << " ring";
      if (!edge->GetStartVertex()->HasEdge(edge) || !edge->GetEndVertex()->HasEdge(edge)) out << " !vertex";
      if (const CCurve* curve = edge->GetCurve()) out << CurveText(curve);
      CEdgeUse* first = edge->GetFirstUse();
      CEdgeUse* use = first;
      // A whole ring ends when the walk is back at the first use, and a broken one may end at
      // null. The limit of 100 stops a ring that closes somewhere else, which would otherwise go
      // round for ever; a ring longer than that is printed only in part.
      for (int walked = 0; use != nullptr && walked < 100; ++walked) {
        out << " " << (use->GetFace() != nullptr ? use->GetFace()->GetPersistentId() : 0) << (use->IsReversed() ? "-" : "+");
        if (use->GetEdge() != edge) out << "!";
        use = use->GetPartner();
        if (use == first) break;
      }
    } else if (auto* face = dynamic_cast<CFace*>(element)) {
      const auto& plane = face->GetPlane();
      out << " face " << plane.a << " " << plane.b << " " << plane.c << " " << plane.d;
      for (int index = 0; index < face->GetLoopCount(); ++index) {
        CLoop* loop = face->GetLoopAt(index);
        out << " [" << (loop->IsOuter() ? "outer" : "hole") << (loop->IsConvex() ? " convex" : "");
        if (loop->GetFace() != face) out << " !face";
        // Besides printing the edge and direction, this checks that the use belongs to this loop
        // and that its next use points back to it, so a ring linked in one direction only is
        // marked as broken.
        loop->ForEachEdgeUse([&](CEdgeUse* use) {
          out << " " << use->GetEdge()->GetPersistentId() << (use->IsReversed() ? "-" : "+");
          if (use->GetLoop() != loop || use->GetNext()->GetPrevious() != use) out << "!";
          return true;
        });
        out << "]";
      }
    }
    out << "\n";
  }
  return out.str();
}

std::vector<uint64_t> MemberIds(CComponent& component) {
  std::vector<CDrawingElement*> elements;
  component.GetEntityList().CopyToVector(elements);
  std::vector<uint64_t> ids;
  for (CDrawingElement* element : elements) ids.push_back(element->GetPersistentId());
  return ids;
}

// Returns the text of the read side only. Callers describe the original before calling and compare
// the two.
std::string RoundTrip(CComponent& original, CComponent& read) {
  ComponentRecordRead(read, ComponentRecordWrite(original));
  return Describe(read);
}

// Each case is built, numbered and described, and then read back twice: once as usual, and once
// under a model whose change notices are off. Both reads must give the text of the original.
TEST(ComponentRecordTest, TopologySurvivesWithRingsLoopOrderAndFlags) {
  struct Case {
    const char* name;
    std::function<void(topologytest::Curves&)> build;
  };
  const Case cases[] = {
      {"two faces sharing an edge",
       [](topologytest::Curves& t) {
         CVertex *a = t.Vertex(0, 0), *b = t.Vertex(1, 0), *c = t.Vertex(1, 1), *d = t.Vertex(0, 1);
         // This square runs from b to c along the shared side, while the next one closes from c
         // back to b. The two uses of that edge therefore run in opposite directions, and both the
         // ring order and the directions have to survive.
         t.Face({a, b, c, d});
         t.Face({b, t.Vertex(2, 0), t.Vertex(2, 1), c});
       }},
      {"a face with two holes, a concave outer loop, and hidden and smooth edges",
       [](topologytest::Curves& t) {
         // The corner at (5, 5) makes the outline concave: the cross product of its two sides is
         // -50 there, against +100 at (10, 0). The holes below run clockwise, against the
         // direction of the outer loop.
         CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(10, 0), t.Vertex(10, 10), t.Vertex(5, 5), t.Vertex(0, 10)});
         t.AddLoop(face, {t.Vertex(1, 1), t.Vertex(1, 3), t.Vertex(3, 3), t.Vertex(3, 1)}, false);
         t.AddLoop(face, {t.Vertex(6, 1), t.Vertex(6, 3), t.Vertex(8, 3)}, false);
         t.edges[0]->SetHidden(true);
         t.edges[1]->SetFlagBits3And4(true, true);
         face->SetFlagBit5(true);
       }},
      {"an arc curve over three edges and a straight curve",
       [](topologytest::Curves& t) {
         t.Arc(3, 90);
         t.Straight()->SetPolygonFlag(true);
       }},
      {"a loop of one use and a loop without uses",
       [](topologytest::Curves& t) {
         CFace* face = t.Face({t.Vertex(0, 0), t.Vertex(4, 0), t.Vertex(4, 4), t.Vertex(0, 4)});
         auto* single = new CLoop;
         single->SetOuter(false);
         face->AddLoop(single);
         // The pointer is not kept: the constructor is given the edge and the loop, and the use is
         // reached through them from then on.
         new CEdgeUse(t.edges[2], true, nullptr, single);
         auto* empty = new CLoop;
         empty->SetOuter(false);
         face->AddLoop(empty);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    topologytest::Curves topology;
    c.build(topology);
    Component original = NewComponent();
    Number(topology, *original);
    const std::string expected = Describe(*original);
    // A break in the fixture itself would be printed in the expected text as well, and could then
    // match an equally broken read. The original must therefore be free of "!" before it serves as
    // the measure.
    EXPECT_EQ(expected.find('!'), std::string::npos) << expected;
    Component read = NewComponent();
    EXPECT_EQ(RoundTrip(*original, *read), expected);
    // A model's body is read with its change notices off, where the links
    // and flags are stored without them: the same topology comes back.
    CVellomarModel model(true);
    // The scope makes this model the active one, and the flag is set on that model. The assertion
    // after it makes sure that changes really go unseen, since otherwise the second read could
    // simply repeat the first.
    ActiveModelScope active(&model);
    model.entityNoticesSuppressed = true;
    ASSERT_TRUE(AreEntityChangesUnseen());
    Component quiet = NewComponent();
    EXPECT_EQ(RoundTrip(*original, *quiet), expected);
  }
}

// The edge and the face are looked up by id rather than by position, so the test depends on the
// order of uses in the ring and not on the order of the element list.
TEST(ComponentRecordTest, RingsAreRebuiltInReadingOrder) {
  topologytest::TwoFaces two;
  Component original = NewComponent();
  Number(two, *original);
  Component read = NewComponent();
  ComponentRecordRead(*read, ComponentRecordWrite(*original));
  CEdge* shared = nullptr;
  CFace* left = nullptr;
  for (size_t i = 0; i < read->GetEntityList().Count(); ++i) {
    CDrawingElement* element = read->GetEntityList().GetAt(i);
    if (element->GetPersistentId() == two.shared->GetPersistentId()) shared = static_cast<CEdge*>(element);
    if (element->GetPersistentId() == two.left->GetPersistentId()) left = static_cast<CFace*>(element);
  }
  ASSERT_NE(shared, nullptr);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(shared->GetUseCount(), 2);
  // The ring starts with the left face's use. A reader that put each new use at the front would
  // fail here even though the count of 2 is right.
  EXPECT_EQ(shared->GetFirstUse()->GetFace(), left);
  // Three edges meet at this vertex: the shared one, and two more from the outlines of the faces.
  // A vertex read twice instead of shared would have fewer.
  EXPECT_EQ(shared->GetStartVertex()->GetEdgeCount(), 3);
  EXPECT_TRUE(left->GetOuterLoop()->IsOuter());
}

TEST(ComponentRecordTest, OneUseAndEmptyLoopsComeBackClosed) {
  Topology topology;
  // A triangle gives three edges, so the face is element 3 of the list below. Its own outline is
  // loop 0, the loop of one use becomes loop 1 and the empty loop becomes loop 2.
  CFace* face = topology.Face({topology.Vertex(0, 0), topology.Vertex(4, 0), topology.Vertex(4, 4)});
  auto* single = new CLoop;
  face->AddLoop(single);
  new CEdgeUse(topology.edges[0], false, nullptr, single);
  face->AddLoop(new CLoop);
  Component original = NewComponent();
  Number(topology, *original);
  Component read = NewComponent();
  ComponentRecordRead(*read, ComponentRecordWrite(*original));
  auto* readFace = dynamic_cast<CFace*>(read->GetEntityList().GetAt(3));
  ASSERT_NE(readFace, nullptr);
  ASSERT_EQ(readFace->GetLoopCount(), 3);
  CEdgeUse* use = readFace->GetLoopAt(1)->GetFirstEdgeUse();
  ASSERT_NE(use, nullptr);
  // A ring of one is closed on itself, so both neighbours of the use are the use itself. Code that
  // walks a loop until it is back at the start depends on this and would run into null otherwise.
  EXPECT_EQ(use->GetNext(), use);
  EXPECT_EQ(use->GetPrevious(), use);
  EXPECT_FALSE(readFace->GetLoopAt(1)->IsOuter());
  EXPECT_EQ(readFace->GetLoopAt(2)->GetFirstEdgeUse(), nullptr);
}

TEST(ComponentRecordTest, MaterialsAndTagsAreTakenWithTheirUses) {
  auto* material = new CMaterial;
  auto* back = new CMaterial;
  auto* layer = new CLayer;
  material->SetPersistentId(900);
  back->SetPersistentId(901);
  layer->SetPersistentId(902);
  {
    // The inner scope ends the fixture and both components before the materials and the layer are
    // erased below, so no face is left pointing at an erased one.
    topologytest::Square square;
    square.face->SetMaterial(material);
    square.face->SetBackMaterial(back);
    square.face->SetLayer(layer);
    Component original = NewComponent();
    Number(square, *original);
    QdxTaggedArchiveWriter writer;
    // The materials and the layer lie outside the component's record and are named there by id
    // alone. The writer is told their ids beforehand, and the reader is given the objects under
    // the same ids further down.
    for (uint64_t id : {900, 901, 902}) writer.RegisterObjectID(id);
    original->Write(writer);
    // The counts are taken while the original face still holds its uses. Reading adds one more
    // face, so each material must end exactly one higher; an equal count would mean a link stored
    // without taking a use.
    const int32_t uses = material->GetUseCount();
    const int32_t backUses = back->GetUseCount();

    Component read = NewComponent();
    ComponentRecordRead(*read, writer.TakeOutput(), [&](QdxTaggedArchiveReader& reader) {
      reader.AddObjectID(900, static_cast<CEntity*>(material));
      reader.AddObjectID(901, static_cast<CEntity*>(back));
      reader.AddObjectID(902, static_cast<CEntity*>(layer));
    });
    auto* face = dynamic_cast<CFace*>(read->GetEntityList().GetAt(4));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetMaterial(), material);
    EXPECT_EQ(face->GetBackMaterial(), back);
    EXPECT_EQ(face->GetLayer(), layer);
    EXPECT_EQ(material->GetUseCount(), uses + 1);
    EXPECT_EQ(back->GetUseCount(), backUses + 1);
  }
  material->Erase();
  back->Erase();
  layer->Erase();
}

TEST(ComponentRecordTest, SavedFlagBitsAreReplacedWhole) {
  struct Case {
    const char* name;
    bool withFlags;
    uint8_t flags;
    uint32_t expected;
  };
  const Case cases[] = {
      {"0xFF sets exactly the six saved bits", true, 0xFF, DisplayFlag::kPersistent},
      {"no flags clear them", false, 0, 0},
      {"one bit", true, DisplayFlag::kHidden, DisplayFlag::kHidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The record is built by hand so that the flags byte can hold any value or be left out
    // altogether, in which case the bits must come back clear and not keep what a new edge starts
    // with.
    Body body;
    body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
    body.Open(QdxTag::ComponentEdges).Open(QdxTag::Edge).Open(QdxTag::DrawingElement).Entity(5);
    if (c.withFlags) body.w.WriteTaggedByte(QdxTag::DrawingElementFlags, c.flags);
    body.Close().Id(QdxTag::EdgeStartVertexPIDRef, 1).Id(QdxTag::EdgeEndVertexPIDRef, 2).Close().Close();
    body.Sentinel().Members({5}).Close();
    Component read = NewComponent();
    ComponentRecordRead(*read, body.Take());
    auto* edge = static_cast<CEdge*>(read->GetEntityList().GetAt(0));
    ASSERT_NE(edge, nullptr);
    // Only the transient bits are masked out, so a bit that is neither transient nor expected
    // would fail the comparison. For 0xFF this shows that the bits outside the saved set are
    // dropped on reading.
    EXPECT_EQ(edge->GetDisplayFlags() & ~DisplayFlag::kTransient, c.expected);
  }
}

TEST(ComponentRecordTest, AnEmptyComponentIsItsElementBlockTheSentinelAndAnEmptyMap) {
  Component empty = NewComponent();
  // The expected bytes are written out literally and not built with the writer. A change of the
  // format that writer and reader made together would pass a round trip, but it fails here.
  EXPECT_EQ(ComponentRecordHex(ComponentRecordWrite(*empty)),
            "881325000000"                // Component
            "d00707000000d3070100000006"  // its element block: the flags cast and receive shadows
            "9e1300000000"                // end of elements
            "9b130c000000"                // the relationship map wrapper
            "9f6306000000a06300000000");  // the map with its empty list
  Component read = NewComponent();
  ComponentRecordRead(*read, ComponentRecordWrite(*empty));
  EXPECT_EQ(read->Count(), 0);
}

// Every record and field in its place: a face over a loop of one use of an
// edge between two vertices. Loops and uses without ids have no entity block.
TEST(ComponentRecordTest, RecordsAreWrittenFieldByFieldInOrder) {
  Topology topology;
  CVertex* a = topology.Vertex(0, 0);
  CVertex* b = topology.Vertex(1, 0);
  CEdge* edge = topology.Edge(a, b);
  auto* face = new CFace;
  // This face is made without the fixture's help, so it has to be put into the fixture's list by
  // hand. Number walks that list and would otherwise neither give the face its id 4 nor add it to
  // the component.
  topology.faces.push_back(face);
  face->SetPlane(mirova::geometry::CPlane3d(0, 0, 1, -2));
  auto* loop = new CLoop;
  face->AddLoop(loop);
  new CEdgeUse(edge, true, nullptr, loop);
  face->SetHidden(true);
  Component component = NewComponent();
  Number(topology, *component);

  // Writes the element block that edges and faces begin with: the entity block with the id first,
  // then the flags byte.
  auto element = [](Body& b, uint64_t id, uint8_t flags) {
    b.Open(QdxTag::DrawingElement).Entity(id);
    b.w.WriteTaggedByte(QdxTag::DrawingElementFlags, flags);
    b.Close();
  };
  Body expected;
  // The component itself has no id: its element block holds only the flags.
  expected.Open(QdxTag::Component).Open(QdxTag::DrawingElement);
  expected.w.WriteTaggedByte(QdxTag::DrawingElementFlags, 6);
  expected.Close();
  expected.Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
  expected.Open(QdxTag::ComponentEdges).Open(QdxTag::Edge);
  element(expected, 3, 6);
  expected.Id(QdxTag::EdgeStartVertexPIDRef, 1).Id(QdxTag::EdgeEndVertexPIDRef, 2).Close().Close();
  expected.Open(QdxTag::ComponentFaces).Open(QdxTag::Face);
  // The edge above has the flags 6 of a new element. The face was hidden, which adds the bit of
  // value 1 and makes 7.
  element(expected, 4, 7);
  expected.w.WriteTaggedPlane(QdxTag::FacePlane, mirova::geometry::CPlane3d(0, 0, 1, -2));
  expected.Open(QdxTag::FaceLoops).Open(QdxTag::Loop).Open(QdxTag::LoopEdgeUses).Open(QdxTag::EdgeUse);
  expected.Id(QdxTag::EdgeUseEdgePIDRef, 3);
  expected.w.WriteTaggedBool(QdxTag::EdgeUseReversed, true);
  // Six blocks are closed here, from the inside out: the edge use, the list of uses, the loop, the
  // list of loops, the face and the block of faces.
  expected.Close().Close().Close().Close().Close().Close();
  expected.Sentinel().Members({3, 4});
  expected.Open(QdxTag::ComponentRelationshipMap).Open(QdxTag::RelationshipMap);
  expected.w.WriteEmptyTag(QdxTag::RelationshipMapItems);
  expected.Close().Close().Close();
  EXPECT_EQ(ComponentRecordHex(ComponentRecordWrite(*component)), ComponentRecordHex(expected.Take()));
}

// The ids of the records of the kind block, in order.
std::vector<uint64_t> RecordIds(ComponentRecordBytes bytes, uint16_t block, uint16_t record) {
  QdxTaggedArchiveReader reader(bytes);
  std::vector<uint64_t> ids;
  reader.BeginTag(QdxTag::Component);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::Component, child)) {
    // A child that is not begun is passed over by the next call of NextChild, so skipping a block
    // takes no more than this continue.
    if (child != block) continue;
    reader.BeginTag(block);
    uint16_t inner = 0;
    while (reader.NextChild(block, inner)) {
      if (inner != record) continue;
      // The entity block, inside the element block when there is one.
      std::vector<uint16_t> open{record};
      reader.BeginTag(record);
      // The open blocks form a stack. The walk goes down only into element and entity blocks and
      // leaves a block when it has no more children. For an edge it passes through Edge,
      // DrawingElement and Entity to the id; for a vertex, through Vertex and Entity. Ids inside
      // other blocks, such as attributes, are passed over and never mistaken for the record's own.
      for (uint16_t field = 0; !open.empty();) {
        if (!reader.NextChild(open.back(), field)) {
          reader.EndTag(open.back());
          open.pop_back();
        } else if (field == QdxTag::DrawingElement || field == QdxTag::Entity) {
          reader.BeginTag(field);
          open.push_back(field);
        } else if (field == QdxTag::EntityPID) {
          ids.push_back(reader.ReadTaggedId(field));
        }
      }
    }
    reader.EndTag(block);
  }
  return ids;
}

TEST(ComponentRecordTest, SharedVerticesAreWrittenOnceByAscendingId) {
  Topology topology;
  CVertex* a = topology.Vertex(0, 0);
  CVertex* b = topology.Vertex(1, 0);
  CVertex* c = topology.Vertex(2, 0);
  CEdge* ab = topology.Edge(a, b);
  CEdge* bc = topology.Edge(b, c);
  a->SetPersistentId(30);
  b->SetPersistentId(10);
  c->SetPersistentId(20);
  ab->SetPersistentId(40);
  bc->SetPersistentId(41);
  Component component = NewComponent();
  component->Add(bc);
  component->Add(ab);
  const ComponentRecordBytes bytes = ComponentRecordWrite(*component);
  // Vertex b belongs to both edges but appears once. The ids 30, 10 and 20 come out sorted,
  // whereas the edges keep the order in which they were added, 41 before 40.
  EXPECT_EQ(RecordIds(bytes, QdxTag::ComponentVertices, QdxTag::Vertex), (std::vector<uint64_t>{10, 20, 30}));
  EXPECT_EQ(RecordIds(bytes, QdxTag::ComponentEdges, QdxTag::Edge), (std::vector<uint64_t>{41, 40}));
}

TEST(ComponentRecordTest, WritingRefusesWhatItCannotName) {
  topologytest::Square square;
  Component component = NewComponent();
  Number(square, *component);
  // Id 0 means that none was assigned. Other records could not refer to such an edge, so the
  // writer throws instead of leaving a record that cannot be linked again.
  square.edges[1]->SetPersistentId(0);
  QdxTaggedArchiveWriter writer;
  try {
    component->Write(writer);
    FAIL() << "written";
  } catch (const TaggedArchiveException& e) {
    EXPECT_EQ(e.GetMessage(), "Unassigned PID when writing entity.");
  }
}

// Component records put together by hand, each read into a fresh component.
TEST(ComponentRecordTest, CraftedRecordsAreReadOrRefused) {
  // The first message answers a reference that is absent, forgotten, or leads to an entity of the
  // wrong kind. The second answers an id that the reader has not met at all. The cases below
  // depend on this difference.
  const char* kWrongType = "Cast attempt to wrong entity type";
  const char* kUnread = "Found a referenced object which wasn't already read";
  // Vertices 1 and 2, and edge 5 between them.
  auto start = [](Body& b) { b.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close(); };
  // The start helper leaves the component open, while edges and face close all that they open.
  // Each case therefore ends with a Close of its own for the component.
  auto edges = [](Body& b, std::vector<std::array<uint64_t, 3>> list) {
    b.Open(QdxTag::ComponentEdges);
    for (auto [id, from, to] : list) b.Edge(id, from, to);
    b.Close();
  };
  // A kind block of a newer program: an element with id 7 and a record that
  // is no element.
  auto future = [](Body& b) {
    b.Open(5023).Open(7000).Element(7).Close().Open(7001).Open(7002).Close().Close().Close();
  };
  auto face = [](Body& b, const std::function<void(Body&)>& use) {
    b.Open(QdxTag::ComponentFaces).Open(QdxTag::Face).Element(8).Open(QdxTag::FaceLoops).Open(QdxTag::Loop);
    b.Open(QdxTag::LoopEdgeUses).Open(QdxTag::EdgeUse);
    // The callback runs inside the open edge use. It may close and open blocks itself as long as
    // it returns at the same depth, as the case with two rings does: it closes the use and its
    // list, then opens a second list and use.
    use(b);
    b.Close().Close().Close().Close().Close().Close();
  };
  struct Case {
    const char* name;
    std::function<void(Body&)> build;
    const char* error;  // null: read
    std::vector<uint64_t> members;
  };
  const Case cases[] = {
      {"an edge record among the vertices is skipped",
       [&](Body& b) {
         // The skipped edge never gets its id registered, so the list names an id that is unread
         // and not merely forgotten, and the read is refused.
         b.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Edge(5, 1, 2).Close();
         b.Sentinel().Members({5}).Close();
       },
       kUnread, {}},
      {"an unknown kind before the sentinel leaves forgotten ids",
       [&](Body& b) {
         start(b);
         future(b);
         edges(b, {{5, 1, 2}});
         // Id 7 was read and then forgotten, so both its mentions are dropped from the list
         // without an error and only edge 5 remains.
         b.Sentinel().Members({7, 5, 7}).Close();
       },
       nullptr, {5}},
      {"an unknown kind after the sentinel is not read",
       [&](Body& b) {
         start(b);
         edges(b, {{5, 1, 2}});
         b.Sentinel();
         // Behind the sentinel the block is passed over, and 7 is never met. The same list entry
         // that was dropped quietly in the case before is an error here.
         future(b);
         b.Members({5, 7}).Close();
       },
       kUnread, {}},
      {"duplicates are members once, at their first place",
       [&](Body& b) {
         start(b);
         edges(b, {{5, 1, 2}, {6, 2, 1}});
         b.Sentinel().Members({6, 5, 6, 5}).Close();
       },
       nullptr, {6, 5}},
      {"an edge from a forgotten vertex",
       [&](Body& b) {
         start(b);
         future(b);
         // A forgotten id may stand in the element list, but not where an edge needs a vertex: an
         // edge cannot do without its end, so the read is refused.
         edges(b, {{5, 7, 2}});
         b.Sentinel().Close();
       },
       kWrongType, {}},
      {"an edge from an edge",
       [&](Body& b) {
         start(b);
         edges(b, {{5, 1, 2}, {6, 5, 2}});
         b.Sentinel().Close();
       },
       kWrongType, {}},
      {"an edge without its end", [&](Body& b) { start(b), edges(b, {{5, 1, 0}}), b.Sentinel().Close(); }, kWrongType,
       {}},
      {"an edge whose curve is a vertex",
       [&](Body& b) {
         start(b);
         b.Open(QdxTag::ComponentEdges).Open(QdxTag::Edge).Element(5).Id(QdxTag::EdgeStartVertexPIDRef, 1);
         b.Id(QdxTag::EdgeEndVertexPIDRef, 2).Id(QdxTag::EdgeCurvePIDRef, 1).Close().Close();
         b.Sentinel().Close();
       },
       kWrongType, {}},
      {"an edge use without an edge",
       [&](Body& b) {
         start(b), edges(b, {{5, 1, 2}});
         face(b, [](Body& u) { u.w.WriteTaggedBool(QdxTag::EdgeUseReversed, true); });
         b.Sentinel().Members({5, 8}).Close();
       },
       kWrongType, {}},
      {"an edge use of a vertex",
       [&](Body& b) {
         start(b), edges(b, {{5, 1, 2}});
         face(b, [](Body& u) { u.Id(QdxTag::EdgeUseEdgePIDRef, 1); });
         b.Sentinel().Members({5, 8}).Close();
       },
       kWrongType, {}},
      {"a face read whole is a member with its use",
       [&](Body& b) {
         start(b), edges(b, {{5, 1, 2}});
         face(b, [](Body& u) { u.Id(QdxTag::EdgeUseEdgePIDRef, 5); });
         b.Sentinel().Members({8, 5}).Close();
       },
       nullptr, {8, 5}},
      {"a loop with two rings",
       [&](Body& b) {
         start(b), edges(b, {{5, 1, 2}});
         face(b, [](Body& u) {
           u.Id(QdxTag::EdgeUseEdgePIDRef, 5).Close().Close();
           u.Open(QdxTag::LoopEdgeUses).Open(QdxTag::EdgeUse).Id(QdxTag::EdgeUseEdgePIDRef, 5);
         });
         b.Sentinel().Close();
       },
       "Too many tags found inside a wrapper tag", {}},
      {"a vertex in the element list",
       [&](Body& b) { start(b), edges(b, {{5, 1, 2}}), b.Sentinel().Members({5, 1}).Close(); },
       "Non-drawing element entity found in component", {}},
      {"a material that is a vertex",
       [&](Body& b) {
         start(b);
         b.Open(QdxTag::ComponentEdges).Open(QdxTag::Edge).Open(QdxTag::DrawingElement).Entity(5);
         b.Id(QdxTag::DrawingElementMaterialPIDRef, 1).Close().Close().Close();
         b.Sentinel().Close();
       },
       kWrongType, {}},
      {"two attribute containers",
       [&](Body& b) {
         b.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Open(QdxTag::Vertex).Open(QdxTag::Entity);
         // The first container is closed and a second one opened inside the same wrapper. A
         // wrapper holds one child, so the second is refused even though both are empty.
         b.Open(QdxTag::EntityAttributes).Open(QdxTag::AttributeContainer).Close().Open(QdxTag::AttributeContainer);
         b.Close().Close().Close().Close().Close().Sentinel().Close();
       },
       "Too many tags found inside a wrapper tag", {}},
      {"an active section plane that is an edge",
       [&](Body& b) {
         start(b), edges(b, {{5, 1, 2}}), b.Sentinel().Members({5});
         b.Id(QdxTag::ComponentActiveSectionPlane, 5).Close();
       },
       kWrongType, {}},
      {"a curve whose first edge was forgotten",
       [&](Body& b) {
         start(b);
         // The arguments are the curve's id, its count of edges, its first edge and its last edge.
         // Curves come before the edges here, so their ends can only be looked up later, and by
         // then 7 has been read and forgotten.
         b.Open(QdxTag::ComponentCurves).Curve(20, 1, 7, 5).Close();
         future(b);
         edges(b, {{5, 1, 2}});
         b.Sentinel().Members({5}).Close();
       },
       "Could not lookup lazy PID ref", {}},
      {"a curve whose edge lies outside its record",
       [&](Body& b) {
         start(b);
         // Edge 6 is named as the last edge but occurs nowhere in the record, so looking it up
         // finds an unread id.
         b.Open(QdxTag::ComponentCurves).Curve(20, 2, 5, 6).Close();
         b.Open(QdxTag::ComponentEdges).Edge(5, 1, 2, 20).Close();
         b.Sentinel().Members({5}).Close();
       },
       kUnread, {}},
      {"a curve whose end is not its own edge",
       [&](Body& b) {
         start(b);
         b.Open(QdxTag::ComponentCurves).Curve(20, 1, 5, 6).Close();
         // Edge 6 exists, but unlike edge 5 it does not name curve 20. Being an edge is not
         // enough: the end of a curve must be one of the curve's own edges.
         b.Open(QdxTag::ComponentEdges).Edge(5, 1, 2, 20).Edge(6, 2, 1).Close();
         b.Sentinel().Members({5, 6}).Close();
       },
       kWrongType, {}},
      {"an edge whose curve is an edge",
       [&](Body& b) {
         start(b);
         b.Open(QdxTag::ComponentEdges).Edge(5, 1, 2).Edge(6, 2, 1, 5).Close();
         b.Sentinel().Members({5, 6}).Close();
       },
       kWrongType, {}},
      {"a curve that no edge names goes",
       [&](Body& b) {
         start(b);
         // The record claims three edges, but no edge names the curve. It is dropped without an
         // error, and the claimed count does not keep it alive.
         b.Open(QdxTag::ComponentArcCurves).Open(QdxTag::ArcCurve).Curve(20, 3, 0, 0).Close().Close();
         edges(b, {{5, 1, 2}});
         b.Sentinel().Members({5}).Close();
       },
       nullptr, {5}},
      {"an element with two ids",
       [&](Body& b) {
         start(b);
         // One element block holds two entity blocks, so a single object would be known as both 7
         // and 8. This is refused even for a kind the program does not know.
         b.Open(5023).Open(7000).Open(QdxTag::DrawingElement).Entity(7).Entity(8).Close().Close().Close();
         b.Sentinel().Members({8}).Close();
       },
       "AddObjectID attempting to map an object multiple times.", {}},
      {"an unknown element's attributes are not read",
       [&](Body& b) {
         start(b);
         b.Open(5023).Open(7000).Open(QdxTag::DrawingElement).Open(QdxTag::Entity).Id(QdxTag::EntityPID, 7);
         b.Open(QdxTag::EntityAttributes).Open(QdxTag::AttributeContainer).Entity(9);
         b.Close().Close().Close().Close().Close().Close();
         edges(b, {{5, 1, 2}});
         b.Sentinel().Members({5}).Close();
       },
       nullptr, {5}},
      {"a reference to an unknown element's attributes",
       [&](Body& b) {
         start(b);
         b.Open(5023).Open(7000).Open(QdxTag::DrawingElement).Open(QdxTag::Entity).Id(QdxTag::EntityPID, 7);
         b.Open(QdxTag::EntityAttributes).Open(QdxTag::AttributeContainer).Entity(9);
         b.Close().Close().Close().Close().Close().Close();
         edges(b, {{5, 1, 2}});
         // Nothing inside the unknown element's attributes was registered, so 9 counts as unread.
         // The case before passes with the same attributes because it never names 9.
         b.Sentinel().Members({5, 9}).Close();
       },
       kUnread, {}},
      {"the component in its own element list",
       [&](Body& b) {
         // The component is known to the reader by its own id 50, so the list can name it. It must
         // not become its own child, and the entry is dropped.
         b.Open(QdxTag::Component).Element(50);
         b.Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
         edges(b, {{5, 1, 2}});
         b.Sentinel().Members({50, 5}).Close();
       },
       nullptr, {5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Body body;
    c.build(body);
    Component read = NewComponent();
    // Stays empty when the read succeeds, so one comparison covers both outcomes: a refusal that
    // was expected but did not come fails as well.
    std::string error;
    try {
      ComponentRecordRead(*read, body.Take());
    } catch (const TaggedArchiveException& e) {
      error = e.GetMessage();
    }
    EXPECT_EQ(error, c.error != nullptr ? c.error : "");
    // Members and links are checked only after a successful read. What a refused read leaves in
    // the component is not compared, only erased with it.
    if (c.error == nullptr) {
      EXPECT_EQ(MemberIds(*read), c.members);
      EXPECT_EQ(Describe(*read).find('!'), std::string::npos) << Describe(*read);
    }
  }
}

// A count of the file's own that disagrees with the edges would let the
// curve go while an edge names it, or never.
TEST(ComponentRecordTest, ACurveIsCountedByTheEdgesThatNameIt) {
  Body body;
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
  body.Open(QdxTag::ComponentCurves).Curve(20, 1, 5, 6).Close();
  body.Open(QdxTag::ComponentEdges).Edge(5, 1, 2, 20).Edge(6, 2, 1, 20).Close().Sentinel().Members({5, 6}).Close();
  Component read = NewComponent();
  ComponentRecordRead(*read, body.Take());
  auto* edge = static_cast<CEdge*>(read->GetEntityList().GetAt(0));
  ASSERT_NE(edge->GetCurve(), nullptr);
  // The record gives a count of 1 and ends 5 and 6, while both edges name curve 20. The count must
  // come from the edges, so it is 2.
  EXPECT_EQ(edge->GetCurve()->GetEdgeCount(), 2);
  EXPECT_EQ(edge->GetCurve()->GetParent(), read.get());
}

// A load walks the root's elements for the last arc radius only where the
// record says an arc may be among them: an arc curve that no edge read
// here names is not.
TEST(ComponentRecordTest, AnArcCurveCountsOnlyWhenAnEdgeNamesIt) {
  struct Case {
    const char* name;
    std::function<void(Body&)> curves;
    uint64_t edgeCurve;
    bool arc;
  };
  const Case cases[] = {
      {"no curve", [](Body&) {}, 0, false},
      {"a straight curve", [](Body& b) { b.Open(QdxTag::ComponentCurves).Curve(20, 1, 5, 5).Close(); }, 20, false},
      {"an arc that no edge names",
       [](Body& b) { b.Open(QdxTag::ComponentArcCurves).Open(QdxTag::ArcCurve).Curve(20, 0, 0, 0).Close().Close(); }, 0,
       false},
      {"an arc that an edge names",
       [](Body& b) { b.Open(QdxTag::ComponentArcCurves).Open(QdxTag::ArcCurve).Curve(20, 1, 5, 5).Close().Close(); }, 20,
       true},
  };
  for (const Case& c : cases) {
    Body body;
    body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
    c.curves(body);
    // An edgeCurve of 0 stands for an edge that names no curve. In the third case the arc is
    // therefore present in the record, but nothing leads to it.
    body.Open(QdxTag::ComponentEdges).Edge(5, 1, 2, c.edgeCurve).Close().Sentinel().Members({5}).Close();
    ComponentRecordBytes bytes = body.Take();
    QdxTaggedArchiveReader reader(bytes);
    Component read = NewComponent();
    // The return value tells whether an arc may be among the elements. It must be false for an arc
    // record that no edge uses, and edge 5 is read in all the cases, whatever the answer.
    EXPECT_EQ(read->ReadRootEntitiesTagged(reader), c.arc) << c.name;
    EXPECT_EQ(read->Count(), 1) << c.name;
  }
}

TEST(ComponentRecordTest, AnEdgeMayNotNameACurveOfAnotherComponent) {
  Body body;
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
  body.Open(QdxTag::ComponentCurves).Curve(20, 1, 5, 5).Close();
  body.Open(QdxTag::ComponentEdges).Edge(5, 1, 2, 20).Close().Sentinel().Members({5}).Close();
  // One reader serves both records, so curve 20 is a known id when edge 6 names it. The refusal
  // comes from the curve belonging to the first component, not from the id being missing.
  body.Open(QdxTag::Component).Open(QdxTag::ComponentEdges).Edge(6, 2, 1, 20).Close().Sentinel().Members({6}).Close();
  ComponentRecordBytes bytes = body.Take();
  QdxTaggedArchiveReader reader(bytes);
  Component first = ReadNextComponent(reader);
  Component second = NewComponent();
  try {
    second->ReadRootEntitiesTagged(reader);
    FAIL() << "read";
  } catch (const TaggedArchiveException& e) {
    EXPECT_EQ(e.GetMessage(), "Cast attempt to wrong entity type");
  }
  // The refused edge must leave no trace on the curve it named: the first component's curve still
  // counts edge 5 alone.
  EXPECT_EQ(static_cast<CEdge*>(first->GetEntityList().GetAt(0))->GetCurve()->GetEdgeCount(), 1);
}

// What a component record reads but does not list goes at its end; a later
// record naming it then names nothing.
TEST(ComponentRecordTest, WhatNoComponentTakesGoesAndIsForgotten) {
  Body body;
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Vertex(3, 2).Close();
  body.Open(QdxTag::ComponentEdges).Edge(5, 1, 2).Edge(6, 2, 3).Close().Sentinel().Members({6}).Close();
  // Neither entry is an error. An id that went with an earlier record and an element that already
  // has an owner are both passed over, so the second component stays empty and the first keeps
  // edge 6.
  body.Open(QdxTag::Component).Sentinel().Members({5, 6}).Close();
  body.Open(QdxTag::Component).Open(QdxTag::ComponentEdges).Edge(7, 1, 2).Close().Sentinel().Close();
  ComponentRecordBytes bytes = body.Take();
  QdxTaggedArchiveReader reader(bytes);
  Component first = ReadNextComponent(reader);
  Component second = ReadNextComponent(reader);
  EXPECT_EQ(MemberIds(*first), (std::vector<uint64_t>{6}));
  EXPECT_EQ(second->Count(), 0);  // 5 went with the first record, 6 is the first's
  auto* kept = static_cast<CEdge*>(first->GetEntityList().GetAt(0));
  EXPECT_EQ(kept->GetStartVertex()->GetEdgeCount(), 1);  // vertex 2 lost edge 5
  Component third = NewComponent();
  try {
    third->ReadRootEntitiesTagged(reader);
    FAIL() << "read";
  } catch (const TaggedArchiveException& e) {
    EXPECT_EQ(e.GetMessage(), "Cast attempt to wrong entity type");  // vertex 1 went with edge 5
  }
}

// The unlisted are found in parts on several threads: each goes, and is
// forgotten, whichever part it falls in.
// An element that goes takes its attribute container and dictionaries: a
// later record naming their ids finds none, never what they left behind.
TEST(ComponentRecordTest, WhatGoesTakesItsAttributesIds) {
  Body body;
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Close();
  body.Open(QdxTag::ComponentEdges).Open(QdxTag::Edge).Open(QdxTag::DrawingElement).Open(QdxTag::Entity);
  body.Id(QdxTag::EntityPID, 5).Open(QdxTag::EntityAttributes).Open(QdxTag::AttributeContainer).Entity(9);
  body.Open(QdxTag::AttributeContainerAttributes).Open(QdxTag::AttributeNamed).Open(QdxTag::Attribute).Entity(10);
  // Seven blocks are closed, from the attribute up to the element block. The edge itself stays
  // open, because its two vertex references follow.
  body.Close().Close().Close().Close().Close().Close().Close();
  body.Id(QdxTag::EdgeStartVertexPIDRef, 1).Id(QdxTag::EdgeEndVertexPIDRef, 2).Close().Close().Sentinel().Close();
  body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(11, 0).Vertex(12, 1).Close();
  // The list names the attribute container 9 and the dictionary 10 of the edge that went. They
  // have to be dropped like other forgotten ids; had they stayed registered, the reader would
  // reach for objects that are gone.
  body.Open(QdxTag::ComponentEdges).Edge(15, 11, 12).Close().Sentinel().Members({15, 9, 10}).Close();
  QdxTaggedArchiveReader reader(body.Take());
  Component first = ReadNextComponent(reader);
  EXPECT_EQ(first->Count(), 0);  // edge 5 went, with its attributes
  Component second = ReadNextComponent(reader);
  EXPECT_EQ(MemberIds(*second), (std::vector<uint64_t>{15}));
}

TEST(ComponentRecordTest, WhatNoComponentTakesGoesWithOneThreadOrMany) {
  // The same bytes are read with one thread and with four. The lists hold more entries than there
  // are threads, so kept and dropped edges can fall into different parts.
  for (const size_t threads : {size_t{1}, size_t{4}}) {
    mirova::testing::ThreadsScope scope(threads);
    Body body;
    body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices);
    for (uint64_t id = 1; id <= 9; ++id) body.Vertex(id, static_cast<double>(id));
    body.Vertex(20, 20).Vertex(21, 21).Vertex(30, 30).Close().Open(QdxTag::ComponentEdges);
    // The edges form a chain: edge 100 + id runs from vertex id to vertex id + 1, so 101 joins 1
    // and 2, and 102 joins 2 and 3. Neighbours share a vertex, which lets a dropped edge lie
    // beside a kept one.
    for (uint64_t id = 1; id <= 8; ++id) body.Edge(100 + id, id, id + 1);
    body.Edge(109, 20, 21).Close().Sentinel().Members({101, 103, 105, 107}).Close();
    body.Open(QdxTag::Component).Sentinel().Members({101, 102, 103, 104, 105, 106, 107, 108, 109}).Close();
    ComponentRecordBytes bytes = body.Take();
    QdxTaggedArchiveReader reader(bytes);
    Component first = ReadNextComponent(reader);
    Component second = ReadNextComponent(reader);
    EXPECT_EQ(MemberIds(*first), (std::vector<uint64_t>{101, 103, 105, 107})) << threads;
    EXPECT_EQ(second->Count(), 0) << threads;
    // Vertices 20 and 21 go with edge 109, which no list took, and vertex 30 had no edge from the
    // start. All three must be marked as forgotten, not just missing.
    for (uint64_t id : {20, 21, 30}) EXPECT_TRUE(reader.IsForgottenID(id)) << threads << " " << id;
    EXPECT_FALSE(reader.IsForgottenID(2)) << threads;  // it keeps edge 101
    // Element 1 is edge 103, which starts at vertex 3. Edge 102 ended at that vertex and was
    // dropped, so one edge is left there.
    auto* kept = static_cast<CEdge*>(first->GetEntityList().GetAt(1));
    EXPECT_EQ(kept->GetStartVertex()->GetEdgeCount(), 1) << threads;  // vertex 3 lost edge 102
  }
}

// A long element list is taken in parts on several threads: members, their
// order, their owners and their curves' come out as one thread gives them,
// an element named twice keeping its first place, and a list that fails
// fails alike.
TEST(ComponentRecordTest, AnElementListReadsAlikeWithOneThreadOrMany) {
  std::vector<uint64_t> all;
  for (uint64_t id = 101; id <= 108; ++id) all.push_back(id);
  // Puts the full run 101 to 108 between two other lists. With 108 in front, the run's own 108
  // becomes the repeated mention and is left out, which makes the members 108, 101 and so on up to
  // 107.
  auto with = [&](std::vector<uint64_t> before, std::vector<uint64_t> after) {
    before.insert(before.end(), all.begin(), all.end());
    before.insert(before.end(), after.begin(), after.end());
    return before;
  };
  struct Case {
    const char* name;
    std::vector<uint64_t> list;
    std::vector<uint64_t> members;
    const char* error;  // null: read
  };
  const Case cases[] = {
      {"in order", all, all, nullptr},
      {"named again at the end", with({}, {101, 105, 108}), all, nullptr},
      {"the last named first", with({108}, {}), {108, 101, 102, 103, 104, 105, 106, 107}, nullptr},
      {"one of an earlier record", with({50}, {50}), all, nullptr},
      {"forgotten ids among them", with({70}, {70}), all, nullptr},
      {"a component", with({1000}, {}), all, nullptr},
      {"a vertex at the end", with({}, {1}), {}, "Non-drawing element entity found in component"},
  };
  for (const size_t threads : {size_t{4}, size_t{1}}) {
    mirova::testing::ThreadsScope scope(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
      Body body;
      body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(40, 0).Vertex(41, 1).Close();
      // Edge 50 belongs to the first component. When a later list names it, it must stay where it
      // is, which the check of the first component's members confirms.
      body.Open(QdxTag::ComponentEdges).Edge(50, 40, 41).Close().Sentinel().Members({50}).Close();
      body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices);
      for (uint64_t id = 1; id <= 9; ++id) body.Vertex(id, static_cast<double>(id));
      body.Close().Open(5023).Open(7000).Element(70).Close().Close();
      body.Open(QdxTag::ComponentCurves).Curve(20, 2, 103, 104).Close().Open(QdxTag::ComponentEdges);
      // Edges 103 and 104 share curve 20, and the other edges have none. The curve's owner is
      // therefore set through edges in the middle of the list, wherever the parts are cut.
      for (uint64_t id = 1; id <= 8; ++id) body.Edge(100 + id, id, id + 1, id == 3 || id == 4 ? 20 : 0);
      body.Close().Sentinel().Members(c.list).Close();
      ComponentRecordBytes bytes = body.Take();
      QdxTaggedArchiveReader reader(bytes);
      Component first = ReadNextComponent(reader);
      Component second = NewComponent();
      // A component that the list names stands for one read before it.
      reader.AddObjectID(1000, static_cast<CEntity*>(first.get()));
      std::string error;
      try {
        second->ReadRootEntitiesTagged(reader);
      } catch (const TaggedArchiveException& e) {
        error = e.GetMessage();
      }
      EXPECT_EQ(error, c.error != nullptr ? c.error : "");
      // A refused list leaves nothing to compare. Going on here also keeps the empty list of
      // expected members away from the call of front() below.
      if (c.error != nullptr) continue;
      EXPECT_EQ(MemberIds(*second), c.members);
      EXPECT_EQ(MemberIds(*first), (std::vector<uint64_t>{50}));
      EXPECT_EQ(first->GetParent(), nullptr);
      std::vector<CDrawingElement*> members;
      second->GetEntityList().CopyToVector(members);
      for (CDrawingElement* element : members) EXPECT_EQ(element->GetParent(), second.get());
      // The curved edge looked at is 103. It is element 2 in the usual order and element 3 when
      // 108 was named first and moved the others back by one.
      auto* curved = static_cast<CEdge*>(second->GetEntityList().GetAt(c.members.front() == 108 ? 3 : 2));
      ASSERT_NE(curved->GetCurve(), nullptr);
      EXPECT_EQ(curved->GetCurve()->GetParent(), second.get());
    }
  }
}

TEST(ComponentRecordTest, AnArcPlaneFacingAgainstItsAxesIsTurnedRound) {
  topologytest::Curves curves;
  CArcCurve* arc = curves.Arc(3, 90);
  const mirova::geometry::CPlane3d kept = arc->GetArc().plane;
  mirova::geometry::CArc3d turned = arc->GetArc();
  // Negating all four coefficients describes the same plane with its normal turned round. The
  // arc's axes stay as they were, so the plane now disagrees with the direction in which x turns
  // to y.
  turned.plane = mirova::geometry::CPlane3d(-kept.a, -kept.b, -kept.c, -kept.d);
  arc->SetArc(turned);
  Component original = NewComponent();
  Number(curves, *original);
  Component read = NewComponent();
  ComponentRecordRead(*read, ComponentRecordWrite(*original));
  const auto* readArc = dynamic_cast<const CArcCurve*>(static_cast<CEdge*>(read->GetEntityList().GetAt(0))->GetCurve());
  ASSERT_NE(readArc, nullptr);
  EXPECT_TRUE(readArc->GetArc().plane.IsEqual(kept, true, 1e-12));
  // The arc lies flat and runs from x towards y, so its axes give a normal along +z. The record
  // stored c as -1, and the read has to turn it back to 1.
  EXPECT_EQ(readArc->GetArc().plane.c, 1.0);
}

TEST(ComponentRecordTest, APlaceholderGivesItsMaterialUseBack) {
  auto* material = new CMaterial;
  Body body;
  body.Open(QdxTag::Component).Open(5023).Open(7000).Open(QdxTag::DrawingElement).Entity(7);
  body.Id(QdxTag::DrawingElementMaterialPIDRef, 900).Close().Close().Close().Sentinel().Members({7}).Close();
  Component read = NewComponent();
  ComponentRecordRead(*read, body.Take(), [&](QdxTaggedArchiveReader& reader) { reader.AddObjectID(900, static_cast<CEntity*>(material)); });
  EXPECT_EQ(read->Count(), 0);
  // The material has no other user, so its count shows directly whether the use was given back. A
  // use left behind would make the count 1.
  EXPECT_EQ(material->GetUseCount(), 0);
  material->Erase();
}

// A damaged file may give one id to a vertex and to an element of a kind
// this program does not know: references name the one read first, and the
// same bytes read the same way every time, whatever was read before them.
TEST(ComponentRecordTest, AnIdSharedWithAnUnknownKindReadsAlikeEveryTime) {
  // Id 7 is the contested one: it is given to a vertex here and to an unknown element in the next
  // helper, and both edges meet at it.
  auto vertices = [](Body& b) { b.Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Vertex(7, 2).Close(); };
  auto future = [](Body& b) { b.Open(5023).Open(7000).Element(7).Close().Close(); };
  auto edges = [](Body& b) { b.Open(QdxTag::ComponentEdges).Edge(5, 1, 7).Edge(6, 7, 2).Close(); };
  struct Case {
    const char* name;
    std::function<void(Body&)> build;
    const char* error;  // null: read
  };
  const Case cases[] = {
      {"the vertex first",
       [&](Body& b) { vertices(b), future(b), edges(b), b.Sentinel().Members({5, 6}); }, nullptr},
      {"the unknown element first",
       [&](Body& b) { future(b), vertices(b), edges(b), b.Sentinel().Members({5, 6}); }, nullptr},
      {"the vertex first, listed as an element",
       [&](Body& b) { vertices(b), future(b), edges(b), b.Sentinel().Members({5, 7}); },
       "Non-drawing element entity found in component"},
      {"the unknown element first, listed as an element",
       [&](Body& b) { future(b), vertices(b), edges(b), b.Sentinel().Members({5, 7}); },
       "Non-drawing element entity found in component"},
  };
  // Gives either the component's text or the message with a prefix, so a read and a refusal can be
  // compared with the same string comparison. Each call has its own reader and component, and
  // nothing should carry over between calls.
  const auto read = [](const std::function<void(Body&)>& build) {
    Body body;
    body.Open(QdxTag::Component);
    build(body);
    body.Close();
    Component component = NewComponent();
    try {
      ComponentRecordRead(*component, body.Take());
    } catch (const TaggedArchiveException& e) {
      return std::string("error: ") + e.GetMessage();
    }
    return Describe(*component);
  };
  // The same record without the unknown element serves as the measure. It is checked for broken
  // links first, so that the cases are not compared with a faulty text.
  const auto sound = [&](Body& b) { vertices(b), edges(b), b.Sentinel().Members({5, 6}); };
  const std::string soundRead = read(sound);
  ASSERT_EQ(soundRead.find('!'), std::string::npos) << soundRead;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A case without an error must read exactly like the plain record in either order: the unknown
    // element leaves no trace, and edges 5 and 6 still meet at vertex 7.
    const std::string expected = c.error != nullptr ? std::string("error: ") + c.error : soundRead;
    for (int round = 0; round < 2; ++round) EXPECT_EQ(read(c.build), expected) << "read " << round + 1;
    // The plain record is read again after the damaged ones, to show that they left nothing behind
    // that changes a later read.
    EXPECT_EQ(read(sound), soundRead);
  }
}

TEST(ComponentRecordTest, CopiesGiveTakenIdsTemporaryOnesAndRestoreThem) {
  Topology topology;
  CVertex* first = topology.Vertex(0, 0);
  CVertex* second = topology.Vertex(1, 0);
  CVertex* third = topology.Vertex(2, 0);
  first->SetPersistentId(3);
  second->SetPersistentId(3);
  third->SetPersistentId(5);  // taken outside the copy
  ComponentEntityWriter collector;
  // The ids 5 and 9 are declared as taken. The first vertex keeps its 3, the second has the same 3
  // and needs another, and the third collides with the taken 5. New ids start above the highest
  // taken one, so these two become 10 and 11.
  collector.BeginCopy({5, 9});
  EXPECT_TRUE(collector.Add(first));
  EXPECT_TRUE(collector.Add(second));
  EXPECT_TRUE(collector.Add(third));
  QdxTaggedArchiveWriter writer;
  // The collector writes only the blocks of entities, so the component tag around them is opened
  // and closed here. RecordIds looks for the blocks inside that tag.
  writer.WriteTagBegin(QdxTag::Component);
  collector.WriteTaggedEntities(writer);
  writer.WriteTagEnd(QdxTag::Component);
  EXPECT_EQ(RecordIds(writer.TakeOutput(), QdxTag::ComponentVertices, QdxTag::Vertex),
            (std::vector<uint64_t>{3, 10, 11}));
  // The temporary ids are for the written record alone. Once it is written, the vertices carry
  // their own ids again, the duplicate 3 included.
  EXPECT_EQ(first->GetPersistentId(), 3u);
  EXPECT_EQ(second->GetPersistentId(), 3u);
  EXPECT_EQ(third->GetPersistentId(), 5u);
}

TEST(ComponentRecordTest, LoopsHandedInAloneTravelInTheirOwnBlock) {
  topologytest::Square square;
  Component holder = NewComponent();
  Number(square, *holder);
  ComponentEntityWriter collector;
  collector.BeginCopy({});
  for (CEdge* edge : square.edges) collector.Add(edge);
  // The loop is handed in without its face. Its edges are added before it, since its uses name
  // them by id and those ids must be found in the same record.
  collector.Add(square.face->GetOuterLoop());
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(QdxTag::Component);
  collector.WriteTaggedEntities(writer);
  writer.WriteTagEnd(QdxTag::Component);
  ComponentRecordBytes bytes = writer.TakeOutput();

  QdxTaggedArchiveReader reader(bytes);
  // Nothing is read into a component here. The entities are collected, and the test takes them
  // from the reader by kind and has to erase them itself.
  reader.SetCollecting(true);
  ComponentEntityReader entities;
  reader.BeginTag(QdxTag::Component);
  // Each child of the component is offered to the entity reader in turn. The check after the loop
  // makes sure that the sentinel was among them, and so that the block of entities was read to its
  // end.
  for (uint16_t child = 0; reader.NextChild(QdxTag::Component, child);) entities.ReadTaggedEntities(reader, child);
  reader.EndTag(QdxTag::Component);
  EXPECT_TRUE(entities.HasReadSentinel());
  ASSERT_EQ(entities.GetEntities(componentkinds::kLoops).size(), 1u);
  auto* loop = static_cast<CLoop*>(entities.GetEntities(componentkinds::kLoops)[0]);
  EXPECT_EQ(loop->GetEdgeUseCount(), 4u);
  EXPECT_EQ(entities.GetEntities(componentkinds::kEdges).size(), 4u);
  // The collected entities are the copier's: the loop, then the edges take their vertices along.
  loop->Erase();
  for (CEntity* edge : entities.GetEntities(componentkinds::kEdges)) edge->Erase();
}

}  // namespace
