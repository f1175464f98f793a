// A dynamic mesh refilled each frame by its script (a "DynamicMesh" fill
// building a Vector of Point3 / Point2 / Point3 items and one of indices,
// handed to _SetVertices and _SetIndices) against the same fill written in
// Lua 5.4 (tables of vertex tables copied by a C function into the same
// arrays) and in C++ (written straight into them), for 1,000 and 10,000
// vertices. Every run checks the arrays it filled against the expected
// values.
#include <cmath>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include "bench/script_harness.h"
#include "engine/Halvek.h"
#include "runtime/level/objects/dynamic_mesh.h"
#include "runtime/services/values/value_natives.h"
#include "runtime/script/front/logo.h"
#include "runtime/script/vm/vm_thread.h"
#include "tests/runtime/level/objects/mesh_twin.h"
#include "tests/support/silent_log.h"

namespace {

// The renderer of the benchmark: the base renderer with the tests' dynamic
// mesh twin.
class BenchGfx : public qzcGfx {
    QZ_CLASS(BenchGfx)
public:
    // The same number stands in QZ_DEFINE_CLASS below, and qzCreate is called with it; keep the
    // two equal.
    static constexpr uint32_t kId = 0xFF000C02u;
    qzcRenderable* Create(uint32_t classId) override
    {
        // Class 84 is swapped for the twin, whose arrays can be read back; other ids go to the
        // base renderer. BM_ScriptFill relies on this when it casts the mesh's render object to
        // TestMeshTwin.
        return classId == 84 ? static_cast<qzcRenderable*>(qzCreate(TestMeshTwin::kId)) : qzcGfx::Create(classId);
    }

protected:
    BenchGfx() = default;
};

}  // namespace

QZ_DEFINE_CLASS(BenchGfx, BenchGfx, 0xFF000C02u, {19})

namespace {

// Vertex v: position (v x 0.001, v % 7, 0.5), texture coordinates (v % 2,
// 0), normal +z; indices 0 .. n - 1 (n = vertices rounded down to whole
// triangles).
int32_t IndexCount(int32_t vertices) { return vertices / 3 * 3; }

// The expected arrays, checked after a run.
bool Filled(const TestMeshTwin& twin, int32_t vertices)
{
    // The sizes are compared first, so the loops below stay inside the positions and indices.
    if (twin.positions.size() != size_t(vertices) * 3 || twin.indices.size() != size_t(IndexCount(vertices)))
        return false;
    for (int32_t v = 0; v < vertices; ++v) {
        const float* p = &twin.positions[size_t(v) * 3];
        const float* n = &twin.normals[size_t(v) * 3];
        const float* t = &twin.texCoords[size_t(v) * 2];
        // Only x gets a tolerance: the script computes i * 0.001 and this check v / 1000, which
        // may round differently. The other values are small whole numbers or 0.5, which a float
        // holds exactly.
        if (std::fabs(p[0] - float(v) / 1000.0f) > 1e-4f || p[1] != float(v % 7) || p[2] != 0.5f || n[0] != 0.0f ||
            n[1] != 0.0f || n[2] != 1.0f || t[0] != float(v % 2) || t[1] != 0.0f)
            return false;
    }
    // The largest index used is 9998 (10,000 vertices round down to 9,999 indices), so the cast to
    // uint16_t loses nothing.
    for (int32_t i = 0; i < IndexCount(vertices); ++i)
        if (twin.indices[size_t(i)] != uint16_t(i))
            return false;
    return true;
}

// Sets up the SDK once for the whole process. The log is a member, so it exists before the
// constructor body passes its address to qzInitSDK and lives as long as the engine.
struct ENGINE {
    ENGINE()
    {
        qzInitSDK(&silent);
        // Both classes are registered before qzCreate is asked for one of them by its id.
        qzRegisterUserClass(TestMeshTwin::StaticClass());
        qzRegisterUserClass(BenchGfx::StaticClass());
        gfx = static_cast<qzcGfx*>(qzCreate(BenchGfx::kId));
        gfx->AddRef();
    }
    SilentLog silent;
    qzcGfx* gfx = nullptr;
};

ENGINE& Engine()
{
    // Built on the first call and then reused. The benchmark library may call a benchmark function
    // several times while it settles on an iteration count, and the set-up must not run again each
    // time.
    static ENGINE engine;
    return engine;
}

std::string FillScript(int32_t vertices)
{
    // Both counts are written into the source as numbers, so what the script declares and what its
    // loops produce agree; 1,000 vertices give k = 999.
    const std::string n = std::to_string(vertices), k = std::to_string(IndexCount(vertices));
    return "to test it [ return true ]\n"
           "to vertexCount [ return " + n + " ]\n"
           "to indexCount [ return " + k + " ]\n"
           "to fill it [\n"
           "  set m using DynamicMesh it\n"
           "  set v new Vector\n"
           "  set i 0\n"
           "  while i < " + n + " [\n"
           "    set p new Point3\n"
           "    set x i * 0.001\n"
           "    set y i % 7\n"
           "    p._SetXYZ x y 0.5\n"
           "    set t new Point2\n"
           "    set u i % 2\n"
           "    t._SetXY u 0\n"
           "    set q new Point3\n"
           "    q._SetXYZ 0 0 1\n"
           "    v._Add p\n"
           "    v._Add t\n"
           "    v._Add q\n"
           "    set i i + 1\n"
           "  ]\n"
           "  m._SetVertices v\n"
           "  set w new Vector\n"
           "  set i 0\n"
           "  while i < " + k + " [ w._Add i set i i + 1 ]\n"
           "  m._SetIndices w\n"
           "]\n"
           "set dm using DynamicMesh [ @fill @vertexCount @indexCount @test ]\n";
}

// Compiles and runs the script once to get its DynamicMesh, then times just the mesh's callback,
// which runs the script's fill and passes the data on to the twin.
void BM_ScriptFill(benchmark::State& state)
{
    ENGINE& engine = Engine();
    (void)engine;
    const auto vertices = int32_t(state.range(0));
    std::string messages;
    script_bench::BENCH_PROGRAM program = script_bench::ScriptFromSource(FillScript(vertices), messages);
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    // The script uses Vector, Point2, Point3 and DynamicMesh, so their descriptors have to be in
    // the program's natives before Prepare is called.
    NATIVE_FUNCTION_ARRAY values;
    AppendValueClassDescriptors(values);
    for (NATIVE_FUNCTION* descriptor : values)
        program->natives.push_back(descriptor);
    program->natives.push_back(&DYNAMIC_MESH::Descriptor());
    // Running the top level defines the functions and assigns the global dm, which the search
    // below looks for.
    if (!program->Prepare() || !program->Run(MainVMThread)) {
        state.SkipWithError(("script failed: " + messages).c_str());
        return;
    }
    auto* compiled = static_cast<COMPILED*>(program.get());
    DYNAMIC_MESH* dm = nullptr;
    // The type is tested before GetObject and the cast, so a global named dm that holds something
    // other than an object is passed over and ends in "no mesh".
    for (uint32_t i = 0; i < compiled->globalCount; ++i)
        if (std::string(compiled->globals[i].name) == "dm" && compiled->globals[i].value.type == TYPE_OBJECT)
            dm = static_cast<DYNAMIC_MESH*>(compiled->globals[i].value.GetObject());
    if (!dm) {
        state.SkipWithError("no mesh");
        return;
    }
    qztPtr<qzcObject> object(static_cast<qzcObject*>(qzCreate(12)));
    // The callback takes an object as its argument, so the script's mesh is attached to one, and
    // the mesh and its render twin are then reached through it.
    object->SetMesh(dm->Mesh());
    auto* mesh = static_cast<qzcMeshDynamic*>(object->GetMesh());
    auto* twin = static_cast<TestMeshTwin*>(mesh->GetRender());
    for (auto _ : state)
        mesh->GetCallback()(object);
    // One check after the loop is enough, as each pass writes the same values; it also stays out
    // of the timing.
    if (!twin || !Filled(*twin, vertices))
        state.SkipWithError(("wrong arrays: " + messages).c_str());
    // Detaches the script's mesh while the program that made it still exists; both locals are
    // destroyed on return.
    object->SetMesh(nullptr);
    state.SetItemsProcessed(state.iterations() * vertices);
}

// Lua's fill: builds the same list of vertex tables and indices, then a C
// function copies them into the twin's arrays as _SetVertices and
// _SetIndices do.
TestMeshTwin* g_luaTwin = nullptr;

// Takes one argument, the list of vertex tables at stack index 1, and spreads each table of eight
// numbers over the twin's three arrays.
int LuaSetVertices(lua_State* lua)
{
    const lua_Integer count = luaL_len(lua, 1);
    TestMeshTwin& twin = *g_luaTwin;
    // After the first pass the sizes no longer change, so these calls allocate nothing more.
    twin.positions.resize(size_t(count) * 3);
    twin.normals.resize(size_t(count) * 3);
    twin.texCoords.resize(size_t(count) * 2);
    for (lua_Integer v = 0; v < count; ++v) {
        lua_geti(lua, 1, v + 1);
        // Items 0 to 2 are the position, 3 and 4 the texture coordinates, 5 to 7 the normal; k = 6
        // of vertex v lands in normals[v * 3 + 1]. Lua counts from 1, hence k + 1.
        for (int k = 0; k < 8; ++k) {
            lua_geti(lua, -1, k + 1);
            const float value = float(lua_tonumber(lua, -1));
            // Takes the number off again so that the vertex table is back at index -1 for the next
            // item.
            lua_pop(lua, 1);
            if (k < 3)
                twin.positions[size_t(v) * 3 + size_t(k)] = value;
            else if (k < 5)
                twin.texCoords[size_t(v) * 2 + size_t(k - 3)] = value;
            else
                twin.normals[size_t(v) * 3 + size_t(k - 5)] = value;
        }
        // Drops the vertex table; without this the stack would grow by one slot per vertex and
        // overrun the space Lua guarantees a C function.
        lua_pop(lua, 1);
    }
    return 0;
}

// The indices are plain numbers in one flat table, so each needs one read and one pop.
int LuaSetIndices(lua_State* lua)
{
    const lua_Integer count = luaL_len(lua, 1);
    TestMeshTwin& twin = *g_luaTwin;
    twin.indices.resize(size_t(count));
    for (lua_Integer i = 0; i < count; ++i) {
        lua_geti(lua, 1, i + 1);
        twin.indices[size_t(i)] = uint16_t(lua_tointeger(lua, -1));
        lua_pop(lua, 1);
    }
    return 0;
}

void BM_LuaFill(benchmark::State& state)
{
    const auto vertices = int32_t(state.range(0));
    // The comma operator makes sure the engine is set up before qzCreate runs.
    TestMeshTwin* twin = static_cast<TestMeshTwin*>((Engine(), qzCreate(TestMeshTwin::kId)));
    // The two C functions take no twin argument and find it here, so it must be set before fill is
    // called.
    g_luaTwin = twin;
    lua_State* lua = script_bench::NewLua();
    lua_register(lua, "setvertices", LuaSetVertices);
    lua_register(lua, "setindices", LuaSetIndices);
    const std::string source = "local n, k = " + std::to_string(vertices) + ", " +
                               std::to_string(IndexCount(vertices)) +
                               "\n"
                               "function fill()\n"
                               "  local v = {}\n"
                               "  for i = 0, n - 1 do v[#v + 1] = {i / 1000.0, i % 7, 0.5, i % 2, 0, 0, 0, 1} end\n"
                               "  setvertices(v)\n"
                               "  local x = {}\n"
                               "  for i = 0, k - 1 do x[#x + 1] = i end\n"
                               "  setindices(x)\n"
                               "end\n";
    // The chunk only defines fill. On failure the message belongs to the Lua state, so it is
    // handed on before lua_close.
    if (luaL_dostring(lua, source.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    for (auto _ : state) {
        // lua_call removes the function from the stack, so it is fetched again on each pass; with
        // no arguments or results the stack ends level.
        lua_getglobal(lua, "fill");
        lua_call(lua, 0, 0);
    }
    // The arrays belong to the twin, so they are checked before it is released.
    if (!Filled(*twin, vertices))
        state.SkipWithError("wrong arrays");
    lua_close(lua);
    twin->Release();
    state.SetItemsProcessed(state.iterations() * vertices);
}

// The lower bound for the other two: no script values or tables, just writes into the arrays the
// twin hands out.
void BM_CppFill(benchmark::State& state)
{
    const auto vertices = int32_t(state.range(0));
    TestMeshTwin* twin = static_cast<TestMeshTwin*>((Engine(), qzCreate(TestMeshTwin::kId)));
    for (auto _ : state) {
        // The counts go in first; Do then sets the array pointers, which are null until that call,
        // so nothing may be written before it.
        qzsMeshDynamicVB view{};
        view.vertexCount = vertices;
        view.indexCount = IndexCount(vertices);
        twin->Do(0, &view);
        for (int32_t v = 0; v < vertices; ++v) {
            const float position[3] = {float(v) / 1000.0f, float(v % 7), 0.5f};
            for (int k = 0; k < 3; ++k) {
                view.positions[v * 3 + k] = position[k];
                view.normals[v * 3 + k] = k == 2 ? 1.0f : 0.0f;
            }
            view.texCoords[v * 2] = float(v % 2);
            view.texCoords[v * 2 + 1] = 0.0f;
        }
        for (int32_t i = 0; i < view.indexCount; ++i)
            view.indices[i] = uint16_t(i);
        // Makes the pointer count as used, so that the compiler does not treat the writes as
        // needless.
        benchmark::DoNotOptimize(view.positions);
    }
    // Reads the twin's own arrays rather than the view, which shows that the writes reached the
    // mesh.
    if (!Filled(*twin, vertices))
        state.SkipWithError("wrong arrays");
    twin->Release();
    state.SetItemsProcessed(state.iterations() * vertices);
}

}  // namespace

BENCHMARK(BM_ScriptFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CppFill)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return script_bench::RunBenchmarks(argc, argv); }
