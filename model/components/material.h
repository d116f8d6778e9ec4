// A named surface appearance of the model: colour, opacity and texture.
#pragma once

#include <cstdint>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"

class CTexture;

// Drawing elements each hold one counted use of their material; the manager
// purges materials nobody uses. The XML content and the archive fields
// beyond the entity part come with the material documents.
class CMaterial : public CEntity, public mirova::IXMLSerializableObject {
  MIROVA_DECLARE_DYNCREATE(CMaterial)

 public:
  enum Type : int32_t { kColor = 0, kTextured = 1, kColorizedTexture = 2 };

  CMaterial() = default;
  // The undo snapshot: every field, the texture pointer shared.
  CMaterial(const CMaterial& source);
  CMaterial& operator=(const CMaterial&) = delete;
  ~CMaterial() override = default;

  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  int GetType() const override;

  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  void SetName(const mirova::utils::mirova_ustring& name);
  mirova::utils::CColor GetColor() const { return color_; }
  void SetColor(mirova::utils::CColor color);
  Type GetMaterialType() const { return type_; }
  void SetMaterialType(Type type);
  CTexture* GetTexture() const { return texture_; }
  // Not owned here yet: the caller keeps the texture alive.
  void SetTexture(CTexture* texture);
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden);

  // Name, colour, type and texture pointer; the use count stays.
  void CopyFrom(const CMaterial& other);

  int32_t GetUseCount() const { return useCount_; }
  // With notify, "Material Notification" code 6 follows.
  void AddUse(bool notify);
  // Never below 0.
  void DropUse(bool notify);
  // Recorded; before a recount.
  void ResetUseCount();

  // No usable texture: drawn with its own colour.
  bool IsPlainColor() const;
  // The own colour, or for textured types the texture's colour.
  mirova::utils::CColor GetDisplayColor() const;

  MIROVA_DECLARE_XML_CLASS()
  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
  bool WriteReplacement(mirova::IXMLOutput& output) override;
  mirova::IXMLSerializableObject* ReadReplacement(mirova::IXMLInput& input) override;
  bool IsWrittenInline(const mirova::utils::mirova_ustring& filter) override;

 private:
  void PostUseNotice();

  mirova::utils::mirova_ustring name_;
  mirova::utils::CColor color_;
  Type type_ = kColor;
  CTexture* texture_ = nullptr;
  bool hidden_ = false;
  int32_t useCount_ = 0;
};

// An object reference of class CMaterial or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterial*& material);
