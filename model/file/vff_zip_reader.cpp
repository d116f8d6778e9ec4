/*
 * Opens a zip, sets its unpacking limits and puts a tagged reader over its "model.dat" entry,
 * either from bytes unpacked beforehand or from a stream. Both Open calls end in Take, which
 * builds the chain of zip, external reader and tagged reader, each borrowing from the one before.
 * After a streamed read the caller has to call FinishBody before relying on what was read.
 */
#include "model/file/vff_zip_reader.h"

#include <vector>

#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_entry_stream.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/parallel_parts.h"
#include "model/file/qdx_external_binary_zip.h"
#include "model/file/qdx_tagged_archive_reader.h"

std::unique_ptr<VffZipReader> VffZipReader::Open(mirova::zip::ZipFileFunctions* stream, BodyRead bodyRead) {
  return Take(std::make_unique<mirova::zip::ZipReader>(stream, kQdxMaxEntries), bodyRead);
}

std::unique_ptr<VffZipReader> VffZipReader::Open(const mirova::utils::mirova_ustring& path) {
  return Take(std::make_unique<mirova::zip::ZipReader>(path, mirova::utils::mirova_ustring(), kQdxMaxEntries),
              BodyRead::kWhole);
}

uint64_t VffZipReader::DeclaredBodySize(const mirova::utils::mirova_ustring& path) {
  mirova::zip::ZipReader zip(path, mirova::utils::mirova_ustring(), kQdxMaxEntries);
  return zip.IsOpen() ? zip.GetDeclaredEntrySize(u"model.dat") : 0;
}

// Null means the zip did not open. A missing or refused body still gives a reader, with no model
// reader and the flags telling why.
std::unique_ptr<VffZipReader> VffZipReader::Take(std::unique_ptr<mirova::zip::ZipReader> zip, BodyRead bodyRead) {
  if (!zip->IsOpen()) return nullptr;
  std::unique_ptr<VffZipReader> reader(new VffZipReader);
  reader->zip_ = std::move(zip);
  reader->external_ = std::make_unique<QdxExternalBinaryReaderZip>(reader->zip_.get());
  reader->checksum_ = mirova::zip::CombineEntryChecksums(reader->zip_->GetEntryCrcs());
  const uint64_t length = reader->zip_->GetArchiveLength();
  // Set before the body is opened, so the body falls under the limit for the whole file too.
  reader->zip_->SetTotalLimit(kQdxFileLimit.For(length));
  const uint64_t limit = QdxPartLimit(QdxPartKind::kBody).For(length);
  // With a single thread a streamed request falls through to the whole read.
  if (bodyRead == BodyRead::kStreamed && mirova::utils::GetParallelThreadCount() > 1) {
    reader->body_ = reader->zip_->OpenEntryStream(u"model.dat", limit);
    if (reader->body_ != nullptr)
      reader->modelReader_ = std::make_unique<QdxTaggedArchiveReader>(*reader->body_, reader->external_.get());
    else
      reader->refusedForSize_ = reader->zip_->LastReadOverLimit();
    return reader;
  }
  std::vector<uint8_t> body;
  if (reader->zip_->ReadEntry(u"model.dat", body, limit)) {
    reader->modelReader_ = std::make_unique<QdxTaggedArchiveReader>(std::move(body), reader->external_.get());
  } else {
    reader->bodyCorrupt_ = reader->zip_->LastReadFailedCrc();
    reader->refusedForSize_ = reader->zip_->LastReadOverLimit();
  }
  return reader;
}

// The tagged reader goes first: it borrows the external reader and the zip.
bool VffZipReader::WasRefusedForSize() const { return refusedForSize_ || external_->WasRefusedForSize(); }

bool VffZipReader::FinishBody() {
  // Without a stream there is nothing to wait for; a whole read had its CRC result recorded in
  // Take.
  if (body_ == nullptr || body_->Finish()) return true;
  bodyCorrupt_ = body_->FailedCrc();
  return false;
}

VffZipReader::~VffZipReader() {
  modelReader_.reset();
  body_.reset();
  external_.reset();
  zip_.reset();
}
