/*
 * Keeps a picture's file path together with its bitmap, in full or as a small preview, and moves
 * that set to and from an archive. The state decides which bitmap is written: the preview for
 * kPreviewOnly, the full one otherwise. Both bitmap pointers change only through CDib::Replace.
 * Paths inside the model's folder are stored relative to it and resolved again on loading.
 */
#include "model/components/image_reference.h"

#include <memory>

#include "common/serialization/archive.h"
#include "common/serialization/dib.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"
#include "model/core/model_file_path.h"

using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::utils::mirova_ustring;

namespace {

const mirova_ustring kRelativePrefix = u".\\";

bool StartsWith(const mirova_ustring& text, const mirova_ustring& prefix, bool ignoreCase) {
  if (text.size() < prefix.size()) return false;
  const mirova_ustring head = text.substr(0, prefix.size());
  return ignoreCase ? head.CompareNoCase(prefix) == 0 : head == prefix;
}

mirova_ustring ToSlashes(mirova_ustring path) {
  for (auto& c : path)
    if (c == u'\\') c = u'/';
  return path;
}

}  // namespace

ImageReference::ImageReference(const ImageReference& other)
    : fileName_(other.fileName_),
      state_(other.state_),
      cachedImageWidth_(other.cachedImageWidth_),
      cachedImageHeight_(other.cachedImageHeight_),
      cachedImageChecksum_(other.cachedImageChecksum_),
      modifiedTime_(other.modifiedTime_) {
  CDib::Replace(dib_, other.dib_);
  CDib::Replace(previewDib_, other.previewDib_);
}

ImageReference& ImageReference::operator=(const ImageReference& other) {
  if (&other == this) return *this;
  fileName_ = other.fileName_;
  state_ = other.state_;
  CDib::Replace(dib_, other.dib_);
  CDib::Replace(previewDib_, other.previewDib_);
  cachedImageWidth_ = other.cachedImageWidth_;
  cachedImageHeight_ = other.cachedImageHeight_;
  cachedImageChecksum_ = other.cachedImageChecksum_;
  modifiedTime_ = other.modifiedTime_;
  return *this;
}

ImageReference::~ImageReference() { Clear(); }

void ImageReference::Clear() {
  CDib::Replace(dib_, nullptr);
  CDib::Replace(previewDib_, nullptr);
}

void ImageReference::SetState(int32_t state) {
  if (state == -1) state = kNone;
  if (state == state_) return;
  // The preview is made from dib_, so the full bitmap must be set before this state is; other
  // states drop the preview.
  if (state == kPreviewOnly) {
    RebuildPreview();
  } else {
    CDib::Replace(previewDib_, nullptr);
  }
  state_ = state;
}

// Without encoded data, or when decoding fails, preview stays null and the old preview is cleared.
void ImageReference::RebuildPreview() {
  CDib* preview = nullptr;
  if (dib_ != nullptr && dib_->GetEncodedBuffer() != nullptr && dib_->HasEncodedImage()) {
    auto image = std::make_unique<ImageRep>();
    if (image->LoadFromBufferScaled(*dib_->GetEncodedBuffer(), kPreviewSize, kPreviewSize) && image->IsValid()) {
      preview = new CDib;
      preview->AdoptImage(image.release());
    }
  }
  CDib::Replace(previewDib_, preview);
}

void ImageReference::Set(const mirova_ustring& path, CDib* dib, int32_t state) {
  fileName_ = path;
  // The bitmap goes in before the state, because SetState may build the preview from it.
  SetDib(dib);
  SetState(state);
}

void ImageReference::SetDib(CDib* dib) {
  CDib::Replace(dib_, dib);
  CacheSize();
}

void ImageReference::SetPreviewDib(CDib* dib) { CDib::Replace(previewDib_, dib); }

void ImageReference::CacheSize() {
  cachedImageWidth_ = dib_ != nullptr ? dib_->GetWidth() : 0;
  cachedImageHeight_ = dib_ != nullptr ? dib_->GetHeight() : 0;
}

void ImageReference::DropUnreadableDib() {
  if (dib_ != nullptr && !dib_->HasEncodedImage()) CDib::Replace(dib_, nullptr);
}

bool ImageReference::MatchesCachedSize(CDib* dib) const {
  if (dib == nullptr) return false;
  // A cached size of 0 by 0 means that no size is known, so any bitmap matches.
  if (cachedImageWidth_ == 0 && cachedImageHeight_ == 0) return true;
  return dib->GetWidth() == cachedImageWidth_ && dib->GetHeight() == cachedImageHeight_;
}

// The order of the fields is the one Load reads for form 3 and above; change both together.
void ImageReference::Store(CArchive& archive) const {
  archive << MakeRelativePath(GetSerializingModelPath(), fileName_);
  archive << state_;
  archive.WriteObject(state_ == kPreviewOnly ? previewDib_ : dib_);
  archive << cachedImageWidth_ << cachedImageHeight_ << cachedImageChecksum_;
  archive.WriteInt64AsInt32(modifiedTime_);
}

// Older forms hold less. Form 0 ends after the bitmap, form 1 adds size and checksum, form 2 the
// modified time, and form 3 replaces the one-byte flag with a full state. Fields a form lacks keep
// their present values.
void ImageReference::Load(CArchive& archive, int32_t form) {
  mirova_ustring fileName;
  archive >> fileName;
  fileName_ = ResolveRelativePath(GetSerializingModelPath(), fileName);
  int32_t state = kEmbedded;
  if (form < 3) {
    uint8_t embedded = 0;
    archive >> embedded;
    // In the old flag 0 means that only a preview was stored: 0 becomes kPreviewOnly, anything
    // else kEmbedded.
    state = embedded == 0 ? kPreviewOnly : kEmbedded;
  } else {
    archive >> state;
  }
  state_ = state;
  CDib* dib = nullptr;
  archive >> dib;
  // The archive holds one bitmap; it goes to the slot the state names and the other slot is
  // emptied.
  if (state == kPreviewOnly) {
    CDib::Replace(dib_, nullptr);
    CDib::Replace(previewDib_, dib);
  } else {
    CDib::Replace(previewDib_, nullptr);
    CDib::Replace(dib_, dib);
    DropUnreadableDib();
  }
  if (form > 0) archive >> cachedImageWidth_ >> cachedImageHeight_ >> cachedImageChecksum_;
  if (form > 1) archive.ReadInt32AsInt64(modifiedTime_);
}

mirova_ustring ImageReference::NormalizeFolder(const mirova_ustring& path) {
  mirova_ustring folder = mirova::utils::ToBackslashes(mirova::utils::GetFolder(path));
  while (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  // Ends in exactly one backslash, so that the folder \work cannot match a path in \work2.
  folder += u'\\';
  return folder;
}

bool ImageReference::IsRelativePath(const mirova_ustring& path) { return StartsWith(path, kRelativePrefix, false); }

// For a model in /work, the path /work/pics/a.png becomes .\pics\a.png. A path outside the folder
// is returned as it came, with its own slashes.
mirova_ustring ImageReference::MakeRelativePath(const mirova_ustring& modelPath, const mirova_ustring& path) {
  if (modelPath.empty()) return path;
  const mirova_ustring folder = NormalizeFolder(modelPath);
  const mirova_ustring stored = mirova::utils::ToBackslashes(path);
  // File names are case-sensitive here: the folder must match exactly.
  if (!StartsWith(stored, folder, false)) return path;
  return kRelativePrefix + stored.substr(folder.size());
}

// Turns .\pics\a.png back into /work/pics/a.png for a model in /work. Paths without the prefix, or
// with no model path to resolve against, pass through unchanged.
mirova_ustring ImageReference::ResolveRelativePath(const mirova_ustring& modelPath, const mirova_ustring& path) {
  if (modelPath.empty() || !StartsWith(path, kRelativePrefix, true)) return path;
  return ToSlashes(NormalizeFolder(modelPath) + path.substr(kRelativePrefix.size()));
}
