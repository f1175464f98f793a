// The lip sync's costs.
//
// Analysis: one `_GetPhoneme` analysis of the vowel recogniser (the copy of
// its 512-sample window out of the ring, the amplitude and the twelve
// cosine sums of the bins its vowel bands read, the scores) against FFTW's
// single-precision 512-point real transform of the same window (the copy,
// the whole transform, and the same band scores read from its output).
//
// Capture: the recogniser's copy of one mixing block (2048 frames) against
// the mixing of that block on one channel (resampling, the mix effect):
// the share a dialogue's lip sync adds to its channel's block.
//
// The closing lines give, in processor time, the analysis's time over
// FFTW's and the capture's share of a channel's block.
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <time.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include "runtime/script/memory/arena.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/vm/mixer_lock.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/vowel_recognizer.h"

namespace {

std::map<std::string, double> g_nanoseconds;  // per operation, by benchmark

// A vowel-like signal: three formant-like partials.
float Voice(uint32_t n)
{
    const double t = double(n) / 44100.0;
    return float(0.3 * std::sin(2.0 * M_PI * 700.0 * t) + 0.2 * std::sin(2.0 * M_PI * 1220.0 * t) +
                 0.1 * std::sin(2.0 * M_PI * 2600.0 * t));
}

// The thread's processor time in nanoseconds (a busy machine disturbs it
// less than wall time).
double ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Records the processor time per iteration of the enclosing loop.
struct TIMER {
    benchmark::State& state;
    const char* name;
    double start = ThreadNanoseconds();
    ~TIMER()
    {
        if (state.iterations() > 0)
            g_nanoseconds[name] = (ThreadNanoseconds() - start) / double(state.iterations());
    }
};

VOWEL_RECOGNIZER* FilledRecognizer(FIRST_REFERENCE_DATA& keep)
{
    auto* recognizer = VOWEL_RECOGNIZER::New();
    keep.value.SetObject(recognizer);
    float* mono = GetMonoBlock();
    for (uint32_t block = 0; block < 2; ++block) {
        for (uint32_t k = 0; k < 2048; ++k)
            mono[k] = Voice(block * 2048 + k);
        recognizer->Capture(2048);
    }
    recognizer->Advance(0.05f);
    return recognizer;
}

void Analysis(benchmark::State& state)
{
    FIRST_REFERENCE_DATA keep;
    VOWEL_RECOGNIZER* recognizer = FilledRecognizer(keep);
    TIMER timer{state, "analysis"};
    for (auto _ : state) {
        recognizer->Analyse();
        benchmark::DoNotOptimize(recognizer->GetPhoneme());
    }
}
BENCHMARK(Analysis);

void FftwReference(benchmark::State& state)
{
    FIRST_REFERENCE_DATA keep;
    VOWEL_RECOGNIZER* recognizer = FilledRecognizer(keep);
    float* in = fftwf_alloc_real(512);
    fftwf_complex* out = fftwf_alloc_complex(257);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(512, in, out, FFTW_MEASURE);
    uint32_t best = 0;
    {
        TIMER timer{state, "fftw"};
        for (auto _ : state) {
            recognizer->CopyWindow(in);
            fftwf_execute(plan);
            double scores[6] = {};
            for (const vowels::TEMPLATE& band : vowels::kTemplates) {
                double value = 0.0;
                for (uint32_t k = uint32_t(band.low / 172.0f); k < uint32_t(band.high / 172.0f); ++k)
                    value += out[2 * k][0];
                scores[band.vowel] += double(band.weight) * value;
            }
            best = 0;
            for (uint32_t v = 1; v < 6; ++v)
                if (scores[v] > scores[best])
                    best = v;
            benchmark::DoNotOptimize(best);
        }
    }
    recognizer->Analyse();
    if (best != recognizer->GetPhoneme())
        state.SkipWithError("FFTW's scores choose another vowel");
    fftwf_destroy_plan(plan);
    fftwf_free(out);
    fftwf_free(in);
}
BENCHMARK(FftwReference);

void Capture(benchmark::State& state)
{
    FIRST_REFERENCE_DATA keep;
    VOWEL_RECOGNIZER* recognizer = FilledRecognizer(keep);
    std::vector<float> block(4096, 0.25f);
    TIMER timer{state, "capture"};
    for (auto _ : state) {
        recognizer->Process(block.data(), 2048);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Capture);

// One channel's block: a looping mono line at 44100 Hz with its mix.
void ChannelBlock(benchmark::State& state)
{
    SOUND_BUFFER* buffer = CreateStreamBuffer(44100, 44100, 1);
    FIRST_REFERENCE_DATA keep;
    keep.value.SetObject(MIX::New());
    CHANNEL_SETUP setup;
    setup.effects[6] = static_cast<EFFECT*>(keep.value.GetObject());
    const uint32_t handle = StartChannel(buffer, true, &setup);
    std::vector<float> block(4096);
    {
        TIMER timer{state, "channel block"};
        for (auto _ : state) {
            MIXER_LOCKED mixer;
            CHANNEL_LOCKED hold;
            GetChannel(handle)->MixStereo(block.data(), 2048);
            benchmark::ClobberMemory();
        }
    }
    StopBuffer(buffer);
    buffer->Release();
}
BENCHMARK(ChannelBlock);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    StartScriptSystem(4u << 20);
    benchmark::RunSpecifiedBenchmarks();
    StopScriptSystem();
    if (g_nanoseconds.count("analysis") && g_nanoseconds.count("fftw"))
        std::printf("analysis / FFTW real transform of the same window: %.2f (%.0f ns against %.0f ns)\n",
                    g_nanoseconds["analysis"] / g_nanoseconds["fftw"], g_nanoseconds["analysis"], g_nanoseconds["fftw"]);
    if (g_nanoseconds.count("capture") && g_nanoseconds.count("channel block"))
        std::printf("capture / one channel's mixing block: %.3f (%.0f ns against %.0f ns)\n",
                    g_nanoseconds["capture"] / g_nanoseconds["channel block"], g_nanoseconds["capture"],
                    g_nanoseconds["channel block"]);
    benchmark::Shutdown();
    return 0;
}
