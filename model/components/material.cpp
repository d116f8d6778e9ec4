/*
 * Holds a material's colour, opacity and texture, keeps the texture's colorize state in step with
 * them, and carries the whole through copying, undo, the archive and XML. The setters that change
 * the look follow one path: compare, record with NotifyChanged, store, push the state into the
 * texture, post a notice. The order matters, because the record has to be made while the old value
 * is still in place. A name change also reaches into the parent manager, whose index is keyed by
 * name. Loading writes the fields directly, derives what an older stream lacks, and ends with the
 * same push into the texture.
 */
#include "model/components/material.h"

#include <cmath>
#include <memory>
#include <utility>

#include "common/geometry/tolerance.h"
#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/serialization/version_map.h"
#include "common/serialization/xml/xml_class_info.h"
#include "common/serialization/xml/xml_input.h"
#include "common/serialization/xml/xml_output.h"
#include "common/utils/name_counter.h"
#include "common/utils/notification_center.h"
#include "common/utils/xml/xml_namespace_uris.h"
#include "model/components/component.h"
#include "model/components/material_manager.h"
#include "model/components/texture.h"
#include "model/core/active_model.h"
#include "model/core/attribute_xml.h"
#include "model/core/entity_handle.h"
#include "model/core/entity_type.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"

using mirova::geometry::kTolerance;
using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Serialize compares the stored class version with the numbers up to 12. A new archive field needs
// a higher number here and a version test in the reading branch.
MIROVA_IMPLEMENT_SERIAL(CMaterial, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 12)
MIROVA_IMPLEMENT_XML_CLASS(CMaterial, Material, "material", mirova::xmlns::kMaterialNamespace.data())

namespace {

// Unset becomes the default grey; materials are never see-through by alpha.
CColor Opaque(CColor color) {
  // The unset test looks at the colour as it came in, so it has to run before the alpha is forced.
  if (color.GetPacked() == 0) return CMaterial::kDefaultColor;
  color.SetAlpha(255);
  return color;
}

// The type is tested before the cast because a parent can be some other entity. Callers take null
// to mean that there is no name index to keep in step.
CMaterialManager* ManagerOf(const CMaterial* material) {
  CEntity* parent = material->GetParent();
  return parent != nullptr && parent->GetType() == EntityType::kMaterialManager ? static_cast<CMaterialManager*>(parent)
                                                                                : nullptr;
}

}  // namespace

// This name does not begin with "*", so IsAutoNamed is false for a fresh material and IsEqual
// compares it by name.
CMaterial::CMaterial() : name_(u"<auto>") {}

// The texture is left alone because a snapshot made by Clone holds the same pointer as the live
// material. Erasing it here would take it away from the other holder.
CMaterial::~CMaterial() { ForgetObjectHandle(this); }

// The texture pointer is shared, not cloned; use CopyFrom to get a material with a texture of its
// own. readUnlisted_ is not carried over and starts false in the copy.
CMaterial::CMaterial(const CMaterial& source)
    : CEntity(source),
      IXMLSerializableObject(),
      name_(source.name_),
      texture_(source.texture_),
      color_(source.color_),
      useTransparency_(source.useTransparency_),
      transparency_(source.transparency_),
      hidden_(source.hidden_),
      loadedFrom_(source.loadedFrom_),
      type_(source.type_),
      colorizeType_(source.colorizeType_),
      useCount_(source.useCount_) {}

mirova::IXMLSerializableObject* CMaterial::CreateForXml() { return new CMaterial; }

// Pairs with Swap: as the clone keeps the same texture pointer, Swap can tell from the pointers
// alone whether the texture was replaced since.
CEntity* CMaterial::Clone() { return new CMaterial(*this); }

bool CMaterial::TakesPersistentId() const { return true; }

int CMaterial::GetType() const { return EntityType::kMaterial; }

void CMaterial::Erase() {
  // The pointer is emptied before Erase runs, so nothing called meanwhile can reach the dying
  // texture through this material. The other places that drop the texture do the same.
  if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  CEntity::Erase();
}

// In this class code 2 follows a change of name or look, 4 an undo swap and 6 a change of the use
// count. The payload lives on the stack and is gone once this method returns.
void CMaterial::PostNotice(int32_t code) {
  MaterialNotificationPayload payload{code, this, {}};
  CNotificationCenter::GetInstance().Post(kMaterialNotification, &payload);
}

void CMaterial::PushColorize() {
  if (texture_ == nullptr) return;
  // The own colour goes along just for kColorizedTexture; plain textures get a default CColor.
  // With useTransparency_ off the texture gets 0.0 whatever transparency_ holds, so a fresh
  // material with its stored 0.5 is still pushed as opaque.
  texture_->UpdateColorize(type_ == kColorizedTexture ? color_ : CColor(), colorizeType_ == 0,
                           useTransparency_ ? transparency_ : 0.0);
}

// A textured material always pushes its state, so that switching
// transparency off also makes the texture opaque again.
void CMaterial::UpdateTextureColorize() {
  // Type kColor is passed over even when a texture is held, which can happen after loading one
  // without a bitmap. Swap calls PushColorize directly and so does not have this filter.
  if (type_ != kColor) PushColorize();
}

// The name is stored directly, without the availability test and index upkeep of SetName. Copy
// into a material before a manager lists it, as AddCopyOf does, or the index would keep the old
// name.
void CMaterial::CopyFrom(const CMaterial& other) {
  if (&other == this) return;
  NotifyChanged(true);
  name_ = other.name_;
  hidden_ = other.hidden_;
  loadedFrom_ = other.loadedFrom_;
  type_ = other.type_;
  colorizeType_ = other.colorizeType_;
  color_ = other.color_;
  transparency_ = other.transparency_;
  useTransparency_ = other.useTransparency_;
  // The old texture goes even if the other material has none, so both end up textured or both
  // without texture.
  if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  if (other.texture_ != nullptr) {
    texture_ = new CTexture;
    texture_->CopyFrom(*other.texture_);
    SetParent(texture_, this);
    // Comes after the fields and the texture are in place, since the push reads type, colour,
    // colorize type and transparency from this material.
    UpdateTextureColorize();
  }
  CopyAttributes(const_cast<CMaterial*>(&other), false);
}

// --- setters ---------------------------------------------------------------

void CMaterial::SetName(const mirova_ustring& name) {
  if (name == name_) return;
  CMaterialManager* manager = ManagerOf(this);
  // The material's own keys count as taken too: going from "brick" to "Brick" is refused here
  // while the material is indexed. RenameMaterial drops the keys first and so gets through.
  if (manager != nullptr && !manager->IsNameAvailable(name)) return;
  NotifyChanged(true);
  // The manager's index follows the names of what it holds.
  const bool indexed = manager != nullptr && manager->Contains(this);
  // The keys are computed from the current name, so they must come out before the assignment and
  // go back in after it. Otherwise the old keys would stay behind and still lead to this material.
  if (indexed) manager->UnindexName(this);
  name_ = name;
  if (indexed) manager->IndexName(this);
  PostNotice(2);
}

void CMaterial::SetColor(CColor color) {
  // Normalised before the comparison, so passing 0 to a material that already has the default grey
  // records nothing.
  color = Opaque(color);
  if (color == color_) return;
  NotifyChanged(true);
  color_ = color;
  UpdateTextureColorize();
  PostNotice(2);
}

// The value is stored as given, though CheckValidity accepts just 0 and 1. 0 is the relative mode
// handed to the texture.
void CMaterial::SetColorizeType(int32_t colorizeType) {
  if (colorizeType == colorizeType_) return;
  NotifyChanged(true);
  colorizeType_ = colorizeType;
  UpdateTextureColorize();
  PostNotice(2);
}

void CMaterial::SetTransparency(double transparency) {
  if (std::fabs(transparency - transparency_) < kTolerance) return;
  NotifyChanged(true);
  // Out of range input is pulled to the nearest end: -0.2 is stored as 0.0 and 1.5 as 1.0, which
  // keeps the value inside the range CheckValidity tests.
  transparency_ = transparency < 0.0 ? 0.0 : transparency > 1.0 ? 1.0 : transparency;
  UpdateTextureColorize();
  PostNotice(2);
}

// The stored amount is left as it is, so switching off and on again brings back the earlier
// transparency.
void CMaterial::SetUseTransparency(bool use) {
  if (use == useTransparency_) return;
  NotifyChanged(true);
  useTransparency_ = use;
  UpdateTextureColorize();
  PostNotice(2);
}

void CMaterial::SetTexture(CTexture* texture) {
  // Needed for more than speed: without it, setting the texture already held would erase it and
  // then store the dead pointer.
  if (texture == texture_) return;
  NotifyChanged(true);
  if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  // type_ is not touched, so a kColor material given a texture still shows its own colour until
  // the type changes too. The file loading methods below set the type themselves.
  texture_ = texture;
  if (texture_ != nullptr) SetParent(texture_, this);
  UpdateTextureColorize();
  PostNotice(2);
}

void CMaterial::SetType(int32_t type) {
  if (type == type_) return;
  NotifyChanged(true);
  type_ = type;
  // Going to kColor gives the texture up, so a later return to a textured type needs a new
  // SetTexture. The other branch copes with a missing texture, since PushColorize returns at once
  // without one.
  if (type_ == kColor) {
    if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  } else {
    PushColorize();
  }
  PostNotice(2);
}

void CMaterial::SetLoadedFrom(const mirova_ustring& path) {
  // A path that differs just in case keeps the old spelling.
  if (path.CompareNoCase(loadedFrom_) == 0) return;
  NotifyChanged(true);
  loadedFrom_ = path;
}

// Posts no notice and pushes nothing, as the flag affects listing and purging but not the look.
void CMaterial::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CMaterial::AddUse(bool notify) {
  // Recorded because the count is part of the undo state: Swap exchanges it with the other fields.
  NotifyChanged(true);
  ++useCount_;
  if (notify) PostNotice(6);
}

void CMaterial::DropUse(bool notify) {
  NotifyChanged(true);
  // One drop too many leaves 0. The manager's purge looks for a count of exactly 0, so a negative
  // count would keep the material from ever being purged.
  if (useCount_ > 0) --useCount_;
  if (notify) PostNotice(6);
}

void CMaterial::ResetUseCount() {
  NotifyChanged(true);
  useCount_ = 0;
}

// --- textures from files -----------------------------------------------------

bool CMaterial::SetTextureFromImageFile(const mirova_ustring& path, double xScale, double yScale) {
  // The bitmap is freed here when loading fails and handed on with release when it succeeds. On
  // failure the material is unchanged.
  auto dib = std::make_unique<CDib>();
  if (!dib->LoadFromFile(path)) return false;
  SetTexture(new CTexture(path, dib.release(), xScale, yScale));
  // SetTexture has already pushed with the old type. Coming from kColorizedTexture that push still
  // carried the colour, and the second one here takes it off again.
  if (type_ != kTextured) {
    NotifyChanged(true);
    type_ = kTextured;
    UpdateTextureColorize();
    PostNotice(2);
  }
  return true;
}

bool CMaterial::SetTextureFile(const mirova_ustring& path) {
  // Recorded up front because colour and type are written directly further down, past their
  // setters.
  NotifyChanged(true);
  CVellomarModel* model = GetModel();
  // A material that is not in a model yet borrows the active one for loading the image.
  if (model == nullptr) model = g_activeModel;
  if (model == nullptr) return false;
  CDib* dib = model->LoadImageFile(path, true);
  if (dib == nullptr) return false;
  if (!dib->IsValid()) {
    // A bitmap the model shares has other owners.
    if (dib->GetRefCount() == 0) delete dib;
    return false;
  }
  const double width = dib->GetWidth();
  const double height = dib->GetHeight();
  const double aspect = width / height;
  // Without a texture to follow, the repeat is 12 high and as wide as the aspect asks: an image of
  // 400 by 200 has aspect 2 and gets 24 by 12.
  double xScale = 12.0 * aspect;
  double yScale = 12.0;
  // An existing repeat size is kept when the new image has the old proportions to within a rounded
  // pixel. From 200 by 100 to 400 by 200, the expected width is 200 * 200 / 100 = 400, which
  // matches, so the scales stay.
  if (texture_ != nullptr) {
    xScale = texture_->GetXScale();
    yScale = texture_->GetYScale();
    const double oldWidth = texture_->GetWidth();
    const double oldHeight = texture_->GetHeight();
    // Without an old image there is no aspect to compare with.
    if (oldWidth > 0 && oldHeight > 0 && width != static_cast<int>(oldWidth * height / oldHeight + 0.5) &&
        height != static_cast<int>(oldHeight * width / oldWidth + 0.5)) {
      // The larger scale stays and the other follows the new aspect. Going from a 200 by 100 image
      // to one of 400 by 100 gives aspect 4: scales of 24 and 12 become 24 and 6. Equal scales
      // take the second branch, so 12 and 12 become 48 and 12.
      if (xScale > yScale)
        yScale = yScale / aspect;
      else
        xScale = xScale * aspect;
    }
  }
  // The old scales and sizes had to be read before this call, which erases the old texture.
  SetTexture(new CTexture(path, dib, xScale, yScale));
  // The material's own colour follows the image, so it is at hand when the texture cannot be
  // shown. Opaque is applied before comparing, since color_ is kept in that form.
  const CColor textureColor = Opaque(texture_->GetColor());
  if (textureColor != color_) {
    color_ = textureColor;
    UpdateTextureColorize();
    PostNotice(2);
  }
  if (type_ != kTextured) {
    type_ = kTextured;
    UpdateTextureColorize();
    PostNotice(2);
  }
  PostNotice(2);
  return true;
}

// --- queries -----------------------------------------------------------------

CColor CMaterial::GetDisplayColor() const {
  // A textured material with a missing or undecodable bitmap falls back to its own colour.
  if ((type_ == kTextured || type_ == kColorizedTexture) && texture_ != nullptr && texture_->GetDib() != nullptr &&
      texture_->GetDib()->IsValid())
    return texture_->GetColor();
  return color_;
}

bool CMaterial::GetColorizeShift(double& hue, double& lightness, double& saturation, bool& relative) const {
  // On false the four outputs are left untouched, so callers must test the result before using
  // them.
  if (texture_ == nullptr || type_ != kColorizedTexture) return false;
  relative = colorizeType_ == 0;
  texture_->GetColorShift(hue, lightness, saturation, color_, relative);
  return true;
}

bool CMaterial::HasTextureImage() const {
  return (type_ == kTextured || type_ == kColorizedTexture) && texture_ != nullptr && texture_->GetDib() != nullptr &&
         texture_->GetDib()->IsValid();
}

// Not the opposite of HasTextureImage: this one asks whether a bitmap is there, the other whether
// it is valid as well. A textured material with an invalid bitmap gets false from both.
bool CMaterial::IsPlainColor() const { return type_ == kColor || texture_ == nullptr || texture_->GetDib() == nullptr; }

CDib* CMaterial::GetTextureDib() const { return texture_ != nullptr ? texture_->GetDib() : nullptr; }

mirova::imageutils::ImageRep* CMaterial::GetTextureImage() const {
  CDib* dib = GetTextureDib();
  return dib != nullptr ? dib->GetImageRep() : nullptr;
}

// Compares identity, not content. The null test keeps materials without a bitmap from matching a
// null argument.
bool CMaterial::UsesDib(const CDib* dib) const { return dib != nullptr && GetTextureDib() == dib; }

bool CMaterial::IsAutoNamed() const { return !name_.empty() && name_[0] == u'*'; }

mirova_ustring CMaterial::GetDisplayName() const {
  if (!IsAutoNamed()) return name_;
  return mirova_ustring(u"*") + name_.Mid(1);
}

// A hidden material is either this or an orphan. One without a live place under its manager is
// reported by IsHiddenOrphan instead.
bool CMaterial::IsHiddenInManager() const {
  CMaterialManager* manager = ManagerOf(this);
  return hidden_ && manager != nullptr && manager->OwnsMaterial(this);
}

bool CMaterial::IsHiddenOrphan() const { return hidden_ && !IsHiddenInManager(); }

bool CMaterial::IsTransparent() const {
  CDib* dib = GetTextureDib();
  // The bitmap alone is enough, whatever the material's own switch says. The stored amount counts
  // just while the switch is on, so the initial 0.5 does not make a material transparent.
  if (dib != nullptr && !dib->IsFullyOpaque()) return true;
  return useTransparency_ && transparency_ >= kTolerance;
}

// This and IsOpaque can both be true for one material: an image with clear and solid pixels meets
// both tests when the material's own transparency is off.
bool CMaterial::IsFullyTransparent() const {
  if (useTransparency_ && std::fabs(transparency_ - 1.0) < kTolerance) return true;
  CDib* dib = GetTextureDib();
  return dib != nullptr && dib->HasTransparentPixels();
}

bool CMaterial::IsOpaque() const {
  if (useTransparency_ && std::fabs(transparency_) >= kTolerance) return false;
  CDib* dib = GetTextureDib();
  return dib == nullptr || dib->HasOpaquePixels();
}

bool CMaterial::HasPartialTransparency() const {
  if (useTransparency_ && std::fabs(transparency_ - 1.0) < kTolerance) return false;
  CDib* dib = GetTextureDib();
  return dib == nullptr || dib->HasPartlyTransparentPixels();
}

bool CMaterial::IsTextureOpaque() const {
  CDib* dib = GetTextureDib();
  return dib == nullptr || dib->IsFullyOpaque();
}

// The exact opposite of IsTextureOpaque; a material without a bitmap counts as opaque in both.
bool CMaterial::HasNonOpaqueTexture() const {
  CDib* dib = GetTextureDib();
  return dib != nullptr && !dib->IsFullyOpaque();
}

// --- housekeeping --------------------------------------------------------------

void CMaterial::EnsureOpaqueColor() { color_ = Opaque(color_); }

void CMaterial::ReleaseUnreadableTexture() {
  if (texture_ != nullptr) texture_->ReleaseUnreadableImage();
}

// Neither records the change nor posts a notice, and type_ stays. A textured type left without its
// texture shows its own colour through GetDisplayColor.
void CMaterial::DeleteTexture(bool withAttributes) {
  if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  if (withAttributes) DiscardAttributesOfFailedRead();
}

bool CMaterial::IsEqual(const CMaterial& other) const {
  // Names are skipped when both are automatic, so "*1" and "*2" can be equal. Otherwise the
  // counter is cut off: "Brick1" and "brick23" both compare as "brick", while "Brick1" and "Tile1"
  // differ.
  if (!IsAutoNamed() || !other.IsAutoNamed()) {
    if (mirova::utils::StripTrailingDigits(name_).CompareNoCase(mirova::utils::StripTrailingDigits(other.name_)) != 0)
      return false;
  }
  // Comparing the presence of the textures here is what allows the last line to dereference the
  // other texture after testing just its own.
  if (hidden_ != other.hidden_ || (texture_ != nullptr) != (other.texture_ != nullptr) || color_ != other.color_ ||
      type_ != other.type_ || colorizeType_ != other.colorizeType_ || transparency_ != other.transparency_ ||
      useTransparency_ != other.useTransparency_)
    return false;
  return texture_ == nullptr || texture_->IsEqual(*other.texture_);
}

CMaterial* GetFrontMaterialOfActiveModel(bool ensureListed) {
  CMaterialManager* manager = GetActiveMaterialManager();
  return manager != nullptr ? manager->GetFrontMaterial(ensureListed) : nullptr;
}

// --- undo ----------------------------------------------------------------------

void CMaterial::Swap(CEntity* other) {
  // The argument must be a CMaterial, normally the snapshot from Clone, as the cast below does not
  // check it.
  CEntity::Swap(other);
  auto* material = static_cast<CMaterial*>(other);
  CMaterialManager* manager = ManagerOf(this);
  const bool indexed = manager != nullptr && manager->Contains(this);
  // As in SetName, the keys leave under the old name and return under the new one.
  if (indexed) manager->UnindexName(this);
  std::swap(name_, material->name_);
  if (indexed) manager->IndexName(this);
  bool changed = false;
  // Sets the flag on a real difference, so an undo that touched just the name, the hidden flag or
  // the use count does not push into the texture again.
  auto exchange = [&changed](auto& mine, auto& theirs, bool differ) {
    if (!differ) return;
    std::swap(mine, theirs);
    changed = true;
  };
  // The pointers change places without an Erase: the replaced texture moves to the other object,
  // ready for the way back.
  exchange(texture_, material->texture_, texture_ != material->texture_);
  std::swap(hidden_, material->hidden_);
  exchange(color_, material->color_, color_ != material->color_);
  exchange(loadedFrom_, material->loadedFrom_, loadedFrom_.CompareNoCase(material->loadedFrom_) != 0);
  exchange(type_, material->type_, type_ != material->type_);
  exchange(colorizeType_, material->colorizeType_, colorizeType_ != material->colorizeType_);
  exchange(transparency_, material->transparency_, std::fabs(transparency_ - material->transparency_) >= kTolerance);
  exchange(useTransparency_, material->useTransparency_, useTransparency_ != material->useTransparency_);
  std::swap(useCount_, material->useCount_);
  // The texture may have changed hands, so its colorize state is brought in line with the fields
  // that now go with it, for type kColor as well.
  if (texture_ != nullptr && changed) PushColorize();
  PostNotice(4);
}

// --- archive -------------------------------------------------------------------

void CMaterial::ReadTexture(CArchive& archive, uint32_t version) {
  // From version 4 on the texture's data follows inline, as Serialize writes it. Older streams
  // hold an object reference instead, which can name a texture that was read before.
  if (version >= 4) {
    if (texture_ == nullptr) {
      texture_ = new CTexture;
      SetParent(texture_, this);
    }
    texture_->Serialize(archive);
    return;
  }
  auto* texture = static_cast<CTexture*>(archive.ReadObject(&CTexture::classCTexture));
  // A null reference leaves the present texture in place. Meeting the texture already held must
  // stop here too, or it would be erased and stored again below.
  if (texture == nullptr || texture == texture_) return;
  if (archive.LastReadWasReference() && texture->GetParent() != nullptr) {
    // Another material's texture: a texture has one owner.
    auto* copy = new CTexture;
    copy->CopyFrom(*texture);
    texture = copy;
  }
  if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
  texture_ = texture;
  SetParent(texture_, this);
}

void CMaterial::Serialize(CArchive& archive) {
  CEntity::Serialize(archive);
  if (archive.IsStoring()) {
    // The order of these writes is the current layout, and the reading branch must take the fields
    // in the same order. The byte after the name tells whether texture data follows.
    archive << name_ << static_cast<uint8_t>(texture_ != nullptr ? 1 : 0);
    if (texture_ != nullptr) texture_->Serialize(archive);
    archive << static_cast<uint8_t>(hidden_ ? 1 : 0) << color_ << loadedFrom_;
    archive << type_ << colorizeType_ << transparency_ << static_cast<uint8_t>(useTransparency_ ? 1 : 0);
    return;
  }
  const uint32_t version = GetClassVersion(&classCMaterial);
  try {
    archive >> name_;
    // Before version 3 a flag byte followed the name, and with flag 1 another 32-bit value. Both
    // are read to keep the stream position and then dropped.
    if (version < 3) {
      uint8_t flag = 0;
      archive >> flag;
      if (flag == 1) {
        int32_t skipped = 0;
        archive >> skipped;
      }
    }
    uint8_t hasTexture = 0;
    archive >> hasTexture;
    if (hasTexture == 1) ReadTexture(archive, version);
    if (version >= 2 && version <= 4) {
      // The elements that use the material count themselves as they load.
      int32_t storedUses = 0;
      archive >> storedUses;
    }
    if (version >= 6) archive >> hidden_;
    if (version >= 7) archive >> color_;
    if (version >= 8) archive >> loadedFrom_;
    // Streams before version 9 hold no type. kTextured is assumed, and the check after the try
    // block turns it into kColor when there is no bitmap.
    if (version < 9) {
      type_ = kTextured;
      colorizeType_ = 0;
      transparency_ = 0.0;
    } else {
      archive >> type_;
      // Set before the version tests, so a version 9 stream ends with 0.0 and not with the
      // constructor's 0.5, which the next step would take for a transparent material.
      colorizeType_ = 0;
      transparency_ = 0.0;
      if (version >= 10) archive >> colorizeType_;
      if (version > 10) archive >> transparency_;
      if (version >= 12) archive >> useTransparency_;
    }
  } catch (...) {
    // The archive deletes a material it fails to read; its texture goes first.
    if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
    DiscardAttributesOfFailedRead();
    throw;
  }
  // The switch is stored from version 12 on; before that a noticeable amount implies it. A version
  // 11 material with 0.3 is switched on, one with 0.0 is not.
  if (version <= 11) useTransparency_ = std::fabs(transparency_) >= kTolerance;
  if (texture_ == nullptr || texture_->GetDib() == nullptr) type_ = kColor;
  if (texture_ != nullptr) {
    if (version <= 12 && type_ == kColorizedTexture) texture_->RefreshAverageColor();
    // Runs after the type is settled, so kTextured here means that a bitmap is present. Older or
    // unset colours are replaced by the texture's own.
    if ((version < 12 || color_.GetPacked() == 0) && type_ == kTextured) color_ = texture_->GetColor();
  }
  color_ = Opaque(color_);
  // Comes last, because the steps above can still change type, colour and the transparency switch.
  UpdateTextureColorize();
}

int CMaterial::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  // A result that is already settled is returned as it is, without another Report.
  if (ValidityCheck::IsSettled(this, &classCMaterial, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (mode != ValidityMode::kAfterLoad && texture_ != nullptr) {
      if (!texture_->IsKindOf(&CTexture::classCTexture)) {
        ValidityLog::AppendMessage("The texture for %s is not valid\n", CEntity::GetDisplayName());
        ValidityNumbering::SetResult(context, texture_, ValidityResult::kFatal);
        return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
      }
      const int textureResult = texture_->CheckValidity(mode, context);
      // A result of kUnusable or worse ends the check and becomes the material's own; milder ones
      // are merged and the check goes on.
      if (textureResult >= ValidityResult::kUnusable) return ValidityNumbering::Report(this, textureResult, context);
      result = CombineValidityResults(result, textureResult);
    }
    if (name_.empty()) {
      ValidityLog::AppendMessage("The name for %s is not valid\n", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    // The finite test is needed because NaN is neither below nor above a limit and would pass both
    // comparisons.
    if (!std::isfinite(transparency_) || transparency_ < -kTolerance || transparency_ > 1.0 + kTolerance) {
      ValidityLog::AppendMessage("The transparency value for %s is not valid", CEntity::GetDisplayName());
      // Repairable, unlike the type checks below: the lambda resets the amount to 0.0 as a
      // recorded change, and the check then continues.
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        transparency_ = 0.0;
      });
    }
    if (type_ < kColor || type_ > kColorizedTexture) {
      ValidityLog::AppendMessage("The type for %s is not valid", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    if (colorizeType_ < 0 || colorizeType_ >= 2) {
      ValidityLog::AppendMessage("The colorize type for %s is not valid\n", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
  } catch (...) {
    // An exception from the checks becomes a kFatal result, so the caller still gets a reported
    // answer.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

// --- XML -----------------------------------------------------------------------

bool CMaterial::Write(mirova::IXMLOutput& output) {
  // The names must match those in Read. Alpha, the hidden flag, the loaded path and the use count
  // are not written; Read sets alpha to 255.
  output.WriteAttribute(u"name", name_);
  output.WriteAttribute(u"type", static_cast<int>(type_));
  output.WriteAttribute(u"colorRed", color_.GetRed());
  output.WriteAttribute(u"colorGreen", color_.GetGreen());
  output.WriteAttribute(u"colorBlue", color_.GetBlue());
  output.WriteAttribute(u"colorizeType", static_cast<int>(colorizeType_));
  output.WriteAttribute(u"trans", transparency_);
  output.WriteAttribute(u"useTrans", useTransparency_);
  output.WriteAttribute(u"hasTexture", texture_ != nullptr);
  bool ok = true;
  if (texture_ != nullptr) ok = output.WriteObject(texture_);
  if (AttributeDictionariesWanted(output.GetUserData())) WriteEntityAttributeDictionaries(output, this, true);
  return ok;
}

bool CMaterial::Read(mirova::IXMLInput& input) {
  bool ok = input.ReadAttribute(u"name", name_);
  int type = kColor, red = 0, green = 0, blue = 0, colorizeType = 0, hasTexture = 0, useTransparency = 0;
  double transparency = 0.0;
  // The read stands before "&& ok" on purpose: the other way round, the first missing attribute
  // would stop the rest from being read.
  ok = input.ReadAttribute(u"type", type) && ok;
  ok = input.ReadAttribute(u"colorRed", red) && ok;
  ok = input.ReadAttribute(u"colorGreen", green) && ok;
  ok = input.ReadAttribute(u"colorBlue", blue) && ok;
  ok = input.ReadAttribute(u"colorizeType", colorizeType) && ok;
  ok = input.ReadAttribute(u"trans", transparency) && ok;
  ok = input.ReadAttribute(u"useTrans", useTransparency) && ok;
  ok = input.ReadAttribute(u"hasTexture", hasTexture) && ok;
  type_ = type;
  colorizeType_ = colorizeType;
  transparency_ = transparency;
  useTransparency_ = useTransparency != 0;
  // Masking keeps the low byte, so 300 comes in as 44.
  color_ = Opaque(CColor(red & 0xFF, green & 0xFF, blue & 0xFF, 255));
  if (hasTexture != 0) {
    if (texture_ != nullptr) std::exchange(texture_, nullptr)->Erase();
    auto* texture = new CTexture;
    SetParent(texture, this);
    // texture_ is set after a successful read, so a failure erases the new object and leaves the
    // material without a texture.
    if (!input.ReadObject(texture)) {
      texture->Erase();
      return false;
    }
    texture_ = texture;
  }
  UpdateTextureColorize();
  if (AttributeDictionariesWanted(input.GetUserData())) ok = ReadAttributeDictionaries(input, this) && ok;
  return ok;
}

bool CMaterial::WriteReplacement(mirova::IXMLOutput& /*output*/) { return true; }
mirova::IXMLSerializableObject* CMaterial::ReadReplacement(mirova::IXMLInput& /*input*/) { return nullptr; }
bool CMaterial::IsWrittenInline(const mirova_ustring& /*filter*/) { return true; }

mirova::mfc::CArchive& operator>>(mirova::mfc::CArchive& archive, CMaterial*& material) {
  material = static_cast<CMaterial*>(archive.ReadObject(&CMaterial::classCMaterial));
  return archive;
}
