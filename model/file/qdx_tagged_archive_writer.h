// Writes the model body and in-memory entity copies: the model's value forms,
// references by persistent id and the link to the container's external parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "common/serialization/tagged_archive_writer.h"
#include "common/utils/ustring.h"
#include "model/core/ordered_set.h"

namespace mirova::geometry {
class CArc3d;
class CBoundedLine3d;
class CMatrix3x3;
class CPlane3d;
class CPoint2d;
class CPoint3d;
class CTransform;
class CUnitVector3d;
class CVector3d;
}  // namespace mirova::geometry
namespace mirova::imageutils {
class ImageRep;
}
namespace mirova::utils {
class CColor;
class Time;
class Guid;
}  // namespace mirova::utils
class CDib;
class CEntity;
class QdxExternalBinaryWriter;

class QdxTaggedArchiveWriter : public mirova::tagged_archive::TaggedArchiveWriter {
 public:
  // Without an external writer (entity copies) every buffer stays inline.
  explicit QdxTaggedArchiveWriter(QdxExternalBinaryWriter* external = nullptr) : external_(external) {}
  ~QdxTaggedArchiveWriter() override;

  // "\n<tag name> <offset of its size field> ".
  mirova::utils::mirova_ustring DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const override;

  QdxExternalBinaryWriter* GetExternalWriter() const { return external_; }

  // For the record writers: logs the message with the open tags and throws it.
  using TaggedArchiveWriter::Fail;

  // --- value forms --------------------------------------------------------------
  void WriteTaggedColor(uint16_t tag, mirova::utils::CColor color);
  void WriteTaggedGuid(uint16_t tag, const mirova::utils::Guid& guid);
  // The low 32 bits of the seconds: times past 2038-01-19 03:14:07 UTC come
  // back 2^32 seconds early. Kept, since every reader of the format expects 4 bytes.
  void WriteTaggedTime(uint16_t tag, mirova::utils::Time time);
  void WriteTaggedPoint3d(uint16_t tag, const mirova::geometry::CPoint3d& point);
  void WriteTaggedVector3d(uint16_t tag, const mirova::geometry::CVector3d& vector);
  void WriteTaggedUnitVector3d(uint16_t tag, const mirova::geometry::CUnitVector3d& vector);
  void WriteTaggedPoint2d(uint16_t tag, const mirova::geometry::CPoint2d& point);
  void WriteTaggedPlane(uint16_t tag, const mirova::geometry::CPlane3d& plane);
  void WriteTaggedBoundedLine(uint16_t tag, const mirova::geometry::CBoundedLine3d& line);
  void WriteTaggedMatrix3x3(uint16_t tag, const mirova::geometry::CMatrix3x3& matrix);
  void WriteTaggedTransform(uint16_t tag, const mirova::geometry::CTransform& transform);
  void WriteTaggedPointArray(uint16_t tag, const mirova::geometry::CPoint3d* points, size_t count);
  void WriteTaggedPointArray(uint16_t tag, const std::vector<mirova::geometry::CPoint3d>& points);
  // Refuses an arc whose plane normal is not unit length, after the tag,
  // the size and the centre are written.
  void WriteTaggedArc3d(uint16_t tag, const mirova::geometry::CArc3d& arc);
  // UTF-8, without terminator or byte-order mark.
  void WriteTaggedUString(uint16_t tag, const mirova::utils::mirova_ustring& text);

  // --- references -----------------------------------------------------------------
  // Null writes nothing; the entity must have a persistent id that an
  // earlier record of this archive registered.
  void WriteTaggedEntityReference(uint16_t tag, const CEntity* entity);
  // For an entity that may be written later: the id is not checked.
  void WriteTaggedForwardReference(uint16_t tag, const CEntity* entity);
  // The live members of the set, by ascending id unless the order is kept.
  // The walk holds the set's iteration guard, so removals meanwhile are only marked.
  template <class T>
  void WriteTaggedReferenceSet(uint16_t tag, OrderedSet<T*>& set, bool keepOrder);

  // --- images and external parts ----------------------------------------------------
  // A container holding the image as PNG: the path of an external part named
  // after `name` in `folder`, or the bytes inline when there is no name or
  // the part cannot be stored. An image that does not encode leaves the
  // container empty.
  void WriteTaggedImageRep(uint16_t tag, const mirova::imageutils::ImageRep* image,
                           const mirova::utils::mirova_ustring& folder, const mirova::utils::mirova_ustring& name);
  // A unique part path, or folder and name joined when there are no parts.
  mirova::utils::mirova_ustring MakeExternalPath(const mirova::utils::mirova_ustring& folder,
                                                 const mirova::utils::mirova_ustring& name);
  // Keeps later MakeExternalPath calls off a path written afterwards.
  void ReserveExternalPath(const mirova::utils::mirova_ustring& path);
  // False without an external writer or when the part could not be stored;
  // the caller then writes the bytes inline. Exceptions are logged and passed on.
  bool AddExternalBuffer(const mirova::utils::mirova_ustring& path, const void* bytes, size_t count, int mode);

  // --- kept for the record writers ------------------------------------------------
  // The first path each bitmap was stored under.
  std::map<const CDib*, mirova::utils::mirova_ustring>& GetDibPaths() { return dibPaths_; }
  // While set, the entity header record appends every entity it writes.
  bool IsCollecting() const { return collecting_; }
  void SetCollecting(bool collecting) { collecting_ = collecting; }
  std::vector<CEntity*>& GetCollectedEntities() { return collected_; }

 private:
  static uint64_t PersistentIdOf(const CEntity* entity);
  void WriteReferenceIds(uint16_t tag, std::vector<uint64_t> ids, bool keepOrder);

  QdxExternalBinaryWriter* external_;
  std::map<const CDib*, mirova::utils::mirova_ustring> dibPaths_;
  bool collecting_ = false;
  std::vector<CEntity*> collected_;
};

template <class T>
void QdxTaggedArchiveWriter::WriteTaggedReferenceSet(uint16_t tag, OrderedSet<T*>& set, bool keepOrder) {
  std::vector<uint64_t> ids;
  ids.reserve(set.Count());
  {
    OrderedSetGuard<T*> walk(&set);
    T* member = nullptr;
    while (walk.Next(member)) ids.push_back(PersistentIdOf(member));
  }
  WriteReferenceIds(tag, std::move(ids), keepOrder);
}
