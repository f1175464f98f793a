// The verifier of compiled programs: what a program read from a file must
// show before any of its byte code may run.
//
// Two checks, at the two moments their facts are known:
// - VerifyProgramImage, when the file is read: every instruction decodes
//   within the code, every jump lands on an instruction start inside the
//   code, every global, string, plain-function and class operand is inside
//   its table, every function's code range lies inside the code.
// - VerifyProgramCalls, when the owner has registered its natives (the
//   native tables a program calls through are the owner's, by position, and
//   whether a call takes an object from under its arguments depends on the
//   table being bound): every native table and row a CallNative or New
//   names exists, a New's class can be made and a CallNative passes at
//   least its row's argument count; and, along every path from the top
//   level and from each function and method, the stack never goes below
//   the values the entry began with nor past the thread's value limit, has
//   the same depth wherever paths meet, closes only frames it opened,
//   reaches only the locals of its own frames and holds exactly the entry's
//   values at every Rts; no path runs past the end of the code or out of
//   its function, and a plain call opens a frame of the callee's parameter
//   count. A scripted object runs it as it attaches a program (SCRIPTABLE),
//   before any code of it runs; a refused program is then a missing one.
//
// What always holds: both answer false with one line in `error` saying what
// is wrong and where (the caller names the file); a program both accept
// makes the run loop meet no undecodable instruction, no missing table
// entry and no stack imbalance on any path (run-time limits, recursion
// depth and values' types stay the run loop's to check).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/objects/native_object.h"

struct PROGRAM_IMAGE;
class FUNCTION;
class SCRIPT_CLASS;

// The deepest stack the run loop lets a thread hold (its values, all runs
// on it together): a path of one entry deeper than this can never run.
constexpr uint32_t kVerifiedStackLimit = 1024;

bool VerifyProgramImage(const PROGRAM_IMAGE& image, std::string& error);
// A name read from a program file as a refusal shows it: a control
// character in it becomes '?', so that the refusal stays one line.
std::string PrintableName(const char* name);

bool VerifyProgramCalls(const std::vector<uint8_t>& code, const std::vector<std::unique_ptr<FUNCTION>>& functions,
                        const std::vector<std::unique_ptr<SCRIPT_CLASS>>& classes,
                        const NATIVE_FUNCTION_ARRAY& natives, std::string& error);
