// What the verifier of compiled programs adds to loading one, and how it
// grows with the size of the code.
//
// A program of n functions (each a loop with a condition, arithmetic, a
// call of the previous function and a native call) is compiled once and
// written in the compiled form; then, for n = 16, 64, 256 and 1024:
// BM_Copy/n: the file's bytes copied (the floor of any reader of them);
// BM_Read/n: CreateScriptFromData, the reading of the file with its sweep
// of the code (what loading cost before the verifier of calls and stacks);
// BM_Prepare/n: the VM made for it (its dispatch bytes, another pass over
// the code that every load pays);
// BM_VerifyCalls/n: the verifier of native calls and stack depths over the
// top level and every function, against the program's native tables.
// The counter "time_per_KB" is the time per KB of code: flat as n grows means
// linear growth; VerifyCalls against Read gives the added share of a load.
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/script_harness.h"
#include "runtime/base/files/io_mem.h"
#include "runtime/script/program/program.h"
#include "runtime/script/vm/process_id.h"

namespace {

using script_bench::BENCH_PROGRAM;

std::string Source(int functions)
{
    std::string source = "to f0 a [ return a ]\n";
    for (int i = 1; i < functions; ++i) {
        const std::string n = std::to_string(i);
        source += "to f" + n + " a [\n  set s 0\n  set i 0\n  while i < a [\n"
                  "    set s s + i * 3 - f" + std::to_string(i - 1) + " i\n"
                  "    if s > 100 [ set s s - _Twice 50 ]\n    set i i + 1\n  ]\n  return s\n]\n";
    }
    source += "set t f" + std::to_string(functions - 1) + " 3\n_Result t\n";
    return source;
}

// The compiled form of the program of n functions, and the native tables
// it was compiled against.
struct COMPILED_FORM {
    std::vector<uint8_t> bytes;
    NATIVE_FUNCTION_ARRAY natives;
    uint32_t codeSize = 0;
    BENCH_PROGRAM compiler;
};

const COMPILED_FORM& Form(int functions)
{
    static std::vector<std::unique_ptr<COMPILED_FORM>> forms(2048);
    std::unique_ptr<COMPILED_FORM>& form = forms[size_t(functions)];
    if (!form) {
        form = std::make_unique<COMPILED_FORM>();
        std::string messages;
        form->compiler = script_bench::ScriptFromSource(Source(functions), messages);
        IO_MEM io;
        if (form->compiler && form->compiler->SaveCompiledProgram(io, false))
            form->bytes.assign(io.GetData(), io.GetData() + io.GetSize());
        form->natives = form->compiler ? form->compiler->natives : NATIVE_FUNCTION_ARRAY();
        if (SCRIPT* loaded = CreateScriptFromData(form->bytes.data(), uint32_t(form->bytes.size()), nullptr)) {
            form->codeSize = uint32_t(static_cast<COMPILED*>(loaded)->code.size());
            delete loaded->process;
        }
    }
    return *form;
}

// The program loaded from its compiled form with its native tables.
SCRIPT* Load(const COMPILED_FORM& form)
{
    SCRIPT* loaded = CreateScriptFromData(form.bytes.data(), uint32_t(form.bytes.size()), nullptr);
    if (loaded)
        loaded->natives = form.natives;
    return loaded;
}

void Unload(SCRIPT* loaded)
{
    loaded->natives.clear();  // the compiler's tables, given back by it
    delete loaded->process;
}

bool Ready(benchmark::State& state, const COMPILED_FORM& form)
{
    if (form.bytes.empty() || form.codeSize == 0) {
        state.SkipWithError("the program does not compile or load");
        return false;
    }
    return true;
}

void PerKB(benchmark::State& state, const COMPILED_FORM& form)
{
    state.counters["code_KB"] = form.codeSize / 1024.0;
    state.counters["time_per_KB"] = benchmark::Counter(double(state.iterations()) * form.codeSize / 1024.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Copy(benchmark::State& state)
{
    script_bench::StartScripts();
    const COMPILED_FORM& form = Form(int(state.range(0)));
    if (!Ready(state, form))
        return;
    std::vector<uint8_t> copy(form.bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), form.bytes.data(), form.bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    PerKB(state, form);
}

void BM_Read(benchmark::State& state)
{
    script_bench::StartScripts();
    const COMPILED_FORM& form = Form(int(state.range(0)));
    if (!Ready(state, form))
        return;
    for (auto _ : state) {
        SCRIPT* loaded = Load(form);
        if (!loaded) {
            state.SkipWithError("refused");
            return;
        }
        state.PauseTiming();
        Unload(loaded);
        state.ResumeTiming();
    }
    PerKB(state, form);
}

void BM_Prepare(benchmark::State& state)
{
    script_bench::StartScripts();
    const COMPILED_FORM& form = Form(int(state.range(0)));
    if (!Ready(state, form))
        return;
    SCRIPT* loaded = Load(form);
    for (auto _ : state)
        benchmark::DoNotOptimize(loaded->Prepare());
    Unload(loaded);
    PerKB(state, form);
}

void BM_VerifyCalls(benchmark::State& state)
{
    script_bench::StartScripts();
    const COMPILED_FORM& form = Form(int(state.range(0)));
    if (!Ready(state, form))
        return;
    SCRIPT* loaded = Load(form);
    std::string error;
    for (auto _ : state) {
        if (!loaded->VerifyCalls(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    Unload(loaded);
    PerKB(state, form);
}

}  // namespace

BENCHMARK(BM_Copy)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Read)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_Prepare)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_VerifyCalls)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);

int main(int argc, char** argv) { return script_bench::RunBenchmarks(argc, argv); }
