// The parts of the model container that hold large buffers outside the body,
// as the body's reader and writer reach them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/utils/ustring.h"

// What a part holds, which decides how large it may be.
enum class QdxPartKind {
  kBody,      // "model.dat"
  kMetadata,  // "meta/meta.dat"
  kDocument,  // a material's or a style's XML document
  kImage,     // an encoded image: texture, thumbnail, photo, watermark
  kSchema,    // a classification schema package (itself a zip)
};

class QdxExternalBinaryReader {
 public:
  virtual ~QdxExternalBinaryReader() = default;
  // The whole part; false when it is missing, cannot be read, or is larger
  // than a part of its kind may be.
  virtual bool ReadBinary(const mirova::utils::mirova_ustring& path, std::vector<uint8_t>& bytes,
                          QdxPartKind kind) = 0;
};

class QdxExternalBinaryWriter {
 public:
  virtual ~QdxExternalBinaryWriter() = default;
  // Stores the part with a compression mode of the zip writer (0 to 3);
  // false when it could not be stored, and then nothing is registered.
  virtual bool WriteBinary(const mirova::utils::mirova_ustring& path, const void* bytes, size_t count,
                           int mode) = 0;
  // A path for an item of that name in that folder that collides with no
  // part written so far. It is not reserved: two calls without a write
  // between them give the same path.
  virtual mirova::utils::mirova_ustring MakeUniquePath(const mirova::utils::mirova_ustring& folder,
                                                       const mirova::utils::mirova_ustring& name) = 0;
  // Keeps MakeUniquePath from giving out a path that a part will be written
  // under later (a document whose images are stored before it).
  virtual void ReservePath(const mirova::utils::mirova_ustring& /*path*/) {}
};
