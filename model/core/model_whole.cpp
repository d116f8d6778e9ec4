// The operations on a model as a whole: its share of the validity pass, purge, the model properties,
// the geo-reference and moving the whole model.
#include <memory>
#include <utility>
#include <vector>

#include "common/geometry/transform.h"
#include "common/utils/string_table.h"
#include "common/utils/typed_value.h"
#include "model/components/background_image.h"
#include "model/components/component.h"
#include "model/components/definition_list.h"
#include "model/components/design_cs.h"
#include "model/components/material_manager.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/contributor_manager.h"
#include "model/core/design_view.h"
#include "model/core/entity_type.h"
#include "model/core/font_manager.h"
#include "model/core/layer_manager.h"
#include "model/core/line_style_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/undo_recording.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/camera.h"
#include "model/scenes/geo_location.h"
#include "model/scenes/options_manager.h"
#include "model/scenes/page_list.h"
#include "model/scenes/default_location.h"
#include "model/scenes/rendering_options.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/dimension.h"
#include "model/styles/style_manager.h"
#include "model/styles/watermark_manager.h"

using mirova::utils::CTypedValue;
using mirova::utils::GetString;
using mirova::utils::mirova_ustring;

// Carries out each whole-model operation by handing it on to the parts the model holds: the root
// component, the managers, the page list and the attribute container. The validity pass merges the
// parts' answers into one running result in which the worst wins. Model properties live in a named
// dictionary in the attribute container; readers accept its absence, while SetModelProperty and
// UpdateModelFlags create it first and write with undo recording suspended. The dynamic, live and
// classified flags are computed from the root component and copied into that dictionary, so the
// stored ones are as fresh as the last UpdateModelFlags call.
int MergeValidityResult(int running, int answer) {
  // An answer outside the range from kFixable to kFatal leaves the running result alone, so a
  // stray return value can neither raise nor lower it.
  if (answer < ValidityResult::kFixable || answer > ValidityResult::kFatal) return running;
  return answer > running ? answer : running;
}

namespace {

// A part the pass cannot do without.
int MissingPart(const char* message) {
  // CheckValidity returns this answer at once: the parts after the missing one are not examined,
  // and the softening of results after a load is not reached.
  ValidityLog::AppendMessage(message);
  return ValidityResult::kFatal;
}

// The word counts as no text in any letter case, so a property stored as "null" reads as empty.
bool IsNullText(const mirova_ustring& text) { return text.CompareNoCase(u"NULL") == 0; }

// The text form of a value; empty for a value without one.
mirova_ustring TextOf(const CTypedValue& value) {
  mirova_ustring text;
  if (!value.TryGetString(text)) return {};
  return IsNullText(text) ? mirova_ustring() : text;
}

// A value without a boolean and a stored false give the same answer, so callers cannot tell a
// missing key from a false one.
bool BoolOf(const CTypedValue& value) {
  bool flag = false;
  return value.TryGetBool(flag) && flag;
}

// Accepts a null entity so that callers can pass the root component untested. The cast rests on
// the type given to the lookup.
CAttributeNamed* FindNamed(const CEntity* entity, const char16_t* name) {
  if (entity == nullptr) return nullptr;
  return static_cast<CAttributeNamed*>(entity->FindAttribute(EntityType::kAttributeNamed, mirova_ustring(name)));
}

}  // namespace

// Required parts end the pass with kFatal when they are null; optional ones are skipped. Only the
// numbering run creates a context, and the parts get a null pointer otherwise.
int CVellomarModel::CheckValidity(int mode, bool withNumbering) {
  std::unique_ptr<ValidityContext> context;
  if (withNumbering) {
    context = std::make_unique<ValidityContext>();
    context->pidManager = pidManager_;
    // Room at once for a large model's entities, which would otherwise grow
    // the run's indexes step by step, moving them each time. The root lists
    // a mesh's edges and faces; with the vertices, loops and edge uses the
    // run examines about three entities for each, and about five ids for
    // every four.
    if (rootComponent_ != nullptr) {
      const size_t elements = rootComponent_->GetEntityList().Count();
      // With 1,000 elements this makes room for 3,000 results and, below, 1,250 id owners.
      context->results.reserve(3 * elements);
      context->idOwners.reserve(elements + elements / 4);
    }
  }
  ValidityContext* numbering = context.get();
  int result = ValidityResult::kValid;
  const auto part = [&](CEntity* entity) { result = MergeValidityResult(result, entity->CheckValidity(mode, numbering)); };

  // A missing root component is reported as a missing layer manager. Past this test the root is
  // known to exist, so the lines below use it without asking again.
  CLayerManager* layers = rootComponent_ != nullptr ? rootComponent_->GetLayerManager() : nullptr;
  if (layers == nullptr) return MissingPart("The Layer Manager for this model is not valid\n");
  part(layers);
  CMaterialManager* materials = rootComponent_->GetMaterialManager();
  if (materials == nullptr) return MissingPart("The Material Manager for this model is not valid\n");
  part(materials);
  if (lineStyleManager_ == nullptr) return MissingPart("The Line Style Manager for this model is not valid\n");
  part(lineStyleManager_);
  if (fontManager_ == nullptr) return MissingPart("The Font Manager for this model is not valid\n");
  part(fontManager_);
  // The rendering settings hold plain values: only their presence is checked.
  if (GetRenderingOptions() == nullptr) return MissingPart("The Rendering Options for this model are not valid\n");
  if (GetShadowInfo() == nullptr) return MissingPart("The Shadow Info for this model is not valid\n");
  part(GetShadowInfo());
  if (designAxes_ == nullptr) return MissingPart("The Design Coordinate System for this model is not valid\n");
  part(designAxes_);
  // A model without a definition list is accepted, unlike one without the parts above.
  if (CDefinitionList* definitions = rootComponent_->GetDefinitionList()) part(definitions);
  part(rootComponent_);
  if (pageList_ != nullptr) part(pageList_);
  if (styleManager_ != nullptr) part(styleManager_);
  if (watermarkManager_ != nullptr) part(watermarkManager_);

  // The image must be the very object that some page points to. Without a page list no page can
  // use it, so it counts as unused.
  if (backgroundImage_ != nullptr) {
    bool used = false;
    for (int index = 0; pageList_ != nullptr && index < pageList_->Count(); ++index)
      used = used || pageList_->GetPage(index)->GetBackgroundImage() == backgroundImage_;
    if (!used) {
      ValidityLog::AppendMessage("Model's Photo Match image is invalid and must be reset");
      if (ValidityCheck::ReportFixed(mode)) {
        // The member is cleared before the reference is dropped, so the model never points to an
        // image that the drop may have destroyed.
        std::exchange(backgroundImage_, nullptr)->DropReference();
      } else if (result == ValidityResult::kValid) {
        // Raised only from kValid, so that a worse result from an earlier part is not lowered.
        result = ValidityResult::kFixable;
      }
    }
  }
  if (dimensionStyle_ != nullptr) part(dimensionStyle_);

  // After a load only a fatal result is passed on: kFixable becomes kValid here.
  if (mode == ValidityMode::kAfterLoad && result != ValidityResult::kFatal) result = ValidityResult::kValid;
  return result;
}

// The order matters: definitions go first, so that what only they used no longer counts when
// layers and materials are purged. The purge runs in full without undo too; only the enclosing
// operation is left out.
void CVellomarModel::Purge(bool recordUndo) {
  const bool enclosed = recordUndo && undoManager_ != nullptr;
  if (enclosed) undoManager_->StartOperation(2, GetString("Purge"), false, false);
  if (rootComponent_ != nullptr) {
    if (CDefinitionList* definitions = rootComponent_->GetDefinitionList()) definitions->PurgeUnused(false);
    if (CLayerManager* layers = rootComponent_->GetLayerManager()) {
      layers->PurgeUnusedLayers(this);
      // Comes after the layers, as removing them can leave folders empty.
      layers->PurgeEmptyFolders();
    }
    if (CMaterialManager* materials = rootComponent_->GetMaterialManager()) {
      {
        // A recount is no edit of its own: undo brings the materials back,
        // and the counts with them.
        UndoRecordingSuspender suspend;
        rootComponent_->CalculateMaterialUseCount(true);
      }
      // Stands outside the suspender's scope so that, unlike the recount, the removals can be
      // recorded for undo. It needs the fresh counts from above.
      materials->PurgeUnused();
    }
  }
  if (styleManager_ != nullptr) styleManager_->PurgeUnusedStyles();
  if (enclosed) undoManager_->CommitOperation(0, false);
}

CAttributeNamed* FindModelProperties(const CAttributeContainer* container) {
  if (container == nullptr) return nullptr;
  CAttribute* found = container->FindAttribute(EntityType::kAttributeNamed, mirova_ustring(kModelPropertiesDictionary));
  // The type is tested before the cast, which checks nothing itself.
  if (found == nullptr || found->GetType() != EntityType::kAttributeNamed) return nullptr;
  return static_cast<CAttributeNamed*>(found);
}

CAttributeNamed* CVellomarModel::GetModelPropertiesDictionary() const { return FindModelProperties(attributes_); }

// Answers the existing dictionary or adds a new one, making the container too if there is none.
// The result is null only when the container refuses the addition, so callers must test it.
CAttributeNamed* CVellomarModel::GetOrCreateModelProperties() {
  // Suspended here as well as in the callers, since UpdateModelFlags calls this before its own
  // suspension begins.
  UndoRecordingSuspender suspend;
  if (attributes_ == nullptr) attributes_ = new CAttributeContainer;
  if (CAttributeNamed* existing = FindModelProperties(attributes_)) return existing;
  auto* properties = new CAttributeNamed(mirova_ustring(kModelPropertiesDictionary));
  // A negative answer means the container did not take the dictionary, so it is still ours to
  // erase.
  if (attributes_->Add(properties) < 0) {
    properties->Erase();
    return nullptr;
  }
  return properties;
}

mirova_ustring CVellomarModel::GetModelProperty(const mirova_ustring& key) const {
  const CAttributeNamed* properties = GetModelPropertiesDictionary();
  return properties != nullptr ? TextOf(properties->GetValue(key)) : mirova_ustring();
}

void CVellomarModel::SetModelProperty(const mirova_ustring& key, const mirova_ustring& text) {
  UndoRecordingSuspender suspend;
  if (CAttributeNamed* properties = GetOrCreateModelProperties()) properties->SetValue(key, CTypedValue(text));
}

// A stored value of another kind is answered as an empty value, so a caller gets either an array
// or nothing.
CTypedValue CVellomarModel::GetContributorsArray() const {
  const CAttributeNamed* properties = GetModelPropertiesDictionary();
  if (properties == nullptr) return {};
  CTypedValue value = properties->GetValue(u"Contributors");
  return value.GetKind() == CTypedValue::kArray ? value : CTypedValue();
}

// Without a dictionary the outputs keep what the caller put in them, so they need initial values.
// Contributors are appended to the given text, which should therefore start empty.
void CAttributeContainer::GetModelProperties(mirova_ustring& name, mirova_ustring& description, mirova_ustring& tags,
                                             bool& isDynamic, bool& isLive, bool& isClassified,
                                             mirova_ustring& contributors) const {
  const CAttributeNamed* properties = FindModelProperties(this);
  if (properties == nullptr) return;
  properties->GetValue(u"Name").TryGetString(name);
  properties->GetValue(u"Description").TryGetString(description);
  properties->GetValue(u"Tags").TryGetString(tags);
  isDynamic = BoolOf(properties->GetValue(u"IsDynamic"));
  isLive = BoolOf(properties->GetValue(u"IsLive"));
  isClassified = BoolOf(properties->GetValue(u"IsClassified"));
  const std::vector<CTypedValue> names = GetArrayElements(properties->GetValue(u"Contributors"));
  // The names are joined from last to first: stored A, B, C come out as C, B, A. Elements that are
  // not strings are skipped and leave no separator behind.
  for (auto at = names.rbegin(); at != names.rend(); ++at) {
    if (at->GetKind() != CTypedValue::kString) continue;
    if (!contributors.empty()) contributors += GetString(" }, ");
    contributors += at->GetString();
  }
  // This runs on the joined text, so a sole contributor "NULL" is cleared, while the same word
  // among other names stays.
  for (mirova_ustring* text : {&name, &description, &tags, &contributors})
    if (IsNullText(*text)) text->clear();
}

void CVellomarModel::UpdateModelFlags() {
  CAttributeNamed* properties = GetOrCreateModelProperties();
  if (properties == nullptr) return;
  {
    UndoRecordingSuspender suspend;
    properties->SetValue(u"IsDynamic", CTypedValue(IsDynamic()));
    properties->SetValue(u"IsLive", CTypedValue(IsLive()));
    properties->SetValue(u"IsClassified", CTypedValue(HasAppliedSchemaTypes()));
  }
  // Called after the suspender's scope has ended, so undo recording is back to its earlier state
  // by now. It is not reached when the dictionary could not be made.
  if (contributorManager_ != nullptr) contributorManager_->PublishContributors();
}

void CVellomarModel::AddAttributeDictionary(CAttribute* dictionary) {
  if (dictionary == nullptr) return;
  if (attributes_ == nullptr) attributes_ = new CAttributeContainer;
  attributes_->Add(dictionary);
}

void CVellomarModel::RemoveAttributeDictionary(CAttribute* dictionary) {
  if (attributes_ == nullptr || dictionary == nullptr) return;
  attributes_->Remove(dictionary);
  // An emptied container is not kept; the next addition makes a new one. Pointers to the container
  // must therefore not be held across a removal.
  if (attributes_->GetCount() == 0) std::exchange(attributes_, nullptr)->Erase();
}

CAttribute* CVellomarModel::FindAttributeOfType(int type) const {
  return attributes_ != nullptr ? attributes_->FindAttributeOfType(type) : nullptr;
}

// The presence of the dictionary decides; its contents are not read.
bool CVellomarModel::HasAppliedSchemaTypes() const {
  return FindNamed(rootComponent_, u"AppliedSchemaTypes") != nullptr;
}

bool CVellomarModel::IsDynamic() const {
  const CAttributeNamed* parametric = FindNamed(rootComponent_, u"parametric_attributes");
  return parametric != nullptr && BoolOf(parametric->GetValue(u"_hasbehaviors"));
}

bool CVellomarModel::IsLive() const { return rootComponent_ != nullptr && rootComponent_->IsConfigurableComponent(); }

CAttributeNamed* CVellomarModel::GetGeoReference() const {
  return mirova::geoutils::GetEntityGeoReference(rootComponent_);
}

bool CVellomarModel::UsesGeoReferencing() const {
  const CAttributeNamed* geo = GetGeoReference();
  return geo != nullptr && BoolOf(geo->GetValue(u"UsesGeoReferencing"));
}

// A model without a geo-reference counts as manually located, but one whose geo-reference has no
// readable source does not.
bool CVellomarModel::IsLocationManual() const {
  const CAttributeNamed* geo = GetGeoReference();
  if (geo == nullptr) return true;
  mirova_ustring source;
  return geo->GetValue(u"LocationSource").TryGetString(source) && source.CompareNoCase(u"Manual") == 0;
}

// Completes an existing geo-reference and never creates one. Values already present are kept, so
// repeated calls change nothing more.
void CVellomarModel::EnsureGeoReferenceKeys() {
  CAttributeNamed* geo = GetGeoReference();
  if (geo == nullptr) return;
  const auto fill = [geo](const char16_t* key, const CTypedValue& value) {
    if (geo->GetValue(key).IsEmpty()) geo->SetValue(key, value);
  };
  // The shadow settings supply the position when there are any; the default location stands in
  // otherwise.
  const double longitude = shadowInfo_ != nullptr ? shadowInfo_->GetLongitude() : GetDefaultLocation().longitude;
  const double latitude = shadowInfo_ != nullptr ? shadowInfo_->GetLatitude() : GetDefaultLocation().latitude;
  fill(u"UsesGeoReferencing", CTypedValue(true));
  fill(u"LocationSource", CTypedValue(kLocationSourceEarth));
  fill(u"Longitude", CTypedValue(longitude));
  fill(u"Latitude", CTypedValue(latitude));
}

// The geometry moved is that of the active component. Pages and the view's camera take the same
// transform, so they keep their position relative to it.
void CVellomarModel::TransformModel(const mirova::geometry::CTransform& transform, IDesignView* view) {
  if (CComponent* active = GetActiveComponent()) active->Transform(transform);
  for (int index = 0; pageList_ != nullptr && index < pageList_->Count(); ++index)
    pageList_->GetPage(index)->Transform(transform);
  if (view != nullptr) {
    if (CCamera* camera = view->GetCamera()) {
      camera->Transform(transform);
      // The view is told after the camera has moved, so that it reads the new position.
      view->OnCameraChanged();
    }
  }
  mirova::geoutils::KeepGeoLocationOnTransform(this, transform);
}

mirova_ustring GetLengthUnitName(const COptionsProvider* provider) {
  if (provider == nullptr) return {};
  static const char16_t* const kNames[] = {u"Inches", u"Feet", u"Millimeter", u"Centimeter", u"Meter"};
  const int32_t unit = provider->GetValue(u"LengthUnit").GetInt();
  // The range test guards the table: 0 gives "Inches", 4 gives "Meter", and 5 or -1 gives empty
  // text. A new name in the table needs a new bound here.
  return unit >= 0 && unit < 5 ? mirova_ustring(kNames[unit]) : mirova_ustring();
}
