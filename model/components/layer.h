// A tag: a named visibility and colour group that drawing elements point at.
#pragma once

#include <cstdint>

#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CCustomLineStyle;
class CLayer;
class CLayerGroup;
class CMaterial;

inline constexpr const char* kLayerChangedNotification = "Layer Changed";

// Payload of "Layer Changed".
struct LayerChangedPayload {
  int64_t code;
  CLayer* layer;
  CVellomarModel* model;
};

// Without a model, the tag's model is named.
void PostLayerChanged(int64_t code, CLayer* layer, CVellomarModel* model = nullptr);

// The internal name of the default tag, shown as "Untagged".
inline constexpr const char16_t* kDefaultLayerName = u"Layer0";

class CLayer : public CEntity {
  MIROVA_DECLARE_DYNCREATE(CLayer)

 public:
  // Visible, with its own hidden colour material named "Layer".
  CLayer();
  // The undo snapshot: shares the colour material with its tag.
  CLayer(const CLayer& source);
  CLayer& operator=(const CLayer&) = delete;
  ~CLayer() override = default;
  // A new tag like the source, with a colour material of its own.
  static CLayer* Duplicate(const CLayer& source);

  // Generation 4000 on: name, hidden byte, the colour material in place,
  // behaviour; 19000 on also the dash pattern. A tag without material
  // stores nothing.
  void Serialize(mirova::mfc::CArchive& archive) override;
  // Erases the colour material too.
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // The name; the default tag shows the localised "Untagged".
  mirova::utils::mirova_ustring GetDisplayName() const;
  bool IsDefaultLayer() const;
  // Also renames the colour material to "Layer_<name>".
  void SetName(const mirova::utils::mirova_ustring& name);

  bool GetHiddenFlag() const { return hidden_; }
  // The own flag, or the folder's effective state.
  bool IsHidden() const;
  void SetHidden(bool hidden);

  CMaterial* GetMaterial() const { return material_; }
  // Ignored for colour 0; "Layer Changed" 9 while a tag manager owns the tag.
  void SetColor(mirova::utils::CColor color);
  CCustomLineStyle* GetLineStyle() const { return lineStyle_; }
  // "Layer Changed" 12 when it differs.
  void SetLineStyle(CCustomLineStyle* style);

  CLayerGroup* GetFolder() const { return folder_; }
  // Moves the tag out of its folder into the given one (null: none).
  void SetFolder(CLayerGroup* folder);

 private:
  mirova::utils::mirova_ustring name_;
  bool hidden_ = false;
  CMaterial* material_ = nullptr;
  int32_t behavior_ = 0;
  CCustomLineStyle* lineStyle_ = nullptr;
  CLayerGroup* folder_ = nullptr;
};

// An object reference of class CLayer or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CLayer*& layer);
