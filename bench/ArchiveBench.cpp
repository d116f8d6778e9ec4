// The object archive next to the plain copy of the same bytes (see
// side_by_side.h for "Ratio"): scalars and points over a memory file, a
// model-sized read over a disk file against one read() of it, and a memory
// file grown from empty against a fresh block filled by memcpy.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "bench/temp_file.h"
#include "common/geometry/point3d.h"
#include "common/serialization/archive.h"
#include "common/utils/mfc/file.h"
#include "common/utils/mfc/mem_file.h"

namespace {

using mirova::bench::SideBySide;
using mirova::bench::TempFile;
using mirova::geometry::CPoint3d;
using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;

constexpr size_t kValues = 1'000'000;

std::vector<double> Doubles(size_t count) {
  std::vector<double> values(count);
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<double>(i) * 0.5;
  return values;
}

std::vector<CPoint3d> Points(size_t count) {
  std::vector<CPoint3d> points(count);
  for (size_t i = 0; i < count; ++i) points[i] = CPoint3d(i * 1.0, i * 2.0, i * 3.0);
  return points;
}

// The archive reaches the code that reads and writes values by reference,
// as it reaches an object's Serialize: each body runs out of line.
template <class Body>
[[gnu::noinline]] void Serialize(CArchive& archive, Body& body) {
  body(archive);
}

// Writes through an archive over a memory file on the caller's block, already
// touched, as memcpy's target is.
template <class Body>
void WriteInto(std::vector<uint8_t>& block, Body body) {
  CMemFile file(block.data(), block.size(), 1024);
  CArchive archive(&file, CArchive::store);
  Serialize(archive, body);
  archive.Close();
  benchmark::DoNotOptimize(file.GetLength());
}

template <class Body>
void ReadFrom(std::vector<uint8_t>& bytes, Body body) {
  CMemFile file(bytes.data(), bytes.size(), 0);
  CArchive archive(&file, CArchive::load);
  Serialize(archive, body);
}

// Values written through the archive next to a copy of their bytes.
template <class Value, class Body>
void WriteCase(benchmark::State& state, const std::vector<Value>& values, Body body) {
  const size_t size = values.size() * sizeof(Value);
  std::vector<uint8_t> target(size, 1);
  std::vector<uint8_t> block(size + 4096, 1);
  SideBySide(
      state, [&] { std::memcpy(target.data(), values.data(), size); },
      [&] { WriteInto(block, [&](CArchive& archive) { body(archive, values); }); }, static_cast<double>(size));
}

// Values read back through the archive next to a copy of their bytes.
template <class Value, class Body>
void ReadCase(benchmark::State& state, std::vector<Value> values, Body body) {
  const size_t size = values.size() * sizeof(Value);
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), values.data(), size);
  SideBySide(
      state, [&] { std::memcpy(values.data(), bytes.data(), size); },
      [&] { ReadFrom(bytes, [&](CArchive& archive) { body(archive, values); }); }, static_cast<double>(size));
}

void BM_WriteDoubles(benchmark::State& state) {
  WriteCase(state, Doubles(kValues), [](CArchive& archive, const std::vector<double>& values) {
    for (double value : values) archive << value;
  });
}
BENCHMARK(BM_WriteDoubles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadDoubles(benchmark::State& state) {
  ReadCase(state, Doubles(kValues), [](CArchive& archive, std::vector<double>& values) {
    for (double& value : values) archive >> value;
  });
}
BENCHMARK(BM_ReadDoubles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WritePoints(benchmark::State& state) {
  WriteCase(state, Points(kValues), [](CArchive& archive, const std::vector<CPoint3d>& points) {
    for (const CPoint3d& point : points) archive << point;
  });
}
BENCHMARK(BM_WritePoints)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadPoints(benchmark::State& state) {
  ReadCase(state, Points(kValues), [](CArchive& archive, std::vector<CPoint3d>& points) {
    for (CPoint3d& point : points) archive >> point;
  });
}
BENCHMARK(BM_ReadPoints)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WritePointList(benchmark::State& state) {
  WriteCase(state, Points(kValues), [](CArchive& archive, const std::vector<CPoint3d>& points) {
    archive.WritePoints(points.data(), points.size());
  });
}
BENCHMARK(BM_WritePointList)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ReadPointList(benchmark::State& state) {
  ReadCase(state, Points(kValues), [](CArchive& archive, std::vector<CPoint3d>& points) {
    archive.ReadPoints(points.data(), points.size());
  });
}
BENCHMARK(BM_ReadPointList)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same doubles copied one at a time without the archive, into a block
// refilled every 4 KiB out of line as the archive's windows are: the floor of
// any value-at-a-time path. Argument 0 keeps the position in a local through
// the loop; 1 keeps it in an object reached by reference, which is where a
// stream's position must be whenever an out-of-line refill might read it,
// and so costs a store of it per value. The archive's operators are case 1.
struct Window {
  uint8_t* at;
  uint8_t* end;
  uint8_t* stop;
};

// Opaque to the loops, as the archive's refill is to its callers.
[[gnu::noipa]] uint8_t* NextWindow(Window& window) {
  window.end = std::min(window.at + 4096, window.stop);
  return window.at;
}

[[gnu::noinline]] void CopyWithLocalPosition(Window& window, const std::vector<double>& values) {
  uint8_t* at = window.at;
  uint8_t* end = window.end;
  for (double value : values) {
    if (static_cast<size_t>(end - at) < sizeof(value)) [[unlikely]] {
      window.at = at;
      at = NextWindow(window);
      end = window.end;
    }
    std::memcpy(at, &value, sizeof(value));
    at += sizeof(value);
  }
  window.at = at;
}

[[gnu::noinline]] void CopyWithStoredPosition(Window& window, const std::vector<double>& values) {
  for (double value : values) {
    uint8_t* at = window.at;
    if (static_cast<size_t>(window.end - at) < sizeof(value)) [[unlikely]] {
      at = NextWindow(window);
    }
    std::memcpy(at, &value, sizeof(value));
    window.at = at + sizeof(value);
  }
}

void BM_WriteDoublesFloor(benchmark::State& state) {
  const std::vector<double> values = Doubles(kValues);
  const size_t size = values.size() * sizeof(double);
  std::vector<uint8_t> target(size, 1);
  std::vector<uint8_t> block(size, 1);
  SideBySide(
      state, [&] { std::memcpy(target.data(), values.data(), size); },
      [&] {
        Window window{block.data(), block.data(), block.data() + block.size()};
        if (state.range(0) == 0) {
          CopyWithLocalPosition(window, values);
        } else {
          CopyWithStoredPosition(window, values);
        }
        benchmark::DoNotOptimize(window.at);
      },
      static_cast<double>(size));
}
BENCHMARK(BM_WriteDoublesFloor)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A model-sized file of 24 MB read as doubles through an archive over a disk
// file (the page cache warm), next to the same file read whole with one
// read() and its doubles then read through an archive over those bytes in
// memory: the ratio is what reading the file in buffers costs. The argument
// is the archive's buffer size; 0 takes the archive's default.
void BM_ReadDiskFile(benchmark::State& state) {
  std::vector<double> values = Doubles(3 * kValues);
  const size_t size = values.size() * sizeof(double);
  const TempFile temp(values.data(), size);
  std::vector<uint8_t> whole(size, 1);
  const int bufferSize = static_cast<int>(state.range(0));
  SideBySide(
      state,
      [&] {
        const int fd = open(temp.Path().c_str(), O_RDONLY);
        if (read(fd, whole.data(), size) != static_cast<ssize_t>(size)) std::abort();
        close(fd);
        ReadFrom(whole, [&](CArchive& archive) { for (double& value : values) archive >> value; });
      },
      [&] {
        CFile file;
        if (!file.Open(mirova::utils::mirova_ustring(temp.Path()), CFile::modeRead)) std::abort();
        std::unique_ptr<CArchive> archive = bufferSize == 0 ? std::make_unique<CArchive>(&file, CArchive::load)
                                                            : std::make_unique<CArchive>(&file, CArchive::load, bufferSize);
        for (double& value : values) *archive >> value;
      },
      static_cast<double>(size));
}
BENCHMARK(BM_ReadDiskFile)->Arg(4096)->Arg(65536)->Arg(1 << 20)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

// Counts the reallocations a growing memory file makes.
class CountingMemFile : public CMemFile {
 public:
  uint8_t* Realloc(uint8_t* buffer, size_t size) override {
    ++reallocations;
    return CMemFile::Realloc(buffer, size);
  }
  int reallocations = 0;
};

void BM_GrowMemFile(benchmark::State& state) {
  const std::vector<double> values = Doubles(100'000'000 / sizeof(double));
  const size_t size = values.size() * sizeof(double);
  int reallocations = 0;
  SideBySide(
      state,
      [&] {
        std::unique_ptr<uint8_t, decltype(&std::free)> block(static_cast<uint8_t*>(std::malloc(size)), &std::free);
        std::memcpy(block.get(), values.data(), size);
        benchmark::DoNotOptimize(block.get());
      },
      [&] {
        CountingMemFile file;
        CArchive archive(&file, CArchive::store);
        for (double value : values) archive << value;
        archive.Close();
        benchmark::DoNotOptimize(file.GetLength());
        reallocations = file.reallocations;
      },
      static_cast<double>(size));
  state.counters["Reallocations"] = reallocations;
}
BENCHMARK(BM_GrowMemFile)->UseManualTime()->Unit(benchmark::kMillisecond);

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
