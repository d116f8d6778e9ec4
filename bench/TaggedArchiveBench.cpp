// Writing and reading back a tagged archive of 10 million small leaves, next
// to a plain memcpy of the same bytes, the physical limit. Each benchmark
// reports its bytes per second and "TimesMemcpy": its time ÷ the time of a
// memcpy of the same bytes into memory already touched (1 would be as fast as
// copying). A writer that starts empty also pays for fresh pages, which can
// cost far more than the copy itself; BM_MemcpyFresh shows that floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"

namespace {

using mirova::tagged_archive::TaggedArchiveReader;
using mirova::tagged_archive::TaggedArchiveWriter;

constexpr int kLeaves = 10'000'000;
constexpr uint16_t kOuter = 1;
constexpr uint16_t kLeaf = 2;

void WriteArchive(TaggedArchiveWriter& writer) {
  writer.WriteTagBegin(kOuter);
  for (int i = 0; i < kLeaves; ++i) writer.WriteTaggedInt32(kLeaf, i);
  writer.WriteTagEnd(kOuter);
}

const std::vector<uint8_t>& ArchiveBytes() {
  static const std::vector<uint8_t> bytes = [] {
    TaggedArchiveWriter writer;
    WriteArchive(writer);
    return writer.TakeOutput();
  }();
  return bytes;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of several copies of the archive's bytes into a buffer already touched.
double MemcpySeconds() {
  static const double seconds = [] {
    const std::vector<uint8_t>& source = ArchiveBytes();
    std::vector<uint8_t> target(source.size(), 1);
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(target.data(), source.data(), source.size());
      benchmark::DoNotOptimize(target.data());
      benchmark::ClobberMemory();
      best = std::min(best, Seconds(start));
    }
    return best;
  }();
  return seconds;
}

void Report(benchmark::State& state, double seconds) {
  const double bytes = static_cast<double>(ArchiveBytes().size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["TimesMemcpy"] = seconds / static_cast<double>(state.iterations()) / MemcpySeconds();
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<uint8_t>& source = ArchiveBytes();
  std::vector<uint8_t> target(source.size(), 1);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

// A fresh writer each time: growing the output is part of the cost.
void BM_Write(benchmark::State& state) {
  ArchiveBytes();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    TaggedArchiveWriter writer;
    WriteArchive(writer);
    benchmark::DoNotOptimize(writer.GetData());
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

// One writer reused: the output's storage is already there, as memcpy's
// target is.
void BM_WriteReused(benchmark::State& state) {
  ArchiveBytes();
  TaggedArchiveWriter writer;
  WriteArchive(writer);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    writer.Reset();
    WriteArchive(writer);
    benchmark::DoNotOptimize(writer.GetData());
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

// memcpy into fresh memory: what any writer that starts empty pays at least.
void BM_MemcpyFresh(benchmark::State& state) {
  const std::vector<uint8_t>& source = ArchiveBytes();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<uint8_t[]> target(new uint8_t[source.size()]);
    std::memcpy(target.get(), source.data(), source.size());
    benchmark::DoNotOptimize(target.get());
    benchmark::ClobberMemory();
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

// Each leaf read by its known tag.
void BM_Read(benchmark::State& state) {
  std::vector<uint8_t> bytes = ArchiveBytes();
  TaggedArchiveReader reader(bytes);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    reader.Reset();
    int64_t sum = 0;
    reader.BeginTag(kOuter);
    for (int i = 0; i < kLeaves; ++i) sum += reader.ReadTaggedInt32(kLeaf);
    reader.EndTag(kOuter);
    benchmark::DoNotOptimize(sum);
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

// Each leaf announced first, as readers of records in any order do.
void BM_ReadChildren(benchmark::State& state) {
  std::vector<uint8_t> bytes = ArchiveBytes();
  TaggedArchiveReader reader(bytes);
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    reader.Reset();
    int64_t sum = 0;
    reader.BeginTag(kOuter);
    uint16_t tag = 0;
    while (reader.NextChild(kOuter, tag)) sum += reader.ReadTaggedInt32(tag);
    reader.EndTag(kOuter);
    benchmark::DoNotOptimize(sum);
    seconds += Seconds(start);
  }
  Report(state, seconds);
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReused)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChildren)->Unit(benchmark::kMillisecond);

}  // namespace
