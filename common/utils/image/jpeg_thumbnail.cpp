// JPEG decoding at a reduced DCT scale with libjpeg, and thumbnails built on it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "common/utils/file_utils.h"
#include "common/utils/image/image_buffer.h"
#include "common/utils/image/image_format.h"
#include "common/utils/image/image_rep.h"

namespace mirova::imageutils {

namespace {

// libjpeg ends fatal errors by calling error_exit, which must not return.
// We jump back to the decoding function; only libjpeg's C frames lie in
// between, so nothing of ours is skipped.
struct JpegErrorManager {
  // Must stay the first member: libjpeg only knows a pointer to this part, and JumpOnError casts
  // it back to the whole structure.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}

// Warnings about damaged data are not worth a line on the error stream.
void IgnoreMessage(j_common_ptr) {}

// A non-null file wins over the bytes. Neither is owned: the caller keeps the bytes alive and
// closes the file after decoding.
struct JpegSource {
  const uint8_t* bytes = nullptr;
  unsigned long length = 0;
  std::FILE* file = nullptr;
};

// The smallest power of two d with box × d ≥ side.
unsigned ScaleDenominator(int32_t box, unsigned side) {
  // Box 200 and side 1500 try 200, 400, 800, then 1600, so the exponent is 3 and the result 8; the
  // decoded side is then 188, inside the box. The box must be at least 1, or the shift would never
  // grow.
  unsigned exponent = 0;
  while (exponent < 16 && static_cast<uint64_t>(box) << exponent < side) ++exponent;
  return 1u << exponent;
}

// All state that must survive a jump back from libjpeg lives in the caller's
// structures or in volatile locals.
bool RunDecoder(const JpegSource& source, ImageRep& image, int32_t width, int32_t height, bool padding, bool asRGBA,
                int32_t& contentWidth, int32_t& contentHeight) {
  jpeg_decompress_struct info;
  JpegErrorManager errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpOnError;
  errors.base.output_message = IgnoreMessage;
  // Volatile because it is assigned after setjmp: otherwise its value would be indeterminate after
  // the jump, and the free below could get a wrong pointer.
  unsigned char* volatile row = nullptr;
  // Set before the first libjpeg call that can fail. A jump lands here with row either null or
  // allocated, and free accepts both.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    image.Free();
    return false;
  }
  jpeg_create_decompress(&info);
  if (source.file != nullptr) {
    jpeg_stdio_src(&info, source.file);
  } else {
    jpeg_mem_src(&info, source.bytes, source.length);
  }
  jpeg_read_header(&info, TRUE);

  // A progressive picture is held whole while it decodes: refuse sizes that
  // no image of ours could take before anything is allocated.
  const uint64_t fullBytes = static_cast<uint64_t>(info.image_width) * info.image_height * 4;
  // Counts four bytes per pixel whatever the output type: 8192 × 8192 is exactly the limit and
  // passes, one more row does not. The header alone gives these sizes, so a huge claim costs no
  // pixel memory.
  if (info.image_width > static_cast<unsigned>(ImageRep::kMaxDecodedSide) ||
      info.image_height > static_cast<unsigned>(ImageRep::kMaxDecodedSide) ||
      fullBytes > static_cast<uint64_t>(ImageRep::kMaxDecodedBytes)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.scale_num = 1;
  info.scale_denom = 1;
  if (width >= 1 && height >= 1) {
    const unsigned across = ScaleDenominator(width, info.image_width);
    const unsigned down = ScaleDenominator(height, info.image_height);
    // The larger denominator makes both sides fit: 3000 × 600 for a box of 800 × 100 needs 4
    // across and 8 down, and 8 gives 375 × 75. It has to be set between reading the header, which
    // fills in the defaults, and starting the decompression, which fixes the output size.
    info.scale_denom = across > down ? across : down;
  }
  jpeg_start_decompress(&info);

  const auto outputWidth = static_cast<int32_t>(info.output_width);
  const auto outputHeight = static_cast<int32_t>(info.output_height);
  const int components = info.output_components;
  // CMYK pictures come out with four components and are refused here; LoadThumbnail then tries its
  // general path.
  if (components != 1 && components != 3) {
    jpeg_destroy_decompress(&info);
    image.Free();
    return false;
  }
  // Set before the allocation and the decoding, so a caller can see a size here although the
  // result is false.
  contentWidth = outputWidth;
  contentHeight = outputHeight;
  int32_t canvasWidth = outputWidth;
  int32_t canvasHeight = outputHeight;
  // A picture larger than the box keeps its own size as canvas, even when padding was asked for.
  if (padding && outputWidth <= width && outputHeight <= height) {
    canvasWidth = width;
    canvasHeight = height;
  }
  const int32_t type = asRGBA ? ImageRep::kRGBA : components == 3 ? ImageRep::kRGB : ImageRep::kGrey;
  image.Create(canvasWidth, canvasHeight, type);
  row = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(outputWidth) * components));
  if (!image.IsValid() || row == nullptr) {
    jpeg_destroy_decompress(&info);
    std::free(row);
    image.Free();
    return false;
  }
  const int32_t step = image.GetBytesPerPixel();
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<int32_t>(info.output_scanline);
    JSAMPROW rows[1] = {row};
    // Leaving early still ends in failure: jpeg_finish_decompress raises an error when rows are
    // unread, which jumps back to the cleanup above.
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint8_t* to = image.GetRow(y);
    const unsigned char* from = row;
    for (int32_t x = 0; x < outputWidth; ++x, to += step, from += components) {
      // libjpeg delivers red first, the image stores blue first, so the outer two channels change
      // places. A grey sample is repeated over all three colours when RGBA is wanted.
      if (components == 3) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
      } else if (asRGBA) {
        to[0] = to[1] = to[2] = from[0];
      } else {
        to[0] = from[0];
      }
      if (asRGBA) to[3] = 255;
    }
  }
  // Finishing can still raise an error and jump, so row is freed only after it; freeing it earlier
  // would make the cleanup free it twice.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  std::free(row);
  return true;
}

}  // namespace

bool ImageRep::DecodeJpeg(const uint8_t* bytes, uint64_t length, int32_t width, int32_t height, bool padding,
                          bool asRGBA, int32_t& contentWidth, int32_t& contentHeight) {
  Free();
  // The length has to fit an unsigned long, which has only 32 bits on some platforms.
  if (bytes == nullptr || length == 0 || length > UINT32_MAX) return false;
  JpegSource source;
  source.bytes = bytes;
  source.length = static_cast<unsigned long>(length);
  return RunDecoder(source, *this, width, height, padding, asRGBA, contentWidth, contentHeight);
}

bool ImageRep::DecodeJpegFile(const mirova::utils::mirova_ustring& path, int32_t width, int32_t height, bool padding,
                              bool asRGBA, int32_t& contentWidth, int32_t& contentHeight) {
  Free();
  JpegSource source;
  source.file = mirova::utils::OpenFile(path, u"rb");
  if (source.file == nullptr) return false;
  // Decoding errors come back as a return value, not as a jump past this point, so the file is
  // closed after a failed decode too.
  const bool decoded = RunDecoder(source, *this, width, height, padding, asRGBA, contentWidth, contentHeight);
  std::fclose(source.file);
  return decoded;
}

// Tries the reduced JPEG decode first, which spares decoding at full size, and otherwise loads the
// whole picture, shrinks it and copies it into the corner. The content size stays 0 × 0 until one
// of the two ways has a picture that fits.
bool ImageRep::LoadThumbnail(const ImageBuffer& buffer, int32_t width, int32_t height, bool asRGBA,
                             int32_t& contentWidth, int32_t& contentHeight) {
  Free();
  contentWidth = contentHeight = 0;
  if (buffer.GetKind() == kFormatJpeg) {
    int32_t decodedWidth = 0, decodedHeight = 0;
    // libjpeg reduces by at most 8, so a very large picture can still exceed the box: 4000 wide
    // for a box of 100 asks for 64 but decodes to 500. Such a result is dropped and the general
    // path takes over. The sizes go into locals so that a failed try does not reach the caller.
    if (DecodeJpeg(buffer.GetData(), buffer.GetLength(), width, height, true, asRGBA, decodedWidth, decodedHeight) &&
        decodedWidth <= width && decodedHeight <= height) {
      contentWidth = decodedWidth;
      contentHeight = decodedHeight;
      return IsValid();
    }
    Free();
  }
  try {
    ImageRep picture;
    if (!picture.LoadFromBuffer(buffer)) return false;
    if ((picture.GetWidth() > width || picture.GetHeight() > height) && !picture.ResizeToFit(width, height)) {
      return false;
    }
    // Created in the picture's own pixel type so that rows can be copied byte for byte; the
    // conversion to the wanted type comes after the copy.
    Create(width, height, picture.GetPixelType());
    if (!IsValid() || picture.GetWidth() > width || picture.GetHeight() > height) {
      Free();
      return false;
    }
    // Covers the picture's pixels only. The canvas row may be longer, and the rest of it is left
    // as Create made it.
    const size_t rowBytes = static_cast<size_t>(picture.GetWidth()) * static_cast<size_t>(picture.GetBytesPerPixel());
    for (int32_t r = 0; r < picture.GetHeight(); ++r) std::memcpy(GetRow(r), picture.GetRow(r), rowBytes);
    contentWidth = picture.GetWidth();
    contentHeight = picture.GetHeight();
    if (asRGBA) {
      ConvertToRGBA();
    } else {
      ConvertToRGB();
    }
  } catch (const std::exception&) {
    Free();
    return false;
  }
  return IsValid() && contentWidth <= width && contentHeight <= height;
}

}  // namespace mirova::imageutils
