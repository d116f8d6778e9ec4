/*
 * Records which program saved the model and when, and carries that list to and from its tagged
 * form. Repeated saves under one name refresh the last entry instead of adding more. Reading
 * builds default entries and fills in the tags it finds, so it does not go through Add.
 */
#include "model/core/save_history.h"

#include <ctime>
#include <string>

#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"

using mirova::tagged_archive::TaggedArchiveReader;
using mirova::tagged_archive::TaggedArchiveWriter;
using mirova::utils::mirova_ustring;

// ReadTagged also starts from these values, so an entry stored without a name or time keeps them.
SaveHistoryEntry::SaveHistoryEntry() : name(u"Vellomar"), time(std::time(nullptr)) {}

void SaveHistoryEntry::Touch() { time = std::time(nullptr); }

void SaveHistory::Reset() {
  entries_.clear();
  Add(kFirstEntryName);
}

// Only the last name is compared, so X, Y, X gives three entries. A lone first entry keeps its
// time even when its name comes again.
void SaveHistory::Add(const mirova_ustring& name) {
  if (entries_.empty() || entries_.back().name.Compare(name) != 0) {
    entries_.emplace_back(name, std::time(nullptr));
    // The entry that would be number 101 pushes out index 1, the oldest after the protected first.
    if (entries_.size() > kMaxEntries) entries_.erase(entries_.begin() + 1);
  } else if (entries_.size() > 1) {
    entries_.back().Touch();
  }
}

void SaveHistory::ReadTagged(TaggedArchiveReader& reader) {
  reader.BeginTag(kHistoryTag);
  uint16_t tag = 0;
  while (reader.NextChild(kHistoryTag, tag)) {
    // Unknown tags are passed over at each level, so additional tags do not stop the read.
    if (tag != kEntryListTag) continue;
    reader.BeginTag(kEntryListTag);
    while (reader.NextChild(kEntryListTag, tag)) {
      if (tag != kEntryTag) continue;
      entries_.emplace_back();
      ReadSaveHistoryEntryTagged(reader, entries_.back());
    }
    reader.EndTag(kEntryListTag);
  }
  reader.EndTag(kHistoryTag);
}

void SaveHistory::WriteTagged(TaggedArchiveWriter& writer) const {
  writer.WriteTagBegin(kHistoryTag);
  writer.WriteTagBegin(kEntryListTag);
  for (const SaveHistoryEntry& entry : entries_) WriteSaveHistoryEntryTagged(writer, entry);
  writer.WriteTagEnd(kEntryListTag);
  writer.WriteTagEnd(kHistoryTag);
}

void ReadSaveHistoryEntryTagged(TaggedArchiveReader& reader, SaveHistoryEntry& entry) {
  reader.BeginTag(SaveHistory::kEntryTag);
  uint16_t tag = 0;
  std::string name;
  while (reader.NextChild(SaveHistory::kEntryTag, tag)) {
    if (tag == SaveHistory::kNameTag) {
      reader.ReadTaggedString(SaveHistory::kNameTag, name);
      entry.name = mirova_ustring(name.data(), name.size());
    } else if (tag == SaveHistory::kTimeTag) {
      entry.time = reader.ReadTaggedInt32(SaveHistory::kTimeTag);
    }
  }
  reader.EndTag(SaveHistory::kEntryTag);
}

void WriteSaveHistoryEntryTagged(TaggedArchiveWriter& writer, const SaveHistoryEntry& entry) {
  writer.WriteTagBegin(SaveHistory::kEntryTag);
  writer.WriteTaggedString(SaveHistory::kNameTag, entry.name.ToUtf8());
  // The stored form has 32 bits; later times are cut to them.
  writer.WriteTaggedInt32(SaveHistory::kTimeTag, static_cast<int32_t>(entry.time));
  writer.WriteTagEnd(SaveHistory::kEntryTag);
}
