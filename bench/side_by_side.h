// Measuring a subject next to its baseline in the same run: each iteration
// times the baseline, then the subject, so that both see the same load on a
// shared machine. The benchmark's time is the subject's; "Ratio" is the
// subject's total time ÷ the baseline's, and "Baseline_ms" the baseline's
// time per iteration. Run with --benchmark_repetitions and read the medians.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mirova::bench {

template <class Work>
double SecondsOf(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Register the benchmark with ->UseManualTime().
template <class Baseline, class Subject>
void SideBySide(benchmark::State& state, Baseline&& baseline, Subject&& subject, double bytes = 0) {
  double baselineSeconds = 0;
  double subjectSeconds = 0;
  for (auto _ : state) {
    baselineSeconds += SecondsOf(baseline);
    const double seconds = SecondsOf(subject);
    subjectSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["Ratio"] = baselineSeconds > 0 ? subjectSeconds / baselineSeconds : 0;
  state.counters["Baseline_ms"] = iterations > 0 ? baselineSeconds * 1e3 / iterations : 0;
  if (bytes > 0) state.SetBytesProcessed(static_cast<int64_t>(iterations * bytes));
}

// A subject next to several named baselines, each timed before it in every
// iteration: "Ratio_<name>" and "<name>_ms" per baseline. `prepare` runs
// untimed before each iteration's baselines (null: nothing), for a subject
// that needs fresh input.
struct NamedBaseline {
  std::string name;
  std::function<void()> work;
};
template <class Subject>
void SideBySideAll(benchmark::State& state, const std::vector<NamedBaseline>& baselines, Subject&& subject,
                   const std::function<void()>& prepare = nullptr) {
  std::vector<double> baselineSeconds(baselines.size(), 0.0);
  double subjectSeconds = 0;
  for (auto _ : state) {
    if (prepare) prepare();
    for (size_t at = 0; at < baselines.size(); ++at) baselineSeconds[at] += SecondsOf(baselines[at].work);
    const double seconds = SecondsOf(subject);
    subjectSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(state.iterations());
  for (size_t at = 0; at < baselines.size(); ++at) {
    const double total = baselineSeconds[at];
    state.counters["Ratio_" + baselines[at].name] = total > 0 ? subjectSeconds / total : 0;
    state.counters[baselines[at].name + "_ms"] = iterations > 0 ? total * 1e3 / iterations : 0;
  }
}

}  // namespace mirova::bench
