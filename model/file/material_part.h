// The document half of a material's record: "materials/<folder>/material.xml".
#pragma once

#include "common/utils/ustring.h"

class CMaterial;
class QdxTaggedArchiveReader;
class QdxTaggedArchiveWriter;

// The material's name as one folder component: separators become "_".
mirova::utils::mirova_ustring MaterialFolderName(const mirova::utils::mirova_ustring& name);

// Both fail the archive ("Error reading material", "Error writing material")
// when the part is missing, unreadable or not a material document.
void ReadMaterialXmlPart(CMaterial& material, QdxTaggedArchiveReader& reader,
                         const mirova::utils::mirova_ustring& folder);
void WriteMaterialXmlPart(CMaterial& material, QdxTaggedArchiveWriter& writer,
                          const mirova::utils::mirova_ustring& folder);
