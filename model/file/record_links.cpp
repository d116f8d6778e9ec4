#include "model/file/record_links.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "common/utils/parallel_parts.h"
#include "model/components/material.h"
#include "model/core/drawing_element.h"
#include "model/core/entity.h"
#include "model/core/pid_manager.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/topology/curve.h"
#include "model/topology/edge.h"
#include "model/topology/edge_use.h"
#include "model/topology/face.h"
#include "model/topology/vertex.h"

void RecordLinks::AddMaterial(CDrawingElement* element, CMaterial* material) {
  Add(Kind::kMaterial, element, material, nullptr, 0);
}

void RecordLinks::AddBackMaterial(CFace* face, CMaterial* material) {
  Add(Kind::kBackMaterial, face, material, nullptr, 0);
}

void RecordLinks::LinkEdgeEnds(CEdge* edge, CVertex* start, CVertex* end, CCurve* curve) {
  Add(Kind::kEdgeEnds, edge, start, end, reinterpret_cast<uintptr_t>(curve));
}

void RecordLinks::LinkEdgeRing(CEdgeUse* use) { Add(Kind::kEdgeRing, use, nullptr, nullptr, 0); }

void RecordLinks::Make(QdxTaggedArchiveReader& reader, size_t from, size_t to) const {
  for (size_t index = from; index < to; ++index) {
    const Link& link = links_[index];
    CEntity* const entity = link.GetEntity();
    switch (link.GetKind()) {
      case Kind::kMapId:
      case Kind::kMapNoteId:
        // A damaged file may give one id to two entities: the first read keeps it.
        if (!reader.IsMappedID(link.value)) reader.AddObjectID(link.value, entity);
        if (link.GetKind() == Kind::kMapNoteId) PersistentIdsRead::Note(entity, link.value, &reader);
        break;
      case Kind::kMaterial:
        static_cast<CDrawingElement*>(entity)->AddReadMaterial(static_cast<CMaterial*>(link.first));
        break;
      case Kind::kBackMaterial:
        static_cast<CFace*>(entity)->AddReadBackMaterial(static_cast<CMaterial*>(link.first));
        break;
      case Kind::kEdgeEnds:
        // Parts are read only while changes are unseen.
        if (const char* failure = static_cast<CEdge*>(entity)->LinkReadEnds(
                static_cast<CVertex*>(link.first), static_cast<CVertex*>(link.second),
                reinterpret_cast<CCurve*>(static_cast<uintptr_t>(link.value)), true))
          reader.Fail(failure);
        break;
      case Kind::kEdgeRing:
        static_cast<CEdgeUse*>(entity)->LinkIntoEdgeRing(true);
        break;
    }
  }
}

void RecordLinks::Clear() {
  links_.clear();
  kept_.clear();
}

void RecordLinks::EraseAfterFailure(QdxTaggedArchiveReader& reader, CEntity* entity) {
  if (RecordLinks* links = reader.GetRecordLinks()) {
    links->kept_.push_back(entity);
  } else {
    entity->Erase();
  }
}

void RecordLinks::EraseKept() {
  for (CEntity* entity : kept_) entity->Erase();
  kept_.clear();
}

namespace componentkinds {

namespace {

// A run of records read at once: far enough for every thread to have its
// share, well inside the stretch an arriving body is inflated ahead.
constexpr uint64_t kRunBytes = uint64_t{2} << 20;
// Fewer records to a part than this (or than the parallel setting's least
// items, when fewer) are read on the loading thread: the threads would cost
// more than they save.
constexpr size_t kRecordsPerPart = 512;
constexpr size_t kPartsPerThread = 4;

std::atomic<size_t> g_recordsReadInParts{0};

}  // namespace

class RecordsInParts {
 public:
  // One part of a run: its records' entities, what they made and their links,
  // in reading order.
  struct Part {
    struct Record {
      CEntity* entity;
      // The ends, in `made` and in the links, of what the record made.
      size_t madeEnd;
      size_t linksEnd;
    };
    size_t first = 0;
    size_t end = 0;
    // Where reading stopped: the first record left to the loading thread.
    size_t stop = 0;
    std::vector<Record> records;
    std::vector<CEntity*> made;
    RecordLinks links;

    void Read(const QdxTaggedArchiveReader& whole, const QdxTaggedArchiveReader::ObjectsView& objects,
              uint64_t runEnd, const EntityKind& kind, const std::vector<uint64_t>& starts) {
      records.clear();
      made.clear();
      links.Clear();
      stop = first;
      try {
        // Room for every record and the one that fails, so that noting
        // either never throws.
        records.reserve(end - first + 1);
      } catch (...) {
        return;
      }
      stop = end;
      QdxTaggedArchiveReader reader(whole, objects, runEnd, links);
      EntityNumberingListed listed(made);
      for (size_t record = first; record < end; ++record) {
        CEntity* entity = nullptr;
        try {
          reader.MoveTo(starts[record]);
          entity = kind.create();
          kind.read(entity, reader);
        } catch (...) {
          // Read again on the loading thread, which tells what failed.
          records.push_back({entity, made.size(), links.Count()});
          stop = record;
          return;
        }
        records.push_back({entity, made.size(), links.Count()});
      }
    }

    // The records from `record` on, which never became part of the model:
    // they were linked to nothing outside themselves.
    void Discard(size_t record) {
      for (size_t index = record; index < records.size(); ++index)
        if (records[index].entity != nullptr) records[index].entity->Erase();
      links.EraseKept();
      records.clear();
    }
  };

  // A run of whole records listed ahead of the position and cut into parts.
  struct Run {
    std::vector<uint64_t> starts;
    std::vector<Part> parts;
    uint64_t end = 0;
    // The parts; none when the run is not worth threads.
    size_t count = 0;
    // No record of the block follows the run.
    bool blockEnds = false;

    // Lists the run from `from`; false when it is not worth threads.
    bool List(QdxTaggedArchiveReader& reader, const EntityKind& kind, uint64_t from, size_t threads,
              size_t perPart) {
      starts.clear();
      end = reader.ListChildrenAhead(kind.blockTag, kind.recordTag, from, kRunBytes, starts);
      blockEnds = reader.GetTagEnd(kind.blockTag) - end < 6;
      // More parts than threads, taken as threads come free: a thread that
      // shares its core with the inflate keeps the others waiting for less.
      count = std::min(threads * kPartsPerThread, starts.size() / perPart);
      if (count < 2) {
        count = 0;
        return false;
      }
      if (parts.size() < count) parts.resize(count);
      for (size_t index = 0; index < count; ++index) {
        parts[index].first = starts.size() * index / count;
        parts[index].end = starts.size() * (index + 1) / count;
      }
      return true;
    }

    void Read(const QdxTaggedArchiveReader& reader, const QdxTaggedArchiveReader::ObjectsView& objects,
              const EntityKind& kind) {
      mirova::utils::RunParallelParts(count,
                                      [&](size_t index) { parts[index].Read(reader, objects, end, kind, starts); });
    }

    // In reading order: each record's entities take their numbers, the
    // record joins the list and its links are made. Answers the first
    // record left to the loading thread (the count of records when none
    // is); the records from there on go. A failure of the links is thrown,
    // after the records not taken have gone.
    size_t Merge(QdxTaggedArchiveReader& reader, mirova::utils::LargeVector<CEntity*>& list) {
      size_t part = 0;
      size_t next = 0;
      size_t merged = 0;
      try {
        for (; part < count; ++part) {
          Part& each = parts[part];
          size_t made = 0;
          size_t links = 0;
          for (next = 0; each.first + next < each.stop;) {
            const Part::Record& record = each.records[next];
            for (; made < record.madeEnd; ++made) each.made[made]->Renumber();
            list.push_back(record.entity);
            // In the list before its links are made: one whose links fail
            // stays there, as a record failing on this thread does.
            ++next;
            ++merged;
            const size_t from = std::exchange(links, record.linksEnd);
            each.links.Make(reader, from, links);
          }
          if (each.stop < each.end) break;
        }
      } catch (...) {
        Discard(part, next);
        g_recordsReadInParts.fetch_add(merged, std::memory_order_relaxed);
        throw;
      }
      g_recordsReadInParts.fetch_add(merged, std::memory_order_relaxed);
      if (part == count) return starts.size();
      const size_t stop = parts[part].stop;
      Discard(part, next);
      return stop;
    }

    // Every record from the part's `record` on goes.
    void Discard(size_t part = 0, size_t record = 0) {
      for (size_t rest = part; rest < count; ++rest) parts[rest].Discard(rest == part ? record : 0);
    }
  };

  Run runs[2];
};

void RecordsInPartsDeleter::operator()(RecordsInParts* parts) const { delete parts; }

bool ReadsInParts(Kind kind, const QdxTaggedArchiveReader& reader) {
  if (kind != kVertices && kind != kEdges && kind != kFaces) return false;
  return !reader.IsPart() && !reader.IsCollecting() && mirova::utils::GetParallelThreadCount() > 1 &&
         AreEntityChangesUnseen();
}

bool ReadRecordsInParts(QdxTaggedArchiveReader& reader, Kind kind, mirova::utils::LargeVector<CEntity*>& list,
                        RecordsInPartsRoom& room) {
  const EntityKind& entry = GetKind(kind);
  const mirova::utils::ParallelSettings settings = mirova::utils::GetParallelSettings();
  const size_t threads = mirova::utils::GetParallelThreadCount();
  // A setting that finds every job worth threads (the tests') cuts small
  // blocks too.
  const size_t perPart = std::clamp<size_t>(settings.minimumItems, 1, kRecordsPerPart);
  if (room == nullptr) room.reset(new RecordsInParts);
  RecordsInParts::Run* reading = &room->runs[0];
  RecordsInParts::Run* next = &room->runs[1];
  if (!reading->List(reader, entry, reader.GetPosition(), threads, perPart)) return false;
  // The threads read a run while this one makes the run before part of the
  // model and lists the run after. They look up only objects mapped before
  // they started, so the ids this thread maps meanwhile change nothing they
  // see but whether a record they could not read alone is left to this
  // thread, which reads it as they would have.
  const auto readBeside = [&](RecordsInParts::Run* run) {
    return std::make_unique<mirova::utils::ParallelTask>(
        [&reader, &entry, run, objects = reader.ViewObjects()] { run->Read(reader, objects, entry); });
  };
  std::unique_ptr<mirova::utils::ParallelTask> task = readBeside(reading);
  bool more = !reading->blockEnds && next->List(reader, entry, reading->end, threads, perPart);
  task.reset();
  for (;;) {
    if (more) task = readBeside(next);
    size_t stop = 0;
    try {
      stop = reading->Merge(reader, list);
    } catch (...) {
      if (task != nullptr) {
        task.reset();
        next->Discard();
      }
      throw;
    }
    if (stop < reading->starts.size()) {
      // The record a part could not read, and all after it, are read again.
      if (task != nullptr) {
        task.reset();
        next->Discard();
      }
      reader.ContinueChildrenAt(entry.blockTag, reading->starts[stop]);
      return true;
    }
    reader.ContinueChildrenAt(entry.blockTag, reading->end);
    if (!more) return false;
    std::swap(reading, next);
    more = !reading->blockEnds && next->List(reader, entry, reading->end, threads, perPart);
    task.reset();
  }
}

size_t RecordsReadInParts() { return g_recordsReadInParts.load(std::memory_order_relaxed); }

}  // namespace componentkinds
