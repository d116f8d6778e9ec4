/*
 * Turns the tagged records of a model body back into geometry, colours, times, texts, images and
 * entity pointers. The fixed-size forms check the tag and its byte count, then take the fields in
 * the order the writer put them; the image container is walked child by child. A plain reference
 * yields its entity at once, while a lazy one waits in lazy_ with its own assign function.
 * ResolveLazyReferences therefore has to run after the records holding the awaited entities are
 * read, and while the waiting fields are still at their addresses.
 */
#include "model/file/qdx_tagged_archive_reader.h"

#include <algorithm>
#include <string>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/utils/color.h"
#include "common/utils/guid.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/time.h"
#include "model/core/entity.h"
#include "model/file/qdx_external_binary.h"
#include "model/file/qdx_tag_names.h"
#include "model/file/qdx_tags.h"
#include "model/topology/arc3d.h"
#include "model/topology/bounded_line3d.h"

using mirova::geometry::CArc3d;
using mirova::geometry::CBoundedLine3d;
using mirova::geometry::CMatrix3x3;
using mirova::geometry::CPlane3d;
using mirova::geometry::CPoint2d;
using mirova::geometry::CPoint3d;
using mirova::geometry::CTransform;
using mirova::geometry::CUnitVector3d;
using mirova::geometry::CVector3d;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::Guid;
using mirova::utils::mirova_ustring;
using mirova::utils::Time;

namespace {

// One statement for each read: C++ leaves the evaluation order of arguments open, so reads inside
// the constructor call could swap coordinates.
CPoint3d ReadXyz(QdxTaggedArchiveReader& reader) {
  const double x = reader.ReadDouble();
  const double y = reader.ReadDouble();
  const double z = reader.ReadDouble();
  return CPoint3d(x, y, z);
}

}  // namespace

// Defined here so that the header need not include the classic archive.
bool QdxTaggedArchiveReader::ArchivesKeepStoredDirections() { return CArchive::KeepsStoredDirections(); }

// The map owns one reference on each placeholder bitmap; whoever keeps such a bitmap longer than
// the reader needs a reference of its own.
QdxTaggedArchiveReader::~QdxTaggedArchiveReader() {
  for (auto& [path, dib] : dibPlaceholders_) dib->Release();
}

// A tag missing from the table still gives its position: with the size field at 128 the text is
// "\n 128 ".
mirova_ustring QdxTaggedArchiveReader::DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const {
  mirova_ustring text;
  text.Format(u"\n%S %zu ", GetTagName(tag), static_cast<size_t>(sizeFieldPosition));
  return text;
}

CColor QdxTaggedArchiveReader::ReadTaggedColor(uint16_t tag) {
  uint8_t bytes[4];
  ReadTaggedBytes(tag, 4, bytes);
  return CColor(int{bytes[0]}, int{bytes[1]}, int{bytes[2]}, int{bytes[3]});
}

// 4 + 2 + 2 + 8 bytes. The integers go through the integer reads, not one block copy, to mirror
// WriteTaggedGuid.
Guid QdxTaggedArchiveReader::ReadTaggedGuid(uint16_t tag) {
  ExpectTagAndSize(tag, 16);
  Guid guid;
  guid.data1 = ReadUInt32();
  guid.data2 = ReadUInt16();
  guid.data3 = ReadUInt16();
  ReadBytes(guid.data4, 8);
  return guid;
}

// Signed on purpose: a stored 4294967295 becomes -1, one second before 1970, where an unsigned
// read would give a time in 2106.
Time QdxTaggedArchiveReader::ReadTaggedTime(uint16_t tag) { return Time(int64_t{ReadTaggedInt32(tag)}); }

CPoint3d QdxTaggedArchiveReader::ReadTaggedPoint3d(uint16_t tag) {
  ExpectTagAndSize(tag, 24);
  return ReadXyz(*this);
}

CVector3d QdxTaggedArchiveReader::ReadTaggedVector3d(uint16_t tag) {
  ExpectTagAndSize(tag, 24);
  const CPoint3d xyz = ReadXyz(*this);
  return CVector3d(xyz.x, xyz.y, xyz.z);
}

void QdxTaggedArchiveReader::ReadDirection(CUnitVector3d& vector) {
  const double x = ReadDouble();
  const double y = ReadDouble();
  const double z = ReadDouble();
  // With the switch on, a unit-length triple is kept bit for bit. Otherwise, or when SetIfUnit
  // refuses, Set normalises: (0, 0, 2) becomes (0, 0, 1).
  if (!(keepsStoredDirections_ && vector.SetIfUnit(x, y, z))) vector.Set(x, y, z);
}

void QdxTaggedArchiveReader::ReadTaggedUnitVector3d(uint16_t tag, CUnitVector3d& vector) {
  ExpectTagAndSize(tag, 24);
  ReadDirection(vector);
}

CPoint2d QdxTaggedArchiveReader::ReadTaggedPoint2d(uint16_t tag) {
  ExpectTagAndSize(tag, 16);
  const double x = ReadDouble();
  const double y = ReadDouble();
  return CPoint2d(x, y);
}

CPlane3d QdxTaggedArchiveReader::ReadTaggedPlane(uint16_t tag) {
  ExpectTagAndSize(tag, 32);
  const double a = ReadDouble();
  const double b = ReadDouble();
  const double c = ReadDouble();
  const double d = ReadDouble();
  CPlane3d plane;
  // The same choice as in ReadDirection, made for the four coefficients together.
  if (!(keepsStoredDirections_ && plane.SetIfUnit(a, b, c, d))) plane.Set(a, b, c, d);
  return plane;
}

// Everything is read before the line changes, so a short record leaves it as it was.
void QdxTaggedArchiveReader::ReadTaggedBoundedLine(uint16_t tag, CBoundedLine3d& line) {
  // Eight doubles: three for the origin, three for the direction, then start and end.
  ExpectTagAndSize(tag, 64);
  const CPoint3d origin = ReadXyz(*this);
  CUnitVector3d direction;
  ReadDirection(direction);
  const double start = ReadDouble();
  const double end = ReadDouble();
  line.origin = origin;
  // Field by field: assigning the whole vector would renormalise it.
  line.direction.x = direction.x;
  line.direction.y = direction.y;
  line.direction.z = direction.z;
  line.start = start;
  line.end = end;
}

CMatrix3x3 QdxTaggedArchiveReader::ReadTaggedMatrix3x3(uint16_t tag) {
  ExpectTagAndSize(tag, 72);
  CMatrix3x3 matrix;
  for (double& element : matrix.m) element = ReadDouble();
  return matrix;
}

CTransform QdxTaggedArchiveReader::ReadTaggedTransform(uint16_t tag) {
  // 104 bytes are nine matrix elements (72), the origin (24) and the scale (8). The first
  // CTransform only carries the nine elements to SetFromParts, whose last argument asks for
  // renormalising.
  ExpectTagAndSize(tag, 104);
  CTransform linear;
  for (double& element : linear.m) element = ReadDouble();
  const CPoint3d origin = ReadXyz(*this);
  const double scale = ReadDouble();
  CTransform transform;
  transform.SetFromParts(linear, origin, scale, !keepsStoredDirections_);
  return transform;
}

std::vector<CPoint3d> QdxTaggedArchiveReader::ReadTaggedPointArray(uint16_t tag) {
  const uint32_t size = ExpectTag(tag);
  // A size of 48 means two points and 0 an empty array; 50 is refused, since a partial point would
  // leave the position off the next tag.
  if (size % 24 != 0) Fail("Invalid size encountered");
  // Checked before anything is allocated for the points.
  if (size > GetSize() - GetPosition()) Fail("Read past EOF");
  // The size now fits the remaining input. Unchecked, a size field of 4294967280 would reserve
  // room for 178956970 points before the first read could fail.
  std::vector<CPoint3d> points;
  points.reserve(size / 24);
  for (uint32_t i = 0; i < size / 24; ++i) points.push_back(ReadXyz(*this));
  return points;
}

void QdxTaggedArchiveReader::ReadTaggedArc3d(uint16_t tag, CArc3d& arc) {
  ExpectTagAndSize(tag, 128);
  const CPoint3d centre = ReadXyz(*this);
  const double a = ReadDouble();
  const double b = ReadDouble();
  const double c = ReadDouble();
  const double d = ReadDouble();
  CPlane3d plane;
  // Here the switch plays no part: a plane that is not unit length ends the read instead of being
  // normalised.
  if (!plane.SetIfUnit(a, b, c, d)) Fail("Invalid plane data while reading an Arc3d");
  const CPoint3d xAxis = ReadXyz(*this);
  const CPoint3d yAxis = ReadXyz(*this);
  const double radius = ReadDouble();
  const double start = ReadDouble();
  const double end = ReadDouble();
  // The arc changes only from here on, so a short record or a refused plane leaves it as it was.
  arc.center = centre;
  arc.plane = plane;
  arc.xAxis = CVector3d(xAxis.x, xAxis.y, xAxis.z);
  arc.yAxis = CVector3d(yAxis.x, yAxis.y, yAxis.z);
  arc.radius = radius;
  arc.startAngle = start;
  arc.endAngle = end;
}

// Without a NUL, find returns npos and min picks the full length; "ab", NUL, "cd" gives "ab".
mirova_ustring QdxTaggedArchiveReader::ReadTaggedUString(uint16_t tag) {
  std::string utf8;
  ReadTaggedString(tag, utf8);
  // Ends at its first NUL, as the texts of the classic form and of the XML
  // parts do.
  return mirova_ustring(utf8.data(), std::min(utf8.size(), utf8.find('\0')));
}

// The cast checks nothing. It holds because entities are registered as CEntity pointers; the
// address of another base or derived type could be misread here.
CEntity* QdxTaggedArchiveReader::ReadTaggedEntityReference(uint16_t tag) {
  return static_cast<CEntity*>(ReadTaggedReference(tag));
}

void QdxTaggedArchiveReader::ReadTaggedLazyReference(uint16_t tag, CEntity** field) {
  // The lambda captures nothing, so it converts to the plain function pointer kept in LazyField.
  // It accepts any entity, unlike the typed overload, which can return false.
  AddLazyReference(ReadTaggedId(tag), field, [](void* target, CEntity* entity) {
    *static_cast<CEntity**>(target) = entity;
    return true;
  });
}

void QdxTaggedArchiveReader::ResolveLazyReferences() {
  std::multimap<uint64_t, LazyField> waiting;
  // Moved to a local table first, so that a throw from Fail below discards the rest with it.
  // Fields assigned before the throw keep their entities.
  waiting.swap(lazy_);
  for (auto at = waiting.begin(); at != waiting.end();) {
    const uint64_t id = at->first;
    CEntity* entity = static_cast<CEntity*>(ResolveReference(id));
    if (entity == nullptr) Fail("Could not lookup lazy PID ref");
    // The inner loop moves `at` past all fields waiting for this id, which is why the outer loop
    // has no step of its own. Ids 5, 5, 9 take two lookups and three assignments.
    for (const auto end = waiting.upper_bound(id); at != end; ++at) {
      if (!at->second.assign(at->second.field, entity)) Fail("Cast attempt to wrong entity type");
    }
  }
}

std::unique_ptr<mirova::imageutils::ImageRep> QdxTaggedArchiveReader::ReadTaggedImageRep(uint16_t tag) {
  BeginTag(tag);
  std::vector<uint8_t> bytes;
  uint16_t child = 0;
  while (NextChild(tag, child)) {
    if (child == QdxTag::ImageRepExternalBufferPath) {
      // A named part that cannot be read fails the whole read, while bytes that do not decode only
      // give a null image further down.
      const mirova_ustring path = ReadTaggedUString(child);
      if (path.empty() || external_ == nullptr || !external_->ReadBinary(path, bytes, QdxPartKind::kImage))
        Fail("Failed to read ImageRep buffer");
    } else if (child == QdxTag::ImageRepInlineBuffer) {
      ReadTaggedByteVector(child, bytes);
    }
  }
  EndTag(tag);
  // An empty container is what the writer leaves for a missing image. The upper bound protects the
  // cast to 32 bits below. Both come after EndTag, so a null result still leaves the reader past
  // the record.
  if (bytes.empty() || bytes.size() > UINT32_MAX) return nullptr;
  mirova::imageutils::ImageBuffer buffer;
  if (!buffer.Assign(static_cast<uint32_t>(bytes.size()), bytes.data(), false,
                     mirova::imageutils::ImageBuffer::kDefaultQuality))
    return nullptr;
  auto image = std::make_unique<mirova::imageutils::ImageRep>();
  if (!image->LoadFromBuffer(buffer)) return nullptr;
  return image;
}
