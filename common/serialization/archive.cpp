/*
 * Copies scalars, texts and object graphs between memory and a CFile through one window: start_ to
 * end_ bounds it and current_ is the next byte to read or write. A loading archive refills the
 * window when it runs short, a storing one flushes it when it is full. The window is memory lent
 * by the file, a caller's buffer or an owned one. Classes and objects share one numbering, kept in
 * storeMap_ or loadArray_, and repeats are stored as numbers, so loading must enter them in the
 * same order as storing did.
 */
#include "common/serialization/archive.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "common/serialization/version_map.h"
#include "common/serialization/windows1252.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/mfc/file.h"

namespace mirova::mfc {

static_assert(std::endian::native == std::endian::little,
              "the archive copies scalars as they lie in memory");

namespace {

constexpr uint32_t kMinBufferSize = 128;
constexpr uint16_t kNullTag = 0;
constexpr uint16_t kNewClassTag = 0xFFFF;
// The class bit of a 16-bit tag. ReadTag moves it to the place of kBigClassTag, so its caller
// tests one bit for both tag widths.
constexpr uint16_t kClassTag = 0x8000;
constexpr uint32_t kBigClassTag = 0x80000000;
// Announces a 32-bit tag right behind it, so the short form holds indices only up to 0x7FFE.
constexpr uint16_t kBigObjectTag = 0x7FFF;
// The index space holds entries 0 to 0x3FFFFFFD.
constexpr uint64_t kMaxMapCount = 0x3FFFFFFE;
constexpr uint32_t kMaxClassNameLength = 63;
constexpr uint32_t kNotSerializable = 0xFFFF;
constexpr uint32_t kVersionableSchema = 0x80000000;
// An object met for the first time inside another's data is read there, on
// the call stack; a damaged stream that nests them deeper than any model
// does must not exhaust it. Files of the system nest far less.
constexpr int kMaxObjectDepth = 4096;

// Drops the flag so that a class's schema compares with the 16-bit number in the stream:
// 0x80000003 gives 3.
uint32_t PlainSchema(const CRuntimeClass* classRecord) {
  return classRecord->m_wSchema & ~kVersionableSchema;
}

}  // namespace

CArchive::CArchive(CFile* file, uint32_t mode, int bufferSize, void* buffer)
    : fileName_(file->GetFilePath()), mode_(mode), file_(file) {
  // Only asks whether the file can lend its memory; no window is taken yet.
  const bool direct = file_->GetBufferPtr(CFile::bufferCheck, 0, nullptr, nullptr) != 0;
  if (bufferSize == kDefaultBufferSize) {
    bufferSize = direct || buffer != nullptr ? kMemoryWindowSize : kFileBufferSize;
  } else if (bufferSize < static_cast<int>(kMinBufferSize)) {
    bufferSize = kMinBufferSize;
    // The caller's buffer has fewer bytes than the raised size, so filling it to that size would
    // overrun it.
    buffer = nullptr;
  }
  bufferSize_ = static_cast<uint32_t>(bufferSize);
  if (buffer == nullptr) {
    // A usable buffer from the caller takes precedence over the file's own memory.
    directBuffer_ = direct;
  }
  if (directBuffer_) {
    userBuffer_ = true;
  } else if (buffer != nullptr) {
    userBuffer_ = true;
    start_ = static_cast<uint8_t*>(buffer);
  } else {
    ownBuffer_ = std::make_unique<uint8_t[]>(bufferSize_);
    start_ = ownBuffer_.get();
  }
  end_ = directBuffer_ ? start_ : start_ + bufferSize_;
  // A loading archive starts with everything consumed, so the first read fetches data; a storing
  // one starts with the whole buffer free. In direct mode the window starts empty either way, and
  // the first access obtains one.
  current_ = IsLoading() ? end_ : start_;
}

CArchive::~CArchive() {
  // A destructor cannot report a failed flush; callers that care about the
  // last write call Close themselves.
  if (file_ != nullptr && (mode_ & bNoFlushOnDelete) == 0) {
    try {
      Close();
    } catch (CException* e) {
      ExceptionGuard guard(e);
    }
  }
  // Also detaches the file after a failed Close, and discards unwritten bytes when
  // bNoFlushOnDelete is set.
  Abort();
  for (CObject* object : ownedObjects_) {
    delete object;
  }
}

void CArchive::Close() {
  if (file_ == nullptr) {
    return;
  }
  Flush();
  // Reached only when Flush succeeded; if it throws, the archive stays attached. The CFile itself
  // is left open.
  file_ = nullptr;
}

// Detaches without flushing, so bytes still buffered by a storing archive are lost. With the three
// pointers null, the window has neither data nor room.
void CArchive::Abort() {
  file_ = nullptr;
  ownBuffer_.reset();
  start_ = current_ = end_ = nullptr;
  schemaMap_.reset();
  storeMap_.reset();
  loadArray_.reset();
}

void CArchive::Flush() {
  if (file_ == nullptr) {
    return;
  }
  if (IsLoading()) {
    if (end_ != current_) {
      // The file has been read ahead to end_. Stepping back over the unread bytes puts its
      // position where the reader stands: with 4096 bytes buffered and 100 consumed, it moves back
      // 3996.
      file_->Seek(-static_cast<int64_t>(end_ - current_), CFile::current);
    }
    current_ = end_;
    return;
  }
  if (directBuffer_) {
    // Only the bytes actually written are committed, not the whole window; then the next window is
    // requested even if nothing was pending.
    if (current_ != start_) {
      file_->GetBufferPtr(CFile::bufferCommit, static_cast<uint32_t>(current_ - start_), nullptr,
                          nullptr);
    }
    void* windowStart = nullptr;
    void* windowEnd = nullptr;
    file_->GetBufferPtr(CFile::bufferWrite, bufferSize_, &windowStart, &windowEnd);
    start_ = static_cast<uint8_t*>(windowStart);
    end_ = static_cast<uint8_t*>(windowEnd);
  } else if (current_ != start_) {
    file_->Write(start_, static_cast<uint32_t>(current_ - start_));
  }
  current_ = start_;
}

// Makes at least bytesMissing more bytes available behind the unread ones, or throws endOfFile.
// With 3 bytes unread and 5 missing, the window must end up with 8. Pointers into the window are
// stale afterwards.
void CArchive::FillBuffer(uint32_t bytesMissing) {
  const uint32_t unread = static_cast<uint32_t>(end_ - current_);
  const uint64_t needed = uint64_t{bytesMissing} + unread;
  if (file_ == nullptr) {
    // Closed: only what is still buffered can be read.
  } else if (!directBuffer_) {
    if (current_ > start_) {
      if (unread > 0) {
        std::memmove(start_, current_, unread);
      }
      uint8_t* fill = start_ + unread;
      uint32_t room = bufferSize_ - unread;
      uint32_t got = 0;
      // A read may return less than asked, so this repeats until the request is covered, the
      // buffer is full or the file gives nothing more. It does not insist on a full buffer.
      do {
        got = file_->Read(fill, room);
        fill += got;
        room -= got;
      } while (got > 0 && room > 0 && static_cast<uint64_t>(fill - start_) < needed);
      current_ = start_;
      end_ = fill;
    }
  } else {
    if (unread != 0) {
      // A lent window cannot carry the unread bytes over, so the file steps back and the next
      // window begins with them.
      file_->Seek(-static_cast<int64_t>(unread), CFile::current);
    }
    void* windowStart = nullptr;
    void* windowEnd = nullptr;
    file_->GetBufferPtr(CFile::bufferRead, bufferSize_, &windowStart, &windowEnd);
    start_ = current_ = static_cast<uint8_t*>(windowStart);
    end_ = static_cast<uint8_t*>(windowEnd);
  }
  if (static_cast<uint64_t>(end_ - current_) < needed) {
    std::fputs("not enough data read\n", stderr);
    ThrowException(CArchiveException::endOfFile);
  }
}

// Takes what is buffered, then whole multiples of the buffer size straight from the file, then the
// rest through a fresh buffer. With a 4096-byte buffer holding 1000 bytes, a request for 10000
// takes 1000, 8192 and 808. A short file gives a smaller return value, not an exception.
uint32_t CArchive::ReadBeyondBuffer(void* destination, uint32_t count) {
  if (count == 0) {
    return 0;
  }
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t left = count;
  uint32_t take = std::min<uint32_t>(left, static_cast<uint32_t>(end_ - current_));
  if (take > 0) {
    std::memcpy(out, current_, take);
    current_ += take;
    out += take;
    left -= take;
  }
  if (left == 0 || file_ == nullptr) {
    return count - left;
  }
  // Whole buffers go straight from the file to the caller.
  const uint32_t direct = left - left % bufferSize_;
  uint32_t directRead = 0;
  uint32_t got = 0;
  if (direct > 0) {
    do {
      got = file_->Read(out, direct - directRead);
      out += got;
      directRead += got;
    } while (got > 0 && directRead < direct);
    left -= directRead;
  }
  // If the direct part came up short, the file has ended and a refill would be pointless.
  if (left > 0 && directRead == direct) {
    if (!directBuffer_) {
      uint8_t* fill = start_;
      uint32_t room = bufferSize_;
      do {
        got = file_->Read(fill, room);
        fill += got;
        room -= got;
      } while (got > 0 && room > 0 && static_cast<uint32_t>(fill - start_) < left);
      current_ = start_;
      end_ = fill;
    } else {
      void* windowStart = nullptr;
      void* windowEnd = nullptr;
      file_->GetBufferPtr(CFile::bufferRead, bufferSize_, &windowStart, &windowEnd);
      start_ = current_ = static_cast<uint8_t*>(windowStart);
      end_ = static_cast<uint8_t*>(windowEnd);
    }
    // The refill may hold less than is wanted at the end of the file, or more, which stays
    // buffered for the next read.
    take = std::min<uint32_t>(left, static_cast<uint32_t>(end_ - current_));
    if (take > 0) {
      std::memcpy(out, current_, take);
      current_ += take;
      left -= take;
    }
  }
  return count - left;
}

// Fills the free room, flushes, sends whole multiples of the buffer size straight to the file and
// buffers the rest. With a 4096-byte buffer and 96 bytes free, 5000 bytes split into 96, 4096 and
// 808.
void CArchive::WriteBeyondBuffer(const void* source, uint32_t count) {
  if (count == 0) {
    return;
  }
  const auto* in = static_cast<const uint8_t*>(source);
  uint32_t take = std::min<uint32_t>(count, static_cast<uint32_t>(end_ - current_));
  if (take > 0) {
    std::memcpy(current_, in, take);
    current_ += take;
    in += take;
    count -= take;
  }
  if (count == 0) {
    return;
  }
  if (file_ == nullptr) {
    ThrowException(CArchiveException::genericException);
  }
  // Earlier bytes must reach the file before the direct write below, or the order in the stream
  // would change.
  Flush();
  const uint32_t direct = count - count % bufferSize_;
  if (direct > 0) {
    file_->Write(in, direct);
    in += direct;
    count -= direct;
    // The direct write moved the file on, so the window obtained by Flush no longer lies at its
    // position.
    if (directBuffer_) {
      void* windowStart = nullptr;
      void* windowEnd = nullptr;
      file_->GetBufferPtr(CFile::bufferWrite, bufferSize_, &windowStart, &windowEnd);
      start_ = current_ = static_cast<uint8_t*>(windowStart);
      end_ = static_cast<uint8_t*>(windowEnd);
    }
  }
  if (count > 0) {
    std::memcpy(current_, in, count);
    current_ += count;
  }
}

uint8_t* CArchive::MakeRoomToWrite() {
  // Flush returns silently on a closed archive, so without this test the caller would get an
  // address with no room behind it.
  if (file_ == nullptr) {
    ThrowException(CArchiveException::genericException);
  }
  Flush();
  return current_;
}

uint8_t* CArchive::FillToRead(uint32_t bytesMissing) {
  FillBuffer(bytesMissing);
  // Read after the fill, because FillBuffer may have moved the data or changed the window.
  return current_;
}

void CArchive::WriteBytes(const void* source, uint64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(source);
  while (count > 0) {
    // Write takes a 32-bit count, so larger blocks go in pieces of at most 2 GB: 5 GB becomes 2, 2
    // and 1.
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(count, 0x80000000u));
    Write(bytes, chunk);
    bytes += chunk;
    count -= chunk;
  }
}

void CArchive::ReadBytes(void* destination, uint64_t count) {
  auto* bytes = static_cast<uint8_t*>(destination);
  while (count > 0) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(count, 0x80000000u));
    // Unlike Read, which reports a short count, this treats missing bytes as an error; the
    // destination may then be partly filled.
    if (Read(bytes, chunk) != chunk) {
      ThrowException(CArchiveException::endOfFile);
    }
    bytes += chunk;
    count -= chunk;
  }
}

// The stored value is signed, so 0xFFFFFFFF comes back as -1.
void CArchive::ReadInt32AsInt64(int64_t& value) { value = ReadScalar<int32_t>(); }

void CArchive::WriteInt64AsInt32(int64_t value) {
  // Keeps the low 32 bits: -1 survives the round trip, while 0x100000001 is stored as 1.
  WriteScalar(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

CArchive& CArchive::operator<<(const mirova::utils::mirova_ustring& text) {
  const uint64_t length = text.size();
  if (length > 0xFFFFFFFEu) {
    // Longer texts have no stored form.
    ThrowException(CArchiveException::genericException);
  }
  // The UTF-16 marker: 0xFF, then 0xFFFE.
  WriteScalar<uint8_t>(0xFF);
  WriteScalar<uint16_t>(0xFFFE);
  // Lengths up to 254 take one byte, up to 0xFFFD a further 16-bit word, and longer ones another
  // 32 bits. A text of 300 characters starts with the bytes FF FE FF FF 2C 01.
  if (length < 0xFF) {
    WriteScalar<uint8_t>(static_cast<uint8_t>(length));
  } else {
    WriteScalar<uint8_t>(0xFF);
    if (length < 0xFFFE) {
      WriteScalar<uint16_t>(static_cast<uint16_t>(length));
    } else {
      WriteScalar<uint16_t>(0xFFFF);
      WriteScalar<uint32_t>(static_cast<uint32_t>(length));
    }
  }
  // The length counts UTF-16 units, hence two bytes each; no terminator is stored.
  WriteBytes(text.c_str(), length * 2);
  return *this;
}

CArchive& CArchive::operator>>(mirova::utils::mirova_ustring& text) {
  uint32_t length = ReadScalar<uint8_t>();
  bool wide = false;
  if (length == 0xFF) {
    uint16_t word = ReadScalar<uint16_t>();
    if (word == 0xFFFE) {
      wide = true;
      length = ReadScalar<uint8_t>();
      if (length == 0xFF) {
        word = ReadScalar<uint16_t>();
      }
    }
    if (length == 0xFF) {
      // For byte texts, word is the one read while looking for the marker; for UTF-16 texts it was
      // read afresh. In both, 0xFFFF means that a 32-bit length follows.
      length = word < 0xFFFF ? word : ReadScalar<uint32_t>();
    }
  }
  // A damaged length must not make us allocate gigabytes for text that the
  // stream cannot hold.
  CheckAvailable(length, wide ? 2 : 1);
  if (wide) {
    text.clear();
    text.resize(length);
    ReadBytes(text.data(), uint64_t{length} * 2);
  } else {
    std::string bytes(length, '\0');
    if (Read(bytes.data(), length) != length) {
      ThrowException(CArchiveException::endOfFile);
    }
    text = mirova::serialization::DecodeWindows1252(bytes);
  }
  // A text ends at its first NUL: the zip-based model file keeps many texts
  // in XML documents, which cannot hold one, and a text must read back the
  // same from either form.
  if (const size_t end = text.find(u'\0'); end != mirova::utils::mirova_ustring::npos) text.resize(end);
  return *this;
}

uint64_t CArchive::GetRemainingBytes() const {
  const uint64_t buffered = static_cast<uint64_t>(end_ - current_);
  if (file_ == nullptr) {
    return buffered;
  }
  const uint64_t length = file_->GetLength();
  const uint64_t position = file_->GetPosition();
  // The file's position is already past the buffered bytes, so nothing counts twice. In a
  // 1000-byte file with 400 bytes read ahead and 100 of them consumed, 300 + 600 = 900 remain.
  return buffered + (length > position ? length - position : 0);
}

void CArchive::CheckAvailable(uint64_t count, uint64_t unitSize) {
  const uint64_t buffered = static_cast<uint64_t>(end_ - current_);
  // Answers from the window when it can, without asking the file for its length and position.
  if (count * unitSize <= buffered) {
    return;
  }
  if (count * unitSize > GetRemainingBytes()) {
    std::fputs("not enough data read\n", stderr);
    ThrowException(CArchiveException::endOfFile);
  }
}

void CArchive::ThrowException(int cause) const { AfxThrowArchiveException(cause, fileName_); }

void CArchive::CheckIndexSpace(uint64_t limit) const {
  // Must run before a number is given out: with kMaxMapCount, 0x3FFFFFFD is still assigned and the
  // next request throws.
  if (mapCount_ >= limit) {
    ThrowException(CArchiveException::badIndex);
  }
}

// Number 0 stands for null, so the first class gets 1. Entries are keyed by address: a stored
// object must stay alive until storing ends, or another one at the same address would be written
// as a reference to it.
void CArchive::EnsureStoreMap() {
  if (!storeMap_) {
    storeMap_ = std::make_unique<std::map<const void*, uint64_t>>();
    (*storeMap_)[nullptr] = 0;
    mapCount_ = 1;
  }
}

void CArchive::EnsureLoadArray() {
  if (!loadArray_) {
    loadArray_ = std::make_unique<std::vector<LoadEntry>>();
    // Slot 0 is null, matching number 0 of the store map; a slot's position is its number.
    loadArray_->push_back({nullptr, false});
    mapCount_ = 1;
  }
}

void CArchive::WriteTag(uint32_t index, bool isClass) {
  // Object 5 is written as 0x0005 and class 5 as 0x8005. Index 0x7FFF needs the long form: as an
  // object it would equal kBigObjectTag, as a class kNewClassTag.
  if (index < kBigObjectTag) {
    WriteScalar<uint16_t>(static_cast<uint16_t>(isClass ? (kClassTag | index) : index));
  } else {
    WriteScalar<uint16_t>(kBigObjectTag);
    WriteScalar<uint32_t>(isClass ? (kBigClassTag | index) : index);
  }
}

uint32_t CArchive::ReadTag(bool& newClass) {
  const uint16_t word = ReadScalar<uint16_t>();
  newClass = word == kNewClassTag;
  if (word == kBigObjectTag) {
    return ReadScalar<uint32_t>();
  }
  // Moves the class bit from bit 15 to bit 31: 0x8005 becomes 0x80000005. A new-class tag has that
  // bit too, so newClass has to be tested before the index is used.
  return (static_cast<uint32_t>(word & kClassTag) << 16) | (word & ~kClassTag & 0xFFFF);
}

void CArchive::WriteObject(const CObject* object) {
  EnsureStoreMap();
  if (object == nullptr) {
    WriteScalar<uint16_t>(kNullTag);
    return;
  }
  const auto found = storeMap_->find(object);
  if (found != storeMap_->end()) {
    WriteTag(static_cast<uint32_t>(found->second), false);
    return;
  }
  // The class comes first in the stream and in the numbering: the first object of a new class gets
  // 2 after its class got 1, and a second one gets 3, with 0x8001 as its class tag.
  WriteClass(object->GetRuntimeClass());
  // The object is numbered before its data is written, so a reference back to it from inside that
  // data becomes a tag instead of endless recursion.
  CheckIndexSpace(kMaxMapCount);
  (*storeMap_)[object] = mapCount_++;
  const_cast<CObject*>(object)->Serialize(*this);
}

void CArchive::WriteClass(const CRuntimeClass* classRecord) {
  if (classRecord->m_wSchema == kNotSerializable) {
    std::fprintf(stderr, "Warning: Cannot call WriteClass/WriteObject for %s.\n",
                 classRecord->m_lpszClassName);
    AfxThrowNotSupportedException();
  }
  EnsureStoreMap();
  const auto found = storeMap_->find(classRecord);
  if (found != storeMap_->end()) {
    WriteTag(static_cast<uint32_t>(found->second), true);
    return;
  }
  WriteScalar<uint16_t>(kNewClassTag);
  const size_t nameLength = std::strlen(classRecord->m_lpszClassName);
  // Only the low 16 bits are stored, which leaves out the versionable flag; ReadClass compares
  // against the schema without it.
  WriteScalar<uint16_t>(static_cast<uint16_t>(classRecord->m_wSchema & 0xFFFF));
  WriteScalar<uint16_t>(static_cast<uint16_t>(nameLength));
  Write(classRecord->m_lpszClassName, static_cast<uint32_t>(nameLength));
  CheckIndexSpace(kMaxMapCount);
  (*storeMap_)[classRecord] = mapCount_++;
}

CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requested, uint32_t* schemaOut,
                                   uint32_t* tagOut) {
  if (requested != nullptr && requested->m_wSchema == kNotSerializable) {
    std::fprintf(stderr, "Warning: Cannot call ReadClass/ReadObject for %s.\n",
                 requested->m_lpszClassName);
    AfxThrowNotSupportedException();
  }
  EnsureLoadArray();
  bool newClass = false;
  const uint32_t tag = ReadTag(newClass);
  // No class bit means null or an object already read. The tag goes to the caller to resolve, so a
  // caller that passed no tagOut cannot accept it.
  if ((tag & kBigClassTag) == 0) {
    if (tagOut == nullptr) {
      ThrowException(CArchiveException::badIndex);
    }
    *tagOut = tag;
    return nullptr;
  }
  CRuntimeClass* classRecord = nullptr;
  uint32_t schema = 0;
  if (newClass) {
    const uint16_t storedSchema = ReadScalar<uint16_t>();
    const uint16_t nameLength = ReadScalar<uint16_t>();
    char name[kMaxClassNameLength + 1] = {};
    // The length is tested before the read so that name cannot overflow. At most 63 of its 64
    // zeroed bytes are filled, which keeps it terminated.
    if (nameLength > kMaxClassNameLength || Read(name, nameLength) != nameLength) {
      ThrowException(CArchiveException::badClass);
    }
    classRecord = CRuntimeClass::FromName(name);
    // The stored name is tried first; only an unknown one goes through CurrentClassName.
    if (classRecord == nullptr) classRecord = CRuntimeClass::FromName(CurrentClassName(name).c_str());
    if (classRecord == nullptr) {
      std::fprintf(stderr, "Warning: Cannot load %s from archive.  Class not defined.\n", name);
      ThrowException(CArchiveException::badClass);
    }
    if (storedSchema != PlainSchema(classRecord)) {
      // A differing schema is accepted only for versionable classes. It is remembered, because
      // later tags for this class carry just its number.
      if ((classRecord->m_wSchema & kVersionableSchema) == 0) {
        ThrowException(CArchiveException::badSchema);
      }
      if (!schemaMap_) {
        schemaMap_ = std::make_unique<std::map<const CRuntimeClass*, uint32_t>>();
      }
      (*schemaMap_)[classRecord] = storedSchema;
    }
    CheckIndexSpace(kMaxMapCount);
    loadArray_->push_back({classRecord, false});
    ++mapCount_;
    schema = storedSchema;
  } else {
    const uint32_t index = tag & ~kBigClassTag;
    // Rejecting object entries here is what makes the cast below valid, since both kinds share the
    // array.
    if (index == 0 || index >= loadArray_->size() || (*loadArray_)[index].isObject) {
      ThrowException(CArchiveException::badIndex);
    }
    classRecord = static_cast<CRuntimeClass*>((*loadArray_)[index].pointer);
    schema = PlainSchema(classRecord);
    // The map has entries only for classes whose stored schema differed; for the others the
    // current schema is the stored one.
    if (schemaMap_) {
      const auto stored = schemaMap_->find(classRecord);
      if (stored != schemaMap_->end()) {
        schema = stored->second;
      }
    }
  }
  if (requested != nullptr && !classRecord->IsDerivedFrom(requested)) {
    ThrowException(CArchiveException::badClass);
  }
  if (schemaOut != nullptr) {
    *schemaOut = schema;
  } else {
    // Without schemaOut the schema is left for GetObjectSchema to pick up.
    objectSchema_ = schema;
  }
  if (tagOut != nullptr) {
    *tagOut = tag;
  }
  return classRecord;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requested) {
  lastReadWasReference_ = false;
  uint32_t schema = 0;
  uint32_t tag = 0;
  CRuntimeClass* classRecord = ReadClass(requested, &schema, &tag);
  if (classRecord == nullptr) {
    // Tag 0 is null; any other must name an object entry, not a class.
    if (tag >= loadArray_->size() || (tag != 0 && !(*loadArray_)[tag].isObject)) {
      ThrowException(CArchiveException::badIndex);
    }
    auto* object = static_cast<CObject*>((*loadArray_)[tag].pointer);
    // The tag carries no class, so an object read earlier is checked against the requested one
    // here.
    if (object != nullptr && requested != nullptr && !object->IsKindOf(requested)) {
      ThrowException(CArchiveException::badClass);
    }
    lastReadWasReference_ = object != nullptr;
    return object;
  }
  // A record without a factory names a class that cannot be made from a
  // file: that is bad data, not a lack of memory.
  if (classRecord->m_pfnCreateObject == nullptr) {
    ThrowException(CArchiveException::badClass);
  }
  if (objectDepth_ >= kMaxObjectDepth) {
    ThrowException(CArchiveException::genericException);
  }
  struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    // Runs on exceptions too, so a failed read does not use up depth.
    ~DepthScope() { --depth; }
  } scope(objectDepth_);
  CObject* object = classRecord->CreateObject();
  if (object == nullptr) {
    AfxThrowMemoryException();
  }
  // Kept as an index because nested reads append to the array and may move its storage.
  const size_t slot = loadArray_->size();
  try {
    CheckIndexSpace(kMaxMapCount);
    // Entered before Serialize so that data inside the object can refer back to it; such a
    // reference yields a pointer to a partly read object.
    loadArray_->push_back({object, true});
    ++mapCount_;
    // Nested objects overwrite objectSchema_. Restoring it lets an outer object ask for its own
    // schema even after it has read others.
    const uint32_t savedSchema = objectSchema_;
    objectSchema_ = schema;
    object->Serialize(*this);
    objectSchema_ = savedSchema;
  } catch (...) {
    // Nobody has taken the object yet; later references to it must not
    // find a freed pointer.
    if (loadArray_ && slot < loadArray_->size()) {
      (*loadArray_)[slot].pointer = nullptr;
    }
    delete object;
    throw;
  }
  // The object's own reads may have met references; what the caller asks
  // about is the object it gets back, which is new.
  lastReadWasReference_ = false;
  return object;
}

// Gives an object the next number without reading or writing anything. Storing and loading must
// call it at the same point, or all later numbers differ; null takes no number.
void CArchive::MapObject(const CObject* object) {
  if (IsStoring()) {
    EnsureStoreMap();
    if (object != nullptr) {
      CheckIndexSpace(kMaxMapCount);
      (*storeMap_)[object] = mapCount_++;
    }
  } else {
    EnsureLoadArray();
    if (object != nullptr) {
      CheckIndexSpace(kMaxMapCount);
      loadArray_->push_back({const_cast<CObject*>(object), true});
      ++mapCount_;
    }
  }
}

uint32_t CArchive::GetObjectSchema() {
  const uint32_t schema = objectSchema_;
  // The schema can be fetched once per object; a second call gets kNoSchema.
  objectSchema_ = kNoSchema;
  return schema;
}

// The archive takes ownership: the object is deleted in the destructor, not by Close or Abort.
void CArchive::DeleteOnClose(CObject* object) { ownedObjects_.insert(object); }

}  // namespace mirova::mfc
