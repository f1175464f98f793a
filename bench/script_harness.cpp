// The host side of the script benchmarks (script_harness.h).
#include "bench/script_harness.h"

#include "runtime/script/memory/arena.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/values/vector.h"
#include "runtime/script/vm/vm_thread.h"

namespace script_bench {

namespace {

bool Twice(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    thread->result.Clear();
    return thread->result.SetInteger(arguments[0].GetInteger() * 2);
}

bool Result(SCRIPT_VALUE* arguments, VM_THREAD* thread, NATIVE_OBJECT*)
{
    const SCRIPT_VALUE& value = arguments[0];
    if (value.IsNumber())
        ScriptResult() = value.IsInteger() ? double(value.GetInteger()) : double(value.GetFloat());
    else if (value.type == TYPE_STRING && value.GetString())
        ScriptResult() = double(value.GetString()->GetLength());
    else
        return false;
    thread->result.Clear();
    return true;
}

const NATIVE_ROW kRows[] = {
    {"_Twice", 1, {TYPE_NUMERIC, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NUMERIC, Twice, "", ""},
    {"_Result", 1, {TYPE_UNKNOWN, TYPE_NONE, TYPE_NONE, TYPE_NONE}, TYPE_NONE, Result, "", ""},
    NATIVE_ROW_END,
};

class DUMMY : public NATIVE_OBJECT {
public:
    void RegisterNatives(NATIVE_FUNCTION_ARRAY&) override {}
    const char* GetClassName() const override { return "Dummy"; }
    uint32_t GetSize() const override { return 16; }
    void Describe(STRING&) override {}
    CLASS_REGISTRATION* GetClassRegistration() const override { return nullptr; }
    bool Save(IO&, FIRST_REFERENCE_LIST*) override { return false; }
    NATIVE_OBJECT* Load(IO&, VM_THREAD*) override { return nullptr; }
};

int LuaTwice(lua_State* state)
{
    lua_pushinteger(state, luaL_checkinteger(state, 1) * 2);
    return 1;
}

}  // namespace

void StartScripts()
{
    static const bool started = [] {
        StartScriptSystem();
        SCRIPT_VALUE::SetLinks(&GetProgramValueLinks());
        return true;
    }();
    (void)started;
}

NATIVE_FUNCTION& HostNatives()
{
    static DUMMY* dummy = new DUMMY;
    static NATIVE_FUNCTION* natives = [] {
        auto* made = new NATIVE_FUNCTION(kRows, nullptr, "Dummy", nullptr, 0);
        made->self = dummy;
        return made;
    }();
    return *natives;
}

double& ScriptResult()
{
    static double result = 0;
    return result;
}

void PROGRAM_DELETER::operator()(SCRIPT* program) const
{
    if (program)
        program->natives.clear();
    delete program;
}

BENCH_PROGRAM ScriptFromSource(const std::string& source, std::string& messages)
{
    StartScripts();
    BENCH_PROGRAM program(
        CreateScriptFromData(reinterpret_cast<const uint8_t*>(source.c_str()), uint32_t(source.size()), nullptr));
    if (!program)
        return nullptr;
    program->printCallback = [&messages](const char* text) { messages += text; };
    program->natives.push_back(&HostNatives());
    program->natives.push_back(&HashMapDescriptor());
    program->natives.push_back(&HashMapEntryDescriptor());
    program->natives.push_back(&VectorDescriptor());
    return program;
}

void RunScriptKernel(benchmark::State& state, const LANGUAGE_KERNEL& kernel)
{
    std::string messages;
    BENCH_PROGRAM program = ScriptFromSource(kernel.script, messages);
    if (!program) {
        state.SkipWithError("no program");
        return;
    }
    const bool prepared = program->Prepare();
    const uint32_t collectionsBefore = GetMemoryManager()->GetCollectionCount();
    bool failed = !prepared;
    if (failed)
        state.SkipWithError(("compile failed: " + messages).c_str());
    for (auto _ : state) {
        if (failed)
            break;
        ScriptResult() = -1;
        if (!program->Run(MainVMThread)) {
            state.SkipWithError(("run failed: " + messages).c_str());
            failed = true;
            break;
        }
        if (ScriptResult() != kernel.checksum) {
            state.SkipWithError("wrong checksum");
            failed = true;
            break;
        }
    }
    state.counters["checksum"] = ScriptResult();
    if (state.iterations() > 0)
        state.counters["collections/run"] =
            double(GetMemoryManager()->GetCollectionCount() - collectionsBefore) / double(state.iterations());
}

lua_State* NewLua()
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    lua_register(lua, "twice", LuaTwice);
    return lua;
}

void RunLua(benchmark::State& state, const std::string& source, const double* checksum)
{
    lua_State* lua = NewLua();
    if (luaL_loadstring(lua, source.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    const int chunk = luaL_ref(lua, LUA_REGISTRYINDEX);
    double result = 0;
    for (auto _ : state) {
        lua_rawgeti(lua, LUA_REGISTRYINDEX, chunk);
        lua_call(lua, 0, 1);
        result = lua_tonumber(lua, -1);
        lua_pop(lua, 1);
        if (checksum && result != *checksum) {
            state.SkipWithError("wrong checksum");
            break;
        }
    }
    state.counters["checksum"] = result;
    lua_close(lua);
}

void RunLuaKernel(benchmark::State& state, const LANGUAGE_KERNEL& kernel)
{
    RunLua(state, kernel.lua, &kernel.checksum);
}

int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace script_bench
