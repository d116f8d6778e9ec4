// The classification applied to a component definition, kept in its
// attribute dictionaries: "AppliedSchemaTypes" maps each schema's name to
// the display name of the applied type, and a dictionary named after the
// schema holds "SchemaType" (the type's qualified name) and one nested
// dictionary per attribute of the type, ready to be filled in.
#pragma once

#include <cstdint>

#include "common/utils/ustring.h"

class CAttributeNamed;
class CEntity;
class CSchema;
class CSchemaAttribute;
class CSchemaType;
class CVellomarModel;

inline constexpr const char* kClassificationChangedNotification = "Classification Changed";
inline constexpr const char16_t kAppliedSchemaTypesName[] = u"AppliedSchemaTypes";
inline constexpr const char16_t kSchemaTypeKey[] = u"SchemaType";

// The payload of "Classification Changed".
namespace ClassificationChange {
inline constexpr int32_t kApplied = 0;
inline constexpr int32_t kRemoved = 1;
}  // namespace ClassificationChange

// Nested complex types are expanded this many levels deep; deeper ones are
// offered as a one-option choice naming their type.
inline constexpr int kMaxExpandedAttributeDepth = 4;

// Replaces the entity's classification by the schema with the type (the
// tree's root type when null; nothing is applied when there is none).
void ApplySchemaType(CEntity* entity, CSchema* schema, CSchemaType* type, bool notify);
// The schema from the active model's manager; an empty type name applies
// the root type, an unknown one nothing.
void ApplySchemaTypeByName(CEntity* entity, const mirova::utils::mirova_ustring& schemaName,
                           const mirova::utils::mirova_ustring& typeName, bool notify);
// Adds the attribute's dictionary to `parent`.
void BuildAttributeDictionary(CAttributeNamed* parent, CSchemaAttribute* attribute, int depth);
CAttributeNamed* GetAppliedSchemaTypes(const CEntity* entity);
// False, changing nothing, when the schema is not applied or, with a type,
// another type of it is.
bool RemoveSchemaType(CEntity* entity, CSchema* schema, CSchemaType* type);
bool RemoveSchemaTypeByName(CEntity* entity, const mirova::utils::mirova_ustring& schemaName,
                            const mirova::utils::mirova_ustring& typeName);
void RemoveAllClassifications(CEntity* entity);
void RemoveSchemaFromTopLevelInstances(const mirova::utils::mirova_ustring& schemaName, CVellomarModel* model);
void ApplyRootTypesOfAllSchemas(CEntity* entity);

// Drops the classification stored under `key` (a schema's name) when both
// dictionaries have it, with the notices; false otherwise.
bool RemoveAppliedSchemaKey(CEntity* entity, const mirova::utils::mirova_ustring& key);

// The text of a stored value; false (no match) for a value without one, as
// a damaged model may hold.
bool GetStoredText(const CAttributeNamed* dictionary, const mirova::utils::mirova_ustring& key,
                   mirova::utils::mirova_ustring& text);
