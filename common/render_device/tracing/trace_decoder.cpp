/*
 * Turns the bytes of a trace into a tree of records and throws on the first thing that does not
 * fit. A static table gives the kind of each known tag, and that kind decides whether a child is
 * read as a nested block, an object id or a plain leaf. The decoder walks the top-level records in
 * order and remembers the ids announced so far, so an object has to be announced earlier in the
 * trace than it is referred to. One decoder serves one trace, since both the read position and the
 * known ids live in it.
 */
#include "common/render_device/tracing/trace_decoder.h"

#include <unordered_map>
#include <utility>

#include "common/serialization/tagged_archive_reader.h"

namespace mirova::render_device {

using tagged_archive::TaggedArchiveException;
using tagged_archive::TaggedArchiveReader;

namespace {

// The deepest the device nests blocks: a record, a layout list, a layout,
// its bindings, one binding, its fields, one field.
constexpr int kMaxTraceDepth = 8;

struct TagKind {
  uint16_t tag;
  TraceTagKind kind;
};

// A tag written to a trace needs a row here, or decoding throws on it. The lookup takes the first
// row that matches, so a second row for the same tag would have no effect. The kind holds for the
// tag in whatever parent it appears: 713, for instance, must be a 4-byte float everywhere.
constexpr TagKind kTraceTags[] = {
    // Records of the device, the shader library, the command lists and the resources.
    {1, TraceTagKind::Record}, {200, TraceTagKind::Record}, {214, TraceTagKind::Record},
    {300, TraceTagKind::Record}, {400, TraceTagKind::Record}, {500, TraceTagKind::Record},
    {600, TraceTagKind::Record}, {700, TraceTagKind::Record}, {800, TraceTagKind::Record},
    {900, TraceTagKind::Record}, {1000, TraceTagKind::Record}, {1100, TraceTagKind::Record},
    {1300, TraceTagKind::Record}, {1400, TraceTagKind::Record}, {1500, TraceTagKind::Record},
    {3000, TraceTagKind::Record}, {3002, TraceTagKind::Record}, {3100, TraceTagKind::Record},
    {3201, TraceTagKind::Record}, {3301, TraceTagKind::Record}, {3302, TraceTagKind::Record},
    {3304, TraceTagKind::Record}, {3306, TraceTagKind::Record}, {3400, TraceTagKind::Record},
    {3401, TraceTagKind::Record}, {3403, TraceTagKind::Record}, {3404, TraceTagKind::Record},
    {3500, TraceTagKind::Record}, {3503, TraceTagKind::Record}, {3505, TraceTagKind::Record},
    {3506, TraceTagKind::Record}, {3507, TraceTagKind::Record}, {3508, TraceTagKind::Record},
    {3509, TraceTagKind::Record}, {3518, TraceTagKind::Record}, {3519, TraceTagKind::Record},
    {3520, TraceTagKind::Record}, {3523, TraceTagKind::Record}, {3524, TraceTagKind::Record},
    {3525, TraceTagKind::Record}, {3526, TraceTagKind::Record}, {3527, TraceTagKind::Record},
    {3528, TraceTagKind::Record}, {3529, TraceTagKind::Record},
    // Blocks inside records.
    {201, TraceTagKind::Block}, {202, TraceTagKind::Block}, {206, TraceTagKind::Block},
    {210, TraceTagKind::Block}, {216, TraceTagKind::Block}, {503, TraceTagKind::Block},
    {505, TraceTagKind::Block}, {1600, TraceTagKind::Block}, {1601, TraceTagKind::Block},
    {1605, TraceTagKind::Block}, {1606, TraceTagKind::Block}, {1609, TraceTagKind::Block},
    {1611, TraceTagKind::Block}, {1700, TraceTagKind::Block}, {1800, TraceTagKind::Block},
    {1802, TraceTagKind::Block}, {1803, TraceTagKind::Block}, {1900, TraceTagKind::Block},
    {2000, TraceTagKind::Block}, {2100, TraceTagKind::Block}, {2200, TraceTagKind::Block},
    {2300, TraceTagKind::Block}, {2400, TraceTagKind::Block}, {2406, TraceTagKind::Block},
    {2407, TraceTagKind::Block}, {2500, TraceTagKind::Block}, {2600, TraceTagKind::Block},
    {2700, TraceTagKind::Block}, {3004, TraceTagKind::Block}, {3005, TraceTagKind::Block},
    {3006, TraceTagKind::Block}, {3202, TraceTagKind::Block},
    // Objects.
    {2, TraceTagKind::Object}, {213, TraceTagKind::Object}, {220, TraceTagKind::Object},
    {301, TraceTagKind::Object}, {302, TraceTagKind::Object}, {401, TraceTagKind::Object},
    {402, TraceTagKind::Object}, {502, TraceTagKind::Object}, {504, TraceTagKind::Object},
    {602, TraceTagKind::Object}, {715, TraceTagKind::Object}, {802, TraceTagKind::Object},
    {901, TraceTagKind::Object}, {1001, TraceTagKind::Object}, {3009, TraceTagKind::Object},
    {3200, TraceTagKind::Object}, {3300, TraceTagKind::Object},
    // Leaves.
    {501, TraceTagKind::Int}, {703, TraceTagKind::Int}, {704, TraceTagKind::Int}, {705, TraceTagKind::Int},
    {706, TraceTagKind::Int}, {801, TraceTagKind::Int}, {1200, TraceTagKind::Int}, {1607, TraceTagKind::Int},
    {1804, TraceTagKind::Int}, {1805, TraceTagKind::Int}, {1901, TraceTagKind::Int}, {1902, TraceTagKind::Int},
    {1903, TraceTagKind::Int}, {1904, TraceTagKind::Int}, {2001, TraceTagKind::Int}, {2002, TraceTagKind::Int},
    {2003, TraceTagKind::Int}, {2004, TraceTagKind::Int}, {2301, TraceTagKind::Int}, {2304, TraceTagKind::Int},
    {2505, TraceTagKind::Int}, {2506, TraceTagKind::Int}, {2507, TraceTagKind::Int}, {2701, TraceTagKind::Int},
    {3001, TraceTagKind::Int}, {3203, TraceTagKind::Int}, {3305, TraceTagKind::Int}, {3307, TraceTagKind::Int},
    {3501, TraceTagKind::Int}, {3502, TraceTagKind::Int}, {3510, TraceTagKind::Int}, {3511, TraceTagKind::Int},
    {3512, TraceTagKind::Int}, {3513, TraceTagKind::Int}, {3514, TraceTagKind::Int}, {3515, TraceTagKind::Int},
    {3516, TraceTagKind::Int}, {3517, TraceTagKind::Int},
    {701, TraceTagKind::Byte}, {702, TraceTagKind::Byte}, {1603, TraceTagKind::Byte}, {1604, TraceTagKind::Byte},
    {1608, TraceTagKind::Byte}, {1610, TraceTagKind::Byte}, {1613, TraceTagKind::Byte}, {1801, TraceTagKind::Byte},
    {1806, TraceTagKind::Byte}, {2203, TraceTagKind::Byte}, {2204, TraceTagKind::Byte}, {2205, TraceTagKind::Byte},
    {2403, TraceTagKind::Byte}, {2501, TraceTagKind::Byte}, {2502, TraceTagKind::Byte}, {2503, TraceTagKind::Byte},
    {2504, TraceTagKind::Byte}, {2602, TraceTagKind::Byte}, {2608, TraceTagKind::Byte}, {2609, TraceTagKind::Byte},
    {2610, TraceTagKind::Byte}, {2611, TraceTagKind::Byte}, {2612, TraceTagKind::Byte}, {2613, TraceTagKind::Byte},
    {2614, TraceTagKind::Byte}, {2702, TraceTagKind::Byte},
    {707, TraceTagKind::Bool}, {712, TraceTagKind::Bool}, {714, TraceTagKind::Bool}, {2101, TraceTagKind::Bool},
    {2201, TraceTagKind::Bool}, {2202, TraceTagKind::Bool}, {2302, TraceTagKind::Bool}, {2305, TraceTagKind::Bool},
    {2306, TraceTagKind::Bool}, {2401, TraceTagKind::Bool}, {2402, TraceTagKind::Bool}, {2404, TraceTagKind::Bool},
    {2405, TraceTagKind::Bool}, {2601, TraceTagKind::Bool}, {2607, TraceTagKind::Bool}, {3007, TraceTagKind::Bool},
    {3008, TraceTagKind::Bool},
    {708, TraceTagKind::Float}, {709, TraceTagKind::Float}, {710, TraceTagKind::Float}, {711, TraceTagKind::Float},
    {713, TraceTagKind::Float}, {2102, TraceTagKind::Float}, {2103, TraceTagKind::Float},
    {2104, TraceTagKind::Float}, {2206, TraceTagKind::Float}, {2303, TraceTagKind::Float},
    {2408, TraceTagKind::Float}, {2409, TraceTagKind::Float}, {2603, TraceTagKind::Float},
    {2604, TraceTagKind::Float}, {2605, TraceTagKind::Float}, {2606, TraceTagKind::Float},
    {3521, TraceTagKind::Float}, {3522, TraceTagKind::Float},
    {203, TraceTagKind::Text}, {204, TraceTagKind::Text}, {205, TraceTagKind::Text}, {207, TraceTagKind::Text},
    {208, TraceTagKind::Text}, {209, TraceTagKind::Text}, {217, TraceTagKind::Text}, {218, TraceTagKind::Text},
    {219, TraceTagKind::Text}, {1602, TraceTagKind::Text}, {1612, TraceTagKind::Text},
    {211, TraceTagKind::Data}, {601, TraceTagKind::Data}, {3101, TraceTagKind::Data}, {3303, TraceTagKind::Data},
    {3402, TraceTagKind::Data}, {3405, TraceTagKind::Data}, {3504, TraceTagKind::Data},
};

// The object tags that announce rather than refer, by the record or block they are in.
struct Announcement {
  uint16_t parent;
  uint16_t tag;
};

// An object tag in a parent not paired with it here is a reference. Tag 2 announces an id inside
// record 1 and refers to one elsewhere; 3200 and 3300 announce inside block 505. The parent is the
// directly enclosing record or block, not the outermost record.
constexpr Announcement kAnnouncements[] = {
    {1, 2},     {200, 213}, {214, 220}, {300, 301}, {400, 401},   {500, 502},   {503, 504},
    {505, 3300}, {505, 3200}, {600, 602}, {700, 715}, {800, 802}, {900, 901}, {1000, 1001},
};

bool Announces(uint16_t parent, uint16_t tag) {
  for (const Announcement& a : kAnnouncements) {
    if (a.parent == parent && a.tag == tag) return true;
  }
  return false;
}

// The kind a reference asks for: its own tag but for the three that refer
// under a tag of their own.
uint16_t ReferredKind(uint16_t tag) {
  // A texture announced under 715 can be referred to as 715 or as 3009, and both must resolve to
  // 715. Without this mapping the kind check in ReadObject would reject the second form.
  switch (tag) {
    case 302: return 301;
    case 402: return 401;
    case 3009: return 715;
    default: return tag;
  }
}

// The exact payload size a leaf must have, where 0 means that the size is not fixed, as for text
// and data.
uint32_t LeafSize(TraceTagKind kind) {
  switch (kind) {
    case TraceTagKind::Int:
    case TraceTagKind::Float: return 4;
    case TraceTagKind::Byte:
    case TraceTagKind::Bool: return 1;
    default: return 0;
  }
}

// Holds the state of one decoding run: the reader's position and the ids announced up to that
// point. An exception leaves both part way through, so a decoder is not reused after a failure.
class Decoder {
 public:
  explicit Decoder(std::vector<uint8_t> bytes) : reader_(std::move(bytes)) {}

  std::vector<TraceRecord> Run() {
    std::vector<TraceRecord> records;
    uint16_t tag = 0;
    // Top-level tags must be records. A block, object or leaf tag here is refused even though the
    // table knows it.
    while (reader_.NextTopLevelChild(tag)) {
      if (GetTraceTagKind(tag) != TraceTagKind::Record) Fail("Unknown trace record");
      records.push_back(ReadBlock(tag, 1));
    }
    // The loop can end before the input does, so the position is compared with the size to keep
    // trailing bytes from being dropped silently.
    if (reader_.GetPosition() != reader_.GetSize()) Fail("Stray bytes after the last record");
    return records;
  }

 private:
  [[noreturn]] static void Fail(const char* message) { throw TaggedArchiveException(message); }

  // Reads one record or block with everything in it, calling itself for nested blocks. The depth
  // is that of the block being read, 1 for a record. Children keep the order they have in the
  // trace, and repeated tags give repeated children.
  TraceRecord ReadBlock(uint16_t tag, int depth) {
    TraceRecord record;
    record.tag = tag;
    record.kind = GetTraceTagKind(tag);
    reader_.BeginTag(tag);
    uint16_t child = 0;
    uint32_t size = 0;
    while (reader_.NextChild(tag, child, size)) {
      const TraceTagKind kind = GetTraceTagKind(child);
      if (kind == TraceTagKind::Block) {
        // With the limit at 8 the deepest block allowed is at depth 7, which is what a uniform
        // field needs: record 1, layout list 2, layout 3, bindings 4, binding 5, fields 6, field
        // 7. The check comes before the recursive call, so hostile nesting cannot exhaust the
        // stack.
        if (depth + 1 >= kMaxTraceDepth) Fail("Trace blocks nested too deeply");
        record.children.push_back(ReadBlock(child, depth + 1));
      } else if (kind == TraceTagKind::Object) {
        record.children.push_back(ReadObject(tag, child));
      } else if (kind == TraceTagKind::Unknown || kind == TraceTagKind::Record) {
        Fail("Unknown trace tag");
      } else {
        const uint32_t expected = LeafSize(kind);
        // The size is checked before the payload is read, so a 4-byte Bool or a 1-byte Int is
        // refused without copying it.
        if (expected != 0 && size != expected) Fail("Invalid size encountered");
        TraceRecord leaf;
        leaf.tag = child;
        leaf.kind = kind;
        reader_.ReadTaggedByteVector(child, leaf.payload);
        record.children.push_back(std::move(leaf));
      }
    }
    reader_.EndTag(tag);
    return record;
  }

  // Reads an object id and checks it against the ids known so far. The parent's tag is needed
  // because the same object tag may announce in one place and refer in another.
  TraceRecord ReadObject(uint16_t parent, uint16_t tag) {
    TraceRecord leaf;
    leaf.tag = tag;
    leaf.kind = TraceTagKind::Object;
    reader_.ReadTaggedByteVector(tag, leaf.payload);
    // An id may be stored in 1 to 8 bytes; more would not fit the 64-bit value built below.
    if (leaf.payload.empty() || leaf.payload.size() > 8) Fail("Invalid size encountered");
    // The lowest byte comes first, so the loop runs from the last byte down: payload 01 02 gives
    // 0x02, then 0x0201, which is 513.
    for (size_t i = leaf.payload.size(); i-- > 0;) leaf.id = (leaf.id << 8) | leaf.payload[i];
    // Zero stands for no object on the writing side, where the reference is left out instead, so
    // it is not a valid id here.
    if (leaf.id == 0) Fail("Zero object id");
    leaf.announcement = Announces(parent, tag);
    if (leaf.announcement) {
      // Ids are not removed from the map, so an id cannot be announced again later in the same
      // trace, not even under another tag.
      if (!kinds_.try_emplace(leaf.id, tag).second) Fail("Adding an id multiple times.");
      leaf.objectTag = tag;
    } else {
      const auto found = kinds_.find(leaf.id);
      if (found == kinds_.end()) Fail("Reference to an unknown id");
      // The stored tag is the one from the announcement, so a 302 naming a texture fails here: it
      // asks for 301 but finds 715.
      if (found->second != ReferredKind(tag)) Fail("Reference to an object of another kind");
      leaf.objectTag = found->second;
    }
    return leaf;
  }

  TaggedArchiveReader reader_;
  // Maps an announced id to the tag it was announced under.
  std::unordered_map<uint64_t, uint16_t> kinds_;
};

}  // namespace

// A linear search through the table; a tag without a row gives Unknown, which the decoder treats
// as an error.
TraceTagKind GetTraceTagKind(uint16_t tag) {
  for (const TagKind& entry : kTraceTags) {
    if (entry.tag == tag) return entry.kind;
  }
  return TraceTagKind::Unknown;
}

std::vector<TraceRecord> DecodeTrace(std::vector<uint8_t> bytes) { return Decoder(std::move(bytes)).Run(); }

}  // namespace mirova::render_device
