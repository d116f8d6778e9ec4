// A tag: a named visibility and colour group that drawing elements point at.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CCustomLineStyle;
class CLayer;
class CLayerGroup;
class CLayerManager;
class CMaterial;

inline constexpr const char* kLayerChangedNotification = "Layer Changed";

// Payload of "Layer Changed". Codes: 0 added, 1 removed, 2 current tag,
// 3 cleared, 8 renamed, 9 colour changed or swapped, 11 hidden or shown,
// 12 dash pattern changed.
struct LayerChangedPayload {
  int32_t code;
  CLayer* layer;
  CVellomarModel* model;
};

// Without a model, the tag's model is named.
void PostLayerChanged(int32_t code, CLayer* layer, CVellomarModel* model = nullptr);

// The internal name of the default tag, shown as "Untagged".
inline constexpr const char16_t* kDefaultLayerName = u"Layer0";

// Scene behaviour bits: 0x01 the scene's state is the tag's hidden flag
// itself, 0x20 a new scene hides the tag, 0x10 a new scene shows it.
namespace LayerBehavior {
inline constexpr int32_t kFollowsHidden = 0x01;
inline constexpr int32_t kShownInNewScenes = 0x10;
inline constexpr int32_t kHiddenInNewScenes = 0x20;
inline constexpr int32_t kValidBits = 0x31;
}  // namespace LayerBehavior

class CLayer : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CLayer)

 public:
  // Visible, with its own hidden colour material named "Layer".
  CLayer();
  // The undo snapshot: shares the colour material with its tag.
  CLayer(const CLayer& source);
  CLayer& operator=(const CLayer&) = delete;
  // The material is left to Erase: snapshots share it. Elements name tags
  // by handle, which goes with the tag.
  ~CLayer() override;
  // A new tag like the source (name, flags, dash pattern, folder pointer),
  // with a colour material of its own that copies the source's.
  static CLayer* Duplicate(const CLayer& source);
  // Everything of the other tag but its name.
  void CopyFrom(const CLayer& other);

  // Generation 4000 on: name, hidden byte, the colour material in place,
  // behaviour; 19000 on also the dash pattern. A tag without material
  // stores nothing.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // Records of the model body (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);
  // Erases the colour material and leaves its folder.
  void Erase() override;
  CEntity* Clone() override;
  // Posts "Layer Changed" 9.
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  // The colour material takes an id too.
  void AssignPersistentId(CPIDManager* manager) override;
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // The name; the default tag shows the localised "Untagged" (its internal
  // name when that text is empty).
  mirova::utils::mirova_ustring GetDisplayName() const;
  // The cached localised "Untagged"; looked up until a look-up gives text.
  static mirova::utils::mirova_ustring GetUntaggedName();
  static void SetUntaggedName(const mirova::utils::mirova_ustring& text);
  // Exactly "Layer0": other letter cases are ordinary names.
  bool IsDefaultLayer() const;
  // Also renames the colour material to "Layer_<name>".
  void SetName(const mirova::utils::mirova_ustring& name);
  // Made unique among the manager's tags first, when a manager owns the tag.
  void SetUniqueName(const mirova::utils::mirova_ustring& name);
  // Something other than blanks and tabs.
  static bool IsValidTagName(const mirova::utils::mirova_ustring& text);

  bool GetHiddenFlag() const { return hidden_; }
  // The own flag, or the folder's effective state.
  bool IsHidden() const;
  void SetHiddenFlag(bool hidden);
  // Through the manager's hide operation when a manager owns the tag (which
  // may refuse to hide the current tag), else the own flag.
  void SetHidden(bool hidden);

  int32_t GetBehavior() const { return behavior_; }
  // Always recorded, even when unchanged.
  void SetBehavior(int32_t bits);
  // The hidden flag takes the value of bit 0x01.
  void SyncHiddenToBehavior();
  // False for the tags a scene acts on.
  bool SceneTest(bool forNewScene) const;

  CMaterial* GetMaterial() const { return material_; }
  // Ignored for colour 0; "Layer Changed" 9 while a tag manager owns the tag.
  void SetColor(mirova::utils::CColor color);
  CCustomLineStyle* GetLineStyle() const { return lineStyle_; }
  // "Layer Changed" 12 when it differs.
  void SetLineStyle(CCustomLineStyle* style);

  CLayerGroup* GetFolder() const { return folder_; }
  // The pointer alone: the folders keep their lists (CLayerGroup::AddLayer).
  void SetFolder(CLayerGroup* folder);
  // The owning manager, or null.
  CLayerManager* GetLayerManager() const;

  // For a record that fails after it read the tag as a new object: nothing
  // else can hold the tag, nor a dash pattern that came with it and that no
  // manager took; both go.
  void EraseUnclaimedRead();

 private:
  mirova::utils::mirova_ustring name_;
  bool hidden_ = false;
  CMaterial* material_ = nullptr;
  int32_t behavior_ = 0;
  CCustomLineStyle* lineStyle_ = nullptr;
  CLayerGroup* folder_ = nullptr;
  // The dash pattern was a new object of this tag's record (not saved).
  bool lineStyleReadWithRecord_ = false;
};

// An object reference of class CLayer or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLayer*& layer);
