// The tag-name table of the model body, which names the open tags in error reports.
#pragma once

#include <cstdint>
#include <set>
#include <span>

struct QdxTagName {
  uint16_t tag;
  uint32_t kind;  // a QdxValueKind
  const char* name;
};

// The name of the first row with the tag; empty for a tag the table lacks.
const char* GetTagName(uint16_t tag);
// The tags whose value kind is a container.
std::set<uint16_t> GetContainerTags();
// Every row, by tag.
std::span<const QdxTagName> GetTagNameTable();
