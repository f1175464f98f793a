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
// the master bus; and 16 such channels over 5, 10 and 20 seconds against
// sox giving a 16-channel file of the same length a filter, an echo and a
// gain per channel, mixing it down to stereo and adding its reverb, in
// processor time (ours this thread's, sox's the child's). sox's processing
// is its time less its time on a file of one block (its process start and
// set-up); the closing lines give both per length, the ratio and the
// growth exponents from 5 to 20 seconds.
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
#include <cmath>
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
#include "runtime/game/engine/script_system.h"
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
// Milliseconds of processor time per run, by length in seconds: 16
// channels with effects, ours (stereo) and sox's (0: sox on one block).
std::map<int, double> g_effectsMs, g_soxMs;
constexpr int kSoxSeconds[] = {0, 5, 10, 20};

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

std::string SixteenChannelFile(int seconds)
{
    return g_folder + "/sixteen" + std::to_string(seconds) + ".wav";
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

// The effects scene: `channels` looping 3D sounds, each with its 3D mix,
// filter, delay and mix; the scene's reverb on the master bus.
class EFFECTS_SCENE {
public:
    explicit EFFECTS_SCENE(uint32_t channels) : m_output(nullptr, std::make_unique<NO_DEVICE>())
    {
        REVERB* reverb = REVERB::New(REVERB::kSceneMilliseconds);
        Hold(reverb);
        m_output.AddMasterEffect(reverb);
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
            CHANNEL_SETUP setup;
            setup.is3D = true;
            const uint32_t slots[] = {0, 1, 2, 6};
            EFFECT* effects[] = {placed, filter, delay, mix};
            for (int e = 0; e < 4; ++e) {
                Hold(effects[e]);
                setup.effects[slots[e]] = static_cast<EFFECT*>(m_keep.back()->value.GetObject());
            }
            StartChannel(buffer, true, &setup);
            m_buffers.push_back(buffer);
        }
    }
    ~EFFECTS_SCENE()
    {
        FreeAllChannels();
        m_output.RemoveMasterEffect(static_cast<EFFECT*>(m_keep.front()->value.GetObject()));
        m_keep.clear();
        for (SOUND_BUFFER* buffer : m_buffers)
            buffer->Release();
    }
    SOUND_I& Output() { return m_output; }

private:
    // Held by a first reference: the collector may move the objects.
    void Hold(NATIVE_OBJECT* object)
    {
        m_keep.push_back(std::make_unique<FIRST_REFERENCE_DATA>());
        m_keep.back()->value.SetObject(object);
    }

    SOUND_DIRECTX m_output;
    std::vector<SOUND_BUFFER*> m_buffers;
    std::vector<std::unique_ptr<FIRST_REFERENCE_DATA>> m_keep;
};

bool ScriptSystemStarted(benchmark::State& state)
{
    static const bool started = StartScriptSystem(MEMORY_MANAGER::kDefaultSize);
    if (!started)
        state.SkipWithError("no script system");
    return started;
}

// range(0) channels, range(1) 5.1.
void BM_MixBlockWithEffects(benchmark::State& state)
{
    if (!ScriptSystemStarted(state))
        return;
    EFFECTS_SCENE scene(uint32_t(state.range(0)));
    MixBlocks(state, scene.Output(), state.range(1) != 0);
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * 2048.0 / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixBlockWithEffects)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->ArgNames({"channels", "surround"})
    ->Unit(benchmark::kMicrosecond);

// The work sox is given, by length in seconds: 16 channels with effects,
// stereo, as many blocks as the length holds; processor time of this
// thread per run.
void BM_MixSecondsWithEffects(benchmark::State& state)
{
    if (!ScriptSystemStarted(state))
        return;
    EFFECTS_SCENE scene(16);
    const int seconds = int(state.range(0));
    const uint32_t blocks = uint32_t((uint64_t(seconds) * 44100 + 2047) / 2048);
    std::vector<int16_t> out(2048 * 2);
    auto mix = [&](uint32_t count) {
        for (uint32_t b = 0; b < count; ++b) {
            scene.Output().MixStereo();
            ConvertMasterBlock(scene.Output().GetMasterBus(), 2048, false, 2, 1.0f, out.data());
            benchmark::DoNotOptimize(out.data());
        }
    };
    // About a second first, untimed: the first blocks touch the delay and
    // reverb rings' fresh pages: set-up, not processing.
    mix(22);
    double cpu = 0.0;
    for (auto _ : state) {
        const double startCpu = CpuSeconds(RUSAGE_THREAD);
        mix(blocks);
        cpu += CpuSeconds(RUSAGE_THREAD) - startCpu;
    }
    g_effectsMs[seconds] = cpu * 1000.0 / double(state.iterations());
    state.counters["realtime_x"] = double(seconds) * double(state.iterations()) / cpu;
}
BENCHMARK(BM_MixSecondsWithEffects)->Arg(5)->Arg(10)->Arg(20)->ArgName("seconds")->Unit(benchmark::kMillisecond);

// sox on a 16-channel file of range(0) seconds (0: one block of 2048
// frames, which is sox's process start and set-up): per channel a filter,
// an echo and a gain, then a mix down to stereo and a reverb; processor
// time of the child per run.
void BM_SoxEffects(benchmark::State& state)
{
    const int seconds = int(state.range(0));
    const std::string command = "sox -q '" + SixteenChannelFile(seconds) +
                                "' -t raw -e signed -b 16 /dev/null highpass 1000 echo 0.8 0.5 7 0.4 vol 0.5 "
                                "remix 1,3,5,7,9,11,13,15 2,4,6,8,10,12,14,16 reverb";
    double cpu = 0.0;
    for (auto _ : state) {
        const double startCpu = CpuSeconds(RUSAGE_CHILDREN);
        if (!Shell(command))
            state.SkipWithError("sox failed");
        cpu += CpuSeconds(RUSAGE_CHILDREN) - startCpu;
    }
    g_soxMs[seconds] = cpu * 1000.0 / double(state.iterations());
}
BENCHMARK(BM_SoxEffects)->Arg(0)->Arg(5)->Arg(10)->Arg(20)->ArgName("seconds")->Unit(benchmark::kMillisecond)->Iterations(5);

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
    for (int seconds : kSoxSeconds)
        if (!Shell("sox -n -r 44100 -b 16 -c 16 '" + SixteenChannelFile(seconds) + "' synth " +
                   (seconds == 0 ? std::string("2048s") : std::to_string(seconds)) + " sine 220-880 vol 0.3"))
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
    // Effects: sox's processing is its time less its time on one block
    // (process start, library load, effect set-up).
    if (g_soxMs.count(0)) {
        const double start = g_soxMs[0];
        for (const auto& [seconds, ours] : g_effectsMs)
            if (g_soxMs.count(seconds))
                std::printf("Effects on %d s of 16 channels (processor): ours %.1f ms, sox's processing %.1f ms "
                            "(%.1f ms less %.1f ms start): ours %.2f x as fast\n",
                            seconds, ours, g_soxMs[seconds] - start, g_soxMs[seconds], start,
                            (g_soxMs[seconds] - start) / ours);
        auto growth = [](double shortest, double longest) { return std::log(longest / shortest) / std::log(4.0); };
        if (g_effectsMs.count(5) && g_effectsMs.count(20) && g_soxMs.count(5) && g_soxMs.count(20))
            std::printf("Effects growth from 5 s to 20 s (exponent): ours %.2f, sox's processing %.2f\n",
                        growth(g_effectsMs[5], g_effectsMs[20]), growth(g_soxMs[5] - start, g_soxMs[20] - start));
    }
    std::system(("rm -rf '" + g_folder + "'").c_str());
    return 0;
}
