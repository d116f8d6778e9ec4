// Writing a model into an open file: the validity run first, then the form the
// generation asks for.
#include <gtest/gtest.h>

#include <string>

#include "common/utils/mfc/mem_file.h"
#include "model/core/validity_check.h"
#include "model/core/vellomar_model.h"
#include "model/scenes/shadow_info.h"

namespace {

using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::utils::mirova_ustring;

// Shadow settings that answer the validity check as told.
class ModelFileWriteAnsweringShadow : public CShadowInfo {
 public:
  int CheckValidity(int, ValidityContext*) override { return answer; }
  int answer = 0;
};

// Answers the fatal-result question as told.
class ModelFileWriteFakeUI : public CheckValidity::UI {
 public:
  // Only kind 2 gets the told answer; a question of another kind gets 2, whatever fatalAnswer
  // holds.
  int32_t Ask(int32_t kind, bool) override { return kind == 2 ? fatalAnswer : 2; }
  void ShowResults(const mirova_ustring&, const mirova_ustring&) override {}
  int32_t fatalAnswer = 1;
};

// Returns the bytes that WriteModelFile put into a memory file and passes its return code out
// through result. A write that puts out nothing gives an empty string.
std::string Written(CVellomarModel& model, int32_t generation, const mirova_ustring& pathText, int32_t& result) {
  CMemFile file(1024);
  result = model.WriteModelFile(generation, file, pathText);
  std::string bytes(file.GetLength(), '\0');
  // Read starts at the current position, which writing has moved on, so without the rewind the
  // written bytes would not be read back.
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

TEST(ModelFileWriteTest, AFatalValidityResultWritesNothing) {
  ModelFileWriteFakeUI ui;
  // The UI is shared beyond this test and ui lives on the stack, so the previous one is kept and
  // put back at the end.
  CheckValidity::UI* previous = CheckValidity::SetUI(&ui);
  // Both answers must give the same outcome: no bytes and result 1.
  for (const int32_t answer : {1, 2}) {
    SCOPED_TRACE(answer);
    ui.fatalAnswer = answer;
    CVellomarModel model(true);
    auto* shadow = new ModelFileWriteAnsweringShadow;
    shadow->answer = ValidityResult::kFatal;
    model.SetShadowInfo(shadow)->Erase();
    int32_t result = 0;
    EXPECT_TRUE(Written(model, 20000, u"/models/house.qdx", result).empty());
    EXPECT_EQ(result, 1);
    // Without a path nothing is checked.
    EXPECT_FALSE(Written(model, 20000, u"", result).empty());
    // result still holds 1 from the refused write, so 0 here has to come from the second one.
    EXPECT_EQ(result, 0);
  }
  CheckValidity::SetUI(previous);
}

TEST(ModelFileWriteTest, ClassicGenerationsLoadBack) {
  for (const int32_t generation : {3000, 16000, 20000}) {
    SCOPED_TRACE(generation);
    CVellomarModel model(true);
    model.SetDescription(u"kept");
    int32_t result = 1;
    const std::string bytes = Written(model, generation, u"/models/house.qdx", result);
    ASSERT_EQ(result, 0);
    CVellomarModel read(true);
    ASSERT_EQ(read.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), {}), 0);
    EXPECT_EQ(read.GetDescription(), mirova_ustring(u"kept"));
  }
}

TEST(ModelFileWriteTest, TheContainerGenerationGoesToTheContainerWriter) {
  CVellomarModel model(true);
  // Starts at a value other than the expected 0, so a write that left result alone would show.
  int32_t result = -5;
  const std::string bytes = Written(model, 21000, u"", result);
  CMemFile direct(1024);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(model.SaveVffFile(0, direct), 0);
  // Only the lengths are compared, not the contents.
  EXPECT_EQ(bytes.size(), direct.GetLength());
  // The header record follows the header, where the classic form goes on
  // with its own stream.
  EXPECT_EQ(bytes.substr(56, 3), "VFF");
  int32_t classicResult = 1;
  const std::string classic = Written(model, 20000, u"", classicResult);
  ASSERT_EQ(classicResult, 0);
  // Skips the first closing brace and the one character after it: with the brace at index 40,
  // characters 42 to 44 are compared.
  EXPECT_NE(classic.substr(classic.find('}') + 2, 3), "VFF");
}

}  // namespace
