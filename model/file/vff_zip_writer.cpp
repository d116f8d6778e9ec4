/*
 * Collects the body in memory while its external parts go into the zip, then stores the body as
 * the last entry and closes the archive. Take wires the zip, the external writer and the tagged
 * writer together. Finish reports the outcome; the destructor does the same work silently if
 * Finish was not called.
 */
#include "model/file/vff_zip_writer.h"

#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_writer.h"
#include "model/file/qdx_external_binary_zip.h"
#include "model/file/qdx_tagged_archive_writer.h"

namespace {

constexpr const char16_t* kBodyEntry = u"model.dat";

}  // namespace

std::unique_ptr<VffZipWriter> VffZipWriter::Open(mirova::zip::ZipFileFunctions* stream) {
  return Take(std::make_unique<mirova::zip::ZipWriter>(stream));
}

std::unique_ptr<VffZipWriter> VffZipWriter::Open(const mirova::utils::mirova_ustring& path) {
  return Take(std::make_unique<mirova::zip::ZipWriter>(path, mirova::utils::mirova_ustring()));
}

std::unique_ptr<VffZipWriter> VffZipWriter::Take(std::unique_ptr<mirova::zip::ZipWriter> zip) {
  if (!zip->IsOpen()) return nullptr;
  std::unique_ptr<VffZipWriter> writer(new VffZipWriter);
  writer->zip_ = std::move(zip);
  // The external writer keeps its CRCs in this object's list, which GetChecksum folds.
  writer->external_ = std::make_unique<QdxExternalBinaryWriterZip>(writer->zip_.get(), &writer->crcs_);
  writer->modelWriter_ = std::make_unique<QdxTaggedArchiveWriter>(writer->external_.get());
  return writer;
}

// Goes through the external writer like the other parts, so the body's CRC joins the list as well.
bool VffZipWriter::StoreBody() {
  return external_->WriteBinary(kBodyEntry, modelWriter_->GetData(), modelWriter_->GetBytesWritten(),
                                mirova::zip::ZipWriter::kFastest);
}

bool VffZipWriter::Finish() {
  if (finished_) return false;
  // Set before the work, so a throw from it does not make the destructor store the body again.
  finished_ = true;
  const bool stored = StoreBody();
  // Closed even when the body could not be stored.
  const bool closed = zip_->Close();
  return stored && closed;
}

uint32_t VffZipWriter::GetChecksum() const { return mirova::zip::CombineEntryChecksums(crcs_); }

// Never throws: a failed store or close only leaves a damaged zip, which the
// missing header already marks.
VffZipWriter::~VffZipWriter() {
  if (!finished_) {
    try {
      if (modelWriter_->GetBytesWritten() != 0) StoreBody();
      zip_->Close();
    } catch (...) {
    }
  }
  modelWriter_.reset();
  external_.reset();
  zip_.reset();
}
