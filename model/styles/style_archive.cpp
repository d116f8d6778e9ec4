/*
 * Reads and writes styles, their stroke settings, single property values and preview images in a
 * binary archive. Each serialize function handles both directions, branching on IsStoring, so the
 * two halves must keep the same field order and widths. SerializeStyle drives the rest: it handles
 * name, description and a counted list of ids, then picks a record layout by id, with stroke
 * settings and watermark lists having their own and other ids going through SerializeXmlVariant.
 * Bad counts and short image data end in an archive exception, which can leave the target partly
 * filled.
 */
#include "model/styles/style_archive.h"

#include <cstdlib>
#include <vector>

#include "common/geometry/transform.h"
#include "common/geometry/unit_vector3d.h"
#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/xml/npr_edge.h"
#include "common/serialization/xml/xml_variant.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/mfc/exceptions.h"
#include "model/styles/style.h"
#include "model/styles/watermark.h"
#include "model/styles/watermark_list.h"
#include "model/styles/watermark_manager.h"

namespace mirova {

using mfc::CArchive;
using mfc::CArchiveException;

namespace {

// The loader branches on this number: version 1 carries an embedded preview after the description,
// and watermark entries follow id 5001 only from version 3 on. A layout change needs a higher
// number and a branch for the older forms.
constexpr int32_t kStyleVersion = 3;
// Version 2 stores dropout and fade as two doubles; below that the same place holds two 32-bit
// pixel lengths.
constexpr int32_t kNPREdgeVersion = 2;
constexpr int32_t kVariantVersion = 1;
// Stroke lengths were once stored in pixels of a 2200-pixel reference.
constexpr double kLegacyPixelScale = 2200.0;

// For data that reads without error but breaks a rule, such as a count of -1. Since it throws,
// callers need no return path after it.
[[noreturn]] void Malformed(const CArchive& archive) {
  mfc::AfxThrowArchiveException(CArchiveException::genericException, archive.GetFileName());
}

int32_t ReadCount(CArchive& archive) {
  int32_t count = 0;
  archive >> count;
  if (count < 0) Malformed(archive);
  return count;
}

// Keeps an object read from the archive alive until the archive closes, so
// that a later reference to it in the same data never finds it deleted by an
// owner that let go of it in between.
template <class T>
class ArchiveHold : public mfc::CObject {
 public:
  // Takes its own reference, so the object outlives any owner that releases it before the archive
  // closes.
  explicit ArchiveHold(T* object) : object_(object) { object_->Retain(); }
  ~ArchiveHold() override { object_->Release(); }
  ArchiveHold(const ArchiveHold&) = delete;
  ArchiveHold& operator=(const ArchiveHold&) = delete;

 private:
  T* object_;
};

// Call this straight after reading the object, because LastReadWasReference speaks of the latest
// read. A back reference is skipped since the object got its hold when it was first read; null
// needs none.
template <class T>
void HoldUntilClosed(CArchive& archive, T* object) {
  if (object != nullptr && !archive.LastReadWasReference()) archive.DeleteOnClose(new ArchiveHold<T>(object));
}

// The stroke settings delete their bitmaps themselves, so they get copies of
// their own: the bitmaps read may be shared by anything else in the data.
CDib* ReadOwnedDib(CArchive& archive) {
  CDib* dib = nullptr;
  archive >> dib;
  if (dib == nullptr) return nullptr;
  HoldUntilClosed(archive, dib);
  // The copy belongs to the caller, while the bitmap that was read stays with the archive's hold.
  return new CDib(*dib);
}

void DeleteDibs(std::vector<CDib*>& dibs) {
  for (CDib* dib : dibs) delete dib;
  dibs.clear();
}

// The field order and widths must mirror the version 2 path of ReadNPREdge; the halo switch, for
// instance, is one byte on both sides.
void WriteNPREdge(CArchive& archive, NPREdge& edge) {
  archive << kNPREdgeVersion << edge.GetDropoutLength() << edge.GetFadeFactor();
  archive << edge.GetWidth() << static_cast<uint8_t>(edge.GetUseHalo() ? 1 : 0) << edge.GetHaloLength();
  archive << edge.GetNumProtos();
  const std::vector<int32_t>& lengths = edge.GetLengths();
  archive << static_cast<int32_t>(lengths.size());
  for (int32_t length : lengths) archive << length;
  const std::vector<CDib*>& images = edge.GetImages();
  archive << static_cast<int32_t>(images.size());
  for (CDib* image : images) {
    // Stored in grey form; the stroke in memory keeps its alpha form.
    const bool converted = image != nullptr && image->ConvertAlphaToMask();
    // A null image is written too, so the number of objects matches the count before them and the
    // positions survive.
    archive.WriteObject(image);
    // Only an image that was really converted is turned back; one that was already in another form
    // is left as it was.
    if (converted) image->ConvertMaskToAlpha();
  }
}

// Setters run as the fields arrive, so a throw midway leaves the edge with some new values and
// some old ones.
void ReadNPREdge(CArchive& archive, NPREdge& edge) {
  int32_t version = 0;
  archive >> version;
  if (version >= 2) {
    double dropout = 0.0, fade = 0.0;
    archive >> dropout >> fade;
    edge.SetDropoutLength(dropout);
    edge.SetFadeFactor(fade);
  } else {
    int32_t minLength = 0, fadeLength = 0;
    archive >> minLength >> fadeLength;
    edge.SetDropoutLengthPixels(minLength);
    edge.SetFadeLengthPixels(fadeLength);
  }
  int32_t width = 0, haloLength = 0, numProtos = 0;
  uint8_t useHalo = 0;
  archive >> width >> useHalo >> haloLength >> numProtos;
  // Prototypes index the stroke images: a negative count, or none with
  // images to index, cannot be drawn.
  if (numProtos < 0) Malformed(archive);
  edge.SetWidth(width);
  edge.SetUseHalo(useHalo != 0);
  edge.SetHaloLength(haloLength);
  edge.SetNumProtos(numProtos);
  const int32_t lengthCount = ReadCount(archive);
  std::vector<int32_t> lengths;
  // The list grows with the values read instead of being reserved from the count, which comes
  // straight from the data.
  for (int32_t i = 0; i < lengthCount; ++i) {
    int32_t length = 0;
    archive >> length;
    lengths.push_back(length);
  }
  edge.SetLengths(lengths);
  const int32_t imageCount = ReadCount(archive);
  // With 0 prototypes and 3 images, for example, this throws before any image is read, so there is
  // nothing to free yet.
  if (numProtos == 0 && imageCount > 0) Malformed(archive);
  std::vector<CDib*> images;
  try {
    for (int32_t i = 0; i < imageCount; ++i) {
      CDib* image = ReadOwnedDib(archive);
      if (image != nullptr) image->ConvertMaskToAlpha();
      images.push_back(image);
    }
  } catch (...) {
    // Until SetImages runs, these copies belong to this function, so a failed read must delete
    // them here.
    DeleteDibs(images);
    throw;
  }
  // The edge owns the bitmaps from here on; they must not be deleted by this function any more.
  edge.SetImages(images);
}

// Null entries are kept, so the list has as many entries, in the same order, as the data says.
XmlVariant ReadWatermarkEntries(CArchive& archive) {
  const int32_t count = ReadCount(archive);
  WatermarkEntries entries;
  for (int32_t i = 0; i < count; ++i) {
    CWatermark* watermark = nullptr;
    archive >> watermark;
    HoldUntilClosed(archive, watermark);
    entries.push_back(watermark);
  }
  return XmlVariant(new CWatermarkList(entries));
}

}  // namespace

// Storing for a target below version 6 writes nothing at all, not even a header, and loading has
// no such test. The caller must therefore load only where a value was stored. The kind goes into
// the data as its enum number, so renumbering the kinds would break existing documents.
void SerializeXmlVariant(CArchive& archive, XmlVariant& value) {
  if (archive.IsStoring()) {
    if (!IsVersionAtLeast6(GetSaveFileVersion())) return;
    const XmlVariant::Kind kind = value.GetKind();
    archive << kVariantVersion << static_cast<int32_t>(kind);
    switch (kind) {
      case XmlVariant::kBool: archive << value.AsBool(); break;
      case XmlVariant::kByte: archive << value.AsUInt8(); break;
      case XmlVariant::kShort: archive << value.AsUInt16(); break;
      case XmlVariant::kInt: archive << value.AsInt32(); break;
      case XmlVariant::kLong: archive << value.AsLong(); break;
      case XmlVariant::kFloat: archive << value.AsFloat(); break;
      case XmlVariant::kDouble: archive << value.AsDouble(); break;
      case XmlVariant::kPoint3d: archive << *value.GetPoint3d(); break;
      case XmlVariant::kVector3d: archive << *value.GetVector3d(); break;
      case XmlVariant::kUnitVector3d: archive << *value.GetUnitVector3d(); break;
      case XmlVariant::kTransform: archive << *value.GetTransform(); break;
      case XmlVariant::kTime: {
        int64_t seconds = 0;
        value.GetTime(seconds);
        // The loader reads this with ReadInt32AsInt64; the two calls must stay a pair.
        archive.WriteInt64AsInt32(seconds);
        break;
      }
      case XmlVariant::kInt64: archive << value.AsInt64(); break;
      // Kinds without a case store just the version and kind, and the loader likewise reads
      // nothing more and yields an empty value.
      default: break;
    }
    return;
  }
  int32_t version = 0, kind = 0;
  archive >> version >> kind;
  XmlVariant read;
  switch (kind) {
    case XmlVariant::kBool: { bool v = false; archive >> v; read.Set(v); break; }
    case XmlVariant::kByte: { uint8_t v = 0; archive >> v; read.Set(v); break; }
    case XmlVariant::kShort: { uint16_t v = 0; archive >> v; read.Set(v); break; }
    case XmlVariant::kInt: { int32_t v = 0; archive >> v; read.Set(v); break; }
    // Same width as kInt in the data, but set through SetLong rather than the int32_t Set that the
    // kInt case uses.
    case XmlVariant::kLong: { int32_t v = 0; archive >> v; read.SetLong(v); break; }
    case XmlVariant::kFloat: { float v = 0; archive >> v; read.Set(v); break; }
    case XmlVariant::kDouble: { double v = 0; archive >> v; read.Set(v); break; }
    case XmlVariant::kPoint3d: { geometry::CPoint3d v; archive >> v; read.Set(v); break; }
    case XmlVariant::kVector3d: { geometry::CVector3d v; archive >> v; read.Set(v); break; }
    case XmlVariant::kUnitVector3d: { geometry::CUnitVector3d v; archive >> v; read.Set(v); break; }
    case XmlVariant::kTransform: { geometry::CTransform v; archive >> v; read.Set(v); break; }
    case XmlVariant::kTime: { int64_t v = 0; archive.ReadInt32AsInt64(v); read.Set(utils::Time(v)); break; }
    case XmlVariant::kInt64: { int64_t v = 0; archive >> v; read.Set(static_cast<long long>(v)); break; }
    default: break;
  }
  // Assigned last, so an exception while reading leaves the caller's value untouched.
  value = read;
}

// Like the variant, this writes nothing for a target below version 6, while loading always expects
// a record.
void SerializeNPREdge(CArchive& archive, NPREdge& edge) {
  if (archive.IsStoring()) {
    if (IsVersionAtLeast6(GetSaveFileVersion())) WriteNPREdge(archive, edge);
    return;
  }
  ReadNPREdge(archive, edge);
}

// Loading adds to the style instead of clearing it first: properties whose ids are missing from
// the data keep their values. Pass a fresh style to get just what was stored.
void SerializeStyle(CArchive& archive, Style& style) {
  if (archive.IsStoring()) {
    if (!IsVersionAtLeast6(GetSaveFileVersion())) return;
    archive << kStyleVersion << style.GetName() << style.GetDescription();
    // Readers take 1013 and 5001 as their objects: a value of another kind
    // stored there (a document may carry one) is left out of the record.
    std::vector<int32_t> ids;
    // The ids are gathered first because the count precedes the records and must match them. With
    // 1000, 1013 and 2001 set, and 1013 not holding an edge, the count is 2 and the ids are 1000
    // and 2001.
    for (const auto& [id, stored] : style.GetProperties()) {
      if (id == Style::kNPREdge && style.GetNPREdge() == nullptr) continue;
      if (id == Style::kWatermarkList && style.FindWatermarkList() == nullptr) continue;
      ids.push_back(id);
    }
    archive << static_cast<int32_t>(ids.size());
    for (int32_t id : ids) {
      archive << id;
      if (id == Style::kNPREdge) {
        // No variant header comes before this record or the watermark list; the id alone tells the
        // loader which layout follows.
        SerializeNPREdge(archive, *style.GetNPREdge());
      } else if (id == Style::kWatermarkList) {
        const WatermarkEntries& entries = style.FindWatermarkList()->GetEntries();
        archive << static_cast<int32_t>(entries.size());
        for (CWatermark* watermark : entries) archive.WriteObject(watermark);
      } else {
        XmlVariant value = style.GetProperty(id);
        SerializeXmlVariant(archive, value);
      }
    }
    return;
  }
  int32_t version = 0;
  utils::mirova_ustring name, description;
  archive >> version >> name >> description;
  style.SetName(name);
  style.SetDescription(description);
  if (version == 1) {
    uint8_t hasThumbnail = 0;
    archive >> hasThumbnail;
    if (hasThumbnail != 0) {
      // The old embedded preview is no longer kept.
      CDib legacy;
      // The bytes must still be consumed, because the property count comes right after them.
      legacy.Serialize(archive);
    }
  }
  const int32_t count = ReadCount(archive);
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    archive >> id;
    XmlVariant value;
    if (id == Style::kNPREdge) {
      auto* edge = new NPREdge;
      // The edge goes into the variant before its data is read, so a throw in between does not
      // leave the local pointer as its only holder.
      value.Set(edge);
      SerializeNPREdge(archive, *edge);
    } else if (id == Style::kWatermarkList) {
      // For versions 1 and 2 nothing is read after this id, and the value stays empty, so
      // SetProperty changes nothing.
      if (version > 2) value = ReadWatermarkEntries(archive);
    } else {
      SerializeXmlVariant(archive, value);
    }
    // Storing a non-empty value drops the style's thumbnail, so a preview has to be set after
    // loading, not before.
    style.SetProperty(id, value);
  }
}

// The layout is a presence byte, then a length and PNG bytes if the byte is 1. True means an image
// was really written or loaded. Unlike the other functions here, storing does not look at the
// target version.
bool SerializeImage(CArchive& archive, imageutils::ImageRep* image) {
  if (archive.IsStoring()) {
    imageutils::ImageBuffer buffer;
    uint32_t length = 0;
    const bool encoded = image != nullptr && image->SaveToMemory(imageutils::kFormatPng, 4, buffer, length) &&
                         buffer.GetData() != nullptr;
    // Encoding comes before this byte, so a null image or a failed encoding is recorded as a plain
    // 0 with nothing after it.
    archive << static_cast<uint8_t>(encoded ? 1 : 0);
    if (!encoded) return false;
    archive << static_cast<int32_t>(length);
    archive.Write(buffer.GetData(), length);
    return true;
  }
  uint8_t present = 0;
  archive >> present;
  if (present == 0) return false;
  const int32_t length = ReadCount(archive);
  // Read in slices so that a forged length fails on the data, not on memory.
  std::vector<uint8_t> bytes;
  constexpr int32_t kSlice = 1 << 16;
  for (int32_t done = 0; done < length;) {
    // A length of 150000 is read as 65536, 65536 and 18928 bytes, with the buffer growing before
    // each read.
    const int32_t part = std::min(kSlice, length - done);
    bytes.resize(static_cast<size_t>(done + part));
    if (archive.Read(bytes.data() + done, static_cast<uint32_t>(part)) != static_cast<uint32_t>(part))
      mfc::AfxThrowArchiveException(CArchiveException::endOfFile, archive.GetFileName());
    done += part;
  }
  // Tested after the bytes are consumed, so a caller passing null skips the image and the archive
  // stands at the next record.
  if (image == nullptr || bytes.empty()) return false;
  imageutils::ImageBuffer buffer;
  return buffer.Assign(static_cast<uint32_t>(bytes.size()), bytes.data(), false, imageutils::ImageBuffer::kDefaultQuality) &&
         image->LoadFromBuffer(buffer);
}

}  // namespace mirova
