/*
 * Checks exceptions that are thrown as pointers, and above all who frees them. Shared instances
 * survive Delete, while heap ones carry a cause and file name and are released by a guard or a
 * link frame. Link frames form a stack reached through ExceptionLink::Top, and leaving a frame's
 * scope pops it. Two tables check how system codes and errno values turn into file causes.
 */
#include "common/utils/mfc/exceptions.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace mirova::mfc {
namespace {

// Pre-fills the buffer with # so that a missing NUL would show up as stray marks, and starts help
// at 99 to prove that the call sets it to 0. The capacity must not exceed the 64 units of the
// buffer. With capacity 0 there is no room even for a NUL, so the buffer is not read.
std::u16string Message(const CException& e, uint32_t capacity, bool* result = nullptr) {
  char16_t buffer[64];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  uint32_t help = 99;
  const bool r = e.GetErrorMessage(buffer, capacity, &help);
  EXPECT_EQ(help, 0u);
  if (result) *result = r;
  return capacity ? std::u16string(buffer) : std::u16string();
}

TEST(ExceptionsTest, MessagesAndDefaults) {
  bool result = false;
  CArchiveException archive(CArchiveException::badClass, u"m.qdx");
  EXPECT_EQ(Message(archive, 64, &result), u"CArchiveException 6 in m.qdx");
  EXPECT_TRUE(result);
  EXPECT_EQ(Message(archive, 10), u"CArchiveE");  // cut to fit with its NUL
  CFileException file(CFileException::diskFull, -1, u"f");
  EXPECT_EQ(Message(file, 64), u"CFileException 13 in f");

  CFileException onStack;
  EXPECT_EQ(onStack.m_cause, 0);
  EXPECT_EQ(onStack.m_lOsError, -1);
  EXPECT_TRUE(onStack.m_strFileName.empty());
  EXPECT_TRUE(onStack.m_bAutoDelete);

  // Without a message the call returns false but still terminates the buffer, so the text reads as
  // empty.
  EXPECT_EQ(Message(*CMemoryException::Shared(), 64, &result), u"");
  EXPECT_FALSE(result);
  EXPECT_EQ(CException().ReportError(), 0);
  EXPECT_EQ(archive.ReportError(), 0);
}

TEST(ExceptionsTest, SharedInstancesAreNeverFreed) {
  struct Case {
    void (*thrower)();
    const CRuntimeClass* record;
  };
  const Case cases[] = {
      {&AfxThrowMemoryException, &CMemoryException::classCMemoryException},
      {&AfxThrowNotSupportedException, &CNotSupportedException::classCNotSupportedException},
      {&AfxThrowUserException, &CUserException::classCUserException},
  };
  for (const auto& c : cases) {
    CException* first = nullptr;
    CException* second = nullptr;
    // Delete is called as an ordinary handler would; it must leave the shared object alone,
    // because first is read again below.
    try { c.thrower(); } catch (CException* e) { first = e; e->Delete(); }
    try { c.thrower(); } catch (CException* e) { second = e; e->Delete(); }
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);  // one instance, still alive after Delete
    EXPECT_TRUE(first->IsKindOf(c.record));
    EXPECT_FALSE(first->m_bAutoDelete);
  }
}

TEST(ExceptionsTest, HeapExceptionsCarryCauseAndName) {
  ::testing::internal::CaptureStderr();
  try {
    AfxThrowArchiveException(CArchiveException::endOfFile, u"a.qdx");
  } catch (CException* e) {
    // Owns the heap exception from here on, so it is freed even when the ASSERT below leaves the
    // test early.
    ExceptionGuard guard(e);
    auto* archive = DynamicDowncast<CArchiveException>(e);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->m_cause, 3);
    EXPECT_EQ(archive->m_strFileName, mirova::utils::mirova_ustring(u"a.qdx"));
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "throw CArchiveException: 3\n");

  try {
    AfxThrowFileException(CFileException::badSeek, 22, u"x");
  } catch (CFileException* e) {
    ExceptionGuard guard(e);
    EXPECT_EQ(e->m_cause, 9);
    EXPECT_EQ(e->m_lOsError, 22);
  }
}

TEST(ExceptionsTest, OsErrorTable) {
  struct Case {
    int32_t cause;
    std::vector<int32_t> errors;
  };
  // One row per cause. The last row includes -1 and 100000: codes outside the usual range must
  // still give cause 1 and not index past a table.
  const Case cases[] = {
      {0, {0}},
      {2, {2, 6, 18, 107}},
      {3, {3, 15, 17, 34, 52, 53, 55, 67, 70, 85, 111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
      {4, {4, 36, 68, 113}},
      {5, {5, 12, 19, 29, 54, 58, 64, 65, 71, 80, 82, 86, 170, 183, 999}},
      {6, {11, 26, 60, 66, 114, 182, 191, 193}},
      {7, {16, 145}},
      {8, {62}},
      {9, {24, 25, 27, 30, 131, 132}},
      {10, {20, 21, 22, 23, 57, 59, 88, 117, 995, 996, 997}},
      {11, {32}},
      {12, {33, 108, 167}},
      {13, {39, 112}},
      {14, {38}},
      {1, {1, 7, 31, 40, 1000, -1, 100000}},
  };
  for (const auto& c : cases)
    for (int32_t error : c.errors) EXPECT_EQ(CFileException::OsErrorToException(error), c.cause) << error;
}

TEST(ExceptionsTest, ErrnoTable) {
  struct Case {
    int error;
    int32_t cause;
  };
  // These are errno values, a different numbering from the table above: EMFILE is 24 on Linux and
  // gives 4, while system code 24 gives 9. Zero differs too, with cause 1 here and 0 there.
  const Case cases[] = {
      {EPERM, 5},  {EACCES, 5}, {ENOENT, 2}, {ENFILE, 2},       {EIO, 10},  {EINVAL, 10},
      {EBADF, 6},  {EMFILE, 4}, {ENOSPC, 13}, {EWOULDBLOCK, 11}, {EEXIST, 1}, {0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CFileException::ErrnoToException(c.error), c.cause) << c.error;
}

TEST(ExceptionsTest, LinkFramesFreeWhatTheyCaught) {
  EXPECT_EQ(ExceptionLink::Top(), nullptr);
  {
    ExceptionLinkFrame outer;
    EXPECT_NE(ExceptionLink::Top(), nullptr);
    try {
      ExceptionLinkFrame inner;
      try {
        AfxThrowFileException(CFileException::hardIO);
      } catch (CException* e) {
        inner.Catch(e);
      }
      // A second catch in the same frame frees the first (ASan checks).
      try {
        AfxThrowArchiveException(CArchiveException::badIndex);
      } catch (CException* e) {
        inner.Catch(e);
      }
      // Thrown outside the inner try block, so it leaves the scope of inner, whose destructor runs
      // before the outer handler does.
      AfxThrowUserException();  // unwinding pops the inner frame too
    } catch (CException* e) {
      outer.Catch(e);
    }
    EXPECT_EQ(outer.Caught(), CUserException::Shared());
  }
  EXPECT_EQ(ExceptionLink::Top(), nullptr);

  // The raw protocol: Push, record, ClearTop keeps the exception alive.
  ExceptionLink link;
  ExceptionLink::Push(&link);
  CException* kept = new CFileException(CFileException::none);
  link.m_pException = kept;
  // Detaches the exception from the link before Pop, so kept still belongs to this test and the
  // guard below can take it over.
  ExceptionLink::ClearTop();
  ExceptionLink::Pop();
  EXPECT_EQ(ExceptionLink::Top(), nullptr);
  ExceptionGuard guard(kept);
  ExceptionGuard moved(std::move(guard));
  // The source must end up empty, or both guards would free the same exception.
  EXPECT_FALSE(guard);
  EXPECT_EQ(moved.get(), kept);
}

}  // namespace
}  // namespace mirova::mfc
