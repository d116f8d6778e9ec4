#include "model/file/qdx_tag_names.h"

#include "model/file/qdx_tags.h"

namespace {

constexpr QdxTagName kTagNames[] = {
#define MIROVA_QDX_TAG_ROW(tag, kind, name) {tag, static_cast<uint32_t>(QdxValueKind::k##kind), #name},
    MIROVA_QDX_TAGS(MIROVA_QDX_TAG_ROW)
#undef MIROVA_QDX_TAG_ROW
};

}  // namespace

// Searched front to back: it is only asked while an error is being reported.
const char* GetTagName(uint16_t tag) {
  for (const QdxTagName& row : kTagNames)
    if (row.tag == tag) return row.name;
  return "";
}

std::set<uint16_t> GetContainerTags() {
  std::set<uint16_t> tags;
  for (const QdxTagName& row : kTagNames)
    if (row.kind == static_cast<uint32_t>(QdxValueKind::kContainer)) tags.insert(row.tag);
  return tags;
}

std::span<const QdxTagName> GetTagNameTable() { return kTagNames; }
