// Loading model files of both forms with one set of result codes, converting
// classic files and saving without harming the destination.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/serialization/archive.h"
#include "common/serialization/model_file_probe.h"
#include "common/serialization/tests/archive_test_support.h"
#include "common/serialization/version_info.h"
#include "common/serialization/version_map.h"
#include "common/serialization/zip/zip_checksums.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/typed_value.h"
#include "model/components/component.h"
#include "model/core/active_model.h"
#include "model/core/attribute_container.h"
#include "model/core/attribute_named.h"
#include "model/core/layer_manager.h"
#include "model/core/undo_manager.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/file/model_file_loader.h"
#include "model/operations/anchor_point.h"
#include "model/scenes/local_time.h"
#include "model/scenes/shadow_info.h"
#include "model/styles/text.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::utils::mirova_ustring;
namespace archive_testing = mirova::serialization::testing;

mirova_ustring U(const fs::path& path) { return mirova_ustring(path.string().c_str()); }

// Returns a whole classic stream as a string, so that tests can cut it, put something before it or
// write it to disk. The default code 20000 is the newest classic generation these tests save.
std::string ClassicBytes(CVellomarModel& model, int32_t code = 20000) {
  CMemFile file(1024);
  EXPECT_EQ(model.SaveClassicFormat(code, file), 0);
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Builds the two strings that open a zip-based file. The record from ModelFileLoadRecord() and
// then the zip itself have to follow directly. Another header can be passed to see how the loader
// takes it.
std::string Prefix(const mirova_ustring& header = u"Vellomar Model") {
  return archive_testing::Store([&](CArchive& archive) { archive << header << mirova_ustring(u"{21.1.332}"); });
}

// Builds the record between the prefix and the zip. The size counts the bytes after the size
// field: two 16-bit values and the 32-bit checksum make 2 + 2 + 4 = 8.
std::string ModelFileLoadRecord(uint16_t size, uint32_t checksum) {
  std::string bytes = "VFF";
  // Each value is written low byte first, whatever the byte order of the machine: 11 becomes 0B
  // 00.
  for (uint16_t v : {size, uint16_t{1}, uint16_t{11}}) {
    bytes += static_cast<char>(v & 0xFF);
    bytes += static_cast<char>(v >> 8);
  }
  // The checksum goes lowest byte first as well: 0x12345678 is written as 78 56 34 12.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((checksum >> shift) & 0xFF);
  // A size above 8 is filled up with zeros, so 12 adds four bytes. A size of 7 still writes all
  // the fixed fields and differs only in the number it states.
  return bytes + std::string(size > 8 ? size - 8 : 0, '\0');
}

// A zip written by Python's zipfile with the named entries, and the CRC-32
// of each as its directory lists them.
struct PythonZip {
  std::string bytes;
  std::vector<uint32_t> crcs;
};
// Returns nothing if the script gives no output to work with, so callers have to check the result
// before using it. The script prints the zip as hex on one line and the checksums on the next,
// which keeps binary data out of the text output.
std::optional<PythonZip> MakeZip(const std::vector<std::string>& names) {
  std::string script =
      "import io, sys, zipfile\n"
      "buffer = io.BytesIO()\n"
      "with zipfile.ZipFile(buffer, 'w', zipfile.ZIP_DEFLATED) as z:\n";
  // The name is pasted into a quoted Python literal without escaping, so it must not contain
  // quotes or backslashes. The body is the phrase three times over, and is no model stream, even
  // for model.dat.
  for (const std::string& name : names) script += "    z.writestr('" + name + "', b'body of " + name + "' * 3)\n";
  script +=
      "print(buffer.getvalue().hex())\n"
      "print(' '.join(str(i.CRC) for i in zipfile.ZipFile(buffer).infolist()))\n";
  const std::optional<std::string> out = mirova::testing::RunPython(script);
  if (!out) return std::nullopt;
  std::istringstream lines(*out);
  std::string hex;
  std::getline(lines, hex);
  PythonZip zip;
  // Two hex digits make one byte: "50" becomes 0x50, the letter P. The bound i + 1 keeps a stray
  // last digit from being read as a pair.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) zip.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  // The loop ends when no further number can be read. The checksums stay in directory order, which
  // is the order of the names passed in.
  for (uint32_t crc = 0; lines >> crc;) zip.crcs.push_back(crc);
  return zip;
}

// Shadow settings that answer the validity check as told.
class AnsweringShadow : public CShadowInfo {
 public:
  // Ignores both arguments and gives the preset answer. The tests set 3, which the check treats as
  // fatal; the default 0 reports nothing.
  int CheckValidity(int, ValidityContext*) override { return answer; }
  int answer = 0;
};

// Shadow settings that make a save throw.
class ThrowingShadow : public CShadowInfo {
 public:
  void Serialize(mirova::mfc::CArchive& archive) override {
    // Throws while storing only, so a model holding these settings can still be built and loaded,
    // and the failure comes in the middle of a save.
    if (archive.IsStoring()) throw std::runtime_error("injected");
    CShadowInfo::Serialize(archive);
  }
};

// Answers the fatal-result question as told.
class FakeUI : public CheckValidity::UI {
 public:
  // Kind 2 is the question about a fatal result: the tests answer it with 1 to accept and 2 to
  // refuse. Any other question gets 2.
  int32_t Ask(int32_t kind, bool) override { return kind == 2 ? fatalAnswer : 2; }
  void ShowResults(const mirova_ustring&, const mirova_ustring&) override {}
  int32_t fatalAnswer = 1;
};

// Loads from a string and hands back the loader's result code. With the default options no
// validity check is run.
int32_t LoadBytes(CVellomarModel& model, const std::string& bytes, const ModelLoadOptions& options = {}) {
  return model.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), options);
}

bool HasOnlyFirstHistoryEntry(CVellomarModel& model) {
  const auto& entries = model.GetSaveHistory().GetEntries();
  // The size is tested first, so entries[0] is not touched when the history is empty.
  return entries.size() == 1 && entries[0].name == mirova_ustring(SaveHistory::kFirstEntryName);
}

// Each case is meant to fail for a single reason, and the result code has to name that reason. The
// model's own loadStatus is coarser: damaged files, unreadable zips and wrong checksums all end as
// kLoadNotAModel, and only a newer file has a status of its own.
TEST(ModelFileLoadTest, ResultCodesOfGeneratedAndCraftedFiles) {
  CVellomarModel source(true);
  source.SetDescription(u"round trip");
  source.filePath = u"/stored.qdx";
  const std::string classic = ClassicBytes(source);
  CVersionMap future;
  future.AddEntry("CVellomarModel", 29);
  future.AddEntry("CFutureThing", 1);
  const std::string newerMap = archive_testing::Store([&](CArchive& archive) {
    archive << mirova_ustring(u"Vellomar Model") << mirova_ustring(u"{21.0.0}");
    archive << mirova::utils::Guid() << mirova_ustring(u"/crafted.qdx") << int32_t{0};
    // The stream ends right after the map, so the refusal has to come from the map alone and
    // before any model data is asked for.
    archive.WriteObject(&future);
  });
  const std::optional<PythonZip> withBody = MakeZip({"meta/meta.dat", "model.dat"});
  const std::optional<PythonZip> withoutBody = MakeZip({"meta/meta.dat"});
  // Both zips are dereferenced below, so the test stops here if Python could not make them.
  ASSERT_TRUE(withBody && withoutBody);
  // The record stores one checksum for the whole container, folded from the CRC-32 values of the
  // entries. Using the right value in the other cases makes sure they do not fail on the checksum
  // instead.
  const uint32_t folded = mirova::zip::CombineEntryChecksums(withBody->crcs);

  struct Case {
    const char* name;
    std::string bytes;
    int32_t result;
    int32_t loadStatus;
  };
  // The record of size 7 comes with a good zip and checksum, so only the size can be at fault. The
  // last case is the reverse: its older header and 12-byte record are accepted, and the load fails
  // only once it reads a body that is no model.
  const Case cases[] = {
      {"classic", classic, ModelLoadResult::kLoaded, CVellomarModel::kLoadRead},
      {"another header", Prefix(u"Vellomar Modell") + classic, ModelLoadResult::kNotAModel,
       CVellomarModel::kLoadNotAModel},
      {"empty", "", ModelLoadResult::kNotAModel, CVellomarModel::kLoadNotAModel},
      {"newer version map", newerMap, ModelLoadResult::kNewerProgram, CVellomarModel::kLoadNewerProgram},
      {"truncated classic", classic.substr(0, classic.size() / 2), ModelLoadResult::kReadFailed,
       CVellomarModel::kLoadNotAModel},
      {"record size 7", Prefix() + ModelFileLoadRecord(7, folded) + withBody->bytes, ModelLoadResult::kReadFailed,
       CVellomarModel::kLoadNotAModel},
      {"unreadable zip", Prefix() + ModelFileLoadRecord(8, 0) + std::string(300, 'z'), ModelLoadResult::kCannotOpen,
       CVellomarModel::kLoadNotAModel},
      {"zip without body", Prefix() + ModelFileLoadRecord(8, mirova::zip::CombineEntryChecksums(withoutBody->crcs)) + withoutBody->bytes,
       ModelLoadResult::kCannotOpen, CVellomarModel::kLoadNotAModel},
      {"checksum mismatch", Prefix() + ModelFileLoadRecord(8, folded + 1) + withBody->bytes, ModelLoadResult::kChecksumMismatch,
       CVellomarModel::kLoadNotAModel},
      {"old header, longer record, foreign body", Prefix(u"taborin page") + ModelFileLoadRecord(12, folded) + withBody->bytes,
       ModelLoadResult::kReadFailed, CVellomarModel::kLoadNotAModel},
  };
  for (const Case& c : cases) {
    // A new model for each case keeps the state left by one failure from hiding the next.
    CVellomarModel model(true);
    model.filePath = u"/before.qdx";
    EXPECT_EQ(LoadBytes(model, c.bytes), c.result) << c.name;
    EXPECT_EQ(model.loadStatus, c.loadStatus) << c.name;
    EXPECT_EQ(GetCurrentVersionMap(), nullptr) << c.name;
    // The flag must be down again after every load, failed ones included; otherwise the model
    // would keep its notices suppressed.
    EXPECT_FALSE(model.entityNoticesSuppressed) << c.name;
  }

  // From memory the path is the one stored; from a file it becomes the file's.
  CVellomarModel fromMemory(true);
  ASSERT_EQ(LoadBytes(fromMemory, classic), 0);
  EXPECT_EQ(fromMemory.filePath, mirova_ustring(u"/stored.qdx"));
  EXPECT_EQ(fromMemory.GetDescription(), mirova_ustring(u"round trip"));
  mirova::testing::TempDir dir;
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "house.qdx", classic));
  CVellomarModel fromPath(true);
  // The same bytes give the same contents through either entry point, and only the path differs:
  // the stored "/stored.qdx" gives way to the place the file was opened from.
  EXPECT_EQ(fromPath.LoadFromPath(U(dir / "house.qdx"), {}), 0);
  EXPECT_EQ(fromPath.filePath, U(dir / "house.qdx"));
  EXPECT_EQ(fromPath.GetDescription(), mirova_ustring(u"round trip"));
  EXPECT_EQ(fromPath.LoadFromPath(U(dir / "absent.qdx"), {}), ModelLoadResult::kCannotOpen);
}

// Neither the entry saved with the source nor the two already in the receiving model may remain
// after a classic read.
TEST(ModelFileLoadTest, AClassicReadLeavesTheFirstHistoryEntryOnly) {
  CVellomarModel source(true);
  source.AddSaveHistoryEntry(u"Vellomar");
  const std::string classic = ClassicBytes(source);
  CVellomarModel model(true);
  model.AddSaveHistoryEntry(u"Someone");
  model.AddSaveHistoryEntry(u"Vellomar");
  ASSERT_EQ(LoadBytes(model, classic), 0);
  EXPECT_TRUE(HasOnlyFirstHistoryEntry(model));

  // Refused as newer: the history is reset all the same.
  const std::string newer = archive_testing::Store([&](CArchive& archive) {
    // Only four bytes follow the version, so the stream has to be refused on the version string
    // alone.
    archive << mirova_ustring(u"Vellomar Model") << mirova_ustring(u"{99.0.0}") << int32_t{0};
  });
  // Adds an entry again, because the history was already reset above and a second reset would
  // otherwise not show.
  model.AddSaveHistoryEntry(u"Someone");
  ASSERT_EQ(LoadBytes(model, newer), ModelLoadResult::kNewerProgram);
  EXPECT_EQ(model.loadStatus, CVellomarModel::kLoadNewerProgram);
  EXPECT_TRUE(HasOnlyFirstHistoryEntry(model));
}

// Loads the same valid stream into a model whose shadow settings report a fatal result, once
// accepting it and once refusing it. What is tested is therefore the handling of the answer and
// not the reading.
TEST(ModelFileLoadTest, AFatalValidityResultIsAcceptedOrRefusedThroughTheUI) {
  FakeUI ui;
  // The fake lives on this test's stack, so the previous UI has to be put back before the test
  // ends. The checks in between use EXPECT, because a failing ASSERT would return early and leave
  // a pointer to a dead object.
  CheckValidity::UI* previous = CheckValidity::SetUI(&ui);
  CVellomarModel source(true);
  source.SetDescription(u"checked");
  const std::string classic = ClassicBytes(source);
  for (const int32_t answer : {1, 2}) {
    CVellomarModel model(true);
    auto* shadow = new AnsweringShadow;
    shadow->answer = 3;
    // The settings that were replaced come back from the call and are erased here. The new ones
    // stay in the model through both loads, since the second load still gets their answer 3.
    model.SetShadowInfo(shadow)->Erase();
    ui.fatalAnswer = answer;
    // Without asking for the check nothing is checked.
    EXPECT_EQ(LoadBytes(model, classic), 0);
    const int32_t result = LoadBytes(model, classic, {.runValidityCheck = true});
    if (answer == 1) {
      // Acceptance has a result code of its own and not 0, so callers that treat every nonzero
      // code as failure would drop a model that was loaded.
      EXPECT_EQ(result, ModelLoadResult::kValidityAccepted);
      EXPECT_EQ(model.GetDescription(), mirova_ustring(u"checked"));
    } else {
      // Refused: emptied as after a failed read.
      EXPECT_EQ(result, ModelLoadResult::kReadFailed);
      EXPECT_EQ(model.loadStatus, CVellomarModel::kLoadNotAModel);
      EXPECT_TRUE(model.GetDescription().empty());
      EXPECT_TRUE(model.filePath.empty());
    }
  }
  CheckValidity::SetUI(previous);
}

// The order of a directory iterator is unspecified, so the result is fit for direct comparison
// only where at most one name is expected, as in the tests below.
std::vector<std::string> FolderContents(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Saves once for a good baseline, then makes saves fail in two ways against an existing and a new
// destination, and at the end checks that a good save still replaces the file.
TEST(ModelFileLoadTest, SavingWritesTheClassicFormAndNeverHarmsTheDestination) {
  mirova::testing::TempDir dir;
  const fs::path target = dir / "sub" / "house.qdx";
  CVellomarModel model(true);
  model.SetDescription(u"saved");
  // 20000 writes the classic form; the missing folder is made.
  ASSERT_EQ(model.SaveToPath(20000, U(target), false), 0);
  CFile file;
  EXPECT_EQ(OpenAndProbeModelFile(U(target), file), kModelFileClassic);
  // Closes the probed file before it is read again and overwritten further down.
  file.Abort();
  CVellomarModel reread(true);
  EXPECT_EQ(reread.LoadFromPath(U(target), {}), 0);
  EXPECT_EQ(reread.GetDescription(), mirova_ustring(u"saved"));
  // These bytes are the reference that every failed save below is compared with.
  const std::optional<std::string> saved = mirova::testing::ReadFile(target);
  ASSERT_TRUE(saved);

  // Failures: the existing destination keeps its bytes, a new one is not
  // left behind, and no temporary file stays.
  FakeUI ui;
  ui.fatalAnswer = 1;
  // Restored after the loop, which uses EXPECT throughout so that the restoring line is reached
  // even when a case fails.
  CheckValidity::UI* previous = CheckValidity::SetUI(&ui);
  struct Case {
    const char* name;
    int32_t code;
    bool throwing;
    bool fatal;
  };
  const Case cases[] = {
      {"throwing saver", 20000, true, false},
      {"fatal validity result accepted", 20000, false, true},
  };
  for (const Case& c : cases) {
    CVellomarModel failing(true);
    if (c.throwing) failing.SetShadowInfo(new ThrowingShadow)->Erase();
    if (c.fatal) {
      auto* shadow = new AnsweringShadow;
      shadow->answer = 3;
      failing.SetShadowInfo(shadow)->Erase();
    }
    // The last argument asks for the validity check, so only the fatal case runs it. Accepting a
    // fatal result lets a load go through, but a save still returns 1.
    EXPECT_EQ(failing.SaveToPath(c.code, U(target), c.fatal), 1) << c.name;
    EXPECT_EQ(mirova::testing::ReadFile(target), saved) << c.name;
    // A forgotten temporary file would show up here as a second name beside house.qdx.
    EXPECT_EQ(FolderContents(target.parent_path()), std::vector<std::string>{"house.qdx"}) << c.name;
    const fs::path fresh = dir / "fresh.qdx";
    EXPECT_EQ(failing.SaveToPath(c.code, U(fresh), c.fatal), 1) << c.name;
    EXPECT_FALSE(fs::exists(fresh)) << c.name;
    // The new destination lies one level higher, where "sub" is the only entry, so both a partial
    // fresh.qdx and a leftover temporary file would be noticed.
    EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"sub"}) << c.name;
  }
  CheckValidity::SetUI(previous);

  // A save over an existing file replaces it.
  model.SetDescription(u"again");
  // SaveAs() takes the path before the code and returns true on success, whereas SaveToPath()
  // takes the code first and returns 0.
  ASSERT_TRUE(model.SaveAs(U(target), 20000));
  EXPECT_EQ(reread.LoadFromPath(U(target), {}), 0);
  EXPECT_EQ(reread.GetDescription(), mirova_ustring(u"again"));
  EXPECT_EQ(FolderContents(target.parent_path()), std::vector<std::string>{"house.qdx"});
}

// An older file may hold typed values of a kind this program does not know
// (found by fuzzing the round trip): such a model opened, but its save in the
// current form failed with "Unknown CTypedValue type". They read as empty
// values, the load says so, and the model saves in both forms and reads back
// equal.
TEST(ModelFileLoadTest, UnknownTypedValueKindsReadAsEmptyValuesThatSave) {
  using mirova::utils::CTypedValue;
  std::string classic;
  {
    CVellomarModel model(true);
    model.SetDescription(u"kinds");  // makes the model's attribute container
    auto* dictionary = new CAttributeNamed(u"kinds");
    dictionary->SetValue(u"one", CTypedValue::WithoutPayload(1));
    // Together with kind 1 above and kind 200 inside the array below, this makes three unknown
    // values, the number the load finding has to report. The nested one shows that array elements
    // are counted too.
    dictionary->SetValue(u"later", CTypedValue::WithoutPayload(21));
    dictionary->SetValue(u"nested", CTypedValue(std::vector<CTypedValue>{CTypedValue(int32_t{7}),
                                                                        CTypedValue::WithoutPayload(200)}));
    dictionary->SetValue(u"known", CTypedValue(2.5));
    model.GetAttributeContainer()->Add(dictionary);
    classic = ClassicBytes(model);
  }
  // Turns the dictionary into lines such as "nested=11,4,0": the key, the kind of its value and,
  // for an array, the kind of each element. Payloads are not compared.
  const auto values = [](const CVellomarModel& model) {
    std::vector<std::string> out;
    auto* dictionary = dynamic_cast<CAttributeNamed*>(
        model.GetAttributeContainer()->FindAttribute(CAttributeNamed(u"").GetType(), u"kinds"));
    if (dictionary == nullptr) return out;
    for (const auto& [key, value] : dictionary->GetValues()) {
      std::string line = key.ToUtf8() + "=" + std::to_string(value.GetKind());
      if (value.GetKind() == CTypedValue::kArray) {
        CTypedValue::ArrayBlock* block = value.GetArray();
        for (const CTypedValue& element : block->GetData()) line += "," + std::to_string(element.GetKind());
        // GetArray() hands out a block that has to be released by whoever asked for it, so this
        // must come after the last use of its elements.
        block->Release();
      }
      out.push_back(line);
    }
    return out;
  };
  // The lines come in key order and not in the order of insertion. Kind 0 is the empty value that
  // replaced an unknown one, while the array (11), the integer (4) and the double (6) keep their
  // kinds.
  const std::vector<std::string> expected = {"known=6", "later=0", "nested=11,4,0", "one=0"};
  CVellomarModel loaded(true);
  ASSERT_EQ(loaded.LoadFromMemory(reinterpret_cast<const uint8_t*>(classic.data()), classic.size(), {}), 0);
  EXPECT_EQ(values(loaded), expected);
  EXPECT_EQ(loaded.loadFindings, std::vector<mirova_ustring>{
                                     u"3 attribute values of a kind this program does not know were read as empty values."});
  for (const int32_t code : {21000, 20000}) {
    SCOPED_TRACE(code);
    CMemFile file(1024);
    // Codes from 21000 on are written by SaveVffFile(), lower ones by SaveClassicFormat(). The
    // reloaded model is used for both, because its values are already the empty ones.
    ASSERT_EQ(code >= 21000 ? loaded.SaveVffFile(code, file) : loaded.SaveClassicFormat(code, file), 0);
    std::string bytes(file.GetLength(), '\0');
    file.Seek(0, CFile::begin);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    CVellomarModel again(true);
    ASSERT_EQ(again.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}), 0);
    EXPECT_EQ(values(again), expected);
    // The unknown kinds were replaced on the first load and are saved as ordinary empty values, so
    // a second load has nothing left to report.
    EXPECT_TRUE(again.loadFindings.empty());
  }
}

// A failed read empties the model. Its elements were erased while the model
// was not the active one, so a leader text let go of nothing it named, and
// a model-level entity it named (here an attribute dictionary, as a damaged
// classic file made it; found by fuzzing the round trip) then told the freed
// text of its own erasure: a use after free, on opening a damaged file.
TEST(ModelFileLoadTest, AFailedReadEmptiesTheModelWithoutTellingErasedElements) {
  std::string classic;
  {
    CVellomarModel model(true);
    model.SetDescription(u"named");  // makes the model's attribute container
    auto* dictionary = new CAttributeNamed(u"named");
    model.GetAttributeContainer()->Add(dictionary);
    // The leader text names the dictionary through its anchor point. This link between an element
    // and a model-level entity is what the emptying has to cope with.
    model.GetRootComponent()->Add(new CText(u"Leader", CText::kModelLeader, AnchorPoint(dictionary, dictionary),
                                            mirova::geometry::CVector3d(1, 1, 0), true));
    classic = ClassicBytes(model);
  }
  // Makes sure that the stream is long enough to be shortened by 8 bytes; the unsigned subtraction
  // would wrap around on a smaller one.
  ASSERT_GT(classic.size(), 16u);
  {
    // Loading the uncut stream first shows that the later failure comes from the cut and not from
    // the way the model was built.
    CVellomarModel whole(true);
    ASSERT_EQ(whole.LoadFromMemory(reinterpret_cast<const uint8_t*>(classic.data()), classic.size(), {}), 0);
  }
  // Cut short, the read fails after the text.
  classic.resize(classic.size() - 8);
  CVellomarModel cut(true);
  EXPECT_EQ(cut.LoadFromMemory(reinterpret_cast<const uint8_t*>(classic.data()), classic.size(), {}),
            ModelLoadResult::kReadFailed);
  // The root component itself survives the emptying, so it can still be asked for its list, which
  // must be empty.
  EXPECT_EQ(cut.GetRootComponent()->GetEntityList().Count(), 0u);
}

// The user's mark is kept, even by the superuser, and the reason is there
// for whoever reports the failure.
TEST(ModelFileLoadTest, AReadOnlyDestinationIsRefusedWithItsReason) {
  mirova::testing::TempDir dir;
  const fs::path target = dir / "house.qdx";
  ASSERT_TRUE(mirova::testing::WriteFile(target, "old contents"));
  // Takes write permission from the file alone. The folder stays writable, so the destination
  // could still be replaced by a rename if the saver did not look at the mark.
  fs::permissions(target, fs::perms(0444));
  CVellomarModel model(true);
  EXPECT_EQ(model.SaveToPath(21000, U(target), false), 1);
  EXPECT_EQ(model.lastSaveFailure.ToUtf8(),
            "Vellomar could not save " + target.string() + ".\n\nIt is marked read-only; it was left as it is.");
  EXPECT_EQ(mirova::testing::ReadFile(target), std::optional<std::string>("old contents"));
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"house.qdx"});
  fs::permissions(target, fs::perms(0644));
  EXPECT_EQ(model.SaveToPath(21000, U(target), false), 0);
  // The reason belongs to the last attempt: a successful save clears it, so an old message cannot
  // be shown for it.
  EXPECT_TRUE(model.lastSaveFailure.empty());
  EXPECT_EQ(FolderContents(dir.path()), std::vector<std::string>{"house.qdx"});
}

TEST(ModelFileLoadTest, AFolderWithoutRoomForATemporaryFileKeepsTheDestination) {
  // Permission bits do not hold back the superuser, so the save would succeed and the test would
  // say nothing.
  if (geteuid() == 0) GTEST_SKIP() << "the superuser writes into read-only folders";
  mirova::testing::TempDir dir;
  const fs::path target = dir / "house.qdx";
  ASSERT_TRUE(mirova::testing::WriteFile(target, "old contents"));
  // Without write permission on the folder no new file can be made in it, though house.qdx itself
  // could still be written. The save must fail here and not fall back on overwriting the
  // destination directly.
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  CVellomarModel model(true);
  EXPECT_EQ(model.SaveToPath(20000, U(target), false), 1);
  // Given back before the checks, and so that the temporary folder can be removed with its
  // contents at the end.
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(mirova::testing::ReadFile(target), std::optional<std::string>("old contents"));
}

// Follows one model through a first save, a failed save without changes and a failed save after a
// change, and compares its GUID at each step.
TEST(ModelFileLoadTest, TheGuidIsRenewedWhenNullOrModified) {
  mirova::testing::TempDir dir;
  const mirova_ustring path = U(dir / "house.qdx");
  CVellomarModel model(true);
  ASSERT_TRUE(model.GetGuid().IsNull());
  ASSERT_EQ(model.SaveToPath(20000, path, false), 0);
  const mirova::utils::Guid first = model.GetGuid();
  EXPECT_FALSE(first.IsNull());
  // Unchanged since the last save: kept, also across saves that fail (a
  // file stands where the folder would be).
  const mirova_ustring blocked = U(dir / "house.qdx" / "inner.qdx");
  EXPECT_EQ(model.SaveToPath(21000, blocked, false), 1);
  EXPECT_EQ(model.GetGuid(), first);

  {
    // The edit runs with this model as the active one and inside an operation of its undo manager.
    // Once committed it counts as a modification since the last save, which the ASSERT below
    // confirms.
    ActiveModelScope active(&model);
    model.GetUndoManager()->StartOperation(1, u"New tag");
    model.GetRootComponent()->GetLayerManager()->CreateNamedLayer(u"Walls");
    model.GetUndoManager()->CommitOperation();
  }
  ASSERT_TRUE(model.IsModifiedSinceSave());
  EXPECT_EQ(model.SaveToPath(21000, blocked, false), 1);
  // The GUID changes although the save failed, so the renewal takes place before the file is
  // written and is not taken back.
  EXPECT_NE(model.GetGuid(), first);
}

TEST(ModelFileLoadTest, ConvertingReadsOnlyWholeClassicFiles) {
  mirova::testing::TempDir dir;
  CVellomarModel source(true);
  source.SetDescription(u"old file");
  // Saved as generation 8 (code 8000), so that the converted file can be told from one made in a
  // current generation.
  const std::string classic = ClassicBytes(source, 8000);
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "whole.qdx", classic));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "cut.qdx", classic.substr(0, classic.size() / 2)));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "other.qdx", "not a model at all"));

  // All the refused sources share one output path and come before the good one, so out.qdx must
  // still be absent after each of them.
  for (const char* name : {"cut.qdx", "other.qdx", "absent.qdx"}) {
    CVellomarModel model(true);
    EXPECT_FALSE(model.ConvertFile(U(dir / name), U(dir / "out.qdx"))) << name;
    EXPECT_FALSE(fs::exists(dir / "out.qdx")) << name;
  }
  CVellomarModel model(true);
  ASSERT_TRUE(model.ConvertFile(U(dir / "whole.qdx"), U(dir / "out.qdx")));
  CVellomarModel converted(true);
  EXPECT_EQ(converted.LoadFromPath(U(dir / "out.qdx"), {}), 0);
  EXPECT_EQ(converted.GetDescription(), mirova_ustring(u"old file"));
  // The converted model still reports major version 8, that of the source file, and not that of
  // the form it was converted to.
  EXPECT_EQ(converted.GetVersionInfo().GetMajor(), 8);
}

// Opens a good, a cut and an absent file, then loads the good one as a template. A template keeps
// its settings but must lose what identifies the original: GUID, description, name, path and
// contributors.
TEST(ModelFileLoadTest, OpeningFilesAndTemplates) {
  mirova::testing::TempDir dir;
  CVellomarModel source(true);
  source.SetDescription(u"Template description");
  source.SetName(u"Template");
  source.filePath = u"/templates/simple.qdx";
  source.AddModelContributor(u"user-1", u"Ann");
  mirova::utils::Guid guid;
  guid.Create();
  source.SetGuid(guid);
  // A fixed date in a past year, so that the move to the current year can be seen while month, day
  // and hour stay the same.
  source.GetShadowInfo()->SetShadowTime(CLocalTime(2009, 11, 8, 13, 30, 0));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "simple.qdx", ClassicBytes(source)));
  ASSERT_TRUE(mirova::testing::WriteFile(dir / "broken.qdx", ClassicBytes(source).substr(0, 200)));

  const std::pair<const char*, bool> opens[] = {{"simple.qdx", true}, {"broken.qdx", false}, {"absent.qdx", false}};
  for (const auto& [name, opened] : opens) {
    CVellomarModel model(true);
    EXPECT_EQ(model.OpenFile(U(dir / name)), opened) << name;
  }

  CVellomarModel model(true);
  ASSERT_TRUE(model.LoadTemplate(U(dir / "simple.qdx")));
  EXPECT_TRUE(model.GetGuid().IsNull());
  EXPECT_TRUE(model.GetDescription().empty());
  EXPECT_TRUE(model.GetName().empty());
  EXPECT_TRUE(model.filePath.empty());
  // With no contributors left, the array reads as the kind of a default-constructed value, not as
  // an array without elements.
  EXPECT_EQ(model.GetContributorsArray().GetKind(), mirova::utils::CTypedValue().GetKind());
  const CLocalTime moved = model.GetShadowInfo()->GetShadowTime();
  EXPECT_EQ(moved.GetYear(), CLocalTime::Now().GetYear());
  EXPECT_EQ(moved.GetMonth(), 11);
  EXPECT_EQ(moved.GetDay(), 8);
  EXPECT_EQ(moved.GetHour(), 13);
  // The changes made while turning the file into a template must not be open to undo, or a user
  // could bring the removed details back.
  EXPECT_FALSE(model.GetUndoManager()->CanUndo());

  // A file that cannot be read leaves an empty model with every part.
  CVellomarModel failed(true);
  // Gives the model some content first, so that the empty description afterwards proves that the
  // failed load cleared it.
  failed.SetDescription(u"before");
  EXPECT_FALSE(failed.LoadTemplate(U(dir / "broken.qdx")));
  EXPECT_TRUE(failed.GetDescription().empty());
  // Callers may go on using the model after a failed load, so its root component, style manager
  // and page list have to exist even though nothing was read.
  EXPECT_NE(failed.GetRootComponent(), nullptr);
  EXPECT_NE(failed.GetStyleManager(), nullptr);
  EXPECT_NE(failed.GetPageList(), nullptr);
}

}  // namespace
