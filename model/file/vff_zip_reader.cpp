#include "model/file/vff_zip_reader.h"

#include <vector>

#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_reader.h"
#include "model/file/qdx_external_binary_zip.h"
#include "model/file/qdx_tagged_archive_reader.h"

std::unique_ptr<VffZipReader> VffZipReader::Open(mirova::zip::ZipFileFunctions* stream) {
  return Take(std::make_unique<mirova::zip::ZipReader>(stream));
}

std::unique_ptr<VffZipReader> VffZipReader::Open(const mirova::utils::mirova_ustring& path) {
  return Take(std::make_unique<mirova::zip::ZipReader>(path));
}

std::unique_ptr<VffZipReader> VffZipReader::Take(std::unique_ptr<mirova::zip::ZipReader> zip) {
  if (!zip->IsOpen()) return nullptr;
  std::unique_ptr<VffZipReader> reader(new VffZipReader);
  reader->zip_ = std::move(zip);
  reader->external_ = std::make_unique<QdxExternalBinaryReaderZip>(reader->zip_.get());
  reader->checksum_ = mirova::zip::CombineEntryChecksums(reader->zip_->GetEntryCrcs());
  const uint64_t length = reader->zip_->GetArchiveLength();
  reader->zip_->SetTotalLimit(kQdxFileLimit.For(length));
  std::vector<uint8_t> body;
  if (reader->zip_->ReadEntry(u"model.dat", body, QdxPartLimit(QdxPartKind::kBody).For(length))) {
    reader->modelReader_ = std::make_unique<QdxTaggedArchiveReader>(std::move(body), reader->external_.get());
  } else {
    reader->bodyCorrupt_ = reader->zip_->LastReadFailedCrc();
    reader->refusedForSize_ = reader->zip_->LastReadOverLimit();
  }
  return reader;
}

// The tagged reader goes first: it borrows the external reader and the zip.
bool VffZipReader::WasRefusedForSize() const { return refusedForSize_ || external_->WasRefusedForSize(); }

VffZipReader::~VffZipReader() {
  modelReader_.reset();
  external_.reset();
  zip_.reset();
}
