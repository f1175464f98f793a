// The mixer and the Ogg Vorbis decode.
//
// Mixing: one block of 2048 frames (what the mixing thread does each
// block: the master mix of every channel and the 16-bit conversion) with 1,
// 4 and 16 looping channels of mixed rates, channel counts and speeds, in
// the stereo and the 5.1 layout. The counter "realtime_x" is how many times
// faster than real time a block is made (46.4 ms of sound per block).
//
// Mixing with effects: the same with every channel a 3D sound carrying a
// 3D mix, a three-band filter, a delay and a mix, and the scene's reverb on
// the master bus, against sox giving a 16-channel file of the same length a
// filter, an echo and a gain per channel, mixing it down to stereo and
// adding its reverb (the whole process, processor time of the child); the
// closing line gives both as real-time factors.
//
// Decoding: Ogg Vorbis files of 5, 10 and 20 seconds (stereo, 44100 Hz,
// made by sox and oggenc at start-up) decoded into a sound buffer on its own
// thread, against oggdec decoding the same file to raw samples (the whole
// process, as a user would run it) and against libvorbisfile decoding it
// over stdio in this process (the decode alone). All are timed in wall time and in
// processor time (a busy machine disturbs the latter less); the closing
// lines give the ratios of ours to oggdec's for each file, and of the cost
// per second of sound (the slope from the shortest to the longest file),
// which leaves out oggdec's process start.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include "platform/audio.h"
#include "runtime/sound/buffers/sound_buffer.h"
#include "runtime/sound/channels/sound_channel.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/script_system.h"
#include "runtime/sound/effects/delay.h"
#include "runtime/sound/effects/mix.h"
#include "runtime/sound/effects/mix_3d.h"
#include "runtime/sound/effects/reverb.h"
#include "runtime/sound/effects/tri_pass_filter.h"
#include "runtime/sound/output/sound_output.h"

namespace {

std::string g_folder;
// Per file (by length in quarter seconds): milliseconds per decode, wall
// and processor time (user + system; ours counts the decoding thread,
// oggdec's the whole child process).
struct TIMES {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};
std::map<int, TIMES> g_ours, g_oggdec, g_stdio;
// Real-time factors of 16 channels with effects: ours (stereo) and sox's.
double g_effectsRealtime = 0.0, g_soxRealtime = 0.0;
constexpr int kSoxSeconds = 10;

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// A device that refuses to serve: the output then has no thread, and the
// benchmark runs the master mix itself.
class NO_DEVICE final : public platform::AudioDevice {
public:
    bool SetCooperativeLevel(void*, bool) override { return false; }
    bool CreateBuffer(uint32_t, uint32_t) override { return false; }
    void ReleaseBuffer() override {}
    bool HasBuffer() const override { return false; }
    bool Play() override { return false; }
    void Stop() override {}
    bool GetCurrentPosition(uint32_t&, uint32_t&) override { return false; }
    void* Lock(uint32_t, uint32_t) override { return nullptr; }
    void Unlock(void*, uint32_t) override {}
};

std::string WriteWav(const std::string& name, uint16_t channels, uint32_t rate, uint32_t frames)
{
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 2654435761u) >> 17);
    const uint32_t data = uint32_t(samples.size() * 2);
    const uint16_t align = uint16_t(channels * 2);
    const uint32_t header[] = {0x46464952u, 36 + data, 0x45564157u, 0x20746d66u, 16};
    const uint16_t format[] = {1, channels};
    const uint32_t rates[] = {rate, rate * align};
    const uint16_t bits[] = {align, 16};
    const uint32_t dataHeader[] = {0x61746164u, data};
    const std::string path = g_folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(header, 4, 5, file);
    std::fwrite(format, 2, 2, file);
    std::fwrite(rates, 4, 2, file);
    std::fwrite(bits, 2, 2, file);
    std::fwrite(dataHeader, 4, 2, file);
    std::fwrite(samples.data(), 2, samples.size(), file);
    std::fclose(file);
    return path;
}

// The timed loop: one block of the master mix and its 16-bit conversion.
void MixBlocks(benchmark::State& state, SOUND_I& output, bool multichannel)
{
    std::vector<int16_t> out(2048 * 8);
    for (auto _ : state) {
        if (multichannel) {
            output.MixMultichannel();
            ConvertMasterBlock(output.GetMasterBus(), 2048, true, 6, 1.0f, out.data());
        } else {
            output.MixStereo();
            ConvertMasterBlock(output.GetMasterBus(), 2048, false, 2, 1.0f, out.data());
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_MixBlock(benchmark::State& state)
{
    const uint32_t channels = uint32_t(state.range(0));
    const bool multichannel = state.range(1) != 0;
    SOUND_DIRECTX output(nullptr, std::make_unique<NO_DEVICE>());
    std::vector<SOUND_BUFFER*> buffers;
    const uint32_t rates[] = {22050, 44100, 48000, 32000};
    for (uint32_t n = 0; n < channels; ++n) {
        SOUND_BUFFER* buffer = GetSoundBuffer(
            WriteWav("mix" + std::to_string(n) + ".wav", uint16_t(1 + n % 2), rates[n % 4], 44100 + n * 997).c_str());
        buffer->Prepare();
        while (!buffer->IsDecoded())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        CHANNEL_SETUP setup;
        setup.speed = 0.75f + 0.05f * float(n);
        StartChannel(buffer, true, &setup);
        buffers.push_back(buffer);
    }
    MixBlocks(state, output, multichannel);
    state.SetItemsProcessed(int64_t(state.iterations()) * 2048 * channels);
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()) * 2048.0 / 44100.0,
                                                      benchmark::Counter::kIsRate);
    for (SOUND_BUFFER* buffer : buffers)
        buffer->Release();
}
BENCHMARK(BM_MixBlock)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"channels", "surround"})
    ->Unit(benchmark::kMicrosecond);

// range(0) channels, range(1) 5.1: each channel a 3D sound with its 3D
// mix, filter, delay and mix; the scene's reverb on the master bus.
void BM_MixBlockWithEffects(benchmark::State& state)
{
    static const bool started = StartScriptSystem(MEMORY_MANAGER::kDefaultSize);
    if (!started) {
        state.SkipWithError("no script system");
        return;
    }
    const uint32_t channels = uint32_t(state.range(0));
    const bool multichannel = state.range(1) != 0;
    SOUND_DIRECTX output(nullptr, std::make_unique<NO_DEVICE>());
    std::vector<SOUND_BUFFER*> buffers;
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> keep;
    auto hold = [&](NATIVE_OBJECT* object) {
        keep.push_back(std::make_unique<FIRST_REFERENCE_DATA>());
        keep.back()->value.SetObject(object);
    };
    REVERB* reverb = REVERB::New(REVERB::kSceneMilliseconds);
    hold(reverb);
    output.AddMasterEffect(reverb);
    for (uint32_t n = 0; n < channels; ++n) {
        SOUND_BUFFER* buffer = GetSoundBuffer(
            WriteWav("fx" + std::to_string(n) + ".wav", uint16_t(1 + n % 2), 44100, 44100 + n * 997).c_str());
        buffer->Prepare();
        while (!buffer->IsDecoded())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MIX_3D* placed = MIX_3D::New();
        placed->position[0] = 40.0f * float(n) - 300.0f;
        placed->position[2] = 100.0f;
        TRI_PASS_FILTER* filter = TRI_PASS_FILTER::New();
        filter->SetMode(0.5f);
        filter->SetCutFrequency(1000.0f + 100.0f * float(n));
        DELAY* delay = DELAY::New();
        delay->SetDelay(0, 300 + n);
        delay->SetDelay(1, 500 + n);
        delay->SetFeedback(0, 0.4f);
        delay->SetFeedback(1, 0.3f);
        delay->dry = 0.5f;
        MIX* mix = MIX::New();
        mix->pan = float(n % 5) * 0.4f - 0.8f;
        for (NATIVE_OBJECT* object : {static_cast<NATIVE_OBJECT*>(placed), static_cast<NATIVE_OBJECT*>(filter),
                                      static_cast<NATIVE_OBJECT*>(delay), static_cast<NATIVE_OBJECT*>(mix)})
            hold(object);
        CHANNEL_SETUP setup;
        setup.is3D = true;
        setup.effects[0] = static_cast<EFFECT*>(keep[keep.size() - 4]->value.GetObject());
        setup.effects[1] = static_cast<EFFECT*>(keep[keep.size() - 3]->value.GetObject());
        setup.effects[2] = static_cast<EFFECT*>(keep[keep.size() - 2]->value.GetObject());
        setup.effects[6] = static_cast<EFFECT*>(keep[keep.size() - 1]->value.GetObject());
        StartChannel(buffer, true, &setup);
        buffers.push_back(buffer);
    }
    const double startCpu = CpuSeconds(RUSAGE_THREAD);
    MixBlocks(state, output, multichannel);
    const double realtime = double(state.iterations()) * 2048.0 / 44100.0;
    state.counters["realtime_x"] = benchmark::Counter(realtime, benchmark::Counter::kIsRate);
    if (channels == 16 && !multichannel)
        g_effectsRealtime = realtime / (CpuSeconds(RUSAGE_THREAD) - startCpu);
    StopAllChannels();
    {
        CHANNEL_LOCKED hold;
        for (uint32_t index = 0; index < SOUND_CHANNEL::kChannelCount; ++index) {
            for (uint32_t slot = 0; slot < SOUND_CHANNEL::kEffectSlots; ++slot)
                GetChannelAt(index).SetEffect(nullptr, slot);
            GetChannelAt(index).Free();
        }
    }
    output.RemoveMasterEffect(static_cast<EFFECT*>(keep.front()->value.GetObject()));
    keep.clear();
    for (SOUND_BUFFER* buffer : buffers)
        buffer->Release();
}
BENCHMARK(BM_MixBlockWithEffects)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"channels", "surround"})
    ->Unit(benchmark::kMicrosecond);

// sox on a 16-channel file of kSoxSeconds: per channel a filter, an echo
// and a gain, then a mix down to stereo and a reverb.
void BM_SoxEffects(benchmark::State& state)
{
    const std::string input = g_folder + "/sixteen.wav";
    const std::string command = "sox -q '" + input + "' -t raw -e signed -b 16 /dev/null highpass 1000 echo 0.8 0.5 7 0.4 vol 0.5 remix 1,3,5,7,9,11,13,15 2,4,6,8,10,12,14,16 reverb";
    double cpu = 0.0;
    for (auto _ : state) {
        const double startCpu = CpuSeconds(RUSAGE_CHILDREN);
        if (!Shell(command))
            state.SkipWithError("sox failed");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - startCpu;
    }
    g_soxRealtime = double(kSoxSeconds) * double(state.iterations()) / cpu;
    state.counters["realtime_x"] = g_soxRealtime;
}
BENCHMARK(BM_SoxEffects)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string OggFile(int seconds4)
{
    return g_folder + "/decode" + std::to_string(seconds4) + ".ogg";
}

// range(0): the file's length in quarter seconds.
void BM_DecodeVorbis(benchmark::State& state)
{
    const std::string path = OggFile(int(state.range(0)));
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double start = Now(), startCpu = CpuSeconds(RUSAGE_SELF);
        SOUND_BUFFER* buffer = GetSoundBuffer(path.c_str());
        buffer->Prepare();
        while (!buffer->IsDecoded())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // few wake-ups: their cost is not decoding
        buffer->Release();
        wall += Now() - start;
        cpu += CpuSeconds(RUSAGE_SELF) - startCpu;
    }
    g_ours[int(state.range(0))] = {wall * 1000.0 / double(state.iterations()), cpu * 1000.0 / double(state.iterations())};
    // (The decode runs on the buffer's thread: the CPU column, this
    // thread's, does not show it; the closing lines do.)
}
BENCHMARK(BM_DecodeVorbis)->Arg(20)->Arg(40)->Arg(80)->ArgName("quarter_seconds")->Unit(benchmark::kMillisecond);

// libvorbisfile over stdio in this process, into one reused buffer: the
// decode alone, without a thread, a stream layer or the samples' memory.
void BM_VorbisfileStdio(benchmark::State& state)
{
    const std::string path = OggFile(int(state.range(0)));
    std::vector<char> pcm(32768);
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double start = Now(), startCpu = CpuSeconds(RUSAGE_SELF);
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0) {
            state.SkipWithError("ov_fopen failed");
            break;
        }
        int link = 0;
        while (ov_read(&file, pcm.data(), int(pcm.size()), 0, 2, 1, &link) > 0)
            benchmark::DoNotOptimize(pcm.data());
        ov_clear(&file);
        wall += Now() - start;
        cpu += CpuSeconds(RUSAGE_SELF) - startCpu;
    }
    g_stdio[int(state.range(0))] = {wall * 1000.0 / double(state.iterations()), cpu * 1000.0 / double(state.iterations())};
}
BENCHMARK(BM_VorbisfileStdio)->Arg(20)->Arg(40)->Arg(80)->ArgName("quarter_seconds")->Unit(benchmark::kMillisecond);

void BM_Oggdec(benchmark::State& state)
{
    const std::string command = "oggdec -Q -R -o /dev/null '" + OggFile(int(state.range(0))) + "'";
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        const double start = Now(), startCpu = CpuSeconds(RUSAGE_CHILDREN);
        if (!Shell(command))
            state.SkipWithError("oggdec failed");
        wall += Now() - start;
        cpu += CpuSeconds(RUSAGE_CHILDREN) - startCpu;
    }
    g_oggdec[int(state.range(0))] = {wall * 1000.0 / double(state.iterations()), cpu * 1000.0 / double(state.iterations())};
}
BENCHMARK(BM_Oggdec)->Arg(20)->Arg(40)->Arg(80)->ArgName("quarter_seconds")->Unit(benchmark::kMillisecond)->Iterations(10);

bool MakeFiles()
{
    char folder[] = "/tmp/zant-sound-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    g_folder = folder;
    if (!Shell("sox -n -r 44100 -b 16 -c 16 '" + g_folder + "/sixteen.wav' synth " + std::to_string(kSoxSeconds) +
               " sine 220-880 vol 0.3"))
        return false;
    for (int quarters : {20, 40, 80}) {
        const std::string wav = g_folder + "/decode.wav";
        const std::string seconds = std::to_string(quarters / 4.0);
        if (!Shell("sox -n -r 44100 -b 16 -c 2 '" + wav + "' synth " + seconds +
                   " sine 220-880 pinknoise vol 0.5") ||
            !Shell("oggenc -Q -q 4 -o '" + OggFile(quarters) + "' '" + wav + "'"))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!MakeFiles()) {
        std::fprintf(stderr, "sound_bench: sox and oggenc could not make the test files\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [quarters, ours] : g_ours)
        if (g_oggdec.count(quarters)) {
            const TIMES& theirs = g_oggdec[quarters];
            std::printf("Vorbis decode of %.2f s: wall ours %.2f ms, oggdec %.2f ms (ratio %.3f); "
                        "processor ours %.2f ms, oggdec %.2f ms (ratio %.3f)\n",
                        quarters / 4.0, ours.wallMs, theirs.wallMs, ours.wallMs / theirs.wallMs, ours.cpuMs,
                        theirs.cpuMs, ours.cpuMs / theirs.cpuMs);
        }
    for (const auto& [quarters, ours] : g_ours)
        if (g_stdio.count(quarters))
            std::printf("Vorbis decode of %.2f s: processor ours %.2f ms, libvorbisfile over stdio %.2f ms (ratio %.3f)\n",
                        quarters / 4.0, ours.cpuMs, g_stdio[quarters].cpuMs, ours.cpuMs / g_stdio[quarters].cpuMs);
    // Cost per second of sound: the slope from the shortest to the longest
    // file, which leaves out fixed costs (oggdec's process start, our
    // header read and thread start).
    auto slope = [](const std::map<int, TIMES>& times) {
        const double seconds = (times.rbegin()->first - times.begin()->first) / 4.0;
        return (times.rbegin()->second.cpuMs - times.begin()->second.cpuMs) / seconds;
    };
    if (g_ours.size() == 3 && g_oggdec.size() == 3 && g_stdio.size() == 3)
        std::printf("Vorbis decode per second of sound (processor): ours %.2f ms, oggdec %.2f ms (ratio %.3f), "
                    "libvorbisfile over stdio %.2f ms (ratio %.3f)\n",
                    slope(g_ours), slope(g_oggdec), slope(g_ours) / slope(g_oggdec), slope(g_stdio),
                    slope(g_ours) / slope(g_stdio));
    if (g_effectsRealtime > 0.0 && g_soxRealtime > 0.0)
        std::printf("16 channels each with a 3D mix, a filter, a delay and a mix, reverb on the master bus "
                    "(processor time): ours %.1f x real time, sox (filter, echo, gain per channel, mix down, reverb) "
                    "%.1f x real time (ratio %.2f)\n",
                    g_effectsRealtime, g_soxRealtime, g_effectsRealtime / g_soxRealtime);
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
