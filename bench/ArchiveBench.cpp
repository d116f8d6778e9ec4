// Throughput of the object archive over a memory file: scalar reads and
// writes should cost a buffer copy, strings a bulk copy.
#include <benchmark/benchmark.h>

#include <string>

#include "common/serialization/archive.h"
#include "common/utils/mfc/mem_file.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;

std::string WriteDoubles(int count) {
  CMemFile file(1024);
  {
    CArchive archive(&file, CArchive::store);
    for (int i = 0; i < count; ++i) {
      archive << static_cast<double>(i);
    }
    archive.Close();
  }
  std::string bytes(file.GetLength(), '\0');
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

void BM_WriteDoubles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(WriteDoubles(count));
  }
  state.SetBytesProcessed(state.iterations() * count * 8);
}
BENCHMARK(BM_WriteDoubles)->Arg(1 << 16);

void BM_ReadDoubles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string bytes = WriteDoubles(count);
  for (auto _ : state) {
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
      double value = 0;
      archive >> value;
      sum += value;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * count * 8);
}
BENCHMARK(BM_ReadDoubles)->Arg(1 << 16);

void BM_RoundTripStrings(benchmark::State& state) {
  const mirova::utils::mirova_ustring text(static_cast<size_t>(state.range(0)), u'x');
  for (auto _ : state) {
    CMemFile file(1024);
    {
      CArchive archive(&file, CArchive::store);
      for (int i = 0; i < 64; ++i) {
        archive << text;
      }
      archive.Close();
    }
    file.Seek(0, CFile::begin);
    CArchive archive(&file, CArchive::load);
    mirova::utils::mirova_ustring back;
    for (int i = 0; i < 64; ++i) {
      archive >> back;
    }
    benchmark::DoNotOptimize(back);
  }
  state.SetBytesProcessed(state.iterations() * 64 * 2 * 2 * state.range(0));
}
BENCHMARK(BM_RoundTripStrings)->Arg(16)->Arg(4096);

}  // namespace
