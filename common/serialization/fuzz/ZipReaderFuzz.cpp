// Opens arbitrary bytes as a zip archive in memory and reads every entry:
// the size its directory claims, then the entry whole and inflated on a
// thread beside the reader of it. It also inflates the bytes as a gzip
// stream.
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/serialization/zip/gzip_buffer.h"
#include "common/serialization/zip/zip_entry_stream.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/parallel_parts.h"
#include "testsupport/FuzzDriver.h"

using mirova::mfc::CMemFile;
using namespace mirova::zip;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> inflated;
  GunzipBuffer(data, size, &inflated);

  std::vector<uint8_t> copy(data, data + size);
  CMemFile file(copy.data(), copy.size());
  CFileZipAdapter adapter(&file, 0);
  ZipReader reader(&adapter);
  if (!reader.IsOpen()) return 0;
  std::vector<uint8_t> bytes;
  for (const auto& name : reader.ListEntries()) {
    // A whole read is exactly the size the directory claims.
    const uint64_t claimed = reader.GetDeclaredEntrySize(name);
    if (reader.ReadEntry(name, bytes) && bytes.size() != claimed) __builtin_trap();
  }
  reader.ReadEntry(u"MODEL.DAT", bytes);

  // Each entry streamed, read by halves as a reader takes it, while the
  // archive reads the first entry whole meanwhile.
  mirova::utils::SetParallelSettings({2, 1});
  const auto names = reader.ListEntries();
  for (const auto& name : names) {
    std::unique_ptr<ZipEntryStream> stream = reader.OpenEntryStream(name, uint64_t{16} << 20);
    if (stream == nullptr) continue;
    const uint64_t half = stream->WaitFor(stream->Size() / 2);
    reader.ReadEntry(names.front(), bytes);
    const uint64_t arrived = stream->WaitFor(stream->Size());
    // What has arrived is there to be read.
    volatile uint8_t sum = 0;
    for (uint64_t at = 0; at < half; ++at) sum = sum ^ stream->Data()[at];
    const bool whole = stream->Finish();
    if (whole && (arrived != stream->Size() || stream->TakeBytes().size() != arrived)) __builtin_trap();
  }
  return 0;
}

std::vector<std::string> MirovaFuzzSeeds() {
  CMemFile file;
  {
    CFileZipAdapter adapter(&file, 0);
    ZipWriter writer(&adapter);
    const std::string body(300, 'b');
    writer.WriteEntry(u"model.dat", body.data(), body.size(), ZipWriter::kFastest);
    writer.WriteEntry(u"meta/stored.txt", "abc", 3, ZipWriter::kStore);
    writer.Close();
  }
  const size_t length = static_cast<size_t>(file.GetLength());
  uint8_t* buffer = file.Detach();
  std::string seed(reinterpret_cast<const char*>(buffer), length);
  free(buffer);

  // A gzip stream (window bits 15, plus 16 for the gzip wrapper).
  const std::string text = "gzip " + std::string(200, 'z') + " data";
  std::string gzip(text.size() + 64, '\0');
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(gzip.data());
  stream.avail_out = static_cast<uInt>(gzip.size());
  deflate(&stream, Z_FINISH);
  gzip.resize(stream.total_out);
  deflateEnd(&stream);
  return {seed, gzip};
}
