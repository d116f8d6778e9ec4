// The zip container of a zip-based model file opened for reading: its
// "model.dat" body in a tagged reader and the checksum of its entries.
#pragma once

#include <cstdint>
#include <memory>

#include "common/utils/ustring.h"

namespace mirova::zip {
class ZipEntryStream;
class ZipFileFunctions;
class ZipReader;
}  // namespace mirova::zip
class QdxExternalBinaryReaderZip;
class QdxTaggedArchiveReader;

class VffZipReader {
 public:
  // How "model.dat" is read: whole before Open returns, or inflated beside
  // the reading of the body while the process may use more than one thread
  // (then damage to its data shows only at FinishBody).
  enum class BodyRead { kWhole, kStreamed };

  // Null when the zip cannot be opened. The stream stays the caller's and
  // must outlive the reader.
  static std::unique_ptr<VffZipReader> Open(mirova::zip::ZipFileFunctions* stream,
                                            BodyRead bodyRead = BodyRead::kWhole);
  // The same over a zip file of its own.
  static std::unique_ptr<VffZipReader> Open(const mirova::utils::mirova_ustring& path);
  // What the file's directory says "model.dat" unpacks to, read without
  // unpacking anything; 0 when the file is no zip or holds no body.
  static uint64_t DeclaredBodySize(const mirova::utils::mirova_ustring& path);
  ~VffZipReader();
  VffZipReader(const VffZipReader&) = delete;
  VffZipReader& operator=(const VffZipReader&) = delete;

  // The reader of "model.dat"; null when the zip has no readable one.
  QdxTaggedArchiveReader* GetModelReader() const { return modelReader_.get(); }
  bool HasModelBody() const { return modelReader_ != nullptr; }
  // "model.dat" is there but its data does not match its CRC-32.
  bool IsModelBodyCorrupt() const { return bodyCorrupt_; }
  // Once the body was read, or its reading failed: waits for its data to
  // have arrived. False when the data was damaged (IsModelBodyCorrupt then
  // tells a CRC-32 mismatch): what was read from it is not the model.
  bool FinishBody();
  // A part, the body or one read since, was larger than a part of its kind
  // or the whole file may unpack (QdxPartLimit): the file is refused.
  bool WasRefusedForSize() const;
  // The entry CRCs of the directory, in its order, folded into one value.
  uint32_t GetChecksum() const { return checksum_; }
  mirova::zip::ZipReader& GetZip() const { return *zip_; }

 private:
  VffZipReader() = default;
  static std::unique_ptr<VffZipReader> Take(std::unique_ptr<mirova::zip::ZipReader> zip, BodyRead bodyRead);

  std::unique_ptr<mirova::zip::ZipReader> zip_;
  std::unique_ptr<QdxExternalBinaryReaderZip> external_;
  std::unique_ptr<mirova::zip::ZipEntryStream> body_;
  std::unique_ptr<QdxTaggedArchiveReader> modelReader_;
  uint32_t checksum_ = 0;
  bool bodyCorrupt_ = false;
  bool refusedForSize_ = false;
};
