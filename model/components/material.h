// A named surface appearance of the model: colour, opacity and texture.
#pragma once

#include <cstdint>

#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_serializable_object.h"
#include "common/utils/color.h"
#include "common/utils/ustring.h"
#include "model/core/entity.h"
#include "model/core/entity_handle.h"

class CDib;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;
class CTexture;
namespace mirova::imageutils {
class ImageRep;
}

// Drawing elements each hold one counted use of their material; the manager
// purges materials nobody uses. The material owns its texture and keeps its
// colorize state in it (UpdateTextureColorize) whenever colour, type,
// transparency or the texture change.
class CMaterial : public CEntity, public mirova::IXMLSerializableObject {
  MIROVA_DECLARE_DYNCREATE(CMaterial)

 public:
  enum Type : int32_t { kColor = 0, kTextured = 1, kColorizedTexture = 2 };
  // What a colour of 0 (unset) becomes.
  static constexpr mirova::utils::CColor kDefaultColor{64, 64, 64, 255};

  // Named "<auto>", transparency 0.5 but not used, no texture.
  CMaterial();
  // The undo snapshot: every field, the texture pointer and the use count.
  CMaterial(const CMaterial& source);
  CMaterial& operator=(const CMaterial&) = delete;
  // The texture is not destroyed here: Erase erases it. Elements name
  // materials by handle, which goes with the material.
  ~CMaterial() override;

  static mirova::IXMLSerializableObject* CreateForXml();

  void Serialize(mirova::mfc::CArchive& archive) override;
  void Erase() override;
  CEntity* Clone() override;
  void Swap(CEntity* other) override;
  bool TakesPersistentId() const override;
  int CheckValidity(int mode, ValidityContext* context) override;
  int GetType() const override;

  // The other's appearance with a deep copy of its texture and clones of its
  // attribute dictionaries; the use count stays.
  void CopyFrom(const CMaterial& other);

  // Setters compare first and do nothing when the value is unchanged.
  const mirova::utils::mirova_ustring& GetName() const { return name_; }
  // Refused while the owning manager reports the name taken.
  void SetName(const mirova::utils::mirova_ustring& name);
  mirova::utils::CColor GetColor() const { return color_; }
  // 0 becomes the default grey; alpha is always 255.
  void SetColor(mirova::utils::CColor color);
  int32_t GetMaterialType() const { return type_; }
  // Type 0 erases the texture.
  void SetType(int32_t type);
  int32_t GetColorizeType() const { return colorizeType_; }
  void SetColorizeType(int32_t colorizeType);
  double GetTransparency() const { return transparency_; }
  // Clamped to 0..1; changes within the model tolerance are ignored.
  void SetTransparency(double transparency);
  bool GetUseTransparency() const { return useTransparency_; }
  void SetUseTransparency(bool use);
  CTexture* GetTexture() const { return texture_; }
  // Erases the texture held before and becomes the new one's parent.
  void SetTexture(CTexture* texture);
  const mirova::utils::mirova_ustring& GetLoadedFrom() const { return loadedFrom_; }
  void SetLoadedFrom(const mirova::utils::mirova_ustring& path);  // ignoring case
  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden);

  int32_t GetUseCount() const { return useCount_; }
  // With notify, "Material Notification" code 6 follows.
  void AddUse(bool notify);
  // Never below 0.
  void DropUse(bool notify);
  // Recorded; before a recount.
  void ResetUseCount();
  // Came new out of a stream outside any manager's list: damaged data and
  // old forms store a material inline with the element that uses it. Until
  // a manager lists it, its users are its only holders, and the last one to
  // let go of it for good erases it.
  bool IsReadUnlisted() const { return readUnlisted_; }
  void SetReadUnlisted(bool unlisted) { readUnlisted_ = unlisted; }

  // A texture of the image file with the given repeat sizes; false when the
  // file cannot be read.
  bool SetTextureFromImageFile(const mirova::utils::mirova_ustring& path, double xScale, double yScale);
  // The image through the model, shared with an equal bitmap the model
  // already holds; the repeat sizes follow the image's aspect.
  bool SetTextureFile(const mirova::utils::mirova_ustring& path);

  // Pushes colorize colour, hue mode and transparency into the texture.
  void UpdateTextureColorize();

  // The own colour, or for textured types the texture's colour.
  mirova::utils::CColor GetDisplayColor() const;
  bool GetColorizeShift(double& hue, double& lightness, double& saturation, bool& relative) const;
  // A textured type whose bitmap decodes.
  bool HasTextureImage() const;
  // No usable texture: drawn with its own colour.
  bool IsPlainColor() const;
  CDib* GetTextureDib() const;
  mirova::imageutils::ImageRep* GetTextureImage() const;
  bool UsesDib(const CDib* dib) const;
  // Names that begin with "*" are given to colour materials automatically.
  bool IsAutoNamed() const;
  // The name as shown; hides CEntity::GetDisplayName, which names the entity
  // in validity messages.
  mirova::utils::mirova_ustring GetDisplayName() const;
  bool IsHiddenInManager() const;
  bool IsHiddenOrphan() const;

  // All with the model tolerance; the texture's part comes from its pixels.
  bool IsTransparent() const;
  bool IsFullyTransparent() const;
  bool IsOpaque() const;
  bool HasPartialTransparency() const;
  bool IsTextureOpaque() const;
  bool HasNonOpaqueTexture() const;

  void EnsureOpaqueColor();
  void ReleaseUnreadableTexture();
  void DeleteTexture(bool withAttributes);
  // Appearance and name (without counter, ignoring case, and only when one
  // of them is not automatic); the transparency exactly.
  bool IsEqual(const CMaterial& other) const;

  MIROVA_DECLARE_XML_CLASS()
  // The body's record; its document goes to a part of its own (model/file).
  void ReadTagged(QdxTaggedArchiveReader& reader);
  void WriteTagged(QdxTaggedArchiveWriter& writer);

  bool Write(mirova::IXMLOutput& output) override;
  bool Read(mirova::IXMLInput& input) override;
  bool WriteReplacement(mirova::IXMLOutput& output) override;
  mirova::IXMLSerializableObject* ReadReplacement(mirova::IXMLInput& input) override;
  bool IsWrittenInline(const mirova::utils::mirova_ustring& filter) override;

 protected:
  // Every face's check asks whether its material is the model's, from
  // several threads at once: the owner is held in place, where the table
  // of fields held beside entities would make them queue for its lock.
  ObjectHandle<CEntity>* ParentInPlace() const override { return const_cast<ObjectHandle<CEntity>*>(&parent_); }

 private:
  void PostNotice(int32_t code);
  // The invariant's push without a change record.
  void PushColorize();
  void ReadTexture(mirova::mfc::CArchive& archive, uint32_t version);

  mirova::utils::mirova_ustring name_;
  CTexture* texture_ = nullptr;
  mirova::utils::CColor color_;
  bool useTransparency_ = false;
  double transparency_ = 0.5;
  bool hidden_ = false;
  mirova::utils::mirova_ustring loadedFrom_;
  int32_t type_ = kColor;
  int32_t colorizeType_ = 0;
  int32_t useCount_ = 0;
  bool readUnlisted_ = false;
  ObjectHandle<CEntity> parent_;
};

// The active model's front material; null without an active model.
CMaterial* GetFrontMaterialOfActiveModel(bool ensureListed);

// An object reference of class CMaterial or derived; null allowed.
mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterial*& material);
