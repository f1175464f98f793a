// The level's save stream with many items: a playable scene's level holding
// N items (N = 100, 1,000, 10,000: a third placement points, a third zones
// of three points, a third paths over two of the placement points) written
// as a save game writes it (the scene's process reference, then the
// level's, which holds the level's record, into the game's file stream)
// and read back from memory into a new level of a new scene, in ms per
// save or load. Compared in the same run with a plain buffered stream
// writing and reading the same bytes in the same four-byte pieces
// (std::ofstream / std::ifstream on a file), the floor of moving those
// bytes; growth with N must stay linear (ms per item about flat from 100
// to 10,000). Only the save or the load is timed: the level is made before
// and the loaded scene deleted after the clock. Each load checks the item
// counts it read. LevelDrop times the deletion of a loaded scene with its
// level, which must grow linearly too.
//   build/bin/level_save_bench
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/plain_stream.h"
#include "bench/playable_level.h"
#include "bench/program_run.h"
#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/level/level.h"
#include "runtime/navigation/level_items.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

std::string Named(const char* prefix, int64_t i) { return prefix + std::to_string(i); }

// A playable scene and its level holding `items` items.
class SAVED_LEVEL {
    PROGRAM_RUN m_program;

public:
    explicit SAVED_LEVEL(int64_t items)
    {
        const std::string scripts = m_program.StartHeadless();
        PROGRAM_RUN::WriteText(scripts + "Yard.logo", "set ready 1\n");
        PROGRAM_RUN::WriteText(scripts + "Items.logo", "set ready 1\n");
        m_level = StartPlayableLevel(m_program.engine, "Yard.logo", "Items.logo", m_scene);
        made = m_level != nullptr;
        const int64_t each = items / 3;
        for (int64_t i = 0; made && i < each; ++i) {
            const float x = float(i);
            m_level->NewPlacementPoint(STRING(Named("p", i).c_str()), qzsPoint3f{x, 1.0f, 2.0f});
            const STRING zone(Named("z", i).c_str());
            m_level->NewZone(zone);
            for (const qzsPoint3f& p : {qzsPoint3f{x, 0.0f, 0.0f}, qzsPoint3f{x + 10.0f, 0.0f, 0.0f},
                                        qzsPoint3f{x + 10.0f, 10.0f, 0.0f}})
                m_level->AddZonePoint(zone, p);
            auto* path = static_cast<PATH*>(PATH::Create());
            made = path != nullptr;
            if (!made)
                break;
            path->name = STRING(Named("w", i).c_str());
            m_level->paths.push_back(path);
        }
        // Each path runs over two placement points.
        for (int64_t i = 0; made && i < each; ++i) {
            m_level->paths[size_t(i)]->AddPoint(m_level->placementPoints[size_t(i)]);
            m_level->paths[size_t(i)]->AddPoint(m_level->placementPoints[size_t((i + 1) % each)]);
        }
        made = made && int64_t(m_level->placementPoints.size()) == each && int64_t(m_level->zones.size()) == each;
    }

    // The save game's references written into the stream.
    bool SaveInto(IO& io) const
    {
        FIRST_REFERENCE_LIST saved;
        return SaveProcessID(m_scene->GetProcess(), &io, &saved) && SaveProcessID(m_level->GetProcess(), &io, &saved);
    }
    // The same bytes in memory; empty when the save failed.
    std::vector<uint8_t> Save() const
    {
        IO_MEM io;
        return SaveInto(io) ? std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize()) : std::vector<uint8_t>();
    }

    // The new scene's level read from the bytes, or null; the scene goes
    // with Drop.
    LEVEL* Load(const std::vector<uint8_t>& bytes)
    {
        ClearRemapTables();
        IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
        PROCESS_ID* sceneProcess = LoadProcessID(&in, MainVMThread);
        m_loadedScene = sceneProcess ? dynamic_cast<SCENE*>(sceneProcess->GetOwner()) : nullptr;
        if (!m_loadedScene)
            return nullptr;
        PROCESS_ID* process = nullptr;
        {
            LOADING_SCENE_SCOPE loading(m_loadedScene);
            process = LoadProcessID(&in, MainVMThread);
        }
        auto* loaded = process ? dynamic_cast<LEVEL*>(process->GetOwner()) : nullptr;
        if (loaded && m_loadedScene->GetLevel() != loaded)
            m_loadedScene->SetLevel(loaded);
        return loaded;
    }
    void Drop()
    {
        if (m_loadedScene)
            m_loadedScene->DeleteLater();
        m_loadedScene = nullptr;
        FlushDeletedObjects();
    }

    const LEVEL& Level() const { return *m_level; }
    bool made = false;

private:
    SCENE* m_scene = nullptr;
    LEVEL* m_level = nullptr;
    SCENE* m_loadedScene = nullptr;
};

void Report(benchmark::State& state, std::clock_t used, size_t bytes)
{
    const double runs = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double ms = 1000.0 * double(used) / CLOCKS_PER_SEC / runs;
    state.counters["cpu_ms"] = ms;
    state.counters["us_per_item"] = 1000.0 * ms / double(state.range(0));
    state.counters["bytes"] = double(bytes);
}

void LevelSave(benchmark::State& state)
{
    SAVED_LEVEL level(state.range(0));
    if (!level.made) {
        state.SkipWithError("the level was not made");
        return;
    }
    const std::string path = BenchFilePath("level_save_bench_game.bin");
    bool good = true;
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        IO_FILE file(path.c_str(), true);
        good = level.SaveInto(file) && good;
    }
    Report(state, std::clock() - start, size_t(std::filesystem::file_size(path)));
    std::remove(path.c_str());
    if (!good)
        state.SkipWithError("the save failed");
}

// Each iteration loads the saved level into a new scene, checks the item
// counts, and deletes the scene again; one of the two steps is timed: the
// load (LevelLoad) or the deletion, what a game pays when a level goes
// (LevelDrop).
void TimeLoadOrDrop(benchmark::State& state, bool timeDrop)
{
    SAVED_LEVEL level(state.range(0));
    const std::vector<uint8_t> bytes = level.made ? level.Save() : std::vector<uint8_t>();
    if (bytes.empty()) {
        state.SkipWithError("the level was not saved");
        return;
    }
    std::clock_t used = 0;
    for (auto _ : state) {
        if (timeDrop)
            state.PauseTiming();
        std::clock_t start = std::clock();
        LEVEL* loaded = level.Load(bytes);
        if (!timeDrop)
            used += std::clock() - start;
        const bool same = loaded && loaded->placementPoints.size() == level.Level().placementPoints.size() &&
                          loaded->zones.size() == level.Level().zones.size() &&
                          loaded->paths.size() == level.Level().paths.size();
        if (timeDrop)
            state.ResumeTiming();
        else
            state.PauseTiming();
        start = std::clock();
        level.Drop();
        if (timeDrop)
            used += std::clock() - start;
        else
            state.ResumeTiming();
        if (!same) {
            state.SkipWithError("the load did not give the items back");
            return;
        }
    }
    Report(state, used, bytes.size());
}

void LevelLoad(benchmark::State& state) { TimeLoadOrDrop(state, false); }
void LevelDrop(benchmark::State& state) { TimeLoadOrDrop(state, true); }

// The floor: the same bytes written and read in four-byte pieces through a
// plain buffered file stream.
std::vector<uint8_t> SavedBytes(int64_t items)
{
    SAVED_LEVEL level(items);
    return level.made ? level.Save() : std::vector<uint8_t>();
}

void PlainWrite(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    const std::string path = BenchFilePath("level_save_bench.bin");
    bool good = !bytes.empty();
    const std::clock_t start = std::clock();
    for (auto _ : state)
        good = PlainWriteFile(path, bytes) && good;
    Report(state, std::clock() - start, bytes.size());
    std::remove(path.c_str());
    if (!good)
        state.SkipWithError("the plain write failed");
}

void PlainRead(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    const std::string path = BenchFilePath("level_save_bench_read.bin");
    PlainWriteFile(path, bytes);
    std::vector<uint8_t> back(bytes.size());
    const std::clock_t start = std::clock();
    for (auto _ : state) {
        PlainReadFile(path, back);
        benchmark::DoNotOptimize(back.data());
    }
    Report(state, std::clock() - start, bytes.size());
    if (back != bytes)
        state.SkipWithError("the plain read gave other bytes");
    std::remove(path.c_str());
}

} // namespace

BENCHMARK(LevelSave)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainWrite)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelLoad)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(LevelDrop)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainRead)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
