// Decoding a 2048 x 2048 image in each file format through the bitmap
// readers (first access of a named bitmap: open, read, decode), against
// ImageMagick converting the same file to raw RGBA (the whole process, as a
// user would run it). The images are made by ImageMagick at start-up.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/Halvek.h"
#include "tests/support/silent_log.h"

namespace {

// Makes one source picture, converts it into six files in a temporary folder, then times loading
// each file in process and through a convert command. Both benchmarks take an index into kFormats
// as their argument and build the path from g_folder, so MakeImages has to run before them. main
// sees to that order and deletes the folder after the run.
struct Format {
    const char* file;
    const char* options;
    const char* coder;  // ImageMagick's output format prefix
};
const Format kFormats[] = {
    {"bench.tga", "-compress None", ""},  {"bench_rle.tga", "-compress RLE", ""},
    {"bench.bmp", "-type TrueColor", "BMP3:"}, {"bench.png", "", ""},
    {"bench.jpg", "-quality 90", ""},     {"bench.dds", "-define dds:compression=dxt1", ""},
};

std::string g_folder;

bool MakeImages()
{
    // A writable array, because mkdtemp replaces the XXXXXX in place.
    char folder[] = "/tmp/zant-bitmap-bench-XXXXXX";
    if (!mkdtemp(folder))
        return false;
    g_folder = folder;
    const std::string source = g_folder + "/source.png";
    if (std::system(("convert -size 2048x2048 -seed 7 plasma:fractal " + source).c_str()) != 0)
        return false;
    for (const Format& f : kFormats) {
        // An empty coder leaves the format to the file extension; BMP3: in front of the path names
        // it outright.
        const std::string command =
            "convert " + source + " " + f.options + " " + f.coder + g_folder + "/" + f.file;
        if (std::system(command.c_str()) != 0)
            return false;
    }
    return true;
}

void BM_Readers(benchmark::State& state)
{
    const std::string path = g_folder + "/" + kFormats[state.range(0)].file;
    state.SetLabel(kFormats[state.range(0)].file);
    for (auto _ : state) {
        // A new bitmap each iteration, so that GetBits has to load the file again.
        qztPtr<qzcBitmap> bitmap;
        bitmap.New();
        bitmap->SetName(path.c_str());
        benchmark::DoNotOptimize(bitmap->GetBits(0));
        if (!bitmap->GetBits(0))
            state.SkipWithError("load failed");
    }
}

void BM_ImageMagick(benchmark::State& state)
{
    const std::string path = g_folder + "/" + kFormats[state.range(0)].file;
    state.SetLabel(kFormats[state.range(0)].file);
    const std::string command = "convert " + path + " -depth 8 rgba:/dev/null";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("convert failed");
        // The conversion runs in a child process, so the wall time around the call is reported;
        // UseManualTime makes the benchmark use it.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// 0 to 5 covers the six entries of kFormats; a new entry needs both ranges widened.
BENCHMARK(BM_Readers)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagick)->DenseRange(0, 5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    static SilentLog silent;
    qzInitSDK(&silent);
    if (!MakeImages()) {
        std::fprintf(stderr, "bitmap_bench: ImageMagick could not make the images\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::system(("rm -rf " + g_folder).c_str());
    qzReleaseSDK();
    return 0;
}
