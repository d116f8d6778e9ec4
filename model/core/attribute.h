// The base of every attribute an entity carries: an entity that several containers may share.
#pragma once

#include <cstdint>

#include "model/core/entity.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// The use count is the number of containers that hold the attribute; the
// release that leaves it unheld erases it. The count is rebuilt on loading,
// never read back.
class CAttribute : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CAttribute)

 public:
  CAttribute() = default;
  // The entity copy with the use count and the persistence flag.
  CAttribute(const CAttribute& source);

  void Serialize(mirova::mfc::CArchive& archive) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The attribute block every attribute record opens with.
  void ReadTaggedBase(QdxTaggedArchiveReader& reader);
  void WriteTaggedBase(QdxTaggedArchiveWriter& writer);

  virtual int AddRef();
  // Erases the attribute when no holder is left (also from a count of 0);
  // answers the new count.
  virtual int Release();
  virtual int GetUseCount() const;
  // A copy that owns copies of what the attribute holds.
  virtual CAttribute* CloneDeep();
  // Whether the attribute is written with its container in the current save
  // format.
  virtual bool ShouldSave() const;
  virtual void SetPersistent(uint8_t persistent);
  virtual bool HasName(const mirova::utils::mirova_ustring& name) const;

  uint8_t GetPersistent() const { return persistent_; }
  // For copies taking their place in a container: no notice, no undo record.
  void SetUseCountQuietly(int32_t count) { useCount_ = count; }

 private:
  int32_t useCount_ = 0;
  uint8_t persistent_ = 1;
};

// The attribute's deep copy, recorded as created in the open undo operation
// and numbered like any new entity.
CAttribute* CloneRegistered(CAttribute* attribute);
