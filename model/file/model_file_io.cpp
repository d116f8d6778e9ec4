// Loading, converting and saving whole model files.
#include <malloc.h>

#include <cstring>
#include <functional>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/model_header.h"
#include "common/serialization/model_file_probe.h"
#include "common/serialization/tagged_archive_exception.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/utils/file_utils.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/mfc/mirror_file.h"
#include "common/utils/path_utils.h"
#include "common/utils/string_table.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/pid_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_body.h"
#include "model/file/model_file_loader.h"
#include "model/file/qdx_tagged_archive_writer.h"
#include "model/file/vff_zip_reader.h"
#include "model/file/vff_zip_writer.h"
#include "model/styles/style_manager.h"

using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::utils::mirova_ustring;

namespace {

// Newest zip-based format this program reads without a warning.
constexpr uint16_t kReadableFormatMajor = 1;
constexpr uint16_t kReadableFormatMinor = 11;
// Codes from this one on are saved in the zip-based form.
constexpr int32_t kFirstVffFormatCode = 21000;
// The name this program leaves in a model's save history.
constexpr const char16_t* kSavingProgramName = u"Vellomar";

// Keeps "EntityChanged" quiet while a body is read, also on failure.
class QuietEntitiesScope {
 public:
  explicit QuietEntitiesScope(CVellomarModel& model)
      : model_(model), was_(std::exchange(model.entityNoticesSuppressed, true)) {}
  ~QuietEntitiesScope() { model_.entityNoticesSuppressed = was_; }
  QuietEntitiesScope(const QuietEntitiesScope&) = delete;
  QuietEntitiesScope& operator=(const QuietEntitiesScope&) = delete;

 private:
  CVellomarModel& model_;
  bool was_;
};

// Runs the body; any exception of the readers (archive, tagged archive or
// other) ends it and answers false.
template <class Body>
bool Guarded(Body&& body) {
  try {
    body();
    return true;
  } catch (mirova::mfc::CException* e) {
    mirova::mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  return false;
}

void NoteUnknownTypedValues(CVellomarModel& model, uint32_t count) {
  if (count == 0) return;
  mirova_ustring finding;
  finding.Format(u"%u attribute values of a kind this program does not know were read as empty values.", count);
  model.loadFindings.push_back(finding);
}

}  // namespace

void EmptyFailedModel(CVellomarModel& model) {
  UndoRecordingSuspender off;
  // Active while it is emptied, so that each erased element lets go of what
  // it names in the model's back-reference map: an entity erased later, such
  // as an attribute, would otherwise tell an element already freed.
  ActiveModelScope active(&model);
  Guarded([&] {
    if (CComponent* root = model.GetRootComponent()) root->EraseContentsAndDefinitions();
    model.DeleteContents();
  });
  model.filePath.clear();
  SetCurrentVersionMap(nullptr);
}

int32_t LoadClassicModel(CVellomarModel& model, CFile& file) {
  bool read = false;
  {
    CArchive archive(&file, CArchive::load | CArchive::bNoFlushOnDelete, 4096);
    read = Guarded([&] {
      model.Serialize(archive);
      NoteUnknownTypedValues(model, archive.GetUnknownTypedValueCount());
      archive.Close();
      // The completion pass of the zip-based reader: a model reads the same
      // from either form, and so reads back the same from its saves.
      if (CQdxStyleManager* styles = model.GetStyleManager()) styles->SyncWatermarks();
      model.UpdateContributors();
      model.ResetSaveHistory();
    });
    if (!read) archive.Abort();
  }
  if (!read) {
    EmptyFailedModel(model);
    model.loadStatus = CVellomarModel::kLoadNotAModel;
    // The history stands for the saves before it, also after a failed read.
    model.ResetSaveHistory();
    return ModelLoadResult::kReadFailed;
  }
  switch (model.loadStatus) {
    case CVellomarModel::kLoadRead: return ModelLoadResult::kLoaded;
    case CVellomarModel::kLoadNotAModel: return ModelLoadResult::kNotAModel;
    case CVellomarModel::kLoadNewerProgram: return ModelLoadResult::kNewerProgram;
    default: return ModelLoadResult::kReadFailed;
  }
}

VffOpenResult OpenVffContainer(CFile& file, VffZipReader::BodyRead bodyRead) {
  VffOpenResult opened;
  uint64_t base = 0;
  uint32_t checksum = 0;
  bool header = false;
  Guarded([&] {
    if (!ReadVffHeaderRecord(file, checksum)) return;
    base = file.GetPosition();
    file.Seek(0, CFile::begin);
    header = true;
  });
  if (!header) {
    opened.status = ModelLoadResult::kReadFailed;
    return opened;
  }
  opened.adapter.reset(mirova::zip::CFileZipAdapter::Create(&file, base));
  Guarded([&] { opened.reader = VffZipReader::Open(opened.adapter.get(), bodyRead); });
  if (opened.reader != nullptr && opened.reader->IsModelBodyCorrupt()) {
    opened.status = ModelLoadResult::kChecksumMismatch;
  } else if (opened.reader == nullptr || !opened.reader->HasModelBody()) {
    opened.status = ModelLoadResult::kCannotOpen;
  } else if (opened.reader->GetChecksum() != checksum) {
    opened.status = ModelLoadResult::kChecksumMismatch;
  }
  return opened;
}

int32_t CVellomarModel::LoadFromVffContainer(VffZipReader* reader) {
  if (reader == nullptr || !reader->HasModelBody()) {
    loadStatus = kLoadNotAModel;
    return ModelLoadResult::kCannotOpen;
  }
  loadStatus = kLoadRead;
  // The body reader keeps entity notices quiet itself; this also covers
  // what happens between a failed read and its clean-up.
  bool read = false;
  {
    QuietEntitiesScope quiet(*this);
    read = Guarded([&] { ReadModelBody(*this, *reader->GetModelReader()); });
  }
  // A body inflated while it was read tells only now whether its data was
  // sound; damage gives the result reading it whole would have given.
  if (!reader->FinishBody()) {
    EmptyFailedModel(*this);
    loadStatus = kLoadNotAModel;
    return reader->IsModelBodyCorrupt() ? ModelLoadResult::kChecksumMismatch : ModelLoadResult::kCannotOpen;
  }
  // A part refused for its size may have been passed over without an error
  // (an image is optional): the file is refused all the same.
  if (!read || reader->WasRefusedForSize()) {
    loadStatus = kLoadNotAModel;
    return ModelLoadResult::kReadFailed;
  }
  if (formatMajor > kReadableFormatMajor) {
    loadStatus = kLoadNewerProgram;
    return ModelLoadResult::kNewerProgram;
  }
  if (formatMajor == kReadableFormatMajor && formatMinor > kReadableFormatMinor) {
    loadStatus = kLoadNewerMinorFormat;
    return ModelLoadResult::kNewerMinorFormat;
  }
  return ModelLoadResult::kLoaded;
}

int32_t CVellomarModel::Load(CFile& file, const ModelLoadOptions& options) {
  int32_t result = ModelLoadResult::kNotAModel;
  loadFindings.clear();
  PersistentIdsRead idsRead;
  switch (ProbeModelFile(file)) {
    case kModelFileClassic:
      result = Guarded([&] { file.Seek(0, CFile::begin); }) ? LoadClassicModel(*this, file)
                                                            : ModelLoadResult::kReadFailed;
      break;
    case kModelFileVff: {
      VffOpenResult opened = OpenVffContainer(file, VffZipReader::BodyRead::kStreamed);
      if (opened.status != 0) {
        loadStatus = kLoadNotAModel;
        result = opened.status;
      } else {
        result = LoadFromVffContainer(opened.reader.get());
      }
      break;
    }
    default:
      loadStatus = kLoadNotAModel;
      return ModelLoadResult::kNotAModel;
  }
  if (pidManager_ != nullptr) {
    if (options.renumberPersistentIds) pidManager_->RequestPass(CPIDManager::kReassignAll, options.persistentIdFloor);
    pidManager_->FinishLoad();
    // Whatever the result, the model leaves the load able to save itself.
    pidManager_->ReconcileIds(&idsRead);
  }
  if (result == ModelLoadResult::kLoaded && options.runValidityCheck && !validated) {
    // Nothing but the ids' reconciliation has touched the model since its
    // read: the pass may take the reader's class checks as made.
    const ValidityCheck::LinksAsReadScope asRead;
    // The read's freed tables stay in the heap, which the program keeps up
    // to 64 MB of free room in; the pass maps its own tables afresh beside
    // them, and the load's peak is the pass's. Given back first, they no
    // longer count twice: about 15 MB less at a million faces.
    malloc_trim(0);
    const int32_t accepted = RunCheckValidityAfterLoad();
    if (accepted == 1) {
      result = ModelLoadResult::kValidityAccepted;
    } else if (accepted == -1) {
      // A fatal result that the user refused: the model is not to be used.
      EmptyFailedModel(*this);
      loadStatus = kLoadNotAModel;
      result = ModelLoadResult::kReadFailed;
    }
  }
  return result;
}

int32_t CVellomarModel::LoadFromPath(const mirova_ustring& path, const ModelLoadOptions& options) {
  CFile file;
  if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
    loadStatus = kLoadNotAModel;
    return ModelLoadResult::kCannotOpen;
  }
  const int32_t result = Load(file, options);
  if (result == ModelLoadResult::kLoaded) filePath = path;
  file.Abort();
  return result;
}

int32_t CVellomarModel::LoadFromMemory(const uint8_t* data, size_t size, const ModelLoadOptions& options) {
  // Increment 0: the bytes are the file's data, never written.
  mirova::mfc::CMemFile file(const_cast<uint8_t*>(data), data != nullptr ? size : 0, 0);
  return Load(file, options);
}

bool CVellomarModel::ConvertFile(const mirova_ustring& path, const mirova_ustring& outputPath) {
  CFile file;
  if (OpenAndProbeModelFile(path, file) != kModelFileClassic) return false;
  bool read = false;
  {
    UndoRecordingSuspender off;
    CArchive archive(&file, CArchive::load, 4096);
    read = Guarded([&] {
      file.Seek(0, CFile::begin);
      Serialize(archive);
      archive.Close();
    });
    if (!read) archive.Abort();
  }
  file.Abort();
  // A model read in part, or refused as too new, is not worth a new file.
  if (!read || loadStatus != kLoadRead) return false;
  return SaveAs(outputPath, 1000 * GetVersionInfo().GetMajor());
}

int32_t CVellomarModel::SaveClassicFormat(int32_t formatCode, CFile& file) {
  // Edits since the load may have left ids the writer would refuse.
  if (pidManager_ != nullptr) pidManager_->ReconcileIds(nullptr);
  CArchive archive(&file, CArchive::store | CArchive::bNoFlushOnDelete, 4096);
  const bool saved = Guarded([&] {
    Serialize(archive, formatCode);
    archive.Close();
  });
  if (!saved) archive.Abort();
  return saved ? 0 : 1;
}

bool WriteVffContainer(CFile& file, const std::function<void(QdxTaggedArchiveWriter&)>& body) {
  // The header is built first, since its length places the zip; it is
  // written last, so that a failed save leaves no file that claims to be a model.
  std::vector<uint8_t> header;
  if (!Guarded([&] {
        mirova::mfc::CMemFile memory(1024);
        CArchive archive(&memory, CArchive::store, 4096);
        archive << mirova_ustring(kModelHeader);
        CVersionInfo().Serialize(archive);
        archive.Close();
        header.resize(static_cast<size_t>(memory.GetLength()));
        memory.Seek(0, CFile::begin);
        memory.Read(header.data(), static_cast<uint32_t>(header.size()));
      }))
    return false;

  mirova::zip::CFileZipAdapter stream(&file, header.size() + kVffHeaderRecordLength);
  std::unique_ptr<VffZipWriter> writer = VffZipWriter::Open(&stream);
  if (writer == nullptr) return false;
  const bool saved = Guarded([&] {
    body(writer->GetModelWriter());
    if (!writer->Finish()) throw mirova::tagged_archive::TaggedArchiveException("The zip container was not written");
    file.Seek(0, CFile::begin);
    file.Write(header.data(), static_cast<uint32_t>(header.size()));
    WriteVffHeaderRecord(file, writer->GetChecksum());
  });
  if (!saved) {
    // Closes the archive (nothing more after a finish); the header stays unwritten.
    Guarded([&] { writer->Finish(); });
    return false;
  }
  return true;
}

int32_t CVellomarModel::SaveVffFile(int32_t /*formatCode*/, CFile& file) {
  // Edits since the load may have left ids the writer would refuse.
  if (pidManager_ != nullptr) pidManager_->ReconcileIds(nullptr);
  const bool saved = WriteVffContainer(file, [&](QdxTaggedArchiveWriter& writer) {
    UpdateModelFlags();
    AddSaveHistoryEntry(kSavingProgramName);
    WriteModelBody(*this, writer);
  });
  if (!saved) return 1;
  loadStatus = kLoadRead;
  formatMajor = kVffFormatMajor;
  formatMinor = kVffFormatMinor;
  return 0;
}

int32_t CVellomarModel::SaveToPath(int32_t formatCode, const mirova_ustring& path, bool runValidity) {
  if (guid_.IsNull() || IsModifiedSinceSave()) guid_.Create();
  lastSaveFailure.clear();

  const mirova_ustring folder = mirova::utils::GetFolder(path);
  if (!folder.empty() && !mirova::utils::FileExists(folder)) mirova::utils::CreateDirectories(folder);
  // Written through a temporary file beside the destination that takes its
  // name in one rename on Close: the destination is the old file (or none)
  // or the whole new one, however the save ends.
  mirova::mfc::CMirrorFile file;
  mirova::mfc::CFileException refused;
  if (!file.Open(path, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &refused)) {
    lastSaveFailure.Format(mirova::utils::GetString("Vellomar could not save %s."), path);
    lastSaveFailure += u"\n\n";
    lastSaveFailure += mirova::mfc::CMirrorFile::IsMarkedReadOnly(path)
                           ? mirova::utils::GetString("It is marked read-only; it was left as it is.")
                           : mirova::utils::DescribeFileError(refused.m_lOsError);
    return 1;
  }
  // (The style manager brings the watermarks in line with the styles here
  // once styles carry watermarks.)
  if (runValidity && RunCheckValidity(false) != 0) {
    file.Abort();
    return 1;
  }
  int32_t saved = 1;
  if (!Guarded([&] {
        saved = formatCode >= kFirstVffFormatCode ? SaveVffFile(formatCode, file) : SaveClassicFormat(formatCode, file);
      }) ||
      saved != 0) {
    file.Abort();
    return 1;
  }
  // Close renames the temporary file over the destination, or removes it and throws.
  return Guarded([&] { file.Close(); }) ? 0 : 1;
}

bool CVellomarModel::SaveAs(const mirova_ustring& path, int32_t formatCode) {
  return SaveToPath(formatCode, path, true) == 0;
}
