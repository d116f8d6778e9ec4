// Text and dimension styles, texts, dimensions, anchors and instance paths in
// the model body: round trips, the bytes the Parts of a record take, the
// dependants registered after reading, and crafted records that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/utils/color.h"
#include "model/components/component.h"
#include "model/components/component_instance.h"
#include "model/components/instance_path.h"
#include "model/components/material.h"
#include "model/core/active_model.h"
#include "model/core/back_reference_map.h"
#include "model/core/entity_set.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/topology/edge.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/component_record_bytes.h"
#include "model/file/tests/memory_parts.h"
#include "model/operations/anchor_point.h"
#include "model/styles/dimension.h"
#include "model/styles/dimension_linear.h"
#include "model/styles/dimension_radial.h"
#include "model/styles/qd_font.h"
#include "model/styles/text.h"
#include "model/topology/tests/CurveFixtures.h"

namespace {

using mirova::geometry::CPoint3d;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
using Bytes = std::vector<uint8_t>;

// --- the records as an independent reader sees them -------------------------------

struct Rec {
  uint16_t tag = 0;
  // Counts the payload alone, without the six header bytes in front of it.
  uint32_t size = 0;
  size_t at = 0;  // the payload's first byte
};

// Walks one level of records lying end to end between two offsets: a 2-byte tag, a 4-byte size,
// then the payload. A header at offset 10 with size 8 has its payload at 16, and the next header
// is at 24. Nested records are not entered; Children does that for one record at a time.
std::vector<Rec> Records(const Bytes& bytes, size_t start, size_t end) {
  std::vector<Rec> out;
  // Six bytes are the smallest record, a header with an empty payload. Fewer bytes than that
  // before the end stop the walk.
  for (size_t at = start; at + 6 <= end;) {
    Rec rec;
    std::memcpy(&rec.tag, &bytes[at], 2);
    std::memcpy(&rec.size, &bytes[at + 2], 4);
    rec.at = at + 6;
    out.push_back(rec);
    at = rec.at + rec.size;
  }
  return out;
}
// Makes sense for records that hold other records. The payload of a plain value would have its
// bytes taken for headers.
std::vector<Rec> Children(const Bytes& bytes, const Rec& rec) { return Records(bytes, rec.at, rec.at + rec.size); }
// Keeps order and duplicates, so comparing the result with a list checks which children are there,
// how often and in what sequence.
std::vector<uint16_t> Tags(const std::vector<Rec>& records) {
  std::vector<uint16_t> tags;
  for (const Rec& rec : records) tags.push_back(rec.tag);
  return tags;
}
// Gives the first match or null. The pointer leads into the vector passed in, so that vector has
// to be a named one that outlives the use of the result.
const Rec* Find(const std::vector<Rec>& records, uint16_t tag) {
  for (const Rec& rec : records)
    if (rec.tag == tag) return &rec;
  return nullptr;
}
// The first top-level record of the tag.
Rec Top(const Bytes& bytes, uint16_t tag) {
  // The vector ends with this function, which is why the record is returned by value. When the tag
  // is missing the test is marked as failed and an empty Rec comes back; its size of 0 gives no
  // children, so callers can go on.
  const std::vector<Rec> top = Records(bytes, 0, bytes.size());
  const Rec* found = Find(top, tag);
  EXPECT_NE(found, nullptr) << tag;
  return found != nullptr ? *found : Rec{};
}
int32_t Int32At(const Bytes& bytes, const Rec& rec) {
  int32_t value = 0;
  // Copying the bytes avoids a misaligned read, as a payload can start at any offset. The record
  // must hold at least four bytes.
  std::memcpy(&value, &bytes[rec.at], 4);
  return value;
}

// --- a small world of referenced entities ------------------------------------------

// Entities that records name, each with an id registered before the records
// on both sides, so that references to them write and resolve.
struct World {
  // Gives out the fixed ids that the crafted records below name as plain numbers: fonts 1 and 2,
  // material 3, instances 4 and 5, vertices from 10 on with the edges after them, and the face 40.
  // Changing one here means changing those records as well.
  World() {
    auto font = [&](const char16_t* face, uint64_t id) {
      auto* f = new CQdFont;
      f->SetFaceName(face);
      f->SetPersistentId(id);
      f->AddReference();  // kept alive by the test, whatever the records do
      known.push_back(f);
      return f;
    };
    sans = font(u"Sans", 1);
    serif = font(u"Serif", 2);
    material = new CMaterial;
    material->SetPersistentId(3);
    known.push_back(material);
    outer = new CComponentInstance;
    inner = new CGroup;
    outer->SetPersistentId(4);
    inner->SetPersistentId(5);
    known.push_back(outer);
    known.push_back(inner);
    arc = topo.Arc(2, 90.0, 5.0);
    uint64_t id = 10;
    // The comma puts both steps under the loop: take the next id, then list the vertex in known.
    // The edge loop goes on counting from where this one stops, so no id is used twice.
    for (CVertex* vertex : topo.vertices) vertex->SetPersistentId(id++), known.push_back(vertex);
    for (CEdge* edge : topo.edges) edge->SetPersistentId(id++), known.push_back(edge);
    face = topo.Face({topo.Vertex(0, 0, 1), topo.Vertex(1, 0, 1), topo.Vertex(0, 1, 1)});
    // The face gets a fixed id, which has to stay above those the two loops give out, or two
    // entities would share one.
    face->SetPersistentId(40);
    known.push_back(face);
  }
  ~World() {
    // Annotations go first because they name the instances, fonts and topology that the rest of
    // the world holds. The fonts are released and not erased, which gives back the reference taken
    // in the constructor.
    for (CEntity* annotation : annotations) annotation->Erase();
    outer->Erase();
    inner->Erase();
    material->Erase();
    sans->Release();
    serif->Release();
  }
  // A copy would hold the same raw pointers, and the second destructor would erase and release
  // them again.
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  template <class T>
  T* Keep(T* annotation) {
    // Hands the annotation to the world, whose destructor erases it, and returns the same pointer
    // so that a new expression can be wrapped in place.
    annotations.push_back(annotation);
    return annotation;
  }

  // Puts one id record for each known entity ahead of the records under test. Those id records lie
  // at the top level too, which is why the tests look for their own records by tag and not by
  // position.
  Bytes Write(const std::function<void(QdxTaggedArchiveWriter&)>& records) const {
    QdxTaggedArchiveWriter writer;
    for (CEntity* entity : known) writer.WriteTaggedObjectID(QdxTag::EntityPID, entity->GetPersistentId());
    records(writer);
    return writer.TakeOutput();
  }
  // The counterpart of Write: it reads the id records in the same order and ties each to the
  // entity at that place in known. References therefore resolve to the very objects of this world,
  // and the tests can compare pointers. Known must not change between the two calls.
  void Read(Bytes bytes, const std::function<void(QdxTaggedArchiveReader&)>& records,
            const std::vector<uint64_t>& forget = {}) const {
    QdxTaggedArchiveReader reader(bytes);
    for (CEntity* entity : known) reader.ReadTaggedObjectID(QdxTag::EntityPID, entity);
    // Dropping an id after it was registered gives a reference whose target is gone by the time
    // the records are read.
    for (uint64_t id : forget) reader.ForgetObjectID(id);
    records(reader);
  }
  // The map lists the dependant under the entity.
  bool Lists(CEntity* entity, CEntity* dependant) {
    // An entity without an entry gives false, the same as an entry that lacks the dependant.
    const CBackReferenceMap::Entry* entry = model.GetBackReferenceMap()->FindEntry(entity);
    return entry != nullptr && std::find(entry->referrers.begin(), entry->referrers.end(), dependant) !=
                                   entry->referrers.end();
  }

  // Declaration order matters for these three members. The scope needs the model to exist, and on
  // destruction topo goes first, then the scope, and the model last.
  CVellomarModel model{true};
  ActiveModelScope active{&model};
  topologytest::Curves topo;
  CQdFont* sans = nullptr;
  CQdFont* serif = nullptr;
  CMaterial* material = nullptr;
  CComponentInstance* outer = nullptr;
  CGroup* inner = nullptr;
  CArcCurve* arc = nullptr;
  CFace* face = nullptr;
  // Its order is the order of the id records in Write and Read.
  std::vector<CEntity*> known;
  // What Keep was given; the destructor erases these before anything they refer to.
  std::vector<CEntity*> annotations;
};

// Returns the message of the archive exception, or an empty string when the read went through.
// Exceptions of another type are not caught and fail the test by themselves.
std::string Error(const std::function<void()>& read) {
  try {
    read();
  } catch (const TaggedArchiveException& e) {
    return e.what();
  }
  return "";
}

// --- styles -----------------------------------------------------------------------------

TEST(AnnotationRecordsTest, StylesKeepEveryFieldAndTheirFonts) {
  World world;
  CTextStyle text;
  text.SetFont(world.sans, false);
  text.SetScreenFont(world.serif, false);
  text.SetArrowType(4);
  text.SetLineWeight(3);
  text.SetHideOutOfPlane(true);
  text.SetLeaderType(1);
  text.SetDisplayLeader(false);
  // The colours in this test differ from one another in their components, so two colour fields
  // swapped in writing or reading would show up.
  text.SetColor(CColor(1, 2, 3, 4));
  text.SetScreenColor(CColor(5, 6, 7, 8));
  CDimensionStyle dims;
  dims.SetFont(world.serif, false);
  dims.SetIs3dText(true);
  dims.SetAlwaysReadable(false);
  dims.SetExtenOvershoot(17);
  dims.SetLineWeight(2);
  dims.SetArrowType(ArrowKind::kDot);
  dims.SetArrowSize(9);
  dims.SetHighlightNonAssoc(true);
  dims.SetHighlightNonAssocColor(CColor(9, 8, 7, 6));
  dims.SetShowRadialDiamPrefix(false);
  dims.SetHideOutOfPlane(true);
  // Values with every bit of the mantissa in use.
  const double outOfPlane = 0.1 + 0.2 / 3.0;
  // This is the double directly above 7/3. Passing through a float or a shortened decimal text
  // would change it.
  const double small = std::nextafter(7.0 / 3.0, 100.0);
  dims.SetHideOutOfPlaneValue(outOfPlane);
  dims.SetHideSmall(true);
  dims.SetHideSmallValue(small);
  dims.SetColor(CColor(11, 12, 13, 14));
  dims.SetTextColor(CColor(15, 16, 17, 18));
  dims.SetTextPosition(2);

  const Bytes bytes = world.Write([&](auto& w) {
    text.WriteTagged(w);
    dims.WriteTagged(w);
  });
  EXPECT_EQ(Tags(Children(bytes, Top(bytes, QdxTag::TextStyle))),
            (std::vector<uint16_t>{22501, 22502, 22503, 22504, 22505, 22506, 22507, 22508, 22509}));
  std::vector<uint16_t> dimsOrder;
  // Builds the eighteen tags from 24501 to 24518 in rising order, to be matched against the
  // children of the dimension style record.
  for (uint16_t tag = 24501; tag <= 24518; ++tag) dimsOrder.push_back(tag);
  EXPECT_EQ(Tags(Children(bytes, Top(bytes, QdxTag::DimensionStyle))), dimsOrder);

  CTextStyle readText;
  CDimensionStyle readDims;
  // Counted before reading, so that the difference of one further down comes from the read alone.
  // Only readText takes the sans font; readDims takes the serif one.
  const int sansUses = world.sans->GetReferenceCount();
  world.Read(bytes, [&](auto& r) {
    readText.ReadTagged(r);
    readDims.ReadTagged(r);
  });
  EXPECT_EQ(readText.GetFontIfAny(), world.sans);
  EXPECT_EQ(readText.GetScreenFontIfAny(), world.serif);
  EXPECT_EQ(world.sans->GetReferenceCount(), sansUses + 1);
  EXPECT_EQ(readText.GetArrowType(), 4);
  EXPECT_EQ(readText.GetLineWeight(), 3);
  EXPECT_TRUE(readText.GetHideOutOfPlane());
  EXPECT_EQ(readText.GetLeaderType(), 1);
  EXPECT_FALSE(readText.GetDisplayLeader());
  EXPECT_EQ(readText.GetColor(), CColor(1, 2, 3, 4));
  EXPECT_EQ(readText.GetScreenColor(), CColor(5, 6, 7, 8));

  EXPECT_EQ(readDims.GetFontIfAny(), world.serif);
  EXPECT_TRUE(readDims.Is3dText());
  EXPECT_FALSE(readDims.IsAlwaysReadable());
  // The offset is the one dimension field not set above, so it is compared with the source style
  // instead of a number.
  EXPECT_EQ(readDims.GetExtenOffset(), dims.GetExtenOffset());
  EXPECT_EQ(readDims.GetExtenOvershoot(), 17);
  EXPECT_EQ(readDims.GetLineWeight(), 2);
  EXPECT_EQ(readDims.GetArrowType(), ArrowKind::kDot);
  EXPECT_EQ(readDims.GetArrowSize(), 9);
  EXPECT_TRUE(readDims.GetHighlightNonAssoc());
  EXPECT_EQ(readDims.GetHighlightNonAssocColor(), CColor(9, 8, 7, 6));
  EXPECT_FALSE(readDims.GetShowRadialDiamPrefix());
  EXPECT_TRUE(readDims.GetHideOutOfPlane());
  // Compares bit patterns, which is stricter than comparing doubles with ==, where 0.0 and -0.0
  // count as equal.
  EXPECT_EQ(std::bit_cast<uint64_t>(readDims.GetHideOutOfPlaneValue()), std::bit_cast<uint64_t>(outOfPlane));
  EXPECT_TRUE(readDims.GetHideSmall());
  EXPECT_EQ(std::bit_cast<uint64_t>(readDims.GetHideSmallValue()), std::bit_cast<uint64_t>(small));
  EXPECT_EQ(readDims.GetColor(), CColor(11, 12, 13, 14));
  EXPECT_EQ(readDims.GetTextColor(), CColor(15, 16, 17, 18));
  EXPECT_EQ(readDims.GetTextPosition(), 2);

  // Six font slots were filled in this test, three by setters and three by reading. They are
  // emptied while the world still keeps the fonts alive.
  readText.SetFont(nullptr, false);
  readText.SetScreenFont(nullptr, false);
  readDims.SetFont(nullptr, false);
  text.SetFont(nullptr, false);
  text.SetScreenFont(nullptr, false);
  dims.SetFont(nullptr, false);
}

// --- texts ------------------------------------------------------------------------------

TEST(AnnotationRecordsTest, TextsKeepTheirFieldsAndLeaderTextsFollowTheirAnchors) {
  World world;
  CVertex* corner = world.topo.vertices[0];
  // Three texts cover the cases: one empty and without a font, one leader with nearly every field
  // set, and one screen text that carries an anchor it does not use for a leader.
  CText* screen = world.Keep(new CText(u"", 0.25, 0.75));
  CText* leader =
      world.Keep(new CText(u"Wall\nnorth", CText::kModelLeader, AnchorPoint(corner), CVector3d(1, 2, 3), false));
  // A screen text whose anchor still names the vertex: nothing registers.
  CText* quiet = world.Keep(new CText(u"Quiet", 0.5, 0.5));
  leader->SetFont(world.sans, false);
  leader->SetViewDirection(CUnitVector3d(0, 1, 0));
  leader->SetArrowType(2);
  leader->SetLineWeight(4);
  leader->SetConvertToScreenOnExplode(true);
  leader->SetDisplayLeader(false);
  leader->SetLeaderExtDirection(1);
  leader->SetHideOutOfPlane(true);
  const AnchorPoint onCorner(corner);
  quiet->SetLeaderAnchor(onCorner, true);

  const Bytes bytes = world.Write([&](auto& w) {
    screen->WriteTagged(w);
    leader->WriteTagged(w);
    quiet->WriteTagged(w);
  });
  const std::vector<Rec> top = Records(bytes, 0, bytes.size());
  std::vector<Rec> texts;
  // Top finds just the first record of a tag, so the three texts are gathered by hand.
  for (const Rec& rec : top)
    if (rec.tag == QdxTag::Text) texts.push_back(rec);
  // An ASSERT, because the lines below index the three entries.
  ASSERT_EQ(texts.size(), 3u);
  // Empty and without a font: 22001 of no bytes and no 22009; the point
  // reference is there all the same.
  const std::vector<Rec> screenFields = Children(bytes, texts[0]);
  ASSERT_NE(Find(screenFields, 22001), nullptr);
  EXPECT_EQ(Find(screenFields, 22001)->size, 0u);
  EXPECT_EQ(Find(screenFields, 22009), nullptr);
  EXPECT_EQ(Tags(Children(bytes, *Find(screenFields, 22004))), std::vector<uint16_t>{21000});
  // This text has a font, so 22009 stands between 22008 and 22010, where the text without one
  // leaves it out.
  EXPECT_EQ(Tags(Children(bytes, texts[1])), (std::vector<uint16_t>{2000, 22001, 22002, 22003, 22004, 22005, 22006, 22007,
                                                                     22008, 22009, 22010, 22011, 22012, 22013, 22014}));

  std::vector<CText*> read;
  world.Read(bytes, [&](auto& r) {
    for (int i = 0; i < 3; ++i) {
      // Handed to the world before it is read, so that a text whose read throws is still erased.
      read.push_back(world.Keep(new CText));
      read.back()->ReadTagged(r);
    }
  });
  EXPECT_EQ(read[0]->GetText(), mirova_ustring(u""));
  EXPECT_EQ(read[0]->GetOwnFont(), nullptr);
  EXPECT_EQ(read[0]->GetXOffset(), 0.25);
  EXPECT_EQ(read[0]->GetYOffset(), 0.75);
  EXPECT_EQ(read[0]->GetLeaderType(), CText::kScreenText);

  const CText& l = *read[1];
  EXPECT_EQ(l.GetText(), mirova_ustring(u"Wall\nnorth"));
  EXPECT_EQ(l.GetOwnFont(), world.sans);
  EXPECT_EQ(l.GetLeaderType(), CText::kModelLeader);
  EXPECT_EQ(l.GetLeaderVec().x, 1.0);
  EXPECT_EQ(l.GetLeaderVec().z, 3.0);
  EXPECT_FALSE(l.GetFaceFront());
  EXPECT_EQ(l.GetViewDirection().y, 1.0);
  EXPECT_TRUE(l.GetConvertToScreenOnExplode());
  EXPECT_EQ(l.GetArrowType(), 2);
  EXPECT_EQ(l.GetLineWeight(), 4);
  EXPECT_FALSE(l.GetDisplayLeader());
  EXPECT_EQ(l.GetLeaderExtDirection(), 1);
  // Not stored: cleared on reading.
  EXPECT_FALSE(l.GetHideOutOfPlane());
  EXPECT_EQ(l.GetAnchor().GetKind(), AnchorPoint::kVertex);
  EXPECT_EQ(l.GetAnchor().GetLeaf(), corner);

  // The anchor of the quiet text comes back with the same leaf as the leader's. The next two
  // checks show that having the leaf is not enough: the leader text is listed under the vertex and
  // the screen text is not.
  EXPECT_EQ(read[2]->GetAnchor().GetLeaf(), corner);
  EXPECT_TRUE(world.Lists(corner, read[1]));
  EXPECT_FALSE(world.Lists(corner, read[2]));
  leader->SetFont(nullptr, false);
}

// --- dimensions ----------------------------------------------------------------------------

TEST(AnnotationRecordsTest, LinearDimensionsKeepNestedPathsInOrderAndRegisterBothAnchors) {
  World world;
  CVertex* start = world.topo.vertices[0];
  // A point on a face inside a group inside an instance.
  CInstancePath nested;
  // Pushed from the outside in, with the leaf last. Three pushes give an instance count of two
  // because the face is not an instance.
  nested.Push(world.outer);
  nested.Push(world.inner);
  nested.Push(world.face);
  ASSERT_EQ(nested.GetInstanceCount(), 2);
  AnchorPoint onFace;
  // The second path is left empty on purpose; it must come back empty after reading.
  onFace.Set(AnchorPoint::kOnFace, CPoint3d(0.25, 0.5, 0), nested, CInstancePath());
  CDimensionLinear* dim = world.Keep(new CDimensionLinear(AnchorPoint(start), onFace));
  dim->SetText(u"<> mm");
  dim->SetFont(world.serif, false);
  dim->SetIs3dText(true);
  dim->SetArrow(ArrowKind::kOpen);
  dim->SetNormal(CUnitVector3d(0, 1, 0));
  dim->SetXAxis(CUnitVector3d(0, 0, 1));
  dim->SetType(CDimensionLinear::kAlongXAxis);
  dim->SetXPos(-1.0);
  dim->SetYPos(2.5);
  dim->SetTextPos(CDimensionLinear::kTextBelow);

  const Bytes bytes = world.Write([&](auto& w) { dim->WriteTagged(w); });
  const std::vector<Rec> fields = Children(bytes, Top(bytes, QdxTag::DimensionLinear));
  // The expected list pins the order as written, in which 23507 comes before 23506. The other
  // children follow in rising order.
  EXPECT_EQ(Tags(fields), (std::vector<uint16_t>{23000, 23501, 23502, 23503, 23504, 23505, 23507, 23506, 23508}));
  EXPECT_EQ(Tags(Children(bytes, fields[0])), (std::vector<uint16_t>{2000, 23001, 23002, 23003, 23004}));
  // The second anchor's first path: the face as leaf, then outer and inner.
  const Rec pointRef = Children(bytes, fields[2])[0];
  // Type, parameters and the two path wrappers, in that order. The wrappers are there even when
  // their path is empty, so index 2 is the first path here.
  const std::vector<Rec> anchorFields = Children(bytes, pointRef);
  EXPECT_EQ(Tags(anchorFields), (std::vector<uint16_t>{21001, 21002, 21003, 21004}));
  // Two levels are passed at once: the wrapper at index 2 holds a single path record, and its
  // children are the leaf reference and the instance list.
  const std::vector<Rec> path = Children(bytes, Children(bytes, anchorFields[2])[0]);
  EXPECT_EQ(Tags(path), (std::vector<uint16_t>{21501, 21502}));

  CDimensionLinear* read = world.Keep(new CDimensionLinear);
  world.Read(bytes, [&](auto& r) { read->ReadTagged(r); });
  EXPECT_EQ(read->GetText(), mirova_ustring(u"<> mm"));
  EXPECT_EQ(read->GetOwnFont(), world.serif);
  EXPECT_TRUE(read->Is3dText());
  EXPECT_EQ(read->GetArrow(), ArrowKind::kOpen);
  EXPECT_EQ(read->GetNormal().y, 1.0);
  EXPECT_EQ(read->GetXAxis().z, 1.0);
  EXPECT_EQ(read->GetDimensionType(), CDimensionLinear::kAlongXAxis);
  EXPECT_EQ(read->GetXPos(), -1.0);
  EXPECT_EQ(read->GetYPos(), 2.5);
  EXPECT_EQ(read->GetTextPos(), CDimensionLinear::kTextBelow);
  EXPECT_EQ(read->GetStartRef().GetLeaf(), start);
  const AnchorPoint& end = read->GetEndRef();
  EXPECT_EQ(end.GetKind(), AnchorPoint::kOnFace);
  EXPECT_EQ(end.GetParams().y, 0.5);
  // Equality with the path built above covers the leaf as well as the two instances and their
  // order.
  EXPECT_TRUE(end.GetFirstPath() == nested);
  EXPECT_TRUE(end.GetSecondPath().IsEmpty());
  // The dimension has to be listed under the start vertex and under everything along the nested
  // path, the two instances as well as the face, not just under the leaves.
  for (CEntity* entity : std::initializer_list<CEntity*>{start, world.outer, world.inner, world.face})
    EXPECT_TRUE(world.Lists(entity, read)) << entity->GetPersistentId();
  // Both the source and the copy read from it hold the serif font, so both are cleared before the
  // world releases it.
  dim->SetFont(nullptr, false);
  read->SetFont(nullptr, false);
}

TEST(AnnotationRecordsTest, RadialDimensionsWriteTheEdgeOrTheArc) {
  World world;
  CEdge* edge = world.topo.edges[0];
  // Guards the later checks, which expect the edge and its arc to belong together.
  ASSERT_EQ(edge->GetCurve(), world.arc);
  CDimensionRadial* onEdge = world.Keep(new CDimensionRadial(edge));
  onEdge->SetLeaderPosParam(0.3);
  onEdge->SetLeaderPosRatio(1.5);
  onEdge->SetIsDiameter(true);
  CDimensionRadial* detached = world.Keep(new CDimensionRadial(world.topo.edges[1]));
  // The set is empty, so it does not contain the edge the dimension measures. After DetachFromSet
  // the dimension still has its edge in memory but is marked to be written without it.
  CEntitySet without;
  detached->DetachFromSet(&without, true);
  ASSERT_TRUE(detached->GetDetachOnWrite());
  CDimensionRadial* bare = world.Keep(new CDimensionRadial);
  // This dimension has no edge at all and carries an arc of its own, the third case the record has
  // to cover.
  bare->SetArc(mirova::geometry::CArc3d(CPoint3d(1, 2, 3), CVector3d(2, 0, 0), CUnitVector3d(0, 0, 1), 0.5, 2.0));

  // The same three dimensions are written twice to show that writing does not use up the detach
  // mark: the second round must give the same children as the first.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const Bytes bytes = world.Write([&](auto& w) {
      onEdge->WriteTagged(w);
      detached->WriteTagged(w);
      bare->WriteTagged(w);
    });
    std::vector<Rec> dims;
    for (const Rec& rec : Records(bytes, 0, bytes.size()))
      if (rec.tag == QdxTag::DimensionRadial) dims.push_back(rec);
    ASSERT_EQ(dims.size(), 3u);
    // A dimension on an edge writes 24001, the edge reference. The detached one and the bare one
    // write 24002, the arc itself, in its place.
    EXPECT_EQ(Tags(Children(bytes, dims[0])), (std::vector<uint16_t>{23000, 24001, 24003, 24004, 24005}));
    EXPECT_EQ(Tags(Children(bytes, dims[1])), (std::vector<uint16_t>{23000, 24002, 24003, 24004, 24005}));
    EXPECT_EQ(Tags(Children(bytes, dims[2])), (std::vector<uint16_t>{23000, 24002, 24003, 24004, 24005}));
    EXPECT_TRUE(detached->GetDetachOnWrite());

    // The second round is there for the written layout; the values were already read back in the
    // first.
    if (round == 1) continue;
    std::vector<CDimensionRadial*> read;
    world.Read(bytes, [&](auto& r) {
      for (int i = 0; i < 3; ++i) {
        read.push_back(world.Keep(new CDimensionRadial));
        read.back()->ReadTagged(r);
      }
    });
    EXPECT_EQ(read[0]->GetArcEdge(), edge);
    EXPECT_EQ(read[0]->GetLeaderPosParam(), 0.3);
    EXPECT_EQ(read[0]->GetLeaderPosRatio(), 1.5);
    EXPECT_TRUE(read[0]->IsDiameter());
    // The edge is shared by the dimension written and the one read, so the check asks for the one
    // that was read.
    EXPECT_TRUE(world.Lists(edge, read[0]));
    EXPECT_EQ(read[1]->GetArcEdge(), nullptr);
    // Without its edge the detached dimension keeps its shape: the arc stored in the record has
    // the radius of the curve the edge lay on.
    EXPECT_EQ(read[1]->GetArc().radius, world.arc->GetArc().radius);
    EXPECT_EQ(read[2]->GetArcEdge(), nullptr);
    EXPECT_EQ(read[2]->GetArc().center.y, 2.0);
    EXPECT_EQ(read[2]->GetArc().endAngle, 2.0);
  }
}

// --- anchors ---------------------------------------------------------------------------------

TEST(AnnotationRecordsTest, AnAnchorWrittenAsAPointIsAPointOnceOnly) {
  World world;
  CVertex* corner = world.topo.vertices[1];
  AnchorPoint anchor(corner);
  // Taken before the writes, as the place that the anchor's point form has to keep.
  const CPoint3d where = anchor.GetPosition();
  anchor.SetWriteAsPoint(true);
  std::vector<Bytes> writes;
  // The same anchor is written twice. The mark set above applies to the first write and is cleared
  // by it, so the second gives the vertex again.
  for (int i = 0; i < 2; ++i) writes.push_back(world.Write([&](auto& w) { anchor.WriteTagged(w); }));
  EXPECT_FALSE(anchor.IsWriteAsPoint());

  const std::vector<Rec> first = Children(writes[0], Top(writes[0], QdxTag::PointRef));
  ASSERT_EQ(Tags(first), (std::vector<uint16_t>{21001, 21002, 21003, 21004}));
  EXPECT_EQ(Int32At(writes[0], first[0]), AnchorPoint::kPoint);
  // The path wrappers are present but have no payload, so nothing in the first record refers to
  // the vertex any more.
  EXPECT_EQ(first[2].size, 0u);
  EXPECT_EQ(first[3].size, 0u);
  AnchorPoint asPoint;
  world.Read(writes[0], [&](auto& r) { asPoint.ReadTagged(r); });
  EXPECT_EQ(asPoint.GetKind(), AnchorPoint::kPoint);
  // In point form the position is carried in the parameters, which is why they are compared with
  // the place measured at the start.
  EXPECT_EQ(asPoint.GetParams().x, where.x);
  EXPECT_EQ(asPoint.GetParams().y, where.y);
  EXPECT_TRUE(asPoint.GetFirstPath().IsEmpty());

  const std::vector<Rec> second = Children(writes[1], Top(writes[1], QdxTag::PointRef));
  EXPECT_EQ(Int32At(writes[1], second[0]), AnchorPoint::kVertex);
  // In contrast to the first write, the first path wrapper now holds a path record.
  EXPECT_EQ(Tags(Children(writes[1], second[2])), std::vector<uint16_t>{21500});
  AnchorPoint again;
  world.Read(writes[1], [&](auto& r) { again.ReadTagged(r); });
  EXPECT_EQ(again.GetKind(), AnchorPoint::kVertex);
  EXPECT_EQ(again.GetLeaf(), corner);
}

// --- crafted records ----------------------------------------------------------------------------

TEST(AnnotationRecordsTest, CraftedRecordsAreRefusedOrReadAsTheyStand) {
  World world;
  // A path record naming the leaf and instances by id.
  auto path = [](QdxTaggedArchiveWriter& w, uint64_t leaf, const std::vector<uint64_t>& instances) {
    w.WriteTagBegin(QdxTag::InstancePath);
    // A leaf of 0 leaves the reference out, which gives a path record of instances alone.
    if (leaf != 0) w.WriteTaggedReferenceID(QdxTag::InstancePathLeafPIDRef, leaf);
    w.WriteTaggedReferenceIDVector(QdxTag::InstancePathInstancePIDRefs, instances);
    w.WriteTagEnd(QdxTag::InstancePath);
  };
  // Builds the smallest anchor these cases need: a kind and a first path, without parameters or
  // second path. It takes path by reference, so path has to stay in scope as long as it is called.
  auto pointRef = [&](QdxTaggedArchiveWriter& w, uint64_t leaf, const std::vector<uint64_t>& instances) {
    w.WriteTagBegin(QdxTag::PointRef);
    w.WriteTaggedInt32(QdxTag::PointRefType, AnchorPoint::kOnFace);
    w.WriteTagBegin(QdxTag::PointRefInstancePath);
    path(w, leaf, instances);
    w.WriteTagEnd(QdxTag::PointRefInstancePath);
    w.WriteTagEnd(QdxTag::PointRef);
  };
  // One crafted record with the function that writes it, the function that reads it and the error
  // expected. Cases run one after another against the targets declared below.
  struct Case {
    const char* name;
    std::function<void(QdxTaggedArchiveWriter&)> write;
    std::function<void(QdxTaggedArchiveReader&)> read;
    const char* error;  // empty: read without error
    // Ids that World::Read drops after registering them, so that a well-formed reference finds
    // nothing.
    std::vector<uint64_t> forget;
  };
  // Declared outside the loop, because the read functions capture these objects by reference and
  // the style is looked at again after the last case.
  CTextStyle style;
  CDimensionStyle dimensionStyle;
  CText* text = world.Keep(new CText);
  CDimensionRadial* radial = world.Keep(new CDimensionRadial);
  AnchorPoint anchor;
  const Case cases[] = {
      {"screen font names a material",
       [](auto& w) {
         w.WriteTagBegin(QdxTag::TextStyle);
         // Id 3 is the material, an entity that resolves but is not a font.
         w.WriteTaggedReferenceID(QdxTag::TextStyleScreenFontPIDRef, 3);
         w.WriteTagEnd(QdxTag::TextStyle);
       },
       [&](auto& r) { style.ReadTagged(r); }, "Cast attempt to wrong entity type", {}},
      {"dimension style font released",
       [](auto& w) {
         w.WriteTagBegin(QdxTag::DimensionStyle);
         // Id 2 is the serif font, a fitting type, but this case forgets it before reading. A
         // reference that finds nothing is refused with the same error as one to a wrong type.
         w.WriteTaggedReferenceID(QdxTag::DimensionStyleFontPIDRef, 2);
         w.WriteTagEnd(QdxTag::DimensionStyle);
       },
       [&](auto& r) { dimensionStyle.ReadTagged(r); }, "Cast attempt to wrong entity type", {2}},
      {"two point references in a text",
       [&](auto& w) {
         w.WriteTagBegin(QdxTag::Text);
         w.WriteTagBegin(QdxTag::TextLeaderPointRef);
         pointRef(w, 40, {});
         // Either point reference alone would be accepted; it is the second within one wrapper
         // that has to be refused.
         pointRef(w, 40, {});
         w.WriteTagEnd(QdxTag::TextLeaderPointRef);
         w.WriteTagEnd(QdxTag::Text);
       },
       [&](auto& r) { text->ReadTagged(r); }, "Too many tags found inside a wrapper tag", {}},
      {"two paths in an anchor",
       [&](auto& w) {
         w.WriteTagBegin(QdxTag::PointRef);
         w.WriteTagBegin(QdxTag::PointRefInstancePath2);
         path(w, 40, {});
         // The same rule one level further down, tried on the wrapper of the second path.
         path(w, 40, {});
         w.WriteTagEnd(QdxTag::PointRefInstancePath2);
         w.WriteTagEnd(QdxTag::PointRef);
       },
       [&](auto& r) { anchor.ReadTagged(r); }, "Too many tags found inside a wrapper tag", {}},
      {"an instance list naming a face", [&](auto& w) { pointRef(w, 40, {4, 40}); },
       [&](auto& r) { anchor.ReadTagged(r); }, "Found non-instance in an instance path", {}},
      {"an instance list naming a forgotten instance", [&](auto& w) { pointRef(w, 40, {4, 5}); },
       [&](auto& r) { anchor.ReadTagged(r); }, "Found non-instance in an instance path", {5}},
      {"an arc edge naming a vertex",
       [](auto& w) {
         w.WriteTagBegin(QdxTag::DimensionRadial);
         // Id 10 is the first vertex, where an edge is expected.
         w.WriteTaggedReferenceID(QdxTag::DimensionRadialArcEdgePIDRef, 10);
         w.WriteTagEnd(QdxTag::DimensionRadial);
       },
       [&](auto& r) { radial->ReadTagged(r); }, "Cast attempt to wrong entity type", {}},
      {"a forgotten leaf", [&](auto& w) { pointRef(w, 40, {4, 5}); },
       [&](auto& r) {
         // A forgotten leaf is not an error, unlike a forgotten instance: the path is read with a
         // null leaf and keeps its two instances. A fresh anchor is used, so that nothing left by
         // an earlier case can affect the checks.
         AnchorPoint read;
         read.ReadTagged(r);
         EXPECT_EQ(read.GetLeaf(), nullptr);
         EXPECT_EQ(read.GetFirstPath().GetInstanceCount(), 2);
       },
       "", {40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = world.Write(c.write);
    const std::string error = Error([&] { world.Read(bytes, c.read, c.forget); });
    // The empty case needs its own check. Searching a message for an empty string succeeds at
    // position 0, so the branch below would pass with any error at all.
    if (*c.error == 0)
      EXPECT_EQ(error, "");
    else
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // The refused material must not have been left in the style as its font.
  EXPECT_EQ(style.GetScreenFontIfAny(), nullptr);
}

// A leader text, a linear dimension and a radial dimension that name a vertex
// and an edge which no component claims: those go at the end of the record,
// and the annotations that stay let go of them, with or without a model.
TEST(AnnotationRecordsTest, AnnotationsLetGoOfElementsDroppedAtTheEndOfTheirComponent) {
  for (const bool withModel : {false, true}) {
    SCOPED_TRACE(withModel);
    CVellomarModel model(true);
    // The model exists in both rounds, but the first runs with no active model.
    ActiveModelScope active(withModel ? &model : nullptr);
    recordbytes::Body body;
    // Ids 1 to 3 are vertices and 4 is an edge. None of them appears in the member list at the end
    // of the record, which is what makes them go.
    body.Open(QdxTag::Component).Open(QdxTag::ComponentVertices).Vertex(1, 0).Vertex(2, 1).Vertex(3, 2).Close();
    body.Open(QdxTag::ComponentEdges).Edge(4, 2, 3).Close();
    // Appends a vertex anchor on the given leaf. It opens three records and closes three, so the
    // body is back at the caller's level afterwards.
    auto anchor = [&](uint64_t leaf) {
      body.Open(QdxTag::PointRef);
      body.w.WriteTaggedInt32(QdxTag::PointRefType, AnchorPoint::kVertex);
      body.Open(QdxTag::PointRefInstancePath).Open(QdxTag::InstancePath).Id(QdxTag::InstancePathLeafPIDRef, leaf);
      body.Close().Close().Close();
    };
    body.Open(QdxTag::ComponentTexts).Open(QdxTag::Text).Element(10).Open(QdxTag::TextLeaderPointRef);
    anchor(1);
    body.Close();
    // Makes the text a leader, the kind that depends on its anchor; a screen text would not be
    // registered under the vertex.
    body.w.WriteTaggedInt32(QdxTag::TextLeaderType, CText::kModelLeader);
    body.Close().Close();
    body.Open(QdxTag::ComponentDimensionsLinear).Open(QdxTag::DimensionLinear);
    // The inner Dimension record with element 11 is closed before the first point reference opens,
    // since both are children of DimensionLinear. The two anchors name different vertices, 1 and
    // 3, so letting go is tested at both ends.
    body.Open(QdxTag::Dimension).Element(11).Close().Open(QdxTag::DimensionPtRef1);
    anchor(1);
    body.Close().Open(QdxTag::DimensionPtRef2);
    anchor(3);
    body.Close().Close().Close();
    body.Open(QdxTag::ComponentDimensionsRadial).Open(QdxTag::DimensionRadial).Open(QdxTag::Dimension).Element(12);
    body.Close().Id(QdxTag::DimensionRadialArcEdgePIDRef, 4).Close().Close();
    // The member list claims the three annotations, 10 to 12, and nothing else.
    body.Sentinel().Members({10, 11, 12}).Close();

    auto* component = new CComponent;
    QdxTaggedArchiveReader reader(body.Take());
    component->ReadRootEntitiesTagged(reader);
    std::vector<CDrawingElement*> elements;
    component->GetEntityList().CopyToVector(elements);
    // Three elements and not more: the unclaimed vertices and the edge did not get into the list.
    // An ASSERT, since the entries are indexed next.
    ASSERT_EQ(elements.size(), 3u);
    auto* text = dynamic_cast<CText*>(elements[0]);
    auto* linear = dynamic_cast<CDimensionLinear*>(elements[1]);
    auto* radial = dynamic_cast<CDimensionRadial*>(elements[2]);
    ASSERT_TRUE(text != nullptr && linear != nullptr && radial != nullptr);
    EXPECT_EQ(text->GetAnchor().GetLeaf(), nullptr);
    // Losing its vertex changes the kind too. The anchor has become a plain point, not a vertex
    // anchor with a null leaf.
    EXPECT_EQ(text->GetAnchor().GetKind(), AnchorPoint::kPoint);
    EXPECT_EQ(linear->GetStartRef().GetLeaf(), nullptr);
    EXPECT_EQ(linear->GetEndRef().GetLeaf(), nullptr);
    EXPECT_EQ(radial->GetArcEdge(), nullptr);
    // The component was made with new and is erased at the end of the round, while the model still
    // exists.
    component->Erase();
  }
}

// --- the model body ----------------------------------------------------------------------------

// A model with both styles and annotations of every kind in its root, through
// the body writer and reader: the wrappers and kind blocks carry the records,
// and the dependants are registered in the reading model's map.
TEST(AnnotationRecordsTest, AnnotatedModelsSurviveTheBodyWithTheirDependants) {
  // Declared before both models and therefore destroyed after them.
  topologytest::Curves curves;
  curves.Arc(2, 90.0, 4.0);
  CVellomarModel model(true);
  CComponent* root = model.GetRootComponent();
  uint64_t id = 100;
  for (CVertex* vertex : curves.vertices) vertex->SetPersistentId(id++);
  curves.edges[0]->GetCurve()->SetPersistentId(id++);
  // As in the world above, the comma puts both steps under the loop. Edges join the root before
  // the annotations, which fixes the element positions used after reading.
  for (CEdge* edge : curves.edges) edge->SetPersistentId(id++), root->Add(edge);
  auto* leader = new CText(u"Leader", CText::kViewBasedLeader, AnchorPoint(curves.vertices[1]), CVector3d(5, 5, 0),
                           true);
  auto* screen = new CText(u"", 0.1, 0.9);
  auto* linear = new CDimensionLinear(AnchorPoint(curves.vertices[0]), AnchorPoint(curves.edges[1]));
  auto* radial = new CDimensionRadial(curves.edges[0]);
  auto* detached = new CDimensionRadial(curves.edges[1]);
  CEntitySet none;
  detached->DetachFromSet(&none, true);
  // The order of this list is the order in the root: after the two edges, the five annotations
  // take positions 2 to 6.
  for (CDrawingElement* annotation : std::initializer_list<CDrawingElement*>{leader, screen, linear, radial, detached})
    annotation->SetPersistentId(id++), root->Add(annotation);
  model.GetTextStyle()->SetLeaderType(1);
  model.GetTextStyle()->SetScreenColor(CColor(1, 2, 3, 255));
  // The sum is 0.30000000000000004 as a double, not 0.3, so rounding on the way through the file
  // would be noticed.
  model.GetDimensionStyle()->SetHideSmallValue(0.1 + 0.2);
  model.GetDimensionStyle()->SetArrowSize(21);

  // The writer and the reader are given the same parts, so these have to live until the read is
  // done.
  MemoryParts parts;
  QdxTaggedArchiveWriter writer(&parts);
  WriteModelBody(model, writer);
  Bytes bytes = writer.TakeOutput();
  const std::vector<Rec> body = Children(bytes, Top(bytes, QdxTag::VellomarModel));
  ASSERT_NE(Find(body, QdxTag::VellomarModelTextStyle), nullptr);
  // One record and nothing beside it is expected in each of the two style wrappers.
  EXPECT_EQ(Tags(Children(bytes, *Find(body, QdxTag::VellomarModelTextStyle))), std::vector<uint16_t>{22500});
  EXPECT_EQ(Tags(Children(bytes, *Find(body, QdxTag::VellomarModelDimensionStyle))), std::vector<uint16_t>{24500});
  // Goes down three levels: the model's root wrapper, the component record inside it, and then
  // that component's own children, among them the blocks for the kinds of annotation.
  const std::vector<Rec> component = Children(bytes, Children(bytes, *Find(body, QdxTag::VellomarModelRoot))[0]);
  for (uint16_t block : {QdxTag::ComponentTexts, QdxTag::ComponentDimensionsLinear, QdxTag::ComponentDimensionsRadial})
    EXPECT_NE(Find(component, block), nullptr) << block;
  // Writing a whole model leaves the detach mark set as well.
  EXPECT_TRUE(detached->GetDetachOnWrite());

  // A second model, so what is read are new objects. They have to be compared with the originals
  // by id or value, not by pointer.
  CVellomarModel read(true);
  {
    QdxTaggedArchiveReader reader(bytes, &parts);
    ReadModelBody(read, reader);
  }
  EXPECT_EQ(read.GetTextStyle()->GetLeaderType(), 1);
  EXPECT_EQ(read.GetTextStyle()->GetScreenColor(), CColor(1, 2, 3, 255));
  EXPECT_EQ(read.GetDimensionStyle()->GetHideSmallValue(), 0.1 + 0.2);
  EXPECT_EQ(read.GetDimensionStyle()->GetArrowSize(), 21);
  std::vector<CDrawingElement*> elements;
  read.GetRootComponent()->GetEntityList().CopyToVector(elements);
  // Two edges and five annotations. Position 1, the second edge, is not looked at further.
  ASSERT_EQ(elements.size(), 7u);
  auto* readEdge = dynamic_cast<CEdge*>(elements[0]);
  auto* readLeader = dynamic_cast<CText*>(elements[2]);
  auto* readScreen = dynamic_cast<CText*>(elements[3]);
  auto* readLinear = dynamic_cast<CDimensionLinear*>(elements[4]);
  auto* readRadial = dynamic_cast<CDimensionRadial*>(elements[5]);
  auto* readDetached = dynamic_cast<CDimensionRadial*>(elements[6]);
  ASSERT_TRUE(readEdge && readLeader && readScreen && readLinear && readRadial && readDetached);
  EXPECT_EQ(readLeader->GetText(), mirova_ustring(u"Leader"));
  EXPECT_EQ(readScreen->GetText(), mirova_ustring(u""));
  EXPECT_EQ(readRadial->GetArcEdge(), readEdge);
  EXPECT_EQ(readDetached->GetArcEdge(), nullptr);
  // The radius given to Arc at the top, now carried by the dimension's own arc.
  EXPECT_EQ(readDetached->GetArc().radius, 4.0);

  CBackReferenceMap* map = read.GetBackReferenceMap();
  // The same lookup as World::Lists, but in the map of the model that was read.
  auto lists = [&](CEntity* entity, CEntity* dependant) {
    const CBackReferenceMap::Entry* entry = map->FindEntry(entity);
    return entry != nullptr &&
           std::find(entry->referrers.begin(), entry->referrers.end(), dependant) != entry->referrers.end();
  };
  CEntity* leaderVertex = readLeader->GetAnchor().GetLeaf();
  ASSERT_NE(leaderVertex, nullptr);
  // The leaf is the read model's own vertex, so it is matched with the original through the
  // persistent id.
  EXPECT_EQ(leaderVertex->GetPersistentId(), curves.vertices[1]->GetPersistentId());
  EXPECT_TRUE(lists(leaderVertex, readLeader));
  EXPECT_TRUE(lists(readLinear->GetStartRef().GetLeaf(), readLinear));
  EXPECT_TRUE(lists(readLinear->GetEndRef().GetLeaf(), readLinear));
  EXPECT_TRUE(lists(readEdge, readRadial));
  // The edge is known to have an entry from the check before, so this one fails to find the screen
  // text itself and not merely the entry.
  EXPECT_FALSE(lists(readEdge, readScreen));
  root->EraseContentsAndDefinitions();
}

}  // namespace
