// The zip container of a zip-based model file opened for reading: its
// "model.dat" body in a tagged reader and the checksum of its entries.
#pragma once

#include <cstdint>
#include <memory>

namespace mirova::zip {
class ZipFileFunctions;
class ZipReader;
}  // namespace mirova::zip
class QdxExternalBinaryReaderZip;
class QdxTaggedArchiveReader;

class VffZipReader {
 public:
  // Null when the zip cannot be opened. The stream stays the caller's and
  // must outlive the reader.
  static std::unique_ptr<VffZipReader> Open(mirova::zip::ZipFileFunctions* stream);
  ~VffZipReader();
  VffZipReader(const VffZipReader&) = delete;
  VffZipReader& operator=(const VffZipReader&) = delete;

  // The reader of "model.dat"; null when the zip has no readable one.
  QdxTaggedArchiveReader* GetModelReader() const { return modelReader_.get(); }
  bool HasModelBody() const { return modelReader_ != nullptr; }
  // The entry CRCs of the directory, in its order, folded into one value.
  uint32_t GetChecksum() const { return checksum_; }
  mirova::zip::ZipReader& GetZip() const { return *zip_; }

 private:
  VffZipReader() = default;

  std::unique_ptr<mirova::zip::ZipReader> zip_;
  std::unique_ptr<QdxExternalBinaryReaderZip> external_;
  std::unique_ptr<QdxTaggedArchiveReader> modelReader_;
  uint32_t checksum_ = 0;
};
