// The model's dash patterns, the twelve built-in ones first; names are unique
// and compare exactly (unlike tag names).
#pragma once

#include <vector>

#include "common/utils/gl/line_stipple_pattern.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"

class CCustomLineStyle;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

class CLineStyleManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CLineStyleManager)

 public:
  CLineStyleManager() = default;
  // The undo snapshot holds no styles.
  CLineStyleManager(const CLineStyleManager& other) : CEntity(other), IEntityContainer() {}
  CLineStyleManager& operator=(const CLineStyleManager&) = delete;
  ~CLineStyleManager() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model body (model/file): the styles read
  // replace those the manager held.
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(styles_.size()); }
  bool Contains(CEntity* entity) const override;
  void Add(CEntity* entity) override { AddStyle(entity); }
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override;

  // False for anything but a style, for an empty name and for a name in use;
  // otherwise appended with the manager as parent.
  bool AddStyle(CEntity* entity);
  CCustomLineStyle* GetStyle(unsigned index) const;
  // Empties the list, erasing and re-parenting nothing.
  void ClearList() { styles_.clear(); }
  // No test, no re-parenting.
  void AppendStyle(CCustomLineStyle* style) { styles_.push_back(style); }

  CCustomLineStyle* FindStyleByName(const mirova::utils::mirova_ustring& name) const;
  bool HasStyleNamed(const mirova::utils::mirova_ustring& name) const { return FindStyleByName(name) != nullptr; }
  // The base, or base0, base1, … whichever is free first.
  mirova::utils::mirova_ustring UniqueStyleName(const mirova::utils::mirova_ustring& base) const;
  CCustomLineStyle* FindStyleByPattern(const mirova::gl::LineStipplePattern& pattern) const;
  static CLineStyleManager* GetActiveModelLineStyleManager();

  // Replaces whatever the manager holds by the twelve built-in patterns.
  void CreateDefaultLineStyles();
  void SetParentOfAll();
  void AssignIdsToAll(CPIDManager* manager);

 private:
  // Only entries that are styles; a damaged list may hold others.
  std::vector<CCustomLineStyle*> styles_;
};

// An object reference of class CLineStyleManager or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLineStyleManager*& manager);
