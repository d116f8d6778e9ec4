/*
 * Inflates gzip data by calling zlib in a loop over an output vector that grows as needed.
 * GunzipFile wraps that loop between reading one file and writing another, and touches the target
 * only after the whole stream has been inflated.
 */
#include "common/serialization/zip/gzip_buffer.h"

#include <zlib.h>

#include <limits>
#include <string>

#include "common/utils/file_utils.h"

namespace mirova::zip {

bool GunzipBuffer(const uint8_t* bytes, size_t count, std::vector<uint8_t>* out) {
  if (bytes == nullptr || out == nullptr || count == 0) return false;
  // zlib counts input in 32 bits; larger buffers are not gzip data we make.
  if (count > std::numeric_limits<uInt>::max()) {
    out->clear();
    return false;
  }
  // At least 1, because a one-byte input would otherwise never gain output room.
  const size_t growth = count / 2 > 0 ? count / 2 : 1;
  out->assign(count + count / 2, 0);

  z_stream stream{};
  // 31 is zlib's largest window, 15, plus 16 for a gzip wrapper only; zlib or raw deflate data
  // fails.
  if (inflateInit2(&stream, 31) != Z_OK) {
    out->clear();
    return false;
  }
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = static_cast<uInt>(count);
  size_t total = 0;
  int status = Z_OK;
  for (;;) {
    // Growing may move the vector, so next_out is set afresh each round.
    if (total == out->size()) out->resize(out->size() + growth, 0);
    const size_t room = std::min<size_t>(out->size() - total, std::numeric_limits<uInt>::max());
    stream.next_out = out->data() + total;
    stream.avail_out = static_cast<uInt>(room);
    status = inflate(&stream, Z_SYNC_FLUSH);
    total += room - stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status != Z_OK) break;
    // No progress with output room left means the input ran out mid-stream.
    if (stream.avail_out != 0 && stream.avail_in == 0) {
      // A full output buffer does not count as truncation, since inflate may still hold bytes to
      // deliver.
      status = Z_DATA_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    out->clear();
    return false;
  }
  out->resize(total);
  return true;
}

bool GunzipFile(const mirova_ustring& source, const mirova_ustring& target) {
  std::string bytes;
  if (!utils::ReadFileToString(source, bytes)) return false;
  std::vector<uint8_t> inflated;
  if (!GunzipBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &inflated)) return false;
  // The writer takes a 32-bit signed length.
  if (inflated.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return false;
  return utils::WriteFileContents(inflated.data(), static_cast<int32_t>(inflated.size()), target);
}

}  // namespace mirova::zip
