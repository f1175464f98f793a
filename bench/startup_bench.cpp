// The program's start-up to its first drawn frame, against a plain SDL2 and
// OpenGL program (build/bin/startup_reference: window, context, a clear and
// its present) started the same way in the same run.
//
// Each run is a fresh process: zant on a sample game's folder with
// ZANT_END_AFTER_FIRST_FRAME=1 (the process ends with status 0 as soon as
// the renderer has drawn its first frame), then the reference. The parent
// takes each child's processor time (user + system, every thread) and its
// peak resident set (ru_maxrss) from wait4, so library loading, the
// driver's start, the scripts, the level's load and the first frame are all
// inside the measure. The two programs alternate, so a change of the
// machine's load reaches both alike; the figures at the end are the medians
// of the runs and their ratios.
//
// The courtyard (the sample game tools/run-sample starts by default) is
// the case measured; the cellar, a larger level, stands beside it. Video
// and sound default to SDL's offscreen and dummy drivers (headless, EGL
// surfaceless on Mesa); a run under Xvfb with SDL_VIDEODRIVER=x11 measures
// both programs with a real window. Run by hand:
//   build/bin/startup_bench [--benchmark_repetitions=N]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

struct SAMPLE {
    double cpuMs = 0.0;
    double peakMB = 0.0;
};

struct SIDES {
    std::vector<SAMPLE> zant;
    std::vector<SAMPLE> reference;
};

std::map<std::string, SIDES> g_samples;

// Runs the program with its arguments in the folder and waits for it; false
// when it could not be run or did not end with status 0.
bool RunChild(const std::vector<std::string>& arguments, const std::string& folder, SAMPLE* sample)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // The programs' own output is not part of the figures.
        if (std::freopen("/dev/null", "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        return false;
    sample->cpuMs = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                    double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
    sample->peakMB = double(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double MedianCpu(const std::vector<SAMPLE>& samples)
{
    std::vector<double> values;
    for (const SAMPLE& sample : samples)
        values.push_back(sample.cpuMs);
    return Median(values);
}

double MedianPeak(const std::vector<SAMPLE>& samples)
{
    std::vector<double> values;
    for (const SAMPLE& sample : samples)
        values.push_back(sample.peakMB);
    return Median(values);
}

// One iteration: zant on the game until its first frame, then the
// reference; the iteration's time is zant's processor time.
void BM_StartToFirstFrame(benchmark::State& state, const std::string& game)
{
    const std::string bin = ZANT_BENCH_BIN_DIR;
    const std::string folder = std::string(ZANT_BENCH_SAMPLES_DIR) + "/" + game;
    SIDES& sides = g_samples[game];
    for (auto _ : state) {
        SAMPLE ours, theirs;
        if (!RunChild({bin + "/zant", "."}, folder, &ours)) {
            state.SkipWithError(("zant did not reach its first frame in " + folder).c_str());
            return;
        }
        if (!RunChild({bin + "/startup_reference"}, folder, &theirs)) {
            state.SkipWithError("the plain SDL2 and OpenGL program failed");
            return;
        }
        sides.zant.push_back(ours);
        sides.reference.push_back(theirs);
        state.SetIterationTime(ours.cpuMs * 1e-3);
    }
    state.counters["zant cpu ms"] = MedianCpu(sides.zant);
    state.counters["plain cpu ms"] = MedianCpu(sides.reference);
    state.counters["zant peak MB"] = MedianPeak(sides.zant);
    state.counters["plain peak MB"] = MedianPeak(sides.reference);
}

} // namespace

BENCHMARK_CAPTURE(BM_StartToFirstFrame, courtyard, std::string("courtyard"))
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartToFirstFrame, cellar, std::string("cellar"))
    ->UseManualTime()
    ->Iterations(11)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("ZANT_END_AFTER_FIRST_FRAME", "1", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [game, sides] : g_samples) {
        if (sides.zant.empty())
            continue;
        const double zantCpu = MedianCpu(sides.zant), plainCpu = MedianCpu(sides.reference);
        const double zantPeak = MedianPeak(sides.zant), plainPeak = MedianPeak(sides.reference);
        std::printf("Start-up to the first frame, %s (medians of %zu fresh runs each): processor zant %.1f ms, plain "
                    "%.1f ms (ratio %.2f); peak resident zant %.1f MB, plain %.1f MB (ratio %.2f)\n",
                    game.c_str(), sides.zant.size(), zantCpu, plainCpu, zantCpu / plainCpu, zantPeak, plainPeak,
                    zantPeak / plainPeak);
    }
    return 0;
}
