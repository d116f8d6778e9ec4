// The model's pool of fonts: holders share one font per description, and a
// validity check recounts each font's holders.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_container.h"
#include "model/core/entity_iterator.h"

class CComponent;
class CQdFont;
class CFontManager;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// An index into the manager's list, so fonts may come and go during a walk.
class CFontIterator : public IEntityIterator {
 public:
  explicit CFontIterator(const CFontManager* manager) : manager_(manager) {}
  void Reset() override { index_ = 0; }
  bool Next(CEntity*& out) override;

 private:
  const CFontManager* manager_;
  int32_t index_ = 0;
};

class CFontManager : public CEntity, public IEntityContainer {
  MIROVA_DECLARE_DYNCREATE(CFontManager)

 public:
  explicit CFontManager(CEntity* parent = nullptr);
  // The undo snapshot holds no fonts.
  CFontManager(const CFontManager& other) : CEntity(other), IEntityContainer() {}
  CFontManager& operator=(const CFontManager&) = delete;
  ~CFontManager() override = default;

  void Serialize(mirova::mfc::CArchive& archive) override;
  // The manager record of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  void Erase() override;
  CEntity* Clone() override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  int Count() const override { return static_cast<int>(fonts_.size()); }
  bool Contains(CEntity* entity) const override;
  // Becomes the parent; a new member gets a persistent id, then is appended.
  void Add(CEntity* entity) override;
  bool Remove(CEntity* entity) override;
  void EraseAll() override;
  CEntity* GetAt(unsigned index) const override;
  IEntityIterator* NewIterator() override { return new CFontIterator(this); }

  CQdFont* GetFont(int index) const;
  // The first font of that description (face ignoring case, size value
  // within the model tolerance), else a new one, made without undo records
  // and with no users yet: callers add their use.
  CQdFont* FindOrCreateFont(const mirova::utils::mirova_ustring& face, bool italic, bool bold, int32_t pointSize,
                            int32_t textCacheType, bool useWorldSize, double worldSize);
  CQdFont* FindOrCreateFontLike(const CQdFont& font);
  // Takes the font out of the list, recorded for undo; false when it was not there.
  bool RemoveFont(CQdFont* font);

  // The list only: no parents or counts change.
  void AssignFontList(const CFontManager& other) { fonts_ = other.fonts_; }
  void ClearList() { fonts_.clear(); }
  void SetParentOfAll();
  void AssignIdsToAll(CPIDManager* manager);

  // Each font the model's styles, texts and dimensions hold, with the number
  // of holders. Generations up to 5 know no dimension fonts and no second
  // text font.
  static std::map<CQdFont*, int> CollectUsedFonts(CVellomarModel* model, int generation);
  static CFontManager* GetActiveModelFontManager();
  // The fonts of the component's texts and dimensions that the manager does
  // not hold yet are added.
  void CollectFontsFrom(CComponent* component);

 private:
  // Recounts the holders against the pool; answers the log's verdict.
  int Recount(int mode, CVellomarModel* model);

  std::vector<CQdFont*> fonts_;
};

// An object reference of class CFontManager or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CFontManager*& manager);
