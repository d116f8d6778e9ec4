// External parts kept in memory, for tests and fuzzing of the records that
// store buffers outside the body.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/utils/path_utils.h"
#include "model/file/qdx_external_binary.h"

// Keeps external parts as byte vectors in a map keyed by path, so that what goes in through the
// writer interface comes back through the reader interface of the same object. A second map holds
// the mode given with each write, and one flag makes writes fail before either map is touched.
class MemoryParts : public QdxExternalBinaryReader, public QdxExternalBinaryWriter {
 public:
  bool ReadBinary(const mirova::utils::mirova_ustring& path, std::vector<uint8_t>& bytes, QdxPartKind) override {
    const auto found = parts.find(path);
    if (found == parts.end()) return false;
    bytes = found->second;
    return true;
  }
  bool WriteBinary(const mirova::utils::mirova_ustring& path, const void* bytes, size_t count, int mode) override {
    if (refuse) return false;
    const auto* first = static_cast<const uint8_t*>(bytes);
    // Copies the bytes; a second write to the same path replaces the earlier ones.
    parts[path].assign(first, first + count);
    modes[path] = mode;
    return true;
  }
  mirova::utils::mirova_ustring MakeUniquePath(const mirova::utils::mirova_ustring& folder,
                                               const mirova::utils::mirova_ustring& name) override {
    return mirova::utils::JoinPath(folder, name);
  }

  std::map<mirova::utils::mirova_ustring, std::vector<uint8_t>> parts;
  std::map<mirova::utils::mirova_ustring, int> modes;
  bool refuse = false;
};
