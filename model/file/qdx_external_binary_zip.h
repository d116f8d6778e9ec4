// The external parts of the model container as entries of its zip archive.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "common/serialization/zip/zip_reader.h"
#include "model/file/qdx_external_binary.h"

namespace mirova::zip {
class ZipWriter;
}  // namespace mirova::zip

// Each part may unpack what QdxPartLimit allows for its kind; once one part
// was refused for its size, every later read fails at once: the file is
// hostile, and its other parts are not worth unpacking.
class QdxExternalBinaryReaderZip : public QdxExternalBinaryReader {
 public:
  // The zip reader stays the container's.
  explicit QdxExternalBinaryReaderZip(mirova::zip::ZipReader* zip) : zip_(zip) {}
  bool ReadBinary(const mirova::utils::mirova_ustring& path, std::vector<uint8_t>& bytes, QdxPartKind kind) override;
  // A part was larger than its kind, or the file, may unpack.
  bool WasRefusedForSize() const { return refused_; }

 private:
  // A schema package's own directory records no more than it may unpack.
  static bool PackageContentsFit(std::vector<uint8_t>& bytes);

  mirova::zip::ZipReader* zip_;
  bool refused_ = false;
};

// What one part of a kind may unpack, in proportion to the length of the
// file's zip archive; and what the whole file may (kQdxFileLimit).
mirova::zip::UnpackLimit QdxPartLimit(QdxPartKind kind);
extern const mirova::zip::UnpackLimit kQdxFileLimit;
// What a schema package inside the file may unpack to, whatever its size.
extern const uint64_t kQdxPackageContentsLimit;
// The most entries a model file's zip may list. Its own parts are the body,
// the metadata and two thumbnails, a document and an image or two for each
// material, a few dozen for each style, one package for each classification:
// a few hundred even in a large model, and indexing this many takes a few
// milliseconds.
inline constexpr uint64_t kQdxMaxEntries = 4096;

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
