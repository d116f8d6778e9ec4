/*
 * Keeps a tag's name, visibility, behavior bits, line style and folder, together with a material
 * of its own that holds its color. Setters call NotifyChanged before they write a field, and
 * changes of color or line style are also posted to listeners. The tag erases its material along
 * with itself, but only points to its line style and folder. Saving chooses its fields by the
 * file's generation, loading by the class version in the archive, so the two halves of Serialize
 * must stay in step.
 */
#include "model/components/layer.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/notification_center.h"
#include "common/utils/string_table.h"
#include "model/components/layer_group.h"
#include "model/components/material.h"
#include "model/core/entity_handle.h"
#include "model/core/entity_type.h"
#include "model/core/layer_manager.h"
#include "model/core/legacy_names.h"
#include "model/core/line_style_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/styles/custom_line_style.h"

using mirova::mfc::CArchive;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;

// Version 3 is the newest record that Serialize reads. A new field needs a higher number here and
// a test for it there, or older files would be read out of step.
MIROVA_IMPLEMENT_SERIAL(CLayer, CEntity, mirova::mfc::CRuntimeClass::kVersionable | 3)

namespace {

// The name is a placeholder until SetName replaces it with one made from the tag's name.
CMaterial* NewLayerMaterial() {
  auto* material = new CMaterial;
  material->SetName(mirova_ustring(u"Layer"));
  material->SetHidden(true);
  return material;
}

// Filled by the first look-up that gives text; the user-interface thread
// alone reads and writes it.
mirova_ustring& UntaggedText() {
  static mirova_ustring text;
  return text;
}

}  // namespace

void PostLayerChanged(int32_t code, CLayer* layer, CVellomarModel* model) {
  if (model == nullptr && layer != nullptr) model = layer->GetModel();
  // The payload is a local variable, so its address is good only until this function returns.
  LayerChangedPayload payload{code, layer, model};
  CNotificationCenter::GetInstance().Post(kLayerChangedNotification, &payload);
}

// Makes the tag the parent of its new material.
CLayer::CLayer() : material_(NewLayerMaterial()) { SetParent(material_, this); }

// Does not release the material; Erase does that.
CLayer::~CLayer() { ForgetObjectHandle(this); }

// The copy points to the same material as the source, which is what Clone returns. Use Duplicate
// for a tag that can be changed on its own.
CLayer::CLayer(const CLayer& source)
    : CEntity(source),
      name_(source.name_),
      hidden_(source.hidden_),
      material_(source.material_),
      behavior_(source.behavior_),
      lineStyle_(source.lineStyle_),
      folder_(source.folder_) {}

CLayer* CLayer::Duplicate(const CLayer& source) {
  auto* layer = new CLayer;
  layer->name_ = source.name_;
  layer->hidden_ = source.hidden_;
  layer->behavior_ = source.behavior_;
  layer->lineStyle_ = source.lineStyle_;
  layer->folder_ = source.folder_;
  // The constructor has already made a separate material, so only its contents are copied. The
  // folder is recorded in the new tag but not told about it.
  if (source.material_ != nullptr) layer->material_->CopyFrom(*source.material_);
  return layer;
}

void CLayer::CopyFrom(const CLayer& other) {
  // Copying from itself would only report a change that did not happen. The name is left out on
  // purpose of the fields below, so a tag keeps its own.
  if (&other == this) return;
  NotifyChanged(true);
  hidden_ = other.hidden_;
  if (material_ != nullptr && other.material_ != nullptr) material_->CopyFrom(*other.material_);
  lineStyle_ = other.lineStyle_;
  behavior_ = other.behavior_;
  folder_ = other.folder_;
}

void CLayer::Serialize(CArchive& archive) {
  if (material_ == nullptr) return;
  if (archive.IsStoring()) {
    CEntity::Serialize(archive);
    const int32_t generation = GetSaveFileVersion();
    // Generations below 16000 get the name in its legacy spelling, which loading turns back with
    // FromLegacyName.
    archive << (generation < 16000 ? ToLegacyName(name_) : name_) << static_cast<uint8_t>(hidden_ ? 1 : 0);
    material_->Serialize(archive);
    // The behavior and then the line style end the record, and each is written only if the
    // generation knows it. Loading must read them in this same order.
    if (IsVersionAtLeast4(generation)) archive << behavior_;
    if (IsVersionAtLeast19(generation)) archive.WriteObject(lineStyle_);
    return;
  }
  const uint32_t version = GetClassVersion(&classCLayer);
  try {
    CEntity::Serialize(archive);
    uint8_t hidden = 0;
    mirova_ustring name;
    archive >> name >> hidden;
    hidden_ = hidden != 0;
    name_ = FromLegacyName(name);
    // Records of versions 0 and 1 hold no behavior, so it starts from 0 rather than from what the
    // tag had before.
    behavior_ = 0;
    // Version 0 holds a plain color and a material reference, version 1 a whole material, version
    // 2 adds the behavior and version 3 the line style.
    if (version == 0) {
      CColor color;
      archive >> color;
      material_->SetColor(color);
      // Dropped, not erased: later references in the archive may name it.
      CMaterial* dropped = nullptr;
      archive >> dropped;
      return;
    }
    material_->Serialize(archive);
    if (version >= 2) archive >> behavior_;
    // The line-style manager owns the pattern, whether it reads it before
    // or after the tag.
    if (version >= 3) {
      archive >> lineStyle_;
      // True only when the style's own data stood inside this record, not when the archive
      // referred to one it had already read. EraseUnclaimedRead depends on the difference.
      lineStyleReadWithRecord_ = lineStyle_ != nullptr && !archive.LastReadWasReference();
    }
  } catch (...) {
    // The archive deletes a tag it fails to read; its material goes first.
    if (material_ != nullptr) std::exchange(material_, nullptr)->Erase();
    DiscardAttributesOfFailedRead();
    // Passed on, so that the caller learns of the failed read once the tag has let go of its
    // parts.
    throw;
  }
}

void CLayer::Erase() {
  NotifyChanged(true);
  if (material_ != nullptr) material_->Erase();
  // The line-style manager owns the style, so the tag only forgets it.
  lineStyle_ = nullptr;
  // The member is cleared before the folder is called, so the folder finds the tag already
  // detached.
  if (folder_ != nullptr) std::exchange(folder_, nullptr)->RemoveLayer(this);
  CEntity::Erase();
}

CEntity* CLayer::Clone() { return new CLayer(*this); }

void CLayer::Swap(CEntity* other) {
  CEntity::Swap(other);
  // The cast is unchecked: the other entity must be a tag. Only this tag is announced below, not
  // the other.
  auto* layer = static_cast<CLayer*>(other);
  std::swap(name_, layer->name_);
  std::swap(hidden_, layer->hidden_);
  std::swap(behavior_, layer->behavior_);
  std::swap(material_, layer->material_);
  std::swap(lineStyle_, layer->lineStyle_);
  std::swap(folder_, layer->folder_);
  PostLayerChanged(9, this);
}

bool CLayer::TakesPersistentId() const { return true; }

void CLayer::AssignPersistentId(CPIDManager* manager) {
  CEntity::AssignPersistentId(manager);
  // The material takes its id straight after the tag.
  if (material_ != nullptr) material_->AssignPersistentId(manager);
}

int CLayer::GetType() const { return EntityType::kLayer; }

// Runs from the gravest fault to the mildest: a bad name or material ends the check at once, while
// a bad line style or behavior can be repaired, depending on the mode. Straight after loading, the
// name and behavior bits are not tested.
int CLayer::CheckValidity(int mode, ValidityContext* context) {
  int result = ValidityResult::kValid;
  if (ValidityCheck::IsSettled(this, &classCLayer, context, result)) return result;
  try {
    result = CEntity::CheckValidity(mode, context);
    if (result != ValidityResult::kValid) return ValidityNumbering::Report(this, result, context);
    if (mode != ValidityMode::kAfterLoad && name_.empty()) {
      ValidityLog::AppendMessage("The name for %s is not valid\n", CEntity::GetDisplayName());
      return ValidityNumbering::Report(this, ValidityResult::kUnusable, context);
    }
    if (material_ == nullptr || !material_->IsKindOf(&CMaterial::classCMaterial)) {
      ValidityLog::AppendMessage("The material for %s is not valid\n", CEntity::GetDisplayName());
      if (material_ != nullptr) ValidityNumbering::SetResult(context, material_, ValidityResult::kFatal);
      return ValidityNumbering::Report(this, ValidityResult::kFatal, context);
    }
    // The material is checked in depth only with a context. A result of kUnusable or worse becomes
    // the tag's own; a milder one is combined with it.
    if (context != nullptr) {
      const int materialResult = material_->CheckValidity(mode, context);
      if (materialResult >= ValidityResult::kUnusable) {
        ValidityNumbering::SetResult(context, material_, materialResult);
        return ValidityNumbering::Report(this, materialResult, context);
      }
      result = CombineValidityResults(result, materialResult);
    }
    CVellomarModel* model = lineStyle_ != nullptr ? GetModel() : nullptr;
    CLineStyleManager* styles = model != nullptr ? model->GetLineStyleManager() : nullptr;
    // Can be judged only when the tag belongs to a model with a line-style manager. The repair
    // takes the manager's style of the same name.
    if (styles != nullptr && !styles->Contains(lineStyle_)) {
      ValidityLog::AppendMessage("Layer '%s' has an invalid reference to dash pattern", name_);
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        lineStyle_ = styles->FindStyleByName(lineStyle_->GetName());
      });
    }
    if (mode != ValidityMode::kAfterLoad && (behavior_ & ~LayerBehavior::kValidBits) != 0) {
      ValidityLog::AppendMessage("The behavior for %s is not valid", CEntity::GetDisplayName());
      ValidityCheck::RepairOrMark(mode, result, [&] {
        NotifyChanged(true);
        behavior_ = 0;
      });
    }
  } catch (...) {
    // An exception from any of the tests counts as a fatal result and does not leave this method.
    ValidityLog::AppendMessage("Unknown Error while validating %s\n", CEntity::GetDisplayName());
    result = ValidityResult::kFatal;
  }
  return ValidityNumbering::Report(this, result, context);
}

mirova_ustring CLayer::GetDisplayName() const {
  if (!IsDefaultLayer()) return name_;
  mirova_ustring untagged = GetUntaggedName();
  // The default tag shows the translated text, or its stored name when there is none. The stored
  // name stays as it is, since IsDefaultLayer goes by it.
  return untagged.empty() ? name_ : untagged;
}

mirova_ustring CLayer::GetUntaggedName() {
  mirova_ustring& cached = UntaggedText();
  if (cached.empty()) cached = mirova::utils::GetString("Untagged");
  return cached;
}

void CLayer::SetUntaggedName(const mirova_ustring& text) {
  mirova_ustring& cached = UntaggedText();
  // Text set here is used in place of the string table's. Setting an empty text makes the next
  // GetUntaggedName look it up again.
  if (cached != text) cached = text;
}

// Asked for every element made: compared in place, without building a text.
bool CLayer::IsDefaultLayer() const {
  static constexpr std::u16string_view kDefault = kDefaultLayerName;
  // Asked by every element made while the default tag is current: a compare
  // of a known length becomes a few word compares, where a compare of
  // char16_t steps through the characters one by one.
  return name_.size() == kDefault.size() &&
         std::memcmp(name_.data(), kDefault.data(), kDefault.size() * sizeof(char16_t)) == 0;
}

void CLayer::SetName(const mirova_ustring& name) {
  // Setting the same name again records no change.
  if (material_ == nullptr || name == name_) return;
  NotifyChanged(true);
  name_ = name;
  // A tag named "Walls" gets a material named "Layer_Walls".
  mirova_ustring materialName(u"Layer_");
  materialName += name;
  material_->SetName(materialName);
}

void CLayer::SetUniqueName(const mirova_ustring& name) {
  const CLayerManager* manager = GetLayerManager();
  // Without a manager there are no other tags to compare with, so the name is used as given.
  SetName(manager != nullptr ? manager->UniqueName(name) : name);
}

bool CLayer::IsValidTagName(const mirova_ustring& text) {
  // One character other than a space or tab is enough; an empty text fails.
  for (const char16_t unit : text)
    if (unit != u' ' && unit != u'\t') return true;
  return false;
}

// A hidden folder hides its tags whatever their own flag says, so clearing the flag does not show
// a tag while its folder is hidden.
bool CLayer::IsHidden() const { return hidden_ || (folder_ != nullptr && folder_->IsHidden()); }

void CLayer::SetHiddenFlag(bool hidden) {
  if (hidden == hidden_) return;
  NotifyChanged(true);
  hidden_ = hidden;
}

void CLayer::SetHidden(bool hidden) {
  // A tag inside a manager leaves the change to it; a tag on its own just sets its flag.
  if (CLayerManager* manager = GetLayerManager()) {
    manager->SetLayerHidden(this, hidden);
    return;
  }
  SetHiddenFlag(hidden);
}

void CLayer::SetBehavior(int32_t bits) {
  NotifyChanged(true);
  behavior_ = bits;
}

void CLayer::SyncHiddenToBehavior() {
  // Bit set means hidden, bit clear means shown.
  const bool follows = (behavior_ & LayerBehavior::kFollowsHidden) != 0;
  if (follows == hidden_) return;
  NotifyChanged(true);
  hidden_ = follows;
}

// True when the hidden state agrees with the kFollowsHidden bit: a visible tag without the bit
// passes, as does a hidden tag with it. The folder's state plays no part.
bool CLayer::SceneTest(bool forNewScene) const {
  bool hidden = hidden_;
  if (forNewScene) {
    if ((behavior_ & LayerBehavior::kHiddenInNewScenes) != 0) hidden = true;
    // Tested last, so it wins when both bits are set.
    if ((behavior_ & LayerBehavior::kShownInNewScenes) != 0) hidden = false;
  }
  return (behavior_ & LayerBehavior::kFollowsHidden) != 0 ? hidden : !hidden;
}

void CLayer::SetColor(CColor color) {
  // A color whose packed value is 0 is ignored, and the tag keeps the one it has.
  if (material_ == nullptr || color.GetPacked() == 0) return;
  NotifyChanged(true);
  material_->SetColor(color);
  // A tag outside a manager changes color without a notification.
  if (GetLayerManager() != nullptr) PostLayerChanged(9, this);
}

void CLayer::SetLineStyle(CCustomLineStyle* style) {
  if (style == lineStyle_) return;
  NotifyChanged(true);
  lineStyle_ = style;
  PostLayerChanged(12, this);
}

void CLayer::SetFolder(CLayerGroup* folder) {
  if (folder == folder_) return;
  NotifyChanged(true);
  // Sets the tag's side only; the folder's own list is not touched here.
  folder_ = folder;
}

CLayerManager* CLayer::GetLayerManager() const {
  CEntity* parent = GetParent();
  return parent != nullptr && parent->IsKindOf(&CLayerManager::classCLayerManager) ? static_cast<CLayerManager*>(parent)
                                                                                  : nullptr;
}

void CLayer::EraseUnclaimedRead() {
  // Fetched before Erase, which clears the pointer. The style goes too only if it came in with
  // this record and still has no parent, so one that a manager has taken over stays.
  CCustomLineStyle* style = lineStyleReadWithRecord_ ? lineStyle_ : nullptr;
  Erase();
  if (style != nullptr && style->GetParent() == nullptr) style->Erase();
}

CArchive& operator>>(CArchive& archive, CLayer*& layer) {
  // The cast relies on the class passed to ReadObject.
  layer = static_cast<CLayer*>(archive.ReadObject(&CLayer::classCLayer));
  return archive;
}
