// Reads the model body and in-memory entity copies: the model's value forms,
// references by persistent id, lazy references and the container's external parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/utils/ustring.h"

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
class QdxExternalBinaryReader;
class RecordLinks;

// Objects are mapped to their ids as CEntity pointers (ReadTaggedObjectID
// with the entity), which is what the reference reads give back.
//
// Unit vectors, planes and transforms are renormalised as they are read,
// unless the archives keep stored directions (CArchive::KeepsStoredDirections)
// and the stored values are already unit length.
class QdxTaggedArchiveReader : public mirova::tagged_archive::TaggedArchiveReader {
 public:
  // Takes over the bytes of the whole body; without an external reader,
  // records that name an external part fail or stay empty.
  explicit QdxTaggedArchiveReader(std::vector<uint8_t>& input, QdxExternalBinaryReader* external = nullptr)
      : TaggedArchiveReader(input), external_(external) {}
  explicit QdxTaggedArchiveReader(std::vector<uint8_t>&& input, QdxExternalBinaryReader* external = nullptr)
      : TaggedArchiveReader(std::move(input)), external_(external) {}
  // Reads a body still arriving, which must outlive the reader.
  explicit QdxTaggedArchiveReader(mirova::serialization::ArrivingInput& input,
                                  QdxExternalBinaryReader* external = nullptr)
      : TaggedArchiveReader(input), external_(external) {}
  // A part of the whole reader's input up to `end`, read on another thread
  // (see TaggedArchiveReader): the records' links to what other records
  // hold go into `links`, to be made in reading order once the part is read.
  QdxTaggedArchiveReader(const QdxTaggedArchiveReader& whole, const ObjectsView& objects, uint64_t end,
                         RecordLinks& links)
      : TaggedArchiveReader(whole, objects, end), external_(nullptr), links_(&links) {}
  ~QdxTaggedArchiveReader() override;

  // Null outside a part: the records then make their links as they read.
  RecordLinks* GetRecordLinks() const { return links_; }

  // "\n<tag name> <offset of its size field> ".
  mirova::utils::mirova_ustring DescribeTag(uint16_t tag, uint64_t sizeFieldPosition) const override;

  QdxExternalBinaryReader* GetExternalReader() const { return external_; }

  // For the record readers: logs the message with the open tags and throws it.
  using TaggedArchiveReader::Fail;
  using TaggedArchiveReader::FailInPart;

  // --- value forms --------------------------------------------------------------
  mirova::utils::CColor ReadTaggedColor(uint16_t tag);
  mirova::utils::Guid ReadTaggedGuid(uint16_t tag);
  // Four bytes, sign-extended: see QdxTaggedArchiveWriter::WriteTaggedTime.
  mirova::utils::Time ReadTaggedTime(uint16_t tag);
  mirova::geometry::CPoint3d ReadTaggedPoint3d(uint16_t tag);
  mirova::geometry::CVector3d ReadTaggedVector3d(uint16_t tag);
  // Into the target: a unit vector renormalises when it is copied, which
  // would undo values kept exactly.
  void ReadTaggedUnitVector3d(uint16_t tag, mirova::geometry::CUnitVector3d& vector);
  mirova::geometry::CPoint2d ReadTaggedPoint2d(uint16_t tag);
  mirova::geometry::CPlane3d ReadTaggedPlane(uint16_t tag);
  void ReadTaggedBoundedLine(uint16_t tag, mirova::geometry::CBoundedLine3d& line);
  mirova::geometry::CMatrix3x3 ReadTaggedMatrix3x3(uint16_t tag);
  mirova::geometry::CTransform ReadTaggedTransform(uint16_t tag);
  std::vector<mirova::geometry::CPoint3d> ReadTaggedPointArray(uint16_t tag);
  // Refuses an arc whose plane normal is not unit length.
  void ReadTaggedArc3d(uint16_t tag, mirova::geometry::CArc3d& arc);
  mirova::utils::mirova_ustring ReadTaggedUString(uint16_t tag);

  // --- references -----------------------------------------------------------------
  // The entity read under the id, null for one read and then forgotten.
  CEntity* ReadTaggedEntityReference(uint16_t tag);
  // Reads the id now; ResolveLazyReferences fills the field. Several fields
  // may wait for one id. A typed field must receive an entity of its type.
  void ReadTaggedLazyReference(uint16_t tag, CEntity** field);
  template <class T>
  void ReadTaggedLazyReference(uint16_t tag, T** field) {
    AddLazyReference(ReadTaggedId(tag), field, [](void* target, CEntity* entity) {
      T* typed = dynamic_cast<T*>(entity);
      if (typed == nullptr) return false;
      *static_cast<T**>(target) = typed;
      return true;
    });
  }
  // Fills every waiting field, id by ascending id, and empties the table;
  // the table is emptied also when an id cannot be resolved.
  void ResolveLazyReferences();
  void ClearLazyReferences() { lazy_.clear(); }
  size_t GetLazyReferenceCount() const { return lazy_.size(); }

  // --- images ------------------------------------------------------------------------
  // The image of a container written by WriteTaggedImageRep; null when it
  // holds no bytes or they do not decode.
  std::unique_ptr<mirova::imageutils::ImageRep> ReadTaggedImageRep(uint16_t tag);

  // --- kept for the record readers ------------------------------------------------
  // Each bitmap read from a known external part, by its path.
  std::map<mirova::utils::mirova_ustring, CDib*>& GetDibPlaceholders() { return dibPlaceholders_; }
  // While set, the entity header record appends every entity it reads.
  bool IsCollecting() const { return collecting_; }
  void SetCollecting(bool collecting) { collecting_ = collecting; }
  std::vector<CEntity*>& GetCollectedEntities() { return collected_; }

 private:
  using AssignLazy = bool (*)(void* field, CEntity* entity);
  struct LazyField {
    void* field;
    AssignLazy assign;
  };

  void AddLazyReference(uint64_t id, void* field, AssignLazy assign) {
    if (links_ != nullptr) FailInPart();
    lazy_.emplace(id, LazyField{field, assign});
  }
  void ReadDirection(mirova::geometry::CUnitVector3d& vector);
  static bool ArchivesKeepStoredDirections();

  QdxExternalBinaryReader* external_;
  RecordLinks* links_ = nullptr;
  // The switch is fixed for a launch, and its lookup by name costs a string
  // made and freed: a body of a million faces reads as many planes.
  const bool keepsStoredDirections_ = ArchivesKeepStoredDirections();
  std::multimap<uint64_t, LazyField> lazy_;
  std::map<mirova::utils::mirova_ustring, CDib*> dibPlaceholders_;
  bool collecting_ = false;
  std::vector<CEntity*> collected_;
};
