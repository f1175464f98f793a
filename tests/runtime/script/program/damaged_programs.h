// A small valid compiled program and damaged copies of it, each made by
// code from the valid one (an opcode, an operand, a function record or the
// file's length changed), with the reason the verifier must give for it.
// The program tests and the fuzz seeds share them.
//
// The program calls through two native tables, in this order: table 0 a
// table bound to an object whose row 0 takes one argument, table 1 an
// instantiable class (a create function) whose row 0 takes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DAMAGED_PROGRAM {
    const char* what;
    std::vector<uint8_t> bytes;  // the whole file, from the magic on
    const char* reason;          // a part of the one line that refuses it
};

// The valid program: its top level calls f 2 (f answers its argument when
// above 0, else 0), passes the answer to the bound native, stores a string
// constant in global 0, makes an object of table 1 and calls its native
// with 7, and answers true.
std::vector<uint8_t> ValidCompiledProgram();
std::vector<DAMAGED_PROGRAM> DamagedCompiledPrograms();
