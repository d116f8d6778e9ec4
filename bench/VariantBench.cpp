// Copies of analytics property lists and bridge arguments are frequent:
// copying a text variant must cost one count change, not a text copy.
#include <benchmark/benchmark.h>

#include "common/utils/variant.h"

using namespace mirova::utils;

namespace {

AnalyticsPropertyVector MakeProperties(int count, int textLength) {
  AnalyticsPropertyVector properties;
  for (int i = 0; i < count; ++i) {
    properties.emplace_back(mirova_ustring(u"property") + static_cast<char16_t>(u'a' + i % 26),
                            Variant(mirova_ustring(static_cast<size_t>(textLength), u'x')));
  }
  return properties;
}

void BM_CopyTextVariant(benchmark::State& state) {
  const Variant source(mirova_ustring(static_cast<size_t>(state.range(0)), u'x'));
  for (auto _ : state) {
    Variant copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyTextVariant)->Arg(8)->Arg(4096);

void BM_CopyPropertyList(benchmark::State& state) {
  const Variant source(MakeProperties(static_cast<int>(state.range(0)), 200));
  for (auto _ : state) {
    Variant copy(source);
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_CopyPropertyList)->Arg(8)->Arg(64);

}  // namespace
