/*
 * Drives the tagged archive writer and reader against each other and against fixed bytes. A record
 * is a two-byte tag and a four-byte size, both little-endian, followed by the payload; containers
 * hold further records as their payload. Most tests write with one object, take its output and
 * hand that to a reader, then check the values, the bytes or the position reached. References
 * depend on state that both sides build up as they go: an id has to be known before a plain
 * reference to it, while lazy references wait until they are resolved. Failures are compared by
 * exact message, and images are followed into external parts or inline buffers.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/feature_switches.h"
#include "common/utils/guid.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/time.h"
#include "model/core/entity.h"
#include "model/core/ordered_set.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/memory_parts.h"
#include "model/topology/arc3d.h"
#include "model/topology/bounded_line3d.h"

namespace {

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::imageutils::ImageRep;
using mirova::tagged_archive::TaggedArchiveException;
using mirova::utils::CColor;
using mirova::utils::Guid;
using mirova::utils::mirova_ustring;
using mirova::utils::Time;
using QdxTaggedArchiveBytes = std::vector<uint8_t>;
using Xyz = std::array<double, 3>;

// An entity that keeps the persistent id it is given.
class PidEntity : public CEntity {
 public:
  // An id of 0 counts as unassigned: the writer refuses to reference such an entity. The default
  // suits objects that are about to be read.
  explicit PidEntity(uint64_t id = 0) { SetPersistentId(id); }
  bool TakesPersistentId() const override { return true; }
};

// A sibling type for the cast check: a plain PidEntity is not an OtherEntity, so a field of this
// type must refuse one.
class OtherEntity : public PidEntity {
 public:
  using PidEntity::PidEntity;
};

// Two lower-case digits per byte, high half first, so 0xde becomes "de" and results can be
// compared with the literals below.
std::string Hex(const QdxTaggedArchiveBytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The inverse of Hex. Digits are taken in pairs and an odd one at the end is dropped; an empty
// string gives no bytes.
QdxTaggedArchiveBytes FromHex(const std::string& hex) {
  QdxTaggedArchiveBytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

template <class T>
Xyz XyzOf(const T& v) {
  // An array compares element by element without tolerance, which is what exact round trips call
  // for.
  return {v.x, v.y, v.z};
}

// The message of the TaggedArchiveException that `action` throws; empty when none.
template <class Archive>
std::string FailureOf(Archive& archive, const std::function<void(Archive&)>& action) {
  // Catches the archive's own exception type and nothing else, so an unexpected one escapes to the
  // test framework and fails the test instead of passing for a message.
  try {
    action(archive);
  } catch (const TaggedArchiveException& e) {
    return e.what();
  }
  return {};
}

// Fills the nine matrix elements in the order given. Origin and scale are left to SetFromParts, to
// which the callers pass the result.
CTransform Linear(std::array<double, 9> m) {
  CTransform t;
  std::copy(m.begin(), m.end(), t.m);
  return t;
}

// Feature switches are global state. Resetting them on construction makes a test independent of
// what ran before, and resetting them in the destructor undoes the change even when an ASSERT
// leaves the test early.
class RoundTripSwitch {
 public:
  explicit RoundTripSwitch(bool on) {
    FeatureSwitches::Reset();
    if (on) FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
  }
  ~RoundTripSwitch() { FeatureSwitches::Reset(); }
};

// Each case fixes both directions: the exact bytes written, and the value read from them. The
// first one shows the layout: 0100 is tag 1, 04000000 the size 4, and 01020304 the payload.
TEST(QdxTaggedArchiveTest, LeafFormsAreByteExactAndReadBack) {
  RoundTripSwitch off(false);
  struct Case {
    const char* what;
    std::function<void(QdxTaggedArchiveWriter&)> write;
    // Header and payload together; the first twelve digits are the six header bytes.
    std::string hex;
    std::function<void(QdxTaggedArchiveReader&)> readBack;
  };
  // The first three fields are stored little-endian and the last eight bytes in order, so
  // 0x11223344 appears as 44332211 and 0x5566 as 6655, while 99aa and the rest stay as they are.
  Guid guid;
  guid.data1 = 0x11223344;
  guid.data2 = 0x5566;
  guid.data3 = 0x7788;
  const uint8_t data4[8] = {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01};
  std::copy(data4, data4 + 8, guid.data4);
  CTransform quarterTurn;
  // Takes 13 doubles, or 104 bytes (68 in hex): nine matrix elements, the origin and the scale.
  quarterTurn.SetFromParts(Linear({0, 1, 0, -1, 0, 0, 0, 0, 1}), CPoint3d(1, 2, 3), 1.0, false);
  CArc3d arc;
  // The plane passes through the centre, as 1 * 3 - 3 is 0, and its normal has unit length, which
  // the archive insists on. The 128 bytes are 16 doubles: centre, four plane values, two axes,
  // radius and the two angles.
  arc.SetAll(CPoint3d(1, 2, 3), CVector3d(2, 0, 0), CVector3d(0, 2, 0), CPlane3d(0, 0, 1, -3), 2, 0, M_PI / 2);
  // One character of each UTF-8 length: five ASCII bytes, then two, three and four bytes, 14 in
  // total, which is the size 0e in the record.
  const mirova_ustring text(u"Wall \u00fc\u20ac\U0001F600");

  const Case cases[] = {
      {"colour R, G, B, A", [](auto& w) { w.WriteTaggedColor(1, CColor(1, 2, 3, 4)); }, "01000400000001020304",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedColor(1), CColor(1, 2, 3, 4)); }},
      {"GUID u32, u16, u16, 8 bytes", [&](auto& w) { w.WriteTaggedGuid(1, guid); },
       "010010000000443322116655887799aabbccddeeff01",
       [&](auto& r) { EXPECT_TRUE(r.ReadTaggedGuid(1) == guid); }},
      {"time", [](auto& w) { w.WriteTaggedTime(1, Time(1700000000)); }, "01000400000000f15365",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedTime(1), Time(1700000000)); }},
      {"time before 1970", [](auto& w) { w.WriteTaggedTime(1, Time(-86400)); }, "01000400000080aefeff",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedTime(1), Time(-86400)); }},
      {"point", [](auto& w) { w.WriteTaggedPoint3d(1, CPoint3d(1, -2, 0.5)); },
       "010018000000000000000000f03f00000000000000c0000000000000e03f",
       [](auto& r) { EXPECT_EQ(XyzOf(r.ReadTaggedPoint3d(1)), (Xyz{1, -2, 0.5})); }},
      {"vector", [](auto& w) { w.WriteTaggedVector3d(1, CVector3d(0, 0, 3)); },
       "010018000000000000000000000000000000000000000000000000000840",
       [](auto& r) { EXPECT_EQ(XyzOf(r.ReadTaggedVector3d(1)), (Xyz{0, 0, 3})); }},
      {"unit vector", [](auto& w) { w.WriteTaggedUnitVector3d(1, CUnitVector3d(0, -1, 0)); },
       "0100180000000000000000000000000000000000f0bf0000000000000000",
       [](auto& r) {
         CUnitVector3d v;
         r.ReadTaggedUnitVector3d(1, v);
         EXPECT_EQ(XyzOf(v), (Xyz{0, -1, 0}));
       }},
      {"2D point", [](auto& w) { w.WriteTaggedPoint2d(1, CPoint2d(1.5, -2)); },
       "010010000000000000000000f83f00000000000000c0",
       [](auto& r) {
         const CPoint2d p = r.ReadTaggedPoint2d(1);
         EXPECT_EQ(p.x, 1.5);
         EXPECT_EQ(p.y, -2);
       }},
      {"plane", [](auto& w) { w.WriteTaggedPlane(1, CPlane3d(0, 0, 1, -2)); },
       "01002000000000000000000000000000000000000000000000000000f03f00000000000000c0",
       [](auto& r) {
         const CPlane3d p = r.ReadTaggedPlane(1);
         EXPECT_EQ((std::array<double, 4>{p.a, p.b, p.c, p.d}), (std::array<double, 4>{0, 0, 1, -2}));
       }},
      {"bounded line",
       [](auto& w) { w.WriteTaggedBoundedLine(1, CBoundedLine3d::FromPoints(CPoint3d(1, 2, 3), CPoint3d(6, 2, 3))); },
       "010040000000000000000000f03f00000000000000400000000000000840000000000000f03f000000000000000000000000"
       "0000000000000000000000000000000000001440",
       [](auto& r) {
         CBoundedLine3d line;
         r.ReadTaggedBoundedLine(1, line);
         // The segment runs from x = 1 to x = 6, so it is stored as a unit direction with the
         // distances 0 and 5 along it.
         EXPECT_EQ(XyzOf(line.origin), (Xyz{1, 2, 3}));
         EXPECT_EQ(XyzOf(line.direction), (Xyz{1, 0, 0}));
         EXPECT_EQ(line.start, 0);
         EXPECT_EQ(line.end, 5);
       }},
      {"3x3 matrix",
       [](auto& w) {
         CMatrix3x3 m;
         // Nine different values, so a transposed or shifted matrix cannot read back as the same
         // one.
         for (int i = 0; i < 9; ++i) m.m[i] = i + 1;
         w.WriteTaggedMatrix3x3(1, m);
       },
       "010048000000000000000000f03f000000000000004000000000000008400000000000001040000000000000144000000000"
       "000018400000000000001c4000000000000020400000000000002240",
       [](auto& r) {
         const CMatrix3x3 m = r.ReadTaggedMatrix3x3(1);
         for (int i = 0; i < 9; ++i) EXPECT_EQ(m.m[i], i + 1);
       }},
      {"transform", [&](auto& w) { w.WriteTaggedTransform(1, quarterTurn); },
       "0100680000000000000000000000000000000000f03f0000000000000000000000000000f0bf000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000f03f000000000000f03f0000000000000040000000000000"
       "0840000000000000f03f",
       [&](auto& r) {
         const CTransform t = r.ReadTaggedTransform(1);
         for (int i = 0; i < 9; ++i) EXPECT_EQ(t.m[i], quarterTurn.m[i]) << i;
         EXPECT_EQ(XyzOf(t.origin), (Xyz{1, 2, 3}));
         EXPECT_EQ(t.scale, 1);
       }},
      {"arc of 128 bytes", [&](auto& w) { w.WriteTaggedArc3d(1, arc); },
       "010080000000000000000000f03f000000000000004000000000000008400000000000000000000000000000000000000000"
       "0000f03f00000000000008c00000000000000040000000000000000000000000000000000000000000000000000000000000"
       "0040000000000000000000000000000000400000000000000000182d4454fb21f93f",
       [&](auto& r) {
         CArc3d read;
         r.ReadTaggedArc3d(1, read);
         EXPECT_EQ(XyzOf(read.center), (Xyz{1, 2, 3}));
         EXPECT_EQ((std::array<double, 4>{read.plane.a, read.plane.b, read.plane.c, read.plane.d}),
                   (std::array<double, 4>{0, 0, 1, -3}));
         EXPECT_EQ(XyzOf(read.xAxis), (Xyz{2, 0, 0}));
         EXPECT_EQ(XyzOf(read.yAxis), (Xyz{0, 2, 0}));
         EXPECT_EQ(read.radius, 2);
         EXPECT_EQ(read.startAngle, 0);
         EXPECT_EQ(read.endAngle, M_PI / 2);
       }},
      {"text as UTF-8 without terminator", [&](auto& w) { w.WriteTaggedUString(1, text); },
       "01000e00000057616c6c20c3bce282acf09f9880", [&](auto& r) { EXPECT_EQ(r.ReadTaggedUString(1), text); }},
      {"point array",
       [](auto& w) { w.WriteTaggedPointArray(1, std::vector<CPoint3d>{CPoint3d(1, 2, 3), CPoint3d(4, 5, 6)}); },
       "010030000000000000000000f03f000000000000004000000000000008400000000000001040000000000000144000000000"
       "00001840",
       [](auto& r) {
         const auto points = r.ReadTaggedPointArray(1);
         ASSERT_EQ(points.size(), 2u);
         EXPECT_EQ(XyzOf(points[0]), (Xyz{1, 2, 3}));
         EXPECT_EQ(XyzOf(points[1]), (Xyz{4, 5, 6}));
       }},
      {"id 0 in no bytes", [](auto& w) { w.WriteTaggedId(1, 0); }, "010000000000",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedId(1), 0u); }},
      {"id 255 in one byte", [](auto& w) { w.WriteTaggedId(1, 255); }, "010001000000ff",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedId(1), 255u); }},
      {"id 256 in two bytes", [](auto& w) { w.WriteTaggedId(1, 256); }, "0100020000000001",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedId(1), 256u); }},
      {"id 2^32-1 in four bytes", [](auto& w) { w.WriteTaggedId(1, UINT32_MAX); }, "010004000000ffffffff",
       [](auto& r) { EXPECT_EQ(r.ReadTaggedId(1), UINT32_MAX); }},
      {"id 2^56 in eight bytes", [](auto& w) { w.WriteTaggedId(1, uint64_t{1} << 56); },
       "0100080000000000000000000001", [](auto& r) { EXPECT_EQ(r.ReadTaggedId(1), uint64_t{1} << 56); }},
      {"reference array",
       [](auto& w) {
         // The writer refuses references to ids it does not know; registering makes them known
         // without writing a record. In the array each id is preceded by its byte count: 01 05,
         // then 02 0001, then 05 0000000001, eleven bytes in all.
         for (uint64_t id : {5ull, 256ull, 1ull << 32}) w.RegisterObjectID(id);
         w.WriteTaggedReferenceIDVector(1, {5, 256, 1ull << 32});
       },
       "01000b0000000105020001050000000001",
       [](auto& r) {
         std::vector<uint64_t> ids;
         r.ReadTaggedIdVector(1, ids);
         EXPECT_EQ(ids, (std::vector<uint64_t>{5, 256, 1ull << 32}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QdxTaggedArchiveWriter writer;
    c.write(writer);
    QdxTaggedArchiveBytes bytes = writer.TakeOutput();
    // Has to come before the bytes are moved into the reader.
    EXPECT_EQ(Hex(bytes), c.hex);
    QdxTaggedArchiveReader reader(std::move(bytes));
    c.readBack(reader);
    // Reaching the end shows that the read consumed the whole payload and would leave the next
    // record in the right place.
    EXPECT_EQ(reader.GetPosition(), reader.GetSize());
  }
}

// Stored as 4 bytes: the seconds past 2^31 - 1 wrap to before 1970.
TEST(QdxTaggedArchiveTest, TimesPast2038ComeBackWrapped) {
  QdxTaggedArchiveWriter writer;
  // Stored as 00000080, which is -2^31 when the four bytes are read as a signed number.
  writer.WriteTaggedTime(1, Time(int64_t{1} << 31));  // 2038-01-19 03:14:08 UTC
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  EXPECT_EQ(reader.ReadTaggedTime(1), Time(-(int64_t{1} << 31)));  // 1901-12-13 20:45:52 UTC
}

TEST(QdxTaggedArchiveTest, RoundTripSwitchKeepsUnitValuesExactly) {
  struct Case {
    Xyz stored;
    bool switchOn;
    bool kept;
  };
  // What counts is how far the squared length is from 1. A third component of 1e-7 adds 1e-14,
  // which is within 2.22e-14; 2e-7 adds 4e-14, which is not. The first two rows store the same
  // value, so the switch alone makes their difference.
  const Case cases[] = {
      {{0.6, 0.8, 1e-7}, false, false},  // within rounding of unit length, renormalised
      {{0.6, 0.8, 1e-7}, true, true},    // kept as stored
      {{0.6, 0.8, 2e-7}, true, false},   // beyond 2.22e-14 of unit length: renormalised anyway
      {{0.6, 0.8, 1e-9}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.stored[2] << (c.switchOn ? " on" : " off"));
    RoundTripSwitch roundTrip(c.switchOn);
    CUnitVector3d normalised;
    // Set normalises, so it supplies the expected result for the rows whose value is not kept.
    normalised.Set(c.stored[0], c.stored[1], c.stored[2]);
    const Xyz expected = c.kept ? c.stored : XyzOf(normalised);

    QdxTaggedArchiveWriter writer;
    // FromRaw bypasses the normalisation; with Set the value would already be corrected before it
    // reached the archive, and the test would have nothing to observe.
    writer.WriteTaggedUnitVector3d(1, CUnitVector3d::FromRaw(c.stored[0], c.stored[1], c.stored[2]));
    writer.WriteTaggedPlane(2, CPlane3d(c.stored[0], c.stored[1], c.stored[2], 0));
    CBoundedLine3d line;
    line.direction = CUnitVector3d::FromRaw(0, 0, 1);
    line.direction.x = c.stored[0];
    line.direction.y = c.stored[1];
    line.direction.z = c.stored[2];
    writer.WriteTaggedBoundedLine(3, line);
    QdxTaggedArchiveReader reader(writer.TakeOutput());
    CUnitVector3d vector;
    reader.ReadTaggedUnitVector3d(1, vector);
    // Compared exactly, because renormalising changes these numbers by only a few units of 1e-15
    // and a tolerance would hide it.
    EXPECT_EQ(XyzOf(vector), expected);
    const CPlane3d plane = reader.ReadTaggedPlane(2);
    EXPECT_EQ((Xyz{plane.a, plane.b, plane.c}), expected);
    CBoundedLine3d read;
    reader.ReadTaggedBoundedLine(3, read);
    EXPECT_EQ(XyzOf(read.direction), expected);
  }

  // A rigid transform a little off orthonormal is straightened unless the switch keeps it.
  CTransform skewed;
  // The 1e-9 has no counterpart in element 3, so the first two axes are slightly off
  // perpendicular.
  skewed.SetFromParts(Linear({1, 1e-9, 0, 0, 1, 0, 0, 0, 1}), CPoint3d(), 1.0, false);
  for (bool on : {false, true}) {
    RoundTripSwitch roundTrip(on);
    QdxTaggedArchiveWriter writer;
    writer.WriteTaggedTransform(1, skewed);
    QdxTaggedArchiveReader reader(writer.TakeOutput());
    const CTransform read = reader.ReadTaggedTransform(1);
    // With the switch on, both off-diagonal elements must be untouched; with it off, at least one
    // must have changed.
    EXPECT_EQ(read.m[1] == skewed.m[1] && read.m[3] == skewed.m[3], on) << on;
  }
}

// In the expected bytes the tag EntityPID, 1502, appears as de05 and the id 300 as 2c01. The null
// references leave no trace, and a forward reference has the same form as a plain one.
TEST(QdxTaggedArchiveTest, ReferencesByPersistentId) {
  PidEntity first(7);
  PidEntity later(300);
  PidEntity dropped(9);
  QdxTaggedArchiveWriter writer;
  writer.WriteTaggedObjectID(QdxTag::EntityPID, first.GetPersistentId());
  writer.WriteTaggedObjectID(QdxTag::EntityPID, dropped.GetPersistentId());
  writer.WriteTaggedEntityReference(10, &first);
  writer.WriteTaggedEntityReference(11, nullptr);  // writes nothing
  writer.WriteTaggedEntityReference(12, &dropped);
  // The id of this entity is written further down. A plain reference at this point would be
  // refused, a forward one is not.
  writer.WriteTaggedForwardReference(13, &later);
  writer.WriteTaggedForwardReference(14, &later);
  writer.WriteTaggedForwardReference(15, nullptr);  // writes nothing
  writer.WriteTaggedObjectID(QdxTag::EntityPID, later.GetPersistentId());
  // A forward reference may just as well point back to an id that has already been written.
  writer.WriteTaggedForwardReference(16, &first);
  QdxTaggedArchiveBytes bytes = writer.TakeOutput();
  EXPECT_EQ(Hex(bytes),
            "de050100000007de0501000000090a0001000000070c0001000000090d00020000002c010e00020000002c01de0502000000"
            "2c0110000100000007");

  QdxTaggedArchiveReader reader(std::move(bytes));
  PidEntity readFirst, readLater, readDropped;
  reader.ReadTaggedObjectID(QdxTag::EntityPID, static_cast<CEntity*>(&readFirst));
  reader.ReadTaggedObjectID(QdxTag::EntityPID, static_cast<CEntity*>(&readDropped));
  // A forgotten id is still remembered as seen: a plain reference to it reads as null, whereas an
  // id that was not read at all raises an error.
  reader.ForgetObjectID(9);
  EXPECT_EQ(reader.ReadTaggedEntityReference(10), &readFirst);
  EXPECT_EQ(reader.ReadTaggedEntityReference(12), nullptr);  // read and then dropped
  // Two fields waiting for one id are both filled when it resolves.
  CEntity* firstField = nullptr;
  PidEntity* typedField = nullptr;
  CEntity* earlyField = nullptr;
  reader.ReadTaggedLazyReference(13, &firstField);
  reader.ReadTaggedLazyReference(14, &typedField);
  reader.ReadTaggedObjectID(QdxTag::EntityPID, static_cast<CEntity*>(&readLater));
  // The target has been read already, yet the field still waits for the resolve step like the
  // other two, which is why the count is 3.
  reader.ReadTaggedLazyReference(16, &earlyField);
  EXPECT_EQ(reader.GetLazyReferenceCount(), 3u);
  EXPECT_EQ(firstField, nullptr);
  // The readers of lazy fields keep the address of the field, so these variables have to stay
  // alive and in place until this call.
  reader.ResolveLazyReferences();
  EXPECT_EQ(firstField, &readLater);
  EXPECT_EQ(typedField, &readLater);
  EXPECT_EQ(earlyField, &readFirst);
  EXPECT_EQ(reader.GetLazyReferenceCount(), 0u);
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());

  // Cleared references are never filled.
  QdxTaggedArchiveWriter again;
  again.WriteTaggedForwardReference(13, &later);
  QdxTaggedArchiveReader clearing(again.TakeOutput());
  CEntity* cleared = nullptr;
  clearing.ReadTaggedLazyReference(13, &cleared);
  // Id 300 is not read by this archive, so resolving without clearing first would throw.
  clearing.ClearLazyReferences();
  clearing.ResolveLazyReferences();
  EXPECT_EQ(cleared, nullptr);
}

// Ids are written in ascending order unless the caller asks to keep the insertion order: 30, 10,
// 4096 becomes 0a, 1e, 0010 in the sorted form. The removed member, 20 or 14 in hex, appears in
// neither.
TEST(QdxTaggedArchiveTest, ReferenceSetsWriteTheLiveMembers) {
  PidEntity a(30), b(10), c(20), d(0x1000);
  OrderedSet<PidEntity*> set;
  for (PidEntity* e : {&a, &b, &c, &d}) set.Insert(e);
  set.Remove(&c);  // marked in the middle of the records
  struct Case {
    bool keepOrder;
    std::string hex;
  };
  const Case cases[] = {
      {false, "010007000000010a011e020010"},
      {true, "010007000000011e010a020010"},
  };
  for (const Case& cs : cases) {
    QdxTaggedArchiveWriter writer;
    // The removed entity is registered too, so its absence from the bytes is due to the removal
    // and not to an unknown id.
    for (PidEntity* e : {&a, &b, &c, &d}) writer.RegisterObjectID(e->GetPersistentId());
    writer.WriteTaggedReferenceSet(1, set, cs.keepOrder);
    EXPECT_EQ(Hex(writer.TakeOutput()), cs.hex) << cs.keepOrder;
  }
  // Writing must not leave an iteration of the set open.
  EXPECT_EQ(set.GetIterationCount(), 0);

  // The objects come back in stored order.
  QdxTaggedArchiveWriter writer;
  // The removed entity gets no id record here. The set can still be written, which shows that
  // removed members are not checked either.
  for (PidEntity* e : {&a, &b, &d}) writer.WriteTaggedObjectID(2, e->GetPersistentId());
  writer.WriteTaggedReferenceSet(1, set, true);
  QdxTaggedArchiveReader reader(writer.TakeOutput());
  PidEntity readA, readB, readD;
  for (PidEntity* e : {&readA, &readB, &readD}) reader.ReadTaggedObjectID(2, static_cast<CEntity*>(e));
  std::vector<void*> objects;
  reader.ReadTaggedReferenceVector(1, objects);
  // The vector holds untyped pointers, so the expected addresses are those of the CEntity base,
  // the type under which the objects were given to the reader.
  EXPECT_EQ(objects, (std::vector<void*>{static_cast<CEntity*>(&readA), static_cast<CEntity*>(&readB),
                                         static_cast<CEntity*>(&readD)}));
}

// Builds a record with `build`, then runs `action` on a reader of it.
struct ReaderCase {
  const char* what;
  std::function<void(QdxTaggedArchiveWriter&)> build;
  std::function<void(QdxTaggedArchiveReader&)> action;
  const char* message;
};

// A record of `tag` with `size` and the payload given in hex.
std::function<void(QdxTaggedArchiveWriter&)> Raw(uint16_t tag, uint32_t size, const std::string& payloadHex) {
  // The header states the given size whatever the length of the payload, which allows records that
  // claim more than they hold. The lambda copies its captures because it runs after this function
  // has returned.
  return [=](QdxTaggedArchiveWriter& w) {
    w.WriteTagHeader(tag, size);
    const QdxTaggedArchiveBytes payload = FromHex(payloadHex);
    w.WriteBytes(payload.data(), payload.size());
  };
}

// Copies the bytes as they lie in memory, which matches the archive's little-endian doubles on a
// little-endian machine.
std::string Doubles(std::initializer_list<double> values) {
  QdxTaggedArchiveBytes bytes;
  for (double v : values) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + 8);
  }
  return Hex(bytes);
}

TEST(QdxTaggedArchiveTest, DamagedRecordsAreRefusedWithTheirMessages) {
  // Static, so that the lambdas in the table can use them without a capture. The reader also keeps
  // addresses of the two fields until it resolves them.
  static PidEntity entity(7);
  static CEntity* field = nullptr;
  static OtherEntity* typedField = nullptr;
  static MemoryParts parts;
  parts.parts[u"thumbnails/present.png"] = {1, 2, 3};
  const std::string arcStart = Doubles({1, 2, 3});
  // Sizes are checked against the type: an arc needs 128 bytes, a unit vector 24, a point array a
  // multiple of 24 and an id at most 8. The array of a million points claims 24,000,000 bytes but
  // carries 24, and must end in the message for a short input.
  const ReaderCase cases[] = {
      {"arc plane normal not unit length",
       Raw(1, 128, arcStart + Doubles({0, 0, 2, 0}) + Doubles({1, 0, 0, 0, 1, 0, 1, 0, 1})),
       [](auto& r) {
         CArc3d arc;
         r.ReadTaggedArc3d(1, arc);
       },
       "Invalid plane data while reading an Arc3d"},
      {"arc of 120 bytes", Raw(1, 120, Doubles({1, 2, 3, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0})),
       [](auto& r) {
         CArc3d arc;
         r.ReadTaggedArc3d(1, arc);
       },
       "Invalid size encountered"},
      {"point array of 50 bytes", Raw(1, 50, std::string(100, '0')), [](auto& r) { r.ReadTaggedPointArray(1); },
       "Invalid size encountered"},
      {"point array longer than the input", Raw(1, 24 * 1000000, Doubles({1, 2, 3})),
       [](auto& r) { r.ReadTaggedPointArray(1); }, "Read past EOF"},
      {"unit vector of 16 bytes", Raw(1, 16, Doubles({1, 0})),
       [](auto& r) {
         CUnitVector3d v;
         r.ReadTaggedUnitVector3d(1, v);
       },
       "Invalid size encountered"},
      {"reference before its own id", [](auto& w) { w.WriteTaggedId(1, 7); },
       [](auto& r) { r.ReadTaggedEntityReference(1); }, "Found a referenced object which wasn't already read"},
      {"id of 9 bytes", Raw(1, 9, "010203040506070809"), [](auto& r) { r.ReadTaggedEntityReference(1); },
       "Invalid size encountered"},
      {"lazy reference to a forgotten id",
       [](auto& w) {
         w.WriteTaggedObjectID(2, 7);
         w.WriteTaggedForwardReference(1, &entity);
       },
       [](auto& r) {
         r.ReadTaggedObjectID(2, static_cast<CEntity*>(&entity));
         // A plain reference to a forgotten id would read as null; a lazy one fails when it is
         // resolved, with a message different from that for an unseen id.
         r.ForgetObjectID(7);
         r.ReadTaggedLazyReference(1, &field);
         r.ResolveLazyReferences();
       },
       "Could not lookup lazy PID ref"},
      {"lazy reference to an unseen id", [](auto& w) { w.WriteTaggedForwardReference(1, &entity); },
       [](auto& r) {
         r.ReadTaggedLazyReference(1, &field);
         r.ResolveLazyReferences();
       },
       "Found a referenced object which wasn't already read"},
      {"lazy reference to an entity of another type",
       [](auto& w) {
         w.WriteTaggedObjectID(2, 7);
         w.WriteTaggedForwardReference(1, &entity);
       },
       [](auto& r) {
         r.ReadTaggedObjectID(2, static_cast<CEntity*>(&entity));
         // Reading the reference succeeds, as the type of its target is not checked until it is
         // resolved.
         r.ReadTaggedLazyReference(1, &typedField);
         r.ResolveLazyReferences();
       },
       "Cast attempt to wrong entity type"},
      {"tags nested too deeply",
       [](auto& w) {
         // The bound is inclusive, giving one more open tag than the reader allows. The writer
         // itself accepts this depth, so the refusal comes from the reader.
         for (size_t i = 0; i <= QdxTaggedArchiveReader::kMaxOpenTags; ++i) w.WriteTagBegin(QdxTag::TypedValueArray);
         for (size_t i = 0; i <= QdxTaggedArchiveReader::kMaxOpenTags; ++i) w.WriteTagEnd(QdxTag::TypedValueArray);
       },
       [](auto& r) {
         for (size_t i = 0; i <= QdxTaggedArchiveReader::kMaxOpenTags; ++i) r.BeginTag(QdxTag::TypedValueArray);
       },
       "Tags nested too deeply"},
      {"3 stray bytes in a parent",
       [](auto& w) {
         w.WriteTagBegin(1);
         w.WriteTaggedBytes(QdxTag::ImageRepInlineBuffer, 0, nullptr);
         // Three bytes are too few for the six-byte header of another record, so the reader hits
         // the end of the parent while looking for one.
         w.WriteBytes("\x01\x02\x03", 3);
         w.WriteTagEnd(1);
       },
       [](auto& r) { r.ReadTaggedImageRep(1); }, "Read past end of tag"},
      {"missing image part",
       [](auto& w) {
         w.WriteTagBegin(1);
         w.WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, u"thumbnails/absent.png");
         w.WriteTagEnd(1);
       },
       [](auto& r) { r.ReadTaggedImageRep(1); }, "Failed to read ImageRep buffer"},
      {"empty image part path",
       [](auto& w) {
         w.WriteTagBegin(1);
         w.WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, u"");
         w.WriteTagEnd(1);
       },
       [](auto& r) { r.ReadTaggedImageRep(1); }, "Failed to read ImageRep buffer"},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    QdxTaggedArchiveWriter writer;
    // Runs outside FailureOf, so a record that cannot even be built fails the test instead of
    // being taken for a reader error.
    c.build(writer);
    QdxTaggedArchiveReader reader(writer.TakeOutput(), &parts);
    EXPECT_EQ(FailureOf<QdxTaggedArchiveReader>(reader, c.action), c.message);
    // Holds for the cases that fail while resolving as well: the pending references are gone after
    // the exception.
    EXPECT_EQ(reader.GetLazyReferenceCount(), 0u);
  }
  // The failed cast must leave the field untouched rather than fill it with an object of the wrong
  // type.
  EXPECT_EQ(typedField, nullptr);

  // A part that exists is only asked of an archive that has an external reader.
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(1);
  writer.WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, u"thumbnails/present.png");
  writer.WriteTagEnd(1);
  QdxTaggedArchiveReader withoutParts(writer.TakeOutput());
  EXPECT_EQ(FailureOf<QdxTaggedArchiveReader>(withoutParts, [](auto& r) { r.ReadTaggedImageRep(1); }),
            "Failed to read ImageRep buffer");
}

TEST(QdxTaggedArchiveTest, WriterRefusalsCarryTheirMessages) {
  struct Case {
    const char* what;
    std::function<void(QdxTaggedArchiveWriter&)> action;
    const char* message;
    // Output already produced when the exception is thrown. An arc has its header and centre out,
    // 6 + 24 bytes, before its plane is checked; the reference writers check first and leave
    // nothing.
    size_t bytesLeft;
  };
  static PidEntity unassigned(0);
  // Has a valid id, but no writer here is told about it, which separates this case from the
  // unassigned one.
  static PidEntity unwritten(5);
  const Case cases[] = {
      {"arc plane normal not unit length, after tag, size and centre",
       [](auto& w) {
         CArc3d arc;
         arc.center = CPoint3d(1, 2, 3);
         arc.plane = CPlane3d(0, 0, 2, 0);
         w.WriteTaggedArc3d(1, arc);
       },
       "Invalid plane data while writing an Arc3d", 6 + 24},
      {"reference without a persistent id", [](auto& w) { w.WriteTaggedEntityReference(1, &unassigned); },
       "Unassigned PID when writing entity.", 0},
      {"forward reference without a persistent id", [](auto& w) { w.WriteTaggedForwardReference(1, &unassigned); },
       "Unassigned PID when writing entity.", 0},
      {"reference to an entity not written before", [](auto& w) { w.WriteTaggedEntityReference(1, &unwritten); },
       "WriteTaggedReferenceID called with zero or unknown id.", 0},
      {"reference set with an entity not written before",
       [](auto& w) {
         OrderedSet<PidEntity*> set;
         set.Insert(&unwritten);
         w.WriteTaggedReferenceSet(1, set, false);
       },
       "WriteTaggedReferenceIDVector called with zero or unknown id.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QdxTaggedArchiveWriter writer;
    EXPECT_EQ(FailureOf<QdxTaggedArchiveWriter>(writer, c.action), c.message);
    EXPECT_EQ(writer.GetBytesWritten(), c.bytesLeft);
  }
}

// The log holds the message and the open tags by name and size-field
// offset; the exception holds the message alone.
TEST(QdxTaggedArchiveTest, ErrorsNameTheOpenTags) {
  QdxTaggedArchiveWriter writer;
  writer.WriteTagBegin(QdxTag::VellomarModel);
  writer.WriteTagBegin(1);  // no such tag
  writer.WriteTaggedInt32(9, 1);
  EXPECT_EQ(FailureOf<QdxTaggedArchiveWriter>(writer, [](auto& w) { w.WriteTagEnd(QdxTag::VellomarModel); }),
            "Invalid tag nesting in WriteTagEnd.");
  // Each open tag is listed with the offset of its size field, which lies two bytes after the
  // start of the tag. The outer record starts at 0 and gives 2, the inner one at 6 and gives 8.
  // Tag 1 has no name, so its line begins with the blank.
  EXPECT_EQ(writer.GetLog().ToUtf8(),
            "\nInvalid tag nesting in WriteTagEnd.: \n------Tag Stack------\nVellomarModel 2 \n 8 ");

  QdxTaggedArchiveWriter input;
  input.WriteTagBegin(QdxTag::VellomarModel);
  input.WriteTagBegin(1);
  input.WriteTaggedInt32(9, 1);
  input.WriteTagEnd(1);
  input.WriteTagEnd(QdxTag::VellomarModel);
  QdxTaggedArchiveReader reader(input.TakeOutput());
  reader.BeginTag(QdxTag::VellomarModel);
  reader.BeginTag(1);
  // The next record has tag 9. The offsets in the log equal those of the writer above because the
  // records are laid out the same way.
  EXPECT_EQ(FailureOf<QdxTaggedArchiveReader>(reader, [](auto& r) { r.ReadTaggedInt32(7); }), "Unexpected tag");
  EXPECT_EQ(reader.GetLog().ToUtf8(), "\nUnexpected tag: \n------Tag Stack------\nVellomarModel 2 \n 8 ");
}

// A 3 x 2 picture with distinct pixels.
void DrawPicture(ImageRep& image) {
  image.Create(3, 2, ImageRep::kRGB);
  // Red follows x and green follows y, so pixel (2, 1) is (80, 100, 7) and a swapped row or column
  // shows.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) image.SetPixelColor(x, y, CColor(40 * x, 100 * y, 7, 255));
}

void ExpectPicture(const ImageRep* image) {
  // A failed ASSERT leaves this helper but not the calling test; here it protects the accesses
  // below from a null image.
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetWidth(), 3);
  ASSERT_EQ(image->GetHeight(), 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(image->GetPixelColor(x, y), CColor(40 * x, 100 * y, 7, 255)) << x << y;
}

// A picture goes to an external part when the writer has a part store, the image has a name and
// the store accepts it. Missing any one of these, it is written inline, and both forms must read
// back as the same pixels.
TEST(QdxTaggedArchiveTest, ImagesGoToPartsWhenTheyCan) {
  ImageRep picture;
  DrawPicture(picture);
  struct Case {
    const char* what;
    bool withParts;
    bool refuse;
    mirova_ustring name;
    uint16_t child;  // 0: the container stays empty
  };
  const Case cases[] = {
      {"named, with parts", true, false, u"Front View", QdxTag::ImageRepExternalBufferPath},
      {"in-memory copy", false, false, u"Front View", QdxTag::ImageRepInlineBuffer},
      {"part refused", true, true, u"Front View", QdxTag::ImageRepInlineBuffer},
      {"no name", true, false, u"", QdxTag::ImageRepInlineBuffer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryParts parts;
    parts.refuse = c.refuse;
    QdxTaggedArchiveWriter writer(c.withParts ? &parts : nullptr);
    writer.WriteTaggedImageRep(QdxTag::ViewPageSceneThumbnail, &picture, u"scene_thumbnails", c.name);
    QdxTaggedArchiveBytes bytes = writer.TakeOutput();
    // Six header bytes of the container and the two-byte tag of its child, so the indexing below
    // stays in range.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes[6] | bytes[7] << 8, c.child);
    if (c.child == QdxTag::ImageRepExternalBufferPath) {
      ASSERT_EQ(parts.parts.count(u"scene_thumbnails/Front View.png"), 1u);
      EXPECT_EQ(parts.modes[u"scene_thumbnails/Front View.png"], 0);
    } else {
      // Neither a refusal nor a missing name may leave a part behind, as the image is then stored
      // in the body.
      EXPECT_TRUE(parts.parts.empty());
    }
    QdxTaggedArchiveReader reader(std::move(bytes), &parts);
    // The returned owner lives until the end of this statement, long enough for the raw pointer
    // passed on.
    ExpectPicture(reader.ReadTaggedImageRep(QdxTag::ViewPageSceneThumbnail).get());
  }

  // An image that does not encode leaves the container empty, and an empty
  // container reads as no image.
  QdxTaggedArchiveWriter writer;
  const ImageRep empty;
  writer.WriteTaggedImageRep(1, &empty, u"thumbnails", u"x");
  writer.WriteTaggedImageRep(1, nullptr, u"thumbnails", u"x");
  QdxTaggedArchiveBytes bytes = writer.TakeOutput();
  // Two bare headers with size 0: an image that cannot be encoded and a null pointer leave the
  // same bytes.
  EXPECT_EQ(Hex(bytes), "010000000000010000000000");
  QdxTaggedArchiveReader reader(std::move(bytes));
  EXPECT_EQ(reader.ReadTaggedImageRep(1), nullptr);
  EXPECT_EQ(reader.ReadTaggedImageRep(1), nullptr);
}

// Parts that throw are logged with their path and size and passed on.
class ThrowingParts : public MemoryParts {
 public:
  explicit ThrowingParts(bool standard) : standard_(standard) {}
  bool WriteBinary(const mirova_ustring&, const void*, size_t, int) override {
    // Two kinds of exception, because the writer can quote the text of a standard one but has none
    // to log for a bare int.
    if (standard_) throw std::runtime_error("disk full");
    throw 42;
  }

 private:
  bool standard_;
};

TEST(QdxTaggedArchiveTest, ExternalBuffersAndTheirFailures) {
  QdxTaggedArchiveWriter inMemory;
  // Without a part store the call reports failure by its result and does not throw, and a path is
  // merely joined from folder and name, with the slash not doubled.
  EXPECT_FALSE(inMemory.AddExternalBuffer(u"meta/meta.dat", "abc", 3, 1));
  EXPECT_EQ(inMemory.MakeExternalPath(u"materials/", u"brick"), u"materials/brick");

  MemoryParts parts;
  QdxTaggedArchiveWriter writer(&parts);
  EXPECT_TRUE(writer.AddExternalBuffer(u"meta/meta.dat", "abc", 3, 1));
  EXPECT_EQ(parts.parts[u"meta/meta.dat"], (QdxTaggedArchiveBytes{'a', 'b', 'c'}));
  EXPECT_EQ(parts.modes[u"meta/meta.dat"], 1);
  parts.refuse = true;
  EXPECT_FALSE(writer.AddExternalBuffer(u"meta/other.dat", "abc", 3, 1));
  // A refusal is an ordinary result, reported by false, and leaves the log empty, unlike the
  // exceptions below.
  EXPECT_TRUE(writer.GetLog().empty());

  ThrowingParts standard(true);
  QdxTaggedArchiveWriter standardWriter(&standard);
  // The original exception type has to arrive here, so the writer may log it but not replace it
  // with its own.
  EXPECT_THROW(standardWriter.AddExternalBuffer(u"a/b.png", "abc", 3, 0), std::runtime_error);
  EXPECT_EQ(standardWriter.GetLog().ToUtf8(), "\ndisk full: Name of the file: a/b.png, Buffer Size: 3");

  ThrowingParts other(false);
  QdxTaggedArchiveWriter otherWriter(&other);
  EXPECT_THROW(otherWriter.AddExternalBuffer(u"a/b.png", "abc", 3, 0), int);
  EXPECT_EQ(otherWriter.GetLog().ToUtf8(),
            "\nUnknown Exception (adding buffer to zip):  Name of the file: a/b.png,                     Buffer Size: 3");
}

}  // namespace
