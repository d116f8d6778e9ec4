#include "common/utils/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/ustring.h"

namespace mirova::utils {

namespace {

// Length of the UTF-8 sequence a lead byte starts; 0 for a continuation or
// an invalid byte.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 0;
}

// How many bytes at the end of `bytes` start a UTF-8 sequence that the piece
// cuts off; 0 when the piece ends on a boundary (or the bytes are not
// well-formed enough to tell, which the conversion then reports).
std::size_t IncompleteTail(const std::string& bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation: keep looking for the lead
    const int length = SequenceLength(byte);
    return length > static_cast<int>(back) && back < size ? back : 0;
  }
  return 0;
}

}  // namespace

CTextFile::~CTextFile() { Close(); }

bool CTextFile::Open(const mirova_ustring& path) {
  if (stream_ != nullptr) return false;
  stream_ = OpenFile(path, u"rb");
  if (stream_ == nullptr) return false;
  unsigned char mark[2];
  if (std::fread(mark, 1, 2, stream_) != 2 || (mark[0] == 0xFF && mark[1] == 0xFF)) {
    Close();
    return false;
  }
  if (mark[0] == 0xFF && mark[1] == 0xFE) {
    hasMark_ = true;
    encoding_ = kUtf16;
    return true;
  }
  if (mark[0] == 0xFE && mark[1] == 0xFF) {
    hasMark_ = true;
    swapBytes_ = true;
    encoding_ = kUtf16;
    return true;
  }
  if (mark[0] == 0xEF && mark[1] == 0xBB && std::fgetc(stream_) == 0xBF) {
    hasMark_ = true;
    encoding_ = kUtf8WithMark;
    return true;
  }
  std::fclose(stream_);
  stream_ = OpenFile(path, u"r");
  return stream_ != nullptr;
}

void CTextFile::Close() {
  if (stream_ != nullptr) std::fclose(stream_);
  stream_ = nullptr;
  encoding_ = kPlain;
  hasMark_ = false;
  swapBytes_ = false;
}

bool CTextFile::ReadLine(mirova_ustring& line) {
  switch (encoding_) {
    case kPlain:
    case kUtf8WithMark: return ReadLinePlain(line);
    case kUtf16: return ReadLineWide(line);
  }
  return false;
}

bool CTextFile::ReadPieceBytes(std::string& bytes) {
  if (stream_ == nullptr) return false;
  // Without a mark the file reads as a text stream would: CR LF becomes LF.
  const bool translateCrLf = encoding_ == kPlain;
  bytes.clear();
  while (bytes.size() < static_cast<std::size_t>(kMaxPieceBytes)) {
    int c = std::getc(stream_);
    if (c == EOF) break;
    if (c == '\r' && translateCrLf) {
      const int next = std::getc(stream_);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, stream_);
      }
    }
    bytes.push_back(static_cast<char>(c));
    if (c == '\n') return true;
  }
  if (bytes.empty()) return false;
  // Never cut inside a character: the cut-off start of a sequence is read
  // again as the beginning of the next piece.
  if (const std::size_t tail = IncompleteTail(bytes); tail > 0) {
    if (std::fseek(stream_, -static_cast<long>(tail), SEEK_CUR) == 0) bytes.resize(bytes.size() - tail);
  }
  return true;
}

bool CTextFile::ReadLinePlain(mirova_ustring& line) {
  std::string bytes;
  if (!ReadPieceBytes(bytes)) return false;
  line = bytes;  // malformed UTF-8 gives the empty string
  return true;
}

bool CTextFile::ReadLineUtf8(mirova_ustring& line) {
  std::string bytes;
  if (!ReadPieceBytes(bytes)) return false;
  mirova_ustring converted;
  converted.AssignUtf8(bytes.c_str());
  line = converted;
  return true;
}

bool CTextFile::ReadLineWide(mirova_ustring& line) {
  if (stream_ == nullptr) return false;
  mirova_ustring units;
  while (units.size() < static_cast<std::size_t>(kMaxPieceUnits)) {
    unsigned char pair[2];
    if (std::fread(pair, 1, 2, stream_) != 2) break;
    char16_t unit = swapBytes_ ? static_cast<char16_t>(pair[0] << 8 | pair[1])
                               : static_cast<char16_t>(pair[1] << 8 | pair[0]);
    if (unit == u'\u2028') unit = u'\n';
    units.push_back(unit);
    if (unit == u'\n') break;
  }
  if (units.empty()) return false;
  // Keep surrogate pairs together across a cut.
  if (units.size() == static_cast<std::size_t>(kMaxPieceUnits) && units.back() >= 0xD800 &&
      units.back() <= 0xDBFF && units.size() > 1 && std::fseek(stream_, -2, SEEK_CUR) == 0) {
    units.pop_back();
  }
  line = units;
  return true;
}

bool CTextFile::Rewind() {
  if (stream_ == nullptr) return false;
  long start = 0;
  if (hasMark_) start = encoding_ == kUtf8WithMark ? 3 : 2;
  return std::fseek(stream_, start, SEEK_SET) == 0;
}

bool CTextFile::Seek(std::int32_t offset) {
  return stream_ != nullptr && std::fseek(stream_, offset, SEEK_SET) == 0;
}

std::int32_t CTextFile::Tell() const {
  if (stream_ == nullptr) return 0;
  return static_cast<std::int32_t>(std::ftell(stream_));
}

std::int64_t CTextFile::GetCreationTime() const {
  if (stream_ == nullptr) return 0;
  // Linux records a birth time only on some file systems; where it is
  // missing the last status change stands in for it.
  struct statx info {};
  if (statx(fileno(stream_), "", AT_EMPTY_PATH, STATX_BTIME | STATX_CTIME, &info) == 0) {
    if (info.stx_mask & STATX_BTIME) return info.stx_btime.tv_sec;
    return info.stx_ctime.tv_sec;
  }
  return 0;
}

std::int64_t CTextFile::GetModificationTime() const {
  if (stream_ == nullptr) return 0;
  struct stat info {};
  if (fstat(fileno(stream_), &info) != 0) return 0;
  return info.st_mtime;
}

}  // namespace mirova::utils
