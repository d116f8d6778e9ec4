// Reading a 50 MiB entry through the zip reader next to minizip used
// directly with its output sized once (see side_by_side.h for "Ratio"), and
// indexing archives of many tiny entries: the size at the reader's bound,
// and 65,535 entries both indexed (the bound lifted) and refused.
#include <benchmark/benchmark.h>
#include <minizip/unzip.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/temp_file.h"
#include "common/serialization/zip/zip_file_functions.h"
#include "common/serialization/zip/zip_reader.h"
#include "common/serialization/zip/zip_writer.h"
#include "common/utils/mfc/file.h"

namespace {

using mirova::bench::SideBySide;
using mirova::utils::mirova_ustring;

constexpr size_t kEntrySize = 50u << 20;

// Model-like bytes: doubles of a smooth curve with a little noise, which
// deflate shrinks to about a third.
std::vector<uint8_t> EntryBytes() {
  std::vector<double> values(kEntrySize / sizeof(double));
  uint32_t noise = 12345;
  for (size_t i = 0; i < values.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    values[i] = static_cast<double>(i / 3) * 0.001 + static_cast<double>((noise >> 16) & 0xFF) * 1e-9;
  }
  const auto* raw = reinterpret_cast<const uint8_t*>(values.data());
  return std::vector<uint8_t>(raw, raw + kEntrySize);
}

// The archive with its one entry, written by the system's zip writer.
class TempZip {
 public:
  TempZip() {
    const std::vector<uint8_t> bytes = EntryBytes();
    mirova::zip::ZipWriter writer;
    if (!writer.Open(mirova_ustring(file_.Path()), {}) ||
        !writer.WriteEntry(u"model.bin", bytes.data(), bytes.size(), mirova::zip::ZipWriter::kDefault) ||
        !writer.Close())
      std::abort();
  }
  const std::string& Path() const { return file_.Path(); }

 private:
  mirova::bench::TempFile file_;
};

void BM_ReadEntry(benchmark::State& state) {
  const TempZip zip;
  SideBySide(
      state,
      [&] {
        unzFile file = unzOpen64(zip.Path().c_str());
        if (file == nullptr || unzLocateFile(file, "model.bin", 0) != UNZ_OK) std::abort();
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        std::unique_ptr<uint8_t, decltype(&std::free)> out(static_cast<uint8_t*>(std::malloc(info.uncompressed_size)),
                                                           &std::free);
        if (unzOpenCurrentFile(file) != UNZ_OK ||
            unzReadCurrentFile(file, out.get(), static_cast<unsigned>(info.uncompressed_size)) !=
                static_cast<int>(info.uncompressed_size))
          std::abort();
        unzCloseCurrentFile(file);
        unzClose(file);
        benchmark::DoNotOptimize(out.get());
      },
      [&] {
        mirova::zip::ZipReader reader(mirova_ustring(zip.Path()));
        std::vector<uint8_t> bytes;
        if (!reader.ReadEntry(u"model.bin", bytes)) std::abort();
        benchmark::DoNotOptimize(bytes.data());
        state.counters["CapacityMiB"] = static_cast<double>(bytes.capacity()) / (1 << 20);
      },
      static_cast<double>(kEntrySize));
}
BENCHMARK(BM_ReadEntry)->UseManualTime()->Unit(benchmark::kMillisecond);

// An archive of `count` one-byte entries, written by the system's zip writer.
class ManyEntriesZip {
 public:
  explicit ManyEntriesZip(int64_t count) {
    mirova::zip::ZipWriter writer;
    if (!writer.Open(mirova_ustring(file_.Path()), {})) std::abort();
    const uint8_t byte = 'x';
    for (int64_t i = 0; i < count; ++i) {
      const std::string name = "parts/" + std::to_string(i) + ".bin";
      if (!writer.WriteEntry(mirova_ustring(name), &byte, 1, mirova::zip::ZipWriter::kStore)) std::abort();
    }
    if (!writer.Close()) std::abort();
  }
  const std::string& Path() const { return file_.Path(); }

 private:
  mirova::bench::TempFile file_;
};

// Opening the archive and building its index; range(1) is the reader's bound
// on entries (a model file's reader takes 4,096).
void BM_IndexEntries(benchmark::State& state) {
  const ManyEntriesZip zip(state.range(0));
  const auto bound = static_cast<uint64_t>(state.range(1));
  for (auto _ : state) {
    mirova::mfc::CFile file;
    if (!file.Open(mirova_ustring(zip.Path()), mirova::mfc::CFile::modeRead)) std::abort();
    mirova::zip::CFileZipAdapter stream(&file, 0);
    mirova::zip::ZipReader reader(&stream, bound);
    state.counters["Indexed"] = static_cast<double>(reader.GetEntryCrcs().size());
    benchmark::DoNotOptimize(reader.IsOpen());
  }
}
BENCHMARK(BM_IndexEntries)
    ->Args({4096, 4096})
    ->Args({65535, 65535})
    ->Args({65535, 4096})
    ->Unit(benchmark::kMillisecond);

}  // namespace
