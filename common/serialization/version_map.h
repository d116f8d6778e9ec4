// The schema version of every model class per file-format generation, as a
// classic model file records it, and the map that the classes read against.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "common/utils/mfc/object.h"

namespace mirova::mfc {
class CArchive;
}  // namespace mirova::mfc

class CVersionMap : public mirova::mfc::CObject {
  MIROVA_DECLARE_DYNCREATE(CVersionMap)
 public:
  CVersionMap() = default;
  void Serialize(mirova::mfc::CArchive& archive) override;

  // map[class name] = version, inserting or overwriting.
  void AddEntry(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  void AddEntry(const std::string& className, int32_t version);
  // The version listed for the class; 0 when the map does not list it.
  int32_t Lookup(const mirova::mfc::CRuntimeClass* classRecord) const;
  int32_t Lookup(const std::string& className) const;
  bool Contains(const std::string& className) const { return entries_.count(className) != 0; }

  // Names compare byte for byte, which is also the order they are written in.
  const std::map<std::string, int32_t>& GetEntries() const { return entries_; }

  // The built-in map of a format code (3000 to 8000, 13000 to 21000); null for
  // any other code.
  static CVersionMap* GetFormatMap(int formatCode);

  static void Register3000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register4000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register5000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register6000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register7000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register8000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register13000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register14000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register15000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register16000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register17000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register18000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register19000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register20000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);
  static void Register21000(const mirova::mfc::CRuntimeClass* classRecord, int32_t version);

 private:
  std::map<std::string, int32_t> entries_;
};

// Reads a version map object; null when the stream holds a null reference.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CVersionMap*& map);

// Makes `map` the map that classes read against (owned from now on), deleting
// the previous one; null ends reading against a file's map.
void SetCurrentVersionMap(CVersionMap* map);
CVersionMap* GetCurrentVersionMap();

// The version a class reads or writes: the current map's entry while a file
// is read, otherwise the class's newest version (its schema without the
// versionable bit).
uint32_t GetClassVersion(const mirova::mfc::CRuntimeClass* classRecord);

// True when a file's map names a class or a version that this program's
// newest format does not know.
bool IsVersionMapNewer(const CVersionMap* map);

// Deletes the built-in maps at exit.
void ReleaseVersionMaps();

// The class name of this product for a name that files of earlier products
// carry for a renamed class; other names as they are.
std::string CurrentClassName(const std::string& stored);
