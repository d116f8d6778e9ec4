// The external parts of the model container as entries of its zip archive.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "model/file/qdx_external_binary.h"

namespace mirova::zip {
class ZipReader;
class ZipWriter;
}  // namespace mirova::zip

class QdxExternalBinaryReaderZip : public QdxExternalBinaryReader {
 public:
  // The zip reader stays the container's.
  explicit QdxExternalBinaryReaderZip(mirova::zip::ZipReader* zip) : zip_(zip) {}
  bool ReadBinary(const mirova::utils::mirova_ustring& path, std::vector<uint8_t>& bytes) override;

 private:
  mirova::zip::ZipReader* zip_;
};

// Entry paths are folder components joined with "/", the name last; no
// component is empty, "." or "..", and none is longer than 80 bytes of
// UTF-8. Paths are unique regardless of case: "Wall.png" and "wall.png"
// are one entry to the writer.
class QdxExternalBinaryWriterZip : public QdxExternalBinaryWriter {
 public:
  static constexpr size_t kMaxComponentBytes = 80;

  // The zip writer and the CRC list stay the container's; every entry
  // written appends its CRC-32 to the list.
  QdxExternalBinaryWriterZip(mirova::zip::ZipWriter* zip, std::vector<uint32_t>* crcs) : zip_(zip), crcs_(crcs) {}

  bool WriteBinary(const mirova::utils::mirova_ustring& path, const void* bytes, size_t count, int mode) override;
  mirova::utils::mirova_ustring MakeUniquePath(const mirova::utils::mirova_ustring& folder,
                                               const mirova::utils::mirova_ustring& name) override;
  void ReservePath(const mirova::utils::mirova_ustring& path) override { MarkUsed(path); }

  // Lower-cased paths of the entries written and of every folder above them.
  const std::set<mirova::utils::mirova_ustring>& GetUsedPaths() const { return usedPaths_; }

 private:
  bool IsUsed(const mirova::utils::mirova_ustring& path) const;
  // The path and every folder above it.
  void MarkUsed(const mirova::utils::mirova_ustring& path);

  mirova::zip::ZipWriter* zip_;
  std::vector<uint32_t>* crcs_;
  std::set<mirova::utils::mirova_ustring> usedPaths_;
};
