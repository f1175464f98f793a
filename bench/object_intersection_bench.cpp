// One frame's intersection pass of a playable scene: B characters, each
// holding a real body of the built-in world (a sphere of 45 cm, 90 cm above
// its feet), against N interactive objects made by the scene's script with
// `_CreateObject`, each object's script setting an intersect function that
// counts its calls and keeps the character's process, as a game's pick-up
// or trigger does. Objects stand on a grid 4 m apart, boxes 1 x 1 x 2 m;
// a share of the characters (0, 25 or 100 %) stands on an object, the
// others between them. Every frame moves every body 1 cm forth or back
// (characters walk) and runs the scene's pass
// (`SCENE::TestObjectIntersections`): every character against every
// object, and the function of every object whose box meets a body. Sizes
// B x N from 16 x 50 to 256 x 3,200; the time of a frame, in ms, against
// the 33 ms budget of a frame at 30 frames a second.
//
// Compared in the same run, doing the same work each frame (the same boxes
// moved the same way, the same pairs found, one call of the same counting
// function per pair):
// - BulletLua: Bullet's dynamic-tree broad phase (btDbvtBroadphase, bodies
//   and objects in separate filter groups) updated with the moved body
//   boxes, its pair list walked and the object's method called in Lua 5.4;
// - LuaPass: the scene's own algorithm written in Lua 5.4 (every body
//   against every object, box test on three axes, method call on overlap).
// Every run checks each object's call count against the pairs an
// independent overlap test of the placed boxes (in double) expects.
//   build/bin/object_intersection_bench
#include <algorithm>
#include <cmath>
#include <ctime>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <lua5.4/lua.hpp>

#include "bench/program_run.h"
#include "runtime/level/objects/object.h"
#include "runtime/physics/sphere_tree.h"
#include "runtime/scene/scene.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/scene/scene_fakes.h"
#include "tests/runtime/script/objects/source_scriptable.h"

namespace {

constexpr double kFrameBudgetMs = 1000.0 / 30.0;

// The layout, in cm: objects on a square grid, boxes of half extents
// kObjectHalf centred kObjectHalf.z above the ground; a body's sphere of
// kBodyRadius centred kBodyHeight above its feet. A body on an object
// stands kOnObject off its centre; one between objects stands half a grid
// step off in x and y, well clear of every box.
constexpr float kSpacing = 400.0f;
constexpr float kObjectHalf[3] = {50.0f, 50.0f, 100.0f};
constexpr float kBodyRadius = 45.0f;
constexpr float kBodyHeight = 90.0f;
constexpr float kOnObject[2] = {30.0f, -20.0f};
// Bodies step this far in x and back on alternate frames.
constexpr float kStep = 1.0f;

struct POINT {
    float x, y, z;
};

struct LAYOUT {
    std::vector<POINT> objects;  // box centres
    std::vector<POINT> bodies;   // feet, before the frame's step
    // Expected calls a frame of each object, from the boxes (in double).
    std::vector<int64_t> expected;
    int64_t pairs = 0;
};

// Body j stands on object (j x 37) mod N when j is among the share, else
// between that object and its grid neighbours.
LAYOUT Layout(int64_t bodies, int64_t objects, int64_t sharePercent)
{
    LAYOUT layout;
    const auto columns = int64_t(std::ceil(std::sqrt(double(objects))));
    for (int64_t k = 0; k < objects; ++k)
        layout.objects.push_back({kSpacing * float(k % columns), kSpacing * float(k / columns), kObjectHalf[2]});
    for (int64_t j = 0; j < bodies; ++j) {
        const POINT& at = layout.objects[size_t(j * 37 % objects)];
        const bool on = j * sharePercent / 100 != (j + 1) * sharePercent / 100;
        layout.bodies.push_back(on ? POINT{at.x + kOnObject[0], at.y + kOnObject[1], 0.0f}
                                   : POINT{at.x + kSpacing / 2, at.y + kSpacing / 2, 0.0f});
    }
    // Boxes meet when they meet on every axis (touching counts); a body's
    // box is its sphere's, and the step is too small to change any answer.
    layout.expected.assign(size_t(objects), 0);
    for (const POINT& body : layout.bodies)
        for (size_t k = 0; k < layout.objects.size(); ++k) {
            const POINT& box = layout.objects[k];
            const double centre[3] = {body.x, body.y, double(body.z) + kBodyHeight};
            const double middle[3] = {box.x, box.y, box.z};
            bool meet = true;
            for (int axis = 0; axis < 3; ++axis)
                meet = meet && std::fabs(centre[axis] - middle[axis]) <= double(kBodyRadius) + kObjectHalf[axis];
            if (meet) {
                ++layout.expected[k];
                ++layout.pairs;
            }
        }
    return layout;
}

// Every body's step in x in that frame: kStep on odd frames, none on even.
float Step(int64_t frame) { return (frame & 1) ? kStep : 0.0f; }

// The time columns are those of a frame. The counters give the
// processor time of a frame in ms (`std::clock`, the benchmark runs on one
// thread; on a shared machine the wall time also counts the waits for a
// processor) and its share of the budget, and say what a frame did.
void Report(benchmark::State& state, const LAYOUT& layout, std::clock_t used)
{
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double ms = 1000.0 * double(used) / CLOCKS_PER_SEC / frames;
    state.counters["cpu_ms_per_frame"] = ms;
    state.counters["budget_share"] = ms / kFrameBudgetMs;
    state.counters["pairs_tested"] = double(state.range(0) * state.range(1));
    state.counters["pairs_met"] = double(layout.pairs);
}

// What every run checks: each object's calls over `frames` frames.
bool CountsRight(const std::vector<int64_t>& calls, const LAYOUT& layout, int64_t frames)
{
    if (calls.size() != layout.expected.size())
        return false;
    for (size_t k = 0; k < calls.size(); ++k)
        if (calls[k] != layout.expected[k] * frames)
            return false;
    return true;
}

// The worlds below hold what a layout places and run a frame: `made` says
// the world stands, `Frame` runs frame number n (the bodies take that
// frame's step, then every pair that meets gets its call), `Calls` answers
// each object's calls so far.

// The scene: its script makes the objects; each object's script sets its
// function, extents and attachment; the bench places it. Characters run a
// script of their own (their process is what the function receives).
class INTERSECTION_SCENE {
    PROGRAM_RUN m_program;

public:
    explicit INTERSECTION_SCENE(const LAYOUT& layout) : m_layout(layout)
    {
        GAME_ENGINE* engine = m_program.engine;
        const std::string scripts = m_program.StartHeadless();
        PROGRAM_RUN::WriteText(scripts + "Crate.logo", "set touches 0\n"
                                          "set last 0\n"
                                          "to touched who [ set touches touches + 1 set last who ]\n"
                                          "_SetOnIntersectFunction @touched\n"
                                          "_SetExtends " + std::to_string(kObjectHalf[0]) + " " +
                                              std::to_string(kObjectHalf[1]) + " " + std::to_string(kObjectHalf[2]) +
                                              "\n"
                                              "_AttachToScene\n");
        PROGRAM_RUN::WriteText(scripts + "Walker.logo", "set health 100\n");
        PROGRAM_RUN::WriteText(scripts + "Yard.logo", "set i 0\n"
                                         "while i < " + std::to_string(layout.objects.size()) +
                                             " [ _CreateObject \"Crate.logo\" set i i + 1 ]\n");
        m_scene = new SCENE();
        engine->activeScene = m_scene;
        SCRIPT* program = m_scene->Restart(STRING("Yard.logo"));
        made = program && program->Run(MainVMThread) && engine->AddScene(m_scene);
        if (!made) {
            engine->activeScene = nullptr;
            m_scene->DeleteLater();
            return;
        }
        made = m_scene->objects.size() == layout.objects.size();
        for (size_t k = 0; made && k < layout.objects.size(); ++k) {
            auto* object = dynamic_cast<OBJECT*>(m_scene->objects[k]);
            made = object != nullptr;
            if (made)
                object->SetPosition(qzsPoint3f(layout.objects[k].x, layout.objects[k].y, layout.objects[k].z));
        }
        for (size_t j = 0; made && j < layout.bodies.size(); ++j) {
            auto* walker = new BODY_CHARACTER("walker" + std::to_string(j), m_scene->GetPhysic());
            m_scene->characters.push_back(walker);
            walker->body.SetShape(0);
            auto* sphere = static_cast<SPHERE_TREE*>(walker->body.GetShape());
            sphere->centre = qzsPoint3f(0.0f, 0.0f, kBodyHeight);
            sphere->radius = kBodyRadius;
            made = walker->RunScript("Walker.logo");
            m_walkers.push_back(walker);
        }
    }
    void Frame(int64_t n)
    {
        const float step = Step(n);
        for (size_t j = 0; j < m_walkers.size(); ++j) {
            const POINT& at = m_layout.bodies[j];
            const qzsPoint3f feet(at.x + step, at.y, at.z);
            m_walkers[j]->body.SetPosition(&feet);
        }
        m_scene->TestObjectIntersections();
    }
    std::vector<int64_t> Calls() const
    {
        std::vector<int64_t> calls;
        for (SCENE_OBJECT* object : m_scene->objects) {
            const SCRIPT_VALUE* touches = ScriptGlobal(object, "touches");
            calls.push_back(touches ? touches->AsInteger() : -1);
        }
        return calls;
    }

    bool made = false;

private:
    const LAYOUT& m_layout;
    SCENE* m_scene = nullptr;
    std::vector<BODY_CHARACTER*> m_walkers;
};

// The Lua side of both references: objects with the counting method, and
// the scene's pass written in Lua over the same boxes.
const char* const kLuaObjects =
    "objects = {}\n"
    "bodies = {}\n"
    "local Object = {}\n"
    "Object.__index = Object\n"
    "function Object:touched(who) self.touches = self.touches + 1 self.last = who end\n"
    "function object(k, x, y, z, hx, hy, hz)\n"
    "  objects[k] = setmetatable({touches = 0, last = 0, x = x, y = y, z = z, hx = hx, hy = hy, hz = hz,\n"
    "                             attached = true, visible = true}, Object)\n"
    "end\n"
    "function body(j, x, y, z, r) bodies[j] = {x0 = x, x = x, y = y, z = z, r = r} end\n"
    "function touch(k, who) objects[k]:touched(who) end\n"
    "function calls(k) return objects[k].touches end\n"
    "function pass(step)\n"
    "  for j = 1, #bodies do\n"
    "    local b = bodies[j]\n"
    "    b.x = b.x0 + step\n"
    "    for k = 1, #objects do\n"
    "      local o = objects[k]\n"
    "      if o.visible and o.attached and o.touched\n"
    "         and math.abs(b.x - o.x) <= b.r + o.hx and math.abs(b.y - o.y) <= b.r + o.hy\n"
    "         and math.abs(b.z - o.z) <= b.r + o.hz then\n"
    "        o:touched(j)\n"
    "      end\n"
    "    end\n"
    "  end\n"
    "end\n";

// A Lua state holding the objects and bodies of the layout; as a world, it
// runs the pass written in Lua.
class LUA_OBJECTS {
public:
    explicit LUA_OBJECTS(const LAYOUT& layout) : m_lua(luaL_newstate()), m_objects(layout.objects.size())
    {
        luaL_openlibs(m_lua);
        made = luaL_dostring(m_lua, kLuaObjects) == 0;
        for (size_t k = 0; made && k < layout.objects.size(); ++k) {
            const POINT& at = layout.objects[k];
            Call("object", {double(k + 1), at.x, at.y, at.z, kObjectHalf[0], kObjectHalf[1], kObjectHalf[2]});
        }
        for (size_t j = 0; made && j < layout.bodies.size(); ++j) {
            const POINT& at = layout.bodies[j];
            Call("body", {double(j + 1), at.x, at.y, at.z + kBodyHeight, kBodyRadius});
        }
        lua_getglobal(m_lua, "touch");
        m_touch = luaL_ref(m_lua, LUA_REGISTRYINDEX);
    }
    ~LUA_OBJECTS() { lua_close(m_lua); }
    LUA_OBJECTS(const LUA_OBJECTS&) = delete;
    LUA_OBJECTS& operator=(const LUA_OBJECTS&) = delete;

    void Frame(int64_t n) { Call("pass", {Step(n)}); }
    // The method of object k (from 0) called for body j (from 0).
    void Touch(int64_t k, int64_t j)
    {
        lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_touch);
        lua_pushinteger(m_lua, k + 1);
        lua_pushinteger(m_lua, j + 1);
        lua_call(m_lua, 2, 0);
    }
    std::vector<int64_t> Calls()
    {
        std::vector<int64_t> calls;
        for (size_t k = 0; k < m_objects; ++k)
            calls.push_back(Call("calls", {double(k + 1)}));
        return calls;
    }

    bool made = false;

private:
    // The global function called with the numbers; its first result as an
    // integer (0 when none). A failed call unmakes the world.
    int64_t Call(const char* name, std::initializer_list<double> arguments)
    {
        lua_getglobal(m_lua, name);
        for (double value : arguments)
            lua_pushnumber(m_lua, value);
        if (lua_pcall(m_lua, int(arguments.size()), 1, 0) != 0) {
            made = false;
            lua_pop(m_lua, 1);
            return 0;
        }
        const auto answer = int64_t(lua_tointeger(m_lua, -1));
        lua_pop(m_lua, 1);
        return answer;
    }

    lua_State* m_lua;
    size_t m_objects;
    int m_touch = LUA_NOREF;
};

// Bullet's broad phase over the same boxes, the calls in Lua. Bodies and
// objects stand in filter groups that meet only each other, so the pair
// list holds exactly the body-object pairs that meet.
class BULLET_LUA {
public:
    explicit BULLET_LUA(const LAYOUT& layout) : m_layout(layout), m_lua(layout), m_dispatcher(&m_configuration)
    {
        made = m_lua.made;
        m_owners.reserve(layout.objects.size() + layout.bodies.size());
        for (size_t k = 0; k < layout.objects.size(); ++k) {
            const POINT& at = layout.objects[k];
            const btVector3 centre(at.x, at.y, at.z);
            const btVector3 half(kObjectHalf[0], kObjectHalf[1], kObjectHalf[2]);
            m_owners.push_back({false, int64_t(k)});
            m_objects.push_back(m_broadphase.createProxy(centre - half, centre + half, BOX_SHAPE_PROXYTYPE,
                                                         &m_owners.back(), kObjectGroup, kBodyGroup, &m_dispatcher));
        }
        for (size_t j = 0; j < layout.bodies.size(); ++j) {
            const btVector3 centre = BodyCentre(j, 0.0f);
            m_owners.push_back({true, int64_t(j)});
            m_bodies.push_back(m_broadphase.createProxy(centre - Radius(), centre + Radius(), SPHERE_SHAPE_PROXYTYPE,
                                                        &m_owners.back(), kBodyGroup, kObjectGroup, &m_dispatcher));
        }
    }
    ~BULLET_LUA()
    {
        for (const auto* proxies : {&m_bodies, &m_objects})
            for (btBroadphaseProxy* proxy : *proxies)
                m_broadphase.destroyProxy(proxy, &m_dispatcher);
    }
    BULLET_LUA(const BULLET_LUA&) = delete;
    BULLET_LUA& operator=(const BULLET_LUA&) = delete;

    void Frame(int64_t n)
    {
        const float step = Step(n);
        for (size_t j = 0; j < m_bodies.size(); ++j) {
            const btVector3 centre = BodyCentre(j, step);
            m_broadphase.setAabb(m_bodies[j], centre - Radius(), centre + Radius(), &m_dispatcher);
        }
        m_broadphase.calculateOverlappingPairs(&m_dispatcher);
        btOverlappingPairCache* cache = m_broadphase.getOverlappingPairCache();
        btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
        for (int i = 0; i < cache->getNumOverlappingPairs(); ++i) {
            const auto* a = static_cast<const PROXY_OWNER*>(pairs[i].m_pProxy0->m_clientObject);
            const auto* b = static_cast<const PROXY_OWNER*>(pairs[i].m_pProxy1->m_clientObject);
            m_lua.Touch(a->body ? b->index : a->index, a->body ? a->index : b->index);
        }
    }
    std::vector<int64_t> Calls() { return m_lua.Calls(); }

    bool made = false;

private:
    // What a proxy stands for; the list never grows after the proxies are
    // made, so they may point into it.
    struct PROXY_OWNER {
        bool body;
        int64_t index;
    };
    static constexpr int kObjectGroup = 1;
    static constexpr int kBodyGroup = 2;

    static btVector3 Radius() { return btVector3(kBodyRadius, kBodyRadius, kBodyRadius); }
    btVector3 BodyCentre(size_t j, float step) const
    {
        const POINT& at = m_layout.bodies[j];
        return btVector3(at.x + step, at.y, at.z + kBodyHeight);
    }

    const LAYOUT& m_layout;
    LUA_OBJECTS m_lua;
    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    std::vector<PROXY_OWNER> m_owners;
    std::vector<btBroadphaseProxy*> m_objects;
    std::vector<btBroadphaseProxy*> m_bodies;
};

// Frames of the world made from the benchmark's layout, timed, then each
// object's calls checked against the layout's pairs.
template <class WORLD>
void RunFrames(benchmark::State& state)
{
    const LAYOUT layout = Layout(state.range(0), state.range(1), state.range(2));
    WORLD world(layout);
    if (!world.made) {
        state.SkipWithError("the world of the layout was not made");
        return;
    }
    int64_t frame = 0;
    const std::clock_t start = std::clock();
    for (auto _ : state)
        world.Frame(frame++);
    Report(state, layout, std::clock() - start);
    if (!world.made || !CountsRight(world.Calls(), layout, frame))
        state.SkipWithError("an object's function was not called once a frame for each body that meets it");
}

void ScenePass(benchmark::State& state) { RunFrames<INTERSECTION_SCENE>(state); }
void BulletLua(benchmark::State& state) { RunFrames<BULLET_LUA>(state); }
void LuaPass(benchmark::State& state) { RunFrames<LUA_OBJECTS>(state); }

void Sizes(benchmark::internal::Benchmark* b)
{
    // B x N with a quarter of the characters on an object; then 64 x 200
    // with none and with every one on an object.
    b->Args({16, 50, 25})->Args({64, 200, 25})->Args({128, 800, 25})->Args({256, 3200, 25});
    b->Args({64, 200, 0})->Args({64, 200, 100});
    b->ArgNames({"bodies", "objects", "share"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(ScenePass)->Apply(Sizes);
BENCHMARK(BulletLua)->Apply(Sizes);
BENCHMARK(LuaPass)->Apply(Sizes);
BENCHMARK_MAIN();
