// The compiled-program format: reading and writing the byte code of a whole
// program with its functions, string constants, script classes and global
// names.
//
// What always holds: a program image read here has every count and name
// within its limits and every class linked to its parent; its code is
// checked by the verifier (program_verifier.h) before it may run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/base/text/string16.h"
#include "runtime/script/program/function.h"
#include "runtime/script/program/script_class.h"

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

// The own fields of all classes of one program together: an instance's
// field count is 16 bits wide, and a count no program could use is refused
// before its records are made.
constexpr uint32_t kMaxProgramFields = 65535 - 5;

struct PROGRAM_IMAGE {
    bool hasClasses = false;
    uint32_t globalCount = 0;
    std::vector<std::unique_ptr<STRING>> strings;
    std::vector<std::unique_ptr<FUNCTION>> functions;
    std::vector<std::unique_ptr<SCRIPT_CLASS>> classes;  // linked to their parents
    std::vector<uint8_t> code;
    std::vector<std::string> globalNames;  // globalCount entries, empty when absent
};

// Reads the data after the magic. False, with a message, on short data, an
// impossible count, an over-long name, a parent class that is not in the
// program or a class that inherits from itself.
// A progress function hears 20 after the functions, 40 after the code size
// and 60 after the code.
bool ReadProgramImage(const uint8_t* data, uint32_t size, bool hasClasses, PROGRAM_IMAGE& image,
                      std::string& error, void (*progress)(float percent) = nullptr);
// The indexes of classes whose parents are given by index (-1 for none),
// each parent before its subclasses; false when a chain comes back to
// itself.
bool ParentFirstOrder(const std::vector<int32_t>& parents, std::vector<uint32_t>& order);
// Writes the whole form from the magic on ("1VMV" with classes, else
// "_VMV"); answers the AND of every write.
bool WriteProgramImage(IO& io, const PROGRAM_IMAGE& image);
// The same from a program's own tables (the compiler's writer); global
// names past the end of the list are written empty.
bool WriteProgram(IO& io, bool hasClasses, uint32_t globalCount,
                  const std::vector<std::unique_ptr<STRING>>& strings,
                  const std::vector<std::unique_ptr<FUNCTION>>& functions,
                  const std::vector<std::unique_ptr<SCRIPT_CLASS>>& classes, const std::vector<uint8_t>& code,
                  const std::vector<std::string>& globalNames);
