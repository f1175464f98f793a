// The compiled-program format: reading, verifying and writing the byte code
// of a whole program with its functions, string constants, script classes
// and global names.
//
// What always holds: a program image that VerifyProgramImage accepts has
// every instruction decodable within the code, every jump on an instruction
// boundary inside the code, every global, string, plain-function and class
// operand inside its table, and every function's code range inside the
// code; the run loop still checks what depends on run-time state (stack
// depth, frames, native tables, values).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/app/string16.h"
#include "runtime/script/function.h"

class IO;

constexpr uint32_t kMagicCompiled = 0x564D565F;         // "_VMV": no class section
constexpr uint32_t kMagicCompiledClasses = 0x564D5631;  // "1VMV"

// Limits that follow from the widths of the operands that select entries:
// a larger table could never be addressed, so a count above them is refused.
constexpr uint32_t kMaxGlobals = 65536;
constexpr uint32_t kMaxStrings = 65536;
constexpr uint32_t kMaxFunctions = 32768;
constexpr uint32_t kMaxClasses = 65536;
constexpr uint32_t kMaxFields = 65535;
constexpr uint32_t kMaxMethods = 16384;
constexpr uint32_t kGlobalNameSize = 128;

struct CLASS_RECORD {
    int32_t parent = -1;  // index of a class read before this one, or -1
    char name[FUNCTION::kNameSize] = {};
    uint32_t reserved = 0;
    uint32_t fieldCount = 0;
    std::vector<std::unique_ptr<FUNCTION>> methods;
};

struct PROGRAM_IMAGE {
    bool hasClasses = false;
    uint32_t globalCount = 0;
    std::vector<std::unique_ptr<STRING>> strings;
    std::vector<std::unique_ptr<FUNCTION>> functions;
    std::vector<CLASS_RECORD> classes;
    std::vector<uint8_t> code;
    std::vector<std::string> globalNames;  // globalCount entries, empty when absent
};

// Reads the data after the magic. False, with a message, on short data, an
// impossible count, an over-long name or a parent class not read before.
bool ReadProgramImage(const uint8_t* data, uint32_t size, bool hasClasses, PROGRAM_IMAGE& image,
                      std::string& error);
// Checks the code and the tables against each other (see above).
bool VerifyProgramImage(const PROGRAM_IMAGE& image, std::string& error);
// Writes the whole form from the magic on ("1VMV" with classes, else
// "_VMV"); answers the AND of every write.
bool WriteProgramImage(IO& io, const PROGRAM_IMAGE& image);
