// The integer bilinear scaler against FreeImage's bilinear rescale on a large
// RGBA image. Besides the two timings, "ScaleRatio" reports ours ÷ FreeImage's
// time (below 1 means ours is faster).
#include <benchmark/benchmark.h>
#include <FreeImage.h>

#include <chrono>
#include <cstdint>
#include <random>

#include "common/utils/image/image_rep.h"

namespace {

using mirova::imageutils::ImageRep;

constexpr int32_t kSide = 4096;

// Made on first call and kept for the whole process. The fixed seed gives the same noise in every
// run, so timings compare across runs.
const ImageRep& Source() {
  static ImageRep* image = [] {
    auto* created = new ImageRep;
    created->Create(kSide, kSide, ImageRep::kRGBA);
    std::mt19937 random(7);
    uint8_t* p = created->GetPixels();
    for (uint32_t k = 0; k < created->GetPixelDataSize(); ++k) p[k] = static_cast<uint8_t>(random());
    return created;
  }();
  return *image;
}

FIBITMAP* SourceBitmap() {
  static FIBITMAP* bitmap = [] {
    const ImageRep& image = Source();
    // FreeImage copies the pixels into a bitmap of its own; the cast is there only because its
    // parameter is not const. The final TRUE says the rows come top first.
    return FreeImage_ConvertFromRawBits(const_cast<BYTE*>(image.GetPixels()), image.GetWidth(), image.GetHeight(),
                                        image.GetRowBytes(), 32, 0, 0, 0, TRUE);
  }();
  return bitmap;
}

// Resize works in place, so each call scales a fresh copy and the shared source keeps its 4096
// side. The copy is made before the clock starts.
double OursOnce(int32_t side) {
  ImageRep image;
  image.CopyFrom(Source());
  const auto start = std::chrono::steady_clock::now();
  image.Resize(side, side);
  const auto stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(image.GetPixels());
  return std::chrono::duration<double>(stop - start).count();
}

double FreeImageOnce(int32_t side) {
  const auto start = std::chrono::steady_clock::now();
  FIBITMAP* scaled = FreeImage_Rescale(SourceBitmap(), side, side, FILTER_BILINEAR);
  const auto stop = std::chrono::steady_clock::now();
  benchmark::DoNotOptimize(scaled);
  // FreeImage_Rescale returns a new bitmap that the caller owns; it is freed after the clock has
  // stopped.
  FreeImage_Unload(scaled);
  return std::chrono::duration<double>(stop - start).count();
}

void OurScaler(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  for (auto _ : state) state.SetIterationTime(OursOnce(side));
}

void FreeImageBilinear(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  for (auto _ : state) state.SetIterationTime(FreeImageOnce(side));
}

void ScaleRatio(benchmark::State& state) {
  const auto side = static_cast<int32_t>(state.range(0));
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // The two scalers alternate, so a change in machine load during the run touches both sums.
    ours += OursOnce(side);
    theirs += FreeImageOnce(side);
  }
  // A ratio of sums, so longer iterations weigh more: 10 and 30 ms against 20 and 40 ms gives 40 /
  // 60, about 0.67, not the mean of 0.5 and 0.75.
  state.counters["ours_over_freeimage"] = ours / theirs;
}

BENCHMARK(OurScaler)->Arg(1024)->Arg(3000)->Arg(6000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FreeImageBilinear)->Arg(1024)->Arg(3000)->Arg(6000)->UseManualTime()->Unit(benchmark::kMillisecond);
// No manual time here: the time printed also includes the source copies, and the counter is the
// figure to read.
BENCHMARK(ScaleRatio)->Arg(1024)->Arg(3000)->Arg(6000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
