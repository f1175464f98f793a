// The script virtual machine against Lua 5.4 embedded in the same process:
// the same kernels (integer loop, float arithmetic, recursive fib, list
// building and iteration, native-call overhead), hand-assembled for the VM
// and written in Lua, each checked for an equal checksum.
//
// Then the kernels of language_kernels.h compiled from script source
// (BM_Script_*) against the same kernels in Lua source (BM_LuaSource_*),
// each run checking its checksum, and the compile time of a generated
// 10,000-line script against Lua's parser on the same program
// (luaL_loadstring, which is what luac5.4 -p runs).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include "bench/language_kernels.h"
#include "bench/script_harness.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/memory/arena.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/instruction_set.h"
#include "runtime/script/program/program.h"
#include "runtime/game/engine/script_system.h"
#include "runtime/script/values/hashmap.h"
#include "runtime/script/vm/vm_thread.h"

namespace {

// The sum is 49999 * 50000 / 2 = 1,249,975,000, below the signed limit of 2,147,483,647. LuaKernel
// spells these five sizes out as literals, with inclusive loop bounds (49999 for this one), so a
// change here needs the same change there.
constexpr int32_t kLoop = 50000;     // sum 0..n-1 fits 32 bits
constexpr int32_t kFloatLoop = 100000;
constexpr int32_t kFib = 20;
constexpr int32_t kListItems = 10000;
constexpr int32_t kNativeCalls = 30000;

// Assembles VM byte code by appending to bytes; all methods but Here, Forward and Patch return the
// object so that calls chain. Operands wider than a byte go out low byte first. Op also emits bare
// one-byte operands, such as the 2 after OP_Locals.
struct CODE {
    std::vector<uint8_t> bytes;
    uint32_t Here() const { return uint32_t(bytes.size()); }
    CODE& Op(uint8_t op) { bytes.push_back(op); return *this; }
    CODE& U16(uint16_t v) { bytes.push_back(uint8_t(v)); bytes.push_back(uint8_t(v >> 8)); return *this; }
    CODE& U32(uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i))); return *this; }
    CODE& Int(int32_t v) { return Op(OP_PushInteger).U32(uint32_t(v)); }
    CODE& Float(float v) { uint32_t bits; std::memcpy(&bits, &v, 4); return Op(OP_PushFloat).U32(bits); }
    CODE& G(uint8_t op, uint16_t g) { return Op(op).U16(g); }
    // For a jump whose target is not known yet: two zero bytes hold the place, and the position
    // returned is the one Patch must be given once the target is reached.
    uint32_t Forward(uint8_t op) { Op(op); const uint32_t at = Here(); U16(0); return at; }
    // The distance counts from the operand's first byte, not from the end of the instruction. It
    // is stored as a signed 16-bit value, so the target may lie at most 32,767 bytes ahead.
    void Patch(uint32_t at) { const int16_t o = int16_t(Here() - at); bytes[at] = uint8_t(o); bytes[at + 1] = uint8_t(uint16_t(o) >> 8); }
    // The opcode is appended before Here() is read, so the distance starts at the operand, as in
    // Patch. In INTEGER_LOOP the operand lies at byte 46 and the loop top at 16, which stores -30.
    CODE& Back(uint8_t op, uint32_t target) { Op(op); return U16(uint16_t(int16_t(int32_t(target) - int32_t(Here())))); }
};

// for g0 = 0 while g0 < n: body; g0 + 1
template <class BODY>
void Loop(CODE& c, int32_t n, BODY body)
{
    // Global 0 is the counter of all these loops: a body may read it but must not store to it.
    c.Int(0).G(OP_SetGlobal, 0);
    // Taken after the counter is set; a jump to any earlier point would reset it to 0 and the loop
    // would not end.
    const uint32_t top = c.Here();
    c.G(OP_PushGlobal, 0).Int(n).Op(OP_Cmpl);
    // The test comes before the body, so n of 0 runs no pass. In INTEGER_LOOP this operand lies at
    // byte 26 and the loop ends at 48, so Patch stores 22.
    const uint32_t exit = c.Forward(OP_Jf);
    body();
    c.G(OP_PushGlobal, 0).Op(OP_Inc).G(OP_SetGlobal, 0).Back(OP_Jump, top);
    c.Patch(exit);
}

// Writes the code as a program image in memory and loads it back, so a hand-assembled kernel
// enters the VM through the loader. The result is null when the loader returns null, which RunVM
// tests.
std::unique_ptr<COMPILED> Build(const CODE& code, std::vector<std::unique_ptr<FUNCTION>> functions = {})
{
    PROGRAM_IMAGE image;
    // Global 0 is the loop counter, 1 the running sum, 2 the list and 3 the item being iterated. A
    // kernel using a further global must raise this count and the number of names with it.
    image.globalCount = 4;
    image.globalNames.assign(4, "");
    image.functions = std::move(functions);
    image.code = code.bytes;
    IO_MEM io;
    WriteProgramImage(io, image);
    std::unique_ptr<COMPILED> program(
        static_cast<COMPILED*>(CreateScriptFromData(io.GetData(), io.GetSize(), nullptr)));
    if (program)
        program->Prepare();
    return program;
}

enum KERNEL { INTEGER_LOOP, FLOAT_LOOP, FIB, LIST_KERNEL, NATIVE };

std::unique_ptr<COMPILED> VMKernel(KERNEL kernel)
{
    CODE c;
    std::vector<std::unique_ptr<FUNCTION>> functions;
    switch (kernel) {
    case INTEGER_LOOP:
        c.Int(0).G(OP_SetGlobal, 1);
        Loop(c, kLoop, [&] { c.G(OP_PushGlobal, 1).G(OP_PushGlobal, 0).Op(OP_Add).G(OP_SetGlobal, 1); });
        c.G(OP_PushGlobal, 1);
        break;
    case FLOAT_LOOP:
        c.Float(0).G(OP_SetGlobal, 1);
        Loop(c, kFloatLoop, [&] { c.G(OP_PushGlobal, 1).Float(0.5f).Op(OP_Add).G(OP_SetGlobal, 1); });
        c.G(OP_PushGlobal, 1);
        break;
    case FIB: {
        // The argument and a nil fill the two local slots, matching parameterCount. The value
        // comes back through the result, which PushResult puts on the stack.
        c.Int(kFib).Op(OP_PushNil).Op(OP_Locals).Op(2).G(OP_Jsr, 0).Op(OP_KillLocals).Op(OP_PushResult);
        // The main code ends here because the function body follows it in the same buffer; without
        // this Rts, execution would run on into fib.
        c.Op(OP_SetResult).Op(OP_Rts);
        auto fib = std::make_unique<FUNCTION>();
        fib->SetName("fib");
        fib->codeStart = c.Here();
        fib->parameterCount = 2;
        // Must equal both the operand of OP_Jsr and the function's place in the functions vector.
        fib->index = 0;
        c.Op(OP_PushLocal).Op(0).Int(2).Op(OP_Cmpl);
        const uint32_t recurse = c.Forward(OP_Jf);
        c.Op(OP_PushLocal).Op(0).Op(OP_SetResult).Op(OP_Rts);
        c.Patch(recurse);
        // fib(n - 1) is pushed before the second call, because that call overwrites the result.
        // For n = 2 this pushes 1, the second call yields 0, and the sum is 1.
        c.Op(OP_PushLocal).Op(0).Op(OP_Dec).Op(OP_PushNil).Op(OP_Locals).Op(2).G(OP_Jsr, 0).Op(OP_KillLocals).Op(OP_PushResult);
        c.Op(OP_PushLocal).Op(0).Int(2).Op(OP_Sub).Op(OP_PushNil).Op(OP_Locals).Op(2).G(OP_Jsr, 0).Op(OP_KillLocals);
        c.Op(OP_PushResult).Op(OP_Add).Op(OP_SetResult).Op(OP_Rts);
        fib->codeEnd = c.Here();
        functions.push_back(std::move(fib));
        // Returns directly: the common ending below would only add a second SetResult and Rts
        // after the function body.
        return Build(c, std::move(functions));
    }
    case LIST_KERNEL: {
        // The list is created by the kernel's own code, so a repeated run starts from an empty one
        // instead of adding to the last.
        c.Op(OP_CreateList).G(OP_SetGlobal, 2).Int(0).G(OP_SetGlobal, 1);
        Loop(c, kListItems, [&] { c.G(OP_PushGlobal, 0).G(OP_GlobalListAddLast, 2); });
        // The list and a cursor of -1 stay on the stack throughout the iteration, which is why two
        // values are popped after the exit.
        c.G(OP_PushRefGlobal, 2).Int(-1);
        const uint32_t top = c.Here();
        c.G(OP_IterateGlobal, 3);
        const uint32_t exit = c.Forward(OP_Jf);
        c.G(OP_PushGlobal, 1).G(OP_PushGlobal, 3).Op(OP_Add).G(OP_SetGlobal, 1).Back(OP_Jump, top);
        c.Patch(exit);
        c.Op(OP_Pop).Op(2).G(OP_PushGlobal, 1);
        break;
    }
    case NATIVE:
        c.Int(0).G(OP_SetGlobal, 1);
        Loop(c, kNativeCalls, [&] {
            c.G(OP_PushGlobal, 0).Op(OP_CallNative).Op(0).U16(0).Op(1).Op(OP_PushResult);
            c.G(OP_PushGlobal, 1).Op(OP_Add).G(OP_SetGlobal, 1);
        });
        c.G(OP_PushGlobal, 1);
        break;
    }
    // Shared ending: the kernels that break out of the switch leave their sum on top of the stack,
    // and it becomes the program's result.
    c.Op(OP_SetResult).Op(OP_Rts);
    return Build(c, std::move(functions));
}

const char* LuaKernel(KERNEL kernel)
{
    switch (kernel) {
    case INTEGER_LOOP: return "local s = 0 for i = 0, 49999 do s = s + i end return s";
    case FLOAT_LOOP: return "local x = 0.0 for i = 0, 99999 do x = x + 0.5 end return x";
    case FIB: return "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(20)";
    case LIST_KERNEL: return "local l = {} for i = 0, 9999 do l[#l + 1] = i end local s = 0 for _, v in ipairs(l) do s = s + v end return s";
    case NATIVE: return "local s = 0 for i = 0, 29999 do s = s + twice(i) end return s";
    }
    return "";
}

// A double holds any 32-bit integer or float exactly, so converting loses nothing. FLOAT_LOOP's
// sum is exact too: 100,000 steps of 0.5 give 50000.
double VMChecksum(const SCRIPT_VALUE& v) { return v.IsInteger() ? double(v.GetInteger()) : double(v.GetFloat()); }

void RunVM(benchmark::State& state, KERNEL kernel)
{
    script_bench::StartScripts();
    std::unique_ptr<COMPILED> program = VMKernel(kernel);
    if (!program) {
        state.SkipWithError("kernel refused");
        return;
    }
    program->natives.push_back(&script_bench::HostNatives());
    double checksum = 0;
    for (auto _ : state) {
        if (!program->Run(MainVMThread)) {
            state.SkipWithError("run failed");
            return;
        }
        checksum = VMChecksum(MainVMThread->result);
    }
    // The value of the last run, published as a counter rather than compared here.
    state.counters["checksum"] = checksum;
    program->natives.clear();
}

void RunLua(benchmark::State& state, KERNEL kernel) { script_bench::RunLua(state, LuaKernel(kernel), nullptr); }

constexpr int kCompileLines = 10000;

// Two passes and the VM over a 10,000-line script.
void BM_Compile_Script10000Lines(benchmark::State& state)
{
    // Generated before the loop, so that only compiling is timed.
    const std::string source = GenerateScript(kCompileLines);
    for (auto _ : state) {
        std::string messages;
        // Declared inside the loop, so destroying the program is part of the measured time as
        // well.
        script_bench::BENCH_PROGRAM program = script_bench::ScriptFromSource(source, messages);
        if (!program || !program->Prepare()) {
            state.SkipWithError(("compile failed: " + messages.substr(0, 200)).c_str());
            break;
        }
    }
    state.counters["lines"] = kCompileLines;
}

// Lua's parser and code generator over the same program.
void BM_Compile_Lua10000Lines(benchmark::State& state)
{
    const std::string source = GenerateLua(kCompileLines);
    // No libraries are opened, since the chunk is only compiled and not run.
    lua_State* lua = luaL_newstate();
    for (auto _ : state) {
        if (luaL_loadstring(lua, source.c_str()) != LUA_OK) {
            state.SkipWithError(lua_tostring(lua, -1));
            break;
        }
        // luaL_loadstring leaves the compiled chunk on the stack; without the pop the chunks would
        // pile up there and stay alive.
        lua_pop(lua, 1);
    }
    state.counters["lines"] = kCompileLines;
    lua_close(lua);
}

constexpr int kLiveObjects = 10000;

// One full collection of the arena with 10,000 live script objects (the
// pause a collection imposes on the threads).
void BM_CollectionPause_Script10000Live(benchmark::State& state)
{
    const std::string source = GenerateLiveObjectsScript(kLiveObjects);
    std::string messages;
    script_bench::BENCH_PROGRAM program = script_bench::ScriptFromSource(source, messages);
    // Run once, outside the timing, to build the objects; program stays in scope so that it
    // outlives the measured collections.
    if (!program || !program->Run(MainVMThread)) {
        state.SkipWithError(("live set failed: " + messages.substr(0, 200)).c_str());
        return;
    }
    for (auto _ : state)
        GetMemoryManager()->Collect();
    state.counters["live"] = kLiveObjects;
}

// Lua's full collection with the same live set.
void BM_CollectionPause_Lua10000Live(benchmark::State& state)
{
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    if (luaL_dostring(lua, GenerateLiveObjectsLua(kLiveObjects).c_str()) != LUA_OK) {
        // The message belongs to the Lua state, so it is read before lua_close.
        state.SkipWithError(lua_tostring(lua, -1));
        lua_close(lua);
        return;
    }
    for (auto _ : state)
        lua_gc(lua, LUA_GCCOLLECT);
    state.counters["live"] = kLiveObjects;
    lua_close(lua);
}

BENCHMARK(BM_CollectionPause_Script10000Live)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CollectionPause_Lua10000Live)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Compile_Script10000Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compile_Lua10000Lines)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines and registers both sides of one kernel: name is pasted into the function names, giving
// BM_VM_Fib and BM_Lua_Fib for Fib, while kernel selects the case in VMKernel and LuaKernel.
#define KERNEL_PAIR(name, kernel)                                                    \
    void BM_VM_##name(benchmark::State& state) { RunVM(state, kernel); }            \
    void BM_Lua_##name(benchmark::State& state) { RunLua(state, kernel); }          \
    BENCHMARK(BM_VM_##name);                                                         \
    BENCHMARK(BM_Lua_##name);

KERNEL_PAIR(IntegerLoop, INTEGER_LOOP)
KERNEL_PAIR(FloatLoop, FLOAT_LOOP)
KERNEL_PAIR(Fib, FIB)
KERNEL_PAIR(ListBuildAndIterate, LIST_KERNEL)
KERNEL_PAIR(NativeCalls, NATIVE)

int main(int argc, char** argv)
{
    // The lambdas below capture elements of this vector by reference and run later, inside
    // RunBenchmarks, so it must stay alive and unchanged until then.
    static const std::vector<LANGUAGE_KERNEL> kernels = LanguageKernels();
    for (const LANGUAGE_KERNEL& kernel : kernels) {
        benchmark::RegisterBenchmark(("BM_Script_" + std::string(kernel.name)).c_str(),
                                     [&kernel](benchmark::State& state) { script_bench::RunScriptKernel(state, kernel); })
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_LuaSource_" + std::string(kernel.name)).c_str(),
                                     [&kernel](benchmark::State& state) { script_bench::RunLuaKernel(state, kernel); })
            ->Unit(benchmark::kMicrosecond);
    }
    // Comes last, since the kernels registered above have to be known before the benchmarks are
    // run.
    return script_bench::RunBenchmarks(argc, argv);
}
