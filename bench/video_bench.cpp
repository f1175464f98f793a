// Decoding a 640 x 480 Ogg Theora clip of 100 frames into texture pixels
// through a video texture (open, headers, then one update per frame period
// with every due frame converted to 32-bit pixels), against ffmpeg decoding
// the same clip to raw BGRA frames on one thread (the whole process, as a
// user would run it, and ffmpeg's own timing of its decoding loop, which
// leaves out the process's start-up). The clip is made by ffmpeg at
// start-up.
//
// Both benchmarks measure wall time and processor time and report
// milliseconds per frame; the closing lines give the ratios of ours to
// ffmpeg's.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 25;
constexpr int kFrames = 100;

std::string g_folder;
std::string g_clip;
// The per-frame figures of the last run of each benchmark, for the ratio.
double g_oursMs = 0.0;
double g_ffmpegMs = 0.0;
double g_ffmpegLoopMs = 0.0;
// The same in processor time (user + system), which a busy machine
// disturbs less than wall time.
double g_oursCpuMs = 0.0;
double g_ffmpegCpuMs = 0.0;
double g_ffmpegLoopCpuMs = 0.0;

bool MakeClip()
{
    char folder[] = "/tmp/zant-video-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    g_folder = folder;
    g_clip = g_folder + "/clip.ogv";
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=" +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                ":r=" + std::to_string(kFps) + " -frames:v " + std::to_string(kFrames) +
                                " -c:v libtheora -q:v 7 -pix_fmt yuv420p " + g_clip;
    return std::system(command.c_str()) == 0;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process (self) or of its waited-for children.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_TextureVideo(benchmark::State& state)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const float period = 1.0f / kFps;
    double total = 0.0, cpu = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double start = Now(), startCpu = CpuSeconds(RUSAGE_SELF);
        qztPtr<qzcTextureVideo> video;
        video.New();
        video->SetName(g_clip.c_str());
        video->InitGfxRT(0, nullptr);
        qzcVideoCodec* codec = video->GetCodec();
        if (!codec || video->GetWidth(0) != kWidth || video->GetHeight(0) != kHeight) {
            state.SkipWithError("the clip did not open");
            break;
        }
        codec->Update(0.0f, 1);
        codec->WriteFrame(pixels.data(), kWidth * 4);
        int shown = 0;
        for (int step = 0; step < 4 * kFrames && !codec->end; ++step)
            if (codec->Update(period, 0) == 1) {
                codec->WriteFrame(pixels.data(), kWidth * 4);
                ++shown;
            }
        benchmark::DoNotOptimize(pixels.data());
        video = nullptr;
        const double elapsed = Now() - start;
        cpu += CpuSeconds(RUSAGE_SELF) - startCpu;
        state.SetIterationTime(elapsed);
        // The first frame, written on opening, comes again from the first
        // update when the float period falls short of the true one.
        if (shown < kFrames - 1) {
            state.SkipWithError("not every frame was shown");
            break;
        }
        total += elapsed;
        frames += shown;
    }
    if (frames) {
        g_oursMs = total * 1000.0 / double(frames);
        g_oursCpuMs = cpu * 1000.0 / double(frames);
        state.counters["ms_per_frame"] = g_oursMs;
        state.counters["cpu_ms_per_frame"] = g_oursCpuMs;
    }
}

// ffmpeg on one thread, the whole process timed from outside; its own
// -benchmark line gives the real time of its decoding loop alone ("rtime"),
// without the process's start-up.
void BM_Ffmpeg(benchmark::State& state)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -nostats -benchmark -threads 1 -i " + g_clip +
                                " -f rawvideo -pix_fmt bgra -y /dev/null 2>&1";
    double total = 0.0, loop = 0.0, cpu = 0.0, loopCpu = 0.0;
    int64_t runs = 0;
    for (auto _ : state) {
        const double start = Now(), startCpu = CpuSeconds(RUSAGE_CHILDREN);
        FILE* out = popen(command.c_str(), "r");
        std::string text;
        char buffer[4096];
        size_t n;
        while (out && (n = std::fread(buffer, 1, sizeof(buffer), out)) > 0)
            text.append(buffer, n);
        const int status = out ? pclose(out) : -1;
        const double elapsed = Now() - start;
        cpu += CpuSeconds(RUSAGE_CHILDREN) - startCpu;
        state.SetIterationTime(elapsed);
        const size_t at = text.find("rtime="), user = text.find("utime="), system = text.find("stime=");
        if (status != 0 || at == std::string::npos || user == std::string::npos || system == std::string::npos) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        total += elapsed;
        loop += std::atof(text.c_str() + at + 6);
        loopCpu += std::atof(text.c_str() + user + 6) + std::atof(text.c_str() + system + 6);
        ++runs;
    }
    if (!runs)
        return;
    g_ffmpegMs = total * 1000.0 / double(runs * kFrames);
    g_ffmpegLoopMs = loop * 1000.0 / double(runs * kFrames);
    g_ffmpegCpuMs = cpu * 1000.0 / double(runs * kFrames);
    g_ffmpegLoopCpuMs = loopCpu * 1000.0 / double(runs * kFrames);
    state.counters["ms_per_frame"] = g_ffmpegMs;
    state.counters["loop_ms_per_frame"] = g_ffmpegLoopMs;
    state.counters["cpu_ms_per_frame"] = g_ffmpegCpuMs;
    state.counters["loop_cpu_ms_per_frame"] = g_ffmpegLoopCpuMs;
}

BENCHMARK(BM_TextureVideo)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ffmpeg)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    if (!MakeClip()) {
        std::fprintf(stderr, "video_bench: ffmpeg could not make the clip\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_oursMs > 0.0 && g_ffmpegMs > 0.0) {
        std::printf("ours / ffmpeg per frame: %.3f (%.3f ms against %.3f ms)\n", g_oursMs / g_ffmpegMs, g_oursMs,
                    g_ffmpegMs);
        if (g_ffmpegLoopMs > 0.0)
            std::printf("ours / ffmpeg's decoding loop per frame: %.3f (%.3f ms against %.3f ms)\n",
                        g_oursMs / g_ffmpegLoopMs, g_oursMs, g_ffmpegLoopMs);
        if (g_ffmpegCpuMs > 0.0 && g_ffmpegLoopCpuMs > 0.0)
            std::printf("in processor time: ours / ffmpeg %.3f, ours / ffmpeg's loop %.3f (%.3f ms against %.3f "
                        "and %.3f ms)\n",
                        g_oursCpuMs / g_ffmpegCpuMs, g_oursCpuMs / g_ffmpegLoopCpuMs, g_oursCpuMs, g_ffmpegCpuMs,
                        g_ffmpegLoopCpuMs);
    }
    std::system(("rm -rf " + g_folder).c_str());
    qzReleaseSDK();
    return 0;
}
