/*
 * Keeps a raster image in up to three forms: encoded bytes, decoded pixels and a window bitmap,
 * the latter two made on demand and cached. Filling starts from bytes or from pixels; GetImageRep
 * decodes bytes when pixels are asked for, and EnsureEncoded goes the other way before storing.
 * Replacing the contents goes through FreeContents, which also clears the alpha counts and the
 * mark of a failed decode. Code that changes the pixels in place has to recount them and, where
 * wanted, re-encode, or the forms drift apart.
 */
#include "common/serialization/dib.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "common/serialization/archive.h"
#include "common/serialization/file_generation.h"
#include "common/serialization/version_map.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_filters.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/image/win_bmp.h"
#include "common/utils/mfc/exceptions.h"
#include "common/utils/path_utils.h"

using mirova::bmputils::CWinBmp;
using mirova::imageutils::ImageBuffer;
using mirova::imageutils::ImageRep;
using mirova::mfc::CArchive;
using mirova::mfc::CArchiveException;
using mirova::utils::CColor;
using mirova::utils::mirova_ustring;
namespace imageutils = mirova::imageutils;

// The schema number 3 matches the highest stored layout that Load tells apart.
MIROVA_IMPLEMENT_SERIAL(CDib, CObject, mirova::mfc::CRuntimeClass::kVersionable | 3)

namespace {

// The encoding rule of bitmaps made from pixels: PNG keeps alpha, JPEG
// everything else.
bool EncodeByDepth(const ImageRep& image, ImageBuffer& buffer) {
  if (image.GetBytesPerPixel() == 4) return buffer.EncodeFrom(image, imageutils::kFormatPng, CDib::kPngOption);
  return buffer.EncodeFrom(image, imageutils::kFormatJpeg, CDib::kJpegQuality);
}

// The -1 for other depths is a marker that CreateFromPixels tests for with pixelType < 0.
int32_t PixelTypeForBits(int32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 32:
      return ImageRep::kRGBA;
    case 24:
      return ImageRep::kRGB;
    case 8:
      return ImageRep::kGrey;
    default:
      return -1;
  }
}

// Pins a count too large for 32 bits at the maximum, where a plain cast could turn it negative and
// upset the "> 0" tests.
int32_t ClampCount(int64_t count) {
  return count > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                     : static_cast<int32_t>(count);
}

}  // namespace

CDib::CDib() = default;

CDib::CDib(const CDib& other) : CObject() { CopyFrom(other); }

CDib::~CDib() { FreeContents(); }

// The test is <= 0 because a bitmap that was never retained goes from 0 to -1 and must be deleted
// too. The object has to live on the heap, and the caller may not touch it after letting go.
void CDib::Release() {
  if (--refCount_ <= 0) delete this;
}

// With the held bitmap handed in at count 1, the count runs 1, 2, 1. Releasing first would reach 0
// and delete the bitmap that is about to be kept.
void CDib::Replace(CDib*& held, CDib* dib) {
  if (dib != nullptr) dib->Retain();
  if (held != nullptr) held->Release();
  held = dib;
}

void CDib::FreeContents() {
  delete encoded_;
  encoded_ = nullptr;
  delete image_;
  image_ = nullptr;
  delete winBitmap_;
  winBitmap_ = nullptr;
  opaqueCount_ = transparentCount_ = partialCount_ = 0;
  // New contents get their own chance to decode.
  undecodable_ = false;
}

// Bytes and pixels are copied independently: if one copy fails, that form is left null and the
// other is still tried. The window bitmap is not copied, since GetWinBitmap can rebuild it, and
// the counts are taken over without a recount.
void CDib::CopyFrom(const CDib& other) {
  if (&other == this) return;
  FreeContents();
  refCount_ = 0;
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
  opaqueCount_ = other.opaqueCount_;
  transparentCount_ = other.transparentCount_;
  partialCount_ = other.partialCount_;
}

// Only encoded bytes are compared. Two bitmaps that hold adopted pixels but no bytes therefore
// count as different even when their pixels agree.
bool CDib::IsSameImage(const CDib* other) const {
  if (other == nullptr) return false;
  if (other == this) return true;
  return encoded_ != nullptr && encoded_->Equals(other->encoded_);
}

bool CDib::LoadFromFile(const mirova_ustring& path) {
  FreeContents();
  // The buffer stays in a unique_ptr until it is accepted, so a refused file leaves the bitmap
  // empty. Nothing is decoded yet, so success says only that the kind was recognised.
  auto buffer = std::make_unique<ImageBuffer>();
  if (!buffer->LoadFromFile(path) || buffer->GetKind() == imageutils::kFormatUnknown) return false;
  encoded_ = buffer.release();
  return true;
}

bool CDib::LoadFromBytes(uint32_t length, uint8_t* bytes, bool takeOwnership, int32_t quality) {
  FreeContents();
  auto buffer = std::make_unique<ImageBuffer>();
  if (!buffer->Assign(length, bytes, takeOwnership, quality) || !buffer->HasData()) return false;
  encoded_ = buffer.release();
  return true;
}

bool CDib::LoadFromBuffer(const ImageBuffer* buffer) {
  FreeContents();
  if (buffer == nullptr) return false;
  auto copy = std::make_unique<ImageBuffer>();
  if (!copy->CopyFrom(*buffer) || !copy->HasData()) return false;
  encoded_ = copy.release();
  return true;
}

// The old contents are freed before the copy is made, so the image passed in must not be the one
// this bitmap holds. When encoding fails the result is false, yet the pixels and their counts
// stay.
bool CDib::SetImage(const ImageRep* image, int32_t kind, int32_t quality) {
  FreeContents();
  if (image == nullptr) return false;
  auto copy = std::make_unique<ImageRep>();
  if (!copy->CopyFrom(*image) || !copy->IsValid()) return false;
  image_ = copy.release();
  CountPixels();
  auto buffer = std::make_unique<ImageBuffer>();
  if (!buffer->EncodeFrom(*image_, kind, quality)) return false;
  encoded_ = buffer.release();
  return true;
}

bool CDib::CreateFromPixels(int32_t width, int32_t height, int32_t bitsPerPixel, int32_t rowBytes,
                            const uint8_t* pixels, double scale) {
  const int32_t pixelType = PixelTypeForBits(bitsPerPixel);
  if (pixelType < 0 || pixels == nullptr || width < 1 || height < 1) return false;
  // Worked out in 64 bits because width times four can exceed 32. For width 10 at 24 bits the
  // tight row is 30 bytes, so rowBytes 32 gives a padding of 2, while 28 or a negative stride is
  // refused.
  const int64_t tightRow = int64_t{width} * (bitsPerPixel / 8);
  if (rowBytes != 0 && rowBytes < tightRow) return false;
  const int64_t padding = rowBytes == 0 ? 0 : rowBytes - tightRow;
  if (padding > std::numeric_limits<int32_t>::max()) return false;
  auto image = std::make_unique<ImageRep>();
  image->CreateFromPixels(width, height, pixelType, static_cast<int32_t>(padding), pixels);
  if (!image->IsValid()) return false;
  if (scale != 1.0 && !image->ScaleBy(scale)) return false;
  // The old contents go only once the new image is complete, so each failure above leaves the
  // bitmap unchanged.
  FreeContents();
  image_ = image.release();
  CountPixels();
  auto buffer = std::make_unique<ImageBuffer>();
  // A failed encoding still counts as success, because the pixels are held and EnsureEncoded can
  // try again later.
  if (EncodeByDepth(*image_, *buffer)) encoded_ = buffer.release();
  return true;
}

// Ownership passes even on refusal: an invalid image is deleted here, and the caller must not use
// it again. A null just empties the bitmap.
void CDib::AdoptImage(ImageRep* image) {
  FreeContents();
  if (image == nullptr) return;
  if (!image->IsValid()) {
    delete image;
    return;
  }
  image_ = image;
  CountPixels();
}

void CDib::EnsureEncoded() {
  if (image_ == nullptr || encoded_ != nullptr) return;
  auto buffer = std::make_unique<ImageBuffer>();
  if (EncodeByDepth(*image_, *buffer)) encoded_ = buffer.release();
}

// The transparency queries rely on these cached counts, so this has to run after each change to
// image_'s pixels.
void CDib::CountPixels() {
  if (image_ == nullptr) {
    opaqueCount_ = transparentCount_ = partialCount_ = 0;
    return;
  }
  int64_t opaque = 0, transparent = 0, partial = 0;
  image_->CountAlphaClasses(opaque, transparent, partial);
  opaqueCount_ = ClampCount(opaque);
  transparentCount_ = ClampCount(transparent);
  partialCount_ = ClampCount(partial);
}

bool CDib::Decode() {
  if (encoded_ == nullptr || !encoded_->HasData()) return false;
  auto image = std::make_unique<ImageRep>();
  if (!image->LoadFromBuffer(*encoded_) || !image->IsValid()) {
    // The mark stops GetImageRep from repeating a decode that has already failed. Having no bytes
    // at all does not set it.
    undecodable_ = true;
    return false;
  }
  delete image_;
  image_ = image.release();
  CountPixels();
  return true;
}

ImageRep* CDib::GetImageRep() {
  if (undecodable_) return nullptr;
  if (image_ == nullptr) Decode();
  return image_;
}

// Clearing image_ keeps FreeContents from deleting what the caller now owns. The encoded bytes
// stay, so a later query decodes a fresh image from them.
ImageRep* CDib::TakeImage() {
  ImageRep* image = GetImageRep();
  image_ = nullptr;
  return image;
}

// If no encoded bytes are held the pixels are gone for good, so EnsureEncoded belongs before this
// for a bitmap made by AdoptImage.
void CDib::DropDecodedImage() {
  delete image_;
  image_ = nullptr;
}

int32_t CDib::GetWidth() {
  if (image_ != nullptr) return image_->GetWidth();
  // Reads just the header, without decoding pixels. The undecodable mark is not consulted, so a
  // readable header still gives a size after a failed decode.
  if (encoded_ != nullptr && encoded_->DecodeInfo()) return encoded_->GetWidth();
  return 0;
}

int32_t CDib::GetHeight() {
  if (image_ != nullptr) return image_->GetHeight();
  if (encoded_ != nullptr && encoded_->DecodeInfo()) return encoded_->GetHeight();
  return 0;
}

int32_t CDib::GetBitsPerPixel() {
  if (image_ != nullptr) return 8 * image_->GetBytesPerPixel();
  if (encoded_ != nullptr && encoded_->DecodeInfo()) return 8 * encoded_->GetBytesPerPixel();
  return 0;
}

uint8_t* CDib::GetPixels() {
  ImageRep* image = GetImageRep();
  return image != nullptr ? image->GetPixels() : nullptr;
}

CColor CDib::GetAverageColor() {
  ImageRep* image = GetImageRep();
  return image != nullptr ? image->GetAverageColor() : CColor();
}

bool CDib::HasEncodedImage() const { return encoded_ != nullptr && encoded_->HasData(); }

int32_t CDib::GetEncodedKind() const { return encoded_ != nullptr ? encoded_->GetKind() : 0; }

uint32_t CDib::GetEncodedSize() const { return encoded_ != nullptr ? encoded_->GetLength() : 0; }

int32_t CDib::GetJpegQuality() const { return encoded_ != nullptr ? encoded_->GetQuality() : 0; }

void CDib::SetJpegQuality(int32_t quality) {
  if (encoded_ != nullptr) encoded_->SetQuality(quality);
}

// Does not decode by itself; callers go through GetImageRep first, otherwise a bitmap that is
// still encoded would count as 0 pixels.
int64_t CDib::GetPixelCount() {
  if (image_ == nullptr) return 0;
  return int64_t{image_->GetWidth()} * image_->GetHeight();
}

bool CDib::HasTransparentPixels() {
  if (GetImageRep() == nullptr) return false;
  return transparentCount_ > 0;
}

bool CDib::HasOpaquePixels() {
  if (GetImageRep() == nullptr) return false;
  return opaqueCount_ > 0;
}

bool CDib::HasPartlyTransparentPixels() {
  if (GetImageRep() == nullptr) return false;
  // Whatever is neither opaque nor fully transparent must be partial. In a 100 by 100 image with
  // 9000 opaque and 800 transparent pixels, 9800 is below 10000, so the answer is true.
  return int64_t{opaqueCount_} + transparentCount_ < GetPixelCount();
}

bool CDib::IsFullyOpaque() {
  const bool decoded = GetImageRep() != nullptr;
  if (transparentCount_ > 0) return false;
  if (!decoded) return true;
  return int64_t{opaqueCount_} + transparentCount_ >= GetPixelCount();
}

double CDib::GetTransparentFraction() {
  GetImageRep();
  const int64_t pixels = GetPixelCount();
  // Without an image the pixel count is 0, and the test avoids dividing by it.
  return pixels < 1 ? 0.0 : static_cast<double>(transparentCount_) / static_cast<double>(pixels);
}

double CDib::GetOpaqueFraction() {
  GetImageRep();
  const int64_t pixels = GetPixelCount();
  return pixels < 1 ? 0.0 : static_cast<double>(opaqueCount_) / static_cast<double>(pixels);
}

bool CDib::CheckFormat() {
  if (encoded_ == nullptr) return true;
  const int32_t kind = encoded_->GetKind();
  // The comparison relies on the numeric order of the kind constants: those above kFormatPhotoshop
  // are refused. A header that has not been parsed yet passes, since nothing is decoded for this
  // check.
  if (kind == imageutils::kFormatPict || kind > imageutils::kFormatPhotoshop) return false;
  if (!encoded_->IsInfoDecoded()) return true;
  return encoded_->GetWidth() != 0 && encoded_->GetHeight() != 0 && encoded_->GetBytesPerPixel() != 0;
}

// The result belongs to this bitmap and is cached; FreeContents and Resize delete it, so callers
// should not hold the pointer across those.
CWinBmp* CDib::GetWinBitmap() {
  if (winBitmap_ != nullptr) return winBitmap_;
  ImageRep* image = GetImageRep();
  if (image == nullptr) return nullptr;
  auto bitmap = std::make_unique<CWinBmp>();
  if (!bitmap->CopyFrom(*image) || !bitmap->IsValid()) return nullptr;
  winBitmap_ = bitmap.release();
  return winBitmap_;
}

// Keeps the present kind and swaps the bytes only after the new encoding succeeded; on failure the
// former bytes remain.
void CDib::Reencode(int32_t quality) {
  if (encoded_ == nullptr || image_ == nullptr) return;
  auto buffer = std::make_unique<ImageBuffer>();
  if (buffer->EncodeFrom(*image_, encoded_->GetKind(), quality)) {
    delete encoded_;
    encoded_ = buffer.release();
  }
}

bool CDib::ConvertAlphaToMask() {
  ImageRep* image = GetImageRep();
  if (image == nullptr || !image->AlphaToInverseGrey()) return false;
  CountPixels();
  Reencode(0);
  return true;
}

bool CDib::ConvertMaskToAlpha() {
  ImageRep* image = GetImageRep();
  if (image == nullptr || !image->GreyToAlpha()) return false;
  CountPixels();
  Reencode(0);
  return true;
}

bool CDib::Resize(int32_t width, int32_t height, bool reencode) {
  ImageRep* image = GetImageRep();
  if (image == nullptr) return false;
  const bool resized = image->Resize(width, height);
  // With reencode false the bytes keep the former size, so dropping the decoded image and decoding
  // again brings that size back.
  if (reencode && encoded_ != nullptr) Reencode(encoded_->GetQuality());
  delete winBitmap_;
  winBitmap_ = nullptr;
  CountPixels();
  return resized;
}

CDib* CDib::CreateResized(int32_t width, int32_t height) {
  ImageRep* image = GetImageRep();
  if (image == nullptr) return nullptr;
  // Resizing works on a copy, so this bitmap keeps its pixels. The new one is encoded by depth,
  // PNG for four bytes per pixel and JPEG otherwise, whatever kind this one has.
  ImageRep copy;
  if (!copy.CopyFrom(*image) || !copy.Resize(width, height) || !copy.IsValid()) return nullptr;
  auto resized = std::make_unique<CDib>();
  if (!resized->CreateFromPixels(copy.GetWidth(), copy.GetHeight(), 8 * copy.GetBytesPerPixel(),
                                 copy.GetRowBytes(), copy.GetPixels()))
    return nullptr;
  return resized.release();
}

namespace {

uint8_t* CopyPixelBlock(const ImageRep& image) {
  const uint32_t size = image.GetPixelDataSize();
  if (size == 0) return nullptr;
  auto* block = new uint8_t[size];
  if (!image.CopyPixelsTo(block, size)) {
    delete[] block;
    return nullptr;
  }
  return block;
}

}  // namespace

uint8_t* CDib::CopyOpaquePixels() {
  ImageRep* image = GetImageRep();
  if (image == nullptr) return nullptr;
  // The layout of the result depends on the image: without transparency it keeps the image's own
  // bytes per pixel, otherwise it is RGBA with four.
  if (!HasTransparentPixels() && !HasPartlyTransparentPixels()) return CopyPixelBlock(*image);
  ImageRep copy;
  if (!copy.CopyFrom(*image) || !copy.ConvertToRGBA()) return nullptr;
  imageutils::ApplyAlpha opaque(255);
  copy.ApplyFilter(opaque);
  return CopyPixelBlock(copy);
}

uint8_t* CDib::CopyResizedPixels(int32_t width, int32_t height) {
  ImageRep* image = GetImageRep();
  if (image == nullptr) return nullptr;
  ImageRep copy;
  if (!copy.CopyFrom(*image) || !copy.Resize(width, height)) return nullptr;
  return CopyPixelBlock(copy);
}

bool CDib::CanSaveAs(const mirova_ustring& extension) {
  // Bytes already in the wanted format need no decoding. This is how a GIF can be saved as gif
  // although the list below lacks it. Extensions are compared without a leading dot.
  if (encoded_ != nullptr && encoded_->GetKind() != imageutils::kFormatUnknown &&
      encoded_->GetKind() == imageutils::FormatKindFromExtension(extension))
    return true;
  if (GetImageRep() == nullptr) return false;
  for (const char16_t* writable : {u"jpg", u"jpeg", u"png", u"tif", u"tiff", u"bmp"}) {
    if (extension.CompareNoCase(writable) == 0) return true;
  }
  return false;
}

bool CDib::SaveToFile(const mirova_ustring& path) {
  try {
    // The image must decode even when the stored bytes are then written unchanged, so an
    // undecodable bitmap is not saved.
    ImageRep* image = GetImageRep();
    if (image == nullptr) return false;
    const int32_t wanted = imageutils::FormatKindFromPath(path);
    if (HasEncodedImage() && encoded_->GetKind() != imageutils::kFormatUnknown &&
        (wanted == imageutils::kFormatUnknown || wanted == encoded_->GetKind()))
      return encoded_->SaveToFile(path);
    return image->SaveToFile(path);
  } catch (const std::exception&) {
    return false;
  }
}

bool CDib::SaveResizedToFile(const mirova_ustring& path, int32_t width, int32_t height) {
  try {
    ImageRep* image = GetImageRep();
    if (image == nullptr) return false;
    ImageRep copy;
    return copy.CopyFrom(*image) && copy.Resize(width, height) && copy.SaveToFile(path);
  } catch (const std::exception&) {
    return false;
  }
}

void CDib::Serialize(CArchive& archive) {
  if (archive.IsStoring()) {
    Store(archive);
  } else {
    Load(archive);
  }
}

// Writes kind, length and bytes, and for JPEG from generation 6 on also the quality. A bitmap
// without bytes is written as kind 0 and length 0.
void CDib::Store(CArchive& archive) {
  EnsureEncoded();
  const int32_t generation = GetSaveFileVersion();
  const ImageBuffer* written = encoded_;
  // The oldest generations know neither GIF nor TGA; they get PNG bytes.
  std::unique_ptr<ImageBuffer> converted;
  if (encoded_ != nullptr && !IsVersionAtLeast6(generation) &&
      (encoded_->GetKind() == imageutils::kFormatGif || encoded_->GetKind() == imageutils::kFormatTarga)) {
    converted = std::make_unique<ImageBuffer>();
    ImageRep* image = GetImageRep();
    if (image != nullptr && converted->EncodeFrom(*image, imageutils::kFormatPng, kPngOption)) {
      // Written points into converted, which therefore has to live until the bytes are in the
      // archive. The bitmap's own encoded bytes stay GIF or TGA.
      written = converted.get();
    } else {
      written = nullptr;
    }
  }
  const bool hasBytes = written != nullptr && written->HasData();
  const int32_t kind = hasBytes ? written->GetKind() : 0;
  archive << kind;
  const uint32_t length = hasBytes ? written->GetLength() : 0;
  // The length is stored signed and Load refuses negative ones, so anything above the 32-bit
  // signed maximum stops here.
  if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) archive.ThrowException(CArchiveException::genericException);
  archive << static_cast<int32_t>(length);
  if (length > 0) archive.Write(written->GetData(), length);
  if (IsVersionAtLeast6(generation) && kind == imageutils::kFormatJpeg) archive << written->GetQuality();
}

// The layout grows with the class version: 0 holds nothing, 1 a length and bytes taken as PNG, 2
// puts the kind in front, and 3 adds the quality after JPEG bytes.
void CDib::Load(CArchive& archive) {
  const uint32_t version = GetClassVersion(&classCDib);
  FreeContents();
  if (version == 0) return;
  int32_t kind = imageutils::kFormatPng;
  if (version != 1) archive >> kind;
  int32_t length = 0;
  archive >> length;
  // The count comes from the file: refuse it before allocating anything.
  if (length < 0) archive.ThrowException(CArchiveException::genericException);
  archive.CheckAvailable(static_cast<uint64_t>(length), 1);
  uint8_t* bytes = nullptr;
  if (length > 0) {
    bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (bytes == nullptr) archive.ThrowException(CArchiveException::genericException);
    if (archive.Read(bytes, static_cast<uint32_t>(length)) != static_cast<uint32_t>(length)) {
      // The block is a raw pointer until the buffer takes it, so each way out before that has to
      // free it.
      std::free(bytes);
      archive.ThrowException(CArchiveException::endOfFile);
    }
  }
  int32_t quality = 0;
  try {
    if (version >= 3 && kind == imageutils::kFormatJpeg) archive >> quality;
  } catch (...) {
    std::free(bytes);
    throw;
  }
  // Comes after all fields are read, so the archive stands at the next object even though a PICT
  // image is dropped.
  if (kind == imageutils::kFormatPict || bytes == nullptr) {
    std::free(bytes);
    return;
  }
  // The kind that counts is the one the bytes show.
  auto buffer = std::make_unique<ImageBuffer>();
  if (buffer->Assign(static_cast<uint32_t>(length), bytes, true, quality)) encoded_ = buffer.release();
}

CArchive& operator>>(CArchive& archive, CDib*& dib) {
  // The reference count is not raised here, and the pointer's former value is overwritten without
  // a release; an owner that keeps the result retains it.
  dib = static_cast<CDib*>(archive.ReadObject(CDib::GetThisClass()));
  return archive;
}
