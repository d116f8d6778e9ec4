// The buffered little-endian object stream through which model objects of the
// classic model file read and write themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/geometry/vector3d.h"
#include "common/utils/ustring.h"
#include "common/utils/mfc/object.h"

namespace mirova::utils {
class CColor;
class CTypedValue;
class Guid;
}  // namespace mirova::utils

namespace mirova::geometry {
class CUnitVector3d;
class CPlane3d;
class CLine3d;
class CMatrix3x3;
class CTransform;
}  // namespace mirova::geometry

namespace mirova::mfc {

class CFile;

class CArchive {
 public:
  enum Mode : uint32_t {
    store = 0,
    load = 1,
    bNoFlushOnDelete = 2,
  };

  // Schema of the object being read; "none" outside an object read.
  static constexpr uint32_t kNoSchema = 0xFFFFFFFF;

  // Sizes the archive picks when the caller leaves the buffer size at
  // kDefaultBufferSize: windows of 4 KiB into a memory file's storage (and a
  // caller's buffer is taken to be that long); a buffer of 64 KiB of its own
  // over any other file, so that reading a model costs one system call per
  // 64 KiB while the buffer still sits in the processor's cache.
  static constexpr int kDefaultBufferSize = 0;
  static constexpr int kMemoryWindowSize = 4096;
  static constexpr int kFileBufferSize = 65536;

  // `file` is not owned and must outlive the archive (or be detached with
  // Close or Abort). Without a caller buffer a memory file lends its own
  // storage; any other file gets a buffer of `bufferSize` bytes.
  CArchive(CFile* file, uint32_t mode, int bufferSize = kDefaultBufferSize, void* buffer = nullptr);
  ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return (mode_ & load) != 0; }
  bool IsStoring() const { return (mode_ & load) == 0; }
  CFile* GetFile() const { return file_; }
  const mirova::utils::mirova_ustring& GetFileName() const { return fileName_; }

  void Close();
  void Abort();
  void Flush();
  void FillBuffer(uint32_t bytesMissing);

  // Returns the bytes delivered; fewer than asked at the end of the data.
  uint32_t Read(void* destination, uint32_t count) {
    if (count <= static_cast<size_t>(end_ - current_) && count != 0) {
      std::memcpy(destination, current_, count);
      current_ += count;
      return count;
    }
    return ReadBeyondBuffer(destination, count);
  }
  void Write(const void* source, uint32_t count) {
    if (count <= static_cast<size_t>(end_ - current_) && count != 0) {
      std::memcpy(current_, source, count);
      current_ += count;
      return;
    }
    WriteBeyondBuffer(source, count);
  }

  // Scalars are copied as they lie in memory; the common case (room in the
  // buffer) stays inline, refilling and flushing do not.
  CArchive& operator<<(uint8_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(int8_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(bool value) { WriteScalar<uint8_t>(value ? 1 : 0); return *this; }
  CArchive& operator<<(uint16_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(int16_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(uint32_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(int32_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(uint64_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(int64_t value) { WriteScalar(value); return *this; }
  CArchive& operator<<(float value) { WriteScalar(value); return *this; }
  CArchive& operator<<(double value) { WriteScalar(value); return *this; }
  CArchive& operator>>(uint8_t& value) { value = ReadScalar<uint8_t>(); return *this; }
  CArchive& operator>>(int8_t& value) { value = ReadScalar<int8_t>(); return *this; }
  CArchive& operator>>(bool& value) { value = ReadScalar<uint8_t>() != 0; return *this; }
  CArchive& operator>>(uint16_t& value) { value = ReadScalar<uint16_t>(); return *this; }
  CArchive& operator>>(int16_t& value) { value = ReadScalar<int16_t>(); return *this; }
  CArchive& operator>>(uint32_t& value) { value = ReadScalar<uint32_t>(); return *this; }
  CArchive& operator>>(int32_t& value) { value = ReadScalar<int32_t>(); return *this; }
  CArchive& operator>>(uint64_t& value) { value = ReadScalar<uint64_t>(); return *this; }
  CArchive& operator>>(int64_t& value) { value = ReadScalar<int64_t>(); return *this; }
  CArchive& operator>>(float& value) { value = ReadScalar<float>(); return *this; }
  CArchive& operator>>(double& value) { value = ReadScalar<double>(); return *this; }

  // Times travel as 32 bits.
  void ReadInt32AsInt64(int64_t& value);
  void WriteInt64AsInt32(int64_t value);

  CArchive& operator<<(const mirova::utils::mirova_ustring& text);
  CArchive& operator>>(mirova::utils::mirova_ustring& text);

  void WriteObject(const CObject* object);
  void WriteClass(const CRuntimeClass* classRecord);
  CObject* ReadObject(const CRuntimeClass* requested);
  CRuntimeClass* ReadClass(const CRuntimeClass* requested = nullptr, uint32_t* schemaOut = nullptr,
                           uint32_t* tagOut = nullptr);
  void MapObject(const CObject* object);
  uint32_t GetObjectSchema();
  void DeleteOnClose(CObject* object);
  bool LastReadWasReference() const { return lastReadWasReference_; }
  // Typed values of a kind this program does not know that a loading archive
  // read as empty values: the model format has no form for them, so a model
  // keeping them could not be saved.
  uint32_t GetUnknownTypedValueCount() const { return unknownTypedValues_; }
  // What a storing archive has numbered so far (objects, classes and the
  // null entry), and the pointer a loading archive numbered at an index
  // (null outside its array). The entity copier pairs the two to learn
  // which copy stands for which original.
  const std::map<const void*, uint64_t>* GetStoreMap() const { return storeMap_.get(); }
  void* GetLoadedAt(uint64_t index) const {
    return loadArray_ && index < loadArray_->size() ? (*loadArray_)[index].pointer : nullptr;
  }

  // Value forms.
  CArchive& operator<<(mirova::utils::CColor color);
  CArchive& operator>>(mirova::utils::CColor& color);
  // 16 bytes: data1, data2 and data3 little-endian, then the eight bytes.
  CArchive& operator<<(const mirova::utils::Guid& guid);
  CArchive& operator>>(mirova::utils::Guid& guid);
  void WriteMaskedBytes(uint64_t value);
  void ReadMaskedBytes(uint64_t& value);
  // Points and vectors: three doubles, x, y, z.
  CArchive& operator<<(const mirova::geometry::CPoint3d& point) { WriteTriple(point); return *this; }
  CArchive& operator>>(mirova::geometry::CPoint3d& point) { ReadTriple(point); return *this; }
  CArchive& operator<<(const mirova::geometry::CVector3d& vector) { WriteTriple(vector); return *this; }
  CArchive& operator>>(mirova::geometry::CVector3d& vector) { ReadTriple(vector); return *this; }
  // Lists of them, stored exactly as one after another through the operators
  // above, copied in bulk.
  void WritePoints(const mirova::geometry::CPoint3d* points, size_t count) { WriteTriples(points, count); }
  void ReadPoints(mirova::geometry::CPoint3d* points, size_t count) { ReadTriples(points, count); }
  void WriteVectors(const mirova::geometry::CVector3d* vectors, size_t count) { WriteTriples(vectors, count); }
  void ReadVectors(mirova::geometry::CVector3d* vectors, size_t count) { ReadTriples(vectors, count); }
  CArchive& operator<<(const mirova::geometry::CUnitVector3d& direction);
  CArchive& operator>>(mirova::geometry::CUnitVector3d& direction);
  CArchive& operator<<(const mirova::geometry::CPlane3d& plane);
  CArchive& operator>>(mirova::geometry::CPlane3d& plane);
  CArchive& operator<<(const mirova::geometry::CLine3d& line);
  CArchive& operator>>(mirova::geometry::CLine3d& line);
  CArchive& operator<<(const mirova::geometry::CMatrix3x3& matrix);
  CArchive& operator>>(mirova::geometry::CMatrix3x3& matrix);
  CArchive& operator<<(const mirova::geometry::CTransform& transform);
  CArchive& operator>>(mirova::geometry::CTransform& transform);
  CArchive& operator<<(const mirova::utils::CTypedValue& value);
  CArchive& operator>>(mirova::utils::CTypedValue& value);
  // True when directions are read back exactly as stored (when already unit
  // length) rather than renormalised; the readers of value forms kept outside
  // this class follow the same rule.
  static bool KeepsStoredDirections();

  // Version maps of the fifteen file-format generations.
  void WriteVersionMap3000();
  void WriteVersionMap4000();
  void WriteVersionMap5000();
  void WriteVersionMap6000();
  void WriteVersionMap7000();
  void WriteVersionMap8000();
  void WriteVersionMap13000();
  void WriteVersionMap14000();
  void WriteVersionMap15000();
  void WriteVersionMap16000();
  void WriteVersionMap17000();
  void WriteVersionMap18000();
  void WriteVersionMap19000();
  void WriteVersionMap20000();
  void WriteVersionMap21000();

  // Bytes the stream can still deliver: what is buffered plus what the file
  // holds beyond its position. Lengths and counts read from the stream are
  // checked against it before anything is allocated for them.
  uint64_t GetRemainingBytes() const;

  // Raises the end-of-file archive exception unless `count` units of
  // `unitSize` bytes can still be read.
  void CheckAvailable(uint64_t count, uint64_t unitSize);

  // Raises this archive's exception with the given cause.
  [[noreturn]] void ThrowException(int cause) const;

 private:
  struct LoadEntry {
    void* pointer;  // a CRuntimeClass* or a CObject*
    bool isObject;
  };

  // Scalars are stored through this type rather than copied as bytes: a
  // byte copy might change the archive's own pointers as far as the compiler
  // knows, which makes it reload them after every value.
  // A packed record has alignment 1 under every compiler (clang ignores an
  // alignment attribute on an alias template, which made the store misaligned).
  template <typename T>
  struct [[gnu::packed]] Unaligned {
    T value;
  };

  template <typename T>
  static void Put(uint8_t* at, T value) {
    reinterpret_cast<Unaligned<T>*>(at)->value = value;
  }

  // The slow paths hand back where the value goes or comes from, so that a
  // run of values keeps that place in a register rather than reading it back.
  template <typename T>
  void WriteScalar(T value) {
    uint8_t* at = current_;
    if (!Holds(at, sizeof(T))) [[unlikely]] {
      at = MakeRoomToWrite();
    }
    Put(at, value);
    current_ = at + sizeof(T);
  }

  template <typename T>
  T ReadScalar() {
    uint8_t* at = current_;
    if (!Holds(at, sizeof(T))) [[unlikely]] {
      at = FillToRead(static_cast<uint32_t>(sizeof(T) - static_cast<size_t>(end_ - at)));
    }
    T value;
    std::memcpy(&value, at, sizeof(T));
    current_ = at + sizeof(T);
    return value;
  }

  // Whether `size` bytes from `at` lie in the buffer, counted as addresses
  // so that the sum may pass its end.
  bool Holds(const uint8_t* at, size_t size) const {
    return reinterpret_cast<uintptr_t>(at) + size <= reinterpret_cast<uintptr_t>(end_);
  }

  // A point's or a vector's bytes are its three doubles as they lie in
  // memory, which is what three scalar writes would store.
  template <typename T>
  static constexpr bool kIsTriple = std::is_standard_layout_v<T> && sizeof(T) == 3 * sizeof(double) &&
                                    offsetof(T, x) == 0 && offsetof(T, y) == 8 && offsetof(T, z) == 16;

  template <typename T>
  void WriteTriple(const T& value) {
    static_assert(kIsTriple<T>);
    uint8_t* at = current_;
    if (!Holds(at, sizeof(T))) [[unlikely]] {
      at = WriteTripleAcrossFlush(value.x, value.y, value.z);
    } else {
      std::memcpy(at, &value, sizeof(T));
      at += sizeof(T);
    }
    current_ = at;
  }

  template <typename T>
  void ReadTriple(T& value) {
    static_assert(kIsTriple<T>);
    uint8_t* at = current_;
    if (!Holds(at, sizeof(T))) [[unlikely]] {
      value.x = ReadScalar<double>();
      value.y = ReadScalar<double>();
      value.z = ReadScalar<double>();
      return;
    }
    std::memcpy(&value, at, sizeof(T));
    current_ = at + sizeof(T);
  }

  // Each double where three scalar writes would put it, flushing between
  // them as the buffer fills; returns where the next value goes.
  [[gnu::noinline]] uint8_t* WriteTripleAcrossFlush(double x, double y, double z) {
    WriteScalar(x);
    WriteScalar(y);
    WriteScalar(z);
    return current_;
  }

  template <typename T>
  void WriteTriples(const T* values, size_t count) {
    static_assert(kIsTriple<T>);
    WriteBytes(values, count * sizeof(T));
  }

  template <typename T>
  void ReadTriples(T* values, size_t count) {
    static_assert(kIsTriple<T>);
    ReadBytes(values, count * sizeof(T));
  }

  // Read and Write where the buffer alone does not do.
  uint32_t ReadBeyondBuffer(void* destination, uint32_t count);
  void WriteBeyondBuffer(const void* source, uint32_t count);
  // Flushes a full buffer before a scalar is written; returns where it goes.
  uint8_t* MakeRoomToWrite();
  // FillBuffer; returns where the unread bytes start.
  uint8_t* FillToRead(uint32_t bytesMissing);
  // Write and Read beyond 32-bit counts; reading raises the end-of-file
  // exception when the stream holds fewer bytes.
  void WriteBytes(const void* source, uint64_t count);
  void ReadBytes(void* destination, uint64_t count);

  uint32_t ReadTag(bool& newClass);
  void WriteTag(uint32_t index, bool isClass);
  void EnsureLoadArray();
  void EnsureStoreMap();
  void CheckIndexSpace(uint64_t limit) const;
  void ReadTypedValue(mirova::utils::CTypedValue& value, int depth);

  bool directBuffer_ = false;
  uint32_t objectSchema_ = kNoSchema;
  mirova::utils::mirova_ustring fileName_;
  uint32_t mode_ = 0;
  bool userBuffer_ = false;
  uint32_t bufferSize_ = 0;
  CFile* file_ = nullptr;
  uint8_t* current_ = nullptr;
  uint8_t* end_ = nullptr;
  uint8_t* start_ = nullptr;
  std::unique_ptr<uint8_t[]> ownBuffer_;
  uint64_t mapCount_ = 0;
  std::unique_ptr<std::vector<LoadEntry>> loadArray_;
  std::unique_ptr<std::map<const void*, uint64_t>> storeMap_;
  std::unique_ptr<std::map<const CRuntimeClass*, uint32_t>> schemaMap_;
  std::set<CObject*> ownedObjects_;
  bool lastReadWasReference_ = false;
  uint32_t unknownTypedValues_ = 0;
  int objectDepth_ = 0;  // objects being read inside one another
};

}  // namespace mirova::mfc
