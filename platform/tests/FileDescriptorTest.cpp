/*
 * Runs WriteAll and ReadFull over real pipes while signals interrupt the blocked thread, then
 * checks error codes and descriptor ownership on device files. In the pipe tests a second thread
 * makes the one long call and the main thread plays the other end, signalling before each piece.
 * The ownership test compares the process's count of open descriptors with the count taken at its
 * start.
 */
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "testsupport/TestSupport.h"

namespace mirova::platform {
namespace {

// A signal handler installed without SA_RESTART, so that a blocked read or
// write in the signalled thread returns early (EINTR or a short count).
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    // The handler does nothing but has to exist: the default action of SIGUSR1 ends the process,
    // and an ignored signal would not interrupt a blocked call.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &old_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

// When pipe() fails, both ends stay as constructed, so each test asserts IsValid() before it uses
// them.
struct Pipe {
  Pipe() {
    int fds[2];
    if (pipe(fds) == 0) {
      read = FileDescriptor(fds[0]);
      write = FileDescriptor(fds[1]);
    }
  }
  FileDescriptor read;
  FileDescriptor write;
};

std::string Pattern(size_t size) {
  std::string bytes(size, 0);
  // i * 31 alone repeats every 256 bytes, so a lost chunk of 8192 would go unseen. The slow term i
  // / 977 breaks this: byte 0 is 0, while byte 8192 is 0 + 8 = 8.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + i / 977);
  return bytes;
}

TEST(FileDescriptorTest, WriteCutShortBySignalsIsCompleted) {
  InterruptingSignal signal;
  Pipe pipe;
  ASSERT_TRUE(pipe.write.IsValid());
  // Far more than the pipe holds: the writer blocks until the reader drains it.
  const std::string bytes = Pattern(1 << 20);
  std::atomic<int> result{-1};
  size_t written = 0;
  std::thread writer([&] { result = WriteAll(pipe.write.Get(), bytes.data(), bytes.size(), &written); });

  std::string received;
  char chunk[8192];
  while (received.size() < bytes.size()) {
    // The pause gives the writer time to fill the pipe and block again, so that the signal is
    // likely to land inside a write.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    pthread_kill(writer.native_handle(), SIGUSR1);
    size_t got = 0;
    // The chunk size divides the 1 MiB exactly into 128 rounds, so ReadFull never waits for bytes
    // that the writer will not send.
    ASSERT_EQ(ReadFull(pipe.read.Get(), chunk, sizeof chunk, &got), 0);
    ASSERT_GT(got, 0u);
    received.append(chunk, got);
  }
  writer.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(written, bytes.size());
  EXPECT_TRUE(received == bytes);
}

TEST(FileDescriptorTest, ReadCutShortBySignalsIsCompletedAndStopsAtTheEnd) {
  InterruptingSignal signal;
  Pipe pipe;
  ASSERT_TRUE(pipe.read.IsValid());
  const std::string bytes = Pattern(100000);
  // The buffer is 5000 bytes larger than what is sent, so ReadFull cannot fill it and has to
  // return on the end of the file.
  std::string received(bytes.size() + 5000, 0);
  std::atomic<int> result{-1};
  size_t done = 0;
  std::thread reader([&] { result = ReadFull(pipe.read.Get(), received.data(), received.size(), &done); });

  // Sent in small pieces with signals between, then the end of the file.
  for (size_t at = 0; at < bytes.size(); at += 3000) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    pthread_kill(reader.native_handle(), SIGUSR1);
    // 100000 bytes make 33 pieces of 3000 and a last one of 1000, which the min() cuts to size.
    ASSERT_EQ(WriteAll(pipe.write.Get(), bytes.data() + at, std::min<size_t>(3000, bytes.size() - at)), 0);
  }
  // Closing the only write end is what gives the reader its end of file; without it the join below
  // would wait forever.
  EXPECT_EQ(pipe.write.Close(), 0);
  reader.join();
  EXPECT_EQ(result, 0);
  ASSERT_EQ(done, bytes.size());
  EXPECT_TRUE(received.compare(0, done, bytes) == 0);
}

TEST(FileDescriptorTest, FailuresReportTheErrorAndGiveTheDescriptorBack) {
  const int before = testing::OpenDescriptorCount();
  {
    FileDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.IsValid());
    // Starts at a value other than the expected 0, so the check proves that WriteAll stores the
    // count on failure too.
    size_t written = 1;
    EXPECT_EQ(WriteAll(full.Get(), "abc", 3, &written), ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(testing::OpenDescriptorCount(), before + 1);

    FileDescriptor reader(open("/dev/null", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(WriteAll(reader.Get(), "abc", 3), EBADF);
    char byte = 0;
    size_t done = 1;
    EXPECT_EQ(ReadFull(full.Get(), &byte, 1, &done), EBADF);  // opened for writing only
    EXPECT_EQ(done, 0u);
    // Moved, the descriptor is closed once, by its new owner.
    FileDescriptor moved(std::move(reader));
    EXPECT_FALSE(reader.IsValid());
    // Assigning over an open descriptor has to close the old one: /dev/full goes and /dev/null
    // stays, which leaves one more than before.
    full = std::move(moved);
    EXPECT_EQ(testing::OpenDescriptorCount(), before + 1);
  }
  EXPECT_EQ(testing::OpenDescriptorCount(), before);

  FileDescriptor closed(open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(closed.Close(), 0);
  EXPECT_EQ(closed.Close(), 0);  // nothing left to close
  EXPECT_EQ(FileDescriptor(-1).Close(), 0);
  EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace mirova::platform
