// The buffered little-endian object stream through which model objects of the
// classic model file read and write themselves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "common/utils/ustring.h"
#include "common/utils/mfc/object.h"

namespace mirova::utils {
class CColor;
class CTypedValue;
class Guid;
}  // namespace mirova::utils

namespace mirova::geometry {
class CPoint3d;
class CVector3d;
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

  // `file` is not owned and must outlive the archive (or be detached with
  // Close or Abort). Without a caller buffer a memory file lends its own
  // storage; any other file gets a buffer of `bufferSize` bytes.
  CArchive(CFile* file, uint32_t mode, int bufferSize = 4096, void* buffer = nullptr);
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
  uint32_t Read(void* destination, uint32_t count);
  void Write(const void* source, uint32_t count);

  CArchive& operator<<(uint8_t value);
  CArchive& operator<<(int8_t value);
  CArchive& operator<<(bool value);
  CArchive& operator<<(uint16_t value);
  CArchive& operator<<(int16_t value);
  CArchive& operator<<(uint32_t value);
  CArchive& operator<<(int32_t value);
  CArchive& operator<<(uint64_t value);
  CArchive& operator<<(int64_t value);
  CArchive& operator<<(float value);
  CArchive& operator<<(double value);
  CArchive& operator>>(uint8_t& value);
  CArchive& operator>>(int8_t& value);
  CArchive& operator>>(bool& value);
  CArchive& operator>>(uint16_t& value);
  CArchive& operator>>(int16_t& value);
  CArchive& operator>>(uint32_t& value);
  CArchive& operator>>(int32_t& value);
  CArchive& operator>>(uint64_t& value);
  CArchive& operator>>(int64_t& value);
  CArchive& operator>>(float& value);
  CArchive& operator>>(double& value);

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

  // Value forms.
  CArchive& operator<<(mirova::utils::CColor color);
  CArchive& operator>>(mirova::utils::CColor& color);
  // 16 bytes: data1, data2 and data3 little-endian, then the eight bytes.
  CArchive& operator<<(const mirova::utils::Guid& guid);
  CArchive& operator>>(mirova::utils::Guid& guid);
  void WriteMaskedBytes(uint64_t value);
  void ReadMaskedBytes(uint64_t& value);
  CArchive& operator<<(const mirova::geometry::CPoint3d& point);
  CArchive& operator>>(mirova::geometry::CPoint3d& point);
  CArchive& operator<<(const mirova::geometry::CVector3d& vector);
  CArchive& operator>>(mirova::geometry::CVector3d& vector);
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

  template <typename T>
  void WriteScalar(T value);
  template <typename T>
  T ReadScalar();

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
  int objectDepth_ = 0;  // objects being read inside one another
};

}  // namespace mirova::mfc
