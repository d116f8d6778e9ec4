// Typed values through the object archive: the kind byte and its payload
// should cost little more than the payload's own scalar reads and writes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/geometry/point3d.h"
#include "common/serialization/archive.h"
#include "common/utils/mfc/mem_file.h"
#include "common/utils/typed_value.h"

namespace {

using mirova::mfc::CArchive;
using mirova::mfc::CFile;
using mirova::mfc::CMemFile;
using mirova::utils::CTypedValue;

// A mix of the common kinds: numbers, flags, lengths, text and points.
std::vector<CTypedValue> Values(int count) {
  std::vector<CTypedValue> values;
  values.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    // The kind follows i % 6, so neighbouring values always differ in kind. At i = 8 the remainder
    // is 2, and 8 % 4 == 0 makes the flag true; at i = 14 it is false, so the flags alternate.
    switch (i % 6) {
      case 0: values.emplace_back(static_cast<int32_t>(i)); break;
      case 1: values.emplace_back(i * 0.5); break;
      case 2: values.emplace_back(i % 4 == 0); break;
      case 3: values.push_back(CTypedValue::FromDouble(CTypedValue::kLength, i * 0.25)); break;
      case 4: values.emplace_back(u"door leaf"); break;
      default: values.emplace_back(mirova::geometry::CPoint3d(i, i + 1, i + 2)); break;
    }
  }
  return values;
}

// Stores the values in order with no count in front, so a reader must know how many to ask for.
std::string Write(const std::vector<CTypedValue>& values) {
  CMemFile file(1024);
  {
    CArchive archive(&file, CArchive::store);
    for (const CTypedValue& value : values) archive << value;
    // Closed before the length is taken below, so that bytes the archive still buffers are in the
    // file by then.
    archive.Close();
  }
  std::string bytes(file.GetLength(), '\0');
  // Storing left the position at the end; the read has to start from the first byte.
  file.Seek(0, CFile::begin);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

void BM_WriteTypedValues(benchmark::State& state) {
  const std::vector<CTypedValue> values = Values(static_cast<int>(state.range(0)));
  // The time covers the memory file and the copy into the string as well as the archive; making
  // the values stays outside.
  for (auto _ : state) benchmark::DoNotOptimize(Write(values));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTypedValues)->Arg(1 << 14);

void BM_ReadTypedValues(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::string bytes = Write(Values(count));
  for (auto _ : state) {
    // A new file and archive each round start again at the first byte; the file reads from the
    // string's own storage, which must outlive it.
    CMemFile file(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(), 0);
    CArchive archive(&file, CArchive::load);
    CTypedValue value;
    for (int i = 0; i < count; ++i) archive >> value;
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadTypedValues)->Arg(1 << 14);

}  // namespace
