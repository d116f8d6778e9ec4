#include "model/file/qdx_external_binary_zip.h"

#include "common/serialization/zip/zip_checksums.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/utils/mfc/mem_file.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/path_utils.h"

using mirova::utils::mirova_ustring;

namespace {

size_t Utf8Bytes(const mirova_ustring& text) { return text.ToUtf8().size(); }

mirova_ustring Lower(mirova_ustring text) {
  text.ToLower();
  return text;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// A part's name is the zip entry's, which a reader takes only as UTF-8 text
// without NUL. Names of materials, styles and schemas read from a file may
// hold a NUL or half of a surrogate pair, which UTF-8 cannot carry: each
// becomes "_". The body records the path made here, so the part is still
// found.
mirova_ustring EntryNameText(mirova_ustring text) {
  for (size_t index = 0; index < text.size(); ++index) {
    const char16_t unit = text[index];
    if (IsHighSurrogate(unit) && index + 1 < text.size() && IsLowSurrogate(text[index + 1])) {
      ++index;
    } else if (unit == 0 || IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      text[index] = u'_';
    }
  }
  return text;
}

// Keeps two thirds of the text at a time until its UTF-8 form fits. A cut
// that would split a surrogate pair drops its first half too, so the text
// stays convertible.
mirova_ustring CutToBytes(mirova_ustring text, size_t limit) {
  while (Utf8Bytes(text) > limit) {
    text.resize(text.size() * 2 / 3);
    if (!text.empty() && IsHighSurrogate(text.back())) text.pop_back();
  }
  return text;
}

// "." and ".." would name the folder itself or its parent inside the
// archive, and an empty component would make a leading or doubled "/".
mirova_ustring SafeComponent(mirova_ustring component) {
  if (component.empty() || component == u"." || component == u"..") return mirova_ustring(u"_");
  return component;
}

// The extension is the text after the last dot; a name without one, or
// ending in the dot, has none.
void SplitExtension(const mirova_ustring& name, mirova_ustring& base, mirova_ustring& extension) {
  extension = mirova::utils::GetExtension(name);
  base = extension.empty() ? name : mirova_ustring(name.substr(0, name.size() - extension.size() - 1));
}

// At most 80 bytes, the extension kept unless it is 40 characters or more.
mirova_ustring BoundName(const mirova_ustring& name) {
  constexpr size_t kLimit = QdxExternalBinaryWriterZip::kMaxComponentBytes;
  if (Utf8Bytes(name) <= kLimit) return name;
  mirova_ustring base;
  mirova_ustring extension;
  SplitExtension(name, base, extension);
  if (extension.size() >= 40) {
    base = name;
    extension.clear();
  }
  base = CutToBytes(base, kLimit - 1 - extension.size());
  base.TrimRight();
  if (extension.empty()) return base;
  return base + u"." + extension;
}

}  // namespace

// A real model's parts inflate a few times over, and their sizes are far
// below these ceilings: the body holds the geometry; metadata and documents
// are text of kilobytes; an encoded image beyond what the decoder ever
// unpacks (256 MiB) is no picture that could be shown.
namespace {
constexpr uint64_t kPartMiB = uint64_t{1} << 20;
}  // namespace

const mirova::zip::UnpackLimit kQdxFileLimit{256 * kPartMiB, 64, 8192 * kPartMiB};
// Schema documents of real classifications are a few megabytes; the parser's
// tree of one may cost some sixty times its text.
const uint64_t kQdxPackageContentsLimit = 8 * kPartMiB;

mirova::zip::UnpackLimit QdxPartLimit(QdxPartKind kind) {
  switch (kind) {
    case QdxPartKind::kBody:
      return {64 * kPartMiB, 64, 4096 * kPartMiB};
    case QdxPartKind::kMetadata:
      return {1 * kPartMiB, 16, 16 * kPartMiB};
    case QdxPartKind::kDocument:
      // The parser's tree costs up to some sixty times the text for a text
      // of empty elements, so documents get the smallest room.
      return {1 * kPartMiB, 16, 2 * kPartMiB};
    case QdxPartKind::kImage:
    case QdxPartKind::kSchema:
      return {16 * kPartMiB, 64, 256 * kPartMiB};
  }
  return {};
}

bool QdxExternalBinaryReaderZip::ReadBinary(const mirova_ustring& path, std::vector<uint8_t>& bytes,
                                            QdxPartKind kind) {
  if (zip_ != nullptr && !refused_ &&
      zip_->ReadEntry(path, bytes, QdxPartLimit(kind).For(zip_->GetArchiveLength()))) {
    if (kind != QdxPartKind::kSchema || PackageContentsFit(bytes)) return true;
    refused_ = true;
  }
  if (zip_ != nullptr && zip_->LastReadOverLimit()) refused_ = true;
  bytes.clear();
  return false;
}

bool QdxExternalBinaryReaderZip::PackageContentsFit(std::vector<uint8_t>& bytes) {
  // A package is a zip of schema documents that is unpacked and parsed
  // whole: what its directory records is what unpacking it may write (the
  // zip library stops at the recorded sizes).
  mirova::mfc::CMemFile file(bytes.data(), bytes.size(), 0);
  mirova::zip::CFileZipAdapter stream(&file, 0);
  const mirova::zip::ZipReader package(&stream);
  return !package.IsOpen() || package.GetDeclaredTotalSize() <= kQdxPackageContentsLimit;
}

bool QdxExternalBinaryWriterZip::WriteBinary(const mirova_ustring& path, const void* bytes, size_t count, int mode) {
  if (zip_ == nullptr || !zip_->WriteEntry(path, bytes, count, mode)) return false;
  if (crcs_ != nullptr) crcs_->push_back(mirova::zip::ComputeCrc32(bytes, count));
  MarkUsed(path);
  return true;
}

void QdxExternalBinaryWriterZip::MarkUsed(const mirova_ustring& path) {
  mirova_ustring used = Lower(path);
  usedPaths_.insert(used);
  for (size_t slash = used.rfind(u'/'); slash != mirova_ustring::npos && slash > 0; slash = used.rfind(u'/')) {
    used.resize(slash);
    usedPaths_.insert(used);
  }
}

bool QdxExternalBinaryWriterZip::IsUsed(const mirova_ustring& path) const {
  return usedPaths_.contains(Lower(path));
}

mirova_ustring QdxExternalBinaryWriterZip::MakeUniquePath(const mirova_ustring& folder, const mirova_ustring& name) {
  mirova_ustring folderPath;
  for (const mirova_ustring& component : mirova::utils::NormalizePath(EntryNameText(folder)).Split(u"/")) {
    if (!folderPath.empty()) folderPath += u'/';
    folderPath += SafeComponent(CutToBytes(component, kMaxComponentBytes));
  }

  mirova_ustring item = mirova::utils::NormalizePath(EntryNameText(name));
  if (!item.empty()) item.Replace(u"/", u"_");
  item = SafeComponent(BoundName(item));

  mirova_ustring path = mirova::utils::JoinPath(folderPath, item);
  if (!IsUsed(path)) return path;

  mirova_ustring base;
  mirova_ustring extension;
  SplitExtension(item, base, extension);
  for (int k = 1;; ++k) {
    mirova_ustring candidate;
    if (extension.empty())
      candidate.Format(u"%s_%i", base, k);
    else
      candidate.Format(u"%s_%i.%s", base, k, extension);
    path = mirova::utils::JoinPath(folderPath, candidate);
    if (!IsUsed(path)) return path;
  }
}
