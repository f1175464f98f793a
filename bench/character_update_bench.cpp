// One frame of a playable scene holding B characters (B = 1, 16, 64, 256),
// each a character with a skin of 60 nodes loaded from a skin file and
// four animations of 30 frames loaded from animation files (written by the
// engine's writer), playing in four whole-body slots of a quarter each: the
// scene's update runs every character (clocks, height, ground distance in
// the built-in world over a static floor of 10,082 triangles, scripts, the
// blend of the four slots into the skin) and then the physics step. The time of a frame, in ms, against the 33 ms
// budget of a frame at 30 frames a second.
//
// Compared in the same run, doing the same blend each frame: PlainBlend,
// a plain C++ loop over the same key arrays (copied out of the files'
// tracks) that advances four clocks per character, finds each node's two
// keys by bisection, interpolates position and rotation, sums the four
// weighted values and writes each node's matrix. The ratio of the two
// times is the character's overhead over the bare blend. PlainBlendOwnKeys
// is the same loop with a copy of the keys for every character, as every
// character holds its own animations: the two plain loops apart show what
// the caches add once the keys of all characters no longer fit.
//   build/bin/character_update_bench
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/character_files.h"
#include "bench/program_run.h"
#include "runtime/physics/physic.h"
#include "runtime/scene/character/player.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;
constexpr int kNodes = 60;
constexpr int kAnimations = 4;
constexpr float kFrames = 30.0f;
constexpr float kDt = 1.0f / 30.0f;
constexpr int kKeys = 11;  // a key every 3 frames

// Key k of node n of animation a.
qzsPoint3f KeyPosition(int a, int n, int k) { return qzsPoint3f(float(a + n), float(k), float((a * n + k) % 7)); }
qzsQuat KeyRotation(int a, int n, int k)
{
    const float angle = 0.05f * float(a + n + k);
    return qzsQuat(0.0f, 0.0f, std::sin(angle), std::cos(angle));
}

qzcScene* Animation(int a)
{
    return CharacterAnimation(
        kNodes, kFrames, kKeys, [a](int n, int k) { return KeyPosition(a, n, k); },
        [a](int n, int k) { return KeyRotation(a, n, k); });
}

// A flat floor of 71 x 71 squares (10,082 triangles, one submesh) under
// the characters, 6,000 units wide.
qzcMeshStream* Floor()
{
    constexpr int kSide = 71;
    constexpr float kStep = 6000.0f / kSide;
    auto* mesh = static_cast<qzcMeshStream*>(qzCreate(qzCLASS_MeshStream));
    const int32_t vertices = (kSide + 1) * (kSide + 1);
    mesh->AllocVertices(vertices);
    mesh->AllocIndices(6 * kSide * kSide);
    mesh->AllocSubMeshes(1);
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x)
            mesh->GetVertices()[y * (kSide + 1) + x] = qzsPoint3f(x * kStep - 600.0f, y * kStep - 600.0f, 0.0f);
    int32_t i = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const uint16_t a = uint16_t(y * (kSide + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + kSide + 2),
                           d = uint16_t(a + kSide + 1);
            for (const uint16_t v : {a, b, c, a, c, d})
                mesh->GetIndices()[i++] = v;
        }
    mesh->GetSubMeshesInfo()[0] = {0, 0, uint32_t(2 * kSide * kSide), 0, uint32_t(vertices), 0, 0, 0};
    return mesh;
}

struct WORLD {
    WORLD()
    {
        SCRIPT::SetWhatOnError(2);
        GAME_ENGINE* engine = run.engine;
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
        WriteDataFile("/EXTDataSkin/", "skin.qzs", CharacterSkin(kNodes, 3));
        for (int a = 0; a < kAnimations; ++a)
            WriteDataFile("/EXTDataAnimation/", "anim" + std::to_string(a) + ".qzs", Animation(a));
        std::filesystem::create_directories(std::string(GetDataRoot()) + "/EXTDatasScript");
        std::ofstream(std::string(GetDataRoot()) + "/EXTDatasScript/S.logo") << "set ready 1\n";
        std::ofstream(std::string(GetDataRoot()) + "/EXTDatasScript/C.logo") << "set steps 0\n";
    }
    PROGRAM_RUN run;
};

WORLD& Shared()
{
    static WORLD world;
    return world;
}

struct SCENE_OF : SETUP_STEPS {
    explicit SCENE_OF(int64_t count) : name(("Bench" + std::to_string(count)).c_str())
    {
        GAME_ENGINE* engine = Shared().run.engine;
        ok = true;
        scene = new SCENE();
        engine->activeScene = scene;
        scene->SetName(name);
        SCRIPT* program = scene->Restart(STRING("S.logo"));
        Step(program != nullptr, "scene script");
        Step(ok && program->Run(MainVMThread), "scene run");
        Step(ok && engine->AddScene(scene), "scene listed");
        if (ok) {
            qztPtr<qzcMeshStream> floor(Floor());
            scene->GetPhysic()->AddStaticMesh(floor.get(), nullptr, false);
        }
        for (int64_t c = 0; c < count && ok; ++c) {
            auto* player = new PLAYER(scene, true);
            Step(scene->AddPlayer(player), "character listed");
            SCRIPT* script = ok ? player->Restart(STRING("C.logo")) : nullptr;
            Step(script && script->Run(MainVMThread), "character script");
            Step(ok && player->LoadSkin("skin.qzs"), "skin");
            for (int a = 0; a < kAnimations && ok; ++a) {
                int32_t index = -1;
                Step(player->LoadAnimation(("anim" + std::to_string(a) + ".qzs").c_str(), index, false) &&
                         player->SetAnimationBlendFactor(index, 0.25f) && player->AddBlendSlot(index, 0.25f, -1, true),
                     "animation");
            }
            player->SetPosition(qzsPoint3f(float(c % 16) * 300.0f, float(c / 16) * 300.0f, 0.0f));
        }
    }
    ~SCENE_OF() { DropListedScene(Shared().run.engine, scene); }
    STRING name;
    SCENE* scene = nullptr;
};

void Report(benchmark::State& state, int64_t characters)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * characters);
    state.counters["ms_per_frame"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["characters"] = double(characters);
}

// Runs `frame` on a scene of state.range(0) characters, each iteration
// one frame of 1/30 s.
template <class FRAME>
void RunFrames(benchmark::State& state, FRAME frame)
{
    Shared();
    const int64_t characters = state.range(0);
    SCENE_OF world(characters);
    if (!world.ok) {
        state.SkipWithError(world.why);
        return;
    }
    SetGlobalFrameTime(kDt);
    for (auto _ : state)
        frame(*world.scene);
    Report(state, characters);
    // The frame's share of the 33 ms budget.
    state.counters["budget_share"] = benchmark::Counter(double(state.iterations()) * kFrameBudgetMs / 1000.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SceneFrame(benchmark::State& state)
{
    RunFrames(state, [](SCENE& scene) { scene.UpdateFrame(); });
}
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The characters' own part of the frame: every character's update alone,
// without the scene's physics step, zone collection and cameras.
void BM_CharactersOnly(benchmark::State& state)
{
    RunFrames(state, [](SCENE& scene) {
        for (SCENE_CHARACTER* character : scene.characters)
            character->UpdateFrame();
    });
}
BENCHMARK(BM_CharactersOnly)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The plain loop's tracks: per animation and node, the key times, points
// and quaternions.
struct TRACK {
    float times[kKeys];
    float position[kKeys][3];
    float rotation[kKeys][4];
};

struct PLAIN {
    PLAIN(int64_t count, bool ownKeys)
        : clocks(size_t(count) * kAnimations, 0.0f), matrices(size_t(count) * kNodes * 12),
          keysPerCharacter(ownKeys ? size_t(kAnimations) * kNodes : 0)
    {
        for (int64_t copy = 0; copy < (ownKeys ? count : 1); ++copy)
            for (int a = 0; a < kAnimations; ++a)
                for (int n = 0; n < kNodes; ++n) {
                    TRACK track;
                    for (int k = 0; k < kKeys; ++k) {
                        track.times[k] = kFrames * float(k) / float(kKeys - 1);
                        const qzsPoint3f p = KeyPosition(a, n, k);
                        const qzsQuat q = KeyRotation(a, n, k);
                        track.position[k][0] = p.x, track.position[k][1] = p.y, track.position[k][2] = p.z;
                        track.rotation[k][0] = q.x, track.rotation[k][1] = q.y, track.rotation[k][2] = q.z;
                        track.rotation[k][3] = q.w;
                    }
                    tracks.push_back(track);
                }
    }
    std::vector<TRACK> tracks;
    std::vector<float> clocks;
    std::vector<float> matrices;
    size_t keysPerCharacter;  // 0: one set of keys for all
};

void PlainFrame(PLAIN& plain, int64_t characters)
{
    for (int64_t c = 0; c < characters; ++c) {
        float frames[kAnimations];
        for (int a = 0; a < kAnimations; ++a) {
            float& clock = plain.clocks[size_t(c * kAnimations + a)];
            clock += kDt * 30.0f;
            if (clock >= kFrames)
                clock -= kFrames;
            frames[a] = clock;
        }
        for (int n = 0; n < kNodes; ++n) {
            float p[3] = {0, 0, 0}, q[4] = {0, 0, 0, 0};
            for (int a = 0; a < kAnimations; ++a) {
                const TRACK& track = plain.tracks[size_t(c) * plain.keysPerCharacter + size_t(a * kNodes + n)];
                int lo = 0, hi = kKeys - 1;
                while (hi - lo > 1) {
                    const int mid = (lo + hi) / 2;
                    (track.times[mid] <= frames[a] ? lo : hi) = mid;
                }
                const float f = (frames[a] - track.times[lo]) / (track.times[hi] - track.times[lo]);
                for (int i = 0; i < 3; ++i)
                    p[i] += 0.25f * (track.position[lo][i] + f * (track.position[hi][i] - track.position[lo][i]));
                for (int i = 0; i < 4; ++i)
                    q[i] += 0.25f * (track.rotation[lo][i] + f * (track.rotation[hi][i] - track.rotation[lo][i]));
            }
            float* m = &plain.matrices[size_t((c * kNodes + n) * 12)];
            const float x = q[0], y = q[1], z = q[2], w = q[3];
            const float s = 2.0f / (x * x + y * y + z * z + w * w);
            m[0] = 1 - s * (y * y + z * z), m[1] = s * (x * y + w * z), m[2] = s * (x * z - w * y);
            m[3] = s * (x * y - w * z), m[4] = 1 - s * (x * x + z * z), m[5] = s * (y * z + w * x);
            m[6] = s * (x * z + w * y), m[7] = s * (y * z - w * x), m[8] = 1 - s * (x * x + y * y);
            m[9] = p[0], m[10] = p[1], m[11] = p[2];
        }
    }
}

void PlainBlend(benchmark::State& state, bool ownKeys)
{
    const int64_t characters = state.range(0);
    PLAIN plain(characters, ownKeys);
    for (auto _ : state) {
        PlainFrame(plain, characters);
        benchmark::DoNotOptimize(plain.matrices.data());
        benchmark::ClobberMemory();
    }
    Report(state, characters);
}
void BM_PlainBlend(benchmark::State& state) { PlainBlend(state, false); }
void BM_PlainBlendOwnKeys(benchmark::State& state) { PlainBlend(state, true); }
BENCHMARK(BM_PlainBlend)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainBlendOwnKeys)->Arg(1)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
