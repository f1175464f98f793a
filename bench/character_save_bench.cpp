// The save and the load of a playable scene's C characters (C = 16, 64,
// 256) as a save game writes and reads them: the scene's process
// reference, then each character's (its program and its stream: the skin
// and two animations by name, four slots, a node list, two presets, the
// body, the cylinder, the node tree of its 20 nodes). The load makes a new
// scene and every character again, loading the skin and the animations
// from their files. Times in ms per save or load of the whole scene; a save
// writes into the game's file stream (as "_SaveData" does), a load reads
// the bytes from memory. Only the save or the load is timed: the scene is
// made before, and what a load made is deleted after, the clock.
//
// Compared in the same run with a plain buffered stream doing the same
// byte traffic: PlainWrite writes the save's bytes four at a time into a
// file through std::ofstream, PlainRead reads them back four at a time
// through std::ifstream. The ratio to them is what the object graph, the
// files and the checks cost over the bare bytes; each benchmark's time
// over C shows whether the growth stays linear (the time per character,
// `us_per_character`, should not grow).
//   build/bin/character_save_bench
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/character_files.h"
#include "bench/plain_stream.h"
#include "bench/program_run.h"
#include "runtime/base/files/io_file.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/base/files/io_mem_external.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/values/list.h"
#include "runtime/script/vm/process_id.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr int kNodes = 20;
constexpr float kFrames = 30.0f;

// Two keys per node over 30 frames: rising by `rise`, no turn.
qzcScene* AnimationFile(float rise)
{
    return CharacterAnimation(
        kNodes, kFrames, 2, [rise](int n, int k) { return qzsPoint3f(float(n), 0.0f, float(k) * rise); },
        [](int, int) { return qzsQuat(0.0f, 0.0f, 0.0f, 1.0f); });
}

struct WORLD {
    WORLD()
    {
        SCRIPT::SetWhatOnError(2);
        qzsGfxInfo info;
        run.engine->rendererKind = -1;
        run.engine->StartRenderer(info);
        run.engine->renderOn = 0;
        WriteDataFile("/EXTDataSkin/", "skin.qzs", CharacterSkin(kNodes, 2));
        WriteDataFile("/EXTDataAnimation/", "walk.qzs", AnimationFile(30.0f));
        WriteDataFile("/EXTDataAnimation/", "wave.qzs", AnimationFile(-30.0f));
        const std::string scripts = std::string(GetDataRoot()) + "/EXTDatasScript/";
        std::filesystem::create_directories(scripts);
        // A scene's process is named for the scene; its load finds it so.
        for (const char* name : {"S.logo", "Bench"})
            std::ofstream(scripts + name) << "set ready 1\n";
        std::ofstream(scripts + "C.logo") << "set steps 0\n";
    }
    PROGRAM_RUN run;
};

WORLD& Shared()
{
    static WORLD world;
    return world;
}

bool Preset(PLAYER& player, uint32_t id)
{
    LIST list;
    for (int i = 0; i < 8; ++i) {
        SCRIPT_VALUE item;
        item.SetFloat(float(i + 1));
        list.AddLast(item);
    }
    return player.AddCameraPreset(id, &list, id);
}

// A listed scene of `count` characters, each with every part of the
// stream in use.
struct SCENE_OF : SETUP_STEPS {
    explicit SCENE_OF(int64_t count)
    {
        GAME_ENGINE* engine = Shared().run.engine;
        scene = new SCENE();
        engine->activeScene = scene;
        scene->SetName(STRING("Bench"));
        SCRIPT* program = scene->Restart(STRING("S.logo"));
        Step(program && program->Run(MainVMThread) && engine->AddScene(scene), "scene");
        for (int64_t c = 0; c < count && ok; ++c) {
            auto* player = new PLAYER(scene, true);
            Step(scene->AddPlayer(player), "character listed");
            SCRIPT* script = ok ? player->Restart(STRING("C.logo")) : nullptr;
            Step(script && script->Run(MainVMThread) && player->LoadSkin("skin.qzs"), "character's skin");
            int32_t walk = -1, wave = -1;
            Step(ok && player->LoadAnimation("walk.qzs", walk, false) && player->LoadAnimation("wave.qzs", wave, false),
                 "animations");
            Step(ok && player->AddBlendSlot(walk, 0.5f, -1, true) && player->AddBlendSlot(wave, 0.5f, -1, true),
                 "slots");
            Step(ok && Preset(*player, 1) && Preset(*player, 2), "presets");
            LIST names;
            for (const char* name : {"bone2", "bone3", "bone4"}) {
                SCRIPT_VALUE item;
                const STRING text(name);
                item.SetStringCopy(&text);
                names.AddLast(item);
            }
            int32_t error = 0;
            const int32_t list = ok ? player->CreateNodeList(&names, error) : -1;
            Step(list >= 0 && player->AddBlendSlot(wave, 0.25f, list, false), "node list");
            player->SetPosition(qzsPoint3f(float(c % 16) * 300.0f, float(c / 16) * 300.0f, 0.0f));
        }
    }
    ~SCENE_OF() { DropListedScene(Shared().run.engine, scene); }
    // The save game written into the stream: the scene's process, then
    // every character's.
    bool SaveInto(IO& io) const
    {
        FIRST_REFERENCE_LIST saved;
        bool good = SaveProcessID(scene->GetProcess(), &io, &saved);
        for (SCENE_CHARACTER* character : scene->characters)
            good = SaveProcessID(static_cast<PLAYER*>(character)->GetProcess(), &io, &saved) && good;
        return good;
    }
    // The same bytes in memory.
    std::vector<uint8_t> Save(bool& good) const
    {
        IO_MEM io;
        good = SaveInto(io);
        return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
    }

    SCENE* scene = nullptr;
};

// The bytes read back: a new scene, then every character into it; false
// when a reference does not load. What was made is answered in `made`, for
// DropGame.
bool LoadGame(const std::vector<uint8_t>& bytes, int64_t count, std::vector<SCRIPTABLE*>& made)
{
    ClearRemapTables();
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    PROCESS_ID* sceneProcess = LoadProcessID(&in, MainVMThread);
    auto* scene = sceneProcess ? dynamic_cast<SCENE*>(sceneProcess->GetOwner()) : nullptr;
    if (!scene)
        return false;
    bool good = true;
    {
        LOADING_SCENE_SCOPE scope(scene);
        for (int64_t c = 0; c < count && good; ++c) {
            PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
            auto* player = process ? dynamic_cast<PLAYER*>(process->GetOwner()) : nullptr;
            good = player != nullptr;
            if (player)
                made.push_back(player);
        }
    }
    made.push_back(scene);  // last: the characters go before their scene
    return good;
}

// Deletes what a load made.
void DropGame(std::vector<SCRIPTABLE*>& made)
{
    for (SCRIPTABLE* object : made)
        object->DeleteLater();
    made.clear();
    FlushDeletedObjects();
}

void Report(benchmark::State& state, int64_t characters, size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["characters"] = double(characters);
    state.counters["us_per_character"] =
        benchmark::Counter(double(state.iterations()) * double(characters) / 1e6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SaveCharacters(benchmark::State& state)
{
    Shared();
    SCENE_OF world(state.range(0));
    if (!world.ok) {
        state.SkipWithError(world.why);
        return;
    }
    const std::string path = BenchFilePath("character_save_bench_game.bin");
    for (auto _ : state) {
        IO_FILE file(path.c_str(), true);
        if (!world.SaveInto(file)) {
            state.SkipWithError("save failed");
            return;
        }
    }
    Report(state, state.range(0), size_t(std::filesystem::file_size(path)));
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveCharacters)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_LoadCharacters(benchmark::State& state)
{
    Shared();
    std::vector<uint8_t> bytes;
    {
        SCENE_OF world(state.range(0));
        bool good = false;
        bytes = world.Save(good);
        if (!world.ok || !good) {
            state.SkipWithError("save failed");
            return;
        }
    }
    std::vector<SCRIPTABLE*> made;
    for (auto _ : state) {
        const bool good = LoadGame(bytes, state.range(0), made);
        state.PauseTiming();
        DropGame(made);
        state.ResumeTiming();
        if (!good) {
            state.SkipWithError("load failed");
            return;
        }
    }
    Report(state, state.range(0), bytes.size());
}
BENCHMARK(BM_LoadCharacters)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The same byte traffic through a plain buffered stream.
std::vector<uint8_t> SavedBytes(int64_t count)
{
    Shared();
    SCENE_OF world(count);
    bool good = false;
    return world.Save(good);
}

void BM_PlainWrite(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    const std::string path = BenchFilePath("character_save_bench.bin");
    bool good = !bytes.empty();
    for (auto _ : state)
        good = PlainWriteFile(path, bytes) && good;
    Report(state, state.range(0), bytes.size());
    std::remove(path.c_str());
    if (!good)
        state.SkipWithError("the plain write failed");
}
BENCHMARK(BM_PlainWrite)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    const std::string path = BenchFilePath("character_save_bench_read.bin");
    PlainWriteFile(path, bytes);
    std::vector<uint8_t> back(bytes.size());
    for (auto _ : state) {
        PlainReadFile(path, back);
        benchmark::DoNotOptimize(back.data());
    }
    Report(state, state.range(0), bytes.size());
    std::remove(path.c_str());
    if (back != bytes)
        state.SkipWithError("the plain read gave other bytes");
}
BENCHMARK(BM_PlainRead)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
