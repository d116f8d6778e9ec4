// The short list of program generations that saved a model, oldest first.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/utils/ustring.h"

namespace mirova::tagged_archive {
class TaggedArchiveReader;
class TaggedArchiveWriter;
}  // namespace mirova::tagged_archive

struct SaveHistoryEntry {
  // The running program, now.
  SaveHistoryEntry();
  SaveHistoryEntry(mirova::utils::mirova_ustring entryName, int64_t entryTime)
      : name(std::move(entryName)), time(entryTime) {}

  void Touch();

  mirova::utils::mirova_ustring name;
  // Seconds since 1970-01-01 UTC.
  int64_t time = 0;
};

// Tagged form: 200 holds 201, the list of entries, each a 202 holding the
// name (203, UTF-8) and the time (204, 32-bit seconds).
class SaveHistory {
 public:
  static constexpr size_t kMaxEntries = 100;
  // Stands for every save made before models kept a history.
  static constexpr const char* kFirstEntryName = "Pre ZR 2021";

  static constexpr uint16_t kHistoryTag = 200;
  static constexpr uint16_t kEntryListTag = 201;
  static constexpr uint16_t kEntryTag = 202;
  static constexpr uint16_t kNameTag = 203;
  static constexpr uint16_t kTimeTag = 204;

  const std::vector<SaveHistoryEntry>& GetEntries() const { return entries_; }

  // Leaves the one entry that stands for the saves before the history.
  void Reset();
  // A save by the named program: a new entry, or a fresh time for the last
  // entry when it has that name. The first entry is never dropped.
  void Add(const mirova::utils::mirova_ustring& name);

  // Appends the entries read (without the cap); entries read before an
  // error stay.
  void ReadTagged(mirova::tagged_archive::TaggedArchiveReader& reader);
  void WriteTagged(mirova::tagged_archive::TaggedArchiveWriter& writer) const;

 private:
  std::vector<SaveHistoryEntry> entries_;
};

void ReadSaveHistoryEntryTagged(mirova::tagged_archive::TaggedArchiveReader& reader, SaveHistoryEntry& entry);
void WriteSaveHistoryEntryTagged(mirova::tagged_archive::TaggedArchiveWriter& writer, const SaveHistoryEntry& entry);
