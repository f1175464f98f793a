// The save and the load of a playable scene's C characters (C = 16, 64,
// 256) as a save game writes and reads them: the scene's process
// reference, then each character's (its program and its stream: the skin
// and two animations by name, four slots, a node list, two presets, the
// body, the cylinder, the node tree of its 20 nodes). The load makes a new
// scene and every character again, loading the skin and the animations
// from their files. Times in ms per save or load of the whole scene.
//
// Compared in the same run with a plain buffered stream doing the same
// byte traffic: PlainWrite appends the save's bytes four at a time to a
// reserved buffer, PlainRead reads them back four at a time. The ratio to
// them is what the object graph, the files and the checks cost over the
// bare bytes; each benchmark's time over C shows whether the growth stays
// linear (the time per character, `us_per_character`, should not grow).
//   build/bin/character_save_bench
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/character_files.h"
#include "bench/program_run.h"
#include "runtime/app/files/io_mem.h"
#include "runtime/app/files/io_mem_external.h"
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
    // The save game's bytes: the scene's process, then every character's.
    std::vector<uint8_t> Save(bool& good) const
    {
        FIRST_REFERENCE_LIST saved;
        IO_MEM io;
        good = SaveProcessID(scene->GetProcess(), &io, &saved);
        for (SCENE_CHARACTER* character : scene->characters)
            good = SaveProcessID(static_cast<PLAYER*>(character)->GetProcess(), &io, &saved) && good;
        return std::vector<uint8_t>(io.GetData(), io.GetData() + io.GetSize());
    }

    SCENE* scene = nullptr;
};

// The bytes read back: a new scene, then every character into it; false
// when a reference does not load. What was made is queued for deletion.
bool LoadGame(const std::vector<uint8_t>& bytes, int64_t count)
{
    ClearRemapTables();
    IO_MEM_EXTERNAL in(bytes.data(), uint32_t(bytes.size()), false);
    PROCESS_ID* sceneProcess = LoadProcessID(&in, MainVMThread);
    auto* made = sceneProcess ? dynamic_cast<SCENE*>(sceneProcess->GetOwner()) : nullptr;
    if (!made)
        return false;
    bool good = true;
    std::vector<PLAYER*> players;
    {
        LOADING_SCENE_SCOPE scope(made);
        for (int64_t c = 0; c < count && good; ++c) {
            PROCESS_ID* process = LoadProcessID(&in, MainVMThread);
            auto* player = process ? dynamic_cast<PLAYER*>(process->GetOwner()) : nullptr;
            good = player != nullptr;
            if (player)
                players.push_back(player);
        }
    }
    for (PLAYER* player : players)
        player->DeleteLater();
    made->DeleteLater();
    return good;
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
    size_t size = 0;
    for (auto _ : state) {
        bool good = false;
        const std::vector<uint8_t> bytes = world.Save(good);
        if (!good) {
            state.SkipWithError("save failed");
            return;
        }
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    Report(state, state.range(0), size);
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
    for (auto _ : state) {
        if (!LoadGame(bytes, state.range(0))) {
            state.SkipWithError("load failed");
            return;
        }
        state.PauseTiming();
        FlushDeletedObjects();
        state.ResumeTiming();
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
    for (auto _ : state) {
        std::vector<uint8_t> out;
        out.reserve(2048);
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
            out.insert(out.end(), bytes.begin() + long(i), bytes.begin() + long(i + 4));
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, state.range(0), bytes.size());
}
BENCHMARK(BM_PlainWrite)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = SavedBytes(state.range(0));
    for (auto _ : state) {
        uint32_t sum = 0;
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t word;
            std::memcpy(&word, &bytes[i], 4);
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    Report(state, state.range(0), bytes.size());
}
BENCHMARK(BM_PlainRead)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
