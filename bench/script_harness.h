// The host side of the script benchmarks: the script system started once,
// programs compiled from source with the host natives and the container
// classes, and the script and Lua 5.4 kernels run and checked side by side.
//
// What always holds: a script kernel passes its checksum to the bound
// native "_Result" (a number, or a text whose length is the checksum) and a
// run whose checksum differs stops the benchmark with an error; so does a
// Lua kernel that returns another checksum. Everything runs on the main
// script thread of the benchmark's own thread.
#pragma once

#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

#include "bench/language_kernels.h"
#include "runtime/script/objects/native_row.h"
#include "runtime/script/program/program.h"

namespace script_bench {

// Starts the script system (the default arena) the first time.
void StartScripts();

// "_Twice" (the integer argument times two) and "_Result" (records the
// checksum) on a bound object of class "Dummy".
NATIVE_FUNCTION& HostNatives();
// The checksum the last "_Result" recorded.
double& ScriptResult();

// A program that gives its native classes back before it goes (they
// belong to the harness and the script system).
struct PROGRAM_DELETER {
    void operator()(SCRIPT* program) const;
};
using BENCH_PROGRAM = std::unique_ptr<SCRIPT, PROGRAM_DELETER>;

// A program made from script source, its messages going to `messages`,
// with the host natives and the classes "Dictionnary", "DictionnaryEntry"
// and "Vector"; null when none was made (not prepared yet).
BENCH_PROGRAM ScriptFromSource(const std::string& source, std::string& messages);

// A kernel compiled once, its top level run once per iteration.
void RunScriptKernel(benchmark::State& state, const LANGUAGE_KERNEL& kernel);
// A Lua state with the standard libraries and "twice".
lua_State* NewLua();
// A Lua chunk loaded once and run once per iteration; with `checksum`, a
// run that returns another number stops the benchmark.
void RunLua(benchmark::State& state, const std::string& source, const double* checksum);
void RunLuaKernel(benchmark::State& state, const LANGUAGE_KERNEL& kernel);
// Runs the benchmarks the command line names (a benchmark program's main).
int RunBenchmarks(int argc, char** argv);

}  // namespace script_bench
