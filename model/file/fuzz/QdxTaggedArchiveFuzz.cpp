// Feeds random and damaged model bodies to the model tagged reader: every
// value form, own ids, references, lazy references and image containers
// (with parts in memory) end with a value or an archive exception, without
// reading outside the input or allocating more than the input promises.
#include <cstdint>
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
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/time.h"
#include "model/core/entity.h"
#include "model/file/qdx_tagged_archive_reader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/qdx_tags.h"
#include "model/file/tests/memory_parts.h"
#include "model/topology/arc3d.h"
#include "model/topology/bounded_line3d.h"
#include "testsupport/FuzzDriver.h"

using mirova::tagged_archive::TaggedArchiveException;

namespace {

// Answers yes to taking a persistent id, so that its instances can stand as targets for the id and
// reference records.
class PidEntity : public CEntity {
 public:
  bool TakesPersistentId() const override { return true; }
};
// A second entity type, so that a typed lazy reference can be pointed at an entity of its own
// class or, when the input pairs the ids differently, at a plain PidEntity.
class OtherEntity : public PidEntity {};

// The tag modulo kKindCount chooses how a record is read.
enum Kind : uint16_t {
  // The values count up from 0, so kReference is 15, kContainer is 22 and kKindCount is 24. Tag 39
  // therefore reads as kReference, since 39 % 24 = 15, and 39 / 24 = 1 is left as a variant that
  // picks a target slot. Adding or moving a kind changes how every saved input is read.
  kColor, kGuid, kTime, kPoint, kVector, kUnitVector, kPoint2d, kPlane, kBoundedLine, kMatrix, kTransform,
  kPointArray, kArc, kText, kObjectId, kReference, kLazy, kTypedLazy, kReferenceVector, kImage, kForget,
  kResolve, kContainer, kSkippedContainer, kKindCount
};

PidEntity g_entities[3];
OtherEntity g_other;
// Lazy references are handed the addresses of these slots and are resolved only later, after
// ReadRecord has returned. Static storage keeps the addresses valid until then; a local slot would
// be gone.
CEntity* g_fields[4];
OtherEntity* g_typedFields[2];
// Being volatile, it forces each store to happen, so the compiler cannot drop the use of a value
// that was just read.
volatile double g_sink;

// Builds the parts on the first call and hands out the same object afterwards, so the reader of
// each input and the writer of the seeds share one set and the image is encoded once per process.
MemoryParts& Parts() {
  static MemoryParts parts = [] {
    MemoryParts made;
    mirova::imageutils::ImageRep image;
    image.Create(2, 2, mirova::imageutils::ImageRep::kRGBA);
    mirova::imageutils::ImageBuffer buffer;
    if (buffer.EncodeFrom(image, mirova::imageutils::kFormatPng, 4))
      made.parts[u"p/good.png"].assign(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    // Seven bytes that begin like a PNG but are too short to hold an image; with the empty part
    // below, they take the image reader down its failure paths.
    made.parts[u"p/bad.png"] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    made.parts[u"p/empty"] = {};
    return made;
  }();
  return parts;
}

// Reads one record in the way its tag selects and calls itself for the children of containers, so
// nesting in the input becomes recursion here. Errors leave as exceptions through every level up
// to LLVMFuzzerTestOneInput.
void ReadRecord(QdxTaggedArchiveReader& reader, uint16_t tag) {
  CEntity* objects[] = {&g_entities[0], &g_entities[1], &g_entities[2], &g_other};
  switch (static_cast<Kind>(tag % kKindCount)) {
    case kColor:
      g_sink = reader.ReadTaggedColor(tag).GetRed();
      break;
    case kGuid:
      g_sink = reader.ReadTaggedGuid(tag).data1;
      break;
    case kTime:
      g_sink = static_cast<double>(reader.ReadTaggedTime(tag).GetSeconds());
      break;
    case kPoint:
      g_sink = reader.ReadTaggedPoint3d(tag).x;
      break;
    case kVector:
      g_sink = reader.ReadTaggedVector3d(tag).y;
      break;
    case kUnitVector: {
      mirova::geometry::CUnitVector3d v;
      reader.ReadTaggedUnitVector3d(tag, v);
      g_sink = v.z;
      break;
    }
    case kPoint2d:
      g_sink = reader.ReadTaggedPoint2d(tag).x;
      break;
    case kPlane:
      g_sink = reader.ReadTaggedPlane(tag).d;
      break;
    case kBoundedLine: {
      mirova::geometry::CBoundedLine3d line;
      reader.ReadTaggedBoundedLine(tag, line);
      g_sink = line.end;
      break;
    }
    case kMatrix:
      g_sink = reader.ReadTaggedMatrix3x3(tag).m[4];
      break;
    case kTransform:
      g_sink = reader.ReadTaggedTransform(tag).scale;
      break;
    case kPointArray:
      g_sink = static_cast<double>(reader.ReadTaggedPointArray(tag).size());
      break;
    case kArc: {
      mirova::geometry::CArc3d arc;
      reader.ReadTaggedArc3d(tag, arc);
      g_sink = arc.radius;
      break;
    }
    case kText:
      g_sink = static_cast<double>(reader.ReadTaggedUString(tag).size());
      break;
    case kObjectId:
      // The variant picks the object that takes the id: tag 14 gives 14 / 24 = 0 and
      // g_entities[0], while tag 86 gives 86 / 24 = 3 and g_other.
      reader.ReadTaggedObjectID(tag, objects[(tag / kKindCount) % 4]);
      break;
    case kReference:
      g_sink = reader.ReadTaggedEntityReference(tag) != nullptr;
      break;
    case kLazy:
      reader.ReadTaggedLazyReference(tag, &g_fields[(tag / kKindCount) % 4]);
      break;
    case kTypedLazy:
      reader.ReadTaggedLazyReference(tag, &g_typedFields[(tag / kKindCount) % 2]);
      break;
    case kReferenceVector: {
      std::vector<void*> found;
      reader.ReadTaggedReferenceVector(tag, found);
      g_sink = static_cast<double>(found.size());
      break;
    }
    case kImage: {
      const auto image = reader.ReadTaggedImageRep(tag);
      // A missing image is a valid outcome, recorded as -1 so that the null result is not
      // dereferenced.
      g_sink = image ? image->GetWidth() : -1;
      break;
    }
    case kForget:
      // Reads an id and drops its registration, so that later records can refer to an id that was
      // known before.
      reader.ForgetObjectID(reader.ReadTaggedId(tag));
      break;
    case kResolve:
      // Resolves in the middle of the body, while further ids and lazy references may still
      // follow; the record's own content is skipped.
      reader.SkipTag(tag);
      reader.ResolveLazyReferences();
      break;
    case kContainer:
    case kSkippedContainer: {
      reader.BeginTag(tag);
      uint16_t child = 0;
      while (reader.NextChild(tag, child)) ReadRecord(reader, child);
      // Both container kinds read their children alike and differ only in how they close, which
      // exercises the two ways of leaving a tag.
      if (tag % kKindCount == kSkippedContainer)
        reader.SkipToEndOfTag(tag);
      else
        reader.EndTag(tag);
      break;
    }
    // Not reachable, as a remainder of kKindCount is always smaller; the case keeps the switch
    // complete over the enumeration without a default.
    case kKindCount:
      break;
  }
}

}  // namespace

// Runs one input from a fresh reader: top-level records first, then the lazy references still
// open.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte also decides whether stored directions are kept.
  FeatureSwitches::Reset();
  // Switches outlive a call, so they are reset above before this choice; otherwise a result would
  // depend on the inputs run earlier. The size test guards data[0] on empty input. A first byte of
  // 0x80 turns the switch on and 0x7F leaves it off, and the byte is still read as part of the
  // body.
  if (size > 0 && (data[0] & 0x80) != 0) FeatureSwitches::Enable({"VFFRoundTripTest"}, {"VFFRoundTripTest"});
  QdxTaggedArchiveReader reader(std::vector<uint8_t>(data, data + size), &Parts());
  // Only the archive exception counts as an orderly refusal. Any other exception escapes and is
  // reported by the fuzzer as a crash.
  try {
    uint16_t tag = 0;
    while (reader.NextTopLevelChild(tag)) ReadRecord(reader, tag);
    reader.ResolveLazyReferences();
  } catch (const TaggedArchiveException&) {
  }
  return 0;
}

// Writes one well-formed body that visits every record kind, so that mutation starts from input
// that gets deep into the reader.
std::vector<std::string> MirovaFuzzSeeds() {
  using namespace mirova::geometry;
  // The reverse of the split in ReadRecord: kind kObjectId with variant 3 gives 14 + 24 * 3 = 86.
  const auto tag = [](Kind kind, uint16_t variant = 0) { return static_cast<uint16_t>(kind + kKindCount * variant); };
  PidEntity first;
  first.SetPersistentId(0x1234);
  PidEntity second;
  second.SetPersistentId(7);
  QdxTaggedArchiveWriter writer(&Parts());
  writer.WriteTagBegin(tag(kContainer));
  writer.WriteTaggedColor(tag(kColor), mirova::utils::CColor(1, 2, 3, 4));
  writer.WriteTaggedGuid(tag(kGuid), mirova::utils::Guid());
  // 2147483648 seconds is one more than a signed 32-bit number can hold, so the time has to travel
  // in a wider form.
  writer.WriteTaggedTime(tag(kTime), mirova::utils::Time(int64_t{1} << 31));
  writer.WriteTaggedPoint3d(tag(kPoint), CPoint3d(1, 2, 3));
  writer.WriteTaggedVector3d(tag(kVector), CVector3d(0, 0, 2));
  writer.WriteTaggedUnitVector3d(tag(kUnitVector), CUnitVector3d(0.6, 0.8, 0));
  writer.WriteTaggedPoint2d(tag(kPoint2d), CPoint2d(1, 2));
  writer.WriteTaggedPlane(tag(kPlane), CPlane3d(0, 0, 1, -1));
  writer.WriteTaggedBoundedLine(tag(kBoundedLine), CBoundedLine3d::FromPoints(CPoint3d(), CPoint3d(1, 0, 0)));
  writer.WriteTaggedMatrix3x3(tag(kMatrix), CMatrix3x3());
  writer.WriteTaggedTransform(tag(kTransform), CTransform());
  writer.WriteTaggedPointArray(tag(kPointArray), std::vector<CPoint3d>{CPoint3d(1, 2, 3), CPoint3d(4, 5, 6)});
  CArc3d arc;
  arc.SetAll(CPoint3d(), CVector3d(1, 0, 0), CVector3d(0, 1, 0), CPlane3d(0, 0, 1, 0), 1, 0, 1);
  writer.WriteTaggedArc3d(tag(kArc), arc);
  writer.WriteTaggedUString(tag(kText), u"Wall \u00fc");
  writer.WriteTagEnd(tag(kContainer));

  writer.WriteTagBegin(tag(kSkippedContainer));
  // The forward references come before the object ids they name, so the reader must hold them open
  // until kResolve below.
  writer.WriteTaggedForwardReference(tag(kLazy), &first);
  writer.WriteTaggedForwardReference(tag(kTypedLazy, 1), &second);
  writer.WriteTaggedObjectID(tag(kObjectId), first.GetPersistentId());
  // Variant 3 gives id 7 to g_other, whose class matches the typed slot that the lazy reference to
  // id 7 fills.
  writer.WriteTaggedObjectID(tag(kObjectId, 3), second.GetPersistentId());
  writer.WriteTaggedEntityReference(tag(kReference), &first);
  writer.WriteTaggedReferenceIDVector(tag(kReferenceVector), {0x1234, 7});
  writer.WriteEmptyTag(tag(kResolve));
  // Id 7 is forgotten first and referenced again right after, which leads the reader to a
  // reference whose target is no longer registered.
  writer.WriteTaggedId(tag(kForget), 7);
  writer.WriteTaggedEntityReference(tag(kReference, 1), &second);
  writer.WriteTagEnd(tag(kSkippedContainer));

  const std::vector<uint8_t>& good = Parts().parts[u"p/good.png"];
  writer.WriteTagBegin(tag(kImage, 1));
  // The same image bytes are stored inside the record here, whereas the loop below stores only
  // part paths, so both sources of an image are covered.
  writer.WriteTaggedBytes(QdxTag::ImageRepInlineBuffer, good.size(), good.data());
  writer.WriteTagEnd(tag(kImage, 1));
  // The last one names a part that is missing.
  for (const char16_t* path : {u"p/good.png", u"p/bad.png", u"p/empty", u"p/absent"}) {
    writer.WriteTagBegin(tag(kImage));
    writer.WriteTaggedUString(QdxTag::ImageRepExternalBufferPath, path);
    writer.WriteTagEnd(tag(kImage));
  }
  const std::vector<uint8_t> bytes = writer.TakeOutput();
  return {std::string(bytes.begin(), bytes.end())};
}
