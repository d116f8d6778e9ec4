#include "common/serialization/dib.h"

#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"

using mirova::imageutils::ImageBuffer;
using mirova::imageutils::ImageRep;
using mirova::utils::mirova_ustring;

MIROVA_IMPLEMENT_DYNCREATE(CDib, CObject)

CDib::CDib() = default;

CDib::~CDib() { FreeContents(); }

void CDib::Release() {
  if (--refCount_ <= 0) delete this;
}

void CDib::FreeContents() {
  delete encoded_;
  encoded_ = nullptr;
  delete image_;
  image_ = nullptr;
}

void CDib::CopyFrom(const CDib& other) {
  if (&other == this) return;
  FreeContents();
  undecodable_ = other.undecodable_;
  if (other.encoded_ != nullptr) {
    encoded_ = new ImageBuffer;
    if (!encoded_->CopyFrom(*other.encoded_)) {
      delete encoded_;
      encoded_ = nullptr;
    }
  }
  if (other.image_ != nullptr) {
    image_ = new ImageRep;
    if (!image_->CopyFrom(*other.image_)) {
      delete image_;
      image_ = nullptr;
    }
  }
}

bool CDib::LoadFromFile(const mirova_ustring& path) {
  FreeContents();
  auto* buffer = new ImageBuffer;
  if (!buffer->LoadFromFile(path) || buffer->GetKind() == mirova::imageutils::kFormatUnknown) {
    delete buffer;
    return false;
  }
  encoded_ = buffer;
  return true;
}

bool CDib::SetImage(const ImageRep* image, int32_t kind, int32_t quality) {
  FreeContents();
  if (image == nullptr) return false;
  auto* copy = new ImageRep;
  if (!copy->CopyFrom(*image) || !copy->IsValid()) {
    delete copy;
    return false;
  }
  image_ = copy;
  undecodable_ = false;
  auto* buffer = new ImageBuffer;
  if (!buffer->EncodeFrom(*image_, kind, quality)) {
    delete buffer;
    return false;
  }
  encoded_ = buffer;
  return true;
}

bool CDib::Decode() {
  if (encoded_ == nullptr || !encoded_->HasData()) return false;
  auto* image = new ImageRep;
  if (!image->LoadFromBuffer(*encoded_) || !image->IsValid()) {
    delete image;
    undecodable_ = true;
    return false;
  }
  image_ = image;
  return true;
}

ImageRep* CDib::GetImageRep() {
  if (undecodable_) return nullptr;
  if (image_ == nullptr) Decode();
  return image_;
}

ImageRep* CDib::TakeImageRep() {
  ImageRep* image = GetImageRep();
  image_ = nullptr;
  return image;
}

bool CDib::IsValid() { return GetImageRep() != nullptr; }

int32_t CDib::GetWidth() {
  if (image_ != nullptr) return image_->GetWidth();
  if (encoded_ != nullptr && encoded_->DecodeInfo()) return encoded_->GetWidth();
  return 0;
}

int32_t CDib::GetHeight() {
  if (image_ != nullptr) return image_->GetHeight();
  if (encoded_ != nullptr && encoded_->DecodeInfo()) return encoded_->GetHeight();
  return 0;
}

bool CDib::IsSameImage(const CDib* other) const {
  if (other == nullptr) return false;
  if (other == this) return true;
  return encoded_ != nullptr && encoded_->Equals(other->encoded_);
}

bool CDib::HasEncodedImage() const { return encoded_ != nullptr && encoded_->HasData(); }

int32_t CDib::GetEncodedKind() const { return encoded_ != nullptr ? encoded_->GetKind() : 0; }

bool CDib::SaveToFile(const mirova_ustring& path) {
  if (!IsValid()) return false;
  const int32_t wanted = mirova::imageutils::FormatKindFromPath(path);
  if (HasEncodedImage() && encoded_->GetKind() != mirova::imageutils::kFormatUnknown &&
      (wanted == mirova::imageutils::kFormatUnknown || wanted == encoded_->GetKind()))
    return encoded_->SaveToFile(path);
  ImageRep* image = GetImageRep();
  return image != nullptr && image->SaveToFile(path);
}

void CDib::ReencodeAfterEdit() {
  if (encoded_ == nullptr || image_ == nullptr) return;
  const int32_t kind = encoded_->GetKind();
  auto* buffer = new ImageBuffer;
  if (buffer->EncodeFrom(*image_, kind, 0)) {
    delete encoded_;
    encoded_ = buffer;
  } else {
    delete buffer;
  }
}

bool CDib::AlphaToGrey() {
  ImageRep* image = GetImageRep();
  if (image == nullptr || !image->AlphaToInverseGrey()) return false;
  ReencodeAfterEdit();
  return true;
}

bool CDib::GreyToAlpha() {
  ImageRep* image = GetImageRep();
  if (image == nullptr || !image->GreyToAlpha()) return false;
  ReencodeAfterEdit();
  return true;
}
