/*
 * Reads a model file's descriptive data without building the model. The public readers open the
 * file, find out its kind and then branch. A classic file runs through RunClassic, which hands an
 * archive to a reader function; a zip-based file gives up its metadata record through
 * ReadVffMetadata. The classic stream has no index, so the items ahead of a wanted one must be
 * consumed in their stored order, with conditions on the stream version and the class version
 * deciding which are present. The version map is shared program state: InstallVersionMap sets it,
 * GetClassVersion depends on it, and it must be cleared once reading ends.
 */
#include "model/file/model_file_info.h"

#include <optional>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/model_file_probe.h"
#include "common/serialization/model_header.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/utils/guid.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"
#include "model/components/component_behavior.h"
#include "model/core/attribute_container.h"
#include "model/core/undo_recording.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_file_loader.h"
#include "model/file/model_metadata.h"
#include "model/file/vff_zip_reader.h"
#include "model/scenes/options_manager.h"

using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::utils::mirova_ustring;

namespace {

// A file's class versions must not govern any later read.
struct VersionMapScope {
  VersionMapScope() = default;
  ~VersionMapScope() { SetCurrentVersionMap(nullptr); }
  VersionMapScope(const VersionMapScope&) = delete;
  VersionMapScope& operator=(const VersionMapScope&) = delete;
};

// What the stream's version record says of the items that follow.
struct ClassicStart {
  bool isModel = false;
  uint32_t version = 0;
};

ClassicStart ReadClassicStart(CArchive& archive) {
  ClassicStart start;
  mirova_ustring header;
  archive >> header;
  // Without the header no version record is read, so the archive stands right after one string.
  // Callers must test isModel before reading on.
  if (!IsModelHeader(header)) return start;
  CVersionInfo info;
  info.Serialize(archive);
  start.isModel = true;
  start.version = info.GetVersionNumber();
  return start;
}

// The file's map made current; false when it is newer than the program's.
bool InstallVersionMap(CArchive& archive, uint32_t version) {
  CVersionMap* map = nullptr;
  if (version >= 1022) {
    // Streams below 1022 hold no map object; for them, and for a null object, a default map is
    // used below.
    mirova::mfc::CObject* object = archive.ReadObject(&CVersionMap::classCVersionMap);
    // A reference would name an object that already has an owner, while this function deletes or
    // installs what it gets. The throw ends the whole read.
    if (object != nullptr && archive.LastReadWasReference()) archive.ThrowException(mirova::mfc::CArchiveException::genericException);
    map = static_cast<CVersionMap*>(object);
  }
  if (map == nullptr) map = new CVersionMap;
  if (IsVersionMapNewer(map)) {
    // The map is not yet current here, so it is still this function's to delete.
    delete map;
    return false;
  }
  SetCurrentVersionMap(map);
  return true;
}

// Advances by whole 32-bit reads, so the count must be a multiple of 4: 8 takes two reads, while a
// remainder of 1 to 3 would stay unread and shift everything after it.
void SkipBytes(CArchive& archive, int count) {
  for (; count >= 4; count -= 4) {
    int32_t ignored = 0;
    archive >> ignored;
  }
}

// A bitmap object of the stream, owned here unless it names an earlier one.
std::unique_ptr<CDib> ReadDib(CArchive& archive) {
  mirova::mfc::CObject* object = archive.ReadObject(&CDib::classCDib);
  // A second unique_ptr on an object read earlier would delete it twice, so a reference answers
  // null just as a missing bitmap does.
  if (object == nullptr || archive.LastReadWasReference()) return nullptr;
  return std::unique_ptr<CDib>(static_cast<CDib*>(object));
}

// The items between the version map and the thumbnail.
void SkipToThumbnail(CArchive& archive, uint32_t classVersion) {
  // The conditions add up: class version 6 skips nothing, 7 skips 8 bytes, 18 skips 12 and 26
  // skips 20.
  if (classVersion > 6) SkipBytes(archive, 8);
  if (classVersion > 17) SkipBytes(archive, 4);
  if (classVersion > 25) SkipBytes(archive, 8);
}

// The bitmap stays with the caller: a later record of the stream may name it.
std::unique_ptr<mirova::imageutils::ImageRep> ValidImage(CDib* dib) {
  if (dib == nullptr || !dib->IsValid()) return nullptr;
  return std::unique_ptr<mirova::imageutils::ImageRep>(dib->TakeImage());
}

// Null for a stream that is no model or whose version map is newer; damaged data throws through to
// RunClassic. ReadClassicPreview walks the same leading items, so a change of the layout has to be
// made in both.
std::unique_ptr<ModelFileInfo> ReadClassicInfo(CArchive& archive) {
  const ClassicStart start = ReadClassicStart(archive);
  if (!start.isModel) return nullptr;
  auto info = std::make_unique<ModelFileInfo>();
  // Objects read from the stream live until its end, since later records may
  // refer to any of them.
  std::unique_ptr<CDib> thumbnail;
  // The container is released through Erase instead of delete. The deleter does not run while the
  // pointer is null, so a file without a container needs no special case.
  std::unique_ptr<CAttributeContainer, void (*)(CAttributeContainer*)> attributes(
      nullptr, [](CAttributeContainer* read) { read->Erase(); });
  if (start.version > 1045) {
    mirova::utils::Guid guid;
    archive >> guid >> info->path;
  }
  // Read only to move the stream on to the version map.
  int32_t writtenAt = 0;
  archive >> writtenAt;
  if (!InstallVersionMap(archive, start.version)) return nullptr;
  // Must follow InstallVersionMap: the class version wanted is the file's, not the program's.
  const uint32_t c = GetClassVersion(&CVellomarModel::classCVellomarModel);
  SkipToThumbnail(archive, c);
  if (c >= 4) {
    thumbnail = ReadDib(archive);
    info->thumbnail = ValidImage(thumbnail.get());
    // The flag byte follows the bitmap even when that is null, so it is consumed in either case.
    uint8_t flag = 0;
    archive >> flag;
  }
  CComponentBehavior behavior(nullptr);  // its attributes may be named later too
  if (start.version > 1054) behavior.Serialize(archive);
  if (start.version > 1058) archive >> info->description;
  if (c >= 21) {
    std::unique_ptr<COptionsManager> options(COptionsManager::Create());
    options->Serialize(archive);
    // The options live only in this block, so the unit name is taken from them now.
    info->lengthUnit = GetLengthUnitName(options->GetProvider(u"UnitsOptions"));
    mirova::mfc::CObject* object = archive.ReadObject(&CAttributeContainer::classCAttributeContainer);
    // A reference names a container that something read earlier owns; the properties then keep
    // what they had.
    if (object != nullptr && !archive.LastReadWasReference()) {
      attributes.reset(static_cast<CAttributeContainer*>(object));
      attributes->GetModelProperties(info->name, info->description, info->tags, info->isDynamic, info->isLive,
                                     info->isClassified, info->contributors);
    }
    // Nothing is read after this bitmap, so unlike the thumbnail it need not outlive the block.
    const std::unique_ptr<CDib> second = ReadDib(archive);
    info->secondImage = ValidImage(second.get());
  }
  return info;
}

int32_t ReadClassicPreview(CArchive& archive, std::unique_ptr<CDib>& image, std::optional<mirova_ustring>& description) {
  const ClassicStart start = ReadClassicStart(archive);
  if (!start.isModel) return ModelPreviewResult::kNoValidImage;
  if (start.version > 1045) {
    mirova::utils::Guid guid;
    mirova_ustring path;
    archive >> guid >> path;
  }
  int32_t writtenAt = 0;
  archive >> writtenAt;
  if (!InstallVersionMap(archive, start.version)) return ModelPreviewResult::kNoValidImage;
  const uint32_t c = GetClassVersion(&CVellomarModel::classCVellomarModel);
  SkipToThumbnail(archive, c);
  // Stays when the class version is below 4 or the bitmap is null or a reference; a bitmap that is
  // present but invalid gives kNoValidImage instead.
  int32_t result = ModelPreviewResult::kNoImage;
  // Kept until the end of the reading: a later record may name it.
  std::unique_ptr<CDib> dib;
  if (c >= 4) {
    dib = ReadDib(archive);
    uint8_t flag = 0;
    archive >> flag;
    if (dib != nullptr) {
      result = dib->IsValid() ? ModelPreviewResult::kRead : ModelPreviewResult::kNoValidImage;
    }
  }
  CComponentBehavior behavior(nullptr);  // its attributes may be named later too
  if (start.version > 1054) behavior.Serialize(archive);
  // The optional stays empty when the stream stores no description, which lets PreviewOf tell that
  // from a stored empty text.
  if (start.version > 1058) archive >> description.emplace();
  // Handed over only after the last read, and only when valid.
  if (result == ModelPreviewResult::kRead) image = std::move(dib);
  return result;
}

// The probe of a file opened here or by the caller, from its start.
int ProbeFromStart(CFile& file) {
  try {
    file.Seek(0, CFile::begin);
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
    return kModelFileNone;
  }
  return ProbeModelFile(file);
}

// Runs a classic reader on an archive over the file from its start; false
// when anything was thrown (the file is then aborted).
template <class Reader>
bool RunClassic(CFile& file, Reader&& reader) {
  VersionMapScope versions;
  UndoRecordingSuspender off;
  try {
    file.Seek(0, CFile::begin);
    // With no flush on deletion, the archive has to be ended explicitly: Close on success, Abort
    // on failure.
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
    try {
      reader(archive);
    } catch (...) {
      // Done in an inner handler because the archive is gone by the time the outer ones run.
      archive.Abort();
      throw;
    }
    archive.Close();
    return true;
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  // This closes the caller's file too, so after a failed classic read it cannot be used further.
  file.Abort();
  return false;
}

// The zip-based file's metadata; false when it cannot be read. The status of
// opening the container is kept for the caller.
bool ReadVffMetadata(CFile& file, ModelMetadataRecord& record, int32_t& status) {
  // The record may be partly filled when this answers false, so callers use it only on true. A
  // status of 0 together with false means the container opened but its metadata did not read.
  VffOpenResult opened = OpenVffContainer(file);
  status = opened.status;
  if (status != 0) return false;
  try {
    return ReadMetadataFromBody(*opened.reader->GetModelReader(), record);
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  return false;
}

int32_t PreviewOf(CFile& file, int kind, std::unique_ptr<CDib>& image, mirova_ustring& description) {
  if (kind == kModelFileClassic) {
    int32_t result = ModelPreviewResult::kReadFailed;
    // Read into locals, so that a failure halfway leaves the caller's description untouched.
    std::unique_ptr<CDib> read;
    std::optional<mirova_ustring> text;
    if (!RunClassic(file, [&](CArchive& archive) { result = ReadClassicPreview(archive, read, text); }))
      return ModelPreviewResult::kReadFailed;
    image = std::move(read);
    if (text) description = std::move(*text);
    return result;
  }
  if (kind != kModelFileVff) return ModelPreviewResult::kNoValidImage;
  ModelMetadataRecord record;
  int32_t status = 0;
  // An unreadable zip-based file counts as having no valid image; kReadFailed comes from the
  // classic branch alone.
  if (!ReadVffMetadata(file, record, status)) return ModelPreviewResult::kNoValidImage;
  if (record.thumbnail == nullptr) return ModelPreviewResult::kNoImage;
  if (!record.thumbnail->IsValid()) return ModelPreviewResult::kNoValidImage;
  image = std::move(record.thumbnail);
  return ModelPreviewResult::kRead;
}

}  // namespace

// Defined here because the header only declares ImageRep, and destroying the image pointers needs
// the complete type.
ModelFileInfo::ModelFileInfo() = default;
ModelFileInfo::~ModelFileInfo() = default;

std::unique_ptr<ModelFileInfo> ReadModelFileInfo(const mirova_ustring& path) {
  CFile file;
  const int kind = OpenAndProbeModelFile(path, file);
  std::unique_ptr<ModelFileInfo> info;
  if (kind == kModelFileClassic) {
    // The result can be ignored: info is assigned only when the reader returns, so a throw leaves
    // it null.
    RunClassic(file, [&](CArchive& archive) { info = ReadClassicInfo(archive); });
  } else if (kind == kModelFileVff) {
    ModelMetadataRecord record;
    int32_t status = 0;
    if (ReadVffMetadata(file, record, status)) {
      info = std::make_unique<ModelFileInfo>();
      info->thumbnail = ValidImage(record.thumbnail.get());
      info->secondImage = ValidImage(record.previewThumbnail.get());
      info->name = record.name;
      info->description = record.description;
      info->lengthUnit = record.units;
      info->tags = record.tags;
      info->contributors = record.author;
      info->path = record.filePath;
      info->isDynamic = record.isDynamic;
      info->isLive = record.isLive;
      info->isClassified = record.isClassified;
      info->saveHistory = record.saveHistory.GetEntries();
    }
  }
  file.Abort();
  return info;
}

int32_t ReadModelFilePreview(const mirova_ustring& path, std::unique_ptr<CDib>& image, mirova_ustring& description) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
    // The overload that clears the image is not reached on this path.
    image.reset();
    return ModelPreviewResult::kCannotOpen;
  }
  const int32_t result = ReadModelFilePreview(file, image, description);
  file.Abort();
  return result;
}

int32_t ReadModelFilePreview(CFile& file, std::unique_ptr<CDib>& image, mirova_ustring& description) {
  // Cleared up front, so that every result other than kRead leaves the caller without an image.
  image.reset();
  const int32_t result = PreviewOf(file, ProbeFromStart(file), image, description);
  // Whatever the readers left current goes with them.
  SetCurrentVersionMap(nullptr);
  return result;
}

int32_t ReadModelFileGuid(const mirova_ustring& path, mirova::utils::Guid& guid) {
  CFile file;
  const int kind = OpenAndProbeModelFile(path, file);
  int32_t result = 2;
  if (kind == kModelFileClassic) {
    // Starts as the caller's value, so a model of version 1045 or below, which stores no GUID,
    // writes the same value back.
    mirova::utils::Guid read = guid;
    bool isModel = false;
    if (RunClassic(file, [&](CArchive& archive) {
          const ClassicStart start = ReadClassicStart(archive);
          isModel = start.isModel;
          if (isModel && start.version > 1045) archive >> read;
        })) {
      if (isModel) guid = read;
      result = isModel ? 0 : 2;
    } else {
      guid = mirova::utils::Guid();
      result = 3;
    }
  } else if (kind == kModelFileVff) {
    ModelMetadataRecord record;
    int32_t status = 0;
    if (ReadVffMetadata(file, record, status)) {
      guid = record.guid;
      result = 0;
    } else {
      // Only an opening status of 5 becomes 1. Other failures give 2, among them metadata that
      // cannot be read in a container that opened, and the caller's GUID is kept.
      result = status == 5 ? 1 : 2;
    }
  }
  file.Abort();
  return result;
}

bool IsModelFileFromNewerMinor(const mirova_ustring& path) {
  CFile file;
  bool newer = false;
  if (OpenAndProbeModelFile(path, file) == kModelFileVff) {
    ModelMetadataRecord record;
    int32_t status = 0;
    // The versions are compared only after the metadata was read. A higher major version answers
    // false, as does an unreadable file.
    newer = ReadVffMetadata(file, record, status) && record.formatMajorVersion == kVffFormatMajor &&
            record.formatMinorVersion > kVffFormatMinor;
  }
  file.Abort();
  return newer;
}
