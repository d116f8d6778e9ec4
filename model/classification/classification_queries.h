// What the information views and the classification commands ask of the
// classification data: which entities can be classified, which types a
// selection shares, one-line summaries, and where schema files live.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

class CEntity;
class CEntitySet;
class CSchema;
class CSchemaType;
class CSelectionSet;
class CVellomarModel;

// This display-flag bit marks an instance or group that may not be classified.
inline constexpr uint32_t kUnclassifiableFlag = 0x20;

// A component instance or group without the unclassifiable bit.
bool IsClassifiable(const CEntity* entity);
// Both false for no set and for an empty set.
bool HasClassifiableEntity(const CEntitySet* set);
bool AreAllClassifiable(const CEntitySet* set);
void RemoveUnclassifiableFromSelection(CSelectionSet* selection);
// Every instance of the set whose definition has the schema applied has the
// type, and at least one has.
bool IsTypeAppliedToAll(CSchema* schema, CSchemaType* type, const CEntitySet* set);

// The root types of the active schemas, in name order.
mirova::utils::mirova_ustring GetClassificationSummary(CVellomarModel* model, bool withSchemaNames, bool onePerLine);
// The types every entity of the set shares.
mirova::utils::mirova_ustring GetCommonClassificationText(CVellomarModel* model, const CEntitySet* set,
                                                          bool withSchemaNames, bool onePerLine);
// Looked up once per process.
const mirova::utils::mirova_ustring& GetUndefinedTypeText();

int CountActiveSchemas(CVellomarModel* model);
bool IsSchemaActiveByDisplayName(CVellomarModel* model, const mirova::utils::mirova_ustring& name);
// A definition carries the schema's name as an applied key, in any case.
bool IsSchemaUsedInModel(const mirova::utils::mirova_ustring& name, CVellomarModel* model);

// "Classifications" in the user's product data folder, made when missing.
mirova::utils::mirova_ustring GetClassificationsFolder();
// Copies "ShippedClassifications" beside the program into that folder,
// replacing files there.
void InstallShippedClassifications();
