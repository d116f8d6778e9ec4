// Writing and reading back a tagged archive of 10 million small leaves, next
// to a plain memcpy of the same bytes, the physical limit. Each benchmark
// reports its bytes per second and "Ratio": its time ÷ the time of a memcpy
// of the same bytes into memory already touched, measured alternately in the
// same run (see side_by_side.h; 1 would be as fast as copying). A writer that
// starts empty also pays for fresh pages, which can cost far more than the
// copy itself; BM_MemcpyFresh shows that floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/side_by_side.h"
#include "common/serialization/tagged_archive_reader.h"
#include "common/serialization/tagged_archive_writer.h"

namespace {

using mirova::bench::SideBySide;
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

// The baseline of every case: a memcpy of the archive's bytes into memory
// already touched.
class TouchedCopy {
 public:
  TouchedCopy() : source_(ArchiveBytes()), target_(source_.size(), 1) {}
  void operator()() {
    std::memcpy(target_.data(), source_.data(), source_.size());
    benchmark::DoNotOptimize(target_.data());
  }

 private:
  const std::vector<uint8_t>& source_;
  std::vector<uint8_t> target_;
};

double Bytes() { return static_cast<double>(ArchiveBytes().size()); }

// memcpy against itself: how far apart two equal halves of a run are.
void BM_Memcpy(benchmark::State& state) {
  TouchedCopy baseline;
  TouchedCopy subject;
  SideBySide(state, baseline, subject, Bytes());
}

// A fresh writer each time: growing the output is part of the cost.
void BM_Write(benchmark::State& state) {
  TouchedCopy baseline;
  SideBySide(
      state, baseline,
      [] {
        TaggedArchiveWriter writer;
        WriteArchive(writer);
        benchmark::DoNotOptimize(writer.GetData());
      },
      Bytes());
}

// One writer reused: the output's storage is already there, as memcpy's
// target is.
void BM_WriteReused(benchmark::State& state) {
  TouchedCopy baseline;
  TaggedArchiveWriter writer;
  WriteArchive(writer);
  SideBySide(
      state, baseline,
      [&] {
        writer.Reset();
        WriteArchive(writer);
        benchmark::DoNotOptimize(writer.GetData());
      },
      Bytes());
}

// memcpy into fresh memory: what any writer that starts empty pays at least.
void BM_MemcpyFresh(benchmark::State& state) {
  TouchedCopy baseline;
  const std::vector<uint8_t>& source = ArchiveBytes();
  SideBySide(
      state, baseline,
      [&] {
        std::unique_ptr<uint8_t[]> target(new uint8_t[source.size()]);
        std::memcpy(target.get(), source.data(), source.size());
        benchmark::DoNotOptimize(target.get());
      },
      Bytes());
}

// A walk over the archive with a reader reset before each.
template <class Walk>
void ReadCase(benchmark::State& state, Walk walk) {
  TouchedCopy baseline;
  std::vector<uint8_t> bytes = ArchiveBytes();
  TaggedArchiveReader reader(bytes);
  SideBySide(
      state, baseline,
      [&] {
        reader.Reset();
        reader.BeginTag(kOuter);
        benchmark::DoNotOptimize(walk(reader));
        reader.EndTag(kOuter);
      },
      Bytes());
}

// Each leaf read by its known tag.
void BM_Read(benchmark::State& state) {
  ReadCase(state, [](TaggedArchiveReader& reader) {
    int64_t sum = 0;
    for (int i = 0; i < kLeaves; ++i) sum += reader.ReadTaggedInt32(kLeaf);
    return sum;
  });
}

// Each leaf announced first, as readers of records in any order do.
void BM_ReadChildren(benchmark::State& state) {
  ReadCase(state, [](TaggedArchiveReader& reader) {
    int64_t sum = 0;
    uint16_t tag = 0;
    while (reader.NextChild(kOuter, tag)) sum += reader.ReadTaggedInt32(tag);
    return sum;
  });
}

BENCHMARK(BM_Memcpy)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFresh)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReused)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChildren)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
