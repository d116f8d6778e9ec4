// Guides, custom control points and polylines in the kind blocks of a
// component record: the written order of their fields, crafted records and
// elements that no component lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/unit_vector3d.h"
#include "common/utils/gl/line_stipple_pattern.h"
#include "model/components/component.h"
#include "model/components/construction_line.h"
#include "model/components/construction_point.h"
#include "model/components/custom_control_point.h"
#include "model/components/polyline3d.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/component_record_bytes.h"

namespace {

using mirova::geometry::CPoint3d;
using recordbytes::Body;
using GuideRecordsBytes = std::vector<uint8_t>;

// Lets a unique_ptr dispose of a component through Erase instead of delete, also when a failed
// ASSERT leaves the test early.
struct GuideRecordsComponentEraser {
  void operator()(CComponent* component) const { component->Erase(); }
};
using GuideRecordsComponent = std::unique_ptr<CComponent, GuideRecordsComponentEraser>;

// One tagged record. The offsets bound its payload: start lies just past the 6-byte header and end
// is exclusive.
struct GuideRecordsRecord {
  uint16_t tag;
  size_t start;
  size_t end;
};

// The records that tile bytes[start, end).
std::vector<GuideRecordsRecord> GuideRecordsRecords(const GuideRecordsBytes& bytes, size_t start, size_t end) {
  std::vector<GuideRecordsRecord> out;
  // A header is a 2-byte tag and a 4-byte payload size. A record at offset 0 with a 10-byte
  // payload gives start 6 and end 16, and the next header is read at 16. Fewer than 6 remaining
  // bytes end the walk.
  for (size_t at = start; at + 6 <= end;) {
    uint16_t tag = 0;
    uint32_t size = 0;
    // Copied with memcpy because a record can start at an unaligned offset; the values are taken
    // in the host's byte order.
    std::memcpy(&tag, &bytes[at], 2);
    std::memcpy(&size, &bytes[at + 2], 4);
    out.push_back({tag, at + 6, at + 6 + size});
    at += 6 + size;
  }
  return out;
}

// The children of the one record `record` inside the kind block `block`.
std::vector<uint16_t> FieldsOf(const GuideRecordsBytes& bytes, uint16_t block, uint16_t record) {
  // Walks down from the component to the kind block, then to the element record and its fields.
  // Both calls of front() rely on at least one record being there.
  const GuideRecordsRecord component = GuideRecordsRecords(bytes, 0, bytes.size()).front();
  for (const GuideRecordsRecord& child : GuideRecordsRecords(bytes, component.start, component.end)) {
    if (child.tag != block) continue;
    const GuideRecordsRecord inner = GuideRecordsRecords(bytes, child.start, child.end).front();
    EXPECT_EQ(inner.tag, record);
    std::vector<uint16_t> tags;
    for (const GuideRecordsRecord& field : GuideRecordsRecords(bytes, inner.start, inner.end)) {
      tags.push_back(field.tag);
      // A polyline without points still writes its point array, empty.
      if (field.tag == QdxTag::Polyline3dPoints) {
        EXPECT_EQ(field.end - field.start, 0u);
      }
    }
    // Returns from the first block with the wanted tag, having opened just the first record in it.
    return tags;
  }
  ADD_FAILURE() << "no block " << block;
  return {};
}

TEST(GuideRecordsTest, EachRecordWritesItsFieldsInOrder) {
  GuideRecordsComponent component(new CComponent);
  uint64_t id = 1;
  // One element of each kind, so each kind block holds the single record that FieldsOf opens. The
  // ids run from 1 to 4.
  for (CDrawingElement* element :
       std::vector<CDrawingElement*>{new CConstructionLine(CPoint3d(0, 0, 0), CPoint3d(1, 0, 0)),
                                     new CConstructionPoint(CPoint3d(1, 2, 3)), new CCustomControlPoint,
                                     new CPolyline3d}) {
    element->SetPersistentId(id++);
    component->Add(element);
  }
  QdxTaggedArchiveWriter writer;
  component->Write(writer);
  const GuideRecordsBytes bytes = writer.TakeOutput();
  using V = std::vector<uint16_t>;
  // The tags are spelled as numbers here, so a renumbered tag fails the test as well as a moved
  // field.
  EXPECT_EQ(FieldsOf(bytes, QdxTag::ComponentConstructionLines, QdxTag::ConstructionLine), (V{17000, 17002, 17003}));
  EXPECT_EQ(FieldsOf(bytes, QdxTag::ComponentConstructionPoints, QdxTag::ConstructionPoint),
            (V{17000, 17005, 17006, 17007}));
  EXPECT_EQ(FieldsOf(bytes, QdxTag::ComponentCustomControlPoints, QdxTag::CustomControlPoint),
            (V{2000, 30001, 30002, 30003, 30004, 30005}));
  EXPECT_EQ(FieldsOf(bytes, QdxTag::ComponentPolylines, QdxTag::Polyline3d), (V{2000, 18501}));
}

// Fields left out keep the fresh element's values; the pattern read is a
// 16-step one; a control point's axes stay as stored.
TEST(GuideRecordsTest, CraftedRecordsKeepWhatTheyLeaveOut) {
  Body body;
  body.Open(QdxTag::Component);
  body.Open(QdxTag::ComponentConstructionPoints).Open(QdxTag::ConstructionPoint);
  // Guides carry their element data inside a nested geometry record, while the control point
  // further down has it directly in its own record.
  body.Open(QdxTag::ConstructionGeometry).Element(20).Close();
  body.w.WriteTaggedPoint3d(QdxTag::ConstructionPointPosition, CPoint3d(1, 2, 3));
  body.Close().Close();
  body.Open(QdxTag::ComponentConstructionLines).Open(QdxTag::ConstructionLine);
  body.Open(QdxTag::ConstructionGeometry).Element(21).Close();
  // The low eight of the sixteen bits are set; the line must give back exactly this pattern.
  body.w.WriteTaggedUInt16(QdxTag::ConstructionLineStipple, 0x00FF);
  body.Close().Close();
  body.Open(QdxTag::ComponentCustomControlPoints).Open(QdxTag::CustomControlPoint).Element(22);
  // Not orthogonal to the default x axis.
  body.w.WriteTaggedUnitVector3d(QdxTag::CustomControlPointYaxis, mirova::geometry::CUnitVector3d(0.6, 0.8, 0));
  body.Close().Close();
  // The member list names the elements by id; the component must then hold them at positions 0, 1
  // and 2.
  body.Sentinel().Members({20, 21, 22}).Close();
  GuideRecordsComponent component(new CComponent);
  QdxTaggedArchiveReader reader(body.Take());
  component->ReadRootEntitiesTagged(reader);
  ASSERT_EQ(component->Count(), 3);
  auto* point = dynamic_cast<CConstructionPoint*>(component->GetEntityList().GetAt(0));
  ASSERT_NE(point, nullptr);
  EXPECT_EQ(point->GetPosition().z, 3.0);
  // The record gave just the position, so the second point stays at zero and is reported as
  // absent.
  EXPECT_EQ(point->GetFromPosition().x, 0.0);
  EXPECT_FALSE(point->HasFromPosition());
  auto* line = dynamic_cast<CConstructionLine*>(component->GetEntityList().GetAt(1));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetStipple(), mirova::gl::LineStipplePattern(uint16_t{0x00FF}));
  auto* control = dynamic_cast<CCustomControlPoint*>(component->GetEntityList().GetAt(2));
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->GetYAxis().x, 0.6);
  EXPECT_EQ(control->GetXAxis().x, 1.0);
  EXPECT_EQ(control->GetPersistentId(), 22u);
}

// An element no component lists goes when its record ends; a later record
// naming it names nothing.
TEST(GuideRecordsTest, UnlistedElementsGoAndAreForgotten) {
  Body body;
  body.Open(QdxTag::Component);
  // Elements 30 and 31 have complete records, but this component closes without a member list that
  // names them.
  body.Open(QdxTag::ComponentPolylines).Open(QdxTag::Polyline3d).Element(30).Close().Close();
  body.Open(QdxTag::ComponentConstructionPoints).Open(QdxTag::ConstructionPoint);
  body.Open(QdxTag::ConstructionGeometry).Element(31).Close().Close().Close();
  body.Sentinel().Close();
  // The second component names both ids without bringing records for them.
  body.Open(QdxTag::Component).Sentinel().Members({30, 31}).Close();
  // One reader serves both components in turn, so an id it still remembered from the first would
  // show up in the count of the second.
  QdxTaggedArchiveReader reader(body.Take());
  GuideRecordsComponent first(new CComponent);
  first->ReadRootEntitiesTagged(reader);
  GuideRecordsComponent second(new CComponent);
  second->ReadRootEntitiesTagged(reader);
  EXPECT_EQ(first->Count(), 0);
  EXPECT_EQ(second->Count(), 0);
}

}  // namespace
