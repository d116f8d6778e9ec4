// What the checks' tests share: a result callback that keeps every result,
// the expected sequences, a command's output, and preferences files made by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/gl_information/system_result.h"
#include "common/prefs/preferences.h"
#include "testsupport/TestSupport.h"

namespace mirova::systemcheck::testing {

// Keeps the results handed to its callbacks, in order.
struct ResultLog {
  std::vector<SystemResult> results;

  ResultCallback Callback() {
    return [this](const SystemResult& result) { results.push_back(result); };
  }
};

struct ExpectedResult {
  int32_t type;
  int32_t status;
  const char* message;
};

inline const char* const kFailureDetails = "Tests that exercise your %s graphics card's capabilities have failed.";
inline const char* const kVersionDetails =
    "Your %s graphics card's OpenGL version is %d.%d. Vellomar requires a graphics card that supports OpenGL 3.1 or "
    "better.";

// The details each result carries: empty for passes, the version text for
// the version's failures, the failure text for every other failure.
inline std::string ExpectedDetails(const ExpectedResult& expected) {
  if (expected.type == SystemResult::kPassed) {
    return std::string(expected.message) == "OpenGL version requirement succeeded."
               ? "Graphics card OpenGL requirement has been met!"
               : "";
  }
  if (expected.status == SystemResult::kStatusVersionTooLow ||
      expected.status == SystemResult::kStatusVersionUnreadable) {
    return kVersionDetails;
  }
  return kFailureDetails;
}

// The type, status and message of each result, in order; the details are
// the caller's to check.
inline void ExpectOutcomes(const std::vector<SystemResult>& results, const std::vector<ExpectedResult>& expected) {
  ASSERT_EQ(results.size(), expected.size());
  for (size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].message.ToUtf8(), expected[i].message);
    EXPECT_EQ(results[i].type, expected[i].type);
    EXPECT_EQ(results[i].status, expected[i].status);
  }
}

inline void ExpectResults(const std::vector<SystemResult>& results, const std::vector<ExpectedResult>& expected) {
  ExpectOutcomes(results, expected);
  for (size_t i = 0; i < results.size() && i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(results[i].details.ToUtf8(), ExpectedDetails(expected[i]));
  }
}

// What a command prints on its standard output (glxinfo, for one); nothing
// when it cannot run or ends in failure.
inline std::optional<std::string> CommandOutput(const char* command) {
  FILE* pipe = popen(command, "r");
  if (pipe == nullptr) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (size_t read; (read = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, read);
  if (pclose(pipe) != 0) return std::nullopt;
  return text;
}

// The results that stand in for the tests when the set-up failed.
inline std::vector<ExpectedResult> SetupFailureResults(bool accelerated) {
  std::vector<ExpectedResult> expected = {{3, 5, "Compiling UberShader failed."},
                                          {3, 5, "Compiling OIT Simple Depth shader failed."},
                                          {3, 5, "Compiling OIT Simple Peel shader failed."},
                                          {3, 5, "Compiling Face shader failed."},
                                          {3, 5, "Compiling Line shader failed."},
                                          {3, 6, "Creating an FBO failed."}};
  if (!accelerated) expected.push_back({3, 17, "No hardware acceleration."});
  return expected;
}

// The preferences read from a shared file of the given JSON text while the
// object lives; afterwards none, in memory.
class ScopedPreferences {
 public:
  explicit ScopedPreferences(const std::string& json) {
    prefs::Destroy();
    mirova::testing::WriteFile(dir_ / "Shared.json", json);
    prefs::SetPaths(utils::mirova_ustring((dir_ / "Private.json").string()),
                    utils::mirova_ustring((dir_ / "Shared.json").string()), u"");
  }
  ~ScopedPreferences() {
    prefs::SetSavePrefsFlag(false, false);
    prefs::Destroy();
    prefs::SetSavePrefsFlag(true, true);
    prefs::SetPaths(u"", u"", u"");
  }
  ScopedPreferences(const ScopedPreferences&) = delete;
  ScopedPreferences& operator=(const ScopedPreferences&) = delete;

 private:
  mirova::testing::TempDir dir_;
};

// A preferences text with the given members of "Preferences\Graphics".
inline std::string GraphicsSection(const std::string& members) {
  return R"({"Preferences\\Graphics": {)" + members + "}}";
}

}  // namespace mirova::systemcheck::testing
