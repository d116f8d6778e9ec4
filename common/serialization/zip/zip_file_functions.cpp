#include "common/serialization/zip/zip_file_functions.h"

#include <minizip/ioapi.h>

#include <algorithm>
#include <cstring>

#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"

namespace mirova::zip {

namespace {

ZipFileFunctions* StreamOf(voidpf opaque) { return static_cast<ZipFileFunctions*>(opaque); }

// The library opens "a file" once per archive: the stream itself is it.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void* /*filename*/, int /*mode*/) { return opaque; }

// Exceptions of the file class are pointers to CException objects that the
// catcher deletes; anything else is just swallowed. Either way the library
// sees an I/O failure instead of unwinding through C frames.
template <class F, class R>
R Guarded(F&& body, R failure) {
  try {
    return body();
  } catch (mfc::CException* e) {
    mfc::ExceptionGuard guard(e);
  } catch (...) {
  }
  return failure;
}

uLong ZCALLBACK ReadStream(voidpf opaque, voidpf /*stream*/, void* buf, uLong size) {
  return Guarded([&] { return static_cast<uLong>(StreamOf(opaque)->Read(buf, static_cast<uint32_t>(size))); },
                 uLong{0});
}

uLong ZCALLBACK WriteStream(voidpf opaque, voidpf /*stream*/, const void* buf, uLong size) {
  return Guarded([&] { return static_cast<uLong>(StreamOf(opaque)->Write(buf, static_cast<uint32_t>(size))); },
                 uLong{0});
}

ZPOS64_T ZCALLBACK TellStream(voidpf opaque, voidpf /*stream*/) {
  return Guarded([&] { return static_cast<ZPOS64_T>(StreamOf(opaque)->Tell()); }, static_cast<ZPOS64_T>(-1));
}

long ZCALLBACK SeekStream(voidpf opaque, voidpf /*stream*/, ZPOS64_T offset, int origin) {
  return Guarded([&] { return StreamOf(opaque)->Seek(static_cast<int64_t>(offset), origin); }, -1L);
}

int ZCALLBACK CloseStream(voidpf /*opaque*/, voidpf /*stream*/) { return 0; }

// The library asks only after a short read, which therefore is an error.
int ZCALLBACK TestErrorStream(voidpf /*opaque*/, voidpf /*stream*/) { return 1; }

}  // namespace

void ZipFileFunctions::FillFileFunctions(void* table) {
  auto* def = static_cast<zlib_filefunc64_def*>(table);
  def->zopen64_file = OpenStream;
  def->zread_file = ReadStream;
  def->zwrite_file = WriteStream;
  def->ztell64_file = TellStream;
  def->zseek64_file = SeekStream;
  def->zclose_file = CloseStream;
  def->zerror_file = TestErrorStream;
  def->opaque = this;
}

CFileZipAdapter* CFileZipAdapter::Create(mfc::CFile* file, uint64_t base) { return new CFileZipAdapter(file, base); }

uint32_t CFileZipAdapter::Read(void* buffer, uint32_t count) { return file_->Read(buffer, count); }

uint32_t CFileZipAdapter::Write(const void* buffer, uint32_t count) {
  file_->Write(buffer, count);
  return count;
}

int64_t CFileZipAdapter::Tell() {
  uint64_t position = file_->GetPosition();
  if (position == 0 && base_ != 0) position = file_->Seek(static_cast<int64_t>(base_), mfc::CFile::begin);
  return static_cast<int64_t>(position - base_);
}

long CFileZipAdapter::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0:
      file_->Seek(offset + static_cast<int64_t>(base_), mfc::CFile::begin);
      return 0;
    case 1:
      file_->Seek(offset, mfc::CFile::current);
      return 0;
    case 2:
      file_->Seek(offset, mfc::CFile::end);
      return 0;
    default:
      return -1;
  }
}

class SharedZipStream::View : public ZipFileFunctions {
 public:
  explicit View(SharedZipStream& shared) : shared_(shared) {}

  // The zip library reads a directory record a few bytes at a time: those
  // reads are served from a window of the stream read at once, so that a
  // directory of thousands of entries costs a few reads, not a seek and a
  // read under the lock for every field.
  uint32_t Read(void* buffer, uint32_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < count) {
      if (position_ >= windowStart_ && position_ - windowStart_ < windowLength_) {
        const auto offset = static_cast<size_t>(position_ - windowStart_);
        const uint32_t take = std::min<uint32_t>(count - done, static_cast<uint32_t>(windowLength_ - offset));
        std::memcpy(out + done, window_.get() + offset, take);
        done += take;
        position_ += take;
        continue;
      }
      const uint32_t left = count - done;
      if (left >= kWindowSize) {
        const uint32_t got = ReadAt(out + done, left);
        done += got;
        position_ += got;
        break;
      }
      if (window_ == nullptr) window_ = std::make_unique<uint8_t[]>(kWindowSize);
      windowLength_ = 0;
      windowStart_ = position_;
      windowLength_ = ReadAt(window_.get(), kWindowSize);
      if (windowLength_ == 0) break;
    }
    return done;
  }
  uint32_t Write(const void* /*buffer*/, uint32_t /*count*/) override { return 0; }
  int64_t Tell() override { return position_; }
  long Seek(int64_t offset, int origin) override {
    int64_t target = 0;
    switch (origin) {
      case 0: target = offset; break;
      case 1:
        if (__builtin_add_overflow(position_, offset, &target)) return -1;
        break;
      case 2: {
        std::lock_guard lock(shared_.mutex_);
        if (shared_.stream_->Seek(offset, 2) != 0) return -1;
        target = shared_.stream_->Tell();
        break;
      }
      default: return -1;
    }
    if (target < 0) return -1;
    position_ = target;
    return 0;
  }

 private:
  static constexpr uint32_t kWindowSize = 64 * 1024;

  // Reads at the view's position without moving it.
  uint32_t ReadAt(uint8_t* buffer, uint32_t count) {
    std::lock_guard lock(shared_.mutex_);
    if (shared_.stream_->Seek(position_, 0) != 0) return 0;
    return shared_.stream_->Read(buffer, count);
  }

  SharedZipStream& shared_;
  int64_t position_ = 0;
  std::unique_ptr<uint8_t[]> window_;
  int64_t windowStart_ = 0;
  uint32_t windowLength_ = 0;
};

std::unique_ptr<ZipFileFunctions> SharedZipStream::NewView() { return std::make_unique<View>(*this); }

}  // namespace mirova::zip
