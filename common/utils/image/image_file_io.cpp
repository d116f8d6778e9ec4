// Decoding image files and bytes into ImageRep, and encoding it to files and memory, through FreeImage.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/utils/file_utils.h"
#include "common/utils/image/free_image_support.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"
#include "common/utils/path_utils.h"

namespace mirova::imageutils {

using mirova::utils::mirova_ustring;

namespace {

// Moves pictures between encoded form and ImageRep pixels through FreeImage, and manages the
// malloc block in which ImageBuffer owns encoded bytes. Loading detects the format from the
// content, decodes, checks the size, normalises the bitmap, copies its rows and finally settles on
// RGB or RGBA. Bytes from memory also face a limit on total size and, where the format allows it,
// a header check before the full decode. Saving runs the other way: BitmapForSaving, then
// EncodeToBlock, whose block is either written to a file or handed to an ImageBuffer. The load and
// save paths turn standard exceptions into a false result.
bool SideWithinLimit(unsigned side) { return side >= 1 && side <= static_cast<unsigned>(ImageRep::kMaxDecodedSide); }

// Bytes decoded from memory come from inside model files: besides the side
// limit of files, the decoder's own bitmap and ours stay below a total.
bool BytesWithinLimit(unsigned width, unsigned height, unsigned bitsPerPixel) {
  const uint64_t pixels = static_cast<uint64_t>(width) * height;
  // Depths below 32 bits count as 32, because the decoded copy may be wider than the source: 1000
  // × 1000 pixels count as 4,000,000 bytes at 8 bits and as 6,000,000 at 48.
  const uint64_t decoded = pixels * (bitsPerPixel < 32 ? 32 : bitsPerPixel) / 8;
  return decoded <= static_cast<uint64_t>(ImageRep::kMaxDecodedBytes);
}

// Reads only the header when the format can, so that a small file that
// claims an enormous picture is refused before anything is allocated.
bool HeaderWithinLimits(const uint8_t* bytes, uint64_t length, FREE_IMAGE_FORMAT format) {
  // Formats that cannot be read without pixels pass here; DecodeMemory checks their size after the
  // full decode.
  if (!fi::FreeImage_FIFSupportsNoPixels(format)) return true;
  // The stream reads the caller's bytes in place, so they must outlive it. The cast to DWORD
  // relies on the caller having limited the length to 32 bits.
  MemoryPtr stream(fi::FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
  if (!stream) return false;
  BitmapPtr header(fi::FreeImage_LoadFromMemory(format, stream.get(), LoadFlagsFor(format) | FIF_LOAD_NOPIXELS));
  if (!header) return false;
  const unsigned width = fi::FreeImage_GetWidth(header.get());
  const unsigned height = fi::FreeImage_GetHeight(header.get());
  // The sides are tested first, which also keeps the multiplication in BytesWithinLimit from
  // overflowing on huge claimed sizes.
  return SideWithinLimit(width) && SideWithinLimit(height) &&
         BytesWithinLimit(width, height, fi::FreeImage_GetBPP(header.get()));
}

// The header alone (no pixels) of bytes in a decodable format that the
// library can read that way, within the limits; null otherwise.
BitmapPtr DecodeHeader(const uint8_t* bytes, uint64_t length) {
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return nullptr;
  MemoryPtr stream(fi::FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
  if (!stream) return nullptr;
  const FREE_IMAGE_FORMAT format = fi::FreeImage_GetFileTypeFromMemory(stream.get(), 0);
  // Null here does not mean that the bytes are bad: DecodeInfo goes on to try a full decode.
  if (!IsDecodable(format) || !fi::FreeImage_FIFSupportsNoPixels(format)) return nullptr;
  BitmapPtr header(fi::FreeImage_LoadFromMemory(format, stream.get(), LoadFlagsFor(format) | FIF_LOAD_NOPIXELS));
  if (!header) return nullptr;
  const unsigned width = fi::FreeImage_GetWidth(header.get());
  const unsigned height = fi::FreeImage_GetHeight(header.get());
  if (width == 0 || height == 0 || !SideWithinLimit(width) || !SideWithinLimit(height) ||
      !BytesWithinLimit(width, height, fi::FreeImage_GetBPP(header.get())))
    return nullptr;
  return header;
}

// Detects and decodes encoded bytes into a normalised bitmap within the
// limits; null otherwise. `kind` receives the detected format kind.
BitmapPtr DecodeMemory(const uint8_t* bytes, uint64_t length, int32_t& kind) {
  // Set before any early return, so the caller never reads a stale kind. Once the format is
  // detected, the kind is filled in even if decoding then fails.
  kind = kFormatUnknown;
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return nullptr;
  MemoryPtr stream(fi::FreeImage_OpenMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(length)));
  if (!stream) return nullptr;
  const FREE_IMAGE_FORMAT format = fi::FreeImage_GetFileTypeFromMemory(stream.get(), 0);
  kind = FormatKindFromFreeImage(format);
  if (!IsDecodable(format)) return nullptr;
  // Uses a stream of its own, so the position of the stream used for the full load is not moved.
  if (!HeaderWithinLimits(bytes, length, format)) return nullptr;
  BitmapPtr loaded(fi::FreeImage_LoadFromMemory(format, stream.get(), LoadFlagsFor(format)));
  if (!loaded) return nullptr;
  // Checked again on the decoded bitmap, since the header check lets formats without header-only
  // loading through.
  const unsigned width = fi::FreeImage_GetWidth(loaded.get());
  const unsigned height = fi::FreeImage_GetHeight(loaded.get());
  if (!SideWithinLimit(width) || !SideWithinLimit(height) ||
      !BytesWithinLimit(width, height, fi::FreeImage_GetBPP(loaded.get()))) {
    return nullptr;
  }
  FIBITMAP* normalised = NormaliseBitmap(loaded.get());
  // Normalising may hand back the same bitmap. Wrapping it in a second BitmapPtr would unload it
  // twice, so the existing owner is returned in that case.
  if (normalised == loaded.get()) return loaded;
  return BitmapPtr(normalised);
}

// Encodes to a new malloc block; null and size 0 when nothing came out.
uint8_t* EncodeToBlock(FIBITMAP* bitmap, FREE_IMAGE_FORMAT format, int flags, uint32_t& size) {
  size = 0;
  if (format == FIF_UNKNOWN) return nullptr;
  MemoryPtr stream(fi::FreeImage_OpenMemory(nullptr, 0));
  if (!stream || !fi::FreeImage_SaveToMemory(format, bitmap, stream.get(), flags)) return nullptr;
  BYTE* data = nullptr;
  DWORD count = 0;
  if (!fi::FreeImage_AcquireMemory(stream.get(), &data, &count) || data == nullptr || count == 0) return nullptr;
  // The acquired bytes belong to the stream and vanish with it, so they are copied. The copy comes
  // from malloc because ImageBuffer and SaveToFileAs release it with free.
  auto* block = static_cast<uint8_t*>(std::malloc(count));
  if (block == nullptr) return nullptr;
  std::memcpy(block, data, count);
  size = count;
  return block;
}

// The image as a library bitmap, flattened to 24 bits when asked and the
// image has alpha.
BitmapPtr BitmapForSaving(const ImageRep& image, bool withoutAlpha) {
  BitmapPtr bitmap = BitmapFromImage(image);
  if (bitmap && withoutAlpha && fi::FreeImage_GetBPP(bitmap.get()) == 32) {
    // The conversion runs before reset releases the old bitmap, so its input is still alive. A
    // failed conversion leaves null, which the callers check.
    bitmap.reset(fi::FreeImage_ConvertTo24Bits(bitmap.get()));
  }
  return bitmap;
}

// Lower case lets the comparisons in the save methods treat JPG and jpg alike.
mirova_ustring LowerExtension(const mirova_ustring& path) {
  mirova_ustring extension = mirova::utils::GetExtension(path);
  extension.ToLower();
  return extension;
}

}  // namespace

namespace {

// Copies the bitmap's rows as they are (one byte per pixel is grey, three
// RGB, anything else RGBA), top row first.
void CopyBitmapPixels(ImageRep& image, FIBITMAP* bitmap) {
  // Freed first, so that the early return below leaves an empty image and not the old one.
  image.Free();
  const unsigned bits = fi::FreeImage_GetBPP(bitmap);
  // One bit divided by 8 would give 0 bytes, so that depth is counted as one byte per pixel.
  const int32_t bytesPerPixel = bits == 1 ? 1 : static_cast<int32_t>(bits / 8);
  const int32_t type = bytesPerPixel == 1 ? ImageRep::kGrey : bytesPerPixel == 3 ? ImageRep::kRGB : ImageRep::kRGBA;
  const int64_t width = fi::FreeImage_GetWidth(bitmap);
  const int64_t height = fi::FreeImage_GetHeight(bitmap);
  const int64_t pitch = fi::FreeImage_GetPitch(bitmap);
  // FreeImage pads rows to 4 bytes: 5 RGB pixels take 15 bytes in a pitch of 16, so the padding is
  // 1. A 1-bit bitmap 100 pixels wide has a pitch of 16, which gives -84 and is refused below.
  const int64_t padding = pitch - static_cast<int64_t>(ImageRep::BytesPerPixelForType(type)) * width;
  // The rows we copy must lie inside the bitmap's own rows.
  if (padding < 0 || padding > INT32_MAX || width > INT32_MAX || height > INT32_MAX) return;
  image.CreateFromPixels(static_cast<int32_t>(width), static_cast<int32_t>(height), type,
                         static_cast<int32_t>(padding), fi::FreeImage_GetBits(bitmap));
  image.FlipVertical();  // the library keeps the bottom row first
}

}  // namespace

// The caller keeps ownership of the bitmap. One that was loaded as a header only has no pixels and
// leaves the image empty.
void ImageRep::CreateFromFreeImageBitmap(FIBITMAP* bitmap) {
  Free();
  if (bitmap == nullptr || !fi::FreeImage_HasPixels(bitmap)) return;
  FIBITMAP* normalised = NormaliseBitmap(bitmap);
  if (normalised == nullptr) return;
  CopyBitmapPixels(*this, normalised);
  // Only a bitmap newly made by NormaliseBitmap is released here; the caller's own must survive.
  if (normalised != bitmap) fi::FreeImage_Unload(normalised);
}

// `loaded` stays the caller's to release. `fromMemory` adds the limit on total bytes to the limit
// on each side.
bool ImageRep::BuildFromLoadedBitmap(FIBITMAP* loaded, int32_t kind, bool fromMemory) {
  Free();
  if (loaded == nullptr) return false;
  FIBITMAP* normalised = NormaliseBitmap(loaded);
  if (normalised == nullptr) return false;
  // Holds the normalised bitmap only if it is a new one, so that every return below releases it
  // without touching `loaded`.
  BitmapPtr owned(normalised != loaded ? normalised : nullptr);
  const unsigned width = fi::FreeImage_GetWidth(normalised);
  const unsigned height = fi::FreeImage_GetHeight(normalised);
  if (!SideWithinLimit(width) || !SideWithinLimit(height)) return false;
  if (fromMemory && !BytesWithinLimit(width, height, fi::FreeImage_GetBPP(normalised))) return false;
  CreateFromFreeImageBitmap(normalised);
  SettlePixelType(kind == kFormatBmp);
  return IsValid();
}

// Brings a loaded image to three or four bytes per pixel. Three-byte images pass through
// unchanged, and four-byte ones are examined only when they came from a BMP.
void ImageRep::SettlePixelType(bool wasBmp) {
  if (pixels_ == nullptr) return;
  if (bytesPerPixel_ == 4) {
    if (!wasBmp) return;
    // A 32-bit BMP with nothing in its alpha bytes was never meant to be transparent.
    for (int32_t r = 0; r < height_; ++r) {
      const uint8_t* p = GetRow(r);
      for (int32_t c = 0; c < width_; ++c, p += 4) {
        // A single nonzero alpha byte is enough to keep the image as RGBA.
        if (p[3] != 0) return;
      }
    }
    ConvertToRGB();
  } else if (bytesPerPixel_ < 3) {
    // An image that cannot be widened to RGB is dropped, so the caller's IsValid check reports the
    // failure.
    if (!ConvertToRGB()) Free();
  }
}

bool ImageRep::LoadFromFile(const mirova_ustring& path) { return LoadFromFileScaled(path, 0, 0); }

// The image is emptied first, so a load that fails leaves nothing of the previous picture.
bool ImageRep::LoadFromFileScaled(const mirova_ustring& path, int32_t width, int32_t height) {
  Free();
  try {
    const std::string name = path.ToUtf8();
    if (name.empty()) return false;
    // Looks at the file's content, so a picture with the wrong extension still loads. Saving, in
    // contrast, picks the format from the name.
    const FREE_IMAGE_FORMAT format = fi::FreeImage_GetFileType(name.c_str(), 0);
    const int32_t kind = FormatKindFromFreeImage(format);
    if (!IsDecodable(format)) return false;
    BitmapPtr loaded(fi::FreeImage_Load(format, name.c_str(), LoadFlagsFor(format)));
    // Passing false means that a file is held to the side limit only, not to the total byte limit.
    if (!BuildFromLoadedBitmap(loaded.get(), kind, false)) return false;
  } catch (const std::exception&) {
    Free();
    return false;
  }
  // Scaling needs both sides: if either is 0 the image keeps its own size, which is how
  // LoadFromFile uses this method.
  if (width != 0 && height != 0) return ResizeToFit(width, height);
  return IsValid();
}

// DecodeMemory has already applied the size limits and normalised the bitmap, so only the copy and
// the choice of pixel type remain.
bool ImageRep::LoadFromBytes(const uint8_t* bytes, uint64_t length) {
  Free();
  try {
    int32_t kind = kFormatUnknown;
    BitmapPtr bitmap = DecodeMemory(bytes, length, kind);
    if (!bitmap) return false;
    CreateFromFreeImageBitmap(bitmap.get());
    SettlePixelType(kind == kFormatBmp);
  } catch (const std::exception&) {
    // An exception may come after part of the work; freeing makes the IsValid below return false.
    Free();
  }
  return IsValid();
}

bool ImageRep::LoadFromBuffer(const ImageBuffer& buffer) { return LoadFromBufferScaled(buffer, 0, 0); }

bool ImageRep::LoadFromBufferScaled(const ImageBuffer& buffer, int32_t width, int32_t height) {
  // An empty buffer returns before Free, so the current picture is kept. Bytes that fail to
  // decode, in contrast, leave the image empty.
  if (!buffer.HasData()) return false;
  Free();
  if (!LoadFromBytes(buffer.GetData(), buffer.GetLength())) return false;
  if (width != 0 && height != 0) return ResizeToFit(width, height);
  return IsValid();
}

// Picks a default for the format: 70 as JPEG quality, 4 as PNG compression. For other extensions
// the 0 is not used.
bool ImageRep::SaveToFile(const mirova_ustring& path) const {
  const mirova_ustring extension = LowerExtension(path);
  int32_t quality = 0;
  if (extension == u"jpg" || extension == u"jpeg") {
    quality = ImageBuffer::kDefaultQuality;
  } else if (extension == u"png") {
    quality = 4;
  }
  return SaveToFileAs(path, quality);
}

// The extension decides what `quality` means. For JPEG it is clamped to 1 to 100, so 0 becomes 1
// and 250 becomes 100; for PNG it is a compression setting.
bool ImageRep::SaveToFileAs(const mirova_ustring& path, int32_t quality) const {
  if (!IsValid()) return false;
  try {
    const mirova_ustring extension = LowerExtension(path);
    int flags = 0;
    if (extension == u"jpg" || extension == u"jpeg") {
      flags = JpegQualityFlag(quality < 1 ? 1 : quality > 100 ? 100 : quality);
    } else if (extension == u"png") {
      flags = PngCompressionFlag(quality);
    }
    const FREE_IMAGE_FORMAT format = fi::FreeImage_GetFIFFromFilename(path.ToUtf8().c_str());
    if (format == FIF_UNKNOWN) return false;
    // JPEG and BMP are written without alpha. The conversion to 24 bits drops the alpha bytes and
    // does not blend the colours with a background.
    BitmapPtr bitmap = BitmapForSaving(*this, format == FIF_JPEG || format == FIF_BMP);
    if (!bitmap) return false;
    // Dots per metre: 3780 × 0.0254 is about 96 dots per inch.
    fi::FreeImage_SetDotsPerMeterX(bitmap.get(), 3780);
    fi::FreeImage_SetDotsPerMeterY(bitmap.get(), 3780);
    // Encoded in memory first, so that a failure never leaves a half-written
    // file in place of an existing one.
    uint32_t size = 0;
    uint8_t* block = EncodeToBlock(bitmap.get(), format, flags, size);
    // The writer takes a signed 32-bit size, so a larger block is refused before the cast.
    const bool written = block != nullptr && size <= INT32_MAX &&
                         mirova::utils::WriteFileContents(block, static_cast<int32_t>(size), path);
    std::free(block);
    return written;
  } catch (const std::exception&) {
    return false;
  }
}

// The caller names the format by kind, and only JPEG is flattened here. The buffer receives just
// the bytes; its kind and cached size are left for EncodeFrom to set.
bool ImageRep::SaveToMemory(int32_t kind, int32_t quality, ImageBuffer& buffer, uint32_t& length) const {
  length = 0;
  try {
    int flags = 0;
    if (kind == kFormatJpeg) flags = JpegQualityFlag(quality < 1 ? 1 : quality > 100 ? 100 : quality);
    if (kind == kFormatPng) flags = PngCompressionFlag(quality);
    BitmapPtr bitmap = BitmapForSaving(*this, kind == kFormatJpeg);
    if (!bitmap) return false;
    uint8_t* block = EncodeToBlock(bitmap.get(), FreeImageFromFormatKind(kind), flags, length);
    // The buffer now owns the block. If encoding failed, the block is null and the buffer's
    // earlier data is gone too, with length 0 giving the false result.
    buffer.TakeData(block, length);
    return length != 0;
  } catch (const std::exception&) {
    length = 0;
    return false;
  }
}

// Rescales a bitmap made from this image, and the image's own pixels are replaced only once the
// scaled bitmap exists. A failed rescale therefore leaves the picture as it was.
bool ImageRep::RescaleBilinear(int32_t width, int32_t height) {
  if (!IsValid()) return false;
  BitmapPtr source = BitmapFromImage(*this);
  if (!source) return false;
  BitmapPtr scaled(fi::FreeImage_Rescale(source.get(), width, height, FILTER_BILINEAR));
  if (!scaled) return false;
  CopyBitmapPixels(*this, scaled.get());
  return IsValid();
}

// Works like RescaleBilinear but with the box filter, which averages the source pixels each target
// pixel covers when shrinking.
bool ImageRep::RescaleBox(int32_t width, int32_t height) {
  if (!IsValid()) return false;
  BitmapPtr source = BitmapFromImage(*this);
  if (!source) return false;
  BitmapPtr scaled(fi::FreeImage_Rescale(source.get(), width, height, FILTER_BOX));
  if (!scaled) return false;
  CopyBitmapPixels(*this, scaled.get());
  return IsValid();
}

// --- ImageBuffer ---------------------------------------------------------------

ImageBuffer::~ImageBuffer() { std::free(data_); }

// The size fields keep their old values, but the getters return 0 while decoded_ is false. The
// quality setting also survives.
void ImageBuffer::Free() {
  std::free(data_);
  data_ = nullptr;
  length_ = 0;
  kind_ = kFormatUnknown;
  decoded_ = false;
}

// Passing the block already held must not free it. A null block always gets length 0, which keeps
// the pair consistent.
void ImageBuffer::TakeData(uint8_t* data, uint32_t length) {
  if (data != data_) std::free(data_);
  data_ = data;
  length_ = data != nullptr ? length : 0;
}

// Free runs first, so `bytes` must not point into this buffer's own data.
bool ImageBuffer::Assign(uint32_t length, uint8_t* bytes, bool takeOwnership, int32_t quality) {
  Free();
  quality_ = quality;
  if (bytes == nullptr || length == 0) {
    // Ownership passes even when the call fails, so the caller must not free the block again.
    if (takeOwnership) std::free(bytes);
    return false;
  }
  if (takeOwnership) {
    data_ = bytes;
  } else {
    data_ = static_cast<uint8_t*>(std::malloc(length));
    if (data_ == nullptr) return false;
    std::memcpy(data_, bytes, length);
  }
  length_ = length;
  // Unrecognised bytes are still kept and the call succeeds, unlike in LoadFromFile, which rejects
  // them.
  kind_ = DetectFormatKindFromMemory(data_, length_);
  return true;
}

bool ImageBuffer::LoadFromFile(const mirova_ustring& path) {
  Free();
  std::string bytes;
  if (!mirova::utils::ReadFileToString(path, bytes) || bytes.empty() || bytes.size() > UINT32_MAX) return false;
  // Detection comes before the allocation, so an unrecognised file leaves the buffer empty.
  const int32_t kind = DetectFormatKindFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (kind == kFormatUnknown) return false;
  data_ = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (data_ == nullptr) return false;
  std::memcpy(data_, bytes.data(), bytes.size());
  length_ = static_cast<uint32_t>(bytes.size());
  kind_ = kind;
  return true;
}

bool ImageBuffer::EncodeFrom(const ImageRep& image, int32_t kind, int32_t quality) {
  Free();
  uint32_t length = 0;
  if (!image.SaveToMemory(kind, quality, *this, length)) {
    Free();
    return false;
  }
  // The size is known from the source image, so a later DecodeInfo returns at once without
  // decoding.
  decoded_ = true;
  width_ = image.GetWidth();
  height_ = image.GetHeight();
  bytesPerPixel_ = image.GetBytesPerPixel();
  // TakeData leaves the kind alone, and Free has reset it, so it must be set here.
  kind_ = kind;
  return true;
}

// A path with no known image extension is accepted and takes the buffer's own kind. A known one
// must agree: PNG bytes are not written to a .jpg path.
bool ImageBuffer::SaveToFile(const mirova_ustring& path) const {
  int32_t kind = FormatKindFromPath(path);
  if (kind == kFormatUnknown) kind = kind_;
  if (kind != kind_ || kind == kFormatUnknown || data_ == nullptr || length_ > INT32_MAX) return false;
  return mirova::utils::WriteFileContents(data_, static_cast<int32_t>(length_), path);
}

bool ImageBuffer::CopyFrom(const ImageBuffer& other) {
  // Without this check the free below would destroy the very bytes about to be copied.
  if (&other == this) return true;
  std::free(data_);
  data_ = nullptr;
  length_ = 0;
  // Copying an empty buffer succeeds and leaves this one empty.
  if (other.data_ != nullptr && other.length_ != 0) {
    data_ = static_cast<uint8_t*>(std::malloc(other.length_));
    if (data_ == nullptr) {
      // data_ is already null here; Free also clears the kind and the cached size, so nothing of
      // the old image remains.
      Free();
      return false;
    }
    std::memcpy(data_, other.data_, other.length_);
    length_ = other.length_;
  }
  kind_ = other.kind_;
  quality_ = other.quality_;
  decoded_ = other.decoded_;
  width_ = other.width_;
  height_ = other.height_;
  bytesPerPixel_ = other.bytesPerPixel_;
  return true;
}

// An empty buffer equals only itself, not another empty buffer.
bool ImageBuffer::Equals(const ImageBuffer* other) const {
  if (other == this) return true;
  if (other == nullptr || length_ == 0 || data_ == nullptr || other->length_ == 0 || other->data_ == nullptr) {
    return false;
  }
  // Sizes are compared only when both are known; otherwise the bytes alone decide, and nothing is
  // decoded for the comparison.
  if (decoded_ && other->decoded_ &&
      (width_ != other->width_ || height_ != other->height_ || bytesPerPixel_ != other->bytesPerPixel_)) {
    return false;
  }
  if (kind_ != other->kind_) return false;
  // JPEG buffers with different quality settings count as different even if their bytes are the
  // same.
  if (kind_ == kFormatJpeg && quality_ != other->quality_) return false;
  return length_ == other->length_ && std::memcmp(data_, other->data_, length_) == 0;
}

bool ImageBuffer::MatchesExtension(const mirova_ustring& extension) const {
  return FormatKindFromExtension(extension) == kind_;
}

bool ImageBuffer::DecodeInfo() {
  if (data_ == nullptr || length_ == 0) return false;
  // The cached size stays valid until Free clears the flag. A failed decode is not remembered, so
  // the next call tries again.
  if (decoded_) return true;
  try {
    int32_t kind = kFormatUnknown;
    // Only the header where the library can read it alone: the size of an
    // image whose pixel data is damaged or cut short is still known.
    BitmapPtr bitmap = DecodeHeader(data_, length_);
    if (!bitmap) bitmap = DecodeMemory(data_, length_, kind);
    if (!bitmap) return false;
    width_ = static_cast<int32_t>(fi::FreeImage_GetWidth(bitmap.get()));
    height_ = static_cast<int32_t>(fi::FreeImage_GetHeight(bitmap.get()));
    const unsigned bits = fi::FreeImage_GetBPP(bitmap.get());
    // Depths below 8 bits would divide to 0 and are counted as one byte; 24 bits give 3.
    bytesPerPixel_ = bits == 0 ? 0 : bits < 8 ? 1 : static_cast<int32_t>(bits / 8);
    decoded_ = true;
  } catch (const std::exception&) {
    decoded_ = false;
  }
  return decoded_;
}

}  // namespace mirova::imageutils
