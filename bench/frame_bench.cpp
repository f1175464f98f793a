// The game engine's frame step with 10, 100 and 1,000 scripted objects,
// each with an on-frame function and a timer that restarts itself, updated
// by the active scene as a playable scene updates its members; rendering
// off, constant time off (no frame cap), the in-process test renderer.
// Reported as milliseconds per frame against the 33 ms budget of a frame.
//
// The reference is Lua 5.4 in the same run doing the same work per frame:
// one method call per object, a timer count-down per object and a restart
// call when it runs out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include "bench/program_run.h"
#include "runtime/scene/abstract_scene.h"
#include "runtime/script/natives/script_message_box.h"
#include "runtime/script/objects/class_registration.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;

// Each object counts its frames and its timer's firings; the timer runs
// 0.5 s of game time and starts again, so at 1/30 s a frame it fires
// every 15 frames.
const char* const kObjectScript =
    "set frames 0\n"
    "set fired 0\n"
    "to frame [ set frames frames + 1 ]\n"
    "to tick [ set fired fired + 1 _StartTimer t ]\n"
    "_SetOnFrame @frame\n"
    "set t _CreateTimer 0.5\n"
    "_SetTimerFunction t @tick\n"
    "_StartTimer t\n";

class BENCH_OBJECT : public SCRIPTABLE {
public:
    SCRIPT* LoadScript(const STRING&) override
    {
        return CreateScriptFromData(reinterpret_cast<const uint8_t*>(kObjectScript),
                                    uint32_t(std::strlen(kObjectScript)), nullptr);
    }
    const char* GetClassName() const override { return "BenchObject"; }
    CLASS_REGISTRATION* GetClassRegistration() const override
    {
        static CLASS_REGISTRATION record = {nullptr, "BENCH_OBJECT", nullptr};
        return &record;
    }
};

// The active scene: it updates its members after its own scripts.
class BENCH_SCENE : public ABSTRACT_SCENE {
public:
    BENCH_SCENE() { engineScene = static_cast<qzcScene*>(qzCreate(qzCLASS_Scene)); }
    ~BENCH_SCENE() override
    {
        for (BENCH_OBJECT* member : members)
            delete member;
    }
    const char* GetClassName() const override { return "BenchScene"; }
    CLASS_REGISTRATION* GetClassRegistration() const override
    {
        static CLASS_REGISTRATION record = {nullptr, "BENCH_SCENE", nullptr};
        return &record;
    }
    bool IsPlayable() override { return true; }
    void Clear() override {}
    void UpdateFrame() override
    {
        SCRIPTABLE::UpdateFrame();
        for (BENCH_OBJECT* member : members)
            member->UpdateFrame();
    }
    std::vector<BENCH_OBJECT*> members;
};

// The program's start with the bench scene and its objects active; the
// program's end with the run.
class ENGINE_RUN {
    PROGRAM_RUN m_program;

public:
    explicit ENGINE_RUN(int objects)
    {
        SCRIPT::SetWhatOnError(2);
        std::FILE* main = std::fopen("Main.logo", "wb");
        if (main) {
            std::fputs("_Print \"main\"\n", main);
            std::fclose(main);
        }
        if (SCRIPT* script = engine->LoadMainScript("Main.logo"))
            script->Run(MainVMThread);
        engine->rendererKind = -1;
        qzsGfxInfo info;
        engine->StartRenderer(info);
        engine->renderOn = 0;
        engine->constantTime = 0;
        scene = new BENCH_SCENE();
        scene->m_name.Assign(STRING("bench"));
        for (int i = 0; i < objects; ++i) {
            auto* member = new BENCH_OBJECT();
            if (SCRIPT* program = member->AttachScript())
                program->Run(MainVMThread);
            scene->members.push_back(member);
        }
        engine->AddScene(scene);
        engine->activeScene = scene;
    }
    void Frame()
    {
        manual_clock::Advance(1.0 / 30.0);
        engine->Tick();
        FlushDeletedObjects();
    }
    GAME_ENGINE* engine = m_program.engine;
    BENCH_SCENE* scene = nullptr;
};

// Milliseconds a frame and the share of the 1/30 s budget, from the wall
// time of the timed loop.
void ReportPerFrame(benchmark::State& state, std::chrono::steady_clock::duration elapsed)
{
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count() / double(state.iterations());
    state.counters["ms_per_frame"] = ms;
    state.counters["budget_share"] = ms / kFrameBudgetMs;
    state.counters["objects"] = double(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FrameStep(benchmark::State& state)
{
    ENGINE_RUN run(int(state.range(0)));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        run.Frame();
    ReportPerFrame(state, std::chrono::steady_clock::now() - start);
}

const char* const kLuaObjects =
    "objects = {}\n"
    "local Object = {}\n"
    "Object.__index = Object\n"
    "function Object:frame() self.frames = self.frames + 1 end\n"
    "function Object:tick() self.fired = self.fired + 1 self.timer = 0.5 end\n"
    "function make(n)\n"
    "  for i = 1, n do objects[i] = setmetatable({frames = 0, fired = 0, timer = 0.5}, Object) end\n"
    "end\n"
    "function step(dt)\n"
    "  for i = 1, #objects do\n"
    "    local o = objects[i]\n"
    "    o:frame()\n"
    "    o.timer = o.timer - dt\n"
    "    if o.timer <= 0 then o:tick() end\n"
    "  end\n"
    "end\n";

void BM_LuaFrameStep(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, kLuaObjects) != 0) {
        state.SkipWithError("Lua reference did not load");
        return;
    }
    lua_getglobal(lua, "make");
    lua_pushinteger(lua, lua_Integer(state.range(0)));
    lua_call(lua, 1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lua_getglobal(lua, "step");
        lua_pushnumber(lua, 1.0 / 30.0);
        lua_call(lua, 1, 0);
    }
    ReportPerFrame(state, std::chrono::steady_clock::now() - start);
    lua_close(lua);
}

} // namespace

BENCHMARK(BM_FrameStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaFrameStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
