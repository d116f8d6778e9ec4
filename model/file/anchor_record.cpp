// Anchor points and instance paths in the model body.
#include <cstdint>
#include <vector>

#include "common/geometry/point3d.h"
#include "model/components/instance_path.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/entity_type.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/operations/anchor_point.h"

namespace {

// The zip form names the entities of a path by their persistent ids. An
// anchor read from a classic file may name one that has none, which no
// anchor can stand on (a damaged file hung a dimension on an edge use).
bool NamesEntityWithoutId(const CInstancePath& path) {
  for (int index = 0; index <= path.GetInstanceCount(); ++index) {
    const CEntity* entity = path.GetEntryAt(index);
    if (entity != nullptr && entity->GetPersistentId() == 0) return true;
  }
  return false;
}

bool IsInstanceType(int type) {
  return type == EntityType::kComponentInstance || type == EntityType::kGroup || type == EntityType::kImage;
}

// A wrapper holding at most one path record, appended to the path.
void ReadWrappedPath(QdxTaggedArchiveReader& reader, uint16_t wrapperTag, CInstancePath& path) {
  reader.BeginTag(wrapperTag);
  bool read = false;
  uint16_t child = 0;
  while (reader.NextChild(wrapperTag, child)) {
    if (child != QdxTag::InstancePath) continue;
    if (read) reader.Fail("Too many tags found inside a wrapper tag");
    path.ReadTagged(reader);
    read = true;
  }
  reader.EndTag(wrapperTag);
}

}  // namespace

void CInstancePath::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::InstancePath);
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::InstancePath, child)) {
    if (child == QdxTag::InstancePathLeafPIDRef) {
      // A leaf whose element was passed over reads as none.
      Push(reader.ReadTaggedEntityReference(child));
    } else if (child == QdxTag::InstancePathInstancePIDRefs) {
      std::vector<void*> listed;
      reader.ReadTaggedReferenceVector(child, listed);
      for (void* object : listed) {
        auto* entity = static_cast<CEntity*>(object);
        auto* instance = entity != nullptr && IsInstanceType(entity->GetType()) ? dynamic_cast<CDrawingElement*>(entity)
                                                                                 : nullptr;
        if (instance == nullptr) reader.Fail("Found non-instance in an instance path");
        PushInstance(instance);
      }
    }
  }
  reader.EndTag(QdxTag::InstancePath);
}

void CInstancePath::WriteTagged(QdxTaggedArchiveWriter& writer) const {
  writer.WriteTagBegin(QdxTag::InstancePath);
  writer.WriteTaggedEntityReference(QdxTag::InstancePathLeafPIDRef, leaf_);
  std::vector<uint64_t> ids;
  ids.reserve(instances_.size());
  for (const CDrawingElement* instance : instances_) {
    const uint64_t id = instance != nullptr ? instance->GetPersistentId() : 0;
    if (id == 0) writer.Fail("Unassigned PID when writing entity.");
    ids.push_back(id);
  }
  writer.WriteTaggedReferenceIDVector(QdxTag::InstancePathInstancePIDRefs, ids);
  writer.WriteTagEnd(QdxTag::InstancePath);
}

void AnchorPoint::ReadTagged(QdxTaggedArchiveReader& reader) {
  reader.BeginTag(QdxTag::PointRef);
  int32_t kind = kind_;
  mirova::geometry::CPoint3d params = params_;
  CInstancePath first = firstPath_;
  CInstancePath second = secondPath_;
  uint16_t child = 0;
  while (reader.NextChild(QdxTag::PointRef, child)) {
    switch (child) {
      case QdxTag::PointRefType: kind = reader.ReadTaggedInt32(child); break;
      case QdxTag::PointRefPoint: params = reader.ReadTaggedPoint3d(child); break;
      case QdxTag::PointRefInstancePath: ReadWrappedPath(reader, child, first); break;
      case QdxTag::PointRefInstancePath2: ReadWrappedPath(reader, child, second); break;
      default: break;
    }
  }
  reader.EndTag(QdxTag::PointRef);
  Set(kind, params, first, second);
}

void AnchorPoint::WriteTagged(QdxTaggedArchiveWriter& writer) {
  // Such an anchor is written as the point where it stands, as one whose
  // entities are left out of what is written is, rather than failing the save.
  if (!writeAsPoint_ && (NamesEntityWithoutId(firstPath_) || NamesEntityWithoutId(secondPath_))) {
    GetPosition();
    writeAsPoint_ = true;
  }
  const bool asPoint = writeAsPoint_;
  writer.WriteTagBegin(QdxTag::PointRef);
  writer.WriteTaggedInt32(QdxTag::PointRefType, asPoint ? static_cast<int32_t>(kPoint) : kind_);
  writer.WriteTaggedPoint3d(QdxTag::PointRefPoint, asPoint ? cachedPosition_ : params_);
  writer.WriteTagBegin(QdxTag::PointRefInstancePath);
  if (!asPoint) firstPath_.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::PointRefInstancePath);
  writer.WriteTagBegin(QdxTag::PointRefInstancePath2);
  if (!asPoint) secondPath_.WriteTagged(writer);
  writer.WriteTagEnd(QdxTag::PointRefInstancePath2);
  writer.WriteTagEnd(QdxTag::PointRef);
  writeAsPoint_ = false;
}
