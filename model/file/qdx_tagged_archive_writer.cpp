/*
 * Writes the model's values in the tagged form that QdxTaggedArchiveReader takes back, so field
 * order and byte counts here must change together with the reads there. A fixed-size form declares
 * its size first and then has to write exactly that many bytes; the image uses an open container
 * closed by WriteTagEnd. Entities are stored as persistent ids, which must be assigned beforehand.
 * Large buffers are offered to the external writer first and go inline when it is absent or
 * declines them.
 */
#include "model/file/qdx_tagged_archive_writer.h"

#include <algorithm>
#include <exception>

#include "common/geometry/matrix3x3.h"
#include "common/geometry/plane3d.h"
#include "common/geometry/point2d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/color.h"
#include "common/utils/guid.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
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
using mirova::utils::CColor;
using mirova::utils::Guid;
using mirova::utils::mirova_ustring;
using mirova::utils::Time;

namespace {

// The PNG compression setting of images stored by this writer.
constexpr int32_t kPngCompression = 4;

}  // namespace

QdxTaggedArchiveWriter::~QdxTaggedArchiveWriter() = default;

// The same layout as the reader's text, so errors from both sides read alike.
mirova_ustring QdxTaggedArchiveWriter::DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const {
  mirova_ustring text;
  text.Format(u"\n%S %zu ", GetTagName(tag), static_cast<size_t>(sizeFieldPosition));
  return text;
}

void QdxTaggedArchiveWriter::WriteTaggedColor(uint16_t tag, CColor color) {
  // The casts keep the low 8 bits, so the channels are expected within 0 to 255.
  const uint8_t bytes[4] = {static_cast<uint8_t>(color.GetRed()), static_cast<uint8_t>(color.GetGreen()),
                            static_cast<uint8_t>(color.GetBlue()), static_cast<uint8_t>(color.GetAlpha())};
  WriteTaggedBytes(tag, 4, bytes);
}

void QdxTaggedArchiveWriter::WriteTaggedGuid(uint16_t tag, const Guid& guid) {
  WriteTagHeader(tag, 16);
  WriteUInt32(guid.data1);
  WriteUInt16(guid.data2);
  WriteUInt16(guid.data3);
  WriteBytes(guid.data4, 8);
}

void QdxTaggedArchiveWriter::WriteTaggedTime(uint16_t tag, Time time) {
  // Times before 1970 survive the unsigned form: -1 is stored as 4294967295, and the reader's
  // signed read makes it -1 again.
  WriteTaggedUInt32(tag, static_cast<uint32_t>(time.GetSeconds()));
}

void QdxTaggedArchiveWriter::WriteTaggedPoint3d(uint16_t tag, const CPoint3d& point) {
  WriteTagHeader(tag, 24);
  WriteDouble(point.x);
  WriteDouble(point.y);
  WriteDouble(point.z);
}

void QdxTaggedArchiveWriter::WriteTaggedVector3d(uint16_t tag, const CVector3d& vector) {
  WriteTagHeader(tag, 24);
  WriteDouble(vector.x);
  WriteDouble(vector.y);
  WriteDouble(vector.z);
}

// The components go out as they stand; whether they are normalised is decided when they are read.
void QdxTaggedArchiveWriter::WriteTaggedUnitVector3d(uint16_t tag, const CUnitVector3d& vector) {
  WriteTagHeader(tag, 24);
  WriteDouble(vector.x);
  WriteDouble(vector.y);
  WriteDouble(vector.z);
}

void QdxTaggedArchiveWriter::WriteTaggedPoint2d(uint16_t tag, const CPoint2d& point) {
  WriteTagHeader(tag, 16);
  WriteDouble(point.x);
  WriteDouble(point.y);
}

void QdxTaggedArchiveWriter::WriteTaggedPlane(uint16_t tag, const CPlane3d& plane) {
  // No unit test here, unlike the plane inside an arc: the reader can normalise this one.
  WriteTagHeader(tag, 32);
  WriteDouble(plane.a);
  WriteDouble(plane.b);
  WriteDouble(plane.c);
  WriteDouble(plane.d);
}

void QdxTaggedArchiveWriter::WriteTaggedBoundedLine(uint16_t tag, const CBoundedLine3d& line) {
  // 24 bytes of origin, 24 of direction and 16 for start and end.
  WriteTagHeader(tag, 64);
  WriteDouble(line.origin.x);
  WriteDouble(line.origin.y);
  WriteDouble(line.origin.z);
  WriteDouble(line.direction.x);
  WriteDouble(line.direction.y);
  WriteDouble(line.direction.z);
  WriteDouble(line.start);
  WriteDouble(line.end);
}

void QdxTaggedArchiveWriter::WriteTaggedMatrix3x3(uint16_t tag, const CMatrix3x3& matrix) {
  WriteTagHeader(tag, 72);
  for (double element : matrix.m) WriteDouble(element);
}

void QdxTaggedArchiveWriter::WriteTaggedTransform(uint16_t tag, const CTransform& transform) {
  // 72 + 24 + 8 bytes. Elements, origin and scale keep the order in which the reader gathers them
  // for SetFromParts.
  WriteTagHeader(tag, 104);
  for (double element : transform.m) WriteDouble(element);
  WriteDouble(transform.origin.x);
  WriteDouble(transform.origin.y);
  WriteDouble(transform.origin.z);
  WriteDouble(transform.scale);
}

void QdxTaggedArchiveWriter::WriteTaggedPointArray(uint16_t tag, const CPoint3d* points, size_t count) {
  // Dividing the limit avoids overflow in 24 * count. 178956970 points take 4294967280 bytes and
  // still fit a 32-bit size; one more would need 4294967304.
  if (count > UINT32_MAX / 24) Fail("Tag size too large");
  WriteTagHeader(tag, 24 * count);
  for (size_t i = 0; i < count; ++i) {
    WriteDouble(points[i].x);
    WriteDouble(points[i].y);
    WriteDouble(points[i].z);
  }
}

// An empty vector may hand over a null pointer; with a count of 0 only the header is written and
// the pointer is not followed.
void QdxTaggedArchiveWriter::WriteTaggedPointArray(uint16_t tag, const std::vector<CPoint3d>& points) {
  WriteTaggedPointArray(tag, points.data(), points.size());
}

void QdxTaggedArchiveWriter::WriteTaggedArc3d(uint16_t tag, const CArc3d& arc) {
  WriteTagHeader(tag, 128);
  WriteDouble(arc.center.x);
  WriteDouble(arc.center.y);
  WriteDouble(arc.center.z);
  CPlane3d check;
  // The reader refuses such a plane, so the arc is stopped here rather than stored unreadable.
  // `check` serves the test alone; the arc's own coefficients are written. After a failure the
  // record holds 24 of its declared 128 bytes, so the archive cannot be used.
  if (!check.SetIfUnit(arc.plane.a, arc.plane.b, arc.plane.c, arc.plane.d))
    Fail("Invalid plane data while writing an Arc3d");
  WriteDouble(arc.plane.a);
  WriteDouble(arc.plane.b);
  WriteDouble(arc.plane.c);
  WriteDouble(arc.plane.d);
  WriteDouble(arc.xAxis.x);
  WriteDouble(arc.xAxis.y);
  WriteDouble(arc.xAxis.z);
  WriteDouble(arc.yAxis.x);
  WriteDouble(arc.yAxis.y);
  WriteDouble(arc.yAxis.z);
  WriteDouble(arc.radius);
  WriteDouble(arc.startAngle);
  WriteDouble(arc.endAngle);
}

// A text containing a NUL comes back only up to it, because ReadTaggedUString ends there.
void QdxTaggedArchiveWriter::WriteTaggedUString(uint16_t tag, const mirova_ustring& text) {
  WriteTaggedString(tag, text.ToUtf8());
}

// Kept out of the header because WriteTaggedReferenceSet is a template there, where CEntity is
// only declared. 0 means no entity or no id assigned yet.
uint64_t QdxTaggedArchiveWriter::PersistentIdOf(const CEntity* entity) {
  return entity == nullptr ? 0 : entity->GetPersistentId();
}

void QdxTaggedArchiveWriter::WriteTaggedEntityReference(uint16_t tag, const CEntity* entity) {
  // The record is left out entirely, so whoever reads it has to treat the tag as optional.
  if (entity == nullptr) return;
  const uint64_t id = entity->GetPersistentId();
  if (id == 0) Fail("Unassigned PID when writing entity.");
  WriteTaggedReferenceID(tag, id);
}

// Stores a plain id for ReadTaggedLazyReference to pick up, since the entity's own record may come
// later. An id of 0 is still refused: it could not be matched to an entity.
void QdxTaggedArchiveWriter::WriteTaggedForwardReference(uint16_t tag, const CEntity* entity) {
  if (entity == nullptr) return;
  const uint64_t id = entity->GetPersistentId();
  if (id == 0) Fail("Unassigned PID when writing entity.");
  WriteTaggedId(tag, id);
}

// Taken by value so that sorting touches only this copy. Sorted, the ids 9, 3, 7 are stored as 3,
// 7, 9, and the bytes do not depend on the order of the set; keepOrder is for sets whose order
// carries meaning.
void QdxTaggedArchiveWriter::WriteReferenceIds(uint16_t tag, std::vector<uint64_t> ids, bool keepOrder) {
  if (!keepOrder) std::sort(ids.begin(), ids.end());
  WriteTaggedReferenceIDVector(tag, ids);
}

void QdxTaggedArchiveWriter::WriteTaggedImageRep(uint16_t tag, const mirova::imageutils::ImageRep* image,
                                                 const mirova_ustring& folder, const mirova_ustring& name) {
  // Opened before encoding, so a null or unencodable image still leaves a container, which the
  // reader returns as null. The early return has to close it too.
  WriteTagBegin(tag);
  mirova::imageutils::ImageBuffer buffer;
  if (image == nullptr || !buffer.EncodeFrom(*image, mirova::imageutils::kFormatPng, kPngCompression)) {
    WriteTagEnd(tag);
    return;
  }
  mirova_ustring path;
  if (!name.empty())
    path = MakeExternalPath(folder, mirova::utils::NormalizePath(mirova::utils::AppendExtension(name, u"png")));
  // The part is stored before its path is written, so the body names a part only once the external
  // writer has accepted it. An empty path skips the attempt and goes straight to the inline form.
  if (path.empty() || !AddExternalBuffer(path, buffer.GetData(), buffer.GetLength(), 0))
    WriteTaggedBytes(QdxTag::ImageRepInlineBuffer, buffer.GetLength(), buffer.GetData());
  else
    WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, path);
  WriteTagEnd(tag);
}

mirova_ustring QdxTaggedArchiveWriter::MakeExternalPath(const mirova_ustring& folder, const mirova_ustring& name) {
  // Nothing makes the joined path unique, but no part is stored under it either: AddExternalBuffer
  // returns false without an external writer.
  if (external_ == nullptr) return mirova::utils::JoinPath(folder, name);
  return external_->MakeUniquePath(folder, name);
}

// Does nothing without an external writer, as there are then no part paths to collide with.
void QdxTaggedArchiveWriter::ReserveExternalPath(const mirova_ustring& path) {
  if (external_ != nullptr) external_->ReservePath(path);
}

bool QdxTaggedArchiveWriter::AddExternalBuffer(const mirova_ustring& path, const void* bytes, size_t count,
                                               int mode) {
  // False is the ordinary answer that sends the caller to the inline form. An exception is
  // different: it ends the write, and the handlers only add the path and size to the log.
  if (external_ == nullptr) return false;
  try {
    return external_->WriteBinary(path, bytes, count, mode);
  } catch (const std::exception& e) {
    mirova_ustring line;
    line.Format(u"%S: Name of the file: %s, Buffer Size: %zu", e.what(), path, count);
    AppendToLog(line);
    // A bare throw passes on the original exception with its full type; throwing `e` would cut it
    // down to std::exception.
    throw;
  } catch (...) {
    // For anything not derived from std::exception, which has no message to log.
    mirova_ustring line;
    line.Format(u"Unknown Exception (adding buffer to zip):  Name of the file: %s,                     Buffer Size: %zu",
                path, count);
    AppendToLog(line);
    throw;
  }
}
