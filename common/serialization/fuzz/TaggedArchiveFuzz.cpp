// Feeds random and damaged archives to the tagged archive reader: whatever
// the bytes, a walk over every record ends, with a result or an archive
// exception, without reading outside the input.
#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"
#include "common/utils/parallel_parts.h"
#include "testsupport/FuzzDriver.h"

using mirova::tagged_archive::TaggedArchiveException;
using mirova::tagged_archive::TaggedArchiveReader;
using mirova::tagged_archive::TaggedArchiveWriter;

namespace {

// Tag bits choose how a record is read, so that mutations reach every path.
enum Kind : uint16_t { kContainer = 0, kLeaf = 1, kId = 2, kIdList = 3, kObject = 4, kReference = 5, kUnread = 6 };
// The low three bits give the kind, and 7 joins kUnread: 0x105 is a reference, 0x100 a container.
// Bits from 0x100 up pick the variant within a kind.
Kind KindOf(uint16_t tag) { return static_cast<Kind>(tag % 8 < 7 ? tag % 8 : kUnread); }

// Only the addresses are used, as what ids map to; the values are never read.
int g_objects[4];

// Reads one announced record whose header is still to be read, so each call below is given the
// same tag again. Containers recurse to depth 200, which bounds the stack however deep the input
// nests.
void ReadRecord(TaggedArchiveReader& reader, uint16_t tag, int depth) {
  std::vector<uint8_t> bytes;
  std::vector<uint64_t> ids;
  std::vector<void*> objects;
  switch (KindOf(tag)) {
    case kContainer: {
      reader.BeginTag(tag);
      uint16_t child = 0;
      while (depth < 200 && reader.NextChild(tag, child)) ReadRecord(reader, child, depth + 1);
      // SkipToEndOfTag jumps over whatever is left, while EndTag throws unless the position is
      // exactly at the end, as with a container at depth 200 whose children were not read.
      if (tag & 0x100)
        reader.SkipToEndOfTag(tag);
      else
        reader.EndTag(tag);
      break;
    }
    case kLeaf:
      if (tag & 0x100) {
        reader.ReadTaggedInt32(tag);
      } else {
        reader.ReadTaggedByteVector(tag, bytes);
      }
      break;
    case kId:
      reader.ReadTaggedId(tag);
      break;
    case kIdList:
      reader.ReadTaggedIdVector(tag, ids);
      break;
    case kObject: {
      const uint64_t id = reader.ReadTaggedObjectID(tag, &g_objects[tag % 4]);
      // Once forgotten, the id resolves to null instead of failing, and it may be mapped again.
      if (tag & 0x100) reader.ForgetObjectID(id);
      break;
    }
    case kReference:
      // The highest bit wins: a tag with both 0x400 and 0x100 is read in parts.
      if (tag & 0x400) {
        // In parts on two threads where the list has two ids or more.
        mirova::utils::SetParallelSettings({2, 1});
        size_t next = 0;
        reader.ReadTaggedReferencesInParts(
            tag, [&](size_t count) { objects.assign(count, nullptr); },
            [&](const auto& parts) {
              // The list already has its full size, and each part writes only from its own first
              // index on, so the threads need no lock.
              mirova::utils::RunParallelParts(parts.Count(), [&](size_t part) {
                size_t at = parts.First(part);
                parts.ForEach(part, [&](void* object) { objects[at++] = object; });
              });
              // Bit 0x800 makes the callback answer false, so both answers are tried. The
              // one-by-one callback counts from 0 by itself, whatever the parts have written.
              return (tag & 0x800) == 0;
            },
            [&](void* object) { objects[next++] = object; });
      } else if (tag & 0x200) {
        reader.ReadTaggedReferences(tag, [&](size_t count) { objects.reserve(count); },
                                    [&](void* object) { objects.push_back(object); });
      } else if (tag & 0x100) {
        reader.ReadTaggedReferenceVector(tag, objects);
      } else {
        reader.ReadTaggedReference(tag);
      }
      break;
    // The record stays unread, which leaves the next request for a child to step over it.
    case kUnread:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TaggedArchiveReader reader(std::vector<uint8_t>(data, data + size));
  try {
    uint16_t tag = 0;
    uint32_t recordSize = 0;
    while (reader.NextTopLevelChild(tag, recordSize)) ReadRecord(reader, tag, 0);
  } catch (const TaggedArchiveException&) {
  }
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(0x100);  // container, closed by skipping
  writer.WriteTaggedInt32(0x101, 7);
  writer.WriteTaggedString(1, "leaf");
  // Ids must be mapped before the references below, or resolving them throws. Both ids are far
  // above a sixteenth of this short input's size, so they go to the reader's map and not to its
  // dense table.
  writer.WriteTaggedObjectID(4, 0x1234);
  // Bit 0x100 forgets 0x99 right after mapping it, so the later lists mix a live object with a
  // null.
  writer.WriteTaggedObjectID(0x104, 0x99);
  writer.WriteTagBegin(8);
  writer.WriteTaggedReferenceID(5, 0x1234);
  writer.WriteTaggedReferenceIDVector(0x105, {0x1234, 0x99});
  writer.WriteTaggedReferenceIDVector(0x205, {0x99, 0x1234, 0x99});
  writer.WriteTaggedIdList(3, {0, 1, 0x100, UINT64_MAX});
  writer.WriteTaggedId(2, 0xFFFFFF);
  writer.WriteEmptyTag(6);
  writer.WriteTagEnd(8);
  writer.WriteTagEnd(0x100);
  // Tag 7 counts as kUnread, so the walk ends by passing over a top-level record.
  writer.WriteTaggedDouble(7, 1.0);
  const std::vector<uint8_t> bytes = writer.TakeOutput();
  return {std::string(bytes.begin(), bytes.end())};
}
