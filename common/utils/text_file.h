// Reads text files line by line, taking the encoding from the byte-order mark.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace mirova::utils {

class mirova_ustring;

// Lines come back with their line feed; a line longer than the limit comes in
// pieces (only the last ends with the line feed), each cut at a character
// boundary. Without a mark the file is UTF-8 and CR LF reads as LF; with the
// UTF-8 mark carriage returns stay; UTF-16 (either byte order) turns U+2028
// into a line feed.
class CTextFile {
 public:
  enum Encoding : std::int32_t { kPlain = 0, kUtf8WithMark = 1, kUtf16 = 2 };

  // Bytes of one 8-bit piece, and units of one UTF-16 piece.
  static constexpr int kMaxPieceBytes = 4095;
  static constexpr int kMaxPieceUnits = 4095;

  CTextFile() = default;
  CTextFile(const CTextFile&) = delete;
  CTextFile& operator=(const CTextFile&) = delete;
  virtual ~CTextFile();

  // Call on a closed object. False for a missing file, one shorter than two
  // bytes, or one starting with FF FF.
  bool Open(const mirova_ustring& path);
  void Close();
  bool IsOpen() const { return stream_ != nullptr; }

  // True when a line (or a piece of one) was read; at the end the output is
  // left as it was.
  bool ReadLine(mirova_ustring& line);
  bool ReadLinePlain(mirova_ustring& line);
  bool ReadLineUtf8(mirova_ustring& line);
  bool ReadLineWide(mirova_ustring& line);

  // Back to the first byte after the mark.
  bool Rewind();
  bool Seek(std::int32_t offset);
  std::int32_t Tell() const;
  // Seconds since 1970 UTC; 0 when closed.
  std::int64_t GetCreationTime() const;
  std::int64_t GetModificationTime() const;

  Encoding GetEncoding() const { return encoding_; }
  bool HasMark() const { return hasMark_; }

 private:
  // One 8-bit piece as bytes; false at the end.
  bool ReadPieceBytes(std::string& bytes);

  std::FILE* stream_ = nullptr;
  Encoding encoding_ = kPlain;
  bool hasMark_ = false;
  bool swapBytes_ = false;
};

}  // namespace mirova::utils
