// Speed of the sample converters on each path, beside memcpy of the same
// bytes, libswresample and libsamplerate, in cache (64 Ki samples) and in
// memory (16 Mi samples), and the cost of a call on a short buffer (16 and
// 64 samples, as a host's small blocks). Compare within one run, as ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <samplerate.h>
}

#include <OrboDaredi/QVSampleConvert.h>
#include "samples/SampleConvertPaths.h"

namespace {

using qvsamples::testonly::ConvertPath;

// 65,536 samples, which is 256 KiB as floats and 128 KiB as 16-bit samples. BuffersFor also uses
// this count as the limit between its two buffer sets.
constexpr int64_t kInCache = 64 << 10;
// 16,777,216 samples, which is 64 MiB as floats and 32 MiB as 16-bit samples.
constexpr int64_t kInMemory = 16 << 20;

// The float signals that the float-to-16-bit converters meet: full-scale
// noise, an in-range sine, and noise that clips (uniform in +-1.2, about one
// sample in six beyond full scale). The second argument of a benchmark picks one.
enum Signal : int64_t { kNoise = 0, kSine = 1, kClipping = 2 };
// Must stay equal to the number of Signal values, and those must run from 0 without gaps: Buffers
// sizes its array with it and casts each index below it to a Signal.
constexpr int kSignals = 3;

// The seed is fixed and differs per signal, so each run of the program measures the same data and
// the two noises do not share a random sequence.
std::vector<float> MakeSignal(size_t n, Signal signal) {
  std::vector<float> floats(n);
  std::mt19937 rng(12345 + static_cast<unsigned>(signal));
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::uniform_real_distribution<float> clipping(-1.2f, 1.2f);
  for (size_t i = 0; i < n; ++i) {
    switch (signal) {
      case kNoise: floats[i] = noise(rng); break;
      // The phase is worked out in double because i reaches about 16.7 million, a phase near 2.19
      // million radians. Neighbouring floats are 0.25 apart there, more than the step of about
      // 0.13 radians per sample, so a float phase would no longer give a sine.
      case kSine: floats[i] = static_cast<float>(0.9 * std::sin(static_cast<double>(i) * (2.0 * M_PI * 997.0 / 48000.0))); break;
      case kClipping: floats[i] = clipping(rng); break;
    }
  }
  return floats;
}

// The signals and 16-bit noise, made once per size.
struct Buffers {
  // Indexed by the Signal value, which is also what a benchmark receives as its second argument.
  std::vector<float> signals[kSignals];
  std::vector<int16_t> shorts;
  // The two output buffers are shared by all benchmarks of a size and overwritten by each; no
  // benchmark here reads an earlier one's output.
  std::vector<float> floatOut;
  std::vector<int16_t> shortOut;
  // The vectors are sized and zero-filled here, so the outputs have been written once before a
  // timed loop stores into them.
  explicit Buffers(size_t n) : shorts(n), floatOut(n), shortOut(n) {
    for (int k = 0; k < kSignals; ++k) signals[k] = MakeSignal(n, static_cast<Signal>(k));
    std::mt19937 rng(54321);
    // The remainder is made signed before the subtraction, so 0 becomes -32768 and 65535 becomes
    // 32767, the full 16-bit range. An unsigned subtraction would wrap for remainders below 32768.
    for (size_t i = 0; i < n; ++i) shorts[i] = static_cast<int16_t>(static_cast<int32_t>(rng() % 65536) - 32768);
  }
  // The index is not checked, so callers must pass 0, 1 or 2.
  const std::vector<float>& Floats(int64_t signal) const { return signals[signal]; }
};

// Short buffers are the start of the in-cache ones.
Buffers& BuffersFor(int64_t n) {
  // Both sets are built on the first call, whichever size it asks for, and live until the program
  // ends. At 20 bytes per sample (four float and two 16-bit vectors) they take 1.25 MiB and 320
  // MiB. Benchmarks therefore call this before their timed loop.
  static Buffers inCache(kInCache);
  static Buffers inMemory(kInMemory);
  // A count of 16 or 64 gets the vectors of 65,536 samples, so code that may run on short buffers
  // must take its length from the argument and not from the vector's size.
  return n <= kInCache ? inCache : inMemory;
}

uint32_t Samples(const benchmark::State& state) { return static_cast<uint32_t>(state.range(0)); }

using qvsamples::ExactScaleStep;

// Chooses the path for one benchmark, and the exact-scale step of the path
// with fused multiply-add; false (and the benchmark skipped) if absent.
bool UsePath(benchmark::State& state, ConvertPath path, ExactScaleStep step = ExactScaleStep::Automatic) {
  // Set on every call, Automatic included, so that a step forced by an earlier benchmark does not
  // carry over into this one.
  qvsamples::testonly::ForceExactScaleStep(step);
  if (qvsamples::testonly::ForceConvertPath(path)) return true;
  state.SkipWithError("path not available on this processor");
  return false;
}

// Called after the timed loop, when the iteration count is final. bytesPerSample is the width of
// the input sample: 100 iterations over 65,536 floats count as 6,553,600 items and 26,214,400
// bytes.
void Finish(benchmark::State& state, int64_t bytesPerSample) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * state.range(0) * bytesPerSample);
}

// ---- The physical limit: memcpy of the bytes each converter reads.

void BM_Memcpy_Floats(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    // Copies the whole vector, while Finish counts state.range(0) samples. The two agree only for
    // the sizes kInCache and kInMemory, so this must not be registered with short ones.
    std::memcpy(b.floatOut.data(), b.Floats(kNoise).data(), b.floatOut.size() * sizeof(float));
    // Makes the compiler treat memory as read and changed here, so it cannot drop the copy or
    // merge it with the next iteration's.
    benchmark::ClobberMemory();
  }
  Finish(state, 4);
}

void BM_Memcpy_Shorts(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    std::memcpy(b.shortOut.data(), b.shorts.data(), b.shorts.size() * sizeof(int16_t));
    benchmark::ClobberMemory();
  }
  Finish(state, 2);
}

// ---- The converters, on the path given as the template argument.

template <ConvertPath kPath, ExactScaleStep kStep = ExactScaleStep::Automatic>
void BM_FloatToShort(benchmark::State& state) {
  // The path is checked before the buffers are asked for, so a skipped benchmark does not trigger
  // their construction.
  if (!UsePath(state, kPath, kStep)) return;
  Buffers& b = BuffersFor(state.range(0));
  const std::vector<float>& floats = b.Floats(state.range(1));
  for (auto _ : state) {
    // The length comes from the argument, so a short run converts just the first 16 or 64 samples
    // of the larger vectors.
    benchmark::DoNotOptimize(QV_FloatToShort(floats.data(), b.shortOut.data(), Samples(state)));
    benchmark::ClobberMemory();
  }
  Finish(state, 4);
}

template <ConvertPath kPath, ExactScaleStep kStep = ExactScaleStep::Automatic>
void BM_FadeFloatToShort(benchmark::State& state) {
  if (!UsePath(state, kPath, kStep)) return;
  Buffers& b = BuffersFor(state.range(0));
  const std::vector<float>& floats = b.Floats(state.range(1));
  // Benchmark arguments are integers, so the third one is a switch: 0 selects gain 1.0 and any
  // other value 0.7.
  const float fGain = state.range(2) == 0 ? 1.0f : 0.7f;
  // Set to zero once, not before each call, and not read afterwards; it is there to give the
  // converter a place for its peak.
  uint32_t ulPeak = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(QV_FadeFloatToShort(floats.data(), b.shortOut.data(), Samples(state),
                                                 fGain, &ulPeak));
    benchmark::ClobberMemory();
  }
  Finish(state, 4);
}

template <ConvertPath kPath>
void BM_FadeShort(benchmark::State& state) {
  if (!UsePath(state, kPath)) return;
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(QV_FadeShort(b.shorts.data(), b.shortOut.data(), Samples(state), 0.7f));
    benchmark::ClobberMemory();
  }
  Finish(state, 2);
}

template <ConvertPath kPath>
void BM_ShortToFloat(benchmark::State& state) {
  if (!UsePath(state, kPath)) return;
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    // No result is taken from this call, so ClobberMemory alone keeps its output from being
    // optimized away.
    QV_ShortToFloat(b.shorts.data(), b.floatOut.data(), Samples(state));
    benchmark::ClobberMemory();
  }
  Finish(state, 2);
}

template <ConvertPath kPath>
void BM_FadeShortToFloat(benchmark::State& state) {
  if (!UsePath(state, kPath)) return;
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        QV_FadeShortToFloat(b.shorts.data(), b.floatOut.data(), Samples(state), 0.7f));
    benchmark::ClobberMemory();
  }
  Finish(state, 2);
}

// ---- Peers.

SwrContext* MonoConverter(AVSampleFormat from, AVSampleFormat to) {
  // Both sides are mono at 48000 Hz, so the sample format is all that changes and no resampling is
  // asked for. The caller owns the returned context and must release it with swr_free.
  SwrContext* pContext = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  // The output description comes before the input one, hence `to` ahead of `from`.
  if (swr_alloc_set_opts2(&pContext, &mono, to, 48000, &mono, from, 48000, 0, nullptr) < 0) return nullptr;
  // swr_free also sets the pointer to null, so a failed init reaches the caller as nullptr, just
  // like a failed allocation.
  if (swr_init(pContext) < 0) swr_free(&pContext);
  return pContext;
}

void BM_Swr_FloatToShort(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  SwrContext* pContext = MonoConverter(AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16);
  if (pContext == nullptr) {
    state.SkipWithError("swr_init failed");
    return;
  }
  const std::vector<float>& floats = b.Floats(state.range(1));
  const int n = static_cast<int>(floats.size());
  for (auto _ : state) {
    uint8_t* pOut = reinterpret_cast<uint8_t*>(b.shortOut.data());
    const uint8_t* pIn = reinterpret_cast<const uint8_t*>(floats.data());
    // swr_convert takes an array of channel pointers, and the address of one pointer serves for
    // mono. At equal rates n samples in should give n out; any other count marks the run as failed
    // instead of reporting a misleading speed.
    if (swr_convert(pContext, &pOut, n, &pIn, n) != n) state.SkipWithError("swr_convert converted a part");
    benchmark::ClobberMemory();
  }
  swr_free(&pContext);
  Finish(state, 4);
}

void BM_Swr_ShortToFloat(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  SwrContext* pContext = MonoConverter(AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_FLT);
  if (pContext == nullptr) {
    state.SkipWithError("swr_init failed");
    return;
  }
  const int n = static_cast<int>(b.shorts.size());
  for (auto _ : state) {
    uint8_t* pOut = reinterpret_cast<uint8_t*>(b.floatOut.data());
    const uint8_t* pIn = reinterpret_cast<const uint8_t*>(b.shorts.data());
    if (swr_convert(pContext, &pOut, n, &pIn, n) != n) state.SkipWithError("swr_convert converted a part");
    benchmark::ClobberMemory();
  }
  swr_free(&pContext);
  Finish(state, 2);
}

void BM_Src_FloatToShort(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    const std::vector<float>& floats = b.Floats(state.range(1));
    // This call needs no context, so there is nothing to set up, check or free. The length is an
    // int, which 16,777,216 fits.
    src_float_to_short_array(floats.data(), b.shortOut.data(), static_cast<int>(floats.size()));
    benchmark::ClobberMemory();
  }
  Finish(state, 4);
}

void BM_Src_ShortToFloat(benchmark::State& state) {
  Buffers& b = BuffersFor(state.range(0));
  for (auto _ : state) {
    src_short_to_float_array(b.shorts.data(), b.floatOut.data(), static_cast<int>(b.shorts.size()));
    benchmark::ClobberMemory();
  }
  Finish(state, 2);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(kInCache)->Arg(kInMemory); }
// Each size with each float signal.
void SizesAndSignals(benchmark::internal::Benchmark* b) {
  // The names follow the argument positions: state.range(0) is the size and state.range(1) the
  // signal.
  b->ArgNames({"n", "signal"});
  for (int64_t n : {kInCache, kInMemory}) {
    for (int64_t signal : {kNoise, kSine, kClipping}) b->Args({n, signal});
  }
}
// And gain 1.0 (an exact float scale) and 0.7 (a rounded one).
void SizesSignalsAndGains(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "signal", "gain07"});
  for (int64_t n : {kInCache, kInMemory}) {
    // Two sizes, three signals and two gains make 12 runs for each benchmark registered with this.
    for (int64_t signal : {kNoise, kSine, kClipping}) b->Args({n, signal, 0})->Args({n, signal, 1});
  }
}

// A call on a short buffer: 16 and 64 samples of full-scale noise, gain
// 1.0 and 0.7 where there is a gain.
void ShortBuffers(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "signal", "gain07"});
  for (int64_t n : {16, 64}) b->Args({n, kNoise, 0})->Args({n, kNoise, 1});
}
// For converters that read a signal but no gain; the position of the signal must match
// ShortBuffers, since both feed state.range(1).
void ShortSignals(benchmark::internal::Benchmark* b) {
  b->ArgNames({"n", "signal"});
  for (int64_t n : {16, 64}) b->Args({n, kNoise});
}
void ShortSizes(benchmark::internal::Benchmark* b) { b->Arg(16)->Arg(64); }

BENCHMARK(BM_Memcpy_Floats)->Apply(Sizes);
BENCHMARK(BM_Memcpy_Shorts)->Apply(Sizes);
// The peers convert whole vectors, so they are registered with the two full sizes and not with the
// short ones.
BENCHMARK(BM_Swr_FloatToShort)->Apply(SizesAndSignals);
BENCHMARK(BM_Src_FloatToShort)->Apply(SizesAndSignals);
BENCHMARK(BM_Swr_ShortToFloat)->Apply(Sizes);
BENCHMARK(BM_Src_ShortToFloat)->Apply(Sizes);

BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Automatic)->Name("BM_FloatToShort/Best")->Apply(SizesAndSignals);
// The path with fused multiply-add is registered once per exact-scale step, so the two steps can
// be compared on equal data.
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Avx2Fma, ExactScaleStep::Grid)
    ->Name("BM_FloatToShort/Avx2Fma/Grid")
    ->Apply(SizesAndSignals);
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Avx2Fma, ExactScaleStep::NormalFloat)
    ->Name("BM_FloatToShort/Avx2Fma/NormalFloat")
    ->Apply(SizesAndSignals);
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Avx2)->Name("BM_FloatToShort/Avx2")->Apply(SizesAndSignals);
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Sse2)->Name("BM_FloatToShort/Sse2")->Apply(SizesAndSignals);
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Reference)->Name("BM_FloatToShort/Reference")->Apply(SizesAndSignals);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Automatic)->Name("BM_FadeFloatToShort/Best")->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Avx2Fma, ExactScaleStep::Grid)
    ->Name("BM_FadeFloatToShort/Avx2Fma/Grid")
    ->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Avx2Fma, ExactScaleStep::NormalFloat)
    ->Name("BM_FadeFloatToShort/Avx2Fma/NormalFloat")
    ->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Avx2)->Name("BM_FadeFloatToShort/Avx2")->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Sse2)->Name("BM_FadeFloatToShort/Sse2")->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Reference)
    ->Name("BM_FadeFloatToShort/Reference")
    ->Apply(SizesSignalsAndGains);
BENCHMARK_TEMPLATE(BM_FadeShort, ConvertPath::Automatic)->Name("BM_FadeShort/Best")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FadeShort, ConvertPath::Sse2)->Name("BM_FadeShort/Sse2")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FadeShort, ConvertPath::Reference)->Name("BM_FadeShort/Reference")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_ShortToFloat, ConvertPath::Automatic)->Name("BM_ShortToFloat/Best")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_ShortToFloat, ConvertPath::Sse2)->Name("BM_ShortToFloat/Sse2")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_ShortToFloat, ConvertPath::Reference)->Name("BM_ShortToFloat/Reference")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FadeShortToFloat, ConvertPath::Automatic)->Name("BM_FadeShortToFloat/Best")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FadeShortToFloat, ConvertPath::Sse2)->Name("BM_FadeShortToFloat/Sse2")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_FadeShortToFloat, ConvertPath::Reference)->Name("BM_FadeShortToFloat/Reference")->Apply(Sizes);

// Short calls are measured on the automatically chosen path, under a name of their own that keeps
// them apart from the full-size "Best" runs.
BENCHMARK_TEMPLATE(BM_FloatToShort, ConvertPath::Automatic)->Name("BM_FloatToShort/Short")->Apply(ShortSignals);
BENCHMARK_TEMPLATE(BM_FadeFloatToShort, ConvertPath::Automatic)->Name("BM_FadeFloatToShort/Short")->Apply(ShortBuffers);
BENCHMARK_TEMPLATE(BM_FadeShort, ConvertPath::Automatic)->Name("BM_FadeShort/Short")->Apply(ShortSizes);
BENCHMARK_TEMPLATE(BM_ShortToFloat, ConvertPath::Automatic)->Name("BM_ShortToFloat/Short")->Apply(ShortSizes);
BENCHMARK_TEMPLATE(BM_FadeShortToFloat, ConvertPath::Automatic)->Name("BM_FadeShortToFloat/Short")->Apply(ShortSizes);

}  // namespace

BENCHMARK_MAIN();
