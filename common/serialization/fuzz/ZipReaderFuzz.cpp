// Opens arbitrary bytes as a zip archive in memory and reads every entry,
// and inflates them as a gzip stream.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/serialization/zip/gzip_buffer.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/mfc/mem_file.h"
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
  for (const auto& name : reader.ListEntries()) reader.ReadEntry(name, bytes);
  reader.ReadEntry(u"MODEL.DAT", bytes);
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
