/*
 * Checks a save history as a list of named, timed entries: how resetting and adding change it, how
 * many entries it keeps, and how it passes through the tagged form. The tests compare names
 * through SaveHistoryNames, and get old times by sending a history through Aged, since adding
 * stamps the current time. Some reading tests write their bytes tag by tag, so that unknown,
 * absent and wrongly sized fields can be put in. Reading appends to what a history already holds.
 */
#include "model/core/save_history.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"

namespace {

using mirova::tagged_archive::TaggedArchiveException;
using mirova::tagged_archive::TaggedArchiveReader;
using mirova::tagged_archive::TaggedArchiveWriter;
using mirova::utils::mirova_ustring;

std::vector<std::string> SaveHistoryNames(const SaveHistory& history) {
  std::vector<std::string> names;
  for (const SaveHistoryEntry& entry : history.GetEntries()) names.push_back(entry.name.ToUtf8());
  return names;
}

// Ages every entry so that a refreshed time shows.
SaveHistory Aged(const SaveHistory& history) {
  // Rewrites the entries under tags 200 and 201, each with time 1000, and reads them into a new
  // history. 1000 lies far below the current clock, so a later time at or above a test's start
  // must come from a refresh.
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(200);
  writer.WriteTagBegin(201);
  for (const SaveHistoryEntry& entry : history.GetEntries())
    WriteSaveHistoryEntryTagged(writer, SaveHistoryEntry(entry.name, 1000));
  writer.WriteTagEnd(201);
  writer.WriteTagEnd(200);
  TaggedArchiveReader reader(writer.TakeOutput());
  SaveHistory aged;
  aged.ReadTagged(reader);
  return aged;
}

TEST(SaveHistoryTest, ResetLeavesTheFirstEntryAndAddRefreshesOrAppends) {
  // Taken before the first reset, so a time stamped later in the test cannot be smaller.
  const int64_t start = std::time(nullptr);
  SaveHistory history;
  history.Reset();
  ASSERT_EQ(SaveHistoryNames(history), (std::vector<std::string>{"Pre ZR 2021"}));
  EXPECT_GE(history.GetEntries()[0].time, start);

  // The only entry keeps its time even when added again.
  history = Aged(history);
  history.Add(u"Pre ZR 2021");
  EXPECT_EQ(history.GetEntries().size(), 1u);
  EXPECT_EQ(history.GetEntries()[0].time, 1000);

  // The first add appends a second entry. After ageing, the second add finds the name and updates
  // its time, while index 0 keeps 1000 because it was not the one added.
  history.Add(u"Vellomar");
  history = Aged(history);
  history.Add(u"Vellomar");
  ASSERT_EQ(SaveHistoryNames(history), (std::vector<std::string>{"Pre ZR 2021", "Vellomar"}));
  EXPECT_EQ(history.GetEntries()[0].time, 1000);
  EXPECT_GE(history.GetEntries()[1].time, start);  // refreshed, not appended
}

TEST(SaveHistoryTest, KeepsTheFirstEntryAndTheNewestNinetyNine) {
  SaveHistory history;
  history.Reset();
  // Reset supplies entry 0, so a hundred adds make 101. Adding "100" drops "1" from index 1, which
  // leaves the first entry and 2 to 100: 1 + 99 = 100.
  for (int i = 1; i <= 100; ++i) history.Add(mirova_ustring(std::to_string(i)));
  const std::vector<std::string> names = SaveHistoryNames(history);
  ASSERT_EQ(names.size(), 100u);
  EXPECT_EQ(names[0], "Pre ZR 2021");
  EXPECT_EQ(names[1], "2");  // the 101st entry pushed out index 1
  EXPECT_EQ(names[99], "100");
}

TEST(SaveHistoryTest, TaggedFormRoundTripsWithTimesCutTo32Bits) {
  SaveHistory history;
  history.Reset();
  history.Add(u"Vellomar \u00e9");
  TaggedArchiveWriter writer;
  // 2^32 + 5 does not fit in 32 bits. Its low 32 bits are 5, the time expected when this entry is
  // read back below.
  WriteSaveHistoryEntryTagged(writer, SaveHistoryEntry(u"late", (int64_t{1} << 32) + 5));
  // Taking the output empties the writer, so the history written next starts at byte 0 and the
  // offsets below hold.
  const std::vector<uint8_t> lateEntry = writer.TakeOutput();
  history.WriteTagged(writer);
  std::vector<uint8_t> bytes = writer.TakeOutput();
  // 200 { 201 { 202 {203 204} 202 {203 204} } } and nothing else.
  EXPECT_EQ(bytes[0], 200);
  // The offsets grow by 6 because an opening tag takes six bytes before its first child.
  EXPECT_EQ(bytes[6], 201);
  EXPECT_EQ(bytes[12], 202);

  SaveHistory read;
  // An entry is put in first to show that reading adds behind it and does not replace it.
  read.Add(u"already there");
  TaggedArchiveReader reader(bytes);
  read.ReadTagged(reader);
  EXPECT_EQ(reader.GetPosition(), reader.GetSize());
  EXPECT_EQ(SaveHistoryNames(read), (std::vector<std::string>{"already there", "Pre ZR 2021", "Vellomar \u00e9"}));
  EXPECT_EQ(read.GetEntries()[1].time, history.GetEntries()[0].time);

  SaveHistoryEntry entry(u"x", 0);
  TaggedArchiveReader lateReader{std::vector<uint8_t>(lateEntry)};
  ReadSaveHistoryEntryTagged(lateReader, entry);
  EXPECT_EQ(entry.name.ToUtf8(), "late");
  EXPECT_EQ(entry.time, 5);
}

TEST(SaveHistoryTest, ReaderPassesOverUnknownChildrenAndDefaultsMissingOnes) {
  const int64_t start = std::time(nullptr);
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(200);
  writer.WriteTaggedInt32(299, 1);  // unknown, passed over
  writer.WriteTagBegin(201);
  writer.WriteTagBegin(202);
  // This entry has a name and no time, so its time comes from the clock. The next has time 77 and
  // no name, and gets the default name "Vellomar".
  writer.WriteTaggedString(203, "no time");
  writer.WriteTaggedDouble(298, 1.0);
  writer.WriteTagEnd(202);
  writer.WriteEmptyTag(297);
  writer.WriteTagBegin(202);
  writer.WriteTaggedInt32(204, 77);
  writer.WriteTagEnd(202);
  writer.WriteTagEnd(201);
  writer.WriteTagEnd(200);
  TaggedArchiveReader reader(writer.TakeOutput());
  SaveHistory history;
  history.ReadTagged(reader);
  ASSERT_EQ(SaveHistoryNames(history), (std::vector<std::string>{"no time", "Vellomar"}));
  EXPECT_GE(history.GetEntries()[0].time, start);
  EXPECT_EQ(history.GetEntries()[1].time, 77);
}

TEST(SaveHistoryTest, EntriesReadBeforeAnErrorStay) {
  TaggedArchiveWriter writer;
  writer.WriteTagBegin(200);
  writer.WriteTagBegin(201);
  // Comes first, so it is already in the list when the next entry makes the reader throw.
  WriteSaveHistoryEntryTagged(writer, SaveHistoryEntry(u"good", 1));
  writer.WriteTagBegin(202);
  writer.WriteTaggedDouble(204, 1.0);  // a time of the wrong size
  writer.WriteTagEnd(202);
  writer.WriteTagEnd(201);
  writer.WriteTagEnd(200);
  TaggedArchiveReader reader(writer.TakeOutput());
  SaveHistory history;
  EXPECT_THROW(history.ReadTagged(reader), TaggedArchiveException);
  // Just entry 0 is checked, so the test leaves open whether the failed entry leaves anything
  // behind it.
  ASSERT_FALSE(history.GetEntries().empty());
  EXPECT_EQ(history.GetEntries()[0].name.ToUtf8(), "good");
}

}  // namespace
