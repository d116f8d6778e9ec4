// The byte stream that the zip library reads and writes through, and its
// implementation over one of our files at a base offset.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

namespace mirova::mfc {
class CFile;
}

namespace mirova::zip {

class ZipFileFunctions {
 public:
  virtual ~ZipFileFunctions() = default;
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
  virtual uint32_t Write(const void* buffer, uint32_t count) = 0;
  virtual int64_t Tell() = 0;
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  // 0 on success, -1 otherwise.
  virtual long Seek(int64_t offset, int origin) = 0;

  // Fills the zip library's table of file functions (a zlib_filefunc64_def)
  // with trampolines to this stream; `table` must point at such a table.
  // Errors thrown by the stream never cross the library: they count as a
  // failed read, write or seek.
  void FillFileFunctions(void* table);
};

// Offset 0 of the stream is byte `base` of the file; the file stays the
// caller's and must outlive the adapter.
class CFileZipAdapter : public ZipFileFunctions {
 public:
  static CFileZipAdapter* Create(mfc::CFile* file, uint64_t base);

  CFileZipAdapter(mfc::CFile* file, uint64_t base) : file_(file), base_(base) {}

  uint32_t Read(void* buffer, uint32_t count) override;
  // Reports the count given; a failing write throws the file's exception.
  uint32_t Write(const void* buffer, uint32_t count) override;
  int64_t Tell() override;
  long Seek(int64_t offset, int origin) override;

 private:
  mfc::CFile* file_;
  uint64_t base_;
};

// One stream read through several archive handles, each with a position of
// its own (the zip library keeps one a handle), so that handles on different
// threads can share a file: a read seeks the stream to its handle's position
// and reads under one lock.
class SharedZipStream {
 public:
  // The stream stays the caller's and must outlive this and every view.
  explicit SharedZipStream(ZipFileFunctions* stream) : stream_(stream) {}
  SharedZipStream(const SharedZipStream&) = delete;
  SharedZipStream& operator=(const SharedZipStream&) = delete;

  // A reader of the stream at its start, which must not outlive this.
  std::unique_ptr<ZipFileFunctions> NewView();

 private:
  class View;

  ZipFileFunctions* stream_;
  std::mutex mutex_;
};

}  // namespace mirova::zip
