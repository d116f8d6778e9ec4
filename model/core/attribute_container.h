// An entity's list of attributes, in the order they were added.
#pragma once

#include <cstdint>
#include <vector>

#include "model/core/entity.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CAttribute;
class CAttributeNamed;

// Each attribute it lists counts one use. Count and capacity are 16-bit, so a
// container holds at most 65535 attributes; the array grows by 4 places while
// it is small, by an eighth of its count in the middle and by 1024 places
// above 8199, to exactly the new capacity.
class CAttributeContainer : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CAttributeContainer)

 public:
  static constexpr int kMaxCount = 65535;

  CAttributeContainer() = default;
  // A holder of state for undo: the same attribute pointers in a new array
  // of the source's capacity; use counts unchanged.
  CAttributeContainer(const CAttributeContainer& source);
  // Frees the array only: the attributes are released by Erase.
  ~CAttributeContainer() override;

  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  bool CollectForErase(CEntitySet* set) override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;
  // The tagged record of the model file.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Releases every attribute once and frees the array, without a notice.
  virtual void ReleaseAll();

  // Answers the attribute's new use count, or -1 when the container is full
  // (the attribute is left as it was).
  int Add(CAttribute* attribute);
  // Nothing when the attribute is not listed.
  void Remove(CAttribute* attribute);
  // Null outside 0 .. count - 1.
  CAttribute* GetAt(int index) const;
  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  // -1 when absent.
  int IndexOf(const CAttribute* attribute) const;
  std::vector<CAttribute*> GetItems() const { return std::vector<CAttribute*>(items_, items_ + count_); }

  CAttribute* FindAttribute(int type, const mirova::utils::mirova_ustring& name) const;
  CAttribute* FindAttributeOfType(int type) const;
  // The first dictionary named "GeoReference".
  CAttributeNamed* FindGeoReference() const;
  // All the model properties of the "ModelProperties" dictionary at once;
  // the outputs stay as they are without one. The contributors are joined
  // most recent first; texts reading "NULL" in any case come out empty.
  void GetModelProperties(mirova::utils::mirova_ustring& name, mirova::utils::mirova_ustring& description,
                          mirova::utils::mirova_ustring& tags, bool& isDynamic, bool& isLive, bool& isClassified,
                          mirova::utils::mirova_ustring& contributors) const;
  // Lets go of every attribute another container also holds; the list is
  // emptied.
  void ReleaseShared();
  void ReparentAll();
  // Every attribute another container also holds is replaced by a
  // registered deep copy of its own.
  void UnshareAll();

 private:
  // The growth rule; false when the container is full.
  bool Append(CAttribute* attribute);
  void RemoveAtQuietly(int index);
  void SetCapacity(uint16_t capacity);
  void LoadAttributes(mirova::mfc::CArchive& archive);

  uint16_t count_ = 0;
  uint16_t capacity_ = 0;
  CAttribute** items_ = nullptr;
};
