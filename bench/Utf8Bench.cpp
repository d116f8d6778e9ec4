// UTF-8 <-> UTF-16 conversion of the text type against ICU on 100 MB of text
// (ASCII-heavy, cjk:0, and CJK-heavy, cjk:1). Every name in a loaded file goes
// through this path. Each benchmark times ours and ICU's in the same run; the
// counter "icu_over_ours" is ICU's time divided by ours (above 1: ours is
// faster). Three shapes:
// - Fresh: the whole text into new memory (ICU: preflight, allocate, convert).
//   Fresh pages cost the same for both and dominate on some machines.
// - Reuse: into a buffer that already has room (ICU: its one pass into a
//   preallocated buffer), which shows the conversion itself.
// - Names: the text cut into names of 4 to 60 bytes, each into a new string
//   (ICU: one pass into a reused buffer, then a string of the result).
// - Medium: the same with texts of 16 KiB.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/ustring.h"

namespace {

using mirova::utils::mirova_ustring;
using Clock = std::chrono::steady_clock;

constexpr size_t kCorpusBytes = 100u << 20;

// Words of mostly ASCII names with an accent now and then, or mostly CJK with
// ASCII digits and separators, as model entity names and paths look.
std::string MakeCorpus(bool cjkHeavy) {
  static const char* const kAscii[] = {"Component", "Group", "Face", "Edge", "Layer", "wall", "door", "_", "-", "#1"};
  static const char* const kAccented[] = {"caf\xC3\xA9", "Stra\xC3\x9F" "e", "\xC3\xA9t\xC3\xA9"};
  static const char* const kCjk[] = {"\xE7\xBB\x84\xE4\xBB\xB6", "\xE5\xA2\x99", "\xE9\x97\xA8\xE7\xAA\x97",
                                     "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", "\xEA\xB7\xB8\xEB\xA3\xB9"};
  std::mt19937 random(7);
  std::string text;
  text.reserve(kCorpusBytes + 64);
  while (text.size() < kCorpusBytes) {
    const unsigned pick = random() % 100;
    if (cjkHeavy) {
      if (pick < 80) text += kCjk[random() % 5];
      else if (pick < 98) text += kAscii[random() % 10];
      else text += "\xF0\x9F\x8F\xA0";  // a supplementary character now and then
    } else {
      if (pick < 95) text += kAscii[random() % 10];
      else if (pick < 98) text += kAccented[random() % 3];
      else text += kCjk[random() % 5];
    }
    text += (pick % 7 == 0) ? "/" : " ";
  }
  return text;
}

const std::string& Corpus(bool cjkHeavy) {
  static const std::string ascii = MakeCorpus(false);
  static const std::string cjk = MakeCorpus(true);
  return cjkHeavy ? cjk : ascii;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Pieces of at least `minBytes` cut at the blanks and slashes of the corpus.
std::vector<std::string_view> CutCorpus(bool cjkHeavy, size_t minBytes) {
  std::vector<std::string_view> pieces;
  const std::string& text = Corpus(cjkHeavy);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((text[i] == ' ' || text[i] == '/') && i - start >= minBytes) {
      pieces.push_back(std::string_view(text).substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

const std::vector<std::string_view>& Names(bool cjkHeavy) {
  if (cjkHeavy) {
    static const std::vector<std::string_view> cjk = CutCorpus(true, 4);
    return cjk;
  }
  static const std::vector<std::string_view> ascii = CutCorpus(false, 4);
  return ascii;
}

// Texts of 16 to 17 KiB, as descriptions and attribute values come: long
// enough to take several slices, short enough that the fixed costs show.
constexpr size_t kMediumBytes = 16u << 10;
const std::vector<std::string_view>& MediumTexts(bool cjkHeavy) {
  if (cjkHeavy) {
    static const std::vector<std::string_view> cjk = CutCorpus(true, kMediumBytes);
    return cjk;
  }
  static const std::vector<std::string_view> ascii = CutCorpus(false, kMediumBytes);
  return ascii;
}

void Report(benchmark::State& state, size_t bytes, double ours, double icu) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["icu_over_ours"] = icu / ours;
}

void BM_Utf8ToUtf16_Fresh(benchmark::State& state) {
  const std::string& bytes = Corpus(state.range(0) != 0);
  const auto size = static_cast<int32_t>(bytes.size());
  double ours = 0, icu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    mirova_ustring text(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(text.data());
    const auto middle = Clock::now();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), size, &status);
    status = U_ZERO_ERROR;
    std::unique_ptr<UChar[]> out(new UChar[static_cast<size_t>(length) + 1]);
    u_strFromUTF8(out.get(), length + 1, &length, bytes.data(), size, &status);
    benchmark::DoNotOptimize(out.get());
    const auto end = Clock::now();
    if (U_FAILURE(status) || static_cast<size_t>(length) != text.size()) state.SkipWithError("results differ");
    ours += Seconds(middle - start);
    icu += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  Report(state, bytes.size(), ours, icu);
}

void BM_Utf8ToUtf16_Reuse(benchmark::State& state) {
  const std::string& bytes = Corpus(state.range(0) != 0);
  mirova_ustring text(bytes.data(), bytes.size());
  std::u16string icuBuffer(bytes.size() + 1, u'\0');
  double ours = 0, icu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    text.AssignUtf8(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(text.data());
    const auto middle = Clock::now();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(icuBuffer.data(), static_cast<int32_t>(icuBuffer.size()), &length, bytes.data(),
                  static_cast<int32_t>(bytes.size()), &status);
    benchmark::DoNotOptimize(icuBuffer.data());
    const auto end = Clock::now();
    if (U_FAILURE(status) || static_cast<size_t>(length) != text.size()) state.SkipWithError("results differ");
    ours += Seconds(middle - start);
    icu += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  Report(state, bytes.size(), ours, icu);
}

void Utf8ToUtf16Pieces(benchmark::State& state, const std::vector<std::string_view>& names, size_t maxBytes) {
  const bool cjk = state.range(0) != 0;
  std::vector<UChar> icuBuffer(maxBytes + 1);
  double ours = 0, icu = 0;
  size_t units = 0, icuUnits = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const std::string_view name : names) {
      mirova_ustring text(name.data(), name.size());
      units += text.size();
      benchmark::DoNotOptimize(text.data());
    }
    const auto middle = Clock::now();
    for (const std::string_view name : names) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = 0;
      u_strFromUTF8(icuBuffer.data(), static_cast<int32_t>(icuBuffer.size()), &length, name.data(),
                    static_cast<int32_t>(name.size()), &status);
      std::u16string text(reinterpret_cast<const char16_t*>(icuBuffer.data()), static_cast<size_t>(length));
      icuUnits += text.size();
      benchmark::DoNotOptimize(text.data());
    }
    const auto end = Clock::now();
    ours += Seconds(middle - start);
    icu += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  if (units != icuUnits) state.SkipWithError("results differ");
  Report(state, Corpus(cjk).size(), ours, icu);
}

void BM_Utf8ToUtf16_Names(benchmark::State& state) { Utf8ToUtf16Pieces(state, Names(state.range(0) != 0), 256); }

void BM_Utf8ToUtf16_Medium(benchmark::State& state) {
  Utf8ToUtf16Pieces(state, MediumTexts(state.range(0) != 0), kMediumBytes + 1024);
}

void BM_Utf16ToUtf8_Fresh(benchmark::State& state) {
  const std::string& bytes = Corpus(state.range(0) != 0);
  const mirova_ustring text(bytes.data(), bytes.size());
  const auto size = static_cast<int32_t>(text.size());
  double ours = 0, icu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string out = text.ToUtf8();
    benchmark::DoNotOptimize(out.data());
    const auto middle = Clock::now();
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strToUTF8(nullptr, 0, &length, text.data(), size, &status);
    status = U_ZERO_ERROR;
    std::unique_ptr<char[]> icuOut(new char[static_cast<size_t>(length) + 1]);
    u_strToUTF8(icuOut.get(), length + 1, &length, text.data(), size, &status);
    benchmark::DoNotOptimize(icuOut.get());
    const auto end = Clock::now();
    if (U_FAILURE(status) || out.size() != bytes.size()) state.SkipWithError("results differ");
    ours += Seconds(middle - start);
    icu += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  Report(state, bytes.size(), ours, icu);
}

void BM_Utf16ToUtf8_Names(benchmark::State& state) {
  const bool cjk = state.range(0) != 0;
  std::vector<mirova_ustring> texts;
  for (const std::string_view name : Names(cjk)) texts.emplace_back(name.data(), name.size());
  std::vector<char> icuBuffer(256);
  double ours = 0, icu = 0;
  size_t bytes = 0, icuBytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (const mirova_ustring& text : texts) {
      std::string out = text.ToUtf8();
      bytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    const auto middle = Clock::now();
    for (const mirova_ustring& text : texts) {
      UErrorCode status = U_ZERO_ERROR;
      int32_t length = 0;
      u_strToUTF8(icuBuffer.data(), static_cast<int32_t>(icuBuffer.size()), &length, text.data(),
                  static_cast<int32_t>(text.size()), &status);
      std::string out(icuBuffer.data(), static_cast<size_t>(length));
      icuBytes += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    const auto end = Clock::now();
    ours += Seconds(middle - start);
    icu += Seconds(end - middle);
    state.SetIterationTime(Seconds(middle - start));
  }
  if (bytes != icuBytes) state.SkipWithError("results differ");
  Report(state, Corpus(cjk).size(), ours, icu);
}

#define MIROVA_UTF8_BENCH(name) \
  BENCHMARK(name)->Arg(0)->Arg(1)->ArgName("cjk")->UseManualTime()->Unit(benchmark::kMillisecond)
MIROVA_UTF8_BENCH(BM_Utf8ToUtf16_Fresh);
MIROVA_UTF8_BENCH(BM_Utf8ToUtf16_Reuse);
MIROVA_UTF8_BENCH(BM_Utf8ToUtf16_Names);
MIROVA_UTF8_BENCH(BM_Utf8ToUtf16_Medium);
MIROVA_UTF8_BENCH(BM_Utf16ToUtf8_Fresh);
MIROVA_UTF8_BENCH(BM_Utf16ToUtf8_Names);

}  // namespace
