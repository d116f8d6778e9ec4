/*
 * Checks a single shared logger through its whole life. Open only settles a name, the first write
 * creates the file, and DeleteLog or the logger's destruction removes it. Deleting the instance is
 * also how a test starts over, since GetInstance then hands out a closed logger.
 */
#include "common/utils/file_logger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "testsupport/TestSupport.h"

namespace mirova::utils {
namespace {

namespace fs = std::filesystem;

// Points the temporary folder at a scratch folder and starts each test from
// a fresh logger.
class FileLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because the setenv below may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old, hadTmp_ = true;
    setenv("TMPDIR", dir_.path().c_str(), 1);
    delete CFileLogger::GetInstance();
  }
  void TearDown() override {
    // The logger goes first, while the scratch folder still exists; dir_ is destroyed only after
    // TearDown.
    delete CFileLogger::GetInstance();
    if (hadTmp_) {
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  std::size_t FilesInTemp() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
  }

  mirova::testing::TempDir dir_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

// A va_list can be made only inside a variadic function, so this wrapper is what reaches the Write
// overload.
void WriteThroughVaList(CFileLogger* logger, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  logger->Write(mirova_ustring(format), args);
  va_end(args);
}

TEST_F(FileLoggerTest, NothingHappensBeforeOpen) {
  CFileLogger::LogF(u"%s\n", u"lost");
  WriteThroughVaList(CFileLogger::GetInstance(), u"%d\n", 5);
  EXPECT_FALSE(CFileLogger::GetInstance()->IsOpen());
  EXPECT_TRUE(CFileLogger::GetLogPath().empty());
  EXPECT_EQ(FilesInTemp(), 0u);
  OpenLogFile();  // no path: nothing to hand on
}

TEST_F(FileLoggerTest, NamedInTheTemporaryFolderAndWrittenAsUtf8) {
  CFileLogger* logger = CFileLogger::GetInstance();
  logger->Open(u"viewer");
  const std::string path = logger->GetPath().ToUtf8();
  // A second Open is ignored while a name is set.
  logger->Open(u"other");
  EXPECT_EQ(logger->GetPath().ToUtf8(), path);
  EXPECT_EQ(FilesInTemp(), 0u);  // naming creates nothing

  EXPECT_EQ(fs::path(path).parent_path(), dir_.path());
  EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(),
                               std::regex(R"(viewer-\d{4}-\d\d-\d\d-\d\d_\d\d_\d\d\.log)")))
      << path;

  CFileLogger::LogF(u"a\n");
  // Numbered arguments are picked by position: %2$s takes the text and %1$d the 7.
  logger->Log(u"%2$s-%1$d\n", 7, u"\u00e9t\u00e9");
  WriteThroughVaList(logger, u"%s|%d\n", u"va", 3);
  // The NUL ends the formatted text, so only "cut" is written and the newline is lost with the
  // rest.
  logger->Log(u"cut%c here\n", u'\0');
  EXPECT_EQ(mirova::testing::ReadFile(path), std::optional<std::string>("a\n\xC3\xA9t\xC3\xA9-7\nva|3\ncut"));

  delete logger;  // the log goes with its logger
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(CFileLogger::GetInstance()->IsOpen());
}

TEST_F(FileLoggerTest, DeleteLogForgetsTheName) {
  CFileLogger* logger = CFileLogger::GetInstance();
  logger->Open(u"first");
  logger->Log(u"x\n");
  const std::string first = logger->GetPath().ToUtf8();
  ASSERT_TRUE(fs::exists(first));
  logger->DeleteLog();
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(logger->IsOpen());
  // Accepted this time, because DeleteLog cleared the earlier name.
  logger->Open(u"second");
  EXPECT_NE(logger->GetPath().ToUtf8().find("second-"), std::string::npos);
}

}  // namespace
}  // namespace mirova::utils
