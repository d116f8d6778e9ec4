// The zip container of a zip-based model file being written: the external
// parts go into the zip as the body produces them, "model.dat" last.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::zip {
class ZipFileFunctions;
class ZipWriter;
}  // namespace mirova::zip
class QdxExternalBinaryWriterZip;
class QdxTaggedArchiveWriter;

class VffZipWriter {
 public:
  // Null when the zip cannot be started. The stream stays the caller's and
  // must outlive the writer.
  static std::unique_ptr<VffZipWriter> Open(mirova::zip::ZipFileFunctions* stream);
  // Creates the file and writes the zip from its start.
  static std::unique_ptr<VffZipWriter> Open(const mirova::utils::mirova_ustring& path);
  // An archive still open stores the body collected so far (when there is
  // one) and is closed.
  ~VffZipWriter();
  VffZipWriter(const VffZipWriter&) = delete;
  VffZipWriter& operator=(const VffZipWriter&) = delete;

  // The writer of "model.dat", whose external parts are the zip's entries.
  QdxTaggedArchiveWriter& GetModelWriter() const { return *modelWriter_; }
  // Stores "model.dat" and closes the archive; false when either failed.
  // Later calls answer false and do nothing.
  bool Finish();
  // The CRC-32 of every entry written, in the order of writing, folded.
  uint32_t GetChecksum() const;

 private:
  VffZipWriter() = default;
  static std::unique_ptr<VffZipWriter> Take(std::unique_ptr<mirova::zip::ZipWriter> zip);
  bool StoreBody();

  std::unique_ptr<mirova::zip::ZipWriter> zip_;
  std::vector<uint32_t> crcs_;
  std::unique_ptr<QdxExternalBinaryWriterZip> external_;
  std::unique_ptr<QdxTaggedArchiveWriter> modelWriter_;
  bool finished_ = false;
};
