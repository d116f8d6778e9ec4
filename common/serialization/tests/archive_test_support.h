// What the archive tests and the archive fuzz target share: streams in memory
// and small persistent classes (a tree node that owns its children, a class
// derived from it, records with unusual schemas).
#pragma once

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/mem_file.h"
#include "testsupport/ThrownException.h"

namespace mirova::serialization::testing {

using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::mfc::CObject;
using mirova::mfc::CRuntimeClass;

// The bytes an archive writes through a growing memory file.
inline std::string Store(const std::function<void(CArchive&)>& write,
                         int bufferSize = CArchive::kDefaultBufferSize) {
  CMemFile file(1024);
  {
    CArchive archive(&file, CArchive::store, bufferSize);
    write(archive);
    archive.Close();
  }
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// The stream form of a run of doubles: eight little-endian bytes each (the
// byte order of the machines we build for).
inline std::string Doubles(std::initializer_list<double> values) {
  std::string bytes;
  for (double v : values) {
    char raw[8];
    std::memcpy(raw, &v, 8);
    bytes.append(raw, 8);
  }
  return bytes;
}

// The stream form of one int32: four little-endian bytes.
inline std::string Int32(int32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// Reads `bytes` through a memory file that lends its storage to the archive.
inline void Load(std::string bytes, const std::function<void(CArchive&)>& read,
                 int bufferSize = CArchive::kDefaultBufferSize) {
  CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
  CArchive archive(&file, CArchive::load, bufferSize);
  read(archive);
}

// The cause of the archive exception that `read` raises; -1 when none.
inline int CauseOf(const std::string& bytes, const std::function<void(CArchive&)>& read) {
  return mirova::testing::ThrownCause<CArchiveException>([&] { Load(bytes, read); });
}

// A versionable class at version 5 whose children are read as new objects,
// the way model containers read their entities; a child that comes back as
// an earlier object is malformed data.
class CTestNode : public CObject {
 public:
  static CRuntimeClass classCTestNode;
  static CObject* Create() { return new CTestNode; }
  const CRuntimeClass* GetRuntimeClass() const override { return &classCTestNode; }

  CTestNode() { ++live; }
  ~CTestNode() override { --live; }
  CTestNode(const CTestNode&) = delete;
  CTestNode& operator=(const CTestNode&) = delete;
  static inline int live = 0;  // nodes in existence, to catch leaks and double frees

  void Serialize(CArchive& archive) override {
    if (archive.IsStoring()) {
      archive << value << text << static_cast<int32_t>(children.size());
      for (const auto& child : children) {
        archive.WriteObject(child.get());
      }
      archive.WriteObject(peer);
      return;
    }
    schema = archive.GetObjectSchema();
    int32_t count = 0;
    archive >> value >> text >> count;
    archive.CheckAvailable(count < 0 ? 0 : static_cast<uint64_t>(count), 2);
    for (int32_t i = 0; i < count; ++i) {
      CObject* child = archive.ReadObject(&classCTestNode);
      if (archive.LastReadWasReference()) {
        archive.ThrowException(CArchiveException::genericException);
      }
      children.emplace_back(static_cast<CTestNode*>(child));
    }
    // Peers are plain references: they belong to someone else.
    peer = static_cast<CTestNode*>(archive.ReadObject(&classCTestNode));
    if (peer != nullptr && !archive.LastReadWasReference()) {
      archive.DeleteOnClose(peer);
    }
  }

  int32_t value = 0;
  mirova::utils::mirova_ustring text;
  std::vector<std::unique_ptr<CTestNode>> children;
  CTestNode* peer = nullptr;
  uint32_t schema = 0;
};

class CTestLeaf : public CTestNode {
 public:
  static CRuntimeClass classCTestLeaf;
  static CObject* Create() { return new CTestLeaf; }
  const CRuntimeClass* GetRuntimeClass() const override { return &classCTestLeaf; }
};

// Not versionable: any other stored schema is refused.
class CTestFixed : public CObject {
 public:
  static CRuntimeClass classCTestFixed;
  static CObject* Create() { return new CTestFixed; }
  const CRuntimeClass* GetRuntimeClass() const override { return &classCTestFixed; }
};

// Registered but without a factory, like an abstract model base class.
class CTestAbstract : public CObject {
 public:
  static CRuntimeClass classCTestAbstract;
  const CRuntimeClass* GetRuntimeClass() const override { return &classCTestAbstract; }
};

// Marked as not serialisable.
class CTestTransient : public CObject {
 public:
  static CRuntimeClass classCTestTransient;
  static CObject* Create() { return new CTestTransient; }
  const CRuntimeClass* GetRuntimeClass() const override { return &classCTestTransient; }
};

inline CRuntimeClass CTestNode::classCTestNode = {
    "CTestNode", sizeof(CTestNode), 0x80000005, &CTestNode::Create, &CObject::classCObject, nullptr};
inline CRuntimeClass CTestLeaf::classCTestLeaf = {
    "CTestLeaf", sizeof(CTestLeaf), 0x80000005, &CTestLeaf::Create, &CTestNode::classCTestNode, nullptr};
inline CRuntimeClass CTestFixed::classCTestFixed = {
    "CTestFixed", sizeof(CTestFixed), 2, &CTestFixed::Create, &CObject::classCObject, nullptr};
inline CRuntimeClass CTestAbstract::classCTestAbstract = {
    "CTestAbstract", sizeof(CTestAbstract), 1, nullptr, &CObject::classCObject, nullptr};
inline CRuntimeClass CTestTransient::classCTestTransient = {
    "CTestTransient", sizeof(CTestTransient), 0xFFFF, &CTestTransient::Create, &CObject::classCObject, nullptr};

inline const bool kTestClassesRegistered = [] {
  CRuntimeClass::Register(&CTestNode::classCTestNode);
  CRuntimeClass::Register(&CTestLeaf::classCTestLeaf);
  CRuntimeClass::Register(&CTestFixed::classCTestFixed);
  CRuntimeClass::Register(&CTestAbstract::classCTestAbstract);
  CRuntimeClass::Register(&CTestTransient::classCTestTransient);
  return true;
}();

}  // namespace mirova::serialization::testing
